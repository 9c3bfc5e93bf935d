// The precision check's run as plain code: the kind of file chosen, the line
// kinds, result paths and list entries, text lines, and whole runs against a
// stand-in firmware that answers through the data memory the way the real
// one does (line at 0xA100, status 0x9E03, request bit 0x9E04.0, chunks at
// 0xA200). The progress window is a recording view; message boxes go to the
// same record, so the order of enabling, messages and the window's end shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MemoryCap.h"
#include "OddPaths.h"
#include "TestDevices.h"
#include "platform/Services.h"
#include "platform/TestDoubles.h"
#include "precision/PrecisionFiles.h"
#include "precision/PrecisionRunner.h"

using namespace precision;

namespace {

// ---------------------------------------------------------------------------
// Plain helpers

TEST(PrecisionFiles, ClassifyPath) {
    const struct {
        const char* path;
        FileKind kind;
    } cases[] = {
        {"/t/case1.txt", FileKind::Test},
        {"/t/list.lst", FileKind::List},
        {"/t/notes.doc", FileKind::Unsupported},
        // Anywhere in the path, the test file first.
        {"/t/x.lst.bak", FileKind::List},
        {"/t/a.txt.lst", FileKind::Test},
        {"/t/dir.txt/plain", FileKind::Test},
        {"/t/dir.lst/plain", FileKind::List},
        // As written: no other case, and the dot belongs to it.
        {"/t/A.TXT", FileKind::Unsupported},
        {"/t/a.Lst", FileKind::Unsupported},
        {"/t/atxt", FileKind::Unsupported},
        {"", FileKind::Unsupported},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyPath(QString::fromUtf8(c.path)), c.kind) << c.path;
}

TEST(PrecisionFiles, LineKinds) {
    const struct {
        QByteArray line;
        bool copied;
    } cases[] = {
        {"1+1=", true},     {"", false},      {"// comment", false}, {"//", false},
        {"CP 3", false},    {"TN", false},    {"/ 2", true},         {"cp 3", true},
        {"Tn", true},       {" CP", true},    {"C", true},           {"\x82\xA0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCopiedLine(c.line), c.copied) << c.line.constData();
}

TEST(PrecisionFiles, ResultPathsAndListEntries) {
    const struct {
        const char* test;
        const char* folder;
        const char* result;
    } results[] = {
        {"/a/b/case1.txt", "/a/b/out", "/a/b/out/case1.out"},
        {"/a/x.lst.bak", "/a/out", "/a/out/x.lst.out"},
        {"/case.txt", "/out", "/out/case.out"},
        {"rel/t.txt", "rel/out", "rel/out/t.out"},
        {"t.txt", "./out", "./out/t.out"},
        {"/a/ab", "/a/out", "/a/out/out"},
        {"/a/テスト.txt", "/a/out", "/a/out/テスト.out"},
    };
    for (const auto& c : results) {
        EXPECT_EQ(ResultFolderFor(QString::fromUtf8(c.test)), QString::fromUtf8(c.folder)) << c.test;
        EXPECT_EQ(ResultPathFor(QString::fromUtf8(c.test)), QString::fromUtf8(c.result)) << c.test;
    }

    const struct {
        QByteArray entry;
        const char* path;
    } entries[] = {
        {"t1.txt", "/lists/t1.txt"},
        {"../B/t2.txt", "/lists/../B/t2.txt"},
        {"/abs/t3.txt", "/abs/t3.txt"},
        {"\x83\x65\x83\x58\x83\x67.txt", "/lists/テスト.txt"},
        {"", ""},
        // Written on the Japanese desktop: '\' separates, and blanks and dots
        // at the end of the name are not part of it.
        {"sub\\case1.txt", "/lists/sub/case1.txt"},
        {"case1.txt ", "/lists/case1.txt"},
        {"..\\B\\t2.txt. .", "/lists/../B/t2.txt"},
        {"\\abs\\t3.txt", "/abs/t3.txt"},
        // A path that begins with '/' stays as written.
        {"/abs/t3.txt ", "/abs/t3.txt "},
    };
    for (const auto& c : entries)
        EXPECT_EQ(ResolveListEntry(QStringLiteral("/lists/all.lst"), c.entry).toStdString(), c.path)
            << c.entry.constData();
}

// Lines are read in pieces of bounded size: whatever the size, the pieces of
// a line put together are the line, a CR before its LF is never part of it,
// and a piece is full unless it is the line's last.
TEST(PrecisionFiles, TextLinesAsTextFilesHaveThem) {
    const QByteArray longLine(70000, 'x');
    const struct {
        QByteArray content;
        std::vector<QByteArray> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n\nb\n", {"a", "", "", "b"}},
        {"", {}},
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        // Only a CR right before the LF belongs to the line end.
        {"a\rb\r\r\n", {"a\rb\r"}},
        {"tail\r", {"tail\r"}},
        {"ab\r\rc\r", {"ab\r\rc\r"}},
        {"\x82\xA0\x0A\x95\x5C\n", {"\x82\xA0", "\x95\x5C"}},
        // The text ends at the first Ctrl-Z (0x1A), wherever it stands.
        {"a\r\n\x1A", {"a"}},
        {"a\r\nb\x1A\r\nc\r\n", {"a", "b"}},
        {"a\r\n\x1A" "b\r\n\x1A", {"a"}},
        {"\x1A" "a\n", {}},
        {"a\r\x1A\n", {"a\r"}},
        {"\x82\xA0\x1A\x82\xA0\n", {"\x82\xA0"}},
        // Longer than a piece and than one read of the file, with the CR LF
        // and the Ctrl-Z across their edges.
        {longLine + "\r\n" + longLine, {longLine, longLine}},
        {longLine.left(32767) + "\r\ny\r", {longLine.left(32767), "y\r"}},
        {longLine.left(32768) + "\r\n", {longLine.left(32768)}},
        {longLine.left(65535) + "\r\n" + longLine.left(65535) + "\r", {longLine.left(65535), longLine.left(65535) + "\r"}},
        {longLine.left(65536) + "\x1A" + longLine, {longLine.left(65536)}},
    };
    for (const qsizetype pieceBytes : {qsizetype(1), qsizetype(2), qsizetype(3), TextLineReader::kDefaultPieceBytes}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "pieces of " << pieceBytes << ", "
                                              << c.content.left(40).toHex().constData() << " (" << c.content.size()
                                              << " bytes)");
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("t.txt")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
            file.close();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(CountTextLines(file), static_cast<int>(c.lines.size()));
            std::vector<QByteArray> lines;
            TextLineReader reader(file, pieceBytes);
            while (reader.NextLine()) {
                QByteArray line;
                QByteArray piece;
                bool lastWasFull = true;
                while (reader.ReadPiece(piece)) {
                    EXPECT_TRUE(lastWasFull) << "a short piece before the line's end";
                    EXPECT_LE(piece.size(), pieceBytes);
                    lastWasFull = piece.size() == pieceBytes;
                    line += piece;
                }
                EXPECT_FALSE(reader.ReadPiece(piece)) << "the line has ended";
                lines.push_back(line);
            }
            EXPECT_FALSE(reader.NextLine());
            EXPECT_EQ(lines, c.lines);
        }
    }

    // A line is also read whole up to a length; the rest of it is passed
    // over, and a line is read whole when the pieces of the one before are
    // not.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("l.lst")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abcdef\r\nxy\r\n" + longLine + "z\nlast");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TextLineReader reader(file, 4);
    QByteArray line;
    EXPECT_TRUE(reader.ReadLine(line, 3));
    EXPECT_EQ(line, "abc");
    EXPECT_TRUE(reader.ReadLine(line, 3));
    EXPECT_EQ(line, "xy");
    EXPECT_TRUE(reader.NextLine());
    EXPECT_TRUE(reader.ReadLine(line, 100));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(reader.ReadLine(line, 100));
    EXPECT_TRUE(line.isEmpty());

    EXPECT_EQ(ToCrLf("a\nb\n"), QByteArray("a\r\nb\r\n"));
    // As a text-mode file writes it: a CR already there stays.
    EXPECT_EQ(ToCrLf("a\r\n"), QByteArray("a\r\r\n"));
    EXPECT_EQ(ToCrLf("no end"), QByteArray("no end"));
}

// ---------------------------------------------------------------------------
// A stand-in firmware and a recording view

// The run's events in order: the view's calls, message boxes and the
// firmware's answers.
using Log = std::vector<std::string>;

// Serves the exchange like the firmware: on each request it takes the line
// at 0xA100 (a new one after a finished line, the same one after a chunk),
// writes the next chunk of its answer with status 0x0B, or the final status
// once the chunks are out. It answers after `delay` waits of the host, or
// never.
class FakeFirmware final : public DataMemory {
public:
    struct Answer {
        std::vector<QByteArray> chunks;
        uint8_t finalStatus = 1;
        uint8_t chunkStatus = kChunkStatus;
    };
    using Responder = std::function<Answer(const QByteArray& line)>;

