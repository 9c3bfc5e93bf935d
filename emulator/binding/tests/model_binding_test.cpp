// Binding of the model library against small fake model libraries (one per
// folder, under the name the program loads) and against the real one.
#include "binding/ModelLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OddPaths.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The folder comes from a build-time macro; each fake library sits in its own subfolder under it.
const std::string kFakeDir = TESS_FAKE_MODEL_DIR;

// For example, Fake("full") names the folder of the fake library that exports every entry point.
std::string Fake(const char* variant)
{
    return kFakeDir + "/" + variant;
}

// Which of the 21 slots are bound, in binding order.
std::vector<bool> BoundSlots()
{
    // The slot order must match the binding order in Load, so that indices 0-16 are the required
    // entry points and 17-20 the optional ones.
    const ModelEntryPoints& e = g_modelEntryPoints;
    const void* slots[] = {
        reinterpret_cast<const void*>(e.pGetFaceSize),        reinterpret_cast<const void*>(e.pGetDisplayPosition),
        reinterpret_cast<const void*>(e.pGetSymbolPosition),  reinterpret_cast<const void*>(e.pGetKeyPosition),
        reinterpret_cast<const void*>(e.pLoadBitmapData),     reinterpret_cast<const void*>(e.pGetKeyCount),
        reinterpret_cast<const void*>(e.pGetKeyInfo),         reinterpret_cast<const void*>(e.pGetKeyboardInfo),
        reinterpret_cast<const void*>(e.pIsOnKeyCode),        reinterpret_cast<const void*>(e.pIsAcKeyCode),
        reinterpret_cast<const void*>(e.pGetKeylogStringW),   reinterpret_cast<const void*>(e.pGetKeylogStringCW),
        reinterpret_cast<const void*>(e.pGetKeylogCharcterW), reinterpret_cast<const void*>(e.pGetKeylogFontW),
        reinterpret_cast<const void*>(e.pGetKeylogFontA),     reinterpret_cast<const void*>(e.pGetKeyFrameColor),
        reinterpret_cast<const void*>(e.pGetCushionColor),    reinterpret_cast<const void*>(e.pGetSymbolCount),
        reinterpret_cast<const void*>(e.pGetSymbolHeight),    reinterpret_cast<const void*>(e.pLoadSymbolBitmap),
        reinterpret_cast<const void*>(e.pGetSymbolRect),
    };
    std::vector<bool> bound;
    for (const void* s : slots)
        bound.push_back(s != nullptr);
    return bound;
}

// Pattern(16, 0) marks the first 16 slots bound and the rest unbound; Pattern(17, 4) marks all 21
// slots bound.
std::vector<bool> Pattern(int required, int optional)
{
    std::vector<bool> v(21, false);
    for (int i = 0; i < required; ++i)
        v[i] = true;
    for (int i = 17; i < 17 + optional; ++i)
        v[i] = true;
    return v;
}

