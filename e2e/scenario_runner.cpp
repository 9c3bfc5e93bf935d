// The batch key-log runner driving the running program over the local link.
// The driver is the runner's host: it plays a list of two scripts into the
// demo calculator as key packets, waits for the calculator to take each key,
// reads each result from the LCD into the script's replay answers and
// compares it with the expected answers. The script whose expectation is
// wrong on purpose lands in the error list; "1 + 2 EXE" leaves 3 on the LCD;
// the run logs, the entry list and the error list are checked on disk.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include "E2eSupport.h"
#include "devtools/runner/BatchKeylogRunner.h"
#include "devtools/runner/LinkKeyPacketSink.h"
#include "devtools/runner/RunFiles.h"
#include "devtools/runner/RunnerText.h"
#include "platform/Cp932.h"
#include "platform/TestDoubles.h"

namespace e2e {
namespace {

constexpr uint32_t kKeyMessage = 0x8400;

void WriteText(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const QString& line : lines) runner::WriteTextLine(file, line);
}

QStringList ReadText(const QString& path) { return runner::ReadTextFile(path).value_or(QStringList{}); }

// The code of the last key sent, as the key line shows it ("KEY 14  #3").
QString LastKey(const runner::BatchKeylogRunner& run) {
    return QString::fromLatin1(run.State().lastKey.data(), 2);
}

// Waits until the calculator has taken the key just sent: the key line shows
// its code, or, after EXE, the expression it computed.
bool WaitForKeyTaken(const Emulator& emu, const QString& code, Lcd* lcd) {
    if (code == QLatin1String("17"))
        return WaitForLcd(emu, [](const Lcd& l) {
            const QString line = l.Line(kRowExpression);
            return !line.isEmpty() && !line.startsWith(QLatin1String("KEY"));
        }, lcd);
    return WaitForLcd(emu, [&](const Lcd& l) { return l.Line(kRowExpression).startsWith(QStringLiteral("KEY ") + code); },
                      lcd);
}

void RunnerScenario() {
    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;
    Lcd lcd;

    // The run's files: key names, two scripts with their expected answers
    // (the first one wrong on purpose) and the list.
    QTemporaryDir work;
    const QString dir = work.path();
    WriteText(dir + QStringLiteral("/keys.txt"),
              {QStringLiteral("11\t[1]"), QStringLiteral("12\t[2]"), QStringLiteral("14\t[+]"), QStringLiteral("17\t[EXE]"),
               QStringLiteral("35\t[AC]")});
    const QString wrong = dir + QStringLiteral("/scripts/wrong.key");
    const QString sum = dir + QStringLiteral("/scripts/sum.key");
    QDir().mkpath(dir + QStringLiteral("/scripts"));
    WriteText(wrong, {QStringLiteral("// 2 + 2, expected to be 5"), QStringLiteral("[AC] [2] [+] [2] [EXE]")});
    WriteText(dir + QStringLiteral("/scripts/wrong.ans"), {QStringLiteral("5")});
    WriteText(sum, {QStringLiteral("// 1 + 2 EXE"), QStringLiteral("[AC]"),
                    QStringLiteral("[1][+][2] /* EXE computes */ [EXE]")});
    WriteText(dir + QStringLiteral("/scripts/sum.ans"), {QStringLiteral("3")});
    const QString list = dir + QStringLiteral("/run.lst");
    WriteText(list, {QStringLiteral("scripts\\wrong.key"), QStringLiteral("scripts/sum.key")});

    runner::LinkKeyPacketSink link;
    platform::RecordingUrls opener;
    runner::RunnerEnvironment environment;
    environment.scripts = &runner::FileScripts();
    environment.keySink = &link;
    environment.urls = &opener;
    environment.programFolder = dir;
    environment.errorListFolder = dir + QStringLiteral("/errors");
    runner::BatchKeylogRunner run(runner::RunnerInputs{dir + QStringLiteral("/keys.txt"), list,
                                                       QStringLiteral("runner-e2e"), kKeyMessage, true},
                                  environment);

    // The start sends the first key from the runner's own thread.
    Expect(run.Start(), QStringLiteral("the runner's thread starts"));
    run.WaitForStart();
    Expect(run.GetStartStatus() == runner::StartStatus::Running && run.KeyNamesLoaded(),
           QStringLiteral("the run has started with its key names"));
    Expect(run.FirstStepResult() == runner::RUNSTEP_KEY_SENT, QStringLiteral("the start sent the first key"));

    // The host: one step per key the calculator has taken; after each EXE
    // the result goes into the replay answers and is compared.
    int result = run.FirstStepResult();
    int keys = 0;
    QStringList results;
    for (int limit = 40; limit > 0 && result == runner::RUNSTEP_KEY_SENT; --limit) {
        ++keys;
        const QString code = LastKey(run);
        const bool taken = WaitForKeyTaken(emu, code, &lcd);
        Expect(taken, QStringLiteral("the calculator takes the key %1 (key line \"%2\")").arg(code, lcd.Line(kRowExpression)));
        if (code == QLatin1String("17")) {
            runner::RunnerState& state = run.State();
            const QString answer = lcd.Line(kRowEntry);
            results << lcd.Line(kRowExpression) + QStringLiteral(" = ") + answer;
            runner::WriteTextLine(state.files.replayAns, answer);
            const QStringList expected =
                state.files.ans.isOpen() ? runner::ReadTextLines(state.files.ans) : QStringList{};
            if (expected.value(0) != answer) run.SetScriptError(true);
            Save(lcd.shot, QFileInfo(state.currentScriptPath).baseName());
        }
        result = run.StepRun();
    }
    Log(QStringLiteral("     %1 keys over the link, results: %2").arg(keys).arg(results.join(QStringLiteral(", "))));
    Expect(result == runner::RUNSTEP_DONE_WITH_ERRORS, QStringLiteral("the run ends with errors (StepRun %1)").arg(result));
    Expect(keys == 10 && link.Delivered() == 10 && link.Undelivered() == 0,
           QStringLiteral("ten keys sent, %1 taken by the main window").arg(link.Delivered()));
    Expect(results == QStringList{QStringLiteral("2+2 = 4"), QStringLiteral("1+2 = 3")},
           QStringLiteral("the results read back: %1").arg(results.join(QStringLiteral(", "))));

    // "1 + 2 EXE" leaves 3 on the LCD.
    lcd = emu.ReadLcd();
    Save(Screenshot(), QStringLiteral("after-the-run"));
    Expect(lcd.Line(kRowExpression) == QLatin1String("1+2") && lcd.Line(kRowEntry) == QLatin1String("3"),
           QStringLiteral("the LCD shows \"%1\" over \"%2\"").arg(lcd.Line(kRowExpression), lcd.Line(kRowEntry)));

    // The files: each script's run log, the replay answers, the entry list
    // beside the "program", one failed script in the error list.
    for (const QString& script : {wrong, sum}) {
        const QString base = script.left(script.size() - 4);
        const QStringList log = ReadText(base + QStringLiteral(".txt"));
        const bool logOk = log.size() == 6 && log[0] == script && log[1].startsWith(QStringLiteral("再生開始日時：")) &&
                           log[2].isEmpty() && log[3].isEmpty() && log[4].startsWith(QStringLiteral("再生終了日時：")) &&
                           log[5].startsWith(QStringLiteral("実行に要した時間：00時間00分"));
        Expect(logOk, QStringLiteral("the run log of %1: %2").arg(QFileInfo(script).fileName(), log.join(QStringLiteral(" | "))));
    }
    Expect(ReadText(dir + QStringLiteral("/scripts/sum_replay.ans")) == QStringList{QStringLiteral("3")} &&
               ReadText(dir + QStringLiteral("/scripts/wrong_replay.ans")) == QStringList{QStringLiteral("4")},
           QStringLiteral("the replay answers hold the results"));
    Expect(ReadText(dir + QStringLiteral("/runner-e2e.efl")) == QStringList{list}, QStringLiteral("the entry list names the list"));
    const QString errorList = run.State().errorListPath;
    const QStringList errors = ReadText(errorList);
    Expect(errors == QStringList{runner::ErrorListLine(wrong)},
           QStringLiteral("the error list holds the failed script: %1").arg(errors.join(QStringLiteral(" | "))));
    Expect(opener.Launched() == QStringList{QUrl::fromLocalFile(errorList).toString()},
           QStringLiteral("the error list is handed to the desktop once: %1").arg(opener.Launched().join(QStringLiteral(", "))));
    Log(QStringLiteral("     error list %1: %2").arg(QFileInfo(errorList).fileName(), errors.join(QString())));

    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), emu.id});
    Sleep(200);
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("runner", RunnerScenario);

}  // namespace
}  // namespace e2e
