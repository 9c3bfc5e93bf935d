// The end-of-instruction steps (interrupt acceptance, STOP acceptor, standby
// request) are skipped while nothing they read has changed. These tests check
// what marks them due, and that a core running them only when due behaves
// exactly like one running them after every instruction, over mixed programs
// with interrupts, standby modes, DSR prefixes and host writes.
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "CoreInternal.h"
#include "IntFixture.h"

namespace int_test {
namespace {

// ---------------------------------------------------------------------------
// What makes the steps due

class Due : public IntCore {
protected:
    // Places the words at 0x1102 behind a NOP at 0x1100 and runs the NOP, so
    // that the host writes of the set-up have been looked at.
    void Program(const std::vector<WORD>& words)
    {
        std::vector<WORD> code = {NOP};
        code.insert(code.end(), words.begin(), words.end());
        std::vector<BYTE> bytes;
        for (WORD x : code) {
            bytes.push_back(BYTE(x));
            bytes.push_back(BYTE(x >> 8));
        }
        ASSERT_EQ(core.m_WriteCodeMemory(0x1100, UINT(bytes.size()), bytes.data()), 0);
        Set(PC, 0x1100);
        Step();
        ASSERT_EQ(CoreEngine::In(core).endStepsDue, 0);
    }
};

TEST_F(Due, QuietInstructionsLeaveThemOff)
{
    Set(0, 0xFF);
    Program({NOP, StAbs(0), 0xF800, StAbs(0), kIE, EI, DsrI(1), StAbs(0), kIRQ, MovI(1, 2), StAbs(1), 0xF015});
    const char* what[] = {"NOP", "display memory", "enable register", "EI", "DSR prefix",
                          "prefixed store (extended memory)", "MOV", "byte next to the request register"};
    for (const char* w : what) {
        Step();
        EXPECT_EQ(CoreEngine::In(core).endStepsDue, 0) << w;
    }
    EXPECT_EQ(Peek(0x1F014), 0xFF);
    EXPECT_EQ(Peek(0xF014), 0x00);
}

struct Write {
    const char* name;
    std::vector<WORD> code;
    std::vector<std::pair<int, UINT>> regs;
};

class DueAfterWrite : public Due, public ::testing::WithParamInterface<Write> {};

// An instruction's write to a watched byte makes the steps run at its own
// end. Each write leaves something for them to act on (a pending request that
// cannot be taken, or a standby bit), so they stay due only if they ran.
TEST_P(DueAfterWrite, RunsTheStepsAtTheEndOfTheWritingInstruction)
{
    const Write& w = GetParam();
    for (const auto& [reg, value] : w.regs) Set(reg, value);
    Program(w.code);
    Step();
    EXPECT_EQ(CoreEngine::In(core).endStepsDue, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, DueAfterWrite,
    ::testing::Values(Write{"byte_store_to_the_request_register", {StAbs(0), kIRQ}, {{0, 0x02}}},
                      Write{"word_store_covering_the_standby_byte", {0x9013, kStopAcceptor}, {{0, 0}, {1, 0x01}}},
                      Write{"bit_set_in_the_request_register", {SbMem(1), kIRQ}, {}},
                      Write{"push_onto_the_request_register", {0xF04E}, {{SP, kIRQ + 2}, {0, 0x04}}},
                      Write{"word_push_onto_the_standby_byte", {0xF05E}, {{SP, kStandby + 1}, {0, 0x10}, {1, 0x01}}},
                      Write{"store_through_EA", {0x9031}, {{EA, kIRQ}, {0, 0x02}}},
                      Write{"increment_at_EA", {0xFE2F}, {{EA, kStandby}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Due, HostCallsMakeThemDue)
{
    Program({});
    auto check = [&](const char* what, auto&& call) {
        Step();
        ASSERT_EQ(CoreEngine::In(core).endStepsDue, 0) << what;
        call();
        EXPECT_EQ(CoreEngine::In(core).endStepsDue, 1) << what;
    };
    BYTE zero = 0;
    check("data write", [&] { core.m_WriteDataMemory(0x9000, 1, &zero); });
    check("bit write", [&] { core.m_WriteBitDataMemory(0x9000, 0, 0); });
    check("code write", [&] { core.m_WriteCodeMemory(0x9000, 1, &zero); });
    check("register write", [&] { core.m_WriteReg(PSW, 0); });
    check("reset", [&] { core.m_SimReset(); });
    check("table", [&] {
        auto rows = EmulatorSources();
        core.m_SetInterruptTable(BYTE(rows.size()), rows.data());
    });
    check("data size", [&] { core.m_SetDataMemorySize(0, 0x18FFFF); });
    check("code size", [&] { core.m_SetCodeMemorySize(0, 0x7FFFF); });
    check("DSR prefix", [&] { core.m_SetDsrPrefix(0); });
}

// The host's own writes to the data bank (WriteDMemory, WriteWordDMemory)
// are seen at the end of the next instruction, as an instruction's store to
// the same byte would be: a request is accepted, a standby bit enters HALT.
TEST_F(Due, HostBankWritesAreSeenAtTheNextInstructionsEnd)
{
    struct Case {
        const char* what;
        int (*write)(CCorvexcore&);
        bool accepted; // else HALT
    };
    const Case cases[] = {
        {"request byte", [](CCorvexcore& c) { return c.WriteDMemory(kIRQ, 1 << kXi0); }, true},
        {"request word", [](CCorvexcore& c) { return c.WriteWordDMemory(kIRQ - 1, WORD((1 << kXi0) << 8)); }, true},
        {"standby byte", [](CCorvexcore& c) { return c.WriteDMemory(kStandby, 0x01); }, false},
        {"standby word", [](CCorvexcore& c) { return c.WriteWordDMemory(kStandby - 1, 0x0100); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpCore(core);
        Poke(kStandby, 0); // what the previous case left
        Poke(kIRQ, 0);
        Set(PSW, MIE);
        Enable(kXi0);
        Program({NOP, NOP});
        ASSERT_EQ(c.write(core), 0);
        Step();
        if (c.accepted) {
            EXPECT_EQ(Get(PC), kXi0Handler);
            EXPECT_FALSE(Requested(kXi0));
        } else {
            EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);
        }
    }
}

TEST_F(Due, PendingRequestKeepsThemRunning)
{
    Program({});
    Request(kXi0); // disabled: stays pending
    for (int i = 0; i < 3; ++i) {
        Step();
        EXPECT_EQ(CoreEngine::In(core).endStepsDue, 1);
    }
    Request(kXi0, 0);
    Step();
    EXPECT_EQ(CoreEngine::In(core).endStepsDue, 0);
}

TEST_F(Due, BcdStoresAreWatchedWhenARequestRegisterLiesInTheUnitsArea)
{
    // A source whose request bit lies in the BCD unit's digit count: a
    // command store makes the unit write the count, which raises it.
    auto rows = EmulatorSources();
    rows.push_back(Source(0x0E, 0, 0, 0xF414, 3, "BCDINT"));
    ASSERT_EQ(core.m_SetInterruptTable(BYTE(rows.size()), rows.data()), 0);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF400 - 0xF000], 1);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF405 - 0xF000], 1);
    Set(0, 0x00); // command 0: only the digit counts
    Program({StAbs(0), 0xF400});
    Step();
    EXPECT_EQ(Peek(0xF414), 24 & ~8) << "24 zero digits, the request bit cleared by the acceptance";
    EXPECT_EQ(Get(PSW) & 3, 2u) << "the non-maskable source was taken at the end of the store";
    EXPECT_EQ(Get(ELR2), 0x1106u);

    ASSERT_EQ(core.m_SetInterruptTable(3, rows.data()), 0);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF400 - 0xF000], 0) << "not watched without such a source";
    EXPECT_EQ(CoreEngine::In(core).watch[0xF010 - 0xF000], 0);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF014 - 0xF000], 1);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF008 - 0xF000], 1);
    EXPECT_EQ(CoreEngine::In(core).watch[0xF009 - 0xF000], 1);
}

