// Lookups of the model library: key table, PC-keyboard map, key-log texts,
// glyphs and font name, and the bounded text copies.
#include "TessaronModel.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Copies up to the first zero character, so every buffer compared through U must be terminated.
std::u16string U(const char16_t* s) { return std::u16string(s); }

// The key table, row by row: key code (bKI, bKO), rectangle, key-log glyph
// and key-log text.
struct KeyRow {
    int32_t ki, ko, x, y, w, h;
    int32_t glyph;
    const char16_t* text;
};
// The expected result of GetKeyInfo for indices 0 to 47, in order. Several rows share glyph 0x30
// and the text "[0]".
const KeyRow kKeyTable[48] = {
    {0, 0, 65, 414, 47, 47, 0x57, u"[ON]"},
    {128, 2, 137, 414, 57, 57, 0x30, u"[0]"},
    {128, 8, 289, 414, 57, 57, 0x45, u"[Up]"},
    {64, 1, 61, 481, 57, 57, 0x30, u"[0]"},
    {64, 2, 137, 481, 57, 57, 0x30, u"[0]"},
    {64, 4, 213, 481, 57, 57, 0x21, u"[Left]"},
    {64, 8, 289, 481, 57, 57, 0x30, u"[0]"},
    {64, 16, 365, 481, 57, 57, 0x24, u"[Right]"},
    {32, 8, 289, 548, 57, 57, 0x52, u"[Down]"},
    {128, 32, 441, 415, 55, 55, 0x30, u"[0]"},
    {64, 32, 441, 482, 55, 55, 0x30, u"[0]"},
    {32, 1, 61, 561, 57, 57, 0x71, u"[SHIFT]"},
    {32, 2, 137, 561, 57, 57, 0x30, u"[0]"},
    {32, 4, 213, 561, 57, 57, 0x30, u"[0]"},
    {32, 16, 365, 561, 57, 57, 0x30, u"[0]"},
    {32, 32, 441, 561, 57, 57, 0x30, u"[0]"},
    {16, 1, 61, 628, 57, 57, 0x5B, u"[x]"},
    {16, 2, 137, 628, 57, 57, 0x61, u"[d/c]"},
    {16, 4, 213, 628, 57, 57, 0x73, u"[Square Root]"},
    {16, 8, 289, 628, 57, 57, 0x5E, u"[^]"},
    {16, 16, 365, 628, 57, 57, 0x64, u"[x^2]"},
    {16, 32, 441, 628, 57, 57, 0x67, u"[log]"},
    {8, 1, 61, 694, 57, 57, 0x7A, u"[(-)]"},
    {8, 2, 137, 694, 57, 57, 0x6A, u"[sin]"},
    {8, 4, 213, 694, 57, 57, 0x6B, u"[cos]"},
    {8, 8, 289, 694, 57, 57, 0x6C, u"[tan]"},
    {8, 16, 365, 694, 57, 57, 0x28, u"[(]"},
    {8, 32, 441, 694, 57, 57, 0x29, u"[)]"},
    {4, 1, 58, 763, 71, 71, 0x37, u"[7]"},
    {4, 2, 151, 763, 71, 71, 0x38, u"[8]"},
    {4, 4, 244, 763, 71, 71, 0x39, u"[9]"},
    {4, 8, 337, 763, 71, 71, 0x6F, u"[DEL]"},
    {4, 16, 430, 763, 71, 71, 0x43, u"[AC]"},
    {2, 1, 58, 841, 71, 71, 0x34, u"[4]"},
    {2, 2, 151, 841, 71, 71, 0x35, u"[5]"},
    {2, 4, 244, 841, 71, 71, 0x36, u"[6]"},
    {2, 8, 337, 841, 71, 71, 0x4F, u"[*]"},
    {2, 16, 430, 841, 71, 71, 0x50, u"[/]"},
    {1, 1, 58, 919, 71, 71, 0x31, u"[1]"},
    {1, 2, 151, 919, 71, 71, 0x32, u"[2]"},
    {1, 4, 244, 919, 71, 71, 0x33, u"[3]"},
    {1, 8, 337, 919, 71, 71, 0x2B, u"[+]"},
    {1, 16, 430, 919, 71, 71, 0x70, u"[-]"},
    {16, 64, 58, 997, 71, 71, 0x30, u"[0]"},
    {8, 64, 151, 997, 71, 71, 0x2E, u"[.]"},
    {4, 64, 244, 997, 71, 71, 0x4B, u"[*10^x]"},
    {2, 64, 337, 997, 71, 71, 0x6E, u"[S<>D]"},
    {1, 64, 430, 997, 71, 71, 0x42, u"[EXE]"},
};

