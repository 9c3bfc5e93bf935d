// Menu mode as the desktop has it, with real X events: one table of menu
// gestures (Alt, its menus' letters, Escape, clicks, a command chosen), each
// followed by the capture key I and, where it applies, by a digit. In save
// mode (command 32818 from outside) the listening tool gets the capture's
// packets when I acts; the key log window (command 32781 from outside) shows
// whether a key reached the calculator, read before a marker key so that
// an empty log is told from a failed read. While the menu bar holds the
// keyboard its chosen title is highlighted, I captures nothing and no key
// reaches the calculator; once the mode has ended, both act again. Keys
// pressed with Alt held (left or right) press no calculator key and start
// no mode; those typed with AltGr do. At the end, a precision run with Alt
// pressed on its disabled main window: the first Alt afterwards starts the
// mode.
//
// Between the rows the mode and any open menu are left with Escape, and
// the keyboard goes to the key log window and back, so that a row starts
// afresh even on a program whose menu bar keeps the keyboard.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The menu bar's strip at the top of the window, and its Tools title.
constexpr int kMenuBarHeight = 18;
constexpr QPoint kToolsTitle(87, 9);

struct Gesture {
    const char* name;
    // xdotool keys ("alt+t"), "keydown alt" and "keyup alt" hold a key and
    // let it go, "face:<key>" clicks a face key, "menu:Tools" clicks the
    // Tools title, "title" clicks the window manager's title bar.
    std::vector<const char*> steps;
    bool highlighted;  // a title is highlighted after the steps
    bool captures;     // I, after the steps, captures
    const char* digit;  // typed after I (nullptr: none)
    const char* logged;  // the keys the key log shows afterwards
};

const FaceKey* FaceKeyNamed(const QString& name) {
    for (const FaceKey* k : {&kKey1, &kKey2, &kKey3, &kKey7}) {
        if (name == QLatin1String(k->name))
            return k;
    }
    return nullptr;
}

void Step(const Emulator& emu, const QString& step) {
    if (step.startsWith(QLatin1String("face:"))) {
        if (const FaceKey* key = FaceKeyNamed(step.mid(5)))
            emu.Click(*key);
    } else if (step == QLatin1String("menu:Tools")) {
        const QPoint p = QPoint(emu.g.x, emu.g.y) + kToolsTitle;
        Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    } else if (step == QLatin1String("title")) {
        const QPoint p(emu.g.x + emu.g.w / 2, emu.g.y - std::max(1, emu.frame.top / 2));
        Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    } else if (step.startsWith(QLatin1String("keydown ")) || step.startsWith(QLatin1String("keyup "))) {
        Xdo({step.section(QLatin1Char(' '), 0, 0), step.section(QLatin1Char(' '), 1)});
    } else {
        Xdo({QStringLiteral("key"), step});
    }
    Sleep(400);
}

QImage MenuBarStrip(const Emulator& emu) {
    return Screenshot().copy(emu.g.x, emu.g.y, emu.g.w, kMenuBarHeight);
}

// The pixels in which two pictures of the strip differ.
int Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// The capture packets (the screen, last of the six) the tool printed.
int Captures(ListeningTool& tool) {
    int n = 0;
    for (const QString& line : tool.Lines())
        n += line.contains(QLatin1String("screen (type 0x0D)")) ? 1 : 0;
    return n;
}

// Answers the program's message box (start, cancel) with its OK.
bool ConfirmMessage() {
    const QString box = WaitForWindow(QStringLiteral("^TessaronEmulator$"));
    if (box.isEmpty())
        return false;
    FocusWindow(box);
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}

