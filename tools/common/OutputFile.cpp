#include "OutputFile.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "RegularFile.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// The file that path leads to once every symbolic link is followed (a
// relative link is taken beside the link); the path itself when it is no
// link or does not exist. Nothing when the links go round in a circle.
std::optional<fs::path> FollowLinks(fs::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return std::nullopt;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return std::nullopt;
}

// The entry of a folder that a path names, without following a link at its
// last part: the folder as a file (device and inode) and the name in it, so
// two spellings of one name compare equal. A path whose folder cannot be
// looked at is taken by its text.
struct Entry {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool operator==(const Entry&) const = default;
};

Entry EntryOf(const std::string& path)
{
    const fs::path p(path);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        std::error_code ec;
        return {0, 0, fs::absolute(p, ec).lexically_normal().string()};
    }
    return {st.st_dev, st.st_ino, p.filename().string()};
}

// Writes all of text into the descriptor: 0, or the error that stopped it.
// A descriptor the tool was handed may be non-blocking (its flags are shared
// with whoever else holds it): a full pipe or socket is then waited for, as
// a blocking write would.
int WriteWhole(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
            return errno;
        }
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

// Writes text into the descriptor and closes it: "" when all of it was
// written, otherwise why not.
std::string WriteAndClose(int fd, const std::string& text)
{
    int error = WriteWhole(fd, text);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error ? std::strerror(error) : "";
}

// The descriptor N that a name of one of this process's own descriptors
// gives: /dev/stdin, /dev/stdout, /dev/stderr (0, 1, 2), /dev/fd/N,
// /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N and
// /proc/PID/task/TID/fd/N with this process's PID and thread's TID. -1 for
// any other name.
int DescriptorOfName(const std::string& name)
{
    if (name == "/dev/stdin") return 0;
    if (name == "/dev/stdout") return 1;
    if (name == "/dev/stderr") return 2;
    const std::string pid = "/proc/" + std::to_string(::getpid());
    const std::string own = pid + "/fd/", thread = pid + "/task/" + std::to_string(::gettid()) + "/fd/";
    for (const std::string_view folder : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
                                          std::string_view("/proc/thread-self/fd/"), std::string_view(own),
                                          std::string_view(thread)}) {
        if (name.size() <= folder.size() || name.compare(0, folder.size(), folder) != 0) continue;
        const std::string number = name.substr(folder.size());
        // The numbers as the system writes them: digits, no leading zero.
        if (number.size() > 9 || (number.size() > 1 && number[0] == '0') ||
            number.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(number);
    }
    return -1;
}

// The descriptor of this process that path names, or -1: the path itself or
// a symbolic link on its way is one of the names above, either as the
// absolute path it spells with "." and ".." resolved by their text, or with
// its folder resolved as the system resolves it (a folder reached through a
// link, such as a link to /dev, or /proc/self/fd itself). A link of the
// user's that leads to /dev/stdout names descriptor 1.
int NamedDescriptor(fs::path path)
{
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::path absolute = fs::absolute(path, ec);
        if (ec) return -1;
        if (const int fd = DescriptorOfName(absolute.lexically_normal().string()); fd >= 0) return fd;
        // Only the folder is resolved: the last name of a descriptor is a
        // link to the file it has open, which would lose the descriptor.
        const fs::path name = absolute.filename();
        if (!name.empty() && name != "." && name != "..") {
            const fs::path folder = fs::canonical(absolute.parent_path(), ec);
            if (!ec)
                if (const int fd = DescriptorOfName((folder / name).string()); fd >= 0) return fd;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) return -1;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return -1;
}

// Why path, which open() refused with ENXIO, cannot be written: a FIFO that
// nobody reads, a socket (which no open() takes), or a device node whose
// driver is missing.
std::string NoSuchDeviceReason(const std::string& path)
{
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISFIFO(st.st_mode)) return "it is a FIFO that nobody reads";
    if (exists && S_ISSOCK(st.st_mode)) return "it is a socket";
    return std::strerror(ENXIO);
}

} // namespace

void OutputFiles::AddInput(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) m_inputs.push_back({path, st.st_dev, st.st_ino});
}

void OutputFiles::Add(const std::string& path, std::string text)
{
    Output output;
    output.path = path;
    output.text = std::move(text);
    m_outputs.push_back(std::move(output));
}

const OutputFiles::Input* OutputFiles::InputOf(const struct stat& st) const
{
    for (const Input& input : m_inputs)
        if (input.dev == st.st_dev && input.ino == st.st_ino) return &input;
    return nullptr;
}

