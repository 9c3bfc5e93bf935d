// The cycle, branches, calls, returns, the stack, the control registers and
// undefined words.
#include "ExecFixture.h"

namespace exec_test {
namespace {

class Flow : public ExecCore, public ::testing::WithParamInterface<Case> {};

TEST_P(Flow, Runs) { Run(GetParam()); }

constexpr UINT N = kCodeAt + 2; // nextPC of a one-word instruction at kCodeAt

INSTANTIATE_TEST_SUITE_P(
    Branches, Flow,
    ::testing::Values(
        Case{"always, displacement 0", {0xCE00}, {}, {}, 1, {{PC, N}}, {}},
        Case{"always, displacement -1: to itself", {0xCEFF}, {}, {}, 1, {{PC, kCodeAt}}, {}},
        Case{"never", {0xCF05}, {}, {}, 1, {{PC, N}}, {}},
        Case{"no carry, after a carry out", {0x10FF, 0xC005}, {{0, 1}}, {}, 2, {{PC, kCodeAt + 4}}, {}},
        Case{"no carry, after no carry out", {0x1001, 0xC005}, {{0, 1}}, {}, 2, {{PC, kCodeAt + 4 + 10}}, {}},
        Case{"backwards across the segment start", {0xCE80}, {{PC, 0x0010}}, {}, 1, {{PC, 0xFF12}}, {}},
        Case{"at 0xFFFE: nextPC wraps to 0", {0xC003}, {{PC, 0xFFFE}}, {}, 1, {{PC, 0x0006}, {CSR, 0}}, {}},
        Case{"at 0xFFFE in segment 2: CSR stays", {0xCE01}, {{CSR, 2}, {PC, 0xFFFE}}, {}, 1, {{PC, 0x0002}, {CSR, 2}},
             {}},
        Case{"one-word instruction at 0xFFFE", {0x1001}, {{PC, 0xFFFE}}, {}, 1, {{PC, 0}, {0, 1}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Every condition over every combination of C, Z, S and OV.
TEST_F(ExecCore, BranchConditions)
{
    for (unsigned c = 0; c < 16; ++c) {
        for (unsigned flags = 0; flags < 16; ++flags) {
            const bool fc = flags & 1, fz = flags & 2, fs = flags & 4, fov = flags & 8;
            const bool want[16] = {!fc, fc, !fc && !fz, fc || fz, fov == fs, fov != fs, fov == fs && !fz,
                                   fov != fs || fz, !fz, fz, !fov, fov, !fs, fs, true, false};
            Set(PC, 0x1000);
            Set(PSW, (fc ? C : 0) | (fz ? Z : 0) | (fs ? S : 0) | (fov ? OV : 0));
            Code(0x1000, {WORD(0xC010 | (c << 8))});
            Step();
            EXPECT_EQ(Get(PC), want[c] ? 0x1022u : 0x1002u) << "condition " << c << " flags " << flags;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, Flow,
    ::testing::Values(
        Case{"far call, large", {0xF101, 0x1234}, {{CSR, 0}, {LCSR, 5}}, {}, 1,
             {{PC, 0x1234}, {CSR, 1}, {LCSR, 0}, {LR, kCodeAt + 4}}, {}},
        Case{"far call from segment 3", {0xF201, 0x0100}, {{CSR, 3}}, {}, 1,
             {{PC, 0x0100}, {CSR, 2}, {LCSR, 3}, {LR, kCodeAt + 4}}, {}},
        Case{"far jump, large", {0xF300, 0x2000}, {{LCSR, 5}}, {}, 1, {{PC, 0x2000}, {CSR, 3}, {LCSR, 5}}, {}},
        Case{"register jump", {0xF022}, {{2, 0x56}, {3, 0x34}, {CSR, 1}}, {}, 1, {{PC, 0x3456}, {CSR, 1}}, {}},
        Case{"register call", {0xF043}, {{4, 0x00}, {5, 0x20}, {CSR, 1}, {LCSR, 7}}, {}, 1,
             {{PC, 0x2000}, {CSR, 1}, {LCSR, 1}, {LR, N}}, {}},
        Case{"register call through ER14", {0xF0E3}, {{14, 0x10}, {15, 0x20}}, {}, 1,
             {{PC, 0x2010}, {LR, N}}, {}},
        Case{"return", {0xFE1F}, {{CSR, 2}, {LR, 0x4444}, {LCSR, 6}, {PSW, C}}, {}, 1,
             {{PC, 0x4444}, {CSR, 6}, {PSW, C}}, {}},
        Case{"return from level 0 is a return through LR", {0xFE0F}, {{LR, 0x4444}, {LCSR, 6}, {PSW, C | Z}}, {}, 1,
             {{PC, 0x4444}, {CSR, 6}, {PSW, C | Z}}, {}},
        Case{"return from level 2", {0xFE0F}, {{ELR2, 0x5555}, {ECSR2, 4}, {EPSW2, 0x89}, {PSW, 0x02}}, {}, 1,
             {{PC, 0x5555}, {CSR, 4}, {PSW, 0x89}}, {}},
        Case{"return from level 1", {0xFE0F}, {{ELR1, 0x6666}, {ECSR1, 1}, {EPSW1, 0x40}, {PSW, 0x81}}, {}, 1,
             {{PC, 0x6666}, {CSR, 1}, {PSW, 0x40}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExecCore, FarCallAndReturnInSmallModel)
{
    core.m_SetMemoryModel(0);
    Set(CSR, 3); // ignored for fetching in SMALL
    Set(LCSR, 5);
    Set(PC, 0x1000);
    Code(0x1000, {0xF101, 0x1234});
    Code(0x1234, {0xFE1F});
    Step();
    EXPECT_EQ(Get(PC), 0x1234u);
    EXPECT_EQ(Get(LR), 0x1004u);
    EXPECT_EQ(Get(CSR), 3u);
    EXPECT_EQ(Get(LCSR), 5u);
    Step();
    EXPECT_EQ(Get(PC), 0x1004u);
    EXPECT_EQ(Get(CSR), 3u);

    Code(0x1004, {0xF700, 0x0200}); // far jump: CSR unchanged in SMALL
    Step();
    EXPECT_EQ(Get(PC), 0x0200u);
    EXPECT_EQ(Get(CSR), 3u);
}

TEST_F(ExecCore, FarCallAndReturnInLargeModel)
{
    Set(PC, 0x1000);
    Code(0x1000, {0xF101, 0x1234});
    Code(0x11234, {0x1001, 0xFE1F});
    Step(3);
    EXPECT_EQ(core.m_reg.m_r[0], 1);
    EXPECT_EQ(Get(PC), 0x1004u);
    EXPECT_EQ(Get(CSR), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Stack, Flow,
    ::testing::Values(
        Case{"push a byte: SP - 1 untouched", {0xF04E}, {{0, 0x5A}, {SP, 0x9200}}, {{0x91FF, 0xEE}}, 1,
             {{SP, 0x91FE}}, {{0x91FE, 0x5A}, {0x91FF, 0xEE}}},
        Case{"push and pop a pair", {0xF25E, 0xF41E}, {{2, 0x34}, {3, 0x12}, {SP, 0x9200}}, {}, 2,
             {{4, 0x34}, {5, 0x12}, {SP, 0x9200}}, {{0x91FE, 0x34}, {0x91FF, 0x12}}},
        Case{"push four, pop one byte", {0xF06E, 0xF80E}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {SP, 0x9200}}, {}, 2,
             {{8, 1}, {SP, 0x91FE}}, {{0x91FC, 1}, {0x91FF, 4}}},
        Case{"push and pop eight", {0xF07E, 0xF83E}, {{0, 1}, {7, 8}, {SP, 0x9200}}, {}, 2,
             {{8, 1}, {15, 8}, {SP, 0x9200}}, {{0x91F8, 1}, {0x91FF, 8}}},
        Case{"SP wraps when pushing at 0", {0xF05E}, {{0, 0x11}, {1, 0x22}, {SP, 0x0000}}, {}, 1, {{SP, 0xFFFE}},
             {{0xFFFE, 0x11}, {0xFFFF, 0x22}}},
        Case{"pop eight into R12: past R15 into PC, LR, ELR1, ELR2", {0xFC3E}, {{SP, 0x9200}},
             {{0x9200, 1}, {0x9203, 4}, {0x9204, 0x55}, {0x9205, 0x66}, {0x9206, 0x77}, {0x9207, 0x88}}, 1,
             {{12, 1}, {15, 4}, {PC, N}, {LR, 0x66}, {ELR1, 0x77}, {ELR2, 0x88}, {SP, 0x9208}}, {}},
        Case{"push eight from R12: PC, LR, ELR1, ELR2 by their low bytes", {0xFC7E},
             {{12, 1}, {15, 4}, {LR, 0x1266}, {ELR1, 0x77}, {ELR2, 0x3488}, {SP, 0x9208}}, {}, 1, {{SP, 0x9200}},
             {{0x9200, 1}, {0x9203, 4}, {0x9204, 0x00}, {0x9205, 0x66}, {0x9206, 0x77}, {0x9207, 0x88}}},
        Case{"SP adjust by -2", {0xE1FE}, {{SP, 0x9200}}, {}, 1, {{SP, 0x91FE}}, {}},
        Case{"SP adjust by 127", {0xE17F}, {{SP, 0xFFF0}}, {}, 1, {{SP, 0x006F}}, {}},
        Case{"ER6 = SP", {0xA61A}, {{SP, 0x1234}}, {}, 1, {{6, 0x34}, {7, 0x12}}, {}},
        Case{"SP = ER6", {0xA06A}, {{6, 0x78}, {7, 0x56}}, {}, 1, {{SP, 0x5678}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Push list at every level and in both memory models: the layout on the stack.
TEST_F(ExecCore, PushListAtEveryLevel)
{
    for (BYTE model = 0; model <= 1; ++model) {
        for (UINT level = 0; level < 4; ++level) {
            SCOPED_TRACE(testing::Message() << "model " << int(model) << " level " << level);
            CCorvexcore c;
            Configure(c, model);
            c.m_reg.m_pc = 0x1000;
            c.m_reg.m_sp = 0x9200;
            c.m_reg.m_psw = BYTE(level);
            c.m_reg.m_ea = 0xEAEA;
            for (int k = 0; k < 4; ++k) {
                c.m_reg.m_lr[k] = WORD(0x1110 * (k + 1));
                c.m_reg.m_lcsr[k] = BYTE(k + 5);
                c.m_reg.m_epsw[k] = BYTE(0xE0 + k);
            }
            const BYTE push[2] = {0xCE, 0xFF}; // PUSHL #0xF
            c.m_WriteCodeMemory(0x1000, 2, const_cast<BYTE*>(push));
            ASSERT_EQ(c.m_Execute(), 0);

            const bool large = model == 1;
            std::vector<BYTE> want; // from the final SP up
            auto word = [&](UINT v) {
                want.push_back(BYTE(v));
                want.push_back(BYTE(v >> 8));
            };
            word(0xEAEA);                                   // bit 0: EA
            word(0x1110);                                   // bit 3: LR
            if (large) word(5);                             // with LCSR
            want.push_back(level ? BYTE(0xE0 + level) : 0xFF); // bit 2: EPSW of the level
            want.push_back(0);                              // (the slot's second byte is not written)
            word(0x1110 * (level + 1));                     // bit 1: link register of the level
            if (large) word(5 + level);                     // with its code segment
            const UINT sp = 0x9200 - UINT(want.size());
            EXPECT_EQ(c.m_reg.m_sp, sp);
            std::vector<BYTE> got(want.size());
            ASSERT_EQ(c.m_ReadDataMemory(sp, UINT(got.size()), got.data()), 0);
            // The unwritten bytes of the code-segment slots and of the PSW
            // slot were 0 before, so the comparison covers them too.
            EXPECT_EQ(got, want);
        }
    }
}

// An interrupt handler's entry and exit: push bits 1 and 2, pop them again.
TEST_F(ExecCore, PushAndPopLinkAndPswAtLevelOne)
{
    Set(PC, 0x1000);
    Set(SP, 0x9200);
    Set(PSW, 0x01 | C);
    Set(ELR1, 0x2345);
    Set(ECSR1, 2);
    Set(EPSW1, 0x88);
    Code(0x1000, {0xF6CE, 0x1001, 0xF68E});
    core.m_reg.m_r[0] = 0;
    Step(3);
    EXPECT_EQ(Get(PC), 0x2345u);
    EXPECT_EQ(Get(CSR), 2u);
    EXPECT_EQ(Get(PSW), 0x88u);
    EXPECT_EQ(Get(SP), 0x9200u);
}

TEST_F(ExecCore, PopListRestoresInItsOrder)
{
    // Stack from SP: EA, LR with LCSR, PSW, PC with CSR (LARGE).
    const BYTE stack[] = {0x34, 0x12, 0x78, 0x56, 0x03, 0x00, 0xC1, 0x00, 0x00, 0x20, 0x04, 0x00};
    ASSERT_EQ(core.m_WriteDataMemory(0x9100, sizeof stack, const_cast<BYTE*>(stack)), 0);
    Set(PC, 0x1000);
    Set(SP, 0x9100);
    Code(0x1000, {0xFF8E});
    Step();
    EXPECT_EQ(Get(EA), 0x1234u);
    EXPECT_EQ(Get(LR), 0x5678u);
    EXPECT_EQ(Get(LCSR), 3u);
    EXPECT_EQ(Get(PSW), 0xC1u);
    EXPECT_EQ(Get(PC), 0x2000u);
    EXPECT_EQ(Get(CSR), 4u);
    EXPECT_EQ(Get(SP), 0x910Cu);

    // SMALL: two-byte slots for LR and PC, no segments.
    CCorvexcore small;
    Configure(small, 0);
    ASSERT_EQ(small.m_WriteDataMemory(0x9100, 8, const_cast<BYTE*>(stack)), 0);
    small.m_reg.m_pc = 0x1000;
    small.m_reg.m_sp = 0x9100;
    const BYTE pop[2] = {0x8E, 0xFF};
    small.m_WriteCodeMemory(0x1000, 2, const_cast<BYTE*>(pop));
    ASSERT_EQ(small.m_Execute(), 0);
    EXPECT_EQ(small.m_reg.m_ea, 0x1234);
    EXPECT_EQ(small.m_reg.m_lr[0], 0x5678);
    EXPECT_EQ(small.m_reg.m_psw, 0x03);
    EXPECT_EQ(small.m_reg.m_pc, 0x00C1);
    EXPECT_EQ(small.m_reg.m_csr, 0);
    EXPECT_EQ(small.m_reg.m_sp, 0x9108);
}

INSTANTIATE_TEST_SUITE_P(
    ControlRegisters, Flow,
    ::testing::Values(
        Case{"R0 = PSW", {0xA003}, {{PSW, 0xA5}}, {}, 1, {{0, 0xA5}}, {}},
        Case{"R0 = EPSW at level 0", {0xA004}, {{EPSW1, 0x11}}, {}, 1, {{0, 0xFF}}, {}},
        Case{"R0 = EPSW at level 1", {0xA004}, {{PSW, 1}, {EPSW1, 0x11}}, {}, 1, {{0, 0x11}}, {}},
        Case{"ER2 = ELR at level 2", {0xA205}, {{PSW, 2}, {ELR2, 0x1234}}, {}, 1, {{2, 0x34}, {3, 0x12}}, {}},
        Case{"ER2 = ELR at level 0 is LR", {0xA205}, {{LR, 0x4321}}, {}, 1, {{2, 0x21}, {3, 0x43}}, {}},
        Case{"R0 = ECSR at level 3", {0xA007}, {{PSW, 3}, {ECSR3, 9}}, {}, 1, {{0, 9}}, {}},
        Case{"PSW = R1", {0xA01B}, {{1, 0x5A}}, {}, 1, {{PSW, 0x5A}}, {}},
        Case{"EPSW = R1 at level 0 does nothing", {0xA01C}, {{1, 0x5A}}, {}, 1,
             {{PSW, 0}, {EPSW1, 0}, {EPSW2, 0}, {EPSW3, 0}}, {}},
        Case{"EPSW = R1 at level 3", {0xA01C}, {{1, 0x5A}, {PSW, 3}}, {}, 1, {{EPSW3, 0x5A}}, {}},
        Case{"ELR = ER4 at level 1", {0xA40D}, {{4, 0x78}, {5, 0x56}, {PSW, 1}}, {}, 1, {{ELR1, 0x5678}, {LR, 0}},
             {}},
        Case{"ECSR = R1, low four bits", {0xA01F}, {{1, 0x5A}, {PSW, 2}}, {}, 1, {{ECSR2, 0xA}}, {}},
        Case{"LCSR = R1 at level 0", {0xA01F}, {{1, 0x03}}, {}, 1, {{LCSR, 3}}, {}},
        Case{"PSW = immediate", {0xE9C3}, {}, {}, 1, {{PSW, 0xC3}}, {}},
        Case{"set carry", {0xEB00}, {}, {}, 1, {{PSW, C}}, {}},
        Case{"set carry, other encoding", {0xED50}, {}, {}, 1, {{PSW, C}}, {}},
        Case{"disable interrupts", {0xEB07}, {{PSW, 0xFF}}, {}, 1, {{PSW, 0xF7}}, {}},
        Case{"enable interrupts", {0xEB08}, {}, {}, 1, {{PSW, MIE}}, {}},
        Case{"clear carry", {0xEB0F}, {{PSW, 0xFF}}, {}, 1, {{PSW, 0x7F}}, {}},
        Case{"other flag forms do nothing", {0xEB05}, {{PSW, 0x5A}}, {}, 1, {{PSW, 0x5A}}, {}},
        Case{"complement carry", {0xFECF, 0xFECF, 0xFECF}, {}, {}, 3, {{PSW, C}}, {}},
        Case{"reserved forms do nothing", {0xA006, 0xA00E, 0xF09E, 0xFE8F, 0xF00D, 0xF08D}, {{PSW, 0x5A}}, {}, 6,
             {{PSW, 0x5A}, {PC, kCodeAt + 12}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExecCore, UndefinedWordsSetRunState3AndMoveOn)
{
    const WORD words[] = {0xE700, 0xEF12, 0xF008, 0xFE4F, 0xFEEF, 0xFEFF, 0xFFEF, 0x9044, 0x9F27};
    UINT count = 0;
    for (WORD w : words) {
        Set(PC, 0x1000);
        Code(0x1000, {w, 0x1001});
        core.m_reg.m_r[0] = 0;
        Step();
        EXPECT_EQ(core.m_bySimRun, SIMRUN_UNDEFINED) << std::hex << w;
        EXPECT_EQ(Get(PC), 0x1002u) << std::hex << w;
        core.m_GetCount(&count);
        Step();
        EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
        EXPECT_EQ(core.m_reg.m_r[0], 1);
    }
    EXPECT_EQ(count, 17u);
}

TEST_F(ExecCore, CountAndRunStateAfterEveryInstruction)
{
    Set(PC, 0x1000);
    Code(0x1000, {0x1001, 0xE700, 0x9010, 0x9000, 0xCEFB});
    UINT count = 0;
    for (int i = 1; i <= 8; ++i) {
        ASSERT_EQ(core.m_Execute(), 0);
        core.m_GetCount(&count);
        EXPECT_EQ(count, UINT(i));
        EXPECT_EQ(core.m_bySimRun, (i % 4) == 2 ? SIMRUN_UNDEFINED : SIMRUN_EXECUTE) << i;
    }
}

TEST_F(ExecCore, SoftwareInterruptAndBreak)
{
    // Vectors: 0x80 + 2 * 5 for SWI 5, 4 for break, reset words at 0 and 2.
    Code(0x0000, {0x9300, 0x0400, 0x0500});
    Code(0x008A, {0x0300});
    Set(PC, 0x1000);
    Set(CSR, 0);
    Set(PSW, MIE | C);
    Code(0x1000, {0xE545});
    Step();
    EXPECT_EQ(Get(PC), 0x0300u);
    EXPECT_EQ(Get(ELR1), 0x1002u);
    EXPECT_EQ(Get(EPSW1), MIE | C);
    EXPECT_EQ(Get(PSW), C | 1);

    Code(0x0300, {0xFFFF});
    Step();
    EXPECT_EQ(Get(PC), 0x0500u);
    EXPECT_EQ(Get(ELR2), 0x0302u);
    EXPECT_EQ(Get(EPSW2), C | 1);
    EXPECT_EQ(Get(PSW), C | 2);

    // Break at level 2 resets the core.
    Code(0x0500, {0xFFFF});
    Set(SP, 0x1234);
    Step();
    EXPECT_EQ(Get(PC), 0x0400u);
    EXPECT_EQ(Get(SP), 0x9300u);
    EXPECT_EQ(Get(PSW), 0u);
}

} // namespace
} // namespace exec_test
