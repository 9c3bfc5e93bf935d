// A socket file, as a server that bound a UNIX socket leaves it: a name that
// open() refuses (ENXIO, as for a FIFO that nobody reads). Tests put one
// where a program expects a file to write.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_sockets {

// Binds a UNIX socket at path and closes it (the file stays). The bind is
// made from path's folder with the name alone, so a long folder does not
// hit the short limit of a socket's address. False when it cannot be made.
inline bool MakeSocketFile(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    const std::string name = path.filename().string();
    sockaddr_un address {};
    if (name.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return false;
    fs::current_path(path.has_parent_path() ? path.parent_path() : fs::path("."), ec);
    if (ec) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    fs::current_path(here, ec);
    return bound && !ec;
}

}  // namespace test_sockets
