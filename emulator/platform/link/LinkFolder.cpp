/*
 * Works out where the link folder is and checks it before the link uses it. DefaultFolder takes a
 * subfolder of an absolute XDG_RUNTIME_DIR, or else a /tmp name keyed by the effective uid.
 * PrepareFolder may first create the folder with mode 0700. It then inspects the path with lstat,
 * opens it without following links and compares device and inode, so the directory it checks is
 * the one it inspected. Last, it requires the owner to be the given uid and no rights for group or
 * others. Each failure goes through Fail, which fills why when a pointer is given and returns
 * false.
 */
#include "LinkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace locallink {

namespace {

// Returns false so a caller can write return Fail(...); a null why just drops the text.
bool Fail(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
    return false;
}

}  // namespace

std::string DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime folder is no runtime folder.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/t6emu-link";
    return "/tmp/t6emu-link-" + std::to_string(geteuid());
}

bool PrepareFolder(const std::string& path, uid_t owner, std::string* why, bool create) {
    if (path.empty() || path[0] != '/')
        return Fail(why, "the link folder \"" + path + "\" is not an absolute path");
    bool created = false;
    // Without create only a missing folder fails here; any other lstat error is reported by the
    // second lstat below.
    if (!create) {
        struct stat existing{};
        if (lstat(path.c_str(), &existing) != 0 && errno == ENOENT)
            return Fail(why, "the link folder " + path + " does not exist");
    } else if (mkdir(path.c_str(), 0700) == 0) {
        created = true;
    } else if (errno != EEXIST) {
        return Fail(why, "cannot create the link folder " + path + ": " + std::strerror(errno));
    }

    struct stat named{};
    if (lstat(path.c_str(), &named) != 0)
        return Fail(why, "cannot inspect the link folder " + path + ": " + std::strerror(errno));
    if (!S_ISDIR(named.st_mode))
        return Fail(why, "the link folder " + path + " is not a directory");
    // The directory itself, opened without following a link, must be the one
    // just inspected.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Fail(why, "cannot open the link folder " + path + ": " + std::strerror(errno));
    struct stat opened{};
    const bool same = fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    // A folder made just now under an unusual umask gets its mode here.
    if (same && created && opened.st_uid == owner && (opened.st_mode & 07777) != 0700) {
        if (fchmod(fd, 0700) == 0)
            opened.st_mode = (opened.st_mode & ~07777) | 0700;
    }
    close(fd);
    if (!same)
        return Fail(why, "the link folder " + path + " changed while it was checked");
    if (opened.st_uid != owner)
        return Fail(why, "the link folder " + path + " belongs to uid " + std::to_string(opened.st_uid) +
                             ", not to uid " + std::to_string(owner));
    // For example, mode 0755 gives 0755 & 077 = 055, which is not zero, so the reason reads "has
    // mode 0755, not 0700".
    if ((opened.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(opened.st_mode & 07777));
        return Fail(why, "the link folder " + path + " has mode " + mode + ", not 0700");
    }
    return true;
}

}  // namespace locallink
