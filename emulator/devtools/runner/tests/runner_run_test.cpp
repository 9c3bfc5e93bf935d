// The batch runner as a host drives it: the start (single script and list,
// and every way it stops early), the steps in each pacing mode, the end of a
// run with and without failed scripts, a run that ends inside a comment, a
// loop or a call, what the destructor closes, and the runner's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "OddPaths.h"
#include "QtTestApp.h"
#include "RunnerTestSupport.h"
#include "TestDevices.h"
#include "devtools/runner/BatchKeylogRunner.h"
#include "devtools/runner/BridgeKeyPacketSink.h"
#include "devtools/runner/RunFiles.h"

using namespace runner;
using namespace runner_test;

namespace {

constexpr uint32_t kKeyMessage = 0x8123;

class RunnerRun : public RunnerFixture {
protected:
    RunnerRun() { QDir().mkpath(Path(QStringLiteral("program"))); }

    // Writes a script or list (CP932, CR LF) and returns its path.
    QString File(const QString& relative, std::initializer_list<QString> lines) {
        const QString path = Path(relative);
        WriteBytes(path, Cp932Lines(lines));
        return path;
    }

    RunnerEnvironment Env(ScriptSource* scripts = nullptr, KeyPacketSink* keySink = nullptr) {
        RunnerEnvironment environment = Environment(scripts);
        environment.urls = &urls;
        if (keySink) environment.keySink = keySink;
        return environment;
    }

    std::unique_ptr<BatchKeylogRunner> NewRunner(const QString& scriptPath, bool openErrorList = true,
                                                 const QString& runName = QStringLiteral("run")) {
        return std::make_unique<BatchKeylogRunner>(
            RunnerInputs{Fixture("runner_key_names.txt"), scriptPath, runName, kKeyMessage, openErrorList}, Env());
    }

    // Starts the run on this thread and steps it as a host would until it
    // ends or limit results were taken: the start's result, then each
    // step's, blank-separated. afterKey runs after every key sent.
    static std::string Drive(BatchKeylogRunner& runner, int limit = 40,
                             const std::function<void()>& afterKey = {}) {
        runner.StartRun();
        int result = runner.FirstStepResult();
        std::string results = std::to_string(result);
        while (--limit > 0 && result != RUNSTEP_DONE && result != RUNSTEP_DONE_WITH_ERRORS) {
            if (result == RUNSTEP_KEY_SENT && afterKey) afterKey();
            result = runner.StepRun();
            results += ' ' + std::to_string(result);
        }
        return results;
    }

    // A new runner of scriptPath, started, in the pacing mode given; the
    // sink emptied of earlier packets.
    std::unique_ptr<BatchKeylogRunner> StartedIn(const QString& scriptPath, int mode) {
        sink.packets.clear();
        auto runner = NewRunner(scriptPath);
        runner->StartRun();
        runner->SetPacingMode(mode);
        return runner;
    }

    // Steps a started run until it is done (at most about ten steps): each
    // step's result, blank-separated.
    static std::string StepsToTheEnd(BatchKeylogRunner& runner) {
        std::string results;
        for (int result = 0; result != RUNSTEP_DONE && results.size() < 20;) {
            result = runner.StepRun();
            results += (results.empty() ? "" : " ") + std::to_string(result);
        }
        return results;
    }

    // A host that marks the script scriptPath failed when one of its keys
    // arrives.
    static std::function<void()> MarkFailed(BatchKeylogRunner& runner, const QString& scriptPath) {
        return [&runner, scriptPath] {
            if (runner.State().currentScriptPath == scriptPath) runner.SetScriptError(true);
        };
    }

    QStringList ErrorLists() const {
        return QDir(Path(QStringLiteral("errors"))).entryList(QDir::Files);
    }

    platform::RecordingUrls urls;
};

// The bytes a top-level run log ends with.
QByteArray LogEnd(const QString& elapsed = QStringLiteral("00時間00分00秒")) {
    return Cp932Lines({QString(), QStringLiteral("再生終了日時：2024/03/05  06:07:08"),
                       QStringLiteral("実行に要した時間：") + elapsed});
}

TEST_F(RunnerRun, TheFirstStepStopsAtAnUnknownFirstToken) {
    const QString script = File(QStringLiteral("t/case.key"), {QStringLiteral("[Nope] [1]"), QStringLiteral("[2]")});
    auto runner = NewRunner(script);
    runner->StartRun();
    EXPECT_EQ(runner->GetStartStatus(), StartStatus::Running);
    EXPECT_TRUE(runner->KeyNamesLoaded());
    EXPECT_EQ(runner->FirstStepResult(), RUNSTEP_STOPPED);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(runner->State().lineIndex, 0);
    EXPECT_EQ(runner->State().position, 6) << "the position stands after the unknown token";

    EXPECT_EQ(runner->StepRun(), RUNSTEP_KEY_SENT);
    EXPECT_EQ(runner->StepRun(), RUNSTEP_KEY_SENT);
    EXPECT_EQ(runner->StepRun(), RUNSTEP_DONE);
    EXPECT_EQ(sink.Codes(), "11 12");
    for (const SentPacket& p : sink.packets) EXPECT_EQ(p.message, kKeyMessage);
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("program/run.efl"))), Cp932Lines({script}));
}

TEST_F(RunnerRun, PacingModesDecideWhetherAStepReadsOnPastATokenWithoutKey) {
    const struct {
        const char* name;
        QString text;  // lines separated by '\n'
        int mode;
        std::string results;
        std::string codes;
    } cases[] = {
        {"unknown name, mode 0", QStringLiteral("[1] [Nope] [2]"), 0, "1 -1 1 2", "11 12"},
        {"unknown name, mode 1", QStringLiteral("[1] [Nope] [2]"), 1, "1 -1 1 2", "11 12"},
        {"unknown name, mode 2", QStringLiteral("[1] [Nope] [2]"), 2, "1 1 2", "11 12"},
        {"unknown name, mode 3", QStringLiteral("[1] [Nope] [2]"), 3, "1 1 2", "11 12"},
        {"unknown name, mode 4", QStringLiteral("[1] [Nope] [2]"), 4, "1 1 2", "11 12"},
        {"unknown name, undefined mode", QStringLiteral("[1] [Nope] [2]"), 7, "1 -1 1 2", "11 12"},
        {"#break, mode 2", QStringLiteral("[1]\n#break\n[2]"), 2, "1 1 2", "11 12"},
        {"loopend without loop, mode 0", QStringLiteral("[1]\n#loopend\n[2]"), 0, "1 -1 1 2", "11 12"},
        {"loopend without loop, mode 3", QStringLiteral("[1]\n#loopend\n[2]"), 3, "1 1 2", "11 12"},
        {"nested loop in every pass, mode 2", QStringLiteral("[1]\n#loop 2\n#loop 3\n[2]\n#loopend\n[3]"), 2,
         "1 1 1 1 2", "11 12 12 13"},
        // A stray "*/" repeats at the same place: every mode stops there
        // instead of reading on for ever.
        {"stray comment end, mode 0", QStringLiteral("[1] */ [2]"), 0, "1 -1 -1 -1", "11"},
        {"stray comment end, mode 2", QStringLiteral("[1] */ [2]"), 2, "1 -1 -1 -1", "11"},
        {"stray comment end, mode 4", QStringLiteral("[1] */ [2]"), 4, "1 -1 -1 -1", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScripts scripts;
        const QString path = Path(QStringLiteral("case.key"));  // its result files go beside it
        scripts.Add(path, c.text);
        sink.packets.clear();
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), path, QStringLiteral("run"),
                                              kKeyMessage, false},
                                 Env(&scripts));
        runner.StartRun();
        runner.SetPacingMode(c.mode);
        std::string results = std::to_string(runner.FirstStepResult());
        for (int i = 0, result = 0; i < 4 && result != RUNSTEP_DONE; ++i) {
            result = runner.StepRun();
            results += ' ' + std::to_string(result);
        }
        EXPECT_EQ(results.substr(0, c.results.size()), c.results);
        EXPECT_EQ(sink.Codes(), c.codes);
    }
}

