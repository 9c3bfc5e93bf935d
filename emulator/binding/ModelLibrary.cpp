/*
 * Loads a shared library from an absolute folder, copies its exported function addresses into the
 * process-wide table g_modelEntryPoints, and forwards calls to them through wrappers that check
 * each slot first. Load clears the table and builds the path from a folder and a plain name. It
 * checks that the path is a regular file, opens it with dlopen, binds the required entry points in
 * one short-circuit chain and then binds the optional ones one by one. Unload and the destructor
 * close the module and clear the table. The wrappers read the table on every call, so an empty
 * slot gives the fallback answer instead of a call.
 */
#include "binding/ModelLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

// Value-initialised, so every slot is null until a Load binds it; the wrappers depend on that to
// answer their fallbacks before any load.
ModelEntryPoints g_modelEntryPoints{};

namespace {

// Stores the lookup result into the slot even when it is null, so a missing symbol leaves an empty
// slot rather than a pointer kept from before; the return value only says whether the name was
// found.
template <class Fn>
bool Bind(void* module, const char* name, Fn& slot)
{
    void* symbol = dlsym(module, name);
    slot = reinterpret_cast<Fn>(symbol);
    return symbol != nullptr;
}

// A NUL inside the name is refused because c_str() would end the path at it, so the name that was
// checked would differ from the one opened; "a/b.so" fails at the slash test.
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace

// Does nothing once Abandon has cleared the handle, because Unload returns early on a null handle.
ModelLibrary::~ModelLibrary()
{
    Unload();
}

std::string ModelLibrary::ProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it at path[n]; a result of -1
    // (error) or 0 gives an empty folder.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return std::string();
    path[n] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // Cuts off the executable's name: "/opt/tess/emu" becomes "/opt/tess", and "/emu" becomes "",
    // which the next line turns into "/".
    folder.resize(slash);
    return folder.empty() ? std::string("/") : folder;
}

bool ModelLibrary::Load(const std::string& fileName)
{
    // An empty ProgramFolder result fails the absolute-folder check in the two-argument overload,
    // so the load returns false.
    return Load(fileName, ProgramFolder());
}

bool ModelLibrary::Load(const std::string& fileName, const std::string& folder)
{
    Unload();
    // Clears the table even when Unload returned early, for example after Abandon, so slots bound
    // by an earlier module never survive into this load.
    g_modelEntryPoints = ModelEntryPoints{};

    // Only a plain name inside an absolute folder: the library loader's search
    // path is never consulted.
    if (!IsPlainFileName(fileName) || folder.empty() || folder[0] != '/')
        return false;
    std::string path = folder;
    // folder is known to be non-empty here, so back() is valid; "/opt" with "X.so" gives
    // "/opt/X.so", while "/" gives "/X.so".
    if (path.back() != '/')
        path += '/';
    path += fileName;

    // Only a regular file (or a link to one): the loader's open of a FIFO
    // would wait for a writer, and the program would never start.
    struct stat st {};
    // stat follows links, so a link to nowhere fails here; a folder or FIFO fails S_ISREG.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so they are not used to
    // resolve symbols of libraries loaded later.
    m_hModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_hModule == nullptr)
        return false;

    ModelEntryPoints& e = g_modelEntryPoints;
    // && stops at the first name not found; the slots after it stay null because the table was
    // cleared above.
    const bool required = Bind(m_hModule, "GetFaceSize", e.pGetFaceSize) &&
                          Bind(m_hModule, "GetDisplayPosition", e.pGetDisplayPosition) &&
                          Bind(m_hModule, "GetSymbolPosition", e.pGetSymbolPosition) &&
                          Bind(m_hModule, "GetKeyPosition", e.pGetKeyPosition) &&
                          Bind(m_hModule, "LoadBitmapData", e.pLoadBitmapData) &&
                          Bind(m_hModule, "GetKeyCount", e.pGetKeyCount) &&
                          Bind(m_hModule, "GetKeyInfo", e.pGetKeyInfo) &&
                          Bind(m_hModule, "GetKeyboardInfo", e.pGetKeyboardInfo) &&
                          Bind(m_hModule, "IsOnKeyCode", e.pIsOnKeyCode) &&
                          Bind(m_hModule, "IsAcKeyCode", e.pIsAcKeyCode) &&
                          Bind(m_hModule, "GetKeylogStringW", e.pGetKeylogStringW) &&
                          Bind(m_hModule, "GetKeylogStringCW", e.pGetKeylogStringCW) &&
                          Bind(m_hModule, "GetKeylogCharcterW", e.pGetKeylogCharcterW) &&
                          Bind(m_hModule, "GetKeylogFontW", e.pGetKeylogFontW) &&
                          Bind(m_hModule, "GetKeylogFontA", e.pGetKeylogFontA) &&
                          Bind(m_hModule, "GetKeyFrameColor", e.pGetKeyFrameColor) &&
                          Bind(m_hModule, "GetCushionColor", e.pGetCushionColor);
    if (!required)
        return false;

    // The results are ignored, so an absent optional entry point leaves its slot null, and its
    // wrapper answers 0 or null.
    Bind(m_hModule, "GetSymbolCount", e.pGetSymbolCount);
    Bind(m_hModule, "GetSymbolHeight", e.pGetSymbolHeight);
    Bind(m_hModule, "LoadSymbolBitmap", e.pLoadSymbolBitmap);
    Bind(m_hModule, "GetSymbolRect", e.pGetSymbolRect);
    return true;
}

