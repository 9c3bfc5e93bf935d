// The line kinds of the RAM area texts and the two generic formatters.
#include "devtools/rammap/RamAreaFormatter.h"
#include "devtools/rammap/RamAreaTable.h"

#include "RamMapTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using rammap::RamAreaFormatter;
using rammap::formatNode;
using rammap::test::Golden;
using rammap::test::Lines;
using rammap::test::Snapshot;

// ToRamAddress uses only a pointer's offset from the buffer the formatter was built on, plus
// 0x9000, so the bytes in the snapshot play no part; offset 0x5FFF gives 0xEFFF, the last byte of
// the window.
TEST(RamAreaPrimitives, AddressesComeFromThePositionInTheSnapshot)
{
    const Snapshot s;
    const RamAreaFormatter f(s.data());
    EXPECT_EQ(f.ToRamAddress(s.data()), 0x9000u);
    EXPECT_EQ(f.ToRamAddress(s.ptr(0xBA68)), 0xBA68u);
    EXPECT_EQ(f.ToRamAddress(s.data() + 0x5FFF), 0xEFFFu);

    // A second snapshot gives the same addresses for the same offsets.
    const Snapshot other = Snapshot::Filled(0xAA);
    const RamAreaFormatter g(other.data());
    // The two headers agree although one snapshot is all zeros and the other all 0xAA, so a header
    // depends only on the offset and the size.
    EXPECT_EQ(g.FormatAreaHeader(u"X", other.ptr(0xC620), 0x434), f.FormatAreaHeader(u"X", s.ptr(0xC620), 0x434));
}

TEST(RamAreaPrimitives, AreaHeader)
{
    const Snapshot s;
    const RamAreaFormatter f(s.data());
    // The end is start plus size minus one: 0x9650 + 14 - 1 = 0x965D. The size is shown as four
    // hex digits and then in decimal.
    EXPECT_EQ(f.FormatAreaHeader(u"RAN", s.ptr(0x9650), 14), u"[RAN] start:0x9650 end:0x965D size:0x000E (14)\r\n");
    // 0xBA68 + 0x694 - 1 = 0xC0FB.
    EXPECT_EQ(f.FormatAreaHeader(u"v-win, etc.", s.ptr(0xBA68), 1684),
              u"[v-win, etc.] start:0xBA68 end:0xC0FB size:0x0694 (1684)\r\n");
    // An empty area ends one byte before it starts.
    EXPECT_EQ(f.FormatAreaHeader(u"Y_Keep", s.ptr(0xC09C), 0), u"[Y_Keep] start:0xC09C end:0xC09B size:0x0000 (0)\r\n");
}

