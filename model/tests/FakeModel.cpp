// A stand-in model library for the emulator's binding tests. Its answers
// differ from the real model's so a test can tell which library answered.
//   FAKE_MODEL_FULL       all 17 required and the 4 optional entry points
//   FAKE_MODEL_NOCUSHION  everything but GetCushionColor (the last required)
//   FAKE_MODEL_NOOPT      the 17 required ones only
#define TESSARON_MODEL_BUILD
#include "TessaronModel.h"

#include <cstdlib>
#include <cstring>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
HBITMAP NewBitmap(int32_t w, int32_t h, uint8_t fill)
{
    auto* b = static_cast<TessaronBitmap*>(std::malloc(sizeof(TessaronBitmap) + size_t(w) * size_t(h) * 4));
    b->width = w;
    b->height = h;
    b->stride = w * 4;
    std::memset(b->pixels, fill, size_t(w) * size_t(h) * 4);
    return b;
}
} // namespace

int32_t GetFaceSize(int32_t* width, int32_t* height)
{
    *width = 10;
    *height = 20;
    return 1;
}
int32_t GetDisplayPosition(int32_t* x, int32_t* y)
{
    *x = 1;
    *y = 2;
    return 1;
}
int32_t GetSymbolPosition(int32_t* x, int32_t* y)
{
    *x = 3;
    *y = 4;
    return 1;
}
int32_t GetKeyPosition(void) { return 77; }
int32_t LoadBitmapData(HBITMAP* out)
{
    *out = NewBitmap(2, 3, 0x7F);
    return 0;
}
int32_t GetKeyCount(void) { return 3; }
KeyInfo GetKeyInfo(int32_t index)
{
    if (index < 0 || index >= 3)
        return KeyInfo{};
    return KeyInfo{index + 1, 2, 10 * index, 20, 30, 40};
}
int32_t GetKeyboardInfo(int32_t character, int32_t virtualKey, int32_t keyCode[2])
{
    if (character != 'q')
        return 0;
    keyCode[0] = 8;
    keyCode[1] = 16;
    return 1;
}
int32_t IsOnKeyCode(int32_t bKI, int32_t bKO) { return bKI == 9 ? 1 : 0; }
int32_t IsAcKeyCode(int32_t bKI, int32_t bKO) { return bKI == 10 ? 1 : 0; }
uint32_t GetKeyFrameColor(void) { return 0x010203; }
#if !defined(FAKE_MODEL_NOCUSHION)
uint32_t GetCushionColor(void) { return 0x040506; }
#endif
int32_t GetKeylogStringW(int32_t, int32_t, char16_t*, int32_t) { return 0; }
int32_t GetKeylogStringCW(int32_t glyph, char16_t* buffer, int32_t count)
{
    if (buffer != nullptr && count >= 4)
        std::memcpy(buffer, u"[q]", 4 * sizeof(char16_t));
    return glyph == 'q' ? 3 : 0;
}
// More than 16 bits, so the wrapper's cut to the low 16 bits shows.
int32_t GetKeylogCharcterW(int32_t, int32_t) { return 0x12345; }
int32_t GetKeylogFontW(char16_t* buffer, int32_t size)
{
    if (buffer != nullptr && size >= 10)
        std::memcpy(buffer, u"Fake", 5 * sizeof(char16_t));
    return 4;
}
// Reports the size it was given, so the wrapper's fixed 32 shows.
int32_t GetKeylogFontA(char* buffer, int32_t size)
{
    if (buffer == nullptr)
        return 0;
    std::strcpy(buffer, "Fake");
    return size;
}

#if defined(FAKE_MODEL_FULL)
FAKE_EXPORT int32_t GetSymbolCount(void) { return 5; }
FAKE_EXPORT int32_t GetSymbolHeight(int32_t zoom, int32_t forCapture) { return zoom * 10 + forCapture; }
FAKE_EXPORT HBITMAP LoadSymbolBitmap(int32_t zoomIndex, int32_t, int32_t) { return NewBitmap(zoomIndex + 1, 1, 0); }
FAKE_EXPORT const TessaronRect* GetSymbolRect(int32_t symbol, int32_t)
{
    static const TessaronRect rects[2] = {{0, 0, 8, 8}, {8, 0, 16, 8}};
    return symbol >= 0 && symbol < 2 ? &rects[symbol] : nullptr;
}
#endif
