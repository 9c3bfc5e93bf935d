// The tool link in the main window, with the demo firmware and a peer
// standing in for the evaluation tool: save mode switched from outside (its
// title and check mark), keys reported as key packets, the capture key's six
// packets in order with the firmware's answer, data block and screen, the
// power-off packet, the ON key's warning and the reset that ends the mode;
// play mode's play-key and capture packets; nothing in neither mode; the
// control window's commands through the main window's message, and the
// menu's mode switches going through that window when there is one.
#include <QApplication>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "LinkWindowTestSupport.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "ToolPacketTestSupport.h"
#include "platform/AppMessages.h"

using linkwindowtest::ServeUntil;
using locallink::Frame;
using locallink::Link;
using tooltest::Sealed;
using tooltest::Text;

namespace {

// Face keys (bKI, bKO).
struct FaceKey {
    uint32_t ki, ko;
};
constexpr FaceKey k1{1, 1}, kPlus{1, 8}, k2{1, 2}, kExe{1, 64}, kShift{32, 1}, kAc{4, 16}, kOn{0, 0};

const QString kNormalTitle = QStringLiteral("qn-Tessaron Emulator");

// A control window that shows a mode of its own and records what it is told.
class FakeLogTool final : public LogToolWindow {
public:
    explicit FakeLogTool(std::vector<int>& told) : m_told(told) {}
    void GetSettings(LogToolSettings& out) override { out = shown; }
    void SetMode(int mode) override { m_told.push_back(mode); }
    LogToolSettings shown;

private:
    std::vector<int>& m_told;
};

}  // namespace

class TestToolLinkMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env.InitTestCase(); }
    void init() { m_env.Init(); }
    void cleanup() { m_env.Cleanup(); }
    void cleanupTestCase() { m_env.CleanupTestCase(); }

    void saveModeReportsKeysCapturesAndPowerOff();
    void playModeReportsPlayKeysAndCapturesOnly();
    void controlWindowCommandsReachTheToolLink();

private:
    // Presses and releases a key as the log player does.
    void Press(CTessaronEmulatorDlg& dlg, FaceKey key) {
        dlg.SendMessage(WM_APP_PLAYER_KEY_DOWN, key.ki, key.ko);
        dlg.SendMessage(WM_APP_PLAYER_KEY_UP);
    }
    void Command(uint32_t id) { QCOMPARE(m_env.FromOutside(Frame{locallink::kKindCommand, id, {}}).answer, 0); }
    // The tool packets received so far, from the given one on.
    std::vector<std::vector<uint8_t>> Packets(size_t from = 0) const {
        std::vector<std::vector<uint8_t>> out;
        const std::vector<Frame> frames = m_packets->Frames();
        for (size_t i = from; i < frames.size(); ++i) {
            if (frames[i].kind == locallink::kKindCopyData && frames[i].code == COPYDATA_TOOL_PACKET)
                out.push_back(frames[i].data);
        }
        return out;
    }
    bool WaitForPackets(size_t n) {
        return ServeUntil([&] { return Packets().size() >= n; }, 15000);
    }
    // The firmware asks for a key with its screen settled.
    void WaitForBoot(CTessaronEmulatorDlg& dlg) {
        QVERIFY(ServeUntil([&] { return dlg.windowTitle() == kNormalTitle; }, 10000));
        QTest::qWait(300);
    }
    // The evaluation tool: records every frame and answers 1.
    std::unique_ptr<linktest::Peer> Tool() {
        m_packets = std::make_unique<linktest::FrameLog>();
        linktest::FrameLog* log = m_packets.get();
        return std::make_unique<linktest::Peer>(m_env.PeerOptions(), "T6LinkPeer", "evaluation tool zidevuzururav",
                                                [log](Link&, const Frame& f) {
                                                    log->Add(f);
                                                    return 1;
                                                });
    }

    linkwindowtest::LinkWindowEnvironment m_env;
    std::unique_ptr<linktest::FrameLog> m_packets;
};