// Checks the table and every wrapper's fallback. The output arguments are preset to values that
// the wrappers must leave unchanged.
void ExpectAllWrappersUnbound()
{
    EXPECT_EQ(BoundSlots(), Pattern(0, 0));
    int32_t w = -1, h = -1;
    EXPECT_EQ(Model::GetFaceSize(&w, &h), 0);
    EXPECT_EQ(w, -1); // untouched
    EXPECT_EQ(Model::GetDisplayPosition(&w, &h), 0);
    EXPECT_EQ(Model::GetSymbolPosition(&w, &h), 0);
    EXPECT_EQ(Model::GetKeyPosition(), 0);
    int dummy = 0;
    // bmp starts as a non-null address, so the null check below proves that the wrapper itself
    // wrote the null.
    HBITMAP bmp = reinterpret_cast<HBITMAP>(&dummy);
    EXPECT_EQ(Model::LoadBitmapData(&bmp), 0);
    EXPECT_EQ(bmp, nullptr);
    EXPECT_EQ(Model::GetKeyCount(), 0);
    const KeyInfo k = Model::GetKeyInfo(0);
    EXPECT_EQ(k.nKI, 0);
    EXPECT_EQ(k.nKO, 0);
    EXPECT_EQ(k.nX, 0);
    EXPECT_EQ(k.nY, 0);
    EXPECT_EQ(k.nWidth, 0);
    EXPECT_EQ(k.nHeight, 0);
    int32_t code[2] = {-1, -1};
    EXPECT_EQ(Model::GetKeyboardInfo(' ', 0, code), 0);
    EXPECT_EQ(code[0], -1);
    EXPECT_EQ(Model::IsOnKeyCode(0, 0), 0);
    EXPECT_EQ(Model::IsAcKeyCode(4, 16), 0);
    EXPECT_EQ(Model::GetKeylogStringCW(0x30, nullptr, 0), 0);
    EXPECT_EQ(Model::GetKeylogCharcterW(4, 16), 0);
    EXPECT_EQ(Model::GetKeylogFontW(nullptr, 0), 0);
    // Holds 32 bytes because GetKeylogFontA always tells the library that the buffer is 32 bytes
    // long.
    char narrow[32] = "x";
    EXPECT_EQ(Model::GetKeylogFontA(narrow), 0);
    EXPECT_EQ(Model::GetKeyFrameColor(), 0u);
    EXPECT_EQ(Model::GetCushionColor(), 0u);
    EXPECT_EQ(Model::GetSymbolCount(), 0);
    EXPECT_EQ(Model::GetSymbolHeight(1, 0), 0);
    EXPECT_EQ(Model::LoadSymbolBitmap(0, 0, 1), nullptr);
    EXPECT_EQ(Model::GetSymbolRect(0, 0), nullptr);
}

// Depends on every earlier test leaving the process-wide table clear, through Unload or the
// library object's destructor.
TEST(ModelBinding, WrappersBeforeAnyLoad)
{
    ModelLibrary lib;
    EXPECT_FALSE(lib.IsLoaded());
    ExpectAllWrappersUnbound();
}

TEST(ModelBinding, FullLibraryBindsAllAndWrappersCallThrough)
{
    ModelLibrary lib;
    ASSERT_TRUE(lib.Load(kModelLibraryFileName, Fake("full")));
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(BoundSlots(), Pattern(17, 4));

    int32_t w = 0, h = 0;
    // The fake's GetFaceSize returns 1 and writes 10 by 20, which shows that the wrapper passes
    // both pointers through.
    EXPECT_EQ(Model::GetFaceSize(&w, &h), 1);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(Model::GetKeyPosition(), 77);
    EXPECT_EQ(Model::GetKeyCount(), 3);
    const KeyInfo k = Model::GetKeyInfo(1);
    EXPECT_EQ(k.nKI, 2);
    EXPECT_EQ(k.nX, 10);
    EXPECT_EQ(k.nHeight, 40);
    int32_t code[2] = {0, 0};
    EXPECT_EQ(Model::GetKeyboardInfo('q', 0, code), 1);
    EXPECT_EQ(code[0], 8);
    EXPECT_EQ(code[1], 16);
    EXPECT_EQ(Model::IsOnKeyCode(9, 0), 1);
    EXPECT_EQ(Model::GetCushionColor(), 0x040506u);
    // The glyph wrapper keeps the low 16 bits of the library's answer.
    EXPECT_EQ(Model::GetKeylogCharcterW(1, 1), char16_t(0x2345));
    // The 8-bit font-name wrapper always passes 32 bytes.
    char narrow[32] = {};
    EXPECT_EQ(Model::GetKeylogFontA(narrow), 32);
    EXPECT_STREQ(narrow, "Fake");

    HBITMAP bmp = nullptr;
    // A result of 0 comes with a bitmap here, so 0 is not a failure signal for this entry point;
    // only the null check tells whether a bitmap came back.
    EXPECT_EQ(Model::LoadBitmapData(&bmp), 0);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->width, 2);
    EXPECT_EQ(bmp->height, 3);
    std::free(bmp);

    EXPECT_EQ(Model::GetSymbolCount(), 5);
    EXPECT_EQ(Model::GetSymbolHeight(2, 1), 21);
    HBITMAP sym = Model::LoadSymbolBitmap(1, 0, 1);
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym->width, 2);
    std::free(sym);
    const TessaronRect* r = Model::GetSymbolRect(1, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->left, 8);
    EXPECT_EQ(r->right, 16);

    // After Unload, the wrappers must fall back again rather than call into the closed module.
    lib.Unload();
    EXPECT_FALSE(lib.IsLoaded());
    ExpectAllWrappersUnbound();
}

