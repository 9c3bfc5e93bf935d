// Shared pieces of the batch runner's tests: a temporary folder with byte-level
// file helpers, scripts held in memory, a sink that records key packets, a
// fixed wall clock and a runner state wired to all of them.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devtools/runner/RunnerState.h"
#include "devtools/runner/RunnerText.h"
#include "devtools/runner/ScriptReader.h"
#include "platform/Cp932.h"
#include "platform/TestDoubles.h"
#include "MemoryScripts.h"

namespace runner_test {

inline QString Fixture(const char* name) { return QStringLiteral(TESS_EMU_TEST_DATA "/") + QString::fromUtf8(name); }

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Text as a runner file holds it: CP932 with CR LF after every line.
inline QByteArray Cp932Lines(std::initializer_list<QString> lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += platform::EncodeCp932(line) + "\r\n";
    return bytes;
}

inline bool Exists(const QString& path) { return QFileInfo::exists(path); }

struct SentPacket {
    uint32_t message;
    runner::KeyPacketBuffer bytes;
};

class RecordingSink final : public runner::KeyPacketSink {
public:
    void OnKeyPacket(uint32_t message, const runner::KeyPacketBuffer& packet) override {
        packets.push_back({message, packet});
    }
    // The code characters of every packet, blank-separated ("35 78").
    std::string Codes() const {
        std::string codes;
        for (const SentPacket& p : packets) {
            if (!codes.empty()) codes += ' ';
            codes += std::string{static_cast<char>(p.bytes[1]), static_cast<char>(p.bytes[2])};
        }
        return codes;
    }
    std::vector<SentPacket> packets;
};

// A temporary folder, the doubles and a state wired to them. The wall clock
// starts at 2024-03-05 06:07:08 Japan time.
class RunnerFixture : public ::testing::Test {
protected:
    RunnerFixture() {
        clock.SetWallClock(QDateTime(QDate(2024, 3, 5), QTime(6, 7, 8), Qt::OffsetFromUTC, 9 * 3600));
    }

    QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }

    runner::RunnerEnvironment Environment(runner::ScriptSource* scripts = nullptr) {
        runner::RunnerEnvironment environment;
        environment.clock = &clock;
        environment.scripts = scripts ? scripts : &runner::FileScripts();
        environment.keySink = &sink;
        environment.programFolder = Path(QStringLiteral("program"));
        environment.errorListFolder = Path(QStringLiteral("errors"));
        return environment;
    }

    // A state before its first script with the given top-level scripts.
    std::unique_ptr<runner::RunnerState> NewRun(const QStringList& scripts, runner::ScriptSource* source = nullptr) {
        auto state = std::make_unique<runner::RunnerState>(Environment(source));
        state->scriptList = scripts;
        state->scriptCount = static_cast<int>(scripts.size());
        runner::ResetReader(*state);
        return state;
    }

    QTemporaryDir dir;
    platform::FakeClock clock;
    RecordingSink sink;
};

}  // namespace runner_test