// A precision run disables the main window; Alt pressed on it then leaves
// nothing in its menu bar: after the run (cancelled, then AC), the first Alt
// starts menu mode, with its title highlighted, and a digit typed then
// reaches no key.
void AltAfterAPrecisionRun(const Emulator& emu, const QImage& plain) {
    // A file that takes many seconds to run.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/menumode-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    QFile file(path);
    QByteArray lines;
    for (int k = 1; k <= 200000; ++k) lines += QByteArray::number(k) + "*3=\r\n";
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size()) {
        Expect(false, QStringLiteral("the long test file is written"));
        return;
    }
    file.close();

    // The firmware's precision mode (F6, the PC key v), the run started from
    // outside with the file typed into the file-open dialog.
    emu.Focus();
    Xdo({QStringLiteral("key"), QStringLiteral("v")});
    Expect(WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("Precision check"); }),
           QStringLiteral("F6: the firmware's precision mode"));
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32837")}), QStringLiteral("answer: 0")),
           QStringLiteral("the precision check is started from outside"));
    const QString dialog = WaitForWindow(QStringLiteral("^Open"));
    Expect(!dialog.isEmpty(), QStringLiteral("its file-open dialog opens"));
    if (dialog.isEmpty())
        return;
    FocusWindow(dialog);
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), path});
    Sleep(800);
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    // A completion list may take the first Return.
    if (!WaitForNoWindow(QStringLiteral("^Open"), 1500))
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    Expect(WaitForNoWindow(QStringLiteral("^Open"), 5000) && ConfirmMessage(),
           QStringLiteral("the file is taken and the start message answered"));
    const QString progress = WaitForWindow(QStringLiteral("^Precision Log$"));
    Expect(!progress.isEmpty(), QStringLiteral("the run's progress window shows"));
    if (progress.isEmpty())
        return;

    // Alt on the disabled main window, then the run cancelled (Escape in its
    // progress window) and AC.
    Sleep(1000);
    emu.Focus();
    Xdo({QStringLiteral("key"), QStringLiteral("alt")});
    Sleep(500);
    Save(Screenshot(), QStringLiteral("precision-alt-on-the-disabled-window"));
    FocusWindow(progress);
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    Expect(ConfirmMessage() && WaitForNoWindow(QStringLiteral("^Precision Log$"), 5000),
           QStringLiteral("the run is cancelled"));
    emu.Click(kKeyAc);
    Sleep(500);

    // The first Alt afterwards.
    RunPeer({QStringLiteral("command"), QStringLiteral("32799")}, true);
    emu.Focus();
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("alt")});
    Sleep(400);
    const int lit = Differing(MenuBarStrip(emu), plain);
    Save(Screenshot(), QStringLiteral("precision-first-alt-after-the-run"));
    Xdo({QStringLiteral("key"), QStringLiteral("5")});
    Sleep(500);
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    Sleep(200);
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    Sleep(300);
    const KeylogRead read = KeylogBeforeMarker(emu, kKeyAc);
    Expect(lit > 20, QStringLiteral("after a precision run with Alt pressed on the disabled window, the first Alt "
                                    "highlights a title (%1 pixels of the menu bar changed)")
                         .arg(lit));
    Expect(read.read && read.keys.isEmpty(),
           QStringLiteral("... and the 5 typed then is the menu bar's: the key log shows \"\" before the marker "
                          "(copied \"%1\")")
               .arg(read.text));
}

