// Writing the output files of the build tools (t6asm, qrgen) at the paths a
// user names, whatever stands there.
//
// - Missing or a regular file: written to PATH.tmp in the same folder and
//   renamed over PATH, so a reader never sees half a file.
// - A symbolic link: written at the file the link leads to (the temporary
//   file lies beside that file); the link stays.
// - Anything else (a device such as /dev/null, a FIFO): opened and written
//   directly, never replaced. A FIFO that nobody reads cannot be opened; the
//   open does not wait for a reader.
// - A folder cannot be written.
//
// After a failure only a regular file that this run created or emptied is
// removed; a device, a FIFO or a link is never removed.
#pragma once

#include <string>
#include <vector>

namespace tools {

class OutputFiles {
public:
    // Writes text at path as above. False when it could not be written; what
    // this call made is removed then, and what stood there is left as it was.
    bool Write(const std::string& path, const std::string& text);

    // Removes the regular files that earlier Write calls put in place (at a
    // named path or at a link's target), after a later output failed.
    void RemoveWritten();

private:
    std::vector<std::string> m_written;
};

} // namespace tools
