// The files of the precision check: which kind of file was chosen, which
// test lines go into the result file, where a result file lies, list entries
// as paths, and text lines read and written the way the check's text files
// have them (8-bit text in code page 932, lines ended by LF or CR LF when
// read, by CR LF when written).
//
// All of it is plain code over bytes and paths, so it can be driven without
// files or a window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

namespace precision {

enum class FileKind {
    Test,         // ".txt" anywhere in the path: one test file
    List,         // otherwise ".lst" anywhere in the path: a list of test files
    Unsupported,  // neither
};

// Looks at the whole path, case as written: "x.lst.bak" is a list, "A.TXT"
// is not a test file.
FileKind ClassifyPath(const QString& path);

// A line that is empty or starts with "//", "CP" or "TN" is sent to the
// firmware but stays out of the result file; every other line is copied.
bool IsCopiedLine(const QByteArray& line);

// The bytes written to data memory for a test line: at most 255 bytes, cut
// before a double-byte character that would not fit whole, and a NUL.
QByteArray LineForMemory(const QByteArray& line);

// "out" in the test file's folder.
QString ResultFolderFor(const QString& testPath);
// The result file in ResultFolderFor: the test file's name without its last
// three characters, then "out" (case1.txt gives case1.out).
QString ResultPathFor(const QString& testPath);

// A line of a list file as the path of a test file: decoded from code page
// 932; a path that begins with '/' as written; any other as the batch
// runner reads a list line (platform::ResolveWrittenPath): '\' separates
// elements too, blanks and dots at the end of the last element are dropped,
// and the path is taken in the list file's folder. An empty line gives an
// empty path (which no file has).
QString ResolveListEntry(const QString& listPath, const QByteArray& entry);

// Reads the next line of a text file into line, without its LF and a CR
// just before it; the last line needs no LF. False at the end of the file.
// The text ends at the first byte 0x1A (Ctrl-Z), as a text-mode read on the
// desktop the files are written on ends there (platform::TextBeforeEnd):
// the line is cut there, and the file counts as read to its end.
bool ReadTextLine(QIODevice& file, QByteArray& line);
// The number of lines ReadTextLine gives from the file's start; the file is
// left at its start again.
int CountTextLines(QIODevice& file);
// The paths of the test files a list names, each line as ResolveListEntry
// takes it (a blank line names none); the list is left at its start again.
QStringList ListEntries(QIODevice& list, const QString& listPath);

// Text as a text-mode file stores it: every LF becomes CR LF.
QByteArray ToCrLf(const QByteArray& text);

}  // namespace precision
