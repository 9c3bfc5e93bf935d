// The trace file of log state 2 (golden file), the log switches closing an
// open trace file, and the failure paths that end the process.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "IntFixture.h"
#include "TestDevices.h"

namespace int_test {
namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/corvex-trace-XXXXXX";
        if (mkdtemp(tmpl)) m_dir = tmpl;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    std::string File(const char* name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// A device node for a test to write the trace into: as root the test's own
// node, in a folder of the build tree that is the test's alone (a death
// test's child runs the test again and finds the node made before).
std::string DeviceNode(test_devices::Device device, const char* test)
{
    return test_devices::Node(device, std::filesystem::path(CORE_TEST_TMP) / "trace-devices" / test);
}

int OpenDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

const std::string kHeader =
    "       PC    Code      PSW R0  R1  R2  R3  R4  R5  R6  R7  R8  R9  R10 R11 R12 R13 R14 R15 EA   SP   LR";
const std::string kRule(111, '=');

class Trace : public IntCore {
protected:
    void SetUp() override
    {
        IntCore::SetUp();
        std::cout.flags(std::ios::dec | std::ios::skipws);
        std::cout.fill(' ');
    }
    TempDir dir;
};

// A program in the SMALL model that covers every kind of line: one- and
// two-word instructions, a DSR prefix, HALT, a bit write of the host, an
// interrupt, STOP.
TEST(TraceFile, GoldenRun)
{
    TempDir dir;
    const std::string path = dir.File("trace.txt");
    CCorvexcore core;
    SetUpCore(core, 0);
    core.m_WriteReg(PC, 0x0100);
    core.m_WriteReg(EA, 0xBEEF);
    core.m_WriteReg(LR, 0x1234);
    const WORD program[] = {
        MovI(0, 0x50), StAbs(0), kStopAcceptor, // arm, first step
        DsrI(0x01), AddI(15, 0xFF),             // prefixed, no data access
        MovI(1, 1), StAbs(1), kStandby,         // HALT
        NOP,                                    // the non-maskable source is taken after it
        MovI(0, 0xA0), StAbs(0), kStopAcceptor, // arm, second step
        MovI(0, 2), StAbs(0), kStandby,         // STOP
    };
    std::vector<BYTE> bytes;
    for (WORD w : program) {
        bytes.push_back(BYTE(w));
        bytes.push_back(BYTE(w >> 8));
    }
    ASSERT_EQ(core.m_WriteCodeMemory(0x0100, UINT(bytes.size()), bytes.data()), 0);

    ASSERT_EQ(core.m_LogStart2(path.c_str()), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(core.m_Execute(), 0);
    ASSERT_EQ(core.m_bySimRun, SIMRUN_HALT);
    ASSERT_EQ(core.m_WriteBitDataMemory(kIRQ, 8, 3), 0); // bit 0, value 1, as passed: 8 and 3
    core.m_CheckInterrupt();
    ASSERT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(core.m_Execute(), 0); // NOP, then the handler's NOP and RTI
    for (int i = 0; i < 4; ++i) ASSERT_EQ(core.m_Execute(), 0);
    ASSERT_EQ(core.m_bySimRun, SIMRUN_STOP);
    ASSERT_EQ(core.m_LogStop(), 0);

    const std::string want = Lines({
        kHeader,
        kRule,
        "000001 00100 0050      00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  BEEF A000 1234",
        "000002 00102 9011 F008 00  50  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  BEEF A000 1234",
        "000003 00106 E301      00  50  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  BEEF A000 1234 -DSR-",
        "000004 00108 1FFF      00  50  00  00  00  00  00  00  00  00  00  00  00  00  00  00  00  BEEF A000 1234",
        "000005 0010A 0101      20  50  00  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000006 0010C 9111 F009 00  50  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "----- Halt Mode -----",
        "----- WriteBitDataMemory : F014.8 <- 3 -----",
        "000007 00110 FE8F      00  50  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000008 03000 FE8F      02  50  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000009 03002 FE0F      02  50  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000010 00112 00A0      00  50  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000011 00114 9011 F008 20  A0  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000012 00118 0002      20  A0  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "000013 0011A 9011 F009 00  02  01  00  00  00  00  00  00  00  00  00  00  00  00  00  FF  BEEF A000 1234",
        "----- Stop Mode -----",
    });
    EXPECT_EQ(ReadFile(path), want);
}

TEST_F(Trace, HeaderOnlyAfterLogStart2)
{
    const std::string path = dir.File("t.txt");
    ASSERT_EQ(core.m_LogStart2(path.c_str()), 0);
    EXPECT_EQ(core.m_LogState(), 2);
    ASSERT_EQ(core.m_LogStop(), 0);
    EXPECT_EQ(ReadFile(path), Lines({kHeader, kRule}));
}

TEST_F(Trace, LargeModelShowsTheCodeSegmentAndTheLineFollowsTheCount)
{
    const std::string path = dir.File("t.txt");
    Set(CSR, 0xA);
    core.m_nCount = 1234566;
    ASSERT_EQ(core.m_LogStart2(path.c_str()), 0);
    Step();
    ASSERT_EQ(core.m_LogStop(), 0);
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("\r\n1234567 A1000 FE8F      00  "), std::string::npos) << text;
}

TEST_F(Trace, NothingIsWrittenOutsideLogStateTwo)
{
    const std::string path = dir.File("t.txt");
    ASSERT_EQ(core.m_LogStart2(path.c_str()), 0);
    ASSERT_EQ(core.m_LogStop(), 0);
    Step();
    Request(3);
    EXPECT_EQ(ReadFile(path), Lines({kHeader, kRule}));
}

TEST_F(Trace, AFailedFetchWritesNoLine)
{
    const std::string path = dir.File("t.txt");
    Set(PC, 0xFFFE); // the second word would come from address 0, but the bank is cut
    ASSERT_EQ(core.m_SetCodeMemorySize(0x100, 0x7FFFF), 0);
    ASSERT_EQ(core.m_LogStart2(path.c_str()), 0);
    EXPECT_EQ(core.m_Execute(), -1);
    ASSERT_EQ(core.m_LogStop(), 0);
    EXPECT_EQ(ReadFile(path), Lines({kHeader, kRule}));
}

// Each switch closes a trace file that is still open: the file is complete
// on disk and no descriptor is left behind.
TEST_F(Trace, SwitchesCloseAnOpenTraceFile)
{
    const std::string first = dir.File("first.txt");
    const std::string second = dir.File("second.txt");
    const int before = OpenDescriptors();

    ASSERT_EQ(core.m_LogStart2(first.c_str()), 0);
    Step();
    ASSERT_EQ(core.m_LogStart2(second.c_str()), 0); // the first one is closed
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_EQ(ReadFile(first).size(), kHeader.size() + kRule.size() + 4 + 105 + 2);

    ASSERT_EQ(core.m_LogStart(), 0); // log state 1 closes it too
    EXPECT_EQ(core.m_traceFile, nullptr);
    EXPECT_EQ(core.m_LogState(), 1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadFile(second), Lines({kHeader, kRule}));

    ASSERT_EQ(core.m_LogStart2(first.c_str()), 0); // emptied and started again
    ASSERT_EQ(core.m_LogStop(), 0);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(ReadFile(first), Lines({kHeader, kRule}));
    EXPECT_EQ(core.m_LogStop(), 0) << "stopping twice is harmless";
}

TEST_F(Trace, ConsoleHexLettersBecomeCapitalsOnceATraceLineIsWritten)
{
    core.m_LogStart();
    testing::internal::CaptureStdout();
    core.m_SetRomWindowSize(0x100, 0x8FFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Result:\n RomWindow Range: 100 - 8fff\n");

    ASSERT_EQ(core.m_LogStart2(dir.File("t.txt").c_str()), 0);
    core.m_LogStart();
    testing::internal::CaptureStdout();
    core.m_SetRomWindowSize(0x100, 0x8FFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Result:\n RomWindow Range: 100 - 8fff\n")
        << "the header alone changes nothing";

    ASSERT_EQ(core.m_LogStart2(dir.File("t.txt").c_str()), 0);
    Step();
    core.m_LogStart();
    testing::internal::CaptureStdout();
    core.m_SetRomWindowSize(0x100, 0x8FFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Result:\n RomWindow Range: 100 - 8FFF\n");
}

// ---------------------------------------------------------------------------
// Failures end the process with exit code 1 after a message.

void RecordingHook(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

void PrintingHook(const char* text, void* user)
{
    std::fprintf(stderr, "[%s] %s\n", static_cast<const char*>(user), text);
}

TEST(TraceDeathTest, UnopenableFileEndsTheProcessAfterTheMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CCorvexcore core;
            core.m_LogStart2("/nonexistent-folder/trace.txt");
        },
        testing::ExitedWithCode(1),
        "ファイル /nonexistent-folder/trace.txt をオープンできません。\n実行を終了します。");
}

// What stands where the trace file is opened. A missing file is created, a
// regular file emptied, a link written at its target; a device and a FIFO
// that someone reads take the trace as they are. A FIFO that nobody reads
// cannot be opened: the open must not wait for a reader (the alarm ends a
// child that waits) but end the process as for any trace file that cannot be
// opened.
TEST(TraceDeathTest, WhatStandsAtThePath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string null = DeviceNode(test_devices::Device::Null, "WhatStandsAtThePath");
    if (null.empty()) GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Null);
    TempDir dir;
    const std::string regular = dir.File("regular.txt"), target = dir.File("target.txt");
    const std::string link = dir.File("link.txt"), fifo = dir.File("fifo.txt");
    std::ofstream(regular) << "old contents of a longer file than the header and the rule";
    std::ofstream(target) << "old contents of a longer file than the header and the rule";
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string header = Lines({kHeader, kRule});

    enum Reader { kNone, kReader, kNoReader };
    struct Case {
        const char* name;
        std::string path;
        std::string readBack; // the file the header is read back from ("" = none)
        Reader fifoReader;
    };
    const std::vector<Case> cases = {
        {"missing", dir.File("missing.txt"), dir.File("missing.txt"), kNone},
        {"regular file", regular, regular, kNone},
        {"link to a file", link, target, kNone},
        {"device", null, "", kNone},
        {"FIFO with a reader", fifo, "", kReader},
        {"FIFO that nobody reads", fifo, "", kNoReader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fifoReader == kNoReader) {
            EXPECT_EXIT(
                {
                    alarm(5);
                    CCorvexcore core;
                    core.m_LogStart2(c.path.c_str());
                },
                testing::ExitedWithCode(1), "/fifo.txt をオープンできません。\n実行を終了します。");
            continue;
        }
        const int reader = c.fifoReader == kReader ? open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        CCorvexcore core;
        ASSERT_EQ(core.m_LogStart2(c.path.c_str()), 0);
        EXPECT_EQ(core.m_LogState(), 2);
        EXPECT_EQ(core.m_LogStop(), 0);
        if (!c.readBack.empty()) {
            EXPECT_EQ(ReadFile(c.readBack), header);
        }
        if (reader >= 0) {
            std::string got(4096, '\0');
            const ssize_t n = read(reader, got.data(), got.size());
            got.resize(n > 0 ? size_t(n) : 0);
            EXPECT_EQ(got, header);
            close(reader);
        }
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_character_file(null));
}

TEST(TraceDeathTest, MessageGoesThroughTheHostsHook)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static char tag[] = "host";
    EXPECT_EXIT(
        {
            CCorvexcore core;
            core.m_SetMessageHook(PrintingHook, tag);
            core.m_LogStart2("/nonexistent-folder/trace.txt");
        },
        testing::ExitedWithCode(1), "\\[host\\] ファイル /nonexistent-folder/trace.txt");
}

TEST(TraceDeathTest, FailedWriteEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The full device takes the open and refuses every write once the stream
    // flushes: at the latest when the trace file is closed.
    const std::string full = DeviceNode(test_devices::Device::Full, "FailedWriteEndsTheProcessAtOnce");
    if (full.empty()) GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Full);
    EXPECT_EXIT(
        {
            CCorvexcore core;
            SetUpCore(core);
            core.m_LogStart2(full.c_str());
            for (int i = 0; i < 200; ++i) core.m_Execute();
            core.m_LogStop();
            std::fprintf(stderr, "still running\n");
            std::exit(0);
        },
        testing::ExitedWithCode(1), "ファイル例外が発生しました。\n強制的に終了します。");
}

TEST(TraceDeathTest, FailedFlushOnCloseIsAFailedWrite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string full = DeviceNode(test_devices::Device::Full, "FailedFlushOnCloseIsAFailedWrite");
    if (full.empty()) GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Full);
    EXPECT_EXIT(
        {
            CCorvexcore core;
            core.m_LogStart2(full.c_str()); // only the header, still in the stream's buffer
            core.m_LogStart();
            std::exit(0);
        },
        testing::ExitedWithCode(1), "ファイル例外が発生しました。");
}

TEST(TraceHook, NullHookRestoresTheDefaultAndTheHookIsPerCore)
{
    std::string seen;
    CCorvexcore a, b;
    a.m_SetMessageHook(RecordingHook, &seen);
    EXPECT_EQ(a.m_pfnMessage, &RecordingHook);
    EXPECT_EQ(b.m_pfnMessage, nullptr);
    a.m_SetMessageHook(nullptr, nullptr);
    EXPECT_EQ(a.m_pfnMessage, nullptr);
}

} // namespace
} // namespace int_test
