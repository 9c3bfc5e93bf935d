// Batch-runner scripts held in memory by path, for the runner's tests and its
// fuzz target (no test framework). Paths are compared clean, as a file system
// would resolve "a/../b".
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

#include "devtools/runner/RunnerState.h"

namespace runner_test {

class MemoryScripts final : public runner::ScriptSource {
public:
    void Clear() { m_scripts.clear(); }
    void AddLines(const QString& path, QStringList lines) { m_scripts[QDir::cleanPath(path)] = std::move(lines); }
    // Lines split at '\n'.
    void Add(const QString& path, const QString& text) { AddLines(path, text.split(u'\n')); }
    bool Exists(const QString& path) override { return m_scripts.count(QDir::cleanPath(path)) != 0; }
    std::unique_ptr<runner::ScriptFile> Open(const QString& path) override {
        auto it = m_scripts.find(QDir::cleanPath(path));
        if (it == m_scripts.end()) return nullptr;
        return std::make_unique<Script>(it->second);
    }

private:
    class Script final : public runner::ScriptFile {
    public:
        explicit Script(QStringList lines) : m_lines(std::move(lines)) {}
        QStringList ReadLines() override { return m_lines; }

    private:
        QStringList m_lines;
    };
    std::map<QString, QStringList> m_scripts;
};

}  // namespace runner_test
