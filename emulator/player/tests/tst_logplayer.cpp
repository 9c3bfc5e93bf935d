// The log player's window: playback with a recording bridge standing in for
// the main window and key-done messages sent by the test (play, pause, step
// and stop; the 300 ms hold and the ready flag; the stop at an unknown token;
// a pseudo key that the face lacks stalls until Stop), the log number's
// arrows, hiding and showing, the close box, the layout; and, with the main
// window and the demo firmware, a log replayed into the calculator.
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

#include "binding/ModelLibrary.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
#include "platform/UiBridge.h"
#include "player/LogPlayerDialog.h"
#include "player/PlayerPictures.h"

using D = LogPlayerDialog;

// The main window's handle that the player posts to.
constexpr platform::WindowHandle kMain = 7;

class TestLogPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void playPressesEachKeyAfterItsHoldAndTheFirmwaresRequest();
    void playIsRefusedWhileAKeyIsHeldOrBeforeTheFirmwareAsks();
    void pauseResumeAndSingleSteps();
    void playbackStopsAtTheFirstUnknownToken();
    void aKeyTheFaceLacksStallsUntilStop();
    void theHoldEndsByItselfAfter300ms();
    void logButtonsStopAndLoad();
    void arrowsChangeTheNumberWithoutLoading();
    void hidingResetsAndShowingLoadsLogZero();
    void closeBoxHidesEnterAndEscapeDoNothing();
    void controlsMoveAndGrowWithTheWindow();
    void theMainWindowCentresItInsideTheWorkArea();
    void aLogReplaysIntoTheFirmware();

private:
    QString Logs() const { return m_dir->filePath(QStringLiteral("logs")); }
    void WriteLog(const QString& name, const QByteArray& bytes) const {
        QFile file(Logs() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A shown player over log 000 holding text.
    std::unique_ptr<D> Open(const QByteArray& text) {
        WriteLog(QStringLiteral("000-00.log"), text);
        auto dlg = std::make_unique<D>(nullptr, m_bridge, kMain);
        dlg->show();
        return dlg;
    }
    // What the player posted since the last call: "down KI,KO" and "up".
    QStringList Posts() {
        QStringList posts;
        for (const auto& r : m_bridge.Records()) {
            const platform::Message& m = r.message;
            if (r.target != kMain || r.sent)
                posts << QStringLiteral("unexpected");
            else if (m.msg == WM_APP_PLAYER_KEY_DOWN)
                posts << QStringLiteral("down %1,%2").arg(m.wParam).arg(m.lParam);
            else if (m.msg == WM_APP_PLAYER_KEY_UP)
                posts << QStringLiteral("up");
            else
                posts << QStringLiteral("other %1").arg(m.msg);
        }
        m_bridge.Clear();
        return posts;
    }
    // The hold runs out (the timer's message, as its timeout sends it).
    static void HoldEnds(D& dlg) {
        QVERIFY(dlg.IsKeyTimerActive());
        QCOMPARE(dlg.KeyTimerInterval(), 300);
        dlg.SendMessage(D::WM_TIMER, D::kKeyTimerId);
    }
    static void KeyDone(D& dlg) { dlg.SendMessage(WM_APP_PLAYER_KEY_DONE); }
    static void Command(D& dlg, uint32_t id) { dlg.SendMessage(WM_COMMAND, id); }
    static QString Text(D& dlg, uint32_t id) { return qobject_cast<QLabel*>(dlg.Control(id))->text(); }
    static QString Number(D& dlg) { return qobject_cast<QLineEdit*>(dlg.Control(D::IDC_LOG_NUMBER))->text(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    platform::RecordingServices m_doubles;
    platform::FastClock m_clock;
    std::unique_ptr<platform::ScopedServices> m_services;
    platform::RecordingBridge m_bridge;
    ModelLibrary m_model;
};

void TestLogPlayer::initTestCase() {
    QVERIFY2(m_model.Load(kModelLibraryFileName,
                          QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath().toStdString()),
             "the model library is built into bin/");
}

void TestLogPlayer::cleanupTestCase() {
    m_model.Unload();
}

void TestLogPlayer::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("logs")));
    platform::SettingsStore::SetFilePathOverride(m_dir->filePath(QStringLiteral("settings.ini")));
    m_doubles.programFolder.SetFolder(m_dir->path());
    platform::Services services = m_doubles.services();
    services.clock = &m_clock;
    m_services = std::make_unique<platform::ScopedServices>(services);
    m_bridge.Clear();
}

