// The tool link's control window: Play and Save excluding each other and
// the reports they give, the settings it reads from its controls (Play wins,
// the bounds' leading digits, the bounds kept while the key wait is off),
// SetMode reporting once, the key-wait box and a bound edit losing the
// focus, Grid and CAPTURE, the sorted lists with the stored values selected
// or shown, a list choice reporting the port and speed (never an empty
// port), placement at the stored position with nothing saved while placing,
// later moves and destruction saving it (nothing saved by a window never
// created), no report to an owner that is going; then the commands at the
// real main window's handler (modes, key wait, port, position, the title
// and the menu's check marks) and the main window destroyed with the
// control window still open.
//
// The window on its own reports to a recording bridge standing in for the
// main window; the settings go to a temporary file. The screens are the
// recording doubles' one 1920 x 1080 screen with a work area of 1920 x 1040.
#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

#include "display/DisplayManager.h"
#include "settings/ProfileSettings.h"
#include "calculator/T6Control.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "WindowTestSupport.h"
#include "devtools/logtool/LogtoolDialog.h"
#include "platform/AppMessages.h"

namespace {

constexpr platform::WindowHandle kOwner = 7;

// One WM_APP_LOGTOOL_COMMAND as the owner saw it during the send.
struct Reported {
    int command = 0;
    LogToolSettings settings;  // LOGTOOL_CMD_MODE
    SerialPortSettings port;   // LOGTOOL_CMD_PORT
    LPARAM value = 0;          // the other commands
};

SerialPortSettings Port(const QString& name, int speed) {
    SerialPortSettings p;
    p.m_strPortName = name;
    p.m_nSpeed = speed;
    return p;
}

LogToolSettings Mode(int mode) {
    LogToolSettings s;
    s.mode = mode;
    return s;
}

template <typename T>
T* Control(QWidget* window, const char* name) {
    T* c = window->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QStringList Items(QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// A click on a button's box or text (a check box wider than its text takes
// no click at its middle).
void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// A choice from the list with the arrow keys, one item at a time, as a user
// makes it.
void Choose(QComboBox* combo, const QString& text) {
    const int target = combo->findText(text);
    QVERIFY(target >= 0);
    for (int guard = 0; combo->currentIndex() != target && guard < 10; ++guard)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), target);
}

}  // namespace

class TestLogtool : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The window on its own.
    void playAndSaveExcludeEachOther_data();
    void playAndSaveExcludeEachOther();
    void settingsFromTheControls_data();
    void settingsFromTheControls();
    void setModeTicksAndReportsOnce_data();
    void setModeTicksAndReportsOnce();
    void keyWaitBoxAndLeavingABoundEditReport();
    void gridAndCaptureReport();
    void listsAreSortedWithTheStoredValues_data();
    void listsAreSortedWithTheStoredValues();
    void aListChoiceReportsPortAndSpeed_data();
    void aListChoiceReportsPortAndSpeed();
    void placedAtTheStoredPositionSavingNothing();
    void aPositionOffTheScreenIsMovedIn();
    void laterMovesAndDestructionSaveThePosition();
    void aWindowNeverCreatedSavesNothing();
    void nothingReachesAnOwnerThatIsGoing();

    // With the main window.
    void commandsReachTheMainWindow();

private:
    std::unique_ptr<LogtoolDialog> NewWindow(const SerialPortSettings& port = {},
                                             const LogToolSettings& settings = {});
    void ShowAndActivate(QWidget* w);
    // The reports so far, then forgets them.
    std::vector<Reported> Take() { return std::exchange(m_reports, {}); }
    std::vector<int> Modes(const std::vector<Reported>& reports) {
        std::vector<int> out;
        for (const Reported& r : reports) {
            if (r.command == LOGTOOL_CMD_MODE)
                out.push_back(r.settings.mode);
        }
        return out;
    }

    WindowTestEnvironment m_env;
    platform::RecordingBridge m_bridge;
    std::vector<Reported> m_reports;
    std::unique_ptr<QWidget> m_owner;
};

