// Small value types that the emulator's windows and records share: message
// parameters and the four-integer rectangle that the settings store and the
// window placement keep.
#pragma once

#include <cstdint>

// Parameters and result of a window message. The first parameter is unsigned,
// the second and the result signed, both pointer-sized, so a pointer or a
// length fits in either.
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A rectangle as four signed 32-bit integers. right and bottom are exclusive
// edges (a window rectangle), not the last pixel.
struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    friend bool operator==(const RECT&, const RECT&) = default;
};

inline constexpr uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline constexpr uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
