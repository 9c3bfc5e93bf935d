// m_ExecuteBatch against m_Execute called once per instruction: two cores
// set up alike run the same programs, one in batches of a given size, the
// other one instruction per call with the same stopping rules, and their
// whole state is compared at every batch boundary. Between batches the host
// acts as the simulator's run thread does: wake-up checks in HALT and STOP,
// request and enable bits, resets, PC moved back after a refused access.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "IntFixture.h"
#include "Lockstep.h"

namespace int_test {
namespace {

constexpr UINT kSelfModSeg = 1, kSelfModPc = 0x0100; // code that rewrites itself in extended memory

void Words(CCorvexcore& c, UINT address, const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes;
    for (WORD w : words) {
        bytes.push_back(BYTE(w));
        bytes.push_back(BYTE(w >> 8));
    }
    ASSERT_EQ(c.m_WriteCodeMemory(address, UINT(bytes.size()), bytes.data()), 0);
}

// The core benchmark's loop: ALU, byte and word loads and stores (direct, EA,
// EA+, DSR-prefixed, BP/FP), bit test and branches, call and return, push and
// pop; BCD unit on.
std::vector<WORD> MixedLoop(WORD start, WORD& sub)
{
    std::vector<WORD> w = {0xE000, 0xE200, 0xE800, 0xEA00, 0x0C00, 0x0D93, 0x0E00, 0x0F93};
    const WORD loop = WORD(start + 2 * w.size());
    w.insert(w.end(), {0x0012, 0x8011, 0x6203, 0x7040, 0x9011, 0x9100, 0x9310, 0x9100, 0xF00C, 0x9200, 0x9053,
                       0x9452, 0xE301, 0x9031, 0xE301, 0x9530, 0xF05E});
    const size_t call = w.size();
    w.insert(w.end(), {0xF001, 0x0000, 0xF61E, 0x8718, 0xE881, 0xA801, 0xC901, 0x0B55});
    const WORD bal = WORD(start + 2 * w.size());
    w.push_back(Bal((int(loop) - int(bal) - 2) / 2));
    sub = WORD(start + 2 * w.size());
    w.insert(w.end(), {0x1A01, 0xDA82, 0xB042, 0xFE1F});
    w[call + 1] = sub;
    return w;
}

// Two cores in lock step (Lockstep.h), with the host's actions between
// batches drawn from a seeded generator.
class Pair : public Lockstep {
public:
    explicit Pair(uint32_t seed) : m_rng(seed) { SetUp(); }

    template <typename F>
    void Both(F&& f)
    {
        All(std::forward<F>(f));
    }

    // The host between batches, as the run thread and the emulator act.
    void Host(bool randomActions)
    {
        Standby();
        if (!randomActions || m_rng() % 4 != 0) return;
        const BYTE bit = BYTE(m_rng() % 3);
        switch (m_rng() % 8) {
        case 0: case 1: case 2: Both([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIRQ, bit, 1); }); break;
        case 3: Both([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIE, bit, 1); }); break;
        case 4: Both([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIE, bit, 0); }); break;
        case 5:
            if (m_rng() % 16 == 0)
                Both([](CCorvexcore& c) {
                    c.m_SimReset();
                    c.m_WriteReg(PC, 0x1000);
                });
            break;
        default: break;
        }
    }

    std::mt19937 m_rng;
};

struct Case {
    UINT size;
    uint32_t seed;
};

class BatchEquivalence : public ::testing::TestWithParam<Case> {
protected:
    // Runs batches until `instructions` have been counted (at most that many
    // batches), comparing after each; the stop flag is raised before about
    // one batch in twenty.
    void Drive(Pair& p, UINT instructions, bool hostActions)
    {
        for (UINT i = 0; i < instructions && p.m_single.m_nCount < instructions; ++i) {
            const bool stop = p.m_rng() % 20 == 0;
            ASSERT_TRUE(p.Batch(GetParam().size, stop)) << p.m_failure << " in batch " << i;
            if (p.m_lastRc != 0) p.AfterRefusal();
            p.Host(hostActions);
            if (i % 500 == 0) {
                ASSERT_TRUE(p.Same(true)) << p.m_failure;
            }
        }
        ASSERT_TRUE(p.Same(true)) << p.m_failure;
    }
};

