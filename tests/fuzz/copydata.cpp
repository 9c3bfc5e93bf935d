// The copy-data the evaluation tool sends the main window (tool packets,
// pings, key packets) and the key packets themselves, in any order and of any
// length, each in a buffer of exactly its size. Nothing is read past a
// message; the answers follow the codes' rules; only whole, well-formed
// packets queue a key, as one-hot masks of indexes 1-8, and the queue never
// holds more than its 32 keys.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "toollink/ToolLink_KeyLog.h"
#include "platform/AppMessages.h"
#include "platform/UiBridge.h"

namespace {

bool OneHot(uint32_t mask) { return mask != 0 && mask <= 0x80 && (mask & (mask - 1)) == 0; }

// A copy of the bytes on the heap, exactly their size.
std::unique_ptr<uint8_t[]> Exact(std::string_view bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    platform::RecordingBridge bridge;
    ToolLink_KeyLog link(bridge);
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        const std::string_view bytes = in.Bytes(in.Below(12));
        const auto message = Exact(bytes);
        const int32_t before = link.GetKeyCount();
        int32_t lo = 0, hi = 0;  // the change the message may make to the queue's count
        switch (op % 6) {
        case 0: case 1: { // copy-data
            static constexpr uint32_t kCodes[] = {COPYDATA_TOOL_PACKET, COPYDATA_TOOL_PING, COPYDATA_KEY_PACKET, 0, 4,
                                                  0xFFFFFFFF};
            const uint32_t code = kCodes[(op >> 3) % 6];
            const std::optional<LRESULT> answer = link.ReceiveCopyData(code, message.get(), bytes.size());
            if (code == COPYDATA_TOOL_PACKET) {
                FUZZ_CHECK(answer == (bytes.size() < 3 ? 0 : 1), "tool packet answer");
                hi = 1;
            } else if (code == COPYDATA_TOOL_PING) {
                FUZZ_CHECK(answer == 1, "ping answer");
            } else if (code == COPYDATA_KEY_PACKET) {
                FUZZ_CHECK(answer == LRESULT(bytes.size()), "key packet answer");
                hi = bytes.size() == 5 ? 1 : 0;
            } else {
                FUZZ_CHECK(!answer.has_value(), "a code of none of the tool link's was answered");
            }
            break;
        }
        case 2: // a key packet handed on as it is (always five bytes)
            if (bytes.size() == 5) {
                const bool taken = link.ReceiveKeyPacket(message.get());
                FUZZ_CHECK(taken == (bytes[0] == 0x02 && bytes[1] >= '1' && bytes[1] <= '8' && bytes[2] >= '1' &&
                                     bytes[2] <= '8'),
                           "key packet taken or refused wrongly");
                hi = taken ? 1 : 0;
            }
            break;
        case 3: { // the firmware takes a key
            uint32_t ki = 0, ko = 0;
            const bool popped = link.PopKey(ki, ko);
            if (popped) FUZZ_CHECK(OneHot(ki) && OneHot(ko), "a queued key that is no key");
            lo = hi = popped ? -1 : 0;
            break;
        }
        case 4:
            link.ClearKeys();
            lo = hi = -before;
            break;
        default: // the pushes of the face and the keyboard fill the queue
            link.PushKey(1u << (op >> 5), 1u << ((op >> 2) & 7));
            hi = 1;
            break;
        }
        const int32_t after = link.GetKeyCount();
        FUZZ_CHECK(after >= 0 && after <= KeyCodeES::kCapacity, "queue of " + std::to_string(after) + " keys");
        FUZZ_CHECK(after - before >= lo && after - before <= hi,
                   "the queue changed by " + std::to_string(after - before));
    }
    uint32_t ki = 0, ko = 0;
    while (link.PopKey(ki, ko)) FUZZ_CHECK(OneHot(ki) && OneHot(ko), "a queued key that is no key");
    return 0;
}