// The host may set a pacing mode before the start: the start's own step
// still runs in mode 0 and stops at the first token that sends nothing.
TEST_F(RunnerRun, TheStartStepsInModeZeroWhateverTheHostSetBefore) {
    const QString script = File(QStringLiteral("t/case.key"), {QStringLiteral("[Nope] [1]")});
    for (const int mode : {2, 3, 4}) {
        SCOPED_TRACE(mode);
        sink.packets.clear();
        auto runner = NewRunner(script);
        runner->SetPacingMode(mode);
        runner->StartRun();
        EXPECT_EQ(runner->FirstStepResult(), RUNSTEP_STOPPED);
        EXPECT_EQ(runner->State().pacingMode, 0);
        EXPECT_EQ(runner->State().position, 6) << "the position stands after the unknown token";
        EXPECT_TRUE(sink.packets.empty());
    }
}

// In modes 2-4 a step reads on past tokens that send nothing, but not
// without end: a loop of two billion passes that send no key gives the step
// up after kStepReadLimit reads, and the next step goes on from there.
TEST_F(RunnerRun, AStepThatSendsNoKeyIsBounded) {
    const QString longLoop = QString::number(kStepReadLimit + kStepReadLimit / 2);
    const struct {
        const char* name;
        QString text;  // lines separated by '\n'; the start's step stops at the first "#break"
        int mode;
        std::string results;  // of the steps after the start's
        std::string codes;
    } cases[] = {
        {"#break in every pass", QStringLiteral("#break\n#loop 2000000000\n#break\n#loopend\n[1]"), 2, "-1 -1", ""},
        {"unknown names in every pass", QStringLiteral("#break\n#loop 2000000000\n[Nope] [Nix]\n#loopend\n[1]"), 3,
         "-1 -1", ""},
        {"a nested loop error in every pass", QStringLiteral("#break\n#loop 2000000000\n#loop 2\n#loopend\n[1]"), 4,
         "-1 -1", ""},
        {"a loop that ends after one and a half limits",
         QStringLiteral("#break\n#loop ") + longLoop + QStringLiteral("\n#break\n#loopend\n[1]"), 2, "-1 1 2", "11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryScripts scripts;
        const QString path = Path(QStringLiteral("case.key"));
        scripts.Add(path, c.text);
        sink.packets.clear();
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), path, QStringLiteral("run"),
                                              kKeyMessage, false},
                                 Env(&scripts));
        runner.StartRun();
        ASSERT_EQ(runner.FirstStepResult(), RUNSTEP_STOPPED);
        runner.SetPacingMode(c.mode);
        std::string results;
        for (int result = 0; result != RUNSTEP_DONE && results.size() < c.results.size();) {
            result = runner.StepRun();
            results += (results.empty() ? "" : " ") + std::to_string(result);
        }
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(sink.Codes(), c.codes);
        if (c.codes.empty()) {
            EXPECT_GE(runner.State().loopStart, 0) << "still inside the loop";
            EXPECT_LT(runner.State().loopPass, 2 * kStepReadLimit);
        }
    }
}

// Lists, scripts and key-name files end at their first byte 0x1A.
TEST_F(RunnerRun, TheTextOfEveryFileEndsAtTheFirstCtrlZ) {
    const QString keys = Path(QStringLiteral("keys.txt"));
    WriteBytes(keys, "11\t[1]\x1A\r\n12\t[2]\r\n");
    WriteBytes(Path(QStringLiteral("a.key")), "[1] [1]\r\n\x1A[2]\r\n");
    const QString list = Path(QStringLiteral("run.lst"));
    WriteBytes(list, "a.key\r\n\x1A");
    BatchKeylogRunner runner(RunnerInputs{keys, list, QStringLiteral("run"), kKeyMessage, false}, Env());
    EXPECT_EQ(Drive(runner), "1 1 2");
    EXPECT_EQ(runner.GetStartStatus(), StartStatus::Running);
    EXPECT_EQ(runner.State().keyNames.names[0x11], QStringLiteral("[1]"));
    EXPECT_TRUE(runner.State().keyNames.names[0x12].isEmpty());
    EXPECT_EQ(sink.Codes(), "11 11");
}

