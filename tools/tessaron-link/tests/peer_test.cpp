// The command-line peer: how it prints what the emulator sends the tool, the
// key packet it sends, and the program itself: help, wrong use, listen with
// the other commands against it, a window of another class, output that
// cannot be written (a full device, a reader that has gone) and a link
// folder that is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "PacketText.h"
#include "TestDevices.h"
#include "toollink/PacketChecksum.h"
#include "platform/link/Link.h"
#include "platform/link/tests/LinkTestPeer.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The checksum characters of count bytes.
std::string ToolChecksum(const uint8_t* bytes, size_t count) {
    uint8_t sum[2];
    toollink::AppendToolChecksum(bytes, count, sum);
    return std::string(sum, sum + 2);
}

// A packet of type with body and its checksum.
std::vector<uint8_t> Packet(uint8_t type, const std::string& body) {
    std::vector<uint8_t> p{type};
    p.insert(p.end(), body.begin(), body.end());
    const std::string sum = ToolChecksum(p.data() + 1, p.size() - 1);
    p.insert(p.end(), sum.begin(), sum.end());
    return p;
}

TEST(PeerText, KeyPacket) {
    EXPECT_EQ(peer::KeyPacket('3', '5'), Bytes("\x02" "3598"));
    EXPECT_EQ(peer::KeyPacket('8', '8'), Bytes("\x02" "8890"));
}

