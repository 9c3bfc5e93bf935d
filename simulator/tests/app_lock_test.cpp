// The library lock: time limit on the monotonic clock, hand-over between the
// run thread and host threads, and what an export does when the lock cannot
// be had.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CorvexApp.h"
#include "SimLock.h"
#include "SimTestSupport.h"

using namespace std::chrono_literals;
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

TEST(SimLock, GivesUpAfterItsLimit)
{
    SimLock lock(50ms);
    ASSERT_TRUE(lock.Acquire());
    bool taken = true;
    Clock::duration spent{};
    std::thread other([&] {
        const auto t0 = Clock::now();
        taken = lock.Acquire();
        spent = Clock::now() - t0;
    });
    other.join();
    EXPECT_FALSE(taken);
    EXPECT_GE(spent, 50ms);
    EXPECT_FALSE(lock.HostWaiting()) << "a caller that gave up no longer counts as waiting";
    lock.Release();
    EXPECT_TRUE(lock.Acquire()) << "the lock still works after a timeout";
    lock.Release();
}

TEST(SimLock, LockFreedBeforeTheLimitLetsTheCallerIn)
{
    SimLock lock(5s);
    ASSERT_TRUE(lock.Acquire());
    std::atomic<bool> taken{false};
    std::thread other([&] { taken = lock.Acquire(); });
    ASSERT_TRUE(WaitUntil([&] { return lock.HostWaiting(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(taken.load());
    lock.Release();
    other.join();
    EXPECT_TRUE(taken.load());
    EXPECT_FALSE(lock.HostWaiting());
    lock.Release();
}

// The one case with the real limit: 3 s of wall time, not of processor time
// (a sleeping holder burns none, so a processor-time limit would never end).
TEST(SimLock, RealLimitIsThreeSecondsOfWallTime)
{
    SimLock lock;
    ASSERT_TRUE(lock.Acquire());
    bool taken = true;
    Clock::duration spent{};
    std::thread other([&] {
        const auto t0 = Clock::now();
        taken = lock.Acquire();
        spent = Clock::now() - t0;
    });
    other.join();
    lock.Release();
    EXPECT_FALSE(taken);
    EXPECT_GE(spent, 3s);
    EXPECT_LT(spent, 10s);
}

// A run thread waiting to take the lock back goes before a host that comes
// later, and HandOff returns once a waiting host holds the lock.
TEST(SimLock, RunnerAndHostTakeTurns)
{
    SimLock lock(30s);
    ASSERT_TRUE(lock.Acquire());
    std::mutex orderMutex;
    std::vector<char> order;
    std::thread runner([&] {
        ASSERT_TRUE(lock.AcquireRunner());
        { std::lock_guard<std::mutex> g(orderMutex); order.push_back('R'); }
        lock.Release();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.RunnerWaiting(); }));
    std::thread host([&] {
        ASSERT_TRUE(lock.Acquire());
        { std::lock_guard<std::mutex> g(orderMutex); order.push_back('H'); }
        lock.Release();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.HostWaiting(); }));
    lock.Release();
    runner.join();
    host.join();
    EXPECT_EQ(order, (std::vector<char>{'R', 'H'}));

    // HandOff: the holder lets go, and continues only once the host has it.
    ASSERT_TRUE(lock.AcquireRunner());
    std::atomic<bool> hostHasIt{false}, letGo{false};
    std::thread waiter([&] {
        ASSERT_TRUE(lock.Acquire());
        hostHasIt = true;
        while (!letGo)
            std::this_thread::yield();
        hostHasIt = false;
        lock.Release();
    });
    ASSERT_TRUE(WaitUntil([&] { return lock.HostWaiting(); }));
    lock.Release();
    lock.HandOff();
    EXPECT_TRUE(lock.IsHeld());
    ASSERT_TRUE(WaitUntil([&] { return hostHasIt.load(); }));
    letGo = true;
    ASSERT_TRUE(lock.AcquireRunner());
    EXPECT_FALSE(hostHasIt.load());
    lock.Release();
    waiter.join();
}

// An export that cannot take the lock answers 15 and does nothing.
TEST(SimLock, ExportTimesOutWithFifteenAndChangesNothing)
{
    CCorvexApp app(SimEnv::Default(), 50ms);
    simtest::Configure(app);
    BYTE before = 0x5A;
    ASSERT_EQ(app.WriteDataMemory(simtest::kScratch, 1, &before), SIM_OK);

    ASSERT_TRUE(app.Lock().Acquire());
    BYTE value = 0xA5;
    EXPECT_EQ(app.WriteDataMemory(simtest::kScratch, 1, &value), SIM_ERR_TIMEOUT);
    EXPECT_EQ(app.SimStart(), SIM_ERR_TIMEOUT);
    EXPECT_EQ(app.SimStop(), SIM_ERR_TIMEOUT);
    app.Lock().Release();

    BYTE after = 0;
    ASSERT_EQ(app.ReadDataMemory(simtest::kScratch, 1, &after), SIM_OK);
    EXPECT_EQ(after, 0x5A);
    EXPECT_EQ(app.RunState(), SIMTHREAD_STOPPED);
    EXPECT_FALSE(app.Lock().IsHeld());
}

} // namespace
