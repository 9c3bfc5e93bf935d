// Shared pieces of the fuzz targets: reading values off the front of an
// input, a check that ends the run with a message (a fault the fuzzer keeps),
// a file that holds given bytes for the readers that open a path, and a
// private scratch folder.
//
// Each target is one source file that defines LLVMFuzzerTestOneInput. The
// fuzz build links it with libFuzzer; every other build links it with
// ReplayMain.cpp, which feeds it the files of its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Values taken one after another from the front of an input; once the input
// is used up every value reads as zero and every byte run as empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_size == 0; }
    size_t Left() const { return m_size; }

    uint8_t Byte();
    uint16_t Word();  // little-endian
    uint32_t U32();   // little-endian
    bool Bool() { return (Byte() & 1) != 0; }
    // A value in [0, n) (n > 0).
    uint32_t Below(uint32_t n) { return n <= 256 ? Byte() % n : U32() % n; }
    // The next count bytes (fewer when fewer are left).
    std::string_view Bytes(size_t count);
    // Bytes up to the next separator byte (which is consumed), or the rest.
    std::string_view Until(char separator);
    std::string_view Rest() { return Bytes(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Reports a broken property and aborts, so the fuzzer keeps the input and a
// replay fails.
[[noreturn]] void Fail(const char* file, int line, const std::string& what);

#define FUZZ_CHECK(condition, what)                                        \
    do {                                                                   \
        if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, (what));        \
    } while (0)

// A file in memory (memfd) reached by a path of its own, for readers that
// open files by name; Set replaces its bytes.
class MemoryFile {
public:
    explicit MemoryFile(const char* name);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void Set(std::string_view bytes);
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

// A folder of its own for the process (in /dev/shm when there, so files
// written per input stay in memory), removed with everything in it when the
// process ends normally.
const std::string& ScratchFolder();

}  // namespace fuzz
