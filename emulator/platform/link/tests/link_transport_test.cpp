// The local link's transport: the folder check, endpoints and their files,
// finding a window by title or class (first match, none, stale skipped, title
// changed), frames built by hand with the bounds a receiver keeps (cap, cut
// short, slow peer), the answer timeout, a peer that answers with a send of
// its own, and other users refused on both sides (as root: a forked process
// under another uid).
//
// Every test runs in a temporary runtime folder of its own; peers are Link
// objects on threads of their own, as other processes would be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/link/Link.h"
#include "platform/link/LinkFolder.h"
#include "platform/link/tests/LinkTestPeer.h"

namespace {

using namespace std::chrono_literals;
using locallink::Frame;
using locallink::Link;
using locallink::SendStatus;
using linktest::FrameLog;
using linktest::LogSink;
using linktest::Peer;

// Each test gets a runtime folder of its own. Options points a Link at the link folder inside it
// and sends its log to m_log, where the tests look for the phrases they expect.
class LinkTest : public ::testing::Test {
protected:
    // TempRuntime leaves runtime empty when mkdtemp fails; without a real folder no test here can
    // run.
    void SetUp() override { ASSERT_FALSE(m_temp.runtime.empty()); }

    Link::Options Options() {
        Link::Options o;
        o.folder = m_folder;
        o.log = m_log.Sink();
        return o;
    }

