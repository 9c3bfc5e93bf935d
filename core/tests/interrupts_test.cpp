// Interrupt acceptance, HALT and STOP, the wake-up check, software interrupt,
// break and reset, driven by small programs and host writes; the interrupt
// table's checks.
#include <iostream>
#include <memory>
#include <string>

#include "IntFixture.h"

namespace int_test {
namespace {

// ---------------------------------------------------------------------------
// Acceptance

TEST_F(IntCore, EarlierSourceFirstLaterOneAfterTheReturn)
{
    Set(PSW, MIE);
    Enable(kXi0);
    Enable(kXi1);
    Request(kXi1);
    Request(kXi0);

    Step(); // the NOP at 0x1000, then XI0INT (earlier in the table)
    EXPECT_EQ(Get(PC), kXi0Handler);
    // ELR1 holds 0x1002, the address after the two-byte NOP at 0x1000. EPSW1 keeps the PSW from
    // before entry, so an RTI can restore MIE.
    EXPECT_EQ(Get(ELR1), 0x1002u);
    EXPECT_EQ(Get(EPSW1), MIE);
    // Entry clears MIE and sets level 1. With MIE as the only bit set beforehand, PSW reads
    // exactly 1.
    EXPECT_EQ(Get(PSW), 1u) << "level 1, MIE cleared";
    EXPECT_FALSE(Requested(kXi0));
    // Only the accepted source's request bit is cleared, so XI1INT stays pending behind it.
    EXPECT_TRUE(Requested(kXi1));

    Step(); // NOP of the handler: MIE is 0, XI1INT waits
    EXPECT_EQ(Get(PC), kXi0Handler + 2);

    Step(); // RTI restores MIE and level 0; XI1INT is taken at its end
    EXPECT_EQ(Get(PC), kXi1Handler);
    EXPECT_EQ(Get(ELR1), 0x1002u) << "returns where RTI went";
    // EPSW1 is MIE again because RTI had already restored MIE and level 0 before the second entry
    // saved the PSW.
    EXPECT_EQ(Get(EPSW1), MIE);
    EXPECT_FALSE(Requested(kXi1));

    // The two steps run XI1INT's handler NOP and RTI, which brings PC back to 0x1002 with MIE and
    // level 0.
    Step(2);
    EXPECT_EQ(Get(PC), 0x1002u);
    EXPECT_EQ(Get(PSW), MIE);
}

TEST_F(IntCore, DisabledEarlierSourceIsPassedOver)
{
    Set(PSW, MIE);
    Enable(kXi1);
    // The disabled source sits earlier in the table, yet the scan skips it rather than letting it
    // block the enabled one.
    Request(kXi0); // disabled
    Request(kXi1);
    Step();
    EXPECT_EQ(Get(PC), kXi1Handler);
    // The bit of a passed-over source is left set. Enabling it later would make it eligible again.
    EXPECT_TRUE(Requested(kXi0));
    EXPECT_FALSE(Requested(kXi1));
}

TEST_F(IntCore, LargeModelSavesAndClearsTheCodeSegment)
{
    // CSR is nonzero before entry, so the test can see it both saved and cleared.
    Set(CSR, 2); // NOPs in extended memory too
    Set(PSW, MIE);
    Enable(kXi0);
    Request(kXi0);
    Step();
    EXPECT_EQ(Get(PC), kXi0Handler);
    // Entry zeroes CSR so the handler runs in segment 0, and ECSR1 keeps the old segment for RTI.
    EXPECT_EQ(Get(CSR), 0u);
    EXPECT_EQ(Get(ECSR1), 2u);
    Step(2); // NOP, RTI
    // RTI puts CSR back from ECSR1, so execution resumes at 0x1002 in segment 2.
    EXPECT_EQ(Get(CSR), 2u);
    EXPECT_EQ(Get(PC), 0x1002u);
}

TEST(IntSmallModel, CodeSegmentStaysInTheSmallModel)
{
    CCorvexcore core;
    // This core is built by SetUpCore with a second argument of 0, unlike the fixture's core. In
    // this configuration, acceptance leaves CSR alone and ECSR1 is not written.
    SetUpCore(core, 0);
    core.m_WriteReg(CSR, 3);
    core.m_WriteReg(PSW, MIE);
    core.m_WriteBitDataMemory(kIE, kXi0, 1);
    core.m_WriteBitDataMemory(kIRQ, kXi0, 1);
    // One m_Execute runs the instruction at PC and then accepts the pending source, returning 0.
    ASSERT_EQ(core.m_Execute(), 0);
    UINT pc = 0, csr = 0, ecsr = 0;
    core.m_ReadReg(PC, &pc);
    core.m_ReadReg(CSR, &csr);
    core.m_ReadReg(ECSR1, &ecsr);
    EXPECT_EQ(pc, kXi0Handler);
    EXPECT_EQ(csr, 3u);
    EXPECT_EQ(ecsr, 0u);
}

// The non-maskable source is taken at any level and whatever MIE is; it
// enters level 2 and leaves MIE alone.
class NonMaskable : public IntCore, public ::testing::WithParamInterface<UINT> {};

TEST_P(NonMaskable, TakenAtEveryLevel)
{
    const UINT psw = GetParam();
    Set(CSR, 2);
    Set(PSW, psw);
    // No Enable call is made. The non-maskable source is taken without one.
    Request(kWdt);
    Step();
    EXPECT_EQ(Get(PC), kWdtHandler);
    EXPECT_EQ(Get(ELR2), 0x1002u);
    EXPECT_EQ(Get(ECSR2), 2u);
    EXPECT_EQ(Get(CSR), 0u);
    EXPECT_EQ(Get(EPSW2), psw);
    // The expected PSW keeps every bit except the low two, which become 2. For example, MIE|1
    // becomes MIE|2 and 0x00 becomes 0x02.
    EXPECT_EQ(Get(PSW), (psw & ~3u) | 2u);
    EXPECT_FALSE(Requested(kWdt));
}

// The values cover level 2 with and without MIE, so the source is shown to need neither a low
// level nor MIE.
INSTANTIATE_TEST_SUITE_P(Levels, NonMaskable, ::testing::Values(0x00u, 0x01u, 0x02u, MIE | 0x01u, MIE | 0x02u));

// A maskable source needs its enable bit, MIE and a level below 2.
struct Blocked {
    // The name is used only to build the gtest parameter name.
    const char* name;
    UINT psw;
    // When false, the source is requested but never enabled.
    bool enabled;
};

class MaskableBlocked : public IntCore, public ::testing::WithParamInterface<Blocked> {};

TEST_P(MaskableBlocked, StaysPending)
{
    const Blocked& b = GetParam();
    Set(PSW, b.psw);
    if (b.enabled) Enable(kXi0);
    Request(kXi0);
    Step();
    // PC only moves past the NOP to 0x1002 and PSW is unchanged, so no entry state was written.
    EXPECT_EQ(Get(PC), 0x1002u);
    EXPECT_EQ(Get(PSW), b.psw);
    EXPECT_TRUE(Requested(kXi0));
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskableBlocked,
                         ::testing::Values(Blocked{"level 2", MIE | 2, true}, Blocked{"level 3", MIE | 3, true},
                                           Blocked{"MIE clear", 0, true}, Blocked{"enable bit clear", MIE, false}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so the spaces in the case names become underscores.
                             for (char& ch : n) ch = ch == ' ' ? '_' : ch;
                             return n;
                         });

TEST_F(IntCore, MaskableTakenAtLevelOne)
{
    // Level 1 is still below 2, so with MIE and the enable bit the source is accepted.
    Set(PSW, MIE | 1);
    Enable(kXi0);
    Request(kXi0);
    Step();
    EXPECT_EQ(Get(PC), kXi0Handler);
    EXPECT_EQ(Get(EPSW1), MIE | 1);
    EXPECT_EQ(Get(PSW), 1u);
}

// The return address is where the interrupted code goes next.
struct Return {
    const char* name;
    // Instruction words are written at 0x1000 in place of the fixture's code.
    std::vector<WORD> code;
    // This is the ELR1 value expected after the one instruction runs.
    UINT want;
};

class ReturnAddress : public IntCore, public ::testing::WithParamInterface<Return> {};

TEST_P(ReturnAddress, IsTheNextAddressOfTheInterruptedCode)
{
    const Return& r = GetParam();
    std::vector<BYTE> bytes;
    // Each word is stored low byte first, matching the little-endian word layout the memory tests
    // check.
    for (WORD w : r.code) {
        bytes.push_back(BYTE(w));
        bytes.push_back(BYTE(w >> 8));
    }
    ASSERT_EQ(core.m_WriteCodeMemory(0x1000, UINT(bytes.size()), bytes.data()), 0);
    Set(PSW, MIE);
    Enable(kXi0);
    Request(kXi0);
    Step();
    EXPECT_EQ(Get(PC), kXi0Handler);
    EXPECT_EQ(Get(ELR1), r.want);
}

// A taken branch leaves its target as the return address, while one not taken leaves the next
// word. The two-word store returns past both words (0x1004). A branch to itself gives 0x1000, the
// address of the instruction just run.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReturnAddress,
    ::testing::Values(Return{"taken_branch", {Bal(5)}, 0x100Cu}, Return{"branch_not_taken", {Brn(5)}, 0x1002u},
                      Return{"two_word_instruction", {StAbs(0), 0x9100}, 0x1004u},
                      Return{"backward_branch_to_itself", {Bal(-1)}, 0x1000u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntCore, NoAcceptanceRightAfterADsrPrefix)
{
    Code(0x1000, {DsrI(1), NOP, NOP});
    Set(PSW, MIE);
    Enable(kXi0);
    Request(kXi0);
    Step(); // the prefix: nothing is accepted
    EXPECT_EQ(Get(PC), 0x1002u);
    EXPECT_TRUE(Requested(kXi0));
    Step(); // the prefixed instruction: accepted at its end
    EXPECT_EQ(Get(PC), kXi0Handler);
    // ELR1 is 0x1004, the address after the prefixed NOP, so the prefix and its instruction resume
    // as one unit.
    EXPECT_EQ(Get(ELR1), 0x1004u);
}

TEST_F(IntCore, NonMaskableAlsoWaitsForThePrefixedInstruction)
{
    Code(0x1000, {DsrI(0), DsrI(0), NOP});
    Request(kWdt);
    // Neither prefix allows acceptance, even for the non-maskable source.
    Step(2); // a prefix after a prefix
    EXPECT_EQ(Get(PC), 0x1004u);
    Step();
    EXPECT_EQ(Get(PC), kWdtHandler);
    // ELR2 is 0x1006, after the NOP that the second prefix applies to.
    EXPECT_EQ(Get(ELR2), 0x1006u);
}

TEST_F(IntCore, RequestRaisedByAnInstructionIsTakenAtItsEnd)
{
    // This two-word instruction sets kXi0's request bit, which lies in the kIRQ byte.
    Code(0x1000, {SbMem(kXi0), kIRQ, NOP});
    Set(PSW, MIE);
    Enable(kXi0);
    Step();
    EXPECT_EQ(Get(PC), kXi0Handler);
    // The request written by the instruction is seen by the check at its end, so the handler is
    // entered after a single step with ELR1 at 0x1004.
    EXPECT_EQ(Get(ELR1), 0x1004u);
}

TEST_F(IntCore, EnablingInterruptsTakesAPendingRequest)
{
    Code(0x1000, {NOP, EI, NOP});
    // MIE is never set here, so the first NOP leaves the request pending.
    Enable(kXi0);
    Request(kXi0);
    Step();
    EXPECT_EQ(Get(PC), 0x1002u);
    Step(); // EI: MIE counts for the acceptance at the end of this instruction
    EXPECT_EQ(Get(PC), kXi0Handler);
    EXPECT_EQ(Get(ELR1), 0x1004u);
}

// ---------------------------------------------------------------------------
// HALT, STOP and the wake-up check

// Stores each value to the STOP acceptor byte, then sets bit 1 of the
// standby byte.
struct StopSequence {
    const char* name;
    // These are the byte values stored in order to the acceptor before the standby store.
    std::vector<BYTE> acceptorWrites;
    // Whether the sequence should leave the core in STOP.
    bool stops;
};

class StopArming : public IntCore, public ::testing::WithParamInterface<StopSequence> {};

TEST_P(StopArming, EntersStopOnlyAfterTheSequence)
{
    const StopSequence& s = GetParam();
    // This is the next free code address. put writes the words there and advances by two bytes per
    // word.
    UINT at = 0x1000;
    auto put = [&](std::initializer_list<WORD> words) {
        Code(at, words);
        at += UINT(2 * words.size());
    };
    for (BYTE v : s.acceptorWrites) {
        put({MovI(0, v)});
        put({StAbs(0), kStopAcceptor});
    }
    put({MovI(0, 2)});
    put({StAbs(0), kStandby});
    // Each acceptor value takes two instructions (MovI and StAbs), plus two for the standby store.
    // The armed case {0x50, 0xA0} therefore takes 6 steps.
    const int steps = int(2 * s.acceptorWrites.size() + 2);
    // All instructions except the final standby store run, and the core must still be executing.
    Step(steps - 1);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    Step();
    EXPECT_EQ(Get(PC), at) << "PC already addresses the next instruction";
    // After the standby store, both the acceptor count and the acceptor byte read 0, whether STOP
    // was entered or refused.
    EXPECT_EQ(core.m_byStopAcceptor, 0);
    EXPECT_EQ(Peek(kStopAcceptor), 0);
    if (s.stops) {
        EXPECT_EQ(core.m_bySimRun, SIMRUN_STOP);
        EXPECT_EQ(Peek(kStandby), 2) << "the request stays set while the core stands by";
    } else {
        EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
        EXPECT_EQ(Peek(kStandby), 0) << "a refused STOP request is cleared";
    }
}

// Only "armed" and "all_four_bits_twice" are expected to stop. A foreign write between the two
// values, a reversed order, a repeated first value or no writes at all leave the core executing.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StopArming,
    ::testing::Values(StopSequence{"armed", {0x50, 0xA0}, true},
                      StopSequence{"interrupted_by_another_write", {0x50, 0x01, 0xA0}, false},
                      StopSequence{"second_step_first", {0xA0, 0x50}, false},
                      StopSequence{"first_step_twice", {0x50, 0x50, 0xA0}, false},
                      StopSequence{"all_four_bits_twice", {0xF0, 0xF0}, true},
                      StopSequence{"not_armed", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntCore, StopAcceptorCountsTheInstructionsThatFindItSet)
{
    // A zero byte changes nothing between the two steps of the sequence.
    Code(0x1000, {MovI(0, 0x50), StAbs(0), kStopAcceptor, NOP, NOP, MovI(0, 0xA0), StAbs(0), kStopAcceptor});
    Step(2);
    // Storing 0x50 sets the count to 1.
    EXPECT_EQ(core.m_byStopAcceptor, 1);
    Step(2);
    // The two NOPs leave the count at 1.
    EXPECT_EQ(core.m_byStopAcceptor, 1);
    Step(2);
    // The 0xA0 store raises the count to 2.
    EXPECT_EQ(core.m_byStopAcceptor, 2);
}

TEST_F(IntCore, HaltKeepsTheStopAcceptorAndStopRequestWinsOverHalt)
{
    Code(0x1000, {MovI(0, 0x50), StAbs(0), kStopAcceptor, MovI(0, 1), StAbs(0), kStandby});
    // Four steps run both stores. Writing 1 to the standby byte enters HALT, and the acceptor
    // count of 1 survives it.
    Step(4);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);
    EXPECT_EQ(core.m_byStopAcceptor, 1);

    // Both bits with an unarmed acceptor: the STOP bit is cleared, HALT is not
    // looked at in this instruction.
    CCorvexcore c2;
    SetUpCore(c2);
    BYTE words[] = {0x03, 0x00, 0x11, 0x90, 0x09, 0xF0}; // MOV R0,#3; ST R0,[0xF009]
    c2.m_WriteCodeMemory(0x1000, sizeof words, words);
    ASSERT_EQ(c2.m_Execute(), 0);
    // The two executes run the MOV and the store of 3, which sets both standby bits.
    ASSERT_EQ(c2.m_Execute(), 0);
    EXPECT_EQ(c2.m_bySimRun, SIMRUN_EXECUTE);
    BYTE standby = 0;
    c2.m_ReadDataMemory(kStandby, 1, &standby);
    // The STOP bit is cleared because the acceptor was not armed, while the HALT bit stays set.
    EXPECT_EQ(standby, 1);
    ASSERT_EQ(c2.m_Execute(), 0); // the next instruction sees the HALT bit
    EXPECT_EQ(c2.m_bySimRun, SIMRUN_HALT);
}

// A core that never got an interrupt table still stands by when asked.
TEST(IntNoTable, StandbyWithoutAnInterruptTable)
{
    CCorvexcore core;
    // The memories are sized directly and SetUpCore is not called, so no m_SetInterruptTable call
    // precedes the run.
    core.m_SetCodeMemorySize(0, 0x7FFFF);
    core.m_SetDataMemorySize(0x9000, 0x18FFFF);
    core.m_SetRomWindowSize(0, 0x8FFF);
    const WORD program[] = {MovI(0, 1), StAbs(0), kStandby, MovI(0, 0x50), StAbs(0), kStopAcceptor,
                            MovI(0, 0xA0), StAbs(0), kStopAcceptor, MovI(0, 2), StAbs(0), kStandby};
    core.m_WriteCodeMemory(0x9000, sizeof program, (BYTE*)program);
    core.m_WriteReg(PC, 0x9000);
    // These two executes run the MovI and the store of 1, which enters HALT.
    ASSERT_EQ(core.m_Execute(), 0);
    ASSERT_EQ(core.m_Execute(), 0);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);
    BYTE clear = 0;
    core.m_WriteDataMemory(kStandby, 1, &clear); // what a wake-up would do
    // The six instructions are the 0x50 and 0xA0 acceptor stores and the store of 2 to the standby
    // byte.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(core.m_Execute(), 0);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_STOP);
}

TEST_F(IntCore, HaltNotEnteredWhileARequestIsPending)
{
    Code(0x1000, {MovI(0, 1), StAbs(0), kStandby, NOP, NOP});
    Request(kXi0); // disabled, so never accepted
    // Three steps run the MovI, the standby store and one NOP. A pending request, even a disabled
    // one, keeps the core executing with the standby bit still set.
    Step(3);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    EXPECT_EQ(Peek(kStandby), 1);
    // The second argument 0 clears the request bit, so the next instruction's end finds nothing
    // pending.
    Request(kXi0, 0);
    Step();
    EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);
    // 0x100A follows the second NOP: MovI at 0x1000, StAbs at 0x1002..0x1005, then NOPs at 0x1006
    // and 0x1008.
    EXPECT_EQ(Get(PC), 0x100Au);
}

TEST_F(IntCore, WakeUpNeedsTheFirstPendingSourceEnabled)
{
    // 0xF1 sets the HALT bit together with four upper bits, which must survive the wake-up.
    Code(0x1000, {MovI(0, 0xF1), StAbs(0), kStandby});
    Step(2);
    ASSERT_EQ(core.m_bySimRun, SIMRUN_HALT);

    core.m_CheckInterrupt(); // nothing pending
    EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);