    FakeFirmware() : m_memory(0x10000, 0) {
        // By default every copied line gets one chunk "= <line>\n".
        m_responder = [](const QByteArray& line) {
            Answer a;
            if (line != "END" && IsCopiedLine(line))
                a.chunks.push_back("= " + line + "\n");
            return a;
        };
    }

    // The memory calls of the exchange, by what they do.
    enum class Call { LineWrite, StatusWrite, RequestBit, StatusRead, ChunkRead };
    // The n-th call of this kind (1 = the first) fails, as when the
    // simulator's lock timed out; a failed read leaves junk in its buffer.
    void FailCall(Call call, int n) {
        m_failCall = call;
        m_failAt = n;
    }

    void SetResponder(Responder r) { m_responder = std::move(r); }
    void SetDelay(int waits) { m_delay = waits; }
    void NeverAnswer() { m_delay = -1; }
    // A chunk written as raw bytes (all 256 of them, no NUL added).
    void SetRawChunk(const QByteArray& bytes) { m_rawChunk = bytes; }

    // The host waited once more.
    void Tick() {
        if (m_waiting && m_delay >= 0 && --m_countdown <= 0)
            Respond();
    }

    bool Read(uint32_t address, uint8_t* out, uint32_t count) override {
        if (address + count > m_memory.size()) return false;
        if (Fails(address == kChunkAddress ? Call::ChunkRead : Call::StatusRead)) {
            std::fill_n(out, count, uint8_t('J'));
            return false;
        }
        std::copy_n(m_memory.begin() + address, count, out);
        ++m_reads;
        return true;
    }
    bool Write(uint32_t address, const uint8_t* data, uint32_t count) override {
        if (address + count > m_memory.size()) return false;
        if (Fails(address == kLineAddress ? Call::LineWrite : Call::StatusWrite)) return false;
        std::copy_n(data, count, m_memory.begin() + address);
        if (address == kLineAddress)
            m_lineWrites.emplace_back(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        return true;
    }
    bool WriteBit(uint32_t address, uint8_t bit, uint8_t value) override {
        if (address != kRequestAddress || bit != kRequestBit || value != 1) return false;
        if (Fails(Call::RequestBit)) return false;
        ++m_handshakes;
        if (m_memory[kStatusAddress] != 0) ADD_FAILURE() << "request without the status cleared";
        m_waiting = true;
        m_countdown = m_delay;
        if (m_delay == 0) Respond();
        return true;
    }

    // The bytes written to 0xA100, one entry per write.
    const std::vector<QByteArray>& LineWrites() const { return m_lineWrites; }
    // The lines as the firmware took them (up to their NUL).
    const std::vector<QByteArray>& Lines() const { return m_lines; }
    int Handshakes() const { return m_handshakes; }
    int Reads() const { return m_reads; }

private:
    bool Fails(Call call) { return call == m_failCall && ++m_calls[static_cast<int>(call)] == m_failAt; }

    void Respond() {
        m_waiting = false;
        if (m_pending.chunks.empty() && !m_inLine) {
            const char* line = reinterpret_cast<const char*>(&m_memory[kLineAddress]);
            m_lines.emplace_back(line, static_cast<qsizetype>(qstrnlen(line, 256)));
            m_pending = m_responder(m_lines.back());
            m_inLine = true;
        }
        if (!m_rawChunk.isEmpty()) {
            std::copy_n(m_rawChunk.constData(), std::min<qsizetype>(m_rawChunk.size(), kChunkSize),
                        m_memory.begin() + kChunkAddress);
            m_rawChunk.clear();
            m_memory[kStatusAddress] = m_pending.chunkStatus;
            return;
        }
        if (!m_pending.chunks.empty()) {
            const QByteArray chunk = m_pending.chunks.front();
            m_pending.chunks.erase(m_pending.chunks.begin());
            std::copy_n(chunk.constData(), chunk.size(), m_memory.begin() + kChunkAddress);
            m_memory[kChunkAddress + chunk.size()] = 0;
            m_memory[kStatusAddress] = m_pending.chunkStatus;
            return;
        }
        m_inLine = false;
        m_memory[kStatusAddress] = m_pending.finalStatus;
    }

    std::vector<uint8_t> m_memory;
    Responder m_responder;
    Answer m_pending;
    bool m_inLine = false;
    bool m_waiting = false;
    int m_delay = 0;
    int m_countdown = 0;
    QByteArray m_rawChunk;
    std::vector<QByteArray> m_lineWrites;
    std::vector<QByteArray> m_lines;
    int m_handshakes = 0;
    int m_reads = 0;
    Call m_failCall = Call::LineWrite;
    int m_failAt = 0;  // none
    int m_calls[5] = {};
};

class RecordingView final : public RunView {
public:
    RecordingView(Log& log, FakeFirmware& firmware) : m_log(log), m_firmware(firmware) {}

    // The user cancels during the n-th wait for the firmware (1 = the first),
    // or in the pump after the n-th status that arrived.
    void CancelAtWait(int n) { m_cancelAtWait = n; }
    void CancelAtPump(int n) { m_cancelAtPump = n; }