    linktest::TempRuntime m_temp;
    // These references bind to members of m_temp, which is declared above them and so is already
    // constructed.
    const std::string& m_runtime = m_temp.runtime;
    const std::string& m_folder = m_temp.folder;
    LogSink m_log;
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- Frames built by hand, not with the link's own encoder ---------------

std::vector<uint8_t> HandFrame(uint32_t kind, uint32_t code, const std::string& data, int64_t announced = -1) {
    // When announced is given, it replaces only the header's size field, so a header can claim
    // more bytes than follow. HandFrame(1, 3, "?35", 10) announces 10 and sends 3.
    const uint32_t size = announced < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(announced);
    std::vector<uint8_t> out;
    // Each field is written least significant byte first, the little-endian order of the frame,
    // without going through the link's encoder.
    for (uint32_t v : {kind, code, size})
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(v >> shift));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

int ConnectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A socket file that nobody listens on refuses the connect, and the caller gets -1.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void WriteAll(int fd, const std::vector<uint8_t>& bytes, size_t from = 0, size_t count = SIZE_MAX) {
    // count is clamped to what is left after from, so SIZE_MAX sends the rest. The assertion needs
    // a single send to take every byte.
    count = std::min(count, bytes.size() - from);
    ASSERT_EQ(::send(fd, bytes.data() + from, count, MSG_NOSIGNAL), static_cast<ssize_t>(count));
}

// What came back: the answer, or "closed" when the peer closed without one.
std::string ReadAnswer(int fd, int timeoutMs = 3000) {
    uint8_t bytes[4];
    size_t got = 0;
    while (got < 4) {
        pollfd p{fd, POLLIN, 0};
        // Either a timeout or a poll error: the peer neither answered nor closed within timeoutMs.
        if (poll(&p, 1, timeoutMs) <= 0)
            return "nothing";
        const ssize_t n = recv(fd, bytes + got, 4 - got, 0);
        // A return of 0 is end of stream: the receiver closed without answering, which is how a
        // dropped frame shows here.
        if (n <= 0)
            return "closed";
        got += static_cast<size_t>(n);
    }
    // Rebuilds the little-endian i32; the bytes FF FF FF FF give -1.
    const int32_t value = static_cast<int32_t>(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) |
                                               (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24));
    return std::to_string(value);
}

// --- The folder ----------------------------------------------------------

TEST_F(LinkTest, FolderIsCreatedPrivateAndRefusedOtherwise) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> prepare;
        uid_t owner;
        bool ok;
        const char* reason;
    };
    // owner is passed in, so me + 1 makes a folder the test owns look like another user's.
    const uid_t me = geteuid();
    const std::vector<Case> cases = {
        {"missing: created 0700", [](const std::string&) {}, me, true, ""},
        {"existing 0700", [](const std::string& p) { mkdir(p.c_str(), 0700); }, me, true, ""},
        {"mode 0755", [](const std::string& p) { mkdir(p.c_str(), 0700); chmod(p.c_str(), 0755); }, me, false,
         "mode 0755"},
        {"mode 0710", [](const std::string& p) { mkdir(p.c_str(), 0700); chmod(p.c_str(), 0710); }, me, false,
         "mode 0710"},
        {"another owner", [](const std::string& p) { mkdir(p.c_str(), 0700); }, me + 1, false, "belongs to uid"},
        {"a link to a good folder",
         [](const std::string& p) {
             mkdir((p + "-real").c_str(), 0700);
             // The link points to a good 0700 folder, yet the expected reason is "not a
             // directory": the link itself is judged, not its target.
             symlink((p + "-real").c_str(), p.c_str());
         },
         me, false, "not a directory"},
        {"a file", [](const std::string& p) { std::ofstream(p) << "x"; }, me, false, "not a directory"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh path for each case keeps one case's folder away from the next.
        const std::string path = m_runtime + "/folder" + std::to_string(n++);
        c.prepare(path);
        std::string why;
        EXPECT_EQ(locallink::PrepareFolder(path, c.owner, &why), c.ok) << why;
        // find of an empty reason returns 0, so the cases that pass match any why.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        if (c.ok) {
            struct stat st{};
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            // The 07777 mask also keeps the setuid, setgid and sticky bits in the comparison, so
            // only exactly 0700 passes.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
    std::string why;
    // A relative path is refused as well.
    EXPECT_FALSE(locallink::PrepareFolder("relative/t6emu-link", me, &why));
}

TEST_F(LinkTest, DefaultFolderFollowsTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // getenv's pointer may not survive the setenv calls below, so its text is copied now and
    // restored at the end. When the variable was absent it stays unset, which also restores it.
    const std::string previous = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(locallink::DefaultFolder(), "/run/user/4242/t6emu-link");
    // A relative runtime folder is not used; the fallback is /tmp plus the effective uid, the same
    // as with no variable at all.
    setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(locallink::DefaultFolder(), "/tmp/t6emu-link-" + std::to_string(geteuid()));
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(locallink::DefaultFolder(), "/tmp/t6emu-link-" + std::to_string(geteuid()));
    if (saved)
        setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

TEST_F(LinkTest, AFolderOpenToOthersTurnsTheLinkOffLoggedOnce) {
    // mkdir's mode is filtered by the umask, so chmod is what makes sure the folder is 0755.
    mkdir(m_folder.c_str(), 0755);
    chmod(m_folder.c_str(), 0755);
    Link link(Options());
    EXPECT_FALSE(link.IsOn());
    EXPECT_EQ(link.Publish("T6EmuMain", "main", [](const Frame&) { return 0; }), 0u);
    EXPECT_EQ(link.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}}).status, SendStatus::Off);
    EXPECT_TRUE(link.List().empty());
    // A single line: the refused folder is reported once, and the refused Publish, send and
    // listing add no line of their own.
    EXPECT_EQ(m_log.Count(), 1u);
    EXPECT_TRUE(m_log.Contains("link off"));
}

// --- Endpoints -----------------------------------------------------------

