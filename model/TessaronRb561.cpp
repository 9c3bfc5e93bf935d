// The model library's 17 exports. Every function answers from constant data
// (ModelData.h) or from the embedded face picture (FaceImage.h); nothing
// changes after loading.
#include "TessaronModel.h"

#include "FaceImage.h"
#include "ModelData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using namespace tessmodel;

// The definitions below must have exactly the types the emulator binds.
static_assert(std::is_same_v<decltype(&GetFaceSize), PFN_GetFaceSize>);
static_assert(std::is_same_v<decltype(&GetDisplayPosition), PFN_GetDisplayPosition>);
static_assert(std::is_same_v<decltype(&GetSymbolPosition), PFN_GetSymbolPosition>);
static_assert(std::is_same_v<decltype(&GetKeyPosition), PFN_GetKeyPosition>);
static_assert(std::is_same_v<decltype(&LoadBitmapData), PFN_LoadBitmapData>);
static_assert(std::is_same_v<decltype(&GetKeyCount), PFN_GetKeyCount>);
static_assert(std::is_same_v<decltype(&GetKeyInfo), PFN_GetKeyInfo>);
static_assert(std::is_same_v<decltype(&GetKeyboardInfo), PFN_GetKeyboardInfo>);
static_assert(std::is_same_v<decltype(&IsOnKeyCode), PFN_IsOnKeyCode>);
static_assert(std::is_same_v<decltype(&IsAcKeyCode), PFN_IsAcKeyCode>);
static_assert(std::is_same_v<decltype(&GetKeyFrameColor), PFN_GetKeyFrameColor>);
static_assert(std::is_same_v<decltype(&GetCushionColor), PFN_GetCushionColor>);
static_assert(std::is_same_v<decltype(&GetKeylogStringW), PFN_GetKeylogStringW>);
static_assert(std::is_same_v<decltype(&GetKeylogStringCW), PFN_GetKeylogStringCW>);
static_assert(std::is_same_v<decltype(&GetKeylogCharcterW), PFN_GetKeylogCharcterW>);
static_assert(std::is_same_v<decltype(&GetKeylogFontW), PFN_GetKeylogFontW>);
static_assert(std::is_same_v<decltype(&GetKeylogFontA), PFN_GetKeylogFontA>);

// Pins both table sizes, so a change to either table's length stops the build until this line is
// changed with it.
static_assert(kKeyCount == 48 && kPcKeyCount == 61);

