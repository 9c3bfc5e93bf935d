// Copy-data from the evaluation tool: codes 3, 7 and 8 with good and bad
// input, what each queues and answers, the key packet on its own, and a full
// queue.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toollink/ToolLink_KeyLog.h"
#include "platform/AppMessages.h"
#include "platform/UiBridge.h"

namespace {

// Pops until PopKey reports an empty queue, so the result lists every queued key in the order it
// leaves and the queue ends empty. The tests pass a ToolLink_KeyLog here, so the link converts to
// KeyCodeES&.
std::vector<std::pair<uint32_t, uint32_t>> Drain(KeyCodeES& queue) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    uint32_t ki = 0, ko = 0;
    while (queue.PopKey(ki, ko))
        keys.emplace_back(ki, ko);
    return keys;
}

// Copies the characters with no terminating zero, so a case's byte count is its string's length.
// The literals are split, as in "\x02" "35", so the hex escape ends at 02 and does not swallow the
// digits after it.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(ToolCopyData, CodesAnswerAndQueueAsTheToolExpects) {
    using Keys = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        const char* what;
        uint32_t code;
        std::string bytes;
        std::optional<LRESULT> answer;
        Keys queued;
    };
    // Each queued pair is the masks 1 << (digit - 1): "35" gives {4, 16} and "81" gives {128, 1},
    // while 0, 9 and letters queue nothing. Code 3 answers 1 from three bytes up and 0 below that.
    // Code 8 answers the byte count and queues only at five bytes of type 0x02. nullopt marks a
    // code ReceiveCopyData leaves alone.
    const std::vector<Case> cases = {
        // Code 3: bytes 1-2 are the index digits, hex, either case.
        {"3: key 35", COPYDATA_TOOL_PACKET, "\x02" "35" "98", 1, {{4, 16}}},
        {"3: three bytes suffice", COPYDATA_TOOL_PACKET, "?11", 1, {{1, 1}}},
        {"3: indexes 8 and 1", COPYDATA_TOOL_PACKET, "?81", 1, {{128, 1}}},
        {"3: FF is no key", COPYDATA_TOOL_PACKET, "?FF", 1, {}},
        {"3: ff is no key too", COPYDATA_TOOL_PACKET, "?ff", 1, {}},
        {"3: digit 0", COPYDATA_TOOL_PACKET, "?05", 1, {}},
        {"3: digit 9", COPYDATA_TOOL_PACKET, "?59", 1, {}},
        {"3: digit F with a good one", COPYDATA_TOOL_PACKET, "?F1", 1, {}},
        {"3: not a digit", COPYDATA_TOOL_PACKET, "?G5", 1, {}},
        {"3: below '0'", COPYDATA_TOOL_PACKET, "?/5", 1, {}},
        {"3: two bytes", COPYDATA_TOOL_PACKET, "?3", 0, {}},
        {"3: nothing", COPYDATA_TOOL_PACKET, "", 0, {}},
        // Code 7: a ping.
        {"7: ping", COPYDATA_TOOL_PING, "", 1, {}},
        {"7: ping with bytes", COPYDATA_TOOL_PING, "?35", 1, {}},
        // Code 8: exactly five bytes, a key packet of type 0x02.
        {"8: key 35", COPYDATA_KEY_PACKET, "\x02" "35" "98", 5, {{4, 16}}},
        {"8: checksum not looked at", COPYDATA_KEY_PACKET, "\x02" "88" "zz", 5, {{128, 128}}},
        {"8: type 0x06", COPYDATA_KEY_PACKET, "\x06" "35" "94", 5, {}},
        {"8: digit 0", COPYDATA_KEY_PACKET, "\x02" "05" "98", 5, {}},
        {"8: digit 9", COPYDATA_KEY_PACKET, "\x02" "91" "98", 5, {}},
        {"8: hex digit A", COPYDATA_KEY_PACKET, "\x02" "A1" "98", 5, {}},
        {"8: four bytes", COPYDATA_KEY_PACKET, "\x02" "35" "9", 4, {}},
        {"8: six bytes", COPYDATA_KEY_PACKET, "\x02" "35" "98!", 6, {}},
        {"8: nothing", COPYDATA_KEY_PACKET, "", 0, {}},
        // Other codes are not the tool link's.
        {"code 4", 4, "?35", std::nullopt, {}},
        {"code 0", 0, "", std::nullopt, {}},
    };
    // A fresh bridge and link for each case, so no key queued by one case is drained by the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::RecordingBridge bridge;
        ToolLink_KeyLog link(bridge);
        const std::vector<uint8_t> bytes = Bytes(c.bytes);
        EXPECT_EQ(link.ReceiveCopyData(c.code, bytes.data(), bytes.size()), c.answer);
        EXPECT_EQ(Drain(link), c.queued);
    }
}

// The queue is filled to capacity with key 22 (masks 2, 2). The answers of codes 3 and 8 stay 1
// and 5, and ReceiveKeyPacket still calls the packet good. The count and the last key show that
// key 11 was dropped, not written over the last slot.
TEST(ToolCopyData, AFullQueueTakesNoMoreKeysAndAnswersAsUsual) {
    platform::RecordingBridge bridge;
    ToolLink_KeyLog link(bridge);
    for (int i = 0; i < KeyCodeES::kCapacity; ++i)
        ASSERT_TRUE(link.PushKey(2, 2));
    const std::vector<uint8_t> packet = Bytes("\x02" "11" "FE");
    EXPECT_EQ(link.ReceiveCopyData(COPYDATA_TOOL_PACKET, packet.data(), packet.size()), 1);
    EXPECT_EQ(link.ReceiveCopyData(COPYDATA_KEY_PACKET, packet.data(), packet.size()), 5);
    EXPECT_TRUE(link.ReceiveKeyPacket(packet.data())) << "a good packet, dropped for want of room";
    EXPECT_EQ(link.GetKeyCount(), KeyCodeES::kCapacity);
    const auto keys = Drain(link);
    EXPECT_EQ(keys.back(), std::make_pair(2u, 2u));
}

TEST(ToolCopyData, KeyPacketAndHexDigits) {
    platform::RecordingBridge bridge;
    ToolLink_KeyLog link(bridge);
    EXPECT_TRUE(link.ReceiveKeyPacket(Bytes("\x02" "78" "00").data()));
    EXPECT_FALSE(link.ReceiveKeyPacket(Bytes("\x06" "78" "00").data()));
    EXPECT_FALSE(link.ReceiveKeyPacket(Bytes("\x02" "70" "00").data()));
    EXPECT_FALSE(link.ReceiveKeyPacket(nullptr));
    EXPECT_EQ(Drain(link), (std::vector<std::pair<uint32_t, uint32_t>>{{64, 128}}));

    // The table fixes values beyond hex: letters run on past F ('G' 16, 'z' 35, either case) and
    // '/' gives a negative number. Rejecting G or '/' therefore takes a check beyond this
    // function.
    const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'f', 15}, {'G', 16}, {'z', 35}, {'/', -8}};
    for (const auto& [c, value] : digits)
        EXPECT_EQ(ToolLink_KeyLog::HexDigitValue(c), value) << c;
}

}  // namespace
