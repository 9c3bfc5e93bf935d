// The folder where the windows of the local link publish their endpoints.
//
// It is private to the user: $XDG_RUNTIME_DIR/t6emu-link, or, without a
// runtime folder, /tmp/t6emu-link-<uid>. Before any use it must be a real
// directory (not a link) owned by the user with no rights for group or
// others; a folder that is missing is created so, by a program that
// publishes windows (a peer that only sends finds no folder and stays off).
// Anything else turns the link off: nothing is published, sent or received.
#pragma once

#include <sys/types.h>

#include <string>

namespace locallink {

// The folder for the current environment and effective user.
std::string DefaultFolder();

// Creates path (mode 0700) when it is missing and create is set, then checks
// it for owner and mode. False, with the reason in why, when the link must
// stay off (also a missing folder that is not to be created).
bool PrepareFolder(const std::string& path, uid_t owner, std::string* why = nullptr, bool create = true);

}  // namespace locallink