// Every value line kind, with and without a name, at the extremes of its
// number fields.
TEST(RamAreaPrimitives, ValueLines)
{
    using Line = void (RamAreaFormatter::*)(QString&, const uint8_t*, QStringView) const;
    // Each case calls one line formatter through a pointer to member, so a single loop covers
    // every kind that takes the output, a pointer to the value and a name.
    struct Case {
        const char* what;
        Line line;
        // Written from 0x9010 in address order, so a word's low byte comes first.
        std::vector<uint8_t> bytes; // at 0x9010
        const char16_t* name;
        const char16_t* expected;
    };
    const Case cases[] = {
        {"byte 05", &RamAreaFormatter::FormatByteLine, {0x05}, u"", u"9010: 05 (005)\r\n"},
        {"byte 00 named", &RamAreaFormatter::FormatByteLine, {0x00}, u"ModelType", u"9010: 00 (000) --- ModelType\r\n"},
        {"byte FF", &RamAreaFormatter::FormatByteLine, {0xFF}, u"FcdShift; ", u"9010: FF (255) --- FcdShift; \r\n"},
        {"word FFFF", &RamAreaFormatter::FormatWordLine, {0xFF, 0xFF}, u"", u"9010: FFFF (65535)\r\n"},
        {"word little-endian", &RamAreaFormatter::FormatWordLine, {0x34, 0x12}, u"w", u"9010: 1234 (04660) --- w\r\n"},
        {"word 0", &RamAreaFormatter::FormatWordLine, {0x00, 0x00}, u"", u"9010: 0000 (00000)\r\n"},
        {"signed FFFF", &RamAreaFormatter::FormatSignedWordLine, {0xFF, 0xFF}, u"", u"9010: FFFF (    -1)\r\n"},
        {"signed 8000", &RamAreaFormatter::FormatSignedWordLine, {0x00, 0x80}, u"s", u"9010: 8000 (-32768) --- s\r\n"},
        {"signed 7FFF", &RamAreaFormatter::FormatSignedWordLine, {0xFF, 0x7F}, u"", u"9010: 7FFF ( 32767)\r\n"},
        {"signed 0", &RamAreaFormatter::FormatSignedWordLine, {0x00, 0x00}, u"", u"9010: 0000 (     0)\r\n"},
        {"key code", &RamAreaFormatter::FormatKeyCodeLine, {0x04, 0x80}, u"LastKey;", u"9010: {bKI=04, bKO=80} --- LastKey;\r\n"},
        {"key code unnamed", &RamAreaFormatter::FormatKeyCodeLine, {0x00, 0x01}, u"", u"9010: {bKI=00, bKO=01}\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot s;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            s.at(0x9010 + static_cast<uint32_t>(i)) = c.bytes[i];
        const RamAreaFormatter f(s.data());
        // The output starts with "kept|" so that the test shows each line formatter appends to the
        // string and leaves what was there.
        QString out = QStringLiteral("kept|");
        (f.*c.line)(out, s.ptr(0x9010), QStringView(c.name));
        EXPECT_EQ(out, QStringLiteral("kept|") + QStringView(c.expected).toString());
    }
}

// The number fields are written without printf; they must give exactly what
// the C formats give, for every value the fields can hold.
TEST(RamAreaPrimitives, NumberFieldsMatchTheCFormatsForEveryValue)
{
    // The snapshot is not const because the loop rewrites 0x9000-0x9001 in place while f keeps
    // pointing into the same buffer.
    Snapshot s;
    const RamAreaFormatter f(s.data());
    // All 65536 words are checked. The byte line is checked only for the 256 values a byte can
    // hold, and it reuses the low byte.
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
        s.at(0x9000) = static_cast<uint8_t>(v);
        s.at(0x9001) = static_cast<uint8_t>(v >> 8);
        QString word, signedWord, byte;
        f.FormatWordLine(word, s.data(), {});
        f.FormatSignedWordLine(signedWord, s.data(), {});
        // %05d takes the unsigned value, zero-padded: 0x1234 gives "04660" and 0xFFFF gives
        // "65535". ASSERT stops at the first mismatch instead of reporting thousands of them.
        ASSERT_EQ(word, QString::asprintf("9000: %04X (%05d)\r\n", v, static_cast<int>(v)));
        // "% 6d" takes the value as int16_t and puts a blank where a plus sign would go: 0xFFFF
        // gives "    -1" and 0x7FFF gives " 32767".
        ASSERT_EQ(signedWord, QString::asprintf("9000: %04X (% 6d)\r\n", v, static_cast<int16_t>(v)));
        if (v <= 0xFF) {
            f.FormatByteLine(byte, s.data(), {});
            ASSERT_EQ(byte, QString::asprintf("9000: %02X (%03d)\r\n", v, static_cast<int>(v)));
        }
    }
}

