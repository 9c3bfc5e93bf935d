// Cores in lock step: `batch` runs m_ExecuteBatch, `single` the same
// instructions one m_Execute call each with the same stopping rules and,
// when asked for, `full` runs like `single` with the full end-of-instruction
// steps after every instruction. Set up alike and given the same program and
// host actions, they must stay in the same state: it is compared at batch
// boundaries. Plain C++ (no test framework), so the guest-code fuzz target
// shares it with the batch tests.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "CoreInternal.h"
#include "CoreSetup.h"

namespace int_test {

class Lockstep {
public:
    explicit Lockstep(bool withFull = false) : m_withFull(withFull) {}
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    void SetUp(BYTE model = 1, bool withTable = true, Layout layout = {})
    {
        All([&](CCorvexcore& c) { SetUpCore(c, model, withTable, layout); });
        if (m_withFull) SetFullEndSteps(m_full, 1);
    }

    template <typename F>
    void All(F&& f)
    {
        f(m_batch);
        f(m_single);
        if (m_withFull) f(m_full);
    }

    // One batch of at most `size` instructions on `batch` and the same
    // instructions one call each on the others; false at the first
    // difference. `stopBefore` raises the stop flag before the batch.
    bool Batch(UINT size, bool stopBefore)
    {
        std::atomic<uint32_t> stop{stopBefore ? 1u : 0u};
        UINT done = 12345;
        const int rcBatch = m_batch.m_ExecuteBatch(size, &stop, &done);
        UINT calls = 0;
        const int rcSingle = Singles(m_single, size, stopBefore, calls);
        if (rcBatch != rcSingle) return Fail("result", rcBatch, rcSingle);
        if (done != calls) return Fail("instructions", done, calls);
        if (m_withFull) {
            UINT fullCalls = 0;
            const int rcFull = Singles(m_full, size, stopBefore, fullCalls);
            if (rcFull != rcSingle) return Fail("result with full end steps", rcFull, rcSingle);
            if (fullCalls != calls) return Fail("instructions with full end steps", fullCalls, calls);
        }
        m_lastRc = rcBatch;
        if (rcBatch != 0) ++m_refused;
        if (m_batch.m_bySimRun == SIMRUN_UNDEFINED) ++m_undefined;
        return ++m_batches % m_memoryEvery == 0 ? Same(false) : SameRegisters();
    }

    // Batch compares the memories' busy regions after every `batches`-th
    // batch only (the registers and flags after each).
    void CompareMemoryEvery(unsigned batches) { m_memoryEvery = batches ? batches : 1; }

    // In HALT or STOP the host checks for a wake-up, as the run thread does.
    void Standby()
    {
        const BYTE run = m_batch.m_bySimRun;
        if (run == SIMRUN_HALT || run == SIMRUN_STOP) {
            ++m_standby;
            All([](CCorvexcore& c) { c.m_CheckInterrupt(); });
        }
    }

    // Moves every core past a refused access (PC stays on the refusing
    // instruction) by `bytes`.
    void AfterRefusal(UINT bytes = 4)
    {
        const UINT pc = m_single.m_reg.m_pc;
        All([&](CCorvexcore& c) { c.m_WriteReg(core_test::PC, (pc + bytes) & 0xFFFF); });
    }

    // The whole state; the full memories as well when asked (slow).
    bool Same(bool fullMemories)
    {
        return SameRegisters() && SameMemories(m_batch, "batch", m_single, "single", fullMemories) &&
               (!m_withFull || SameMemories(m_full, "full steps", m_single, "single", fullMemories));
    }

    std::string m_failure;
    int m_refused = 0, m_undefined = 0, m_standby = 0, m_lastRc = 0;
    CCorvexcore m_batch, m_single, m_full;

private:
    static int Singles(CCorvexcore& c, UINT size, bool stopBefore, UINT& calls)
    {
        int rc = 0;
        while (calls < size) {
            rc = c.m_Execute();
            ++calls;
            if (rc != 0 || c.m_bySimRun != SIMRUN_EXECUTE || stopBefore) break;
        }
        return rc;
    }

    bool SameRegisters()
    {
        return SameRegisters(m_batch, "batch", m_single, "single") &&
               (!m_withFull || SameRegisters(m_full, "full steps", m_single, "single"));
    }

    // Registers, run state, counter and the core's flags.
    bool SameRegisters(const CCorvexcore& a, const char* nameA, const CCorvexcore& b, const char* nameB)
    {
        m_names = std::string(" (") + nameA + " vs " + nameB + ")";
        for (int r = 0; r < 32; ++r)
            if (a.m_reg.GetReg(BYTE(r)) != b.m_reg.GetReg(BYTE(r)))
                return Fail("register " + std::to_string(r), a.m_reg.GetReg(BYTE(r)), b.m_reg.GetReg(BYTE(r)));
        if (a.m_bySimRun != b.m_bySimRun) return Fail("run state", a.m_bySimRun, b.m_bySimRun);
        if (a.m_nCount != b.m_nCount) return Fail("count", a.m_nCount, b.m_nCount);
        if (a.m_byDSR != b.m_byDSR) return Fail("DSR", a.m_byDSR, b.m_byDSR);
        if (a.m_byDsrPrefix != b.m_byDsrPrefix) return Fail("DSR prefix", a.m_byDsrPrefix, b.m_byDsrPrefix);
        if (a.m_byStopAcceptor != b.m_byStopAcceptor)
            return Fail("STOP acceptor", a.m_byStopAcceptor, b.m_byStopAcceptor);
        if (a.m_bPcWritten != b.m_bPcWritten) return Fail("PC written", a.m_bPcWritten, b.m_bPcWritten);
        return true;
    }

    // The memories: the special bytes, data and stack, extended code; all of
    // them when asked.
    bool SameMemories(const CCorvexcore& a, const char* nameA, const CCorvexcore& b, const char* nameB,
                      bool fullMemories)
    {
        m_names = std::string(" (") + nameA + " vs " + nameB + ")";
        if (Differ(a.m_DMem, b.m_DMem, 0xF000, 0xF500)) return Fail("special bytes", 0, 0);
        if (Differ(a.m_DMem, b.m_DMem, 0x9000, 0xA000)) return Fail("data and stack", 0, 0);
        if (Differ(a.m_GMem, b.m_GMem, 0x0000, 0x1000)) return Fail("extended code", 0, 0);
        if (fullMemories) {
            if (Differ(a.m_CMem, b.m_CMem, 0, UINT(a.m_CMem.size()))) return Fail("code", 0, 0);
            if (Differ(a.m_DMem, b.m_DMem, 0, UINT(a.m_DMem.size()))) return Fail("data", 0, 0);
            if (Differ(a.m_GMem, b.m_GMem, 0, UINT(a.m_GMem.size()))) return Fail("extended memory", 0, 0);
        }
        return true;
    }

    // The bytes from..to differ (what of them the memories hold).
    static bool Differ(const CT6Memory& a, const CT6Memory& b, UINT from, UINT to)
    {
        if (a.size() != b.size()) return true;
        to = UINT(std::min<size_t>(to, a.size()));
        return from < to && std::memcmp(a.data() + from, b.data() + from, to - from) != 0;
    }

    bool Fail(const std::string& what, long a, long b)
    {
        m_failure = what + ": " + std::to_string(a) + " vs " + std::to_string(b) + m_names + " at count " +
                    std::to_string(m_single.m_nCount);
        return false;
    }

    bool m_withFull;
    unsigned m_memoryEvery = 1, m_batches = 0;
    std::string m_names;
};

} // namespace int_test
