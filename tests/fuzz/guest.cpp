// Guest code: programs built from the input run on three cores in lock step
// (Lockstep.h: batches, single steps, single steps with the full
// end-of-instruction steps) for a bounded number of instructions, with the
// host acting between batches as the simulator's run thread and the emulator
// do. Every core call returns, no core reads or writes outside its memories
// (AddressSanitizer), and the three stay in the same state.
//
// The input: a header (options, batch size, instruction budget, host seed,
// interrupt sources), then the program as a list of pieces: any word of the
// instruction table with random operands, raw words, and the sequences that
// reach interrupts, standby, the STOP acceptor, the BCD unit, DSR prefixes,
// far jumps and calls between two code segments. Pieces fill segment 0 from
// 0x1000 and then segment 1; each area ends in a far jump back to its start.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "InstTable.h"
#include "Lockstep.h"

namespace {

using namespace int_test;

constexpr UINT kAreaStart = 0x1000, kAreaEnd = 0x1FFC;  // per segment; a far jump follows
constexpr UINT kMaxInstructions = 4000;

// Data addresses worth storing to: what the end-of-instruction steps read,
// the BCD unit's commands and registers, the display, the stack.
constexpr WORD kTargets[] = {kIRQ, kIE, kStopAcceptor, kStandby, 0xF400, 0xF401, 0xF402, 0xF405,
                             0xF410, 0xF414, 0xF420, 0xF4FF, 0xF800, 0x9100, 0x9FFE, 0xF015};

class Program {
public:
    explicit Program(fuzz::Input& in) : m_in(in) {}

    std::vector<WORD> Area()
    {
        std::vector<WORD> w;
        while (!m_in.Empty() && w.size() < (kAreaEnd - kAreaStart) / 2 - 4) Piece(w);
        return w;
    }

private:
    WORD Target() { return kTargets[m_in.Below(sizeof kTargets / sizeof kTargets[0])]; }
    unsigned Reg() { return m_in.Below(16); }

    void Piece(std::vector<WORD>& w)
    {
        switch (m_in.Below(20)) {
        case 0: case 1: case 2: case 3: { // a row of the table with random operand bits
            const t6::InstRow& row = t6::kInstRows[m_in.Below(t6::kInstRowCount)];
            w.push_back(WORD(row.value | (m_in.Word() & ~row.mask)));
            if (row.length == 2) w.push_back(m_in.Bool() ? Target() : m_in.Word());
            break;
        }
        case 4: w.push_back(m_in.Word()); break;
        case 5: w.push_back(MovI(Reg(), m_in.Byte())); break;
        case 6: w.insert(w.end(), {MovI(0, m_in.Bool() ? 0x50 : 0xA0), StAbs(0), WORD(kStopAcceptor)}); break;
        case 7: w.insert(w.end(), {MovI(0, m_in.Below(4)), StAbs(0), WORD(kStandby)}); break;
        case 8: w.insert(w.end(), {m_in.Bool() ? SbMem(m_in.Below(8)) : RbMem(m_in.Below(8)), Target()}); break;
        case 9: w.push_back(m_in.Bool() ? EI : DI); break;
        case 10: w.push_back(DsrI(m_in.Byte())); break;
        case 11: w.push_back(Swi(m_in.Below(64))); break;
        case 12: w.push_back(WORD(0xC000 | (m_in.Below(16) << 8) | m_in.Below(8))); break; // short forward branches
        case 13: w.insert(w.end(), {StAbs(Reg()), WORD(0xF400 + m_in.Byte())}); break;    // the BCD unit
        case 14: w.insert(w.end(), {WORD(0x9013 | (m_in.Below(8) << 9)), Target()}); break; // word store
        case 15: w.push_back(m_in.Bool() ? WORD(0xF04E | (Reg() << 8)) : WORD(0xF00E | (Reg() << 8))); break;
        case 16: w.insert(w.end(), {DsrI(m_in.Below(4)), StAbs(Reg()), m_in.Word()}); break;
        case 17: w.push_back(PswI(m_in.Byte())); break;
        case 18: // far jump or call into the start of either segment's area
            w.insert(w.end(), {WORD((m_in.Bool() ? 0xF001 : 0xF000) | (m_in.Below(2) << 8)),
                               WORD(kAreaStart + 2 * m_in.Below(64))});
            break;
        default: w.push_back(m_in.Bool() ? NOP : WORD(0xFE1F)); break; // NOP or RT
        }
    }

