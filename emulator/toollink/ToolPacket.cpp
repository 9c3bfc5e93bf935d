/*
 * Builds the outgoing tool packets from data memory and decodes the tool's copy-data. Each builder
 * starts a Packet with its type byte and appends hex length fields through AppendHex, then the
 * data. Seal ends it with the checksum of everything after the type byte; the power-off packet
 * alone stays a bare type byte. A failed read gives zero data, or for the answer the text held
 * from earlier, instead of failing the packet.
 */
#include "toollink/ToolPacket.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/AppMessages.h"
#include "toollink/PacketChecksum.h"

namespace toollink {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Appends value as count upper-case hex digits ("%.4X", "%.5X").
void AppendHex(Packet& packet, uint32_t value, int count) {
    // Highest digit first: value 3504 with count 5 takes shifts 16, 12, 8, 4 and 0 and gives
    // "00DB0".
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4)
        packet.push_back(static_cast<uint8_t>(kHex[(value >> shift) & 0x0F]));
}

// Appends the two checksum characters of everything after the type byte.
void Seal(Packet& packet) {
    packet.resize(packet.size() + 2);
    SealToolPacket(packet.data(), packet.size());
}

bool IsHexDigit(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// One part of the answer text (30 characters from text + from, as a
// zero-terminated field of its own), in the 15-digit form when asked; the
// characters up to its first zero.
std::vector<uint8_t> AnsPart(const std::vector<uint8_t>& text, size_t from, bool fifteenDigits) {
    // One byte longer than a part and zero-initialised, so its last byte is always zero and the
    // find below stops within 30 characters.
    std::array<uint8_t, kAnsPartLength + 1> part{};
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(from), kAnsPartLength, part.begin());
    if (fifteenDigits) {
        if (part[25] == 'E' || part[25] == 'B') {
            // Example: an 'E' at 25 copies positions 25-29 to 17-21, and the zero at 22 drops the
            // rest, leaving at most 22 characters.
            std::copy_n(part.begin() + 25, 5, part.begin() + 17);
            part[22] = 0;
        } else if (part[29] == 'T') {
            part[21] = 'T';
            part[22] = 0;
        }
    }
    const auto end = std::find(part.begin(), part.end(), uint8_t{0});
    return std::vector<uint8_t>(part.begin(), end);
}

}  // namespace

uint8_t IndexCharacter(int index) {
    return static_cast<uint8_t>(kHex[static_cast<unsigned>(index) & 0x0F]);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Only lower-case letters are folded: 'a' becomes 'A', and 65 - 55 = 10. Characters that are
    // not hex digits give values outside 0-15. DataBlockPacket checks IsHexDigit first, and
    // DecodeCopyData keeps only 1-8.
    const int upper = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
    return upper - 55;
}

Packet KeyPacket(int kiIndex, int koIndex, uint8_t type) {
    Packet packet{type, IndexCharacter(kiIndex), IndexCharacter(koIndex)};
    Seal(packet);
    return packet;
}

Packet AnsPacket(const MemoryReader& memory, int ansDigits, std::vector<uint8_t>& held) {
    uint8_t length[2] = {0, 0};
    // Two one-byte reads, little-endian: bytes 0x05 0x00 give n = 5, and then n + 1 = 6 text bytes
    // are read.
    if (memory.Read(kAnsRecord, &length[0], 1) && memory.Read(kAnsRecord + 1, &length[1], 1)) {
        const uint32_t n = length[0] | (uint32_t{length[1]} << 8);
        if (n != 0) {
            std::vector<uint8_t> text(n + 1, 0);
            // held changes only when the whole text is read, so a failed or zero-length read
            // reuses the last answer.
            if (memory.Read(kAnsText, text.data(), n + 1))
                held = std::move(text);
        }
    }
    // Fixed positions up to 62: a shorter text reads as if padded with zeros.
    std::vector<uint8_t> text = held;
    if (text.size() < kAnsTextLength)
        text.resize(kAnsTextLength, 0);

    const bool fifteen = ansDigits == 15;
    const uint8_t mode = text[0];
    const std::vector<uint8_t> part1 = AnsPart(text, 2, fifteen);
    Packet packet{TOOLPKT_ANS};
    // The length field counts part 1 only, even when part 2 follows.
    AppendHex(packet, static_cast<uint32_t>(part1.size()), 4);
    packet.push_back(mode);
    packet.insert(packet.end(), part1.begin(), part1.end());
    if (mode == 'C' || mode == 'c') {
        const std::vector<uint8_t> part2 = AnsPart(text, 33, fifteen);
        packet.insert(packet.end(), part2.begin(), part2.end());
    }
    Seal(packet);
    return packet;
}

Packet DataBlockPacket(const MemoryReader& memory, std::vector<uint8_t>& block) {
    uint8_t digits[4] = {};
    uint32_t n = 0;
    // Four hex digits, highest first: "0010" gives N = 16. A failed read or any non-hex digit
    // leaves N at 0.
    if (memory.Read(kDataBlock, digits, 4) && std::all_of(digits, digits + 4, IsHexDigit)) {
        for (uint8_t d : digits)
            n = n * 16 + static_cast<uint32_t>(HexDigitValue(static_cast<char>(d)));
    }
    std::vector<uint8_t> bytes(n, 0);
    if (n != 0) {
        // If the byte read fails, the packet carries length "0000" and no data, and block keeps
        // its earlier bytes.
        if (memory.Read(kDataBytes, bytes.data(), n))
            block = bytes;
        else
            bytes.clear();
    }
    Packet packet{TOOLPKT_DATA};
    AppendHex(packet, static_cast<uint32_t>(bytes.size()), 4);
    packet.insert(packet.end(), bytes.begin(), bytes.end());
    Seal(packet);
    return packet;
}

