#include "platform/DesktopFiles.h"

namespace platform {

QByteArray TextBeforeEnd(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf(kTextEnd);
    return end < 0 ? bytes : bytes.left(end);
}

std::string_view TextBeforeEnd(std::string_view bytes) { return bytes.substr(0, bytes.find(kTextEnd)); }

QString ResolveWrittenPath(const QString& besidePath, const QString& written) {
    QString path = written;
    path.replace(u'\\', u'/');
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    qsizetype end = path.size();
    while (end > nameStart && (path[end - 1] == u' ' || path[end - 1] == u'.')) --end;
    if (end > nameStart) path.truncate(end);
    if (path.startsWith(u'/')) return path;
    return besidePath.left(besidePath.lastIndexOf(u'/') + 1) + path;
}

}  // namespace platform
