// Console report of log state 1 (golden output on standard output) and the
// log state switches.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "Corvexcore.h"

namespace {

// Concatenates n copies of s to build expected dump lines, e.g. Repeat("00 ", 2) gives "00 00 ";
// an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each case gets a newly made core, which prints nothing until m_LogStart sets log state 1, as
// SilentInLogStateZero checks.
class ConsoleReport : public testing::Test {
protected:
    void SetUp() override
    {
        // The report leaves its stream flags in force; start every case from
        // a fresh stream state.
        std::cout.flags(std::ios::dec | std::ios::skipws);
        // The fill character is reset along with the flags so padding left by a report cannot
        // reach the next case's golden text.
        std::cout.fill(' ');
        m_core = std::make_unique<CCorvexcore>();
    }

    template <typename F>
    std::string Capture(F&& f)
    {
        // Only what f writes to standard output is returned; Capture calls cannot be nested,
        // because gtest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        f();
        return testing::internal::GetCapturedStdout();
    }

    // The emulator's configuration, printed.
    std::string ConfigureEmulator()
    {
        // m_LogStart comes first so every setter prints its block; the derived lines follow from
        // the 64K bank, e.g. code 0-0x7FFFF keeps 0-0xFFFF in the bank and puts the rest at
        // extended indexes 0-0x6FFFF, and data 0x9000-0x18FFFF gives extended 0-0x17FFFF.
        return Capture([&] {
            m_core->m_LogStart();
            m_core->m_SetCodeMemorySize(0x0, 0x7FFFF);
            m_core->m_SetDataMemorySize(0x9000, 0x18FFFF);
            m_core->m_SetRomWindowSize(0x0, 0x8FFF);
            // Model 1 prints as LARGE; model 0 prints SMALL and other values print nothing (see
            // SettingsLines).
            m_core->m_SetMemoryModel(1);
        });
    }

