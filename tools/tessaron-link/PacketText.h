// The command-line peer's reading of what the emulator sends the evaluation
// tool: copy-data decoded into one line of text (packet type, fields, and
// whether the checksum holds), and the key packet the peer sends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The five-byte key packet (type 0x02, the two index characters, checksum).
std::vector<uint8_t> KeyPacket(char ki, char ko);

// One line describing copy-data code with its bytes. Every byte of the
// packet that is printed as it came is printable ASCII: any other is
// written \xNN.
std::string DescribeCopyData(uint32_t code, const std::vector<uint8_t>& bytes);

}  // namespace peer
