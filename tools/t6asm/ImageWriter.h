// Output formats of the T6 assembler: Intel HEX, the firmware image as C++
// source, the listing and the symbol file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Assembler.h"

namespace t6asm {

// The identification block that every firmware image carries.
inline constexpr uint32_t kIdBlockAddress = 0x71FEE;
inline constexpr uint32_t kIdBlockSize = 18;

struct ImageBlock {
    uint32_t address = 0;
    std::vector<uint8_t> bytes; // 1-16
};

// The image cut into blocks of 1-16 contiguous bytes that never cross a
// 16-byte boundary, in address order; the bytes from skipFrom on
// (skipCount of them) are left out.
std::vector<ImageBlock> SplitBlocks(const std::map<uint32_t, uint8_t>& bytes, uint32_t skipFrom = 0,
                                    uint32_t skipCount = 0);

// Intel HEX text: data records of up to 16 bytes, an extended linear address
// record (type 4) before the first record of every other 64 KB bank, and the
// end record.
std::string FormatIntelHex(const std::map<uint32_t, uint8_t>& bytes);

// C++ source defining the firmware image declared in firmware/FirmwareImage.h:
// every block except the identification block, and the identification block
// on its own. False (with `error` set) when the image lacks any byte of the
// identification block.
bool FormatCppImage(const std::map<uint32_t, uint8_t>& bytes, std::string& out, std::string& error);

// "AAAAA  HHHH HHHH ...  source" lines, long data wrapped over further lines.
std::string FormatListing(const std::vector<ListingLine>& listing);

// "name = 0xVALUE" lines.
std::string FormatSymbols(const std::map<std::string, int64_t>& symbols);

} // namespace t6asm
