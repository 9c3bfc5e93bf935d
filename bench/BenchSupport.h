// Pieces the benchmarks share: a program's words as little-endian code bytes,
// loading them at PC with a stack, the per-call instruction loop and the
// emulated-instructions-per-second counter.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "Corvexcore.h"

namespace bench {

inline std::vector<BYTE> CodeBytes(const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes;
    for (WORD w : words) {
        bytes.push_back(BYTE(w));
        bytes.push_back(BYTE(w >> 8));
    }
    return bytes;
}

// Writes the program at `start` and starts it there with SP at 0xA000.
inline void LoadAndPoint(CCorvexcore& core, WORD start, const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes = CodeBytes(words);
    core.m_WriteCodeMemory(start, UINT(bytes.size()), bytes.data());
    core.m_WriteReg(30, 0xA000); // SP
    core.m_WriteReg(16, start);  // PC
}

// One batch of instructions, one m_Execute call each; kept out of line so that
// a profiler can count the host instructions of exactly this loop
// (valgrind --tool=callgrind --toggle-collect='*RunBatch*').
__attribute__((noinline)) inline bool RunBatch(CCorvexcore& core, int count)
{
    for (int i = 0; i < count; ++i)
        if (core.m_Execute() != 0 || core.m_bySimRun != SIMRUN_EXECUTE) return false;
    return true;
}

// The rate, and the number of emulated instructions itself (`./dev bench
// --callgrind` divides the host instructions counted by it).
inline void ReportRate(benchmark::State& state, int64_t perIteration)
{
    const double instructions = double(state.iterations()) * double(perIteration);
    state.SetItemsProcessed(int64_t(state.iterations()) * perIteration);
    state.counters["emulated_instr_per_s"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
    state.counters["emulated_instr"] = instructions;
}

} // namespace bench
