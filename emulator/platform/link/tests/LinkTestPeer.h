// Test pieces for the local link: a runtime folder of the test's own, a
// stale socket, a log sink and a frame log that any thread may fill, and a
// peer window served on a thread of its own, as another process would serve
// it.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/link/Link.h"

namespace linktest {

using locallink::Frame;
using locallink::Link;

// A runtime folder of the test's own, gone with the object; the link folder
// inside it is not made yet.
struct TempRuntime {
    TempRuntime() {
        char pattern[] = "/tmp/link-test-XXXXXX";
        if (mkdtemp(pattern))
            runtime = pattern;
        folder = runtime + "/t6emu-link";
    }
    ~TempRuntime() {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    }
    TempRuntime(const TempRuntime&) = delete;
    TempRuntime& operator=(const TempRuntime&) = delete;

    std::string runtime;  // empty when it could not be made
    std::string folder;
};

// A socket file nobody listens on (the endpoint of a process that ended
// without tidying up); false when it cannot be made.
inline bool MakeStaleSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// A socket at path that takes connections and never answers them (a window
// that is there but silent): its descriptor, or -1 when it cannot be made.
inline int MakeListeningSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd >= 0 && (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Log lines of any thread.
class LogSink {
public:
    Link::Log Sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        };
    }
    bool Contains(const std::string& part) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    size_t Count() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// A window of another process: a Link on a thread of its own that publishes
// one endpoint and serves it until the object goes.
class Peer {
public:
    using Handler = std::function<int32_t(Link&, const Frame&)>;

    Peer(Link::Options options, std::string windowClass, std::string title, Handler handler)
        : m_thread([this, options, windowClass, title, handler] {
              Link link(options);
              const locallink::EndpointId id =
                  link.Publish(windowClass, title, [&link, handler](const Frame& f) { return handler(link, f); });
              m_name.set_value(link.NameOf(id));
              while (!m_stop.load()) {
                  link.ServeFor(10);
                  std::function<void(Link&, locallink::EndpointId)> job;
                  {
                      std::lock_guard<std::mutex> lock(m_jobMutex);
                      job = std::exchange(m_job, {});
                  }
                  if (job) {
                      job(link, id);
                      m_jobDone.store(true);
                  }
              }
          }) {
        m_published = m_name.get_future().get();
    }
    ~Peer() {
        m_stop.store(true);
        m_thread.join();
    }

    const std::string& Name() const { return m_published; }
    // Runs job on the peer's thread and waits for it.
    void Run(std::function<void(Link&, locallink::EndpointId)> job) {
        m_jobDone.store(false);
        {
            std::lock_guard<std::mutex> lock(m_jobMutex);
            m_job = std::move(job);
        }
        while (!m_jobDone.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::promise<std::string> m_name;
    std::string m_published;
    std::atomic<bool> m_stop{false};
    std::mutex m_jobMutex;
    std::function<void(Link&, locallink::EndpointId)> m_job;
    std::atomic<bool> m_jobDone{false};
    std::thread m_thread;
};

// Frames a handler has seen, from any thread.
class FrameLog {
public:
    void Add(const Frame& f) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(f);
    }
    std::vector<Frame> Frames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

}  // namespace linktest
