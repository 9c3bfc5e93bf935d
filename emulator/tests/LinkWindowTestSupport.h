// Shared pieces of the Qt tests that run the main window on the local link
// with the demo firmware: a runtime folder, settings file and program folder
// of the test's own, the recording doubles with a fast clock, the model
// library, frames sent from "another process" while the window's events go
// on, and waiting while serving events.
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

#include "ModelLibrary.h"
#include "link/MainWindowLink.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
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

// The environment of one test function; InitTestCase/Init/Cleanup/
// CleanupTestCase are called from the test object's slots of those names.
class LinkWindowEnvironment {
public:
    void InitTestCase() {
        QVERIFY(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()));
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    }
    void Init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("program"))));
        // The main window finds its link folder in the runtime folder.
        qputenv("XDG_RUNTIME_DIR", m_dir->path().toLocal8Bit());
        m_folder = m_dir->filePath(QStringLiteral("t6emu-link")).toStdString();
        platform::SettingsStore::SetFilePathOverride(m_dir->filePath(QStringLiteral("settings.ini")));
        m_doubles.messageBox.Clear();
        m_doubles.programFolder.SetFolder(m_dir->filePath(QStringLiteral("program")));
        platform::Services services = m_doubles.services();
        services.clock = &m_clock;
        m_services = std::make_unique<platform::ScopedServices>(services);
    }
    void Cleanup() {
        m_services.reset();
        platform::SettingsStore::SetFilePathOverride(QString());
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
        m_dir.reset();
    }
    void CleanupTestCase() { m_model.Unload(); }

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
    static QString BinFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"); }

    platform::RecordingServices& Doubles() { return m_doubles; }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_folder;
    QByteArray m_savedRuntime;
    linktest::LogSink m_log;
    platform::RecordingServices m_doubles;
    platform::FastClock m_clock;
    std::unique_ptr<platform::ScopedServices> m_services;
    ModelLibrary m_model;
};

}  // namespace linkwindowtest
