// What a peer of the same user can make the local link spend: lines of log
// (a flood of refused or cut-off connections is logged a few lines at a
// time, then counted at most once a second, on a clock the test turns by
// hand), memory (a frame's buffer grows with the data that arrives, not with
// the size its header announces) and the terminal the log or a listing is
// read on (control characters of titles are printed escaped).
//
// The Link under test runs on the test's thread; a watcher hands the test
// its descriptors, which the test serves by hand, so nothing here waits on
// time.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/link/Link.h"
#include "platform/link/LinkFrame.h"
#include "platform/link/LinkLog.h"
#include "platform/link/tests/LinkTestPeer.h"

namespace {

using namespace std::chrono_literals;
using locallink::ConnectionLog;
using locallink::Frame;
using locallink::FrameReader;
using locallink::Link;

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::vector<uint8_t> Header(uint32_t kind, uint32_t code, uint32_t size) {
    std::vector<uint8_t> out;
    for (uint32_t v : {kind, code, size})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    return out;
}

// Hands the test the descriptors the Link watches.
class FdWatcher : public locallink::Watcher {
public:
    void Watch(int fd) override { fds.insert(fd); }
    void Unwatch(int fd) override { fds.erase(fd); }
    std::set<int> fds;
};

// A Link on the test's thread with one endpoint, a clock turned by hand and
// its log lines stamped with that clock.
class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_temp.runtime.empty());
        Link::Options options;
        options.folder = m_temp.folder;
        options.readDeadline = 10min;  // never reached: the clock of the deadlines is not turned
        options.log = [this](const std::string& line) { m_lines.push_back({m_now, line}); };
        options.logClock = [this] { return m_now; };
        m_link.emplace(options);
        m_link->SetWatcher(&m_watcher);
        m_id = m_link->Publish("T6EmuMain", "main", [this](const Frame& f) {
            m_frames.push_back(f);
            return 1;
        });
        ASSERT_NE(m_id, 0u);
        m_socket = m_temp.folder + "/" + m_link->NameOf(m_id) + ".sock";
        m_listen = *m_watcher.fds.begin();
    }

    // Accepts what waits on the endpoint; the new descriptors.
    std::vector<int> Accept() {
        const std::set<int> before = m_watcher.fds;
        m_link->OnReadable(m_listen);
        std::vector<int> added;
        for (int fd : m_watcher.fds)
            if (!before.count(fd))
                added.push_back(fd);
        return added;
    }

    struct Line {
        ConnectionLog::Clock::time_point at;
        std::string text;
    };

    linktest::TempRuntime m_temp;
    ConnectionLog::Clock::time_point m_now{};
    std::vector<Line> m_lines;
    std::vector<Frame> m_frames;
    FdWatcher m_watcher;
    std::optional<Link> m_link;
    locallink::EndpointId m_id = 0;
    std::string m_socket;
    int m_listen = -1;
};

bool IsCountLine(const std::string& line) {
    return line.find("refused or cut off, not logged one by one") != std::string::npos;
}

// --- The log of refused and cut-off connections --------------------------

