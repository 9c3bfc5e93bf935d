/*
 * Implements the fuzz helpers declared in the header. Input hands out bytes from the front and
 * builds wider values from them low byte first, reading zeros once empty. Fail prints and aborts.
 * MemoryFile backs a /proc path with a memfd whose bytes Set replaces. ScratchFolder creates one
 * temporary folder on its first call.
 */
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fuzz {

uint8_t Input::Byte() {
    if (m_size == 0) return 0;
    const uint8_t b = *m_data;
    ++m_data;
    --m_size;
    return b;
}

uint16_t Input::Word() {
    const uint16_t low = Byte();
    // The low byte is read into a local first, so input 0x34 0x12 gives 0x1234; with one byte
    // left, 0x34 alone gives 0x0034.
    return static_cast<uint16_t>(low | (Byte() << 8));
}

uint32_t Input::U32() {
    const uint32_t low = Word();
    return low | (static_cast<uint32_t>(Word()) << 16);
}

std::string_view Input::Bytes(size_t count) {
    if (count > m_size) count = m_size;
    const std::string_view out(reinterpret_cast<const char*>(m_data), count);
    m_data += count;
    m_size -= count;
    return out;
}

std::string_view Input::Until(char separator) {
    const void* at = std::memchr(m_data, static_cast<unsigned char>(separator), m_size);
    if (!at) return Rest();
    const size_t count = static_cast<size_t>(static_cast<const uint8_t*>(at) - m_data);
    const std::string_view out = Bytes(count);
    // Consumes the separator so the next read starts after it.
    Byte();
    return out;
}

void Fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

MemoryFile::MemoryFile(const char* name) {
    m_fd = memfd_create(name, MFD_CLOEXEC);
    if (m_fd < 0) Fail(__FILE__, __LINE__, std::string("memfd_create: ") + std::strerror(errno));
    // The /proc/self/fd path opens this memfd only while m_fd stays open.
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
}

MemoryFile::~MemoryFile() {
    if (m_fd >= 0) close(m_fd);
}

void MemoryFile::Set(std::string_view bytes) {
    // Truncating first keeps the tail of a longer earlier content from surviving a shorter Set.
    if (ftruncate(m_fd, 0) != 0) Fail(__FILE__, __LINE__, "ftruncate");
    size_t done = 0;
    while (done < bytes.size()) {
        // Loops on partial writes, each at its own offset; a zero or failed write aborts.
        const ssize_t n = pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n <= 0) Fail(__FILE__, __LINE__, "pwrite");
        done += static_cast<size_t>(n);
    }
}

namespace {

struct Scratch {
    Scratch() {
        std::error_code error;
        const std::filesystem::path shm("/dev/shm");
        const std::filesystem::path base =
            std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        // mkdtemp replaces the XXXXXX in place, so the string then holds the created path.
        std::string pattern = (base / "tess-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail(__FILE__, __LINE__, "mkdtemp in " + base.string());
        path = pattern;
    }
    ~Scratch() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string path;
};

}  // namespace

const std::string& ScratchFolder() {
    // Made on the first call and removed, with its contents, when static objects are destroyed at
    // normal exit.
    static const Scratch scratch;
    return scratch.path;
}

}  // namespace fuzz