void TestLogtool::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestLogtool::init() {
    QVERIFY(m_env.Begin());
    RefreshMonitorList();
    m_bridge.Clear();
    m_reports.clear();
    // The payloads live only during the send: copy them there.
    m_bridge.SetResponder([this](platform::WindowHandle target, const platform::Message& m) -> LRESULT {
        if (target != kOwner || m.msg != WM_APP_LOGTOOL_COMMAND)
            return 0;
        Reported r;
        r.command = static_cast<int>(m.wParam);
        if (r.command == LOGTOOL_CMD_MODE)
            r.settings = *reinterpret_cast<const LogToolSettings*>(m.lParam);
        else if (r.command == LOGTOOL_CMD_PORT)
            r.port = *reinterpret_cast<const SerialPortSettings*>(m.lParam);
        else
            r.value = m.lParam;
        m_reports.push_back(r);
        return 0;
    });
    m_owner = std::make_unique<QWidget>();
    m_owner->setGeometry(100, 50, 277, 560);
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
}

void TestLogtool::cleanup() {
    m_owner.reset();
    m_bridge.SetResponder({});
    m_env.End();
}

void TestLogtool::cleanupTestCase() {
    m_env.UnloadModel();
}

std::unique_ptr<LogtoolDialog> TestLogtool::NewWindow(const SerialPortSettings& port,
                                                      const LogToolSettings& settings) {
    auto w = std::make_unique<LogtoolDialog>(m_owner.get(), &m_bridge, kOwner, port, settings);
    w->Create();
    return w;
}

void TestLogtool::ShowAndActivate(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QTRY_COMPARE(QApplication::activeWindow(), w);
}

// ---------------------------------------------------------------------------
// The window on its own

void TestLogtool::playAndSaveExcludeEachOther_data() {
    QTest::addColumn<int>("startMode");
    QTest::addColumn<QString>("clicks");  // P Play, S Save
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QList<int>>("modes");

    QTest::newRow("Play") << 0 << "P" << true << false << QList<int>{1};
    QTest::newRow("Save while Play is ticked") << 0 << "PS" << false << true << QList<int>{1, 2};
    QTest::newRow("Play while Save is ticked") << 0 << "SP" << true << false << QList<int>{2, 1};
    QTest::newRow("the ticked box again") << 0 << "SS" << false << false << QList<int>{2, 0};
    QTest::newRow("ticked at start, clicked") << 1 << "P" << false << false << QList<int>{0};
    QTest::newRow("Save ticked at start, Play") << 2 << "P" << true << false << QList<int>{1};
}

void TestLogtool::playAndSaveExcludeEachOther() {
    QFETCH(int, startMode);
    QFETCH(QString, clicks);
    const auto w = NewWindow({}, Mode(startMode));
    auto* play = Control<QCheckBox>(w.get(), "play");
    auto* save = Control<QCheckBox>(w.get(), "save");
    QCOMPARE(play->isChecked(), startMode == 1);
    QCOMPARE(save->isChecked(), startMode == 2);
    QVERIFY(m_reports.empty());

    ShowAndActivate(w.get());
    for (QChar c : clicks)
        Click(c == QLatin1Char('P') ? play : save);

    QTEST(play->isChecked(), "play");
    QTEST(save->isChecked(), "save");
    const std::vector<Reported> reports = Take();
    QCOMPARE(reports.size(), size_t(clicks.size()));
    QFETCH(QList<int>, modes);
    const std::vector<int> got = Modes(reports);
    QCOMPARE(QList<int>(got.begin(), got.end()), modes);
    QCOMPARE(w->CurrentSettings().mode, modes.back());
}

void TestLogtool::settingsFromTheControls_data() {
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("keyWait");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("firstBound");
    QTest::addColumn<int>("secondBound");

    // out holds 111 and 222 before: they stay while the key wait is off.
    QTest::newRow("neither") << false << false << false << "1500" << "900" << 0 << 111 << 222;
    QTest::newRow("Save") << false << true << false << "" << "" << 2 << 111 << 222;
    QTest::newRow("Play wins over Save") << true << true << false << "" << "" << 1 << 111 << 222;
    QTest::newRow("key wait with both bounds") << true << false << true << "1500" << "900" << 1 << 1500 << 900;
    QTest::newRow("leading digits only") << true << false << true << "12ab" << "7 8" << 1 << 12 << 7;
    QTest::newRow("no digits is 0") << true << false << true << "" << "x9" << 1 << 0 << 0;
    QTest::newRow("no sign, no blanks") << true << false << true << "-500" << " 700" << 1 << 0 << 0;
    QTest::newRow("leading zeros") << false << false << true << "0042" << "007" << 0 << 42 << 7;
    QTest::newRow("too many digits") << true << false << true << "99999999999" << "2147483647" << 1
                                     << 2147483647 << 2147483647;
}

