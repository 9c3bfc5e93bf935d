// The core engine's internals, shared by its sources and its tests and never
// part of the exported interface: the state that lets the end-of-instruction
// steps be skipped, the test switches, the data-bank rules that the host's
// access methods and the instructions share, and access to the core's
// private steps.
#pragma once

#include "Corvexcore.h"

// End-of-instruction steps (interrupt acceptance, STOP acceptor, standby
// request). While nothing they read has changed since they last ran and
// found no request bit, no 0xF008 byte and no standby bit set, running them
// would change nothing, so they are skipped. Every change that can matter
// sets endStepsDue: writes to watched bytes of the data bank (NoteBankWrite),
// host writes, resets, table and memory size changes.
struct CoreInternals {
    static constexpr UINT kWatchBase = 0xF000;
    static constexpr UINT kWatchSize = 0x1000;

    BOOL endStepsDue = 1;
    BYTE watch[kWatchSize] = {}; // 1 for each data address kWatchBase + i that is watched

    // Test switch: run the full end-of-instruction steps after every
    // instruction; the results are the same either way.
    BOOL fullEndSteps = 0;
};

// The engine's access to the core's private state and steps.
struct CoreEngine {
    static CoreInternals& In(CCorvexcore& c) { return *c.m_internals; }
    static const CoreInternals& In(const CCorvexcore& c) { return *c.m_internals; }
    static int EndSteps(CCorvexcore& c, WORD nextPC) { return c.EndSteps(nextPC); }
    static void TraceInstruction(CCorvexcore& c, UINT address, WORD code, WORD next, WORD length)
    {
        c.TraceInstruction(address, code, next, length);
    }
};

// Marks the end-of-instruction steps due (the host changed something they may read).
inline void MarkEndStepsDue(CCorvexcore& c) { CoreEngine::In(c).endStepsDue = 1; }

// Called for every byte written in the data bank below 0x10000: a write to a
// byte that the end-of-instruction steps read (a request register of the
// table, 0xF008, 0xF009) makes them run in full.
inline void NoteBankWrite(CCorvexcore& c, UINT address)
{
    CoreInternals& in = CoreEngine::In(c);
    const UINT i = address - CoreInternals::kWatchBase;
    if (i < CoreInternals::kWatchSize && in.watch[i]) in.endStepsDue = 1;
}

// The data bank below 0x10000 with the ROM window: one byte read through the
// window from code memory, else from data memory; 0, or -1 when the memory
// refuses the address.
inline int BankRead(const CCorvexcore& c, UINT address, BYTE* out)
{
    if (c.IsRomWinRange(address)) return c.m_CMem.ReadByte(address, out);
    return c.m_DMem.ReadByte(address, out);
}

// The one write of a byte of the data bank, for the host and the
// instructions alike: dropped (result 0) inside the ROM window, -1 when data
// memory refuses the address, and a stored byte that the end-of-instruction
// steps read makes them due.
inline int BankWrite(CCorvexcore& c, UINT address, BYTE value)
{
    if (c.IsRomWinRange(address)) return 0;
    if (c.m_DMem.WriteByte(address, value) != 0) return -1;
    NoteBankWrite(c, address);
    return 0;
}

// The data bytes the end-of-instruction steps read, from the interrupt table
// (core/Interrupts.cpp).
void RebuildWatch(CCorvexcore& c);

// Test switch.
inline void SetFullEndSteps(CCorvexcore& c, BOOL on)
{
    CoreEngine::In(c).fullEndSteps = on;
    MarkEndStepsDue(c);
}
