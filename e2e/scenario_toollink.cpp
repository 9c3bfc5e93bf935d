// The tool link from a shell: tessaron-link listen stands in for the
// evaluation tool; tessaron-link command 32818 switches the key-log save
// mode (the title becomes " [Save Mode]"); keys clicked on the face arrive
// as key packets; the capture key I gives the six packets of the answer,
// the data block and the screen in order, but none after Alt has given the
// menu bar the keyboard; SHIFT AC switches the calculator
// off and the power-off packet follows its notice; ON in save mode warns and
// ends the mode. Every packet is checked as the tool printed it.
#include <QProcess>
#include <QRegularExpression>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The packets the tool printed, after its "listening" line.
QStringList PacketLines(ListeningTool& tool) {
    QStringList lines = tool.Lines();
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

bool WaitForPackets(ListeningTool& tool, int n) {
    return tool.WaitFor([n](const QStringList& lines) { return lines.size() >= n + 1; }, 15000);
}

// Checks the lines from `from` on against the expected starts (what the tool
// prints for a packet up to its checksum), one by one; each checksum must
// hold.
void ExpectPackets(const QStringList& lines, int from, const std::vector<const char*>& expected, const QString& what) {
    Expect(lines.size() == from + static_cast<int>(expected.size()),
           QStringLiteral("%1: %2 packets, %3 expected").arg(what).arg(lines.size() - from).arg(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const int at = from + static_cast<int>(i);
        const QString line = at < lines.size() ? lines[at] : QString();
        const bool powerOff = QString::fromUtf8(expected[i]).contains(QLatin1String("power off"));
        Expect(line.startsWith(QString::fromUtf8(expected[i])) &&
                   (powerOff || QRegularExpression(QStringLiteral(", checksum [0-9A-F]{2} ok$")).match(line).hasMatch()),
               QStringLiteral("%1, packet %2: \"%3\"").arg(what).arg(i + 1).arg(line));
    }
}

QString WindowName(const QString& id) {
    return Xdo({QStringLiteral("getwindowname"), id});
}

// (xdotool's output comes trimmed, the leading blank of the mode titles too.)
bool WaitForTitle(const Emulator& emu, const QString& title) {
    for (int i = 0; i < 100; ++i) {
        if (WindowName(emu.id) == title.trimmed())
            return true;
        Sleep(50);
    }
    return false;
}

// Closes the program's message box (title "TessaronEmulator") with Return.
bool CloseNotice(const QString& shot) {
    const QString notice =
        Xdo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"), QStringLiteral("^TessaronEmulator$")})
            .section(QLatin1Char('\n'), 0, 0);
    if (notice.isEmpty())
        return false;
    Sleep(500);
    Save(Screenshot(), shot);
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), notice});
    Xdo({QStringLiteral("key"), QStringLiteral("Return")});
    return true;
}