void TestLogtool::settingsFromTheControls() {
    QFETCH(bool, play);
    QFETCH(bool, save);
    QFETCH(bool, keyWait);
    const auto w = NewWindow();
    Control<QCheckBox>(w.get(), "play")->setChecked(play);
    Control<QCheckBox>(w.get(), "save")->setChecked(save);
    Control<QCheckBox>(w.get(), "keyWait")->setChecked(keyWait);
    QFETCH(QString, first);
    QFETCH(QString, second);
    Control<QLineEdit>(w.get(), "firstBound")->setText(first);
    Control<QLineEdit>(w.get(), "secondBound")->setText(second);

    LogToolSettings out;
    out.keyWaitOn = 1;
    out.firstBound = 111;
    out.secondBound = 222;
    w->GetSettings(out);
    QTEST(out.mode, "mode");
    QCOMPARE(out.keyWaitOn, uint8_t(keyWait ? 1 : 0));
    QTEST(out.firstBound, "firstBound");
    QTEST(out.secondBound, "secondBound");
    QVERIFY2(m_reports.empty(), "reading the settings reports nothing");
}

void TestLogtool::setModeTicksAndReportsOnce_data() {
    QTest::addColumn<int>("startMode");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("play");
    QTest::addColumn<bool>("save");
    QTest::addColumn<int>("reported");

    QTest::newRow("play") << 0 << 1 << true << false << 1;
    QTest::newRow("save over play") << 1 << 2 << false << true << 2;
    QTest::newRow("none") << 2 << 0 << false << false << 0;
    QTest::newRow("3 clears both") << 1 << 3 << false << false << 0;
    QTest::newRow("-1 clears both") << 2 << -1 << false << false << 0;
    QTest::newRow("the same again") << 2 << 2 << false << true << 2;
}

void TestLogtool::setModeTicksAndReportsOnce() {
    QFETCH(int, startMode);
    QFETCH(int, mode);
    const auto w = NewWindow({}, Mode(startMode));
    w->SetMode(mode);
    QTEST(Control<QCheckBox>(w.get(), "play")->isChecked(), "play");
    QTEST(Control<QCheckBox>(w.get(), "save")->isChecked(), "save");
    const std::vector<Reported> reports = Take();
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports[0].command, int(LOGTOOL_CMD_MODE));
    QTEST(reports[0].settings.mode, "reported");
}

void TestLogtool::keyWaitBoxAndLeavingABoundEditReport() {
    const auto w = NewWindow();
    ShowAndActivate(w.get());
    auto* first = Control<QLineEdit>(w.get(), "firstBound");
    auto* second = Control<QLineEdit>(w.get(), "secondBound");

    // Typing reports nothing; leaving the edit does.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(first, "1500");
    QVERIFY(m_reports.empty());
    second->setFocus(Qt::TabFocusReason);
    std::vector<Reported> reports = Take();
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports[0].command, int(LOGTOOL_CMD_MODE));
    QCOMPARE(reports[0].settings.keyWaitOn, uint8_t(0));
    QCOMPARE(reports[0].settings.firstBound, 0);  // the bounds wait for the key-wait box

    // The key-wait box reports the bounds; the second edit reports when it
    // loses the focus to the box.
    QTest::keyClicks(second, "600");
    Click(Control<QCheckBox>(w.get(), "keyWait"));
    reports = Take();
    QCOMPARE(reports.size(), size_t(2));
    QCOMPARE(reports.back().settings.keyWaitOn, uint8_t(1));
    QCOMPARE(reports.back().settings.firstBound, 1500);
    QCOMPARE(reports.back().settings.secondBound, 600);

    // The edit's context menu taking the focus for a moment is no leaving.
    first->setFocus(Qt::TabFocusReason);
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(first, &popup);
    QVERIFY(m_reports.empty());
    QFocusEvent tab(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(first, &tab);
    QCOMPARE(Take().size(), size_t(1));
}

