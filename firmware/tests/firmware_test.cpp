// The demo firmware run headless on the core: boot screen, key loop, status
// symbols, pseudo keys, identification block, and the image itself.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "FirmwareHarness.h"

namespace {

using fwtest::FirmwareHost;
using fwtest::Key;

// Key codes (key-in mask, key-out mask) of the model's key table.
const Key kDigit[10] = {{16, 64}, {1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2}, {2, 4}, {4, 1}, {4, 2}, {4, 4}};
constexpr Key kPoint{8, 64};
constexpr Key kDel{4, 8};
constexpr Key kAc{4, 16};
constexpr Key kShift{32, 1};
constexpr Key kAllSymbols{2, 64}; // S<>D
constexpr Key kPlus{1, 8};
constexpr Key kNegative{8, 1};
constexpr Key kSin{8, 2};
const Key kPseudo[4] = {{16, 128}, {32, 128}, {64, 128}, {128, 128}};

// Columns of the 18 status symbols in row 0.
constexpr int kSymbolColumn[18] = {15, 31, 39, 47, 55, 63, 71, 87, 95, 103, 111, 119, 135, 143, 151, 159, 175, 183};

// A boot costs well under a million instructions; the core runs several
// million a second, so the boot screen comes within a second of the start.
constexpr uint64_t kBootBudget = 1'000'000;

class Firmware : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_symbols = fwtest::LoadSymbols(FIRMWARE_SYM_PATH);
        ASSERT_TRUE(m_symbols.count("font")) << "no symbol file at " << FIRMWARE_SYM_PATH;
        for (int rc : m_host.writeResults()) ASSERT_EQ(rc, SIM_OK);
        m_reader = std::make_unique<fwtest::LcdReader>(m_symbols);
        ASSERT_TRUE(m_reader->Loaded());
    }

    int Sym(const std::string& name) const { return int(m_symbols.at(name)); }

    void Boot()
    {
        const FirmwareHost::Stop s = m_host.RunUntilIdle(kBootBudget);
        ASSERT_EQ(s, FirmwareHost::Stop::Idle) << fwtest::StopName(s);
    }

    // Pushes keys and runs until the firmware waits for the next one.
    void Press(std::initializer_list<Key> keys)
    {
        for (Key k : keys) m_host.PushKey(k);
        const FirmwareHost::Stop s = m_host.RunUntilIdle();
        ASSERT_EQ(s, FirmwareHost::Stop::Idle) << fwtest::StopName(s);
    }

    std::string Text(int x, int y, int cells) const { return m_reader->Text(m_host.pixels().data(), x, y, cells); }
    // A whole text line of 32 cells from x = 0, trailing blanks removed.
    std::string Line(int y) const { return m_reader->Line(m_host.pixels().data(), y); }

    // The grey levels used by the dots of an area.
    std::set<int> Greys(int x, int y, int w, int h) const
    {
        std::set<int> out;
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c)
                if (m_host.Pixel(c, r)) out.insert(m_host.Pixel(c, r));
        return out;
    }

    std::vector<bool> Symbols() const
    {
        std::vector<bool> out;
        for (int c : kSymbolColumn) out.push_back(m_host.Pixel(c, 0) != 0);
        return out;
    }

    std::string EntryLine() const { return Line(Sym("Y_ENTRY")); }
    std::string KeyLine() const { return Line(Sym("Y_KEY")); }

    void Picture(const std::string& name) const
    {
        m_host.WritePicture(std::string(FIRMWARE_PICTURE_DIR) + "/" + name);
    }

    FirmwareHost m_host;
    std::map<std::string, int64_t> m_symbols;
    std::unique_ptr<fwtest::LcdReader> m_reader;
};

std::vector<bool> OnlySymbols(std::initializer_list<int> shown)
{
    std::vector<bool> v(18, false);
    for (int n : shown) v[size_t(n)] = true;
    return v;
}