    fuzz::Input& m_in;
};

void Words(CCorvexcore& c, UINT address, const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes;
    for (WORD x : words) {
        bytes.push_back(BYTE(x));
        bytes.push_back(BYTE(x >> 8));
    }
    c.m_WriteCodeMemory(address, UINT(bytes.size()), bytes.data());
}

std::vector<_CORVEX_INTERRUPT_TABLE> Sources(fuzz::Input& in, unsigned kind)
{
    if (kind == 1) return EmulatorSources();
    std::vector<_CORVEX_INTERRUPT_TABLE> rows;
    if (kind == 2) {
        const unsigned n = in.Below(6);
        for (unsigned i = 0; i < n; ++i) {
            const UINT vector = 0x08 + 2 * in.Below(8);
            const UINT ie = in.Bool() ? 0 : 0xF000 + in.Below(0x500);
            const UINT irq = 0xF000 + in.Below(0x500);
            rows.push_back(Source(vector, ie, BYTE(in.Below(8)), irq, BYTE(in.Below(8)), "SRC"));
        }
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t options = in.Byte();
    const UINT batchSize = 1 + in.Below(64) * (options & 0x80 ? 16 : 1);
    const UINT budget = 100 + in.Below(kMaxInstructions);
    std::mt19937 host(in.U32());
    const unsigned hostRate = 2 + (options >> 4 & 3) * 8; // one host action in this many batches
    auto sources = Sources(in, options >> 2 & 3);

    Lockstep cores(true);
    cores.CompareMemoryEvery(32);
    Layout layout;
    layout.codeEnd = 0x1FFFF;
    layout.dataStart = options & 0x40 ? 0x9000 : 0; // the emulator refuses data below 0x9000
    layout.dataEnd = 0x2FFFF;
    cores.SetUp(1, false, layout);
    cores.All([&](CCorvexcore& c) {
        c.m_SetPeriBCD(options & 1);
        c.m_SetInterruptTable(BYTE(sources.size()), sources.data());
    });

    Program program(in);
    for (UINT segment = 0; segment < 2; ++segment) {
        std::vector<WORD> area = program.Area();
        area.resize((kAreaEnd - kAreaStart) / 2, NOP);
        area.insert(area.end(), {WORD(0xF000 | (segment << 8)), WORD(kAreaStart)});
        const UINT base = segment * 0x10000 + kAreaStart;
        cores.All([&](CCorvexcore& c) { Words(c, base, area); });
    }
    const std::vector<WORD> handler = {NOP, RTI};
    cores.All([&](CCorvexcore& c) {
        for (UINT i = 0; i < 64; ++i) Words(c, kSwiHandler + 0x10 * i, handler);
        Words(c, kBrkHandler, handler);
        c.m_WriteReg(PC, kAreaStart);
        c.m_WriteReg(SP, kResetSP);
        c.m_WriteReg(CSR, options >> 1 & 1);
    });

    for (UINT round = 0; round < budget && cores.m_single.m_nCount < budget; ++round) {
        FUZZ_CHECK(cores.Batch(batchSize, host() % 20 == 0), cores.m_failure);
        if (cores.m_lastRc != 0) cores.AfterRefusal(2 * (1 + host() % 2));
        cores.Standby();
        if (host() % hostRate != 0) continue;
        const BYTE bit = BYTE(host() % 8);
        switch (host() % 10) {
        case 0: case 1: case 2: cores.All([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIRQ, bit % 3, 1); }); break;
        case 3: cores.All([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIE, bit % 3, bit & 1); }); break;
        case 4: {
            BYTE v = BYTE(host() % 4);
            cores.All([&](CCorvexcore& c) { c.m_WriteDataMemory(kStandby, 1, &v); });
            break;
        }
        case 5: {
            const UINT psw = host() % 256;
            cores.All([&](CCorvexcore& c) { c.m_WriteReg(PSW, psw); });
            break;
        }
        case 6: {
            const BYTE n = BYTE(host() % (sources.size() + 1));
            cores.All([&](CCorvexcore& c) { c.m_SetInterruptTable(n, sources.data()); });
            break;
        }
        case 7: {
            const BYTE prefix = BYTE(host() % 2);
            cores.All([&](CCorvexcore& c) { c.m_SetDsrPrefix(prefix); });
            break;
        }
        case 8:
            if (host() % 8 == 0)
                cores.All([](CCorvexcore& c) {
                    c.m_SimReset();
                    c.m_WriteReg(PC, kAreaStart);
                });
            break;
        default: {
            BYTE v = BYTE(host());
            const UINT at = kTargets[host() % (sizeof kTargets / sizeof kTargets[0])];
            cores.All([&](CCorvexcore& c) { c.m_WriteDataMemory(at, 1, &v); });
            break;
        }
        }
    }
    FUZZ_CHECK(cores.Same(true), cores.m_failure);
    return 0;
}
