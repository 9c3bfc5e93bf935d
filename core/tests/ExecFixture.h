// A small fixture for executor tests: a core configured as the emulator
// configures it (code 0x0-0x7FFFF, data 0x0-0x18FFFF, ROM window
// 0x0-0x8FFF, LARGE), code words poked at PC, registers and data bytes set
// before and compared after a number of instructions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "CoreTestAccess.h"
#include "Corvexcore.h"

namespace exec_test {

using namespace core_test;

// PSW bits.
constexpr UINT C = 0x80, Z = 0x40, S = 0x20, OV = 0x10, MIE = 0x08, HC = 0x04;

constexpr UINT kCodeAt = 0x1000; // where a case's code goes, unless it sets PC

struct Case {
    const char* name;
    std::vector<WORD> code;                     // words at PC
    std::vector<std::pair<int, UINT>> regs;     // register number, value before
    std::vector<std::pair<UINT, BYTE>> mem;     // data address, byte before
    int steps;                                  // instructions to run, each must return 0
    std::vector<std::pair<int, UINT>> wantRegs; // register number, value after
    std::vector<std::pair<UINT, BYTE>> wantMem; // data address, byte after
};

inline std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class ExecCore : public core_test::CoreTest {
protected:
    void SetUp() override { Configure(core); }

    static void Configure(CCorvexcore& c, BYTE model = 1)
    {
        c.m_SetCodeMemorySize(0, 0x7FFFF);
        c.m_SetDataMemorySize(0, 0x18FFFF);
        c.m_SetRomWindowSize(0, 0x8FFF);
        c.m_SetMemoryModel(model);
        c.m_SetCodeMemoryDefaultCode(0xF00D); // NOP everywhere in code memory
        c.InitSetting();
        // The fill also covers extended memory; it starts at 0 here so that
        // segment accesses show what they wrote.
        std::memset(c.m_GMem.data(), 0, c.m_GMem.size());
    }


    // Runs n instructions; each must succeed.
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) ASSERT_EQ(core.m_Execute(), 0) << "instruction " << i;
    }

    void Run(const Case& c)
    {
        SCOPED_TRACE(c.name);
        Set(PC, kCodeAt);
        for (const auto& [reg, value] : c.regs) Set(reg, value);
        Code((Get(CSR) << 16) + Get(PC), c.code);
        for (const auto& [address, value] : c.mem) Poke(address, value);
        Step(c.steps);
        for (const auto& [reg, value] : c.wantRegs) {
            char what[16];
            std::snprintf(what, sizeof what, "register %d", reg);
            EXPECT_EQ(Get(reg), value) << what;
        }
        for (const auto& [address, value] : c.wantMem) {
            char what[24];
            std::snprintf(what, sizeof what, "byte 0x%X", address);
            EXPECT_EQ(Peek(address), value) << what;
        }
    }

};

} // namespace exec_test