TEST_P(BatchEquivalence, BenchmarkLoop)
{
    Pair p(GetParam().seed);
    WORD sub = 0;
    const auto program = MixedLoop(0x1000, sub);
    p.Both([&](CCorvexcore& c) {
        c.m_SetPeriBCD(1);
        Words(c, 0x1000, program);
        c.m_WriteReg(PC, 0x1000);
        c.m_WriteReg(SP, 0xA000);
    });
    Drive(p, 40000, false);
    EXPECT_GT(p.m_single.m_nCount, 30000u);
}

// Random programs of instructions that raise requests, arm STOP, enter HALT,
// take DSR prefixes, software interrupts and breaks, store into the BCD
// unit, meet undefined words and refused accesses (a DSR segment beyond
// extended memory), with host actions between batches.
TEST_P(BatchEquivalence, InterruptsStandbyAndRefusals)
{
    Pair p(GetParam().seed);
    std::vector<WORD> w;
    auto pick = [&](unsigned n) { return unsigned(p.m_rng() % n); };
    while (w.size() < (0x1FFC - 0x1000) / 2 - 3) {
        switch (pick(18)) {
        case 0: w.push_back(MovI(pick(4), pick(4) == 0 ? 0 : pick(256))); break;
        case 1: w.insert(w.end(), {MovI(0, pick(2) ? 0x50 : 0xA0), StAbs(0), WORD(kStopAcceptor)}); break;
        case 2: w.insert(w.end(), {MovI(0, pick(4)), StAbs(0), WORD(kStandby)}); break;
        case 3: w.insert(w.end(), {SbMem(pick(3)), WORD(pick(2) ? kIRQ : kIE)}); break;
        case 4: w.insert(w.end(), {RbMem(pick(3)), WORD(kIRQ)}); break;
        case 5: w.push_back(pick(2) ? EI : DI); break;
        case 6: w.push_back(DsrI(pick(3))); break;
        case 7: w.push_back(Swi(pick(4))); break;
        case 8: w.push_back(Bal(int(pick(6)))); break;
        case 9: w.push_back(AddI(pick(16), pick(256))); break;
        case 10: w.push_back(pick(8) == 0 ? BRK : NOP); break;
        case 11: w.insert(w.end(), {StAbs(pick(4)), WORD(0xF400 + pick(6))}); break; // BCD unit
        case 12: // an undefined word, now and then
            if (pick(8) == 0) w.push_back(0x9004);
            break;
        case 13: // a refused store, now and then: segment 0x30 is beyond extended memory
            if (pick(8) == 0) w.insert(w.end(), {DsrI(0x30), StAbs(1), 0x0100});
            break;
        case 14: w.push_back(pick(2) ? WORD(0xF04E) : WORD(0xF00E)); break;           // push / pop R0
        case 15: w.insert(w.end(), {DsrI(1), WORD(0x9013 | (pick(4) << 9)), WORD(0x0800 + 2 * pick(16))}); break;
        default: w.push_back(NOP); break;
        }
    }
    w.resize((0x1FFC - 0x1000) / 2, NOP);
    w.insert(w.end(), {0xF000, 0x1000}); // far jump back to 0x1000
    const BYTE ret[] = {BYTE(NOP), BYTE(NOP >> 8), BYTE(RTI), BYTE(RTI >> 8)};
    p.Both([&](CCorvexcore& c) {
        c.m_SetPeriBCD(1);
        Words(c, 0x1000, w);
        for (UINT i = 0; i < 4; ++i) c.m_WriteCodeMemory(kSwiHandler + 0x10 * i, 4, const_cast<BYTE*>(ret));
        c.m_WriteCodeMemory(kBrkHandler, 4, const_cast<BYTE*>(ret));
        c.m_WriteReg(PC, 0x1000);
        c.m_WriteReg(SP, 0xA000);
    });
    Drive(p, 60000, true);
    // Most seeds meet standby or refusals; every one runs tens of thousands
    // of instructions.
    EXPECT_GT(p.m_single.m_nCount, 10000u);
}

