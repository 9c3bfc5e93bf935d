// The log player as a user meets it: the program started from a folder with
// logs/ beside it gets "Log Player" in its Tools menu; the player replays a
// key log written by hand into the calculator, steps to the parts of the
// next log and replays them too; in its Log# box I is typed, not pressed,
// while Ctrl+R presses its twelve keys; and it goes away with the menu item
// again. Key-log names where a folder or a FIFO stands give no data, at
// once, and the program lives on and answers (player-odd-files).
//
// The program runs from a copy of the build's bin folder in a temporary
// folder, so the logs/ made here is never seen by the other scenarios.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "E2eSupport.h"

namespace e2e {
namespace {

// What the first log presses, and what the entry line shows after it.
const char* const kFirstLog =
    "/*\r\n"
    "  written by hand: 1 + 2 EXE\r\n"
    "*/\r\n"
    "[1][+]\r\n"
    "[2][=]\r\n";
const char* const kFirstEntry = "3";

// The log player's window in dialog units: its client size and the centres
// of its buttons; the controls scale with the window's font, so a point's
// share of the client area stays the same.
constexpr int kPlayerDuW = 194, kPlayerDuH = 107;
constexpr int kButtonCentreY = 76 + 12;
constexpr int kPlayCentreX = 81 + 16;
constexpr int kNextLogCentreX = 155 + 16;
constexpr int kLogNumberCentreX = 82 + 15, kLogNumberCentreY = 7 + 6;
constexpr int kLoadCentreX = 116 + 15, kLoadCentreY = 7 + 6;

// Sets the program the support starts for as long as it lives.
class UseProgram {
public:
    explicit UseProgram(const QString& emulator) : m_saved(g_ctx.emulator) { g_ctx.emulator = emulator; }
    ~UseProgram() { g_ctx.emulator = m_saved; }

private:
    QString m_saved;
};

QString FindPlayer() {
    return Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^Log Player$")})
        .section(QLatin1Char('\n'), 0, 0);
}

bool WaitForPlayer(bool shown, QString* id) {
    for (int i = 0; i < 50; ++i) {
        *id = FindPlayer();
        if (id->isEmpty() != shown)
            return true;
        Sleep(100);
    }
    return false;
}

// The Tools menu's last item, "Log Player", chosen with the keyboard once a
// click on the LCD (no key there) has given the main window the focus.
void ChooseLogPlayer(const Emulator& emu) {
    const QPoint lcd = emu.FaceOrigin() + QPoint(kDisplayX / 2 + 96, kDisplayY / 2 + 20);
    Xdo({QStringLiteral("mousemove"), QString::number(lcd.x()), QString::number(lcd.y()), QStringLiteral("click"),
         QStringLiteral("1")});
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("alt+t")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("Up")});
    Sleep(200);
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
}

void ClickPlayer(const QString& id, int duX, int duY) {
    const Geometry g = WindowGeometry(id);
    const int x = g.x + duX * g.w / kPlayerDuW;
    const int y = g.y + duY * g.h / kPlayerDuH;
    Xdo({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
         QStringLiteral("1")});
}

