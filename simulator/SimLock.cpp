/*
 * Implements the library lock's spinning. Acquire and AcquireRunner mark their caller as waiting
 * only for as long as Spin runs. Spin retries TryTake until the time limit. HandOff keeps the run
 * thread waiting after a release until a waiting host has the lock.
 */
#include "SimLock.h"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Attempts made back to back before each further attempt yields the processor.
constexpr unsigned kSpinsBeforeYield = 64;

// For the first 64 attempts this gives only the processor's pause hint, on x86 builds alone. From
// then on each attempt yields the time slice.
inline void Pause(unsigned attempt)
{
    if (attempt < kSpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else {
        std::this_thread::yield();
    }
}

} // namespace

SimLock::SimLock(std::chrono::nanoseconds limit) : m_limitNs(limit.count()) {}

bool SimLock::Acquire()
{
    // The waiter count rises before spinning, so a holder polling HostWaiting can see this caller.
    // It falls again whether or not the lock was taken, so a caller that timed out no longer
    // counts.
    m_waiters.fetch_add(1, std::memory_order_seq_cst);
    const bool taken = Spin(true);
    m_waiters.fetch_sub(1, std::memory_order_release);
    return taken;
}

bool SimLock::AcquireRunner()
{
    m_runnerWaiting.store(1, std::memory_order_seq_cst);
    const bool taken = Spin(false);
    m_runnerWaiting.store(0, std::memory_order_release);
    return taken;
}

void SimLock::Release()
{
    m_word.store(0, std::memory_order_release);
}

// Attempt first, then look at the clock: an attempt always precedes the time
// check, and none follows a failed check.
bool SimLock::Spin(bool deferToRunner)
{
    const Clock::time_point t0 = Clock::now();
    const std::chrono::nanoseconds limit = Limit();
    for (unsigned attempt = 0;; ++attempt) {
        // Only host callers defer. While the run thread spins to take the lock back, hosts skip
        // their attempts, but the run thread itself never holds back.
        const bool runnerFirst = deferToRunner && m_runnerWaiting.load(std::memory_order_acquire) != 0;
        if (!runnerFirst && TryTake())
            return true;
        // With a 50 ms limit, a failed attempt at 49 ms still pauses and retries. One that fails
        // at 51 ms returns false with no further attempt.
        if (Clock::now() - t0 >= limit)
            return false;
        Pause(attempt);
    }
}

void SimLock::HandOff() const
{
    const Clock::time_point t0 = Clock::now();
    const std::chrono::nanoseconds limit = Limit();
    // The loop ends as soon as no host waits or the lock word is set again. The word may be set by
    // whichever thread took it.
    for (unsigned attempt = 0;
         m_waiters.load(std::memory_order_acquire) != 0 && m_word.load(std::memory_order_acquire) == 0;
         ++attempt) {
        if (Clock::now() - t0 >= limit)
            return;
        Pause(attempt);
    }
}
