// The local link from a shell: the command-line peer finds the running
// program's main window, presses keys in it, locks and unlocks its screen
// with the command no menu offers, asks for the display-off state and is
// refused a command outside the window's message map; standing in for the
// evaluation tool, it receives the power-off packet when the calculator
// switches itself off.
#include <QProcess>

#include "E2eSupport.h"

namespace e2e {
namespace {

void LinkScenario() {
    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    Lcd lcd;
    ExpectBootScreen(emu);

    // 1. The main window is published with its class and title.
    const PeerRun list = RunPeer({QStringLiteral("list")});
    Expect(list.status == 0 && list.out.endsWith(QLatin1String("\tT6EmuMain\tqn-Tessaron Emulator")),
           QStringLiteral("the main window is listed: \"%1\"").arg(list.out));

    // 2. Keys from outside: 11 is "1", 12 is "2".
    Expect(Answered(RunPeer({QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("1")}), QStringLiteral("answer: 1")),
           QStringLiteral("key 1 1 is answered 1"));
    ExpectEntry(emu, QStringLiteral("1"), QStringLiteral("tessaron-link key 1 1: entry \"%1\""));
    Expect(Answered(RunPeer({QStringLiteral("key"), QStringLiteral("--packet"), QStringLiteral("1"), QStringLiteral("2")}),
                    QStringLiteral("answer: 5")),
           QStringLiteral("a key packet 12 is answered 5"));
    ExpectEntry(emu, QStringLiteral("12"), QStringLiteral("tessaron-link key --packet 1 2: entry \"%1\""));
    Save(emu.ReadLcd().shot, QStringLiteral("01-keys-from-outside"));

    // 3. The screen lock: the LCD stays as it is while keys go on.
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32839")}), QStringLiteral("answer: 0")),
           QStringLiteral("the lock screen command is taken"));
    RunPeer({QStringLiteral("key"), QStringLiteral("1"), QStringLiteral("3")});
    Sleep(1500);
    lcd = emu.ReadLcd();
    Save(lcd.shot, QStringLiteral("02-locked-after-key-3"));
    Expect(lcd.Line(kRowEntry) == QLatin1String("12"),
           QStringLiteral("locked: the entry still shows \"%1\" after the key 3").arg(lcd.Line(kRowEntry)));

    // 4. The display-off state: the demo firmware is not busy.
    Expect(Answered(RunPeer({QStringLiteral("query")}), QStringLiteral("display off: 0")),
           QStringLiteral("query answers the display-off state 0"));

    // 5. Unlocked again, the next screen shows the key pressed while locked.
    Expect(Answered(RunPeer({QStringLiteral("command"), QStringLiteral("32839")}), QStringLiteral("answer: 0")),
           QStringLiteral("the lock screen command is taken again"));
    RunPeer({QStringLiteral("key"), QStringLiteral("2"), QStringLiteral("1")});
    ExpectEntry(emu, QStringLiteral("1234"), QStringLiteral("unlocked, key 21: entry \"%1\""));
    Save(emu.ReadLcd().shot, QStringLiteral("03-unlocked"));

    // 6. A command outside the message map (the dialog's Cancel) is refused
    // and the window stays.
    const PeerRun refused = RunPeer({QStringLiteral("command"), QStringLiteral("2")});
    Expect(refused.status == 1 && refused.out.contains(QLatin1String("refused")),
           QStringLiteral("command 2 is refused (status %1)").arg(refused.status));
    Sleep(300);
    Expect(program.state() == QProcess::Running, QStringLiteral("the program still runs"));

    // 7. The peer as the evaluation tool: SHIFT AC switches the calculator
    // off; once its notice is closed, the tool receives the power-off packet.
    ListeningTool tool;
    Expect(tool.Start({QStringLiteral("--count"), QStringLiteral("1")}), QStringLiteral("the tool listens"));
    RunPeer({QStringLiteral("key"), QStringLiteral("6"), QStringLiteral("1")});
    RunPeer({QStringLiteral("key"), QStringLiteral("3"), QStringLiteral("5")});
    const QString notice =
        Xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("^TessaronEmulator$")})
            .section(QLatin1Char('\n'), 0, 0);
    Expect(!notice.isEmpty(), QStringLiteral("the switched-off notice opens"));
    Sleep(500);
    Save(Screenshot(), QStringLiteral("04-switched-off-notice"));
    if (!notice.isEmpty()) {
        Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), notice});
        Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    }
    const bool toolDone = tool.WaitForEnd(10000);
    const QStringList heard = tool.Lines();
    Log(QStringLiteral("     the tool printed: %1").arg(heard.join(QStringLiteral(" | "))));
    Expect(toolDone && heard.contains(QLatin1String("copy-data 3 (1 byte): power off (type 0xFF)")),
           QStringLiteral("the tool receives the power-off packet"));

    // Exit from the Window menu: the window never had a click, so it gets
    // the keyboard focus first.
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), emu.id});
    Sleep(200);
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
    // The window took its endpoint along.
    const PeerRun after = RunPeer({QStringLiteral("list")});
    Expect(after.status == 0 && after.out.isEmpty(), QStringLiteral("nothing is listed after the exit"));
}

const RegisterScenario registered("link", LinkScenario);

}  // namespace
}  // namespace e2e
