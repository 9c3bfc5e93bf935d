// Writing the output files of the build tools (t6asm, qrgen) at the paths a
// user names, whatever stands there. What a path is, is decided by stat of
// the path as given:
//
// - A name of one of the tool's own open descriptors (/dev/stdin,
//   /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
//   /proc/thread-self/fd/N, /proc/PID/fd/N and /proc/PID/task/TID/fd/N with
//   the tool's PID and TID; also in a folder reached through a link, and at
//   the end of a user's symbolic link), when it gives the very file descriptor N
//   has open: written through descriptor N, as a program writes its standard
//   output, whatever the file is (a regular file opened with > or >>, a
//   pipe, a socket, a terminal). The name is never opened again, and the
//   file is not emptied, replaced or renamed: `>>` appends, and what a
//   grouped redirection writes before and after the tool stays.
// - Missing or a regular file: written to a temporary file FILE.tmp in the
//   same folder and renamed over FILE, so a reader never sees half a file.
//   The temporary file is always a new regular file of this run: a stale
//   regular file or symbolic link at FILE.tmp is removed first (what a link
//   there leads to is not touched); anything else there (a folder, a FIFO, a
//   device) is refused.
// - A symbolic link to a regular or a missing file: written at the file the
//   link leads to (FILE is then that file); the link stays.
// - Anything else (a device such as /dev/null, a FIFO): opened and written
//   directly, never replaced. The open does not wait for a reader: a FIFO
//   that nobody reads cannot be written, nor can a socket file.
// - A folder cannot be written.
//
// Every check is made before anything is written: an output that is one of
// the run's input files (compared as files, so also through a link or a
// descriptor) is refused, and so is a temporary name that is another
// output's path or an input file, and a regular output or a temporary name
// that is the file a descriptor output writes into. Then every regular
// output is written to its temporary file, then the descriptors, devices and
// FIFOs; the temporary files are renamed into place only when all of that
// succeeded. So almost every failure leaves what stood at the output paths
// as it was (the temporary files are removed), except that:
// - what a descriptor, a device or a FIFO took before the failure stays
//   taken;
// - a rename that the system refuses (a bind-mounted output, a file of
//   another user in a sticky folder) comes after the renames before it,
//   which stay: those outputs hold the new text, and the message names them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace tools {

class OutputFiles {
public:
    // A file the run read: no output may be it.
    void AddInput(const std::string& path);

    // An output: text to be written at path.
    void Add(const std::string& path, std::string text);

    // Writes every output as above. False when any could not be written;
    // error is then "cannot write PATH: REASON" for the first output that
    // failed, and nothing at the output paths has changed, except what a
    // descriptor, a device or a FIFO already took and, after a refused
    // rename, the outputs renamed before it, which REASON then ends with:
    // "(already replaced: PATH, ...)".
    bool WriteAll(std::string& error);

private:
    struct Input {
        std::string path;
        dev_t dev;
        ino_t ino;
    };
    struct Output {
        std::string path; // as given
        std::string text;
        bool direct = false; // a device, a FIFO or a descriptor: written at path itself
        int fd = -1;         // a descriptor of the tool's that path names: written through it
        dev_t dev = 0;       // ... whose file is this
        ino_t ino = 0;
        std::string file;    // otherwise: the file renamed into place ...
        std::string tmp;     // ... from this temporary file
        bool tmpMade = false;
    };

    bool Check(Output& output, std::string& reason) const;
    bool CheckNames(std::string& error) const;
    // The input that is the file st describes, if any.
    const Input* InputOf(const struct stat& st) const;
    void RemoveTemporaries();

    std::vector<Input> m_inputs;
    std::vector<Output> m_outputs;
};

} // namespace tools
