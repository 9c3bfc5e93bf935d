// The per-user settings file: Qt's INI settings at
// $XDG_CONFIG_HOME/VARNE/T6EMU/TESSARON/<program name>.ini (~/.config when
// XDG_CONFIG_HOME is not set), every value in the group [qn-Tessaron].
//
// Reads never fail: a value that is missing or cannot be read gives the
// caller's default. Writes reach the file when the store is destroyed; when
// they cannot be stored (the folder cannot be made, the file or its folder
// may not be changed, the disk is full) they are lost, the old file stays
// as it was, and one line on standard error names the file and the reason
// (once, until a save of the file succeeds again).
// Something other than a regular file at the file's place (a folder, a
// FIFO, a device) or a file the user may not read is left alone, found
// without waiting: every value then reads as its default and writes are
// lost (with that line).
#pragma once

#include <QString>

#include <memory>

QT_BEGIN_NAMESPACE
class QSettings;
QT_END_NAMESPACE

namespace platform {

class SettingsStore {
public:
    // Opens the file; pending writes reach it when the store is destroyed
    // (a failure to store them is reported on standard error).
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
    QString m_path;
    // Why the file is left alone when it is (m_settings null).
    QString m_unusable;
    bool m_wrote = false;
};

}  // namespace platform