// Every file the runner reads, named where something other than a readable
// file stands (nothing, a folder, a FIFO that nobody writes to, a link to
// nowhere, a file that may not be read) or an empty file: each gets the
// runner's own answer at once, and what stands there is left as it is.
TEST_F(RunnerRun, NamesThatAreNoReadableFileGetTheRunnersAnswers) {
    using odd_paths::Kind;
    const QString script = File(QStringLiteral("plain/case.key"), {QStringLiteral("[1]")});
    const struct {
        const char* name;
        const char* file;  // the odd name
        // The run's inputs around the odd path.
        std::function<RunnerInputs(const QString& odd)> inputs;
        // What the run gives for the odd path of this kind.
        std::function<void(BatchKeylogRunner&, const std::string& results, const QString& odd, Kind kind)> check;
    } readers[] = {
        {"the script", "s.key",
         [](const QString& odd) { return RunnerInputs{Fixture("runner_key_names.txt"), odd, QStringLiteral("run"), kKeyMessage, false}; },
         [](BatchKeylogRunner& runner, const std::string& results, const QString& odd, Kind kind) {
             EXPECT_EQ(results, "2");
             EXPECT_EQ(runner.ScriptsNotOpened(), kind == Kind::Empty ? QStringList{} : QStringList{odd});
         }},
        {"the list", "o.lst",
         [](const QString& odd) { return RunnerInputs{Fixture("runner_key_names.txt"), odd, QStringLiteral("run"), kKeyMessage, false}; },
         [](BatchKeylogRunner& runner, const std::string&, const QString&, Kind kind) {
             EXPECT_EQ(runner.GetStartStatus(), kind == Kind::Empty ? StartStatus::EmptyList : StartStatus::ListNotOpened);
         }},
        {"the key-name file", "keys.txt",
         [&script](const QString& odd) { return RunnerInputs{odd, script, QStringLiteral("run"), kKeyMessage, false}; },
         [this](BatchKeylogRunner& runner, const std::string& results, const QString&, Kind kind) {
             EXPECT_EQ(runner.KeyNamesLoaded(), kind == Kind::Empty);
             EXPECT_EQ(results, "-1 2") << "every name is unknown";
             EXPECT_TRUE(sink.packets.empty());
         }},
        {"a called script", "called.key",
         [this](const QString& odd) {
             const QString caller = File(QStringLiteral("plain/caller.key"),
                                         {QStringLiteral("[1]"), QStringLiteral("#call ") + odd, QStringLiteral("[2]")});
             return RunnerInputs{Fixture("runner_key_names.txt"), caller, QStringLiteral("run"), kKeyMessage, false};
         },
         [this](BatchKeylogRunner&, const std::string& results, const QString&, Kind kind) {
             EXPECT_EQ(results, kind == Kind::Empty ? "1 1 2" : "1 -1 1 2");
             EXPECT_EQ(sink.Codes(), "11 12");
         }},
        {"a listed script", "listed.key",
         [this](const QString& odd) {
             const QString list = Path(QStringLiteral("plain/listed.lst"));
             WriteBytes(list, QFile::encodeName(odd) + "\r\n");
             return RunnerInputs{Fixture("runner_key_names.txt"), list, QStringLiteral("run"), kKeyMessage, false};
         },
         [](BatchKeylogRunner& runner, const std::string&, const QString& odd, Kind kind) {
             // No file is there: the start stops. A file that may not be
             // read is passed over like any script that cannot be opened.
             const bool there = kind == Kind::Empty || kind == Kind::Unreadable;
             EXPECT_EQ(runner.GetStartStatus(), there ? StartStatus::Running : StartStatus::MissingScript);
             EXPECT_EQ(runner.ScriptsNotOpened(), kind == Kind::Empty ? QStringList{} : QStringList{odd});
         }},
        {"an expected answer file", "c.ans",
         [](const QString& odd) {
             const QString key = QFileInfo(odd).path() + QStringLiteral("/c.key");
             WriteBytes(key, Cp932Lines({QStringLiteral("[1]")}));
             return RunnerInputs{Fixture("runner_key_names.txt"), key, QStringLiteral("run"), kKeyMessage, false};
         },
         [this](BatchKeylogRunner&, const std::string& results, const QString&, Kind) {
             EXPECT_EQ(results, "1 2");
             EXPECT_EQ(sink.Codes(), "11");
         }},
    };
    for (const auto& reader : readers) {
        const odd_paths::OddPaths odd(Path(QStringLiteral("odd/") + QString::fromUtf8(reader.name)).toStdString(),
                                      reader.file);
        for (const odd_paths::OddPath& path : odd.Paths()) {
            SCOPED_TRACE(std::string(reader.name) + ": " + path.what);
            sink.packets.clear();
            const QString oddPath = QString::fromStdString(path.path);
            BatchKeylogRunner runner(reader.inputs(oddPath), Env());
            std::string results;
            EXPECT_TRUE(odd_paths::ReturnsAtOnce([&] { results = Drive(runner); }, odd.Fifo()));
            reader.check(runner, results, oddPath, path.kind);

            struct stat st {};
            switch (path.kind) {
            case Kind::Folder: EXPECT_TRUE(::stat(path.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)); break;
            case Kind::Fifo: EXPECT_TRUE(::stat(path.path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)); break;
            case Kind::Missing: EXPECT_FALSE(Exists(oddPath)); break;
            default: break;
            }
        }
    }
}

TEST_F(RunnerRun, AStartThatStopsEarlySendsNothingAndLeavesNoErrorList) {
    File(QStringLiteral("a.key"), {QStringLiteral("[1]")});
    File(QStringLiteral("b.key"), {QStringLiteral("[2]")});
    WriteBytes(Path(QStringLiteral("blocker")), "a file where the error folder should be");
    const struct {
        const char* name;
        QString list;  // its lines separated by '\n'; empty: the list is missing
        QString runName;
        QString errorFolder;
        StartStatus status;
        QStringList notOpened;
        bool errorListAfterStart;  // the error list exists once the start has stopped
    } cases[] = {
        {"a listed script is missing", QStringLiteral("a.key\n\nmissing.key\nb.key"), QStringLiteral("run"),
         QStringLiteral("errors"), StartStatus::MissingScript, {Path(QStringLiteral("missing.key"))}, false},
        {"the list names no script", QStringLiteral("\n\n"), QStringLiteral("run"), QStringLiteral("errors"),
         StartStatus::EmptyList, {}, true},
        {"the list is missing", QString(), QStringLiteral("run"), QStringLiteral("errors"),
         StartStatus::ListNotOpened, {}, false},
        {"the run name is a path", QStringLiteral("a.key"), QStringLiteral("../run"), QStringLiteral("errors"),
         StartStatus::BadRunName, {}, false},
        {"the error list cannot be created", QStringLiteral("a.key"), QStringLiteral("run"),
         QStringLiteral("blocker/errors"), StartStatus::ErrorListNotCreated, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString list = Path(QStringLiteral("run.LST"));
        QFile::remove(list);
        if (!c.list.isEmpty()) WriteBytes(list, platform::EncodeCp932(c.list));
        sink.packets.clear();
        RunnerEnvironment environment = Env();
        environment.errorListFolder = Path(c.errorFolder);
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), list, c.runName, kKeyMessage, true},
                                 environment);
        runner.StartRun();
        EXPECT_EQ(runner.GetStartStatus(), c.status);
        EXPECT_EQ(runner.FirstStepResult(), RUNSTEP_BUSY) << "the start took no step";
        EXPECT_EQ(runner.ScriptsNotOpened(), c.notOpened);
        EXPECT_EQ(ErrorLists().size(), c.errorListAfterStart ? 1 : 0);
        EXPECT_FALSE(Exists(Path(QStringLiteral("a.txt")))) << "no script was opened";

        EXPECT_EQ(runner.StepRun(), RUNSTEP_DONE);
        EXPECT_EQ(runner.StepRun(), RUNSTEP_DONE);
        EXPECT_TRUE(sink.packets.empty());
        EXPECT_TRUE(ErrorLists().isEmpty());
        EXPECT_TRUE(urls.Launched().isEmpty());
    }
}

