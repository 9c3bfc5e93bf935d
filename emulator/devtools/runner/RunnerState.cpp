/*
 * Supplies the runner's defaults: scripts read from disk, the per-user error list folder, an
 * environment taken from the current platform services, and the file names derived from a script
 * path. The constructor puts the disk source in when the environment gives none, so a new state
 * starts with a script source.
 */
#include "devtools/runner/RunnerState.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "devtools/runner/RunnerPaths.h"
#include "devtools/runner/RunnerText.h"
#include "platform/DesktopFiles.h"
#include "platform/Services.h"

namespace runner {

namespace {

class DiskScript final : public ScriptFile {
public:
    // The QFile lives as long as the object, so the script stays open while the DiskScript is
    // held.
    explicit DiskScript(const QString& path) : m_file(path) {}
    // Only a regular file, opened without waiting (a FIFO, a folder or a
    // device is no script).
    bool Open() { return platform::OpenRegularFile(m_file); }
    QStringList ReadLines() override { return ReadTextLines(m_file); }

private:
    QFile m_file;
};

class DiskScripts final : public ScriptSource {
public:
    // QFileInfo::isFile follows a link to a regular file; a folder or a missing path gives false.
    bool Exists(const QString& path) override { return QFileInfo(path).isFile(); }
    std::unique_ptr<ScriptFile> Open(const QString& path) override {
        auto script = std::make_unique<DiskScript>(path);
        // A script that cannot be opened as a regular file gives null, and the DiskScript is
        // destroyed unopened.
        if (!script->Open()) return nullptr;
        return script;
    }
};

}  // namespace

ScriptSource& FileScripts() {
    // One function-local static serves every caller and every RunnerState.
    static DiskScripts scripts;
    return scripts;
}

QString DefaultErrorListFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/VARNE/T6EMU/評価ツールErrors");
}

RunnerEnvironment DefaultRunnerEnvironment() {
    const platform::Services& services = platform::CurrentServices();
    RunnerEnvironment environment;
    environment.clock = services.clock;
    environment.urls = services.urls;
    environment.scripts = &FileScripts();
    // Without a program-folder service the folder stays empty.
    if (services.programFolder) environment.programFolder = services.programFolder->Folder();
    environment.errorListFolder = DefaultErrorListFolder();
    return environment;
}

RunnerState::RunnerState(RunnerEnvironment environment) : env(std::move(environment)) {
    // A caller that passes scripts as null still reads from disk.
    if (!env.scripts) env.scripts = &FileScripts();
}

ScriptNames NamesOf(const QString& scriptPath) {
    ScriptNames names;
    names.folder = ScriptFolder(scriptPath);
    names.base = ScriptBase(scriptPath);
    // Every name is appended to the base: "/t/main.key" gives "/t/main.ans", "/t/main_replay.ans"
    // and the log "/t/main.txt".
    const QString& b = names.base;
    names.ans = b + QStringLiteral(".ans");
    names.other = b + QStringLiteral(".other");
    names.replayAns = b + QStringLiteral("_replay.ans");
    names.replayOther = b + QStringLiteral("_replay.other");
    names.log = b + QStringLiteral(".txt");
    names.cpi = b + QStringLiteral(".cpi");
    names.replayCpi = b + QStringLiteral("_replay.cpi");
    return names;
}

}  // namespace runner
