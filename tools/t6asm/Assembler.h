// The T6 assembler: two passes over a source file and its includes, with
// the instruction forms taken from the core's instruction table
// (core/InstTable.h). See README.md for the source language.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace t6asm {

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;

    // "file:line: message"
    std::string Text() const;
};

// One source line of the second pass with the bytes it produced.
struct ListingLine {
    std::string file;
    int line = 0;
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
    std::string source;
    bool code = false; // the bytes are instruction words
};

// Reads a whole file; nullopt when it cannot be read. From disk only a
// regular file is read (a folder, a FIFO or a device cannot be), and opening
// it never waits.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;
std::optional<std::string> ReadFileFromDisk(const std::string& path);

// Highest code address (20 bits).
inline constexpr uint32_t kMaxAddress = 0xFFFFF;

class Assembler {
public:
    explicit Assembler(FileReader reader = ReadFileFromDisk);
    ~Assembler();
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Folders searched for .INCLUDE files after the including file's own folder.
    void AddIncludeDir(const std::string& dir);
    // A constant defined before the source is read (command line -D).
    void Define(const std::string& name, int64_t value);

    // Assembles the file; true when there was no error.
    bool Assemble(const std::string& path);

    const std::vector<Diagnostic>& Errors() const;
    // The image: code address -> byte, each address once.
    const std::map<uint32_t, uint8_t>& Bytes() const;
    // Every symbol with its value (labels, constants, local labels as scope.name).
    std::map<std::string, int64_t> Symbols() const;
    const std::vector<ListingLine>& Listing() const;
    // The files this assembler has read: the source and every file it
    // included, each once, by the path it was read at.
    std::vector<std::string> FilesRead() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace t6asm
