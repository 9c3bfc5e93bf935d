// t6asm: command line of the T6 assembler.
//
//   t6asm [-I dir]... [-D name=value]... [-o image.hex] [--cpp image.cpp]
//         [--list listing.lst] [--symbols symbols.txt] source.asm
//
// Errors go to standard error as "file:line: message"; the exit code is 1
// when the source has errors (nothing is written then, and what stands at
// the output paths is left as it is) or when the memory runs out, 2 for a
// bad command line or an output that cannot be written or is one of the
// files the source read (the message names the output and why). How the
// outputs are written (a regular file, a link, a device, a FIFO, one of the
// tool's own descriptors such as /dev/stdout; all of them or none, but for a
// rename the system refuses after others): OutputFile.h.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "Assembler.h"
#include "ImageWriter.h"
#include "OutputFile.h"

namespace {

int Usage()
{
    std::cerr << "usage: t6asm [-I dir]... [-D name=value]... [-o image.hex] [--cpp image.cpp]\n"
                 "             [--list listing.lst] [--symbols symbols.txt] source.asm\n";
    return 2;
}

bool ParseNumber(const std::string& text, long long& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 0);
    return end && *end == '\0';
}

int Run(int argc, char** argv)
{
    t6asm::Assembler assembler;
    std::string source, hexPath, cppPath, listPath, symbolsPath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) return false;
            target = argv[++i];
            return true;
        };
        if (arg == "-I") {
            std::string dir;
            if (!value(dir)) return Usage();
            assembler.AddIncludeDir(dir);
        } else if (arg == "-D") {
            std::string def;
            if (!value(def)) return Usage();
            const size_t eq = def.find('=');
            long long v = 1;
            if (eq != std::string::npos && !ParseNumber(def.substr(eq + 1), v)) return Usage();
            assembler.Define(def.substr(0, eq), v);
        } else if (arg == "-o") {
            if (!value(hexPath)) return Usage();
        } else if (arg == "--cpp") {
            if (!value(cppPath)) return Usage();
        } else if (arg == "--list") {
            if (!value(listPath)) return Usage();
        } else if (arg == "--symbols") {
            if (!value(symbolsPath)) return Usage();
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (source.empty()) {
            source = arg;
        } else {
            return Usage();
        }
    }
    if (source.empty()) return Usage();

    const bool ok = assembler.Assemble(source);
    for (const t6asm::Diagnostic& d : assembler.Errors()) std::cerr << d.Text() << '\n';
    if (!ok) return 1;

    std::string cpp;
    if (!cppPath.empty()) {
        std::string error;
        if (!t6asm::FormatCppImage(assembler.Bytes(), cpp, error)) {
            std::cerr << source << ": " << error << '\n';
            return 1;
        }
    }
    // All outputs or none: nothing in place changes unless every one of them
    // is written (OutputFile.h; a rename the system refuses after others is
    // the exception, and its message names them), and none may be a file
    // the source read.
    tools::OutputFiles files;
    for (const std::string& input : assembler.FilesRead()) files.AddInput(input);
    if (!hexPath.empty()) files.Add(hexPath, t6asm::FormatIntelHex(assembler.Bytes()));
    if (!cppPath.empty()) files.Add(cppPath, std::move(cpp));
    if (!listPath.empty()) files.Add(listPath, t6asm::FormatListing(assembler.Listing()));
    if (!symbolsPath.empty()) files.Add(symbolsPath, t6asm::FormatSymbols(assembler.Symbols()));
    std::string error;
    if (!files.WriteAll(error)) {
        std::cerr << "t6asm: " << error << '\n';
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader of an output pipe that goes away makes a failed write (exit 2,
    // the temporary files removed and the old outputs kept), not the end of
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A source too large for the memory left is an error of this run, not
    // an abort.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "t6asm: out of memory\n";
        return 1;
    }
}
