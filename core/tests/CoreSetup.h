// A core set up as the emulator sets it up, with three interrupt sources of
// the emulator's table (the non-maskable WDTINT and the maskable XI0INT and
// XI1INT), their handlers (a NOP then RTI each) and a reset vector; the
// instruction words and data addresses the scenario tests build programs
// from. Plain C++ (no test framework), so the fuzz targets share it.
#pragma once

#include <cstring>
#include <vector>

#include "Corvexcore.h"

namespace core_test {

// Register numbers of the register file.
enum Reg : int {
    PC = 16, LR = 17, ELR1 = 18, ELR2 = 19, ELR3 = 20, CSR = 21, LCSR = 22, ECSR1 = 23, ECSR2 = 24,
    ECSR3 = 25, PSW = 26, EPSW1 = 27, EPSW2 = 28, EPSW3 = 29, SP = 30, EA = 31,
};

} // namespace core_test

namespace int_test {

using namespace core_test;

constexpr UINT C = 0x80, Z = 0x40, MIE = 0x08;

// Instruction words.
constexpr WORD NOP = 0xFE8F, RTI = 0xFE0F, EI = 0xEB08, DI = 0xEB07, BRK = 0xFFFF;
constexpr WORD MovI(unsigned n, unsigned imm) { return WORD((n << 8) | (imm & 0xFF)); }
constexpr WORD AddI(unsigned n, unsigned imm) { return WORD(0x1000 | (n << 8) | (imm & 0xFF)); }
constexpr WORD StAbs(unsigned n) { return WORD(0x9011 | (n << 8)); }       // ST Rn, [second word]
constexpr WORD Bal(int disp) { return WORD(0xCE00 | (disp & 0xFF)); }      // to nextPC + 2 * disp
constexpr WORD Brn(int disp) { return WORD(0xCF00 | (disp & 0xFF)); }      // never taken
constexpr WORD SbMem(unsigned bit) { return WORD(0xA080 | (bit << 4)); }   // SB [second word].bit
constexpr WORD RbMem(unsigned bit) { return WORD(0xA082 | (bit << 4)); }   // RB [second word].bit
constexpr WORD Swi(unsigned i) { return WORD(0xE500 | (i & 0x3F)); }
constexpr WORD DsrI(unsigned s) { return WORD(0xE300 | (s & 0xFF)); }
constexpr WORD PswI(unsigned v) { return WORD(0xE900 | (v & 0xFF)); }

// Data addresses.
constexpr UINT kIE = 0xF010, kIRQ = 0xF014, kStopAcceptor = 0xF008, kStandby = 0xF009;

// Source rows and where their handlers are.
constexpr BYTE kWdt = 0, kXi0 = 1, kXi1 = 2; // request bits (and enable bits of XI0, XI1)
constexpr UINT kWdtHandler = 0x3000, kXi0Handler = 0x3100, kXi1Handler = 0x3200;
constexpr UINT kSwiHandler = 0x3400, kBrkHandler = 0x3500;
constexpr UINT kResetSP = 0xA000, kResetPC = 0x1000;

inline _CORVEX_INTERRUPT_TABLE Source(UINT vector, UINT ie, BYTE ieBit, UINT irq, BYTE irqBit, const char* name)
{
    _CORVEX_INTERRUPT_TABLE e;
    std::memset(&e, 0, sizeof e);
    e.dwVector = vector;
    e.dwIEAddr = ie;
    e.bIEBit = ieBit;
    e.dwIRQAddr = irq;
    e.bIRQBit = irqBit;
    std::strncpy(e.szName, name, sizeof e.szName);
    return e;
}

inline std::vector<_CORVEX_INTERRUPT_TABLE> EmulatorSources()
{
    return {
        Source(0x08, 0, 0, kIRQ, kWdt, "WDTINT"),
        Source(0x0A, kIE, kXi0, kIRQ, kXi0, "XI0INT"),
        Source(0x0C, kIE, kXi1, kIRQ, kXi1, "XI1INT"),
    };
}

// The memories' ranges: the emulator's sizes by default.
struct Layout {
    UINT codeEnd = 0x7FFFF;
    UINT dataStart = 0;
    UINT dataEnd = 0x18FFFF;
};

// Sets a core up: memories as the layout says, NOP everywhere in code
// memory, the reset words, the vectors and handlers, the three sources
// (unless withTable is false: then the core never gets a table).

inline void SetUpCore(CCorvexcore& c, BYTE model = 1, bool withTable = true, Layout layout = {})
{
    c.m_SetCodeMemorySize(0, layout.codeEnd);
    c.m_SetDataMemorySize(layout.dataStart, layout.dataEnd);
    c.m_SetRomWindowSize(0, 0x8FFF);
    c.m_SetMemoryModel(model);
    c.m_SetCodeMemoryDefaultCode(NOP);
    c.InitSetting();
    auto word = [&](UINT address, WORD w) {
        BYTE b[2] = {BYTE(w), BYTE(w >> 8)};
        c.m_WriteCodeMemory(address, 2, b);
    };
    word(0, WORD(kResetSP));
    word(2, WORD(kResetPC));
    word(4, WORD(kBrkHandler));
    word(0x08, WORD(kWdtHandler));
    word(0x0A, WORD(kXi0Handler));
    word(0x0C, WORD(kXi1Handler));
    for (UINT i = 0; i < 64; ++i) word(0x80 + 2 * i, WORD(kSwiHandler + 0x10 * i));
    for (UINT h : {kWdtHandler, kXi0Handler, kXi1Handler}) word(h + 2, RTI);
    if (withTable) {
        auto table = EmulatorSources();
        c.m_SetInterruptTable(BYTE(table.size()), table.data());
    }
    c.m_SimReset();
}

} // namespace int_test