void TestLogtool::gridAndCaptureReport() {
    const auto w = NewWindow();
    ShowAndActivate(w.get());
    auto* grid = Control<QCheckBox>(w.get(), "grid");
    Click(grid);
    Click(grid);
    Click(Control<QPushButton>(w.get(), "capture"));
    const std::vector<Reported> reports = Take();
    QCOMPARE(reports.size(), size_t(3));
    QCOMPARE(reports[0].command, int(LOGTOOL_CMD_GRID));
    QCOMPARE(reports[0].value, LPARAM(1));
    QCOMPARE(reports[1].command, int(LOGTOOL_CMD_GRID));
    QCOMPARE(reports[1].value, LPARAM(0));
    QCOMPARE(reports[2].command, int(LOGTOOL_CMD_CAPTURE));
    QCOMPARE(reports[2].value, LPARAM(0));
    QVERIFY2(w->isVisible(), "CAPTURE does not end the window");
}

void TestLogtool::listsAreSortedWithTheStoredValues_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<QString>("portShown");
    QTest::addColumn<QString>("speedShown");

    QTest::newRow("defaults") << "COM1" << 115200 << 0 << 0 << "COM1" << "115200";
    QTest::newRow("9600 in the sorted list") << "COM3" << 9600 << 2 << 6 << "COM3" << "9600";
    QTest::newRow("port in another case") << "com2" << 2400 << 1 << 3 << "COM2" << "2400";
    QTest::newRow("values not in the lists") << "COM7" << 4800 << -1 << -1 << "COM7" << "4800";
    QTest::newRow("empty port") << "" << 1200 << -1 << 1 << "" << "1200";
}

void TestLogtool::listsAreSortedWithTheStoredValues() {
    QFETCH(QString, port);
    QFETCH(int, speed);
    const auto w = NewWindow(Port(port, speed));
    auto* ports = Control<QComboBox>(w.get(), "port");
    auto* speeds = Control<QComboBox>(w.get(), "speed");
    QCOMPARE(Items(ports), (QStringList{"COM1", "COM2", "COM3", "COM4"}));
    QCOMPARE(Items(speeds), (QStringList{"115200", "1200", "19200", "2400", "38400", "57600", "9600"}));
    QVERIFY(ports->isEditable() && speeds->isEditable());
    QTEST(ports->currentIndex(), "portIndex");
    QTEST(speeds->currentIndex(), "speedIndex");
    QTEST(ports->currentText(), "portShown");
    QTEST(speeds->currentText(), "speedShown");
    QVERIFY(m_reports.empty());
}

void TestLogtool::aListChoiceReportsPortAndSpeed_data() {
    QTest::addColumn<QString>("storedPort");
    QTest::addColumn<int>("storedSpeed");
    QTest::addColumn<bool>("choosePort");  // else the speed
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("speed");

    QTest::newRow("speed") << "COM3" << 9600 << false << "57600" << "COM3" << 57600;
    QTest::newRow("port") << "COM3" << 9600 << true << "COM1" << "COM1" << 9600;
    // A combo without a selection reports what it showed at start.
    QTest::newRow("speed, port not in the list") << "COM7" << 9600 << false << "1200" << "COM7" << 1200;
    QTest::newRow("port, speed not in the list") << "COM2" << 4800 << true << "COM4" << "COM4" << 4800;
}

void TestLogtool::aListChoiceReportsPortAndSpeed() {
    QFETCH(QString, storedPort);
    QFETCH(int, storedSpeed);
    QFETCH(bool, choosePort);
    QFETCH(QString, choice);
    const auto w = NewWindow(Port(storedPort, storedSpeed));
    ShowAndActivate(w.get());
    auto* combo = Control<QComboBox>(w.get(), choosePort ? "port" : "speed");
    combo->setFocus(Qt::TabFocusReason);
    Choose(combo, choice);

    const std::vector<Reported> reports = Take();
    QVERIFY(!reports.empty());
    for (const Reported& r : reports) {
        QCOMPARE(r.command, int(LOGTOOL_CMD_PORT));
        QVERIFY2(!r.port.m_strPortName.isEmpty(), "never an empty port");
    }
    QTEST(reports.back().port.m_strPortName, "port");
    QTEST(reports.back().port.m_nSpeed, "speed");

    // Typing a name that is in no list reports nothing.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "COM9");
    QTest::keyClick(combo, Qt::Key_Return);
    QVERIFY(m_reports.empty());
}