    void Begin(int fileCount) override { m_log.push_back("begin " + std::to_string(fileCount)); }
    void BeginFile(int filesBefore, const QString& listText, const QString& testText, int lineCount) override {
        m_log.push_back("file " + std::to_string(filesBefore) + " lines " + std::to_string(lineCount));
        m_texts.push_back({listText, testText});
    }
    void BeginLine(int linesBefore) override { m_lineValues.push_back(linesBefore); }
    bool PumpMessages() override {
        if (++m_pumps == m_cancelAtPump) m_cancelled = true;
        return m_cancelled;
    }
    bool WaitForFirmware() override {
        ++m_waits;
        if (m_waits == m_cancelAtWait) m_cancelled = true;
        if (!m_cancelled) m_firmware.Tick();
        return m_cancelled;
    }
    void EnableMainWindow() override { m_log.push_back("enable"); }
    void End() override { m_log.push_back("end"); }

    const std::vector<std::pair<QString, QString>>& Texts() const { return m_texts; }
    const std::vector<int>& LineValues() const { return m_lineValues; }
    int Waits() const { return m_waits; }
    int Pumps() const { return m_pumps; }

private:
    Log& m_log;
    FakeFirmware& m_firmware;
    std::vector<std::pair<QString, QString>> m_texts;
    std::vector<int> m_lineValues;
    int m_waits = 0;
    int m_pumps = 0;
    int m_cancelAtWait = -1;
    int m_cancelAtPump = -1;
    bool m_cancelled = false;
};

class LoggingMessageBox final : public platform::MessageBoxService {
public:
    explicit LoggingMessageBox(Log& log) : m_log(log) {}
    int Show(QWidget*, const QString& text, const QString& caption, unsigned) override {
        m_log.push_back("box " + text.toStdString());
        m_captions.push_back(caption);
        return platform::IDOK;
    }
    QStringList m_captions;

private:
    Log& m_log;
};

const std::string kStartBox = "box 精度チェックを開始します。";
const std::string kCancelBox = "box キャンセルしました。";

class PrecisionRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        platform::Services s;
        s.messageBox = &m_box;
        m_services = std::make_unique<platform::ScopedServices>(s);
    }

public:
    QString Path(const QString& relative) const { return m_dir.filePath(relative); }

    QString WriteFile(const QString& relative, const QByteArray& content) {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }

    static QByteArray ReadFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return "<missing>";
        return file.readAll();
    }

protected:
    Outcome Run(const QString& path) {
        PrecisionRunner runner(m_firmware, m_view, nullptr, QStringLiteral("TessaronEmulator"));
        return runner.Run(path);
    }

    // The log entries that start with prefix.
    Log Entries(const std::string& prefix) const {
        Log out;
        for (const std::string& e : m_log)
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    QTemporaryDir m_dir;
    Log m_log;
    FakeFirmware m_firmware;
    RecordingView m_view{m_log, m_firmware};
    LoggingMessageBox m_box{m_log};
    std::unique_ptr<platform::ScopedServices> m_services;
};

// ---------------------------------------------------------------------------
// Files larger than the memory left

// A file of head, then zeros up to size bytes, most of it a hole.
QString SparseFile(const QString& path, const QByteArray& head, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size() ||
        !file.resize(size))
        ADD_FAILURE() << "cannot make " << path.toStdString();
    return path;
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(PrecisionRun, TestFileSendsEveryLineAndCopiesOnlyTheExpressions) {
    const QByteArray japanese = "\x8C\x76\x8E\x5A 1+2=";  // "計算 1+2="
    const QString test = WriteFile(QStringLiteral("a.txt"),
                                   "// two slashes\r\n1+1=\r\n\r\nCP 12\r\nTN 3\r\n" + japanese + "\r\n");

    EXPECT_EQ(Run(test), Outcome::Finished);

    // Every line with its NUL, then "END" and its NUL.
    const std::vector<QByteArray> written{
        QByteArray("// two slashes", 15), QByteArray("1+1=", 5), QByteArray("", 1),
        QByteArray("CP 12", 6),           QByteArray("TN 3", 5), japanese + '\0',
        QByteArray("END", 4),
    };
    EXPECT_EQ(m_firmware.LineWrites(), written);
    // One handshake per line without a chunk, two for each line with one,
    // one for "END".
    EXPECT_EQ(m_firmware.Handshakes(), 4 + 2 * 2 + 1);
    // The copied lines, each followed by the firmware's chunks, CR LF.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/a.out"))),
              "1+1=\r\n= 1+1=\r\n" + japanese + "\r\n= " + japanese + "\r\n");

    EXPECT_EQ(m_log, (Log{kStartBox, "begin 1", "file 0 lines 6", "end"}));
    ASSERT_EQ(m_view.Texts().size(), 1u);
    EXPECT_EQ(m_view.Texts()[0].first, "LST: " + test);
    EXPECT_EQ(m_view.Texts()[0].second, "TXT: " + test);
    EXPECT_EQ(m_view.LineValues(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(m_box.m_captions, QStringList{QStringLiteral("TessaronEmulator")});
}

TEST_F(PrecisionRun, StatusDecidesBetweenNextLineAndAnotherChunk) {
    const struct {
        uint8_t chunkStatus;
        uint8_t finalStatus;
    } cases[] = {{0x0B, 0x01}, {0x0B, 0x0A}, {0x80, 0x05}, {0xFF, 0x01}};
    for (const auto& c : cases) {
        m_firmware = FakeFirmware();
        m_firmware.SetResponder([&c](const QByteArray& line) {
            FakeFirmware::Answer a;
            a.chunkStatus = c.chunkStatus;
            a.finalStatus = c.finalStatus;
            if (line == "2*3=") a.chunks = {"first\n", "second"};
            return a;
        });
        const QString test = WriteFile(QStringLiteral("b.txt"), "2*3=\n");
        EXPECT_EQ(Run(test), Outcome::Finished);
        // Two chunks and the final status: three handshakes, then "END".
        EXPECT_EQ(m_firmware.Handshakes(), 3 + 1) << int(c.chunkStatus) << " " << int(c.finalStatus);
        EXPECT_EQ(m_firmware.Lines(), (std::vector<QByteArray>{"2*3=", "END"}));
        EXPECT_EQ(ReadFile(Path(QStringLiteral("out/b.out"))), QByteArray("2*3=\r\nfirst\r\nsecond"));
    }
}

TEST_F(PrecisionRun, ChunkIsTakenUpToItsFirstNulWithin256Bytes) {
    const struct {
        QByteArray raw;
        QByteArray expected;
    } cases[] = {
        {QByteArray("ab\0cd", 5), "ab"},
        {QByteArray(256, 'z'), QByteArray(256, 'z')},
        {QByteArray("\0", 1), ""},
    };
    for (const auto& c : cases) {
        m_firmware = FakeFirmware();
        m_firmware.SetResponder([](const QByteArray& line) {
            FakeFirmware::Answer a;
            if (line == "x") a.chunks = {"unused"};
            return a;
        });
        m_firmware.SetRawChunk(c.raw);
        const QString test = WriteFile(QStringLiteral("c.txt"), "x\n");
        EXPECT_EQ(Run(test), Outcome::Finished);
        EXPECT_EQ(ReadFile(Path(QStringLiteral("out/c.out"))), "x\r\n" + c.expected + "unused");
    }
}

TEST_F(PrecisionRun, LongLineIsSentCutAtAWholeCharacterAndCopiedWhole) {
    // 254 single bytes and then "あ" (82 A0): the character does not fit.
    const QByteArray line = QByteArray(254, '1') + "\x82\xA0" + "+1=";
    m_firmware.SetResponder([](const QByteArray& sent) {
        FakeFirmware::Answer a;
        if (sent != "END") a.chunks = {QByteArray::number(sent.size()) + "\n"};
        return a;
    });
    const QString test = WriteFile(QStringLiteral("long.txt"), line + "\r\n");
    EXPECT_EQ(Run(test), Outcome::Finished);
    ASSERT_EQ(m_firmware.LineWrites().size(), 2u);
    EXPECT_EQ(m_firmware.LineWrites()[0], QByteArray(254, '1') + '\0');
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/long.out"))), line + "\r\n254\r\n");
}

TEST_F(PrecisionRun, ListRunsItsTestFilesAcrossTwoFoldersWithRelativeEntries) {
    WriteFile(QStringLiteral("A/t1.txt"), "1+1=\n");
    WriteFile(QStringLiteral("B/t2.txt"), "2+2=\n// note\n");
    const QString t3 = WriteFile(QStringLiteral("B/t3.txt"), "3+3=\n");
    const QString list = WriteFile(QStringLiteral("A/all.lst"), "t1.txt\r\n../B/t2.txt\r\n" + t3.toUtf8() + "\r\n");

    EXPECT_EQ(Run(list), Outcome::Finished);

    EXPECT_EQ(ReadFile(Path(QStringLiteral("A/out/t1.out"))), QByteArray("1+1=\r\n= 1+1=\r\n"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("B/out/t2.out"))), QByteArray("2+2=\r\n= 2+2=\r\n"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("B/out/t3.out"))), QByteArray("3+3=\r\n= 3+3=\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out"))));
    EXPECT_EQ(m_firmware.Lines(),
              (std::vector<QByteArray>{"1+1=", "END", "2+2=", "// note", "END", "3+3=", "END"}));

    EXPECT_EQ(m_log, (Log{kStartBox, "begin 3", "file 0 lines 1", "file 1 lines 2", "file 2 lines 1", "end"}));
    ASSERT_EQ(m_view.Texts().size(), 3u);
    for (const auto& texts : m_view.Texts()) EXPECT_EQ(texts.first, "LST: " + list);
    EXPECT_EQ(m_view.Texts()[0].second, "TXT: " + Path(QStringLiteral("A/t1.txt")));
    EXPECT_EQ(m_view.Texts()[1].second, "TXT: " + Path(QStringLiteral("A/../B/t2.txt")));
    EXPECT_EQ(m_view.Texts()[2].second, "TXT: " + t3);
}