    Enable(kXi1);
    Request(kXi0); // disabled and first: blocks the enabled one behind it
    Request(kXi1);
    core.m_CheckInterrupt();
    // The scan stops at the first pending source. Because it is disabled, the enabled XI1INT
    // behind it does not wake the core.
    EXPECT_EQ(core.m_bySimRun, SIMRUN_HALT);

    Enable(kXi0); // MIE is 0: the wake-up does not look at it
    core.m_CheckInterrupt();
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    EXPECT_EQ(Peek(kStandby), 0xF0) << "only the two standby bits are cleared";
    // Waking clears no request bits. Acceptance still needs the usual conditions.
    EXPECT_TRUE(Requested(kXi0));
    EXPECT_TRUE(Requested(kXi1));

    Step(); // not accepted with MIE = 0; HALT is not entered again either
    // The step runs the instruction at 0x1006, right after the 6 bytes of MovI and StAbs.
    EXPECT_EQ(Get(PC), 0x1008u);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
}

TEST_F(IntCore, NonMaskableSourceWakesFromStop)
{
    Code(0x1000, {MovI(0, 0x50), StAbs(0), kStopAcceptor, MovI(0, 0xA0), StAbs(0), kStopAcceptor, MovI(0, 2),
                  StAbs(0), kStandby, NOP});
    // Six steps run the armed acceptor sequence and the store of 2, which enters STOP.
    Step(6);
    ASSERT_EQ(core.m_bySimRun, SIMRUN_STOP);
    core.m_CheckInterrupt();
    EXPECT_EQ(core.m_bySimRun, SIMRUN_STOP);
    Request(kWdt);
    // The non-maskable request wakes the core without any enable bit and clears the standby byte.
    core.m_CheckInterrupt();
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    EXPECT_EQ(Peek(kStandby), 0);
    Step();
    EXPECT_EQ(Get(PC), kWdtHandler);
    // The code before the NOP is three MovI/StAbs pairs of 6 bytes each, 0x12 bytes in all. The
    // NOP sits at 0x1012, so ELR2 is 0x1014.
    EXPECT_EQ(Get(ELR2), 0x1014u);
}

