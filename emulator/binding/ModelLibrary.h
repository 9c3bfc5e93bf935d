// Binding of the model library. The program does not link against it: it
// loads TESSARON_PREVUE.so at start-up by absolute path from its own folder,
// looks up 17 required and 4 optional entry points by name and calls them
// through the wrappers in namespace Model, which answer 0 (or a zero record)
// while an entry point is not bound.
#pragma once

#include "TessaronModel.h"

#include <string>

// File name of the model library beside the program.
inline constexpr const char* kModelLibraryFileName = "TESSARON_PREVUE.so";

class ModelLibrary {
public:
    ModelLibrary() = default;
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    // Loads fileName from the program's own folder (see ProgramFolder).
    bool Load(const std::string& fileName);
    // Loads fileName from folder, which must be an absolute path; fileName must
    // be a plain file name, naming a regular file (a folder, a FIFO or a link
    // to nowhere fails at once). Releases a previously loaded module first. Binds
    // the 17 required entry points in order: the first one missing ends the
    // load with false (those bound before it stay bound, the module stays
    // loaded until Unload); then the 4 optional ones. The library is opened
    // with immediate symbol binding, so a library with unresolved references
    // fails here rather than later.
    bool Load(const std::string& fileName, const std::string& folder);
    // Releases the module, if any, and clears all 21 entry points.
    void Unload();
    // Leaves the module loaded and its entry points bound for the rest of the
    // process: neither Unload nor the destructor releases it afterwards (a
    // thread that could not be stopped may still call into it).
    void Abandon() { m_hModule = nullptr; }

    bool IsLoaded() const { return m_hModule != nullptr; }

    // The folder of the running program (from /proc/self/exe), without a
    // trailing slash; empty when it cannot be found.
    static std::string ProgramFolder();

private:
    void* m_hModule = nullptr;
};

// The entry-point table: process-wide, null while unbound. Written only by
// ModelLibrary::Load and ModelLibrary::Unload, before and after the program's
// other threads run.
struct ModelEntryPoints {
    PFN_GetFaceSize pGetFaceSize;
    PFN_GetDisplayPosition pGetDisplayPosition;
    PFN_GetSymbolPosition pGetSymbolPosition;
    PFN_GetKeyPosition pGetKeyPosition;
    PFN_LoadBitmapData pLoadBitmapData;
    PFN_GetKeyCount pGetKeyCount;
    PFN_GetKeyInfo pGetKeyInfo;
    PFN_GetKeyboardInfo pGetKeyboardInfo;
    PFN_IsOnKeyCode pIsOnKeyCode;
    PFN_IsAcKeyCode pIsAcKeyCode;
    PFN_GetKeylogStringW pGetKeylogStringW;
    PFN_GetKeylogStringCW pGetKeylogStringCW;
    PFN_GetKeylogCharcterW pGetKeylogCharcterW;
    PFN_GetKeylogFontW pGetKeylogFontW;
    PFN_GetKeylogFontA pGetKeylogFontA;
    PFN_GetKeyFrameColor pGetKeyFrameColor;
    PFN_GetCushionColor pGetCushionColor;
    // Optional.
    PFN_GetSymbolCount pGetSymbolCount;
    PFN_GetSymbolHeight pGetSymbolHeight;
    PFN_LoadSymbolBitmap pLoadSymbolBitmap;
    PFN_GetSymbolRect pGetSymbolRect;
};
extern ModelEntryPoints g_modelEntryPoints;

// Wrappers, one per entry point but GetKeylogStringW (bound, never called).
// Each returns the value noted when its entry point is not bound.
namespace Model {
int32_t GetFaceSize(int32_t* width, int32_t* height);        // 0
int32_t GetDisplayPosition(int32_t* x, int32_t* y);          // 0
int32_t GetSymbolPosition(int32_t* x, int32_t* y);           // 0
int32_t GetKeyPosition();                                    // 0
// Sets *out to null first, bound or not; 0 when unbound, else the library's
// result. The caller frees a bitmap it gets with free().
int32_t LoadBitmapData(HBITMAP* out);
int32_t GetKeyCount();                                       // 0
KeyInfo GetKeyInfo(int32_t index);                           // all fields 0
int32_t GetKeyboardInfo(int32_t character, int32_t virtualKey, int32_t keyCode[2]); // 0
int32_t IsOnKeyCode(int32_t bKI, int32_t bKO);               // 0
int32_t IsAcKeyCode(int32_t bKI, int32_t bKO);               // 0
int32_t GetKeylogStringCW(int32_t glyph, char16_t* buffer, int32_t count); // 0
char16_t GetKeylogCharcterW(int32_t bKI, int32_t bKO);       // 0; low 16 bits
int32_t GetKeylogFontW(char16_t* buffer, int32_t sizeInBytes); // 0
// Always passes a buffer size of 32 bytes: buffer must hold 32 bytes.
int32_t GetKeylogFontA(char* buffer);                        // 0
uint32_t GetKeyFrameColor();                                 // 0
uint32_t GetCushionColor();                                  // 0
int32_t GetSymbolCount();                                    // 0
int32_t GetSymbolHeight(int32_t zoom, int32_t forCapture);   // 0
HBITMAP LoadSymbolBitmap(int32_t zoomIndex, int32_t forCapture, int32_t shown); // null
const TessaronRect* GetSymbolRect(int32_t symbol, int32_t zoomIndex);           // null
} // namespace Model
