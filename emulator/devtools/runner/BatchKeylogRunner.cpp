#include "devtools/runner/BatchKeylogRunner.h"

#include <QDir>
#include <QFileInfo>

#include <exception>
#include <tuple>

#include "devtools/runner/KeyToken.h"
#include "devtools/runner/RunFiles.h"
#include "devtools/runner/RunnerPaths.h"
#include "devtools/runner/RunnerText.h"
#include "devtools/runner/ScriptReader.h"
#include "platform/Services.h"

namespace runner {

namespace {

QString AbsolutePath(const QString& path) {
    return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool IsListPath(const QString& path) { return EqualsNoCase(QStringView(path).right(4), u".lst"); }

// Where the reader stands. Two script errors with nothing between them that
// moved it would repeat for ever.
auto ReaderPlace(const RunnerState& s) {
    return std::make_tuple(s.topIndex, s.CallDepth(), s.currentScriptPath, s.lineIndex, s.position, s.inComment,
                           s.loopStart, s.loopPass, s.loopCount, s.readStop);
}

bool ReadsOnPastStops(int pacingMode) { return pacingMode >= 2 && pacingMode <= 4; }

}  // namespace

BatchKeylogRunner::BatchKeylogRunner(RunnerInputs inputs, RunnerEnvironment environment)
    : m_state(std::move(environment)) {
    m_state.keyNamePath = std::move(inputs.keyNamePath);
    m_state.scriptPath = std::move(inputs.scriptPath);
    m_state.runName = std::move(inputs.runName);
    m_state.keyMessage = inputs.keyMessage;
    m_state.openErrorList = inputs.openErrorList;
}

BatchKeylogRunner::~BatchKeylogRunner() {
    WaitForStart();
    if (!m_finished) CloseEverything();
}

unsigned BatchKeylogRunner::RunnerThreadProc(void* runner) {
    static_cast<BatchKeylogRunner*>(runner)->StartRun();
    return 0;
}

bool BatchKeylogRunner::Start() {
    StartStatus expected = StartStatus::NotStarted;
    if (!m_status.compare_exchange_strong(expected, StartStatus::Starting)) return false;
    try {
        m_thread = std::thread(&BatchKeylogRunner::RunnerThreadProc, this);
    } catch (const std::exception& e) {
        m_startError = QString::fromUtf8(e.what());
        m_status.store(StartStatus::Failed, std::memory_order_release);
        return false;
    }
    return true;
}

void BatchKeylogRunner::WaitForStart() {
    if (m_thread.joinable()) m_thread.join();
}

void BatchKeylogRunner::StartRun() {
    if (m_startEntered.exchange(true)) return;
    m_status.store(StartStatus::Starting, std::memory_order_relaxed);
    StartStatus status = StartStatus::Failed;
    try {
        status = Prepare();
        if (status == StartStatus::Running) m_firstStep = Step();
    } catch (const std::exception& e) {
        // Nobody could catch it on the runner's thread; the host finds it
        // here and the run is closed by the next step or the destructor.
        m_startError = QString::fromUtf8(e.what());
        status = StartStatus::Failed;
    } catch (...) {
        m_startError = QStringLiteral("unknown exception");
        status = StartStatus::Failed;
    }
    m_status.store(status, std::memory_order_release);
}

StartStatus BatchKeylogRunner::Prepare() {
    RunnerState& s = m_state;
    if (!IsPlainFileName(s.runName)) return StartStatus::BadRunName;
    // The key-name file is an input of the run: no result file may go over
    // it later, whatever the working folder is then.
    if (!s.keyNamePath.isEmpty()) s.keyNamePath = QDir::current().absoluteFilePath(s.keyNamePath);
    m_keyNamesLoaded = LoadKeyNames(s.keyNames, s.keyNamePath);
    // Scripts, calls and list lines are found beside the script or list, so
    // a relative path is fixed against the working folder now.
    s.scriptPath = AbsolutePath(s.scriptPath);

    if (!IsListPath(s.scriptPath)) {
        s.scriptList.append(s.scriptPath);
        s.entries.append(s.scriptPath);
        s.scriptCount = 1;
        WriteEntryList(s);
        if (!CreateErrorList(s)) {
            CloseRunFiles(s);
            return StartStatus::ErrorListNotCreated;
        }
    } else {
        s.listPath = s.scriptPath;
        s.list = s.env.scripts->Open(s.listPath);
        if (!s.list) return StartStatus::ListNotOpened;
        const QStringList lines = s.list->ReadLines();
        for (const QString& line : lines) {
            if (line.isEmpty()) continue;
            const QString path = ResolveWrittenPath(s.listPath, line);
            s.scriptList.append(path);
            ++s.scriptCount;
            if (!s.env.scripts->Exists(path)) {
                s.list.reset();
                m_scriptsNotOpened.append(path);
                return StartStatus::MissingScript;
            }
        }
        s.list.reset();
        s.entries.append(s.listPath);
        if (!CreateErrorList(s)) {
            CloseRunFiles(s);
            return StartStatus::ErrorListNotCreated;
        }
        if (s.scriptCount == 0) return StartStatus::EmptyList;
        WriteEntryList(s);
    }

    CloseRunFiles(s);
    ResetReader(s);
    return StartStatus::Running;
}

int BatchKeylogRunner::StepRun() {
    const StartStatus status = GetStartStatus();
    if (status == StartStatus::Starting) return RUNSTEP_BUSY;
    if (status == StartStatus::NotStarted) return RUNSTEP_DONE;
    if (m_finished) return m_finishResult;
    if (status != StartStatus::Running) return Finish();
    return Step();
}

int BatchKeylogRunner::Step() {
    RunnerState& s = m_state;
    bool afterError = false;
    decltype(ReaderPlace(s)) lastError;
    // Each pass reads one token or one script error; reading on without a
    // key is bounded so that no step holds its thread for long.
    for (int reads = 1;; ++reads) {
        QString token;
        if (ReadNextToken(s, token)) {
            s.position = s.tokenEnd;
            if (ExecuteKeyToken(s, token)) return RUNSTEP_KEY_SENT;
            if (!ReadsOnPastStops(s.pacingMode) || reads >= kStepReadLimit) return RUNSTEP_STOPPED;
            afterError = false;
            continue;
        }
        if (s.readStop == ReadStop::ScriptNotOpened) m_scriptsNotOpened.append(s.currentScriptPath);
        if (RunHasEnded()) return Finish();
        if (!ReadsOnPastStops(s.pacingMode) || reads >= kStepReadLimit) return RUNSTEP_STOPPED;
        const auto place = ReaderPlace(s);
        if (afterError && place == lastError) return RUNSTEP_STOPPED;
        lastError = place;
        afterError = true;
    }
}

bool BatchKeylogRunner::RunHasEnded() const {
    const RunnerState& s = m_state;
    return s.topIndex >= s.scriptCount || (s.topIndex == s.scriptCount - 1 && s.lineIndex >= s.LineCount());
}

int BatchKeylogRunner::Finish() {
    RunnerState& s = m_state;
    // A run that ends inside a comment, a loop or a call has skipped the
    // normal end of its scripts, where their failures are listed: each is
    // ended here as there, a called script returning to its caller.
    const auto listIfMarked = [&s] {
        AppendErrorListLine(s);
        s.scriptError = false;
    };
    listIfMarked();
    while (!s.callers.empty()) {
        ReturnFromCall(s);
        listIfMarked();
    }
    CloseRunFiles(s);
    const ErrorListEnd end = CloseErrorList(s);
    m_finished = true;
    m_finishResult = end == ErrorListEnd::Kept ? RUNSTEP_DONE_WITH_ERRORS : RUNSTEP_DONE;
    if (m_finishResult == RUNSTEP_DONE_WITH_ERRORS && s.openErrorList && s.env.urls)
        s.env.urls->OpenLocalFile(s.errorListPath);
    return m_finishResult;
}

void BatchKeylogRunner::CloseEverything() noexcept {
    const auto attempt = [](auto&& close) {
        try {
            close();
        } catch (const std::exception& e) {
            qWarning("batch runner: closing its files failed: %s", e.what());
        }
    };
    attempt([this] { CloseRunFiles(m_state); });
    attempt([this] { CloseErrorList(m_state); });
}

}  // namespace runner
