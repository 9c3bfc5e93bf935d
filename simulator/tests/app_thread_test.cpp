// The run thread with its seams: pacing with an injected sleep, thread
// creation failure, lock timeouts, exceptions, and the idle wait in HALT.
#include <gtest/gtest.h>

#include <ctime>
#include <stdexcept>
#include <system_error>

#include "CorvexApp.h"
#include "SimTestSupport.h"

using namespace simtest;
using Clock = std::chrono::steady_clock;

namespace {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Records the run thread's sleeps; `onSleep` runs on the run thread, with
// the library lock free, before the (instant) sleep returns.
struct SleepLog {
    std::mutex mutex;
    std::vector<unsigned> slices;
    std::function<void(unsigned ms, size_t index)> onSleep;

    SimEnv Env()
    {
        SimEnv env = SimEnv::Default();
        env.sleep = [this](unsigned ms) {
            size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                index = slices.size();
                slices.push_back(ms);
            }
            if (onSleep)
                onSleep(ms, index);
        };
        return env;
    }
    std::vector<unsigned> Slices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return slices;
    }
};

UINT CountOf(CCorvexApp& app)
{
    UINT count = 0;
    EXPECT_EQ(app.GetCount(&count), SIM_OK);
    return count;
}

bool Stopped(CCorvexApp& app)
{
    return WaitUntil([&] { return app.RunState() == SIMTHREAD_STOPPED; });
}