TEST(RamAreaPrimitives, BcdValueAndLineLayout)
{
    Snapshot s;
    // i = 10 and 11 give 0x0A and 0x1B, so the mantissa holds digits that are not BCD too.
    for (uint32_t i = 0; i < 12; ++i)
        s.at(0x9650 + i) = static_cast<uint8_t>(0x10 * (i % 10) + i); // mantissa bytes 00 11 22 ... 99 0A 1B
    // A BCD record is 14 bytes: 12 mantissa bytes, then the exponent word stored low byte first,
    // so bytes 99 00 are shown as 0099.
    s.at(0x9650 + 12) = 0x99; // exponent word 0x0099, low byte first
    s.at(0x9650 + 13) = 0x00;
    const RamAreaFormatter f(s.data());

    // The static FormatBcdValue gives only the mantissa and the exponent, without the address or
    // the number.
    EXPECT_EQ(RamAreaFormatter::FormatBcdValue(s.ptr(0x9650)), u"00 11 22 33 44 55 66 77 88 99 0A 1B  0099");

    QString line;
    f.FormatBcdLine(line, s.ptr(0x9650), 7, {});
    EXPECT_EQ(line, u"9650: 00 11 22 33 44 55 66 77 88 99 0A 1B  0099  #007\r\n");
    // 53 visible characters: 6 for "9650: ", 35 for the mantissa, then two blanks, four exponent
    // digits, two blanks and "#007" (6 + 35 + 2 + 4 + 2 + 4). The "\r\n" adds 2.
    EXPECT_EQ(line.size(), 53 + 2);
    QString named;
    f.FormatBcdLine(named, s.ptr(0x9650), 123, u"Start");
    EXPECT_EQ(named, u"9650: 00 11 22 33 44 55 66 77 88 99 0A 1B  0099  #123 --- Start\r\n");

    // The captions stand over the mantissa, the exponent and the number.
    const QStringList header = Lines(RamAreaFormatter::FormatBcdHeader());
    ASSERT_EQ(header.size(), 2);
    EXPECT_EQ(header[0], u"      mantissa                             exp   no.");
    EXPECT_EQ(header[1], QString(53, u'-'));
    // The caption columns 6, 43 and 49 are where the mantissa, the exponent and the number start
    // in a BCD line, as checked below.
    EXPECT_EQ(header[0].indexOf(u"mantissa"), 6);
    EXPECT_EQ(header[0].indexOf(u"exp"), 43);
    EXPECT_EQ(header[0].indexOf(u"no."), 49);
    EXPECT_EQ(line.mid(6, 2), u"00");
    EXPECT_EQ(line.mid(43, 4), u"0099");
    EXPECT_EQ(line.mid(49, 4), u"#007");
}

TEST(RamAreaPrimitives, BcdTableNumbersEveryFourteenBytes)
{
    const Snapshot s = Snapshot::Patterned();
    const RamAreaFormatter f(s.data());
    // 0x1C is 28 bytes, two 14-byte records numbered from 1. The first record's exponent comes
    // from 0x9258 and 0x9259, so it reads 5958, and the second record starts at 0x925A.
    EXPECT_EQ(f.FormatBcdTable(s.ptr(0x924C), 0x1C).toStdString(),
              Golden({"924C: 4C 4D 4E 4F 50 51 52 53 54 55 56 57  5958  #001",
                      "925A: 5A 5B 5C 5D 5E 5F 60 61 62 63 64 65  6766  #002"}));
    // An area of size 0 gives no text at all, not even a header.
    EXPECT_TRUE(f.FormatBcdTable(s.ptr(0x924C), 0).isEmpty());
}

TEST(RamAreaPrimitives, MatKanriListNamesEveryRecord)
{
    const Snapshot s = Snapshot::Patterned();
    const RamAreaFormatter f(s.data());
    QString out;
    // Eleven 2-byte records from 0x9188. Each line shows both bytes in hex and decimal, then its
    // index and a label. Index 10 has nothing after the two blanks.
    f.FormatMatKanriAll(out, s.ptr(0x9188), 11);
    EXPECT_EQ(out.toStdString(), Golden({
                                     "9188: {bGyou=88 (136), bRetu=89 (137)} --- MatKanriAll[0]  A",
                                     "918A: {bGyou=8A (138), bRetu=8B (139)} --- MatKanriAll[1]  B",
                                     "918C: {bGyou=8C (140), bRetu=8D (141)} --- MatKanriAll[2]  C",
                                     "918E: {bGyou=8E (142), bRetu=8F (143)} --- MatKanriAll[3]  D",
                                     "9190: {bGyou=90 (144), bRetu=91 (145)} --- MatKanriAll[4]  ANS",
                                     "9192: {bGyou=92 (146), bRetu=93 (147)} --- MatKanriAll[5]  STACK1",
                                     "9194: {bGyou=94 (148), bRetu=95 (149)} --- MatKanriAll[6]  STACK2",
                                     "9196: {bGyou=96 (150), bRetu=97 (151)} --- MatKanriAll[7]  STACK3",
                                     "9198: {bGyou=98 (152), bRetu=99 (153)} --- MatKanriAll[8]  STACK4",
                                     "919A: {bGyou=9A (154), bRetu=9B (155)} --- MatKanriAll[9]  STACK5",
                                     "919C: {bGyou=9C (156), bRetu=9D (157)} --- MatKanriAll[10]  ",
                                 }));
}

