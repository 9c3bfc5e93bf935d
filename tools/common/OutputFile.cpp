#include "OutputFile.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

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

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes text into the descriptor and closes it; false when any of it failed.
bool WriteAndClose(int fd, const std::string& text)
{
    const bool written = WriteAll(fd, text);
    return ::close(fd) == 0 && written;
}

bool IsRegular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool OutputFiles::Write(const std::string& path, const std::string& text)
{
    const std::optional<fs::path> resolved = FollowLinks(path);
    if (!resolved) return false;
    const std::string file = resolved->string();
    struct stat st {};
    const bool exists = ::lstat(file.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return false;

    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a FIFO takes the text as it is. Should a regular file
        // have come in its place meanwhile, the open has emptied it: it is
        // then this run's file like any other.
        const int fd = t6::OpenFileForWriting(file.c_str());
        if (fd < 0) return false;
        const bool regular = IsRegular(fd);
        if (!WriteAndClose(fd, text)) {
            if (regular) ::unlink(file.c_str());
            return false;
        }
        if (regular) m_written.push_back(file);
        return true;
    }

    // Missing or a regular file: a temporary file beside it, then the rename.
    const std::string tmp = file + ".tmp";
    const int fd = t6::OpenFileForWriting(tmp.c_str());
    if (fd < 0) return false;
    if (!IsRegular(fd)) {
        ::close(fd);
        return false;
    }
    if (!WriteAndClose(fd, text) || std::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    m_written.push_back(file);
    return true;
}

void OutputFiles::RemoveWritten()
{
    for (const std::string& file : m_written) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
    m_written.clear();
}

} // namespace tools
