// The fuzz targets as ordinary tests: every file of the folders given (their
// corpus: seeds and the inputs of faults once found) goes through the
// target's function once, in name order. With --random N also N inputs of
// pseudo-random bytes (seeded, so every run is the same), --max-len bytes
// long at most. Ends with an error when a folder holds no input, so a wrong
// path cannot pass as a clean run.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

// A heap copy of exactly the input's size, so a read past its end is caught
// under AddressSanitizer as it would be by the fuzzer.
void RunOne(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(copy.get(), bytes.size());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    unsigned long randomCount = 0, seed = 1, maxLen = 4096;
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto number = [&] { return i + 1 < argc ? std::strtoul(argv[++i], nullptr, 0) : 0ul; };
        if (arg == "--random") randomCount = number();
        else if (arg == "--seed") seed = number();
        else if (arg == "--max-len") maxLen = std::max(1ul, number());
        else folders.emplace_back(arg);
    }

    size_t replayed = 0;
    for (const auto& folder : folders) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file()) files.push_back(it->path());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::fprintf(stderr, "replay: no inputs in %s\n", folder.c_str());
            return 2;
        }
        for (const auto& file : files) {
            std::fprintf(stderr, "replay: %s\n", file.c_str());
            RunOne(ReadFile(file));
            ++replayed;
        }
    }

    std::mt19937 rng(static_cast<uint32_t>(seed));
    for (unsigned long n = 0; n < randomCount; ++n) {
        std::vector<uint8_t> bytes(rng() % (maxLen + 1));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        RunOne(bytes);
    }
    std::fprintf(stderr, "replay: %zu corpus inputs and %lu random inputs, no fault\n", replayed, randomCount);
    return 0;
}
