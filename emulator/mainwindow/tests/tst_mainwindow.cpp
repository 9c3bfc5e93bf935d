// The main window and the start-up: the trimmed Tools menu, the tool bar,
// Enter and Escape, the commands of the main window, the model library
// missing, the shutdown with its settings, and the mended faults (the final
// save keeps values other windows stored, shutdown runs once with a modal
// dialog open, no face size before the model library is bound, the
// accelerators kept from modal dialogs, menus, the menu bar with the
// keyboard, a main window disabled by a precision run and the keys a text
// field takes, with a path typed into the real file chooser, About ignored
// while a modal dialog is up).
//
// The simulator runs the program's demo firmware; the settings go to a
// temporary file; message boxes are recorded, not shown.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

#include "Corvex.h"
#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "mainwindow/MenuMode.h"
#include "mainwindow/TessaronEmulatorApp.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "keylog/ErrorDialog.h"
#include "keylog/KeylogEditor.h"
#include "platform/AppMessages.h"
#include "platform/DesktopFiles.h"
#include "platform/Services.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
#include "precision/PCHKDIALOG.h"

using platform::CommandUi;

namespace {

QStringList TextsOf(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

QAction* FindAction(QMenu* menu, uint32_t id) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = FindAction(sub, id)) return found;
        } else if (platform::CommandIdOf(a) == id) {
            return a;
        }
    }
    return nullptr;
}

CommandUi Update(const CTessaronEmulatorDlg& dlg, uint32_t id) {
    CommandUi ui{id, true, false};
    dlg.GetDispatchTable().UpdateCommand(ui);
    return ui;
}

// True while the simulator's run thread is active (configuration refused).
bool RunThreadActive() {
    return SetWait(0) == SIM_BUSY;
}

// Serves this thread's events (a run thread inside a callback may wait for
// the user-interface thread) until the run thread has ended; false when it
// is still active after ms.
bool WaitForRunThreadEnd(int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (RunThreadActive()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// The queued work of each event done.
void Settle() {
    for (int n = 0; n < 5; ++n) QCoreApplication::processEvents();
}

// Makes w the active window, with the events of the change handled; false
// when it did not become active.
bool Activate(QWidget* w) {
    w->activateWindow();
    const bool active = QTest::qWaitForWindowActive(w);
    QTest::qWait(20);
    return active;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void deleteMenuItemByText_data();
    void deleteMenuItemByText();
    void toolsMenuIsTrimmed_data();
    void toolsMenuIsTrimmed();
    void logPlayerCommandShowsAndHidesItsWindow();
    void mainToolBarHasFourButtons();
    void everyMapEntryReachesTheDispatchTable();
    void enterAndEscapeKeepTheWindowOpen();
    void closeBoxAndCloseMessageEndWithCancel();
    void lockScreenCommandTogglesTheLock();
    void captureZoomOuterFrameAndRamBackupSave();
    void menuOpeningSetsCheckMarks();
    void initialisationSavesUpdateFlagAndEmptiesQrRect();
    void firstPaintSetsTheTitle();
    void shutdownStopsRunThreadAndSavesSettings();
    void shutdownRunsOnceWithModalDialogOpen();
    void missingModelLibraryShowsErrorAndNoWindow();
    void aPipeWhoseReaderLeftFailsItsWriteAndTheProgramGoesOn();
    void startUpRunsTheWindowAndRoutesAccelerators();
    void acceleratorsApplyToTheMainAndToolWindowsOnly_data();
    void acceleratorsApplyToTheMainAndToolWindowsOnly();
    void fileChooserTakesEveryKeyTheFaceStillCaptures();
    void acceleratorsFollowTheWindowThatHasTheKeyboard();
    void menuModeHoldsTheKeyboardUntilItEnds();
    void disabledMenuBarKeepsNoAltForLater();
    void aboutIsIgnoredWhileAModalDialogIsUp_data();
    void aboutIsIgnoredWhileAModalDialogIsUp();
    void noFaceSizeBeforeTheModelIsBound();

private:
    QString SettingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    QString ProgramFolder() const { return m_dir->filePath(QStringLiteral("program")); }
    static int ReadInt(int index) { return ProfileSettings::ReadInt(index); }
    static QString BinFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    platform::RecordingServices m_doubles;
    platform::FastClock m_clock;
    std::unique_ptr<platform::ScopedServices> m_services;
    ModelLibrary m_model;
};

void TestMainWindow::initTestCase() {
    QVERIFY2(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()),
             "the model library is built into bin/");
}

void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(ProgramFolder()));
    platform::SettingsStore::SetFilePathOverride(SettingsPath());
    m_doubles.messageBox.Clear();
    m_doubles.programFolder.SetFolder(ProgramFolder());
    platform::Services services = m_doubles.services();
    services.clock = &m_clock;
    m_services = std::make_unique<platform::ScopedServices>(services);
}

void TestMainWindow::cleanup() {
    m_services.reset();
    platform::SettingsStore::SetFilePathOverride(QString());
    m_dir.reset();
}

void TestMainWindow::cleanupTestCase() {
    m_model.Unload();
}

void TestMainWindow::deleteMenuItemByText_data() {
    QTest::addColumn<QStringList>("items");  // "-" is a separator
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withSeparator");
    QTest::addColumn<QStringList>("expected");
    const QStringList items{"&A", "-", "&B", "C", "-", "D"};
    QTest::newRow("item and its separator") << items << "&B" << true << QStringList{"&A", "C", "-", "D"};
    QTest::newRow("item only") << items << "&B" << false << QStringList{"&A", "-", "C", "-", "D"};
    QTest::newRow("no separator before it") << items << "C" << true << QStringList{"&A", "-", "&B", "-", "D"};
    QTest::newRow("first item") << items << "&A" << true << QStringList{"-", "&B", "C", "-", "D"};
    QTest::newRow("ampersand counts") << items << "B" << true << items;
    QTest::newRow("case counts") << items << "c" << true << items;
    QTest::newRow("first match only") << QStringList{"X", "-", "X"} << "X" << true << QStringList{"-", "X"};
}

void TestMainWindow::deleteMenuItemByText() {
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(bool, withSeparator);
    QFETCH(QStringList, expected);
    QMenu menu;
    for (const QString& item : items) {
        if (item == QLatin1String("-"))
            menu.addSeparator();
        else
            menu.addAction(item);
    }
    CTessaronEmulatorDlg::DeleteMenuItemByText(&menu, text, withSeparator);
    QCOMPARE(TextsOf(&menu), expected);
}

void TestMainWindow::toolsMenuIsTrimmed_data() {
    QTest::addColumn<bool>("logFolder");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("without logs") << false << QStringList{"&Capture Screen", "Capture &Settings"};
    QTest::newRow("with logs") << true << QStringList{"&Capture Screen", "Capture &Settings", "-", "Log Player"};
}

void TestMainWindow::toolsMenuIsTrimmed() {
    QFETCH(bool, logFolder);
    QFETCH(QStringList, expected);
    if (logFolder) QVERIFY(QDir(ProgramFolder()).mkdir(QStringLiteral("logs")));
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QCOMPARE(TextsOf(dlg.GetToolsMenu()), expected);
    // The capture settings submenu keeps its items.
    QVERIFY(FindAction(dlg.GetToolsMenu(), ID_TOOLS_ZOOM_X3));
    QCOMPARE(dlg.GetLogPlayerWindow() != nullptr, logFolder);
    dlg.DestroyWindow();
}