TEST_F(LimitsTest, AConnectFloodIsLoggedAFewLinesThenCountedOnceASecond) {
    // 1,000 peers connect and close at once, 10 ms apart: 10 s of flood.
    constexpr int kFlood = 1000;
    for (int i = 0; i < kFlood; ++i) {
        const int peer = ConnectTo(m_socket);
        ASSERT_GE(peer, 0);
        close(peer);
        const std::vector<int> accepted = Accept();
        ASSERT_EQ(accepted.size(), 1u);
        m_link->OnReadable(accepted[0]);  // reads the end: cut short
        m_now += 10ms;
    }
    EXPECT_TRUE(m_watcher.fds.size() == 1) << "every cut-short connection is closed";

    // The first five are logged as they are, then only counts.
    ASSERT_GE(m_lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_lines[i].text, "dropped a frame cut short");
    EXPECT_LE(m_lines.size(), 5u + 10u) << "at most one count a second";
    int counted = 0;
    for (size_t i = 5; i < m_lines.size(); ++i) {
        SCOPED_TRACE(m_lines[i].text);
        ASSERT_TRUE(IsCountLine(m_lines[i].text));
        counted += std::stoi(m_lines[i].text);
        if (i > 5) {
            EXPECT_GE(m_lines[i].at - m_lines[i - 1].at, 1s);
        }
    }

    // The rest is counted once its second is up, without another connection:
    // the event loop is woken for it.
    const int due = m_link->NextTimeoutMs();
    ASSERT_GE(due, 0) << "a count waits";
    EXPECT_LE(due, 1001);
    m_now += std::chrono::milliseconds(due);
    m_link->ExpireDeadlines();
    ASSERT_TRUE(IsCountLine(m_lines.back().text));
    counted += std::stoi(m_lines.back().text);
    EXPECT_EQ(counted + 5, kFlood) << "every connection is accounted for";
    EXPECT_EQ(m_link->NextTimeoutMs(), -1);

    // After a quiet second the next one is logged as it is again.
    m_now += 2s;
    const size_t before = m_lines.size();
    const int peer = ConnectTo(m_socket);
    close(peer);
    for (int fd : Accept())
        m_link->OnReadable(fd);
    ASSERT_EQ(m_lines.size(), before + 1);
    EXPECT_EQ(m_lines.back().text, "dropped a frame cut short");
}

TEST_F(LimitsTest, ACountStillWaitingIsWrittenWhenTheLinkGoes) {
    for (int i = 0; i < 7; ++i) {
        close(ConnectTo(m_socket));
        for (int fd : Accept())
            m_link->OnReadable(fd);
    }
    ASSERT_EQ(m_lines.size(), 5u);
    m_link.reset();
    ASSERT_EQ(m_lines.size(), 6u);
    EXPECT_EQ(m_lines.back().text, "2 more connections refused or cut off, not logged one by one");
}

// --- Memory of pending frames --------------------------------------------

TEST(FrameReaderGrowth, TheBufferFollowsTheDataNotTheAnnouncedSize) {
    constexpr uint32_t kSize = 1u << 20;
    std::vector<uint8_t> bytes = Header(1, 3, kSize);
    for (uint32_t i = 0; i < kSize; ++i)
        bytes.push_back(static_cast<uint8_t>(i * 7 + (i >> 9)));
    // Pieces of uneven sizes, as a socket hands them over.
    for (size_t piece : {size_t(1), size_t(3), size_t(1000), size_t(65536), size_t(300000)}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        size_t fed = 0;
        while (reader.GetState() == FrameReader::State::NeedMore) {
            const std::span<uint8_t> space = reader.Space();
            ASSERT_FALSE(space.empty());
            const size_t n = std::min({piece, space.size(), bytes.size() - fed});
            std::memcpy(space.data(), bytes.data() + fed, n);
            fed += n;
            reader.Commit(n);
            const size_t data = fed > locallink::kHeaderSize ? fed - locallink::kHeaderSize : 0;
            ASSERT_LE(reader.Reserved(), std::max(FrameReader::kFirstChunk, 2 * data))
                << "after " << fed << " bytes";
        }
        ASSERT_EQ(reader.GetState(), FrameReader::State::Complete);
        EXPECT_EQ(fed, bytes.size());
        const Frame frame = reader.Take();
        EXPECT_EQ(frame.data.size(), kSize);
        EXPECT_TRUE(std::equal(frame.data.begin(), frame.data.end(), bytes.begin() + locallink::kHeaderSize));
    }
    // A header that announces the cap and three bytes: one chunk, not 1 MiB.
    FrameReader reader;
    const std::vector<uint8_t> start = Header(1, 3, kSize);
    std::memcpy(reader.Space().data(), start.data(), start.size());
    reader.Commit(start.size());
    EXPECT_EQ(reader.Reserved(), 0u);
    std::memcpy(reader.Space().data(), "abc", 3);
    reader.Commit(3);
    EXPECT_EQ(reader.Reserved(), FrameReader::kFirstChunk);
}

