// Lookups of the model library: key table, PC-keyboard map, key-log texts,
// glyphs and font name, and the bounded text copies.
#include "TessaronModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

std::u16string U(const char16_t* s) { return std::u16string(s); }

struct KeyInfoCase {
    int32_t index;
    KeyInfo expected;
};

TEST(ModelKeyTable, KeyInfoInAndOutOfRange)
{
    const KeyInfoCase cases[] = {
        {0, {0, 0, 65, 414, 47, 47}},
        {1, {128, 2, 137, 414, 57, 57}},
        {9, {128, 32, 441, 415, 55, 55}},
        {22, {8, 1, 61, 694, 57, 57}},
        {32, {4, 16, 430, 763, 71, 71}},
        {47, {1, 64, 430, 997, 71, 71}},
        {48, {}},
        {-1, {}},
        {INT_MIN, {}},
        {1000, {}},
    };
    for (const auto& c : cases) {
        const KeyInfo k = GetKeyInfo(c.index);
        EXPECT_EQ(k.nKI, c.expected.nKI) << "index " << c.index;
        EXPECT_EQ(k.nKO, c.expected.nKO) << "index " << c.index;
        EXPECT_EQ(k.nX, c.expected.nX) << "index " << c.index;
        EXPECT_EQ(k.nY, c.expected.nY) << "index " << c.index;
        EXPECT_EQ(k.nWidth, c.expected.nWidth) << "index " << c.index;
        EXPECT_EQ(k.nHeight, c.expected.nHeight) << "index " << c.index;
    }
}

// Every key is a distinct key-matrix code of two one-hot masks (ON is (0, 0)),
// so a lookup by code can never be shadowed by an earlier row.
TEST(ModelKeyTable, CodesAreDistinctOneHotPairs)
{
    ASSERT_EQ(GetKeyCount(), 48);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < GetKeyCount(); ++i) {
        const KeyInfo k = GetKeyInfo(i);
        EXPECT_TRUE(seen.insert({k.nKI, k.nKO}).second) << "duplicate code at " << i;
        if (i == 0)
            continue;
        EXPECT_TRUE(k.nKI > 0 && k.nKI <= 128 && (k.nKI & (k.nKI - 1)) == 0) << i;
        EXPECT_TRUE(k.nKO > 0 && k.nKO <= 64 && (k.nKO & (k.nKO - 1)) == 0) << i;
        EXPECT_NE(GetKeylogCharcterW(k.nKI, k.nKO), 0) << i;
        EXPECT_GT(GetKeylogStringW(k.nKI, k.nKO, nullptr, 0), 0) << i;
    }
}

TEST(ModelKeyTable, GeometryAndColours)
{
    int32_t w = 0, h = 0, x = 0, y = 0;
    EXPECT_NE(GetFaceSize(&w, &h), 0);
    EXPECT_EQ(w, 554);
    EXPECT_EQ(h, 1120);
    EXPECT_EQ(GetDisplayPosition(&x, &y), 1);
    EXPECT_EQ(x, 86);
    EXPECT_EQ(y, 203);
    EXPECT_EQ(GetSymbolPosition(&x, &y), 1);
    EXPECT_EQ(x, 86);
    EXPECT_EQ(y, 184);
    EXPECT_EQ(GetKeyPosition(), 395);
    EXPECT_EQ(GetKeyFrameColor(), 0xFF00FFu);
    EXPECT_EQ(GetCushionColor(), 0xABABABu);
}

TEST(ModelKeyTable, OnAndAcCodesTakeKiFirst)
{
    EXPECT_EQ(IsOnKeyCode(0, 0), 1);
    EXPECT_EQ(IsOnKeyCode(0, 1), 0);
    EXPECT_EQ(IsOnKeyCode(1, 0), 0);
    EXPECT_EQ(IsAcKeyCode(4, 16), 1);
    EXPECT_EQ(IsAcKeyCode(16, 4), 0);
    EXPECT_EQ(IsAcKeyCode(0, 0), 0);
}

struct PcCase {
    int32_t character;
    int32_t virtualKey;
    int32_t result;
    int32_t ki;
    int32_t ko;
};

TEST(ModelKeyboard, LookupByCharacterThenVirtualKey)
{
    const PcCase cases[] = {
        {' ', 0, 1, 4, 16},       // AC
        {0, 0x73, 1, 0, 0},       // F4: ON
        {'1', 0x31, 1, 1, 1},     // the character wins
        {0, 0x31, 0, -7, -7},     // '1' as a virtual key is not in the map
        {0, 0, 0, -7, -7},        // nothing asked
        {'x', 0, 1, 16, 1},
        {'X', 0, 1, 16, 1},
        {'q', 0, 0, -7, -7},      // no row
        {'^', 0, 1, 16, 8},
        {',', 0, 1, 8, 64},
        {'0', 0, 1, 16, 64},
        {'o', 0, 1, 64, 8},
        {0, 0x24, 1, 128, 2},     // HOME
        {0, 0x08, 1, 4, 8},       // BACK
        {0, 0x0D, 1, 1, 64},      // RETURN
        {0, 0x22, 1, 64, 32},     // NEXT, last row
        {'a', 0x22, 1, 4, 16},    // character first even when the key also matches
        {0x24, 0, 0, -7, -7},     // a virtual-key code as a character matches nothing
    };
    for (const auto& c : cases) {
        int32_t code[2] = {-7, -7};
        EXPECT_EQ(GetKeyboardInfo(c.character, c.virtualKey, code), c.result)
            << "char " << c.character << " vk " << c.virtualKey;
        EXPECT_EQ(code[0], c.ki) << "char " << c.character << " vk " << c.virtualKey;
        EXPECT_EQ(code[1], c.ko) << "char " << c.character << " vk " << c.virtualKey;
    }
}