void Player() {
    ProgramCopy copy;
    if (!copy.Make()) {
        Expect(false, QStringLiteral("the program copied beside a logs folder"));
        return;
    }
    Expect(copy.WriteLog(QStringLiteral("000-00.log"), kFirstLog) &&
               copy.WriteLog(QStringLiteral("001-00.log"), "[AC]\r\n") &&
               copy.WriteLog(QStringLiteral("001-01.log"), "[4][5][Cap.Screen]\r\n[6]\r\n"),
           QStringLiteral("key logs 000 and 001 (two parts) written"));
    const UseProgram use(copy.Emulator());

    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;

    // 1. Tools > Log Player shows the player; it is moved beside the main
    // window so the LCD stays in sight.
    ChooseLogPlayer(emu);
    QString player;
    Expect(WaitForPlayer(true, &player), QStringLiteral("Tools > Log Player shows the player"));
    if (player.isEmpty()) {
        ExitEmulator(program);
        return;
    }
    Xdo({QStringLiteral("windowmove"), player, QString::number(emu.g.x + emu.g.w + 40), QString::number(emu.g.y + 60)});
    Sleep(500);
    const Geometry pg = WindowGeometry(player);
    Log(QStringLiteral("     player window %1").arg(Describe(pg)));
    Save(Screenshot(), QStringLiteral("01-player-shown"));

    // 2. Play replays log 000 into the calculator.
    ClickPlayer(player, kPlayCentreX, kButtonCentreY);
    ExpectEntry(emu, QString::fromLatin1(kFirstEntry), QStringLiteral("log 000 replayed: entry \"%1\""));
    Sleep(800);
    Save(Screenshot(), QStringLiteral("02-log000-replayed"));

    // 3. Next Log: log 001 part 00 clears the entry ...
    ClickPlayer(player, kNextLogCentreX, kButtonCentreY);
    Sleep(300);
    ClickPlayer(player, kPlayCentreX, kButtonCentreY);
    ExpectEntry(emu, QStringLiteral("0"), QStringLiteral("log 001 part 00 ([AC]): entry \"%1\""));
    Sleep(800);
    // ... and part 01 types 4, 5 and 6 (its capture key is not replayed).
    ClickPlayer(player, kNextLogCentreX, kButtonCentreY);
    Sleep(300);
    ClickPlayer(player, kPlayCentreX, kButtonCentreY);
    Sleep(450);
    Save(Screenshot(), QStringLiteral("03-log001-part01-playing"));
    ExpectEntry(emu, QStringLiteral("456"), QStringLiteral("log 001 part 01: entry \"%1\""));
    Sleep(800);
    Save(Screenshot(), QStringLiteral("04-log001-part01-replayed"));

    // 3a. The player's Log# box takes the keys a text field types: I, the
    // capture key elsewhere, captures nothing (in save mode the tool would
    // get its packets) and presses no key. Ctrl+R, which the box leaves,
    // presses the twelve keys of its sequence as from any tool window. The
    // key log, opened from outside, shows what was pressed.
    ListeningTool tool;
    Expect(tool.Start(), QStringLiteral("the tool listens"));
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32818")}), QStringLiteral("answer: 0")),
           QStringLiteral("save mode on"));
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32781")}), QStringLiteral("answer: 0")),
           QStringLiteral("the key log opens"));
    Sleep(800);
    // The key log opens beside the main window at its top: the player
    // moves below it.
    Xdo({QStringLiteral("windowmove"), player, QString::number(emu.g.x + emu.g.w + 40),
         QString::number(emu.g.y + 320)});
    Sleep(500);
    ClickPlayer(player, kLogNumberCentreX, kLogNumberCentreY);
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("i")});
    Sleep(1500);
    Save(Screenshot(), QStringLiteral("04a-i-in-the-log-number"));
    const int packets = static_cast<int>(tool.Lines().size()) - 1;
    Expect(packets == 0, QStringLiteral("I in the Log# box captures nothing (%1 packets)").arg(packets));
    // Read before AC clicked as a marker, so that an empty log is told from
    // a failed read; then cleared for the next step.
    const KeylogRead read = KeylogBeforeMarker(emu, kKeyAc);
    Expect(read.read && read.keys.isEmpty(), QStringLiteral("... and logs no key (copied \"%1\")").arg(read.text));
    RunPeer({QStringLiteral("command"), QStringLiteral("32799")});
    ClickPlayer(player, kLogNumberCentreX, kLogNumberCentreY);
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("ctrl+r")});
    Sleep(800);
    Save(Screenshot(), QStringLiteral("04b-ctrl-r-in-the-log-number"));
    const QString logged = KeylogText();
    const int names = static_cast<int>(logged.count(QLatin1Char('[')));
    Expect(names == 12, QStringLiteral("Ctrl+R in the Log# box logs the twelve keys (%1: \"%2\")").arg(names).arg(logged));
    // Save mode off; AC ends what the keys started (the F4 key's busy
    // computation); the key log closes.
    RunPeer({QStringLiteral("command"), QStringLiteral("32818")});
    emu.Click(kKeyAc);
    RunPeer({QStringLiteral("command"), QStringLiteral("32781")});
    Sleep(500);

    // 4. The menu item hides the player again.
    ChooseLogPlayer(emu);
    Expect(WaitForPlayer(false, &player), QStringLiteral("Tools > Log Player hides the player"));
    Save(Screenshot(), QStringLiteral("05-player-hidden"));

    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