// What stands at the output's path, and where its file and temporary file go.
bool OutputFiles::Check(Output& output, std::string& reason) const
{
    struct stat st {};
    const bool exists = ::stat(output.path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    if (const Input* input = exists ? InputOf(st) : nullptr) {
        reason = "it is the input file " + input->path;
        return false;
    }
    // One of the tool's own descriptors, named as such: written through it.
    // The name must give the very file the descriptor has open.
    if (exists) {
        const int fd = NamedDescriptor(output.path);
        struct stat held {};
        if (fd >= 0 && ::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) {
            output.direct = true;
            output.fd = fd;
            output.dev = st.st_dev;
            output.ino = st.st_ino;
            return true;
        }
    }
    if (exists && !S_ISREG(st.st_mode)) {
        output.direct = true;
        return true;
    }

    // A regular or a missing file: its name once the links are followed, for
    // the temporary file beside it.
    const std::optional<fs::path> file = FollowLinks(output.path);
    if (!file) {
        reason = std::strerror(ELOOP);
        return false;
    }
    output.file = file->string();
    struct stat named {};
    if (exists && (::stat(output.file.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)) {
        // The link's text names no file, or another one (a file that is
        // open but deleted, seen through /proc).
        reason = "the file it leads to has no name to write beside";
        return false;
    }
    output.tmp = output.file + ".tmp";
    if (::lstat(output.tmp.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            reason = "its temporary name " + output.tmp + " is taken by something that is no regular file or link";
            return false;
        }
        if (const Input* input = InputOf(st)) {
            reason = "its temporary name " + output.tmp + " is the input file " + input->path;
            return false;
        }
    }
    return true;
}

// No output's file or temporary file is the name another output writes at,
// and no rename replaces, and no removal of a stale temporary file takes, the
// file a descriptor output writes into (`-o /dev/stdout --list build.log >>
// build.log`).
bool OutputFiles::CheckNames(std::string& error) const
{
    for (size_t d = 0; d < m_outputs.size(); ++d) {
        const Output& descriptor = m_outputs[d];
        if (descriptor.fd < 0) continue;
        const auto isItsFile = [&](const std::string& path) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) == 0 && st.st_dev == descriptor.dev && st.st_ino == descriptor.ino;
        };
        for (size_t r = 0; r < m_outputs.size(); ++r) {
            const Output& regular = m_outputs[r];
            if (regular.direct) continue;
            if (isItsFile(regular.file)) {
                error = "cannot write " + m_outputs[std::max(d, r)].path + ": it is the output " +
                        m_outputs[std::min(d, r)].path + " as well";
                return false;
            }
            if (isItsFile(regular.tmp)) {
                error = "cannot write " + regular.path + ": its temporary name " + regular.tmp + " is the output " +
                        descriptor.path;
                return false;
            }
        }
    }
    for (size_t a = 0; a < m_outputs.size(); ++a) {
        const Output& first = m_outputs[a];
        if (first.direct) continue;
        const Entry file = EntryOf(first.file), tmp = EntryOf(first.tmp);
        for (size_t b = 0; b < m_outputs.size(); ++b) {
            const Output& other = m_outputs[b];
            if (b > a && !other.direct && EntryOf(other.file) == file) {
                error = "cannot write " + other.path + ": it is the output " + first.path + " as well";
                return false;
            }
            if (EntryOf(other.path) == tmp || (!other.direct && EntryOf(other.file) == tmp)) {
                error = "cannot write " + first.path + ": its temporary name " + first.tmp + " is the output " + other.path;
                return false;
            }
        }
    }
    return true;
}

bool OutputFiles::WriteAll(std::string& error)
{
    std::string reason;
    const auto fail = [&](const Output& output) {
        error = "cannot write " + output.path + ": " + reason;
        RemoveTemporaries();
        return false;
    };
    for (Output& output : m_outputs)
        if (!Check(output, reason)) return fail(output);
    if (!CheckNames(error)) return false;

    // The regular outputs: each to a new temporary file. What stands at the
    // temporary name is removed, never written into or followed.
    for (Output& output : m_outputs) {
        if (output.direct) continue;
        struct stat st {};
        if (::lstat(output.tmp.c_str(), &st) == 0 && ::unlink(output.tmp.c_str()) != 0 && errno != ENOENT) {
            reason = std::strerror(errno);
            return fail(output);
        }
        const int fd = t6::OpenForWriting(output.tmp.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW);
        if (fd < 0) {
            reason = std::strerror(errno);
            return fail(output);
        }
        output.tmpMade = true;
        if (!(reason = WriteAndClose(fd, output.text)).empty()) return fail(output);
    }

    // The tool's own descriptors, written through as they are (at their
    // offset, appending when opened to append) and left open; then the
    // devices and FIFOs, as they are: not created, not emptied.
    for (const Output& output : m_outputs) {
        if (output.fd < 0) continue;
        if (const int error = WriteWhole(output.fd, output.text)) {
            reason = std::strerror(error);
            return fail(output);
        }
    }
    for (const Output& output : m_outputs) {
        if (!output.direct || output.fd >= 0) continue;
        const int fd = t6::OpenForWriting(output.path.c_str(), 0);
        if (fd < 0) {
            // The open does not wait for a FIFO's reader: ENXIO says there
            // is none (or that a socket or a device without a driver stands
            // there), which its own words would hide.
            reason = errno == ENXIO ? NoSuchDeviceReason(output.path) : std::strerror(errno);
            return fail(output);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
            // A regular file came in the device's place since the check.
            ::close(fd);
            reason = "it is no longer a device or a FIFO";
            return fail(output);
        }
        if (!(reason = WriteAndClose(fd, output.text)).empty()) return fail(output);
    }

    // The renames, one after another. One the system refuses (a bind-mounted
    // output, a file of another user in a sticky folder) comes after the
    // earlier ones, which stay: the message names them.
    std::string replaced;
    for (Output& output : m_outputs) {
        if (output.direct) continue;
        if (std::rename(output.tmp.c_str(), output.file.c_str()) != 0) {
            reason = std::strerror(errno);
            if (!replaced.empty()) reason += " (already replaced: " + replaced + ")";
            return fail(output);
        }
        output.tmpMade = false;
        replaced += (replaced.empty() ? "" : ", ") + output.path;
    }
    return true;
}

void OutputFiles::RemoveTemporaries()
{
    for (Output& output : m_outputs) {
        if (output.tmpMade) ::unlink(output.tmp.c_str());
        output.tmpMade = false;
    }
}

} // namespace tools
