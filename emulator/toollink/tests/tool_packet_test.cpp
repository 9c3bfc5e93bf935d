// The packets for the evaluation tool, byte for byte: key and play-key
// packets, the answer in its 23- and 15-digit forms (complex answers, short
// and missing texts), the data block (empty, zero and non-hex length digits,
// unreadable bytes), the screen with both symbol prefixes and its dot
// packing, and the power-off packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ToolPacketTestSupport.h"

using namespace toollink;
using namespace tooltest;

namespace {

TEST(ToolPacket, KeyPacketsCarryTheIndexCharactersAndTheChecksum) {
    const struct {
        int ki, ko;
        uint8_t type;
        std::vector<uint8_t> expected;
    } cases[] = {
        {3, 5, TOOLPKT_KEY, {0x02, '3', '5', '9', '8'}},
        {1, 1, TOOLPKT_PLAY_KEY, {0x06, '1', '1', '9', 'E'}},
        {7, 8, TOOLPKT_KEY, Sealed(0x02, "78")},
        {0, 0, TOOLPKT_KEY, {0x02, '0', '0', 'A', '0'}},
        {10, 15, TOOLPKT_KEY, Sealed(0x02, "AF")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(KeyPacket(c.ki, c.ko, c.type)), Text(c.expected)) << c.ki << c.ko;
}

// Parts of an answer text: 30 characters each.
const std::string kPart1 = " 6.6666666666666700000000E-001";
const std::string kPart2 = " 0.0000000000000000000000E+000";
const std::string kPartB = "-1.0000000000000000000001B+001";
const std::string kPartT = "12345678901234567890123456789T";

std::string Record(char mode, const std::string& part1, const std::string& part2) {
    return std::string(1, mode) + " " + part1 + " " + part2;
}

TEST(ToolPacket, AnswerInTheTwentyThreeAndFifteenDigitForms) {
    ASSERT_EQ(kPart1.size(), 30u);
    ASSERT_EQ(kPartB.size(), 30u);
    ASSERT_EQ(kPartT.size(), 30u);
    const struct {
        const char* what;
        std::string text;
        int digits;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"23 digits", Record('R', kPart1, kPart2), 23, Sealed(0x0A, "001ER" + kPart1)},
        {"any value but 15 is the 23-digit form", Record('R', kPart1, kPart2), 0, Sealed(0x0A, "001ER" + kPart1)},
        {"15 digits, E at 25", Record('R', kPart1, kPart2), 15, Sealed(0x0A, "0016R 6.66666666666667E-001")},
        {"complex: both parts, the length of part 1", Record('C', kPart1, kPart2), 23,
         Sealed(0x0A, "001EC" + kPart1 + kPart2)},
        {"complex in lower case, 15 digits", Record('c', kPart1, kPart2), 15,
         Sealed(0x0A, "0016c 6.66666666666667E-001 0.00000000000000E+000")},
        {"B at 25", Record('R', kPartB, kPart2), 15, Sealed(0x0A, "0016R-1.00000000000000B+001")},
        {"T at 29", Record('C', kPartT, kPartT), 15,
         Sealed(0x0A, "0016C123456789012345678901T123456789012345678901T")},
        {"T at 29 in the 23-digit form", Record('R', kPartT, kPart2), 23, Sealed(0x0A, "001ER" + kPartT)},
        {"neither E, B nor T: 30 characters", Record('R', std::string(30, '7'), kPart2), 15,
         Sealed(0x0A, "001ER" + std::string(30, '7'))},
        {"mode other than C: no part 2", Record('D', kPart1, kPart2), 23, Sealed(0x0A, "001ED" + kPart1)},
        {"short text, read as padded with zeros", "R 12", 23, Sealed(0x0A, "0002R12")},
        {"short complex text", "C 1", 15, Sealed(0x0A, "0001C1")},
        {"a zero inside part 1 ends it", std::string("C 12\0" "45", 7) + std::string(60, '9'), 23,
         Sealed(0x0A, "0002C12" + std::string(30, '9'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMemory memory;
        memory.PutAnswer(c.text, static_cast<uint32_t>(c.text.size()));
        std::vector<uint8_t> held;
        EXPECT_EQ(Text(AnsPacket(memory, c.digits, held)), Text(c.expected));
        // The record's n + 1 bytes: the text and its terminating zero.
        std::vector<uint8_t> record = Bytes(c.text);
        record.push_back(0);
        EXPECT_EQ(held, record);
    }
}

TEST(ToolPacket, AnswerOfLengthZeroOrUnreadableKeepsTheTextHeld) {
    FakeMemory memory;
    std::vector<uint8_t> held;
    // Nothing held yet: all positions read as zeros, the mode byte too.
    EXPECT_EQ(Text(AnsPacket(memory, 23, held)), Text({0x0A, '0', '0', '0', '0', 0x00, '4', '0'}));
    EXPECT_TRUE(held.empty());

    memory.PutAnswer(Record('R', kPart1, kPart2), 63);
    const std::vector<uint8_t> first = AnsPacket(memory, 23, held);
    EXPECT_EQ(held.size(), 64u);
    // A length of 0 keeps the text read before.
    memory.PutAnswer("", 0);
    EXPECT_EQ(AnsPacket(memory, 23, held), first);
    // So does a text that cannot be read, and a length that cannot be read.
    memory.PutAnswer(Record('C', kPart2, kPart2), 63);
    memory.refused.insert(kAnsText);
    EXPECT_EQ(AnsPacket(memory, 23, held), first);
    memory.refused = {kAnsRecord + 1};
    EXPECT_EQ(AnsPacket(memory, 23, held), first);
    memory.refused.clear();
    EXPECT_EQ(Text(AnsPacket(memory, 23, held)), Text(Sealed(0x0A, "001EC" + kPart2 + kPart2)));
}

TEST(ToolPacket, DataBlockTakesItsLengthFromFourHexDigits) {
    const struct {
        const char* what;
        std::string block;      // at kDataBlock
        uint64_t limit;         // reads reaching this address fail
        std::vector<uint8_t> expected;
        std::string held;       // the block held afterwards ("-" unchanged)
    } cases[] = {
        {"a result", "00152/3=0.666666666666667", 0x190000, Sealed(0x0C, "00152/3=0.666666666666667"),
         "2/3=0.666666666666667"},
        {"length 0000", "0000xyz", 0x190000, {0x0C, '0', '0', '0', '0', '4', '0'}, "-"},
        {"lower-case digits", "000aABCDEFGHIJ", 0x190000, Sealed(0x0C, "000AABCDEFGHIJ"), "ABCDEFGHIJ"},
        {"a zero byte among the digits", std::string("00\0" "5ABCDE", 9), 0x190000, Sealed(0x0C, "0000"), "-"},
        {"a digit that is not hex", "00G5ABCDE", 0x190000, Sealed(0x0C, "0000"), "-"},
        {"a blank for a digit", " 005ABCDE", 0x190000, Sealed(0x0C, "0000"), "-"},
        {"zero bytes in the data", std::string("0003A\0B", 7), 0x190000, Sealed(0x0C, std::string("0003A\0B", 7)),
         std::string("A\0B", 3)},
        {"bytes that cannot be read", "0010ABCD", kDataBytes + 8, Sealed(0x0C, "0000"), "-"},
        {"digits that cannot be read", "0004ABCD", kDataBlock + 2, Sealed(0x0C, "0000"), "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMemory memory;
        memory.Put(kDataBlock, c.block);
        memory.limit = c.limit;
        std::vector<uint8_t> held = Bytes("old");
        const std::vector<uint8_t> packet = DataBlockPacket(memory, held);
        EXPECT_EQ(Text(packet), Text(c.expected));
        ASSERT_GE(packet.size(), 7u);
        EXPECT_EQ(packet.size(), 7 + std::stoul(std::string(packet.begin() + 1, packet.begin() + 5), nullptr, 16));
        EXPECT_EQ(held, Bytes(c.held == "-" ? "old" : c.held));
    }
    // The largest block, FFFF bytes.
    FakeMemory memory;
    memory.Put(kDataBlock, "FFFF");
    std::vector<uint8_t> held;
    EXPECT_EQ(DataBlockPacket(memory, held).size(), 0xFFFFu + 7);
}

// The dots of a fixture: row 0 and bytes 24-31 of every row are set in both
// planes and must not show; row 1 starts with the dots 1, 2, 3, 0; row 2
// starts with a dot 3; the last dot of row 63 is 2.
FakeMemory DotFixture() {
    FakeMemory memory;
    for (uint32_t b = 0; b < 32; ++b) {
        memory.Put(kPlane0 + b, 0xFF);
        memory.Put(kPlane1 + b, 0xFF);
    }
    for (uint32_t row = 1; row < 64; ++row) {
        for (uint32_t b = 24; b < 32; ++b) {
            memory.Put(kPlane0 + row * 32 + b, 0xFF);
            memory.Put(kPlane1 + row * 32 + b, 0xFF);
        }
    }
    memory.Put(kPlane0 + 32, 0xA0);       // row 1: dots 0 and 2 have bit 0
    memory.Put(kPlane1 + 32, 0x60);       // row 1: dots 1 and 2 have bit 1
    memory.Put(kPlane0 + 64, 0x80);       // row 2, dot 0
    memory.Put(kPlane1 + 64, 0x80);
    memory.Put(kPlane1 + 63 * 32 + 23, 0x01);  // row 63, dot 191
    return memory;
}

TEST(ToolPacket, ScreenPacksRowsOneToSixtyThreeAfterTheSymbolPrefix) {
    const struct {
        const char* what;
        size_t prefix;  // 0: no prefix builder
        const char* lengthField;
    } cases[] = {
        {"without a builder: 480 zero bytes", 0, "00DB0"},
        {"the program's own symbols", kOwnSymbolPrefix, "00DB0"},
        {"the model's symbols", kModelSymbolPrefix, "010E0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FakeMemory memory = DotFixture();
        SymbolPrefixBuilder builder;
        const uint8_t* seenPlane = nullptr;
        if (c.prefix != 0) {
            builder = [&](const uint8_t* plane0, uint8_t* buffer, size_t size) {
                EXPECT_EQ(size, kModelSymbolPrefix);
                seenPlane = plane0;
                EXPECT_EQ(plane0[0], 0xFF) << "the plane copy holds row 0";
                EXPECT_TRUE(std::all_of(buffer, buffer + size, [](uint8_t b) { return b == 0; }));
                buffer[0] = 0xE4;
                buffer[c.prefix - 1] = 0x1B;
                return c.prefix;
            };
        }
        const std::vector<uint8_t> packet = ScreenPacket(memory, builder);
        const size_t prefix = c.prefix == 0 ? kOwnSymbolPrefix : c.prefix;
        const size_t n = prefix + kScreenRowBytes;
        ASSERT_EQ(packet.size(), n + 9);
        EXPECT_EQ(packet[0], TOOLPKT_SCREEN);
        EXPECT_EQ(std::string(packet.begin() + 1, packet.begin() + 6), c.lengthField);
        EXPECT_EQ(packet[6], '2');
        const uint8_t* picture = packet.data() + 7;
        if (c.prefix != 0) {
            EXPECT_NE(seenPlane, nullptr);
            EXPECT_EQ(picture[0], 0xE4);
            EXPECT_EQ(picture[prefix - 1], 0x1B);
        } else {
            EXPECT_TRUE(std::all_of(picture, picture + prefix, [](uint8_t b) { return b == 0; }));
        }
        const uint8_t* rows = picture + prefix;
        EXPECT_EQ(rows[0], 0x6C) << "dots 1, 2, 3, 0";  // 01 10 11 00
        EXPECT_EQ(rows[48], 0xC0) << "row 2 starts 48 bytes on";
        EXPECT_EQ(rows[kScreenRowBytes - 1], 0x02) << "the last dot of row 63";
        size_t others = 0;
        for (size_t i = 0; i < kScreenRowBytes; ++i)
            others += (i != 0 && i != 48 && i != kScreenRowBytes - 1 && rows[i] != 0) ? 1 : 0;
        EXPECT_EQ(others, 0u) << "row 0 and bytes 24-31 stay out";
        EXPECT_EQ(Text(packet), Text(Sealed(TOOLPKT_SCREEN, std::string(packet.begin() + 1, packet.end() - 2))));
    }
}

// A model library's symbol bitmap can be larger than the prefix: a builder
// that fills every byte it is given must leave the rows as the planes have
// them, and only the prefix's length of its bytes goes into the picture.
TEST(ToolPacket, ScreenRowsStayIntactUnderAnOversizedSymbolPrefix) {
    for (const size_t prefix : {kOwnSymbolPrefix, kModelSymbolPrefix}) {
        SCOPED_TRACE(prefix);
        const FakeMemory memory = DotFixture();
        const SymbolPrefixBuilder oversized = [prefix](const uint8_t*, uint8_t* buffer, size_t size) {
            std::fill(buffer, buffer + size, uint8_t{0xFF});
            return prefix;
        };
        const std::vector<uint8_t> packet = ScreenPacket(memory, oversized);
        ASSERT_EQ(packet.size(), prefix + kScreenRowBytes + 9);
        const uint8_t* picture = packet.data() + 7;
        EXPECT_TRUE(std::all_of(picture, picture + prefix, [](uint8_t b) { return b == 0xFF; }));
        const std::vector<uint8_t> rows(picture + prefix, picture + prefix + kScreenRowBytes);
        std::vector<uint8_t> expected(kScreenRowBytes, 0);
        expected[0] = 0x6C;
        expected[48] = 0xC0;
        expected[kScreenRowBytes - 1] = 0x02;
        EXPECT_EQ(rows, expected);
    }
}

TEST(ToolPacket, ScreenOfPlanesThatCannotBeReadIsBlank) {
    FakeMemory memory = DotFixture();
    memory.refused = {kPlane0, kPlane1};
    const std::vector<uint8_t> packet = ScreenPacket(memory, {});
    ASSERT_EQ(packet.size(), kOwnSymbolPrefix + kScreenRowBytes + 9);
    EXPECT_TRUE(std::all_of(packet.begin() + 7, packet.end() - 2, [](uint8_t b) { return b == 0; }));
}

TEST(ToolPacket, PowerOffIsOneByte) {
    EXPECT_EQ(PowerOffPacket(), std::vector<uint8_t>{0xFF});
}

}  // namespace
