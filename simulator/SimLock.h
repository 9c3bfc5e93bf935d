// The library lock: one lock word taken by atomic exchange, spun on briefly
// and then with a yield between attempts, given up after a time limit
// measured on the monotonic clock.
//
// Host threads count themselves as waiters while they spin. The run thread,
// which holds the lock across a batch of instructions, reads that count after
// each instruction and hands the lock over as soon as it is non-zero
// (HandOff); while the run thread itself waits to take the lock back, arriving
// host threads let it go first, so neither side starves the other.
//
// Not re-entrant and without an owner: whoever holds it releases it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

class SimLock {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{3000};

    explicit SimLock(std::chrono::nanoseconds limit = kDefaultLimit);

    SimLock(const SimLock&) = delete;
    SimLock& operator=(const SimLock&) = delete;

    // Takes the lock for a host call; false when the time limit passed.
    bool Acquire();
    // Takes the lock for the run thread; false when the time limit passed.
    bool AcquireRunner();
    void Release();

    // True while a host thread waits for the lock (read by the holder).
    bool HostWaiting() const { return m_waiters.load(std::memory_order_relaxed) != 0; }
    // The waiter count itself, for a holder that polls it as a stop flag.
    const std::atomic<uint32_t>* WaiterCount() const { return &m_waiters; }

    // Run thread, after Release because a host waits: returns once a waiting
    // host has taken the lock or no host waits any more (bounded by the limit).
    void HandOff() const;

    void SetLimit(std::chrono::nanoseconds limit) { m_limitNs.store(limit.count(), std::memory_order_relaxed); }
    std::chrono::nanoseconds Limit() const { return std::chrono::nanoseconds(m_limitNs.load(std::memory_order_relaxed)); }

    // Diagnostic views: the lock word (true while held), and whether the run
    // thread is spinning to take the lock.
    bool IsHeld() const { return m_word.load(std::memory_order_relaxed) != 0; }
    bool RunnerWaiting() const { return m_runnerWaiting.load(std::memory_order_relaxed) != 0; }

private:
    bool TryTake()
    {
        return m_word.load(std::memory_order_relaxed) == 0 &&
               m_word.exchange(1, std::memory_order_acquire) == 0;
    }
    bool Spin(bool deferToRunner);

    std::atomic<uint32_t> m_word{0};        // 0 free, 1 held
    std::atomic<uint32_t> m_waiters{0};     // host threads spinning for the lock
    std::atomic<uint32_t> m_runnerWaiting{0}; // run thread spinning to take it back
    std::atomic<int64_t> m_limitNs;
};

// Holds the lock for one scope; test `Held()` before use.
class SimLockHolder {
public:
    explicit SimLockHolder(SimLock& lock) : m_lock(lock), m_held(lock.Acquire()) {}
    ~SimLockHolder()
    {
        if (m_held)
            m_lock.Release();
    }
    SimLockHolder(const SimLockHolder&) = delete;
    SimLockHolder& operator=(const SimLockHolder&) = delete;
    bool Held() const { return m_held; }

private:
    SimLock& m_lock;
    bool m_held;
};
