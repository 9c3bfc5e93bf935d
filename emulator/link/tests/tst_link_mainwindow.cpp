// The main window on the local link, with the demo firmware running: its
// published endpoint and title, command frames run as posted commands and
// only for the commands of the message map, copy-data and queries with their
// answers, a key from outside reaching the firmware, tool packets sent to a
// tool that answers with a key of its own (no deadlock), the power-off
// packet among them, and a precision check from outside refused while one is
// on its way or running, since the window would drop it.
//
// Peers are Link objects on threads of their own, in a runtime folder of the
// test's own.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>

#include "LinkWindowTestSupport.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "precision/PCHKDIALOG.h"

using linkwindowtest::ServeUntil;
using locallink::Frame;
using locallink::Link;
using locallink::SendResult;

class TestLinkMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_env.InitTestCase(); }
    void init() { m_env.Init(); }
    void cleanup() { m_env.Cleanup(); }
    void cleanupTestCase() { m_env.CleanupTestCase(); }

    void publishesTheWindowWithItsTitle();
    void commandsRunPostedAndOnlyFromTheMessageMap();
    void copyDataAndQueriesAreAnswered();
    void aKeyFromOutsideReachesTheFirmware();
    void toolPacketsReachTheToolWhichMayAnswerWithAKey();
    void aPrecisionCheckThatWouldBeDroppedIsRefused();

private:
    Link::Options PeerOptions() { return m_env.PeerOptions(); }
    SendResult FromOutside(const Frame& frame) { return m_env.FromOutside(frame); }

    linkwindowtest::LinkWindowEnvironment m_env;
};

void TestLinkMainWindow::publishesTheWindowWithItsTitle() {
    Link peer(PeerOptions());
    {
        CTessaronEmulatorDlg dlg;
        QVERIFY(peer.List().empty());
        QVERIFY(dlg.Create());
        QVERIFY(ServeUntil([&] { return !dlg.windowTitle().isEmpty(); }));
        std::vector<locallink::EndpointInfo> list = peer.List();
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].windowClass, std::string(kMainWindowClass));
        QCOMPARE(QString::fromStdString(list[0].title), dlg.windowTitle());
        QCOMPARE(list[0].name, dlg.GetLink()->EndpointName());

        dlg.setWindowTitle(QStringLiteral(" [Save Mode]"));
        QCOMPARE(peer.List().at(0).title, std::string(" [Save Mode]"));

        // A window that goes takes its endpoint along.
        dlg.DestroyWindow();
        QVERIFY(peer.List().empty());
        QVERIFY(!dlg.GetLink()->IsPublished());
    }
    QVERIFY(peer.List().empty());
}

void TestLinkMainWindow::commandsRunPostedAndOnlyFromTheMessageMap() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());

    // The screen lock, through the dispatch table, on and off again.
    QCOMPARE(FromOutside(Frame{locallink::kKindCommand, ID_LOCK_SCREEN, {}}).answer, 0);
    QVERIFY(ServeUntil([&] { return dlg.IsLockScreen(); }));
    QCOMPARE(FromOutside(Frame{locallink::kKindCommand, ID_LOCK_SCREEN, {}}).answer, 0);
    QVERIFY(ServeUntil([&] { return !dlg.IsLockScreen(); }));

    // Refused: no such command, a command the window handles but that is not
    // one of its map (Cancel would end it), a command frame with data.
    struct Refused {
        uint32_t id;
        std::vector<uint8_t> data;
    };
    for (const Refused& r : {Refused{12345, {}}, Refused{32797, {}}, Refused{CTessaronEmulatorDlg::ID_CANCEL, {}},
                             Refused{CTessaronEmulatorDlg::ID_OK, {}}, Refused{ID_LOCK_SCREEN, {1}}}) {
        const SendResult result = FromOutside(Frame{locallink::kKindCommand, r.id, r.data});
        QVERIFY(result.Answered());
        QCOMPARE(result.answer, locallink::kRefused);
    }
    QTest::qWait(50);
    QVERIFY(!dlg.IsDialogEnded());
    QVERIFY(!dlg.IsLockScreen());
    // A frame of an unknown kind is refused too.
    QCOMPARE(FromOutside(Frame{9, ID_LOCK_SCREEN, {}}).answer, locallink::kRefused);

    // The answer comes before the command runs: the about box, modal, opens
    // only after the sender has its answer.
    bool modalSeen = false;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalSeen = dlg.GetModalDialog() == modal;
            modal->close();
        }
    });
    closer.start(20);
    const SendResult about = FromOutside(Frame{locallink::kKindCommand, ID_APP_ABOUT, {}});
    QCOMPARE(about.answer, 0);
    QVERIFY(ServeUntil([&] { return modalSeen; }));
    QVERIFY(ServeUntil([&] { return dlg.GetModalDialog() == nullptr; }));
    closer.stop();
    dlg.DestroyWindow();
}