// ---------------------------------------------------------------------------
// Software interrupt and break

class SoftwareInterrupt : public IntCore, public ::testing::WithParamInterface<UINT> {};

TEST_P(SoftwareInterrupt, EntersLevelOneWhateverTheLevel)
{
    const UINT psw = GetParam();
    Code(0x11000, {Swi(5)}); // segment 1
    // With CSR 1, PC 0x1000 fetches from 0x11000.
    Set(CSR, 1);
    Set(PSW, psw);
    Step();
    // The handler address is kSwiHandler plus the number times 0x10: 5 gives 0x50 here, and 63
    // gives 0x3F0 below.
    EXPECT_EQ(Get(PC), kSwiHandler + 0x50);
    EXPECT_EQ(Get(ELR1), 0x1002u);
    EXPECT_EQ(Get(ECSR1), 1u);
    EXPECT_EQ(Get(CSR), 0u);
    EXPECT_EQ(Get(EPSW1), psw);
    // The expected PSW clears MIE and the level bits, then sets level 1. An input already at level
    // 2 or 3 therefore drops to level 1.
    EXPECT_EQ(Get(PSW), (psw & ~(MIE | 3u)) | 1u);
}

// The values include levels 2 and 3, where a maskable source would be blocked.
INSTANTIATE_TEST_SUITE_P(Levels, SoftwareInterrupt, ::testing::Values(0x00u, MIE | 0x80u, 0x02u, MIE | 0x03u));

