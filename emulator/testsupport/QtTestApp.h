// A QApplication for GoogleTests that need Qt's event loop or widgets. It is
// made once, on first use, on the test's main thread, and is destroyed when
// the process exits; without a display setting, the offscreen platform is
// used.
#pragma once

#include <QApplication>

#include <memory>

inline QApplication* EnsureQtApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "emulator-test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app(new QApplication(argc, argv));
    return app.get();
}
