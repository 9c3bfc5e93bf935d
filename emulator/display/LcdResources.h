// The LCD's own pictures: the canvases of the dot area, the status-symbol
// strips for the screen and for the three capture zooms, and the tables that
// place the 18 symbols in those strips. Every picture is drawn here in code,
// from the pixel patterns in LcdResources.cpp, so the program carries no image
// files for them.
#pragma once

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>

namespace LcdResources {

// Picture ids, as the drawing code names them.
enum BitmapId : int {
    kLcdCanvas = 135,           // 192 x 63, LCD background: dot area on screen
    kSymbolsShownScreen = 136,  // 576 x 24, symbols dark on the LCD background
    kSymbolsShownZoom2 = 139,   // 384 x 16, symbols on white (capture x2)
    kSymbolsShownZoom1 = 140,   // 192 x 8, symbols on white (capture x1, tool-link prefix)
    kSymbolsHiddenZoom2 = 141,  // 384 x 16, plain white
    kSymbolsHiddenZoom3 = 142,  // 576 x 24, plain white
    kSymbolsShownZoom3 = 144,   // 576 x 24, symbols on white (capture x3)
    kSymbolsHiddenZoom1 = 145,  // 192 x 8, plain white
    kSymbolsHiddenScreen = 146, // 575 x 24, plain LCD background
    kCaptureCanvas = 168,       // 192 x 63, white: dot area in a capture
};

constexpr int kLcdWidth = 192;     // dots per row
constexpr int kLcdHeight = 63;     // dot rows below the symbol row
constexpr int kBufferWidth = 256;  // bytes per row of the host pixel buffer
constexpr int kBufferRows = 64;
constexpr int kBufferSize = kBufferWidth * kBufferRows;  // 16,384
constexpr int kSymbolCount = 18;

// The LCD background, RGB(213, 229, 218).
inline QRgb LcdBackground() { return qRgb(213, 229, 218); }

// Grey of a dot value 1-3 (0xAA, 0x55, 0x00); 0 for the value 0 as well, which
// the callers never paint (a zero dot keeps the canvas colour).
constexpr int DotGrey(int v) { return (v & 3) == 1 ? 0xAA : (v & 3) == 2 ? 0x55 : 0x00; }

// Right edges of the 18 symbols in the 192-, 384- and 576-pixel strips.
inline constexpr std::array<int, kSymbolCount> kEdgesA{19, 37, 47, 55, 63, 78, 92, 102, 109, 118, 127, 137, 146, 155, 163, 171, 182, 191};
inline constexpr std::array<int, kSymbolCount> kEdgesB{40, 74, 93, 110, 127, 158, 186, 205, 219, 236, 255, 274, 291, 308, 324, 340, 364, 383};
inline constexpr std::array<int, kSymbolCount> kEdgesC{60, 111, 140, 165, 191, 237, 278, 307, 328, 354, 382, 410, 437, 462, 485, 510, 545, 575};

// Column of row 0 of the pixel buffer that switches symbol n on.
inline constexpr std::array<int, kSymbolCount> kSymbolColumns{15, 31, 39, 47, 55, 63, 71, 87, 95, 103, 111, 119, 135, 143, 151, 159, 175, 183};

// The picture with the given id, drawn on first use and kept for the life of
// the process (format RGB32). Unknown ids give a null image. User-interface
// thread only.
const QImage& Bitmap(int id);

}  // namespace LcdResources