// Lists and test files written on the desktop may end in Ctrl-Z (0x1A):
// neither that byte nor anything after it is a list entry or a test line.
TEST_F(PrecisionRun, ListAndTestFilesEndAtTheFirstCtrlZ) {
    WriteFile(QStringLiteral("t1.txt"), "1+1=\r\n\x1A");
    WriteFile(QStringLiteral("t2.txt"), "2+2=\x1A\r\n3+3=\r\n");
    const QString list = WriteFile(QStringLiteral("all.lst"), "t1.txt\r\nt2.txt\r\n\x1A\r\nmissing.txt\r\n");

    EXPECT_EQ(Run(list), Outcome::Finished);

    EXPECT_EQ(m_firmware.Lines(), (std::vector<QByteArray>{"1+1=", "END", "2+2=", "END"}));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/t1.out"))), QByteArray("1+1=\r\n= 1+1=\r\n"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/t2.out"))), QByteArray("2+2=\r\n= 2+2=\r\n"));
    EXPECT_EQ(m_log, (Log{kStartBox, "begin 2", "file 0 lines 1", "file 1 lines 1", "end"}));
}

TEST_F(PrecisionRun, UnopenableListEntryEndsTheRunCleanly) {
    WriteFile(QStringLiteral("t1.txt"), "1+1=\n");
    WriteFile(QStringLiteral("t3.txt"), "3+3=\n");
    const QString list = WriteFile(QStringLiteral("all.lst"), "t1.txt\nmissing.txt\nt3.txt\n");

    EXPECT_EQ(Run(list), Outcome::FileError);

    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/t1.out"))), QByteArray("1+1=\r\n= 1+1=\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/t3.out"))));
    // The main window is enabled before the report, the window ends once.
    ASSERT_EQ(m_log.size(), 6u);
    EXPECT_EQ(Log(m_log.begin(), m_log.begin() + 4), (Log{kStartBox, "begin 3", "file 0 lines 1", "enable"}));
    EXPECT_NE(m_log[4].find("missing.txt\" could not be opened."), std::string::npos) << m_log[4];
    EXPECT_EQ(m_log[5], "end");
    EXPECT_EQ(Entries("end").size(), 1u);
}