TEST_F(IntCore, SoftwareInterruptNumberSelectsTheVector)
{
    Code(0x1000, {Swi(63)});
    Step();
    EXPECT_EQ(Get(PC), kSwiHandler + 0x3F0);
}

TEST_F(IntCore, BreakBelowLevelTwoEntersLevelTwo)
{
    Code(0x11000, {BRK});
    Set(CSR, 1);
    Set(PSW, MIE | 1);
    Step();
    EXPECT_EQ(Get(PC), kBrkHandler);
    // BRK saves to the level-2 registers ELR2, ECSR2 and EPSW2, not the level-1 set.
    EXPECT_EQ(Get(ELR2), 0x1002u);
    EXPECT_EQ(Get(ECSR2), 1u);
    EXPECT_EQ(Get(CSR), 0u);
    EXPECT_EQ(Get(EPSW2), MIE | 1);
    EXPECT_EQ(Get(PSW), MIE | 2) << "MIE is not changed";
}

TEST_F(IntCore, BreakAtLevelTwoResetsTheCore)
{
    Code(0x2000, {BRK});
    Set(PC, 0x2000);
    Set(PSW, 2);
    // R3 is made nonzero so the test can show that the reset clears general registers.
    Set(3, 0x77);
    Step();
    EXPECT_EQ(Get(PC), kResetPC);
    EXPECT_EQ(Get(SP), kResetSP);
    EXPECT_EQ(Get(PSW), 0u);
    EXPECT_EQ(Get(3), 0u);
}