TEST_F(RunnerRun, ARunWithoutFailuresEndsDoneAndLeavesNoErrorList) {
    File(QStringLiteral("lists/a.key"), {QStringLiteral("[1] [2]")});
    File(QStringLiteral("lists/sub/b.key"), {QStringLiteral("// only a comment")});
    File(QStringLiteral("c.key"), {QStringLiteral("[3]")});
    const QString list = File(QStringLiteral("lists/all.lst"),
                              {QStringLiteral("a.key"), QString(), QStringLiteral("sub\\b.key"), Path(QStringLiteral("c.key"))});
    auto runner = NewRunner(list);
    EXPECT_EQ(Drive(*runner), "1 1 1 2");
    EXPECT_EQ(sink.Codes(), "11 12 13");
    EXPECT_EQ(runner->State().scriptList,
              QStringList({Path(QStringLiteral("lists/a.key")), Path(QStringLiteral("lists/sub/b.key")),
                           Path(QStringLiteral("c.key"))}));
    EXPECT_TRUE(ErrorLists().isEmpty());
    EXPECT_TRUE(urls.Launched().isEmpty());
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("program/run.efl"))), Cp932Lines({list}));
    for (const char* log : {"lists/a.txt", "lists/sub/b.txt", "c.txt"})
        EXPECT_TRUE(ReadBytes(Path(QString::fromUtf8(log))).endsWith(LogEnd())) << log;
    EXPECT_EQ(runner->StepRun(), RUNSTEP_DONE) << "an ended run stays ended";
}

TEST_F(RunnerRun, AMarkedFailureIsListedAndTheListOpenedOnce) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open the list" : "keep it closed");
        const QString a = File(QStringLiteral("a.key"), {QStringLiteral("[1]")});
        const QString b = File(QStringLiteral("b.key"), {QStringLiteral("[2] [3]")});
        const QString c = File(QStringLiteral("c.key"), {QStringLiteral("[4]")});
        const QString list = File(QStringLiteral("run.lst"), {QStringLiteral("a.key"), QStringLiteral("b.key"),
                                                              QStringLiteral("c.key")});
        platform::RecordingUrls opener;
        RunnerEnvironment environment = Env();
        environment.urls = &opener;
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), list, QStringLiteral("run"),
                                              kKeyMessage, open},
                                 environment);
        EXPECT_EQ(Drive(runner, 40, MarkFailed(runner, b)), "1 1 1 1 3");
        EXPECT_EQ(runner.StepRun(), RUNSTEP_DONE_WITH_ERRORS);

        const QString errorList = runner.State().errorListPath;
        EXPECT_EQ(ErrorLists(), QStringList{QFileInfo(errorList).fileName()});
        EXPECT_EQ(ReadBytes(errorList), Cp932Lines({ErrorListLine(b)}));
        EXPECT_EQ(opener.Launched(), open ? QStringList{QUrl::fromLocalFile(errorList).toString()} : QStringList{});
        QFile::remove(errorList);
        (void)a;
        (void)c;
    }
}