// A wait of 250 ms follows each instruction as slices of 100, 100 and 50 ms
// with the lock free; a stop during a slice ends the thread at the next pass.
TEST(SimRunThread, WaitIsSlicedTo100MsAfterEachInstruction)
{
    SleepLog log;
    std::vector<UINT> countAtSlice;
    CCorvexApp* appPtr = nullptr;
    log.onSleep = [&](unsigned ms, size_t index) {
        EXPECT_FALSE(appPtr->Lock().IsHeld());
        countAtSlice.push_back(CountOf(*appPtr));
        if (index == 8)
            appPtr->SimStop();
    };
    CCorvexApp app(log.Env());
    appPtr = &app;
    Configure(app);
    LoadProgram(app, TightLoop());
    ASSERT_EQ(app.SetWait(250), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(Stopped(app));

    EXPECT_EQ(log.Slices(), (std::vector<unsigned>{100, 100, 50, 100, 100, 50, 100, 100, 50}));
    EXPECT_EQ(countAtSlice, (std::vector<UINT>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(CountOf(app), 3u);
}

// Even the longest wait lets a stop through after one slice.
TEST(SimRunThread, StopDuringTheLongestWaitIsSeenAfterOneSlice)
{
    SleepLog log;
    CCorvexApp* appPtr = nullptr;
    log.onSleep = [&](unsigned, size_t) { appPtr->SimStop(); };
    CCorvexApp app(log.Env());
    appPtr = &app;
    Configure(app);
    LoadProgram(app, TightLoop());
    ASSERT_EQ(app.SetWait(65535), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
    EXPECT_EQ(log.Slices(), std::vector<unsigned>{100});
    EXPECT_EQ(CountOf(app), 1u);
}

// The same with the real clock: the thread is gone long before the wait.
TEST(SimRunThread, StopDuringARealLongWaitEndsTheThreadPromptly)
{
    CCorvexApp app;
    Configure(app);
    LoadProgram(app, TightLoop());
    ASSERT_EQ(app.SetWait(65535), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) == 1; }));
    const auto t0 = Clock::now();
    ASSERT_EQ(app.SimStop(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
    EXPECT_LT(Clock::now() - t0, 5s);
}

// With no wait the thread runs back to back and never sleeps, not even for
// a moment: a host that calls in gets the lock at the next instruction.
TEST(SimRunThread, WithoutWaitNeverSleeps)
{
    SleepLog log;
    CCorvexApp app(log.Env());
    Configure(app);
    LoadProgram(app, TightLoop());
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) > 100000; }));
    ASSERT_EQ(app.SimStop(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
    EXPECT_TRUE(log.Slices().empty());
}

// A thread that cannot be created leaves the state stopped and answers -1;
// the library can be started afterwards. Anything thrown inside an export
// becomes -1 with the lock free.
TEST(SimRunThread, FailedThreadCreationLeavesStoppedAndAnswersMinusOne)
{
    int failures = 2;
    SimEnv env = SimEnv::Default();
    env.spawn = [&](std::function<void()> body) {
        if (failures == 2) {
            --failures;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        if (failures == 1) {
            --failures;
            throw 42; // not even a std::exception
        }
        return std::thread(std::move(body));
    };
    CCorvexApp app(env);
    Configure(app);
    LoadProgram(app, TightLoop());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(app.SimStart(), SIM_ERR_EXCEPTION);
        EXPECT_EQ(app.RunState(), SIMTHREAD_STOPPED);
        EXPECT_FALSE(app.Lock().IsHeld());
        EXPECT_EQ(app.SetWait(0), SIM_OK) << "configuration is accepted";
    }
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) > 100; }));
    ASSERT_EQ(app.SimStop(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
}

// A run thread that cannot take the lock at its start ends stopped, without
// a callback, and leaves the library ready for the next start.
TEST(SimRunThread, LockTimeoutAtStartEndsStopped)
{
    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool open = false;
    SimEnv env = SimEnv::Default();
    env.spawn = [&](std::function<void()> body) {
        return std::thread([&, body] {
            {
                std::unique_lock<std::mutex> lock(gateMutex);
                gateCv.wait(lock, [&] { return open; });
            }
            body();
        });
    };
    Recorder recorder;
    CCorvexApp app(env, 50ms);
    Configure(app);
    LoadProgram(app, UndefinedLoop());
    ASSERT_EQ(app.SetCallbackFunc(&Recorder::Callback, recorder.User()), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);

    ASSERT_TRUE(app.Lock().Acquire());
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateCv.notify_all();
    EXPECT_TRUE(Stopped(app));
    app.Lock().Release();

    EXPECT_TRUE(recorder.Codes().empty());
    EXPECT_EQ(CountOf(app), 0u);
    recorder.onEvent = [&](int32_t, size_t) { app.SimStop(); };
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(recorder.WaitForCount(1));
    ASSERT_TRUE(Stopped(app));
}

// The same when the lock is held too long while the thread sleeps between
// two instructions.
TEST(SimRunThread, LockTimeoutWhileRunningEndsStopped)
{
    std::mutex m;
    std::condition_variable cv;
    bool sleeping = false, held = false;
    SimEnv env = SimEnv::Default();
    env.sleep = [&](unsigned) {
        std::unique_lock<std::mutex> lock(m);
        if (sleeping)
            return;
        sleeping = true;
        cv.notify_all();
        cv.wait(lock, [&] { return held; });
    };
    CCorvexApp app(env, 50ms);
    Configure(app);
    LoadProgram(app, TightLoop());
    ASSERT_EQ(app.SetWait(1), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return sleeping; }));
    }
    ASSERT_TRUE(app.Lock().Acquire());
    {
        std::lock_guard<std::mutex> lock(m);
        held = true;
    }
    cv.notify_all();
    EXPECT_TRUE(Stopped(app));
    app.Lock().Release();
    EXPECT_EQ(CountOf(app), 1u);
    EXPECT_EQ(app.SetWait(0), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) > 10; }));
    ASSERT_EQ(app.SimStop(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
}

void ThrowingCallback(int32_t, intptr_t)
{
    throw std::runtime_error("host failure");
}

// An exception that reaches the run thread (here from the host's callback)
// ends it stopped with the lock free.
TEST(SimRunThread, ExceptionEndsTheThreadStoppedWithTheLockFree)
{
    CCorvexApp app;
    Configure(app);
    LoadProgram(app, UndefinedLoop());
    ASSERT_EQ(app.SetCallbackFunc(&ThrowingCallback, 0), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
    EXPECT_FALSE(app.Lock().IsHeld());
    EXPECT_EQ(CountOf(app), 1u);
    ASSERT_EQ(app.SetCallbackFunc(nullptr, 0), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) > 10; }));
    ASSERT_EQ(app.SimStop(), SIM_OK);
    ASSERT_TRUE(Stopped(app));
}