TEST(PeerText, CopyDataIsDecoded) {
    struct Case {
        uint32_t code;
        std::vector<uint8_t> bytes;
        std::string line;
    };
    std::vector<uint8_t> badKey = Bytes("\x02" "3599");
    std::vector<uint8_t> screen = Packet(0x0D, "00DB02" + std::string(3504, '\0'));
    const std::vector<Case> cases = {
        {3, {0xFF}, "copy-data 3 (1 byte): power off (type 0xFF)"},
        {3, Bytes("\x02" "3598"), "copy-data 3 (5 bytes): key (type 0x02), KI 3, KO 5, checksum 98 ok"},
        {3, badKey, "copy-data 3 (5 bytes): key (type 0x02), KI 3, KO 5, checksum \"99\" bad (expected 98)"},
        {3, Packet(0x06, "78"), "copy-data 3 (5 bytes): play key (type 0x06), KI 7, KO 8, checksum 91 ok"},
        {3, Bytes("\x02" "35"), "copy-data 3 (3 bytes): key (type 0x02) of 3 bytes, not 5: 02 33 35"},
        {3, Packet(0x0A, "0005R1.5  "),
         "copy-data 3 (13 bytes): answer (type 0x0A), part-1 length \"0005\" = 5, mode \"R\", text \"1.5  \", "
         "checksum " + ToolChecksum(Packet(0x0A, "0005R1.5  ").data() + 1, 10) + " ok"},
        {3, Packet(0x0C, "0003ABC"),
         "copy-data 3 (10 bytes): data block (type 0x0C), N \"0003\" = 3, 3 bytes: 41 42 43, checksum " +
             ToolChecksum(Bytes("0003ABC").data(), 7) + " ok"},
        {3, Packet(0x0C, "0000"),
         "copy-data 3 (7 bytes): data block (type 0x0C), N \"0000\" = 0, 0 bytes, checksum 40 ok"},
        {3, Packet(0x0C, "0009AB"),
         "copy-data 3 (9 bytes): data block (type 0x0C), N \"0009\" = 9, 2 bytes (N does not match): 41 42, checksum " +
             ToolChecksum(Bytes("0009AB").data(), 6) + " ok"},
        {3, screen,
         "copy-data 3 (3513 bytes): screen (type 0x0D), n \"00DB0\" = 3504, format \"2\", 3504 bytes of picture, "
         "checksum " + ToolChecksum(screen.data() + 1, screen.size() - 3) + " ok"},
        {3, {0x33, 0x01}, "copy-data 3 (2 bytes): unknown packet (type 0x33), 2 bytes: 33 01"},
        {3, {}, "copy-data 3 (0 bytes): empty packet"},
        {7, {}, "copy-data 7 (0 bytes): ping"},
        {8, Bytes("\x02" "3598"), "copy-data 8 (5 bytes): key packet: key (type 0x02), KI 3, KO 5, checksum 98 ok"},
        {42, {1, 2, 0xAB}, "copy-data 42 (3 bytes): 01 02 AB"},
        // A peer's key bytes that a terminal would act on (ESC c resets it,
        // 0x9B is the 8-bit CSI) are printed escaped, as every other byte.
        {3, Bytes("\x02\x1B" "c00"),
         "copy-data 3 (5 bytes): key (type 0x02), KI \\x1B, KO c, checksum \"00\" bad (expected 82)"},
        {8, {0x02, 0x9B, '2', '0', '0'},
         "copy-data 8 (5 bytes): key packet: key (type 0x02), KI \\x9B, KO 2, checksum \"00\" bad (expected 33)"},
        {3, Bytes("\x06\\\"00"),
         "copy-data 3 (5 bytes): play key (type 0x06), KI \\x5C, KO \\x22, checksum \"00\" bad (expected 82)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(peer::DescribeCopyData(c.code, c.bytes), c.line);
}

// --- The program ---------------------------------------------------------

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs the peer with args (a shell command line) and the link folder; out
// gets what redirect sends to the pipe (both outputs, by default).
Outcome RunPeer(const std::string& folder, const std::string& args, const std::string& redirect = "2>&1") {
    // A peer that should have ended but waits on is stopped after 20 s.
    const std::string command =
        "timeout 20 " + std::string(TESSARON_LINK_EXE) + " --folder " + folder + " " + args + " " + redirect;
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PeerProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.runtime.empty()); }

    // Starts "listen" with args as a process of its own, its output going
    // to listen.txt, and waits until it lists itself.
    pid_t StartListener(const std::string& args, const std::string& folder = {}) {
        const std::string& in = folder.empty() ? m_folder : folder;
        const pid_t listener = fork();
        if (listener == 0) {
            const std::string command = std::string(TESSARON_LINK_EXE) + " --folder " + in + " listen " + args +
                                        " >" + ListenerOutput() + " 2>&1";
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        Outcome list;
        for (int i = 0; i < 200 && listener > 0; ++i) {
            list = RunPeer(in, "list");
            if (list.out.find("zidevuzururav") != std::string::npos)
                break;
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_NE(list.out.find("T6LinkPeer\ttessaron-link zidevuzururav"), std::string::npos) << list.out;
        return listener;
    }

    // Waits for the listener to end by itself and returns what it printed
    // after its first line ("listening as ...").
    std::string ListenerEnded(pid_t listener) {
        int status = 0;
        EXPECT_EQ(waitpid(listener, &status, 0), listener);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string printed;
        if (FILE* file = std::fopen(ListenerOutput().c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                printed.append(buffer, n);
            std::fclose(file);
        }
        EXPECT_EQ(printed.substr(0, 11), "listening a");
        const size_t end = printed.find('\n');
        EXPECT_NE(end, std::string::npos) << printed;
        return end == std::string::npos ? printed : printed.substr(end + 1);
    }

    std::string ListenerOutput() const { return m_runtime + "/listen.txt"; }

    linktest::TempRuntime m_temp;
    const std::string& m_runtime = m_temp.runtime;
    const std::string& m_folder = m_temp.folder;
};

TEST_F(PeerProgram, HelpAndWrongUse) {
    const Outcome help = RunPeer(m_folder, "--help");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"command ID", "key KI KO", "ping", "query", "listen", "u32 kind | u32 code | u32 size",
                             "i32 result", "zidevuzururav", "32839"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part;

    for (const char* args : {"", "bogus", "command", "command 70000", "command x", "key 1", "key 1 G", "key 12 1",
                             "ping 1", "--timeout 0 ping", "--frobnicate ping"})
        EXPECT_EQ(RunPeer(m_folder, args).status, 2) << args;

    ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    const Outcome none = RunPeer(m_folder, "ping");
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.out.find("no window of class T6EmuMain"), std::string::npos) << none.out;
}

TEST_F(PeerProgram, ListenPrintsWhatTheOtherCommandsSend) {
    // The listener runs until it has seen five frames.
    const pid_t listener = StartListener("--count 5 --answer 7");
    ASSERT_GT(listener, 0);
    const std::string to = "--to zidevuzururav ";
    EXPECT_EQ(RunPeer(m_folder, to + "key 3 5").out, "answer: 7\n");
    EXPECT_EQ(RunPeer(m_folder, to + "key --packet 8 8").out, "answer: 7\n");
    EXPECT_EQ(RunPeer(m_folder, to + "ping").out, "answer: 7\n");
    EXPECT_EQ(RunPeer(m_folder, to + "command 32839").out, "answer: 7\n");
    EXPECT_EQ(RunPeer(m_folder, to + "query").out, "display off: 7\n");
    EXPECT_EQ(ListenerEnded(listener),
              "copy-data 3 (5 bytes): key (type 0x02), KI 3, KO 5, checksum 98 ok\n"
              "copy-data 8 (5 bytes): key packet: key (type 0x02), KI 8, KO 8, checksum 90 ok\n"
              "copy-data 7 (0 bytes): ping\n"
              "command 32839\n"
              "query 2\n");
    // The listener took its endpoint along.
    EXPECT_EQ(RunPeer(m_folder, "list").out, "");
}

// Another program of the user may send any bytes: key packets whose index
// bytes a terminal would act on (ESC c resets it, 0x9B is the 8-bit CSI)
// are printed escaped.
TEST_F(PeerProgram, ListenPrintsAPeersKeyBytesEscaped) {
    const pid_t listener = StartListener("--count 3");
    ASSERT_GT(listener, 0);
    locallink::Link::Options options;
    options.folder = m_folder;
    locallink::Link link(options);
    const std::vector<std::vector<uint8_t>> packets = {
        {0x02, 0x1B, 'c', '8', '2'},
        {0x06, 0x9B, '2', '3', '3'},
        {0x02, 0x9B, 0x1B, 'x', 'y'},
    };
    for (const std::vector<uint8_t>& packet : packets) {
        const locallink::SendResult sent =
            link.SendToTitle("zidevuzururav", locallink::Frame{locallink::kKindCopyData, 3, packet});
        EXPECT_EQ(sent.status, locallink::SendStatus::Answered);
    }
    const std::string printed = ListenerEnded(listener);
    EXPECT_EQ(printed,
              "copy-data 3 (5 bytes): key (type 0x02), KI \\x1B, KO c, checksum 82 ok\n"
              "copy-data 3 (5 bytes): play key (type 0x06), KI \\x9B, KO 2, checksum 33 ok\n"
              "copy-data 3 (5 bytes): key (type 0x02), KI \\x9B, KO \\x1B, checksum \"xy\" bad (expected 4A)\n");
    for (const unsigned char c : printed)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " printed raw";
}

TEST_F(PeerProgram, ListPrintsControlCharactersOfTitlesEscaped) {
    // A window whose title would set the terminal's title, clear the screen
    // and ring the bell, and whose class holds a C1 control (CSI).
    locallink::Link::Options options;
    options.folder = m_folder;
    locallink::Link link(options);
    ASSERT_NE(link.Publish("Evil\xC2\x9B" "2J", "tool \x1b]0;owned\x07\x1b[2J zidevuzururav\tend",
                           [](const locallink::Frame&) { return 1; }),
              0u);
    const Outcome list = RunPeer(m_folder, "list");
    EXPECT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("\tEvil\\u009b2J\ttool \\x1b]0;owned\\x07\\x1b[2J zidevuzururav\\x09end\n"),
              std::string::npos)
        << list.out;
    EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.out.find('\x07'), std::string::npos);
    EXPECT_EQ(list.out.find("\xC2\x9B"), std::string::npos);
}