TEST_F(Firmware, BootScreenArrivesWithTitleIdentificationGreyStripAndSymbol)
{
    Boot();
    // A screen update, then the key request it waits in.
    ASSERT_GE(m_host.requests().size(), 2u);
    EXPECT_EQ(m_host.requests().front(), 4);
    EXPECT_EQ(m_host.requests().back(), 1);
    EXPECT_EQ(m_host.screenUpdates(), 1);
    EXPECT_LT(m_host.firstScreenAt(), kBootBudget);
    Picture("lcd_boot.png");

    const int yTitle = Sym("Y_TITLE");
    EXPECT_EQ(Line(yTitle), "        T6 DEMO FIRMWARE");
    EXPECT_EQ(Greys(0, yTitle, 192, 8), std::set<int>{3});
    // The 'T' at x = 48 independently of the font table: five black dots on
    // its top row, the sixth column of the cell blank.
    for (int x = 48; x < 53; ++x) EXPECT_EQ(m_host.Pixel(x, yTitle), 3) << x;
    EXPECT_EQ(m_host.Pixel(53, yTitle), 0);
    EXPECT_EQ(m_host.Pixel(47, yTitle), 0);

    const int yId = Sym("Y_ID");
    const int idX = (192 - 6 * 19) / 2;
    EXPECT_EQ(Text(idX, yId, 19), "ROM T6DEMO 01 v0100");
    EXPECT_EQ(Greys(0, yId, 192, 8), std::set<int>{2});

    // The grey strip: four fields of levels 0-3, framed in black.
    const int sx = Sym("STRIP_X"), sy = Sym("Y_STRIP"), step = Sym("STRIP_STEP"), sh = Sym("STRIP_H");
    for (int level = 0; level < 4; ++level) {
        std::set<int> expected;
        if (level) expected.insert(level);
        EXPECT_EQ(Greys(sx + level * step, sy, step, sh), expected) << level;
        if (level == 0) {
            EXPECT_EQ(m_host.Pixel(sx + 3, sy + 3), 0);
        }
    }
    EXPECT_EQ(Greys(sx - 1, sy - 1, 4 * step + 2, 1), std::set<int>{3});
    EXPECT_EQ(Greys(sx - 1, sy + sh, 4 * step + 2, 1), std::set<int>{3});
    EXPECT_EQ(Text(42, sy, 4), "GREY");
    EXPECT_EQ(Line(Sym("Y_HELP")), "F1/2 QR F3/4 BUSY F5 ANIM F6 CHK");
    EXPECT_EQ(Greys(0, Sym("Y_HELP"), 192, 8), std::set<int>{1});
    EXPECT_EQ(KeyLine(), "KEY --");
    EXPECT_EQ(EntryLine(), "                               0");

    // One status symbol: D (the angle unit).
    EXPECT_EQ(Symbols(), OnlySymbols({2}));
    // Every grey level appears; nothing outside the 192 shown columns.
    std::set<int> all;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            if (x >= 192) {
                ASSERT_EQ(m_host.Pixel(x, y), 0);
            }
            all.insert(m_host.Pixel(x, y));
        }
    EXPECT_EQ(all, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(Firmware, KeysEditTheExpressionOnTheEntryLine)
{
    Boot();
    const int updates = m_host.screenUpdates();
    Press({kDigit[1], kDigit[2], kPoint, kDigit[0], kPlus, kDigit[9]});
    EXPECT_EQ(EntryLine(), std::string(32 - 6, ' ') + "12.0+9");
    EXPECT_EQ(Greys(0, Sym("Y_ENTRY"), 192, 8), std::set<int>{3});
    // Every key taken is announced with a screen update.
    EXPECT_EQ(m_host.screenUpdates(), updates + 6);
    EXPECT_EQ(KeyLine(), "KEY 33  #6");
    Picture("lcd_entry.png");

    Press({kDel, kDel});
    EXPECT_EQ(EntryLine(), std::string(32 - 4, ' ') + "12.0");
    EXPECT_EQ(KeyLine(), "KEY 34  #8");
    Press({kAc});
    EXPECT_EQ(EntryLine(), std::string(31, ' ') + "0");
    EXPECT_EQ(KeyLine(), "KEY 35  #9");
    // DEL on an empty line does nothing.
    Press({kDel});
    EXPECT_EQ(EntryLine(), std::string(31, ' ') + "0");

    // A long expression shows its last 32 characters; it holds 99 items.
    for (int i = 0; i < 40; ++i) m_host.PushKey(kDigit[i % 10]);
    Press({});
    EXPECT_EQ(EntryLine(), "89012345678901234567890123456789");
    for (int i = 0; i < 70; ++i) m_host.PushKey(kDigit[(i + 7) % 10]);
    Press({});
    EXPECT_EQ(EntryLine(), "45678901234567890123456789012345");
    Press({kDel});
    EXPECT_EQ(EntryLine(), "34567890123456789012345678901234");
}

TEST_F(Firmware, ShiftGivesTheNextKeyItsShiftMeaning)
{
    Boot();
    Press({kShift});
    EXPECT_EQ(Symbols(), OnlySymbols({0, 2}));
    // Symbols live in plane 0 only.
    BYTE row0[24];
    m_host.core().m_ReadDataMemory(0x89000, 24, row0);
    for (BYTE b : row0) EXPECT_EQ(b, 0);
    m_host.core().m_ReadDataMemory(0xF800, 24, row0);
    EXPECT_EQ(row0[1], 0x01);
    // SHIFT again: off.
    Press({kShift});
    EXPECT_EQ(Symbols(), OnlySymbols({2}));

    // A key without a SHIFT meaning takes its plain one, and SHIFT is off.
    Press({kShift, kAllSymbols});
    EXPECT_EQ(Symbols(), std::vector<bool>(18, true));
    Picture("lcd_symbols.png");
    Press({kAllSymbols});
    EXPECT_EQ(Symbols(), OnlySymbols({2}));
    // SHIFT (-) is Ans.
    Press({kShift, kNegative});
    EXPECT_EQ(EntryLine(), std::string(29, ' ') + "Ans");
    EXPECT_EQ(Symbols(), OnlySymbols({2}));
}

TEST_F(Firmware, KeysWithoutHandlerShowOnTheKeyLine)
{
    Boot();
    Press({kSin});
    EXPECT_EQ(KeyLine(), "KEY 42  #1");
    Press({kSin});
    EXPECT_EQ(KeyLine(), "KEY 42  #2");
    EXPECT_EQ(EntryLine(), std::string(31, ' ') + "0");
}

// The key line counts the keys taken in decimal, from 1 up to 65535 and then
// from 0 again, and shows the last key's code after every key: "KEY --" only
// before the first key of a session.
TEST_F(Firmware, KeyLineCountsKeysInDecimalAndAlwaysShowsTheLastKey)
{
    Boot();
    // The count after the key taken (1 = the first), and the key line then.
    const std::map<int, std::string> shown = {
        {1, "KEY 42  #1"},     {9, "KEY 42  #9"},     {10, "KEY 42  #10"},   {99, "KEY 42  #99"},
        {100, "KEY 42  #100"}, {255, "KEY 42  #255"}, {256, "KEY 11  #256"}, {257, "KEY 42  #257"},
    };
    for (int n = 1; n <= 257; ++n) {
        Press({n == 256 ? kDigit[1] : kSin});
        const auto it = shown.find(n);
        if (it != shown.end()) {
            EXPECT_EQ(KeyLine(), it->second) << "after " << n << " keys";
        }
    }
    EXPECT_EQ(EntryLine(), std::string(31, ' ') + "1");

    // The wrap: the count as it stands after 65534 keys, then three more.
    m_host.WriteData(uint32_t(Sym("v_key_count")), {0xFE, 0xFF});
    Press({kSin});
    EXPECT_EQ(KeyLine(), "KEY 42  #65535");
    Press({kDigit[2]});
    EXPECT_EQ(KeyLine(), "KEY 12  #0");
    Press({kSin});
    EXPECT_EQ(KeyLine(), "KEY 42  #1");
}

TEST_F(Firmware, PseudoKeysAndEmptyAnswersChangeNothing)
{
    Boot();
    Press({kDigit[7]});
    const fwtest::Pixels before = m_host.pixels();
    const int updates = m_host.screenUpdates();
    const size_t requests = m_host.requests().size();

    for (Key k : kPseudo) Press({k});
    // An answer without a key: the firmware asks again.
    ASSERT_TRUE(m_host.AnswerNoKey());
    ASSERT_EQ(m_host.RunUntilIdle(), FirmwareHost::Stop::Idle);

    EXPECT_EQ(m_host.screenUpdates(), updates);
    ASSERT_EQ(m_host.requests().size(), requests + 5);
    for (size_t i = requests; i < m_host.requests().size(); ++i) EXPECT_EQ(m_host.requests()[i], 1);
    m_host.Capture();
    EXPECT_TRUE(m_host.pixels() == before);
    // The next real key is taken as usual.
    Press({kDigit[8]});
    EXPECT_EQ(EntryLine(), std::string(30, ' ') + "78");
    EXPECT_EQ(KeyLine(), "KEY 32  #2");
}

TEST_F(Firmware, ResetRestartsAtTheBootScreen)
{
    Boot();
    Press({kDigit[5], kShift});
    m_host.Reset();
    Boot();
    EXPECT_EQ(EntryLine(), std::string(31, ' ') + "0");
    EXPECT_EQ(Symbols(), OnlySymbols({2}));
    EXPECT_EQ(KeyLine(), "KEY --");
}

// The identification block reads back through data memory as the about box
// and ReadRomId read it: two texts and the version as "%02x%02x".
TEST_F(Firmware, IdentificationBlockReadsBack)
{
    BYTE id[10];
    ASSERT_EQ(m_host.core().m_ReadDataMemory(0x71FEE, 10, id), SIM_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 6), "T6DEMO");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id + 6), 2), "01");
    char version[8];
    std::snprintf(version, sizeof version, "%02x%02x", id[9], id[8]);
    EXPECT_EQ(std::string(version), "0100");
    EXPECT_EQ(kFirmwareIdSize, 18u);
    EXPECT_EQ(0, std::memcmp(g_firmwareIdBlock, id, 10));
}

