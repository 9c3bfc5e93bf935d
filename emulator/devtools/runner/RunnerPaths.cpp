/*
 * Derives a script's base and folder and joins names to folders by string work alone, touching no
 * file, and builds the percent-encoded file URLs the error list links to.
 */
#include "devtools/runner/RunnerPaths.h"

#include <QUrl>

namespace runner {

QString ScriptBase(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last '/' lies in a folder name: in "/t/a.b/key" the dot at 4 comes before
    // the slash at 6, so the whole path returns.
    return dot > path.lastIndexOf(u'/') ? path.left(dot) : path;
}

QString ScriptFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

QString FileInFolder(const QString& folder, const QString& name) {
    return IsPlainFileName(name) ? folder + u'/' + name : QString();
}

QString EncodedFileUrl(const QString& path) {
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

}  // namespace runner
