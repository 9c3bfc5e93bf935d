// The simulator library's costs, on the mixed loop of core_bench.cpp:
//
// - BM_LoopDirect / BM_LoopThroughRunThread: the same loop, ended by STOP
//   after a fixed number of passes, run directly on a core and through
//   libCorvex.so's run thread (SimStart until the STOP callback). Compare
//   their emulated_instr_per_s.
// - BM_ReadLatencyWhileRunning: a host thread calling ReadDataMemory in a
//   loop while the run thread executes the loop; call latency percentiles.
// - BM_HaltIdleCpu: process processor time of a core parked in HALT for 2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "Corvex.h"
#include "BenchSupport.h"
#include "Corvexcore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr WORD kStart = 0x1000;
constexpr WORD kStackTop = 0xA000;
constexpr BYTE kPassesHigh = 200; // an inner round is 200 x 256 passes
constexpr BYTE kRounds = 16;       // rounds before the STOP
constexpr WORD kRoundCounter = 0x9400;

// The mixed loop of core_bench.cpp. With `stopAtEnd` the loop counts its
// passes in ER8 and rounds of kPassesHigh x 256 passes in data memory, and
// after kRounds rounds (about 22 million instructions) arms and enters STOP;
// without it, it runs for ever.
std::vector<WORD> MixedLoop(bool stopAtEnd)
{
    std::vector<WORD> words;
    auto at = [&]() { return WORD(kStart + 2 * words.size()); };
    auto emit = [&](std::initializer_list<WORD> w) { words.insert(words.end(), w); };
    auto branchTo = [&](WORD cond, WORD target) {
        const int d = (int(target) - int(at()) - 2) / 2;
        emit({WORD(cond << 8 | 0xC000 | (d & 0xFF))});
    };

    emit({0xE000});         // MOV ER0, #0
    emit({0xE200});         // MOV ER2, #0
    emit({0xEA00});         // MOV ER10, #0
    emit({0x0C00, 0x0D93}); // BP = 0x9300
    emit({0x0E00, 0x0F93}); // FP = 0x9300
    emit({WORD(0x0000 | kRounds), 0x9011, kRoundCounter}); // rounds left

    const WORD round = at();
    emit({0xE800});         // MOV ER8, #0
    const WORD loop = at();
    emit({0x0012});         // MOV R0, #0x12
    emit({0x8011});         // ADD R0, R1
    emit({0x6203});         // ADDC R2, #3
    emit({0x7040});         // CMP R0, #0x40
    emit({0x9011, 0x9100}); // ST R0, [0x9100]
    emit({0x9310, 0x9100}); // LD R3, [0x9100]
    emit({0xF00C, 0x9200}); // LEA [0x9200]
    emit({0x9053});         // ST ER0, [EA+]
    emit({0x9452});         // LD ER4, [EA+]
    emit({0xE301});         // DSR #1
    emit({0x9031});         // ST R0, [EA]
    emit({0xE301});         // DSR #1
    emit({0x9530});         // LD R5, [EA]
    emit({0xF05E});         // PUSH ER0
    const size_t callAt = words.size();
    emit({0xF001, 0x0000}); // CALL sub
    emit({0xF61E});         // POP ER6
    emit({0x8718});         // SUB R7, R1
    emit({0xE881});         // ADD ER8, #1
    emit({0xA801});         // TB R8.0
    emit({0xC901});         // BEQ +1
    emit({0x0B55});         // MOV R11, #0x55
    if (stopAtEnd) {
        emit({WORD(0x7900 | kPassesHigh)}); // CMP R9, #kPassesHigh
        branchTo(0x8, loop);                // BNE loop
        emit({0x9010, kRoundCounter});      // LD R0, [rounds]
        emit({0x10FF});                     // ADD R0, #-1
        emit({0x9011, kRoundCounter});      // ST R0, [rounds]
        branchTo(0x8, round);               // BNE round
        emit({0x0050, 0x9011, 0xF008});     // STOP acceptor: 0x50 ...
        emit({0x00A0, 0x9011, 0xF008});     // ... then 0xA0
        emit({0x0002, 0x9011, 0xF009});     // STOP request
        emit({0xCEFF});                     // stay here once woken
    } else {
        branchTo(0xE, loop);                // BAL loop
    }
    const WORD sub = at();
    emit({0x1A01});         // ADD R10, #1
    emit({0xDA82});         // ST R10, [BP+2]
    emit({0xB042});         // LD ER0, [FP+2]
    emit({0xFE1F});         // RT
    words[callAt + 1] = sub;
    return words;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const BYTE kVectors[4] = {BYTE(kStackTop), BYTE(kStackTop >> 8), BYTE(kStart), BYTE(kStart >> 8)};

template <class Api>
bool ConfigureAndLoad(Api&& api, const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes = bench::CodeBytes(words);
    BYTE vectors[4] = {kVectors[0], kVectors[1], kVectors[2], kVectors[3]};
    return api.SetMemoryModel(1) == 0 && api.SetCodeMemorySize(0, 0x7FFFF) == 0 &&
           api.SetDataMemorySize(0x9000, 0x18FFFF) == 0 && api.SetRomWindowSize(0, 0x8FFF) == 0 &&
           api.SetPeriBCD(1) == 0 && api.SetCodeMemoryDefaultCode(0) == 0 &&
           api.WriteCodeMemory(0, 4, vectors) == 0 &&
           api.WriteCodeMemory(kStart, UINT(bytes.size()), bytes.data()) == 0 && api.SimReset() == 0;
}

struct CoreApi {
    CCorvexcore& c;
    int SetMemoryModel(BYTE m) { return c.m_SetMemoryModel(m); }
    int SetCodeMemorySize(UINT s, UINT e) { return c.m_SetCodeMemorySize(s, e); }
    int SetDataMemorySize(UINT s, UINT e) { return c.m_SetDataMemorySize(s, e); }
    int SetRomWindowSize(UINT s, UINT e) { return c.m_SetRomWindowSize(s, e); }
    int SetPeriBCD(BYTE on) { return c.m_SetPeriBCD(on); }
    int SetCodeMemoryDefaultCode(WORD w) { return c.m_SetCodeMemoryDefaultCode(w); }
    int WriteCodeMemory(UINT a, UINT n, BYTE* d) { return c.m_WriteCodeMemory(a, n, d); }
    int SimReset() { return c.m_SimReset(); }
};

struct LibraryApi {
    int SetMemoryModel(BYTE m) { return ::SetMemoryModel(m); }
    int SetCodeMemorySize(UINT s, UINT e) { return ::SetCodeMemorySize(s, e); }
    int SetDataMemorySize(UINT s, UINT e) { return ::SetDataMemorySize(s, e); }
    int SetRomWindowSize(UINT s, UINT e) { return ::SetRomWindowSize(s, e); }
    int SetPeriBCD(BYTE on) { return ::SetPeriBCD(on); }
    int SetCodeMemoryDefaultCode(WORD w) { return ::SetCodeMemoryDefaultCode(w); }
    int WriteCodeMemory(UINT a, UINT n, BYTE* d) { return ::WriteCodeMemory(a, n, d); }
    int SimReset() { return ::SimReset(); }
};

// Stops the run thread and waits until the library accepts configuration.
void StopRunThread()
{
    SimStop();
    while (SetMemoryModel(2) == SIM_BUSY)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

UINT Count()
{
    UINT n = 0;
    GetCount(&n);
    return n;
}

// Waits for callback codes and notes when the first wanted one came.
struct Events {
    std::mutex mutex;
    std::condition_variable cv;
    int32_t wanted = SIMRUN_STOP;
    bool seen = false;
    int32_t other = 0;
    Clock::time_point when;
    double threadCpu = 0; // processor seconds of the run thread until then

    static void Callback(int32_t code, intptr_t user)
    {
        auto* self = reinterpret_cast<Events*>(user);
        const Clock::time_point now = Clock::now();
        const double cpu = ThreadCpuSeconds();
        std::lock_guard<std::mutex> lock(self->mutex);
        if (code == self->wanted && !self->seen) {
            self->seen = true;
            self->when = now;
            self->threadCpu = cpu;
        } else if (code != self->wanted) {
            self->other = code;
        }
        self->cv.notify_all();
    }
    void Arm(int32_t code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        wanted = code;
        seen = false;
        other = 0;
    }
    bool Wait(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [&] { return seen || other != 0; }) && seen;
    }
};

void BM_LoopDirect(benchmark::State& state)
{
    CCorvexcore core;
    if (!ConfigureAndLoad(CoreApi{core}, MixedLoop(true))) {
        state.SkipWithError("configuration failed");
        return;
    }
    uint64_t instructions = 0;
    double cpu = 0;
    for (auto _ : state) {
        core.m_SimReset();
        const UINT before = core.m_nCount;
        const double cpu0 = ThreadCpuSeconds();
        while (core.m_bySimRun != SIMRUN_STOP) {
            if (core.m_Execute() != 0 || core.m_nCount - before > 100000000u) {
                state.SkipWithError("the loop program did not reach its STOP");
                return;
            }
        }
        cpu += ThreadCpuSeconds() - cpu0;
        instructions += core.m_nCount - before;
    }
    state.counters["emulated_instr_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    state.counters["instr_per_thread_cpu_s"] = double(instructions) / cpu;
    state.counters["instr_per_run"] = double(instructions) / double(state.iterations());
}
BENCHMARK(BM_LoopDirect)->Unit(benchmark::kMillisecond);


void BM_LoopThroughRunThread(benchmark::State& state)
{
    StopRunThread();
    Events events;
    if (!ConfigureAndLoad(LibraryApi{}, MixedLoop(true)) ||
        SetCallbackFunc(&Events::Callback, reinterpret_cast<intptr_t>(&events)) != 0 || SetWait(0) != 0) {
        state.SkipWithError("configuration failed");
        return;
    }
    uint64_t instructions = 0;
    double threadCpu = 0;
    for (auto _ : state) {
        SimReset();
        const UINT before = Count();
        events.Arm(SIMRUN_STOP);
        const Clock::time_point t0 = Clock::now();
        if (SimStart() != 0 || !events.Wait(std::chrono::seconds(30))) {
            state.SkipWithError("the loop did not reach its STOP");
            StopRunThread();
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(events.when - t0).count());
        threadCpu += events.threadCpu;
        StopRunThread();
        instructions += Count() - before;
    }
    SetCallbackFunc(nullptr, 0);
    state.counters["emulated_instr_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
    // The same per second of the run thread's own processor time: what the
    // thread costs, whatever else the machine runs meanwhile.
    state.counters["instr_per_thread_cpu_s"] = double(instructions) / threadCpu;
    state.counters["instr_per_run"] = double(instructions) / double(state.iterations());
}
BENCHMARK(BM_LoopThroughRunThread)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadLatencyWhileRunning(benchmark::State& state)
{
    StopRunThread();
    if (!ConfigureAndLoad(LibraryApi{}, MixedLoop(false)) || SetCallbackFunc(nullptr, 0) != 0 || SetWait(0) != 0) {
        state.SkipWithError("configuration failed");
        return;
    }
    SimStart();
    std::vector<double> latencyUs;
    latencyUs.reserve(1 << 20);
    const UINT countBefore = Count();
    const Clock::time_point start = Clock::now();
    BYTE buffer[2];
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const int32_t result = ReadDataMemory(0x9100, 2, buffer);
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(buffer);
        if (result != 0) {
            state.SkipWithError("ReadDataMemory failed");
            break;
        }
        latencyUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const UINT countAfter = Count();
    StopRunThread();

    if (latencyUs.empty())
        return;
    std::sort(latencyUs.begin(), latencyUs.end());
    auto pct = [&](double p) { return latencyUs[std::min(latencyUs.size() - 1, size_t(p * double(latencyUs.size())))]; };
    state.counters["p50_us"] = pct(0.50);
    state.counters["p99_us"] = pct(0.99);
    state.counters["p999_us"] = pct(0.999);
    state.counters["max_us"] = latencyUs.back();
    state.counters["emulated_instr_per_s_meanwhile"] = double(countAfter - countBefore) / seconds;
}
BENCHMARK(BM_ReadLatencyWhileRunning)->MinTime(2.0);

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void BM_HaltIdleCpu(benchmark::State& state)
{
    StopRunThread();
    Events events;
    const std::vector<WORD> halt = {0x0001, 0x9011, 0xF009, 0xCEFF}; // R0 = 1; [0xF009] = R0
    if (!ConfigureAndLoad(LibraryApi{}, halt) ||
        SetCallbackFunc(&Events::Callback, reinterpret_cast<intptr_t>(&events)) != 0 || SetWait(0) != 0) {
        state.SkipWithError("configuration failed");
        return;
    }
    double cpuMs = 0;
    for (auto _ : state) {
        events.Arm(SIMRUN_HALT);
        SimReset();
        if (SimStart() != 0 || !events.Wait(std::chrono::seconds(10))) {
            state.SkipWithError("the core did not enter HALT");
            StopRunThread();
            return;
        }
        const double cpu0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        cpuMs += (ProcessCpuSeconds() - cpu0) * 1000.0;
        StopRunThread();
    }
    SetCallbackFunc(nullptr, 0);
    state.counters["cpu_ms_per_2s_parked"] = cpuMs / double(state.iterations());
}
BENCHMARK(BM_HaltIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
