// Paths where a reader expects a file and finds something else: nothing at
// all, an empty file, a folder, a FIFO that nobody writes to, a link to
// nowhere and a file its user may not read. Every reader of the program
// answers each with its own failure (the empty file with an empty text), at
// once and without throwing.
//
// A reader that waits in the FIFO would hold its test for ever: ReturnsAtOnce
// runs it on a thread of its own and, when it has not returned in time,
// releases it by opening the FIFO for writing and closing it again, and
// reports that it waited.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace odd_paths {

enum class Kind { Missing, Empty, Folder, Fifo, DanglingLink, Unreadable };

struct OddPath {
    Kind kind;
    const char* what;
    std::string path;
};

// The odd paths, made in folder under the relative name given (each below
// a subfolder of its own named after its kind, so that the name can be what
// a reader looks for, "logs/000-00.log" for one). The unreadable file is
// left out when the tests run as root, whom permission bits do not stop.
class OddPaths {
public:
    OddPaths(const std::filesystem::path& folder, const std::string& name) {
        namespace fs = std::filesystem;
        const auto place = [&](const char* sub) {
            const fs::path path = folder / sub / name;
            fs::create_directories(path.parent_path());
            return path.string();
        };
        Add(Kind::Missing, "missing", place(Subfolder(Kind::Missing)));
        const std::string empty = place(Subfolder(Kind::Empty));
        std::ofstream(empty, std::ios::binary).flush();
        Add(Kind::Empty, "empty", empty);
        const std::string folderPath = place(Subfolder(Kind::Folder));
        fs::create_directories(folderPath);
        Add(Kind::Folder, "a folder", folderPath);
        const std::string fifo = place(Subfolder(Kind::Fifo));
        ::mkfifo(fifo.c_str(), 0600);
        Add(Kind::Fifo, "a FIFO", fifo);
        const std::string dangling = place(Subfolder(Kind::DanglingLink));
        std::error_code ignored;
        fs::create_symlink(folder / "dangling" / "nowhere", dangling, ignored);
        Add(Kind::DanglingLink, "a link to nowhere", dangling);
        if (::geteuid() != 0) {
            const std::string unreadable = place(Subfolder(Kind::Unreadable));
            std::ofstream(unreadable, std::ios::binary) << "[1]\r\n";
            ::chmod(unreadable.c_str(), 0);
            Add(Kind::Unreadable, "no read permission", unreadable);
        }
    }

    const std::vector<OddPath>& Paths() const { return m_paths; }

    // The folder below which the odd path of a kind lies (folder/<kind>),
    // for readers that are given a folder and look for the name in it.
    static std::filesystem::path Base(const std::filesystem::path& folder, const OddPath& odd) {
        return folder / Subfolder(odd.kind);
    }

    // The FIFO's path (for ReturnsAtOnce).
    const std::string& Fifo() const {
        for (const OddPath& p : m_paths)
            if (p.kind == Kind::Fifo) return p.path;
        return m_paths.front().path;
    }

private:
    static const char* Subfolder(Kind kind) {
        switch (kind) {
        case Kind::Missing: return "missing";
        case Kind::Empty: return "empty";
        case Kind::Folder: return "folder";
        case Kind::Fifo: return "fifo";
        case Kind::DanglingLink: return "dangling";
        case Kind::Unreadable: return "unreadable";
        }
        return "";
    }

    void Add(Kind kind, const char* what, std::string path) { m_paths.push_back({kind, what, std::move(path)}); }

    std::vector<OddPath> m_paths;
};

// Runs read on a thread of its own and waits up to limit for it. False when
// it had not returned by then: it waited in fifo, which is then opened for
// writing and closed again until the read sees its end and returns (and held
// open for reading meanwhile, for a writer that waits there).
inline bool ReturnsAtOnce(const std::function<void()>& read, const std::string& fifo,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::packaged_task<void()> task(read);
    std::future<void> done = task.get_future();
    std::thread reader(std::move(task));
    const bool returned = done.wait_for(limit) == std::future_status::ready;
    int held = -1;
    for (int attempt = 0; !returned; ++attempt) {
        if (held < 0) held = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        if (done.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
        if (attempt == 100) {
            std::fprintf(stderr, "a read waits in something other than %s\n", fifo.c_str());
            std::abort();
        }
    }
    reader.join();
    if (held >= 0) ::close(held);
    done.get();  // an exception thrown by the read reaches the test
    return returned;
}

}  // namespace odd_paths