TEST_F(LinkTest, PublishedFilesArePrivateAndFollowTheTitle) {
    Link link(Options());
    ASSERT_TRUE(link.IsOn());
    const locallink::EndpointId id = link.Publish("T6EmuMain", "qn-Tessaron Emulator", [](const Frame&) { return 0; });
    ASSERT_NE(id, 0u);
    const std::string base = m_folder + "/" + link.NameOf(id);
    struct stat st{};
    ASSERT_EQ(lstat((base + ".sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 077 covers the group and other bits; any one of them set fails the check.
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is the user's only";
    for (const char* suffix : {".title", ".class"}) {
        ASSERT_EQ(lstat((base + suffix).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
    EXPECT_EQ(ReadFile(base + ".title"), "qn-Tessaron Emulator");
    EXPECT_EQ(ReadFile(base + ".class"), "T6EmuMain");

    // A new title replaces the old; a title is cut to 1,024 characters and
    // bytes that are not UTF-8 become '?'.
    ASSERT_TRUE(link.SetTitle(id, " [Play Mode]"));
    EXPECT_EQ(ReadFile(base + ".title"), " [Play Mode]");
    std::string longTitle;
    // That is 1,100 characters in 3,300 bytes. Cut to 1,024 characters, 3,072 bytes remain, so the
    // cut falls between characters, not inside one.
    for (int i = 0; i < 1100; ++i)
        longTitle += "\xE6\x97\xA5";  // three bytes each
    ASSERT_TRUE(link.SetTitle(id, longTitle));
    EXPECT_EQ(ReadFile(base + ".title").size(), 1024u * 3);
    // The byte 0xFF never occurs in UTF-8, so just that byte turns into '?'.
    ASSERT_TRUE(link.SetTitle(id, std::string("a\xFF" "b")));
    EXPECT_EQ(ReadFile(base + ".title"), "a?b");

    const std::vector<locallink::EndpointInfo> list = link.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].windowClass, "T6EmuMain");
    EXPECT_EQ(list[0].title, "a?b");

    // Unpublish must take away the socket and both text files.
    link.Unpublish(id);
    for (const char* suffix : {".sock", ".title", ".class"})
        EXPECT_NE(lstat((base + suffix).c_str(), &st), 0) << suffix;
}

TEST_F(LinkTest, ForeignOrOddTitleFilesArePassedOver) {
    Link link(Options());
    ASSERT_TRUE(link.IsOn());
    // Too large, not UTF-8, a link, a name of another form.
    std::ofstream(m_folder + "/0000001-000001.title") << std::string(5000, 'z');
    // 0xC3 must be followed by a byte from 0x80 to 0xBF; 0x28 is not one, so this title is not
    // UTF-8.
    std::ofstream(m_folder + "/0000001-000002.title") << "zidevuzururav \xC3\x28";
    std::ofstream(m_folder + "/other.txt") << "zidevuzururav";
    // A .title suffix is not enough: a name that is not of the digits-dash-digits form is ignored.
    std::ofstream(m_folder + "/x-1.title") << "zidevuzururav";
    std::ofstream(m_runtime + "/outside") << "zidevuzururav";
    // The target is a good file holding the phrase; the entry is passed over because it is itself
    // a link.
    symlink((m_runtime + "/outside").c_str(), (m_folder + "/0000001-000003.title").c_str());
    // No file at all: a folder, a FIFO that nobody writes to (read without
    // waiting), a link to nowhere.
    mkdir((m_folder + "/0000001-000004.title").c_str(), 0700);
    // A plain open of a FIFO with no writer would block; if the listing waited on it, List below
    // would never return.
    mkfifo((m_folder + "/0000001-000005.title").c_str(), 0600);
    symlink((m_runtime + "/nowhere").c_str(), (m_folder + "/0000001-000006.title").c_str());
    EXPECT_TRUE(link.List().empty());
    // NoTarget rather than Off: the link is on, but no entry that counts holds the phrase.
    EXPECT_EQ(link.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}}).status, SendStatus::NoTarget);
}

// --- Finding a window ----------------------------------------------------

TEST_F(LinkTest, FindsTheFirstMatchingTitleSkipsStaleOnesAndFollowsTitleChanges) {
    // A stale endpoint that sorts first: its files are there, nobody listens.
    {
        const std::string stale = m_folder + "/0000001-000001";
        // pid 1 is alive, so publishing does not clear this endpoint; the sends below have to skip
        // it on their own because its socket refuses the connect.
        mkdir(m_folder.c_str(), 0700);
        ASSERT_TRUE(linktest::MakeStaleSocket(stale + ".sock"));
        std::ofstream(stale + ".title") << "zidevuzururav (stale)";
        std::ofstream(stale + ".class") << "T6LinkPeer";
    }

    FrameLog seenA, seenB, seenC;
    // Each handler records its frames and answers with its own number, so the answer tells which
    // peer was reached.
    auto recording = [](FrameLog& log, int32_t answer) {
        return [&log, answer](Link&, const Frame& f) {
            log.Add(f);
            return answer;
        };
    };
    Peer a(Options(), "T6EmuMain", "qn-Tessaron Emulator", recording(seenA, 10));
    Peer b(Options(), "T6LinkPeer", "tool zidevuzururav one", recording(seenB, 20));
    Peer c(Options(), "T6LinkPeer", "tool zidevuzururav two", recording(seenC, 30));
    // The tests expect names to sort in the order the peers published, and "first match" is read
    // in that order.
    ASSERT_LT(a.Name(), b.Name());
    ASSERT_LT(b.Name(), c.Name());

    Link me(Options());
    const Frame packet{locallink::kKindCopyData, 3, {0x02, '3', '5', '9', '8'}};
    locallink::SendResult r = me.SendToTitle("zidevuzururav", packet);
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(r.answer, 20) << "the first live window whose title holds the phrase";
    // r.to names the endpoint that answered, the one published by b.
    EXPECT_EQ(r.to, b.Name());
    ASSERT_EQ(seenB.Frames().size(), 1u);
    EXPECT_EQ(seenB.Frames()[0], packet);

    EXPECT_EQ(me.SendToTitle("no such phrase", packet).status, SendStatus::NoTarget);
    // Only a publishes the class T6EmuMain, so its answer, 10, comes back.
    EXPECT_EQ(me.SendToClass("T6EmuMain", packet).answer, 10);

    // B's title changes: the phrase now finds C, the new title finds B.
    b.Run([](Link& link, locallink::EndpointId id) { link.SetTitle(id, "tool renamed"); });
    // Run returns only after SetTitle has run on b's thread, so b's title file is already new when
    // this send looks.
    EXPECT_EQ(me.SendToTitle("zidevuzururav", packet).answer, 30);
    EXPECT_EQ(me.SendToTitle("renamed", packet).answer, 20);
    // C goes away: nobody holds the phrase any more.
    c.Run([](Link& link, locallink::EndpointId id) { link.Unpublish(id); });
    EXPECT_EQ(me.SendToTitle("zidevuzururav", packet).status, SendStatus::NoTarget);
    // a was reached once by class and c once after the rename; the stale endpoint, refusing
    // connects, saw nothing.
    EXPECT_TRUE(seenA.Frames().size() == 1 && seenC.Frames().size() == 1);
}

TEST_F(LinkTest, PublishingClearsEndpointsOfEndedProcesses) {
    // pid 2^22 + 1 is above the kernel's largest pid: that process is gone.
    const std::string stale = m_folder + "/4194305-000001";
    // The folder is made by hand so the stale files exist before any Link.
    mkdir(m_folder.c_str(), 0700);
    std::ofstream(stale + ".title") << "zidevuzururav (stale)";
    ASSERT_TRUE(linktest::MakeStaleSocket(stale + ".sock"));

    Link link(Options());
    // The clearing is checked after Publish, not after the constructor.
    ASSERT_NE(link.Publish("T6EmuMain", "main", [](const Frame&) { return 0; }), 0u);
    struct stat st{};
    EXPECT_NE(lstat((stale + ".title").c_str(), &st), 0);
    EXPECT_NE(lstat((stale + ".sock").c_str(), &st), 0);
}

// What the clearing leaves: only an endpoint of a process that is gone,
// whose socket is the user's own and refuses a connect, is taken away.
TEST_F(LinkTest, ClearingTakesOnlyTheUsersOwnEndpointsThatNobodyListensOn) {
    ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    struct Case {
        const char* what;
        const char* name;  // pid 4194305 is above the kernel's largest pid; 1 is alive
        bool listening;
        bool anotherOwner;
        bool cleared;
    };
    std::vector<Case> cases = {
        {"process gone, nobody listens", "4194305-000001", false, false, true},
        {"process gone, its socket still listened on", "4194305-000002", true, false, false},
        {"process alive, nobody listens", "0000001-000003", false, false, false},
    };
    // Only root can give a file in the user's folder another owner.
    if (geteuid() == 0)
        cases.push_back({"process gone, nobody listens, another user's socket", "4194305-000004", false, true, false});
    // A child that has ended and is not collected yet: its process is still
    // there, but its socket is closed.
    const pid_t ended = fork();
    // The child exits at once; waitid with WNOWAIT below waits for that exit without reaping it,
    // so the pid still exists while nothing it owned is open.
    ASSERT_GE(ended, 0);
    if (ended == 0)
        _exit(0);
    char endedName[32];
    // The pid is padded to seven digits, the form of names such as 0000001-000003.
    std::snprintf(endedName, sizeof endedName, "%07d-000005", static_cast<int>(ended));
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT), 0);
    cases.push_back({"process ended, not yet collected, nobody listens", endedName, false, false, true});
    std::vector<int> listening;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = m_folder + "/" + c.name;
        std::ofstream(base + ".title") << c.what;
        std::ofstream(base + ".class") << "T6LinkPeer";
        if (!c.listening) {
            ASSERT_TRUE(linktest::MakeStaleSocket(base + ".sock"));
        } else {
            const int fd = linktest::MakeListeningSocket(base + ".sock");
            ASSERT_GE(fd, 0);
            listening.push_back(fd);
        }
        if (c.anotherOwner) {
            // lchown acts on the socket file itself; uid and gid 65534 are the same ones the
            // other-users test calls kNobody.
            ASSERT_EQ(lchown((base + ".sock").c_str(), 65534, 65534), 0);
        }
    }

    Link link(Options());
    ASSERT_NE(link.Publish("T6EmuMain", "main", [](const Frame&) { return 0; }), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* suffix : {".sock", ".title", ".class"}) {
            struct stat st{};
            // A file is missing exactly when the case expects clearing, and that holds for all
            // three suffixes.
            EXPECT_EQ(lstat((m_folder + "/" + c.name + suffix).c_str(), &st) != 0, c.cleared) << suffix;
        }
    }
    for (int fd : listening)
        close(fd);
    // Reaps the child that was left unreaped above.
    waitpid(ended, nullptr, 0);
}