// The PC-keyboard map, row by row: the calculator key, then the character or
// the virtual key (0 where the row has none).
struct PcRow {
    int32_t ki, ko, character, virtualKey;
};
// Some keys appear in more than one row: both letter cases, both '.' and ',' for (8, 64), and the
// virtual keys 0x2E and 0x08 for (4, 8). Rows with character 0 are found by their virtual key.
const PcRow kPcKeyboard[61] = {
    {16, 8, '^', 0},
    {8, 16, '(', 0},
    {8, 32, ')', 0},
    {4, 16, ' ', 0},
    {1, 8, '+', 0},
    {1, 16, '-', 0},
    {2, 8, '*', 0},
    {2, 16, '/', 0},
    {16, 64, '0', 0},
    {1, 1, '1', 0},
    {1, 2, '2', 0},
    {1, 4, '3', 0},
    {2, 1, '4', 0},
    {2, 2, '5', 0},
    {2, 4, '6', 0},
    {4, 1, '7', 0},
    {4, 2, '8', 0},
    {4, 4, '9', 0},
    {8, 64, '.', 0},
    {8, 64, ',', 0},
    {16, 1, 'x', 0},
    {16, 1, 'X', 0},
    {32, 1, 0, 0x70},
    {128, 2, 0, 0x72},
    {0, 0, 0, 0x73},
    {128, 2, 0, 0x24},
    {64, 1, 0, 0x74},
    {64, 4, 0, 0x25},
    {128, 8, 0, 0x26},
    {64, 16, 0, 0x27},
    {32, 8, 0, 0x28},
    {4, 8, 0, 0x2E},
    {4, 8, 0, 0x08},
    {1, 64, 0, 0x0D},
    {4, 16, 0, 0x09},
    {32, 1, 's', 0},
    {32, 1, 'S', 0},
    {64, 8, 'o', 0},
    {64, 8, 'O', 0},
    {64, 2, 'b', 0},
    {64, 2, 'B', 0},
    {64, 1, 'e', 0},
    {64, 1, 'E', 0},
    {32, 2, 'v', 0},
    {32, 2, 'V', 0},
    {32, 4, 'z', 0},
    {32, 4, 'Z', 0},
    {32, 16, 'c', 0},
    {32, 16, 'C', 0},
    {32, 32, 't', 0},
    {32, 32, 'T', 0},
    {2, 64, 'f', 0},
    {2, 64, 'F', 0},
    {4, 16, 'a', 0},
    {4, 16, 'A', 0},
    {16, 4, 'r', 0},
    {16, 4, 'R', 0},
    {16, 2, 'n', 0},
    {16, 2, 'N', 0},
    {128, 32, 0, 0x21},
    {64, 32, 0, 0x22},
};

TEST(ModelKeyTable, EveryRow)
{
    ASSERT_EQ(GetKeyCount(), 48);
    for (int i = 0; i < 48; ++i) {
        const KeyRow& r = kKeyTable[i];
        SCOPED_TRACE(i);
        const KeyInfo k = GetKeyInfo(i);
        EXPECT_EQ(k.nKI, r.ki);
        EXPECT_EQ(k.nKO, r.ko);
        EXPECT_EQ(k.nX, r.x);
        EXPECT_EQ(k.nY, r.y);
        EXPECT_EQ(k.nWidth, r.w);
        EXPECT_EQ(k.nHeight, r.h);
        // Each row's glyph must come back when the row's own code is looked up.
        EXPECT_EQ(GetKeylogCharcterW(r.ki, r.ko), r.glyph);
        char16_t text[32] = {};
        // The return is the text length in characters without the terminator, for example 4 for
        // "[ON]".
        EXPECT_EQ(GetKeylogStringW(r.ki, r.ko, text, 32), int32_t(U(r.text).size()));
        EXPECT_EQ(U(text), U(r.text));
        // By glyph the first row with that glyph answers.
        const KeyRow* first = &r;
        // This finds the earliest row with the same glyph. For row 3, (64, 1) with glyph 0x30,
        // that is row 1.
        for (const KeyRow& other : kKeyTable)
            if (other.glyph == r.glyph) {
                first = &other;
                break;
            }
        // A lookup by glyph must answer with the text and length of that earliest row.
        EXPECT_EQ(GetKeylogStringCW(r.glyph, text, 32), int32_t(U(first->text).size()));
        EXPECT_EQ(U(text), U(first->text));
    }
}

