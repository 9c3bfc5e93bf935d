// The precision check's files, any bytes: a test file or a list of test
// files run against a stand-in firmware whose answers (line done, output
// chunks of any bytes, or no answer at all) come from the input. The chosen
// path's kind and every list line's path are worked out for any text. The
// run ends with one of its outcomes, shows its progress window at most once
// and always ends it; no line written to the firmware is longer than its 256
// bytes; and a finished test file's result holds exactly its copied lines
// and the firmware's chunks, in order, with CR LF line ends.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/DesktopFiles.h"
#include "platform/Services.h"
#include "platform/TestDoubles.h"
#include "precision/PrecisionFiles.h"
#include "precision/PrecisionRunner.h"

namespace {

using namespace precision;

// What the firmware does with each request, from the input: finish the
// line, hand out a chunk, or stay silent (the run then waits and is
// cancelled).
class Firmware final : public DataMemory {
public:
    explicit Firmware(fuzz::Input& script) : m_script(script) {}

    bool Read(uint32_t address, uint8_t* out, uint32_t count) override {
        FUZZ_CHECK(address + count <= m_memory.size(), "a read past data memory");
        std::memcpy(out, &m_memory[address], count);
        return true;
    }
    bool Write(uint32_t address, const uint8_t* data, uint32_t count) override {
        FUZZ_CHECK(address + count <= m_memory.size(), "a write past data memory");
        if (address == kLineAddress) {
            FUZZ_CHECK(count >= 1 && count <= 256 && data[count - 1] == 0,
                       "a line of " + std::to_string(count) + " bytes or without its NUL");
        }
        std::memcpy(&m_memory[address], data, count);
        return true;
    }
    bool WriteBit(uint32_t address, uint8_t bit, uint8_t value) override {
        if (address == kRequestAddress && bit == kRequestBit && value) Answer();
        return true;
    }

    // The answers given, in order: a chunk's text, or the end of a line.
    struct Answer {
        bool chunk;
        QByteArray text;
    };
    std::vector<Answer> answers;

private:
    void Answer() {
        const uint8_t step = m_script.Byte();
        if (m_script.Empty() && step == 0) {
            m_memory[kStatusAddress] = 1;
        } else if (step % 8 == 7) {
            return;  // silent
        } else if (step % 2 == 1) {
            const std::string_view text = m_script.Bytes(m_script.Below(40) * (step & 0x80 ? 8 : 1));
            std::memset(&m_memory[kChunkAddress], 0, kChunkSize);
            std::memcpy(&m_memory[kChunkAddress], text.data(), std::min<size_t>(text.size(), kChunkSize));
            m_memory[kStatusAddress] = uint8_t(kChunkStatus + step % 64);
            const char* chunk = reinterpret_cast<const char*>(&m_memory[kChunkAddress]);
            answers.push_back({true, QByteArray(chunk, qsizetype(qstrnlen(chunk, kChunkSize)))});
            return;
        } else {
            m_memory[kStatusAddress] = uint8_t(1 + step % 10);
        }
        answers.push_back({false, {}});
    }

    fuzz::Input& m_script;
    std::vector<uint8_t> m_memory = std::vector<uint8_t>(0x10000);
};

class View final : public RunView {
public:
    void Begin(int fileCount) override {
        FUZZ_CHECK(begun == 0 && ended == 0, "the progress window shown twice");
        FUZZ_CHECK(fileCount >= 0, "a negative file count");
        ++begun;
    }
    void BeginFile(int, const QString&, const QString&, int lineCount) override {
        FUZZ_CHECK(begun == 1 && ended == 0 && lineCount >= 0, "a file outside the progress window");
    }
    void BeginLine(int) override {}
    bool PumpMessages() override { return false; }
    bool WaitForFirmware() override { return ++waits % 3 == 0; }  // a silent firmware: cancelled
    void EnableMainWindow() override {}
    void End() override {
        FUZZ_CHECK(begun == 1 && ended == 0, "the progress window ended without being shown, or twice");
        ++ended;
    }
    int begun = 0, ended = 0, waits = 0;
};

bool Write(const QString& path, std::string_view bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes.data(), qsizetype(bytes.size())) == qsizetype(bytes.size());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of bytes, split at LF (a CR before it dropped); the last needs
// no LF.
std::vector<QByteArray> SplitLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        QByteArray line = bytes.mid(start, end < 0 ? -1 : end - start);
        if (end >= 0 && line.endsWith('\r')) line.chop(1);
        lines.push_back(line);
        start = end < 0 ? bytes.size() : end + 1;
    }
    return lines;
}