void ModelLibrary::Unload()
{
    if (m_hModule == nullptr)
        return;
    dlclose(m_hModule);
    m_hModule = nullptr;
    // Clearing the table after dlclose keeps the wrappers from calling addresses of a module that
    // may no longer be mapped.
    g_modelEntryPoints = ModelEntryPoints{};
}

namespace Model {

int32_t GetFaceSize(int32_t* width, int32_t* height)
{
    // Reads the slot once into a local, so the null test and the call use the same value.
    auto fn = g_modelEntryPoints.pGetFaceSize;
    return fn != nullptr ? fn(width, height) : 0;
}

int32_t GetDisplayPosition(int32_t* x, int32_t* y)
{
    auto fn = g_modelEntryPoints.pGetDisplayPosition;
    return fn != nullptr ? fn(x, y) : 0;
}

int32_t GetSymbolPosition(int32_t* x, int32_t* y)
{
    auto fn = g_modelEntryPoints.pGetSymbolPosition;
    return fn != nullptr ? fn(x, y) : 0;
}

int32_t GetKeyPosition()
{
    auto fn = g_modelEntryPoints.pGetKeyPosition;
    return fn != nullptr ? fn() : 0;
}

int32_t LoadBitmapData(HBITMAP* out)
{
    // A null out returns 0 without calling the library; otherwise *out is cleared first, so a
    // caller that gets no bitmap sees null.
    if (out == nullptr)
        return 0;
    *out = nullptr;
    auto fn = g_modelEntryPoints.pLoadBitmapData;
    return fn != nullptr ? fn(out) : 0;
}

int32_t GetKeyCount()
{
    auto fn = g_modelEntryPoints.pGetKeyCount;
    return fn != nullptr ? fn() : 0;
}

KeyInfo GetKeyInfo(int32_t index)
{
    KeyInfo info{};
    auto fn = g_modelEntryPoints.pGetKeyInfo;
    if (fn != nullptr)
        info = fn(index);
    return info;
}

int32_t GetKeyboardInfo(int32_t character, int32_t virtualKey, int32_t keyCode[2])
{
    auto fn = g_modelEntryPoints.pGetKeyboardInfo;
    return fn != nullptr ? fn(character, virtualKey, keyCode) : 0;
}

int32_t IsOnKeyCode(int32_t bKI, int32_t bKO)
{
    auto fn = g_modelEntryPoints.pIsOnKeyCode;
    return fn != nullptr ? fn(bKI, bKO) : 0;
}

int32_t IsAcKeyCode(int32_t bKI, int32_t bKO)
{
    auto fn = g_modelEntryPoints.pIsAcKeyCode;
    return fn != nullptr ? fn(bKI, bKO) : 0;
}

int32_t GetKeylogStringCW(int32_t glyph, char16_t* buffer, int32_t count)
{
    auto fn = g_modelEntryPoints.pGetKeylogStringCW;
    return fn != nullptr ? fn(glyph, buffer, count) : 0;
}

char16_t GetKeylogCharcterW(int32_t bKI, int32_t bKO)
{
    auto fn = g_modelEntryPoints.pGetKeylogCharcterW;
    // Only the low 16 bits survive: a library answer of 0x12345 becomes 0x2345.
    return fn != nullptr ? static_cast<char16_t>(fn(bKI, bKO) & 0xFFFF) : u'\0';
}

int32_t GetKeylogFontW(char16_t* buffer, int32_t sizeInBytes)
{
    auto fn = g_modelEntryPoints.pGetKeylogFontW;
    return fn != nullptr ? fn(buffer, sizeInBytes) : 0;
}

int32_t GetKeylogFontA(char* buffer)
{
    auto fn = g_modelEntryPoints.pGetKeylogFontA;
    // The size is fixed at 32 bytes here; the caller gives no size.
    return fn != nullptr ? fn(buffer, 32) : 0;
}

uint32_t GetKeyFrameColor()
{
    auto fn = g_modelEntryPoints.pGetKeyFrameColor;
    return fn != nullptr ? fn() : 0;
}

uint32_t GetCushionColor()
{
    auto fn = g_modelEntryPoints.pGetCushionColor;
    return fn != nullptr ? fn() : 0;
}

int32_t GetSymbolCount()
{
    auto fn = g_modelEntryPoints.pGetSymbolCount;
    return fn != nullptr ? fn() : 0;
}

int32_t GetSymbolHeight(int32_t zoom, int32_t forCapture)
{
    auto fn = g_modelEntryPoints.pGetSymbolHeight;
    return fn != nullptr ? fn(zoom, forCapture) : 0;
}

HBITMAP LoadSymbolBitmap(int32_t zoomIndex, int32_t forCapture, int32_t shown)
{
    auto fn = g_modelEntryPoints.pLoadSymbolBitmap;
    return fn != nullptr ? fn(zoomIndex, forCapture, shown) : nullptr;
}

const TessaronRect* GetSymbolRect(int32_t symbol, int32_t zoomIndex)
{
    auto fn = g_modelEntryPoints.pGetSymbolRect;
    return fn != nullptr ? fn(symbol, zoomIndex) : nullptr;
}

} // namespace Model
