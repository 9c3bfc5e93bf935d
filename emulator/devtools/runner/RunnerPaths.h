// Paths of the batch runner: a script's base and folder, paths written in
// lists and scripts (the desktop's rules, shared with the precision check),
// names that must stay inside their folder, and whether two paths are one
// file.
#pragma once

#include <QString>

#include "platform/DesktopFiles.h"

namespace runner {

// The path without its extension: up to its last '.' when that '.' lies in
// the last path element, else the whole path ("/t/a.b/key" keeps its name).
QString ScriptBase(const QString& path);

// The path up to its last '/', without it; empty when it has none.
QString ScriptFolder(const QString& path);

// A path as a list line or a call writes it, taken beside the list or the
// calling script, by the desktop's rules (platform/DesktopFiles.h).
using platform::ResolveWrittenPath;

// A plain file name: not empty, not "." or "..", without '/', '\' or NUL.
bool IsPlainFileName(const QString& name);

// folder + '/' + name when name is a plain file name, so the result lies
// directly inside folder; an empty string otherwise.
QString FileInFolder(const QString& folder, const QString& name);

// True when both paths name one file (platform/DesktopFiles.h).
using platform::SameFile;

// A file URL of a local path ("file:///...") with every character but the
// unreserved ones and '/' percent-encoded (UTF-8), so it can stand in an
// HTML attribute as it is.
QString EncodedFileUrl(const QString& path);

}  // namespace runner
