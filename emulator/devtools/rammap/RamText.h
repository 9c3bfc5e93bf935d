// Number fields of the RAM area texts, appended in place. They give the same
// characters as the C formats named at each function, without a format
// string per field: the root dump alone has 24,576 byte fields and is built
// twice for every display.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace rammap::text {

inline constexpr QStringView kLineEnd = u"\r\n";

// "%0<digits>X": upper-case hex, at least digits characters.
inline void AppendHex(QString& out, uint32_t value, int digits)
{
    char16_t buf[8];
    int n = 0;
    do {
        buf[n++] = u"0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < digits; ++i)
        out += u'0';
    while (n > 0)
        out += QChar(buf[--n]);
}

enum class Pad { Blank, Zero };

// "%<width>d" (Pad::Blank) or "%0<width>d" (Pad::Zero); with a leading blank
// for a value that is not negative when spaceSign is set ("% <width>d").
inline void AppendDecimal(QString& out, int64_t value, int width, Pad pad, bool spaceSign = false)
{
    char16_t digits[24];
    int n = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const char16_t sign = value < 0 ? u'-' : (spaceSign ? u' ' : 0);
    const int fill = width - n - (sign != 0 ? 1 : 0);
    if (pad == Pad::Blank)
        for (int i = 0; i < fill; ++i)
            out += u' ';
    if (sign != 0)
        out += QChar(sign);
    if (pad == Pad::Zero)
        for (int i = 0; i < fill; ++i)
            out += u'0';
    while (n > 0)
        out += QChar(digits[--n]);
}

// "%04X: <hex> (<decimal>)": the address of a value, the value in hex and in
// decimal; the number fields as AppendHex and AppendDecimal write them.
inline void AppendValue(QString& out, uint32_t address, uint32_t hex, int hexDigits, int64_t decimal, int width,
                        Pad pad, bool spaceSign = false)
{
    AppendHex(out, address, 4);
    out += u": ";
    AppendHex(out, hex, hexDigits);
    out += u" (";
    AppendDecimal(out, decimal, width, pad, spaceSign);
    out += u')';
}

inline uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

} // namespace rammap::text