void TestToolLinkMainWindow::saveModeReportsKeysCapturesAndPowerOff() {
    const auto tool = Tool();
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    WaitForBoot(dlg);

    // Save mode from outside: the title and the check mark.
    Command(ID_SAVE_KEYLOG);
    QVERIFY(ServeUntil([&] { return dlg.windowTitle() == QLatin1String(" [Save Mode]"); }));
    platform::CommandUi save{ID_SAVE_KEYLOG}, play{ID_PLAY_KEYLOG};
    QVERIFY(dlg.GetDispatchTable().UpdateCommand(save) && save.checked);
    QVERIFY(dlg.GetDispatchTable().UpdateCommand(play) && !play.checked);
    QVERIFY(dlg.GetLink()->IsPublished());

    // 1 + 2 EXE: each key is reported when the firmware asks for the next.
    for (FaceKey k : {k1, kPlus, k2, kExe})
        Press(dlg, k);
    QVERIFY(WaitForPackets(4));
    QTest::qWait(200);
    std::vector<std::vector<uint8_t>> packets = Packets();
    QCOMPARE(packets.size(), size_t(4));
    const char* keys[] = {"11", "14", "12", "17"};
    for (size_t i = 0; i < 4; ++i)
        QCOMPARE(Text(packets[i]), Text(Sealed(0x02, keys[i])));

    // The capture key: the answer, the data block and the screen, each after
    // its key packet.
    dlg.SendMessage(WM_COMMAND, ID_ACCEL_CAPTURE_KEY);
    QVERIFY(WaitForPackets(10));
    QTest::qWait(300);
    packets = Packets(4);
    QCOMPARE(packets.size(), size_t(6));
    QCOMPARE(Text(packets[0]), Text(Sealed(0x02, "78")));
    QCOMPARE(Text(packets[1]), Text(Sealed(0x0A, "001ER 3.0000000000000000000000E+000")));
    QCOMPARE(Text(packets[2]), Text(Sealed(0x02, "68")));
    QCOMPARE(Text(packets[3]), Text(Sealed(0x0C, "00051+2=3")));
    QCOMPARE(Text(packets[4]), Text(Sealed(0x02, "88")));
    const std::vector<uint8_t>& screen = packets[5];
    QCOMPARE(screen.size(), toollink::kOwnSymbolPrefix + toollink::kScreenRowBytes + 9);
    QCOMPARE(std::string(screen.begin(), screen.begin() + 7), std::string("\x0D" "00DB02"));
    QCOMPARE(Text(screen), Text(Sealed(0x0D, std::string(screen.begin() + 1, screen.end() - 2))));
    // The status symbol D is on: the prefix holds its dots.
    const uint8_t* picture = screen.data() + 7;
    QVERIFY(std::any_of(picture, picture + toollink::kOwnSymbolPrefix, [](uint8_t b) { return b != 0; }));
    // Rows 1-63 are the LCD as shown.
    const uint8_t* pixels = dlg.GetPixelBuffer();
    int differing = 0;
    for (int row = 1; row < 64; ++row) {
        for (int x = 0; x < 192; ++x) {
            const size_t dot = size_t(row - 1) * 192 + size_t(x);
            const int value = (picture[toollink::kOwnSymbolPrefix + dot / 4] >> (6 - 2 * (dot % 4))) & 3;
            differing += value != pixels[row * T6Control::kPixelWidth + x] ? 1 : 0;
        }
    }
    QCOMPARE(differing, 0);

    // SHIFT AC switches the calculator off: its notice, then the power-off
    // packet, then the report of AC at the firmware's next key request.
    Press(dlg, kShift);
    Press(dlg, kAc);
    QVERIFY(WaitForPackets(13));
    QTest::qWait(200);
    packets = Packets(10);
    QCOMPARE(packets.size(), size_t(3));
    QCOMPARE(Text(packets[0]), Text(Sealed(0x02, "61")));
    QCOMPARE(Text(packets[1]), Text({0xFF}));
    QCOMPARE(Text(packets[2]), Text(Sealed(0x02, "35")));
    const auto boxes = m_env.Doubles().messageBox.Calls();
    QCOMPARE(boxes.size(), size_t(1));
    QCOMPARE(boxes[0].text, QStringLiteral("ＯＦＦされました！"));

    // ON in save mode: the warning, then the reset ends the mode; the title
    // follows at the next screen.
    Press(dlg, kOn);
    QVERIFY(ServeUntil([&] { return m_env.Doubles().messageBox.Calls().size() == 2; }));
    QCOMPARE(m_env.Doubles().messageBox.Calls()[1].text, QStringLiteral("注意！：ONキーが押されました！"));
    QVERIFY(ServeUntil([&] { return dlg.windowTitle() == kNormalTitle; }, 10000));
    QVERIFY(!dlg.IsSaveMode() && !dlg.IsPlayMode());

    // Neither mode: keys are not reported.
    const size_t before = Packets().size();
    Press(dlg, k1);
    Press(dlg, k2);
    QTest::qWait(1000);
    QCOMPARE(Packets().size(), before);
    dlg.DestroyWindow();
}

