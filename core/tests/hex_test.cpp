// Intel HEX loader: every result code, addressing by segment and linear
// bases, CRLF files, the text's end at Ctrl-Z, names that are no readable
// file (a folder, a FIFO: refused at once) and a file written by GNU
// objcopy.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Corvexcore.h"

namespace fs = std::filesystem;

namespace {

class HexLoad : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/corvex-hex-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_core = std::make_unique<CCorvexcore>();
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    int Load(const std::string& content)
    {
        return m_core->m_LoadHexFile(Write("in.hex", content).c_str());
    }

    BYTE Code(UINT address)
    {
        BYTE b = 0;
        EXPECT_EQ(m_core->m_ReadCodeMemory(address, 1, &b), 0);
        return b;
    }

    fs::path m_dir;
    std::unique_ptr<CCorvexcore> m_core;
};

TEST_F(HexLoad, ResultCodes)
{
    struct Case {
        const char* what;
        const char* content;
        int result;
    };
    const Case cases[] = {
        {"one data byte", ":0100000041BE\n:00000001FF\n", 0},
        {"end record in lower case", ":0100000041be\n:00000001ff\n", 0},
        {"no final line end", ":0100000041BE\n:00000001FF", 0},
        {"text lines around records", "; comment\n\n:0100000041BE\nnote\n:00000001FF\n", 0},
        {"empty file", "", SIM_ERR_HEX_EMPTY},
        {"only text lines", "hello\nworld\n", SIM_ERR_HEX_NO_EOF},
        {"no end record", ":0100000041BE\n", SIM_ERR_HEX_NO_EOF},
        {"end record with an address", ":0100000041BE\n:00123401B9\n", SIM_ERR_HEX_EOF_RECORD},
        {"data after the end record", ":00000001FF\n:0100000041BE\n", SIM_ERR_HEX_AFTER_EOF},
        {"bad checksum", ":0100000041BF\n:00000001FF\n", SIM_ERR_HEX_CHECKSUM},
        {"count does not match the line", ":0200000041BD\n:00000001FF\n", SIM_ERR_HEX_FORMAT},
        {"trailing space", ":0100000041BE \n:00000001FF\n", SIM_ERR_HEX_FORMAT},
        {"non-hex character", ":01000000G1BE\n:00000001FF\n", SIM_ERR_HEX_FORMAT},
        {"linear base beyond the code space", ":020000040010EA\n:0100000041BE\n:00000001FF\n",
         SIM_ERR_HEX_ADDRESS},
        {"record crossing the code space end", ":020000040000FA\n:02FFFF0041427D\n:00000001FF\n", 0},
        // Data after the end record is ignored by the span test, then refused.
        {"far data after the end record", ":00000001FF\n:020000040010EA\n:0100000041BE\n",
         SIM_ERR_HEX_AFTER_EOF},
        // An empty data record at address 0 spans no bytes.
        {"empty data record", ":0000000000\n:00000001FF\n", 0},
        // 0xFFFF0000 + 0x10000 is 2^32: it must not wrap around to address 0.
        {"bases adding up to 2^32", ":02000004FFFFFC\n:020000021000EC\n:0100000041BE\n:00000001FF\n",
         SIM_ERR_HEX_ADDRESS},
        {"types 3 and 5 ignored", ":0400000300001000E9\n:0400000500001000E7\n:00000001FF\n", 0},
        // Read as text: the first Ctrl-Z (0x1A) ends the file.
        {"Ctrl-Z right after the end record", ":0100000041BE\r\n:00000001FF\x1A", 0},
        {"Ctrl-Z after the last line end", ":0100000041BE\r\n:00000001FF\r\n\x1A", 0},
        {"records after Ctrl-Z are not read", ":0100000041BE\n:00000001FF\n\x1A\n:0100000041BE\n", 0},
        {"an end record after Ctrl-Z is not read", ":0100000041BE\n\x1A\n:00000001FF\n", SIM_ERR_HEX_NO_EOF},
        {"only Ctrl-Z: not empty, but no line", "\x1A", SIM_ERR_HEX_NO_EOF},
    };
    for (const Case& c : cases) {
        m_core = std::make_unique<CCorvexcore>();
        EXPECT_EQ(Load(c.content), c.result) << c.what;
    }
}

TEST_F(HexLoad, OpenFailures)
{
    EXPECT_EQ(m_core->m_LoadHexFile((m_dir / "missing.hex").c_str()), SIM_ERR_HEX_OPEN);
    EXPECT_EQ(m_core->m_LoadHexFile(m_dir.c_str()), SIM_ERR_HEX_OPEN) << "a folder";
    EXPECT_EQ(m_core->m_LoadHexFile(nullptr), SIM_ERR_HEX_OPEN);
}

