// Independent decimal arithmetic for the BCD unit's tests: the unit's
// addresses and plain integer / digit-string helpers that the expected values
// are computed with.
#pragma once

#include <string>

#include "CorvexDefs.h"

namespace bcd_test {

using U128 = unsigned __int128;

constexpr UINT CMD = 0xF400;
constexpr UINT LEN = 0xF402;
constexpr UINT LOOP = 0xF404;
constexpr UINT MACRO = 0xF405;
constexpr UINT STATUS = 0xF410;
constexpr UINT LOWZ = 0xF414;
constexpr UINT HIGHZ = 0xF415;

inline UINT RegBase(int r) { return 0xF480 + 0x20 * r; }

inline U128 Pow10(int n)
{
    U128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

inline const U128 kTen24 = Pow10(24);

inline std::string ToDec(U128 v)
{
    if (v == 0)
        return "0";
    std::string s;
    while (v != 0) {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    }
    return s;
}

// 24 digits, most significant first.
inline std::string Digits24(U128 v)
{
    std::string s = ToDec(v % kTen24);
    return std::string(24 - s.size(), '0') + s;
}

inline U128 FromDigits(const std::string& s)
{
    U128 v = 0;
    for (char ch : s)
        v = v * 10 + U128(ch - '0');
    return v;
}

// Leading and trailing zero digits of a digit string.
inline int LeadingZeros(const std::string& s)
{
    size_t p = s.find_first_not_of('0');
    return p == std::string::npos ? int(s.size()) : int(p);
}

inline int TrailingZeros(const std::string& s)
{
    size_t p = s.find_last_not_of('0');
    return p == std::string::npos ? int(s.size()) : int(s.size() - 1 - p);
}

} // namespace bcd_test