// --- Frames and their bounds ---------------------------------------------

TEST_F(LinkTest, FramesBuiltByHandAreAnsweredAndBoundsHold) {
    Link::Options options = Options();
    // A cap of 64 keeps the cap cases small; the 300 ms deadline bounds how long a peer that
    // stopped sending is kept.
    options.maxData = 64;
    options.readDeadline = 300ms;
    FrameLog seen;
    Peer server(options, "T6EmuMain", "main", [&seen](Link&, const Frame& f) {
        seen.Add(f);
        // The answer encodes the frame: kind 1, code 3 and 3 bytes give 1000 + 30 + 3 = 1033; kind
        // 2, code 32839 and no data give 2000 + 328390 = 330390.
        return static_cast<int32_t>(f.kind * 1000 + f.code * 10 + f.data.size());
    });
    const std::string path = m_folder + "/" + server.Name() + ".sock";

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t sendFirst;  // bytes sent before a pause; the rest after it
        bool closeAfterFirst;
        std::string answer;
        std::vector<Frame> frames;
    };
    // "in pieces" splits after 7 bytes, inside the code field, and is answered 1000 + 80 + 5 =
    // 1085; "data at the cap" gives 1000 + 30 + 64 = 1094.
    const std::vector<Case> cases = {
        {"copy-data, whole", HandFrame(1, 3, "?35"), SIZE_MAX, false, "1033", {Frame{1, 3, {'?', '3', '5'}}}},
        {"command, no data", HandFrame(2, 32839, ""), SIZE_MAX, false, "330390", {Frame{2, 32839, {}}}},
        {"in pieces", HandFrame(1, 8, "\x02" "35xx"), 7, false, "1085", {Frame{1, 8, {2, '3', '5', 'x', 'x'}}}},
        {"data at the cap", HandFrame(1, 3, std::string(64, 'a')), SIZE_MAX, false, "1094",
         {Frame{1, 3, std::vector<uint8_t>(64, 'a')}}},
        {"data above the cap", HandFrame(1, 3, std::string(65, 'a')), SIZE_MAX, false, "closed", {}},
        {"a huge size in the header", HandFrame(1, 3, "", 0xFFFFFFFF), SIZE_MAX, false, "closed", {}},
        {"cut short", HandFrame(1, 3, "?35", 10), SIZE_MAX, true, "closed", {}},
        {"header cut short", HandFrame(1, 3, "?35"), 6, true, "closed", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = seen.Frames().size();
        const int fd = ConnectTo(path);
        ASSERT_GE(fd, 0);
        WriteAll(fd, c.bytes, 0, c.sendFirst);
        // The 50 ms pause makes the server see the frame in separate reads, or see the shutdown
        // after the first part.
        if (c.sendFirst < c.bytes.size()) {
            std::this_thread::sleep_for(50ms);
            if (c.closeAfterFirst)
                shutdown(fd, SHUT_WR);
            else
                WriteAll(fd, c.bytes, c.sendFirst);
        } else if (c.closeAfterFirst) {
            // Shutting down only the write side gives the server end of stream while the test can
            // still read whatever comes back.
            shutdown(fd, SHUT_WR);
        }
        // The 3000 ms wait outlasts the 300 ms read deadline, so a case that got neither an answer
        // nor a close shows as "nothing".
        EXPECT_EQ(ReadAnswer(fd), c.answer);
        close(fd);
        const std::vector<Frame> all = seen.Frames();
        // Only the frames this case added are compared; a refused or cut-short frame must add
        // none.
        EXPECT_EQ(std::vector<Frame>(all.begin() + before, all.end()), c.frames);
    }
    // 64 is options.maxData, reported in the line for a refused frame.
    EXPECT_TRUE(m_log.Contains("the cap is 64"));
    EXPECT_TRUE(m_log.Contains("cut short"));
}

