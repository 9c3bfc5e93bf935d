#include "precision/PrecisionRunner.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "platform/DesktopFiles.h"
#include "platform/Services.h"
#include "precision/PrecisionFiles.h"

namespace precision {

namespace {

// An address as the messages show it: upper-case hexadecimal digits.
QString Hex(uint32_t address) { return QString::number(address, 16).toUpper(); }

}  // namespace

// The progress window's part of one run: begun once, ended once on every way
// out of the run.
class PrecisionRunner::Session {
public:
    explicit Session(RunView& view) : m_view(view) {}
    ~Session() {
        if (m_begun)
            m_view.End();
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Begin(int fileCount) {
        m_view.Begin(fileCount);
        m_begun = true;
    }
    // Before a closing message: the main window takes input again.
    void EnableMainWindow() {
        if (m_begun)
            m_view.EnableMainWindow();
    }

private:
    RunView& m_view;
    bool m_begun = false;
};

PrecisionRunner::PrecisionRunner(DataMemory& memory, RunView& view, QWidget* messageOwner, QString caption)
    : m_memory(memory), m_view(view), m_owner(messageOwner), m_caption(std::move(caption)) {}

Outcome PrecisionRunner::Run(const QString& chosenPath) {
    m_written.clear();
    const FileKind kind = ClassifyPath(chosenPath);
    if (kind == FileKind::Unsupported) {
        Message(QStringLiteral("非対応ファイル！"), platform::MB_OK);
        return Outcome::Unsupported;
    }
    Message(QStringLiteral("精度チェックを開始します。"), platform::MB_OK);

    Session session(m_view);
    QFile chosen(chosenPath);
    platform::FileProblem problem = platform::FileProblem::None;
    if (!platform::OpenRegularFile(chosen, &problem))
        return FileFailure(session, chosenPath, platform::DescribeFileProblem(problem), false);
    const bool list = kind == FileKind::List;
    session.Begin(list ? CountTextLines(chosen) : 1);
    if (!list)
        return RunTestFile(session, chosen, false, chosenPath, 0);

    TextLineReader entries(chosen);
    QByteArray entry;
    for (int filesBefore = 0; entries.ReadLine(entry, kMaxListEntryBytes); ++filesBefore) {
        const Outcome outcome = RunTestFile(session, chosen, true, ResolveListEntry(chosenPath, entry), filesBefore);
        if (outcome != Outcome::Finished)
            return outcome;
    }
    return Outcome::Finished;
}

QString PrecisionRunner::InputOfTheRun(QFile& chosen, bool list, const QString& resultPath) {
    const platform::SameFileAs sameAsResult(resultPath);
    if (sameAsResult(chosen.fileName()))
        return list ? QStringLiteral("It is the list being run, and is kept as it is.")
                    : QStringLiteral("It is a test file of this run, and is kept as it is.");
    if (!list)
        return {};
    // The whole list once more, one line at a time; the run's own reading of
    // it goes on where it stood.
    const qint64 position = chosen.pos();
    const bool named = FindListEntry(chosen, chosen.fileName(), sameAsResult);
    chosen.seek(position);
    return named ? QStringLiteral("It is a test file of this run, and is kept as it is.") : QString();
}

QString PrecisionRunner::ResultOfAnotherTestFile(const QString& testPath, const QString& resultPath) const {
    const platform::SameFileAs sameAsResult(resultPath);
    const platform::SameFileAs sameAsTest(testPath);
    for (const WrittenResult& written : m_written) {
        if (sameAsResult(written.result) && !sameAsTest(written.test))
            return QStringLiteral("It is the result file of \"%1\", written earlier in this run, and is kept as it is.")
                .arg(written.test);
    }
    return {};
}

void PrecisionRunner::NoteResult(const QString& testPath, const QString& resultPath) {
    // A file noted already was noted for this same test file: another one
    // would have been refused.
    const platform::SameFileAs sameAsResult(resultPath);
    if (std::none_of(m_written.begin(), m_written.end(),
                     [&](const WrittenResult& written) { return sameAsResult(written.result); }))
        m_written.push_back({resultPath, testPath});
}

Outcome PrecisionRunner::RunTestFile(Session& session, QFile& chosen, bool list, const QString& testPath,
                                     int filesBefore) {
    QFile test(testPath);
    // A blank list line names no file; a folder, a FIFO or a device is no
    // test file, and is refused without waiting.
    platform::FileProblem problem = platform::FileProblem::None;
    if (!platform::OpenRegularFile(test, &problem))
        return FileFailure(session, testPath, platform::DescribeFileProblem(problem), false);
    platform::WrittenFile result(ResultPathFor(testPath));
    // A folder that cannot be made shows as a result file that cannot be
    // opened, with the folder and why.
    QString reason;
    if (!MakeResultFolder(testPath, &reason)) {
        return FileFailure(session, result.fileName(),
                           QStringLiteral("Its folder \"%1\" could not be created: %2").arg(ResultFolderFor(testPath), reason),
                           false);
    }
    // A result file over the list or a test file of the run would destroy
    // it: refused like a result file that cannot be opened, under whatever
    // name the two paths give the file.
    reason = InputOfTheRun(chosen, list, result.fileName());
    // Nor over what the run wrote for another test file whose result name is
    // the same (case.txt and case.TXT, or two folders whose "out" is one):
    // the earlier result stays as written. The same test file named again
    // writes its result anew.
    if (reason.isEmpty())
        reason = ResultOfAnotherTestFile(testPath, result.fileName());
    if (!reason.isEmpty())
        return FileFailure(session, result.fileName(), reason, false);
    // Opened without waiting: a FIFO that nobody reads is a result file that
    // cannot be opened.
    if (!platform::OpenFileForWriting(result, QIODevice::WriteOnly | QIODevice::Truncate, &reason))
        return FileFailure(session, result.fileName(), reason, false);
    // Only a regular file loses what was written to it when it is opened
    // again; a device or a FIFO (two results linked to /dev/null) takes the
    // next test file's results as well.
    struct stat st {};
    if (::fstat(result.handle(), &st) == 0 && S_ISREG(st.st_mode))
        NoteResult(testPath, result.fileName());

    const int lineCount = CountTextLines(test);
    m_view.BeginFile(filesBefore, QStringLiteral("LST: ") + chosen.fileName(), QStringLiteral("TXT: ") + testPath,
                     lineCount);
    auto append = [&result](const QByteArray& text) {
        const QByteArray bytes = ToCrLf(text);
        return result.write(bytes) == bytes.size();
    };

    // A line is read and copied in pieces: its length does not matter.
    TextLineReader lines(test);
    QByteArray piece;
    int linesBefore = 0;
    for (; lines.NextLine(); ++linesBefore) {
        m_view.BeginLine(linesBefore);
        // The first piece is the whole line or longer than the firmware's
        // 255 bytes, and tells the line's kind.
        lines.ReadPiece(piece);
        if (!WriteLine(LineForMemory(piece)))
            return MemoryFailure(session, testPath, linesBefore + 1);
        if (IsCopiedLine(piece)) {
            // The whole line (no LF in it), then its end.
            do {
                if (result.write(piece) != piece.size())
                    return FileFailure(session, result, true);
            } while (lines.ReadPiece(piece));
            if (!append("\n"))
                return FileFailure(session, result, true);
        }
        for (;;) {
            uint8_t status = 0;
            const Exchange exchange = Handshake(status);
            if (exchange == Exchange::Cancelled)
                return Cancel(session);
            if (exchange == Exchange::MemoryFailed)
                return MemoryFailure(session, testPath, linesBefore + 1);
            if (status < kChunkStatus)
                break;
            QByteArray chunk;
            if (!ReadChunk(chunk))
                return MemoryFailure(session, testPath, linesBefore + 1);
            if (!append(chunk))
                return FileFailure(session, result, true);
        }
    }

    if (!WriteLine(QByteArray("END", 4)))
        return MemoryFailure(session, testPath, 0);
    uint8_t ignored = 0;
    const Exchange end = Handshake(ignored);
    if (end == Exchange::Cancelled)
        return Cancel(session);
    if (end == Exchange::MemoryFailed)
        return MemoryFailure(session, testPath, 0);
    if (!result.flush())
        return FileFailure(session, result, true);
    return Outcome::Finished;
}

PrecisionRunner::Exchange PrecisionRunner::Handshake(uint8_t& status) {
    // A status that cannot be cleared would leave the previous one for the
    // wait below to take as the answer: the request is not made.
    const uint8_t pending = 0;
    if (!m_memory.Write(kStatusAddress, &pending, 1)) {
        m_memoryFailure = QStringLiteral("The status byte (0x%1) could not be cleared.").arg(Hex(kStatusAddress));
        return Exchange::MemoryFailed;
    }
    if (!m_memory.WriteBit(kRequestAddress, kRequestBit, 1)) {
        m_memoryFailure = QStringLiteral("The request bit (bit %1 of 0x%2) could not be set.")
                              .arg(kRequestBit)
                              .arg(Hex(kRequestAddress));
        return Exchange::MemoryFailed;
    }
    for (;;) {
        status = 0;
        if (!m_memory.Read(kStatusAddress, &status, 1)) {
            m_memoryFailure = QStringLiteral("The status byte (0x%1) could not be read.").arg(Hex(kStatusAddress));
            return Exchange::MemoryFailed;
        }
        if (status != 0)
            break;
        if (m_view.WaitForFirmware())
            return Exchange::Cancelled;
    }
    // Messages that came with the status are served before it is used.
    return m_view.PumpMessages() ? Exchange::Cancelled : Exchange::Answered;
}

bool PrecisionRunner::WriteLine(const QByteArray& bytes) {
    if (m_memory.Write(kLineAddress, reinterpret_cast<const uint8_t*>(bytes.constData()),
                       static_cast<uint32_t>(bytes.size())))
        return true;
    m_memoryFailure = QStringLiteral("The test line could not be written to the calculator's memory (0x%1).")
                          .arg(Hex(kLineAddress));
    return false;
}

bool PrecisionRunner::ReadChunk(QByteArray& text) {
    std::array<uint8_t, kChunkSize> chunk{};
    if (!m_memory.Read(kChunkAddress, chunk.data(), kChunkSize)) {
        m_memoryFailure = QStringLiteral("The answer could not be read from the calculator's memory (0x%1).")
                              .arg(Hex(kChunkAddress));
        return false;
    }
    const char* bytes = reinterpret_cast<const char*>(chunk.data());
    text = QByteArray(bytes, static_cast<qsizetype>(qstrnlen(bytes, kChunkSize)));
    return true;
}

Outcome PrecisionRunner::Cancel(Session& session) {
    session.EnableMainWindow();
    Message(QStringLiteral("キャンセルしました。"), platform::MB_OK);
    return Outcome::Cancelled;
}

Outcome PrecisionRunner::FileFailure(Session& session, const QFile& file, bool writing) {
    return FileFailure(session, file.fileName(), file.errorString(), writing);
}

Outcome PrecisionRunner::FileFailure(Session& session, const QString& path, const QString& reason, bool writing) {
    session.EnableMainWindow();
    QString text = (writing ? QStringLiteral("\"%1\" could not be written.") : QStringLiteral("\"%1\" could not be opened."))
                       .arg(path);
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    Message(text, platform::MB_OK | platform::MB_ICONWARNING);
    return Outcome::FileError;
}

Outcome PrecisionRunner::MemoryFailure(Session& session, const QString& testPath, int line) {
    session.EnableMainWindow();
    const QString where = line > 0 ? QStringLiteral("\"%1\", line %2").arg(testPath).arg(line)
                                   : QStringLiteral("\"%1\", its END").arg(testPath);
    Message(m_memoryFailure + QLatin1Char('\n') + where, platform::MB_OK | platform::MB_ICONWARNING);
    return Outcome::MemoryError;
}

void PrecisionRunner::Message(const QString& text, unsigned type) {
    if (platform::MessageBoxService* box = platform::CurrentServices().messageBox)
        box->Show(m_owner, text, m_caption, type);
}

}  // namespace precision