TEST(RamAreaPrimitives, HexDumpRowsAndShortLastRow)
{
    const Snapshot s = Snapshot::Patterned();
    const RamAreaFormatter f(s.data());
    // 0x13 = 19 bytes in 16 columns give one full row and a row of three. The rule is 6 + 16 × 3 -
    // 1 = 53 wide.
    EXPECT_EQ(f.FormatHexDump(s.ptr(0x90F0), 0x13, 16).toStdString(),
              Golden({"      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                      "-----------------------------------------------------",
                      "90F0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF",
                      "9100: 00 01 02"}));
    // The rule of an empty dump is followed directly by the final line end.
    EXPECT_EQ(f.FormatHexDump(s.ptr(0x9000), 0, 4).toStdString(),
              Golden({"      00 01 02 03", "-----------------"}));
    // Column numbers and rows for 24 columns.
    const QStringList wide = Lines(f.FormatHexDump(s.ptr(0xCA54), 0x600, 24));
    ASSERT_EQ(wide.size(), 2 + 64);
    EXPECT_TRUE(wide[0].endsWith(u" 0F 10 11 12 13 14 15 16 17"));
    EXPECT_EQ(wide[1], QString(77, u'-'));
    EXPECT_EQ(wide[2], u"CA54: 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60 61 62 63 64 65 66 67 68 69 6A 6B");
    EXPECT_TRUE(wide.last().startsWith(u"D03C: 3C "));
}

TEST(RamAreaGenericFormatters, RootDumpCoversTheWholeWindow)
{
    // Node 0 covers the whole window: its header, an empty line, the column header and the rule,
    // then 0x6000 / 16 = 1536 rows.
    const Snapshot s = Snapshot::Patterned();
    const QStringList lines = Lines(formatNode(s.view(), 0));
    ASSERT_EQ(lines.size(), 4 + 1536);
    EXPECT_EQ(lines[0], u"[RAM] start:0x9000 end:0xEFFF size:0x6000 (24576)");
    EXPECT_EQ(lines[1], u"");
    EXPECT_EQ(lines[2], u"      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(lines[3], QString(53, u'-'));
    EXPECT_EQ(lines[4], u"9000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(lines.last(), u"EFF0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF");
    // Each row's address steps by 16 from 0x9000.
    for (int row = 0; row < 1536; ++row)
        ASSERT_TRUE(lines[4 + row].startsWith(QString::asprintf("%04X:", 0x9000 + 16 * row))) << row;
}

TEST(RamAreaGenericFormatters, DumpOfTheSpreadsheetListEndsInATwoByteRow)
{
    // Node 35, "Kanri" under "SS": 0x1C2 bytes from 0xAFF8.
    const Snapshot s = Snapshot::Patterned();
    // 450 bytes are 28 full rows (448) plus 2. Rows step from the area's start and are not aligned
    // to 16: row 27 is 0xAFF8 + 27 × 16 = 0xB1A8.
    const QStringList lines = Lines(formatNode(s.view(), 35));
    ASSERT_EQ(lines.size(), 4 + 28 + 1);
    EXPECT_EQ(lines[0], u"[Kanri] start:0xAFF8 end:0xB1B9 size:0x01C2 (450)");
    EXPECT_EQ(lines[4 + 27], u"B1A8: A8 A9 AA AB AC AD AE AF B0 B1 B2 B3 B4 B5 B6 B7");
    EXPECT_EQ(lines.last(), u"B1B8: B8 B9");
}

TEST(RamAreaGenericFormatters, BcdAreaOfOneValue)
{
    // Node 12, "RAN".
    const Snapshot s = Snapshot::Patterned();
    // RAN is 14 bytes, one BCD record, so it gets the BCD caption and one numbered line instead of
    // a dump. Its exponent bytes sit at 0x965C and 0x965D, shown as 5D5C.
    EXPECT_EQ(formatNode(s.view(), 12).toStdString(),
              Golden({"[RAN] start:0x9650 end:0x965D size:0x000E (14)",
                      "",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------",
                      "9650: 50 51 52 53 54 55 56 57 58 59 5A 5B  5D5C  #001"}));
}

} // namespace
