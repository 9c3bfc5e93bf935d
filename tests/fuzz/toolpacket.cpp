// The packets for the evaluation tool built from what the firmware left in
// data memory: the answer record (a length of any value and its text), the
// data block (four digits of any bytes and its data), the display planes
// with a symbol prefix of any length, and the key packets. Memory reads fail
// where the input says. Every packet has its type, a length field that
// gives the bytes that follow, nothing read past what memory gave, and a
// checksum that matches; a key packet decodes back to its key.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "toollink/PacketChecksum.h"
#include "toollink/ToolPacket.h"

namespace {

using toollink::Packet;

// Data memory as the input gives it: areas of bytes at the packets'
// addresses (zeros elsewhere), and reads that fail at chosen addresses.
class Memory final : public toollink::MemoryReader {
public:
    void Set(uint32_t address, std::string_view bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) m_bytes[address + uint32_t(i)] = uint8_t(bytes[i]);
    }
    void Refuse(uint32_t address) { m_refused.push_back(address); }
    bool Read(uint32_t address, uint8_t* out, uint32_t count) const override {
        if (std::find(m_refused.begin(), m_refused.end(), address) != m_refused.end()) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const auto it = m_bytes.find(address + i);
            out[i] = it == m_bytes.end() ? 0 : it->second;
        }
        return true;
    }

private:
    std::map<uint32_t, uint8_t> m_bytes;
    std::vector<uint32_t> m_refused;
};

uint32_t HexField(const Packet& p, size_t from, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) {
        const uint8_t c = p[from + i];
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), "a length digit that is not upper-case hex");
        v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}

void CheckSealed(const Packet& p, uint8_t type, const char* what) {
    FUZZ_CHECK(p.size() >= 3 && p[0] == type, std::string(what) + ": type");
    uint8_t sum[2];
    toollink::AppendToolChecksum(p.data() + 1, p.size() - 3, sum);
    FUZZ_CHECK(p[p.size() - 2] == sum[0] && p[p.size() - 1] == sum[1], std::string(what) + ": checksum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    Memory memory;
    memory.Set(toollink::kAnsRecord, in.Bytes(2));
    memory.Set(toollink::kAnsText, in.Bytes(in.Below(80)));
    memory.Set(toollink::kDataBlock, in.Bytes(4));
    memory.Set(toollink::kDataBytes, in.Bytes(in.Below(300)));
    memory.Set(toollink::kPlane0, in.Bytes(in.Below(toollink::kPlaneSize + 1)));
    memory.Set(toollink::kPlane1, in.Bytes(in.Below(toollink::kPlaneSize + 1)));
    static constexpr uint32_t kRefusable[] = {toollink::kAnsRecord, toollink::kAnsRecord + 1, toollink::kAnsText,
                                              toollink::kDataBlock, toollink::kDataBytes, toollink::kPlane0,
                                              toollink::kPlane1};
    for (size_t i = 0; i < sizeof kRefusable / sizeof kRefusable[0]; ++i)
        if (options >> i & 1) memory.Refuse(kRefusable[i]);

    // The answer: length field = part 1; the text held stays or is replaced
    // by exactly the record's n + 1 bytes.
    const std::string_view heldBefore = in.Bytes(in.Below(70));
    std::vector<uint8_t> held(heldBefore.begin(), heldBefore.end());
    uint8_t record[2] = {0, 0};
    memory.Read(toollink::kAnsRecord, record, 2);
    const uint32_t recordLength = record[0] | uint32_t(record[1]) << 8;
    const bool replaced = recordLength != 0 && !(options & 0x07);
    const int digits = in.Bool() ? 15 : 23;
    for (int round = 0; round < 2; ++round) {
        const Packet ans = toollink::AnsPacket(memory, digits, held);
        CheckSealed(ans, toollink::TOOLPKT_ANS, "answer");
        if (replaced) FUZZ_CHECK(held.size() == recordLength + 1, "answer: the text held is not the record's");
        else if (round == 0) FUZZ_CHECK(held == std::vector<uint8_t>(heldBefore.begin(), heldBefore.end()), "answer: the text held changed");
        FUZZ_CHECK(ans.size() >= 8, "answer: too short for its fields");
        const uint32_t part1 = HexField(ans, 1, 4);
        const size_t body = ans.size() - 8;  // after type, length, mode; before the checksum
        const uint8_t mode = ans[5];
        FUZZ_CHECK(part1 <= toollink::kAnsPartLength, "answer: part 1 longer than its 30 positions");
        if (mode == 'C' || mode == 'c')
            FUZZ_CHECK(body >= part1 && body - part1 <= toollink::kAnsPartLength, "answer: part 2 length");
        else
            FUZZ_CHECK(body == part1, "answer: length field and part 1 differ");
    }

    std::vector<uint8_t> block;
    const Packet dataPacket = toollink::DataBlockPacket(memory, block);
    CheckSealed(dataPacket, toollink::TOOLPKT_DATA, "data block");
    FUZZ_CHECK(dataPacket.size() >= 7 && HexField(dataPacket, 1, 4) == dataPacket.size() - 7,
               "data block: length field and data differ");

    const size_t prefixLength = in.Below(5000);
    const bool withPrefix = in.Bool();
    const Packet screen = toollink::ScreenPacket(
        memory, withPrefix ? toollink::SymbolPrefixBuilder([&](const uint8_t*, uint8_t* buffer, size_t n) {
            std::memset(buffer, 0x55, std::min(prefixLength, n));
            return prefixLength;
        })
                           : toollink::SymbolPrefixBuilder());
    CheckSealed(screen, toollink::TOOLPKT_SCREEN, "screen");
    FUZZ_CHECK(screen.size() >= 9 && screen[6] == '2', "screen: format");
    const uint32_t n = HexField(screen, 1, 5);
    FUZZ_CHECK(n == screen.size() - 9, "screen: length field and picture differ");
    FUZZ_CHECK(n >= toollink::kScreenRowBytes && n <= toollink::kScreenBufferSize, "screen: picture size");

    const int ki = int(in.Below(16)), ko = int(in.Below(16));
    const Packet key = toollink::KeyPacket(ki, ko, toollink::TOOLPKT_KEY);
    CheckSealed(key, toollink::TOOLPKT_KEY, "key");
    FUZZ_CHECK(key.size() == 5, "key: size");
    const auto decoded = toollink::DecodeKeyPacket(key.data(), key.size());
    const bool inRange = ki >= 1 && ki <= 8 && ko >= 1 && ko <= 8;
    FUZZ_CHECK(decoded.has_value() == inRange, "key: decoded or refused wrongly");
    if (decoded) FUZZ_CHECK(decoded->bKI == 1u << (ki - 1) && decoded->bKO == 1u << (ko - 1), "key: another key");
    return 0;
}
