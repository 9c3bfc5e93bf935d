// How the program opens the files it reads for its user: only a regular
// file, without ever waiting, with the reason for every other kind of name;
// and the text end at the first Ctrl-Z, the same over Qt's bytes and plain
// ones.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "OddPaths.h"
#include "SocketFile.h"
#include "TestDevices.h"
#include "platform/DesktopFiles.h"

namespace fs = std::filesystem;
using platform::FileProblem;

namespace {

FileProblem ExpectedProblem(odd_paths::Kind kind) {
    switch (kind) {
    case odd_paths::Kind::Missing:
    case odd_paths::Kind::DanglingLink: return FileProblem::Missing;
    case odd_paths::Kind::Empty: return FileProblem::None;
    case odd_paths::Kind::Folder:
    case odd_paths::Kind::Fifo: return FileProblem::NotRegular;
    case odd_paths::Kind::Unreadable: return FileProblem::NoAccess;
    }
    return FileProblem::ReadError;
}

TEST(RegularFiles, EveryOtherKindOfNameIsRefusedAtOnceWithItsReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const odd_paths::OddPaths odd(dir.path().toStdString(), "t.txt");
    for (const odd_paths::OddPath& path : odd.Paths()) {
        SCOPED_TRACE(path.what);
        const FileProblem expected = ExpectedProblem(path.kind);
        const bool readable = expected == FileProblem::None;

        std::string bytes = "old";
        FileProblem problem = FileProblem::ReadError;
        bool read = !readable;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { read = platform::ReadRegularFile(fs::path(path.path), bytes, &problem); },
                                             odd.Fifo()));
        EXPECT_EQ(read, readable);
        EXPECT_EQ(problem, expected);
        EXPECT_TRUE(bytes.empty());

        const QString qpath = QString::fromStdString(path.path);
        std::optional<QByteArray> qbytes;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { qbytes = platform::ReadRegularFile(qpath, &problem); }, odd.Fifo()));
        EXPECT_EQ(qbytes.has_value(), readable);
        EXPECT_EQ(problem, expected);

        QFile file(qpath);
        bool opened = !readable;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { opened = platform::OpenRegularFile(file, &problem); }, odd.Fifo()));
        EXPECT_EQ(opened, readable);
        EXPECT_EQ(file.isOpen(), readable);
        EXPECT_EQ(problem, expected);
        EXPECT_EQ(file.fileName(), qpath) << "the file keeps its name";
        if (!readable) {
            EXPECT_FALSE(platform::DescribeFileProblem(problem).isEmpty());
        }
    }
}

TEST(RegularFiles, ARegularFileReadsWholeAlsoThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("a.txt")).toStdString();
    const std::string content("1+1=\r\n\x1A\0tail", 11);
    std::ofstream(path, std::ios::binary) << content;
    const std::string link = dir.filePath(QStringLiteral("link.txt")).toStdString();
    fs::create_symlink(path, link);
    for (const std::string& name : {path, link}) {
        SCOPED_TRACE(name);
        std::string bytes;
        FileProblem problem = FileProblem::ReadError;
        ASSERT_TRUE(platform::ReadRegularFile(fs::path(name), bytes, &problem));
        EXPECT_EQ(bytes, content);
        EXPECT_EQ(problem, FileProblem::None);
        EXPECT_EQ(platform::ReadRegularFile(QString::fromStdString(name)),
                  QByteArray(content.data(), qsizetype(content.size())));

        QFile file(QString::fromStdString(name));
        ASSERT_TRUE(platform::OpenRegularFile(file));
        EXPECT_EQ(file.readAll(), QByteArray(content.data(), qsizetype(content.size())));
        EXPECT_TRUE(file.seek(0)) << "a regular file, not a stream";
    }
    // The descriptor of the plain open is the file's, close-on-exec.
    const int fd = platform::OpenRegularFile(path.c_str());
    ASSERT_GE(fd, 0);
    char first = 0;
    EXPECT_EQ(::read(fd, &first, 1), 1);
    EXPECT_EQ(first, '1');
    ::close(fd);
}

