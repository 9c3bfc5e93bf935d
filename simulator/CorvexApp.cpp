#include "CorvexApp.h"

#include <algorithm>
#include <iostream>

SimEnv SimEnv::Default()
{
    SimEnv env;
    env.sleep = [](unsigned ms) {
        if (ms == 0)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    env.spawn = [](std::function<void()> body) { return std::thread(std::move(body)); };
    return env;
}

CCorvexApp::CCorvexApp(SimEnv env, std::chrono::nanoseconds lockLimit)
    : m_lock(lockLimit), m_env(std::move(env))
{
}

CCorvexApp::~CCorvexApp()
{
    StopAndWait(std::chrono::hours(24));
    Abandon();
}

// Every export: take the lock (15 when it cannot be had), refuse
// configuration with 1 while a run thread is active, do the action, let go of
// the lock. Nothing thrown inside gets out: the lock is released and the
// result is -1.
template <class Action>
int32_t CCorvexApp::Call(bool refusedWhileRunning, Action&& action) noexcept
{
    try {
        SimLockHolder hold(m_lock);
        if (!hold.Held())
            return SIM_ERR_TIMEOUT;
        if (refusedWhileRunning && m_runState.load(std::memory_order_relaxed) != SIMTHREAD_STOPPED)
            return SIM_BUSY;
        return action();
    } catch (...) {
        return SIM_ERR_EXCEPTION;
    }
}

// --- configuration: refused while the run thread is active ---

int32_t CCorvexApp::SetCodeMemorySize(UINT start, UINT end)
{
    return Call(true, [&] { return m_core.m_SetCodeMemorySize(start, end); });
}

int32_t CCorvexApp::SetDataMemorySize(UINT start, UINT end)
{
    return Call(true, [&] { return m_core.m_SetDataMemorySize(start, end); });
}

int32_t CCorvexApp::SetRomWindowSize(UINT start, UINT end)
{
    return Call(true, [&] { return m_core.m_SetRomWindowSize(start, end); });
}

int32_t CCorvexApp::SetCodeMemoryDefaultCode(WORD code)
{
    return Call(true, [&] { return m_core.m_SetCodeMemoryDefaultCode(code); });
}

int32_t CCorvexApp::SetMemoryModel(BYTE model)
{
    return Call(true, [&] { return m_core.m_SetMemoryModel(model); });
}

int32_t CCorvexApp::SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries)
{
    return Call(true, [&] {
        const int result = m_core.m_SetInterruptTable(count, entries);
        m_wake.Signal();
        return result;
    });
}

int32_t CCorvexApp::SetPeriBCD(BYTE on)
{
    return Call(true, [&] { return m_core.m_SetPeriBCD(on); });
}

int32_t CCorvexApp::LoadHexFile(const char* path)
{
    return Call(true, [&] {
        const int result = m_core.m_LoadHexFile(path);
        m_wake.Signal();
        return result;
    });
}

int32_t CCorvexApp::WriteCodeMemory(UINT address, UINT count, BYTE* data)
{
    return Call(true, [&] {
        const int result = m_core.m_WriteCodeMemory(address, count, data);
        m_wake.Signal();
        return result;
    });
}

int32_t CCorvexApp::SetCallbackFunc(SimCallback callback, intptr_t user)
{
    return Call(true, [&] {
        m_pfnCallback = callback;
        m_callbackUser = user;
        return SIM_OK;
    });
}

int32_t CCorvexApp::SetWait(WORD milliseconds)
{
    return Call(true, [&] {
        m_waitMs = milliseconds;
        return SIM_OK;
    });
}

// --- the run thread's life ---

int32_t CCorvexApp::SimStart()
{
    return Call(true, [&] {
        // One run thread at a time. A previous thread that left the state
        // stopped has released the lock for the last time, so this is short.
        if (m_runThread.joinable())
            m_runThread.join();
        // Read under the lock and handed over: the thread needs no unlocked
        // look at the core or at the settings.
        const RunArgs args{m_core.m_nLogState, m_pfnCallback, m_callbackUser, m_waitMs};
        {
            std::lock_guard<std::mutex> lock(m_doneMutex);
            m_threadDone = false;
        }
        try {
            m_runThread = m_env.spawn([this, args] { RunThread(args); });
        } catch (...) {
            MarkThreadDone();
            throw; // the state stays stopped; the export answers -1
        }
        m_runState.store(SIMTHREAD_RUNNING, std::memory_order_relaxed);
        return SIM_OK;
    });
}

