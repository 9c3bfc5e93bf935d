// What the RAM map viewer reads from its memset fields: numbers as typed,
// and the check of a whole memset request (destination, offset, value,
// size) against the RAM window 0x9000-0xEFFF.
#pragma once

#include <QStringView>

#include <cstdint>

namespace rammap {

// Reads a number as the unsigned long conversion of the C run time does
// with a 32-bit unsigned long. The text is trimmed of white space at both
// ends; a text that begins with "0x" (lower-case x, first thing) is read in
// base 16, any other in base 10. An optional sign may lead a decimal number,
// a minus negating modulo 2^32. value gets the result whether or not the
// parse succeeds (0xFFFFFFFF when the number is too large). Succeeds only
// when every character was used and the number fits 32 bits, so an empty
// text gives 0 and succeeds, while "0X10", "0x", "12 3" and "(NG)5" fail.
bool ParseNumber(QStringView text, uint32_t& value);

// The memset fields in the order they are checked.
enum class MemsetField { None, Destination, Offset, Value, Size };

struct MemsetCheck {
    MemsetField failed = MemsetField::None; // the first field that failed
    uint32_t address = 0;                   // destination plus offset
    uint32_t value = 0;
    uint32_t size = 0;

    bool ok() const { return failed == MemsetField::None; }
};

// Checks the four fields in order and stops at the first that fails:
// destination 0x9000-0xEFFF; offset at most 0x6000 with destination +
// offset <= 0xEFFF; value at most 0xFF; size at least 1 with the last byte
// (address + size - 1, no wrap-around) at or below 0xEFFF. On success the
// result holds the request: the bytes address .. address + size - 1 are to
// be set to value.
MemsetCheck CheckMemset(QStringView destination, QStringView offset, QStringView value, QStringView size);

} // namespace rammap
