// Scripts of the batch runner, any bytes: up to three scripts (split at NUL
// bytes) that may call each other, read token by token as the runner reads
// them, every token played as a key. Every read returns (a script that calls
// itself, an endless comment or loop included); each key packet is a
// well-formed packet; the call depth stays within the scripts that are open;
// result files are written only beside the scripts.
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "FuzzSupport.h"
#include "devtools/runner/KeyNames.h"
#include "devtools/runner/KeyToken.h"
#include "devtools/runner/RunFiles.h"
#include "devtools/runner/RunnerState.h"
#include "devtools/runner/RunnerText.h"
#include "devtools/runner/ScriptReader.h"
#include "platform/TestDoubles.h"
#include "player/KeyNameTable.h"
#include "testsupport/MemoryScripts.h"

namespace {

constexpr int kMaxReads = 3000;

bool IsHexUpper(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

class Sink final : public runner::KeyPacketSink {
public:
    void OnKeyPacket(uint32_t message, const runner::KeyPacketBuffer& packet) override {
        FUZZ_CHECK(message == kMessage, "a packet with another message");
        FUZZ_CHECK(packet[0] == runner::kKeyPacketType, "a packet of another type");
        FUZZ_CHECK(IsHexUpper(packet[1]) && IsHexUpper(packet[2]), "a packet whose code is not hex");
        char sum[3];
        runner::MakeKeyChecksum(&packet[1], sum);
        FUZZ_CHECK(packet[3] == uint8_t(sum[0]) && packet[4] == uint8_t(sum[1]), "a packet with a wrong checksum");
        for (size_t i = 5; i < packet.size(); ++i) FUZZ_CHECK(packet[i] == 0, "a packet with bytes after its checksum");
        ++count;
    }
    static constexpr uint32_t kMessage = 0x8123;
    int count = 0;
};

// The key names: the log player's list, which is a key-name file as well.
const QString& KeyNameFile() {
    static fuzz::MemoryFile file("keynames");
    static const bool written = (file.Set(player::KeyNameListText()), true);
    (void)written;
    static const QString path = QString::fromStdString(file.Path());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    static const QString folder = QString::fromStdString(fuzz::ScratchFolder()) + QStringLiteral("/runner");
    static const QStringList paths = {folder + QStringLiteral("/main.key"), folder + QStringLiteral("/a.key"),
                                      folder + QStringLiteral("/sub/b.key")};
    static const bool made = QDir().mkpath(folder + QStringLiteral("/sub"));
    (void)made;

    static runner_test::MemoryScripts scripts;
    scripts.Clear();
    for (const QString& path : paths) {
        const std::string_view bytes = in.Until('\0');
        scripts.AddLines(path, runner::SplitTextLines(QByteArray(bytes.data(), qsizetype(bytes.size()))));
    }

    platform::FakeClock clock;
    Sink sink;
    runner::RunnerEnvironment environment;
    environment.clock = &clock;
    environment.scripts = &scripts;
    environment.keySink = &sink;
    environment.programFolder = folder;
    environment.errorListFolder = folder + QStringLiteral("/errors");
    runner::RunnerState state(environment);
    state.keyMessage = Sink::kMessage;
    FUZZ_CHECK(runner::LoadKeyNames(state.keyNames, KeyNameFile()), "the key names cannot be read");
    state.scriptList = {paths[0]};
    if (options & 1) state.scriptList << paths[2];
    state.scriptCount = int(state.scriptList.size());
    if (options & 2) runner::CreateErrorList(state);
    runner::ResetReader(state);

    // As the runner steps: a token is consumed and played; after a stop
    // reading goes on unless nothing moved since the last stop.
    auto place = [&] {
        return std::make_tuple(state.topIndex, state.CallDepth(), state.currentScriptPath, state.lineIndex,
                               state.position, state.inComment, state.loopStart, state.loopPass, state.readStop);
    };
    decltype(place()) lastStop;
    bool afterStop = false;
    for (int reads = 0; reads < kMaxReads; ++reads) {
        QString token;
        if (runner::ReadNextToken(state, token)) {
            state.position = state.tokenEnd;
            runner::ExecuteKeyToken(state, token);
            afterStop = false;
        } else {
            if (state.readStop == runner::ReadStop::EndOfRun) break;
            if (afterStop && place() == lastStop) break;
            lastStop = place();
            afterStop = true;
        }
        // A script is never called while it is being played.
        FUZZ_CHECK(state.CallDepth() < paths.size(), "call depth " + std::to_string(state.CallDepth()));
        if (state.scriptError || (options & 4)) state.scriptError = (reads & 7) == 0;
    }
    runner::CloseRunFiles(state);
    runner::CloseErrorList(state);

    // Nothing but the results beside the scripts and the error list.
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        FUZZ_CHECK(name == QLatin1String("sub") || name == QLatin1String("errors") ||
                       name.startsWith(QLatin1String("main")) || name.startsWith(QLatin1String("a")),
                   "a file appeared in the script folder: " + name.toStdString());
    }
    return 0;
}