TEST_F(LinkTest, ASlowPeerIsCutOffWithoutHoldingUpOthers) {
    Link::Options options = Options();
    options.readDeadline = 300ms;
    FrameLog seen;
    Peer server(options, "T6EmuMain", "main", [&seen](Link&, const Frame& f) {
        seen.Add(f);
        return 1;
    });
    const std::string path = m_folder + "/" + server.Name() + ".sock";

    // The slow peer sends half a header and stops.
    const int slow = ConnectTo(path);
    ASSERT_GE(slow, 0);
    // Six bytes hold the kind and half of the code; the header needs 12.
    WriteAll(slow, HandFrame(1, 3, "?35"), 0, 6);
    // Meanwhile another peer is answered at once.
    const auto start = std::chrono::steady_clock::now();
    const int quick = ConnectTo(path);
    WriteAll(quick, HandFrame(1, 7, ""));
    EXPECT_EQ(ReadAnswer(quick), "1");
    // The quick peer is answered well before the slow peer's 300 ms deadline, so a stalled reader
    // does not hold up serving.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);
    close(quick);
    // The slow one is closed unanswered once its deadline has passed.
    EXPECT_EQ(ReadAnswer(slow), "closed");
    // Checking 250 ms rather than the full 300 leaves room for timer slack.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
    close(slow);
    ASSERT_EQ(seen.Frames().size(), 1u);
    // Only the quick peer's frame, with code 7, the ping, reached the handler.
    EXPECT_EQ(seen.Frames()[0].code, 7u);
    EXPECT_TRUE(m_log.Contains("did not deliver its frame within 300 ms"));
}