// The last required entry point missing: the load fails, the 16 bound before
// it stay bound and the module stays loaded until Unload.
TEST(ModelBinding, MissingRequiredEntryFailsAfterEarlierOnesBound)
{
    ModelLibrary lib;
    // This fake lacks GetCushionColor, the last required entry point. IsLoaded stays true because
    // Load keeps the handle when it returns false at the required check.
    EXPECT_FALSE(lib.Load(kModelLibraryFileName, Fake("nocushion")));
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_EQ(BoundSlots(), Pattern(16, 0));
    // The 16 entry points bound before the failure still call into the library.
    EXPECT_EQ(Model::GetKeyCount(), 3);
    EXPECT_EQ(Model::GetCushionColor(), 0u);
    lib.Unload();
    ExpectAllWrappersUnbound();
}

TEST(ModelBinding, OptionalEntriesMayBeAbsent)
{
    ModelLibrary lib;
    ASSERT_TRUE(lib.Load(kModelLibraryFileName, Fake("noopt")));
    EXPECT_EQ(BoundSlots(), Pattern(17, 0));
    EXPECT_EQ(Model::GetSymbolCount(), 0);
    EXPECT_EQ(Model::GetSymbolHeight(1, 1), 0);
    EXPECT_EQ(Model::LoadSymbolBitmap(0, 1, 1), nullptr);
    EXPECT_EQ(Model::GetSymbolRect(0, 1), nullptr);
    EXPECT_EQ(Model::GetKeyCount(), 3);
}

TEST(ModelBinding, SecondLoadReleasesTheFirst)
{
    ModelLibrary lib;
    ASSERT_TRUE(lib.Load(kModelLibraryFileName, Fake("full")));
    // The second Load unloads the first module first, so the table shows only this fake's pattern,
    // without the optional slots of "full".
    ASSERT_TRUE(lib.Load(kModelLibraryFileName, Fake("noopt")));
    EXPECT_EQ(BoundSlots(), Pattern(17, 0));

    // A failed load leaves nothing of the earlier one bound.
    EXPECT_FALSE(lib.Load(kModelLibraryFileName, kFakeDir));
    EXPECT_FALSE(lib.IsLoaded());
    ExpectAllWrappersUnbound();
}

TEST(ModelBinding, DestructorUnloads)
{
    {
        ModelLibrary lib;
        // The object goes out of scope at the closing brace; its destructor must clear the table.
        ASSERT_TRUE(lib.Load(kModelLibraryFileName, Fake("full")));
    }
    ExpectAllWrappersUnbound();
}

// Only a plain file name in an absolute folder is opened; the loader's search
// path is never used.
TEST(ModelBinding, RefusesAnythingButAPlainNameInAnAbsoluteFolder)
{
    ModelLibrary lib;
    struct Case {
        std::string name;
        std::string folder;
    };
    // Each case fails at a different check. The name fails on being empty, on holding a slash, on
    // being an absolute path or on being "." The folder fails on being empty or relative.
    // "libc.so.6" fails at stat because it is never handed bare to dlopen, and the last case fails
    // because no library file exists there.
    const Case cases[] = {
        {"", Fake("full")},
        {"../full/TESSARON_PREVUE.so", Fake("noopt")},
        {Fake("full") + "/TESSARON_PREVUE.so", Fake("noopt")},
        {".", Fake("full")},
        {kModelLibraryFileName, ""},
        {kModelLibraryFileName, "relative/folder"},
        {"libc.so.6", "/nonexistent"},
        {kModelLibraryFileName, kFakeDir}, // no library there
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(lib.Load(c.name, c.folder)) << c.name << " in " << c.folder;
        EXPECT_FALSE(lib.IsLoaded());
        // The table must be clear after each refused load, not just the handle.
        EXPECT_EQ(BoundSlots(), Pattern(0, 0));
    }
}