// A result folder that cannot be made is named in the message with the
// reason the system gave: a file where the folder should be stops root too,
// a read-only folder only other users.
TEST_F(PrecisionRun, FilesThatCannotBeOpenedAreReportedOnEveryPath) {
    struct Case {
        const char* name;
        std::function<QString(PrecisionRun&)> prepare;
        const char* reported;  // a part of the message ({dir}: the test folder), or null for no message
        Outcome outcome;
        bool windowShown;
    };
    std::vector<Case> cases = {
        {"chosen test file missing", [](PrecisionRun& t) { return t.Path(QStringLiteral("none.txt")); },
         "none.txt\" could not be opened.", Outcome::FileError, false},
        {"chosen list missing", [](PrecisionRun& t) { return t.Path(QStringLiteral("none.lst")); },
         "none.lst\" could not be opened.", Outcome::FileError, false},
        {"result folder taken by a file",
         [](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("out"), "a file, not a folder");
             return t.WriteFile(QStringLiteral("d.txt"), "1+1=\n");
         },
         "\"{dir}/out/d.out\" could not be opened.\nIts folder \"{dir}/out\" could not be created: Not a directory",
         Outcome::FileError, true},
        {"blank list line",
         [](PrecisionRun& t) { return t.WriteFile(QStringLiteral("blank.lst"), "\nt.txt\n"); },
         "\"\" could not be opened.", Outcome::FileError, true},
        {"list entry is a folder",
         [](PrecisionRun& t) {
             QDir().mkpath(t.Path(QStringLiteral("sub")));
             return t.WriteFile(QStringLiteral("dir.lst"), "sub\n");
         },
         "sub\" could not be opened.", Outcome::FileError, true},
        {"empty list", [](PrecisionRun& t) { return t.WriteFile(QStringLiteral("empty.lst"), ""); }, nullptr,
         Outcome::Finished, true},
    };
    if (::geteuid() != 0) {
        cases.push_back({"test file in a read-only folder",
                         [](PrecisionRun& t) {
                             const QString test = t.WriteFile(QStringLiteral("ro/r.txt"), "1+1=\n");
                             ::chmod(QFile::encodeName(t.Path(QStringLiteral("ro"))).constData(), 0555);
                             return test;
                         },
                         "\"{dir}/ro/out/r.out\" could not be opened.\nIts folder \"{dir}/ro/out\" could not be "
                         "created: Permission denied",
                         Outcome::FileError, true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        const QString path = c.prepare(*this);
        EXPECT_EQ(Run(path), c.outcome);
        EXPECT_EQ(m_firmware.Handshakes(), 0);
        const Log boxes = Entries("box");
        ASSERT_EQ(boxes.size(), c.reported ? 2u : 1u);
        EXPECT_EQ(boxes[0], kStartBox);
        if (c.reported) {
            const std::string reported =
                QString::fromUtf8(c.reported).replace(QStringLiteral("{dir}"), m_dir.path()).toStdString();
            EXPECT_NE(boxes[1].find(reported), std::string::npos) << boxes[1];
        }
        EXPECT_EQ(Entries("begin").size(), c.windowShown ? 1u : 0u);
        EXPECT_EQ(Entries("end").size(), c.windowShown ? 1u : 0u);
        if (c.windowShown) {
            EXPECT_EQ(m_log.back(), "end");
        }
        QDir(Path(QStringLiteral("out"))).removeRecursively();
        QFile::remove(Path(QStringLiteral("out")));
        ::chmod(QFile::encodeName(Path(QStringLiteral("ro"))).constData(), 0755);
    }
}

// A chosen file or a list entry that is no readable file (nothing, a
// folder, a FIFO that nobody writes to, a link to nowhere, a file that may
// not be read) is a file that cannot be opened: reported with its name and
// why, at once, with the main window enabled again. An empty one is an empty
// test file or list.
TEST_F(PrecisionRun, NamesThatAreNoReadableFileCannotBeOpened) {
    const struct {
        const char* name;
        const char* folder;
        bool listEntry;  // the odd path is named by a list
    } kinds[] = {{"o.txt", "odd-test", false}, {"o.lst", "odd-list", false}, {"e.txt", "odd-entry", true}};
    for (const auto& k : kinds) {
        const odd_paths::OddPaths odd(Path(QString::fromUtf8(k.folder)).toStdString(), k.name);
        for (const odd_paths::OddPath& odd_path : odd.Paths()) {
            SCOPED_TRACE(std::string(k.name) + ": " + odd_path.what);
            m_log.clear();
            m_firmware = FakeFirmware();
            const QString path = QString::fromStdString(odd_path.path);
            const QString chosen =
                k.listEntry ? WriteFile(QStringLiteral("entry.lst"), QFile::encodeName(path) + "\r\n") : path;
            Outcome outcome = Outcome::NotChosen;
            EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { outcome = Run(chosen); }, odd.Fifo()));

            const bool empty = odd_path.kind == odd_paths::Kind::Empty;
            const Log boxes = Entries("box");
            if (empty) {
                EXPECT_EQ(outcome, Outcome::Finished);
                EXPECT_EQ(boxes, Log{kStartBox});
            } else {
                EXPECT_EQ(outcome, Outcome::FileError);
                ASSERT_EQ(boxes.size(), 2u);
                EXPECT_EQ(boxes[1].rfind("box \"" + path.toStdString() + "\" could not be opened.\n", 0), 0u)
                    << boxes[1];
                // Shown only when the chosen file could be read.
                EXPECT_EQ(Entries("begin").size(), k.listEntry ? 1u : 0u);
                if (k.listEntry) {
                    EXPECT_EQ(Log(m_log.end() - 3, m_log.end()), (Log{"enable", boxes[1], "end"}));
                }
            }
            // An empty test file sends its END.
            EXPECT_EQ(m_firmware.Handshakes(), empty && std::string(k.name) != "o.lst" ? 1 : 0);
        }
    }
}

// Files far larger than the memory left, run in a child whose address
// space is capped at 64 MB more than it has: a test line of 100 MB or more
// is sent cut and copied whole (or left out) without being held whole, a
// list line that long names no file, and a list of millions of lines is
// never held whole. Nothing ends the run with an exception.
TEST_F(PrecisionRun, LargeFilesRunWithinBoundedMemory) {
    if (memory_cap::kUnderSanitizer)
        GTEST_SKIP() << "a memory cap breaks the sanitizers";
    constexpr qint64 kMB = 1024 * 1024;
    QByteArray manyLines;
    for (int k = 0; k < 2 * 1000 * 1000; ++k) manyLines += "none\n";
    struct Row {
        const char* name;
        QString chosen;
        Outcome outcome;
        QByteArray firstLine;  // as the firmware took it
        qint64 resultSize;     // -1: no result file
        QByteArray resultTail;
    };
    const Row rows[] = {
        {"a 128 MB comment line", SparseFile(Path(QStringLiteral("big/comment.txt")), "// ", 128 * kMB),
         Outcome::Finished, "// ", 0, ""},
        {"a 96 MB line copied whole", SparseFile(Path(QStringLiteral("big/copied.txt")), "1+1=", 96 * kMB),
         Outcome::Finished, "1+1=", 96 * kMB + 10, QByteArray(4, '\0') + "\r\n= 1+1=\r\n"},
        {"a list of one 128 MB line", SparseFile(Path(QStringLiteral("big/one.lst")), "none.txt", 128 * kMB),
         Outcome::FileError, "", -1, ""},
        {"a list of 2 M lines", WriteFile(QStringLiteral("big/many.lst"), manyLines), Outcome::FileError, "", -1,
         ""},
    };
    manyLines = QByteArray();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString result = ResultPathFor(row.chosen);
        EXPECT_EXIT(
            {
                if (!memory_cap::CapAddressSpace(64 * kMB)) {
                    std::fprintf(stderr, "no memory cap\n");
                    std::_Exit(2);
                }
                const Outcome outcome = Run(row.chosen);
                bool ok = outcome == row.outcome;
                const std::vector<QByteArray>& lines = m_firmware.Lines();
                if (!row.firstLine.isEmpty())
                    ok = ok && lines.size() == 2 && lines[0] == row.firstLine && lines[1] == "END";
                QFile file(result);
                if (row.resultSize < 0) {
                    ok = ok && !file.exists();
                } else {
                    ok = ok && file.size() == row.resultSize && file.open(QIODevice::ReadOnly) &&
                         file.seek(row.resultSize - row.resultTail.size()) && file.readAll() == row.resultTail;
                }
                std::fprintf(stderr, "outcome %d, %zu lines, result %lld bytes: %s\n", int(outcome), lines.size(),
                             static_cast<long long>(file.size()), ok ? "as expected" : "NOT as expected");
                std::fflush(nullptr);
                std::_Exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "as expected");
        QFile::remove(result);
    }
}

