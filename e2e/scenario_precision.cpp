// The precision check from outside: the demo firmware in its precision mode
// (F6, the PC key v), command 32837 sent with the command-line peer, the
// file chosen in the program's file-open dialog by typing its path, the
// start message, the progress window, and the result file compared byte for
// byte. A second, longer run ignores AC on the main window and Ctrl+R in the
// progress window, refuses a second 32837 from outside, and is cancelled with
// Escape in the progress window;
// a run cancelled in the middle of a line and one started again at once give
// a correct result file; the main window takes keys again afterwards.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

#include <unistd.h>

#include "E2eSupport.h"

namespace e2e {
namespace {

// Answers the program's message box with OK after a screenshot.
void ConfirmMessage(const QString& step, const QString& shot) {
    const QString box = WaitForWindow(QStringLiteral("^TessaronEmulator$"));
    Expect(!box.isEmpty(), step);
    if (box.isEmpty())
        return;
    Save(Screenshot(), shot);
    FocusWindow(box);
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
}

// Sends 32837 and picks path in the file-open dialog.
bool ChooseFile(const QString& path, const QString& shot) {
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32837")}), QStringLiteral("answer: 0")),
           QStringLiteral("command 32837 is taken from outside"));
    const QString dialog = WaitForWindow(QStringLiteral("^Open"));
    Expect(!dialog.isEmpty(), QStringLiteral("the file-open dialog opens"));
    if (dialog.isEmpty())
        return false;
    FocusWindow(dialog);
    Save(Screenshot(), shot);
    // The path is typed into the file name box key by key, as a user types
    // it (it holds an i, the main window's capture accelerator, which the
    // box must take as a letter); the box's completion list opens while
    // typing and passes the keys on.
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), path});
    Sleep(800);
    Save(Screenshot(), shot + QStringLiteral("-path"));
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    // A completion list may take the first Return.
    if (!WaitForNoWindow(QStringLiteral("^Open"), 1500))
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    if (WaitForNoWindow(QStringLiteral("^Open"), 5000))
        return true;
    Expect(false, QStringLiteral("the dialog takes the path ") + path);
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    return false;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void PrecisionScenario() {
    // The paths typed into the file-open dialog hold an i (and an r).
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/precision-inputs-XXXXXX"));
    // The test file: expressions, lines the result leaves out, Japanese text
    // (code page 932) and a line longer than 255 bytes whose cut falls inside
    // a double-byte character.
    const QByteArray japanese = "\x8C\x76\x8E\x5A\x83\x65\x83\x58\x83\x67";  // "計算テスト"
    const QByteArray longLine = "'x" + QByteArray("\x82\xA0").repeated(130);  // "'x" and 130 "あ"
    const QByteArray test = "// end-to-end precision check\r\n"
                            "1+1=\r\n"
                            "2/3=\r\n"
                            "1/3*3=\r\n"
                            "CP cleared\r\n"
                            "(1+2)*3^2=\r\n"
                            "TN note\r\n"
                            "\r\n"
                            "'" + japanese + "\r\n"
                            "2/3==\r\n"
                            "1/0\r\n" +
                            longLine + "\r\n";
    const QByteArray expected = "1+1=\r\n2\r\n"
                                "2/3=\r\n0.666666666666667\r\n"
                                "1/3*3=\r\n0.999999999999999\r\n"
                                "(1+2)*3^2=\r\n27\r\n"
                                "'" + japanese + "\r\n" + japanese + "\r\n"
                                "2/3==\r\n0.666666666666667\r\n 6.6666666666666700000000E-001\r\n"
                                "1/0\r\nDivision by zero\r\n" +
                                longLine + "\r\nx" + QByteArray("\x82\xA0").repeated(126) + "\r\n";
    const QString testPath = dir.filePath(QStringLiteral("cases/calc.txt"));
    // A long file for the cancelled run: it takes many seconds even at
    // thousands of lines a second.
    constexpr int kManyLines = 200000;
    QByteArray many;
    for (int k = 1; k <= kManyLines; ++k) many += QByteArray::number(k) + "*3=\r\n";
    const QString manyPath = dir.filePath(QStringLiteral("cases/many.txt"));
    if (!WriteAll(testPath, test) || !WriteAll(manyPath, many)) {
        Expect(false, QStringLiteral("the test files are written"));
        return;
    }

    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    // Waits for a title; gives the title the wait ended with (read after the
    // wait, which fills lcd).
    Lcd lcd;
    auto waitForTitle = [&](const char* title, int ms = 8000) {
        const bool shown = WaitForLcd(emu, [title](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String(title); },
                                      &lcd, ms);
        return std::make_pair(shown, lcd.Line(kRowTitle));
    };
    auto [booted, bootTitle] = waitForTitle("T6 DEMO FIRMWARE", 20000);
    Expect(booted, QStringLiteral("boot screen title: \"%1\"").arg(bootTitle));

    // 1. The firmware's precision mode: F6 (the PC key v).
    FocusWindow(emu.id);
    Xdo({QStringLiteral("key"), QStringLiteral("v")});
    const auto [inMode, modeTitle] = waitForTitle("Precision check");
    Expect(inMode, QStringLiteral("F6: the firmware's precision mode: \"%1\"").arg(modeTitle));
    Save(lcd.shot, QStringLiteral("01-precision-mode"));

    // 2. Command 32837 from outside, the file typed into the dialog, the
    // start message, the run, the result.
    if (ChooseFile(testPath, QStringLiteral("02-file-dialog"))) {
        ConfirmMessage(QStringLiteral("the start message 精度チェックを開始します。"), QStringLiteral("03-start-message"));
        const bool ended = WaitForNoWindow(QStringLiteral("^Precision Log$"), 30000);
        Expect(ended, QStringLiteral("the run ends and its progress window goes"));
        const QByteArray result = ReadAll(dir.filePath(QStringLiteral("cases/out/calc.out")));
        Expect(result == expected, QStringLiteral("cases/out/calc.out holds the answers byte for byte (%1 bytes)").arg(result.size()));
        if (result != expected) {
            Log(QStringLiteral("     got:      ") + QString::fromLatin1(result.toPercentEncoding(" =/'*()+.-")));
            Log(QStringLiteral("     expected: ") + QString::fromLatin1(expected.toPercentEncoding(" =/'*()+.-")));
        }
        lcd = emu.ReadLcd();
        Save(lcd.shot, QStringLiteral("04-after-run"));
    }

    // 3. A long run: its progress window, a second 32837 refused, Escape in
    // the progress window cancels.
    if (ChooseFile(manyPath, QStringLiteral("05-file-dialog-long"))) {
        ConfirmMessage(QStringLiteral("the start message of the long run"), QStringLiteral("06-start-message-long"));
        const QString progress = WaitForWindow(QStringLiteral("^Precision Log$"));
        Expect(!progress.isEmpty(), QStringLiteral("the progress window shows"));
        Sleep(1500);
        Save(Screenshot(), QStringLiteral("07-progress"));
        // The main window takes no input meanwhile: AC clicked on the face
        // and typed would end the firmware's precision mode.
        emu.Click(kKeyAc);
        FocusWindow(emu.id);
        Xdo({QStringLiteral("key"), QStringLiteral("a")});
        Sleep(1000);
        lcd = emu.ReadLcd();
        Expect(lcd.Line(kRowTitle) == QLatin1String("Precision check"),
               QStringLiteral("AC on the disabled main window changes nothing: \"%1\"").arg(lcd.Line(kRowTitle)));
        // Nor do its accelerators, from any window: Ctrl+R typed into the
        // progress window presses none of its twelve keys; the key log,
        // opened from outside, shows none of them once the run is over. (The
        // capture key I is not checked here: in its precision mode the
        // firmware's AC poll takes every key queued meanwhile and drops it,
        // so a capture key would leave no trace on the key log or with the
        // tool; the main window's tests count the keys it queues.)
        Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32781")}), QStringLiteral("answer: 0")),
               QStringLiteral("the key log opens during the run"));
        Expect(!WaitForWindow(QStringLiteral("^KeyLog$")).isEmpty(), QStringLiteral("... and shows"));
        if (!progress.isEmpty()) {
            FocusWindow(progress);
            Xdo({QStringLiteral("key"), QStringLiteral("ctrl+r")});
        }
        Sleep(800);
        Save(Screenshot(), QStringLiteral("07b-keys-in-the-progress-window"));
        const PeerRun second = RunPeer({QStringLiteral("command"), QStringLiteral("32837")});
        Expect(second.status == 1 && second.out.contains(QLatin1String("answer: -1")) &&
                   second.out.contains(QLatin1String("refused")),
               QStringLiteral("a second 32837 is refused (status %1: \"%2\")").arg(second.status).arg(second.out));
        Sleep(1000);
        Expect(WaitForWindow(QStringLiteral("^Open"), 0).isEmpty(), QStringLiteral("... and opens no second dialog"));
        if (!progress.isEmpty()) {
            FocusWindow(progress);
            Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        }
        ConfirmMessage(QStringLiteral("the cancel message キャンセルしました。"), QStringLiteral("08-cancel-message"));
        Expect(WaitForNoWindow(QStringLiteral("^Precision Log$"), 5000), QStringLiteral("the progress window goes"));
        const QByteArray partial = ReadAll(dir.filePath(QStringLiteral("cases/out/many.out")));
        const int done = int(partial.count("\r\n") / 2);
        Expect(partial.startsWith("1*3=\r\n3\r\n2*3=\r\n6\r\n") && done < kManyLines,
               QStringLiteral("the cancelled run's result file holds its first %1 answers").arg(done));
        // The key log after the run, read before AC clicked as a marker
        // (so that an empty log is told from a failed read); AC also leaves
        // the firmware's precision mode.
        const KeylogRead read = KeylogBeforeMarker(emu, kKeyAc);
        Expect(read.read && read.keys.isEmpty(),
               QStringLiteral("Ctrl+R in the progress window during the run logged no key (copied \"%1\")").arg(read.text));
        RunPeer({QStringLiteral("command"), QStringLiteral("32781")});
        Expect(WaitForNoWindow(QStringLiteral("^KeyLog$"), 5000), QStringLiteral("the key log closes again"));
        // The precision mode again, for the runs below.
        FocusWindow(emu.id);
        Xdo({QStringLiteral("key"), QStringLiteral("v")});
        const auto [again, againTitle] = waitForTitle("Precision check");
        Expect(again, QStringLiteral("F6: the precision mode again: \"%1\"").arg(againTitle));
    }

    // 4. A run cancelled in the middle of its lines (each with two answer
    // chunks), then a run started again at once, without AC: the firmware
    // drops what the cancelled line had left, the new run's result file holds
    // only its own answers.
    {
        QByteArray halves;
        for (int k = 1; k <= kManyLines; ++k) halves += QByteArray::number(k) + "/2==\r\n";
        const QString halvesPath = dir.filePath(QStringLiteral("cases/halves.txt"));
        const QString againPath = dir.filePath(QStringLiteral("cases/again.txt"));
        const QByteArray again = "1+1=\r\n2/3==\r\n7*6\r\n";
        const QByteArray againExpected = "1+1=\r\n2\r\n"
                                         "2/3==\r\n0.666666666666667\r\n 6.6666666666666700000000E-001\r\n"
                                         "7*6\r\n42\r\n";
        Expect(WriteAll(halvesPath, halves) && WriteAll(againPath, again), QStringLiteral("the files of the rerun are written"));
        if (ChooseFile(halvesPath, QStringLiteral("08b-file-dialog-cancelled"))) {
            ConfirmMessage(QStringLiteral("the start message of the run to cancel"), QStringLiteral("08c-start-message"));
            const QString progress = WaitForWindow(QStringLiteral("^Precision Log$"));
            Expect(!progress.isEmpty(), QStringLiteral("the progress window of the run to cancel shows"));
            Sleep(1000);
            if (!progress.isEmpty()) {
                FocusWindow(progress);
                Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
            }
            ConfirmMessage(QStringLiteral("its cancel message"), QStringLiteral("08d-cancel-message"));
            Expect(WaitForNoWindow(QStringLiteral("^Precision Log$"), 5000), QStringLiteral("its progress window goes"));
        }
        if (ChooseFile(againPath, QStringLiteral("08e-file-dialog-again"))) {
            ConfirmMessage(QStringLiteral("the start message of the run again"), QStringLiteral("08f-start-message"));
            Expect(WaitForNoWindow(QStringLiteral("^Precision Log$"), 30000), QStringLiteral("the run again ends"));
            const QByteArray result = ReadAll(dir.filePath(QStringLiteral("cases/out/again.out")));
            Expect(result == againExpected,
                   QStringLiteral("after a cancel, cases/out/again.out holds only its own answers (%1 bytes)").arg(result.size()));
            if (result != againExpected)
                Log(QStringLiteral("     got:      ") + QString::fromLatin1(result.toPercentEncoding(" =/'*()+.-")));
        }
    }

    // 5. The main window takes keys again: AC leaves the precision mode and
    // the calculator computes.
    FocusWindow(emu.id);
    Xdo({QStringLiteral("key"), QStringLiteral("a")});
    const auto [left, leftTitle] = waitForTitle("T6 DEMO FIRMWARE");
    Expect(left, QStringLiteral("AC leaves the precision mode: \"%1\"").arg(leftTitle));
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("7")});
    ExpectEntry(emu, QStringLiteral("7"), QStringLiteral("the main window takes keys again: entry \"%1\""));
    Save(emu.ReadLcd().shot, QStringLiteral("09-keys-again"));

    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