void TestLogPlayer::cleanup() {
    m_services.reset();
    platform::SettingsStore::SetFilePathOverride(QString());
    m_dir.reset();
}

void TestLogPlayer::playPressesEachKeyAfterItsHoldAndTheFirmwaresRequest() {
    auto dlg = Open("[1][+]\r\n[2][=]\r\n");
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 4"));
    QCOMPARE(dlg->PlayPausePicture(), player::IDB_PLAY);

    // Play (a real click) presses the first key and holds it.
    QTest::mouseClick(dlg->Control(D::IDC_PLAY_PAUSE), Qt::LeftButton);
    QCOMPARE(Posts(), QStringList{"down 1,1"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PLAYING));
    QCOMPARE(dlg->PlayPausePicture(), player::IDB_PAUSE);
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("1 / 4"));
    auto* bar = qobject_cast<QProgressBar*>(dlg->Control(D::IDC_PROGRESS));
    QCOMPARE(bar->maximum(), 4);
    QCOMPARE(bar->value(), 1);

    // The firmware asks first, the hold ends later: the release and the next
    // press come together.
    KeyDone(*dlg);
    QVERIFY(Posts().isEmpty());
    HoldEnds(*dlg);
    QCOMPARE(Posts(), (QStringList{"up", "down 1,8"}));

    // The hold ends first, the firmware asks later: the press waits for it.
    HoldEnds(*dlg);
    QCOMPARE(Posts(), QStringList{"up"});
    KeyDone(*dlg);
    QCOMPARE(Posts(), QStringList{"down 1,2"});

    HoldEnds(*dlg);
    KeyDone(*dlg);
    QCOMPARE(Posts(), (QStringList{"up", "down 1,64"}));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("4 / 4"));

    // After the last key playback stops and rewinds.
    HoldEnds(*dlg);
    KeyDone(*dlg);
    QCOMPARE(Posts(), QStringList{"up"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(dlg->PlayPausePicture(), player::IDB_PLAY);
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 4"));
    QCOMPARE(bar->value(), 0);
}

void TestLogPlayer::playIsRefusedWhileAKeyIsHeldOrBeforeTheFirmwareAsks() {
    auto dlg = Open("[AC][5]\n");
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 4,16"});
    Command(*dlg, D::IDC_STOP);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 2"));

    // The key is still held: Play does nothing.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QVERIFY(Posts().isEmpty());
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    // Its timer still releases it, and nothing follows (stopped).
    HoldEnds(*dlg);
    QCOMPARE(Posts(), QStringList{"up"});
    // Released, but the firmware has not asked yet: still nothing.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    Command(*dlg, D::IDC_NEXT_KEY);
    QVERIFY(Posts().isEmpty());
    QVERIFY(!dlg->Player().IsReady());
    // Once it asks, Play starts again from the first token.
    KeyDone(*dlg);
    QVERIFY(Posts().isEmpty());
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 4,16"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PLAYING));
}

void TestLogPlayer::pauseResumeAndSingleSteps() {
    auto dlg = Open("[1][2][3][4]\n");
    // Next Key from stopped: one press, paused.
    Command(*dlg, D::IDC_NEXT_KEY);
    QCOMPARE(Posts(), QStringList{"down 1,1"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    QCOMPARE(dlg->PlayPausePicture(), player::IDB_PLAY);
    // Paused: the hold and the firmware's request press nothing more.
    HoldEnds(*dlg);
    KeyDone(*dlg);
    QCOMPARE(Posts(), QStringList{"up"});
    // Next Key again: the second key, still paused.
    Command(*dlg, D::IDC_NEXT_KEY);
    QCOMPARE(Posts(), QStringList{"down 1,2"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    // Play while that key is held: stays paused.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QVERIFY(Posts().isEmpty());
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    HoldEnds(*dlg);
    KeyDone(*dlg);
    Posts();
    // Play from paused: the third key, playing.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 1,4"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PLAYING));
    QCOMPARE(dlg->PlayPausePicture(), player::IDB_PAUSE);
    // Pause, and Next Key while playing, only pause.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QVERIFY(Posts().isEmpty());  // held
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    HoldEnds(*dlg);
    KeyDone(*dlg);
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), (QStringList{"up", "down 2,1"}));
    Command(*dlg, D::IDC_NEXT_KEY);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PAUSED));
    // Paused at the end: a step finds no key and stops.
    HoldEnds(*dlg);
    KeyDone(*dlg);
    Command(*dlg, D::IDC_NEXT_KEY);
    QCOMPARE(Posts(), QStringList{"up"});
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 4"));
}

void TestLogPlayer::playbackStopsAtTheFirstUnknownToken() {
    auto dlg = Open("[1] [2][3]\n");
    Command(*dlg, D::IDC_PLAY_PAUSE);
    HoldEnds(*dlg);
    KeyDone(*dlg);
    QCOMPARE(Posts(), (QStringList{"down 1,1", "up"}));
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 3"));

    // From stopped, Play on an unknown first token moves past it and stays
    // stopped; the next Play goes on from there.
    dlg = Open("[one][2]\n");
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QVERIFY(Posts().isEmpty());
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("1 / 2"));
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 1,2"});
}

