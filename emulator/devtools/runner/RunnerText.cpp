/*
 * Reads and writes the runner's CP932 text: the bytes are cut at the end-of-text byte, split at LF
 * and decoded, and lines are encoded and written with CR LF. A failure after a file is open
 * becomes a RunnerFileError carrying the operation and the path, while a file that cannot be
 * opened at all gives std::nullopt. Also holds the ASCII-only case folding and the C-locale and
 * Unicode white-space tests.
 */
#include "devtools/runner/RunnerText.h"

#include <QFile>

#include "platform/Cp932.h"
#include "platform/DesktopFiles.h"

namespace runner {

RunnerFileError::RunnerFileError(const QString& operation, const QString& path)
    : std::runtime_error((operation + QStringLiteral(" failed: ") + path).toStdString()), m_path(path) {}

QStringList SplitTextLines(const QByteArray& all) {
    const QByteArray bytes = platform::TextBeforeEnd(all);
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0) end = bytes.size();
        qsizetype length = end - start;
        // Only a CR just before a found LF is dropped: "a\r\nb\r" gives "a" and "b\r". A trailing
        // LF adds no empty last line, and empty text gives no lines.
        if (end < bytes.size() && length > 0 && bytes[end - 1] == '\r') --length;
        lines.append(platform::DecodeCp932(bytes.mid(start, length)));
        start = next;
    }
    return lines;
}

QStringList ReadTextLines(QFileDevice& file) {
    // The seek makes every call read from the file's start, wherever an earlier read left the
    // position.
    if (!file.seek(0)) throw RunnerFileError(QStringLiteral("Seeking"), file.fileName());
    const QByteArray bytes = file.readAll();
    // readAll itself reports no failure, so the device's error state is checked after it.
    if (file.error() != QFileDevice::NoError) throw RunnerFileError(QStringLiteral("Reading"), file.fileName());
    return SplitTextLines(bytes);
}

std::optional<QStringList> ReadTextFile(const QString& path) {
    platform::FileProblem problem = platform::FileProblem::None;
    const std::optional<QByteArray> bytes = platform::ReadRegularFile(path, &problem);
    if (!bytes) {
        // Opened, but not read: as a read that fails in an open file.
        if (problem == platform::FileProblem::ReadError) throw RunnerFileError(QStringLiteral("Reading"), path);
        return std::nullopt;
    }
    return SplitTextLines(*bytes);
}

void WriteTextLine(QFileDevice& file, const QString& text) {
    const QByteArray bytes = platform::EncodeCp932(text) + "\r\n";
    if (file.write(bytes) != bytes.size()) throw RunnerFileError(QStringLiteral("Writing"), file.fileName());
}

void FlushFile(QFileDevice& file) {
    if (!file.flush()) throw RunnerFileError(QStringLiteral("Flushing"), file.fileName());
}

namespace {

// Adding 32 maps 'A' to 'Z' onto 'a' to 'z'; every other code unit, non-ASCII letters included,
// passes unchanged.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

bool EqualsNoCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i].unicode()) != FoldAscii(b[i].unicode())) return false;
    }
    return true;
}

bool PrefixEqualsNoCase(QStringView a, QStringView b, qsizetype count) {
    // Each side is cut to count or to its own length: "#lo" against "#loop" with count 5 keeps
    // both whole and differs by length.
    return EqualsNoCase(a.first(std::min(count, a.size())), b.first(std::min(count, b.size())));
}

bool IsCSpace(QChar c) {
    const char16_t u = c.unicode();
    // The range '\t' to '\r' is tab, LF, VT, FF and CR.
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool IsWhiteSpace(QChar c) { return c.isSpace(); }

QString TrimWhiteSpace(const QString& text) { return text.trimmed(); }  // trims by QChar::isSpace

}  // namespace runner