// ---------------------------------------------------------------------------
// Same results with and without the skipping

// Two cores, one running the full steps after every instruction, driven in
// lock step by the same program and the same host actions.
class Lockstep {
public:
    // Without a table until the first host action that sets one.
    Lockstep(uint32_t seed, bool withTable) : m_rng(seed)
    {
        SetUpCore(m_fast, 1, withTable);
        SetUpCore(m_full, 1, withTable);
        SetFullEndSteps(m_full, 1);
        WriteProgram();
        Both([](CCorvexcore& c) {
            c.m_WriteReg(PC, 0x1000);
            c.m_WriteReg(SP, 0xA000);
        });
    }

    // Runs n passes of the run thread's loop: an instruction when the core
    // executes, the wake-up check when it stands by, now and then a host
    // action. Returns false at the first difference.
    bool Run(int n)
    {
        for (int i = 0; i < n; ++i) {
            if (Chance(40)) HostAction();
            if (m_fast.m_bySimRun == SIMRUN_HALT || m_fast.m_bySimRun == SIMRUN_STOP) {
                Both([](CCorvexcore& c) { c.m_CheckInterrupt(); });
                ++m_standbyPasses;
            } else {
                if (!CoreEngine::In(m_fast).endStepsDue) ++m_skipped;
                const int a = m_fast.m_Execute();
                const int b = m_full.m_Execute();
                if (a != b) return Fail("result", a, b);
                const UINT pc = m_fast.m_reg.m_pc;
                if (pc == kWdtHandler || pc == kXi0Handler || pc == kXi1Handler) ++m_accepted;
            }
            if (!Same()) return false;
        }
        if (std::memcmp(m_fast.m_DMem.data(), m_full.m_DMem.data(), m_fast.m_DMem.size()) != 0)
            return Fail("data bank", 0, 0);
        if (std::memcmp(m_fast.m_GMem.data(), m_full.m_GMem.data(), m_fast.m_GMem.size()) != 0)
            return Fail("extended memory", 0, 0);
        return true;
    }

