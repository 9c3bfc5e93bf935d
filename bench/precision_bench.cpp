// The precision check's speed, headless: PrecisionRunner over the simulator
// library's data memory (SimulatorMemory) on the program's demo firmware in
// its precision mode, the firmware's requests served by T6Control, and the
// wait of the program's own progress window (ProgressWindowView on Qt's
// offscreen platform). Nothing draws the LCD: the screen updates go to a
// bridge without windows.
//
// - BM_PrecisionMixed: a fixed 3,000-line test file of mixed expressions
//   (a*b+c/7 and its kinds, every fourth line with "==" for two chunks).
// - BM_PrecisionPlain: 3,000 plain lines (k*6), one chunk each.
//
// Each prints lines_per_s, host_handshakes_per_line (status cleared and the
// request bit set by the host), firmware_requests_per_line (mailbox requests
// of the firmware served by the host: screen updates, AC polls, pauses) and
// wait_share (the share of the run's time spent in the view's wait for the
// firmware).
//
// - BM_PrecisionGigabyteLine: one test line of 1 GiB without a line end (an
//   expression, then a hole of zeros in a sparse file), sent cut and copied
//   whole into its result file. Prints peak_rss_MB, the program's peak
//   resident memory during the run (the goal: under 200 MB, whatever the
//   line's length), rss_before_MB and result_MB.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "Corvex.h"
#include "calculator/T6Control.h"
#include "platform/AppMessages.h"
#include "platform/Services.h"
#include "platform/UiBridge.h"
#include "precision/DataMemory.h"
#include "precision/PCHKDIALOG.h"
#include "precision/PrecisionRunner.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 3000;
// F6 on the face (bKI, bKO): the firmware's precision mode.
constexpr uint32_t kF6KI = 32, kF6KO = 2;

void EnsureApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "precision_bench";
    static char* argv[] = {name, nullptr};
    // Left to the end of the process, like the program's own.
    new QApplication(argc, argv);
}

// The windows' side of the mailbox: nobody draws, every send is answered 0;
// it notes when the firmware first waits for a key.
class NoWindows final : public platform::MessageBridge {
public:
    std::atomic<bool> keyPolled{false};

protected:
    LRESULT DoSend(platform::WindowHandle, platform::Message m) override
    {
        if (m.msg == WM_APP_KEY_POLL)
            keyPolled = true;
        return 0;
    }
    bool DoPost(platform::WindowHandle, platform::Message) override { return true; }
};

// The run's messages (the start message) are answered OK at once.
class QuietMessages final : public platform::MessageBoxService {
public:
    int Show(QWidget*, const QString&, const QString&, unsigned) override { return platform::IDOK; }
};

// The simulator's memory, counting the host's requests.
class CountingMemory final : public precision::DataMemory {
public:
    bool Read(uint32_t address, uint8_t* out, uint32_t count) override { return m_memory.Read(address, out, count); }
    bool Write(uint32_t address, const uint8_t* data, uint32_t count) override
    {
        return m_memory.Write(address, data, count);
    }
    bool WriteBit(uint32_t address, uint8_t bit, uint8_t value) override
    {
        if (address == precision::kRequestAddress)
            ++requests;
        return m_memory.WriteBit(address, bit, value);
    }
    int64_t requests = 0;

private:
    precision::SimulatorMemory m_memory;
};

// The program's view, with the time spent waiting for the firmware.
class TimedView final : public precision::RunView {
public:
    explicit TimedView(precision::RunView& view) : m_view(view) {}
    void Begin(int fileCount) override { m_view.Begin(fileCount); }
    void BeginFile(int filesBefore, const QString& listText, const QString& testText, int lineCount) override
    {
        m_view.BeginFile(filesBefore, listText, testText, lineCount);
    }
    void BeginLine(int linesBefore) override { m_view.BeginLine(linesBefore); }
    bool PumpMessages() override { return m_view.PumpMessages(); }
    bool WaitForFirmware() override
    {
        const auto start = Clock::now();
        const bool cancelled = m_view.WaitForFirmware();
        waiting += Clock::now() - start;
        return cancelled;
    }
    void EnableMainWindow() override { m_view.EnableMainWindow(); }
    void End() override { m_view.End(); }
    Clock::duration waiting{};

private:
    precision::RunView& m_view;
};

QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

QByteArray MixedLines()
{
    QByteArray out;
    for (int k = 0; k < kLines; ++k) {
        const QByteArray a = QByteArray::number(k * 37 % 1000 + 1);
        const QByteArray b = QByteArray::number(k * 91 % 97 + 2);
        const QByteArray c = QByteArray::number(k * 53 % 10007);
        switch (k % 4) {
        case 0: out += a + "*" + b + "+" + c + "/7=\r\n"; break;
        case 1: out += a + "/7-" + b + "*" + c + "\r\n"; break;
        case 2: out += "(" + a + "+" + b + ")*" + c + "/7=\r\n"; break;
        default: out += a + "*" + b + "+" + c + "/7==\r\n"; break;
        }
    }
    return out;
}

QByteArray PlainLines()
{
    QByteArray out;
    for (int k = 0; k < kLines; ++k)
        out += QByteArray::number(k) + "*6\r\n";
    return out;
}