// A result file would be the list being run or a test file of the run: it
// is refused like a result file that cannot be opened, by a message that
// names it, the file stays as it was and the run ends with the main window
// enabled. The paths are compared as files: another spelling or a linked
// folder is the same file.
TEST_F(PrecisionRun, AResultFileOverTheListOrATestFileOfTheRunIsRefused) {
    const struct {
        const char* name;
        std::function<QString(PrecisionRun&)> prepare;  // gives the chosen file
        const char* kept;                               // the file the result would have replaced
        const char* reported;                           // the result path as the message names it
        const char* reason;
        int filesRun;  // test files finished before
    } cases[] = {
        {"the list: out/c.lstout whose first entry is ..\\c.lstabc",
         [](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("c.lstabc"), "1+1=\r\n");
             return t.WriteFile(QStringLiteral("out/c.lstout"), "..\\c.lstabc\r\n");
         },
         "out/c.lstout", "out/../out/c.lstout", "It is the list being run", 0},
        {"a later test file of the list",
         [](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("a.txt"), "1+1=\r\n");
             t.WriteFile(QStringLiteral("out/a.out"), "2+2=\r\n");
             return t.WriteFile(QStringLiteral("two.lst"), "a.txt\r\nsub\\..\\out\\a.out\r\n");
         },
         "out/a.out", "out/a.out", "It is a test file of this run", 0},
        {"an earlier test file of the list",
         [](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("out/b.out"), "2+2=\r\n");
             t.WriteFile(QStringLiteral("b.txt"), "1+1=\r\n");
             return t.WriteFile(QStringLiteral("back.lst"), "out/b.out\r\nb.txt\r\n");
         },
         "out/b.out", "out/b.out", "It is a test file of this run", 1},
        {"the chosen test file itself, through a linked folder",
         [](PrecisionRun& t) {
             const QString test = t.WriteFile(QStringLiteral("q.txt/out/c.out"), "1+1=\r\n");
             QFile::link(QStringLiteral("."), t.Path(QStringLiteral("q.txt/out/out")));
             return test;
         },
         "q.txt/out/c.out", "q.txt/out/out/c.out", "It is a test file of this run", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        QDir(Path(QStringLiteral("out"))).removeRecursively();
        const QString chosen = c.prepare(*this);
        const QString kept = Path(QString::fromUtf8(c.kept));
        const QByteArray before = ReadFile(kept);

        EXPECT_EQ(Run(chosen), Outcome::FileError);

        EXPECT_EQ(ReadFile(kept), before) << "the file is kept as it was";
        EXPECT_EQ(m_firmware.Handshakes(), 3 * c.filesRun) << "a line with its answer and END per file run";
        const std::string message = "box \"" + Path(QString::fromUtf8(c.reported)).toStdString() +
                                    "\" could not be opened.\n" + c.reason;
        ASSERT_GE(m_log.size(), 3u);
        EXPECT_EQ(Log(m_log.end() - 3, m_log.end()), (Log{"enable", m_log[m_log.size() - 2], "end"}));
        EXPECT_EQ(m_log[m_log.size() - 2].rfind(message, 0), 0u) << m_log[m_log.size() - 2];
        EXPECT_EQ(Entries("file").size(), static_cast<size_t>(c.filesRun));
    }
}

// Two test files whose result names meet in one file (case.txt and case.TXT,
// or two folders whose "out" is one): the later one is refused like a result
// file over an input of the run, by a message that names the result file and
// the test file it was written for, and the earlier result stays as written.
// Compared as files: one test file named again, under another spelling or
// through a link, runs again and writes its result anew; one name in two
// folders gives two results; two results that are one device take both.
TEST_F(PrecisionRun, TestFilesWhoseResultNamesMeetInOneFile) {
    const QByteArray one = "1+1=\r\n= 1+1=\r\n";
    const QByteArray two = "2+2=\r\n= 2+2=\r\n";
    const auto link = [](PrecisionRun& t, const char* target, const char* name) {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(target), t.Path(QString::fromUtf8(name))));
    };
    const auto caseFiles = [](PrecisionRun& t) {
        t.WriteFile(QStringLiteral("r/case.txt"), "1+1=\r\n");
        t.WriteFile(QStringLiteral("r/case.TXT"), "2+2=\r\n");
    };
    const auto twoFolders = [](PrecisionRun& t) {
        t.WriteFile(QStringLiteral("r/a/x.txt"), "1+1=\r\n");
        t.WriteFile(QStringLiteral("r/b/x.txt"), "2+2=\r\n");
    };
    struct Row {
        const char* name;
        std::function<void(PrecisionRun&)> prepare;  // the files below "r"
        QByteArray list;                             // r/all.lst
        int filesRun;                                // test files finished
        const char* refused;                         // the result file refused, or null
        const char* earlier;                         // the test file it was written for
        std::vector<std::pair<const char*, QByteArray>> results;
    };
    std::vector<Row> rows = {
        {"case.txt and case.TXT", caseFiles, "case.txt\r\ncase.TXT\r\n", 1, "r/out/case.out", "r/case.txt",
         {{"r/out/case.out", one}}},
        {"case.txt named twice, then case.TXT", caseFiles, "case.txt\r\n.\\case.txt\r\ncase.TXT\r\n", 2,
         "r/out/case.out", "r/case.txt", {{"r/out/case.out", one}}},
        {"two folders whose out is one",
         [&](PrecisionRun& t) {
             twoFolders(t);
             ASSERT_TRUE(QDir().mkpath(t.Path(QStringLiteral("r/a/out"))));
             link(t, "../a/out", "r/b/out");
         },
         "a/x.txt\r\nb/x.txt\r\n", 1, "r/b/out/x.out", "r/a/x.txt", {{"r/a/out/x.out", one}}},
        {"one file named twice", [](PrecisionRun& t) { t.WriteFile(QStringLiteral("r/case.txt"), "1+1=\r\n"); },
         "case.txt\r\n.\\case.txt\r\n", 2, nullptr, nullptr, {{"r/out/case.out", one}}},
        {"one file, and a link to it that gives the same result name",
         [&](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("r/case.txt"), "1+1=\r\n");
             link(t, "case.txt", "r/case.TXT");
         },
         "case.txt\r\ncase.TXT\r\n", 2, nullptr, nullptr, {{"r/out/case.out", one}}},
        {"one file, and again through a linked folder",
         [&](PrecisionRun& t) {
             t.WriteFile(QStringLiteral("r/a/x.txt"), "1+1=\r\n");
             link(t, "a", "r/c");
         },
         "a/x.txt\r\nc/x.txt\r\n", 2, nullptr, nullptr, {{"r/a/out/x.out", one}}},
        {"one name in two folders", twoFolders, "a/x.txt\r\nb/x.txt\r\n", 2, nullptr, nullptr,
         {{"r/a/out/x.out", one}, {"r/b/out/x.out", two}}},
    };
    const std::string null = test_devices::Node(test_devices::Device::Null, Path(QStringLiteral("devices")).toStdString());
    if (null.empty()) {
        std::printf("row \"two names whose result is a null device\" skipped: %s\n",
                    test_devices::NoNodeReason(test_devices::Device::Null).c_str());
    } else {
        rows.push_back({"two names whose result is a null device",
                        [&](PrecisionRun& t) {
                            caseFiles(t);
                            ASSERT_TRUE(QDir().mkpath(t.Path(QStringLiteral("r/out"))));
                            link(t, null.c_str(), "r/out/case.out");
                        },
                        "case.txt\r\ncase.TXT\r\n", 2, nullptr, nullptr, {}});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        QDir(Path(QStringLiteral("r"))).removeRecursively();
        row.prepare(*this);
        const QString list = WriteFile(QStringLiteral("r/all.lst"), row.list);

        const Outcome outcome = Run(list);

        EXPECT_EQ(Entries("file").size(), static_cast<size_t>(row.filesRun));
        EXPECT_EQ(m_firmware.Handshakes(), 3 * row.filesRun) << "a line with its answer and END per file run";
        if (row.refused) {
            EXPECT_EQ(outcome, Outcome::FileError);
            const std::string message = "box \"" + Path(QString::fromUtf8(row.refused)).toStdString() +
                                        "\" could not be opened.\nIt is the result file of \"" +
                                        Path(QString::fromUtf8(row.earlier)).toStdString() +
                                        "\", written earlier in this run, and is kept as it is.";
            ASSERT_GE(m_log.size(), 3u);
            EXPECT_EQ(Log(m_log.end() - 3, m_log.end()), (Log{"enable", message, "end"}));
        } else {
            EXPECT_EQ(outcome, Outcome::Finished);
            EXPECT_EQ(m_log.back(), "end");
        }
        for (const auto& [result, content] : row.results)
            EXPECT_EQ(ReadFile(Path(QString::fromUtf8(result))), content) << result;
    }
}