int32_t CCorvexApp::SimStop()
{
    return Call(false, [&] {
        if (m_runState.load(std::memory_order_relaxed) == SIMTHREAD_RUNNING)
            m_runState.store(SIMTHREAD_STOP_REQUESTED, std::memory_order_relaxed);
        m_wake.Signal();
        return SIM_OK;
    });
}

int32_t CCorvexApp::SimReset()
{
    return Call(false, [&] {
        const int result = m_core.m_SimReset();
        m_wake.Signal();
        return result;
    });
}

// --- memory, registers, counter and log: allowed while running ---

int32_t CCorvexApp::ReadCodeMemory(UINT address, UINT count, BYTE* out)
{
    return Call(false, [&] { return m_core.m_ReadCodeMemory(address, count, out); });
}

int32_t CCorvexApp::ReadDataMemory(UINT address, UINT count, BYTE* out)
{
    return Call(false, [&] { return m_core.m_ReadDataMemory(address, count, out); });
}

int32_t CCorvexApp::WriteDataMemory(UINT address, UINT count, BYTE* data)
{
    return Call(false, [&] {
        const int result = m_core.m_WriteDataMemory(address, count, data);
        m_wake.Signal();
        return result;
    });
}

int32_t CCorvexApp::WriteBitDataMemory(UINT address, BYTE bit, BYTE value)
{
    return Call(false, [&] {
        const int result = m_core.m_WriteBitDataMemory(address, bit, value);
        m_wake.Signal();
        return result;
    });
}

int32_t CCorvexApp::ReadReg(BYTE number, UINT* out)
{
    return Call(false, [&] { return m_core.m_ReadReg(number, out); });
}

int32_t CCorvexApp::WriteReg(BYTE number, UINT value)
{
    return Call(false, [&] { return m_core.m_WriteReg(number, value); });
}

int32_t CCorvexApp::GetCount(UINT* out)
{
    return Call(false, [&] { return m_core.m_GetCount(out); });
}

int32_t CCorvexApp::LogStart()
{
    return Call(false, [&] { return m_core.m_LogStart(); });
}

int32_t CCorvexApp::LogStart2(const char* path)
{
    return Call(false, [&] { return m_core.m_LogStart2(path); });
}

int32_t CCorvexApp::LogStop()
{
    return Call(false, [&] { return m_core.m_LogStop(); });
}

// --- the run thread ---

void CCorvexApp::RunThread(RunArgs args) noexcept
{
    bool held = false;
    try {
        ThreadLoop(args, held);
    } catch (...) {
        // An exception ends the thread like a stop: state stopped, lock free.
        if (held) {
            m_runState.store(SIMTHREAD_STOPPED, std::memory_order_release);
            m_lock.Release();
        } else if (m_lock.AcquireRunner()) {
            m_runState.store(SIMTHREAD_STOPPED, std::memory_order_release);
            m_lock.Release();
        } else {
            EndUnlocked();
        }
    }
    MarkThreadDone();
}

// The lock could not be obtained in time: end anyway, so the library can be
// configured and started again.
void CCorvexApp::EndUnlocked() noexcept
{
    m_runState.store(SIMTHREAD_STOPPED, std::memory_order_release);
}

void CCorvexApp::MarkThreadDone() noexcept
{
    {
        std::lock_guard<std::mutex> lock(m_doneMutex);
        m_threadDone = true;
    }
    m_doneCv.notify_all();
}

