#include "precision/PrecisionFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include "platform/Cp932.h"
#include "platform/DesktopFiles.h"

namespace precision {

namespace {

constexpr qsizetype kMaxLineBytes = 255;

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

QString ResolveListEntry(const QString& listPath, const QByteArray& entry) {
    const QString path = platform::DecodeCp932(entry);
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    // Lists come from the Japanese desktop, as the batch runner's do: read
    // them by the same rules.
    return platform::ResolveWrittenPath(listPath, path);
}

bool ReadTextLine(QIODevice& file, QByteArray& line) {
    if (file.atEnd())
        return false;
    line = file.readLine();
    // Nothing at all (not even an LF): the device failed; count it as the end.
    if (line.isEmpty())
        return false;
    const QByteArray text = platform::TextBeforeEnd(line);
    if (text.size() != line.size()) {
        // Ctrl-Z: the text ends here, and nothing after it is read.
        file.seek(file.size());
        line = text;
        return !line.isEmpty();
    }
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return true;
}

int CountTextLines(QIODevice& file) {
    file.seek(0);
    int count = 0;
    QByteArray line;
    while (ReadTextLine(file, line))
        ++count;
    file.seek(0);
    return count;
}

QStringList ListEntries(QIODevice& list, const QString& listPath) {
    list.seek(0);
    QStringList entries;
    QByteArray line;
    while (ReadTextLine(list, line)) {
        const QString path = ResolveListEntry(listPath, line);
        if (!path.isEmpty())
            entries.append(path);
    }
    list.seek(0);
    return entries;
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
