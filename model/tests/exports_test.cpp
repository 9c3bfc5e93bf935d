// The model library as a file: exactly the 17 names exported, also present as
// TESSARON_PREVUE.so, loadable with immediate binding, and free of Qt and
// OpenCV at run time.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The dynamic symbol table of the library must equal this set exactly, and each name must also
// resolve through dlsym. GetCushionColor is the last of the 17, so a build that drops it fails
// both checks.
const std::set<std::string> kExports = {
    "GetFaceSize",      "GetDisplayPosition", "GetSymbolPosition",  "GetKeyPosition",
    "LoadBitmapData",   "GetKeyCount",        "GetKeyInfo",         "GetKeyboardInfo",
    "IsOnKeyCode",      "IsAcKeyCode",        "GetKeyFrameColor",   "GetCushionColor",
    "GetKeylogStringW", "GetKeylogStringCW",  "GetKeylogCharcterW", "GetKeylogFontW",
    "GetKeylogFontA",
};

// Runs a shell command and returns its standard output one line per entry, with trailing CR and LF
// removed. A popen failure gives an empty list, which the callers' own checks then reject. A line
// longer than 1023 characters arrives as several entries.
std::vector<std::string> RunLines(const std::string& command)
{
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char buf[1024];
    while (fgets(buf, sizeof buf, pipe) != nullptr) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    // A nonzero exit status records a failure, but the lines read so far are still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as an empty string, which the test that compares the copies rejects
    // before comparing.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names that sanitizer instrumentation adds to every library it builds.
bool IsInstrumentation(const std::string& name)
{
    // rfind with position 0 is a starts-with test, so only these prefixes are dropped.
    return name.rfind("__asan", 0) == 0 || name.rfind("__odr_asan", 0) == 0 ||
           name.rfind("__ubsan", 0) == 0 || name.rfind("__tsan", 0) == 0 ||
           name.rfind("__sanitizer", 0) == 0;
}

TEST(ModelExports, ExactlyTheSeventeenNames)
{
    std::set<std::string> names;
    // The library path is a string literal pasted into the command and quoted for the shell. With
    // --defined-only, nm prints each defined dynamic symbol as address, type and name.
    for (const std::string& line : RunLines("nm -D --defined-only '" TESS_MODEL_LIB "'")) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Lines that do not split into three fields are skipped.
        if (!(fields >> address >> type >> name))
            continue;
        if (!IsInstrumentation(name))
            names.insert(name);
    }
    EXPECT_EQ(names, kExports);
}

TEST(ModelExports, ProgramNameCopyIsTheSameLibrary)
{
    const std::string lib = ReadFile(TESS_MODEL_LIB);
    const std::string prevue = ReadFile(TESS_MODEL_BIN_DIR "/TESSARON_PREVUE.so");
    ASSERT_FALSE(lib.empty());
    // The two files are compared byte for byte.
    EXPECT_EQ(lib, prevue);
}

TEST(ModelExports, LoadsWithImmediateBindingByName)
{
    // RTLD_NOW resolves every undefined symbol at load time, so a missing dependency makes dlopen
    // fail here rather than at a later call.
    void* h = dlopen(TESS_MODEL_BIN_DIR "/TESSARON_PREVUE.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr) << dlerror();
    for (const std::string& name : kExports)
        EXPECT_NE(dlsym(h, name.c_str()), nullptr) << name;
    // The four optional entry points must be absent from this library.
    for (const char* optional : {"GetSymbolCount", "GetSymbolHeight", "LoadSymbolBitmap", "GetSymbolRect"})
        EXPECT_EQ(dlsym(h, optional), nullptr) << optional;
    dlclose(h);
}

TEST(ModelExports, NoQtOrOpenCvAtRunTime)
{
    std::vector<std::string> needed;
    // In the output of objdump -p, each NEEDED line names a shared library that the loader must
    // find.
    for (const std::string& line : RunLines("objdump -p '" TESS_MODEL_LIB "'")) {
        if (line.find("NEEDED") != std::string::npos)
            needed.push_back(line);
    }
    // Without this check, an empty list (objdump failed or printed nothing) would pass the loop
    // below with no checks at all.
    ASSERT_FALSE(needed.empty());
    for (const std::string& line : needed) {
        EXPECT_EQ(line.find("Qt"), std::string::npos) << line;
        EXPECT_EQ(line.find("opencv"), std::string::npos) << line;
    }
}

} // namespace