void TestLogtool::placedAtTheStoredPositionSavingNothing() {
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 300);
    record.SetInt(ProfileSettings::LOGWIN_TOP, 200);
    const auto w = NewWindow();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->IsPlacing());
    QCOMPARE(w->geometry().topLeft(), QPoint(300, 200));
    QVERIFY(w->width() >= LogtoolDialog::kWidth && w->height() >= LogtoolDialog::kHeight);
    QCOMPARE(w->windowTitle(), QStringLiteral("LogTool Window"));

    // Shown for the first time, Qt tells it of the placing move again.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    QVERIFY2(m_reports.empty(), "nothing saved while placing");
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 300);
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), 200);
}

void TestLogtool::aPositionOffTheScreenIsMovedIn() {
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 5000);
    record.SetInt(ProfileSettings::LOGWIN_TOP, -400);
    const auto w = NewWindow();
    // With its frame (the owner's until it has one of its own) left onto the
    // work area's right edge, down onto its top.
    const QMargins frame = CTessaronDialog::FrameMarginsOf(m_owner.get());
    const QRect g = w->geometry();
    QCOMPARE(g.left(), 1920 - frame.right() - g.width());
    QCOMPARE(g.top(), frame.top());
    QVERIFY(m_reports.empty());
}

void TestLogtool::laterMovesAndDestructionSaveThePosition() {
    auto w = NewWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    QVERIFY(m_reports.empty());

    w->move(350, 260);
    QTRY_COMPARE(m_reports.size(), size_t(1));
    QCOMPARE(m_reports[0].command, int(LOGTOOL_CMD_POSITION));
    QCOMPARE(m_reports[0].value, LPARAM(0));
    const QPoint at = w->geometry().topLeft();
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), at.x());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), at.y());
    Take();

    // Destruction saves it once more, with a report.
    w->hide();
    w->setGeometry(QRect(QPoint(420, 330), w->size()));
    Take();
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 0);
    record.SetInt(ProfileSettings::LOGWIN_TOP, 0);
    w.reset();
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 420);
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), 330);
    const std::vector<Reported> reports = Take();
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports[0].command, int(LOGTOOL_CMD_POSITION));
}

void TestLogtool::aWindowNeverCreatedSavesNothing() {
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 300);
    record.SetInt(ProfileSettings::LOGWIN_TOP, 200);
    // Destroyed, then deleted; and deleted alone.
    for (bool destroyFirst : {true, false}) {
        {
            LogtoolDialog w(m_owner.get(), &m_bridge, kOwner, {}, {});
            if (destroyFirst)
                w.DestroyWindow();
        }
        QVERIFY(m_reports.empty());
        QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 300);
        QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), 200);
    }
}

void TestLogtool::nothingReachesAnOwnerThatIsGoing() {
    // The window itself, told so.
    {
        const auto w = NewWindow();
        ShowAndActivate(w.get());
        w->OwnerClosing();
        Click(Control<QCheckBox>(w.get(), "play"));
        Click(Control<QPushButton>(w.get(), "capture"));
        w->SetMode(2);
        w->move(500, 400);
        QCoreApplication::processEvents();
        QVERIFY(m_reports.empty());
        QVERIFY2(Control<QCheckBox>(w.get(), "save")->isChecked(), "the window still works");
    }
    QVERIFY(m_reports.empty());
    const int savedLeft = ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT);
    QVERIFY2(savedLeft >= 450, "the position is still saved");

    // The tool link's part of the main window, destroyed with the window
    // set: the window saves its position but tells nobody.
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 0);
    {
        T6Control control(m_bridge);
        auto window = NewWindow();
        window->move(610, 420);
        QCoreApplication::processEvents();
        Take();
        control.SetLogTool(std::move(window));
        m_bridge.Clear();
    }
    QVERIFY(m_reports.empty());
    QVERIFY(m_bridge.RecordsOf(WM_APP_LOGTOOL_COMMAND).empty());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 610);
}

// ---------------------------------------------------------------------------
// With the main window