namespace {

// Counts elements up to the first zero, so text must be non-null and terminated.
template <class Ch>
int32_t TextLength(const Ch* text)
{
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// Copies text into buffer, never more than count elements: at most count - 1
// characters and the terminator. Returns the full length of text whatever was
// copied, so a caller can ask with a null buffer and then fetch.
template <class Ch>
int32_t CopyText(const Ch* text, Ch* buffer, int32_t count)
{
    const int32_t length = TextLength(text);
    if (buffer != nullptr && count > 0) {
        // Clamps to leave room for the terminator. For example, with length 17 and count 10, nine
        // characters are copied, buffer[9] gets the terminator and 17 is returned. The copy was
        // cut short exactly when the return value is at least count.
        const int32_t n = length < count - 1 ? length : count - 1;
        std::memcpy(buffer, text, sizeof(Ch) * static_cast<size_t>(n));
        buffer[n] = 0;
    }
    return length;
}

// Linear scan that returns the first row whose KI/KO pair matches, or null for a pair the table
// lacks.
const KeyTableEntry* FindKeyByCode(int32_t bKI, int32_t bKO)
{
    for (const KeyTableEntry& e : kKeyTable) {
        if (e.nKI == bKI && e.nKO == bKO)
            return &e;
    }
    return nullptr;
}

const KeyTableEntry* FindKeyByGlyph(int32_t glyph)
{
    // Only the low 16 bits take part, so 0x10030 matches like 0x30. Several rows share glyph 0x30;
    // the scan stops at row 1, and every such row carries the same "[0]" text anyway.
    const uint32_t code = static_cast<uint32_t>(glyph) & 0xFFFFu;
    for (const KeyTableEntry& e : kKeyTable) {
        if (e.wGlyphCode == code)
            return &e;
    }
    return nullptr;
}

// An unknown key returns 0, the same as an empty text, and the buffer is left untouched.
int32_t KeylogText(const KeyTableEntry* e, char16_t* buffer, int32_t count)
{
    if (e == nullptr || e->pszKeylogText == nullptr)
        return 0;
    return CopyText(e->pszKeylogText, buffer, count);
}

// Each pointer may be null on its own, so a caller can ask for only one coordinate.
void WritePoint(int32_t* x, int32_t* y, int32_t vx, int32_t vy)
{
    if (x != nullptr)
        *x = vx;
    if (y != nullptr)
        *y = vy;
}

} // namespace

extern "C" {

TESSARON_MODEL_API int32_t GetFaceSize(int32_t* width, int32_t* height)
{
    // Reports the size of the embedded picture, which the generator writes from its image of
    // kFaceWidth x kFaceHeight.
    WritePoint(width, height, kFaceImageWidth, kFaceImageHeight);
    return 1;
}

TESSARON_MODEL_API int32_t GetDisplayPosition(int32_t* x, int32_t* y)
{
    WritePoint(x, y, kDisplayX, kDisplayY);
    return 1;
}

TESSARON_MODEL_API int32_t GetSymbolPosition(int32_t* x, int32_t* y)
{
    WritePoint(x, y, kSymbolX, kSymbolY);
    return 1;
}

// Only the top row of the key area is reported: 395, above the first caps at y 414.
TESSARON_MODEL_API int32_t GetKeyPosition(void)
{
    return kKeyAreaTop;
}

TESSARON_MODEL_API int32_t LoadBitmapData(HBITMAP* out)
{
    // Returns errno-style codes with 0 for success. *out is cleared first, so every failure leaves
    // it null.
    if (out == nullptr)
        return EINVAL;
    *out = nullptr;

    // The 554 x 1120 face gives 620480 pixels, four bytes each, placed after the header in a
    // single allocation.
    const size_t total = static_cast<size_t>(kFaceImageWidth) * static_cast<size_t>(kFaceImageHeight);
    const size_t bytes = sizeof(TessaronBitmap) + total * 4;
    auto* bitmap = static_cast<TessaronBitmap*>(std::malloc(bytes));
    if (bitmap == nullptr)
        return ENOMEM;
    bitmap->width = kFaceImageWidth;
    bitmap->height = kFaceImageHeight;
    // Rows are packed with no padding.
    bitmap->stride = kFaceImageWidth * 4;

    // Expand the runs; a picture whose runs do not add up to exactly
    // width x height pixels is refused rather than handed out half filled.
    size_t pos = 0;
    // The i + 1 bound means a trailing odd value is ignored rather than read past the array.
    for (size_t i = 0; i + 1 < kFaceImageRleCount; i += 2) {
        const size_t run = kFaceImageRle[i];
        const uint32_t pixel = kFaceImageRle[i + 1];
        // pos never exceeds total, so comparing against total - pos cannot wrap the way pos + run
        // could.
        if (run > total - pos) {
            std::free(bitmap);
            return EINVAL;
        }
        uint8_t* p = bitmap->pixels + pos * 4;
        // Splitting by shifts stores B, G, R, A in that order whatever the host byte order is.
        const uint8_t px[4] = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8),
                               static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 24)};
        for (size_t k = 0; k < run; ++k, p += 4)
            std::memcpy(p, px, 4);
        pos += run;
    }
    // Runs that add up short would leave the tail uninitialised.
    if (pos != total) {
        std::free(bitmap);
        return EINVAL;
    }
    *out = bitmap;
    // The bitmap comes from malloc, so whoever receives it has to release it with free.
    return 0;
}

TESSARON_MODEL_API int32_t GetKeyCount(void)
{
    return kKeyCount;
}