TEST(ModelBinding, FileThatIsNotALibraryFails)
{
    // mkdtemp fills in the XXXXXX in place, so folder then holds the created path.
    char folder[] = "/tmp/tess_model_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/" + kModelLibraryFileName;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // A regular file with text content passes the stat check, so the refusal must come from
    // dlopen.
    std::fputs("not a shared library\n", f);
    std::fclose(f);

    ModelLibrary lib;
    EXPECT_FALSE(lib.Load(kModelLibraryFileName, folder));
    EXPECT_FALSE(lib.IsLoaded());
    std::remove(path.c_str());
    rmdir(folder);
}

// What stands at the library's name beside the program may be no file: a
// folder, a FIFO (whose open would wait for a writer for ever, and the
// program would never start), a link to nowhere, an empty file. Each is a
// library that cannot be loaded, at once.
TEST(ModelBinding, SomethingOtherThanALibraryFileIsRefusedAtOnce)
{
    char folder[] = "/tmp/tess_model_odd_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        const odd_paths::OddPaths odd(folder, kModelLibraryFileName);
        for (const odd_paths::OddPath& path : odd.Paths()) {
            SCOPED_TRACE(path.what);
            ModelLibrary lib;
            // Starts as true, so a Load that never ran still fails the check below.
            bool loaded = true;
            const std::string base = odd_paths::OddPaths::Base(folder, path).string();
            EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { loaded = lib.Load(kModelLibraryFileName, base); }, odd.Fifo()))
                << "the load waited";
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(lib.IsLoaded());
        }
    }
    // remove_all also deletes whatever the odd paths left inside the folder.
    std::filesystem::remove_all(folder);
}

TEST(ModelBinding, ProgramFolderIsTheExecutablesFolder)
{
    const std::string folder = ModelLibrary::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    const std::string exe(self);
    // The expected folder is the executable path up to its last slash, the same cut that
    // ProgramFolder makes.
    EXPECT_EQ(exe.substr(0, exe.rfind('/')), folder);
}

// The real model library as the program sees it.
TEST(ModelBinding, RealModelLibrary)
{
    ModelLibrary lib;
    // The folder comes from a build-time macro; this library exports none of the optional entry
    // points, hence Pattern(17, 0).
    ASSERT_TRUE(lib.Load(kModelLibraryFileName, TESS_MODEL_BIN_DIR));
    EXPECT_EQ(BoundSlots(), Pattern(17, 0));
    EXPECT_EQ(Model::GetKeyCount(), 48);
    const KeyInfo on = Model::GetKeyInfo(0);
    EXPECT_EQ(on.nX, 65);
    EXPECT_EQ(on.nY, 414);
    EXPECT_EQ(Model::IsAcKeyCode(4, 16), 1);
    EXPECT_EQ(Model::GetKeylogCharcterW(4, 16), char16_t(0x43));
    char narrow[32] = {};
    // 17 is the length of the font name written into the buffer.
    EXPECT_EQ(Model::GetKeylogFontA(narrow), 17);
    EXPECT_STREQ(narrow, "VARNE Tessaron CE");
    char16_t wide[32] = {};
    // sizeof wide is 64 bytes, which matches the byte count that the sizeInBytes parameter
    // expects.
    EXPECT_EQ(Model::GetKeylogFontW(wide, sizeof wide), 17);
    EXPECT_EQ(std::u16string(wide), u"VARNE Tessaron CE");
    HBITMAP face = nullptr;
    // As with the fake, success comes back as 0 together with a non-null bitmap, which the caller
    // frees.
    ASSERT_EQ(Model::LoadBitmapData(&face), 0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->width, 554);
    EXPECT_EQ(face->height, 1120);
    std::free(face);
}

} // namespace
