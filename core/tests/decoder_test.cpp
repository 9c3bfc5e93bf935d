// Decoder and instruction table: literal words, an independent reference
// decoder compared over all 65,536 words, and the table's own consistency
// (every row reachable, one text per row for the assembler).
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>

#include "CorvexDecoder.h"
#include "Disasm.h"
#include "InstTable.h"

namespace {

// The decoder's operand fields, in an indexable form.
enum F { fOp, fMode, fSize, fRegN, fRegM, fCount, fBit, fImm8, fImm7, fSpImm, fPswImm, fSwiNo, fCsr, fList,
         // The order must match Fields and kFieldNames; every field from fAddr onward is 16 bits
         // wide, which the poison check in EveryWordDecodesAsTheReferenceSays relies on.
         fDisp6, fDisp8, fAddr, fDisp16, fBitAddr, fTarget, kFieldCount };

const char* const kFieldNames[kFieldCount] = {"Op", "Mode", "Size", "RegN", "RegM", "Count", "Bit",
                                              "Imm8", "Imm7", "SpImm", "PswImm", "SwiNo", "Csr", "List",
                                              "Disp6", "Disp8", "Addr", "Disp16", "BitAddr", "Target"};

// Widening every field to unsigned lets byte and word fields be compared in one loop by enum
// index.
std::array<unsigned, kFieldCount> Fields(const CInstDecoder& d)
{
    return {d.m_byOp, d.m_byMode, d.m_bySize, d.m_byRegN, d.m_byRegM, d.m_byCount, d.m_byBit,
            d.m_byImm8, d.m_byImm7, d.m_bySpImm, d.m_byPswImm, d.m_bySwiNo, d.m_byCsr, d.m_byList,
            d.m_byDisp6, d.m_byDisp8, d.m_wAddr, d.m_wDisp16, d.m_wBitAddr, d.m_wTarget};
}

// Fills every operand field with a value no decode produces for it.
void Poison(CInstDecoder& d)
{
    d.m_byOp = d.m_byMode = d.m_bySize = d.m_byRegN = d.m_byRegM = d.m_byCount = d.m_byBit = 0xEE;
    d.m_byImm8 = d.m_byImm7 = d.m_bySpImm = d.m_byPswImm = d.m_bySwiNo = d.m_byCsr = d.m_byList = 0xEE;
    d.m_byDisp6 = d.m_byDisp8 = 0xEE;
    // The word fields get a two-byte poison so that their high byte is checked too.
    d.m_wAddr = d.m_wDisp16 = d.m_wBitAddr = d.m_wTarget = 0xEEEE;
}

// What the decoding table says about one word, written straight from the
// nibbles without the instruction table.
struct Expected {
    // A class of -1 means the word matched no row; the length stays 1 unless two() is called.
    int cls = -1;
    int length = 1;
    int error = 0;
    std::map<int, unsigned> fields; // written fields and their values
};

// Splits w into nibbles g, n, m, k (top to bottom) and lo, the low byte; e.g. 0x9352 gives g=9,
// n=3, m=5, k=2, so the word lands in class 104 with op 0, size 1, mode 1 and RegN 3.
Expected Reference(unsigned w, unsigned next)
{
    Expected e;
    const unsigned g = w >> 12, n = (w >> 8) & 15, m = (w >> 4) & 15, k = w & 15, lo = w & 0xFF;
    auto& f = e.fields;
    // Marks a two-word form and stores the whole second word in the given field.
    auto two = [&](int field) {
        e.length = 2;
        f[field] = next;
    };
    if (g <= 7) {
        e.cls = 100;
        f = {{fOp, g}, {fRegN, n}, {fImm8, lo}};
    } else if (g == 8) {
        if (k <= 0xE) {
            e.cls = 101;
            f = {{fOp, k}, {fRegN, n}, {fRegM, m}};
        } else if (m & 1) {
            e.cls = 102;
            f = {{fOp, m}, {fRegN, n}};
        } else {
            e.cls = 103;
            f = {{fRegN, m}};
        }
    } else if (g == 9) {
        if (k <= 3) {
            e.cls = 104;
            f = {{fOp, k & 1}, {fSize, k >> 1}, {fRegN, n}, {fRegM, m}};
            // m == 1 selects mode 6 with an absolute address in the second word, which is why
            // 0x9010 is two words long and 0x9030 is one.
            if (m == 1) {
                f[fMode] = 6;
                two(fAddr);
            } else {
                f[fMode] = m == 3 ? 0 : m == 5 ? 1 : 2;
            }
        } else if (k <= 7) {
            // Only m of 3 or 5 is valid here; any other m leaves the class at -1 without an error,
            // e.g. 0x9044.
            if (m == 3 || m == 5) {
                e.cls = 104;
                f = {{fOp, k & 1}, {fSize, k >= 6 ? 3u : 2u}, {fRegN, n}, {fMode, m == 3 ? 0u : 1u}};
            }
        } else if (k <= 9) {
            e.cls = 104;
            f = {{fOp, k - 8}, {fMode, 3}, {fSize, 0}, {fRegN, n}, {fRegM, m}};
            two(fDisp16);
        } else if (k <= 0xE) {
            e.cls = 109;
            f = {{fOp, k}, {fRegN, n}, {fCount, m}};
        } else {
            e.cls = 130;
            f = {{fRegN, m}};
        }
    } else if (g == 0xA) {
        if (k <= 2) {
            e.cls = 110;
            f = {{fOp, k}, {fBit, m}};
            // A bit number of 8 or more in m selects a memory bit address from the second word,
            // e.g. 0xA0F0 gives Bit 15 and length 2.
            if (m < 8) f[fRegN] = n;
            else two(fBitAddr);
        } else if (k <= 7) {
            e.cls = 111;
            f = {{fOp, k}, {fRegN, n}, {fRegM, m}};
        } else if (k <= 9) {
            e.cls = 104;
            f = {{fOp, k - 8}, {fMode, 3}, {fSize, 1}, {fRegN, n}, {fRegM, m}};
            two(fDisp16);
        } else if (k == 0xA) {
            e.cls = 113;
            f = {{fRegN, n}, {fRegM, m}};
        } else if (k == 0xD) {
            e.cls = 114;
            // This form puts n in RegM and writes no RegN.
            f = {{fOp, 0xD}, {fRegM, n}};
        } else {
            e.cls = 114;
            f = {{fOp, k}, {fRegN, n}, {fRegM, m}};
        }
    } else if (g == 0xB || g == 0xD) {
        e.cls = 104;
        // Bit 7 is the op, bit 6 picks mode 4 or 5 and the low six bits are the displacement; e.g.
        // 0xDFFF gives op 1, mode 5, size 0, RegN 15 and Disp6 0x3F.
        f = {{fOp, (w >> 7) & 1}, {fMode, 4 + ((w >> 6) & 1)}, {fSize, g == 0xB ? 1u : 0u}, {fRegN, n},
             {fDisp6, w & 0x3F}};
    } else if (g == 0xC) {
        e.cls = 116;
        f = {{fOp, n}, {fDisp8, lo}};
    } else if (g == 0xE) {
        // An even n gives the 7-bit immediate form; only odd n of 1, 3, 5, 9, B and D are
        // assigned, and the others set error 2.
        if ((n & 1) == 0) {
            e.cls = 118;
            f = {{fOp, (w >> 7) & 1}, {fRegN, n}, {fImm7, w & 0x7F}};
        } else if (n == 1) {
            e.cls = 119;
            f = {{fSpImm, lo}};
        } else if (n == 3) {
            e.cls = 131;
            f = {{fImm8, lo}};
        } else if (n == 5) {
            e.cls = 122;
            f = {{fSwiNo, w & 0x3F}};
        } else if (n == 9) {
            e.cls = 120;
            f = {{fPswImm, lo}};
        } else if (n == 0xB || n == 0xD) {
            e.cls = 121;
            f = {{fOp, k}};
        } else {
            e.error = 2; // 0xE7xx, 0xEFxx
        }
    } else { // group F
        switch (k) {
        case 0: case 1:
            e.cls = 123;
            f = {{fOp, k}, {fCsr, n}};
            two(fTarget);
            break;
        case 2: case 3:
            e.cls = 123;
            f = {{fOp, k}, {fRegN, m}};
            break;
        case 4: case 9:
            e.cls = 124;
            f = {{fOp, k}, {fRegN, n}, {fRegM, m}};
            break;
        case 5: case 6: case 7:
            e.cls = 125;
            f = {{fOp, k}, {fRegN, n}, {fRegM, m}};
            break;
        // k == 8 is unassigned but sets no error, so the class stays -1 (0xF008).
        case 8:
            break;
        case 0xA:
            e.cls = 126;
            f = {{fOp, k}, {fRegM, m}};
            break;
        case 0xB:
            e.cls = 126;
            f = {{fOp, k}, {fRegM, m}};
            two(fDisp16);
            break;
        case 0xC:
            e.cls = 126;
            f = {{fOp, k}, {fRegM, m}};
            two(fAddr);
            break;
        case 0xD:
            e.cls = 127;
            // An op below 8 puts n in RegN; an op of 8 or more puts it in RegM.
            f = {{fOp, m}, {m < 8 ? fRegN : fRegM, n}};
            break;
        case 0xE:
            e.cls = 128;
            f = {{fOp, m}, {m < 8 ? fRegN : fList, n}};
            break;
        default:
            // 0xFE9F and 0xFEFF must be checked before the n == 0xE rule, which would otherwise
            // claim them; other k == F words such as 0xFFEF stay unassigned without an error.
            if (w == 0xFE9F) e.cls = 132;
            else if (w == 0xFEFF) e.cls = 133;
            else if (n == 0xE) {
                e.cls = 129;
                f = {{fOp, m}};
            } else if (w == 0xFFFF) e.cls = 134;
            break;
        }
    }
    return e;
}

TEST(Decoder, EveryWordDecodesAsTheReferenceSays)
{
    CInstDecoder d;
    for (unsigned w = 0; w < 0x10000; ++w) {
        // A multiplier spreads the second word over the range so it rarely equals w, e.g. w = 1
        // gives 0x9E37 + 0x1234 = 0xB06B.
        const unsigned next = (w * 40503u + 0x1234u) & 0xFFFF;
        // Fields the decode does not write must still hold the poison afterwards, which is how
        // stray writes are caught.
        Poison(d);
        d.m_nError = 0;
        const BYTE ok = d.DecodeWords(WORD(w), WORD(next));
        const Expected e = Reference(w, next);
        ASSERT_EQ(d.m_nClass, e.cls) << std::hex << "word 0x" << w;
        ASSERT_EQ(d.m_wLength, e.length) << std::hex << "word 0x" << w;
        ASSERT_EQ(d.m_nError, e.error) << std::hex << "word 0x" << w;
        // DecodeWords returns 1 exactly when no error was recorded.
        ASSERT_EQ(ok, e.error == 0 ? 1 : 0) << std::hex << "word 0x" << w;
        ASSERT_EQ(d.m_wCode, w);
        ASSERT_EQ(d.m_wNext, next);
        const auto got = Fields(d);
        for (int i = 0; i < kFieldCount; ++i) {
            const auto it = e.fields.find(i);
            const unsigned poison = i >= fAddr ? 0xEEEEu : 0xEEu;
            const unsigned want = it == e.fields.end() ? poison : it->second;
            ASSERT_EQ(got[i], want) << std::hex << "word 0x" << w << " field " << kFieldNames[i];
        }
    }
}

struct Literal {
    WORD code;
    int cls;
    int length;
    int error;
};

// Words named by the decoding rules, including the corners between rows.
TEST(Decoder, LiteralWords)
{
    // The cases include neighbours across row boundaries, e.g. 0x9034 and 0x9054 decode while
    // 0x9044 does not, and 0xFE8F and 0xFE9F fall in different classes.
    const Literal cases[] = {
        {0x0000, 100, 1, 0}, {0x9010, 104, 2, 0}, {0x9030, 104, 1, 0}, {0xA0F0, 110, 2, 0},
        {0xA070, 110, 1, 0}, {0x8A0F, 103, 1, 0}, {0xE100, 119, 1, 0}, {0xE300, 131, 1, 0},
        {0xE700, -1, 1, 2},  {0xEFFF, -1, 1, 2},  {0xE200, 118, 1, 0}, {0xF008, -1, 1, 0},
        {0xF00D, 127, 1, 0}, {0xFE8F, 129, 1, 0}, {0xFE9F, 132, 1, 0}, {0xFEFF, 133, 1, 0},
        {0xFFFF, 134, 1, 0}, {0xFFEF, -1, 1, 0},  {0xFE4F, 129, 1, 0}, {0x9034, 104, 1, 0},
        {0x9054, 104, 1, 0}, {0x9044, -1, 1, 0},  {0x9017, -1, 1, 0},  {0x9F06, -1, 1, 0},
        {0x9013, 104, 2, 0}, {0xF0CE, 128, 1, 0}, {0xF001, 123, 2, 0}, {0xF00C, 126, 2, 0},
        {0xAF0D, 114, 1, 0}, {0x8F1F, 102, 1, 0}, {0x900F, 130, 1, 0}, {0xDFFF, 104, 1, 0},
    };
    CInstDecoder d;
    for (const Literal& c : cases) {
        d.DecodeWords(c.code, 0x5555);
        EXPECT_EQ(d.m_nClass, c.cls) << std::hex << c.code;
        EXPECT_EQ(d.GetLength(), c.length) << std::hex << c.code;
        EXPECT_EQ(d.m_nError, c.error) << std::hex << c.code;
    }

    d.DecodeWords(0x0000, 0x1111);
    EXPECT_EQ(d.m_byOp, 0);
    EXPECT_EQ(d.m_byRegN, 0);
    EXPECT_EQ(d.m_byImm8, 0);

    d.DecodeWords(0xA0F0, 0xF014);
    EXPECT_EQ(d.m_byBit, 15);
    EXPECT_EQ(d.m_wBitAddr, 0xF014);
    d.DecodeWords(0xA070, 0);
    EXPECT_EQ(d.m_byBit, 7);

    d.DecodeWords(0x8A0F, 0);
    EXPECT_EQ(d.m_byRegN, 0);
    d.DecodeWords(0xFE8F, 0);
    EXPECT_EQ(d.m_byOp, 8);

    // The second word is taken even for a one-word instruction.
    d.DecodeWords(0x1001, 0xBEEF);
    EXPECT_EQ(d.m_wNext, 0xBEEF);
    EXPECT_EQ(d.GetLength(), 1);
}

// A decode writes only its own fields; the rest keep an earlier decode's values.
TEST(Decoder, FieldsOfAnEarlierDecodeSurvive)
{
    CInstDecoder d;
    // 0x9352 sets Mode and Size, which 0x1234 does not write, so their values must survive the
    // second decode.
    d.DecodeWords(0x9352, 0);  // word load, EA post-increment: mode 1, size 1
    d.DecodeWords(0x1234, 0);  // class 100: op, RegN, Imm8 only
    EXPECT_EQ(d.m_byMode, 1);
    EXPECT_EQ(d.m_bySize, 1);
    EXPECT_EQ(d.m_byRegN, 2);

    // Decode alone keeps a length of 2 from the decode before (only two-word
    // forms write it); DecodeWords starts again from 1.
    d.DecodeWords(0x9010, 0x8000);
    // Decode works on m_wCode in place and does not reset the length or the error.
    d.m_wCode = 0x0000;
    d.Decode();
    EXPECT_EQ(d.m_nClass, 100);
    EXPECT_EQ(d.GetLength(), 2);
    d.DecodeWords(0x0000, 0);
    EXPECT_EQ(d.GetLength(), 1);

    // An error stays until DecodeWords clears it.
    d.DecodeWords(0xE700, 0);
    d.m_wCode = 0x0000;
    d.Decode();
    EXPECT_EQ(d.m_nError, 2);
    EXPECT_EQ(d.DecodeWords(0x0000, 0), 1);
    EXPECT_EQ(d.m_nError, 0);
}

TEST(InstTable, LookupAgreesWithTheRowsAndReachesEveryRow)
{
    std::set<int> reached;
    for (unsigned w = 0; w < 0x10000; ++w) {
        // LookupRow and FindRow must agree on every word, and the row they pick must match it;
        // every row must be hit by at least one word.
        const t6::RowId id = t6::LookupRow(WORD(w));
        ASSERT_LT(id, t6::kRowCount);
        ASSERT_EQ(id, t6::FindRow(WORD(w))) << std::hex << w;
        ASSERT_TRUE(t6::kInstRows[id].Matches(WORD(w)));
        reached.insert(id);
    }
    for (size_t i = 0; i < t6::kInstRowCount; ++i)
        EXPECT_TRUE(reached.count(int(i))) << "row " << i << " is shadowed by earlier rows";
}

// The smallest word of each row; the assembler encodes a row from its value
// with zero operands, which must give that word back.
unsigned FirstWordOf(size_t row)
{
    for (unsigned w = 0; w < 0x10000; ++w)
        if (t6::LookupRow(WORD(w)) == row) return w;
    // 0x10000 is outside the WORD range and marks a row that no word reaches.
    return 0x10000;
}

TEST(InstTable, EachRowHasItsOwnText)
{
    std::set<std::string> syntaxes, texts;
    for (size_t i = 0; i < t6::kInstRowCount; ++i) {
        const t6::InstRow& row = t6::kInstRows[i];
        // Rows without syntax have no text of their own and are skipped.
        if (!row.syntax) continue;
        const unsigned w = FirstWordOf(i);
        // A pc of -1 prints branch targets as relative offsets, as in "BNC +5" below.
        const std::string text = t6::Disassemble(WORD(w), 0, -1);
        // An alias row must come after the row it stands for, since only the texts of rows already
        // seen are in the set.
        if (row.flags & t6::kRowAlias) {
            // An alias prints as the row it stands for.
            EXPECT_TRUE(texts.count(text)) << text;
            continue;
        }
        EXPECT_TRUE(syntaxes.insert(row.syntax).second) << "syntax used twice: " << row.syntax;
        EXPECT_TRUE(texts.insert(text).second) << "text printed by two rows: " << text;
    }
}

TEST(Disasm, Texts)
{
    struct Case {
        WORD code, next;
        long pc;
        const char* text;
        int length;
    };
    // With a pc, a branch prints pc + 2 + 2 × signed Disp8, e.g. 0xC005 at 0x0100 gives 0x010C and
    // 0xCEFF (displacement -1) gives 0x0100; the 7-bit and SP immediates and Disp6 print
    // sign-extended (0x7F and 0xFE as -1 and -2).
    const Case cases[] = {
        {0x1001, 0, -1, "ADD R0, #0x01", 1},
        {0x9011, 0xF400, -1, "ST R0, [0xF400]", 2},
        {0x9C36, 0, -1, "LD QR12, [EA]", 1},
        {0x9052, 0, -1, "LD ER0, [EA+]", 1},
        {0xA0F1, 0xF014, -1, "TB [0xF014].7", 2},
        {0xA371, 0, -1, "TB R3.7", 1},
        {0xE07F, 0, -1, "MOV ER0, #-1", 1},
        {0xE1FE, 0, -1, "ADD SP, #-2", 1},
        {0xB27F, 0, -1, "LD ER2, [FP-1]", 1},
        {0xD385, 0, -1, "ST R3, [BP+5]", 1},
        {0xCEFF, 0, 0x0100, "BAL 0x0100", 1},
        {0xC005, 0, 0x0100, "BNC 0x010C", 1},
        {0xC005, 0, -1, "BNC +5", 1},
        {0xF101, 0x1234, -1, "CALL 1:0x1234", 2},
        {0xF2CE, 0, -1, "PUSHL #0x2", 1},
        {0xE301, 0, -1, "DSR #0x01", 1},
        {0xE700, 0, -1, ".DW 0xE700", 1},
        {0xFFFF, 0, -1, "BRK", 1},
        {0xFE4F, 0, -1, "UD.FEmF #4", 1},
        {0x8A3F, 0, -1, "DAS R10", 1},
    };
    for (const Case& c : cases) {
        int length = 0;
        // The length comes back through the optional pointer and is checked apart from the text.
        EXPECT_EQ(t6::Disassemble(c.code, c.next, c.pc, &length), c.text) << std::hex << c.code;
        EXPECT_EQ(length, c.length) << std::hex << c.code;
    }
}

} // namespace
