/*
 * Lets the user's processes find each other's windows and pass them frames. Publish binds a Unix
 * socket in the shared folder and writes .class and .title files beside it. List reads those
 * files, and Send connects, writes an encoded frame and waits for a fixed-size answer. Serving
 * runs through OnReadable: a readable listening socket accepts connections, and each connection is
 * read until its frame is complete. The handler then runs and its answer is written back.
 * Connections carry read deadlines that ExpireDeadlines enforces, and m_handlerDepth stops
 * PollOnce from serving while a handler runs.
 */
#include "Link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "LinkFolder.h"

namespace locallink {

namespace {

// Title and class files larger than this are not read.
constexpr size_t kMaxFileBytes = 4096;
// Connections accepted but not yet answered, per Link.
constexpr size_t kMaxPendingConnections = 64;

// Endpoint numbers are unique in the process, whichever Link publishes.
std::atomic<uint32_t> g_nextSequence{1};
// The process's umask is changed around each bind.
std::mutex g_umaskLock;

// Whether the process has ended: no such process, or one that has ended and
// waits only for its parent to collect it (its descriptors, the socket
// among them, are closed by then).
bool ProcessEnded(pid_t pid) {
    // Signal 0 only tests for the process. EPERM means it exists under another user and counts as
    // not ended.
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    // The "e" mode opens with close-on-exec. An unreadable stat file counts as not ended, so the
    // endpoint is kept.
    FILE* file = std::fopen(path, "re");
    if (!file)
        return false;
    char text[512];
    // One byte is left for the terminating zero.
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    // "PID (NAME) STATE ...": the name may hold anything, the state follows
    // its last parenthesis.
    const char* close = std::strrchr(text, ')');
    // The last parenthesis is used, so a name holding ") Z" cannot pass for the state. If ')' is
    // the last byte read, close[1] is the terminator and the check stops there.
    return close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X');
}

// The length of the UTF-8 sequence starting at s[i], 0 when it is not valid
// (overlong forms, surrogates and values above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    // The cast keeps bytes of 0x80 and above positive where char is signed.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80)
        return 1;
    size_t n;
    uint32_t value;
    // 110xxxxx starts two bytes, 1110xxxx three and 11110xxx four. A stray continuation byte or
    // 11111xxx gives 0.
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        value = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        value = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        value = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // For E2 82 AC: the value starts at 0x2, then becomes (0x2 << 6) | 0x2 = 0x82, then (0x82
        // << 6) | 0x2C = 0x20AC, with n = 3.
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest value that needs n bytes: C0 80 decodes to 0, below 0x80, so it is an overlong
    // form and gives 0.
    static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return n;
}

// An empty string counts as valid UTF-8.
bool IsUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// s cut to kMaxTitleChars characters; invalid bytes become '?'.
std::string CleanTitle(std::string_view s) {
    std::string out;
    size_t chars = 0;
    // The count is of characters, not bytes, so the output can reach four bytes per character. A
    // bad byte counts as one character and skips one byte, so the valid text after it survives.
    for (size_t i = 0; i < s.size() && chars < kMaxTitleChars; ++chars) {
        const size_t n = Utf8SequenceLength(s, i);
        if (n == 0) {
            out += '?';
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

// "<digits>-<digits>" followed by suffix; the part before suffix in base.
bool SplitEndpointFile(std::string_view file, std::string_view suffix, std::string* base) {
    // "0004321-000007.sock" with ".sock" gives "0004321-000007". A dash in first or last place, no
    // dash, or a second dash (it is not a digit) is refused, and so is a name equal to the suffix.
    if (file.size() <= suffix.size() || file.substr(file.size() - suffix.size()) != suffix)
        return false;
    const std::string_view name = file.substr(0, file.size() - suffix.size());
    const size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size())
        return false;
    for (size_t k = 0; k < name.size(); ++k)
        if (k != dash && (name[k] < '0' || name[k] > '9'))
            return false;
    if (base)
        *base = std::string(name);
    return true;
}

// A small regular file of the user: at most kMaxFileBytes bytes, not through
// a link, never waiting on a pipe.
bool ReadSmallFile(const std::string& path, uid_t owner, std::string* text) {
    // O_NOFOLLOW fails on a symbolic link. O_NONBLOCK keeps the open from waiting on a FIFO, which
    // S_ISREG then turns away.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // Type, owner and size come from the descriptor that was opened, so they describe the very
    // file that is read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == owner &&
              static_cast<size_t>(st.st_size) <= kMaxFileBytes;
    std::string bytes;
    if (ok) {
        // The buffer is one byte larger than the cap: filling it shows that the file grew past the
        // cap.
        char buffer[kMaxFileBytes + 1];
        size_t got = 0;
        for (;;) {
            const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
            if (got == sizeof buffer) {
                ok = false;  // grew past the limit while read
                break;
            }
        }
        // On failure the caller's text is left untouched.
        bytes.assign(buffer, got);
    }
    close(fd);
    if (ok && text)
        *text = std::move(bytes);
    return ok;
}

// Writes text to path through a temporary file and a rename, so a reader
// sees the old text or the new one, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    // A leftover temporary would make the O_EXCL open fail. O_EXCL and O_NOFOLLOW also refuse to
    // write through a link put at that name.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes ends the loop instead of spinning, and the file then counts as
        // unwritten.
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == text.size();
    close(fd);
    // rename swaps in the new file within the same folder. On any failure the temporary is
    // removed.
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // The path needs room for its terminating zero in sun_path.
    if (path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The uid of the process at the other end of a connected socket.
bool PeerUid(int fd, uid_t* uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the credentials the peer had when the connection was made. A short answer
    // counts as failure.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

void CloseFd(int fd) {
    if (fd >= 0)
        close(fd);
}

}  // namespace

const char* Describe(SendStatus status) {
    switch (status) {
    case SendStatus::Answered: return "answered";
    case SendStatus::NoTarget: return "no such window";
    case SendStatus::Unreachable: return "nobody listens (stale endpoint)";
    case SendStatus::Refused: return "refused: the endpoint belongs to another user";
    case SendStatus::NoAnswer: return "closed without an answer";
    case SendStatus::Timeout: return "no answer in time";
    case SendStatus::Off: return "the link is off";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

struct Link::Endpoint {
    EndpointId id = 0;
    std::string name;
    int listenFd = -1;
    Handler handler;
};

struct Link::Connection {
    int fd = -1;
    EndpointId endpoint = 0;
    FrameReader reader;
    Clock::time_point deadline;
};

Link::Link() : Link(Options{}) {}

Link::Link(Options options)
    : m_options(std::move(options)), m_folder(m_options.folder.empty() ? DefaultFolder() : m_options.folder),
      m_uid(geteuid()), m_connectionLog([this](const std::string& line) { LogLine(line); }, m_options.logClock) {
    std::string why;
    // When preparing the folder fails, m_on stays false and every later operation returns at once.
    m_on = PrepareFolder(m_folder, m_uid, &why, m_options.createFolder);
    if (!m_on)
        LogLine("link off: " + why + "; nothing is published, sent or received");
}

Link::~Link() {
    // Each Unpublish erases the last endpoint, so the loop ends. Its files are removed and its
    // pending connections dropped.
    while (!m_endpoints.empty())
        Unpublish(m_endpoints.back().id);
}

void Link::LogLine(const std::string& text) const {
    if (m_options.log) {
        m_options.log(text);
        return;
    }
    std::fprintf(stderr, "link: %s\n", text.c_str());
}

// ------------------------------------------------------------ endpoints

Link::Endpoint* Link::FindEndpoint(EndpointId id) {
    for (Endpoint& e : m_endpoints)
        if (e.id == id)
            return &e;
    return nullptr;
}

const Link::Endpoint* Link::FindEndpoint(EndpointId id) const {
    // The non-const lookup changes nothing, so casting away const is only for reuse.
    return const_cast<Link*>(this)->FindEndpoint(id);
}

std::string Link::NameOf(EndpointId id) const {
    const Endpoint* e = FindEndpoint(id);
    return e ? e->name : std::string();
}

EndpointId Link::Publish(const std::string& windowClass, const std::string& title, Handler handler) {
    // An id of 0 means nothing was published: the link is off, or a step below failed.
    if (!m_on)
        return 0;
    // Stale endpoints are cleaned once per Link, at its first publish.
    if (!m_cleaned) {
        m_cleaned = true;
        CleanStaleEndpoints();
    }
    const uint32_t sequence = g_nextSequence.fetch_add(1);
    Endpoint e;
    e.id = sequence;
    // Zero-padded, so the name order is the order of pids and sequences.
    char name[32];
    // pid 4321 with sequence 7 gives "0004321-000007".
    std::snprintf(name, sizeof name, "%07ld-%06u", static_cast<long>(getpid()), sequence);
    e.name = name;
    e.handler = std::move(handler);
    const std::string base = m_folder + "/" + e.name;
    // Files of that name belong to an earlier process with the same pid.
    for (const char* suffix : {".title", ".class", ".sock"})
        unlink((base + suffix).c_str());

    sockaddr_un address{};
    if (!MakeAddress(base + ".sock", &address)) {
        LogLine("cannot publish a window: the socket path " + base + ".sock is too long");
        return 0;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        LogLine(std::string("cannot publish a window: socket: ") + std::strerror(errno));
        return 0;
    }
    int bound;
    {
        std::lock_guard<std::mutex> lock(g_umaskLock);
        // With umask 077 the socket file gets no group or other permissions. The umask is
        // process-wide, so binds from several Links are serialized.
        const mode_t previous = umask(077);
        bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        umask(previous);
    }
    if (bound != 0 || listen(fd, SOMAXCONN) != 0) {
        LogLine("cannot publish a window at " + base + ".sock: " + std::strerror(errno));
        close(fd);
        // bind may already have created the socket file.
        unlink((base + ".sock").c_str());
        return 0;
    }
    e.listenFd = fd;
    // The title comes last: a peer lists titles, and finds the socket
    // listening by then.
    if (!WriteFileAtomically(base + ".class", CleanTitle(windowClass)) ||
        !WriteFileAtomically(base + ".title", CleanTitle(title))) {
        LogLine("cannot publish a window: the title of " + e.name + " cannot be written");
        for (const char* suffix : {".title", ".class", ".sock"})
            unlink((base + suffix).c_str());
        close(fd);
        return 0;
    }
    m_endpoints.push_back(std::move(e));
    // A watcher set only later takes this descriptor in SetWatcher.
    if (m_watcher)
        m_watcher->Watch(fd);
    return sequence;
}

bool Link::SetTitle(EndpointId id, const std::string& title) {
    const Endpoint* e = FindEndpoint(id);
    // False for an unknown id or when the file cannot be written.
    return e && WriteFileAtomically(m_folder + "/" + e->name + ".title", CleanTitle(title));
}

void Link::Unpublish(EndpointId id) {
    auto it = std::find_if(m_endpoints.begin(), m_endpoints.end(), [id](const Endpoint& e) { return e.id == id; });
    if (it == m_endpoints.end())
        return;
    // The files go first, so peers stop finding the endpoint. The watcher lets go of the
    // descriptor before it is closed.
    const std::string base = m_folder + "/" + it->name;
    for (const char* suffix : {".title", ".class", ".sock"})
        unlink((base + suffix).c_str());
    if (m_watcher)
        m_watcher->Unwatch(it->listenFd);
    close(it->listenFd);
    m_endpoints.erase(it);
    // Frames on their way to it are dropped unanswered.
    std::vector<int> orphans;
    // The descriptors are gathered first because DropConnection erases from m_connections.
    for (const Connection& c : m_connections)
        if (c.endpoint == id)
            orphans.push_back(c.fd);
    for (int fd : orphans)
        DropConnection(fd);
}

void Link::CleanStaleEndpoints() {
    // Endpoints left behind by processes that ended without unpublishing:
    // the process is gone (or ended and not yet collected by its parent) and
    // nobody listens on the socket.
    if (!m_on)
        return;
    DIR* dir = opendir(m_folder.c_str());
    if (!dir)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        std::string base;
        if (!SplitEndpointFile(entry->d_name, ".sock", &base))
            continue;
        // strtol stops at the dash: "0004321-000007" gives 4321.
        const long pid = std::strtol(base.c_str(), nullptr, 10);
        // The own pid is alive by definition. A pid of another user's process counts as not ended
        // and is kept.
        if (pid <= 0 || pid > INT32_MAX || pid == getpid() || !ProcessEnded(static_cast<pid_t>(pid)))
            continue;
        // Only the user's own: a socket file of another owner stays.
        const std::string socketPath = m_folder + "/" + base + ".sock";
        struct stat st{};
        if (lstat(socketPath.c_str(), &st) != 0 || st.st_uid != m_uid)
            continue;
        sockaddr_un address{};
        if (!MakeAddress(socketPath, &address))
            continue;
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        // ECONNREFUSED means nobody listens, and ENOENT means the file went away. A successful
        // connect or any other error, such as a full backlog, keeps the endpoint.
        const bool refused = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                             (errno == ECONNREFUSED || errno == ENOENT);
        close(fd);
        if (refused)
            stale.push_back(base);
    }
    closedir(dir);
    // The files are removed only after the listing is done, so the folder does not change while it
    // is read.
    for (const std::string& base : stale)
        for (const char* suffix : {".title", ".class", ".sock"})
            unlink((m_folder + "/" + base + suffix).c_str());
}

// ------------------------------------------------------------ peers

std::vector<EndpointInfo> Link::List() const {
    std::vector<EndpointInfo> found;
    if (!m_on)
        return found;
    DIR* dir = opendir(m_folder.c_str());
    if (!dir)
        return found;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        std::string base;
        // Only endpoints with a .title file are listed, and Publish writes that file last.
        if (SplitEndpointFile(entry->d_name, ".title", &base))
            names.push_back(std::move(base));
    }
    closedir(dir);
    // Zero padding makes this sort order pid first, then sequence. SendMatching takes the first
    // match in this order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        EndpointInfo info;
        info.name = name;
        const std::string base = m_folder + "/" + name;
        // An unreadable or non-UTF-8 title drops the endpoint. A bad class only leaves the class
        // empty.
        if (!ReadSmallFile(base + ".title", m_uid, &info.title) || !IsUtf8(info.title))
            continue;
        // The title is cut again, since another process wrote it.
        info.title = CleanTitle(info.title);
        if (!ReadSmallFile(base + ".class", m_uid, &info.windowClass) || !IsUtf8(info.windowClass))
            info.windowClass.clear();
        info.socketPath = base + ".sock";
        found.push_back(std::move(info));
    }
    return found;
}

// Off gives Off. Unreachable or refused endpoints are passed over. The first other outcome,
// Timeout and NoAnswer included, is returned, and NoTarget when no endpoint is left.
SendResult Link::SendMatching(const std::function<bool(const EndpointInfo&)>& match, const Frame& frame) {
    if (!m_on)
        return SendResult{SendStatus::Off, 0, {}};
    for (const EndpointInfo& info : List()) {
        if (!match(info))
            continue;
        SendResult result = Send(info, frame);
        // A stale endpoint, or one that is not the user's: try the next.
        if (result.status == SendStatus::Unreachable || result.status == SendStatus::Refused)
            continue;
        return result;
    }
    return SendResult{SendStatus::NoTarget, 0, {}};
}

SendResult Link::SendToTitle(std::string_view phrase, const Frame& frame) {
    return SendMatching(
        [phrase](const EndpointInfo& info) {
            // An empty title never matches, not even an empty phrase, which every string contains.
            return !info.title.empty() && info.title.find(phrase) != std::string::npos;
        },
        frame);
}

SendResult Link::SendToClass(std::string_view windowClass, const Frame& frame) {
    // The class must be equal in full. List leaves it empty where the class file could not be
    // read.
    return SendMatching([windowClass](const EndpointInfo& info) { return info.windowClass == windowClass; }, frame);
}

SendResult Link::Send(const EndpointInfo& to, const Frame& frame) {
    // Every early return below reports Unreachable unless it sets another status.
    SendResult result{SendStatus::Unreachable, 0, to.name};
    if (!m_on) {
        result.status = SendStatus::Off;
        return result;
    }
    struct stat st{};
    // lstat does not follow a link, so a link at the socket path is refused below. A missing file
    // is Unreachable.
    if (lstat(to.socketPath.c_str(), &st) != 0)
        return result;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != m_uid) {
        LogLine("not sending to " + to.name + ": its socket is not the user's own");
        result.status = SendStatus::Refused;
        return result;
    }
    sockaddr_un address{};
    if (!MakeAddress(to.socketPath, &address))
        return result;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return result;
    // A local stream socket connects at once, or fails (EAGAIN when the
    // server's backlog is full).
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return result;
    }
    uid_t server = 0;
    // The file's owner was checked above; this checks the process that actually listens.
    if (!PeerUid(fd, &server) || server != m_uid) {
        LogLine("not sending to " + to.name + ": its server runs under another user");
        close(fd);
        result.status = SendStatus::Refused;
        return result;
    }

    const std::vector<uint8_t> bytes = EncodeFrame(frame);
    size_t sent = 0;
    std::array<uint8_t, kAnswerSize> answer{};
    size_t got = 0;
    // One deadline covers both writing the frame and reading the answer.
    const Clock::time_point deadline = Clock::now() + m_options.answerTimeout;
    // From here on, a closed or failing connection ends in NoAnswer.
    result.status = SendStatus::NoAnswer;
    for (;;) {
        const bool writing = sent < bytes.size();
        // While waiting, PollOnce also serves this Link's own endpoints unless a handler is
        // running. A frame sent to one of them outside a handler is therefore answered during this
        // wait.
        const short events = PollOnce(fd, writing ? POLLOUT : POLLIN, deadline);
        if (events == 0) {
            // 0 also comes from a poll that failed or woke early, so the loop continues until the
            // deadline has truly passed.
            if (Clock::now() < deadline)
                continue;
            result.status = SendStatus::Timeout;
            LogLine("no answer from " + to.name + " \"" + EscapeControls(to.title) + "\" within " +
                    std::to_string(m_options.answerTimeout.count()) + " ms; the frame is dropped");
            break;
        }
        if (writing) {
            if (events & (POLLERR | POLLNVAL))
                break;
            // MSG_NOSIGNAL turns a peer that has gone into an error instead of SIGPIPE.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                break;
            continue;
        }
        const ssize_t n = recv(fd, answer.data() + got, answer.size() - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            // Partial reads add up, and the answer is decoded only when all kAnswerSize bytes are
            // in.
            if (got == answer.size()) {
                result.status = SendStatus::Answered;
                result.answer = DecodeAnswer(answer);
                break;
            }
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            break;
        }
    }
    close(fd);
    return result;
}

// ------------------------------------------------------------ serving

void Link::SetWatcher(Watcher* watcher) {
    // Descriptors that already exist are handed to the new watcher.
    m_watcher = watcher;
    if (m_watcher)
        for (int fd : WatchedFds())
            m_watcher->Watch(fd);
}

std::vector<int> Link::WatchedFds() const {
    std::vector<int> fds;
    for (const Endpoint& e : m_endpoints)
        fds.push_back(e.listenFd);
    for (const Connection& c : m_connections)
        fds.push_back(c.fd);
    return fds;
}

void Link::OnReadable(int fd) {
    for (Endpoint& e : m_endpoints) {
        if (e.listenFd == fd) {
            AcceptAll(e);
            return;
        }
    }
    // A descriptor that is neither a listening socket nor a connection is ignored in
    // ReadConnection.
    ReadConnection(fd);
}

void Link::AcceptAll(Endpoint& endpoint) {
    for (;;) {
        // The listening socket is nonblocking, so the loop accepts every waiting connection until
        // accept fails with EAGAIN.
        const int fd = accept4(endpoint.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        uid_t peer = 0;
        if (!PeerUid(fd, &peer) || peer != m_uid) {
            m_connectionLog.Note("closed a connection to " + endpoint.name + " from uid " + std::to_string(peer) +
                                 " unread: only the user's own processes may send");
            close(fd);
            continue;
        }
        // A connection beyond the cap is closed unread, and its sender sees NoAnswer.
        if (m_connections.size() >= kMaxPendingConnections) {
            m_connectionLog.Note("closed a connection to " + endpoint.name + " unread: too many frames pending");
            close(fd);
            continue;
        }
        // The read deadline counts from acceptance. The reader refuses frames larger than maxData.
        m_connections.push_back(Connection{fd, endpoint.id, FrameReader(m_options.maxData),
                                           Clock::now() + m_options.readDeadline});
        if (m_watcher)
            m_watcher->Watch(fd);
    }
}

void Link::ReadConnection(int fd) {
    auto find = [this, fd] {
        return std::find_if(m_connections.begin(), m_connections.end(),
                            [fd](const Connection& c) { return c.fd == fd; });
    };
    auto it = find();
    if (it == m_connections.end())
        return;
    FrameReader& reader = it->reader;
    // Space is the room the reader wants next. Commit reports TooLarge once the announced size is
    // over the cap.
    while (reader.GetState() == FrameReader::State::NeedMore) {
        const std::span<uint8_t> space = reader.Space();
        const ssize_t n = recv(fd, space.data(), space.size(), MSG_DONTWAIT);
        if (n > 0) {
            if (reader.Commit(static_cast<size_t>(n)) == FrameReader::State::TooLarge) {
                m_connectionLog.Note("dropped a frame of " + std::to_string(reader.AnnouncedSize()) +
                                     " bytes (the cap is " + std::to_string(m_options.maxData) + ")");
                DropConnection(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;  // the rest comes later
        // The peer closed, or an error came, before the frame was complete.
        m_connectionLog.Note("dropped a frame cut short");
        DropConnection(fd);
        return;
    }

    // Complete: the connection leaves the list before its handler runs, so
    // the handler may publish, unpublish or send as it likes.
    const Frame frame = reader.Take();
    const EndpointId endpoint = it->endpoint;
    m_connections.erase(it);
    if (m_watcher)
        m_watcher->Unwatch(fd);
    Handler handler;
    // An endpoint unpublished in the meantime has no handler, and the answer is kRefused.
    if (const Endpoint* e = FindEndpoint(endpoint))
        handler = e->handler;
    // A nonzero depth keeps PollOnce from serving while the handler runs, also during a Send that
    // the handler makes.
    ++m_handlerDepth;
    const int32_t result = handler ? handler(frame) : kRefused;
    --m_handlerDepth;
    const auto answer = EncodeAnswer(result);
    // Four bytes into a fresh socket never wait; a peer gone by now misses
    // its answer.
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
}

void Link::DropConnection(int fd) {
    auto it = std::find_if(m_connections.begin(), m_connections.end(), [fd](const Connection& c) { return c.fd == fd; });
    // An unknown descriptor is left alone, so dropping twice does nothing.
    if (it == m_connections.end())
        return;
    // No answer is written: the peer sees its connection closed, which is NoAnswer.
    m_connections.erase(it);
    if (m_watcher)
        m_watcher->Unwatch(fd);
    CloseFd(fd);
}

void Link::ExpireDeadlines() {
    const Clock::time_point now = Clock::now();
    std::vector<int> late;
    // The late descriptors are gathered first because DropConnection erases from the list.
    for (const Connection& c : m_connections)
        if (c.deadline <= now)
            late.push_back(c.fd);
    for (int fd : late) {
        m_connectionLog.Note("cut off a peer that did not deliver its frame within " +
                             std::to_string(m_options.readDeadline.count()) + " ms");
        DropConnection(fd);
    }
    m_connectionLog.Tick();
}

int Link::NextTimeoutMs() const {
    // A negative count means the log needs no wake-up; with no connections it is returned as it
    // stands.
    const int count = m_connectionLog.MsUntilDue();
    if (m_connections.empty())
        return count;
    Clock::time_point first = m_connections.front().deadline;
    for (const Connection& c : m_connections)
        first = std::min(first, c.deadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
    // Rounded up, so a wake-up never comes a little early.
    const int deadline = static_cast<int>(std::max<int64_t>(0, left + 1));
    return count < 0 ? deadline : std::min(deadline, count);
}

size_t Link::PendingBytesReserved() const {
    size_t bytes = 0;
    for (const Connection& c : m_connections)
        bytes += c.reader.Reserved();
    return bytes;
}

short Link::PollOnce(int extra, short extraEvents, Clock::time_point deadline) {
    std::vector<pollfd> fds;
    if (extra >= 0)
        fds.push_back(pollfd{extra, extraEvents, 0});
    // Inside a handler the own endpoints wait: their frames are served once
    // the handler has answered.
    const bool serve = m_handlerDepth == 0;
    if (serve)
        for (int fd : WatchedFds())
            fds.push_back(pollfd{fd, POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // One extra millisecond rounds up, and the wait is capped at 60000 ms.
    int timeout = static_cast<int>(std::clamp<int64_t>(left + 1, 0, 60000));
    if (serve) {
        const int next = NextTimeoutMs();
        if (next >= 0)
            timeout = std::min(timeout, next);
    }
    const int ready = poll(fds.data(), fds.size(), timeout);
    if (ready < 0)
        return 0;
    short extraReady = 0;
    for (const pollfd& p : fds) {
        if (p.revents == 0)
            continue;
        // Readiness of the extra descriptor is returned to the caller, not served.
        if (p.fd == extra && extra >= 0)
            extraReady = p.revents;
        else
            OnReadable(p.fd);
    }
    if (serve)
        ExpireDeadlines();
    return extraReady;
}

void Link::ServeFor(int ms) {
    // A negative ms counts as 0. The do-while still polls once, for about 1 ms, since the time
    // left rounds up.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    do {
        PollOnce(-1, 0, deadline);
    } while (Clock::now() < deadline);
}

}  // namespace locallink