TEST_F(LinkTest, ASendGivesUpAfterTheAnswerTimeout) {
    std::atomic<int> calls{0};
    Peer slowTool(Options(), "T6LinkPeer", "zidevuzururav", [&calls](Link&, const Frame&) {
        // Only the first call sleeps, for 800 ms, well past the 150 ms timeout; later calls answer
        // at once.
        if (calls.fetch_add(1) == 0)
            std::this_thread::sleep_for(800ms);
        return 1;
    });
    Link::Options options = Options();
    options.answerTimeout = 150ms;
    Link me(options);
    const auto start = std::chrono::steady_clock::now();
    const locallink::SendResult r = me.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, SendStatus::Timeout);
    EXPECT_GE(took, 150ms);
    // Under 700 ms: the send returned on its own timeout, not when the 800 ms handler finished.
    EXPECT_LT(took, 700ms);
    EXPECT_TRUE(m_log.Contains("no answer from"));
    EXPECT_TRUE(m_log.Contains("within 150 ms"));
    // The tool answers again once it is back.
    options.answerTimeout = 5000ms;
    // A 5 s timeout outlasts whatever is left of the first handler's sleep, so this send gets the
    // answer whether or not the peer is still busy.
    Link patient(options);
    EXPECT_EQ(patient.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}}).answer, 1);
}