    std::string m_failure;
    int m_skipped = 0, m_accepted = 0, m_standbyPasses = 0;

private:
    template <typename F>
    void Both(F&& f)
    {
        f(m_fast);
        f(m_full);
    }

    bool Chance(unsigned oneIn) { return m_rng() % oneIn == 0; }
    unsigned Pick(unsigned n) { return m_rng() % n; }

    bool Fail(const char* what, long a, long b)
    {
        m_failure = std::string(what) + ": " + std::to_string(a) + " vs " + std::to_string(b) +
                    " at count " + std::to_string(m_fast.m_nCount);
        return false;
    }

    bool Same()
    {
        for (int r = 0; r < 32; ++r)
            if (m_fast.m_reg.GetReg(BYTE(r)) != m_full.m_reg.GetReg(BYTE(r)))
                return Fail(("register " + std::to_string(r)).c_str(), m_fast.m_reg.GetReg(BYTE(r)),
                            m_full.m_reg.GetReg(BYTE(r)));
        if (m_fast.m_bySimRun != m_full.m_bySimRun) return Fail("run state", m_fast.m_bySimRun, m_full.m_bySimRun);
        if (m_fast.m_byStopAcceptor != m_full.m_byStopAcceptor)
            return Fail("STOP acceptor", m_fast.m_byStopAcceptor, m_full.m_byStopAcceptor);
        if (m_fast.m_byDsrPrefix != m_full.m_byDsrPrefix)
            return Fail("DSR prefix", m_fast.m_byDsrPrefix, m_full.m_byDsrPrefix);
        if (m_fast.m_byDSR != m_full.m_byDSR) return Fail("DSR", m_fast.m_byDSR, m_full.m_byDSR);
        if (m_fast.m_nCount != m_full.m_nCount) return Fail("count", m_fast.m_nCount, m_full.m_nCount);
        for (UINT a = 0xF000; a <= 0xF4FF; ++a)
            if (m_fast.m_DMem.data()[a] != m_full.m_DMem.data()[a])
                return Fail(("byte " + std::to_string(a)).c_str(), m_fast.m_DMem.data()[a], m_full.m_DMem.data()[a]);
        return true;
    }

    UINT WatchedAddress()
    {
        static constexpr UINT kAddrs[] = {kIRQ, kIRQ, kIE, kStopAcceptor, kStandby, 0xF800, 0x9100, 0xF400};
        return kAddrs[Pick(sizeof kAddrs / sizeof kAddrs[0])];
    }

