// How the program opens the files it reads for its user: only a regular
// file, without ever waiting, with the reason for every other kind of name;
// and the text end at the first Ctrl-Z, the same over Qt's bytes and plain
// ones.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "OddPaths.h"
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
// the mode given; a FIFO nobody reads and a folder are refused at once, with
// a reason, and the QFile stays closed and keeps its name.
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

    struct Row {
        const char* what;
        std::string path;
        QIODevice::OpenMode mode;
        bool opens;
        std::string readBack;  // what the file holds after "new" was written; empty: not read back
    };
    const QIODevice::OpenMode truncate = QIODevice::WriteOnly | QIODevice::Truncate;
    const QIODevice::OpenMode append = QIODevice::WriteOnly | QIODevice::Append;
    const Row rows[] = {
        {"missing", place("missing.out"), truncate, true, "new"},
        {"regular, emptied", regular, truncate, true, "new"},
        {"link to a file, written at its target", link, truncate, true, "new"},
        {"regular, appended to", target, append, true, "newnew"},
        {"a device", "/dev/null", truncate, true, ""},
        {"a FIFO that someone reads", readFifo, truncate, true, ""},
        {"a FIFO that nobody reads", lonelyFifo, truncate, false, ""},
        {"a folder", folder, truncate, false, ""},
        {"in a missing folder", place("none/a.out"), truncate, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile file(QString::fromStdString(row.path));
        QString reason = QStringLiteral("stale");
        bool opened = !row.opens;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { opened = platform::OpenFileForWriting(file, row.mode, &reason); },
                                             lonelyFifo));
        EXPECT_EQ(opened, row.opens);
        EXPECT_EQ(file.isOpen(), row.opens);
        EXPECT_EQ(file.fileName(), QString::fromStdString(row.path)) << "the file keeps its name";
        EXPECT_EQ(reason.isEmpty(), row.opens) << reason.toStdString();
        if (!row.opens)
            continue;
        EXPECT_EQ(file.write("new"), 3);
        file.close();
        if (!row.readBack.empty()) {
            std::string bytes;
            ASSERT_TRUE(platform::ReadRegularFile(fs::path(row.path), bytes));
            EXPECT_EQ(bytes, row.readBack);
        }
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 3) << "the FIFO's reader got the bytes";
    ::close(reader);

    QFile lonely(QString::fromStdString(lonelyFifo));
    QString reason;
    ASSERT_FALSE(platform::OpenFileForWriting(lonely, truncate, &reason));
    EXPECT_EQ(reason, QStringLiteral("It is a pipe that nobody reads."));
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