// ---------------------------------------------------------------------------
// Reset

TEST_F(IntCore, ResetLoadsTheVectorWordsAndKeepsWhatItShould)
{
    // Every register starts at 0xFFFF, so any register the reset leaves untouched would show it.
    for (int r = 0; r < 32; ++r) Set(r, 0xFFFF);
    // This state is set before the reset to see which parts it keeps and which it clears.
    core.m_SetDSR(0x21);
    core.m_SetDsrPrefix(2);
    core.m_byStopAcceptor = 1;
    core.m_bySimRun = SIMRUN_HALT;
    Poke(0xF400, 0x12);
    Poke(0x9000, 0x34);
    core.m_nCount = 77;

    EXPECT_EQ(core.m_SimReset(), 0);
    for (int r = 0; r < 32; ++r) {
        // Only SP and PC take the reset words. Every other register number must read 0.
        const UINT want = r == SP ? kResetSP : r == PC ? kResetPC : 0;
        EXPECT_EQ(Get(r), want) << "register " << r;
    }
    EXPECT_EQ(core.m_GetDSR(), 0x21);
    // The reset keeps the DSR value but clears the prefix state.
    EXPECT_EQ(core.m_GetDsrPrefix(), 0);
    EXPECT_EQ(core.m_byStopAcceptor, 0);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    // The instruction count survives the reset.
    EXPECT_EQ(core.m_nCount, 77u);
    // The byte at 0xF400 is reset to 0xFF, while the ordinary data byte at 0x9000 keeps its value.
    EXPECT_EQ(Peek(0xF400), 0xFF);
    EXPECT_EQ(Peek(0x9000), 0x34);
    // The interrupt table installed by the fixture stays installed, with its 3 entries.
    EXPECT_EQ(core.m_byIntCount, 3);
}

