/*
 * Computes the tool packets' checksum and writes it as two hex characters at a packet's end.
 */
#include "toollink/PacketChecksum.h"

namespace toollink {

uint8_t PacketChecksum(const uint8_t* from, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += from[i];
    // Example: '3' plus '5' sums to 104, and 256 - 104 = 152 = 0x98; the outer % 256 turns a zero
    // sum into 0 rather than 256.
    return static_cast<uint8_t>((256 - sum % 256) % 256);
}

void AppendToolChecksum(const uint8_t* from, size_t count, uint8_t* out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const uint8_t checksum = PacketChecksum(from, count);
    out[0] = static_cast<uint8_t>(kHex[checksum >> 4]);
    out[1] = static_cast<uint8_t>(kHex[checksum & 0x0F]);
}

void SealToolPacket(uint8_t* packet, size_t length) {
    if (length < 3) return;
    AppendToolChecksum(packet + 1, length - 3, packet + length - 2);
}

}  // namespace toollink