void TestMainWindow::logPlayerCommandShowsAndHidesItsWindow() {
    QVERIFY(QDir(ProgramFolder()).mkdir(QStringLiteral("logs")));
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QWidget* player = dlg.GetLogPlayerWindow();
    QVERIFY(player);
    QVERIFY(!player->isVisible());
    QVERIFY(!Update(dlg, ID_TOOLS_LOG_PLAYER).checked);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_LOG_PLAYER);
    QVERIFY(player->isVisible());
    QVERIFY(Update(dlg, ID_TOOLS_LOG_PLAYER).checked);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_LOG_PLAYER);
    QVERIFY(!player->isVisible());
    dlg.DestroyWindow();
    // The window goes with the shutdown.
    QVERIFY(!dlg.GetLogPlayerWindow());
}

void TestMainWindow::mainToolBarHasFourButtons() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    Tessaron_ToolBar* bar = dlg.GetToolBar();
    QVERIFY(bar);
    QCOMPARE(bar->ButtonCount(), 4);
    const uint32_t ids[4] = {ID_TB_NORMAL, ID_TB_FIT, ID_TB_POPUP_DISPLAY, ID_TB_CAPTURE};
    for (int i = 0; i < 4; ++i) QCOMPARE(bar->ButtonFor(ids[i]), bar->ButtonAt(i));
    // The key log and outer frame ids have no button: checking or enabling
    // them changes nothing.
    QVERIFY(!bar->IsButtonEnabled(ID_TB_KEYLOG));
    dlg.SendMessage(WM_COMMAND, ID_TB_OUTER_FRAME);
    QVERIFY(!bar->IsButtonChecked(ID_TB_OUTER_FRAME));
    QCOMPARE(bar->ButtonCount(), 4);
    // The picture starts below the bar.
    QCOMPARE(dlg.GetTop(), bar->FixedHeight());
    dlg.DestroyWindow();
}

void TestMainWindow::everyMapEntryReachesTheDispatchTable() {
    CTessaronEmulatorDlg dlg;
    const platform::DispatchTable& t = dlg.GetDispatchTable();
    using D = CTessaronEmulatorDlg;
    for (uint32_t msg :
         {WM_SYSCOMMAND, D::WM_PAINT, D::WM_QUERYDRAGICON, D::WM_CREATE, D::WM_SIZING, D::WM_LBUTTONDOWN,
          D::WM_LBUTTONDBLCLK, D::WM_LBUTTONUP, D::WM_MOUSEMOVE, D::WM_CHAR, D::WM_KEYDOWN, D::WM_KEYUP,
          D::WM_ACTIVATE, WM_APP_LCD_CHANGED, WM_APP_QR_DISPLAY, WM_APP_QR_CLOSED, WM_APP_QUERY,
          WM_APP_KEYLOG_CLOSED, WM_APP_POPUP_CLOSED, WM_APP_CALC_OFF, WM_DESTROY, D::WM_SIZE, WM_APP_KEYLOG_FULL,
          D::WM_INITMENUPOPUP, D::WM_EXITSIZEMOVE, D::WM_CTLCOLOR, D::WM_NCACTIVATE, D::WM_GETMINMAXINFO,
          D::WM_TIMER, WM_COPYDATA, WM_APP_TOOL_SEND, WM_APP_TOOL_MESSAGE, WM_APP_KEY_REPORT, WM_APP_TOOL_REQUEST,
          WM_APP_LOGTOOL_COMMAND, D::WM_CONTEXTMENU, WM_APP_PLAYER_KEY_DOWN, WM_APP_PLAYER_KEY_UP, WM_CLOSE}) {
        QVERIFY2(t.HasMessage(msg), qPrintable(QString::number(msg, 16)));
    }
    // Commands, removed menu items and the never-loaded menu included.
    for (uint32_t id :
         {ID_TB_NORMAL, ID_TB_FIT, ID_TB_POPUP_DISPLAY, ID_TB_CAPTURE, ID_TB_OUTER_FRAME, ID_TB_KEYLOG,
          ID_TB_CAPTURE_KEY, ID_TB_MEMORY_WRITE, ID_KEYLOG_COPY, ID_KEYLOG_SELECT_ALL, ID_KEYLOG_CLEAR,
          ID_KEYLOG_FONT_LARGER, ID_KEYLOG_FONT_SMALLER, ID_APP_ABOUT, ID_WINDOW_POPUP_DISPLAY, ID_KEYLOG_MENU_COPY,
          ID_KEYLOG_MENU_SELECT_ALL, ID_KEYLOG_MENU_CLEAR, ID_WINDOW_NORMAL, ID_WINDOW_FIT, ID_WINDOW_EXIT,
          ID_TOOLS_CAPTURE_SCREEN, ID_TOOLS_OUTER_FRAME, ID_TOOLS_KEYLOG, ID_TOOLS_ZOOM_X1, ID_TOOLS_ZOOM_X2,
          ID_TOOLS_ZOOM_X3, ID_PLAY_KEYLOG, ID_SAVE_KEYLOG, ID_TOOLS_PRECISION_LOG, ID_TOOLS_ANS_15_DIGITS,
          ID_TOOLS_ANS_23_DIGITS, ID_KEYWAIT_NONE, ID_KEYWAIT_32831, ID_KEYWAIT_500_1000, ID_KEYWAIT_1000_1500,
          ID_KEYWAIT_1500_2000, ID_KEYWAIT_2000_2500, ID_KEYWAIT_2500_3000, ID_TOOLS_RAM_MAP,
          ID_TOOLS_CAPTURE_192X63, ID_TOOLS_RAM_BACKUP, ID_ACCEL_CAPTURE_KEY, ID_ACCEL_KEY_SEQUENCE, ID_LOCK_SCREEN,
          ID_TOOLS_LOG_PLAYER}) {
        QVERIFY2(t.HasCommand(id), qPrintable(QString::number(id)));
    }
    for (uint32_t id :
         {ID_WINDOW_POPUP_DISPLAY, ID_TOOLS_OUTER_FRAME, ID_TOOLS_KEYLOG, ID_TOOLS_ZOOM_X1, ID_TOOLS_ZOOM_X2,
          ID_TOOLS_ZOOM_X3, ID_PLAY_KEYLOG, ID_SAVE_KEYLOG, ID_TOOLS_ANS_15_DIGITS, ID_TOOLS_ANS_23_DIGITS,
          ID_KEYWAIT_NONE, ID_KEYWAIT_32831, ID_KEYWAIT_500_1000, ID_KEYWAIT_2500_3000, ID_TOOLS_RAM_MAP,
          ID_TOOLS_CAPTURE_192X63, ID_TOOLS_RAM_BACKUP, ID_LOCK_SCREEN, ID_TOOLS_LOG_PLAYER}) {
        QVERIFY2(t.HasUpdate(id), qPrintable(QString::number(id)));
    }
    // An empty update handler leaves the item as it is: checked and enabled.
    CommandUi ui{ID_TOOLS_ANS_23_DIGITS, true, true};
    QVERIFY(t.UpdateCommand(ui));
    QVERIFY(ui.checked && ui.enabled);
}