// Opening a file to write for the user: what can take the bytes opens, in
// the mode given; a FIFO nobody reads, a folder and a socket file are refused
// at once, with a reason, and the file stays closed. Open or not, it keeps its name, also
// once closed again.
TEST(WrittenFiles, OpenAtOnceOrRefuseWithAReason) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto place = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)).toStdString(); };
    const std::string regular = place("regular.out");
    std::ofstream(regular, std::ios::binary) << "old text";
    const std::string target = place("target.out");
    std::ofstream(target, std::ios::binary) << "old text";
    const std::string link = place("link.out");
    fs::create_symlink(target, link);
    const std::string lonelyFifo = place("lonely.fifo");
    ASSERT_EQ(::mkfifo(lonelyFifo.c_str(), 0600), 0);
    const std::string readFifo = place("read.fifo");
    ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
    const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string folder = place("folder.out");
    fs::create_directories(folder);
    const std::string readWritten = place("read-written.out");
    std::ofstream(readWritten, std::ios::binary) << "old text";
    const std::string appendedRead = place("appended-read.out");
    std::ofstream(appendedRead, std::ios::binary) << "old";
    const std::string nullDevice = test_devices::Node(test_devices::Device::Null, place("devices"));
    const std::string socket = place("socket.out");
    ASSERT_TRUE(test_sockets::MakeSocketFile(socket));

    struct Row {
        const char* what;
        std::string path;
        QIODevice::OpenMode mode;
        bool opens;
        std::string readBack;  // what the file holds after "new" was written; empty: not read back
        std::string readWhileOpen;  // what the open file reads from its start after the write; empty: not read
    };
    const QIODevice::OpenMode truncate = QIODevice::WriteOnly | QIODevice::Truncate;
    const QIODevice::OpenMode append = QIODevice::WriteOnly | QIODevice::Append;
    const QIODevice::OpenMode readTruncate = QIODevice::ReadWrite | QIODevice::Truncate;
    const QIODevice::OpenMode readAppend = QIODevice::ReadWrite | QIODevice::Append;
    const Row rows[] = {
        {"missing", place("missing.out"), truncate, true, "new", ""},
        {"regular, emptied", regular, truncate, true, "new", ""},
        {"link to a file, written at its target", link, truncate, true, "new", ""},
        {"regular, appended to", target, append, true, "newnew", ""},
        {"regular, emptied, read back", readWritten, readTruncate, true, "new", "new"},
        {"regular, appended to, read back", appendedRead, readAppend, true, "oldnew", "oldnew"},
        {"a device", nullDevice, truncate, true, "", ""},
        {"a device, appended to", nullDevice, append, true, "", ""},
        {"a FIFO that someone reads", readFifo, truncate, true, "", ""},
        {"a FIFO that someone reads, appended to", readFifo, append, true, "", ""},
        {"a FIFO that someone reads, in a reading mode", readFifo, readTruncate, true, "", ""},
        {"a FIFO that nobody reads", lonelyFifo, truncate, false, "", ""},
        {"a FIFO that nobody reads, in a reading mode", lonelyFifo, readAppend, false, "", ""},
        {"a folder", folder, truncate, false, "", ""},
        {"in a missing folder", place("none/a.out"), truncate, false, "", ""},
        {"a socket file", socket, truncate, false, "", ""},
    };
    int fifoWrites = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.path.empty()) {
            std::printf("row \"%s\" skipped: %s\n", row.what,
                        test_devices::NoNodeReason(test_devices::Device::Null).c_str());
            continue;
        }
        const QString name = QString::fromStdString(row.path);
        platform::WrittenFile file(name);
        QString reason = QStringLiteral("stale");
        bool opened = !row.opens;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { opened = platform::OpenFileForWriting(file, row.mode, &reason); },
                                             lonelyFifo));
        EXPECT_EQ(opened, row.opens);
        EXPECT_EQ(file.isOpen(), row.opens);
        EXPECT_EQ(file.fileName(), name) << "the file keeps its name";
        EXPECT_EQ(reason.isEmpty(), row.opens) << reason.toStdString();
        if (!row.opens)
            continue;
        EXPECT_EQ(file.write("new"), 3);
        if (!row.readWhileOpen.empty()) {
            ASSERT_TRUE(file.seek(0));
            EXPECT_EQ(file.readAll().toStdString(), row.readWhileOpen);
        }
        if (row.path == readFifo)
            ++fifoWrites;
        file.close();
        EXPECT_EQ(file.fileName(), name) << "the closed file keeps its name";
        if (!row.readBack.empty()) {
            std::string bytes;
            ASSERT_TRUE(platform::ReadRegularFile(fs::path(row.path), bytes));
            EXPECT_EQ(bytes, row.readBack);
        }
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    char got[64] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 3 * fifoWrites) << "the FIFO's reader got the bytes";
    ::close(reader);

    platform::WrittenFile lonely(QString::fromStdString(lonelyFifo));
    QString reason;
    ASSERT_FALSE(platform::OpenFileForWriting(lonely, truncate, &reason));
    EXPECT_EQ(reason, QStringLiteral("It is a pipe that nobody reads."));
    // A socket file gives the same error as a FIFO nobody reads, but is no
    // pipe.
    platform::WrittenFile socketFile(QString::fromStdString(socket));
    ASSERT_FALSE(platform::OpenFileForWriting(socketFile, truncate, &reason));
    EXPECT_EQ(reason.toStdString(), "It is a socket.");
    EXPECT_TRUE(fs::is_socket(socket));
}

