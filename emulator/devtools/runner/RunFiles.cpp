#include "devtools/runner/RunFiles.h"

#include <QDir>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

#include "devtools/runner/RunnerPaths.h"
#include "devtools/runner/RunnerText.h"
#include "platform/Cp932.h"
#include "platform/DesktopFiles.h"
#include "platform/Services.h"

namespace runner {

namespace {

QDateTime Now(const RunnerState& state) {
    return state.env.clock ? state.env.clock->WallClock() : QDateTime::currentDateTime();
}

// "YYYY/MM/DD", blanks, "HH:MM:SS" of the local time.
QString FormatStamp(const QDateTime& time, int blanks) {
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("%04d/%02d/%02d", d.year(), d.month(), d.day()) + QString(blanks, u' ') +
           QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

// The time in whole seconds since the epoch, milliseconds dropped as the
// log's stamps drop them: the elapsed time is the difference of what the
// start and end stamps show.
qint64 WholeSeconds(const QDateTime& time) {
    const qint64 ms = time.toMSecsSinceEpoch();
    return ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
}

// The result files in the order they are opened.
enum class Kind { Expected, Replay, Log };

struct FileSlot {
    platform::WrittenFile ResultFiles::*file;
    QString ScriptNames::*name;
    Kind kind;
};

constexpr FileSlot kSlots[] = {
    {&ResultFiles::ans, &ScriptNames::ans, Kind::Expected},
    {&ResultFiles::replayAns, &ScriptNames::replayAns, Kind::Replay},
    {&ResultFiles::other, &ScriptNames::other, Kind::Expected},
    {&ResultFiles::replayOther, &ScriptNames::replayOther, Kind::Replay},
    {&ResultFiles::cpi, &ScriptNames::cpi, Kind::Expected},
    {&ResultFiles::replayCpi, &ScriptNames::replayCpi, Kind::Replay},
    {&ResultFiles::log, &ScriptNames::log, Kind::Log},
};

enum class Opening { TopLevel, Called, Resumed };

// Whether path is a file the runner holds (see HeldOpen). A suspended
// caller's result file in the slot shared (when given) does not count: the
// current script shares that file with its caller.
bool Holds(const RunnerState& state, const QString& path, const FileSlot* shared) {
    if (state.script && SameFile(path, state.currentScriptPath)) return true;
    // A suspended caller's result files are closed during the call but
    // reopened for appending at its return: they are held all the same.
    for (const SuspendedCaller& caller : state.callers) {
        if (SameFile(path, caller.path)) return true;
        const ScriptNames names = NamesOf(caller.path);
        for (const FileSlot& slot : kSlots) {
            if (shared && slot.file == shared->file) continue;
            if (SameFile(path, names.*slot.name)) return true;
        }
    }
    // The list of a list run is read and closed at the start, but it stays
    // the run's list until the run ends: no script plays it and no result
    // file goes over it.
    if (!state.listPath.isEmpty() && SameFile(path, state.listPath)) return true;
    for (const FileSlot& slot : kSlots) {
        const platform::WrittenFile& file = state.files.*slot.file;
        if (file.isOpen() && SameFile(path, file.fileName())) return true;
    }
    return state.errorList.isOpen() && SameFile(path, state.errorList.fileName());
}

// Whether path is an input of the run: the key-name file, a script of the
// run (the single script, or any script the list names) or a script a call
// has opened so far. The run reads these and closes them; they are not held
// (a listed script is opened when its turn comes, and that opening asks
// Holds; a called one is closed when its call returns), but nothing the run
// writes goes over one: the next run would read the run's own output
// instead.
bool IsRunInput(const RunnerState& state, const QString& path) {
    if (!state.keyNamePath.isEmpty() && SameFile(path, state.keyNamePath)) return true;
    const platform::SameFileAs sameAsPath(path);
    return std::any_of(state.scriptList.begin(), state.scriptList.end(), sameAsPath) ||
           std::any_of(state.calledScripts.begin(), state.calledScripts.end(), sameAsPath);
}

// Whether the current script's result file of this slot is the result file
// of the same kind of a suspended caller: a script called from one of the
// same base ("main.inc" from "main.key"). It then writes on in that file,
// after what the caller wrote, instead of emptying it.
bool SharedWithCaller(const RunnerState& state, const FileSlot& slot) {
    if (slot.kind == Kind::Expected) return false;
    const QString& path = state.names.*slot.name;
    return std::any_of(state.callers.begin(), state.callers.end(), [&](const SuspendedCaller& caller) {
        return SameFile(path, NamesOf(caller.path).*slot.name);
    });
}

// How a result file opens: the replay texts can be read back, the binary
// replay only for a top-level script; a resumed script appends to its files,
// and so does a called script to those it shares with a caller.
QIODevice::OpenMode ModeOf(const FileSlot& slot, Opening opening, bool shared) {
    QIODevice::OpenMode mode = opening == Opening::Resumed || shared ? QIODevice::Append : QIODevice::Truncate;
    const bool binary = slot.file == &ResultFiles::replayCpi;
    if (slot.kind == Kind::Replay && (!binary || opening == Opening::TopLevel)) return mode | QIODevice::ReadWrite;
    return mode | QIODevice::WriteOnly;
}

// A result file of the current script would be created (or appended to)
// over a file the runner holds, other than a caller's file it shares, over
// an input of the run, or over another of the script's own files (two names
// of one file).
bool ResultFileCollides(const RunnerState& state, const FileSlot& slot, bool shared) {
    const QString& path = state.names.*slot.name;
    if (Holds(state, path, shared ? &slot : nullptr) || IsRunInput(state, path)) return true;
    return std::any_of(std::begin(kSlots), std::end(kSlots), [&](const FileSlot& other) {
        return other.file != slot.file && SameFile(path, state.names.*other.name);
    });
}

// Opens the current script's expected and result files. A missing expected
// file is no error; a result file that cannot be created fails the opening,
// and so does one that cannot be opened at once (a FIFO that nobody reads).
// Every result path is checked before any file is opened, so an opening
// refused for a collision has emptied nothing.
bool OpenResultFiles(RunnerState& state, Opening opening) {
    for (const FileSlot& slot : kSlots) {
        platform::WrittenFile& file = state.files.*slot.file;
        file.close();
        file.setFileName(state.names.*slot.name);
    }
    std::array<bool, std::size(kSlots)> shared{};
    for (size_t k = 0; k < std::size(kSlots); ++k) {
        const FileSlot& slot = kSlots[k];
        if (slot.kind == Kind::Expected) continue;
        shared[k] = SharedWithCaller(state, slot);
        if (ResultFileCollides(state, slot, shared[k])) return false;
    }
    for (size_t k = 0; k < std::size(kSlots); ++k) {
        const FileSlot& slot = kSlots[k];
        platform::WrittenFile& file = state.files.*slot.file;
        if (slot.kind == Kind::Expected) {
            // Only a regular file, opened without waiting.
            platform::OpenRegularFile(file);
            continue;
        }
        if (!platform::OpenFileForWriting(file, ModeOf(slot, opening, shared[k]))) return false;
    }
    return true;
}

// Whether an empty regular file stands at path itself (lstat: a link is no
// regular file, whatever it leads to).
bool EmptyRegularFileAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

// Closes an open file; with dropEmpty an empty regular file at its name is
// then deleted. What else stands there is the user's and stays: a link (to
// an empty file or anything else), a FIFO or a device (which always show the
// length 0).
void CloseFile(platform::WrittenFile& file, bool dropEmpty) {
    if (!file.isOpen()) return;
    if (file.openMode() & QIODevice::WriteOnly) FlushFile(file);
    const qint64 length = file.size();
    file.close();
    if (dropEmpty && length == 0 && EmptyRegularFileAt(file.fileName()) && !file.remove())
        throw RunnerFileError(QStringLiteral("Deleting"), file.fileName());
}

// Closes the expected and result files without looking at their lengths.
void CloseResultFilesAsTheyAre(RunnerState& state) {
    for (const FileSlot& slot : kSlots) CloseFile(state.files.*slot.file, false);
}

void WriteLines(QFile& file, std::initializer_list<QString> lines) {
    for (const QString& line : lines) WriteTextLine(file, line);
    FlushFile(file);
}

// Makes path the current script: its names recomputed, no lines read yet.
void SetCurrentScript(RunnerState& state, const QString& path) {
    state.currentScriptPath = path;
    state.names = NamesOf(path);
    state.lines.clear();
}

// Resumes the innermost suspended caller (see ReturnFromCall).
bool ResumeCaller(RunnerState& state) {
    if (state.callers.empty()) return false;
    SuspendedCaller caller = std::move(state.callers.back());
    state.callers.pop_back();
    state.script = std::move(caller.script);
    SetCurrentScript(state, caller.path);
    state.scriptError = caller.scriptError;
    state.persistent = caller.persistent;
    state.lineIndex = caller.lineIndex;
    if (!state.script || !OpenResultFiles(state, Opening::Resumed)) {
        CloseRunFiles(state);
        state.currentLine.clear();
        state.position = state.tokenEnd = 0;
        return false;
    }
    state.lines = state.script->ReadLines();
    return true;
}

QString HtmlEscaped(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4()) {
        switch (c) {
        case U'&': out += QStringLiteral("&amp;"); break;
        case U'<': out += QStringLiteral("&lt;"); break;
        case U'>': out += QStringLiteral("&gt;"); break;
        case U'"': out += QStringLiteral("&quot;"); break;
        case U'\'': out += QStringLiteral("&#39;"); break;
        default: {
            const QString character = QString::fromUcs4(&c, 1);
            bool encodable = true;
            if (c >= 0x80) platform::EncodeCp932(character, &encodable);
            // The list is CP932 text: what it cannot carry goes as a
            // character reference.
            out += encodable ? character : QStringLiteral("&#%1;").arg(static_cast<uint>(c));
        }
        }
    }
    return out;
}

}  // namespace

bool HeldOpen(const RunnerState& state, const QString& path) { return Holds(state, path, nullptr); }

bool OpenTopScript(RunnerState& state) {
    SetCurrentScript(state, state.currentScriptPath);
    state.script.reset();
    // A list that names itself (or another file the run holds) names no
    // script: it is passed over like one that cannot be opened.
    if (!HeldOpen(state, state.currentScriptPath)) state.script = state.env.scripts->Open(state.currentScriptPath);
    if (!state.script || !OpenResultFiles(state, Opening::TopLevel)) {
        CloseRunFiles(state);
        return false;
    }
    state.topStart = Now(state);
    WriteLines(state.files.log, {state.currentScriptPath,
                                 QStringLiteral("再生開始日時：") + FormatStamp(state.topStart, 2), QString()});
    state.lines = state.script->ReadLines();
    return true;
}

bool NextTopScript(RunnerState& state) {
    CloseRunFiles(state);
    if (state.topIndex < state.scriptCount) ++state.topIndex;
    if (state.topIndex >= state.scriptCount || state.topIndex >= state.scriptList.size()) return false;
    state.currentScriptPath = state.scriptList[state.topIndex];
    return OpenTopScript(state);
}

bool OpenCalledScript(RunnerState& state, const QString& path) {
    const QString callerPath = state.currentScriptPath;
    state.callers.push_back(SuspendedCaller{std::move(state.script), callerPath, state.scriptError, state.persistent,
                                            state.lineIndex});
    CloseResultFilesAsTheyAre(state);

    SetCurrentScript(state, ResolveWrittenPath(callerPath, TrimWhiteSpace(path)));
    // A script that is being played already (the caller or one of its
    // callers) would call itself again at the same place for ever, and one
    // that is a file the runner holds (a caller's result file, the list) is
    // no script: both are refused like one that cannot be opened.
    if (!HeldOpen(state, state.currentScriptPath)) state.script = state.env.scripts->Open(state.currentScriptPath);
    // Opened, it is an input of the run from now on, also when its own files
    // cannot be opened and it is not played.
    if (state.script && !IsRunInput(state, state.currentScriptPath))
        state.calledScripts.append(state.currentScriptPath);
    if (!state.script || !OpenResultFiles(state, Opening::Called)) {
        // Back to the caller: what the failed call created is dropped when
        // empty (a caller's file it shared stays), and the caller's files
        // reopen as on a return.
        state.script.reset();
        for (const FileSlot& slot : kSlots)
            CloseFile(state.files.*slot.file, slot.kind != Kind::Expected && !SharedWithCaller(state, slot));
        ResumeCaller(state);
        return false;
    }
    state.calledStart = Now(state);
    WriteLines(state.files.log, {state.currentScriptPath, FormatStamp(state.calledStart, 4), QString()});
    state.lines = state.script->ReadLines();
    state.lineIndex = -1;
    state.currentLine.clear();
    state.position = state.tokenEnd = 0;
    state.inComment = false;
    state.loopStart = -1;
    state.scriptError = false;
    state.persistent = CaptureMarks{};
    return true;
}

bool ReturnFromCall(RunnerState& state) {
    state.script.reset();
    CloseResultFilesAsTheyAre(state);
    return ResumeCaller(state);
}

void CloseRunFiles(RunnerState& state) {
    state.script.reset();
    CloseFile(state.files.ans, true);
    CloseFile(state.files.replayAns, true);
    CloseFile(state.files.other, true);
    CloseFile(state.files.replayOther, true);
    state.list.reset();
    CloseFile(state.files.cpi, true);
    CloseFile(state.files.replayCpi, true);
    // The suspended callers' scripts, innermost first; the depth goes with them.
    while (!state.callers.empty()) state.callers.pop_back();
    if (state.files.log.isOpen()) {
        const QDateTime now = Now(state);
        const qint64 elapsed = state.topStart.isValid() ? WholeSeconds(now) - WholeSeconds(state.topStart) : 0;
        WriteLines(state.files.log, {QString(), QStringLiteral("再生終了日時：") + FormatStamp(now, 2),
                                     FormatElapsedTime(elapsed)});
        state.files.log.close();
    }
    state.entryList.close();
}

QString EntryListPath(const RunnerState& state) {
    if (!IsPlainFileName(state.runName)) return {};
    return FileInFolder(state.env.programFolder, state.runName + QStringLiteral(".efl"));
}

bool WriteEntryList(RunnerState& state) {
    const QString path = EntryListPath(state);
    if (path.isEmpty() || HeldOpen(state, path) || IsRunInput(state, path)) return false;
    state.entryList.close();
    state.entryList.setFileName(path);
    if (!platform::OpenFileForWriting(state.entryList, QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QString& entry : state.entries) WriteTextLine(state.entryList, entry);
    FlushFile(state.entryList);
    state.entryList.close();
    return true;
}

QString FormatElapsedTime(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    return QStringLiteral("実行に要した時間：") +
           QString::asprintf("%02lld時間%02lld分%02lld秒", static_cast<long long>(seconds / 3600),
                             static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

QString ErrorListName(const QDateTime& now) {
    const QDateTime japan = now.toUTC().addSecs(9 * 3600);
    const QDate d = japan.date();
    const QTime t = japan.time();
    return QString::asprintf("rerevurov_errors_%04d%02d%02d_%02d%02d%02d%03d.htm", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second(), t.msec());
}

bool CreateErrorList(RunnerState& state) {
    QDir().mkpath(state.env.errorListFolder);
    state.errorList.close();
    state.errorListPath = FileInFolder(state.env.errorListFolder, ErrorListName(Now(state)));
    state.errorList.setFileName(state.errorListPath);
    if (HeldOpen(state, state.errorListPath) || IsRunInput(state, state.errorListPath)) return false;
    return platform::OpenFileForWriting(state.errorList, QIODevice::WriteOnly | QIODevice::Truncate);
}

QString ErrorListLine(const QString& scriptPath) {
    return QStringLiteral("<a href ='") + EncodedFileUrl(ScriptFolder(scriptPath) + u'/') +
           QStringLiteral("' target='_blank'> ") + HtmlEscaped(scriptPath) + QStringLiteral("</a><br>");
}

void AppendErrorListLine(RunnerState& state) {
    if (!state.scriptError || !state.errorList.isOpen()) return;
    WriteLines(state.errorList, {ErrorListLine(state.currentScriptPath)});
}

ErrorListEnd CloseErrorList(RunnerState& state) {
    if (!state.errorList.isOpen()) return ErrorListEnd::NotOpen;
    FlushFile(state.errorList);
    const bool empty = state.errorList.size() == 0;
    CloseFile(state.errorList, true);
    return empty ? ErrorListEnd::DeletedEmpty : ErrorListEnd::Kept;
}

}  // namespace runner
