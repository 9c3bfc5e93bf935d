// The packets exchanged with the evaluation tool.
//
// Outgoing packets are built by pure functions over a reader of the
// calculator's data memory: a key the firmware took, its last answer (the
// answer record), the data block it prepared, the whole screen, and the
// one-byte power-off packet. Each is a type byte, ASCII-hex fields (upper
// case), data and a two-character checksum (toollink/PacketChecksum.h).
//
// Incoming copy-data from the tool is decoded here too: what a copy-data
// message answers and which key, if any, it presses.
//
// Plain C++ without Qt or the simulator, so the command-line peer and any
// test can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace toollink {

using Packet = std::vector<uint8_t>;

// Packet types.
inline constexpr uint8_t TOOLPKT_KEY = 0x02;
inline constexpr uint8_t TOOLPKT_PLAY_KEY = 0x06;
inline constexpr uint8_t TOOLPKT_ANS = 0x0A;
inline constexpr uint8_t TOOLPKT_DATA = 0x0C;
inline constexpr uint8_t TOOLPKT_SCREEN = 0x0D;
inline constexpr uint8_t TOOLPKT_POWER_OFF = 0xFF;

// Firmware areas the packets report (data addresses).
inline constexpr uint32_t kAnsRecord = 0x88E10;  // 16-bit length n, little-endian
inline constexpr uint32_t kAnsText = 0x88E12;    // n + 1 bytes of text
inline constexpr uint32_t kDataBlock = 0x89800;  // four hex digits N
inline constexpr uint32_t kDataBytes = 0x89804;  // N bytes
inline constexpr uint32_t kPlane0 = 0xF800;      // display plane, pixel bit 0
inline constexpr uint32_t kPlane1 = 0x89000;     // display plane, pixel bit 1
inline constexpr size_t kPlaneSize = 2048;       // 64 rows of 32 bytes

// The answer text is read at fixed positions up to this length: the mode
// character at 0, part 1 at 2-31, part 2 at 33-62.
inline constexpr size_t kAnsTextLength = 63;
inline constexpr size_t kAnsPartLength = 30;

// The screen picture: a symbol prefix, then rows 1-63 at two bits a dot.
inline constexpr size_t kScreenBufferSize = 4320;
inline constexpr size_t kScreenRowBytes = 63 * 192 / 4;  // 3,024
inline constexpr size_t kOwnSymbolPrefix = 480;          // the program's own symbols
inline constexpr size_t kModelSymbolPrefix = 1296;       // symbols the model library supplies

// Reads the calculator's data memory.
class MemoryReader {
public:
    virtual ~MemoryReader() = default;
    // count bytes from address into out; false when the memory refused the
    // read.
    virtual bool Read(uint32_t address, uint8_t* out, uint32_t count) const = 0;
};

// Draws the status symbols into the prefix buffer (size bytes, cleared; size
// is kModelSymbolPrefix, the longest prefix, and nothing beyond it may be
// written) from the copy of display plane 0xF800 (kPlaneSize bytes) and
// returns the length of the prefix: kOwnSymbolPrefix or kModelSymbolPrefix.
// Only that length of the buffer goes into the picture.
using SymbolPrefixBuilder = std::function<size_t(const uint8_t* plane0, uint8_t* buffer, size_t size)>;

// One index character of a key: '0'-'9', then 'A'-'F' for 10-15.
uint8_t IndexCharacter(int index);
// A hex digit of a tool packet: '0'-'9' give 0-9, any other character its
// upper-case value minus 55 (so 'A'-'F' and 'a'-'f' give 10-15).
int HexDigitValue(char c);

// The key packet (TOOLPKT_KEY or TOOLPKT_PLAY_KEY): type, the two index
// characters, checksum. The key (3, 5) gives 02 '3' '5' '9' '8'.
Packet KeyPacket(int kiIndex, int koIndex, uint8_t type);

// The answer packet. The answer record's text replaces held when its length
// is not 0 and it can be read; otherwise held stays (an empty held text
// reads as zeros). The text is read as if padded with zeros to 63 bytes.
// With ansDigits 15 each part takes the 15-digit form: an 'E' or 'B' at
// position 25 moves positions 25-29 to 17-21 and ends the part after 21;
// else a 'T' at 29 becomes position 21 and ends the part there. The packet:
// type, "%.4X" of the length of part 1, the mode character, part 1 (and part
// 2 when the mode is 'C' or 'c'), checksum.
Packet AnsPacket(const MemoryReader& memory, int ansDigits, std::vector<uint8_t>& held);

// The data-block packet: type, "%.4X" of N, the N bytes, checksum. N is read
// from the four digits at kDataBlock; a digit that is zero or not hex, or a
// read that fails, gives N = 0 and no data. The bytes read replace block.
Packet DataBlockPacket(const MemoryReader& memory, std::vector<uint8_t>& block);

// The screen packet: type, "%.5X" of n, '2', the n bytes of the picture,
// checksum. The picture is the symbol prefix (from prefix; without one, 480
// zero bytes), then rows 1-63, four dots a byte, the leftmost in the highest
// two bits, each dot bit 0 from plane 0xF800 and bit 1 from plane 0x89000.
// n is 3,504 ("00DB0") or 4,320 ("010E0").
Packet ScreenPacket(const MemoryReader& memory, const SymbolPrefixBuilder& prefix);

// The one-byte power-off packet.
Packet PowerOffPacket();

// --- From the tool -----------------------------------------------------------

struct ToolKey {
    uint32_t bKI = 0;
    uint32_t bKO = 0;
    bool operator==(const ToolKey&) const = default;
};

// A key packet from the tool (at least count bytes): type 0x02 and the two
// index characters '1'-'8'; the checksum is not looked at. nullopt when it is
// refused (another type, an index outside '1'-'8', fewer than three bytes).
std::optional<ToolKey> DecodeKeyPacket(const uint8_t* packet, size_t count);

// What a copy-data message from the tool answers and which key it queues.
struct CopyDataDecision {
    int32_t answer = 0;
    std::optional<ToolKey> key;
    bool operator==(const CopyDataDecision&) const = default;
};
// Copy-data codes 3, 7 and 8; nullopt for any other code.
// - 3 (a tool packet): bytes 1 and 2 are the index digits (hex, either case):
//   "FF" is no key, indexes 1-8 give the key (1 << (KI - 1), 1 << (KO - 1)),
//   any other digit gives none; answer 1, or 0 for fewer than three bytes.
// - 7 (a ping): answer 1.
// - 8 (a key packet): exactly five bytes are decoded by DecodeKeyPacket and
//   answer 5; any other count answers the count and gives no key.
std::optional<CopyDataDecision> DecodeCopyData(uint32_t code, const uint8_t* bytes, size_t count);

}  // namespace toollink
