// The simulator library's application object: the one core, the library lock,
// the run thread and its settings. Each export of the library is a method of
// the same name here; the exported functions only forward to the one object.
//
// The seams (sleep, thread creation, lock limit, standby guard) let tests
// drive the timing without real waits.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "Corvex.h"
#include "Corvexcore.h"
#include "SimLock.h"

// What the application object takes from its surroundings.
struct SimEnv {
    // Pauses the calling thread; 0 gives up the rest of the time slice.
    std::function<void(unsigned ms)> sleep;
    // Starts a thread running the function; throws when it cannot.
    std::function<std::thread(std::function<void()>)> spawn;
    // Longest idle wait of a core parked in HALT or STOP before it looks
    // again on its own (every host write, reset and stop wakes it at once).
    std::chrono::milliseconds standbyGuard{100};

    static SimEnv Default();
};

// Wakes a run thread parked in HALT or STOP: every write that could raise an
// interrupt bumps the generation.
class WakeSignal {
public:
    uint64_t Generation()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_generation;
    }
    void Signal()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_generation;
        }
        m_cv.notify_all();
    }
    // Returns when the generation differs from `seen` or the timeout passed.
    void WaitChanged(uint64_t seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, timeout, [&] { return m_generation != seen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_generation = 0;
};

class CCorvexApp {
public:
    // Longest slice of the pacing wait, so a stop request is seen in time.
    static constexpr unsigned kWaitSliceMs = 100;
    // Most instructions of one batch of the run thread; the batch ends
    // earlier when a host waits for the lock or the core leaves executing.
    static constexpr UINT kMaxBatch = 0xFFFFFFFFu;

    explicit CCorvexApp(SimEnv env = SimEnv::Default(),
                        std::chrono::nanoseconds lockLimit = SimLock::kDefaultLimit);
    // Requests a stop and waits for an active run thread to end.
    ~CCorvexApp();

    CCorvexApp(const CCorvexApp&) = delete;
    CCorvexApp& operator=(const CCorvexApp&) = delete;

    // --- the exports; none of them throws ---
    int32_t SetCodeMemorySize(UINT start, UINT end);
    int32_t SetDataMemorySize(UINT start, UINT end);
    int32_t SetRomWindowSize(UINT start, UINT end);
    int32_t SetCodeMemoryDefaultCode(WORD code);
    int32_t SetMemoryModel(BYTE model);
    int32_t SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries);
    int32_t SetPeriBCD(BYTE on);
    int32_t LoadHexFile(const char* path);
    int32_t WriteCodeMemory(UINT address, UINT count, BYTE* data);
    int32_t SetCallbackFunc(SimCallback callback, intptr_t user);
    int32_t SetWait(WORD milliseconds);
    int32_t SimStart();
    int32_t SimStop();
    int32_t SimReset();
    int32_t ReadCodeMemory(UINT address, UINT count, BYTE* out);
    int32_t ReadDataMemory(UINT address, UINT count, BYTE* out);
    int32_t WriteDataMemory(UINT address, UINT count, BYTE* data);
    int32_t WriteBitDataMemory(UINT address, BYTE bit, BYTE value);
    int32_t ReadReg(BYTE number, UINT* out);
    int32_t WriteReg(BYTE number, UINT value);
    int32_t GetCount(UINT* out);
    int32_t LogStart();
    int32_t LogStart2(const char* path);
    int32_t LogStop();

    // Unload: requests a stop of an active run thread and waits at most
    // `bound` for it to end. True when no run thread is left; false when it
    // is still running (the caller must then keep this object alive).
    bool StopAndWait(std::chrono::nanoseconds bound);
    // Lets go of a run thread that did not end in time (see StopAndWait).
    void Abandon();

    SimLock& Lock() { return m_lock; }
    SimThreadState RunState() const { return static_cast<SimThreadState>(m_runState.load(std::memory_order_acquire)); }

    // The one core. Touch it directly only while no run thread is active.
    CCorvexcore m_core;

private:
    // What the run thread is handed when it starts; fixed for its life,
    // since SetCallbackFunc and SetWait are refused while it is active.
    struct RunArgs {
        int logState;
        SimCallback callback;
        intptr_t user;
        WORD waitMs;
    };

    template <class Action>
    int32_t Call(bool refusedWhileRunning, Action&& action) noexcept;

    void RunThread(RunArgs args) noexcept;
    void ThreadLoop(const RunArgs& args, bool& held);
    void EndUnlocked() noexcept;
    void MarkThreadDone() noexcept;

    SimLock m_lock;
    SimEnv m_env;
    WakeSignal m_wake;

    // SimThreadState; written under the lock, except by a run thread that
    // could not obtain the lock and ends anyway.
    std::atomic<uint8_t> m_runState{SIMTHREAD_STOPPED};
    std::thread m_runThread; // the most recently started run thread
    SimCallback m_pfnCallback = nullptr;
    intptr_t m_callbackUser = 0;
    WORD m_waitMs = 0;

    std::mutex m_doneMutex;
    std::condition_variable m_doneCv;
    bool m_threadDone = true;
};
