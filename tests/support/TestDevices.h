// Devices that a test gives to the code under test as an output path.
//
// A writer that regresses may replace what stands at its output path with a
// regular file, or delete it. Run as root, such a writer given /dev/null or
// /dev/full would break them for every program on the machine. So a test run
// as root gets nodes of its own, made with mknod in its own folder (the same
// device numbers, so they behave alike); only an ordinary user, whom the
// permissions of /dev stop from replacing anything, is given the machine's
// own entries.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_devices {

enum class Device {
    Null,  // takes every byte
    Full,  // refuses every write (ENOSPC)
};

// A path to a node of the device that a test may write into: in folder when
// the test runs as root, otherwise the machine's own. Empty when there is
// none to be had (no right to make device nodes here, a folder on a file
// system that forbids them, or no such device); the test then skips its
// rows that need it, saying why.
inline std::string Node(Device device, const std::filesystem::path& folder)
{
    const char* name = device == Device::Null ? "null" : "full";
    const unsigned minor = device == Device::Null ? 3 : 7;
    std::string path;
    if (::geteuid() == 0) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        path = (folder / (std::string("dev-") + name)).string();
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 &&
            ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0)
            return {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != makedev(1, minor))
            return {};
    } else {
        path = std::string("/dev/") + name;
    }
    // A node the test cannot open for writing (nodev mount, no such device)
    // is of no use to it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

// Why a row that needs the device is skipped when Node gave nothing.
inline std::string NoNodeReason(Device device)
{
    return std::string("no writable ") + (device == Device::Null ? "null" : "full") +
           " device node can be had here" + (::geteuid() == 0 ? " (mknod refused in the test's folder)" : "");
}

}  // namespace test_devices
