// Shared pieces of the Qt Tests of the program's windows: a clock whose
// sleeps are cut short, and the surroundings a window test runs in (the
// model library from bin/, the settings in a temporary file, the recording
// doubles of the platform seams with that clock).
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "ModelLibrary.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"

// Real time, but every sleep is cut to a few milliseconds: the fixed waits of
// the shutdown and the key polling go by quickly and still let the run
// thread move on.
class FastClock final : public platform::ClockService {
public:
    int64_t NowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepMs(int64_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(ms, 2)));
    }
};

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
    void End() {
        m_services.reset();
        platform::SettingsStore::SetFilePathOverride(QString());
        m_dir.reset();
    }

    platform::RecordingServices doubles;
    FastClock clock;
    ModelLibrary model;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<platform::ScopedServices> m_services;
};
