// tessaron-link: the command-line peer of the emulator's local link. It
// sends the emulator's main window a command, a key, a ping or a query, and
// it can stand in for the evaluation tool (listen). Run with --help.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PacketText.h"
#include "platform/AppMessages.h"
#include "platform/link/Link.h"
#include "platform/link/LinkFolder.h"
#include "platform/link/LinkLog.h"

namespace {

constexpr char kDefaultClass[] = "T6EmuMain";
constexpr char kDefaultListenTitle[] = "tessaron-link zidevuzururav";

// Exit codes.
constexpr int kExitOk = 0;
// Also returned for a request answered -1 and for any send status other than answered, no target
// or off.
constexpr int kExitNoAnswer = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoWindow = 3;
// Returned when standard output fails, even after a frame already went out and was answered.
constexpr int kExitNotWritten = 4;

const char kHelp[] =
    "Usage: tessaron-link [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "Talks to the emulator's main window over the local link, or stands in for\n"
    "the evaluation tool. Only processes of the same user take part.\n"
    "\n"
    "Commands:\n"
    "  command ID        Runs command ID (decimal) in the main window as if it\n"
    "                    were chosen from a menu; the window takes only the\n"
    "                    commands of its message map, among them 32781 and\n"
    "                    32785 key log window, 32794-32802 key log copy, select\n"
    "                    all, clear and font size, 32817 play mode, 32818 save\n"
    "                    mode, 32837 precision check, 32839 lock screen (again:\n"
    "                    unlock), 32840 log player.\n"
    "  key KI KO         Presses the key with the index digits KI and KO (1-8;\n"
    "                    \"key 1 1\" is the key 11) with a tool packet (copy-data\n"
    "                    code 3): type 0x02, the two digits, the checksum.\n"
    "  key --packet KI KO  The same as a key packet (copy-data code 8).\n"
    "  ping              Copy-data code 7; the main window answers 1.\n"
    "  query             Prints the display-off state (1 while the firmware is\n"
    "                    busy computing, else 0).\n"
    "  listen            Publishes a window titled \"tessaron-link zidevuzururav\"\n"
    "                    as the evaluation tool, prints every frame it receives\n"
    "                    (tool packets decoded: type, fields, checksum ok or\n"
    "                    bad) and answers each with 1. Ends on Ctrl+C. A frame\n"
    "                    whose line cannot be written is answered -1 (refused)\n"
    "                    and listen ends.\n"
    "  list              Lists the published windows: name, class, title; their\n"
    "                    control characters are printed escaped (ESC as \\x1b,\n"
    "                    U+009B as \\u009b, a backslash as \\\\). The files of a\n"
    "                    window whose process has gone (ended by a signal) and\n"
    "                    whose socket nobody listens on are removed first, as\n"
    "                    the program's start removes them: such a window is\n"
    "                    not listed.\n"
    "\n"
    "Options:\n"
    "  --folder DIR      The link folder (default $XDG_RUNTIME_DIR/t6emu-link,\n"
    "                    without a runtime folder /tmp/t6emu-link-UID).\n"
    "  --class NAME      Send to the first window of this class (default\n"
    "                    T6EmuMain, the emulator's main window).\n"
    "  --to TEXT         Send to the first window whose title contains TEXT.\n"
    "  --timeout MS      Wait this long for an answer (default 5000).\n"
    "  --title TEXT      listen: the title to publish.\n"
    "  --answer N        listen: the answer to every frame (default 1).\n"
    "  --count N         listen: end after N frames.\n"
    "  -h, --help        This text.\n"
    "\n"
    "Frames (all numbers little-endian; one frame and its answer per\n"
    "connection to a window's socket):\n"
    "  frame:  u32 kind | u32 code | u32 size | size bytes of data\n"
    "  answer: i32 result\n"
    "  kind 1, copy-data: code 3 tool packet, 7 ping, 8 key packet; the data are\n"
    "          its bytes. The main window answers 1 for code 3 (0 when shorter\n"
    "          than 3 bytes), 1 for code 7, 5 for a five-byte code 8 (else the\n"
    "          byte count). Index digits outside 1-8 press no key.\n"
    "  kind 2, command: code the command id, no data; answer 0 (taken, runs\n"
    "          next) or -1 (refused: not one of the window's commands, or one\n"
    "          it would not run when it comes, such as 32837 while a precision\n"
    "          check is under way or already on its way).\n"
    "  kind 3, query: code 2 the display-off state (0 or 1); other codes 0.\n"
    "  A window reads at most 1 MiB of data, drops a frame cut short and cuts\n"
    "  off a peer that takes more than 2 s to deliver its frame.\n"
    "\n"
    "Each window publishes <pid>-<seq>.sock (its socket), .title (UTF-8, at\n"
    "most 1,024 characters) and .class in the link folder, which must be the\n"
    "user's own with mode 0700. Only listen creates a missing link folder; the\n"
    "other commands find the link off without one.\n"
    "\n"
    "Exit status:\n"
    "  0  answered (listen: ended after --count frames or on Ctrl+C)\n"
    "  1  refused (any request answered -1) or no answer\n"
    "  2  wrong use\n"
    "  3  no such window, or the link off (its folder missing, or not the\n"
    "     user's own with mode 0700)\n"
    "  4  the output could not be written (a full disk, a closed output)\n";

// Set by OnSignal and by Listen's callback, and polled by Listen's loop; a volatile sig_atomic_t
// makes the assignment from the handler well defined.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// Whether everything printed to standard output has been written; when not,
// says so on standard error, with what follows from it when given. Output
// longer than the stream's buffer (the help) is written while it is
// printed: a write that failed then left its reason in errno, and the flush
// may fail without a reason of its own.
bool OutputWritten(const char* consequence = nullptr) {
    // errno is kept only when the stream already holds an error, because a buffered write that
    // failed earlier left its reason there. errno is then cleared so that a flush which fails
    // without setting it falls back to that earlier reason, or to EIO.
    const int earlier = std::ferror(stdout) ? errno : 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno != 0 ? errno : earlier;
    if (flushed && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "tessaron-link: cannot write to standard output: %s%s%s\n",
                 std::strerror(error != 0 ? error : EIO), consequence ? "; " : "", consequence ? consequence : "");
    return false;
}

int Usage(const std::string& what) {
    std::fprintf(stderr, "tessaron-link: %s (see --help)\n", what.c_str());
    return kExitUsage;
}

// Takes the whole string as decimal: an empty text, trailing characters such as "12ms", ERANGE, or
// a value outside [min, max] all fail and leave out untouched.
bool ParseNumber(const std::string& text, long min, long max, long* out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    *out = value;
    return true;
}

// One index digit as the packet carries it: a single hex character.
bool ParseIndex(const std::string& text, char* out) {
    // One hex character passes, so "9" or "A" are accepted here; the 1-8 range is left to the
    // window that receives the packet.
    if (text.size() != 1 || !std::isxdigit(static_cast<unsigned char>(text[0])))
        return false;
    *out = text[0];
    return true;
}

// An empty titlePhrase sends by windowClass; a non-empty one takes precedence, as Send shows.
struct Settings {
    locallink::Link::Options options;
    std::string windowClass = kDefaultClass;
    std::string titlePhrase;  // empty: by class
    std::string listenTitle = kDefaultListenTitle;
    int32_t answer = 1;
    long count = 0;  // 0: no end
};

// Answered returns 0 even for an answer of -1, and main decides refusal from result.answer. A
// missing target and a link that is off both give 3 with their own message; any other status gives
// 1, naming the endpoint tried.
int Send(locallink::Link& link, const Settings& s, const locallink::Frame& frame, locallink::SendResult* out) {
    const locallink::SendResult result =
        s.titlePhrase.empty() ? link.SendToClass(s.windowClass, frame) : link.SendToTitle(s.titlePhrase, frame);
    *out = result;
    switch (result.status) {
    case locallink::SendStatus::Answered:
        return kExitOk;
    case locallink::SendStatus::NoTarget:
    case locallink::SendStatus::Off:
        if (result.status == locallink::SendStatus::Off)
            std::fprintf(stderr, "tessaron-link: the link is off\n");
        else if (s.titlePhrase.empty())
            std::fprintf(stderr, "tessaron-link: no window of class %s in %s\n", s.windowClass.c_str(),
                         link.Folder().c_str());
        else
            std::fprintf(stderr, "tessaron-link: no window whose title contains \"%s\" in %s\n",
                         s.titlePhrase.c_str(), link.Folder().c_str());
        return kExitNoWindow;
    default:
        std::fprintf(stderr, "tessaron-link: %s: %s\n", result.to.c_str(), locallink::Describe(result.status));
        return kExitNoAnswer;
    }
}

// Publishes the tool's window and prints each frame it receives. A frame is
// answered as taken only once its line is written: when the output fails,
// that frame and every later one are answered -1 and listen ends.
int Listen(locallink::Link& link, const Settings& s) {
    // Counts frames taken into account for --count, from the first one printed; it is shared with
    // the callback by reference.
    long received = 0;
    bool lost = false;
    const locallink::EndpointId id =
        link.Publish("T6LinkPeer", s.listenTitle, [&](const locallink::Frame& frame) -> int32_t {
            // Once output has failed, later frames are refused without printing or counting, until
            // the loop notices g_stop.
            if (lost)
                return locallink::kRefused;
            ++received;
            switch (frame.kind) {
            case locallink::kKindCopyData:
                std::printf("%s\n", peer::DescribeCopyData(frame.code, frame.data).c_str());
                break;
            case locallink::kKindCommand:
                std::printf("command %u\n", frame.code);
                break;
            case locallink::kKindQuery:
                std::printf("query %u\n", frame.code);
                break;
            default:
                std::printf("frame of kind %u, code %u, %zu bytes\n", frame.kind, frame.code, frame.data.size());
                break;
            }
            // Flushing after each line means a frame is answered as taken only once its line has
            // been written.
            if (!OutputWritten("the frame is answered -1 and listen ends")) {
                lost = true;
                g_stop = 1;
                return locallink::kRefused;
            }
            // The frame that reaches the count is still answered with s.answer, and the loop ends
            // afterwards: with --count 3, the third frame gets its answer and then listen stops.
            if (s.count > 0 && received >= s.count)
                g_stop = 1;
            return s.answer;
        });
    // An id of 0 means the window could not be published.
    if (id == 0) {
        std::fprintf(stderr, "tessaron-link: cannot publish a window in %s\n", link.Folder().c_str());
        return kExitNoWindow;
    }
    std::printf("listening as %s \"%s\" in %s\n", link.NameOf(id).c_str(),
                locallink::EscapeControls(s.listenTitle).c_str(), link.Folder().c_str());
    // The banner must be written before any frame is served; if it cannot be, the window is
    // withdrawn unserved.
    if (!OutputWritten("listen ends before it answers any frame")) {
        link.Unpublish(id);
        return kExitNotWritten;
    }
    // g_stop is checked between ServeFor calls, so a stop from the signal or the callback takes
    // effect once the current call returns.
    while (!g_stop)
        link.ServeFor(200);
    link.Unpublish(id);
    // A lost output gives 4 even if earlier frames were answered.
    return lost ? kExitNotWritten : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // A reader of standard output that has gone (a pipe into head) makes the
    // write fail, with status 4 and its line, instead of ending the peer by
    // the signal; listen then refuses the frame and withdraws its window.
    // The link's own sockets send with MSG_NOSIGNAL.
    signal(SIGPIPE, SIG_IGN);
    Settings s;
    std::vector<std::string> words;
    // Options and words may be mixed in any order; "--packet" and a lone "-" pass through as
    // words, so "key --packet 1 1" reaches the command parsing.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, and fails when the option is the last
        // argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc)
                return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        long n = 0;
        if (arg == "-h" || arg == "--help") {
            std::fputs(kHelp, stdout);
            return OutputWritten() ? kExitOk : kExitNotWritten;
        } else if (arg == "--folder") {
            if (!value(&s.options.folder))
                return Usage("--folder needs a folder");
        } else if (arg == "--class") {
            if (!value(&s.windowClass))
                return Usage("--class needs a name");
        } else if (arg == "--to") {
            // An empty text is refused because an empty titlePhrase means sending by class.
            if (!value(&s.titlePhrase) || s.titlePhrase.empty())
                return Usage("--to needs a text");
        } else if (arg == "--title") {
            if (!value(&s.listenTitle))
                return Usage("--title needs a text");
        } else if (arg == "--timeout") {
            // Accepts 1 ms up to one hour.
            if (!value(&v) || !ParseNumber(v, 1, 3600000, &n))
                return Usage("--timeout needs milliseconds");
            s.options.answerTimeout = std::chrono::milliseconds(n);
        } else if (arg == "--answer") {
            // Any int32 is accepted, including -1, which makes listen refuse every frame.
            if (!value(&v) || !ParseNumber(v, INT32_MIN, INT32_MAX, &n))
                return Usage("--answer needs a number");
            s.answer = static_cast<int32_t>(n);
        } else if (arg == "--count") {
            if (!value(&v) || !ParseNumber(v, 1, 1000000000, &n))
                return Usage("--count needs a number");
            s.count = n;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--packet") {
            return Usage("unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty())
        return Usage("no command");

    const std::string command = words[0];
    locallink::Frame frame;
    if (command == "command") {
        long id = 0;
        if (words.size() != 2 || !ParseNumber(words[1], 0, 65535, &id))
            return Usage("command needs one id (0-65535)");
        frame = locallink::Frame{locallink::kKindCommand, static_cast<uint32_t>(id), {}};
    } else if (command == "key") {
        // It is a packet only with exactly four words: "key --packet 1" has three words, takes the
        // plain path and fails when "--packet" is parsed as an index.
        const bool packet = words.size() == 4 && words[1] == "--packet";
        char ki = 0, ko = 0;
        if (words.size() != (packet ? 4u : 3u) || !ParseIndex(words[packet ? 2 : 1], &ki) ||
            !ParseIndex(words[packet ? 3 : 2], &ko))
            return Usage("key needs two index digits, e.g. \"key 1 1\"");
        // Both codes carry the same five bytes; only the copy-data code differs.
        frame = locallink::Frame{locallink::kKindCopyData, packet ? COPYDATA_KEY_PACKET : COPYDATA_TOOL_PACKET,
                                 peer::KeyPacket(ki, ko)};
    } else if (command == "ping") {
        if (words.size() != 1)
            return Usage("ping takes no arguments");
        frame = locallink::Frame{locallink::kKindCopyData, COPYDATA_TOOL_PING, {}};
    } else if (command == "query") {
        if (words.size() != 1)
            return Usage("query takes no arguments");
        frame = locallink::Frame{locallink::kKindQuery, locallink::kQueryDisplayOff, {}};
    } else if (command == "listen" || command == "list") {
        if (words.size() != 1)
            return Usage(command + " takes no arguments");
    } else {
        return Usage("unknown command " + command);
    }

    // The link's own log lines go to standard error, so standard output keeps only results.
    s.options.log = [](const std::string& line) { std::fprintf(stderr, "tessaron-link: %s\n", line.c_str()); };
    // Only listen, which publishes a window, makes the link folder; without
    // it the others find the link off rather than leave a stray folder.
    s.options.createFolder = command == "listen";
    locallink::Link link(s.options);
    // Exit 3 covers a folder that is missing or not the user's own.
    if (!link.IsOn())
        return kExitNoWindow;

    if (command == "list") {
        // A window whose process has gone (ended by a signal) left its files
        // behind; nobody listens on its socket, so it is no window. They are
        // cleared as the program clears them when it starts.
        link.CleanStaleEndpoints();
        // Each line has three tab-separated columns, with control characters escaped in the class
        // and the title.
        for (const locallink::EndpointInfo& info : link.List())
            std::printf("%s\t%s\t%s\n", info.name.c_str(), locallink::EscapeControls(info.windowClass).c_str(),
                        locallink::EscapeControls(info.title).c_str());
        return OutputWritten() ? kExitOk : kExitNotWritten;
    }
    if (command == "listen") {
        // The handler is installed only for listen and only sets g_stop; every other command keeps
        // the default Ctrl+C behaviour.
        struct sigaction action{};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        return Listen(link, s);
    }

    locallink::SendResult result;
    const int status = Send(link, s, frame, &result);
    // Send has already printed the reason.
    if (status != kExitOk)
        return status;
    if (command == "query")
        std::printf("display off: %d\n", result.answer);
    else
        std::printf("answer: %d\n", result.answer);
    // Any request answered -1 was refused, whatever its kind.
    const bool refused = result.answer == locallink::kRefused;
    if (refused) {
        // The message repeats the command words without the options.
        std::string request = words[0];
        for (size_t i = 1; i < words.size(); ++i)
            request += " " + words[i];
        std::fprintf(stderr, "tessaron-link: %s refused\n", request.c_str());
    }
    // The frame went out and was answered either way; an answer that could
    // not be printed is a failure of its own.
    if (!OutputWritten())
        return kExitNotWritten;
    // A refusal gives 1 only after its answer line has been written.
    return refused ? kExitNoAnswer : kExitOk;
}