// The opens and closes of files in a folder, as the system reports them
// (inotify), whoever made them. The system merges an event into the one
// before it when the two are alike, so two opens of one name in a row may
// show as one; the close of a descriptor between shows the second.
class OpensInFolder {
public:
    explicit OpensInFolder(const std::string& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_CLOSE), 0);
    }
    ~OpensInFolder() { ::close(m_fd); }

    // What happened since the last call, in order ("open a.out close
    // a.out").
    std::string Take()
    {
        std::string events;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                const char* what = event->mask & IN_OPEN ? "open " : "close ";
                events += (events.empty() ? "" : " ") + std::string(what) + (event->len ? event->name : "");
                p += sizeof(inotify_event) + event->len;
            }
        }
        return events;
    }

private:
    int m_fd;
};

// The opener opens the name once, and writes, truncates and reports through
// that one open: nothing can stand at the name between a check and the
// write, be emptied before it is checked, or make a second open wait (a FIFO
// whose reader left after the first). Any other open of the name would show
// as a descriptor closed before the opener returns. Seen for every kind of
// name that opens, in each mode.
TEST(WrittenFiles, TheNameIsOpenedOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.filePath(QStringLiteral("files")).toStdString();
    fs::create_directories(folder);
    const auto place = [&](const char* name) { return folder + '/' + name; };
    std::ofstream(place("regular.out"), std::ios::binary) << "old text";
    std::ofstream(place("target.out"), std::ios::binary) << "old text";
    fs::create_symlink("target.out", place("link.out"));
    const std::string fifo = place("read.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const QIODevice::OpenMode truncate = QIODevice::WriteOnly | QIODevice::Truncate;
    const QIODevice::OpenMode append = QIODevice::WriteOnly | QIODevice::Append;
    const QIODevice::OpenMode readWrite = QIODevice::ReadWrite | QIODevice::Truncate;
    const struct {
        const char* name;
        QIODevice::OpenMode mode;
        const char* opened;  // the name the system saw opened
    } rows[] = {
        {"missing.out", truncate, "missing.out"},
        {"regular.out", truncate, "regular.out"},
        {"regular.out", append, "regular.out"},
        {"regular.out", readWrite, "regular.out"},
        {"link.out", truncate, "target.out"},
        {"read.fifo", truncate, "read.fifo"},
        {"read.fifo", readWrite, "read.fifo"},
    };
    OpensInFolder events(folder);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.mode & QIODevice::ReadOnly ? ", reading too" : "") +
                     (row.mode & QIODevice::Append ? ", appended to" : ""));
        platform::WrittenFile file(QString::fromStdString(place(row.name)));
        ASSERT_TRUE(platform::OpenFileForWriting(file, row.mode));
        EXPECT_EQ(events.Take(), std::string("open ") + row.opened);
        file.close();
        EXPECT_EQ(events.Take(), std::string("close ") + row.opened);
    }
    ::close(reader);
}

TEST(RegularFiles, TheTextEndsAtTheFirstCtrlZOverEitherKindOfBytes) {
    const char* const cases[] = {"", "abc", "\x1A", "a\x1A" "b\x1A", "\x82\xA0\x1A\x82\xA0", "a\r\n"};
    for (const char* text : cases) {
        const std::string_view plain = platform::TextBeforeEnd(std::string_view(text));
        const QByteArray qt = platform::TextBeforeEnd(QByteArray(text));
        EXPECT_EQ(QByteArray(plain.data(), qsizetype(plain.size())), qt) << text;
        EXPECT_EQ(plain.find('\x1A'), std::string_view::npos);
    }
}

}  // namespace