TEST(ModelKeyTable, KeyInfoOutOfRangeIsAllZero)
{
    // Negative indices, INT_MIN among them, and indices past the end must all give an all-zero
    // KeyInfo.
    for (int32_t index : {48, -1, INT_MIN, 1000}) {
        const KeyInfo k = GetKeyInfo(index);
        // The OR of all six fields is zero only when each field is zero.
        EXPECT_EQ(k.nKI | k.nKO | k.nX | k.nY | k.nWidth | k.nHeight, 0) << "index " << index;
    }
}

// Every row of the map is found by its character or virtual key, and no
// character or virtual key outside the map finds a key.
TEST(ModelKeyboard, EveryRowAndNothingElse)
{
    for (size_t i = 0; i < std::size(kPcKeyboard); ++i) {
        const PcRow& r = kPcKeyboard[i];
        SCOPED_TRACE(i);
        // The -7 fill shows whether a lookup wrote the output.
        int32_t code[2] = {-7, -7};
        // The virtual key is passed only for rows without a character, because a character takes
        // precedence over the virtual key.
        EXPECT_EQ(GetKeyboardInfo(r.character, r.character != 0 ? 0 : r.virtualKey, code), 1);
        EXPECT_EQ(code[0], r.ki);
        EXPECT_EQ(code[1], r.ko);
    }
    std::set<int32_t> characters, virtualKeys;
    for (const PcRow& r : kPcKeyboard)
        (r.character != 0 ? characters : virtualKeys).insert(r.character != 0 ? r.character : r.virtualKey);
    // Every value from 1 to 0x3FF that the map does not list, as a character or as a virtual key,
    // must give 0.
    for (int32_t c = 1; c < 0x400; ++c) {
        int32_t code[2] = {-7, -7};
        if (!characters.count(c)) {
            EXPECT_EQ(GetKeyboardInfo(c, 0, code), 0) << "character " << c;
        }
        if (!virtualKeys.count(c)) {
            EXPECT_EQ(GetKeyboardInfo(0, c, code), 0) << "virtual key " << c;
        }
    }
}

// Every key is a distinct key-matrix code of two one-hot masks (ON is (0, 0)),
// so a lookup by code can never be shadowed by an earlier row.
TEST(ModelKeyTable, CodesAreDistinctOneHotPairs)
{
    // Row 0 is the ON key, (0, 0). It is checked only for uniqueness and is skipped by the one-hot
    // checks below.
    ASSERT_EQ(GetKeyCount(), 48);
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < GetKeyCount(); ++i) {
        const KeyInfo k = GetKeyInfo(i);
        // insert reports second as false when the pair was already in the set.
        EXPECT_TRUE(seen.insert({k.nKI, k.nKO}).second) << "duplicate code at " << i;
        if (i == 0)
            continue;
        // For a positive value, v & (v - 1) == 0 means exactly one bit is set. For example, 32 &
        // 31 = 0 passes, while 48 & 47 = 32 fails. bKI may go up to bit 7 and bKO up to bit 6.
        EXPECT_TRUE(k.nKI > 0 && k.nKI <= 128 && (k.nKI & (k.nKI - 1)) == 0) << i;
        EXPECT_TRUE(k.nKO > 0 && k.nKO <= 64 && (k.nKO & (k.nKO - 1)) == 0) << i;
        EXPECT_NE(GetKeylogCharcterW(k.nKI, k.nKO), 0) << i;
        // A null buffer with count 0 asks only for the length, which must be positive for every
        // key.
        EXPECT_GT(GetKeylogStringW(k.nKI, k.nKO, nullptr, 0), 0) << i;
    }
}

TEST(ModelKeyTable, GeometryAndColours)
{
    int32_t w = 0, h = 0, x = 0, y = 0;
    EXPECT_NE(GetFaceSize(&w, &h), 0);
    EXPECT_EQ(w, 554);
    EXPECT_EQ(h, 1120);
    // These two must return exactly 1, while GetFaceSize only has to return a nonzero value.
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
    // The first argument is bKI. AC's (4, 16) swapped to (16, 4) is the square root key and must
    // not count as AC.
    EXPECT_EQ(IsOnKeyCode(0, 0), 1);
    EXPECT_EQ(IsOnKeyCode(0, 1), 0);
    EXPECT_EQ(IsOnKeyCode(1, 0), 0);
    EXPECT_EQ(IsAcKeyCode(4, 16), 1);
    EXPECT_EQ(IsAcKeyCode(16, 4), 0);
    EXPECT_EQ(IsAcKeyCode(0, 0), 0);
}

