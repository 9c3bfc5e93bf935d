// The batch runner's 8-bit text files: scripts, lists, key-name files, run
// logs, entry and error lists are code page 932 text whose lines end in CR LF
// on disk. Also the ASCII-only case folding the runner's comparisons use.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <stdexcept>

QT_BEGIN_NAMESPACE
class QFileDevice;
QT_END_NAMESPACE

namespace runner {

// A file operation that failed after its file was opened: reading, writing,
// flushing or deleting. The runner does not catch it; it reaches whoever
// drives the runner.
class RunnerFileError : public std::runtime_error {
public:
    RunnerFileError(const QString& operation, const QString& path);
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// The lines of 8-bit text: each ends at LF, a CR before the LF is dropped,
// a last line without LF counts, and each line is decoded from CP932. The
// text ends at its first byte 0x1A (platform::TextBeforeEnd): the desktop
// these files are written on reads them in text mode, which stops there, so
// that byte and everything after it are not read.
QStringList SplitTextLines(const QByteArray& bytes);

// All lines of a text file; nullopt when it cannot be opened: missing, not
// a regular file (a folder, a FIFO, a device: refused without waiting,
// platform::ReadRegularFile) or not to be read. A read that fails once the
// file is open throws RunnerFileError.
std::optional<QStringList> ReadTextFile(const QString& path);
// The same for a file already open for reading, from its start.
QStringList ReadTextLines(QFileDevice& file);

// Writes text encoded in CP932 (a character it cannot write becomes '?')
// and CR LF. Throws RunnerFileError when the write fails.
void WriteTextLine(QFileDevice& file, const QString& text);
// Flushes the file to disk; throws RunnerFileError on failure.
void FlushFile(QFileDevice& file);

// Case-insensitive comparisons that fold only A-Z and a-z, as the C locale
// does: "[AC]" equals "[ac]", but "[Π]" and "[π]" stay different.
bool EqualsNoCase(QStringView a, QStringView b);
// The first count characters of a and of b (each shorter when it is
// shorter) are equal without regard to case.
bool PrefixEqualsNoCase(QStringView a, QStringView b, qsizetype count);

// White space as the C library's isspace sees it in the C locale.
bool IsCSpace(QChar c);

// Every Unicode white-space character: the ASCII ones, and among others
// U+00A0 and the ideographic space U+3000 (which CP932 text writes as the
// bytes 0x81 0x40).
bool IsWhiteSpace(QChar c);
// text without the white space (IsWhiteSpace) at its start and its end.
QString TrimWhiteSpace(const QString& text);

}  // namespace runner