TEST_F(RunnerRun, ARunEndingInsideACommentALoopOrACallStillClosesAndListsItsFailures) {
    const struct {
        const char* name;
        QString last;  // the last script; it may call "called.key"
        QString called;
        bool listCaller;  // the last script is marked failed (before its call)
        bool listCalled;  // the called script is marked failed
    } cases[] = {
        {"inside a comment", QStringLiteral("[1]\n/* never closed"), QString(), true, false},
        {"inside a loop", QStringLiteral("#loop 2\n[1]"), QString(), true, false},
        {"inside a comment, not marked", QStringLiteral("[1]\n/* never closed"), QString(), false, false},
        {"a called script inside a comment", QStringLiteral("[1]\n#call called.key\n[3]"),
         QStringLiteral("[2]\n/* never closed"), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString first = File(QStringLiteral("first.key"), {QStringLiteral("[4]")});
        const QString last = Path(QStringLiteral("last.key"));
        WriteBytes(last, platform::EncodeCp932(c.last));
        const QString called = Path(QStringLiteral("called.key"));
        WriteBytes(called, platform::EncodeCp932(c.called));
        const QString list = File(QStringLiteral("run.lst"), {QStringLiteral("first.key"), QStringLiteral("last.key")});
        auto runner = NewRunner(list);
        const std::string results = Drive(*runner, 40, [&] {
            const QString current = runner->State().currentScriptPath;
            if ((current == last && c.listCaller) || (current == called && c.listCalled)) runner->SetScriptError(true);
        });
        const bool failed = c.listCaller || c.listCalled;
        EXPECT_TRUE(results.ends_with(failed ? " 3" : " 2")) << results;

        const RunnerState& state = runner->State();
        EXPECT_FALSE(state.script) << "the script is closed";
        EXPECT_FALSE(state.files.log.isOpen());
        EXPECT_EQ(state.CallDepth(), 0);
        EXPECT_TRUE(ReadBytes(Path(QStringLiteral("last.txt"))).endsWith(LogEnd()));
        EXPECT_FALSE(Exists(Path(QStringLiteral("last_replay.ans")))) << "empty result files are deleted";
        QStringList lines;
        if (c.listCalled) lines << ErrorListLine(called);
        if (c.listCaller) lines << ErrorListLine(last);
        if (failed) {
            EXPECT_EQ(QString::fromUtf8(ReadBytes(state.errorListPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                      lines);
            QFile::remove(state.errorListPath);
        }
        EXPECT_TRUE(ErrorLists().isEmpty());
        (void)first;
    }
}

TEST_F(RunnerRun, AFailedCallGoesOnInTheCaller) {
    const QString script = File(QStringLiteral("case.key"),
                                {QStringLiteral("[1]"), QStringLiteral("#call missing.key // gone"), QStringLiteral("[2]")});
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        auto runner = StartedIn(script, mode);
        const std::string first = std::to_string(runner->FirstStepResult());
        EXPECT_EQ(first + ' ' + StepsToTheEnd(*runner), mode == 0 ? "1 -1 1 2" : "1 1 2");
        EXPECT_EQ(sink.Codes(), "11 12");
        EXPECT_TRUE(ReadBytes(Path(QStringLiteral("case.txt"))).endsWith(LogEnd()));
    }
}

// An include named after its script ("main.inc" called from "main.key") is
// played in every pacing mode, and what the host wrote into the caller's
// replay file before the call stays, as does the caller's log header.
TEST_F(RunnerRun, ACallOfTheSameBaseIsPlayedAndKeepsTheCallersFiles) {
    const QString script = File(QStringLiteral("t/main.key"),
                                {QStringLiteral("[1]"), QStringLiteral("#call main.inc"), QStringLiteral("[2]")});
    File(QStringLiteral("t/main.inc"), {QStringLiteral("[3]")});
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        auto runner = StartedIn(script, mode);
        EXPECT_EQ(runner->FirstStepResult(), RUNSTEP_KEY_SENT);
        // The host records the first key's answer in the caller's file.
        QFile& replay = runner->State().files.replayAns;
        ASSERT_TRUE(replay.isOpen());
        ASSERT_EQ(replay.write("answer 1\r\n"), 10);
        EXPECT_EQ(StepsToTheEnd(*runner), "1 1 2");
        EXPECT_EQ(sink.Codes(), "11 13 12");
        EXPECT_EQ(ReadBytes(Path(QStringLiteral("t/main_replay.ans"))), "answer 1\r\n");
        const QByteArray log = ReadBytes(Path(QStringLiteral("t/main.txt")));
        EXPECT_TRUE(log.startsWith(Cp932Lines({script, QStringLiteral("再生開始日時：2024/03/05  06:07:08"), QString(),
                                               Path(QStringLiteral("t/main.inc"))})))
            << log.toStdString();
        EXPECT_TRUE(log.endsWith(LogEnd()));
    }
}

// The list of a list run is held for the whole run, although the start has
// read and closed it: a call of it, under any spelling, is refused like a
// call of any other held file, and a list that names itself is passed over.
// Either way the list is no script, and no result file is created, emptied
// or deleted beside it, where a user's files of those names may be.
TEST_F(RunnerRun, TheRunsListIsHeldForTheWholeRunInEveryPacingMode) {
    const struct {
        const char* name;
        std::initializer_list<QString> script;  // a.key
        std::initializer_list<QString> list;    // run.lst
        std::string zeroResults;  // the start's and each step's results in pacing modes 0 and 1
        std::string otherResults;  // in modes 2, 3 and 4
        bool listPassedOver;       // the list's own line is reported as not opened
    } cases[] = {
        {"#call of the list", {QStringLiteral("[1]"), QStringLiteral("#call run.lst"), QStringLiteral("[2]")},
         {QStringLiteral("a.key")}, "1 -1 1 2", "1 1 2", false},
        {"#call of the list by another name",
         {QStringLiteral("[1]"), QStringLiteral("#call .\\sub\\..\\run.lst"), QStringLiteral("[2]")},
         {QStringLiteral("a.key")}, "1 -1 1 2", "1 1 2", false},
        {"the list names itself", {QStringLiteral("[1]"), QStringLiteral("[2]")},
         {QStringLiteral("a.key"), QStringLiteral("run.lst")}, "1 1 2", "1 1 2", true},
    };
    QDir().mkpath(Path(QStringLiteral("sub")));
    const QByteArray userFile = "a user's file\r\n";
    const QStringList besideTheList = {QStringLiteral("run.txt"), QStringLiteral("run_replay.ans"),
                                       QStringLiteral("run_replay.other"), QStringLiteral("run_replay.cpi")};
    for (const auto& c : cases) {
        File(QStringLiteral("a.key"), c.script);
        const QString list = File(QStringLiteral("run.lst"), c.list);
        const QByteArray listBytes = ReadBytes(list);
        for (const QString& name : besideTheList) WriteBytes(Path(name), userFile);
        for (int mode = 0; mode <= 4; ++mode) {
            SCOPED_TRACE(std::string(c.name) + ", pacing mode " + std::to_string(mode));
            auto runner = StartedIn(list, mode);
            const std::string results = std::to_string(runner->FirstStepResult()) + ' ' + StepsToTheEnd(*runner);
            EXPECT_EQ(results, mode <= 1 ? c.zeroResults : c.otherResults);
            EXPECT_EQ(sink.Codes(), "11 12");
            EXPECT_EQ(runner->ScriptsNotOpened(), c.listPassedOver ? QStringList{list} : QStringList{});
            EXPECT_EQ(ReadBytes(list), listBytes);
            for (const QString& name : besideTheList)
                EXPECT_EQ(ReadBytes(Path(name)), userFile) << name.toStdString();
            EXPECT_TRUE(ReadBytes(Path(QStringLiteral("a.txt"))).endsWith(LogEnd()));
        }
    }
}

// The run's inputs (the key-name file, each script of the list, the single
// script, and every script a call has opened, from then on) are read and
// closed, not held, but no result file of the run is written over one, under
// any name of the file: the script whose result file it would be is passed
// over and reported like one that cannot be opened (a called one fails its
// call), and the entry list is not written over one. The other scripts play.
// A link at a result or expected file's name is the user's: it stays, and so
// does what it leads to, also when the file is empty at the end.
TEST_F(RunnerRun, NoResultFileIsWrittenOverAnInputOfTheRun) {
    const QByteArray keyNames = ReadBytes(Fixture("runner_key_names.txt"));
    const std::string nullDevice =
        test_devices::Node(test_devices::Device::Null, (dir.path() + QStringLiteral("/devices")).toStdString());
    const struct {
        const char* name;
        std::function<void(const QString& folder)> make;  // the row's files, besides the key-name file
        const char* keyNames;     // where the key names are (below the row's folder)
        const char* script;       // the script or list of the run
        const char* inputs;       // the inputs that must keep their bytes, blank-separated
        std::string results;      // the start's and each step's results
        std::string codes;        // the keys sent
        QStringList notOpened;    // below the row's folder
        const char* links = "";   // names that must still be links after the run, blank-separated
        bool needsNull = false;   // the row links to the null device
    } rows[] = {
        {"the key-name file would be a script's log",
         [](const QString& f) { WriteBytes(f + QStringLiteral("/k/keys.key"), "[1]\r\n"); },
         "k/keys.txt", "k/keys.key", "k/keys.txt k/keys.key", "2", "", {QStringLiteral("k/keys.key")}},
        {"the key-name file would be a script's log through a link",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/k/keys.key"), "[1]\r\n");
             ASSERT_TRUE(QFile::link(f + QStringLiteral("/names/keys"), f + QStringLiteral("/k/keys.txt")));
         },
         "names/keys", "k/keys.key", "names/keys", "2", "", {QStringLiteral("k/keys.key")}},
        {"a listed script would be the log of the one before it",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/a.txt"), "[2]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "a.key\r\na.txt\r\n");
         },
         // a.txt is never played: it would be its own log.
         "keys.txt", "run.lst", "a.key a.txt run.lst", "-1 2", "", {QStringLiteral("a.key"), QStringLiteral("a.txt")}},
        {"a listed script would be the log of the one after it",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/a.txt"), "[2]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "a.txt\r\na.key\r\n");
         },
         "keys.txt", "run.lst", "a.key a.txt run.lst", "-1 2", "", {QStringLiteral("a.txt"), QStringLiteral("a.key")}},
        {"a listed script, played before, would be a replay file of another spelled otherwise",
         [](const QString& f) {
             QDir().mkpath(f + QStringLiteral("/sub"));
             WriteBytes(f + QStringLiteral("/b_replay.ans"), "[2]\r\n");
             WriteBytes(f + QStringLiteral("/b.key"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "b_replay.ans\r\nsub\\..\\b.key\r\n");
         },
         "keys.txt", "run.lst", "b_replay.ans b.key run.lst", "1 2", "12", {QStringLiteral("sub/../b.key")}},
        {"the entry list would be the script",
         [](const QString& f) { WriteBytes(f + QStringLiteral("/program/run.efl"), "[1]\r\n"); },
         "keys.txt", "program/run.efl", "program/run.efl", "1 2", "11", {}},
        {"the entry list would be a listed script",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/program/run.efl"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "program\\run.efl\r\n");
         },
         "keys.txt", "run.lst", "program/run.efl run.lst", "1 2", "11", {}},
        {"a script called by an earlier script would be the log of a later one",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n#call b.txt\r\n[2]\r\n");
             WriteBytes(f + QStringLiteral("/b.txt"), "[3]\r\n");
             WriteBytes(f + QStringLiteral("/b.key"), "[4]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "a.key\r\nb.key\r\n");
         },
         // The call fails (b.txt would be its own log), but it opened b.txt.
         "keys.txt", "run.lst", "a.key b.txt b.key run.lst", "1 -1 1 2", "11 12", {QStringLiteral("b.key")}},
        {"a called script would be a replay file of a later script spelled otherwise",
         [](const QString& f) {
             QDir().mkpath(f + QStringLiteral("/sub"));
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n#call sub\\..\\b_replay.other\r\n");
             WriteBytes(f + QStringLiteral("/b_replay.other"), "[3]\r\n");
             WriteBytes(f + QStringLiteral("/b.key"), "[4]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "a.key\r\nb.key\r\n");
         },
         "keys.txt", "run.lst", "a.key b_replay.other b.key run.lst", "1 1 2", "11 13", {QStringLiteral("b.key")}},
        {"a script called before would be a replay file of a script called after it",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n#call c_replay.ans\r\n#call c.key\r\n[2]\r\n");
             WriteBytes(f + QStringLiteral("/c_replay.ans"), "[3]\r\n");
             WriteBytes(f + QStringLiteral("/c.key"), "[4]\r\n");
         },
         // The second call fails; the caller goes on.
         "keys.txt", "a.key", "a.key c_replay.ans c.key", "1 1 -1 1 2", "11 13 12", {}},
        {"a script called through a link would be the log of a later one",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/a.key"), "[1]\r\n#call called.key\r\n");
             WriteBytes(f + QStringLiteral("/scripts/b.txt"), "[3]\r\n");
             ASSERT_TRUE(QFile::link(f + QStringLiteral("/scripts/b.txt"), f + QStringLiteral("/called.key")));
             ASSERT_TRUE(QFile::link(f + QStringLiteral("/b.key"), f + QStringLiteral("/scripts/b.key")));
             WriteBytes(f + QStringLiteral("/b.key"), "[4]\r\n");
             WriteBytes(f + QStringLiteral("/run.lst"), "a.key\r\nscripts\\b.key\r\n");
         },
         "keys.txt", "run.lst", "a.key scripts/b.txt b.key run.lst", "1 1 2", "11 13",
         {QStringLiteral("scripts/b.key")}},
        {"an empty expected file behind a link",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/l/a.key"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/l/empty.txt"), "");
             ASSERT_TRUE(QFile::link(QStringLiteral("empty.txt"), f + QStringLiteral("/l/a.ans")));
         },
         "keys.txt", "l/a.key", "l/a.key l/empty.txt", "1 2", "11", {}, "l/a.ans"},
        {"an empty replay file behind a link",
         [](const QString& f) {
             WriteBytes(f + QStringLiteral("/l/a.key"), "[1]\r\n");
             WriteBytes(f + QStringLiteral("/l/empty.txt"), "");
             ASSERT_TRUE(QFile::link(QStringLiteral("empty.txt"), f + QStringLiteral("/l/a_replay.ans")));
         },
         "keys.txt", "l/a.key", "l/a.key l/empty.txt", "1 2", "11", {}, "l/a_replay.ans"},
        {"a replay file behind a link to the null device",
         [&nullDevice](const QString& f) {
             WriteBytes(f + QStringLiteral("/l/a.key"), "[1]\r\n");
             ASSERT_TRUE(QFile::link(QString::fromStdString(nullDevice), f + QStringLiteral("/l/a_replay.cpi")));
         },
         "keys.txt", "l/a.key", "l/a.key", "1 2", "11", {}, "l/a_replay.cpi", true},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsNull && nullDevice.empty()) {
            std::printf("row \"%s\" skipped: %s\n", row.name,
                        test_devices::NoNodeReason(test_devices::Device::Null).c_str());
            continue;
        }
        const QString folder = Path(QStringLiteral("row%1").arg(index++));
        WriteBytes(folder + u'/' + QString::fromUtf8(row.keyNames), keyNames);
        row.make(folder);
        std::map<QString, QByteArray> before;
        for (const QString& input : QString::fromUtf8(row.inputs).split(u' '))
            before[input] = ReadBytes(folder + u'/' + input);

        sink.packets.clear();
        RunnerEnvironment environment = Env();
        environment.programFolder = folder + QStringLiteral("/program");
        BatchKeylogRunner runner(RunnerInputs{folder + u'/' + QString::fromUtf8(row.keyNames),
                                              folder + u'/' + QString::fromUtf8(row.script), QStringLiteral("run"),
                                              kKeyMessage, false},
                                 environment);
        EXPECT_EQ(Drive(runner), row.results);
        EXPECT_EQ(runner.GetStartStatus(), StartStatus::Running);
        EXPECT_EQ(sink.Codes(), row.codes);
        QStringList notOpened;
        for (const QString& script : row.notOpened) notOpened << folder + u'/' + script;
        EXPECT_EQ(runner.ScriptsNotOpened().join(u' ').toStdString(), notOpened.join(u' ').toStdString());
        for (const auto& [input, bytes] : before)
            EXPECT_EQ(ReadBytes(folder + u'/' + input).toStdString(), bytes.toStdString()) << input.toStdString();
        for (const QString& link : QString::fromUtf8(row.links).split(u' ', Qt::SkipEmptyParts))
            EXPECT_TRUE(QFileInfo(folder + u'/' + link).isSymLink()) << link.toStdString() << " is gone";
        if (row.needsNull) {
            struct stat st {};
            EXPECT_TRUE(::stat(nullDevice.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) << "the device stays";
        }
    }
}

