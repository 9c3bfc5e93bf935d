// Frames of the local link: what one process hands another over a Unix
// socket in place of a window message.
//
// One connection carries one frame and its answer, as one synchronous message
// did. All numbers are little-endian:
//
//   frame:  u32 kind | u32 code | u32 size | size bytes of data
//   answer: i32 result
//
// - kind 1, copy-data: code is the copy-data code (3 a tool packet, 7 a ping,
//   8 a key packet), the data its bytes.
// - kind 2, command: code is a command id of the receiving window; no data.
//   The answer is 0 when the window takes the command (it runs later, as a
//   posted command) and -1 when it refuses it.
// - kind 3, query: code 2 asks for the display-off state (answer 0 or 1);
//   any other code answers 0. No query hands out an address.
//
// A receiver answers every complete frame; a frame larger than its cap, cut
// short or too slow to arrive is dropped without an answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace locallink {

enum FrameKind : uint32_t {
    kKindCopyData = 1,
    kKindCommand = 2,
    kKindQuery = 3,
};

// The query code of the display-off state.
inline constexpr uint32_t kQueryDisplayOff = 2;
// The answer of a refused frame.
inline constexpr int32_t kRefused = -1;

inline constexpr size_t kHeaderSize = 12;
inline constexpr size_t kAnswerSize = 4;
// The largest data a receiver reads unless told otherwise.
inline constexpr size_t kDefaultMaxData = size_t(1) << 20;

struct Frame {
    uint32_t kind = 0;
    uint32_t code = 0;
    std::vector<uint8_t> data;

    friend bool operator==(const Frame&, const Frame&) = default;
};

std::vector<uint8_t> EncodeFrame(const Frame& frame);
std::array<uint8_t, kAnswerSize> EncodeAnswer(int32_t result);
int32_t DecodeAnswer(std::span<const uint8_t, kAnswerSize> bytes);

// Reads one frame from bytes as they arrive, refusing one whose data is
// larger than the cap before any of that data is read. The data buffer grows
// with the bytes that arrive (a chunk ahead at a time, the step doubling), so
// a peer that announces a large frame and sends little holds little memory.
class FrameReader {
public:
    enum class State { NeedMore, Complete, TooLarge };

    explicit FrameReader(size_t maxData = kDefaultMaxData) : m_maxData(maxData) {}

    // Where the next bytes go; empty once complete or too large.
    std::span<uint8_t> Space();
    // n bytes were written into Space().
    State Commit(size_t n);
    State GetState() const { return m_state; }
    // The data size the header announced (valid once the header is in).
    uint32_t AnnouncedSize() const { return m_size; }
    // The complete frame (moved out).
    Frame Take();
    // Bytes of memory the data buffer holds now.
    size_t Reserved() const { return m_frame.data.capacity(); }

    // The first step of the data buffer.
    static constexpr size_t kFirstChunk = 4096;

private:
    size_t m_maxData;
    std::array<uint8_t, kHeaderSize> m_header{};
    size_t m_got = 0;
    uint32_t m_size = 0;
    Frame m_frame;
    State m_state = State::NeedMore;
};

}  // namespace locallink