// The result file opens but its bytes cannot be stored (a full disk,
// here a full device behind the result's name; run as root, the test's own
// node): a short file is caught by the last flush, a long one by a write
// during the run. Either way the run does not report success, and ends as a
// failure to write.
TEST_F(PrecisionRun, ResultFileThatCannotBeWrittenIsReported) {
    const QString full = QString::fromStdString(
        test_devices::Node(test_devices::Device::Full, Path(QStringLiteral("devices")).toStdString()));
    if (full.isEmpty())
        GTEST_SKIP() << test_devices::NoNodeReason(test_devices::Device::Full);
    const struct {
        const char* name;
        int lines;
    } cases[] = {{"short: the last flush fails", 2}, {"long: a write fails", 4000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        QByteArray content;
        for (int k = 0; k < c.lines; ++k) content += QByteArray::number(k) + "*3=\r\n";
        const QString test = WriteFile(QStringLiteral("full.txt"), content);
        const QString result = Path(QStringLiteral("out/full.out"));
        QDir().mkpath(Path(QStringLiteral("out")));
        QFile::remove(result);
        ASSERT_TRUE(QFile::link(full, result));

        EXPECT_EQ(Run(test), Outcome::FileError);

        // The short file runs to its end; the long one stops at the write
        // that failed.
        EXPECT_GT(m_firmware.Handshakes(), 0);
        if (c.lines > 100)
            EXPECT_LT(m_firmware.Handshakes(), 2 * c.lines);
        else
            EXPECT_EQ(m_firmware.Handshakes(), 2 * c.lines + 1);
        // The main window is enabled before the report, which names the
        // result file; the window ends once, last.
        ASSERT_EQ(m_log.size(), 6u) << ::testing::PrintToString(m_log);
        EXPECT_EQ(Log(m_log.begin(), m_log.begin() + 2), (Log{kStartBox, "begin 1"}));
        EXPECT_EQ(m_log[2], "file 0 lines " + std::to_string(c.lines));
        EXPECT_EQ(m_log[3], "enable");
        EXPECT_NE(m_log[4].find("box \"" + result.toStdString() + "\" could not be written."), std::string::npos)
            << m_log[4];
        EXPECT_EQ(m_log[5], "end");
    }
}

// Whatever stands where a result file is written, the run never waits on
// it: a file, a link to one, a device or a FIFO that someone reads is
// written (through the link, into the pipe); a FIFO that nobody reads or a
// folder is a result file that cannot be opened, reported at once with the
// main window enabled first; a device that refuses its bytes (a full
// device) is a result file that cannot be written. Nothing is replaced: a
// link and a FIFO stay what they were.
TEST_F(PrecisionRun, ResultFileOfEveryKindIsWrittenOrRefusedWithoutWaiting) {
    enum class Expect { Written, NotOpened, NotWritten };
    const QByteArray answers = "1+1=\r\n= 1+1=\r\n";
    const QString spareFifo = Path(QStringLiteral("spare.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(spareFifo).constData(), 0600), 0);
    struct Row {
        const char* name;
        // Makes what stands at the result path; a FIFO's path in *fifo.
        std::function<void(PrecisionRun&, const QString& result, QString* fifo)> make;
        Expect expect;
        const char* reason;  // of a result file that cannot be opened
        bool reader;         // a FIFO with a reader
    };
    const auto mkfifo = [](PrecisionRun&, const QString& result, QString* fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(result).constData(), 0600), 0);
        *fifo = result;
    };
    std::vector<Row> rows = {
        {"missing", [](PrecisionRun&, const QString&, QString*) {}, Expect::Written, nullptr, false},
        {"a regular file",
         [](PrecisionRun&, const QString& result, QString*) {
             QFile file(result);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("an older and longer result that is replaced whole\r\n");
         },
         Expect::Written, nullptr, false},
        {"a link to a file",
         [](PrecisionRun& t, const QString& result, QString*) {
             t.WriteFile(QStringLiteral("kinds/elsewhere.res"), "older\r\n");
             ASSERT_TRUE(QFile::link(QStringLiteral("../elsewhere.res"), result));
         },
         Expect::Written, nullptr, false},
        {"a FIFO that nobody reads", mkfifo, Expect::NotOpened, "It is a pipe that nobody reads.", false},
        {"a FIFO with a reader", mkfifo, Expect::Written, nullptr, true},
        {"a folder", [](PrecisionRun&, const QString& result, QString*) { ASSERT_TRUE(QDir().mkpath(result)); },
         Expect::NotOpened, "Is a directory", false},
    };
    // Run as root, the test's own node: a run that replaced what stands at
    // the result path would otherwise replace the machine's /dev/full.
    const QString full = QString::fromStdString(
        test_devices::Node(test_devices::Device::Full, Path(QStringLiteral("devices")).toStdString()));
    if (full.isEmpty()) {
        std::printf("row \"a link to a full device\" skipped: %s\n",
                    test_devices::NoNodeReason(test_devices::Device::Full).c_str());
    } else {
        rows.push_back({"a link to a full device",
                        [full](PrecisionRun&, const QString& result, QString*) {
                            ASSERT_TRUE(QFile::link(full, result));
                        },
                        Expect::NotWritten, nullptr, false});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        QDir(Path(QStringLiteral("kinds"))).removeRecursively();
        const QString test = WriteFile(QStringLiteral("kinds/r.txt"), "1+1=\r\n");
        const QString result = Path(QStringLiteral("kinds/out/r.out"));
        ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("kinds/out"))));
        QString fifo = spareFifo;
        row.make(*this, result, &fifo);
        const QFileInfo before(result);
        const int reader = row.reader ? ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK) : -1;

        Outcome outcome = Outcome::NotChosen;
        EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { outcome = Run(test); }, fifo.toStdString()))
            << "the run waited at the result file";

        const std::string box = "box \"" + result.toStdString() + "\" could not be ";
        switch (row.expect) {
        case Expect::Written: {
            EXPECT_EQ(outcome, Outcome::Finished);
            EXPECT_EQ(m_log, (Log{kStartBox, "begin 1", "file 0 lines 1", "end"}));
            QByteArray written;
            if (reader >= 0) {
                char bytes[4096];
                for (ssize_t n; (n = ::read(reader, bytes, sizeof bytes)) > 0;) written.append(bytes, n);
            } else {
                written = ReadFile(result);
            }
            EXPECT_EQ(written, answers);
            break;
        }
        case Expect::NotOpened:
            EXPECT_EQ(outcome, Outcome::FileError);
            EXPECT_EQ(m_firmware.Handshakes(), 0);
            EXPECT_EQ(m_log, (Log{kStartBox, "begin 1", "enable", box + "opened.\n" + row.reason, "end"}));
            break;
        case Expect::NotWritten:
            EXPECT_EQ(outcome, Outcome::FileError);
            ASSERT_EQ(m_log.size(), 6u) << ::testing::PrintToString(m_log);
            EXPECT_EQ(m_log[4], box + "written.\nNo space left on device");
            break;
        }
        if (reader >= 0) ::close(reader);
        // What stood there is still there: a link is still a link, a FIFO
        // still a FIFO.
        const QFileInfo after(result);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        struct stat st {};
        if (!fifo.isEmpty() && fifo != spareFifo) {
            ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        }
    }
}