void TestMainWindow::enterAndEscapeKeepTheWindowOpen() {
    CTessaronEmulatorDlg dlg;
    bool stillOpen = false;
    QTimer::singleShot(0, &dlg, [&] {
        QWidget* targets[] = {&dlg, dlg.GetFaceWidget(), QApplication::focusWidget()};
        for (QWidget* target : targets) {
            if (!target) continue;
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
            QTest::keyClick(target, Qt::Key_Space);
        }
        QCoreApplication::processEvents();
        stillOpen = dlg.isVisible() && !dlg.IsDialogEnded();
        dlg.SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QCOMPARE(dlg.DoModal(), 0);
    QVERIFY(stillOpen);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.ShutdownRuns(), 1);
}

void TestMainWindow::closeBoxAndCloseMessageEndWithCancel() {
    {
        CTessaronEmulatorDlg dlg;
        QTimer::singleShot(0, &dlg, [&] { dlg.close(); });
        QCOMPARE(dlg.DoModal(), int(platform::IDCANCEL));
        QVERIFY(!dlg.isVisible());
    }
    {
        CTessaronEmulatorDlg dlg;
        QTimer::singleShot(0, &dlg, [&] { dlg.SendMessage(WM_CLOSE); });
        QCOMPARE(dlg.DoModal(), int(platform::IDCANCEL));
    }
    {
        // A command sent to the OK button's id does nothing.
        CTessaronEmulatorDlg dlg;
        bool open = false;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.SendMessage(WM_COMMAND, CTessaronEmulatorDlg::ID_OK);
            open = !dlg.IsDialogEnded();
            dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        });
        QCOMPARE(dlg.DoModal(), int(platform::IDCANCEL));
        QVERIFY(open);
    }
}

void TestMainWindow::lockScreenCommandTogglesTheLock() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(!dlg.IsLockScreen());
    dlg.SendMessage(WM_COMMAND, ID_LOCK_SCREEN);
    QVERIFY(dlg.IsLockScreen());
    QVERIFY(Update(dlg, ID_LOCK_SCREEN).checked);
    dlg.SendMessage(WM_COMMAND, ID_LOCK_SCREEN);
    QVERIFY(!dlg.IsLockScreen());
    QVERIFY(!Update(dlg, ID_LOCK_SCREEN).checked);
    dlg.DestroyWindow();
}

void TestMainWindow::captureZoomOuterFrameAndRamBackupSave() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    struct Zoom {
        uint32_t id;
        int zoom;
    };
    for (Zoom z : {Zoom{ID_TOOLS_ZOOM_X3, 3}, Zoom{ID_TOOLS_ZOOM_X2, 2}, Zoom{ID_TOOLS_ZOOM_X1, 1}}) {
        dlg.SendMessage(WM_COMMAND, z.id);
        QCOMPARE(ReadInt(ProfileSettings::CAPTZOOM), z.zoom);
        QCOMPARE(dlg.GetSettings().m_nCaptZoom, z.zoom);
        QVERIFY(Update(dlg, ID_TOOLS_ZOOM_X1).checked == (z.zoom == 1));
        QVERIFY(Update(dlg, ID_TOOLS_ZOOM_X2).checked == (z.zoom == 2));
        QVERIFY(Update(dlg, ID_TOOLS_ZOOM_X3).checked == (z.zoom == 3));
    }
    // The frame: the hidden button's command and the menu's Outer Frame.
    QCOMPARE(ReadInt(ProfileSettings::FRAME), 0);
    dlg.SendMessage(WM_COMMAND, ID_TB_OUTER_FRAME);
    QCOMPARE(ReadInt(ProfileSettings::FRAME), 1);
    QVERIFY(Update(dlg, ID_TOOLS_OUTER_FRAME).checked);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_OUTER_FRAME);
    QCOMPARE(ReadInt(ProfileSettings::FRAME), 0);
    QVERIFY(!Update(dlg, ID_TOOLS_OUTER_FRAME).checked);
    // RAM Backup's item is removed from the menu; the command still acts.
    QVERIFY(!FindAction(dlg.GetToolsMenu(), ID_TOOLS_RAM_BACKUP));
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_RAM_BACKUP);
    QCOMPARE(ReadInt(ProfileSettings::RAM_BACKUP), 1);
    QVERIFY(Update(dlg, ID_TOOLS_RAM_BACKUP).checked);
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_RAM_BACKUP);
    QCOMPARE(ReadInt(ProfileSettings::RAM_BACKUP), 0);
    QVERIFY(!Update(dlg, ID_TOOLS_RAM_BACKUP).checked);
    dlg.DestroyWindow();
}

void TestMainWindow::menuOpeningSetsCheckMarks() {
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::CAPTZOOM, 2);
        record.SetInt(ProfileSettings::FRAME, 0);
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QAction* x1 = FindAction(dlg.GetToolsMenu(), ID_TOOLS_ZOOM_X1);
    QAction* x2 = FindAction(dlg.GetToolsMenu(), ID_TOOLS_ZOOM_X2);
    QAction* frame = FindAction(dlg.GetToolsMenu(), ID_TOOLS_OUTER_FRAME);
    QVERIFY(x1 && x2 && frame);
    // The menu as built checks x1 and the frame; opening it shows the settings.
    QVERIFY(x1->isChecked() && frame->isChecked());
    QMenu* capture = qobject_cast<QMenu*>(x1->parent());
    QVERIFY(capture);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(capture));
    QVERIFY(!x1->isChecked());
    QVERIFY(x2->isChecked());
    QVERIFY(!frame->isChecked());
    // Choosing an item never flips its check mark by itself.
    x2->trigger();
    QVERIFY(x2->isChecked());
    QCOMPARE(ReadInt(ProfileSettings::CAPTZOOM), 2);
    dlg.DestroyWindow();
}

void TestMainWindow::initialisationSavesUpdateFlagAndEmptiesQrRect() {
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::OSUPDATE, 1);
        record.SetRect(ProfileSettings::QR_RECT, RECT{10, 20, 300, 400});
    }
    CTessaronEmulatorDlg dlg;
    // The object alone empties the stored QR window rectangle.
    RECT qr{1, 1, 1, 1};
    ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &qr);
    QCOMPARE(qr, RECT{});
    QCOMPARE(ReadInt(ProfileSettings::OSUPDATE), 1);
    QVERIFY(dlg.Create());
    QCOMPARE(ReadInt(ProfileSettings::OSUPDATE), 0);
    dlg.DestroyWindow();
}

void TestMainWindow::firstPaintSetsTheTitle() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    // Every LCD change sets the title too (the key-log modes' title or the
    // normal one); cleared here, painting sets it again.
    dlg.setWindowTitle(QString());
    dlg.grab();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("qn-Tessaron Emulator"));
    QCOMPARE(g_windowTitle, QStringLiteral("qn-Tessaron Emulator"));
    // The face is fitted below the tool bar.
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QVERIFY(w > 0 && h > 0);
    dlg.DestroyWindow();
}

