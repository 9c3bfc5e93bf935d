// The checksum that ends the packets exchanged with the evaluation tool: the
// two's complement, modulo 256, of the sum of the packet's bytes after its
// type byte, written as two upper-case hexadecimal characters. A key packet
// for the key (3, 5) is the five bytes 0x02 '3' '5' '9' '8'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toollink {

// (256 - (sum of count bytes from `from`) mod 256) mod 256.
uint8_t PacketChecksum(const uint8_t* from, size_t count);

// Writes the checksum of count bytes from `from` as two upper-case
// hexadecimal characters to out[0] and out[1].
void AppendToolChecksum(const uint8_t* from, size_t count, uint8_t* out);

// Completes a packet of length bytes (at least 3): its last two bytes become
// the checksum of the bytes between the type byte and them.
void SealToolPacket(uint8_t* packet, size_t length);

}  // namespace toollink