TEST(IntReset, FirstResetAppliesTheDefaults)
{
    CCorvexcore core;
    // On a core never configured, m_SetSimReset first applies the defaults and then reads the
    // reset words from default-filled code.
    EXPECT_EQ(core.m_SimReset(), 0);
    UINT pc = 0, sp = 0;
    core.m_ReadReg(PC, &pc);
    core.m_ReadReg(SP, &sp);
    EXPECT_EQ(pc, 0xFFFFu) << "code filled with 0xFFFF";
    EXPECT_EQ(sp, 0xFFFFu);
    EXPECT_EQ(core.m_bInitialised, 1);
}

// ---------------------------------------------------------------------------
// Vector and reset words that code memory does not hold

class Unreadable : public IntCore {
protected:
    void SetUp() override
    {
        IntCore::SetUp();
        // Code memory from 0x100 only: the code at 0x1000 runs, the vectors
        // and the reset words cannot be read.
        ASSERT_EQ(core.m_SetCodeMemorySize(0x100, 0x7FFFF), 0);
        // PC is set to 0x1000 again after the code memory resize.
        Set(PC, 0x1000);
    }
};

TEST_F(Unreadable, MaskableVectorEndsTheInstructionWithTheStateSaved)
{
    Set(PSW, MIE | C);
    Enable(kXi0);
    Request(kXi0);
    // -1 means the vector word could not be read. The registers below show the entry state was
    // already saved.
    EXPECT_EQ(core.m_Execute(), -1);
    EXPECT_EQ(Get(PC), 0x1000u) << "PC is not moved on";
    EXPECT_EQ(Get(ELR1), 0x1002u);
    EXPECT_EQ(Get(EPSW1), MIE | C);
    EXPECT_EQ(Get(PSW), C | 1);
    // The request bit is not cleared when the vector read fails, so the source stays pending.
    EXPECT_TRUE(Requested(kXi0));
}

TEST_F(Unreadable, NonMaskableVectorTakesTheSamePath)
{
    Set(PSW, MIE);
    Request(kWdt);
    EXPECT_EQ(core.m_Execute(), -1);
    EXPECT_EQ(Get(PC), 0x1000u);
    EXPECT_EQ(Get(ELR2), 0x1002u);
    EXPECT_EQ(Get(EPSW2), MIE);
    // Level 2 is entered and MIE is kept, exactly as on a successful non-maskable entry.
    EXPECT_EQ(Get(PSW), MIE | 2);
    EXPECT_TRUE(Requested(kWdt));
}