// A memory call that fails (the simulator's lock gave up, or the memory
// refused it) ends the run as a file that fails does: the main window is
// enabled, a message names the call and the line, and the result file keeps
// the lines answered before, with nothing that did not come from the
// calculator after them.
TEST_F(PrecisionRun, AFailedMemoryCallEndsTheRunWithAMessageThatNamesIt) {
    using Call = FakeFirmware::Call;
    const QByteArray first = "1+1=\r\n= 1+1=\r\n";
    const struct {
        const char* name;
        Call call;
        int n;
        const char* reported;
        const char* where;
        QByteArray result;
        std::vector<QByteArray> lines;  // as the firmware took them
        int handshakes;                 // requests the firmware saw
    } cases[] = {
        {"the second line's write", Call::LineWrite, 2,
         "The test line could not be written to the calculator's memory (0xA100).", "line 2", first, {"1+1="}, 2},
        {"the second line's status", Call::StatusWrite, 3, "The status byte (0x9E03) could not be cleared.",
         "line 2", first + "2+2=\r\n", {"1+1="}, 2},
        {"the second line's request", Call::RequestBit, 3, "The request bit (bit 0 of 0x9E04) could not be set.",
         "line 2", first + "2+2=\r\n", {"1+1="}, 2},
        {"the second line's answer status", Call::StatusRead, 3, "The status byte (0x9E03) could not be read.",
         "line 2", first + "2+2=\r\n", {"1+1=", "2+2="}, 3},
        {"the second line's chunk", Call::ChunkRead, 2,
         "The answer could not be read from the calculator's memory (0xA200).", "line 2", first + "2+2=\r\n",
         {"1+1=", "2+2="}, 3},
        {"the END", Call::LineWrite, 4, "The test line could not be written to the calculator's memory (0xA100).",
         "its END", first + "2+2=\r\n= 2+2=\r\n3+3=\r\n= 3+3=\r\n", {"1+1=", "2+2=", "3+3="}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        m_firmware.FailCall(c.call, c.n);
        const QString test = WriteFile(QStringLiteral("m.txt"), "1+1=\r\n2+2=\r\n3+3=\r\n");

        EXPECT_EQ(Run(test), Outcome::MemoryError);

        const std::string message = "box " + std::string(c.reported) + "\n\"" + test.toStdString() + "\", " + c.where;
        EXPECT_EQ(m_log, (Log{kStartBox, "begin 1", "file 0 lines 3", "enable", message, "end"}));
        EXPECT_EQ(ReadFile(Path(QStringLiteral("out/m.out"))), c.result);
        EXPECT_EQ(m_firmware.Lines(), c.lines);
        EXPECT_EQ(m_firmware.Handshakes(), c.handshakes);
    }

    // In a list the run ends there: the test files after it do not run.
    m_log.clear();
    m_firmware = FakeFirmware();
    m_firmware.FailCall(Call::ChunkRead, 1);
    WriteFile(QStringLiteral("l1.txt"), "1+1=\r\n");
    WriteFile(QStringLiteral("l2.txt"), "2+2=\r\n");
    EXPECT_EQ(Run(WriteFile(QStringLiteral("m.lst"), "l1.txt\r\nl2.txt\r\n")), Outcome::MemoryError);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("out/l1.out"))), QByteArray("1+1=\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("out/l2.out"))));
    EXPECT_EQ(Entries("file").size(), 1u);
}

TEST_F(PrecisionRun, UnsupportedFileShowsOnlyItsMessage) {
    const QString doc = WriteFile(QStringLiteral("notes.doc"), "1+1=\n");
    EXPECT_EQ(Run(doc), Outcome::Unsupported);
    EXPECT_EQ(m_log, (Log{"box 非対応ファイル！"}));
    EXPECT_EQ(m_firmware.Reads(), 0);
    EXPECT_EQ(m_firmware.Handshakes(), 0);
}

TEST_F(PrecisionRun, WaitingServesTheViewUntilTheFirmwareAnswers) {
    m_firmware.SetDelay(5);
    const QString test = WriteFile(QStringLiteral("w.txt"), "CP\n");
    EXPECT_EQ(Run(test), Outcome::Finished);
    // Two handshakes (the line, "END"), five waits each; one pump after each
    // status.
    EXPECT_EQ(m_firmware.Handshakes(), 2);
    EXPECT_EQ(m_view.Waits(), 10);
    EXPECT_EQ(m_view.Pumps(), 2);
}

TEST_F(PrecisionRun, CancelEndsTheRunWithTheMainWindowEnabledFirst) {
    const struct {
        const char* name;
        int cancelAtWait;
        int cancelAtPump;
        int delay;
        std::vector<QByteArray> lines;  // as the firmware took them
    } cases[] = {
        {"while waiting for the first line", 3, -1, -1, {}},
        {"in the pump after the line's last status", -1, 2, 0, {"1+1="}},
        {"while waiting for END", 5, -1, 2, {"1+1="}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        m_firmware = FakeFirmware();
        m_firmware.SetDelay(c.delay);
        RecordingView view(m_log, m_firmware);
        view.CancelAtWait(c.cancelAtWait);
        view.CancelAtPump(c.cancelAtPump);
        const QString test = WriteFile(QStringLiteral("e.txt"), "1+1=\n");
        PrecisionRunner runner(m_firmware, view, nullptr, QStringLiteral("TessaronEmulator"));

        EXPECT_EQ(runner.Run(test), Outcome::Cancelled);

        EXPECT_EQ(m_log, (Log{kStartBox, "begin 1", "file 0 lines 1", "enable", kCancelBox, "end"}));
        EXPECT_EQ(m_firmware.Lines(), c.lines);
        // The result file is closed with what it had so far.
        const QByteArray result = ReadFile(Path(QStringLiteral("out/e.out")));
        EXPECT_TRUE(result.startsWith("1+1=\r\n")) << result.constData();
    }
}

}  // namespace
