// Constant data of the calculator model: face geometry, the key table and the
// PC-keyboard map. Shared by the model library and the face drawing program,
// so the picture is drawn from the same rectangles the library hands out.
#pragma once

#include <cstdint>

namespace tessmodel {

inline constexpr int32_t kFaceWidth = 554;
inline constexpr int32_t kFaceHeight = 1120;

// LCD dot area (192 x 63 dots drawn at 2x) and the status-symbol row above it.
inline constexpr int32_t kDisplayX = 86;
inline constexpr int32_t kDisplayY = 203;
inline constexpr int32_t kDisplayWidth = 384;
inline constexpr int32_t kDisplayHeight = 126;
inline constexpr int32_t kSymbolX = 86;
inline constexpr int32_t kSymbolY = 184;
inline constexpr int32_t kSymbolWidth = 384;
inline constexpr int32_t kSymbolHeight = 16;

// Rows from here down hold the keys; nothing above changes with key state.
inline constexpr int32_t kKeyAreaTop = 395;

// Colours in 0x00BBGGRR form.
inline constexpr uint32_t kKeyFrameColor = 0xFF00FF;
inline constexpr uint32_t kCushionColor = 0xABABAB;
// The LCD background that the program paints the dots on, RGB(213, 229, 218).
inline constexpr uint8_t kLcdR = 213, kLcdG = 229, kLcdB = 218;

inline constexpr const char16_t* kGlyphFont = u"VARNE Tessaron";
inline constexpr const char16_t* kGlyphFontCE = u"VARNE Tessaron CE";
inline constexpr const char16_t* kKeylogFont = u"VARNE Tessaron CE";
inline constexpr const char* kKeylogFontA = "VARNE Tessaron CE";

struct KeyTableEntry {
    int32_t nKI;
    int32_t nKO;
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    const char16_t* pszGlyphFont;
    uint32_t wGlyphCode;
    const char16_t* pszKeylogText;
};

struct PcKeyEntry {
    int32_t nKI;
    int32_t nKO;
    int32_t nChar;    // 0 when the row is for a virtual key
    int32_t nVirtKey; // 0 when the row is for a character
};

inline constexpr int kKeyCount = 48;
inline constexpr int kPcKeyCount = 61;

// Row number = key index. Ten keys without a name of their own carry the
// glyph and text of the 0 key.
inline constexpr KeyTableEntry kKeyTable[kKeyCount] = {
    {0, 0, 65, 414, 47, 47, kGlyphFont, 0x57, u"[ON]"},
    {128, 2, 137, 414, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {128, 8, 289, 414, 57, 57, kGlyphFont, 0x45, u"[Up]"},
    {64, 1, 61, 481, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {64, 2, 137, 481, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {64, 4, 213, 481, 57, 57, kGlyphFont, 0x21, u"[Left]"},
    {64, 8, 289, 481, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {64, 16, 365, 481, 57, 57, kGlyphFont, 0x24, u"[Right]"},
    {32, 8, 289, 548, 57, 57, kGlyphFont, 0x52, u"[Down]"},
    {128, 32, 441, 415, 55, 55, kGlyphFont, 0x30, u"[0]"},
    {64, 32, 441, 482, 55, 55, kGlyphFont, 0x30, u"[0]"},
    {32, 1, 61, 561, 57, 57, kGlyphFont, 0x71, u"[SHIFT]"},
    {32, 2, 137, 561, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {32, 4, 213, 561, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {32, 16, 365, 561, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {32, 32, 441, 561, 57, 57, kGlyphFont, 0x30, u"[0]"},
    {16, 1, 61, 628, 57, 57, kGlyphFont, 0x5B, u"[x]"},
    {16, 2, 137, 628, 57, 57, kGlyphFont, 0x61, u"[d/c]"},
    {16, 4, 213, 628, 57, 57, kGlyphFont, 0x73, u"[Square Root]"},
    {16, 8, 289, 628, 57, 57, kGlyphFont, 0x5E, u"[^]"},
    {16, 16, 365, 628, 57, 57, kGlyphFont, 0x64, u"[x^2]"},
    {16, 32, 441, 628, 57, 57, kGlyphFont, 0x67, u"[log]"},
    {8, 1, 61, 694, 57, 57, kGlyphFontCE, 0x7A, u"[(-)]"},
    {8, 2, 137, 694, 57, 57, kGlyphFont, 0x6A, u"[sin]"},
    {8, 4, 213, 694, 57, 57, kGlyphFont, 0x6B, u"[cos]"},
    {8, 8, 289, 694, 57, 57, kGlyphFont, 0x6C, u"[tan]"},
    {8, 16, 365, 694, 57, 57, kGlyphFont, 0x28, u"[(]"},
    {8, 32, 441, 694, 57, 57, kGlyphFont, 0x29, u"[)]"},
    {4, 1, 58, 763, 71, 71, kGlyphFont, 0x37, u"[7]"},
    {4, 2, 151, 763, 71, 71, kGlyphFont, 0x38, u"[8]"},
    {4, 4, 244, 763, 71, 71, kGlyphFont, 0x39, u"[9]"},
    {4, 8, 337, 763, 71, 71, kGlyphFont, 0x6F, u"[DEL]"},
    {4, 16, 430, 763, 71, 71, kGlyphFont, 0x43, u"[AC]"},
    {2, 1, 58, 841, 71, 71, kGlyphFont, 0x34, u"[4]"},
    {2, 2, 151, 841, 71, 71, kGlyphFont, 0x35, u"[5]"},
    {2, 4, 244, 841, 71, 71, kGlyphFont, 0x36, u"[6]"},
    {2, 8, 337, 841, 71, 71, kGlyphFont, 0x4F, u"[*]"},
    {2, 16, 430, 841, 71, 71, kGlyphFont, 0x50, u"[/]"},
    {1, 1, 58, 919, 71, 71, kGlyphFont, 0x31, u"[1]"},
    {1, 2, 151, 919, 71, 71, kGlyphFont, 0x32, u"[2]"},
    {1, 4, 244, 919, 71, 71, kGlyphFont, 0x33, u"[3]"},
    {1, 8, 337, 919, 71, 71, kGlyphFont, 0x2B, u"[+]"},
    {1, 16, 430, 919, 71, 71, kGlyphFont, 0x70, u"[-]"},
    {16, 64, 58, 997, 71, 71, kGlyphFont, 0x30, u"[0]"},
    {8, 64, 151, 997, 71, 71, kGlyphFont, 0x2E, u"[.]"},
    {4, 64, 244, 997, 71, 71, kGlyphFont, 0x4B, u"[*10^x]"},
    {2, 64, 337, 997, 71, 71, kGlyphFont, 0x6E, u"[S<>D]"},
    {1, 64, 430, 997, 71, 71, kGlyphFont, 0x42, u"[EXE]"},
};

// Platform virtual-key codes used by the map.
inline constexpr int32_t VK_BACK = 0x08;
inline constexpr int32_t VK_TAB = 0x09;
inline constexpr int32_t VK_RETURN = 0x0D;
inline constexpr int32_t VK_PRIOR = 0x21;
inline constexpr int32_t VK_NEXT = 0x22;
inline constexpr int32_t VK_HOME = 0x24;
inline constexpr int32_t VK_LEFT = 0x25;
inline constexpr int32_t VK_UP = 0x26;
inline constexpr int32_t VK_RIGHT = 0x27;
inline constexpr int32_t VK_DOWN = 0x28;
inline constexpr int32_t VK_DELETE = 0x2E;
inline constexpr int32_t VK_F1 = 0x70;
inline constexpr int32_t VK_F3 = 0x72;
inline constexpr int32_t VK_F4 = 0x73;
inline constexpr int32_t VK_F5 = 0x74;

// Searched in order; the first exact match wins.
inline constexpr PcKeyEntry kPcKeyTable[kPcKeyCount] = {
    {16, 8, '^', 0},       {8, 16, '(', 0},       {8, 32, ')', 0},
    {4, 16, ' ', 0},       {1, 8, '+', 0},        {1, 16, '-', 0},
    {2, 8, '*', 0},        {2, 16, '/', 0},       {16, 64, '0', 0},
    {1, 1, '1', 0},        {1, 2, '2', 0},        {1, 4, '3', 0},
    {2, 1, '4', 0},        {2, 2, '5', 0},        {2, 4, '6', 0},
    {4, 1, '7', 0},        {4, 2, '8', 0},        {4, 4, '9', 0},
    {8, 64, '.', 0},       {8, 64, ',', 0},       {16, 1, 'x', 0},
    {16, 1, 'X', 0},       {32, 1, 0, VK_F1},     {128, 2, 0, VK_F3},
    {0, 0, 0, VK_F4},      {128, 2, 0, VK_HOME},  {64, 1, 0, VK_F5},
    {64, 4, 0, VK_LEFT},   {128, 8, 0, VK_UP},    {64, 16, 0, VK_RIGHT},
    {32, 8, 0, VK_DOWN},   {4, 8, 0, VK_DELETE},  {4, 8, 0, VK_BACK},
    {1, 64, 0, VK_RETURN}, {4, 16, 0, VK_TAB},    {32, 1, 's', 0},
    {32, 1, 'S', 0},       {64, 8, 'o', 0},       {64, 8, 'O', 0},
    {64, 2, 'b', 0},       {64, 2, 'B', 0},       {64, 1, 'e', 0},
    {64, 1, 'E', 0},       {32, 2, 'v', 0},       {32, 2, 'V', 0},
    {32, 4, 'z', 0},       {32, 4, 'Z', 0},       {32, 16, 'c', 0},
    {32, 16, 'C', 0},      {32, 32, 't', 0},      {32, 32, 'T', 0},
    {2, 64, 'f', 0},       {2, 64, 'F', 0},       {4, 16, 'a', 0},
    {4, 16, 'A', 0},       {16, 4, 'r', 0},       {16, 4, 'R', 0},
    {16, 2, 'n', 0},       {16, 2, 'N', 0},       {128, 32, 0, VK_PRIOR},
    {64, 32, 0, VK_NEXT},
};

} // namespace tessmodel