TEST_F(PeerProgram, ARefusedCommandEndsWithStatusOne) {
    // A window of the main window's class that refuses everything.
    std::atomic<bool> stop{false};
    std::promise<void> published;
    std::thread window([&] {
        locallink::Link::Options options;
        options.folder = m_folder;
        locallink::Link link(options);
        link.Publish("T6EmuMain", "qn-Tessaron Emulator", [](const locallink::Frame&) { return locallink::kRefused; });
        published.set_value();
        while (!stop.load())
            link.ServeFor(10);
    });
    published.get_future().wait();
    const Outcome refused = RunPeer(m_folder, "command 32839");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("command 32839 refused"), std::string::npos) << refused.out;
    stop.store(true);
    window.join();
}

// A window of the main window's class, served on a thread of its own, that
// answers every frame with answer.
class AnsweringWindow {
public:
    AnsweringWindow(const std::string& folder, int32_t answer) {
        std::promise<void> published;
        m_thread = std::thread([this, folder, answer, &published] {
            locallink::Link::Options options;
            options.folder = folder;
            locallink::Link link(options);
            link.Publish("T6EmuMain", "qn-Tessaron Emulator", [answer](const locallink::Frame&) { return answer; });
            published.set_value();
            while (!m_stop.load())
                link.ServeFor(10);
        });
        published.get_future().wait();
    }
    ~AnsweringWindow() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool Exists(const std::string& path) {
    struct stat st{};
    return lstat(path.c_str(), &st) == 0;
}

// Every request a window answers -1 was refused: status 1 and a line that
// says which, the answer printed as it came.
TEST_F(PeerProgram, EveryRequestAnsweredMinusOneEndsWithStatusOne) {
    const AnsweringWindow window(m_folder, locallink::kRefused);
    struct Case {
        std::string args;
        std::string printed;  // standard output
    };
    const std::vector<Case> cases = {
        {"ping", "answer: -1\n"},
        {"key 1 1", "answer: -1\n"},
        {"key --packet 8 8", "answer: -1\n"},
        {"command 32839", "answer: -1\n"},
        {"query", "display off: -1\n"},
    };
    const std::string errors = m_runtime + "/errors.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = RunPeer(m_folder, c.args, "2>" + errors);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.printed);
        std::string said;
        if (FILE* file = std::fopen(errors.c_str(), "r")) {
            char buffer[512];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
                said.append(buffer, n);
            std::fclose(file);
        }
        EXPECT_EQ(said, "tessaron-link: " + c.args + " refused\n");
    }
}