void TestMainWindow::shutdownStopsRunThreadAndSavesSettings() {
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::KEYLOGFONT, 30);
        record.SetRect(ProfileSettings::POPUP_RECT, RECT{1, 2, 3, 4});
        record.SetRect(ProfileSettings::KEYLOG_RECT, RECT{5, 6, 7, 8});
        record.SetString(ProfileSettings::R_VER, QStringLiteral("OLD"));
        record.SetInt(ProfileSettings::QR_ZOOM, 2);
        record.SetInt(ProfileSettings::LOGWIN_TOP, 11);
        record.SetString(ProfileSettings::COM_PORT, QStringLiteral("COM3"));
    }
    CTessaronEmulatorDlg dlg;
    bool running = false;
    QRect geometry;
    QTimer::singleShot(0, &dlg, [&] {
        running = RunThreadActive();
        // Other windows store their own values while the program runs.
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::KEYLOGFONT, 40);
        record.SetRect(ProfileSettings::POPUP_RECT, RECT{9, 9, 99, 99});
        record.SetRect(ProfileSettings::KEYLOG_RECT, RECT{8, 8, 88, 88});
        record.SetRect(ProfileSettings::QR_RECT, RECT{7, 7, 77, 77});
        record.SetString(ProfileSettings::R_VER, QStringLiteral("NEW 01 0102"));
        record.SetInt(ProfileSettings::QR_ZOOM, 3);
        record.SetInt(ProfileSettings::LOGWIN_TOP, 22);
        record.SetString(ProfileSettings::COM_PORT, QStringLiteral("COM7"));
        // The main record's own values change too.
        dlg.SendMessage(WM_COMMAND, ID_TOOLS_ZOOM_X3);
        dlg.SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QCOMPARE(dlg.DoModal(), 0);
    geometry = dlg.geometry();
    QVERIFY(running);
    // The run thread has ended: configuration is accepted again and the
    // instruction count stands still.
    QVERIFY(!RunThreadActive());
    UINT before = 0, after = 0;
    GetCount(&before);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    GetCount(&after);
    QCOMPARE(after, before);

    // The main window's rectangle and the record's values are saved ...
    RECT main{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &main);
    QCOMPARE(main, (RECT{geometry.x(), geometry.y(), geometry.x() + geometry.width(), geometry.y() + geometry.height()}));
    QCOMPARE(ReadInt(ProfileSettings::CAPTZOOM), 3);
    QCOMPARE(ReadInt(ProfileSettings::OSUPDATE), 0);
    // ... the tool-link values and (mended) R_VER and QR_ZOOM keep what was
    // stored while the program ran ...
    QCOMPARE(ReadInt(ProfileSettings::LOGWIN_TOP), 22);
    QString text;
    QCOMPARE(ProfileSettings::ReadString(ProfileSettings::COM_PORT, text), QStringLiteral("COM7"));
    QCOMPARE(ProfileSettings::ReadString(ProfileSettings::R_VER, text), QStringLiteral("NEW 01 0102"));
    QCOMPARE(ReadInt(ProfileSettings::QR_ZOOM), 3);
    QCOMPARE(dlg.GetSettings().m_nQRZoom, 3);
    // ... and the child windows' rectangles and KEYLOGFONT are not written.
    QCOMPARE(ReadInt(ProfileSettings::KEYLOGFONT), 40);
    RECT r{};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &r), (RECT{9, 9, 99, 99}));
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, &r), (RECT{8, 8, 88, 88}));
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &r), (RECT{7, 7, 77, 77}));
    QCOMPARE(dlg.ShutdownRuns(), 1);
}

void TestMainWindow::shutdownRunsOnceWithModalDialogOpen() {
    CTessaronEmulatorDlg dlg;
    bool modalSeen = false;
    int runsAtClose = -1;
    bool stoppedAtClose = false;
    QTimer::singleShot(0, &dlg, [&] {
        // Runs inside the about box's own loop.
        QTimer::singleShot(20, &dlg, [&] {
            modalSeen = dlg.GetModalDialog() != nullptr;
            dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
            runsAtClose = dlg.ShutdownRuns();
            stoppedAtClose = !RunThreadActive();
        });
        dlg.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    });
    QCOMPARE(dlg.DoModal(), int(platform::IDCANCEL));
    QVERIFY(modalSeen);
    // The close ran the shutdown at once (and closed the about box); the
    // destruction that followed repeated nothing.
    QCOMPARE(runsAtClose, 1);
    QVERIFY(stoppedAtClose);
    QCOMPARE(dlg.ShutdownRuns(), 1);
    QVERIFY(!dlg.GetModalDialog());
    // The about box recorded the firmware's identification.
    QString text;
    QVERIFY(!ProfileSettings::ReadString(ProfileSettings::R_VER, text).isEmpty());
}

void TestMainWindow::missingModelLibraryShowsErrorAndNoWindow() {
    // The program folder holds no model library. What the start-up writes on
    // standard error is caught in a file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray errPath = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    const int caught = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QVERIFY(caught >= 0);
    std::fflush(stderr);
    const int savedErr = ::dup(2);
    QVERIFY(savedErr >= 0);
    ::dup2(caught, 2);
    ::close(caught);
    CTessaronEmulatorApp app;
    const bool started = app.InitInstance();
    std::fflush(stderr);
    ::dup2(savedErr, 2);
    ::close(savedErr);
    QVERIFY(!started);
    QVERIFY(!app.MainWindowShown());
    // The box's text, once, as a line of its own on standard error.
    QFile err(QFile::decodeName(errPath));
    QVERIFY(err.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = err.readAll().split('\n');
    QCOMPARE(lines.count(QByteArray("Failed to load TESSARON_PREVUE.so")), 1);
    const auto calls = m_doubles.messageBox.Calls();
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].text, QStringLiteral("Failed to load TESSARON_PREVUE.so"));
    QCOMPARE(calls[0].caption, QStringLiteral("ERROR"));
    QVERIFY(calls[0].owner == nullptr);
    QCOMPARE(calls[0].type & 0x0F, platform::MB_OK);
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!w->isVisible());
    QVERIFY(!RunThreadActive());
    // The window object was built and destroyed: its settings effects stay.
    RECT qr{1, 1, 1, 1};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &qr), RECT{});
    // A script that started the program can tell this from a normal Exit.
    QVERIFY(app.ExitInstance() != 0);
}

