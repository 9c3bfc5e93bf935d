// Numbers typed into the memset fields and the memset check.
#include "devtools/rammap/RamMapInput.h"

#include "devtools/rammap/RamAreaFormatter.h"

namespace rammap {

namespace {

int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'Z')
        return u - u'A' + 10;
    return 99;
}

} // namespace

bool ParseNumber(QStringView text, uint32_t& value)
{
    text = text.trimmed();
    const bool hex = text.startsWith(u"0x");
    const int base = hex ? 16 : 10;

    qsizetype i = 0;
    bool negative = false;
    if (!hex && i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // In base 16 the prefix is used only when a digit follows it; otherwise
    // the conversion stops after the "0", as the run time's does.
    if (hex && text.size() > 2 && DigitValue(text[2]) < 16)
        i = 2;

    const qsizetype digitsStart = i;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i]);
        if (d >= base)
            break;
        magnitude = magnitude * base + d;
        if (magnitude > 0xFFFFFFFFu) {
            overflow = true;
            magnitude = 0xFFFFFFFFu; // keeps the sum bounded; the digits are still consumed
        }
    }
    if (i == digitsStart) {
        // No number at all: nothing is consumed, the result is 0.
        value = 0;
        return text.isEmpty();
    }
    if (overflow) {
        value = 0xFFFFFFFFu;
        return false;
    }
    value = static_cast<uint32_t>(negative ? 0u - magnitude : magnitude);
    return i == text.size();
}

MemsetCheck CheckMemset(QStringView destination, QStringView offset, QStringView value, QStringView size)
{
    constexpr uint32_t kFirst = kRamWindowStart;
    constexpr uint32_t kLast = kRamWindowStart + kRamWindowSize - 1;

    MemsetCheck c;
    uint32_t dst = 0;
    if (!ParseNumber(destination, dst) || dst < kFirst || dst > kLast) {
        c.failed = MemsetField::Destination;
        return c;
    }
    uint32_t off = 0;
    if (!ParseNumber(offset, off) || off > kRamWindowSize || dst + off > kLast) {
        c.failed = MemsetField::Offset;
        return c;
    }
    c.address = dst + off;
    if (!ParseNumber(value, c.value) || c.value > 0xFF) {
        c.failed = MemsetField::Value;
        return c;
    }
    if (!ParseNumber(size, c.size) || c.size < 1 || c.size > kLast + 1 - c.address) {
        c.failed = MemsetField::Size;
        return c;
    }
    return c;
}

} // namespace rammap
