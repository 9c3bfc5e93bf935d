/*
 * Encodes frames and answers as little-endian words, and decodes frames read from a socket in
 * pieces. A frame is a header holding kind, code and data size at offsets 0, 4 and 8, followed by
 * the data. An answer is one 32-bit result. FrameReader is fed in a loop: Space gives a writable
 * span, the caller reads into it and passes the count to Commit, and once Commit reports Complete,
 * Take hands the frame out. The announced size is checked against the cap as soon as the header is
 * whole, before any data buffer grows.
 */
#include "LinkFrame.h"

#include <algorithm>
#include <utility>

namespace locallink {

namespace {

// Lowest byte first whatever the host order, e.g. 0x01020304 is written 04 03 02 01.
void PutU32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* in) {
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Frame& frame) {
    std::vector<uint8_t> out(kHeaderSize + frame.data.size());
    PutU32(&out[0], frame.kind);
    PutU32(&out[4], frame.code);
    PutU32(&out[8], static_cast<uint32_t>(frame.data.size()));
    std::copy(frame.data.begin(), frame.data.end(), out.begin() + kHeaderSize);
    return out;
}

std::array<uint8_t, kAnswerSize> EncodeAnswer(int32_t result) {
    std::array<uint8_t, kAnswerSize> out{};
    // A negative result keeps its two's-complement bits, so -1 goes out as FF FF FF FF and
    // DecodeAnswer turns it back into -1.
    PutU32(out.data(), static_cast<uint32_t>(result));
    return out;
}

int32_t DecodeAnswer(std::span<const uint8_t, kAnswerSize> bytes) {
    return static_cast<int32_t>(GetU32(bytes.data()));
}

std::span<uint8_t> FrameReader::Space() {
    if (m_state != State::NeedMore)
        return {};
    // Until the header is whole the span is only the rest of m_header, so one Commit never covers
    // both header and data bytes.
    if (m_got < kHeaderSize)
        return std::span<uint8_t>(m_header).subspan(m_got);
    std::vector<uint8_t>& data = m_frame.data;
    const size_t have = m_got - kHeaderSize;
    // Example: 64 bytes held and 100 announced gives want = min(100, 64 + max(kFirstChunk, 64)) =
    // 100.
    if (have == data.size()) {
        // Full: grow by a chunk, or double, but never past the announced
        // size; the capacity is set exactly so the vector adds no slack.
        const size_t want = std::min<size_t>(m_size, have + std::max(kFirstChunk, have));
        data.reserve(want);
        data.resize(want);
    }
    return std::span<uint8_t>(data).subspan(have);
}

FrameReader::State FrameReader::Commit(size_t n) {
    if (m_state != State::NeedMore)
        return m_state;
    const bool hadHeader = m_got >= kHeaderSize;
    m_got += n;
    // The header is decoded once, on the Commit that first reaches its full size.
    if (!hadHeader && m_got >= kHeaderSize) {
        m_frame.kind = GetU32(&m_header[0]);
        m_frame.code = GetU32(&m_header[4]);
        m_size = GetU32(&m_header[8]);
        // TooLarge is final: Space then returns an empty span and Commit returns this state
        // unchanged.
        if (m_size > m_maxData) {
            m_state = State::TooLarge;
            return m_state;
        }
        // The data buffer grows in Space() as the data arrives.
        m_frame.data.clear();
    }
    // A frame announcing no data becomes Complete on the very Commit that finishes its header.
    if (m_got >= kHeaderSize && m_got == kHeaderSize + m_size) {
        m_frame.data.resize(m_size);
        m_state = State::Complete;
    }
    return m_state;
}

// The reader keeps the Complete state after this, so it does not start a second frame.
Frame FrameReader::Take() {
    return std::exchange(m_frame, Frame{});
}

}  // namespace locallink