void TestLogPlayer::aKeyTheFaceLacksStallsUntilStop() {
    // [Reboot] names no key of the face: the main window presses nothing, the
    // firmware takes nothing and never asks again on its account.
    auto dlg = Open("[Reboot][1]\n");
    Command(*dlg, D::IDC_PLAY_PAUSE);
    HoldEnds(*dlg);
    QCOMPARE(Posts(), (QStringList{"down 16,128", "up"}));
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PLAYING));
    QTest::qWait(50);
    QVERIFY(Posts().isEmpty());
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("1 / 2"));
    Command(*dlg, D::IDC_STOP);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    // Still waiting for the firmware: Play stays refused until a key-done.
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QVERIFY(Posts().isEmpty());
}

void TestLogPlayer::theHoldEndsByItselfAfter300ms() {
    auto dlg = Open("[1][2]\n");
    KeyDone(*dlg);  // ready already; a spare key-done changes nothing
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 1,1"});
    QTest::qWait(150);
    QVERIFY(Posts().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg->IsKeyTimerActive(), 3000);
    QCOMPARE(Posts(), QStringList{"up"});
    KeyDone(*dlg);
    QCOMPARE(Posts(), QStringList{"down 1,2"});
}

void TestLogPlayer::logButtonsStopAndLoad() {
    WriteLog(QStringLiteral("001-00.log"), "[9]\n");
    auto dlg = Open("[1][2]\n");
    Command(*dlg, D::IDC_NEXT_KEY);
    Posts();
    // Next Log while paused: stopped, log 001 loaded.
    QTest::mouseClick(dlg->Control(D::IDC_NEXT_LOG), Qt::LeftButton);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 001"));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 1"));
    QTest::mouseClick(dlg->Control(D::IDC_PREVIOUS_LOG), Qt::LeftButton);
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    QTest::mouseClick(dlg->Control(D::IDC_PREVIOUS_LOG), Qt::LeftButton);
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 999 : No data"));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 0"));

    // Load reads the number box; typing keeps to three digits.
    auto* edit = qobject_cast<QLineEdit*>(dlg->Control(D::IDC_LOG_NUMBER));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("0x0-12"));
    QCOMPARE(edit->text(), QStringLiteral("001"));
    QTest::mouseClick(dlg->Control(D::IDC_LOAD), Qt::LeftButton);
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 001"));
}

