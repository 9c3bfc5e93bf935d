// The T6 assembler on any sources: up to three files (split at NUL bytes),
// main.asm, inc.asm and lib/deep.asm, with lib as an include folder, so they
// may include each other and themselves. The files are held in memory: the
// assembler reads through a reader that knows only these three names, so no
// file of the machine is read (any other name reads as missing) and nothing
// is written. Every run ends with a result, never a crash: it succeeds
// exactly when there is no error; every error names one of the files (or the
// command line) with a message; a successful image lies within the code
// addresses, its listing lines hold exactly its bytes at their addresses,
// its Intel HEX text reads back to the same bytes, and every output format
// can be made from it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Assembler.h"
#include "FuzzSupport.h"
#include "ImageWriter.h"

namespace {

constexpr const char* kPaths[] = {"main.asm", "inc.asm", "lib/deep.asm"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of Intel HEX text as the assembler writes it (upper-case
// digits, LF line ends, data and type-4 records, the end record last),
// every record's checksum checked.
std::map<uint32_t, uint8_t> ReadHex(std::string_view text) {
    std::map<uint32_t, uint8_t> bytes;
    uint32_t bank = 0;
    bool ended = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        FUZZ_CHECK(end != std::string_view::npos, "a HEX line without its line end");
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        FUZZ_CHECK(!ended, "a HEX record after the end record");
        FUZZ_CHECK(line.size() >= 11 && line.size() % 2 == 1 && line[0] == ':', "a malformed HEX record");
        std::string record;
        for (size_t i = 1; i < line.size(); i += 2) {
            const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
            FUZZ_CHECK(hi >= 0 && lo >= 0, "a HEX record with a digit that is not upper-case hex");
            record += char(hi * 16 + lo);
        }
        uint8_t sum = 0;
        for (char c : record) sum = uint8_t(sum + uint8_t(c));
        FUZZ_CHECK(sum == 0, "a HEX record with a wrong checksum");
        const size_t count = uint8_t(record[0]);
        FUZZ_CHECK(record.size() == count + 5, "a HEX record whose length is not its count");
        const uint32_t address = uint32_t(uint8_t(record[1])) << 8 | uint8_t(record[2]);
        switch (uint8_t(record[3])) {
        case 0:
            FUZZ_CHECK(count >= 1 && count <= 16, "a HEX data record of " + std::to_string(count) + " bytes");
            for (size_t i = 0; i < count; ++i)
                FUZZ_CHECK(bytes.emplace((bank << 16) + address + uint32_t(i), uint8_t(record[4 + i])).second,
                           "an address written twice in the HEX text");
            break;
        case 1: ended = true; break;
        case 4:
            FUZZ_CHECK(count == 2, "a HEX bank record without two bytes");
            bank = uint32_t(uint8_t(record[4])) << 8 | uint8_t(record[5]);
            break;
        default: FUZZ_CHECK(false, "a HEX record of another type");
        }
    }
    FUZZ_CHECK(ended, "HEX text without its end record");
    return bytes;
}

void CheckImage(const t6asm::Assembler& assembler) {
    const std::map<uint32_t, uint8_t>& bytes = assembler.Bytes();
    if (!bytes.empty()) FUZZ_CHECK(bytes.rbegin()->first <= t6asm::kMaxAddress, "a byte beyond the code addresses");

    size_t listed = 0;
    for (const t6asm::ListingLine& line : assembler.Listing()) {
        for (size_t i = 0; i < line.bytes.size(); ++i) {
            const auto it = bytes.find(line.address + uint32_t(i));
            FUZZ_CHECK(it != bytes.end() && it->second == line.bytes[i],
                       "listing line " + line.file + ":" + std::to_string(line.line) +
                           " shows a byte the image does not hold");
        }
        listed += line.bytes.size();
    }
    FUZZ_CHECK(listed == bytes.size(), "the listing shows " + std::to_string(listed) + " bytes of an image of " +
                                           std::to_string(bytes.size()));

    FUZZ_CHECK(ReadHex(t6asm::FormatIntelHex(bytes)) == bytes, "the HEX text reads back to other bytes");
    std::string cpp, error;
    if (!t6asm::FormatCppImage(bytes, cpp, error)) FUZZ_CHECK(!error.empty(), "a failed C++ image without a reason");
    t6asm::FormatListing(assembler.Listing());
    t6asm::FormatSymbols(assembler.Symbols());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    std::map<std::string, std::string> files;
    for (const char* path : kPaths) {
        if (in.Empty()) break;
        files[path] = std::string(in.Until('\0'));
    }
    if (files.empty()) files[kPaths[0]] = "";

    t6asm::Assembler assembler([&files](const std::string& path) -> std::optional<std::string> {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    });
    assembler.AddIncludeDir("lib");
    const bool ok = assembler.Assemble(kPaths[0]);

    FUZZ_CHECK(ok == assembler.Errors().empty(), ok ? "success with errors" : "failure without an error");
    for (const t6asm::Diagnostic& d : assembler.Errors()) {
        FUZZ_CHECK(!d.message.empty(), "an error without a message");
        FUZZ_CHECK(d.file == "<command line>" || files.count(d.file), "an error in a file never read: " + d.file);
        FUZZ_CHECK(d.line >= 0, "an error at line " + std::to_string(d.line));
    }
    for (const std::string& path : assembler.FilesRead())
        FUZZ_CHECK(files.count(path), "a file read that is not one of the sources: " + path);
    if (ok) CheckImage(assembler);
    return 0;
}
