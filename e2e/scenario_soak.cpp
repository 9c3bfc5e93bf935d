// A long run of the program under random use (./dev soak, only on request):
// clicks and held presses on the face, PC keys, keys and commands from the
// local link's peer, pings and queries, the tool-bar and outside commands
// that open, resize and close windows (pop-up display, key log, QR window,
// about box) and the message boxes that come up, for E2E_SOAK_MINUTES
// minutes. The program runs on a sanitizer build with its reports written
// to files; the run ends through the Window menu's Exit, so leaks are
// reported too. The summary gives the events, the sanitizer reports, the
// resident memory sampled once a minute and whether the program ended well.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextStream>

#include <map>
#include <random>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The resident memory of a process in KiB; 0 when it is gone.
qint64 ResidentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The sanitizers' files (log_path=<folder>/<kind>.<pid>) that report a
// fault; a file that only lists the leak suppressions used reports none.
QStringList Reports(const QString& folder) {
    static const QRegularExpression kFault(QStringLiteral("ERROR: |runtime error: |WARNING: ThreadSanitizer"));
    QStringList reports;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (file.open(QIODevice::ReadOnly) && kFault.match(QString::fromUtf8(file.readAll())).hasMatch())
            reports << name;
    }
    return reports;
}

// Appends log_path (and the given options) to a sanitizer's options.
void AddOptions(QProcessEnvironment& env, const QString& variable, const QString& options) {
    const QString before = env.value(variable);
    env.insert(variable, before.isEmpty() ? options : before + QLatin1Char(':') + options);
}

class Soak {
public:
    Soak() : m_rng(Seed()) {}

    void Run() {
        const double minutes = qEnvironmentVariable("E2E_SOAK_MINUTES", QStringLiteral("20")).toDouble();
        m_reports = g_ctx.shots + QStringLiteral("/reports");
        QDir(m_reports).removeRecursively();
        QDir().mkpath(m_reports);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        AddOptions(env, QStringLiteral("ASAN_OPTIONS"), QStringLiteral("log_path=%1/asan").arg(m_reports));
        AddOptions(env, QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("log_path=%1/ubsan").arg(m_reports));
        AddOptions(env, QStringLiteral("TSAN_OPTIONS"), QStringLiteral("log_path=%1/tsan").arg(m_reports));
        m_program.setProcessEnvironment(env);
        if (!StartEmulator(m_program, m_emu))
            return;
        const bool booted = WaitForLcd(
            m_emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, nullptr, 60000);
        Expect(booted, QStringLiteral("the demo firmware boots"));
        const qint64 pid = m_program.processId();

        // A tool that listens as the evaluation tool does, so the program's
        // packets (power off, reports) have somewhere to go.
        m_tool.setProcessChannelMode(QProcess::MergedChannels);
        m_tool.setStandardOutputFile(QProcess::nullDevice());
        m_tool.start(g_ctx.binDir + QStringLiteral("/tessaron-link"), {QStringLiteral("listen")});

        Log(QStringLiteral("soak: %1 minutes, seed %2, program pid %3").arg(minutes).arg(m_seed).arg(pid));
        QElapsedTimer clock;
        clock.start();
        const qint64 end = qint64(minutes * 60000);
        const qint64 startKb = ResidentKb(pid);
        std::vector<qint64> samples{startKb};
        qint64 nextSample = 60000, nextShot = 0;
        int shot = 0;
        while (clock.elapsed() < end && m_program.state() == QProcess::Running) {
            Act();
            if (m_events % 8 == 0)
                CloseBoxes();
            if (clock.elapsed() >= nextSample) {
                samples.push_back(ResidentKb(pid));
                Log(QStringLiteral("soak: %1 min, %2 events, resident %3 MiB")
                        .arg(clock.elapsed() / 60000)
                        .arg(m_events)
                        .arg(samples.back() / 1024.0, 0, 'f', 1));
                nextSample += 60000;
            }
            if (clock.elapsed() >= nextShot) {
                Save(Screenshot(), QStringLiteral("%1-at-%2s").arg(++shot, 2, 10, QLatin1Char('0')).arg(clock.elapsed() / 1000));
                nextShot += std::max<qint64>(end / 4, 1);
            }
        }
        const bool survived = m_program.state() == QProcess::Running;
        const qint64 endKb = survived ? ResidentKb(pid) : 0;
        Expect(survived, QStringLiteral("the program ran to the end of the soak (%1 s)").arg(clock.elapsed() / 1000));

        bool exited = false;
        if (survived) {
            for (int i = 0; i < 3; ++i)
                CloseBoxes();
            Save(Screenshot(), QStringLiteral("%1-end").arg(++shot, 2, 10, QLatin1Char('0')));
            Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_emu.id});
            Sleep(300);
            exited = ExitEmulator(m_program);
            Expect(exited, QStringLiteral("Exit ends the program with code 0"));
        } else {
            m_program.waitForFinished(5000);
            Log(QStringLiteral("soak: the program ended early: status %1, code %2")
                    .arg(m_program.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal") : QStringLiteral("crash"))
                    .arg(m_program.exitCode()));
        }
        m_tool.terminate();
        if (!m_tool.waitForFinished(5000))
            m_tool.kill();

        Sleep(1000);  // the sanitizers write their reports as the process ends
        const QStringList reports = Reports(m_reports);
        for (const QString& name : reports) {
            QFile file(m_reports + QLatin1Char('/') + name);
            file.open(QIODevice::ReadOnly);
            Log(QStringLiteral("soak: report %1:\n%2").arg(name, QString::fromUtf8(file.read(4000))));
        }
        Expect(reports.isEmpty(), QStringLiteral("no sanitizer report (%1 found)").arg(reports.size()));
        Summarise(clock.elapsed(), samples, startKb, endKb, reports.size(), survived, exited);
    }