// The calculator on the simulator, switched into its precision mode.
class Calculator {
public:
    Calculator() : m_control(m_bridge)
    {
        m_control.Setup(1);
        m_control.OnPowerKey();
        // F6 once the booted firmware waits for a key (an earlier key could
        // be taken by a poll for AC and dropped).
        const auto start = Clock::now();
        while (!m_bridge.keyPolled && Clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_control.PushKey(kF6KI, kF6KO);
    }
    ~Calculator() { m_control.Shutdown(); }
    T6Control& Control() { return m_control; }

private:
    NoWindows m_bridge;
    T6Control m_control;
};

void RunFile(benchmark::State& state, const QByteArray& content)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString warmUp = WriteTestFile(dir, QStringLiteral("warm.txt"), "1+1\r\n");
    const QString test = WriteTestFile(dir, QStringLiteral("lines.txt"), content);
    if (warmUp.isEmpty() || test.isEmpty()) {
        state.SkipWithError("the test files cannot be written");
        return;
    }
    QuietMessages messages;
    platform::Services services = platform::CurrentServices();
    services.messageBox = &messages;
    platform::ScopedServices scoped(services);
    Calculator calculator;
    CountingMemory memory;
    precision::ProgressWindowView window(nullptr, {});
    TimedView view(window);
    precision::PrecisionRunner runner(memory, view, nullptr, QStringLiteral("precision_bench"));
    // The first run waits until the firmware has booted into its mode.
    if (runner.Run(warmUp) != precision::Outcome::Finished) {
        state.SkipWithError("the warm-up run did not finish");
        return;
    }

    int64_t lines = 0, hostRequests = 0;
    uint64_t firmwareRequests = 0;
    Clock::duration total{}, waiting{};
    for (auto _ : state) {
        memory.requests = 0;
        view.waiting = {};
        const uint64_t servedBefore = calculator.Control().RequestsServed();
        const auto start = Clock::now();
        const precision::Outcome outcome = runner.Run(test);
        const auto elapsed = Clock::now() - start;
        if (outcome != precision::Outcome::Finished) {
            state.SkipWithError("the run did not finish");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        lines += kLines;
        hostRequests += memory.requests;
        firmwareRequests += calculator.Control().RequestsServed() - servedBefore;
        total += elapsed;
        waiting += view.waiting;
    }
    QFile result(dir.filePath(QStringLiteral("out/lines.out")));
    if (!result.open(QIODevice::ReadOnly) || result.readAll().count('\n') < kLines * 2) {
        state.SkipWithError("the result file is incomplete");
        return;
    }
    const double seconds = std::chrono::duration<double>(total).count();
    state.counters["lines_per_s"] = double(lines) / seconds;
    state.counters["host_handshakes_per_line"] = double(hostRequests) / double(lines);
    state.counters["firmware_requests_per_line"] = double(firmwareRequests) / double(lines);
    state.counters["wait_share"] = std::chrono::duration<double>(waiting).count() / seconds;
}

// The process's resident memory now (VmRSS) or at its peak (VmHWM), in MB.
double ResidentMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts the peak (VmHWM) again from the resident memory now.
bool ResetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

void BM_PrecisionGigabyteLine(benchmark::State& state)
{
    constexpr qint64 kLineBytes = qint64(1) << 30;
    EnsureApplication();
    QTemporaryDir dir;
    const QString test = WriteTestFile(dir, QStringLiteral("giant.txt"), "1+2=");
    if (test.isEmpty() || !QFile::resize(test, kLineBytes)) {
        state.SkipWithError("the test file cannot be made");
        return;
    }
    QuietMessages messages;
    platform::Services services = platform::CurrentServices();
    services.messageBox = &messages;
    platform::ScopedServices scoped(services);
    Calculator calculator;
    CountingMemory memory;
    precision::ProgressWindowView window(nullptr, {});
    precision::PrecisionRunner runner(memory, window, nullptr, QStringLiteral("precision_bench"));
    const QString warmUp = WriteTestFile(dir, QStringLiteral("warm.txt"), "1+1\r\n");
    if (warmUp.isEmpty() || runner.Run(warmUp) != precision::Outcome::Finished) {
        state.SkipWithError("the warm-up run did not finish");
        return;
    }

    double before = 0, peak = 0;
    for (auto _ : state) {
        before = ResidentMB("VmRSS:");
        if (!ResetPeakResident()) {
            state.SkipWithError("the peak resident memory cannot be reset");
            return;
        }
        const auto start = Clock::now();
        const precision::Outcome outcome = runner.Run(test);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        peak = ResidentMB("VmHWM:");
        if (outcome != precision::Outcome::Finished) {
            state.SkipWithError("the run did not finish");
            return;
        }
    }
    const QString result = dir.filePath(QStringLiteral("out/giant.out"));
    const qint64 resultBytes = QFileInfo(result).size();
    QFile::remove(result);
    if (resultBytes < kLineBytes) {
        state.SkipWithError("the line was not copied whole");
        return;
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_before_MB"] = before;
    state.counters["result_MB"] = double(resultBytes) / (1024.0 * 1024.0);
}

void BM_PrecisionMixed(benchmark::State& state) { RunFile(state, MixedLines()); }
void BM_PrecisionPlain(benchmark::State& state) { RunFile(state, PlainLines()); }

BENCHMARK(BM_PrecisionMixed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecisionPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecisionGigabyteLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