// Every file the runner writes, where a FIFO stands that nobody reads: the
// open fails at once (on the runner's thread at the start, on the host's for
// a later script or a call) with the runner's answer for a file that cannot
// be opened, and the FIFO stays. A FIFO that someone reads and a device
// (a full device behind a link) open as files do, and stay after the run.
TEST_F(RunnerRun, AResultFileThatCannotBeOpenedAtOnceFailsItsOpening) {
    enum class What { LonelyFifo, ReadFifo, DevFull };
    const QString errorList = QStringLiteral("errors/") + ErrorListName(clock.WallClock());
    const std::string fullDevice =
        test_devices::Node(test_devices::Device::Full, (dir.path() + QStringLiteral("/devices")).toStdString());
    const struct {
        const char* name;
        QString output;  // below the row's folder
        What what;
        const char* script;
        StartStatus status;
        std::string results;
        std::string codes;
        QStringList notOpened;
        QByteArray read;  // what the FIFO's reader gets first
    } rows[] = {
        {"the log at the start", QStringLiteral("f/a.txt"), What::LonelyFifo, "f/a.key", StartStatus::Running, "2", "",
         {QStringLiteral("f/a.key")}, {}},
        {"a replay file at the start", QStringLiteral("f/a_replay.other"), What::LonelyFifo, "f/a.key",
         StartStatus::Running, "2", "", {QStringLiteral("f/a.key")}, {}},
        {"the log of a later script", QStringLiteral("f/b.txt"), What::LonelyFifo, "f/run.lst", StartStatus::Running,
         "1 2", "11", {QStringLiteral("f/b.key")}, {}},
        {"the log of a called script", QStringLiteral("f/c.txt"), What::LonelyFifo, "f/main.key",
         StartStatus::Running, "1 -1 1 2", "11 12", {}, {}},
        {"the entry list", QStringLiteral("program/run.efl"), What::LonelyFifo, "f/a.key", StartStatus::Running,
         "1 2", "11", {}, {}},
        {"the error list", errorList, What::LonelyFifo, "f/a.key", StartStatus::ErrorListNotCreated, "0 2", "", {}, {}},
        {"the log, read", QStringLiteral("f/a.txt"), What::ReadFifo, "f/a.key", StartStatus::Running, "1 2", "11", {},
         Cp932Lines({QStringLiteral("f/a.key")})},
        {"a replay file, read", QStringLiteral("f/a_replay.ans"), What::ReadFifo, "f/a.key", StartStatus::Running,
         "1 2", "11", {}, {}},
        {"the entry list, read", QStringLiteral("program/run.efl"), What::ReadFifo, "f/a.key", StartStatus::Running,
         "1 2", "11", {}, Cp932Lines({QStringLiteral("f/a.key")})},
        {"a replay file on a full device", QStringLiteral("f/a_replay.ans"), What::DevFull, "f/a.key",
         StartStatus::Running, "1 2", "11", {}, {}},
        // The log opens; its header cannot be written: a file error.
        {"the log on a full device", QStringLiteral("f/a.txt"), What::DevFull, "f/a.key", StartStatus::Failed, "0", "",
         {}, {}},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.what == What::DevFull && fullDevice.empty()) {
            std::printf("row \"%s\" skipped: %s\n", row.name,
                        test_devices::NoNodeReason(test_devices::Device::Full).c_str());
            continue;
        }
        const QString folder = Path(QStringLiteral("row%1").arg(index++));
        WriteBytes(folder + QStringLiteral("/f/a.key"), "[1]\r\n");
        WriteBytes(folder + QStringLiteral("/f/b.key"), "[2]\r\n");
        WriteBytes(folder + QStringLiteral("/f/run.lst"), "a.key\r\nb.key\r\n");
        WriteBytes(folder + QStringLiteral("/f/main.key"), "[1]\r\n#call c.key\r\n[2]\r\n");
        WriteBytes(folder + QStringLiteral("/f/c.key"), "[3]\r\n");
        const QString output = folder + u'/' + row.output;
        QDir().mkpath(QFileInfo(output).path());
        const QByteArray outputName = QFile::encodeName(output);
        if (row.what == What::DevFull) {
            ASSERT_TRUE(QFile::link(QString::fromStdString(fullDevice), output));
        } else {
            ASSERT_EQ(::mkfifo(outputName.constData(), 0600), 0);
        }
        // The reader of a FIFO that someone reads.
        int reader = -1;
        if (row.what == What::ReadFifo) {
            reader = ::open(outputName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(reader, 0);
        }

        sink.packets.clear();
        RunnerEnvironment environment = Env();
        environment.programFolder = folder + QStringLiteral("/program");
        environment.errorListFolder = folder + QStringLiteral("/errors");
        QDir().mkpath(environment.programFolder);
        const QString script = folder + u'/' + QString::fromUtf8(row.script);
        {
            BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), script, QStringLiteral("run"),
                                                  kKeyMessage, false},
                                     environment);
            std::string results;
            EXPECT_TRUE(odd_paths::ReturnsAtOnce(
                [&] {
                    if (row.status == StartStatus::Failed) {
                        runner.StartRun();
                        results = std::to_string(runner.FirstStepResult());
                    } else {
                        results = Drive(runner);
                    }
                },
                outputName.toStdString()));
            EXPECT_EQ(results, row.results);
            EXPECT_EQ(runner.GetStartStatus(), row.status);
            if (row.status == StartStatus::Failed) {
                EXPECT_TRUE(runner.StartError().contains(output)) << runner.StartError().toStdString();
            }
            EXPECT_EQ(sink.Codes(), row.codes);
            QStringList notOpened;
            for (const QString& name : row.notOpened) notOpened << folder + u'/' + name;
            EXPECT_EQ(runner.ScriptsNotOpened().join(u' ').toStdString(), notOpened.join(u' ').toStdString());
        }
        struct stat st {};
        const bool there = ::lstat(outputName.constData(), &st) == 0;
        EXPECT_TRUE(there && (row.what == What::DevFull ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode)))
            << "what stood there was " << (there ? "changed" : "deleted");
        if (reader >= 0) {
            QByteArray got(4096, '\0');
            const ssize_t n = ::read(reader, got.data(), got.size());
            got.resize(n > 0 ? n : 0);
            QByteArray expected = row.read;
            expected.replace(QFile::encodeName(QStringLiteral("f/a.key")), QFile::encodeName(script));
            EXPECT_TRUE(got.startsWith(expected)) << got.toStdString();
            ::close(reader);
        }
    }
}

