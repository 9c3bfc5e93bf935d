// The surroundings a Qt Test of the program's windows runs in: the model
// library from bin/, the settings in a temporary file, the recording doubles
// of the platform seams with a real-time clock whose sleeps are cut short.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

#include "display/DisplayManager.h"
#include "binding/ModelLibrary.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"
#include "platform/UiBridge.h"

// The model library for the whole test program (initTestCase / cleanupTestCase)
// and, per test function, an empty settings file and the recording services
// (init / cleanup).
class WindowTestEnvironment {
public:
    static QString BinFolder() {
        return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).absolutePath();
    }
    bool LoadModel() { return model.Load(kModelLibraryFileName, BinFolder().toStdString()); }
    void UnloadModel() { model.Unload(); }

    bool Begin() {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        platform::SettingsStore::SetFilePathOverride(m_dir->filePath(QStringLiteral("settings.ini")));
        platform::Services services = doubles.services();
        services.clock = &clock;
        m_services = std::make_unique<platform::ScopedServices>(services);
        return true;
    }
    // A path inside the test function's temporary folder.
    QString FilePath(const QString& name) const { return m_dir->filePath(name); }

    void End() {
        m_services.reset();
        platform::SettingsStore::SetFilePathOverride(QString());
        m_dir.reset();
    }

    // A plain window standing in for the main window that owns a tool window
    // under test: shown at (100, 50), 277 x 560 (null when it was not
    // exposed).
    static std::unique_ptr<QWidget> ShowOwnerWindow() {
        auto owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 50, 277, 560);
        owner->show();
        if (!QTest::qWaitForWindowExposed(owner.get()))
            owner.reset();
        return owner;
    }

    platform::RecordingServices doubles;
    platform::FastClock clock;
    ModelLibrary model;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<platform::ScopedServices> m_services;
};

// The surroundings of a tool window under test, per test function: the
// environment above, the monitors read afresh, an empty recording bridge to
// the window's owner and the stand-in owner window shown.
struct ToolWindowFixture {
    bool Begin() {
        if (!env.Begin())
            return false;
        RefreshMonitorList();
        bridge.Clear();
        owner = WindowTestEnvironment::ShowOwnerWindow();
        return owner != nullptr;
    }
    void End() {
        owner.reset();
        env.End();
    }

    WindowTestEnvironment env;
    platform::RecordingBridge bridge;
    std::unique_ptr<QWidget> owner;
};
