// Opening a file a user names, without waiting. For reading, as the core's
// HEX loader and the assembler do: only a regular file is kept (a FIFO with no
// writer would hold the caller, and with the HEX loader the simulator's lock
// too); a folder, a FIFO or a device is refused at once. For writing, as the
// core's trace file and the build tools' outputs are: a FIFO that nobody
// reads is refused at once instead of holding the caller until a reader
// comes.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace t6 {

// A descriptor of the regular file at path, open for reading with blocking
// reads (close-on-exec); -1 when it cannot be opened or is no regular file.
inline int OpenRegularFileForReading(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A descriptor of path open for writing with blocking writes (close-on-exec),
// opened with the given flags added (O_CREAT, O_TRUNC, O_EXCL, O_NOFOLLOW; a
// created file gets mode 0666 less the umask). The open never waits: a FIFO
// that nobody reads is refused with ENXIO. -1 with errno set when it cannot
// be opened.
inline int OpenForWriting(const char* path, int flags)
{
    const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666);
    if (fd < 0) return -1;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// A descriptor of path open for writing with blocking writes (close-on-exec),
// creating a missing file and emptying a regular one; a device or a FIFO
// that someone reads opens as it is. -1 with errno set when it cannot be
// opened: ENXIO for a FIFO that nobody reads, EISDIR for a folder.
inline int OpenFileForWriting(const char* path)
{
    return OpenForWriting(path, O_CREAT | O_TRUNC);
}

}  // namespace t6
