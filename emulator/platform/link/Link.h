// The local link: windows of cooperating processes of one user publish
// endpoints in a private folder (LinkFolder.h) and hand each other frames
// (LinkFrame.h) over Unix sockets, in place of the window messages that
// other processes sent to a window.
//
// An endpoint is one top-level window: a listening socket <pid>-<seq>.sock
// (both numbers zero-padded, to 7 and 6 digits), its title in
// <pid>-<seq>.title (UTF-8, at most 1,024 characters, rewritten whenever the
// title changes) and its window class in <pid>-<seq>.class. A peer finds a
// window by its title or class and sends it a frame; the window's handler
// answers.
//
// Trust: only the user's own processes take part. A server closes, unread, a
// connection whose peer runs under another uid; a client checks the owner of
// the socket file before it connects and the server's uid after.
//
// Bounds: no frame data above the cap is read, and a frame's buffer grows
// with the data that arrives rather than with the size its header announces;
// a frame cut short is dropped; a peer that takes longer than the read
// deadline to deliver its frame is cut off; a send waits for its answer at
// most the answer timeout (the frame is then given up and logged). Refused
// and cut-off connections are logged a few at a time, then counted
// (ConnectionLog in LinkLog.h), and text from peers is logged escaped.
//
// Sending is synchronous, like the message it stands for. While a send waits
// for its answer it serves the frames that arrive at this Link's own
// endpoints, so a peer that answers a frame by sending one back cannot
// deadlock the two.
//
// Threads: a Link is used from one thread (its handlers run there). Several
// Link objects may serve the same folder from different threads or
// processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LinkFrame.h"
#include "LinkLog.h"

namespace locallink {

// The longest title kept, in characters.
inline constexpr size_t kMaxTitleChars = 1024;

using EndpointId = uint32_t;

// A published endpoint as a peer sees it.
struct EndpointInfo {
    std::string name;  // "<pid>-<seq>", e.g. "0012345-000001"
    std::string title;
    std::string windowClass;
    std::string socketPath;
};

enum class SendStatus {
    Answered,     // the answer is in SendResult::answer
    NoTarget,     // no endpoint matched
    Unreachable,  // nobody listens on the socket (a stale endpoint)
    Refused,      // the socket or its server belongs to another user
    NoAnswer,     // the peer closed the connection without an answer
    Timeout,      // no answer within the answer timeout
    Off,          // the link is off (its folder failed the check)
};
const char* Describe(SendStatus status);

struct SendResult {
    SendStatus status = SendStatus::NoTarget;
    int32_t answer = 0;
    std::string to;  // the endpoint's name, when one was tried

    bool Answered() const { return status == SendStatus::Answered; }
};

// Told about every descriptor the Link wants to hear of, so an event loop can
// call OnReadable when one becomes readable. Unwatch comes before the
// descriptor is closed.
class Watcher {
public:
    virtual ~Watcher() = default;
    virtual void Watch(int fd) = 0;
    virtual void Unwatch(int fd) = 0;
};

class Link {
public:
    using Handler = std::function<int32_t(const Frame&)>;
    using Log = std::function<void(const std::string&)>;

    struct Options {
        std::string folder;  // empty: DefaultFolder()
        // Whether a missing folder is created; a peer that only sends leaves
        // it alone, and its link is off without one.
        bool createFolder = true;
        size_t maxData = kDefaultMaxData;
        std::chrono::milliseconds readDeadline{2000};
        std::chrono::milliseconds answerTimeout{5000};
        Log log;  // empty: standard error
        // The clock of the count of refused and cut-off connections written
        // at most once a second; empty: the steady clock.
        ConnectionLog::Now logClock;
    };

    Link();
    explicit Link(Options options);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // False when the folder failed its check (logged once, here).
    bool IsOn() const { return m_on; }
    const std::string& Folder() const { return m_folder; }

    // --- Endpoints of this Link ---
    // Publishes a window; 0 when the link is off or the socket cannot be
    // made (logged). The handler answers each frame.
    EndpointId Publish(const std::string& windowClass, const std::string& title, Handler handler);
    bool SetTitle(EndpointId id, const std::string& title);
    void Unpublish(EndpointId id);
    std::string NameOf(EndpointId id) const;

    // --- Peers ---
    // Every published endpoint of the folder (this Link's own too), in name
    // order. Title and class files that are not regular files of the user,
    // larger than 4 KiB or not UTF-8 are passed over.
    std::vector<EndpointInfo> List() const;
    // Removes the files of endpoints left behind by processes that ended
    // without unpublishing (ended by a signal): the process is gone (or has
    // ended and waits for its parent to collect it), the socket is the
    // user's own and a connect to it is refused. An endpoint whose connect
    // fails otherwise (a full backlog) or succeeds is kept.
    // The first Publish does this once; a peer calls it before it lists.
    void CleanStaleEndpoints();
    // Sends frame to one endpoint and waits for the answer.
    SendResult Send(const EndpointInfo& to, const Frame& frame);
    // Sends to the first endpoint whose non-empty title contains phrase, or
    // whose class is windowClass; endpoints nobody listens on are skipped.
    SendResult SendToTitle(std::string_view phrase, const Frame& frame);
    SendResult SendToClass(std::string_view windowClass, const Frame& frame);

    // --- Event loop ---
    void SetWatcher(Watcher* watcher);
    // A watched descriptor is readable (or closed by its peer).
    void OnReadable(int fd);
    // Cuts off peers past their read deadline.
    void ExpireDeadlines();
    // Milliseconds until the next read deadline or the next count of the
    // connection log; -1 when neither is pending.
    int NextTimeoutMs() const;
    // Serves this Link's endpoints for up to ms milliseconds (a loop of its
    // own, without another event loop).
    void ServeFor(int ms);

    // Bytes of memory the frames being read hold now.
    size_t PendingBytesReserved() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Endpoint;
    struct Connection;

    void LogLine(const std::string& text) const;
    std::vector<int> WatchedFds() const;
    void AcceptAll(Endpoint& endpoint);
    void ReadConnection(int fd);
    void DropConnection(int fd);
    SendResult SendMatching(const std::function<bool(const EndpointInfo&)>& match, const Frame& frame);
    // Waits for events on the own descriptors and extra (when given) until
    // deadline; serves the own ones. Returns extra's events.
    short PollOnce(int extra, short extraEvents, Clock::time_point deadline);
    Endpoint* FindEndpoint(EndpointId id);
    const Endpoint* FindEndpoint(EndpointId id) const;

    Options m_options;
    std::string m_folder;
    uid_t m_uid;
    bool m_on = false;
    bool m_cleaned = false;
    int m_handlerDepth = 0;
    Watcher* m_watcher = nullptr;
    std::vector<Endpoint> m_endpoints;
    std::vector<Connection> m_connections;
    ConnectionLog m_connectionLog;
};

}  // namespace locallink
