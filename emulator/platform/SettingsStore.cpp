#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <mutex>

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
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->beginGroup(QString::fromLatin1(kGroup));
}

SettingsStore::~SettingsStore() {
    m_settings->endGroup();
    // The first write needs the folder.
    if (m_wrote) QDir().mkpath(QFileInfo(m_settings->fileName()).absolutePath());
    m_settings->sync();
}

int SettingsStore::ReadInt(const QString& name, int defaultValue) const {
    const QVariant v = m_settings->value(name);
    if (!v.isValid()) return defaultValue;
    bool ok = false;
    const int value = v.toString().toInt(&ok);
    return ok ? value : defaultValue;
}

QString SettingsStore::ReadString(const QString& name, const QString& defaultValue) const {
    const QVariant v = m_settings->value(name);
    if (!v.isValid() || !v.canConvert<QString>()) return defaultValue;
    return v.toString();
}

void SettingsStore::WriteInt(const QString& name, int value) {
    m_settings->setValue(name, value);
    m_wrote = true;
}

void SettingsStore::WriteString(const QString& name, const QString& value) {
    m_settings->setValue(name, value);
    m_wrote = true;
}

}  // namespace platform
