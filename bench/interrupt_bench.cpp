// Cost of the end-of-instruction steps (interrupt acceptance, STOP acceptor,
// standby request) with the emulator's 18 interrupt sources in place:
//   Quiet       nothing pending: the steps are skipped;
//   FullSteps   the steps forced after every instruction (the test switch);
//   Pending     a disabled request stays pending, so they run every time.
// The loop stores to RAM and to the display area, as drawing code does.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "CoreInternal.h"
#include "Corvexcore.h"
#include "tests/CoreSetup.h"

namespace {

using int_test::Source;

constexpr WORD kStart = 0x1000;

std::vector<WORD> Loop()
{
    return {
        0x0012,         // MOV R0, #0x12
        0x8011,         // ADD R0, R1
        0x9011, 0x9100, // ST R0, [0x9100]
        0x9310, 0x9100, // LD R3, [0x9100]
        0x9011, 0xF820, // ST R0, [0xF820]   (display plane)
        0xE881,         // ADD ER8, #1
        0x7040,         // CMP R0, #0x40
        0xCEF5,         // BAL back to the start (nextPC - 22)
    };
}

void Configure(CCorvexcore& core)
{
    core.m_SetCodeMemorySize(0x0, 0x7FFFF);
    core.m_SetDataMemorySize(0x9000, 0x18FFFF);
    core.m_SetRomWindowSize(0x0, 0x8FFF);
    core.m_SetMemoryModel(1);
    core.m_SetCodeMemoryDefaultCode(0x0000);
    // 18 sources over three enable/request register pairs, as the emulator has.
    std::vector<_CORVEX_INTERRUPT_TABLE> table;
    table.push_back(Source(0x08, 0, 0, 0xF014, 0, "WDTINT"));
    for (BYTE b = 1; b < 8; ++b) table.push_back(Source(0x08 + 2 * b, 0xF010, b, 0xF014, b, "SRC"));
    for (BYTE b = 0; b < 8; ++b) table.push_back(Source(0x18 + 2 * b, 0xF011, b, 0xF015, b, "SRC"));
    for (BYTE b = 0; b < 2; ++b) table.push_back(Source(0x28 + 2 * b, 0xF012, b, 0xF016, b, "SRC"));
    core.m_SetInterruptTable(BYTE(table.size()), table.data());
    bench::LoadAndPoint(core, kStart, Loop());
}

enum Mode { kQuiet, kFullSteps, kPending };

void BM_EndSteps(benchmark::State& state)
{
    CCorvexcore core;
    Configure(core);
    if (state.range(0) == kFullSteps) SetFullEndSteps(core, 1);
    if (state.range(0) == kPending) core.m_WriteBitDataMemory(0xF016, 1, 1); // the last source, disabled
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        if (!bench::RunBatch(core, kBatch)) {
            state.SkipWithError("the loop program failed");
            return;
        }
    }
    bench::ReportRate(state, kBatch);
}
BENCHMARK(BM_EndSteps)->Arg(kQuiet)->Arg(kFullSteps)->Arg(kPending)->ArgName("mode");

} // namespace