    std::unique_ptr<CCorvexcore> m_core;
};

// The return value, the accessor and the field are all checked, so they must agree.
TEST_F(ConsoleReport, LogStartPrintsNothingAndSetsState)
{
    EXPECT_EQ(Capture([&] { EXPECT_EQ(m_core->m_LogStart(), 0); }), "");
    EXPECT_EQ(m_core->m_LogState(), 1);
    EXPECT_EQ(m_core->m_nLogState, 1);
}

// Neither the setters nor a data write print anything without m_LogStart.
TEST_F(ConsoleReport, SilentInLogStateZero)
{
    const std::string out = Capture([&] {
        m_core->m_SetCodeMemorySize(0x0, 0x7FFFF);
        m_core->m_SetRomWindowSize(0x0, 0x8FFF);
        m_core->m_SetMemoryModel(0);
        BYTE b = 1;
        m_core->m_WriteDataMemory(0x9010, 1, &b);
    });
    EXPECT_EQ(out, "");
}

TEST_F(ConsoleReport, EmulatorConfiguration)
{
    EXPECT_EQ(ConfigureEmulator(),
              " Result:\n"
              " Code Range: 0 - 7ffff\n"
              " CMem Start: 0  End: ffff\n"
              " GMem Start: 0  End: 6ffff\n"
              " Result:\n"
              " Data Range: 9000 - 18ffff\n"
              " DMem Start: 9000  End: ffff\n"
              " GMem Start: 0  End: 17ffff\n"
              " Result:\n"
              " RomWindow Range: 0 - 8fff\n"
              " Memory Model: LARGE\n");
}

TEST_F(ConsoleReport, SettingsLines)
{
    struct Case {
        const char* what;
        // Captureless lambdas convert to this function pointer, which lets the cases sit in a
        // plain array.
        int (*call)(CCorvexcore&);
        const char* expected;
    };
    // A refused or failed setter still prints its block with the cleared ranges (0 - 0); code at
    // 0x20000-0x2FFFF shows the bank line as 20000 to ffff and the extended part as 0 to
    // 0x2FFFF-0x10000 = 0x1FFFF.
    const Case cases[] = {
        {"rom window", [](CCorvexcore& c) { return c.m_SetRomWindowSize(0x100, 0x8FFF); },
         " Result:\n RomWindow Range: 100 - 8fff\n"},
        {"rom window refused", [](CCorvexcore& c) { return c.m_SetRomWindowSize(0x8001, 0x8000); },
         " Result:\n RomWindow Range: 0 - 0\n"},
        {"small model", [](CCorvexcore& c) { return c.m_SetMemoryModel(0); }, " Memory Model: SMALL\n"},
        {"bad model", [](CCorvexcore& c) { return c.m_SetMemoryModel(7); }, ""},
        {"failed data size prints the cleared ranges",
         [](CCorvexcore& c) { return c.m_SetDataMemorySize(0x10, 0x1000000); },
         " Result:\n Data Range: 0 - 0\n DMem Start: 0  End: 0\n GMem Start: 0  End: 0\n"},
        {"code above the bank",
         [](CCorvexcore& c) { return c.m_SetCodeMemorySize(0x20000, 0x2FFFF); },
         " Result:\n Code Range: 20000 - 2ffff\n CMem Start: 20000  End: ffff\n GMem Start: 0  End: 1ffff\n"},
        {"default code prints nothing", [](CCorvexcore& c) { return c.m_SetCodeMemoryDefaultCode(0); },
         ""},
    };
    for (const Case& c : cases) {
        // A fresh core per case keeps an earlier case's ranges out of the printed lines.
        m_core = std::make_unique<CCorvexcore>();
        m_core->m_LogStart();
        EXPECT_EQ(Capture([&] { c.call(*m_core); }), c.expected) << c.what;
    }
}

// A data read on an unconfigured core applies the default code, data and ROM window ranges and
// prints an InitSetting block for each; the memory model gets no line.
TEST_F(ConsoleReport, InitSettingPrintsEachDefaultItApplies)
{
    m_core->m_LogStart();
    const std::string out = Capture([&] {
        BYTE b = 0;
        m_core->m_ReadDataMemory(0x9000, 1, &b);
    });
    EXPECT_EQ(out,
              " InitSetting:\n"
              " Code Range: 0 - fffff\n"
              " CMem Start: 0  End: ffff\n"
              " GMem Start: 0  End: effff\n"
              " InitSetting:\n"
              " Data Range: 0 - ffffff\n"
              " DMem Start: 0  End: ffff\n"
              " GMem Start: 0  End: feffff\n"
              " InitSetting:\n"
              " RomWindow Range: 0 - 7fff\n");

    // Only the ROM window left to default.
    m_core = std::make_unique<CCorvexcore>();
    ConfigureEmulator();
    // Start above end leaves only the ROM window to default, so InitSetting prints that one block.
    m_core->m_nRomWinStart = 1;
    m_core->m_nRomWinEnd = 0;
    EXPECT_EQ(Capture([&] { m_core->InitSetting(); }), " InitSetting:\n RomWindow Range: 0 - 7fff\n");
}

TEST_F(ConsoleReport, DataWriteDump)
{
    // The dump covers 16 bytes below and 16 bytes above the written bytes, so a one-byte write at
    // 0x9010 shows 0x9000-0x9020, which is 33 bytes.
    ConfigureEmulator();
    const std::string out = Capture([&] {
        BYTE b = 0xAB;
        m_core->m_WriteDataMemory(0x9010, 1, &b);
    });
    // 0x9000-0x9020: sixteen bytes, sixteen bytes, one byte.
    EXPECT_EQ(out, Repeat("00 ", 16) + "\n" + "ab " + Repeat("00 ", 15) + "\n" + "00 \n");
}

TEST_F(ConsoleReport, DataWriteDumpReadsTheRomWindowFromCode)
{
    // Span 0x8FF0-0x9011: 16 code bytes, the 16 bytes from 0x9000, then 0x9010 and 0x9011.
    ConfigureEmulator();
    // Written at the window's edge: the bytes below 0x9000 come from code
    // memory (default code 0xFFFF), the ones from 0x9000 from the data bank.
    const std::string out = Capture([&] {
        BYTE b[2] = {0x12, 0x34};
        m_core->m_WriteDataMemory(0x9000, 2, b);
    });
    EXPECT_EQ(out, Repeat("ff ", 16) + "\n" + "12 34 " + Repeat("00 ", 14) + "\n" + "00 00 \n");
}

TEST_F(ConsoleReport, CodeWriteAcrossTheBankDumpsBothParts)
{
    ConfigureEmulator();
    const std::string out = Capture([&] {
        BYTE b[4] = {1, 2, 3, 4};
        m_core->m_WriteCodeMemory(0xFFFE, 4, b);
    });
    // Bank part 0xFFEE-0xFFFF (no widening past 0xFFF0), then extended
    // indexes 0-0x11 (the first index is not above 16, so no widening down).
    const std::string bank = "ff ff \n" + Repeat("ff ", 14) + "01 02 \n" + "\n";
    const std::string ext = "03 04 " + Repeat("ff ", 14) + "\n" + "ff ff \n";
    EXPECT_EQ(out, bank + ext);
}

TEST_F(ConsoleReport, ExtendedDumpStopsAtTheEndOfTheMemory)
{
    ConfigureEmulator();
    // The last byte of extended memory: the widened span would reach 16
    // bytes beyond the memory; only what exists is printed.
    const std::string out = Capture([&] {
        BYTE b = 0x5A;
        // The write still succeeds although the dump span runs past the end of extended memory.
        EXPECT_EQ(m_core->m_WriteDataMemory(0x18FFFF, 1, &b), 0);
    });
    // Index 0x17FFEF ends a line by itself; extended memory holds the
    // default code.
    EXPECT_EQ(out, "ff \n" + Repeat("ff ", 15) + "5a \n" + "\n");
}

TEST_F(ConsoleReport, DumpStartsAtTheWriteWhenNearZero)
{
    ASSERT_EQ(m_core->m_SetRomWindowSize(0, 0), 0);
    // InitSetting runs before m_LogStart, so its default lines stay out of the capture.
    m_core->InitSetting();
    m_core->m_LogStart();
    const std::string out = Capture([&] {
        BYTE b = 7;
        m_core->m_WriteDataMemory(0x10, 1, &b); // 0x10 is not above 16
    });
    EXPECT_EQ(out, "07 " + Repeat("00 ", 15) + "\n" + "00 \n");
}

TEST_F(ConsoleReport, FailedWritePrintsNoDump)
{
    ConfigureEmulator();
    const std::string out = Capture([&] {
        BYTE b = 1;
        // 0x8000 lies below the data range start 0x9000, so the write fails with no output.
        EXPECT_EQ(m_core->m_WriteDataMemory(0x8000, 1, &b), SIM_ERR_RANGE);
    });
    EXPECT_EQ(out, "");
}

TEST_F(ConsoleReport, HexBaseStaysInForce)
{
    ConfigureEmulator();
    Capture([&] { m_core->m_SetRomWindowSize(0, 0x8FFF); });
    testing::internal::CaptureStdout();
    // The setter left std::cout in hex, so 255 prints as ff; SetUp resets the flags for this
    // reason.
    std::cout << 255 << std::endl;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ff\n");
}

TEST_F(ConsoleReport, LogStopInStateOnePrintsNothing)
{
    m_core->m_LogStart();
    EXPECT_EQ(Capture([&] { EXPECT_EQ(m_core->m_LogStop(), 0); }), "");
    EXPECT_EQ(m_core->m_LogState(), 0);
    // Stopping from state 1 leaves no trace file behind.
    EXPECT_EQ(m_core->m_traceFile, nullptr);
}

TEST(TraceSwitch, LogStart2OpensAndLogStopClosesTheFile)
{
    char tmpl[] = "/tmp/corvex-trace-XXXXXX";
    // mkdtemp replaces the XXXXXX and creates a unique directory, so parallel runs do not share
    // the trace file.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string path = (dir / "trace.txt").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        // Twelve bytes of old content let the size check below show whether the file was truncated
        // on open.
        std::fputs("old contents", f);
        std::fclose(f);
    }
    {
        CCorvexcore core;
        core.m_LogStart();
        // Called after m_LogStart, this moves the core to log state 2 with an open file.
        EXPECT_EQ(core.m_LogStart2(path.c_str()), 0);
        EXPECT_EQ(core.m_LogState(), 2);
        EXPECT_NE(core.m_traceFile, nullptr);
        EXPECT_EQ(core.m_LogStop(), 0);
        EXPECT_EQ(core.m_LogState(), 0);
        EXPECT_EQ(core.m_traceFile, nullptr);
        EXPECT_EQ(core.m_LogStart2(path.c_str()), 0); // left open: the destructor closes it
    }
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(path));
    // The error_code overload keeps file_size from throwing; any size other than 12 shows that the
    // old contents were replaced.
    EXPECT_NE(std::filesystem::file_size(path, ec), 12u) << "an existing file is emptied";
    std::filesystem::remove_all(dir);
}

TEST(TraceSwitchDeathTest, UnopenableTraceFileEndsTheProcess)
{
    // The threadsafe style re-runs the test binary for the death test, so the child starts from a
    // clean process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit with code 1, and its stderr must match the unopenable path.
    EXPECT_EXIT(
        {
            CCorvexcore core;
            core.m_LogStart2("/nonexistent-folder/trace.txt");
        },
        testing::ExitedWithCode(1), "/nonexistent-folder/trace.txt");
}

} // namespace