TEST_F(LinkTest, APeerAnsweringWithASendOfItsOwnDoesNotDeadlock) {
    // The emulator sends a packet to the tool; the tool, before it answers,
    // sends a key back and waits for that answer.
    std::atomic<int32_t> keyAnswer{0};
    // Before it returns, the handler sends back to the emulator, which is still waiting inside
    // SendToTitle; the test expects that key to be served during that wait.
    Peer tool(Options(), "T6LinkPeer", "zidevuzururav tool", [&keyAnswer](Link& link, const Frame&) {
        const locallink::SendResult r = link.SendToClass("T6EmuMain", Frame{1, 3, {0x02, '1', '1', 'F', 'E'}});
        keyAnswer.store(r.Answered() ? r.answer : -100);
        return 1;
    });

    Link emulator(Options());
    FrameLog keys;
    // The emulator runs on the test's thread with no ServeFor loop, so the key can reach this
    // handler only while SendToTitle waits.
    emulator.Publish("T6EmuMain", "qn-Tessaron Emulator", [&keys](const Frame& f) {
        keys.Add(f);
        return 1;
    });
    const auto start = std::chrono::steady_clock::now();
    const locallink::SendResult r = emulator.SendToTitle("zidevuzururav", Frame{1, 3, {0xFF}});
    // 2 s bounds the whole nested exchange; a deadlock would show as a timeout well past it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(r.status, SendStatus::Answered);
    EXPECT_EQ(r.answer, 1);
    EXPECT_EQ(keyAnswer.load(), 1);
    ASSERT_EQ(keys.Frames().size(), 1u);
    EXPECT_EQ(keys.Frames()[0].data, (std::vector<uint8_t>{0x02, '1', '1', 'F', 'E'}));
}

// --- Other users ---------------------------------------------------------