void MenuModeScenario() {
    ListeningTool tool;
    if (!tool.Start()) {
        Expect(false, QStringLiteral("the tool listens"));
        return;
    }
    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;

    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32818")}), QStringLiteral("answer: 0")),
           QStringLiteral("save mode on"));
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32781")}), QStringLiteral("answer: 0")),
           QStringLiteral("the key log opens"));
    QString keylog;
    for (int i = 0; i < 50 && keylog.isEmpty(); ++i) {
        keylog = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^KeyLog$")})
                     .section(QLatin1Char('\n'), 0, 0);
        if (keylog.isEmpty())
            Sleep(100);
    }
    Expect(!keylog.isEmpty(), QStringLiteral("... and shows"));
    emu.Focus();
    Sleep(300);
    const QImage plain = MenuBarStrip(emu);

    std::vector<Gesture> table = {
        // Alt alone starts the mode: the Window title is highlighted, I and
        // the digit are the menu bar's.
        {"Alt", {"alt"}, true, false, "5", ""},
        {"Alt, Escape", {"alt", "Escape"}, false, true, "5", "[5]"},
        // Escape closes the menu its letter opened; the mode holds with
        // Tools highlighted until the next Escape.
        {"Alt+T, Escape", {"alt+t", "Escape"}, true, false, "5", ""},
        {"Alt+T, Escape, Escape", {"alt+t", "Escape", "Escape"}, false, true, "5", "[5]"},
        // A menu's letter given while the menu bar holds the keyboard.
        {"Alt+T, Escape, Alt+T, Escape, Escape", {"alt+t", "Escape", "alt+t", "Escape", "Escape"}, false, true, "5",
         "[5]"},
        {"Alt, Alt+W, Escape, Escape, Escape", {"alt", "alt+w", "Escape", "Escape", "Escape"}, false, true, "5", "[5]"},
        // A click outside the menus ends the mode; the key clicked is pressed.
        {"Alt, a click on the face key 2", {"alt", "face:2"}, false, true, "5", "[2][5]"},
        // A key the menu bar does not use goes to no one.
        {"Alt, 1", {"alt", "1"}, true, false, nullptr, ""},
        // Nor one an open menu does not use, opened by its letter or by the
        // mouse.
        {"Alt+T, 5", {"alt+t", "5"}, true, false, nullptr, ""},
        {"Tools clicked open, 6", {"menu:Tools", "6"}, true, false, nullptr, ""},
        // A command chosen (Tools > Capture Screen by its letter) ends it.
        {"Alt+T, C", {"alt+t", "c"}, false, true, "5", "[5]"},
        // Alt again ends it.
        {"Alt, Alt", {"alt", "alt"}, false, true, "5", "[5]"},
        // A key pressed with Alt held (left or right) is the menu bar's or
        // the window manager's: it presses no calculator key, and without a
        // menu's letter starts no mode.
        {"Alt+1", {"alt+1"}, false, true, "5", "[5]"},
        {"Alt+3", {"alt+3"}, false, true, "5", "[5]"},
        {"Alt+plus", {"alt+plus"}, false, true, "5", "[5]"},
        {"right Alt+1", {"Alt_R+1"}, false, true, "5", "[5]"},
        // AltGr (ISO_Level3_Shift) is no Alt: the key typed with it is.
        {"AltGr+1", {"ISO_Level3_Shift+1"}, false, true, "5", "[1][5]"},
        {"1", {"1"}, false, true, "5", "[1][5]"},
    };
    // A click on the title bar, which only a window manager draws, ends it
    // too: the click goes to the window manager, which hands the window the
    // keyboard.
    if (WithWindowManager())
        table.push_back({"Alt, a click on the title bar", {"alt", "title"}, false, true, "5", "[5]"});
    // A click with Alt held is a click. (A window manager takes Alt and a
    // click for itself: it moves the window.)
    if (!WithWindowManager())
        table.push_back({"Alt held, a click on the face key 2", {"keydown alt", "face:2", "keyup alt"}, false, true,
                         "5", "[2][5]"});

    int row = 0;
    for (const Gesture& g : table) {
        ++row;
        const QString name = QString::fromLatin1(g.name);
        RunPeer({QStringLiteral("command"), QStringLiteral("32799")}, true);
        emu.Focus();
        Sleep(300);
        for (const char* step : g.steps)
            Step(emu, QString::fromLatin1(step));
        const QImage strip = MenuBarStrip(emu);
        Save(Screenshot(), QStringLiteral("%1-gesture").arg(row, 2, 10, QLatin1Char('0')));
        const int before = Captures(tool);
        Xdo({QStringLiteral("key"), QStringLiteral("i")});
        Sleep(1500);
        const int captured = Captures(tool) - before;
        if (g.digit) {
            Xdo({QStringLiteral("key"), QString::fromLatin1(g.digit)});
            Sleep(500);
        }
        // Out of the mode and any open menu, and the keyboard away and back.
        Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        Sleep(200);
        Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
        Sleep(200);
        if (!keylog.isEmpty())
            Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), keylog});
        Sleep(300);
        emu.Focus();
        Sleep(300);
        const KeylogRead read = KeylogBeforeMarker(emu, kKeyAc);
        const int lit = Differing(strip, plain);

        Expect(g.highlighted == (lit > 20),
               QStringLiteral("%1: %2 (%3 pixels of the menu bar changed)")
                   .arg(name, g.highlighted ? QStringLiteral("a title is highlighted")
                                            : QStringLiteral("no title is highlighted"))
                   .arg(lit));
        Expect(g.captures == (captured > 0), QStringLiteral("%1, I: %2 (%3 captures)")
                                                 .arg(name, g.captures ? QStringLiteral("captures")
                                                                       : QStringLiteral("captures nothing"))
                                                 .arg(captured));
        Expect(read.read && read.keys == QLatin1String(g.logged),
               QStringLiteral("%1%2: the key log shows \"%3\" before the marker (copied \"%4\")")
                   .arg(name, g.digit ? QStringLiteral(", I, ") + QLatin1String(g.digit) : QString())
                   .arg(QLatin1String(g.logged), read.text));
    }
    Expect(Differing(MenuBarStrip(emu), plain) <= 20, QStringLiteral("the menu bar looks as at the start"));

    RunPeer({QStringLiteral("command"), QStringLiteral("32818")});
    AltAfterAPrecisionRun(emu, plain);
    RunPeer({QStringLiteral("command"), QStringLiteral("32781")});
    emu.Focus();
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("menumode", MenuModeScenario);

}  // namespace
}  // namespace e2e