// A listener ended by SIGKILL leaves its socket, title and class behind.
// list shows only the windows that can be reached, and takes those files
// away as the program's next start would; a live window stays as it is.
TEST_F(PeerProgram, AWindowWhoseProcessWasKilledIsNotListed) {
    const AnsweringWindow live(m_folder, 1);
    // Nothing is allocated after the fork: the window's thread runs.
    const std::string output = ListenerOutput();
    const pid_t listener = fork();
    if (listener == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execl(TESSARON_LINK_EXE, TESSARON_LINK_EXE, "--folder", m_folder.c_str(), "listen", "--title", "gone",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(listener, 0);
    // Its line, once it is published: "<name>\tT6LinkPeer\tgone".
    std::string gone;
    for (int i = 0; i < 250 && gone.empty(); ++i) {
        const Outcome list = RunPeer(m_folder, "list", "2>/dev/null");
        const size_t at = list.out.find("\tT6LinkPeer\tgone\n");
        if (at == std::string::npos) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        const size_t line = list.out.rfind('\n', at);
        const size_t start = line == std::string::npos ? 0 : line + 1;
        gone = list.out.substr(start, at - start);
    }
    kill(listener, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(listener, &status, 0), listener);
    ASSERT_FALSE(gone.empty()) << "the listener was never listed";
    const std::string base = m_folder + "/" + gone;
    for (const char* suffix : {".sock", ".title", ".class"})
        ASSERT_TRUE(Exists(base + suffix)) << "left behind by the killed listener: " << gone << suffix;

    const Outcome list = RunPeer(m_folder, "list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out.find("gone"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("\tT6EmuMain\tqn-Tessaron Emulator\n"), std::string::npos) << list.out;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
    for (const char* suffix : {".sock", ".title", ".class"})
        EXPECT_FALSE(Exists(base + suffix)) << gone << suffix;
    // The live window keeps its files and answers.
    EXPECT_EQ(RunPeer(m_folder, "ping").out, "answer: 1\n");
    const Outcome none = RunPeer(m_folder, "--to gone ping");
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.out.find("no window whose title contains \"gone\""), std::string::npos) << none.out;
}

// Every command against output that cannot be written (a full device, with
// a window that answers) and against a link folder that is not there: the
// exit status, the line on standard error, and no folder made by any command
// but listen, which publishes a window.
TEST_F(PeerProgram, UnwrittenOutputAndAMissingFolderAreFailures) {
    const std::string fullDevice = test_devices::Node(test_devices::Device::Full, m_runtime + "/devices");
    if (fullDevice.empty())
        GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Full);
    ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    const AnsweringWindow window(m_folder, 1);
    const std::string missing = m_runtime + "/missing";
    const std::string full = "tessaron-link: cannot write to standard output: No space left on device";
    const std::string off = "tessaron-link: link off: the link folder " + missing + " does not exist";
    struct Case {
        std::string args;
        int fullStatus;
        std::string fullLine;  // standard error, whole
        int missingStatus;     // -1: listens (below)
        std::string missingLine;
    };
    const std::vector<Case> cases = {
        {"ping", 4, full, 3, off},
        {"list", 4, full, 3, off},
        {"key 1 1", 4, full, 3, off},
        {"key --packet 1 1", 4, full, 3, off},
        {"command 32839", 4, full, 3, off},
        {"query", 4, full, 3, off},
        {"--help", 4, full, 0, ""},
        {"listen", 4, full + "; listen ends before it answers any frame", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Standard error alone comes through the pipe.
        const Outcome unwritten = RunPeer(m_folder, c.args, "2>&1 >" + fullDevice);
        EXPECT_EQ(unwritten.status, c.fullStatus);
        EXPECT_EQ(unwritten.out, c.fullLine + "\n");

        if (c.missingStatus >= 0) {
            const Outcome none = RunPeer(missing, c.args);
            EXPECT_EQ(none.status, c.missingStatus);
            if (c.missingLine.empty()) {
                EXPECT_EQ(none.out.find("tessaron-link:"), std::string::npos) << none.out;
            } else {
                // One line: the reason, then what it means.
                EXPECT_EQ(none.out.substr(0, none.out.find(';')), c.missingLine) << none.out;
                EXPECT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 1) << none.out;
            }
            EXPECT_FALSE(Exists(missing));
        } else {
            // listen makes the folder, the user's own, and publishes in it.
            const pid_t listener = StartListener("--count 1", missing);
            ASSERT_GT(listener, 0);
            EXPECT_EQ(RunPeer(missing, "--to zidevuzururav ping").out, "answer: 1\n");
            EXPECT_EQ(ListenerEnded(listener), "copy-data 7 (0 bytes): ping\n");
            struct stat st{};
            ASSERT_EQ(lstat(missing.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
    // Only the answering window is left in the folder: the listener that
    // could not write took its endpoint along.
    const Outcome list = RunPeer(m_folder, "list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 1) << list.out;
}

// Output longer than the stream's buffer is written while it is printed:
// the reason of a write that failed then is the one given, not a flush's
// that has none (the help, and a list of windows with long titles).
TEST_F(PeerProgram, LongOutputThatCannotBeWrittenSaysWhy) {
    const std::string fullDevice = test_devices::Node(test_devices::Device::Full, m_runtime + "/devices");
    if (fullDevice.empty())
        GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Full);
    locallink::Link::Options options;
    options.folder = m_folder;
    locallink::Link link(options);
    for (char c : std::string("abcdefgh"))
        ASSERT_NE(link.Publish("T6LinkPeer", std::string(1000, c), [](const locallink::Frame&) { return 1; }), 0u);
    for (const char* args : {"--help", "list"}) {
        SCOPED_TRACE(args);
        const Outcome run = RunPeer(m_folder, args, "2>&1 >" + fullDevice);
        EXPECT_EQ(run.status, 4);
        EXPECT_EQ(run.out, "tessaron-link: cannot write to standard output: No space left on device\n");
    }
}

// What a peer wrote to the pipe fd (a standard error), up to its end.
std::string ReadAllAndClose(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// A disk that fills up while listen runs (a file size limit just above its
// first line): the frame whose line cannot be written is answered -1, not
// taken, and listen ends saying why.
TEST_F(PeerProgram, ListenRefusesAFrameItCannotRecord) {
    ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    // "listening as <7-digit pid>-<6-digit sequence> "<title>" in <folder>"
    const size_t firstLine =
        std::string("listening as 0000000-000000 \"tessaron-link zidevuzururav\" in \n").size() + m_folder.size();
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const std::string output = ListenerOutput();
    const pid_t listener = fork();
    if (listener == 0) {
        const rlimit limit{firstLine + 8, firstLine + 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(errors[1], 2);
        close(errors[0]);
        execl(TESSARON_LINK_EXE, TESSARON_LINK_EXE, "--folder", m_folder.c_str(), "listen",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(errors[1]);
    ASSERT_GT(listener, 0);

    locallink::Link::Options options;
    options.folder = m_folder;
    locallink::Link link(options);
    for (int i = 0; i < 200 && link.List().empty(); ++i)
        std::this_thread::sleep_for(20ms);
    const locallink::SendResult ping =
        link.SendToTitle("zidevuzururav", locallink::Frame{locallink::kKindCopyData, 7, {}});
    EXPECT_EQ(ping.status, locallink::SendStatus::Answered);
    EXPECT_EQ(ping.answer, locallink::kRefused);
    // A listener that took the frame would listen on.
    if (ping.answer != locallink::kRefused)
        kill(listener, SIGTERM);

    int status = 0;
    ASSERT_EQ(waitpid(listener, &status, 0), listener);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(ReadAllAndClose(errors[0]),
              "tessaron-link: cannot write to standard output: File too large; the frame is answered -1 and listen "
              "ends\n");
    EXPECT_TRUE(link.List().empty());
}

// A peer whose standard output is a pipe whose reader has gone (a pipe into
// head that has what it wanted), started as a shell starts a program: with
// SIGPIPE at its default. Every command fails its write with status 4 and
// its line instead of dying by the signal; listen, whose reader leaves after
// its first line, answers the next frame -1, takes its window out of the
// link folder and ends.
TEST_F(PeerProgram, AReaderThatHasGoneIsAFailedWrite) {
    ASSERT_EQ(mkdir(m_folder.c_str(), 0700), 0);
    const AnsweringWindow window(m_folder, 1);
    const std::string broken = "tessaron-link: cannot write to standard output: Broken pipe";
    struct Case {
        std::vector<std::string> args;
        std::string line;  // standard error, whole
    };
    const std::vector<Case> cases = {
        {{"--help"}, broken},
        {{"ping"}, broken},
        {{"list"}, broken},
        {{"query"}, broken},
        {{"key", "1", "1"}, broken},
        {{"command", "32839"}, broken},
        {{"listen"}, broken + "; the frame is answered -1 and listen ends"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const bool listens = c.args[0] == "listen";
        int out[2], errors[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
        std::vector<std::string> words = {TESSARON_LINK_EXE, "--folder", m_folder};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t peer = fork();
        if (peer == 0) {
            signal(SIGPIPE, SIG_DFL);
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
            dup2(out[1], 1);
            dup2(errors[1], 2);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_GT(peer, 0);
        close(out[1]);
        close(errors[1]);

        // listen's reader takes its first line ("listening as NAME ...").
        std::string first;
        char byte = 0;
        while (listens && read(out[0], &byte, 1) == 1 && byte != '\n')
            first += byte;
        close(out[0]);
        std::string name;
        if (listens) {
            ASSERT_EQ(first.substr(0, 13), "listening as ") << first;
            name = first.substr(13, first.find(' ', 13) - 13);
            locallink::Link::Options options;
            options.folder = m_folder;
            locallink::Link link(options);
            const locallink::SendResult ping =
                link.SendToTitle("zidevuzururav", locallink::Frame{locallink::kKindCopyData, 7, {}});
            EXPECT_EQ(ping.status, locallink::SendStatus::Answered) << locallink::Describe(ping.status);
            EXPECT_EQ(ping.answer, locallink::kRefused);
        }

        // A peer that waits on is stopped after 20 s.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 2000 && ended == 0; ++i) {
            ended = waitpid(peer, &status, WNOHANG);
            if (ended == 0)
                std::this_thread::sleep_for(10ms);
        }
        if (ended == 0) {
            kill(peer, SIGKILL);
            waitpid(peer, &status, 0);
        }
        const std::string said = ReadAllAndClose(errors[0]);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 4);
        EXPECT_EQ(said, c.line + "\n");
        if (listens) {
            // The listener's window is gone from the folder, not merely
            // left for the next listener to clean up.
            for (const char* suffix : {".sock", ".title", ".class"})
                EXPECT_FALSE(Exists(m_folder + "/" + name + suffix)) << name << suffix;
            const Outcome list = RunPeer(m_folder, "list");
            EXPECT_EQ(list.out.find("zidevuzururav"), std::string::npos) << list.out;
        }
    }
}

}  // namespace
