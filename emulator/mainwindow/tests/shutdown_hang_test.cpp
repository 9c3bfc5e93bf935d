// Closing the program while the simulator's callback never returns: the
// shutdown stops waiting for the run thread after its bound, leaves the main
// window object (the mailbox service the callback works on) and the model
// library alive for the rest of the process, and the program still ends
// normally with exit code 0. The run goes in a child process of its own,
// since the stuck run thread stays to its end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "binding/ModelLibrary.h"
#include "mainwindow/TessaronEmulatorApp.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"

namespace {

// Sleeps of the user-interface thread are cut short; a sleep of any other
// thread (the run thread polling the key queue inside the simulator's
// callback) never returns.
class HangingClock final : public platform::ClockService {
public:
    int64_t NowMs() override { return m_fast.NowMs(); }
    void SleepMs(int64_t ms) override {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            m_fast.SleepMs(ms);
            return;
        }
        hung.store(true);
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    std::atomic<bool> hung{false};

private:
    platform::FastClock m_fast;
};

int Fail(int code, const char* what) {
    std::fprintf(stderr, "%s\n", what);
    return code;
}

// Runs the program as its main function does, waits until the run thread
// hangs in its callback and chooses Exit. 0 when everything was as expected.
int RunWithACallbackThatNeverReturns() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "TessaronEmulator";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QTemporaryDir dir;
    platform::SettingsStore::SetFilePathOverride(dir.filePath(QStringLiteral("settings.ini")));
    // Never destroyed: the stuck run thread sleeps inside it to the end.
    auto* clock = new HangingClock;
    auto* doubles = new platform::RecordingServices;
    doubles->programFolder.SetFolder(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath());
    platform::Services services = doubles->services();
    services.clock = clock;
    platform::ScopedServices scoped(services);

    QPointer<CTessaronEmulatorDlg> window;
    bool hung = false;
    {
        CTessaronEmulatorApp app;
        QTimer::singleShot(0, &app, [&] {
            CTessaronEmulatorDlg* dlg = app.GetMainWnd();
            if (!dlg)
                return;
            window = dlg;
            dlg->SetStopConfirmBound(std::chrono::milliseconds(200));
            QElapsedTimer timer;
            timer.start();
            while (!clock->hung.load() && timer.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            hung = clock->hung.load();
            dlg->SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
        });
        app.InitInstance();
        if (!app.MainWindowShown())
            return Fail(2, "the main window did not run");
        if (!hung)
            return Fail(3, "the run thread never reached its callback's sleep");
        if (!window || CTessaronEmulatorApp::AbandonedMainWnd() != window.data())
            return Fail(4, "the main window object was destroyed");
        if (!window->IsRunThreadAbandoned() || window->ShutdownRuns() != 1)
            return Fail(5, "the shutdown did not run once and give up on the run thread");
        if (window->isVisible())
            return Fail(6, "the main window is still shown");
    }
    // The application object is gone; the model library is not.
    if (Model::GetKeyCount() != 48)
        return Fail(7, "the model library was released");
    return 0;
}

TEST(ShutdownDeathTest, CallbackThatNeverReturnsLeavesItsObjectsAndTheProgramEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunWithACallbackThatNeverReturns()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
