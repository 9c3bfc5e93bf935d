// Test pieces for the tool link's packets: a data memory of the test's own
// (bytes set by address, reads refused beyond a limit or at chosen
// addresses), packets written as text, and packets sealed with their
// checksum.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "toollink/PacketChecksum.h"
#include "toollink/ToolPacket.h"

namespace tooltest {

class FakeMemory final : public toollink::MemoryReader {
public:
    bool Read(uint32_t address, uint8_t* out, uint32_t count) const override {
        if (uint64_t{address} + count > limit || refused.count(address) != 0)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            const auto it = bytes.find(address + i);
            out[i] = it == bytes.end() ? 0 : it->second;
        }
        return true;
    }
    void Put(uint32_t address, const std::string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            bytes[address + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    }
    void Put(uint32_t address, uint8_t value) { bytes[address] = value; }
    // The answer record: the length word, then the text.
    void PutAnswer(const std::string& text, uint32_t length) {
        Put(toollink::kAnsRecord, static_cast<uint8_t>(length & 0xFF));
        Put(toollink::kAnsRecord + 1, static_cast<uint8_t>(length >> 8));
        Put(toollink::kAnsText, text);
    }

    std::unordered_map<uint32_t, uint8_t> bytes;
    // Reads reaching this address or beyond fail (the end of data memory).
    uint64_t limit = 0x190000;
    // Reads starting at these addresses fail.
    std::set<uint32_t> refused;
};

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// type + body, then the two checksum characters of the body.
inline std::vector<uint8_t> Sealed(uint8_t type, const std::string& body) {
    std::vector<uint8_t> packet(body.size() + 3, 0);
    packet[0] = type;
    std::copy(body.begin(), body.end(), packet.begin() + 1);
    toollink::SealToolPacket(packet.data(), packet.size());
    return packet;
}

// A packet as text: the type in hex, then the printable rest as it is,
// other bytes as \xNN.
inline std::string Text(const std::vector<uint8_t>& packet) {
    std::string out;
    char cell[8];
    for (size_t i = 0; i < packet.size(); ++i) {
        const uint8_t c = packet[i];
        if (i > 0 && c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(cell, sizeof cell, i == 0 ? "%02X " : "\\x%02X", c);
            out += cell;
        }
    }
    return out;
}

}  // namespace tooltest