    // A random mix of instructions that touch what the steps read, with the
    // ordinary ones around them, between 0x1000 and 0x1FFB; a far jump back
    // to 0x1000 at the end. Every handler is a NOP and RTI.
    void WriteProgram()
    {
        std::vector<WORD> w;
        while (w.size() < (0x1FFC - 0x1000) / 2 - 1) {
            switch (Pick(16)) {
            case 0: w.push_back(MovI(Pick(4), Pick(4) == 0 ? 0 : m_rng())); break;
            case 1: w.push_back(MovI(0, Pick(2) ? 0x50 : 0xA0)); w.push_back(StAbs(0)); w.push_back(kStopAcceptor); break;
            case 2: w.push_back(MovI(0, Pick(4))); w.push_back(StAbs(0)); w.push_back(kStandby); break;
            case 3: w.push_back(StAbs(Pick(4))); w.push_back(WORD(WatchedAddress())); break;
            case 4: w.push_back(SbMem(Pick(3))); w.push_back(WORD(Pick(2) ? kIRQ : kIE)); break;
            case 5: w.push_back(RbMem(Pick(3))); w.push_back(WORD(Pick(3) ? kIRQ : kIE)); break;
            case 6: w.push_back(Pick(2) ? EI : DI); break;
            case 7: w.push_back(PswI((Pick(256) & ~0x03u) | Pick(3))); break;
            case 8: w.push_back(DsrI(Pick(2))); break;
            case 9: w.push_back(Swi(Pick(4))); break;
            case 10: w.push_back(Bal(int(Pick(6)))); break;
            case 11: w.push_back(AddI(Pick(16), m_rng())); break;
            case 12: w.push_back(Pick(8) == 0 ? BRK : NOP); break;
            case 13: w.push_back(0x9013 | (Pick(2) << 9)); w.push_back(WORD(WatchedAddress())); break; // word store
            case 14: w.push_back(Pick(2) ? WORD(0xF04E) : WORD(0xF00E)); break; // push / pop R0
            default: w.push_back(NOP); break;
            }
        }
        w.resize((0x1FFC - 0x1000) / 2, NOP);
        w.push_back(0xF000); // far jump to segment 0 ...
        w.push_back(0x1000); // ... address 0x1000
        std::vector<BYTE> bytes;
        for (WORD x : w) {
            bytes.push_back(BYTE(x));
            bytes.push_back(BYTE(x >> 8));
        }
        Both([&](CCorvexcore& c) { c.m_WriteCodeMemory(0x1000, UINT(bytes.size()), bytes.data()); });
        // Software interrupt and break handlers.
        BYTE ret[] = {BYTE(NOP), BYTE(NOP >> 8), BYTE(RTI), BYTE(RTI >> 8)};
        for (UINT i = 0; i < 4; ++i)
            Both([&](CCorvexcore& c) { c.m_WriteCodeMemory(kSwiHandler + 0x10 * i, 4, ret); });
        Both([&](CCorvexcore& c) { c.m_WriteCodeMemory(kBrkHandler, 4, ret); });
    }

    void HostAction()
    {
        const BYTE bit = BYTE(Pick(3));
        switch (Pick(11)) {
        case 0: case 1: case 2:
            Both([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIRQ, bit, 1); });
            break;
        case 3:
            Both([&](CCorvexcore& c) { c.m_WriteBitDataMemory(kIRQ, bit, 0); });
            break;
        case 4:
            Both([&, on = BYTE(Pick(2))](CCorvexcore& c) { c.m_WriteBitDataMemory(kIE, bit, on); });
            break;
        case 5: {
            BYTE v = BYTE(Pick(4));
            Both([&](CCorvexcore& c) { c.m_WriteDataMemory(kStandby, 1, &v); });
            break;
        }
        case 6: {
            const UINT psw = Pick(256);
            Both([&](CCorvexcore& c) { c.m_WriteReg(PSW, psw); });
            break;
        }
        case 7: {
            // The table in another order, shortened or empty.
            auto rows = EmulatorSources();
            if (Pick(2)) std::swap(rows[0], rows[2]);
            const BYTE n = BYTE(Pick(4));
            Both([&](CCorvexcore& c) { c.m_SetInterruptTable(n, rows.data()); });
            break;
        }
        case 8:
            if (Chance(20)) {
                Both([](CCorvexcore& c) {
                    c.m_SimReset();
                    c.m_WriteReg(PC, 0x1000);
                });
            }
            break;
        case 9: {
            // The bank's own write routines, as a host may call them.
            const BYTE v = BYTE(1u << bit);
            const UINT a = Pick(2) ? kIRQ : kStandby;
            if (Pick(2)) Both([&](CCorvexcore& c) { c.WriteDMemory(a, a == kIRQ ? v : BYTE(v & 3)); });
            else Both([&](CCorvexcore& c) { c.WriteWordDMemory(a - 1, WORD((a == kIRQ ? v : v & 3) << 8)); });
            break;
        }
        default:
            Both([](CCorvexcore& c) { c.m_SetDataMemorySize(0, 0x18FFFF); });
            break;
        }
    }

    std::mt19937 m_rng;
    CCorvexcore m_fast, m_full;
};

class SameResults : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SameResults, WithAndWithoutSkipping)
{
    auto run = std::make_unique<Lockstep>(GetParam(), GetParam() % 3 != 0);
    ASSERT_TRUE(run->Run(60000)) << run->m_failure;
    // The comparison means something only when the skipping happened and the
    // program did take interrupts and stand by.
    EXPECT_GT(run->m_skipped, 1000);
    EXPECT_GT(run->m_accepted, 100);
    EXPECT_GT(run->m_standbyPasses, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SameResults, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

} // namespace
} // namespace int_test