void ToolLinkScenario() {
    ListeningTool tool;
    if (!tool.Start()) {
        Expect(false, QStringLiteral("the tool listens"));
        return;
    }
    QProcess program;
    Emulator emu;
    if (!StartAtNormalSize(program, emu))
        return;

    // 1. Save mode from outside: the title names it.
    const PeerRun save = RunPeer({QStringLiteral("command"), QStringLiteral("32818")});
    Expect(save.status == 0 && save.out == QLatin1String("answer: 0"), QStringLiteral("command 32818 is taken"));
    Expect(WaitForTitle(emu, QStringLiteral(" [Save Mode]")),
           QStringLiteral("the title in save mode: \"%1\"").arg(WindowName(emu.id)));
    Save(Screenshot(), QStringLiteral("01-save-mode-title"));
    Expect(PacketLines(tool).isEmpty(), QStringLiteral("no packet before a key"));

    // 2. Keys on the face: 1 + 2 EXE, each reported when the firmware asks
    // for the next key.
    for (const FaceKey& k : {kKey1, kKeyPlus, kKey2, kKeyExe}) {
        emu.Click(k);
        Sleep(150);
    }
    ExpectEntry(emu, QStringLiteral("3"), QStringLiteral("1 + 2 EXE: entry \"%1\""));
    WaitForPackets(tool, 4);
    Sleep(300);
    ExpectPackets(PacketLines(tool), 0,
                  {"copy-data 3 (5 bytes): key (type 0x02), KI 1, KO 1",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 1, KO 4",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 1, KO 2",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 1, KO 7"},
                  QStringLiteral("keys 1 + 2 EXE"));
    Save(emu.ReadLcd().shot, QStringLiteral("02-result-3"));

    // 3. The capture key I: Cap.Ans, the answer, Cap.Other, the data block,
    // Cap.Screen, the screen.
    Xdo({QStringLiteral("key"), QStringLiteral("i")});
    WaitForPackets(tool, 10);
    Sleep(500);
    ExpectPackets(PacketLines(tool), 4,
                  {"copy-data 3 (5 bytes): key (type 0x02), KI 7, KO 8",
                   "copy-data 3 (38 bytes): answer (type 0x0A), part-1 length \"001E\" = 30, mode \"R\", text \" "
                    "3.0000000000000000000000E+000\"",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 6, KO 8",
                   "copy-data 3 (12 bytes): data block (type 0x0C), N \"0005\" = 5, 5 bytes: 31 2B 32 3D 33",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 8, KO 8",
                   "copy-data 3 (3513 bytes): screen (type 0x0D), n \"00DB0\" = 3504, format \"2\", 3504 bytes of "
                    "picture"},
                  QStringLiteral("capture key I"));

    // 3a. Alt alone gives the menu bar the keyboard: an I typed then is the
    // menu bar's and captures nothing; Escape gives the keyboard back.
    const int beforeAlt = static_cast<int>(PacketLines(tool).size());
    Xdo({QStringLiteral("key"), QStringLiteral("alt")});
    Sleep(300);
    Xdo({QStringLiteral("key"), QStringLiteral("i")});
    Sleep(1500);
    Save(Screenshot(), QStringLiteral("02b-alt-then-i"));
    Expect(static_cast<int>(PacketLines(tool).size()) == beforeAlt,
           QStringLiteral("Alt, then I: no capture (%1 packets)").arg(PacketLines(tool).size() - beforeAlt));
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    Sleep(300);

    // 4. SHIFT AC: OFF. SHIFT is reported, the notice opens; once it is
    // closed the power-off packet goes, then the report of AC.
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("200"), QStringLiteral("sa")});
    Expect(CloseNotice(QStringLiteral("03-switched-off-notice")), QStringLiteral("the switched-off notice opens"));
    WaitForPackets(tool, 13);
    Sleep(300);
    ExpectPackets(PacketLines(tool), 10,
                  {"copy-data 3 (5 bytes): key (type 0x02), KI 6, KO 1",
                   "copy-data 3 (1 byte): power off (type 0xFF)",
                   "copy-data 3 (5 bytes): key (type 0x02), KI 3, KO 5"},
                  QStringLiteral("SHIFT AC"));

    // 5. ON (the PC's F4) in save mode: the warning; the reset ends the
    // mode and the next screen brings the normal title back.
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), emu.id});
    Xdo({QStringLiteral("key"), QStringLiteral("F4")});
    Expect(CloseNotice(QStringLiteral("04-on-key-warning")), QStringLiteral("the ON key's warning opens"));
    Expect(WaitForTitle(emu, QStringLiteral("qn-Tessaron Emulator")),
           QStringLiteral("the normal title after ON: \"%1\"").arg(WindowName(emu.id)));
    Save(Screenshot(), QStringLiteral("05-after-on"));
    const int before = static_cast<int>(PacketLines(tool).size());
    emu.Click(kKey7);
    Sleep(1000);
    Expect(static_cast<int>(PacketLines(tool).size()) == before, QStringLiteral("no packet once the mode is off"));

    Log(QStringLiteral("     the tool printed:"));
    for (const QString& line : tool.Lines())
        Log(QStringLiteral("       ") + line);

    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), emu.id});
    Sleep(200);
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("toollink", ToolLinkScenario);

}  // namespace
}  // namespace e2e