TEST(ModelKeylog, GlyphByCode)
{
    EXPECT_EQ(GetKeylogCharcterW(4, 16), 0x43);
    EXPECT_EQ(GetKeylogCharcterW(0, 0), 0x57);
    EXPECT_EQ(GetKeylogCharcterW(8, 1), 0x7A);
    EXPECT_EQ(GetKeylogCharcterW(16, 4), 0x73); // bKI first: the square root key
    EXPECT_EQ(GetKeylogCharcterW(3, 3), 0);
    EXPECT_EQ(GetKeylogCharcterW(128, 128), 0);
}

TEST(ModelKeylog, TextByCodeAndByGlyph)
{
    char16_t buf[32];
    EXPECT_EQ(GetKeylogStringCW(0x30, buf, 8), 3);
    EXPECT_EQ(U(buf), u"[0]");
    // Only the low 16 bits of the glyph count.
    EXPECT_EQ(GetKeylogStringCW(0x10030, buf, 8), 3);
    EXPECT_EQ(GetKeylogStringCW(0x7A, buf, 32), 5);
    EXPECT_EQ(U(buf), u"[(-)]");
    EXPECT_EQ(GetKeylogStringCW(0x01, buf, 32), 0);

    EXPECT_EQ(GetKeylogStringW(16, 4, buf, 32), 13);
    EXPECT_EQ(U(buf), u"[Square Root]");
    EXPECT_EQ(GetKeylogStringW(1, 64, nullptr, 0), 5);

    buf[0] = u'#';
    EXPECT_EQ(GetKeylogStringW(3, 3, buf, 8), 0);
    EXPECT_EQ(buf[0], u'#');
}

// Text exports copy at most count - 1 characters and a terminator, and still
// report the full length.
TEST(ModelKeylog, TextCopiesNeverPassTheCount)
{
    struct Case {
        int32_t count;
        std::u16string expected; // empty: buffer untouched
        bool touched;
    };
    const Case cases[] = {
        {32, u"[Square Root]", true},
        {14, u"[Square Root]", true},
        {13, u"[Square Root", true},
        {5, u"[Squ", true},
        {1, u"", true},
        {0, u"", false},
        {-4, u"", false},
    };
    for (const auto& c : cases) {
        std::vector<char16_t> buf(40, u'#');
        EXPECT_EQ(GetKeylogStringW(16, 4, buf.data(), c.count), 13) << c.count;
        if (!c.touched) {
            EXPECT_EQ(buf[0], u'#') << c.count;
            continue;
        }
        EXPECT_EQ(U(buf.data()), c.expected) << c.count;
        for (size_t i = c.expected.size() + 1; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], u'#') << "count " << c.count << " wrote index " << i;
    }

    std::vector<char16_t> buf(10, u'#');
    EXPECT_EQ(GetKeylogStringCW(0x73, buf.data(), 4), 13);
    EXPECT_EQ(U(buf.data()), u"[Sq");
    EXPECT_EQ(buf[4], u'#');
}

TEST(ModelKeylog, FontNames)
{
    EXPECT_EQ(GetKeylogFontW(nullptr, 0), 17);
    EXPECT_EQ(GetKeylogFontW(nullptr, 64), 17);
    char16_t wide[32];
    EXPECT_EQ(GetKeylogFontW(wide, sizeof(wide)), 17);
    EXPECT_EQ(U(wide), u"VARNE Tessaron CE");

    // Size is in bytes: 8 bytes hold 3 characters and the terminator; an odd
    // byte count rounds down.
    for (int32_t size : {8, 9}) {
        std::vector<char16_t> buf(20, u'#');
        EXPECT_EQ(GetKeylogFontW(buf.data(), size), 17);
        EXPECT_EQ(U(buf.data()), u"VAR");
        EXPECT_EQ(buf[4], u'#');
    }
    {
        std::vector<char16_t> buf(4, u'#');
        EXPECT_EQ(GetKeylogFontW(buf.data(), 1), 17);
        EXPECT_EQ(buf[0], u'#');
    }

    EXPECT_EQ(GetKeylogFontA(nullptr, 32), 0);
    char narrow[32];
    EXPECT_EQ(GetKeylogFontA(narrow, sizeof(narrow)), 17);
    EXPECT_EQ(std::string(narrow), "VARNE Tessaron CE");
    std::string small(10, '#');
    EXPECT_EQ(GetKeylogFontA(small.data(), 5), 17);
    EXPECT_EQ(std::string(small.c_str()), "VARN");
    EXPECT_EQ(small[5], '#');
}

} // namespace
