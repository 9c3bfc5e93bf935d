// Shared pieces of the Qt tests that run the main window on the local link
// with the demo firmware: the window-test surroundings with a runtime folder
// and program folder of the test's own, frames sent from "another process"
// while the window's events go on, and waiting while serving events.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "WindowTestSupport.h"
#include "link/MainWindowLink.h"
#include "platform/link/tests/LinkTestPeer.h"

namespace linkwindowtest {

// Runs fn on another thread and keeps the user-interface thread's events
// going until it is done.
template <class Fn>
auto WhileServing(Fn fn) {
    auto result = std::async(std::launch::async, std::move(fn));
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

template <class Pred>
bool ServeUntil(Pred done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The window-test surroundings (WindowTestSupport.h) plus a runtime folder
// of the test's own, where the main window publishes its endpoint, and a
// program folder without logs; InitTestCase/Init/Cleanup/CleanupTestCase are
// called from the test object's slots of those names.
class LinkWindowEnvironment {
public:
    void InitTestCase() {
        QVERIFY(m_window.LoadModel());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    }
    void Init() {
        QVERIFY(m_window.Begin());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("program"))));
        // The main window finds its link folder in the runtime folder.
        qputenv("XDG_RUNTIME_DIR", m_dir->path().toLocal8Bit());
        m_folder = m_dir->filePath(QStringLiteral("t6emu-link")).toStdString();
        m_window.doubles.messageBox.Clear();
        m_window.doubles.programFolder.SetFolder(m_dir->filePath(QStringLiteral("program")));
    }
    void Cleanup() {
        m_window.End();
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        m_dir.reset();
    }
    void CleanupTestCase() { m_window.UnloadModel(); }

    locallink::Link::Options PeerOptions() {
        locallink::Link::Options o;
        o.folder = m_folder;
        o.log = m_log.Sink();
        return o;
    }
    // A frame from another process to the main window, answered while the
    // window's events go on.
    locallink::SendResult FromOutside(const locallink::Frame& frame) {
        const locallink::Link::Options options = PeerOptions();
        return WhileServing(
            [options, frame] { return locallink::Link(options).SendToClass(kMainWindowClass, frame); });
    }

    platform::RecordingServices& Doubles() { return m_window.doubles; }

private:
    WindowTestEnvironment m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_folder;
    QByteArray m_savedRuntime;
    linktest::LogSink m_log;
};

}  // namespace linkwindowtest