void TestLogtool::commandsReachTheMainWindow() {
    const QString normalTitle = QStringLiteral("qn-Tessaron Emulator");
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::LOGWIN_LEFT, 120);
    record.SetInt(ProfileSettings::LOGWIN_TOP, 140);
    {
        CTessaronEmulatorDlg main;
        QVERIFY(main.Create());
        QTRY_COMPARE(main.windowTitle(), normalTitle);
        auto owned = std::make_unique<LogtoolDialog>(&main, &main.GetBridge(), main.GetSafeHwnd(),
                                                     main.GetSerialPort(), LogToolSettings{});
        LogtoolDialog* w = owned.get();
        w->Create();
        main.SetLogTool(std::move(owned));
        QVERIFY(main.HasLogTool());
        ShowAndActivate(w);
        auto* play = Control<QCheckBox>(w, "play");
        auto* save = Control<QCheckBox>(w, "save");
        auto menuCheck = [&main](uint32_t id) {
            platform::CommandUi ui{id, true, false};
            main.GetDispatchTable().UpdateCommand(ui);
            return ui.checked;
        };

        // Play: the mode changes at once, the title at the next LCD change.
        Click(play);
        QVERIFY(main.IsPlayMode() && !main.IsSaveMode());
        QVERIFY(menuCheck(ID_PLAY_KEYLOG) && !menuCheck(ID_SAVE_KEYLOG));
        main.SendMessage(WM_APP_LCD_CHANGED);
        QCOMPARE(main.windowTitle(), QStringLiteral(" [Play Mode]"));

        // The main window's Save command goes through the window's boxes.
        main.SendMessage(WM_COMMAND, ID_SAVE_KEYLOG);
        QVERIFY(save->isChecked() && !play->isChecked());
        QVERIFY(main.IsSaveMode() && !main.IsPlayMode());
        main.SendMessage(WM_APP_LCD_CHANGED);
        QCOMPARE(main.windowTitle(), QStringLiteral(" [Save Mode]"));
        // The same command again turns the mode off.
        main.SendMessage(WM_COMMAND, ID_SAVE_KEYLOG);
        QVERIFY(!save->isChecked() && !play->isChecked());
        QVERIFY(!main.IsSaveMode() && !main.IsPlayMode());
        main.SendMessage(WM_APP_LCD_CHANGED);
        QCOMPARE(main.windowTitle(), normalTitle);

        // The key wait: a first bound below 500 turns it off.
        Click(play);
        auto* first = Control<QLineEdit>(w, "firstBound");
        auto* second = Control<QLineEdit>(w, "secondBound");
        first->setText(QStringLiteral("2000"));
        second->setText(QStringLiteral("600"));
        Click(Control<QCheckBox>(w, "keyWait"));
        QVERIFY(main.GetKeyWait().IsEnabled());
        QCOMPARE(main.GetKeyWait().Lower(), 600);
        QCOMPARE(main.GetKeyWait().Upper(), 2000);
        first->setFocus(Qt::TabFocusReason);
        first->setText(QStringLiteral("400"));
        second->setFocus(Qt::TabFocusReason);
        QVERIFY(!main.GetKeyWait().IsEnabled());
        QCOMPARE(main.GetKeyWait().Lower(), 0);
        QCOMPARE(main.GetKeyWait().Upper(), 0);

        // A port from the list is taken and stored.
        auto* ports = Control<QComboBox>(w, "port");
        ports->setFocus(Qt::TabFocusReason);
        Choose(ports, QStringLiteral("COM3"));
        QCOMPARE(main.GetSerialPort().m_strPortName, QStringLiteral("COM3"));
        QString stored;
        QCOMPARE(ProfileSettings::ReadString(ProfileSettings::COM_PORT, stored), QStringLiteral("COM3"));
        QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::COM_SPEED), 115200);

        // Grid changes nothing; a move is saved.
        Click(Control<QCheckBox>(w, "grid"));
        QVERIFY(main.IsPlayMode());
        w->move(w->pos() + QPoint(30, 20));
        QTRY_COMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), w->geometry().left());
        QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), w->geometry().top());
        w->hide();
        w->setGeometry(QRect(QPoint(222, 111), w->size()));
        main.DestroyWindow();
    }
    // The main window went with the control window still set: the window
    // saved its last position as it went.
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT), 222);
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP), 111);
}

QTEST_MAIN(TestLogtool)
#include "tst_logtool.moc"