// A name where something other than a readable file stands cannot be
// opened, and the loader says so at once: a FIFO that nobody writes to does
// not hold it (nor the simulator's lock, which a load takes). A link to a
// HEX file loads it.
TEST_F(HexLoad, OnlyARegularFileIsReadAndNothingWaits)
{
    const std::string good = Write("good.hex", ":0100000041BE\n:00000001FF\n");
    const std::string fifo = (m_dir / "fifo.hex").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_dir / "folder.hex");
    fs::create_symlink(m_dir / "nowhere.hex", m_dir / "dangling.hex");
    fs::create_symlink(good, m_dir / "link.hex");
    const std::string unreadable = Write("unreadable.hex", ":00000001FF\n");
    chmod(unreadable.c_str(), 0);
    struct Case {
        const char* what;
        std::string path;
        int result;
    };
    std::vector<Case> cases = {
        {"missing", (m_dir / "missing.hex").string(), SIM_ERR_HEX_OPEN},
        {"empty", Write("empty.hex", ""), SIM_ERR_HEX_EMPTY},
        {"a folder", (m_dir / "folder.hex").string(), SIM_ERR_HEX_OPEN},
        {"a FIFO", fifo, SIM_ERR_HEX_OPEN},
        {"a link to nowhere", (m_dir / "dangling.hex").string(), SIM_ERR_HEX_OPEN},
        {"a link to a HEX file", (m_dir / "link.hex").string(), 0},
    };
    // Permission bits do not stop root.
    if (geteuid() != 0) cases.push_back({"no read permission", unreadable, SIM_ERR_HEX_OPEN});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_core = std::make_unique<CCorvexcore>();
        std::packaged_task<int()> load([&] { return m_core->m_LoadHexFile(c.path.c_str()); });
        std::future<int> result = load.get_future();
        std::thread loader(std::move(load));
        const bool atOnce = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(atOnce) << "the load waited";
        // A load that waits in the FIFO is let go by a writer that comes and goes.
        const int held = atOnce ? -1 : open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        loader.join();
        if (held >= 0) close(held);
        EXPECT_EQ(result.get(), c.result);
    }
}

TEST_F(HexLoad, StoresDataAndAppliesDefaultsFirst)
{
    ASSERT_EQ(Load(":0100000041BE\n:03001000AABBCCBC\n:00000001FF\n"), 0);
    EXPECT_EQ(m_core->m_bInitialised, 1);
    EXPECT_EQ(Code(0), 0x41);
    EXPECT_EQ(Code(0x10), 0xAA);
    EXPECT_EQ(Code(0x11), 0xBB);
    EXPECT_EQ(Code(0x12), 0xCC);
    EXPECT_EQ(Code(0x13), 0xFF) << "default code around the loaded bytes";
    EXPECT_EQ(m_core->m_reg.m_pc, 0) << "loading sets no register";
}

TEST_F(HexLoad, SegmentAndLinearBasesAdd)
{
    // Segment base 0x10000 (0x1000 x 16): data at 0x0005 goes to 0x10005.
    ASSERT_EQ(Load(":020000021000EC\n:0100050041B9\n:00000001FF\n"), 0);
    EXPECT_EQ(m_core->m_GMem.data()[5], 0x41);
    // Linear base 0x20000 plus segment base 0x100: 0x20105.
    m_core = std::make_unique<CCorvexcore>();
    ASSERT_EQ(Load(":020000040002F8\n:020000020010EC\n:0100050042B8\n:00000001FF\n"), 0);
    EXPECT_EQ(Code(0x20105), 0x42);
}

TEST_F(HexLoad, EndRecordWithAddressStopsReading)
{
    EXPECT_EQ(Load(":00123401B9\n:0100000041BE\n"), SIM_ERR_HEX_EOF_RECORD);
    EXPECT_EQ(Code(0), 0xFF) << "the record after it was not read";
}

TEST_F(HexLoad, FailureKeepsEarlierRecords)
{
    EXPECT_EQ(Load(":0100000041BE\n:0100010042BF\n:00000001FF\n"), SIM_ERR_HEX_CHECKSUM);
    EXPECT_EQ(Code(0), 0x41);
    EXPECT_EQ(Code(1), 0xFF);
    m_core = std::make_unique<CCorvexcore>();
    EXPECT_EQ(Load(":0100000041BE\n"), SIM_ERR_HEX_NO_EOF);
    EXPECT_EQ(Code(0), 0x41) << "data stored although the end record is missing";
}

