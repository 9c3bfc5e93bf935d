// The evaluation tool's packet checksum: two upper-case hexadecimal characters
// of the two's complement of the byte sum after the type byte.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "toollink/PacketChecksum.h"

using namespace toollink;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PacketChecksum, TwoCharactersOfTheComplementedSum) {
    const struct {
        const char* name;
        std::vector<uint8_t> body;
        const char* expected;
    } cases[] = {
        {"key (3, 5)", Bytes("35"), "98"},
        {"key (1, 1)", Bytes("11"), "9E"},
        {"no bytes", {}, "00"},
        {"a sum of 256 wraps to zero", {0x80, 0x80}, "00"},
        {"a sum of 1", {0x01}, "FF"},
        {"an empty data block", Bytes("0000"), "40"},
        {"a long body wraps many times", std::vector<uint8_t>(4000, 0xFF), "A0"},
    };
    for (const auto& c : cases) {
        uint8_t out[2] = {};
        AppendToolChecksum(c.body.data(), c.body.size(), out);
        EXPECT_EQ(std::string(out, out + 2), c.expected) << c.name;
        EXPECT_EQ((PacketChecksum(c.body.data(), c.body.size()) + std::accumulate(c.body.begin(), c.body.end(), 0u)) % 256, 0u)
            << c.name;
    }
}

TEST(PacketChecksum, SealingFillsTheLastTwoBytesOnly) {
    std::vector<uint8_t> key = {0x02, '3', '5', 0, 0};
    SealToolPacket(key.data(), key.size());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x02, '3', '5', '9', '8'}));

    // The type byte does not count: the same body under another type seals alike.
    std::vector<uint8_t> play = {0x06, '3', '5', 0, 0};
    SealToolPacket(play.data(), play.size());
    EXPECT_EQ(play, (std::vector<uint8_t>{0x06, '3', '5', '9', '8'}));

    std::vector<uint8_t> tooShort = {0x02, 'X'};
    SealToolPacket(tooShort.data(), tooShort.size());
    EXPECT_EQ(tooShort, (std::vector<uint8_t>{0x02, 'X'}));
}

}  // namespace