// A result file or log written for the user may be a FIFO, and its reader
// may leave while the program writes: once the program has started, that
// write fails (the writer reports it) and the program lives on.
void TestMainWindow::aPipeWhoseReaderLeftFailsItsWriteAndTheProgramGoesOn() {
    CTessaronEmulatorApp app;
    QVERIFY(!app.InitInstance());  // no model library here: start-up ends early
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("a.out"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);
    platform::WrittenFile file(fifo);
    QVERIFY(platform::OpenFileForWriting(file, QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write("1+1=\r\n"), qint64(6));
    QVERIFY(file.flush());
    ::close(reader);
    file.write("= 2\r\n");
    QVERIFY(!file.flush());
    QCOMPARE(file.error(), QFileDevice::WriteError);
}

void TestMainWindow::startUpRunsTheWindowAndRoutesAccelerators() {
    m_doubles.programFolder.SetFolder(QDir(BinFolder()).absolutePath());
    CTessaronEmulatorApp app;
    bool shown = false;
    bool held = false;
    int queued = -1;
    uint32_t ki = 0, ko = 0;
    QTimer::singleShot(0, &app, [&] {
        CTessaronEmulatorDlg* dlg = app.GetMainWnd();
        if (!dlg) return;
        shown = dlg->isVisible() && RunThreadActive();
        // Hold the firmware so the queue stays as the keys leave it.
        SimStop();
        held = WaitForRunThreadEnd();
        dlg->ClearKeys();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg->GetFaceWidget();
        QTest::keyClick(target, Qt::Key_I);
        QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier);
        queued = dlg->GetKeyCount();
        dlg->PopKey(ki, ko);
        dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QVERIFY(!app.InitInstance());
    QVERIFY(app.MainWindowShown());
    QVERIFY(shown);
    QVERIFY2(held, "the run thread did not end after SimStop");
    QVERIFY(m_doubles.messageBox.Calls().empty());
    // 'I' queued the Cap.Screen pseudo key and no character key; Ctrl+R
    // reached its command, which queued its twelve keys after it.
    QCOMPARE(queued, 13);
    QCOMPARE(ki, 128u);
    QCOMPARE(ko, 128u);
    QVERIFY(!app.GetMainWnd());
    // The application object released its model library; bind ours again.
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));

    QKeyEvent i(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
    QKeyEvent shiftI(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, QStringLiteral("I"));
    QKeyEvent ctrlR(QEvent::KeyPress, Qt::Key_R, Qt::ControlModifier);
    QKeyEvent r(QEvent::KeyPress, Qt::Key_R, Qt::NoModifier, QStringLiteral("r"));
    QCOMPARE(TranslateAccelerator(i), ID_ACCEL_CAPTURE_KEY);
    QCOMPARE(TranslateAccelerator(shiftI), 0u);
    QCOMPARE(TranslateAccelerator(ctrlR), ID_ACCEL_KEY_SEQUENCE);
    QCOMPARE(TranslateAccelerator(r), 0u);
}

void TestMainWindow::acceleratorsApplyToTheMainAndToolWindowsOnly_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<bool>("applies");
    const QKeyCombination i(Qt::Key_I);
    const QKeyCombination ctrlR(Qt::ControlModifier, Qt::Key_R);
    QTest::newRow("main window") << "main" << i << true;
    QTest::newRow("tool window's button") << "button" << i << true;
    QTest::newRow("read-only text edit") << "read-only text" << i << true;
    QTest::newRow("list-only combo box") << "list combo" << i << true;
    QTest::newRow("window of its own") << "own window" << ctrlR << true;
    // A text field takes the keys it types or edits with; the others act as
    // anywhere in its window.
    QTest::newRow("line edit, I") << "line edit" << i << false;
    QTest::newRow("line edit, Ctrl+R") << "line edit" << ctrlR << true;
    QTest::newRow("line edit, Ctrl+V") << "line edit" << QKeyCombination(Qt::ControlModifier, Qt::Key_V) << false;
    QTest::newRow("line edit, Left") << "line edit" << QKeyCombination(Qt::Key_Left) << false;
    QTest::newRow("read-only line edit, Ctrl+R") << "read-only line edit" << ctrlR << true;
    QTest::newRow("editable combo box, I") << "editable combo" << i << false;
    QTest::newRow("editable combo box, Ctrl+R") << "editable combo" << ctrlR << true;
    QTest::newRow("editable combo box's own edit, I") << "editable combo's edit" << i << false;
    QTest::newRow("spin box, I") << "spin box" << i << false;
    QTest::newRow("spin box, Ctrl+R") << "spin box" << ctrlR << true;
    QTest::newRow("text edit, I") << "text edit" << i << false;
    QTest::newRow("text edit, Ctrl+R") << "text edit" << ctrlR << true;
    QTest::newRow("plain text edit, I") << "plain text edit" << i << false;
    QTest::newRow("plain text edit, Ctrl+R") << "plain text edit" << ctrlR << true;
    // A key a focused line edit leaves unused (Ctrl+R) travels on to the
    // widgets around it.
    QTest::newRow("tool window around a focused line edit, Ctrl+R") << "around line edit" << ctrlR << true;
    QTest::newRow("tool window around a focused line edit, I") << "around line edit" << i << false;
    QTest::newRow("modal dialog's button") << "modal button" << i << false;
    QTest::newRow("main window while a modal dialog is up") << "main under modal" << i << false;
    QTest::newRow("main window while a menu is open") << "main under menu" << i << false;
    // Menu mode: the menu bar holds the keyboard (after Alt alone), also
    // for the keys it leaves unused, which travel on to the window. Once the
    // mode has ended the focus Qt may leave on the menu bar counts for
    // nothing.
    QTest::newRow("menu bar, menu mode") << "menu bar, menu mode" << i << false;
    QTest::newRow("main window, menu mode") << "main, menu mode" << ctrlR << false;
    QTest::newRow("menu bar focused, menu mode over") << "menu bar" << i << true;
    QTest::newRow("main window, menu bar focused, menu mode over") << "main under menu bar" << ctrlR << true;
    // A widget that takes every key (a key-sequence editor), asked whatever
    // its class.
    QTest::newRow("key-sequence editor, I") << "key-sequence editor" << i << false;
    QTest::newRow("key-sequence editor, Ctrl+R") << "key-sequence editor" << ctrlR << false;
}

