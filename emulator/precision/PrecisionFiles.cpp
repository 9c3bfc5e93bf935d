#include "precision/PrecisionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/Cp932.h"
#include "platform/DesktopFiles.h"

namespace precision {

namespace {

constexpr qsizetype kMaxLineBytes = 255;
// How much a TextLineReader asks of its file at once.
constexpr qsizetype kReadBytes = 64 * 1024;

}  // namespace

FileKind ClassifyPath(const QString& path) {
    if (path.contains(QLatin1String(".txt")))
        return FileKind::Test;
    if (path.contains(QLatin1String(".lst")))
        return FileKind::List;
    return FileKind::Unsupported;
}

bool IsCopiedLine(const QByteArray& line) {
    return !line.isEmpty() && !line.startsWith("//") && !line.startsWith("CP") && !line.startsWith("TN");
}

QByteArray LineForMemory(const QByteArray& line) {
    QByteArray bytes = platform::Cp932Prefix(line, kMaxLineBytes);
    bytes.append('\0');
    return bytes;
}

QString ResultFolderFor(const QString& testPath) {
    return QDir(QFileInfo(testPath).path()).filePath(QStringLiteral("out"));
}

QString ResultPathFor(const QString& testPath) {
    const QString name = QFileInfo(testPath).fileName();
    return QDir(ResultFolderFor(testPath)).filePath(name.left(std::max<qsizetype>(0, name.size() - 3)) +
                                                    QStringLiteral("out"));
}

bool MakeResultFolder(const QString& testPath, QString* reason) {
    const QByteArray folder = QFile::encodeName(ResultFolderFor(testPath));
    const int made = ::mkdir(folder.constData(), 0777);
    int error = made == 0 ? 0 : errno;
    // There already (EEXIST): a folder, or a link to one, will do.
    if (error == EEXIST) {
        struct stat st {};
        error = ::stat(folder.constData(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    if (error != 0 && reason)
        *reason = qt_error_string(error);
    return error == 0;
}

QString ResolveListEntry(const QString& listPath, const QByteArray& entry) {
    // Bytes below 0x80 are ASCII in CP932 ('\\' included): most paths need no
    // converter, which a list looked through for every test file would open
    // once a line.
    const bool ascii = std::all_of(entry.begin(), entry.end(), [](char c) { return (c & 0x80) == 0; });
    const QString path = ascii ? QString::fromLatin1(entry) : platform::DecodeCp932(entry);
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    // Lists come from the Japanese desktop, as the batch runner's do: read
    // them by the same rules.
    return platform::ResolveWrittenPath(listPath, path);
}

TextLineReader::TextLineReader(QIODevice& file, qsizetype pieceBytes)
    : m_file(file),
      m_pieceBytes(std::max<qsizetype>(1, pieceBytes)),
      // Room for a piece and the byte after it, which Fill keeps, and a read.
      m_buffer(static_cast<size_t>(m_pieceBytes + 1 + std::max<qsizetype>(kReadBytes, m_pieceBytes))) {}

bool TextLineReader::Fill() {
    if (m_textEnded)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, static_cast<size_t>(m_end - m_begin));
        m_end -= m_begin;
        m_begin = 0;
    }
    const qint64 room = static_cast<qint64>(m_buffer.size()) - m_end;
    const qint64 read = room > 0 ? m_file.read(m_buffer.data() + m_end, room) : -1;
    // Nothing (or a device that failed): the end of the text.
    if (read <= 0) {
        m_textEnded = true;
        return false;
    }
    const char* const start = m_buffer.data() + m_end;
    const void* const ctrlZ = std::memchr(start, platform::kTextEnd, static_cast<size_t>(read));
    const qsizetype kept = ctrlZ ? static_cast<const char*>(ctrlZ) - start : read;
    if (ctrlZ)
        m_textEnded = true;
    m_end += kept;
    return kept > 0;
}

bool TextLineReader::NextLine() {
    QByteArray rest;
    while (ReadPiece(rest)) {
    }
    if (m_begin == m_end && !Fill())
        return false;
    m_inLine = true;
    return true;
}

bool TextLineReader::ReadPiece(QByteArray& piece) {
    piece.clear();
    if (!m_inLine)
        return false;
    const auto lineFeed = [this]() -> qsizetype {
        const char* const begin = m_buffer.data() + m_begin;
        const void* const found = std::memchr(begin, '\n', static_cast<size_t>(m_end - m_begin));
        return found ? m_begin + (static_cast<const char*>(found) - begin) : -1;
    };
    // Enough bytes for a whole piece and the one after it (a CR there may be
    // part of the line end), or the line's end, or the text's.
    qsizetype lf = lineFeed();
    while (lf < 0 && m_end - m_begin <= m_pieceBytes && Fill())
        lf = lineFeed();
    if (lf >= 0) {
        const qsizetype stop = lf > m_begin && m_buffer[static_cast<size_t>(lf - 1)] == '\r' ? lf - 1 : lf;
        if (stop - m_begin <= m_pieceBytes) {
            // The rest of the line.
            piece = QByteArray(m_buffer.data() + m_begin, stop - m_begin);
            m_begin = lf + 1;
            m_inLine = false;
            return !piece.isEmpty();
        }
    }
    const qsizetype take = std::min(m_end - m_begin, m_pieceBytes);
    if (take == 0) {
        // The text ended with the line.
        m_inLine = false;
        return false;
    }
    piece = QByteArray(m_buffer.data() + m_begin, take);
    m_begin += take;
    return true;
}

bool TextLineReader::ReadLine(QByteArray& line, qsizetype maxBytes) {
    line.clear();
    if (!NextLine())
        return false;
    QByteArray piece;
    while (line.size() < maxBytes && ReadPiece(piece))
        line += piece.left(maxBytes - line.size());
    return true;
}

int CountTextLines(QIODevice& file) {
    file.seek(0);
    int count = 0;
    TextLineReader lines(file);
    while (lines.NextLine() && count < std::numeric_limits<int>::max())
        ++count;
    file.seek(0);
    return count;
}

bool FindListEntry(QIODevice& list, const QString& listPath, const std::function<bool(const QString&)>& found) {
    list.seek(0);
    TextLineReader lines(list);
    QByteArray line;
    bool any = false;
    while (!any && lines.ReadLine(line, kMaxListEntryBytes)) {
        const QString path = ResolveListEntry(listPath, line);
        any = !path.isEmpty() && found(path);
    }
    list.seek(0);
    return any;
}

QByteArray ToCrLf(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.count('\n'));
    for (const char c : text) {
        if (c == '\n')
            out.append('\r');
        out.append(c);
    }
    return out;
}

}  // namespace precision