// The image: vectors in place, code inside the ROM window, each address
// once, and the HEX output loads to the same bytes.
TEST_F(Firmware, ImageAndHexFileHoldTheSameBytes)
{
    std::map<uint32_t, uint8_t> image;
    ForEachFirmwareWrite([&](uint32_t address, const uint8_t* bytes, size_t count) {
        ASSERT_GE(count, 1u);
        ASSERT_LE(count, 16u);
        for (size_t i = 0; i < count; ++i) ASSERT_TRUE(image.emplace(address + uint32_t(i), bytes[i]).second);
    });
    EXPECT_EQ(image.at(0) | image.at(1) << 8, 0xF000);
    EXPECT_EQ(image.at(2) | image.at(3) << 8, Sym("reset"));
    EXPECT_EQ(image.at(0x0A) | image.at(0x0B) << 8, Sym("int_key"));
    EXPECT_EQ(image.at(0x12) | image.at(0x13) << 8, Sym("int_answer"));
    EXPECT_LE(Sym("code_end"), 0x9000);
    for (const auto& [address, value] : image)
        if (address < 0x10000) {
            ASSERT_LT(address, uint32_t(Sym("code_end")));
        }

    CCorvexcore core;
    ASSERT_EQ(core.m_SetCodeMemoryDefaultCode(0x5A5A), SIM_OK);
    ASSERT_EQ(core.m_LoadHexFile(FIRMWARE_HEX_PATH), SIM_OK);
    for (const auto& [address, value] : image) {
        BYTE b = 0;
        ASSERT_EQ(core.m_ReadCodeMemory(address, 1, &b), SIM_OK);
        ASSERT_EQ(b, value) << std::hex << address;
    }
    size_t loaded = 0;
    std::vector<BYTE> all(0x80000);
    ASSERT_EQ(core.m_ReadCodeMemory(0, UINT(all.size()), all.data()), SIM_OK);
    for (size_t a = 0; a < all.size(); ++a)
        if (all[a] != 0x5A) ++loaded;
    size_t imageNot5A = 0;
    for (const auto& [address, value] : image)
        if (value != 0x5A) ++imageNot5A;
    EXPECT_EQ(loaded, imageNot5A);
}

} // namespace
