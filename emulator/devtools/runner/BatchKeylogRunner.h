// The batch key-log runner: plays one script, or every script named in a list
// file (a path ending in ".lst", any case), into a host as key packets. For
// each script it keeps the result files beside it open for the host and
// writes a run log; the scripts the host marks as failed go into an HTML
// error list, which the desktop opens at the end when asked.
//
// One object serves one run:
//   1. Construct it with its inputs and environment (the sink that takes the
//      key packets, the clock, the URL opener, the folders).
//   2. Start() runs StartRun on a thread of its own: the script or list is
//      read, the entry list written, the error list created and the first
//      key sent. FirstStepResult() then tells whether a key went out.
//   3. The host calls StepRun whenever the next key may be sent (the runner
//      never waits for the calculator) until it returns RUNSTEP_DONE or
//      RUNSTEP_DONE_WITH_ERRORS. While a script runs the host may mark it
//      failed (SetScriptError), at the latest before the step that follows
//      its last key, and choose the pacing mode.
//
// Pacing modes: in 0 and 1 a step stops (RUNSTEP_STOPPED) at a token that
// sends no key (an unknown name, a malformed capture token, "#break") and at
// a script error; the host may step again and reading goes on from where the
// reader stands. In 2, 3 and 4 a step reads on to the next key, except at an
// error that leaves the reader where it stood at the previous one (a stray
// "*/", a script that ends inside a comment or a loop), which would repeat
// for ever: that step stops too. A step in these modes also stops once it
// has read kStepReadLimit tokens and errors without sending a key (a long
// loop whose passes send nothing would hold it for billions of passes); the
// next step goes on from there. Other modes act as 0.
//
// Threads: StartRun, its first step included, runs on the runner's thread;
// later steps run on the host's. StepRun refuses (RUNSTEP_BUSY) while the
// start runs. Key packets go to the sink synchronously on the stepping
// thread, so the host's key handler must not wait for the runner's thread
// (WaitForStart, the destructor). Call SetScriptError and SetPacingMode on
// the host's thread: during the start only from inside the key handler.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <thread>

#include "devtools/runner/RunnerState.h"

namespace runner {

// Results of StepRun.
inline constexpr int RUNSTEP_KEY_SENT = 1;          // a key packet went to the sink
inline constexpr int RUNSTEP_STOPPED = -1;          // no key this step; step again to go on
inline constexpr int RUNSTEP_DONE = 2;              // the run has ended; no script failed
inline constexpr int RUNSTEP_DONE_WITH_ERRORS = 3;  // the run has ended; the error list stays
inline constexpr int RUNSTEP_BUSY = 0;              // the start is still running; nothing done

// The tokens and script errors one step reads past without sending a key
// before it stops (RUNSTEP_STOPPED) in pacing modes 2-4.
inline constexpr int kStepReadLimit = 10000;

struct RunnerInputs {
    QString keyNamePath;    // the key-name file
    QString scriptPath;     // a script, or a list of scripts when it ends in ".lst"
    QString runName;        // the entry list's name without ".efl": a plain file name
    uint32_t keyMessage = 0;  // handed to the sink with every packet
    bool openErrorList = false;  // open a kept error list with the desktop at the end
};

enum class StartStatus {
    NotStarted,
    Starting,             // StartRun is running
    Running,              // started; the host steps
    BadRunName,           // the run name is not a plain file name; nothing was created
    ListNotOpened,        // the list file cannot be opened
    MissingScript,        // a listed script does not exist (see ScriptsNotOpened); nothing runs
    EmptyList,            // the list names no script; nothing runs
    ErrorListNotCreated,  // the error list cannot be created; nothing runs
    Failed,               // a file operation failed during the start (StartError)
};

class BatchKeylogRunner {
public:
    explicit BatchKeylogRunner(RunnerInputs inputs, RunnerEnvironment environment = DefaultRunnerEnvironment());
    // Waits for the start to end, then closes whatever the run still holds
    // open: the script and its files (the log gets its end lines), the list
    // and the error list (deleted when empty). Never throws.
    ~BatchKeylogRunner();
    BatchKeylogRunner(const BatchKeylogRunner&) = delete;
    BatchKeylogRunner& operator=(const BatchKeylogRunner&) = delete;

    // The runner thread's procedure: StartRun on the runner, then 0.
    static unsigned RunnerThreadProc(void* runner);

    // Starts the runner's thread (once); false when the run was started
    // before.
    bool Start();
    // Waits until the runner's thread has ended.
    void WaitForStart();

    // Prepares the run and sends its first key (pacing mode 0). Reports
    // through GetStartStatus(); a file error is caught and recorded. Runs
    // once per object; later calls do nothing.
    void StartRun();

    // Goes on until one key has been sent or the run stops or ends (see the
    // RUNSTEP_ values). After a start that stopped early it closes what the
    // start opened and reports the end (RUNSTEP_DONE); once the run has ended
    // it returns that end again without acting. A file operation that fails
    // throws RunnerFileError.
    int StepRun();

    // The host's controls.
    void SetScriptError(bool failed) { m_state.scriptError = failed; }
    void SetPacingMode(int mode) { m_state.pacingMode = mode; }

    // Status. Apart from IsStarting and GetStartStatus, read these on the
    // host's thread once the start has ended.
    StartStatus GetStartStatus() const { return m_status.load(std::memory_order_acquire); }
    bool IsStarting() const { return GetStartStatus() == StartStatus::Starting; }
    QString StartError() const { return m_startError; }
    // The result of the start's own step; RUNSTEP_BUSY when it took none.
    int FirstStepResult() const { return m_firstStep; }
    // The key-name file could be read (otherwise no name is known).
    bool KeyNamesLoaded() const { return m_keyNamesLoaded; }
    // Scripts of the run that could not be opened (and were passed over), and
    // the listed script that did not exist when the start stopped for it.
    QStringList ScriptsNotOpened() const { return m_scriptsNotOpened; }
    bool IsFinished() const { return m_finished; }

    // Everything the run holds: the host reads the expected files and fills
    // the replay files while they are open (files), and finds the capture
    // keys' numbers, marks and suffix there.
    RunnerState& State() { return m_state; }
    const RunnerState& State() const { return m_state; }

private:
    StartStatus Prepare();
    int Step();
    int Finish();
    bool RunHasEnded() const;
    void CloseEverything() noexcept;

    RunnerState m_state;
    std::atomic<StartStatus> m_status{StartStatus::NotStarted};
    std::atomic<bool> m_startEntered{false};
    std::thread m_thread;
    QString m_startError;
    int m_firstStep = RUNSTEP_BUSY;
    bool m_keyNamesLoaded = false;
    QStringList m_scriptsNotOpened;
    bool m_finished = false;
    int m_finishResult = RUNSTEP_DONE;
};

}  // namespace runner