void TestLinkMainWindow::copyDataAndQueriesAreAnswered() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    struct Case {
        const char* what;
        Frame frame;
        int32_t answer;
    };
    const std::vector<Case> cases = {
        {"tool packet, no key", Frame{1, COPYDATA_TOOL_PACKET, {0x02, 'F', 'F', '9', '8'}}, 1},
        {"tool packet of two bytes", Frame{1, COPYDATA_TOOL_PACKET, {0x02, '1'}}, 0},
        {"tool packet, index 0", Frame{1, COPYDATA_TOOL_PACKET, {0x02, '0', '1'}}, 1},
        {"ping", Frame{1, COPYDATA_TOOL_PING, {}}, 1},
        {"key packet of four bytes", Frame{1, COPYDATA_KEY_PACKET, {0x02, '1', '1', 'F'}}, 4},
        {"key packet of another type", Frame{1, COPYDATA_KEY_PACKET, {0x06, '1', '1', 'F', 'E'}}, 5},
        {"another copy-data code", Frame{1, 99, {1, 2, 3}}, 0},
        {"the pixel buffer's address is not handed out", Frame{locallink::kKindQuery, 1, {}}, 0},
        {"an unknown query", Frame{locallink::kKindQuery, 7, {}}, 0},
    };
    for (const Case& c : cases) {
        const SendResult result = FromOutside(c.frame);
        QVERIFY2(result.Answered(), c.what);
        QVERIFY2(result.answer == c.answer, c.what);
    }
    // The display-off state as the window keeps it.
    const SendResult off = FromOutside(Frame{locallink::kKindQuery, locallink::kQueryDisplayOff, {}});
    QVERIFY(off.Answered());
    QCOMPARE(off.answer != 0, dlg.IsDisplayOff());
    dlg.DestroyWindow();
}

void TestLinkMainWindow::aKeyFromOutsideReachesTheFirmware() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    using Picture = std::array<uint8_t, T6Control::kPixelBufferSize>;
    auto picture = [&] {
        Picture p;
        const uint8_t* pixels = dlg.GetPixelBuffer();
        std::copy(pixels, pixels + p.size(), p.begin());
        return p;
    };
    // The boot screen, settled.
    QVERIFY(ServeUntil([&] {
        const Picture p = picture();
        return std::any_of(p.begin(), p.end(), [](uint8_t v) { return v != 0; });
    }));
    QTest::qWait(300);
    const Picture before = picture();
    QCOMPARE(FromOutside(Frame{1, COPYDATA_TOOL_PACKET, {0x02, '1', '1', 'F', 'E'}}).answer, 1);
    QVERIFY2(ServeUntil([&] { return picture() != before; }), "the key 11 changes the screen");
    const Picture afterFirst = picture();
    QTest::qWait(200);
    QCOMPARE(FromOutside(Frame{1, COPYDATA_KEY_PACKET, {0x02, '2', '1', '0', '0'}}).answer, 5);
    QVERIFY2(ServeUntil([&] { return picture() != afterFirst; }), "the key packet 21 changes it again");
    dlg.DestroyWindow();
}

