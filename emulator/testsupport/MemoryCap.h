// Runs a piece of a test in a child process whose address space is capped
// (RLIMIT_AS) a given amount above what the test process already maps. A
// reader that would take the memory of a huge file then fails in the child
// as it would in a program short of memory (std::bad_alloc, ending the
// child if nothing catches it), while the test process and its machine are
// left alone.
//
// AddressSanitizer and ThreadSanitizer reserve terabytes of address space
// up front, so a capped child cannot run under them: tests skip when
// kUnderSanitizer is true.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <string>

namespace memory_cap {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kUnderSanitizer = true;
#else
inline constexpr bool kUnderSanitizer = false;
#endif
#else
inline constexpr bool kUnderSanitizer = false;
#endif

// How a capped child ended.
struct ChildEnd {
    bool exited = false;  // by its own exit, not by a signal
    int code = -1;        // its exit status
    int signal = 0;       // the signal that ended it
    std::string report;   // what its body returned

    // The body ran to its end and found everything as expected.
    bool Ok() const { return exited && code == 0 && report.empty(); }
    std::string Describe() const {
        if (signal != 0)
            return "the child was ended by signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
        if (!exited)
            return "the child could not be run";
        if (code != 0)
            return "the child exited with " + std::to_string(code);
        return report.empty() ? "as expected" : report;
    }
};

// The test process's address space now, in bytes (VmSize); 0 when unknown.
inline size_t AddressSpaceNow() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// Caps this process's address space at what it maps now and headroom more
// bytes; false when it could not be set. For a child of the test only.
inline bool CapAddressSpace(size_t headroom) {
    const size_t now = AddressSpaceNow();
    const rlimit cap{now + headroom, now + headroom};
    return now > 0 && ::setrlimit(RLIMIT_AS, &cap) == 0;
}

// Runs body in a forked child whose address space may grow by headroom
// bytes; body returns what it found wrong (empty: nothing), and an
// exception that leaves it is reported too. The child's standard error
// stays the test's.
inline ChildEnd RunCapped(size_t headroom, const std::function<std::string()>& body) {
    ChildEnd end;
    int fds[2];
    if (::pipe(fds) != 0)
        return end;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return end;
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        // An exception that leaves body would end a program; here it is
        // reported (the test framework of the child would catch it and go
        // on with the tests).
        try {
            report = CapAddressSpace(headroom) ? body() : "the cap could not be set";
        } catch (const std::exception& e) {
            report = std::string("an exception left the read: ") + e.what();
        } catch (...) {
            report = "an exception left the read";
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        end.report.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        end.exited = true;
        end.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
    }
    return end;
}

}  // namespace memory_cap