TEST_F(Unreadable, SoftwareInterruptAndBreakVectorsFail)
{
    Code(0x1000, {Swi(1)});
    EXPECT_EQ(core.m_Execute(), -1);
    // PC and PSW are set again so BRK runs from 0x1000 at level 0, below 2, and takes its vector
    // path rather than the reset.
    Set(PC, 0x1000);
    Set(PSW, 0);
    Code(0x1000, {BRK});
    EXPECT_EQ(core.m_Execute(), -1);
}

TEST_F(Unreadable, ResetReportsTheRefusedWordsAndLeavesZero)
{
    Set(SP, 0x1234);
    Set(PC, 0x5678);
    // Both reset words are refused. SP and PC are left at 0 rather than keeping their old values.
    EXPECT_EQ(core.m_SimReset(), SIM_ERR_EXCEPTION);
    EXPECT_EQ(Get(SP), 0u);
    EXPECT_EQ(Get(PC), 0u);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    // The special function byte at 0xF400 is still set to 0xFF even though the reset failed.
    EXPECT_EQ(Peek(0xF400), 0xFF);
}

TEST(IntEmptyBank, SpecialFunctionBytesOfAnEmptiedBankReadAsZero)
{
    CCorvexcore core;
    SetUpCore(core);
    // A failed size setting empties every memory.
    EXPECT_EQ(core.m_SetDataMemorySize(5, 4), SIM_ERR_RANGE);
    // With every memory empty, the wake-up check finds nothing pending and returns 0.
    EXPECT_EQ(core.m_CheckInterrupt(), 0);
    EXPECT_EQ(core.m_SimReset(), SIM_ERR_EXCEPTION);
    EXPECT_EQ(core.m_Execute(), -1) << "nothing to fetch";
}

// ---------------------------------------------------------------------------
// The interrupt table

struct BadTable {
    const char* name;
    // 0 to 4 select dwVector, dwIEAddr, dwIRQAddr, bIEBit and bIRQBit.
    int field; // which field to spoil
    UINT value;
    // This is the result code m_SetInterruptTable must return.
    int want;
};

class TableChecks : public ::testing::TestWithParam<BadTable> {};

TEST_P(TableChecks, RefusedWithItsCodeAndTheOldTableStays)
{
    const BadTable& b = GetParam();
    CCorvexcore core;
    SetUpCore(core);
    const auto rows = EmulatorSources();
    // Row 1 is copied and spoiled, while row 0 stays valid. The refusal therefore comes from the
    // second entry.
    _CORVEX_INTERRUPT_TABLE e = rows[1];
    switch (b.field) {
    case 0: e.dwVector = b.value; break;
    case 1: e.dwIEAddr = b.value; break;
    case 2: e.dwIRQAddr = b.value; break;
    case 3: e.bIEBit = BYTE(b.value); break;
    case 4: e.bIRQBit = BYTE(b.value); break;
    }
    std::vector<_CORVEX_INTERRUPT_TABLE> next = {rows[0], e};
    EXPECT_EQ(core.m_SetInterruptTable(BYTE(next.size()), next.data()), b.want);
    // The fixture's three-entry table is untouched: same count, name and vector in row 1.
    EXPECT_EQ(core.m_byIntCount, 3);
    EXPECT_STREQ(core.m_intTable[1].szName, "XI0INT");
    EXPECT_EQ(core.m_intTable[1].dwVector, 0x0Au);
}