TEST_F(RunnerRun, ScriptsThatCannotBeOpenedArePassedOverAndReported) {
    const QString a = File(QStringLiteral("a.key"), {QStringLiteral("[1]")});
    const QString b = File(QStringLiteral("b.key"), {QStringLiteral("[2]")});
    const QString c = File(QStringLiteral("c.key"), {QStringLiteral("[3]")});
    const QString list = File(QStringLiteral("run.lst"), {QStringLiteral("a.key"), QStringLiteral("b.key"),
                                                          QStringLiteral("c.key")});
    auto runner = NewRunner(list);
    runner->StartRun();
    QFile::remove(b);  // gone after the start checked it
    EXPECT_EQ(runner->StepRun(), RUNSTEP_STOPPED);
    EXPECT_EQ(runner->StepRun(), RUNSTEP_KEY_SENT);
    EXPECT_EQ(runner->StepRun(), RUNSTEP_DONE);
    EXPECT_EQ(sink.Codes(), "11 13");
    EXPECT_EQ(runner->ScriptsNotOpened(), QStringList{b});

    // A single script that does not exist ends the run in the start's step.
    sink.packets.clear();
    auto single = NewRunner(Path(QStringLiteral("missing.key")));
    single->StartRun();
    EXPECT_EQ(single->GetStartStatus(), StartStatus::Running);
    EXPECT_EQ(single->FirstStepResult(), RUNSTEP_DONE);
    EXPECT_EQ(single->ScriptsNotOpened(), QStringList{Path(QStringLiteral("missing.key"))});
    EXPECT_EQ(single->StepRun(), RUNSTEP_DONE);
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_TRUE(ErrorLists().isEmpty());
    (void)a;
    (void)c;
}