// A core parked in HALT sleeps on the wake signal: with the guard set to an
// hour only a host write, a reset or a stop can wake it, and parking costs
// no processor time.
class SimParked : public ::testing::Test {
protected:
    static SimEnv GuardOfAnHour()
    {
        SimEnv env = SimEnv::Default();
        env.standbyGuard = std::chrono::hours(1);
        return env;
    }
    void SetUp() override
    {
        Configure(app);
        InstallWakeSource(app);
        LoadProgram(app, TightLoop());
        app.m_core.m_bySimRun = SIMRUN_HALT; // no thread yet
        ASSERT_EQ(app.SimStart(), SIM_OK);
    }
    void TearDown() override
    {
        app.SimStop();
        EXPECT_TRUE(Stopped(app));
    }
    CCorvexApp app{GuardOfAnHour()};
};

TEST_F(SimParked, RequestBitWrittenByTheHostWakesTheCore)
{
    const double cpu0 = ProcessCpuSeconds();
    std::this_thread::sleep_for(300ms);
    const double cpu = ProcessCpuSeconds() - cpu0;
    EXPECT_EQ(CountOf(app), 0u);
    EXPECT_LT(cpu, 0.15) << "a parked core must not spin";

    ASSERT_EQ(app.WriteBitDataMemory(kIrqReg, kKeyBit, 1), SIM_OK);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(app) > 10; }));
}

TEST_F(SimParked, WriteOfDataMemoryWakesTheCore)
{
    BYTE request = 1 << kKeyBit;
    ASSERT_EQ(app.WriteDataMemory(kIrqReg, 1, &request), SIM_OK);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(app) > 10; }));
}

TEST_F(SimParked, ResetWakesTheCore)
{
    ASSERT_EQ(app.SimReset(), SIM_OK);
    EXPECT_TRUE(WaitUntil([&] { return CountOf(app) > 10; }));
}

TEST_F(SimParked, StopEndsTheParkedThread)
{
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(app.SimStop(), SIM_OK);
    EXPECT_TRUE(WaitUntil([&] { return app.RunState() == SIMTHREAD_STOPPED; }, 5s));
    EXPECT_EQ(CountOf(app), 0u);
}

TEST_F(SimParked, WritesThatRaiseNoEnabledRequestLeaveItParked)
{
    BYTE other = 0x01; // bit 0: no source uses it
    ASSERT_EQ(app.WriteDataMemory(kIrqReg, 1, &other), SIM_OK);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CountOf(app), 0u);
}

// Unload: a stop is requested and the thread's end awaited within a bound.
TEST(SimRunThread, StopAndWaitEndsAnActiveThread)
{
    CCorvexApp app;
    Configure(app);
    LoadProgram(app, TightLoop());
    EXPECT_TRUE(app.StopAndWait(1s)) << "nothing to wait for";
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) > 100; }));
    EXPECT_TRUE(app.StopAndWait(5s));
    EXPECT_EQ(app.RunState(), SIMTHREAD_STOPPED);
}

TEST(SimRunThread, StopAndWaitGivesUpOnAThreadThatDoesNotEnd)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    struct Ctx {
        std::mutex* m;
        std::condition_variable* cv;
        bool* release;
    } ctx{&m, &cv, &release};
    auto blocking = [](int32_t, intptr_t user) {
        auto* c = reinterpret_cast<Ctx*>(user);
        std::unique_lock<std::mutex> lock(*c->m);
        c->cv->wait(lock, [&] { return *c->release; });
    };
    CCorvexApp app;
    Configure(app);
    LoadProgram(app, UndefinedLoop());
    ASSERT_EQ(app.SetCallbackFunc(blocking, reinterpret_cast<intptr_t>(&ctx)), SIM_OK);
    ASSERT_EQ(app.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitUntil([&] { return CountOf(app) == 1; }));
    EXPECT_FALSE(app.StopAndWait(50ms));
    EXPECT_EQ(app.RunState(), SIMTHREAD_STOP_REQUESTED);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(app.StopAndWait(5s));
    EXPECT_EQ(CountOf(app), 1u);
}

} // namespace