// Code in extended memory (segment 1) that stores into its own next
// instructions through a DSR prefix, and a jump from the last word of
// segment 0 (whose second word wraps to address 0) into segment 1 and back:
// the batch must fetch what the stores wrote and follow the segment changes.
TEST_P(BatchEquivalence, SelfModifyingExtendedCodeAndSegmentEdges)
{
    Pair p(GetParam().seed);
    const UINT seg1 = (kSelfModSeg - 1) << 16;
    p.Both([&](CCorvexcore& c) {
        // Segment 1: patch the immediate of the MOV two words on, then run it.
        Words(c, 0x10000 + seg1 + kSelfModPc,
              {DsrI(kSelfModSeg), StAbs(2), WORD(kSelfModPc + 8), // ST R2, 1:[0x108] (low byte of the MOV)
               AddI(2, 1),                                        // 0x106
               MovI(3, 0),                                        // 0x108, patched
               0x8430,                                            // 0x10A ADD R4, R3
               AddI(5, 1),                                        // 0x10C
               0x7500 | 0x40,                                     // 0x10E CMP R5, #0x40
               0xC8F6,                                            // 0x110 BNE to 0x100
               0xE500 | 0, NOP,                                   // unreachable filler
               });
        Words(c, 0x10000 + seg1 + 0x112, {0xF000, 0xFFFA}); // JMP 0:0xFFFA after 0x40 passes
        // Segment 0's last words: NOP, NOP, then a far jump whose second word
        // is code word 0 (the reset SP 0xA000): to 1:0xA000.
        Words(c, 0xFFFA, {NOP, NOP, 0xF100});
        Words(c, 0x10000 + seg1 + 0xA000, {0xE500 | 1, MovI(5, 0), 0xF100, WORD(kSelfModPc)});
        c.m_WriteReg(CSR, kSelfModSeg);
        c.m_WriteReg(PC, kSelfModPc);
    });
    Drive(p, 30000, false);
    // The patched immediates were fetched: R3 took R2's earlier values.
    EXPECT_NE(p.m_single.m_reg.m_r[4], 0);
}

// Random programs over the edges of the batch's direct paths: far calls into
// code segment 1 and returns (the fetch window follows CSR), pushes and pops
// of the register file past R15 (PC read as a register, CSR written back),
// byte and word loads and stores, direct, through EA with post-increment and
// under a DSR prefix, at the ROM window's end, the watched bytes and the end
// of the data bank.
TEST_P(BatchEquivalence, SegmentsRegisterFileAndDataEdges)
{
    Pair p(GetParam().seed);
    constexpr WORD kEdges[] = {0x8FFE, 0x8FFF, 0x9000, 0x9001, 0xEFFE, 0xEFFF, 0xF000, 0xF00E, 0xFFFE, 0xFFFF};
    std::vector<WORD> w;
    auto pick = [&](unsigned n) { return unsigned(p.m_rng() % n); };
    auto edge = [&]() { return kEdges[pick(sizeof kEdges / sizeof kEdges[0])]; };
    while (w.size() < (0x1FFC - 0x1000) / 2 - 4) {
        switch (pick(8)) {
        case 0: w.insert(w.end(), {0xF101, 0x0200}); break; // CALL 1:0x0200
        case 1: w.insert(w.end(), {0xFE7E, 0xFE3E}); break; // PUSH QR14 ; POP QR14 (R14 .. LCSR)
        case 2: w.insert(w.end(), {0xFC6E, MovI(12, pick(256)), 0xFC2E}); break; // PUSH XR12 ; POP XR12
        case 3: { // LEA [edge] ; ST ER0, [EA+] | LD ER4, [EA+] | ST R0, [EA] | LD R5, [EA]
            const WORD access[] = {0x9053, 0x9452, 0x9031, 0x9530};
            w.insert(w.end(), {0xF00C, edge(), access[pick(4)]});
            break;
        }
        case 4: // LD ERn, [edge] | ST ERn, [edge] | LD Rn, [edge] | ST Rn, [edge]
            w.insert(w.end(), {WORD(0x9010 | pick(4) | (2 * pick(4) << 8)), edge()});
            break;
        case 5: // the same in data segment 1
            w.insert(w.end(), {DsrI(1), WORD(0x9010 | pick(4) | (2 * pick(4) << 8)), edge()});
            break;
        case 6: w.push_back(AddI(pick(8), pick(256))); break;
        default: w.push_back(NOP); break;
        }
    }
    w.resize((0x1FFC - 0x1000) / 2, NOP);
    w.insert(w.end(), {0xF000, 0x1000}); // far jump back to 0x1000
    p.Both([&](CCorvexcore& c) {
        Words(c, 0x1000, w);
        Words(c, 0x10200, {0xE881, 0x9811, 0x9200, 0xFE1F}); // 1:0x0200: ADD ER8, #1 ; ST R8, [0x9200] ; RT
        c.m_WriteReg(PC, 0x1000);
        c.m_WriteReg(SP, 0xA000);
    });
    Drive(p, 40000, false);
    EXPECT_GT(p.m_single.m_nCount, 20000u);
    EXPECT_NE(p.m_single.m_reg.m_r[8] | p.m_single.m_reg.m_r[9], 0) << "the routine in segment 1 ran";
}