private:
    unsigned Seed() {
        bool ok = false;
        const unsigned given = qEnvironmentVariable("E2E_SOAK_SEED").toUInt(&ok);
        m_seed = ok ? given : unsigned(QDateTime::currentMSecsSinceEpoch());
        return m_seed;
    }

    unsigned Pick(unsigned n) { return m_rng() % n; }
    void Count(const QString& what) {
        ++m_events;
        ++m_counts[what];
    }

    // One random action with a short pause after it.
    void Act() {
        const unsigned roll = Pick(100);
        if (roll < 35) ClickFace();
        else if (roll < 55) PcKey();
        else if (roll < 70) LinkKey();
        else if (roll < 85) Command();
        else if (roll < 90) Ask();
        else if (roll < 95) Windows();
        else Resize();
        Sleep(int(20 + Pick(120)));
    }

    // A point on the face's keys, at the window's present scale.
    QPoint FacePoint() {
        const double scale = m_emu.g.w > 0 ? double(m_emu.g.w) / kFaceW : 0.5;
        const QPoint origin(m_emu.g.x, m_emu.g.y + m_emu.g.h - int(kFaceH * scale));
        return origin + QPoint(int((40 + Pick(480)) * scale), int((400 + Pick(690)) * scale));
    }

    void ClickFace() {
        if (Pick(20) == 0)
            m_emu.Refresh();
        const QPoint p = FacePoint();
        Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        if (Pick(4) == 0) {  // held for a while
            Xdo({QStringLiteral("mousedown"), QStringLiteral("1")});
            Sleep(int(50 + Pick(400)));
            Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
            Count(QStringLiteral("held face presses"));
        } else {
            Xdo({QStringLiteral("click"), QStringLiteral("1")});
            Count(QStringLiteral("face clicks"));
        }
    }

    // Keys of the PC keyboard map and a few others, to the main window.
    void PcKey() {
        static const char* const kKeys[] = {
            "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "plus", "minus", "asterisk", "slash",
            "period", "parenleft", "parenright", "Return", "BackSpace", "Delete", "a", "space", "Tab",
            "s", "F1", "F3", "F5", "e", "b", "v", "Home", "Prior", "Next", "Escape", "Up", "Down",
            "Left", "Right", "i", "ctrl+r", "x", "q", "F2", "F4", "F6"};
        Xdo({QStringLiteral("windowfocus"), m_emu.id});
        Xdo({QStringLiteral("key"), QString::fromLatin1(kKeys[Pick(sizeof kKeys / sizeof kKeys[0])])});
        Count(QStringLiteral("PC keys"));
    }

    void LinkKey() {
        QStringList args{QStringLiteral("key")};
        if (Pick(2))
            args << QStringLiteral("--packet");
        args << QString::number(1 + Pick(Pick(8) == 0 ? 9 : 8)) << QString::number(1 + Pick(8));
        RunPeer(args, true);
        Count(QStringLiteral("link keys"));
    }

    // Commands sent from outside: the tool bar's and the menus', the
    // modes and the screen lock; not Exit.
    void Command() {
        static const int kCommands[] = {32771, 32772, 32773, 32786, 32787, 32782, 32783, 32774, 32775, 32784,
                                        32781, 32785, 32794, 32795, 32796, 32798, 32799, 32800, 32801, 32802,
                                        32809, 32810, 32811, 32822, 32823, 32830, 32832, 32836, 32817, 32818,
                                        32839, 32819, 32828, 32829, 32803, 32805, 32806, 57664, 2, 12345};
        const int id = kCommands[Pick(sizeof kCommands / sizeof kCommands[0])];
        RunPeer({QStringLiteral("command"), QString::number(id)}, true);
        Count(QStringLiteral("link commands"));
        if (id == 32771 || id == 32782 || id == 32781 || id == 32785 || id == 57664)
            Count(QStringLiteral("windows opened or closed by command"));
    }

    void Ask() {
        RunPeer({Pick(2) ? QStringLiteral("ping") : QStringLiteral("query")}, true);
        Count(QStringLiteral("link pings and queries"));
    }

    // Tool windows opened and closed from the calculator: the QR screens and
    // leaving them, OFF and ON.
    void Windows() {
        static const char* const kSequences[][2] = {{"F3", "a"}, {"Prior", "a"}, {"s", "F3"}, {"s", "Prior"},
                                                    {"s", "a"}, {"F5", "a"}, {"e", "a"}};
        const auto& seq = kSequences[Pick(sizeof kSequences / sizeof kSequences[0])];
        Xdo({QStringLiteral("windowfocus"), m_emu.id});
        Xdo({QStringLiteral("key"), QString::fromLatin1(seq[0])});
        Sleep(int(300 + Pick(1500)));
        Xdo({QStringLiteral("windowfocus"), m_emu.id});
        Xdo({QStringLiteral("key"), QString::fromLatin1(seq[1])});
        Count(QStringLiteral("firmware screens opened and left"));
    }

    // The main window resized by the window manager's hand.
    void Resize() {
        m_emu.Refresh();
        const int w = int(180 + Pick(400));
        Xdo({QStringLiteral("windowsize"), m_emu.id, QString::number(w), QString::number(w * kFaceH / kFaceW + 60)});
        Sleep(200);
        m_emu.Refresh();
        Count(QStringLiteral("main window resizes"));
    }

    // Closes the program's windows that wait for an answer (message boxes,
    // the about box) and now and then the other windows besides the main
    // window, with the keys a user would use.
    void CloseBoxes() {
        const QStringList ids = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(m_program.processId()), QStringLiteral("--name"), QStringLiteral(".*")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString pid = QString::number(m_program.processId());
        for (const QString& id : ids) {
            // Only the program's own windows: the window manager's windows
            // can match the search too, and never take the focus.
            if (id == m_emu.id || Xdo({QStringLiteral("getwindowpid"), id}) != pid)
                continue;
            const QString name = Xdo({QStringLiteral("getwindowname"), id});
            if (name.isEmpty())  // the toolkit's own windows (menus, tips)
                continue;
            const bool tool = name == QLatin1String("Pop-up Display") || name.contains(QLatin1String("Key"), Qt::CaseInsensitive) ||
                              name.contains(QLatin1String("QR"));
            if (tool && Pick(4) != 0)
                continue;
            Xdo({QStringLiteral("windowactivate"), id});
            Sleep(150);
            Xdo({QStringLiteral("key"), tool ? QStringLiteral("alt+F4") : QStringLiteral("Return")});
            Count(QStringLiteral("windows closed: \"%1\"").arg(name));
            Sleep(150);
        }
    }

    void Summarise(qint64 ms, const std::vector<qint64>& samples, qint64 startKb, qint64 endKb, int reports,
                   bool survived, bool exited) {
        QString text;
        QTextStream out(&text);
        out << "soak: " << ms / 1000 << " s, seed " << m_seed << ", " << m_events << " events\n";
        for (const auto& [what, n] : m_counts)
            out << "  " << what << ": " << n << "\n";
        out << "resident memory, MiB, once a minute:";
        for (qint64 kb : samples)
            out << " " << QString::number(kb / 1024.0, 'f', 1);
        out << "\nresident memory at start " << QString::number(startKb / 1024.0, 'f', 1) << " MiB, at end "
            << QString::number(endKb / 1024.0, 'f', 1) << " MiB\n";
        out << "sanitizer reports: " << reports << "\n";
        out << "program " << (survived ? "ran to the end" : "ENDED EARLY") << ", "
            << (exited ? "exited with code 0" : "did not exit cleanly") << "\n";
        Log(text);
        QFile file(g_ctx.shots + QStringLiteral("/summary.txt"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    unsigned m_seed = 0;
    std::mt19937 m_rng;
    QString m_reports;
    QProcess m_program;
    QProcess m_tool;
    Emulator m_emu;
    int m_events = 0;
    std::map<QString, int> m_counts;
};

void SoakScenario() {
    Soak soak;
    soak.Run();
}

const RegisterScenario registered("soak", SoakScenario, true);

}  // namespace
}  // namespace e2e
