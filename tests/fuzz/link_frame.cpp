// The local link's frame reader on any bytes a peer may send. Fed in pieces
// of any size, the reader completes exactly the frame the bytes announce (its
// encoding is the bytes' start), refuses one above its cap before reading its
// data, and otherwise waits for more. The same bytes sent to a published
// endpoint over its socket reach the handler as that frame, whose answer
// comes back, or are dropped without an answer. Titles: whatever bytes a
// window's title holds, the title a peer lists is UTF-8 of at most 1,024
// characters, and a title that is already so comes back unchanged.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "platform/link/Link.h"

namespace {

using locallink::Frame;
using locallink::FrameReader;

constexpr size_t kLinkCap = 4096;

uint32_t U32At(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
}

// What the bytes announce for a reader with this cap: nullopt while they hold
// no complete header or frame, or a frame above the cap (tooLarge set).
std::optional<Frame> Announced(std::string_view bytes, size_t cap, bool* tooLarge) {
    *tooLarge = false;
    if (bytes.size() < locallink::kHeaderSize) return std::nullopt;
    const uint32_t size = U32At(bytes, 8);
    if (size > cap) {
        *tooLarge = true;
        return std::nullopt;
    }
    if (bytes.size() - locallink::kHeaderSize < size) return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data()) + locallink::kHeaderSize;
    return Frame{U32At(bytes, 0), U32At(bytes, 4), std::vector<uint8_t>(data, data + size)};
}

void CheckReader(std::string_view bytes, size_t cap, uint32_t pieces) {
    FrameReader reader(cap);
    size_t fed = 0;
    while (fed < bytes.size() && reader.GetState() == FrameReader::State::NeedMore) {
        const std::span<uint8_t> space = reader.Space();
        FUZZ_CHECK(!space.empty(), "a reader that needs more offers no space");
        size_t n = 1 + (pieces & 0xFF) % 64;
        pieces = pieces * 1103515245u + 12345u;
        n = std::min({n, space.size(), bytes.size() - fed});
        std::memcpy(space.data(), bytes.data() + fed, n);
        fed += n;
        reader.Commit(n);
        const size_t data = fed > locallink::kHeaderSize ? fed - locallink::kHeaderSize : 0;
        FUZZ_CHECK(reader.Reserved() <= std::max(FrameReader::kFirstChunk, 2 * data),
                   "the buffer holds more than the data that arrived calls for");
    }
    bool tooLarge = false;
    const std::optional<Frame> want = Announced(bytes, cap, &tooLarge);
    if (tooLarge) {
        FUZZ_CHECK(reader.GetState() == FrameReader::State::TooLarge, "a frame above the cap is not refused");
        FUZZ_CHECK(fed == locallink::kHeaderSize, "data of a frame above the cap was read");
        FUZZ_CHECK(reader.Space().empty(), "a refused frame offers space");
    } else if (want) {
        FUZZ_CHECK(reader.GetState() == FrameReader::State::Complete, "a whole frame is not complete");
        FUZZ_CHECK(fed == locallink::kHeaderSize + want->data.size(), "the reader read past its frame");
        const Frame got = reader.Take();
        FUZZ_CHECK(got == *want, "the frame differs from the bytes");
        const std::vector<uint8_t> encoded = locallink::EncodeFrame(got);
        FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) ==
                       bytes.substr(0, encoded.size()),
                   "the frame does not encode to the bytes it came from");
    } else {
        FUZZ_CHECK(reader.GetState() == FrameReader::State::NeedMore, "a partial frame is not waiting");
    }
}

// One Link with one published endpoint for the whole run; the descriptors it
// watches are served by hand.
class Server : public locallink::Watcher {
public:
    Server() {
        locallink::Link::Options options;
        options.folder = fuzz::ScratchFolder() + "/link";
        options.maxData = kLinkCap;
        options.readDeadline = std::chrono::minutes(10);
        options.log = [](const std::string&) {};
        m_link.emplace(options);
        m_link->SetWatcher(this);
        m_id = m_link->Publish("FuzzWindow", "fuzz window", [this](const Frame& frame) {
            m_frames.push_back(frame);
            return static_cast<int32_t>(frame.kind ^ (frame.code << 3) ^ uint32_t(frame.data.size()));
        });
        FUZZ_CHECK(m_id != 0, "cannot publish an endpoint in " + options.folder);
        m_socket = options.folder + "/" + m_link->NameOf(m_id) + ".sock";
    }