void TestMainWindow::acceleratorsApplyToTheMainAndToolWindowsOnly() {
    QFETCH(QString, target);
    QFETCH(QKeyCombination, key);
    QWidget main;
    auto* bar = new QMenuBar(&main);
    bar->addMenu(QStringLiteral("&Tools"));
    auto* face = new QPushButton(&main);
    main.show();
    // A tool window of the main window, with the controls of the developer
    // tools' windows.
    auto* tool = new QDialog(&main);
    auto* button = new QPushButton(tool);
    auto* readOnly = new QTextEdit(tool);
    readOnly->setReadOnly(true);
    auto* listCombo = new QComboBox(tool);
    auto* editableCombo = new QComboBox(tool);
    editableCombo->setEditable(true);
    auto* lineEdit = new QLineEdit(tool);
    auto* readOnlyLine = new QLineEdit(tool);
    readOnlyLine->setReadOnly(true);
    auto* spinBox = new QSpinBox(tool);
    auto* textEdit = new QTextEdit(tool);
    auto* plainTextEdit = new QPlainTextEdit(tool);
    auto* sequenceEdit = new QKeySequenceEdit(tool);
    tool->show();
    // A window of its own (as the precision check's progress window).
    QWidget own;
    auto* ownButton = new QPushButton(&own);
    own.show();
    QDialog modal(&main);
    auto* modalButton = new QPushButton(&modal);
    modal.setModal(true);
    QMenu menu(&main);
    menu.addAction(QStringLiteral("item"));

    const QHash<QString, QWidget*> targets{
        {QStringLiteral("main"), face},
        {QStringLiteral("button"), button},
        {QStringLiteral("read-only text"), readOnly},
        {QStringLiteral("list combo"), listCombo},
        {QStringLiteral("own window"), ownButton},
        {QStringLiteral("line edit"), lineEdit},
        {QStringLiteral("read-only line edit"), readOnlyLine},
        {QStringLiteral("editable combo"), editableCombo},
        {QStringLiteral("editable combo's edit"), editableCombo->lineEdit()},
        {QStringLiteral("spin box"), spinBox},
        {QStringLiteral("text edit"), textEdit},
        {QStringLiteral("plain text edit"), plainTextEdit},
        {QStringLiteral("around line edit"), tool},
        {QStringLiteral("modal button"), modalButton},
        {QStringLiteral("main under modal"), face},
        {QStringLiteral("main under menu"), face},
        {QStringLiteral("menu bar"), bar},
        {QStringLiteral("main under menu bar"), &main},
        {QStringLiteral("menu bar, menu mode"), bar},
        {QStringLiteral("main, menu mode"), &main},
        {QStringLiteral("key-sequence editor"), sequenceEdit},
    };
    QVERIFY(targets.contains(target));
    if (target == QLatin1String("around line edit"))
        lineEdit->setFocus();
    if (target == QLatin1String("key-sequence editor"))
        sequenceEdit->setFocus();
    if (target == QLatin1String("main under modal")) {
        modal.show();
        QVERIFY(QApplication::activeModalWidget() == &modal);
    }
    if (target == QLatin1String("main under menu")) {
        menu.popup(main.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
    }
    // The focus on the menu bar, as Qt puts it there after Alt and may
    // leave it after the mode.
    MenuMode mode;
    if (target.contains(QLatin1String("menu bar")) || target.contains(QLatin1String("menu mode")))
        bar->setFocus(Qt::MenuBarFocusReason);
    if (target.endsWith(QLatin1String("menu mode")))
        mode.MenuBarTookKeyboard();
    const QString text = key.key() == Qt::Key_I ? QStringLiteral("i") : QString();
    QKeyEvent event(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QTEST(AcceleratorsApplyTo(targets.value(target), &main, event, mode), "applies");
    menu.close();
    modal.hide();
}

void TestMainWindow::fileChooserTakesEveryKeyTheFaceStillCaptures() {
    // The path holds i, I and r; Ctrl+R is typed halfway through it.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Inputs"))));
    const QString path = m_dir->filePath(QStringLiteral("Inputs/iris-r.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_doubles.programFolder.SetFolder(QDir(BinFolder()).absolutePath());
    CTessaronEmulatorApp app;
    bool held = false;
    bool chooser = false;
    bool active = false;
    QString typed;
    QString chosen;
    int queuedByTheChooser = -1;
    int queuedByTheFace = -1;
    uint32_t ki = 0, ko = 0;
    QTimer::singleShot(0, &app, [&] {
        CTessaronEmulatorDlg* dlg = app.GetMainWnd();
        if (!dlg) return;
        // Hold the firmware so the queue stays as the keys leave it.
        SimStop();
        held = WaitForRunThreadEnd();
        dlg->ClearKeys();
        // In the chooser's own loop: the path typed key by key through its
        // window, as the window system delivers keys (to the completion
        // list when it is open).
        QTimer::singleShot(0, dlg, [&] {
            QElapsedTimer wait;
            wait.start();
            QFileDialog* box = nullptr;
            while (!(box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) && wait.elapsed() < 5000)
                QTest::qWait(10);
            chooser = box != nullptr;
            if (!box) return;
            QPointer<QFileDialog> open(box);
            QWindow* window = box->windowHandle();
            // Active, as it comes up for the user: its field has the focus.
            box->activateWindow();
            active = QTest::qWaitForWindowActive(box);
            // The field as the keys left it.
            if (auto* field = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                QObject::connect(field, &QLineEdit::textEdited, box, [&typed](const QString& text) { typed = text; });
            for (int n = 0; n < path.size(); ++n) {
                if (n == path.size() / 2)
                    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
                const QChar c = path.at(n);
                QTest::sendKeyEvent(QTest::Click, window, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                                    c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
                QCoreApplication::processEvents();
            }
            // Taken as the chooser's Open button takes it (the offscreen
            // platform's focus after the completion list closes is not the
            // user's, so Return is not used here). A path that lost keys
            // names no file, and the chooser would ask about it in a box of
            // its own and wait for ever: it is cancelled instead, so the
            // checks below fail at once.
            if (open && typed == path) {
                open->selectFile(typed);
                static_cast<QDialog*>(open.data())->accept();
            } else if (open) {
                open->reject();
            }
        });
        chosen = platform::QtServices().fileDialog->GetOpenFileName(dlg);
        queuedByTheChooser = dlg->GetKeyCount();
        // I on the face, the main window focused: the capture key.
        dlg->activateWindow();
        QTest::keyClick(dlg->windowHandle(), Qt::Key_I);
        queuedByTheFace = dlg->GetKeyCount();
        dlg->PopKey(ki, ko);
        dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QVERIFY(!app.InitInstance());
    // The application object released its model library; bind ours again.
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
    QVERIFY2(held, "the run thread did not end after SimStop");
    QVERIFY2(chooser, "the file chooser came up");
    QVERIFY(active);
    QCOMPARE(typed, path);
    QCOMPARE(chosen, path);
    QCOMPARE(queuedByTheChooser, 0);
    QCOMPARE(queuedByTheFace, 1);
    QCOMPARE(ki, 128u);
    QCOMPARE(ko, 128u);
}

// The accelerators with real key events through the windows: not while the
// menu bar has the keyboard (Alt pressed alone), not from any window while
// a precision run has the main window disabled, and in the log player's
// Log# box only the keys the box does not take for itself (Ctrl+R acts, I
// is typed).
void TestMainWindow::acceleratorsFollowTheWindowThatHasTheKeyboard() {
    // The program beside a logs folder, so that it has its log player.
    QVERIFY(QFile::link(QDir(BinFolder()).absoluteFilePath(QString::fromLatin1(kModelLibraryFileName)),
                        QDir(ProgramFolder()).filePath(QString::fromLatin1(kModelLibraryFileName))));
    QVERIFY(QDir(ProgramFolder()).mkdir(QStringLiteral("logs")));
    CTessaronEmulatorApp app;
    bool held = false;
    QStringList queued;  // "step: keys queued"
    QTimer::singleShot(0, &app, [&] {
        CTessaronEmulatorDlg* dlg = app.GetMainWnd();
        if (!dlg) return;
        // Hold the firmware so the queue stays as the keys leave it.
        SimStop();
        held = WaitForRunThreadEnd();
        // Keys typed into the active window, as the window system delivers
        // them (to its focus widget); the keys queued by them.
        auto typed = [&](const QString& step, QWidget* window, std::initializer_list<QKeyCombination> keys) {
            dlg->ClearKeys();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window)) queued << step + QStringLiteral(": not active");
            for (const QKeyCombination key : keys) {
                const QString text = key.key() == Qt::Key_I ? QStringLiteral("i") : QString();
                QTest::sendKeyEvent(QTest::Click, window->windowHandle(), key.key(), text, key.keyboardModifiers());
                QCoreApplication::processEvents();
            }
            queued << step + QStringLiteral(": ") + QString::number(dlg->GetKeyCount());
        };
        const QKeyCombination i(Qt::Key_I);
        const QKeyCombination ctrlR(Qt::ControlModifier, Qt::Key_R);

        // 1. Alt alone gives the menu bar the keyboard: I there captures
        // nothing; once Escape has left the menu bar, I captures again.
        typed(QStringLiteral("main window, I"), dlg, {i});
        typed(QStringLiteral("menu bar with the keyboard, I"), dlg, {QKeyCombination(Qt::Key_Alt), i});
        queued << QStringLiteral("menu bar focused: %1").arg(qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr);
        typed(QStringLiteral("menu bar left with Escape, I"), dlg, {QKeyCombination(Qt::Key_Escape), i});

        // 2. The log player with the focus in its Log# box (where it is
        // when the player opens on the desktop).
        dlg->SendMessage(WM_COMMAND, ID_TOOLS_LOG_PLAYER);
        QWidget* player = dlg->GetLogPlayerWindow();
        auto* box = player ? player->findChild<QLineEdit*>() : nullptr;
        if (!box) return;
        box->setFocus();
        typed(QStringLiteral("Log# box, I"), player, {i});
        queued << QStringLiteral("Log# box focused: %1").arg(QApplication::focusWidget() == box);
        typed(QStringLiteral("Log# box, Ctrl+R"), player, {ctrlR});

        // 3. A precision run disables the main window: its progress window
        // (and every other window) takes no accelerator.
        PCHKDIALOG progress;
        progress.show();
        dlg->EnableWindow(false);
        typed(QStringLiteral("progress window, disabled main window, Ctrl+R and I"), &progress, {ctrlR, i});
        typed(QStringLiteral("log player, disabled main window, Ctrl+R"), player, {ctrlR});
        dlg->EnableWindow(true);
        typed(QStringLiteral("progress window, enabled main window, Ctrl+R"), &progress, {ctrlR});
        progress.close();

        dlg->ClearKeys();
        dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QVERIFY(!app.InitInstance());
    // The application object released its model library; bind ours again.
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
    QVERIFY2(held, "the run thread did not end after SimStop");
    QCOMPARE(queued, (QStringList{
                         QStringLiteral("main window, I: 1"),
                         QStringLiteral("menu bar with the keyboard, I: 0"),
                         QStringLiteral("menu bar focused: 1"),
                         QStringLiteral("menu bar left with Escape, I: 1"),
                         QStringLiteral("Log# box, I: 0"),
                         QStringLiteral("Log# box focused: 1"),
                         QStringLiteral("Log# box, Ctrl+R: 12"),
                         QStringLiteral("progress window, disabled main window, Ctrl+R and I: 0"),
                         QStringLiteral("log player, disabled main window, Ctrl+R: 0"),
                         QStringLiteral("progress window, enabled main window, Ctrl+R: 12"),
                     }));
}

// Menu mode with key and mouse events through the window, as the window
// system delivers them: after each gesture I, Ctrl+R and 5 are typed. While
// the menu bar holds the keyboard (or a menu of the window is open) none of
// them queues a key: neither the accelerators nor the key routing take
// them. Once the mode has ended they queue the capture key, the twelve keys
// of Ctrl+R and the 5. While the mode holds, the chosen title is drawn
// highlighted.
void TestMainWindow::menuModeHoldsTheKeyboardUntilItEnds() {
    m_doubles.programFolder.SetFolder(QDir(BinFolder()).absolutePath());
    CTessaronEmulatorApp app;
    bool held = false;
    QStringList results;  // "gesture: keys queued[, highlighted]"
    QTimer::singleShot(0, &app, [&] {
        CTessaronEmulatorDlg* dlg = app.GetMainWnd();
        if (!dlg) return;
        // Hold the firmware so the queue stays as the keys leave it.
        SimStop();
        held = WaitForRunThreadEnd();
        QWindow* window = dlg->windowHandle();
        QMenuBar* bar = dlg->menuBar();
        // Another window to give the keyboard to.
        QWidget other;
        other.show();
        auto key = [&](Qt::Key k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::sendKeyEvent(QTest::Click, window, k, text, mods);
            Settle();
        };
        auto clickAt = [&](QWidget* widget, const QPoint& at) {
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, dlg->mapFromGlobal(widget->mapToGlobal(at)));
            Settle();
        };
        const QRect tools = bar->actionGeometry(dlg->GetToolsMenu()->menuAction());
        // The face above its keys, where a click presses none.
        QWidget* face = dlg->GetFaceWidget();
        const QPoint faceWithoutKey(face->width() / 2, face->height() / 5);
        const QImage plain = bar->grab().toImage();

        using Gesture = std::function<void()>;
        const std::vector<std::pair<QString, Gesture>> table = {
            {QStringLiteral("Alt"), [&] { key(Qt::Key_Alt); }},
            {QStringLiteral("Alt, Escape"), [&] { key(Qt::Key_Alt), key(Qt::Key_Escape); }},
            {QStringLiteral("Alt+T, Escape"),
             [&] { key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_Escape); }},
            {QStringLiteral("Alt+T, Escape, Escape"),
             [&] { key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_Escape), key(Qt::Key_Escape); }},
            {QStringLiteral("Alt+T, Escape, Alt+T, Escape, Escape"),
             [&] {
                 key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_Escape);
                 key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_Escape), key(Qt::Key_Escape);
             }},
            {QStringLiteral("Alt, Alt+W, Escape, Escape, Escape"),
             [&] {
                 key(Qt::Key_Alt), key(Qt::Key_W, QStringLiteral("w"), Qt::AltModifier);
                 key(Qt::Key_Escape), key(Qt::Key_Escape), key(Qt::Key_Escape);
             }},
            {QStringLiteral("Alt, a click on the face"), [&] { key(Qt::Key_Alt), clickAt(face, faceWithoutKey); }},
            {QStringLiteral("Alt, 1"), [&] { key(Qt::Key_Alt), key(Qt::Key_1, QStringLiteral("1")); }},
            {QStringLiteral("Alt+T, 5"),
             [&] { key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_5, QStringLiteral("5")); }},
            {QStringLiteral("Tools clicked open, 6"),
             [&] { clickAt(bar, tools.center()), key(Qt::Key_6, QStringLiteral("6")); }},
            {QStringLiteral("Alt+T, C"),
             [&] { key(Qt::Key_T, QStringLiteral("t"), Qt::AltModifier), key(Qt::Key_C, QStringLiteral("c")); }},
            {QStringLiteral("Alt, Alt"), [&] { key(Qt::Key_Alt), key(Qt::Key_Alt); }},
        };
        for (const auto& [name, gesture] : table) {
            if (!Activate(dlg)) results << name + QStringLiteral(": not active");
            dlg->ClearKeys();
            gesture();
            const bool lit = bar->grab().toImage() != plain;
            key(Qt::Key_I, QStringLiteral("i"));
            key(Qt::Key_R, QString(), Qt::ControlModifier);
            key(Qt::Key_5, QStringLiteral("5"));
            results << name + QStringLiteral(": ") + QString::number(dlg->GetKeyCount()) +
                           (lit ? QStringLiteral(", highlighted") : QString());
            // Out of the mode and any open menu, and the keyboard away and
            // back, so that the next gesture starts afresh.
            key(Qt::Key_Escape), key(Qt::Key_Escape);
            Activate(&other);
        }
        Activate(dlg);
        results << QStringLiteral("at the end: ") + (bar->grab().toImage() == plain ? QStringLiteral("plain")
                                                                                    : QStringLiteral("highlighted"));
        dlg->ClearKeys();
        dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QVERIFY(!app.InitInstance());
    // The application object released its model library; bind ours again.
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
    QVERIFY2(held, "the run thread did not end after SimStop");
    QCOMPARE(results, (QStringList{
                          QStringLiteral("Alt: 0, highlighted"),
                          QStringLiteral("Alt, Escape: 14"),
                          QStringLiteral("Alt+T, Escape: 0, highlighted"),
                          QStringLiteral("Alt+T, Escape, Escape: 14"),
                          QStringLiteral("Alt+T, Escape, Alt+T, Escape, Escape: 14"),
                          QStringLiteral("Alt, Alt+W, Escape, Escape, Escape: 14"),
                          QStringLiteral("Alt, a click on the face: 14"),
                          QStringLiteral("Alt, 1: 0, highlighted"),
                          QStringLiteral("Alt+T, 5: 0, highlighted"),
                          QStringLiteral("Tools clicked open, 6: 0, highlighted"),
                          QStringLiteral("Alt+T, C: 14"),
                          QStringLiteral("Alt, Alt: 14"),
                          QStringLiteral("at the end: plain"),
                      }));
}

// While a precision run disables the main window, Alt pressed on it leaves
// nothing behind in the menu bar: the first Alt once the window is enabled
// again starts menu mode (the Window title highlighted; I, Ctrl+R and 5
// queue nothing). While disabled, the menu bar shows nothing.
void TestMainWindow::disabledMenuBarKeepsNoAltForLater() {
    m_doubles.programFolder.SetFolder(QDir(BinFolder()).absolutePath());
    CTessaronEmulatorApp app;
    bool held = false;
    QStringList results;  // "case: keys queued[, highlighted]"
    QTimer::singleShot(0, &app, [&] {
        CTessaronEmulatorDlg* dlg = app.GetMainWnd();
        if (!dlg) return;
        // Hold the firmware so the queue stays as the keys leave it.
        SimStop();
        held = WaitForRunThreadEnd();
        QWindow* window = dlg->windowHandle();
        QMenuBar* bar = dlg->menuBar();
        QWidget other;
        other.show();
        auto send = [&](QTest::KeyAction action, Qt::Key k, const QString& text = QString(),
                        Qt::KeyboardModifiers mods = Qt::NoModifier) {
            QTest::sendKeyEvent(action, window, k, text, mods);
            Settle();
        };
        const QImage plain = bar->grab().toImage();
        // The progress window is up meanwhile; the main window keeps the
        // keyboard, as when the user clicks it during the run.
        PCHKDIALOG progress;
        auto run = [&](const std::function<void()>& during) {
            progress.show();
            dlg->EnableWindow(false);
            Activate(dlg);
            const QImage disabled = bar->grab().toImage();
            during();
            const bool litWhileDisabled = bar->grab().toImage() != disabled;
            dlg->EnableWindow(true);
            progress.hide();
            return litWhileDisabled;
        };
        const std::vector<std::pair<QString, std::function<void()>>> table = {
            {QStringLiteral("no Alt during the run"), [] {}},
            {QStringLiteral("Alt on the disabled window"), [&] { send(QTest::Click, Qt::Key_Alt); }},
        };
        for (const auto& [name, during] : table) {
            const bool litWhileDisabled = run(during);
            if (!Activate(dlg)) results << name + QStringLiteral(": not active");
            dlg->ClearKeys();
            send(QTest::Click, Qt::Key_Alt);
            const bool lit = bar->grab().toImage() != plain;
            send(QTest::Click, Qt::Key_I, QStringLiteral("i"));
            send(QTest::Click, Qt::Key_R, QString(), Qt::ControlModifier);
            send(QTest::Click, Qt::Key_5, QStringLiteral("5"));
            results << name + QStringLiteral(", then Alt: ") + QString::number(dlg->GetKeyCount()) +
                           (lit ? QStringLiteral(", highlighted") : QString()) +
                           (litWhileDisabled ? QStringLiteral(", highlighted while disabled") : QString());
            // Out of the mode, and the keyboard away and back.
            send(QTest::Click, Qt::Key_Escape), send(QTest::Click, Qt::Key_Escape);
            Activate(&other);
        }
        dlg->ClearKeys();
        dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QVERIFY(!app.InitInstance());
    // The application object released its model library; bind ours again.
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
    QVERIFY2(held, "the run thread did not end after SimStop");
    QCOMPARE(results, (QStringList{
                          QStringLiteral("no Alt during the run, then Alt: 0, highlighted"),
                          QStringLiteral("Alt on the disabled window, then Alt: 0, highlighted"),
                      }));
}

void TestMainWindow::aboutIsIgnoredWhileAModalDialogIsUp_data() {
    QTest::addColumn<bool>("question");
    QTest::newRow("about box") << false;
    QTest::newRow("key-log-full question") << true;
}

void TestMainWindow::aboutIsIgnoredWhileAModalDialogIsUp() {
    QFETCH(bool, question);
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    dlg.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    QPointer<KeylogEditor> keylog = dlg.GetKeylogWindow();
    QVERIFY(keylog);
    QWidget* outer = nullptr;
    QWidget* modalAfterAbout = nullptr;
    QWidget* modalDialogAfterAbout = nullptr;
    bool pinnedAfterAbout = false;
    int dialogsUp = 0;
    // The dialogs shown, closed from the innermost out.
    std::function<void()> closeAll = [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modal->reject();
            QTimer::singleShot(20, &dlg, closeAll);
        }
    };
    QTimer::singleShot(0, &dlg, [&] {
        // Inside the first dialog's loop: About from outside, posted.
        outer = QApplication::activeModalWidget();
        dlg.GetBridge().Post(dlg.GetSafeHwnd(), WM_COMMAND, ID_APP_ABOUT);
        QTimer::singleShot(100, &dlg, [&] {
            modalAfterAbout = QApplication::activeModalWidget();
            modalDialogAfterAbout = dlg.GetModalDialog();
            pinnedAfterAbout = keylog && keylog->IsPinned();
            for (QWidget* w : QApplication::topLevelWidgets())
                dialogsUp += w->isVisible() && w->isModal();
            closeAll();
        });
    });
    if (question)
        dlg.SendMessage(WM_APP_KEYLOG_FULL);
    else
        dlg.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    QVERIFY(outer);
    QCOMPARE(modalAfterAbout, outer);
    QCOMPARE(dialogsUp, 1);
    QCOMPARE(modalDialogAfterAbout, outer);
    QVERIFY(pinnedAfterAbout);
    // After the first dialog: released.
    QVERIFY(!dlg.GetModalDialog());
    QVERIFY(keylog && !keylog->IsPinned());
    dlg.DestroyWindow();
}

void TestMainWindow::noFaceSizeBeforeTheModelIsBound() {
    m_model.Unload();
    {
        CTessaronEmulatorDlg dlg;
        double sx = 0, sy = 0;
        dlg.GetScales(&sx, &sy);
        QVERIFY(std::isfinite(sx) && std::isfinite(sy));
        QVERIFY(dlg.Create());
        dlg.SendMessage(WM_COMMAND, ID_WINDOW_NORMAL);
        dlg.SendMessage(WM_COMMAND, ID_WINDOW_FIT);
        dlg.grab();
        dlg.GetScales(&sx, &sy);
        QVERIFY(std::isfinite(sx) && std::isfinite(sy));
        dlg.DestroyWindow();
    }
    QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
