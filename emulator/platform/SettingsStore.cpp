#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

#include <mutex>

#include "platform/DesktopFiles.h"

namespace platform {

namespace {

std::mutex g_overrideMutex;
QString g_override;

}  // namespace

QString SettingsStore::ProgramName() {
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .completeBaseName();
}

QString SettingsStore::FilePath() {
    {
        std::lock_guard lock(g_overrideMutex);
        if (!g_override.isEmpty()) return g_override;
    }
    // Only an absolute XDG_CONFIG_HOME counts.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/VARNE/T6EMU/TESSARON/") + ProgramName() +
           QStringLiteral(".ini");
}

void SettingsStore::SetFilePathOverride(const QString& path) {
    std::lock_guard lock(g_overrideMutex);
    g_override = path;
}

SettingsStore::SettingsStore() {
    const QString path = FilePath();
    // Checked without waiting before Qt reads it: a FIFO there would hold
    // the start in Qt's open, a folder or a file the user may not read would
    // be written over at the end. A file that is not there yet is made by
    // the first write.
    FileProblem problem = FileProblem::None;
    const int fd = OpenRegularFile(QFile::encodeName(path).constData(), &problem);
    if (fd >= 0)
        ::close(fd);
    else if (problem != FileProblem::Missing)
        return;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->beginGroup(QString::fromLatin1(kGroup));
}

SettingsStore::~SettingsStore() {
    if (!m_settings) return;
    m_settings->endGroup();
    // The first write needs the folder.
    if (m_wrote) QDir().mkpath(QFileInfo(m_settings->fileName()).absolutePath());
    m_settings->sync();
}

int SettingsStore::ReadInt(const QString& name, int defaultValue) const {
    if (!m_settings) return defaultValue;
    const QVariant v = m_settings->value(name);
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const int value = v.toString().toInt(&ok);
    return ok ? value : defaultValue;
}

QString SettingsStore::ReadString(const QString& name, const QString& defaultValue) const {
    if (!m_settings) return defaultValue;
    const QVariant v = m_settings->value(name);
    if (!v.isValid() || !v.canConvert<QString>()) return defaultValue;
    return v.toString();
}

void SettingsStore::WriteInt(const QString& name, int value) {
    if (!m_settings) return;
    m_settings->setValue(name, value);
    m_wrote = true;
}

void SettingsStore::WriteString(const QString& name, const QString& value) {
    if (!m_settings) return;
    m_settings->setValue(name, value);
    m_wrote = true;
}

}  // namespace platform