// One pass = one state check plus one instruction, one interrupt check or one
// slice of the pacing wait. The lock stays held from pass to pass and is let
// go at the next instruction boundary when a host thread waits for it, for
// the callback, for every sleep and while parked in HALT or STOP. Without a
// wait, instructions that leave the core executing run back to back without
// the state check: the run state changes only under the lock, and a host that
// wants the lock is seen after the instruction. The thread never gives up its
// time slice on its own: the scheduler preempts it, and a host that waits
// gets the lock at once.
void CCorvexApp::ThreadLoop(const RunArgs& args, bool& held)
{
    held = m_lock.AcquireRunner();
    if (!held) {
        EndUnlocked();
        return;
    }

    if (args.logState != 0) {
        if (args.callback != nullptr)
            std::cout << " Callback Func: " << std::hex << reinterpret_cast<void*>(args.callback) << std::endl;
        else
            std::cout << " Callback Func: NULL" << std::endl;
        std::cout << " Wait Time: " << static_cast<unsigned>(args.waitMs) << std::endl;
    }

    WORD pendingWait = 0;
    for (;;) {
        // The lock is held here.
        if (m_runState.load(std::memory_order_relaxed) != SIMTHREAD_RUNNING) {
            m_runState.store(SIMTHREAD_STOPPED, std::memory_order_release);
            held = false;
            m_lock.Release();
            return;
        }

        const BYTE runState = m_core.m_bySimRun;
        if (runState == SIMRUN_EXECUTE || runState == SIMRUN_UNDEFINED) {
            if (pendingWait != 0) {
                const unsigned slice = std::min<unsigned>(pendingWait, kWaitSliceMs);
                pendingWait = static_cast<WORD>(pendingWait - slice);
                held = false;
                m_lock.Release();
                m_env.sleep(slice);
            } else {
                // Without a wait: instructions back to back in this hold
                // (one batch), as long as each one leaves the core
                // executing and no host waits for the lock. With a wait:
                // one instruction per pass.
                int result;
                if (args.waitMs == 0)
                    result = m_core.m_ExecuteBatch(kMaxBatch, m_lock.WaiterCount());
                else
                    result = m_core.m_Execute();
                int32_t code = m_core.m_bySimRun;
                if (code == SIMRUN_EXECUTE && result != 0)
                    code = SIMRUN_ERROR;
                pendingWait = args.waitMs;
                if (code != SIMRUN_EXECUTE && args.callback != nullptr) {
                    held = false;
                    m_lock.Release();
                    args.callback(code, args.user);
                } else if (m_lock.HostWaiting()) {
                    held = false;
                    m_lock.Release();
                    m_lock.HandOff();
                } else {
                    continue; // the state check of the next pass, same hold
                }
            }
        } else {
            // HALT or STOP: only an enabled pending interrupt wakes the core.
            m_core.m_CheckInterrupt();
            const BYTE after = m_core.m_bySimRun;
            if (after != SIMRUN_EXECUTE && after != SIMRUN_UNDEFINED) {
                // Still parked: sleep until a host write, reset or stop (or
                // the guard time). The generation is read under the lock, so
                // a write made after this check is never missed.
                const uint64_t seen = m_wake.Generation();
                held = false;
                m_lock.Release();
                m_wake.WaitChanged(seen, m_env.standbyGuard);
            } else if (m_lock.HostWaiting()) {
                held = false;
                m_lock.Release();
                m_lock.HandOff();
            } else {
                continue;
            }
        }

        held = m_lock.AcquireRunner();
        if (!held) {
            EndUnlocked();
            return;
        }
    }
}

// --- unload ---

bool CCorvexApp::StopAndWait(std::chrono::nanoseconds bound)
{
    if (!m_runThread.joinable())
        return true;
    if (m_lock.Acquire()) {
        if (m_runState.load(std::memory_order_relaxed) == SIMTHREAD_RUNNING)
            m_runState.store(SIMTHREAD_STOP_REQUESTED, std::memory_order_relaxed);
        m_lock.Release();
    } else {
        uint8_t running = SIMTHREAD_RUNNING;
        m_runState.compare_exchange_strong(running, SIMTHREAD_STOP_REQUESTED);
    }
    m_wake.Signal();
    {
        std::unique_lock<std::mutex> lock(m_doneMutex);
        if (!m_doneCv.wait_for(lock, bound, [&] { return m_threadDone; }))
            return false;
    }
    m_runThread.join();
    return true;
}

void CCorvexApp::Abandon()
{
    if (m_runThread.joinable())
        m_runThread.detach();
}