void TestLogPlayer::arrowsChangeTheNumberWithoutLoading() {
    auto dlg = Open("[1]\n");
    QCOMPARE(Number(*dlg), QStringLiteral("0"));
    auto* left = dlg->findChild<QToolButton*>(QStringLiteral("logSpinLeft"));
    auto* right = dlg->findChild<QToolButton*>(QStringLiteral("logSpinRight"));
    QVERIFY(left && right);
    QTest::mouseClick(left, Qt::LeftButton);
    QCOMPARE(Number(*dlg), QStringLiteral("999"));
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(Number(*dlg), QStringLiteral("0"));
    QTest::mouseClick(right, Qt::LeftButton);
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(Number(*dlg), QStringLiteral("2"));
    // The arrow keys on the arrows: Right and Up raise, Left and Down lower.
    QWidget* spin = dlg->Control(D::IDC_LOG_SPIN);
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_Up, "3"}, {Qt::Key_Right, "4"}, {Qt::Key_Down, "3"}, {Qt::Key_Left, "2"}};
    for (const auto& [key, shown] : keys) {
        QTest::keyClick(spin, key);
        QCOMPARE(Number(*dlg), QString::fromLatin1(shown));
    }
    // Nothing was loaded on the way.
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    QCOMPARE(dlg->Player().LogNumber(), 0);
}

void TestLogPlayer::hidingResetsAndShowingLoadsLogZero() {
    WriteLog(QStringLiteral("001-00.log"), "[9]\n");
    auto dlg = Open("[1][2]\n");
    Command(*dlg, D::IDC_NEXT_LOG);
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 4,4"});
    static_cast<QLineEdit*>(dlg->Control(D::IDC_LOG_NUMBER))->setText(QStringLiteral("12"));

    // Hidden with a key held: the key is let go, everything is reset.
    dlg->hide();
    QCOMPARE(Posts(), QStringList{"up"});
    QVERIFY(!dlg->IsKeyTimerActive());
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_STOPPED));
    QCOMPARE(dlg->Player().LogNumber(), -1);
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QString());
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 0"));
    QCOMPARE(Number(*dlg), QStringLiteral("0"));
    // A key-done while hidden only marks the firmware ready.
    KeyDone(*dlg);
    QVERIFY(Posts().isEmpty());

    // Shown again: log 000 from its start, ready to play.
    dlg->show();
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    QCOMPARE(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("0 / 2"));
    Command(*dlg, D::IDC_PLAY_PAUSE);
    QCOMPARE(Posts(), QStringList{"down 1,1"});
}

void TestLogPlayer::closeBoxHidesEnterAndEscapeDoNothing() {
    auto dlg = Open("[1]\n");
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QTest::keyClick(dlg->Control(D::IDC_LOG_NUMBER), Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    dlg->SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX);
    QVERIFY(dlg->isVisible());

    QVERIFY(!dlg->close());
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->Player().LogNumber(), -1);
}