TEST_F(LimitsTest, PendingFramesAnnouncingTheCapHoldLittleMemory) {
    // As many peers as may be pending each announce 1 MiB and send 3 bytes.
    constexpr int kPending = 64;
    std::vector<int> peers;
    for (int i = 0; i < kPending; ++i) {
        const int peer = ConnectTo(m_socket);
        ASSERT_GE(peer, 0);
        std::vector<uint8_t> bytes = Header(1, 3, locallink::kDefaultMaxData);
        bytes.insert(bytes.end(), {'a', 'b', 'c'});
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        peers.push_back(peer);
    }
    const std::vector<int> accepted = Accept();
    ASSERT_EQ(accepted.size(), static_cast<size_t>(kPending));
    for (int fd : accepted)
        m_link->OnReadable(fd);
    EXPECT_LE(m_link->PendingBytesReserved(), kPending * FrameReader::kFirstChunk)
        << "not 1 MiB each (" << kPending << " MiB)";
    EXPECT_GT(m_link->PendingBytesReserved(), 0u);

    // One of them sends the rest of its megabyte and is answered.
    std::vector<uint8_t> rest(locallink::kDefaultMaxData - 3, 'z');
    std::thread writer([&] { (void)::send(peers[0], rest.data(), rest.size(), MSG_NOSIGNAL); });
    for (int round = 0; round < 100000 && m_frames.empty(); ++round) {
        pollfd p{accepted[0], POLLIN, 0};
        poll(&p, 1, 100);
        m_link->OnReadable(accepted[0]);
    }
    writer.join();
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].data.size(), locallink::kDefaultMaxData);
    EXPECT_EQ(std::string(m_frames[0].data.begin(), m_frames[0].data.begin() + 4), "abcz");
    EXPECT_EQ(m_frames[0].data.back(), 'z');
    uint8_t answer[4] = {};
    EXPECT_EQ(recv(peers[0], answer, 4, MSG_WAITALL), 4);
    EXPECT_EQ(answer[0], 1);
    for (int peer : peers)
        close(peer);
}

// --- Control characters from peers --------------------------------------

TEST(EscapeControls, ControlCharactersArePrintedAsEscapes) {
    struct Case {
        std::string text;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"qn-Tessaron Emulator [Play Mode]", "qn-Tessaron Emulator [Play Mode]"},
        {"\x1b]0;owned\x07tool", "\\x1b]0;owned\\x07tool"},
        {"\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
        {"tab\tnew\nline\rback\b", "tab\\x09new\\x0aline\\x0dback\\x08"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"csi \xC2\x9B" "31m, nel \xC2\x85", "csi \\u009b31m, nel \\u0085"},
        {"nbsp\xC2\xA0 \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9", "nbsp\xC2\xA0 \xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9"},
        {"C:\\path\\x1b", "C:\\\\path\\\\x1b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(locallink::EscapeControls(c.text), c.printed) << c.printed;
}

TEST_F(LimitsTest, TheNoAnswerLogLinePrintsATitleEscaped) {
    // A window that takes the connection and never answers, with a title
    // that would set the terminal's title and ring its bell.
    const std::string base = m_temp.folder + "/0000001-000001";
    const int silent = linktest::MakeListeningSocket(base + ".sock");
    ASSERT_GE(silent, 0);
    std::ofstream(base + ".title") << "\x1b]0;owned\x07 zidevuzururav";
    std::ofstream(base + ".class") << "T6LinkPeer";

    Link::Options options;
    options.folder = m_temp.folder;
    options.answerTimeout = 50ms;
    std::vector<std::string> lines;
    options.log = [&lines](const std::string& line) { lines.push_back(line); };
    Link me(options);
    EXPECT_EQ(me.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}}).status, locallink::SendStatus::Timeout);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no answer from 0000001-000001 \"\\x1b]0;owned\\x07 zidevuzururav\""), std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find('\x1b'), std::string::npos);
    close(silent);
}

}  // namespace
