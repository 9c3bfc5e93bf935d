// The line kinds every RAM area text is built from, and the two generic
// formatters (hex dump, BCD table).
#include "devtools/rammap/RamAreaFormatter.h"

#include "devtools/rammap/RamText.h"

#include <algorithm>

namespace rammap {

using text::AppendDecimal;
using text::AppendHex;
using text::kLineEnd;
using text::Pad;

namespace {

// The records of the matrix-management list: the four matrices, the answer
// and the five stack entries; the last record has no name.
constexpr int kMatKanriNameCount = 11;
// Record i is labelled with entry i of this array; FormatMatKanriAll caps its count at
// kMatKanriNameCount so that lookup stays inside the array.
constexpr QStringView kMatKanriNames[kMatKanriNameCount] = {
    u"A", u"B", u"C", u"D", u"ANS", u"STACK1", u"STACK2", u"STACK3", u"STACK4", u"STACK5", u"",
};

// Shared tail of every value line: an empty name adds only the line end, so the fixed-width part
// before it is unchanged by the name.
void EndValueLine(QString& out, QStringView name)
{
    if (!name.isEmpty()) {
        out += u" --- ";
        out += name;
    }
    out += kLineEnd;
}

} // namespace

uint32_t RamAreaFormatter::ToRamAddress(const uint8_t* p) const
{
    // The address comes from the pointer's offset inside the snapshot, not from the bytes it
    // points at; for example, snapshot + 0x10 gives 0x9010.
    return static_cast<uint32_t>(p - m_pSnapshot) + kRamWindowStart;
}

void RamAreaFormatter::AppendAddress(QString& out, const uint8_t* p) const
{
    AppendHex(out, ToRamAddress(p), 4);
    out += u':';
}

QString RamAreaFormatter::FormatAreaHeader(QStringView label, const uint8_t* p, uint32_t size) const
{
    const uint32_t start = ToRamAddress(p);
    QString out;
    out += u'[';
    out += label;
    out += u"] start:0x";
    AppendHex(out, start, 4);
    out += u" end:0x";
    // For example, start 0x9000 with size 0x20 gives end 0x901F.
    AppendHex(out, start + size - 1, 4);
    out += u" size:0x";
    AppendHex(out, size, 4);
    out += u" (";
    AppendDecimal(out, size, 0, Pad::Blank);
    out += u')';
    out += kLineEnd;
    return out;
}

void RamAreaFormatter::FormatByteLine(QString& out, const uint8_t* p, QStringView name) const
{
    // The same byte is printed twice, as two hex digits and as three zero-padded decimals, so 0x2A
    // becomes "2A (042)".
    text::AppendValue(out, ToRamAddress(p), p[0], 2, p[0], 3, Pad::Zero);
    EndValueLine(out, name);
}

void RamAreaFormatter::FormatWordLine(QString& out, const uint8_t* p, QStringView name) const
{
    const uint16_t word = text::Word(p);
    text::AppendValue(out, ToRamAddress(p), word, 4, word, 5, Pad::Zero);
    EndValueLine(out, name);
}

void RamAreaFormatter::FormatSignedWordLine(QString& out, const uint8_t* p, QStringView name) const
{
    const uint16_t word = text::Word(p);
    // The hex field shows the raw word and the decimal field reinterprets it as int16_t, so 0xFFFF
    // shows as FFFF and -1.
    text::AppendValue(out, ToRamAddress(p), word, 4, static_cast<int16_t>(word), 6, Pad::Blank, true);
    EndValueLine(out, name);
}

void RamAreaFormatter::FormatKeyCodeLine(QString& out, const uint8_t* p, QStringView name) const
{
    AppendAddress(out, p);
    out += u" {bKI=";
    AppendHex(out, p[0], 2);
    out += u", bKO=";
    AppendHex(out, p[1], 2);
    out += u'}';
    EndValueLine(out, name);
}

QString RamAreaFormatter::FormatBcdValue(const uint8_t* p)
{
    QString out;
    // Bytes 0-11 are the mantissa and bytes 12-13 the exponent word, which together fill the 14
    // bytes of kBcdValueSize.
    for (int i = 0; i < 12; ++i) {
        if (i > 0)
            out += u' ';
        AppendHex(out, p[i], 2);
    }
    out += u"  ";
    AppendHex(out, text::Word(p + 12), 4);
    return out;
}

void RamAreaFormatter::FormatBcdLine(QString& out, const uint8_t* p, int number, QStringView name) const
{
    AppendAddress(out, p);
    out += u' ';
    out += FormatBcdValue(p);
    out += u"  #";
    // Zero-padded to three digits, which keeps every BCD line the same width up to the name.
    AppendDecimal(out, number, 3, Pad::Zero);
    EndValueLine(out, name);
}

QString RamAreaFormatter::FormatBcdHeader()
{
    return QStringLiteral("      mantissa                             exp   no.\r\n"
                          "-----------------------------------------------------\r\n");
}

void RamAreaFormatter::AppendBcdTable(QString& out, const uint8_t* p, uint32_t size) const
{
    for (uint32_t offset = 0; offset < size; offset += kBcdValueSize)
        FormatBcdLine(out, p + offset, static_cast<int>(offset / kBcdValueSize + 1), {});
}

QString RamAreaFormatter::FormatBcdTable(const uint8_t* p, uint32_t size) const
{
    QString out;
    AppendBcdTable(out, p, size);
    return out;
}

void RamAreaFormatter::AppendHexDump(QString& out, const uint8_t* p, uint32_t size, uint32_t columns) const
{
    // Clamping to at least 1 keeps the divisions below (i % columns, size / columns) away from
    // zero.
    columns = std::max<uint32_t>(columns, 1);
    // Column header, rule, one row per columns bytes, and 3 x columns + 7
    // characters per row.
    out.reserve(out.size() + static_cast<qsizetype>((columns * 3 + 7) * (size / columns + 3)));
    out += u"     ";
    for (uint32_t c = 0; c < columns; ++c) {
        out += u' ';
        AppendHex(out, c, 2);
    }
    out += kLineEnd;
    out += u"-----";
    // The rule gets no line end of its own. The first row's line end closes it, or, when size is
    // 0, the final line end does.
    for (uint32_t c = 0; c < columns; ++c)
        out += u"---";
    // Each row label is the address of the row's first byte: with 16 columns from 0x9100, the rows
    // read 0x9100, 0x9110, and so on.
    uint32_t rowAddress = ToRamAddress(p);
    for (uint32_t i = 0; i < size; ++i) {
        if (i % columns == 0) {
            out += kLineEnd;
            AppendHex(out, rowAddress, 4);
            out += u':';
            rowAddress += columns;
        }
        out += u' ';
        AppendHex(out, p[i], 2);
    }
    // Closes the last row, which may hold fewer than columns bytes.
    out += kLineEnd;
}

QString RamAreaFormatter::FormatHexDump(const uint8_t* p, uint32_t size, uint32_t columns) const
{
    QString out;
    AppendHexDump(out, p, size, columns);
    return out;
}

void RamAreaFormatter::FormatMatKanriAll(QString& out, const uint8_t* p, int count) const
{
    // A count of zero or less prints nothing; a count above 11 prints only the 11 named records.
    count = std::min(count, kMatKanriNameCount);
    for (int i = 0; i < count; ++i) {
        // Each record is 2 bytes, rows then columns, so record i starts at p + 2i.
        const uint8_t* record = p + 2 * i;
        AppendAddress(out, record);
        out += u" {bGyou=";
        AppendHex(out, record[0], 2);
        out += u" (";
        AppendDecimal(out, record[0], 3, Pad::Zero);
        out += u"), bRetu=";
        AppendHex(out, record[1], 2);
        out += u" (";
        AppendDecimal(out, record[1], 3, Pad::Zero);
        out += u")} --- MatKanriAll[";
        AppendDecimal(out, i, 0, Pad::Blank);
        out += u"]  ";
        out += kMatKanriNames[i];
        out += kLineEnd;
    }
}

QString RamAreaFormatter::FormatDumpArea(QStringView label, const uint8_t* p, uint32_t size, uint32_t columns) const
{
    QString out = FormatAreaHeader(label, p, size);
    // The area header already ends in a line end, so this one leaves an empty line before the
    // dump.
    out += kLineEnd;
    AppendHexDump(out, p, size, columns);
    return out;
}

QString RamAreaFormatter::FormatBcdArea(QStringView label, const uint8_t* p, uint32_t size) const
{
    QString out = FormatAreaHeader(label, p, size);
    out += kLineEnd;
    // The caption lines come between the empty line and the first BCD line, so the columns line up
    // under "mantissa", "exp" and "no.".
    out += FormatBcdHeader();
    AppendBcdTable(out, p, size);
    return out;
}

} // namespace rammap