void TestLinkMainWindow::toolPacketsReachTheToolWhichMayAnswerWithAKey() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());

    // No tool: the packet is dropped at once.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!dlg.SendToolPacket({0x02, '1', '1', 'F', 'E'}).has_value());
    QVERIFY(timer.elapsed() < 1000);

    // A tool that, before it answers a packet, presses a key in the emulator
    // and waits for that answer: the main window serves it while it waits.
    linktest::FrameLog packets;
    std::atomic<int32_t> keyAnswer{0};
    linktest::Peer tool(PeerOptions(), "T6LinkPeer", "evaluation tool zidevuzururav",
                        [&packets, &keyAnswer](Link& link, const Frame& f) {
                            packets.Add(f);
                            const SendResult r = link.SendToClass(kMainWindowClass, Frame{1, 8, {0x02, '8', '8', '0', '0'}});
                            keyAnswer.store(r.Answered() ? r.answer : -100);
                            return 1;
                        });
    const std::vector<uint8_t> key{0x02, '3', '5', '9', '8'};
    timer.restart();
    QCOMPARE(dlg.SendToolPacket(key), std::optional<int32_t>(1));
    QVERIFY(timer.elapsed() < 3000);
    QCOMPARE(keyAnswer.load(), 5);
    QCOMPARE(packets.Frames().size(), size_t(1));
    QVERIFY(packets.Frames()[0] == (Frame{locallink::kKindCopyData, COPYDATA_TOOL_PACKET, key}));

    // The calculator switching itself off: its notice, then the one-byte
    // power-off packet, posted to the window and sent on.
    dlg.SendMessage(WM_APP_CALC_OFF);
    QVERIFY(ServeUntil([&] { return packets.Frames().size() == 2; }));
    QVERIFY(packets.Frames()[1] == (Frame{locallink::kKindCopyData, COPYDATA_TOOL_PACKET, {0xFF}}));
    QCOMPARE(m_env.Doubles().messageBox.Calls().size(), size_t(1));
    dlg.DestroyWindow();
}

void TestLinkMainWindow::aPrecisionCheckThatWouldBeDroppedIsRefused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString test = dir.filePath(QStringLiteral("a.txt"));
    {
        QFile file(test);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1+1=\n");
    }
    platform::ScriptedFileDialog& files = m_env.Doubles().fileDialog;
    files.Clear();
    files.QueueAnswer(test);
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    const Frame precision{locallink::kKindCommand, ID_TOOLS_PRECISION_LOG, {}};

    // Two starts before the first has begun: the second would come while
    // the first runs.
    QCOMPARE(dlg.GetLink()->OnFrame(precision), 0);
    QCOMPARE(dlg.GetLink()->OnFrame(precision), locallink::kRefused);

    // The first runs (the demo firmware's main screen never answers its
    // line); meanwhile a further start is refused, an Exit is taken. Then
    // the run is cancelled.
    int32_t during = 1;
    int32_t exit = 1;
    bool checked = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        PCHKDIALOG* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<PCHKDIALOG*>(w)) progress = p;
        if (checked || !dlg.IsPrecisionCheckRunning() || !progress)
            return;
        checked = true;
        during = FromOutside(precision).answer;
        exit = FromOutside(Frame{locallink::kKindCommand, ID_WINDOW_EXIT, {}}).answer;
        QTest::qWait(100);
        progress->m_btnCancel->click();
    });
    poll.start(20);
    QVERIFY(ServeUntil([&] { return checked && !dlg.IsPrecisionCheckRunning(); }, 10000));
    poll.stop();
    QCOMPARE(during, locallink::kRefused);
    QCOMPARE(exit, 0);
    // The Exit ran; the refused starts never did.
    QVERIFY(dlg.IsDialogEnded());
    QTest::qWait(100);
    QCOMPARE(files.Calls(), 1);

    // With no run under way a start is taken again (its dialog is cancelled).
    QCOMPARE(FromOutside(precision).answer, 0);
    QVERIFY(ServeUntil([&] { return files.Calls() == 2; }));
    QVERIFY(!dlg.IsPrecisionCheckRunning());
    dlg.DestroyWindow();
}

QTEST_MAIN(TestLinkMainWindow)
#include "tst_link_mainwindow.moc"