    ~Server() override { m_link.reset(); }  // it unwatches its descriptors as it goes

    void Watch(int fd) override { m_fds.insert(fd); }
    void Unwatch(int fd) override { m_fds.erase(fd); }

    // Sends bytes over a connection of their own; the answer, or nullopt
    // when the connection closed without one.
    std::optional<int32_t> Deliver(std::string_view bytes, std::vector<Frame>& frames) {
        m_frames.clear();
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_socket.c_str(), sizeof address.sun_path - 1);
        FUZZ_CHECK(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "connect");
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += size_t(n);
            else Serve();  // the socket buffer is full: let the server read
            if (n <= 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
        }
        shutdown(fd, SHUT_WR);
        std::string answer;
        for (int round = 0; round < 100; ++round) {
            Serve();
            char buffer[16];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) answer.append(buffer, size_t(n));
            if (n == 0) break;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, round < 10 ? 0 : 10);
        }
        close(fd);
        frames = m_frames;
        FUZZ_CHECK(answer.empty() || answer.size() == locallink::kAnswerSize,
                   "an answer of " + std::to_string(answer.size()) + " bytes");
        if (answer.empty()) return std::nullopt;
        return static_cast<int32_t>(U32At(answer, 0));
    }

    locallink::Link& Link() { return *m_link; }
    locallink::EndpointId Id() const { return m_id; }

private:
    void Serve() {
        const std::set<int> fds = m_fds;
        for (int fd : fds) m_link->OnReadable(fd);
    }

    std::optional<locallink::Link> m_link;
    locallink::EndpointId m_id = 0;
    std::string m_socket;
    std::set<int> m_fds;
    std::vector<Frame> m_frames;
};

bool IsUtf8(std::string_view s, size_t* chars) {
    *chars = 0;
    for (size_t i = 0; i < s.size(); ++(*chars)) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t v = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            v = (v << 6) | (b & 0x3F);
        }
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (v < kSmallest[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

void CheckTitle(Server& server, std::string_view title) {
    FUZZ_CHECK(server.Link().SetTitle(server.Id(), std::string(title)), "the title cannot be written");
    const std::string name = server.Link().NameOf(server.Id());
    for (const locallink::EndpointInfo& info : server.Link().List()) {
        if (info.name != name) continue;
        size_t chars = 0, given = 0;
        FUZZ_CHECK(IsUtf8(info.title, &chars), "a listed title is not UTF-8");
        FUZZ_CHECK(chars <= locallink::kMaxTitleChars, "a listed title of " + std::to_string(chars) + " characters");
        if (IsUtf8(title, &given) && given <= locallink::kMaxTitleChars)
            FUZZ_CHECK(info.title == title, "a clean title changed");
        return;
    }
    fuzz::Fail(__FILE__, __LINE__, "the endpoint is not listed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t mode = in.Byte();
    const uint32_t pieces = in.U32();
    const std::string_view bytes = in.Rest();

    static constexpr size_t kCaps[] = {0, 1, 16, kLinkCap};
    CheckReader(bytes, kCaps[mode & 3], pieces);

    static Server server;
    if (mode & 4) {
        CheckTitle(server, bytes);
        return 0;
    }
    std::vector<Frame> frames;
    const std::optional<int32_t> answer = server.Deliver(bytes, frames);
    bool tooLarge = false;
    const std::optional<Frame> want = Announced(bytes, kLinkCap, &tooLarge);
    if (want) {
        FUZZ_CHECK(frames.size() == 1 && frames[0] == *want, "the handler did not get the frame");
        FUZZ_CHECK(answer.has_value(), "a whole frame got no answer");
        FUZZ_CHECK(*answer == int32_t(want->kind ^ (want->code << 3) ^ uint32_t(want->data.size())),
                   "the answer is not the handler's");
    } else {
        FUZZ_CHECK(frames.empty(), "the handler got a frame from bytes that hold none");
        FUZZ_CHECK(!answer.has_value(), "bytes without a whole frame were answered");
    }
    return 0;
}
