// Emulated instructions per second of the core on a mixed loop program:
// ALU with flags, byte and word loads and stores (direct, EA, EA with
// post-increment, DSR-prefixed, BP/FP-relative), a bit test with a
// conditional branch taken every other pass, call and return, push and pop.
// The core is configured as the emulator configures it and driven directly,
// one m_Execute call per instruction and through the batch entry.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"
#include "Corvexcore.h"

namespace {

constexpr WORD kStart = 0x1000;

struct Program {
    std::vector<WORD> words;
    WORD loop = 0;      // address of the loop's first instruction
};

Program MixedLoop()
{
    Program p;
    auto at = [&]() { return WORD(kStart + 2 * p.words.size()); };
    auto emit = [&](std::initializer_list<WORD> w) { p.words.insert(p.words.end(), w); };

    // Set-up, run once: pairs, base pointers and the stack.
    emit({0xE000});         // MOV ER0, #0
    emit({0xE200});         // MOV ER2, #0
    emit({0xE800});         // MOV ER8, #0
    emit({0xEA00});         // MOV ER10, #0
    emit({0x0C00, 0x0D93}); // MOV R12, #0x00 ; MOV R13, #0x93  (BP = 0x9300)
    emit({0x0E00, 0x0F93}); // MOV R14, #0x00 ; MOV R15, #0x93  (FP = 0x9300)

    p.loop = at();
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
    emit({0x9031});         // ST R0, [EA]        (data 0x19204)
    emit({0xE301});         // DSR #1
    emit({0x9530});         // LD R5, [EA]
    emit({0xF05E});         // PUSH ER0
    const size_t callAt = p.words.size();
    emit({0xF001, 0x0000}); // CALL 0:sub         (target patched below)
    emit({0xF61E});         // POP ER6
    emit({0x8718});         // SUB R7, R1
    emit({0xE881});         // ADD ER8, #1
    emit({0xA801});         // TB R8.0
    emit({0xC901});         // BEQ +1             (taken every other pass)
    emit({0x0B55});         // MOV R11, #0x55
    const WORD bal = at();
    emit({WORD(0xCE00 | (((p.loop - bal - 2) / 2) & 0xFF))}); // BAL loop

    const WORD sub = at();
    emit({0x1A01});         // ADD R10, #1
    emit({0xDA82});         // ST R10, [BP+2]
    emit({0xB042});         // LD ER0, [FP+2]
    emit({0xFE1F});         // RT
    p.words[callAt + 1] = sub;
    return p;
}

void Configure(CCorvexcore& core, const Program& p)
{
    core.m_SetCodeMemorySize(0x0, 0x7FFFF);
    core.m_SetDataMemorySize(0x9000, 0x18FFFF);
    core.m_SetRomWindowSize(0x0, 0x8FFF);
    core.m_SetPeriBCD(1);
    core.m_SetMemoryModel(1);
    core.m_SetCodeMemoryDefaultCode(0x0000);
    bench::LoadAndPoint(core, kStart, p.words);
}

void BM_MixedLoop(benchmark::State& state)
{
    const Program p = MixedLoop();
    CCorvexcore core;
    Configure(core, p);
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        if (!bench::RunBatch(core, kBatch)) {
            state.SkipWithError("the loop program failed");
            return;
        }
    }
    // The loop must still be running where it should.
    if (core.m_reg.m_pc < kStart || core.m_reg.m_pc >= kStart + 2 * p.words.size())
        state.SkipWithError("the loop program left its code");
    bench::ReportRate(state, kBatch);
}
BENCHMARK(BM_MixedLoop);
// A fixed amount of work for the host-instruction count under callgrind
// (`./dev bench --callgrind`): one run, no calibration rounds.
BENCHMARK(BM_MixedLoop)->Name("BM_MixedLoop/count")->Iterations(2000);

// The same loop through the batch entry, as the simulator's run thread drives
// the core: one call per 1000 instructions, with a stop flag read after each.
__attribute__((noinline)) bool RunBatchEntry(CCorvexcore& core, UINT count, const std::atomic<uint32_t>& stop)
{
    UINT done = 0;
    return core.m_ExecuteBatch(count, &stop, &done) == 0 && done == count && core.m_bySimRun == SIMRUN_EXECUTE;
}

void BM_MixedLoopBatch(benchmark::State& state)
{
    const Program p = MixedLoop();
    CCorvexcore core;
    Configure(core, p);
    const std::atomic<uint32_t> stop{0};
    constexpr UINT kBatch = 1000;
    for (auto _ : state) {
        if (!RunBatchEntry(core, kBatch, stop)) {
            state.SkipWithError("the loop program failed");
            return;
        }
    }
    if (core.m_reg.m_pc < kStart || core.m_reg.m_pc >= kStart + 2 * p.words.size())
        state.SkipWithError("the loop program left its code");
    bench::ReportRate(state, kBatch);
}
BENCHMARK(BM_MixedLoopBatch);
BENCHMARK(BM_MixedLoopBatch)->Name("BM_MixedLoopBatch/count")->Iterations(2000);

} // namespace
