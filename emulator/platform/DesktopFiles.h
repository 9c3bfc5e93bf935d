// The program's input files as the Japanese desktop they are written on
// reads them: paths in lists and scripts written with '\' between their
// elements, and 8-bit text read in text mode, which ends at the first byte
// 0x1A (Ctrl-Z, which old editors and copy tools append). The precision
// check and the batch runner read their files by these same rules.
//
// Also how every file the program reads on its user's behalf is opened: only
// a regular file is read, and opening never waits. A name the user gave may
// be a folder, a FIFO that nobody writes to, a device, a link to nowhere or
// a file the user may not read; each is refused at once, with its reason,
// and the reader gives its own answer for a file it cannot read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Why a file could not be read.
enum class FileProblem {
    None,
    Missing,     // no such file (a link to nowhere too)
    NotRegular,  // a folder, a FIFO, a device or a socket
    NoAccess,    // the user may not read it
    CannotOpen,  // it could not be opened for another reason (a loop of links, too long a name)
    ReadError,   // it opened, but reading it failed
};

// The reason as a message shows it.
QString DescribeFileProblem(FileProblem problem);

// Opens the file at path for reading without waiting: the open does not
// block (a FIFO with no writer would hold it), links are followed, and only
// a regular file is kept (fstat); reads then block as usual. The descriptor
// (close-on-exec), or -1 with the reason in *problem.
int OpenRegularFile(const char* path, FileProblem* problem = nullptr);

// The whole of a regular file, opened as OpenRegularFile does; false (bytes
// emptied) with the reason when it cannot be opened or read.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, FileProblem* problem = nullptr);
std::optional<QByteArray> ReadRegularFile(const QString& path, FileProblem* problem = nullptr);

// Opens file (by its fileName()) read-only when it names a regular file,
// checked first as OpenRegularFile does. The QFile then opens it again by
// its name (a QFile given a descriptor forgets its name) and must find the
// same file there; a regular file opens at once. False with the reason
// otherwise (file stays closed). Only a name turned into a FIFO in the
// moment between the two opens could still make the second one wait; the
// whole-file readers above have no such moment.
bool OpenRegularFile(QFile& file, FileProblem* problem = nullptr);

// A file the program writes for its user, opened by OpenFileForWriting. Qt
// forgets the name of a file it was given as a descriptor; this one keeps
// it: fileName() answers the name it was opened under while it is open, and
// once closed it is that name's QFile again (to delete, reopen or show).
class WrittenFile : public QFile {
public:
    WrittenFile() = default;
    explicit WrittenFile(const QString& name) : QFile(name) {}

    QString fileName() const override;
    void close() override;

private:
    friend bool OpenFileForWriting(WrittenFile& file, QIODevice::OpenMode mode, QString* reason);
    QString m_openName;  // set while open on a descriptor
};

// Opens file (by its fileName()) for writing in mode (WriteOnly or
// ReadWrite, with Truncate or Append) without waiting, in a single open of
// the name: that descriptor is checked, made blocking and handed to the
// QFile, so what the checks saw is what is written. A missing file is
// created; a regular file, a device or a FIFO that someone reads opens. A
// FIFO that nobody reads would hold the open until a reader came: it is
// refused at once ("It is a pipe that nobody reads."), as are a folder and
// a socket file ("It is a socket."). Only a regular file is emptied (when
// truncation is asked). A FIFO opens for writing only, also in a reading
// mode, since a program that also reads it would count as its own reader.
// Append writes at the end. False when it cannot be opened, with the reason
// (otherwise as the system words it, as QFile::errorString() does), and the
// file closed.
bool OpenFileForWriting(WrittenFile& file, QIODevice::OpenMode mode, QString* reason = nullptr);

// Makes a write into a pipe whose reader has gone fail with EPIPE, so that
// its writer reports a file that could not be written, instead of the
// signal SIGPIPE ending the whole program: a file written for the user may
// be a FIFO, and its reader may leave while the program writes. Called once
// at start-up.
void LetWritesToAClosedPipeFail();

// The byte at which a text-mode read of a file stops.
inline constexpr char kTextEnd = '\x1A';

// The text of a file's bytes: all of them up to the first 0x1A, without it.
// 0x1A is never part of a CP932 double-byte character (those bytes are 0x40
// and above), so the first one ends the text wherever it stands.
QByteArray TextBeforeEnd(const QByteArray& bytes);
// The same over plain bytes, for the readers that work without Qt's types.
std::string_view TextBeforeEnd(std::string_view bytes);

// A path as a list line or a call writes it, taken beside the file
// besidePath (the list or the calling script). The text may come from the
// Japanese desktop, so '\' separates elements too; a path that then begins
// with '/' stands as it is, any other is taken in besidePath's folder (the
// working folder when besidePath has none). Blanks and dots at the end of
// the last element are dropped, as that desktop's file system drops them
// (an element made only of dots, such as "..", stays).
QString ResolveWrittenPath(const QString& besidePath, const QString& written);

// True when both paths name one file: the same device and inode when both
// exist (so also through links and other spellings of the path), else the
// same clean absolute path.
bool SameFile(const QString& a, const QString& b);

// SameFile(path, other) for many others against one path, which is looked at
// once (a list compared with each result file of its run).
class SameFileAs {
public:
    explicit SameFileAs(const QString& path);
    bool operator()(const QString& other) const;

private:
    struct Id {
        unsigned long long device = 0;
        unsigned long long inode = 0;
    };
    QString m_path;
    bool m_exists = false;
    Id m_id;
};

}  // namespace platform
