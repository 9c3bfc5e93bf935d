// The program's firmware image: our demo firmware (firmware/*.asm),
// assembled at build time by t6asm into the library target firmware_image.
//
// To load it, write every block with WriteCodeMemory and then the
// identification block at kFirmwareIdAddress; ForEachFirmwareWrite does
// exactly that, in writes of 1-16 bytes. Each code address appears once in
// the whole image.
#pragma once

#include <cstddef>
#include <cstdint>

struct FirmwareBlock {
    uint32_t address;   // code address of the first byte
    uint8_t length;     // 1-16; a block never crosses a 16-byte boundary
    uint8_t bytes[16];
};

// Every byte of the image except the identification block, in address order.
extern const FirmwareBlock g_firmwareBlocks[];
extern const size_t g_firmwareBlockCount;

// The identification block: 6 ASCII bytes, 2 ASCII bytes, a little-endian
// version word, 8 more bytes.
inline constexpr uint32_t kFirmwareIdAddress = 0x71FEE;
inline constexpr size_t kFirmwareIdSize = 18;
extern const uint8_t g_firmwareIdBlock[kFirmwareIdSize];

// Calls write(address, bytes, count) for every block of the image, then for
// the identification block in pieces that, like the blocks, hold 1-16 bytes
// and never cross a 16-byte boundary.
template <class Write>
void ForEachFirmwareWrite(Write&& write)
{
    for (size_t i = 0; i < g_firmwareBlockCount; ++i)
        write(g_firmwareBlocks[i].address, g_firmwareBlocks[i].bytes, size_t(g_firmwareBlocks[i].length));
    for (size_t done = 0; done < kFirmwareIdSize;) {
        const uint32_t address = kFirmwareIdAddress + uint32_t(done);
        size_t count = 16 - (address & 15);
        if (count > kFirmwareIdSize - done) count = kFirmwareIdSize - done;
        write(address, g_firmwareIdBlock + done, count);
        done += count;
    }
}
