// The RAM map viewer's plain logic: numbers typed into the memset fields,
// the memset check, and the changed runs between two texts of a node.
#include "devtools/rammap/RamMapDifferences.h"
#include "devtools/rammap/RamMapExchange.h"
#include "devtools/rammap/RamMapInput.h"

#include "RamMapTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace rammap {

void PrintTo(const TextRun& run, std::ostream* os)
{
    *os << "[" << run.start << ", " << run.end << ")";
}

namespace {

TEST(RamMapParseNumber, ReadsAsTheRunTimeConversionWith32Bits)
{
    struct Case {
        const char16_t* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        // Decimal, hexadecimal with the lower-case prefix only.
        {u"0", true, 0},
        {u"36864", true, 36864},
        {u"0x9000", true, 0x9000},
        {u"0xefff", true, 0xEFFF},
        {u"0xEfFf", true, 0xEFFF},
        {u"0X10", false, 0},  // read in base 10: "0", then "X10" is left over
        {u"0x", false, 0},    // no hex digit: the conversion stops after the "0"
        {u"0xg", false, 0},
        {u"0x1g", false, 1},  // the value is kept even though the parse fails
        {u"ff", false, 0},
        // White space around the number is trimmed, inside it is not.
        {u"  0x20\t", true, 0x20},
        {u"\t 255 ", true, 255},
        {u"12 3", false, 12},
        // Empty text: nothing to read, and nothing left over.
        {u"", true, 0},
        {u"   ", true, 0},
        // Signs: only in base 10; a minus negates modulo 2^32.
        {u"+17", true, 17},
        {u"-1", true, 0xFFFFFFFF},
        {u"-0", true, 0},
        {u"-0x10", false, 0},
        {u"+", false, 0},
        {u"- 5", false, 0},
        // 32 bits: a larger number is a range error with the largest value.
        {u"4294967295", true, 0xFFFFFFFF},
        {u"4294967296", false, 0xFFFFFFFF},
        {u"-4294967296", false, 0xFFFFFFFF},
        {u"0xffffffff", true, 0xFFFFFFFF},
        {u"0x100000000", false, 0xFFFFFFFF},
        {u"99999999999999999999999", false, 0xFFFFFFFF},
        // A field marked after a failed memset fails again.
        {u"(NG)0x9000", false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(ParseNumber(text, value), c.ok) << text.toStdString();
        EXPECT_EQ(value, c.value) << text.toStdString();
    }
}

TEST(RamMapCheckMemset, EachFieldFailsAtItsOwnCheckAndGoodFieldsGiveTheRange)
{
    using F = MemsetField;
    struct Case {
        const char16_t* dst;
        const char16_t* offset;
        const char16_t* value;
        const char16_t* size;
        MemsetField failed;
        MemsetRequest request; // when none failed
    };
    const Case cases[] = {
        // The window's defaults: the destination 0x0000 lies below the RAM.
        {u"0x0000", u"0", u"0x00", u"1", F::Destination, {}},
        {u"0x8fff", u"0", u"0", u"1", F::Destination, {}},
        {u"0xF000", u"0", u"0", u"1", F::Destination, {}},
        {u"0X9000", u"0", u"0", u"1", F::Destination, {}},
        {u"(NG)0x9000", u"0", u"0", u"1", F::Destination, {}},
        // The first failure stops the check: later bad fields are not seen.
        {u"0x8fff", u"x", u"x", u"x", F::Destination, {}},
        {u"0x9000", u"0x6001", u"0", u"1", F::Offset, {}},
        {u"0x9000", u"0x6000", u"0", u"1", F::Offset, {}}, // 0xF000 is past the window
        {u"0xEFFF", u"1", u"0", u"1", F::Offset, {}},
        {u"0x9000", u"-1", u"0", u"1", F::Offset, {}},
        {u"0x9000", u"abc", u"0", u"1", F::Offset, {}},
        {u"0x9000", u"0", u"0x100", u"1", F::Value, {}},
        {u"0x9000", u"0", u"256", u"1", F::Value, {}},
        {u"0x9000", u"0", u"-1", u"1", F::Value, {}},
        {u"0x9000", u"0", u"0", u"0", F::Size, {}},
        {u"0xEFFF", u"0", u"0", u"2", F::Size, {}},
        {u"0x9000", u"0", u"0", u"-1", F::Size, {}}, // no wrap-around
        {u"0x9000", u"0", u"0", u"0x6001", F::Size, {}},
        {u"0x9000", u"0x10", u"0", u"0x5FF1", F::Size, {}}, // one byte past 0xEFFF
        {u"0x9000", u"0", u"0", u"1 2", F::Size, {}},
        // Good requests: the range to fill.
        {u"0x9000", u"0x10", u"255", u"0x20", F::None, {0x9010, 0xFF, 0x20}}, // fills 0x9010-0x902F
        {u" 0x9000 ", u"", u"", u"1", F::None, {0x9000, 0, 1}},              // empty fields read as 0
        {u"36864", u"+16", u"0xff", u"1", F::None, {0x9010, 0xFF, 1}},
        {u"0xEFFF", u"0", u"0", u"1", F::None, {0xEFFF, 0, 1}},                // the last byte
        {u"0x9000", u"0", u"0", u"0x6000", F::None, {0x9000, 0, 0x6000}},      // the whole window
        {u"0x9000", u"0x5FFF", u"1", u"1", F::None, {0xEFFF, 1, 1}},
    };
    for (const Case& c : cases) {
        const QString fields[] = {QString::fromUtf16(c.dst), QString::fromUtf16(c.offset), QString::fromUtf16(c.value),
                                  QString::fromUtf16(c.size)};
        const std::string shown = (fields[0] + u'/' + fields[1] + u'/' + fields[2] + u'/' + fields[3]).toStdString();
        const MemsetCheck check = CheckMemset(fields[0], fields[1], fields[2], fields[3]);
        EXPECT_EQ(check.failed, c.failed) << shown;
        EXPECT_EQ(check.ok(), c.failed == F::None) << shown;
        if (check.ok() && c.failed == F::None) {
            EXPECT_EQ(check.address, c.request.address) << shown;
            EXPECT_EQ(check.value, c.request.value) << shown;
            EXPECT_EQ(check.size, c.request.size) << shown;
        }
    }
}

TEST(RamMapDifferences, RunsReachUpToTheNextUnchangedVisibleCharacter)
{
    struct Case {
        const char* name;
        const char16_t* current;
        const char16_t* previous;
        std::vector<TextRun> runs;
    };
    const Case cases[] = {
        {"equal texts", u"9000: 00 01\r\n", u"9000: 00 01\r\n", {}},
        // One changed digit: red up to the next unchanged visible character,
        // the unchanged blank before it included.
        {"single change", u"9000: 0A 01\r\n", u"9000: 00 01\r\n", {{7, 9}}},
        // A change followed by blanks: the blanks are inside the run.
        {"blanks inside", u"9000: 0A   01\r\n", u"9000: 00   01\r\n", {{7, 11}}},
        // Two changes separated only by blanks form one run.
        {"joined by blanks", u"X: A  B", u"X: C  D", {{3, 7}}},
        // Separated by an unchanged visible character: two runs; the second
        // reaches over the line break to the end.
        {"two runs", u"9000: AB CD\r\n", u"9000: A0 C0\r\n", {{7, 9}, {10, 12}}},
        // A line break is a single character and does not end a run; the
        // carriage return is not counted at all.
        {"across a line", u"A: 1\r\nB: 2\r\n", u"A: 0\r\nB: 0\r\n", {{3, 5}, {8, 10}}},
        // A change at the very end of a text without a line end.
        {"change at the end", u"9000: 00 0A", u"9000: 00 00", {{10, 11}}},
        {"text changed at the end", u"ab\r\ncd\r\n", u"ab\r\ncX\r\n", {{4, 6}}},
        // The first character.
        {"first character", u"X: 1", u"Y: 1", {{0, 1}}},
        // Different lengths or an empty current text: no colour.
        {"unequal lengths", u"9000: 0A\r\n", u"9000: 00 \r\n", {}},
        {"empty current", u"", u"", {}},
        {"empty previous", u"9000: 00", u"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DifferenceRuns(QString::fromUtf16(c.current), QString::fromUtf16(c.previous)), c.runs) << c.name;
}

TEST(RamMapDifferences, PositionsAreThoseOfTheViewText)
{
    // Over two whole node texts: every run lies in the view's text, which
    // has no carriage returns, and covers exactly the characters that differ
    // there, plus what lies between them and the next unchanged character.
    std::mt19937 rng(7);
    test::Snapshot a = test::Snapshot::Random(rng);
    test::Snapshot b = a;
    for (uint32_t address : {0x9000u, 0x9001u, 0x9123u, 0x9FFFu, 0xEFFFu})
        b.at(address) ^= 0x5A;
    const QString current = formatNode(b.view(), 0);
    const QString previous = formatNode(a.view(), 0);
    const QString viewCurrent = ViewText(current);
    const QString viewPrevious = ViewText(previous);
    ASSERT_EQ(viewCurrent.size(), viewPrevious.size());

    std::vector<bool> red(static_cast<size_t>(viewCurrent.size()), false);
    for (const TextRun& run : DifferenceRuns(current, previous)) {
        ASSERT_LT(run.start, run.end);
        ASSERT_LE(run.end, viewCurrent.size());
        for (int i = run.start; i < run.end; ++i)
            red[static_cast<size_t>(i)] = true;
        // The run ends before an unchanged visible character or at the end.
        if (run.end < viewCurrent.size()) {
            EXPECT_EQ(viewCurrent[run.end], viewPrevious[run.end]);
            EXPECT_NE(viewCurrent[run.end], u' ');
        }
    }
    for (qsizetype i = 0; i < viewCurrent.size(); ++i)
        EXPECT_TRUE(viewCurrent[i] == viewPrevious[i] || red[static_cast<size_t>(i)]) << "changed character " << i << " is not red";
    EXPECT_EQ(viewCurrent.count(u'\r'), 0);
}

} // namespace
} // namespace rammap