// The width in pixels of the text the player's title shows (the static at
// 7, 39, 180 x 8 dialog units): from its first to its last column with dark
// pixels, 0 when it shows none.
int TitleInkWidth(const QString& player) {
    const Geometry g = WindowGeometry(player);
    const QImage shot = Screenshot();
    const int x0 = g.x + 7 * g.w / kPlayerDuW, x1 = g.x + 187 * g.w / kPlayerDuW;
    const int y0 = g.y + 39 * g.h / kPlayerDuH, y1 = g.y + 47 * g.h / kPlayerDuH;
    int first = -1, last = -1;
    for (int x = std::max(x0, 0); x < std::min(x1, shot.width()); ++x) {
        for (int y = std::max(y0, 0); y < std::min(y1, shot.height()); ++y) {
            if (qGray(shot.pixel(x, y)) >= 96)
                continue;
            if (first < 0)
                first = x;
            last = x;
            break;
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// Types a log number into the player's Log# box and clicks Load.
void LoadLogNumber(const QString& player, const QString& number) {
    ClickPlayer(player, kLogNumberCentreX, kLogNumberCentreY);
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("End"), QStringLiteral("BackSpace"), QStringLiteral("BackSpace"),
         QStringLiteral("BackSpace")});
    Xdo({QStringLiteral("type"), number});
    Sleep(200);
    ClickPlayer(player, kLoadCentreX, kLoadCentreY);
}

// Key-log names where no readable file stands: a folder logs/000-00.log,
// which the player loads as soon as it is shown (this once ended the
// program), and a FIFO logs/023-00.log that nobody writes to (loading it
// once held the user-interface thread, so that nothing repainted and the
// link went unanswered). Each gives the title " : No data" at once, and the
// program goes on answering.
void PlayerOddFiles() {
    ProgramCopy copy;
    if (!copy.Make()) {
        Expect(false, QStringLiteral("the program copied beside a logs folder"));
        return;
    }
    const bool made = QDir(copy.Logs()).mkdir(QStringLiteral("000-00.log")) &&
                      ::mkfifo(QFile::encodeName(copy.Logs() + QStringLiteral("/023-00.log")).constData(), 0600) == 0 &&
                      copy.WriteLog(QStringLiteral("001-00.log"), "[1]\r\n");
    Expect(made, QStringLiteral("a folder 000-00.log, a FIFO 023-00.log and a log 001 beside the program"));
    const UseProgram use(copy.Emulator());

    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;

    // 1. The player shows log 000, the folder: no data, and the program lives.
    ChooseLogPlayer(emu);
    QString player;
    Expect(WaitForPlayer(true, &player), QStringLiteral("Tools > Log Player shows the player"));
    Sleep(500);
    Expect(program.state() == QProcess::Running, QStringLiteral("the program lives on after log 000, a folder"));
    if (player.isEmpty() || program.state() != QProcess::Running) {
        if (program.state() == QProcess::Running)
            ExitEmulator(program);
        return;
    }
    Xdo({QStringLiteral("windowmove"), player, QString::number(emu.g.x + emu.g.w + 40), QString::number(emu.g.y + 60)});
    Sleep(600);
    Save(Screenshot(), QStringLiteral("11-player-log000-folder"));
    const int folderWidth = TitleInkWidth(player);
    Expect(Answered(RunPeer({QStringLiteral("ping")}), QStringLiteral("answer: 1")),
           QStringLiteral("the program answers a ping after log 000"));

    // 2. Log 001, a key log, titles "Log# 001": the title of no data is the
    // longer by " : No data".
    LoadLogNumber(player, QStringLiteral("1"));
    Sleep(600);
    Save(Screenshot(), QStringLiteral("12-player-log001"));
    const int logWidth = TitleInkWidth(player);
    Log(QStringLiteral("     title widths: log 000 %1, log 001 %2 pixels").arg(folderWidth).arg(logWidth));
    Expect(logWidth > 0 && folderWidth * 10 > logWidth * 16,
           QStringLiteral("log 000 (a folder) titled with \" : No data\" (%1 pixels against %2 for \"Log# 001\")")
               .arg(folderWidth)
               .arg(logWidth));

    // 3. Log 023, the FIFO: the program answers at once and shows no data.
    LoadLogNumber(player, QStringLiteral("23"));
    Sleep(600);
    const PeerRun ping = RunPeer({QStringLiteral("--timeout"), QStringLiteral("3000"), QStringLiteral("ping")});
    Expect(Answered(ping, QStringLiteral("answer: 1")), QStringLiteral("the program answers a ping after loading log 023, a FIFO"));
    Save(Screenshot(), QStringLiteral("13-player-log023-fifo"));
    const int fifoWidth = TitleInkWidth(player);
    Expect(std::abs(fifoWidth - folderWidth) <= 2 && fifoWidth * 10 > logWidth * 16,
           QStringLiteral("log 023 (a FIFO) titled with \" : No data\" (%1 pixels)").arg(fifoWidth));

    // 4. The menu item hides the player; the program ends as usual.
    ChooseLogPlayer(emu);
    Expect(WaitForPlayer(false, &player), QStringLiteral("Tools > Log Player hides the player"));
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("player", Player);
const RegisterScenario registeredOddFiles("player-odd-files", PlayerOddFiles);

}  // namespace
}  // namespace e2e