// The expected return and output code of one lookup. Output -7 means the code must be left
// untouched.
struct PcCase {
    int32_t character;
    int32_t virtualKey;
    int32_t result;
    int32_t ki;
    int32_t ko;
};

TEST(ModelKeyboard, LookupByCharacterThenVirtualKey)
{
    // In {'a', 0x22} the character gives (4, 16) and the virtual key alone would give (64, 32).
    // The expected (4, 16) shows that the character is tried first.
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
    // (3, 3) is not in the table, and (128, 128) has a bKO no row uses. Both give glyph 0.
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
    // A count of 8 holds "[0]" and its terminator with room to spare.
    EXPECT_EQ(GetKeylogStringCW(0x30, buf, 8), 3);
    EXPECT_EQ(U(buf), u"[0]");
    // Only the low 16 bits of the glyph count.
    EXPECT_EQ(GetKeylogStringCW(0x10030, buf, 8), 3);
    EXPECT_EQ(GetKeylogStringCW(0x7A, buf, 32), 5);
    EXPECT_EQ(U(buf), u"[(-)]");
    EXPECT_EQ(GetKeylogStringCW(0x01, buf, 32), 0);

    EXPECT_EQ(GetKeylogStringW(16, 4, buf, 32), 13);
    EXPECT_EQ(U(buf), u"[Square Root]");
    // With a null buffer only the length comes back: 5 for "[EXE]".
    EXPECT_EQ(GetKeylogStringW(1, 64, nullptr, 0), 5);

    // The '#' sentinel shows that a failed lookup writes nothing.
    buf[0] = u'#';
    EXPECT_EQ(GetKeylogStringW(3, 3, buf, 8), 0);
    EXPECT_EQ(buf[0], u'#');
}

// Text exports copy at most count - 1 characters and a terminator, and still
// report the full length.
TEST(ModelKeylog, TextCopiesNeverPassTheCount)
{
    // A case with touched false only requires buf[0] to stay '#'.
    struct Case {
        int32_t count;
        std::u16string expected; // empty: buffer untouched
        bool touched;
    };
    // Tracing "[Square Root]" (13 characters): count 14 copies it whole, count 13 copies 12
    // characters plus a terminator, count 5 copies "[Squ", count 1 writes only the terminator, and
    // counts 0 and -4 write nothing. Every case returns 13.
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
        // Every slot after the terminator must still hold '#', which proves the copy stayed within
        // count.
        for (size_t i = c.expected.size() + 1; i < buf.size(); ++i)
            ASSERT_EQ(buf[i], u'#') << "count " << c.count << " wrote index " << i;
    }

    std::vector<char16_t> buf(10, u'#');
    // Glyph 0x73 finds the square root row. A count of 4 gives three characters plus a terminator,
    // and the full length 13 is still returned.
    EXPECT_EQ(GetKeylogStringCW(0x73, buf.data(), 4), 13);
    EXPECT_EQ(U(buf.data()), u"[Sq");
    EXPECT_EQ(buf[4], u'#');
}

TEST(ModelKeylog, FontNames)
{
    // With a null buffer the length 17 comes back for any size.
    EXPECT_EQ(GetKeylogFontW(nullptr, 0), 17);
    EXPECT_EQ(GetKeylogFontW(nullptr, 64), 17);
    char16_t wide[32];
    // sizeof(wide) is 64 bytes, which is 32 char16_t and enough for the 17 characters and the
    // terminator.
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
        // One byte rounds down to no room at all, so nothing is written.
        EXPECT_EQ(GetKeylogFontW(buf.data(), 1), 17);
        EXPECT_EQ(buf[0], u'#');
    }

    // With a null buffer the narrow variant returns 0, while GetKeylogFontW returns 17.
    EXPECT_EQ(GetKeylogFontA(nullptr, 32), 0);
    char narrow[32];
    EXPECT_EQ(GetKeylogFontA(narrow, sizeof(narrow)), 17);
    EXPECT_EQ(std::string(narrow), "VARNE Tessaron CE");
    std::string small(10, '#');
    // Here size counts chars: 5 holds four characters and the terminator at small[4], so small[5]
    // keeps its '#'.
    EXPECT_EQ(GetKeylogFontA(small.data(), 5), 17);
    EXPECT_EQ(std::string(small.c_str()), "VARN");
    EXPECT_EQ(small[5], '#');
}

} // namespace