void TestLogPlayer::controlsMoveAndGrowWithTheWindow() {
    auto dlg = Open("[1]\n");
    const QSize initial = dlg->size();
    QCOMPARE(dlg->minimumSize(), initial);
    QCOMPARE(dlg->maximumSize(), initial * 3);
    auto place = [&](uint32_t id) { return dlg->Control(id)->geometry(); };
    const QRect play = place(D::IDC_PLAY_PAUSE), edit = place(D::IDC_LOG_NUMBER), title = place(D::IDC_TITLE),
                bar = place(D::IDC_PROGRESS), text = place(D::IDC_PROGRESS_TEXT);
    // The controls sit inside the window, the buttons in a row below the bar.
    QVERIFY(QRect(QPoint(0, 0), initial).contains(play));
    QVERIFY(play.top() > text.bottom() && text.top() > bar.bottom() && bar.top() > title.bottom());

    dlg->resize(initial + QSize(100, 60));
    QCOMPARE(place(D::IDC_PLAY_PAUSE), play.translated(50, 60));
    QCOMPARE(place(D::IDC_LOG_NUMBER), edit.translated(50, 0));
    QCOMPARE(place(D::IDC_TITLE), title);
    QCOMPARE(place(D::IDC_PROGRESS), bar.adjusted(0, 0, 100, 60));
    QCOMPARE(place(D::IDC_PROGRESS_TEXT), text.translated(0, 60));
    for (uint32_t id : {D::IDC_PREVIOUS_LOG, D::IDC_STOP, D::IDC_PLAY_PAUSE, D::IDC_NEXT_KEY, D::IDC_NEXT_LOG}) {
        auto* button = qobject_cast<QToolButton*>(dlg->Control(id));
        QVERIFY(button && !button->icon().isNull());
    }
    QCOMPARE(dlg->Control(D::IDC_PLAY_PAUSE)->toolTip(), QStringLiteral("Play"));
    QCOMPARE(dlg->Control(D::IDC_NEXT_LOG)->toolTip(), QStringLiteral("Next Log"));
}

void TestLogPlayer::theMainWindowCentresItInsideTheWorkArea() {
    // The main window opens at the Normal size at the work area's left edge,
    // narrower than the player: centred on it, the player would stick out.
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    QWidget* dlg = main.GetLogPlayerWindow();
    QVERIFY(dlg && !dlg->isVisible());
    const QRect work = m_doubles.screens.Screens().front().workArea;
    const QRect outer = main.geometry(), inner = dlg->geometry();
    QVERIFY2(outer.width() < inner.width(), qPrintable(QStringLiteral("main %1 wide").arg(outer.width())));
    QCOMPARE(inner.left(), work.left());
    QVERIFY(qAbs(inner.center().y() - outer.center().y()) <= 1);
    QVERIFY(work.contains(inner));
    main.DestroyWindow();
}

void TestLogPlayer::aLogReplaysIntoTheFirmware() {
    // The main window with the demo firmware: its logs folder gives it the
    // player, whose presses reach the key queue and whose key-done messages
    // come from the firmware's key requests.
    WriteLog(QStringLiteral("000-00.log"), "[1][2][3]\n");
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    auto* dlg = qobject_cast<LogPlayerDialog*>(main.GetLogPlayerWindow());
    QVERIFY(dlg);
    main.SendMessage(WM_COMMAND, ID_TOOLS_LOG_PLAYER);
    QVERIFY(dlg->isVisible());
    QCOMPARE(Text(*dlg, D::IDC_TITLE), QStringLiteral("Log# 000"));
    dlg->SendMessage(WM_COMMAND, D::IDC_PLAY_PAUSE);
    QCOMPARE(dlg->Player().State(), int(player::PLAYER_PLAYING));
    // Each further key waits for the firmware to take the one before.
    QTRY_COMPARE_WITH_TIMEOUT(Text(*dlg, D::IDC_PROGRESS_TEXT), QStringLiteral("3 / 3"), 15000);
    // After the last key the firmware asks again and playback ends.
    QTRY_COMPARE_WITH_TIMEOUT(dlg->Player().State(), int(player::PLAYER_STOPPED), 15000);
    QCOMPARE(main.GetKeyCount(), 0);
    QVERIFY(!dlg->IsKeyTimerActive());
    main.DestroyWindow();
}

QTEST_MAIN(TestLogPlayer)
#include "tst_logplayer.moc"
