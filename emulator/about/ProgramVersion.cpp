/*
 * Finds the running program file and turns the build's version string into the four-number form
 * shown by the about box. FormatFileVersion checks each dot-separated field and pads the list to
 * four numbers.
 */
#include "about/ProgramVersion.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>

#include "ProgramVersionConfig.h"

QString GetModuleFilePath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, the Linux link to the running executable is resolved. Where
    // that link does not exist, canonicalFilePath gives an empty path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString GetFileVersionString() {
    if (GetModuleFilePath().isEmpty())
        return QString();
    return FormatFileVersion(QString::fromLatin1(TESS_PROGRAM_VERSION));
}

QString FormatFileVersion(const QString& version) {
    const QStringList fields = version.split(QLatin1Char('.'));
    if (version.isEmpty() || fields.size() > 4)
        return QString();
    QStringList numbers;
    for (const QString& field : fields) {
        // Digits only: no sign, no blanks.
        if (field.isEmpty() || field.size() > 10)
            return QString();
        for (const QChar c : field)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return QString();
        bool ok = false;
        // Ten digits can exceed 32 bits, so the value is checked after parsing: 4294967296 fails.
        // QString::number drops leading zeros, so "002" gives "2".
        const qulonglong n = field.toULongLong(&ok);
        if (!ok || n > UINT32_MAX)
            return QString();
        numbers << QString::number(n);
    }
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return numbers.join(QLatin1Char('.'));
}
