// The files of the precision check: which kind of file was chosen, which
// test lines go into the result file, where a result file lies, list entries
// as paths, and text lines read and written the way the check's text files
// have them (8-bit text in code page 932, lines ended by LF or CR LF when
// read, by CR LF when written).
//
// All of it is plain code over bytes, paths and devices, so it can be driven
// without a window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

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

// Makes the folder ResultFolderFor(testPath) when it is not there. True
// when it is a folder (or a link to one) afterwards; false otherwise, with
// why in *reason (the system's words: from the failed creation, or "Not a
// directory" for a file of that name).
bool MakeResultFolder(const QString& testPath, QString* reason);

// A line of a list file as the path of a test file: decoded from code page
// 932; a path that begins with '/' as written; any other as the batch
// runner reads a list line (platform::ResolveWrittenPath): '\' separates
// elements too, blanks and dots at the end of the last element are dropped,
// and the path is taken in the list file's folder. An empty line gives an
// empty path (which no file has).
QString ResolveListEntry(const QString& listPath, const QByteArray& entry);

// The lines of a text file, read in pieces of bounded size, so that a line
// of any length (a gigabyte without a line end) never has to be in memory
// whole. A line ends at LF; a CR just before the LF belongs to the line end;
// the last line needs no LF. The text ends at the first byte 0x1A (Ctrl-Z),
// as a text-mode read on the desktop the files are written on ends there
// (platform::TextBeforeEnd): the line is cut there, nothing after it is
// read, and a line cut to nothing there is no line.
//
// The reader keeps a buffer of its own and reads the file from where it
// stands; it holds at most a piece and one read of the file (64 KiB, or a
// piece when that is larger).
class TextLineReader {
public:
    static constexpr qsizetype kDefaultPieceBytes = 32 * 1024;

    // pieceBytes (at least 1): the longest piece ReadPiece gives.
    explicit TextLineReader(QIODevice& file, qsizetype pieceBytes = kDefaultPieceBytes);

    // Goes to the start of the next line, passing over what is left of the
    // current one. False at the end of the text.
    bool NextLine();
    // The next bytes of the current line: pieceBytes of them, or all that
    // is left of the line when that is no more (so the first piece is the
    // whole line or its first pieceBytes bytes). False, with piece empty,
    // when the line has no bytes left.
    bool ReadPiece(QByteArray& piece);
    // The next line's first maxBytes bytes (the rest is passed over): the
    // way to read a line that is used only up to a length, a path or a
    // count. False at the end of the text.
    bool ReadLine(QByteArray& line, qsizetype maxBytes);

private:
    // Reads more of the file after the bytes not yet taken; false when
    // nothing came (the end of the text).
    bool Fill();

    QIODevice& m_file;
    qsizetype m_pieceBytes;
    // The bytes read and not yet taken: m_buffer[m_begin, m_end).
    std::vector<char> m_buffer;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_textEnded = false;  // the file's end or a Ctrl-Z was reached
    bool m_inLine = false;     // the current line has bytes left
};

// The number of lines a TextLineReader gives from the file's start (at
// most INT_MAX); the file is left at its start again.
int CountTextLines(QIODevice& file);

// The longest start of a list line that is taken as a path: the rest of a
// longer line is passed over. No path that names a file is this long, so a
// cut line names what the whole line names: the same file (when all that is
// cut are blanks and dots that end it, which are dropped either way) or none.
inline constexpr qsizetype kMaxListEntryBytes = 16 * 1024;

// Calls found with the path of each test file a list names, from the list's
// start, each line as ResolveListEntry takes it (a blank line names none),
// until found returns true; the list is left at its start again. True when
// found did.
bool FindListEntry(QIODevice& list, const QString& listPath, const std::function<bool(const QString&)>& found);

// Text as a text-mode file stores it: every LF becomes CR LF.
QByteArray ToCrLf(const QByteArray& text);

}  // namespace precision