TEST_F(HexLoad, ByteOutsideTheMemoriesIsARangeErrorNotAThrow)
{
    // Code and data within the banks: extended memory holds no bytes.
    ASSERT_EQ(m_core->m_SetCodeMemorySize(0, 0xFFFF), 0);
    ASSERT_EQ(m_core->m_SetDataMemorySize(0, 0xFFFF), 0);
    int result = 0;
    EXPECT_NO_THROW(result = Load(":02FFFF0041427D\n:00000001FF\n"));
    EXPECT_EQ(result, SIM_ERR_RANGE);
    EXPECT_EQ(Code(0xFFFF), 0x41) << "the byte before the refused one stays";
}

TEST_F(HexLoad, FillsTheDataPartOfExtendedMemoryToo)
{
    // The code range is not consulted: extended memory's own range is.
    ASSERT_EQ(m_core->m_SetCodeMemorySize(0, 0x1FFFF), 0);
    ASSERT_EQ(m_core->m_SetDataMemorySize(0, 0x8FFFF), 0);
    ASSERT_EQ(Load(":020000040005F5\n:0100000041BE\n:00000001FF\n"), 0);
    BYTE b = 0;
    ASSERT_EQ(m_core->m_ReadDataMemory(0x50000, 1, &b), 0);
    EXPECT_EQ(b, 0x41);
}

TEST_F(HexLoad, CrlfLinesAreValid)
{
    ASSERT_EQ(Load(":020000021000EC\r\n:0100050041B9\r\n:00000001FF\r\n"), 0);
    EXPECT_EQ(m_core->m_GMem.data()[5], 0x41);
    m_core = std::make_unique<CCorvexcore>();
    EXPECT_EQ(Load(":0100000041BE\r\n:00000001ff\r\n"), 0) << "CR before the end record's line end";
}

TEST(HexHelpers, StrToByteAndWord)
{
    CCorvexcore core;
    EXPECT_EQ(core.StrToByte(":1a", 1), 0x1A);
    EXPECT_EQ(core.StrToByte(":1A", 2), 0) << "index + 2 beyond the text";
    EXPECT_EQ(core.StrToByte("", 0), 0);
    EXPECT_EQ(core.StrToByte(":G1", 1), 0x01) << "other characters count as 0";
    EXPECT_EQ(core.StrToByte(":12", -1), 0);
    EXPECT_EQ(core.StrToWord(":00beEF", 3), 0xBEEF);
    EXPECT_EQ(core.StrToWord(":00beE", 3), 0);
    EXPECT_EQ(core.CheckIntelHexCheckSum(":00000001FF"), 1);
    EXPECT_EQ(core.CheckIntelHexCheckSum(":00000001FE"), 0);
    EXPECT_EQ(core.CheckIntelHexCheckSum(":00000001FF0"), 1) << "a trailing odd character is ignored";
    EXPECT_EQ(core.CheckIntelHexCheckSum(":"), 1);
    EXPECT_EQ(core.CheckIntelHexCheckSum(":0"), 1);
    EXPECT_EQ(core.CheckIntelHexCheckSum(""), 1);
}

// Runs a program with its arguments, no shell. Returns its exit status or -1.
int RunProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(HexLoad, FileWrittenByObjcopyLoadsByteExact)
{
    struct Case {
        UINT base;
        size_t length;
    };
    // Below the bank end, across it, and far up in extended memory (linear
    // address records).
    const Case cases[] = {{0x0, 0x2345}, {0x8000, 0x11111}, {0x7A000, 0x5FFF}};
    std::mt19937 rng(20240611);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "base 0x" << c.base);
        std::string bytes(c.length, '\0');
        for (char& ch : bytes) ch = char(rng() & 0xFF);
        const std::string bin = Write("random.bin", bytes);
        const std::string hex = (m_dir / "random.hex").string();
        char base[32];
        std::snprintf(base, sizeof base, "0x%X", c.base);
        ASSERT_EQ(RunProgram({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", base, bin, hex}), 0)
            << "GNU objcopy (binutils) must be installed";

        m_core = std::make_unique<CCorvexcore>();
        ASSERT_EQ(m_core->m_LoadHexFile(hex.c_str()), 0);
        std::vector<BYTE> back(c.length);
        ASSERT_EQ(m_core->m_ReadCodeMemory(c.base, UINT(c.length), back.data()), 0);
        EXPECT_EQ(0, std::memcmp(back.data(), bytes.data(), c.length));
        BYTE after = 0;
        ASSERT_EQ(m_core->m_ReadCodeMemory(UINT(c.base + c.length), 1, &after), 0);
        EXPECT_EQ(after, 0xFF) << "nothing beyond the file's bytes";
    }
}

} // namespace