void TestToolLinkMainWindow::playModeReportsPlayKeysAndCapturesOnly() {
    const auto tool = Tool();
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    WaitForBoot(dlg);

    Command(ID_PLAY_KEYLOG);
    QVERIFY(ServeUntil([&] { return dlg.windowTitle() == QLatin1String(" [Play Mode]"); }));
    Press(dlg, k1);
    QVERIFY(WaitForPackets(1));
    dlg.SendMessage(WM_COMMAND, ID_ACCEL_CAPTURE_KEY);
    QVERIFY(WaitForPackets(2));
    QTest::qWait(500);
    const std::vector<std::vector<uint8_t>> packets = Packets();
    QCOMPARE(packets.size(), size_t(2));
    QCOMPARE(Text(packets[0]), Text(Sealed(0x06, "11")));
    QCOMPARE(packets[1][0], toollink::TOOLPKT_SCREEN);

    // Play mode again: off, the normal title.
    Command(ID_PLAY_KEYLOG);
    QVERIFY(ServeUntil([&] { return dlg.windowTitle() == kNormalTitle; }));
    platform::CommandUi play{ID_PLAY_KEYLOG};
    QVERIFY(dlg.GetDispatchTable().UpdateCommand(play) && !play.checked);
    dlg.DestroyWindow();
}

void TestToolLinkMainWindow::controlWindowCommandsReachTheToolLink() {
    const auto tool = Tool();
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    WaitForBoot(dlg);
    const auto command = [&](int code, const void* data) {
        return dlg.SendMessage(WM_APP_LOGTOOL_COMMAND, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(data));
    };

    // The mode from the control window: save mode with its key packets.
    const LogToolSettings save{2, 0, 0, 0};
    QCOMPARE(command(LOGTOOL_CMD_MODE, &save), LRESULT(0));
    QVERIFY(dlg.IsSaveMode() && !dlg.IsPlayMode());
    // The Grid switch changes nothing, whatever its data.
    QCOMPARE(command(LOGTOOL_CMD_GRID, reinterpret_cast<const void*>(1)), LRESULT(0));
    QVERIFY(dlg.IsSaveMode());

    // CAPTURE: the Cap.Screen key runs save mode's capture sequence.
    QCOMPARE(command(LOGTOOL_CMD_CAPTURE, nullptr), LRESULT(0));
    QVERIFY(WaitForPackets(6));
    QTest::qWait(300);
    const std::vector<std::vector<uint8_t>> packets = Packets();
    QCOMPARE(packets.size(), size_t(6));
    QCOMPARE(Text(packets[0]), Text(Sealed(0x02, "78")));
    QCOMPARE(packets[1][0], toollink::TOOLPKT_ANS);
    QCOMPARE(Text(packets[2]), Text(Sealed(0x02, "68")));
    QCOMPARE(packets[3][0], toollink::TOOLPKT_DATA);
    QCOMPARE(Text(packets[4]), Text(Sealed(0x02, "88")));
    QCOMPARE(packets[5][0], toollink::TOOLPKT_SCREEN);

    // Play mode with the key wait; a first bound below 500 switches it off.
    const LogToolSettings play{1, 1, 1500, 500};
    command(LOGTOOL_CMD_MODE, &play);
    QVERIFY(dlg.IsPlayMode() && !dlg.IsSaveMode());
    QVERIFY(dlg.GetKeyWait().IsEnabled());
    QCOMPARE(dlg.GetKeyWait().Lower(), 500);
    QCOMPARE(dlg.GetKeyWait().Upper(), 1500);
    const LogToolSettings off{0, 1, 100, 900};
    command(LOGTOOL_CMD_MODE, &off);
    QVERIFY(!dlg.IsPlayMode() && !dlg.IsSaveMode() && !dlg.GetKeyWait().IsEnabled());

    // With a control window the menu's switches tell the window, which
    // reports back; the check marks show the window's mode.
    std::vector<int> told;
    auto window = std::make_unique<FakeLogTool>(told);
    FakeLogTool* shown = window.get();
    dlg.SetLogTool(std::move(window));
    Command(ID_SAVE_KEYLOG);
    QVERIFY(ServeUntil([&] { return told.size() == 1; }));
    QCOMPARE(told, std::vector<int>{2});
    QVERIFY(!dlg.IsSaveMode());
    shown->shown.mode = 2;
    command(LOGTOOL_CMD_MODE, &shown->shown);
    QVERIFY(dlg.IsSaveMode());
    platform::CommandUi saveUi{ID_SAVE_KEYLOG}, playUi{ID_PLAY_KEYLOG};
    QVERIFY(dlg.GetDispatchTable().UpdateCommand(saveUi) && saveUi.checked);
    QVERIFY(dlg.GetDispatchTable().UpdateCommand(playUi) && !playUi.checked);
    // The same mode again: the window is told to show none.
    Command(ID_SAVE_KEYLOG);
    QVERIFY(ServeUntil([&] { return told.size() == 2; }));
    QCOMPARE(told.back(), 0);
    dlg.DestroyWindow();
}

QTEST_MAIN(TestToolLinkMainWindow)
#include "tst_toollink_mainwindow.moc"