Packet ScreenPacket(const MemoryReader& memory, const SymbolPrefixBuilder& prefix) {
    // Zero-initialised at the largest picture size, so the OR below starts from blank dots and
    // start + 3,024 never passes 4,320.
    std::vector<uint8_t> buffer(kScreenBufferSize, 0);
    std::vector<uint8_t> plane0(kPlaneSize, 0);
    std::vector<uint8_t> plane1(kPlaneSize, 0);
    // A plane that cannot be read stays blank.
    if (!memory.Read(kPlane0, plane0.data(), kPlaneSize))
        std::fill(plane0.begin(), plane0.end(), uint8_t{0});
    if (!memory.Read(kPlane1, plane1.data(), kPlaneSize))
        std::fill(plane1.begin(), plane1.end(), uint8_t{0});

    // The symbols are drawn into a buffer of the largest prefix's size of
    // their own, so a symbol bitmap larger than the prefix cannot reach the
    // rows; only the prefix's length of it is taken.
    size_t start = kOwnSymbolPrefix;
    if (prefix) {
        std::vector<uint8_t> symbols(kModelSymbolPrefix, 0);
        // The builder's length is capped at 1,296, so a larger return cannot push the rows past
        // the buffer.
        start = std::min(prefix(plane0.data(), symbols.data(), symbols.size()), kModelSymbolPrefix);
        std::copy(symbols.begin(), symbols.begin() + static_cast<std::ptrdiff_t>(start), buffer.begin());
    }

    size_t dot = 0;
    uint8_t* rows = buffer.data() + start;
    // Row 0 is skipped, and only the first 24 of each row's 32 plane bytes are used: 63 rows of
    // 192 dots.
    for (size_t row = 1; row < 64; ++row) {
        for (size_t b = 0; b < 24; ++b) {
            const uint8_t bits0 = plane0[row * 32 + b];
            const uint8_t bits1 = plane1[row * 32 + b];
            for (int k = 7; k >= 0; --k, ++dot) {
                // Example: a dot set in both planes gives 3; as dot 0 of its byte it lands at
                // shift 6, ORing in 0xC0.
                const int value = ((bits0 >> k) & 1) | (((bits1 >> k) & 1) << 1);
                rows[dot / 4] |= static_cast<uint8_t>(value << (6 - 2 * (dot % 4)));
            }
        }
    }

    const size_t n = start + kScreenRowBytes;
    Packet packet{TOOLPKT_SCREEN};
    AppendHex(packet, static_cast<uint32_t>(n), 5);
    packet.push_back('2');
    packet.insert(packet.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    Seal(packet);
    return packet;
}

Packet PowerOffPacket() {
    return Packet{TOOLPKT_POWER_OFF};
}

std::optional<ToolKey> DecodeKeyPacket(const uint8_t* packet, size_t count) {
    if (packet == nullptr || count < 3 || packet[0] != TOOLPKT_KEY)
        return std::nullopt;
    const auto isIndex = [](uint8_t c) { return c >= '1' && c <= '8'; };
    if (!isIndex(packet[1]) || !isIndex(packet[2]))
        return std::nullopt;
    // Index characters '1'-'8' become single bits: '3' gives 1 << 2 = 4.
    return ToolKey{1u << (packet[1] - '1'), 1u << (packet[2] - '1')};
}

std::optional<CopyDataDecision> DecodeCopyData(uint32_t code, const uint8_t* bytes, size_t count) {
    switch (code) {
    case COPYDATA_TOOL_PACKET: {
        if (bytes == nullptr || count < 3)
            return CopyDataDecision{0, std::nullopt};
        // Bytes '3' and '5' at positions 1 and 2 give the masks 4 and 16; byte 0 is not examined.
        const int ki = HexDigitValue(static_cast<char>(bytes[1]));
        const int ko = HexDigitValue(static_cast<char>(bytes[2]));
        // "FF" is no key; a shift by digit - 1 gives a key only for 1-8.
        if (ki >= 1 && ki <= 8 && ko >= 1 && ko <= 8)
            return CopyDataDecision{1, ToolKey{1u << (ki - 1), 1u << (ko - 1)}};
        return CopyDataDecision{1, std::nullopt};
    }
    case COPYDATA_TOOL_PING:
        return CopyDataDecision{1, std::nullopt};
    case COPYDATA_KEY_PACKET:
        if (count != 5)
            return CopyDataDecision{static_cast<int32_t>(count), std::nullopt};
        // The answer is 5 even when DecodeKeyPacket refuses the bytes; only the key is then
        // missing.
        return CopyDataDecision{5, DecodeKeyPacket(bytes, count)};
    default:
        return std::nullopt;
    }
}

}  // namespace toollink