// The result codes are 18 for the vector, 19 and 20 for the enable and request addresses, and 21
// and 22 for the two bit numbers. Addresses 0xEFFF and 0x10000 fall outside the accepted window,
// as do 0 and 0x1F014 for the request address. Bit 8 exceeds the 0..7 range.
INSTANTIATE_TEST_SUITE_P(
    Fields, TableChecks,
    ::testing::Values(BadTable{"vector_0x100", 0, 0x100, 18}, BadTable{"enable_below_sfr", 1, 0xEFFF, 19},
                      BadTable{"enable_above_sfr", 1, 0x10000, 19}, BadTable{"request_zero", 2, 0, 20},
                      BadTable{"request_above_sfr", 2, 0x1F014, 20}, BadTable{"enable_bit_8", 3, 8, 21},
                      BadTable{"request_bit_8", 4, 8, 22}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Table, CountAboveSixtyFourIsRefused)
{
    CCorvexcore core;
    // All 65 rows are identical and valid, so the count alone decides.
    std::vector<_CORVEX_INTERRUPT_TABLE> rows(65, Source(0x08, 0, 0, kIRQ, 0, "X"));
    EXPECT_EQ(core.m_SetInterruptTable(65, rows.data()), SIM_ERR_INT_COUNT);
    // 64 is the largest count accepted.
    EXPECT_EQ(core.m_SetInterruptTable(64, rows.data()), 0);
    EXPECT_EQ(core.m_byIntCount, 64);
}

TEST(Table, FirstFailingTestOfTheFirstBadEntryDecides)
{
    CCorvexcore core;
    auto rows = EmulatorSources();
    rows[0].bIRQBit = 9;    // 22
    rows[0].dwIEAddr = 5;   // 19: tested before the bits
    rows[2].dwVector = 0x1FF; // 18, but a later entry
    // Entries are checked in order and each entry's fields in a fixed order, so the first failing
    // test decides the result.
    EXPECT_EQ(core.m_SetInterruptTable(3, rows.data()), SIM_ERR_INT_IE_ADDR);
}

TEST(Table, NamesAreMeasuredWithinTheirField)
{
    CCorvexcore core;
    auto rows = EmulatorSources();
    std::memcpy(rows[1].szName, "ABCDEFGHIJKLMNOPQRS", 20); // 19 characters and NUL
    ASSERT_EQ(core.m_SetInterruptTable(3, rows.data()), 0);
    // A 19-character name plus NUL fits the 20-byte field and is copied whole.
    EXPECT_STREQ(core.m_intTable[1].szName, "ABCDEFGHIJKLMNOPQRS");

    // A name that fills all 20 characters has no NUL. The entry sits at the
    // very end of its allocation, with every byte after the name non-zero up
    // to the end, so reading past the field would be caught by the address
    // sanitizer.
    auto last = std::make_unique<_CORVEX_INTERRUPT_TABLE[]>(2);
    last[0] = rows[0];
    // The whole entry, including the name field, is filled with 'N'. The valid fields are then
    // written back, so only the missing NUL makes the entry bad.
    std::memset(&last[1], 'N', sizeof last[1]);
    last[1].dwVector = 0x0A;
    last[1].dwIEAddr = kIE;
    last[1].bIEBit = 1;
    last[1].dwIRQAddr = kIRQ;
    last[1].bIRQBit = 1;
    EXPECT_EQ(core.m_SetInterruptTable(2, last.get()), SIM_ERR_INT_NAME);
    // The refused table leaves the previous three entries in place.
    EXPECT_EQ(core.m_byIntCount, 3);
    EXPECT_STREQ(core.m_intTable[1].szName, "ABCDEFGHIJKLMNOPQRS");
}

TEST(Table, NewTableReplacesTheWholeOldOne)
{
    CCorvexcore core;
    auto rows = EmulatorSources();
    ASSERT_EQ(core.m_SetInterruptTable(3, rows.data()), 0);
    // Each mask is 1 shifted by its bit number, so bit 2 gives 0x04.
    EXPECT_EQ(core.m_intTable[2].bIEMask, 0x04);
    EXPECT_EQ(core.m_intTable[2].bIRQMask, 0x04);
    rows[0].bIRQBit = 7;
    ASSERT_EQ(core.m_SetInterruptTable(1, rows.data()), 0);
    EXPECT_EQ(core.m_byIntCount, 1);
    // Setting bit 7 on the new single entry gives a mask of 0x80.
    EXPECT_EQ(core.m_intTable[0].bIRQMask, 0x80);
    // Entries past the new count are zeroed, not left over from the old table.
    EXPECT_EQ(core.m_intTable[1].dwIRQAddr, 0u);
    EXPECT_EQ(core.m_intTable[1].szName[0], 0);
    // A count of 0 with a null pointer is accepted and empties the table.
    ASSERT_EQ(core.m_SetInterruptTable(0, nullptr), 0);
    EXPECT_EQ(core.m_byIntCount, 0);
}

TEST(Table, ListedOnTheConsoleInLogStateOne)
{
    // cout's flags and fill are set to known values so that the captured text does not depend on
    // stream state left by earlier output.
    std::cout.flags(std::ios::dec | std::ios::skipws);
    std::cout.fill(' ');
    CCorvexcore core;
    auto rows = EmulatorSources();
    rows.push_back(Source(0xFE, 0xFFFF, 7, 0xF0AB, 6, "TM0INT"));
    core.m_LogStart();
    testing::internal::CaptureStdout();
    core.m_SetInterruptTable(BYTE(rows.size()), rows.data());
    // Each row is numbered from 01 and shows a four-digit lowercase hex vector plus address.bit
    // pairs for IE and IRQ. A row with IE 0000.0 is printed as it stands.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              " Interrupt Table:\n"
              " 01. Vector: 0008  IE: 0000.0  IRQ: f014.0  Name: WDTINT\n"
              " 02. Vector: 000a  IE: f010.1  IRQ: f014.1  Name: XI0INT\n"
              " 03. Vector: 000c  IE: f010.2  IRQ: f014.2  Name: XI1INT\n"
              " 04. Vector: 00fe  IE: ffff.7  IRQ: f0ab.6  Name: TM0INT\n");
    testing::internal::CaptureStdout();
    // A vector of 0x100 makes the whole table refused.
    rows[0].dwVector = 0x100;
    core.m_SetInterruptTable(BYTE(rows.size()), rows.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a refused table prints nothing";
}

} // namespace
} // namespace int_test