TEST_F(RunnerRun, ARelativeScriptPathIsFixedAtTheStart) {
    File(QStringLiteral("work/case.key"), {QStringLiteral("[1]"), QStringLiteral("#call inner.key"), QStringLiteral("[3]")});
    File(QStringLiteral("work/inner.key"), {QStringLiteral("[2]")});
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    auto runner = NewRunner(QStringLiteral("work/../work/case.key"));
    runner->StartRun();
    ASSERT_TRUE(QDir::setCurrent(QDir::rootPath()));
    EXPECT_EQ(runner->State().scriptPath, Path(QStringLiteral("work/case.key")));
    while (runner->StepRun() == RUNSTEP_KEY_SENT) {
    }
    QDir::setCurrent(before);
    EXPECT_EQ(sink.Codes(), "11 12 13") << "the call is found beside the script after the working folder changed";
    EXPECT_EQ(ReadBytes(Path(QStringLiteral("program/run.efl"))), Cp932Lines({Path(QStringLiteral("work/case.key"))}));
}

TEST_F(RunnerRun, TheDestructorClosesARunTheHostLeft) {
    const QString a = File(QStringLiteral("a.key"), {QStringLiteral("[1]")});
    File(QStringLiteral("b.key"), {QStringLiteral("[2]"), QStringLiteral("[3]")});
    const QString list = File(QStringLiteral("run.lst"), {QStringLiteral("a.key"), QStringLiteral("b.key")});
    for (const bool markA : {false, true}) {
        SCOPED_TRACE(markA ? "a failed" : "no failure");
        QString errorList;
        {
            auto runner = NewRunner(list);
            runner->StartRun();
            runner->SetScriptError(markA);
            ASSERT_EQ(runner->StepRun(), RUNSTEP_KEY_SENT);  // [2], in b.key
            errorList = runner->State().errorListPath;
            EXPECT_TRUE(runner->State().files.log.isOpen());
        }
        EXPECT_TRUE(ReadBytes(Path(QStringLiteral("b.txt"))).endsWith(LogEnd()));
        EXPECT_FALSE(Exists(Path(QStringLiteral("b_replay.ans"))));
        EXPECT_EQ(ReadBytes(errorList), markA ? Cp932Lines({ErrorListLine(a)}) : QByteArray());
        EXPECT_EQ(Exists(errorList), markA) << "an empty error list is deleted";
        EXPECT_TRUE(urls.Launched().isEmpty());
        QFile::remove(errorList);
    }
}

// A script source whose scripts exist but fail when read.
class UnreadableScripts final : public ScriptSource {
public:
    bool Exists(const QString&) override { return true; }
    std::unique_ptr<ScriptFile> Open(const QString& path) override { return std::make_unique<Unreadable>(path); }

private:
    class Unreadable final : public ScriptFile {
    public:
        explicit Unreadable(QString path) : m_path(std::move(path)) {}
        QStringList ReadLines() override { throw RunnerFileError(QStringLiteral("Reading"), m_path); }

    private:
        QString m_path;
    };
};

TEST_F(RunnerRun, AFileErrorOnTheRunnersThreadIsCaughtAndRecorded) {
    UnreadableScripts scripts;
    for (const char* name : {"case.key", "run.lst"}) {
        SCOPED_TRACE(name);
        const QString path = Path(QString::fromUtf8(name));
        BatchKeylogRunner runner(RunnerInputs{Fixture("runner_key_names.txt"), path, QStringLiteral("run"),
                                              kKeyMessage, true},
                                 Env(&scripts));
        ASSERT_TRUE(runner.Start());
        EXPECT_FALSE(runner.Start()) << "one start per runner";
        runner.WaitForStart();
        EXPECT_EQ(runner.GetStartStatus(), StartStatus::Failed);
        EXPECT_TRUE(runner.StartError().contains(path)) << runner.StartError().toStdString();
        EXPECT_EQ(runner.StepRun(), RUNSTEP_DONE);
        EXPECT_TRUE(sink.packets.empty());
        EXPECT_TRUE(ErrorLists().isEmpty());
    }
    // The script's log had been created before the read failed: the step
    // closed it with its end lines.
    EXPECT_TRUE(ReadBytes(Path(QStringLiteral("case.txt"))).endsWith(LogEnd()));
}

// The start on the runner's own thread with the receiving window on this
// (the user-interface) thread: the first key arrives through the message
// bridge while the runner's thread waits, a step asked for meanwhile is
// refused without acting, and after the start the host steps on its own
// thread.
TEST_F(RunnerRun, TheStartRunsOnItsOwnThreadAndRefusesStepsUntilItHasEnded) {
    EnsureQtApp();
    const QString script = File(QStringLiteral("case.key"), {QStringLiteral("[1] [2]")});
    platform::UiBridge bridge;
    platform::DispatchTable window;
    std::vector<std::thread::id> handlerThreads;
    std::vector<int> stepsInHandler;
    std::unique_ptr<BatchKeylogRunner> runner;
    window.OnMessage(kKeyMessage, [&](const platform::Message& m) -> LRESULT {
        handlerThreads.push_back(std::this_thread::get_id());
        EXPECT_EQ(m.wParam, 0u);
        EXPECT_EQ(m.lParam, 0);
        KeyPacketBuffer packet{};
        EXPECT_EQ(m.data.size(), packet.size());
        std::copy_n(m.data.begin(), std::min(m.data.size(), packet.size()), packet.begin());
        sink.OnKeyPacket(m.msg, packet);
        if (runner->IsStarting()) {
            const int position = runner->State().position;
            stepsInHandler.push_back(runner->StepRun());
            EXPECT_EQ(runner->State().position, position);
        }
        return 0;
    });
    BridgeKeyPacketSink bridgeSink(bridge, bridge.Register(&window));
    runner = std::make_unique<BatchKeylogRunner>(
        RunnerInputs{Fixture("runner_key_names.txt"), script, QStringLiteral("run"), kKeyMessage, false},
        Env(nullptr, &bridgeSink));
    ASSERT_TRUE(runner->Start());
    QElapsedTimer timer;
    timer.start();
    while (runner->IsStarting() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    runner->WaitForStart();
    ASSERT_EQ(runner->GetStartStatus(), StartStatus::Running);
    EXPECT_EQ(runner->FirstStepResult(), RUNSTEP_KEY_SENT);
    EXPECT_EQ(stepsInHandler, std::vector<int>{RUNSTEP_BUSY});

    EXPECT_EQ(runner->StepRun(), RUNSTEP_KEY_SENT);
    EXPECT_EQ(runner->StepRun(), RUNSTEP_DONE);
    EXPECT_EQ(sink.Codes(), "11 12");
    EXPECT_EQ(handlerThreads, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

TEST(RunnerSteps, ARunnerThatWasNeverStartedHasNothingToRun) {
    BatchKeylogRunner runner(RunnerInputs{}, RunnerEnvironment{});
    EXPECT_EQ(runner.GetStartStatus(), StartStatus::NotStarted);
    EXPECT_EQ(runner.StepRun(), RUNSTEP_DONE);
}

}  // namespace
