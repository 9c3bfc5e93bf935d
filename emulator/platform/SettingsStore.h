// The per-user settings file: Qt's INI settings at
// $XDG_CONFIG_HOME/VARNE/T6EMU/TESSARON/<program name>.ini (~/.config when
// XDG_CONFIG_HOME is not set), every value in the group [qn-Tessaron].
//
// Reads never fail: a value that is missing or cannot be read gives the
// caller's default. Writes that cannot be stored are lost without a message.
// Something other than a regular file at the file's place (a folder, a
// FIFO, a device) or a file the user may not read is left alone, found
// without waiting: every value then reads as its default and writes are
// lost.
#pragma once

#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace platform {

class SettingsStore {
public:
    // Opens the file; pending writes reach it when the store is destroyed.
    SettingsStore();
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int ReadInt(const QString& name, int defaultValue) const;
    QString ReadString(const QString& name, const QString& defaultValue) const;
    void WriteInt(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);

    // The file every store opens.
    static QString FilePath();
    // The program's file name without its extension.
    static QString ProgramName();
    // Puts another file in place of the standard one (tests); an empty path
    // returns to the standard one.
    static void SetFilePathOverride(const QString& path);

    static constexpr const char* kGroup = "qn-Tessaron";

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_wrote = false;
};

}  // namespace platform
