// The state of one batch key-log run: the host's inputs, the script reader's
// cursor and call stack, the capture marks, the result files of the script
// being played, the key-name table, the script and entry lists and the error
// list. The reader (ScriptReader.h), the key tokens (KeyToken.h) and the file
// operations (RunFiles.h) all work on this one record; whatever drives the
// run owns it.
//
// The runner reaches the world only through its environment: a clock, the
// source its scripts and lists are read from, the sink that takes its key
// packets, the desktop that opens its error list, and the two folders it
// writes into.
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "devtools/runner/KeyNames.h"
#include "platform/DesktopFiles.h"

namespace platform {
class ClockService;
class UrlService;
}

namespace runner {

// An open script or list. Held open while it is played (and while a script
// it calls runs), so that no result file is created over it.
class ScriptFile {
public:
    virtual ~ScriptFile() = default;
    // Every line from the file's start, line ends removed. Throws
    // RunnerFileError when reading fails.
    virtual QStringList ReadLines() = 0;
};

class ScriptSource {
public:
    virtual ~ScriptSource() = default;
    // A file exists under path.
    virtual bool Exists(const QString& path) = 0;
    // Opens path for reading; null when it cannot be opened.
    virtual std::unique_ptr<ScriptFile> Open(const QString& path) = 0;
};

// Scripts and lists as CP932 text files on disk.
ScriptSource& FileScripts();

// Takes the key packets of a run, one synchronous call per key. The buffer
// is valid only during the call.
class KeyPacketSink {
public:
    virtual ~KeyPacketSink() = default;
    virtual void OnKeyPacket(uint32_t message, const KeyPacketBuffer& packet) = 0;
};

struct RunnerEnvironment {
    platform::ClockService* clock = nullptr;  // the wall clock; null reads the system clock
    ScriptSource* scripts = nullptr;          // null reads files (FileScripts)
    KeyPacketSink* keySink = nullptr;         // null drops the packets
    platform::UrlService* urls = nullptr;     // opens the error list; null opens nothing
    QString programFolder;                    // where the entry list is written
    QString errorListFolder;                  // where the error list is written
};

// The clock and the URL opener of the current platform services, scripts
// from files, the program's folder and DefaultErrorListFolder(); no sink.
RunnerEnvironment DefaultRunnerEnvironment();

// The per-user folder of error lists: "VARNE/T6EMU/評価ツールErrors" in the
// user's data folder ($XDG_DATA_HOME, usually ~/.local/share).
QString DefaultErrorListFolder();

// The three capture keys' marks.
struct CaptureMarks {
    bool ans = false;
    bool screen = false;
    bool other = false;

    friend bool operator==(const CaptureMarks&, const CaptureMarks&) = default;
};

// A script suspended by "#call", with what its return restores.
struct SuspendedCaller {
    std::unique_ptr<ScriptFile> script;  // stays open during the call
    QString path;
    bool scriptError = false;
    CaptureMarks persistent;
    int lineIndex = -1;  // the "#call" line
};

// The names derived from a script path P: its folder (P up to its last
// '/'), its base B (P without its extension) and the files beside it.
struct ScriptNames {
    QString folder;
    QString base;
    QString ans;          // B.ans, expected answers (read when present)
    QString other;        // B.other, expected other data (read when present)
    QString replayAns;    // B_replay.ans
    QString replayOther;  // B_replay.other
    QString log;          // B.txt, the run log
    QString cpi;          // B.cpi, expected binary data (read when present)
    QString replayCpi;    // B_replay.cpi
};

ScriptNames NamesOf(const QString& scriptPath);

// The files of the script being played; isOpen() is each file's open flag.
// The runner writes only the log: the others are the host's to read and
// fill while they are open.
struct ResultFiles {
    platform::WrittenFile ans;
    platform::WrittenFile replayAns;
    platform::WrittenFile other;
    platform::WrittenFile replayOther;
    platform::WrittenFile cpi;
    platform::WrittenFile replayCpi;
    platform::WrittenFile log;
};

// Why the script reader gave no token.
enum class ReadStop {
    None,
    EndOfRun,            // the last script of the run has ended
    ScriptNotOpened,     // the next script could not be opened; reading on goes to the one after it
    StrayCommentEnd,     // "*/" outside a comment; the position stays at it
    EndsInsideComment,   // the script ended inside a comment (reported again)
    EndsInsideLoop,      // the script ended inside a loop (reported again)
    LoopEndWithoutLoop,  // "#loopend" with no open loop
    NestedLoop,          // "#loop" inside an open loop
    BadLoopCount,        // "#loop" without a count of at least 1; the loop counts as open
    CallInsideLoop,      // "#call" inside an open loop
    CallFailed,          // the called script could not be opened or is being played already; the caller goes on
    ReturnFailed,        // the caller's files could not be reopened; its script ends there
};

struct RunnerState {
    explicit RunnerState(RunnerEnvironment environment = DefaultRunnerEnvironment());
    RunnerState(const RunnerState&) = delete;
    RunnerState& operator=(const RunnerState&) = delete;

    int CallDepth() const { return static_cast<int>(callers.size()); }
    int LineCount() const { return static_cast<int>(lines.size()); }

    RunnerEnvironment env;

    // Inputs from the host.
    QString keyNamePath;
    QString scriptPath;  // a script, or a list when it ends in ".lst" (any case)
    QString runName;     // the entry list's file name without ".efl"; a plain file name
    uint32_t keyMessage = 0;
    bool openErrorList = false;

    // The script reader.
    int topIndex = -1;  // index into scriptList of the top-level script; -1 before the first
    QStringList lines;  // all lines of the current script
    int lineIndex = -1;
    QString currentLine;
    int position = 0;  // reading position in currentLine
    int tokenEnd = 0;  // end of the last token; a bracketed token is consumed by moving position here
    bool inComment = false;
    int loopStart = -1;  // line index of the open "#loop", -1 when none
    int loopPass = 0;
    int loopCount = 0;
    std::vector<SuspendedCaller> callers;  // innermost last; the call depth is its size
    ReadStop readStop = ReadStop::None;    // why the last read gave no token

    // Set by the host while the current script runs: the script failed.
    bool scriptError = false;
    int pacingMode = 0;

    // Key tokens.
    CaptureMarks oneShot;     // "*" after a capture key
    CaptureMarks persistent;  // "**" after a capture key, kept to the script's end
    bool keySent = false;     // the last token executed sent a key
    bool captureKey = false;  // the last token executed was a capture key
    uint64_t capScreenNumber = 0;
    int capAnsNumber = 0;
    int capOtherNumber = 0;
    KeyNameTable keyNames;
    bool shiftPending = false;
    QString capScreenSuffix;
    std::array<char, 2> lastKey{};

    // The script being played and its files.
    std::unique_ptr<ScriptFile> script;
    QString currentScriptPath;
    ScriptNames names;
    ResultFiles files;
    QDateTime topStart;     // when the current top-level script was opened
    QDateTime calledStart;  // when the last called script was opened

    // The run.
    QStringList scriptList;  // full paths of the run's scripts, in order
    QStringList calledScripts;  // every other script a call has opened so far
    int scriptCount = 0;
    QString listPath;
    std::unique_ptr<ScriptFile> list;  // the list while it is read
    QStringList entries;               // the script or list of each start
    platform::WrittenFile entryList;
    platform::WrittenFile errorList;
    QString errorListPath;
};

}  // namespace runner