// The lines of a test file as the run reads them: its text ends at the
// first Ctrl-Z (0x1A), and a line cut to nothing there is none.
std::vector<QByteArray> Lines(const QByteArray& file) { return SplitLines(platform::TextBeforeEnd(file)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    const std::string_view chosenText = in.Until('\0');
    const std::string_view listText = in.Until('\0');
    const std::string_view testText = in.Until('\0');

    // The kind of any path, and list lines as paths, for any text.
    const QString anyPath = QString::fromUtf8(chosenText.data(), qsizetype(chosenText.size()));
    (void)ClassifyPath(anyPath);
    (void)ResultPathFor(anyPath);

    static const QString folder = QString::fromStdString(fuzz::ScratchFolder()) + QStringLiteral("/precision");
    static const bool made = QDir().mkpath(folder);
    (void)made;
    QDir(folder + QStringLiteral("/out")).removeRecursively();
    const QString test = folder + QStringLiteral("/case.txt");
    const QString list = folder + QStringLiteral("/cases.lst");
    const QString chosen = options & 1 ? list : test;
    FUZZ_CHECK(Write(test, testText), "cannot write the test file");

    // The list's lines, each kept only when it names a file inside the
    // folder: the run creates result folders beside the files it reads. The
    // list is written whole (a Ctrl-Z in it too); the run reads it up to its
    // first Ctrl-Z, and each line is judged as the run reads it.
    QByteArray safeList;
    const QByteArray listBytes(listText.data(), qsizetype(listText.size()));
    for (const QByteArray& line : SplitLines(listBytes)) {
        const QString path = ResolveListEntry(list, platform::TextBeforeEnd(line));
        const bool inside = path.isEmpty() || QDir::cleanPath(path).startsWith(folder + QLatin1Char('/'));
        safeList += (inside ? line : QByteArray("case.txt")) + (options & 2 ? "\r\n" : "\n");
    }
    FUZZ_CHECK(Write(list, std::string_view(safeList.constData(), size_t(safeList.size()))), "cannot write the list");

    platform::RecordingMessageBox messages;
    platform::Services services;
    services.messageBox = &messages;
    platform::ScopedServices scoped(services);
    Firmware firmware(in);
    View view;
    PrecisionRunner runner(firmware, view, nullptr, QStringLiteral("fuzz"));
    const Outcome outcome = runner.Run(chosen);
    FUZZ_CHECK(outcome == Outcome::Finished || outcome == Outcome::Cancelled || outcome == Outcome::FileError,
               "an outcome a chosen test or list file cannot have");
    FUZZ_CHECK(view.ended == view.begun, "the progress window was left open");

    // One test file run to its end: its result is its copied lines and the
    // chunks after each, in order.
    if (outcome == Outcome::Finished && chosen == test) {
        QByteArray expected;
        size_t answer = 0;
        for (const QByteArray& line : Lines(QByteArray(testText.data(), qsizetype(testText.size())))) {
            if (IsCopiedLine(line)) expected += ToCrLf(line + '\n');
            while (answer < firmware.answers.size() && firmware.answers[answer].chunk)
                expected += ToCrLf(firmware.answers[answer++].text);
            ++answer;  // the line's end
        }
        FUZZ_CHECK(ReadAll(ResultPathFor(test)) == expected, "the result file lost or changed text");
    }
    return 0;
}
