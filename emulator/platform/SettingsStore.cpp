#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/DesktopFiles.h"

namespace platform {

namespace {

std::mutex g_overrideMutex;
QString g_override;

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Why the file at path could not be written, found by trying what a save
// does without changing the file: making its folder, opening the file for
// writing, and writing a new file beside it as large as the file and a
// little more (then removed). Empty when every step succeeds.
std::string WriteProblem(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    const fs::path folder = file.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return error.message();
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return ErrnoText(errno);
        ::close(fd);
    }
    std::string probe = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return ErrnoText(errno);
    const std::vector<char> zeros(4096);
    const size_t want = (exists ? std::min<size_t>(static_cast<size_t>(st.st_size), 1 << 20) : 0) + zeros.size();
    int failure = 0;
    for (size_t done = 0; done < want && failure == 0;) {
        const ssize_t n = ::write(fd, zeros.data(), std::min(zeros.size(), want - done));
        if (n < 0 && errno != EINTR)
            failure = errno;
        else if (n > 0)
            done += static_cast<size_t>(n);
    }
    if (failure == 0 && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    ::unlink(probe.c_str());
    return failure != 0 ? ErrnoText(failure) : std::string();
}

// The file whose saves fail, once that was said: every setting is saved by
// a store of its own, so one exit saves a dozen times, and the user is told
// once, not a dozen times. A save that succeeds again ends it.
std::mutex g_failingMutex;
QString g_failing;

// Whether a lost save of path is still to be said (it is not when it was,
// and no save of the file has succeeded since); it counts as said now.
bool FirstLostSave(const QString& path) {
    std::lock_guard lock(g_failingMutex);
    if (g_failing == path)
        return false;
    g_failing = path;
    return true;
}

void SaveSucceeded(const QString& path) {
    std::lock_guard lock(g_failingMutex);
    if (g_failing == path)
        g_failing.clear();
}

// The one line that tells the user a save was lost.
void ReportLostSave(const QString& path, const QString& reason) {
    std::fprintf(stderr, "settings: \"%s\" could not be written: %s\n", QFile::encodeName(path).constData(),
                 reason.toLocal8Bit().constData());
}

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

SettingsStore::SettingsStore() : m_path(FilePath()) {
    const QString& path = m_path;
    // Checked without waiting before Qt reads it: a FIFO there would hold
    // the start in Qt's open, a folder or a file the user may not read would
    // be written over at the end. A file that is not there yet is made by
    // the first write.
    FileProblem problem = FileProblem::None;
    const int fd = OpenRegularFile(QFile::encodeName(path).constData(), &problem);
    if (fd >= 0) {
        ::close(fd);
    } else if (problem != FileProblem::Missing) {
        m_unusable = DescribeFileProblem(problem);
        return;
    }
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->beginGroup(QString::fromLatin1(kGroup));
}

SettingsStore::~SettingsStore() {
    if (!m_settings) {
        if (m_wrote && FirstLostSave(m_path))
            ReportLostSave(m_path, m_unusable);
        return;
    }
    m_settings->endGroup();
    if (!m_wrote) {
        m_settings->sync();
        return;
    }
    // The first write needs the folder.
    const std::string file = QFile::encodeName(m_settings->fileName()).toStdString();
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), folderError);
    m_settings->sync();
    // A save that fails leaves the old file as it was (Qt writes a new file
    // beside it and puts it in the old one's place at the end). Qt does not
    // say why it failed, so the steps of a save are tried again to find it.
    if (m_settings->status() != QSettings::AccessError) {
        SaveSucceeded(m_path);
        return;
    }
    if (!FirstLostSave(m_path))
        return;
    std::string reason = folderError ? folderError.message() : WriteProblem(file);
    if (reason.empty())
        reason = "the new file could not be put in its place";
    ReportLostSave(m_settings->fileName(), QString::fromStdString(reason));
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
    m_wrote = true;
    if (!m_settings) return;
    m_settings->setValue(name, value);
}

void SettingsStore::WriteString(const QString& name, const QString& value) {
    m_wrote = true;
    if (!m_settings) return;
    m_settings->setValue(name, value);
}

}  // namespace platform
