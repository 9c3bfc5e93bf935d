// Interface of the model library (TESSARON_Rb561.so, loaded by the emulator
// as TESSARON_PREVUE.so): the calculator's face picture, LCD position, key
// table, PC-keyboard map and key-log glyphs. Seventeen extern "C" functions,
// looked up by name; the pointer types below are what the emulator binds.
//
// Text at this boundary is UTF-16 (char16_t). A face bitmap (HBITMAP) is one
// malloc'd block that the caller releases with free().
#pragma once

#include <cstddef>
#include <cstdint>

// Only the library's own build marks the functions for export.
#if defined(TESSARON_MODEL_BUILD)
#define TESSARON_MODEL_API __attribute__((visibility("default")))
#else
#define TESSARON_MODEL_API
#endif

// Where the interface once named a calling convention ("callee cleans up" and
// "caller cleans up"). On x86-64 Linux there is one convention; the macros
// stay as documentation.
#define TESSARON_STDCALL
#define TESSARON_CDECL

// One key of the calculator: key-matrix code (bKI first, then bKO) and its
// rectangle on the face picture (pixels, origin top left).
struct KeyInfo {
    int32_t nKI;
    int32_t nKO;
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
};
static_assert(sizeof(KeyInfo) == 24, "KeyInfo is six 32-bit integers");

// A picture handed out by the model library: width x height pixels, rows
// top-down, each pixel the bytes B, G, R, A (A = 255); stride = 4 x width.
struct TessaronBitmap {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t pixels[];
};
typedef TessaronBitmap* HBITMAP;

// A rectangle as the optional symbol functions of a model library give it
// (right and bottom exclusive).
struct TessaronRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

extern "C" {

// Face picture size: writes 554 x 1120; non-zero on success.
TESSARON_MODEL_API int32_t TESSARON_STDCALL GetFaceSize(int32_t* width, int32_t* height);
// Top-left corner of the LCD dot area on the face; returns 1.
TESSARON_MODEL_API int32_t TESSARON_STDCALL GetDisplayPosition(int32_t* x, int32_t* y);
// Top-left corner of the LCD's status-symbol row on the face; returns 1.
TESSARON_MODEL_API int32_t TESSARON_STDCALL GetSymbolPosition(int32_t* x, int32_t* y);
// The face's y coordinate where the key area begins.
TESSARON_MODEL_API int32_t GetKeyPosition(void);
// A new copy of the face picture in *out (the caller frees it); 0 on success,
// non-zero (and *out null) on failure.
TESSARON_MODEL_API int32_t TESSARON_STDCALL LoadBitmapData(HBITMAP* out);
// Number of keys in the key table (48).
TESSARON_MODEL_API int32_t GetKeyCount(void);
// Key index 0-47; all fields 0 for any other index.
TESSARON_MODEL_API KeyInfo TESSARON_STDCALL GetKeyInfo(int32_t index);
// PC key to calculator key: 1 after writing bKI, bKO to keyCode[0], [1];
// 0 (keyCode untouched) when nothing matches or both arguments are 0.
TESSARON_MODEL_API int32_t TESSARON_STDCALL GetKeyboardInfo(int32_t character, int32_t virtualKey, int32_t keyCode[2]);
TESSARON_MODEL_API int32_t TESSARON_STDCALL IsOnKeyCode(int32_t bKI, int32_t bKO);
TESSARON_MODEL_API int32_t TESSARON_STDCALL IsAcKeyCode(int32_t bKI, int32_t bKO);
// Colours in 0x00BBGGRR form.
TESSARON_MODEL_API uint32_t GetKeyFrameColor(void);
TESSARON_MODEL_API uint32_t GetCushionColor(void);
// Key-log text of a key: returns its length in characters (0 for a key not in
// the table); when buffer is not null, copies at most count - 1 characters
// and a terminator.
TESSARON_MODEL_API int32_t TESSARON_CDECL GetKeylogStringW(int32_t bKI, int32_t bKO, char16_t* buffer, int32_t count);
// As GetKeylogStringW, the key found by its glyph code (low 16 bits).
TESSARON_MODEL_API int32_t TESSARON_CDECL GetKeylogStringCW(int32_t glyph, char16_t* buffer, int32_t count);
// The key's glyph code in the key-log font (16 bits, zero-extended); 0 for a
// key not in the table. (The name is spelled so.)
TESSARON_MODEL_API int32_t TESSARON_CDECL GetKeylogCharcterW(int32_t bKI, int32_t bKO);
// Key-log font face name: returns its length (17); when buffer is not null,
// copies at most sizeInBytes / 2 - 1 characters and a terminator.
TESSARON_MODEL_API int32_t TESSARON_CDECL GetKeylogFontW(char16_t* buffer, int32_t sizeInBytes);
// The face name as 8-bit text: returns its length in bytes (0 when buffer is
// null); copies at most sizeInBytes - 1 bytes and a terminator.
TESSARON_MODEL_API int32_t TESSARON_CDECL GetKeylogFontA(char* buffer, int32_t sizeInBytes);

} // extern "C"

// Pointer types of the 17 exports, as the emulator binds them by name.
typedef int32_t (*PFN_GetFaceSize)(int32_t*, int32_t*);
typedef int32_t (*PFN_GetDisplayPosition)(int32_t*, int32_t*);
typedef int32_t (*PFN_GetSymbolPosition)(int32_t*, int32_t*);
typedef int32_t (*PFN_GetKeyPosition)(void);
typedef int32_t (*PFN_LoadBitmapData)(HBITMAP*);
typedef int32_t (*PFN_GetKeyCount)(void);
typedef KeyInfo (*PFN_GetKeyInfo)(int32_t);
typedef int32_t (*PFN_GetKeyboardInfo)(int32_t, int32_t, int32_t*);
typedef int32_t (*PFN_IsOnKeyCode)(int32_t, int32_t);
typedef int32_t (*PFN_IsAcKeyCode)(int32_t, int32_t);
typedef uint32_t (*PFN_GetKeyFrameColor)(void);
typedef uint32_t (*PFN_GetCushionColor)(void);
typedef int32_t (*PFN_GetKeylogStringW)(int32_t, int32_t, char16_t*, int32_t);
typedef int32_t (*PFN_GetKeylogStringCW)(int32_t, char16_t*, int32_t);
typedef int32_t (*PFN_GetKeylogCharcterW)(int32_t, int32_t);
typedef int32_t (*PFN_GetKeylogFontW)(char16_t*, int32_t);
typedef int32_t (*PFN_GetKeylogFontA)(char*, int32_t);

// Optional entry points that other model libraries may export (this one does
// not): the LCD status symbols drawn by the model itself.
typedef int32_t (*PFN_GetSymbolCount)(void);
typedef int32_t (*PFN_GetSymbolHeight)(int32_t zoom, int32_t forCapture);
typedef HBITMAP (*PFN_LoadSymbolBitmap)(int32_t zoomIndex, int32_t forCapture, int32_t shown);
typedef const TessaronRect* (*PFN_GetSymbolRect)(int32_t symbol, int32_t zoomIndex);