TEST_F(LinkTest, OtherUsersAreRefusedOnBothSides) {
    // setuid and chown to another user need root.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process under another uid";
    constexpr uid_t kNobody = 65534;

    // A folder of another owner turns the link off.
    {
        const std::string foreign = m_runtime + "/foreign-folder";
        mkdir(foreign.c_str(), 0700);
        ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
        Link::Options o = Options();
        o.folder = foreign;
        // The temporary Link is gone at once; the reason it logged stays in m_log.
        EXPECT_FALSE(Link(o).IsOn());
        EXPECT_TRUE(m_log.Contains("belongs to uid 65534"));
    }

    // Server side: a process under another uid reaches the socket (the test
    // opens the folder for it) and is closed unread.
    Link server(Options());
    FrameLog seen;
    const locallink::EndpointId id = server.Publish("T6EmuMain", "main", [&seen](const Frame& f) {
        seen.Add(f);
        return 1;
    });
    ASSERT_NE(id, 0u);
    const std::string socketPath = m_folder + "/" + server.NameOf(id) + ".sock";
    // Everyone may now reach the socket, so what refuses the child has to be the server's own
    // check of the peer's uid.
    chmod(m_runtime.c_str(), 0755);
    chmod(m_folder.c_str(), 0755);
    chmod(socketPath.c_str(), 0777);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Groups, then gid, then uid: once setuid gives up root, the other two can no longer be
        // changed.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(10);
        const int fd = ConnectTo(socketPath);
        if (fd < 0)
            _exit(11);
        const std::vector<uint8_t> frame = HandFrame(1, 3, "?11");
        (void)::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        const std::string answer = ReadAnswer(fd);
        // Exit codes 10 to 12 are the ones the assertion message below explains.
        _exit(answer == "closed" ? 0 : 12);
    }
    int status = 0;
    // The server Link lives on this thread, so it is served in 10 ms steps until the child exits.
    while (waitpid(child, &status, WNOHANG) == 0)
        server.ServeFor(10);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no uid change, 11: no connection, 12: an answer came";
    EXPECT_TRUE(seen.Frames().empty());
    EXPECT_TRUE(m_log.Contains("from uid 65534 unread"));
    // The folder goes back to 0700; the foreign endpoint below lives outside it.
    chmod(m_folder.c_str(), 0700);

    // Client side: a window served by another uid is not sent to, whether
    // its socket file is foreign or, made to look the user's, its server.
    const std::string foreignDir = m_runtime + "/foreign-endpoint";
    mkdir(foreignDir.c_str(), 0755);
    ASSERT_EQ(chown(foreignDir.c_str(), kNobody, kNobody), 0);
    const std::string foreignSocket = foreignDir + "/0000002-000001.sock";
    // The child writes to the pipe once it listens, so the sends below never come before its bind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t foreignServer = fork();
    ASSERT_GE(foreignServer, 0);
    if (foreignServer == 0) {
        close(ready[0]);
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(10);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, foreignSocket.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)
            _exit(11);
        (void)!write(ready[1], "r", 1);
        // Answers whatever comes with 7.
        for (;;) {
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            const uint8_t seven[4] = {7, 0, 0, 0};
            (void)::send(c, seven, 4, MSG_NOSIGNAL);
            close(c);
        }
    }
    // The foreign server goes whatever the checks below find.
    struct Reaper {
        // The destructor kills and reaps the child even when an ASSERT below returns early.
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{foreignServer};
    close(ready[1]);
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]);
    Link client(Options());
    // The endpoint is built by hand, so Send aims straight at the foreign socket without a
    // listing.
    const locallink::EndpointInfo target{"0000002-000001", "zidevuzururav", "T6LinkPeer", foreignSocket};
    EXPECT_EQ(client.Send(target, Frame{1, 3, {0xFF}}).status, SendStatus::Refused) << "socket file of uid 65534";
    // Now the socket file belongs to uid 0, the test's own user, so only the server's uid still
    // differs.
    ASSERT_EQ(chown(foreignSocket.c_str(), 0, 0), 0);
    EXPECT_EQ(client.Send(target, Frame{1, 3, {0xFF}}).status, SendStatus::Refused) << "server under uid 65534";
    EXPECT_TRUE(m_log.Contains("its server runs under another user"));
}

}  // namespace