// The program's processor time so far (user and system), in clock ticks.
qint64 ProcessorTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // After the command's name in parentheses: state is field 3, utime 14.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// The share of one core the program used over ms.
double ProcessorShare(qint64 pid, int ms) {
    const qint64 before = ProcessorTicks(pid);
    QElapsedTimer t;
    t.start();
    Sleep(ms);
    const qint64 after = ProcessorTicks(pid);
    return 100.0 * double(after - before) / double(sysconf(_SC_CLK_TCK)) / (double(t.elapsed()) / 1000.0);
}

// On request only (./dev e2e precision_speed): the speed of the precision
// check through the program, as a user runs it: F6, 32837, the file chosen,
// the start message's OK, until the result file of a 3,000-line file of
// mixed expressions is complete; and the program's processor use in the
// precision mode with no run, before and after. Prints the figures.
void PrecisionSpeedScenario() {
    constexpr int kLines = 3000;
    QByteArray mixed;
    int answers = 0;
    for (int k = 0; k < kLines; ++k) {
        const QByteArray a = QByteArray::number(k * 37 % 1000 + 1);
        const QByteArray b = QByteArray::number(k * 91 % 97 + 2);
        const QByteArray c = QByteArray::number(k * 53 % 10007);
        switch (k % 4) {
        case 0: mixed += a + "*" + b + "+" + c + "/7=\r\n"; break;
        case 1: mixed += a + "/7-" + b + "*" + c + "\r\n"; break;
        case 2: mixed += "(" + a + "+" + b + ")*" + c + "/7=\r\n"; break;
        default: mixed += a + "*" + b + "+" + c + "/7==\r\n"; ++answers; break;
        }
        ++answers;
    }
    QTemporaryDir dir;
    const QString testPath = dir.filePath(QStringLiteral("speed/mixed.txt"));
    const QString resultPath = dir.filePath(QStringLiteral("speed/out/mixed.out"));
    if (!WriteAll(testPath, mixed)) {
        Expect(false, QStringLiteral("the test file is written"));
        return;
    }
    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    Expect(WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, nullptr,
                      20000),
           QStringLiteral("the firmware boots"));
    FocusWindow(emu.id);
    Xdo({QStringLiteral("key"), QStringLiteral("v")});
    Expect(WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("Precision check"); }),
           QStringLiteral("F6: the precision mode"));
    Sleep(1000);
    Log(QStringLiteral("     idle in the precision mode: %1 % of a core over 10 s")
            .arg(ProcessorShare(program.processId(), 10000), 0, 'f', 2));

    if (ChooseFile(testPath, QStringLiteral("speed-01-file-dialog"))) {
        const QString box = WaitForWindow(QStringLiteral("^TessaronEmulator$"));
        Expect(!box.isEmpty(), QStringLiteral("the start message"));
        FocusWindow(box);
        const qint64 ticksBefore = ProcessorTicks(program.processId());
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
        QElapsedTimer t;
        t.start();
        qint64 lines = 0;
        while (t.elapsed() < 600000) {
            QFile result(resultPath);
            if (result.open(QIODevice::ReadOnly) && (lines = result.readAll().count('\n')) >= kLines + answers)
                break;
            Sleep(5);
        }
        const double seconds = double(t.elapsed()) / 1000.0;
        const qint64 ticks = ProcessorTicks(program.processId()) - ticksBefore;
        Expect(lines == kLines + answers, QStringLiteral("the result file is complete (%1 lines)").arg(lines));
        Log(QStringLiteral("     %1 lines in %2 s: %3 lines per second; the program used %4 % of a core")
                .arg(kLines)
                .arg(seconds, 0, 'f', 2)
                .arg(double(kLines) / seconds, 0, 'f', 0)
                .arg(100.0 * double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds, 0, 'f', 0));
        Expect(WaitForNoWindow(QStringLiteral("^Precision Log$"), 10000), QStringLiteral("the run ends"));
        Sleep(1000);
        Log(QStringLiteral("     idle in the precision mode after the run: %1 % of a core over 10 s")
                .arg(ProcessorShare(program.processId(), 10000), 0, 'f', 2));
    }
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("precision", PrecisionScenario);
const RegisterScenario registeredSpeed("precision_speed", PrecisionSpeedScenario, true);

}  // namespace
}  // namespace e2e
