#include "platform/DesktopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

FileProblem ProblemOfErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FileProblem::Missing;
    case EACCES:
    case EPERM:
        return FileProblem::NoAccess;
    case ENXIO:
    case ENODEV:
    case EISDIR:
        return FileProblem::NotRegular;
    default:
        return FileProblem::CannotOpen;
    }
}

void Set(FileProblem* problem, FileProblem value) {
    if (problem)
        *problem = value;
}

// Every byte of an open descriptor from where it stands; false when a read
// fails.
bool ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// Reads and writes on the descriptor of a non-blocking open wait as usual.
void MakeBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

bool SameOpenFile(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

QString DescribeFileProblem(FileProblem problem) {
    switch (problem) {
    case FileProblem::None: return {};
    case FileProblem::Missing: return QStringLiteral("There is no such file.");
    case FileProblem::NotRegular: return QStringLiteral("It is not a file (a folder, a pipe or a device).");
    case FileProblem::NoAccess: return QStringLiteral("It may not be read.");
    case FileProblem::CannotOpen: return QStringLiteral("It could not be opened.");
    case FileProblem::ReadError: return QStringLiteral("It could not be read.");
    }
    return {};
}

int OpenRegularFile(const char* path, FileProblem* problem) {
    Set(problem, FileProblem::None);
    // Non-blocking: the open of a FIFO would otherwise wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Set(problem, ProblemOfErrno(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Set(problem, FileProblem::NotRegular);
        return -1;
    }
    // A regular file: its reads never wait long, and are made the usual way.
    MakeBlocking(fd);
    return fd;
}

bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, FileProblem* problem) {
    bytes.clear();
    const int fd = OpenRegularFile(path.c_str(), problem);
    if (fd < 0)
        return false;
    const bool read = ReadAll(fd, bytes);
    ::close(fd);
    if (!read) {
        bytes.clear();
        Set(problem, FileProblem::ReadError);
    }
    return read;
}

std::optional<QByteArray> ReadRegularFile(const QString& path, FileProblem* problem) {
    std::string bytes;
    if (!ReadRegularFile(std::filesystem::path(QFile::encodeName(path).toStdString()), bytes, problem))
        return std::nullopt;
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool OpenRegularFile(QFile& file, FileProblem* problem) {
    const int checked = OpenRegularFile(QFile::encodeName(file.fileName()).constData(), problem);
    if (checked < 0)
        return false;
    bool opened = file.open(QIODevice::ReadOnly);
    if (opened && !SameOpenFile(checked, file.handle())) {
        // The name was given to another file in between.
        file.close();
        opened = false;
        Set(problem, FileProblem::NotRegular);
    } else if (!opened) {
        Set(problem, FileProblem::CannotOpen);
    }
    ::close(checked);
    return opened;
}

QString WrittenFile::fileName() const { return m_openName.isNull() ? QFile::fileName() : m_openName; }

void WrittenFile::close() {
    QFile::close();
    if (m_openName.isNull())
        return;
    // The descriptor's file has no name in Qt: the name's own file again.
    QFile::setFileName(m_openName);
    m_openName = QString();
}

bool OpenFileForWriting(WrittenFile& file, QIODevice::OpenMode mode, QString* reason) {
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (reason)
        reason->clear();
    const QString name = file.fileName();
    const QByteArray path = QFile::encodeName(name);
    // A FIFO opened for reading too would count the program as its reader:
    // it opens for writing only, and then tells whether anybody reads it.
    struct stat st {};
    const bool reads = mode & QIODevice::ReadOnly;
    const bool readBack = reads && !(::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    // Non-blocking: the open of a FIFO would otherwise wait for a reader
    // (ENXIO when there is none). Nothing is emptied by the open itself.
    int flags = (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    const int fd = ::open(path.constData(), flags, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error != ENXIO)
            return fail(qt_error_string(error));
        // ENXIO: a FIFO that nobody reads, a socket (which no open takes) or
        // a device without its driver; each is told as what it is.
        const bool exists = ::stat(path.constData(), &st) == 0;
        if (exists && S_ISFIFO(st.st_mode))
            return fail(QStringLiteral("It is a pipe that nobody reads."));
        if (exists && S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("It is a socket."));
        return fail(qt_error_string(error));
    }
    const auto failClosing = [&](const QString& why) {
        ::close(fd);
        return fail(why);
    };
    if (::fstat(fd, &st) != 0)
        return failClosing(qt_error_string(errno));
    const bool regular = S_ISREG(st.st_mode);
    if (readBack && S_ISFIFO(st.st_mode))
        return failClosing(QStringLiteral("The file changed while it was being opened."));
    // The writes wait as usual.
    MakeBlocking(fd);
    // Truncation as QFile reads the mode: asked, or implied by writing only.
    const bool truncate = !(mode & QIODevice::Append) && ((mode & QIODevice::Truncate) || !reads);
    if (regular && truncate && ::ftruncate(fd, 0) != 0)
        return failClosing(qt_error_string(errno));
    // Qt seeks to the end of a file opened to append, which fails on a FIFO;
    // only a regular file is a file to seek and read back in.
    QIODevice::OpenMode qtMode = mode;
    if (!regular)
        qtMode &= ~QIODevice::Append;
    if (!readBack)
        qtMode &= ~QIODevice::ReadOnly;
    if (!file.QFile::open(fd, qtMode, QFileDevice::AutoCloseHandle)) {
        const QString why = file.errorString();
        if (file.isOpen())
            file.QFile::close();
        else
            ::close(fd);
        return fail(why);
    }
    file.m_openName = name;
    return true;
}

void LetWritesToAClosedPipeFail() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
}

QByteArray TextBeforeEnd(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf(kTextEnd);
    return end < 0 ? bytes : bytes.left(end);
}

std::string_view TextBeforeEnd(std::string_view bytes) { return bytes.substr(0, bytes.find(kTextEnd)); }

namespace {

// The clean absolute path, for files that do not exist (yet).
QString CleanPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

SameFileAs::SameFileAs(const QString& path) : m_path(path) {
    struct stat st {};
    m_exists = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    m_id = {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool SameFileAs::operator()(const QString& other) const {
    struct stat st {};
    if (m_exists && ::stat(QFile::encodeName(other).constData(), &st) == 0)
        return static_cast<unsigned long long>(st.st_dev) == m_id.device &&
               static_cast<unsigned long long>(st.st_ino) == m_id.inode;
    return CleanPath(other) == CleanPath(m_path);
}

bool SameFile(const QString& a, const QString& b) { return SameFileAs(a)(b); }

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
