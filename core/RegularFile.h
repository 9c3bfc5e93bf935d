// Opening a file a user names for reading, as the core's HEX loader and the
// assembler do: only a regular file is kept, and the open never waits (a
// FIFO with no writer would hold the caller, and with the HEX loader the
// simulator's lock too). A folder, a FIFO or a device is refused at once.
#pragma once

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

}  // namespace t6