TESSARON_MODEL_API KeyInfo GetKeyInfo(int32_t index)
{
    KeyInfo info{};
    // The unsigned cast rejects negative and too-large indexes in one compare (-1 becomes
    // 0xFFFFFFFF). A rejected index yields all zeros, which is also the ON key's code (0, 0).
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(kKeyCount)) {
        const KeyTableEntry& e = kKeyTable[index];
        info = KeyInfo{e.nKI, e.nKO, e.nX, e.nY, e.nWidth, e.nHeight};
    }
    return info;
}

TESSARON_MODEL_API int32_t GetKeyboardInfo(int32_t character, int32_t virtualKey, int32_t keyCode[2])
{
    const PcKeyEntry* found = nullptr;
    // A non-zero character wins and virtualKey is ignored. Character rows hold nVirtKey 0 and key
    // rows hold nChar 0, so each search only meets its own kind of row. Both ',' and '.' give (8,
    // 64); with both arguments zero the result is 0.
    if (character != 0) {
        for (const PcKeyEntry& e : kPcKeyTable) {
            if (e.nChar == character) {
                found = &e;
                break;
            }
        }
    } else if (virtualKey != 0) {
        for (const PcKeyEntry& e : kPcKeyTable) {
            if (e.nVirtKey == virtualKey) {
                found = &e;
                break;
            }
        }
    }
    if (found == nullptr)
        return 0;
    // A null keyCode still returns 1, so the call can test whether a mapping exists.
    if (keyCode != nullptr) {
        keyCode[0] = found->nKI;
        keyCode[1] = found->nKO;
    }
    return 1;
}

TESSARON_MODEL_API int32_t IsOnKeyCode(int32_t bKI, int32_t bKO)
{
    return bKI == 0 && bKO == 0 ? 1 : 0;
}

TESSARON_MODEL_API int32_t IsAcKeyCode(int32_t bKI, int32_t bKO)
{
    // Matches row 32 of kKeyTable, the AC key.
    return bKI == 4 && bKO == 16 ? 1 : 0;
}

TESSARON_MODEL_API uint32_t GetKeyFrameColor(void)
{
    return kKeyFrameColor;
}

TESSARON_MODEL_API uint32_t GetCushionColor(void)
{
    return kCushionColor;
}

TESSARON_MODEL_API int32_t GetKeylogStringW(int32_t bKI, int32_t bKO, char16_t* buffer, int32_t count)
{
    return KeylogText(FindKeyByCode(bKI, bKO), buffer, count);
}

TESSARON_MODEL_API int32_t GetKeylogStringCW(int32_t glyph, char16_t* buffer, int32_t count)
{
    return KeylogText(FindKeyByGlyph(glyph), buffer, count);
}

TESSARON_MODEL_API int32_t GetKeylogCharcterW(int32_t bKI, int32_t bKO)
{
    const KeyTableEntry* e = FindKeyByCode(bKI, bKO);
    // Returns the key's glyph code, not its key-log text, and 0 for an unknown pair.
    return e != nullptr ? static_cast<int32_t>(e->wGlyphCode & 0xFFFFu) : 0;
}

TESSARON_MODEL_API int32_t GetKeylogFontW(char16_t* buffer, int32_t sizeInBytes)
{
    // Bytes are halved into char16_t elements, dropping an odd byte. 35 bytes allow 16 characters
    // plus the terminator. The return value counts characters (17), not bytes, and a null buffer
    // just returns that length.
    return CopyText(kKeylogFont, buffer, sizeInBytes / 2);
}

TESSARON_MODEL_API int32_t GetKeylogFontA(char* buffer, int32_t sizeInBytes)
{
    // The face name is plain ASCII, so it is the same in any 8-bit code page.
    if (buffer == nullptr)
        return 0;
    // Unlike the wide variant, a null buffer returns 0 rather than the length.
    return CopyText(kKeylogFontA, buffer, sizeInBytes);
}

} // extern "C"