// Random programs of DSR prefixes (immediate, register, kept) before every
// kind of instruction: loads and stores (data memory, the ROM window),
// register moves, taken and untaken branches, pushes and pops, a prefix under
// a prefix; calls into routines that return through POPL PC and through RT
// under a prefix. Once with the emulator's data memory and once with one that
// ends below 0xFFFF, which leaves the batch no plain data to reach directly.
TEST_P(BatchEquivalence, PrefixesJumpsAndStackInTheQuietRun)
{
    for (const UINT dataEnd : {0x18FFFFu, 0xFFEFu}) {
        SCOPED_TRACE(dataEnd);
        Pair p(GetParam().seed);
        Layout layout;
        layout.dataEnd = dataEnd;
        p.SetUp(1, true, layout);
        constexpr WORD kAddrs[] = {0x9100, 0x9101, 0x9102, 0x8FFF, 0x9200};
        constexpr WORD kSub = 0x1F00, kSub2 = 0x1F40;
        std::vector<WORD> w;
        auto pick = [&](unsigned n) { return unsigned(p.m_rng() % n); };
        auto addr = [&]() { return kAddrs[pick(sizeof kAddrs / sizeof kAddrs[0])]; };
        while (w.size() < (0x1E00 - 0x1000) / 2 - 6) {
            switch (pick(12)) {
            case 0: // LD Rn | ST Rn | LD ERn | ST ERn, [addr] under a prefix
                w.insert(w.end(), {DsrI(pick(3)), WORD(0x9010 | pick(4) | (2 * pick(4) << 8)), addr()});
                break;
            case 1: w.insert(w.end(), {DsrI(pick(3)), MovI(pick(4), pick(256))}); break;
            case 2: w.insert(w.end(), {DsrI(pick(3)), pick(2) ? Bal(0) : Brn(0)}); break;
            case 3: w.insert(w.end(), {DsrI(pick(3)), WORD(0xF05E), DsrI(1), WORD(0xF21E)}); break; // PUSH ER0 ; POP ER2
            case 4: w.insert(w.end(), {0xF00C, 0x9200, DsrI(1), DsrI(pick(2)), 0x9530}); break; // LD R5, [EA]
            case 5: w.insert(w.end(), {MovI(4, pick(3)), 0x904F, 0x9031}); break;           // DSR R4 ; ST R0, [EA]
            case 6: w.insert(w.end(), {0xF001, kSub}); break;                               // CALL 0:kSub
            case 7: w.insert(w.end(), {0xF001, kSub2}); break;                              // CALL 0:kSub2
            case 8: w.insert(w.end(), {0xFE9F, 0x9110, addr()}); break;                     // DSR ; LD R1, [addr]
            case 9: w.push_back(AddI(pick(8), pick(256))); break;
            case 10: w.insert(w.end(), {0xF00C, addr(), DsrI(pick(2)), 0x9053}); break;     // ST ER0, [EA+]
            default: w.push_back(NOP); break;
            }
        }
        w.resize((0x1E00 - 0x1000) / 2, NOP);
        w.insert(w.end(), {0xF000, 0x1000}); // far jump back to 0x1000
        p.Both([&](CCorvexcore& c) {
            Words(c, 0x1000, w);
            // PUSHL LR ; MOV R10, #1 ; DSR #1 ; ST R10, [0x9200] ; POPL PC
            Words(c, kSub, {0xF8CE, MovI(10, 1), DsrI(1), StAbs(10), 0x9200, 0xF28E});
            Words(c, kSub2, {DsrI(1), 0xFE1F}); // DSR #1 ; RT
            c.m_WriteReg(PC, 0x1000);
            c.m_WriteReg(SP, 0xA000);
        });
        Drive(p, 30000, false);
        EXPECT_GT(p.m_single.m_nCount, 20000u);
        EXPECT_EQ(p.m_single.m_reg.m_r[10], 1) << "the routine with POPL PC ran";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BatchEquivalence,
                         ::testing::Values(Case{1, 1}, Case{7, 2}, Case{1000, 3}, Case{7, 4}, Case{1000, 5}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "size" + std::to_string(info.param.size) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

// The ROM window and data memory's range are public and the host may change
// them between calls: the next instruction, one call or the first of a
// batch, must load, store and push by the new bounds (no view of plain data
// memory may outlive the call that worked it out).
TEST(Batch, HostChangedBoundsTakeEffectAtTheNextInstruction)
{
    constexpr UINT kByte = 0x9100;
    constexpr BYTE kCode = 0xC3, kData = 0x5A;
    struct BoundsCase {
        const char* name;
        void (*change)(CCorvexcore&);
        int rc;         // of the loads, the store and the push after the change
        BYTE loaded;    // R0 after LD R0, [kByte] and R4 after LD ER4, [kByte]
        BYTE stored;    // data byte at kByte after ST R1, [kByte]
        bool pushed;    // PUSH ER2 with SP = kByte + 2 wrote the data bytes
    };
    const BoundsCase cases[] = {
        {"window widened over the byte", [](CCorvexcore& c) { c.m_nRomWinEnd = 0x91FF; }, 0, kCode, kData, false},
        {"data range starts above it", [](CCorvexcore& c) { c.m_DMem.m_start = kByte + 0x100; }, -1, 0, kData, false},
        {"data range ends below it", [](CCorvexcore& c) { c.m_DMem.m_end = kByte - 1; }, -1, 0, kData, false},
        {"window of this byte alone", [](CCorvexcore& c) { c.m_nRomWinStart = c.m_nRomWinEnd = kByte; }, 0, kCode,
         kData, false},
        {"range left as it was", [](CCorvexcore&) {}, 0, kData, 0x11, true},
    };
    // One instruction at 0x1000, by one call or as a batch of one.
    auto run = [](CCorvexcore& c, bool batch, std::initializer_list<WORD> words) {
        Words(c, 0x1000, words);
        c.m_WriteReg(PC, 0x1000);
        if (!batch) return c.m_Execute();
        UINT done = 0;
        const int rc = c.m_ExecuteBatch(1, nullptr, &done);
        EXPECT_EQ(done, 1u);
        return rc;
    };
    for (const BoundsCase& k : cases) {
        for (bool batch : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (batch ? ", batch" : ", one call"));
            CCorvexcore c;
            SetUpCore(c);
            BYTE code = kCode;
            ASSERT_EQ(c.m_WriteCodeMemory(kByte, 1, &code), 0);
            c.m_DMem.data()[kByte] = kData;
            c.m_DMem.data()[kByte + 1] = 0;
            c.m_reg.m_r[1] = 0x11;
            // Before the change: plain data memory.
            ASSERT_EQ(run(c, batch, {0x9010, WORD(kByte)}), 0); // LD R0, [kByte]
            EXPECT_EQ(c.m_reg.m_r[0], kData);
            k.change(c);
            c.m_reg.m_r[0] = 0;
            EXPECT_EQ(run(c, batch, {0x9010, WORD(kByte)}), k.rc); // LD R0, [kByte]
            EXPECT_EQ(c.m_reg.m_r[0], k.loaded);
            c.m_reg.m_r[4] = 0;
            EXPECT_EQ(run(c, batch, {0x9412, WORD(kByte)}), k.rc); // LD ER4, [kByte]
            EXPECT_EQ(c.m_reg.m_r[4], k.loaded);
            EXPECT_EQ(run(c, batch, {0x9111, WORD(kByte)}), k.rc); // ST R1, [kByte]
            EXPECT_EQ(c.m_DMem.data()[kByte], k.stored);
            c.m_reg.m_r[2] = 0x22;
            c.m_reg.m_r[3] = 0x33;
            c.m_reg.m_sp = kByte + 2;
            EXPECT_EQ(run(c, batch, {0xF25E}), k.rc); // PUSH ER2
            EXPECT_EQ(c.m_DMem.data()[kByte] == 0x22 && c.m_DMem.data()[kByte + 1] == 0x33, k.pushed);
        }
    }
}

// The stop flag ends a batch after the instruction during which it is seen;
// zero instructions run nothing; no stop flag and no count are needed.
// A jump out of the fetch window to code that cannot be read: code segment 1
// ends at 0x7FFF and a jump within it goes to 0x9000. The batch leaves its
// direct run for the exact fetch, which is refused, and the core must stand
// as after single calls (PC at the target, written by the jump).
TEST(Batch, JumpOutOfTheWindowToARefusedFetch)
{
    for (const WORD jump : {WORD(0xF100), WORD(0xF101)}) { // JMP 1:0x9000, CALL 1:0x9000
        SCOPED_TRACE(jump);
        Lockstep p;
        Layout layout;
        layout.codeEnd = 0x17FFF; // extended memory ends there too
        layout.dataEnd = 0xFFFF;
        p.SetUp(1, true, layout);
        p.All([&](CCorvexcore& c) {
            Words(c, 0x11000, {AddI(0, 1), jump, 0x9000});
            c.m_WriteReg(CSR, 1);
            c.m_WriteReg(PC, 0x1000);
        });
        ASSERT_TRUE(p.Batch(1000, false)) << p.m_failure;
        EXPECT_EQ(p.m_lastRc, -1);
        EXPECT_EQ(p.m_batch.m_reg.m_pc, 0x9000);
        EXPECT_TRUE(p.Same(true)) << p.m_failure;
    }
}

TEST(Batch, StopFlagCountAndOptionalArguments)
{
    CCorvexcore c;
    SetUpCore(c);
    c.m_WriteReg(PC, 0x1000);
    std::atomic<uint32_t> stop{1};
    UINT done = 99;
    EXPECT_EQ(c.m_ExecuteBatch(0, &stop, &done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(c.m_nCount, 0u);
    EXPECT_EQ(c.m_ExecuteBatch(50, &stop, &done), 0);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(c.m_nCount, 1u);
    EXPECT_EQ(c.m_ExecuteBatch(50), 0);
    EXPECT_EQ(c.m_nCount, 51u);
    EXPECT_EQ(c.m_reg.m_pc, 0x1000 + 2 * 51);
}

// With the trace on the batch takes the one-call-per-instruction path: the
// trace file holds one line per instruction either way.
TEST(Batch, TraceLinesAsWithSingleCalls)
{
    auto traceOf = [](bool batch) {
        CCorvexcore c;
        SetUpCore(c);
        c.m_WriteReg(PC, 0x1000);
        const std::string path = ::testing::TempDir() + (batch ? "batch_trace_b.txt" : "batch_trace_s.txt");
        EXPECT_EQ(c.m_LogStart2(path.c_str()), 0);
        if (batch) {
            UINT done = 0;
            c.m_ExecuteBatch(20, nullptr, &done);
            EXPECT_EQ(done, 20u);
        } else {
            for (int i = 0; i < 20; ++i) c.m_Execute();
        }
        c.m_LogStop();
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::string text;
        if (f) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
        }
        std::remove(path.c_str());
        return text;
    };
    const std::string single = traceOf(false);
    EXPECT_GT(single.size(), 20u * 10);
    EXPECT_EQ(traceOf(true), single);
}

} // namespace
} // namespace int_test
