// Loads, stores, bit operations, EA, the DSR prefix and the store reports to
// the BCD unit; refused accesses.
#include "ExecFixture.h"

namespace exec_test {
namespace {

class Mem : public ExecCore, public ::testing::WithParamInterface<Case> {};

TEST_P(Mem, Runs) { Run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Modes, Mem,
    ::testing::Values(
        Case{"word load at odd EA reads the even word", {0x9032}, {{EA, 0x9001}}, {{0x9000, 0x34}, {0x9001, 0x92}}, 1,
             {{0, 0x34}, {1, 0x92}, {EA, 0x9001}, {PSW, S}, {PC, kCodeAt + 2}}, {}},
        Case{"word load with post-increment", {0x9052}, {{EA, 0x9001}}, {{0x9000, 0x01}, {0x9001, 0x02}}, 1,
             {{0, 0x01}, {1, 0x02}, {EA, 0x9002}, {PSW, 0}}, {}},
        Case{"byte load with post-increment keeps an odd EA", {0x9050}, {{EA, 0x9001}, {PSW, S}}, {{0x9001, 0}}, 1,
             {{0, 0}, {EA, 0x9002}, {PSW, Z}}, {}},
        Case{"post-increment wraps EA", {0x9056}, {{EA, 0xFFF9}}, {}, 1, {{EA, 0x0000}}, {}},
        Case{"byte store and load, direct address", {0x9211, 0x9100, 0x9310, 0x9100}, {{2, 0xA5}}, {}, 2,
             {{3, 0xA5}, {PSW, S}, {PC, kCodeAt + 8}}, {{0x9100, 0xA5}}},
        Case{"word store, direct address rounds down", {0x9213, 0x9101}, {{2, 0x11}, {3, 0x22}}, {}, 1, {},
             {{0x9100, 0x11}, {0x9101, 0x22}}},
        Case{"byte load through ER2", {0x9020}, {{2, 0x23}, {3, 0x91}}, {{0x9123, 0x7E}}, 1, {{0, 0x7E}}, {}},
        Case{"byte store through ER4 plus displacement", {0x9149, 0x0010}, {{1, 0x5A}, {4, 0xF8}, {5, 0x90}}, {}, 1,
             {}, {{0x9108, 0x5A}}},
        Case{"displacement wraps the address", {0x9048, 0xF000}, {{4, 0x00}, {5, 0xA0}}, {{0x9000, 0x44}}, 1,
             {{0, 0x44}}, {}},
        Case{"word load through ER2 plus displacement", {0xA028, 0x0003}, {{0, 0x55}, {1, 0x66}, {2, 0x00}, {3, 0x91}},
             {{0x9102, 0x00}, {0x9103, 0x00}}, 1, {{0, 0}, {1, 0}, {PSW, Z}}, {}},
        Case{"byte load at BP - 1", {0xD03F}, {{12, 0x00}, {13, 0x91}}, {{0x90FF, 0x80}}, 1, {{0, 0x80}, {PSW, S}}, {}},
        Case{"word store at FP + 2", {0xB0C2}, {{0, 0xCD}, {1, 0xAB}, {14, 0x01}, {15, 0x91}}, {}, 1, {},
             {{0x9102, 0xCD}, {0x9103, 0xAB}}},
        Case{"byte store at BP - 32", {0xD1A0}, {{1, 0x3C}, {12, 0x20}, {13, 0x91}}, {}, 1, {}, {{0x9100, 0x3C}}},
        Case{"four-byte store at 0xFFFE stops at the bank end", {0x9035}, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {EA, 0xFFFE}},
             {{0xFFFD, 0xEE}}, 1, {}, {{0xFFFD, 0xEE}, {0xFFFE, 1}, {0xFFFF, 2}, {0x10000, 0}, {0x10001, 0}}},
        Case{"eight-byte load from 0xFFFC takes four bytes", {0x9036}, {{4, 0x99}, {EA, 0xFFFC}},
             {{0xFFFC, 1}, {0xFFFD, 2}, {0xFFFE, 3}, {0xFFFF, 0x84}}, 1,
             {{0, 1}, {1, 2}, {2, 3}, {3, 0x84}, {4, 0x99}, {PSW, S}}, {}},
        Case{"eight-byte load into R12 stops after R15", {0x9C36}, {{EA, 0x9000}, {LR, 0x1234}},
             {{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9003, 4}, {0x9004, 5}}, 1,
             {{12, 1}, {13, 2}, {14, 3}, {15, 4}, {PC, kCodeAt + 2}, {LR, 0x1234}}, {}},
        Case{"eight-byte store with post-increment", {0x9057}, {{0, 1}, {7, 8}, {EA, 0x9101}}, {}, 1, {{EA, 0x9108}},
             {{0x9100, 1}, {0x9107, 8}}},
        Case{"four-byte load of zeros sets Z", {0x9434}, {{EA, 0x9200}, {PSW, S}}, {}, 1, {{PSW, Z}}, {}},
        Case{"load inside the ROM window reads code memory", {0x9010, 0x8000}, {}, {}, 1, {{0, 0x0D}}, {}},
        Case{"store inside the ROM window is dropped", {0x9011, 0x8000, 0x9110, 0x8000}, {{0, 0x55}}, {}, 2,
             {{1, 0x0D}}, {}},
        // EA loads
        Case{"EA = ER2", {0xF02A}, {{2, 0x34}, {3, 0x12}}, {}, 1, {{EA, 0x1234}}, {}},
        Case{"EA = ER2 + displacement", {0xF02B, 0xFFFF}, {{2, 0x34}, {3, 0x12}}, {}, 1, {{EA, 0x1233}}, {}},
        Case{"EA = address", {0xF00C, 0xBEEF}, {}, {}, 1, {{EA, 0xBEEF}, {PC, kCodeAt + 4}}, {}},
        // increment and decrement at EA
        Case{"increment 0x7F at EA", {0xFE2F}, {{EA, 0x9100}, {PSW, C | Z}}, {{0x9100, 0x7F}}, 1,
             {{PSW, C | S | OV | HC}}, {{0x9100, 0x80}}},
        Case{"increment 0xFF at EA", {0xFE2F}, {{EA, 0x9100}}, {{0x9100, 0xFF}}, 1, {{PSW, Z | HC}}, {{0x9100, 0x00}}},
        Case{"decrement 0x80 at EA", {0xFE3F}, {{EA, 0x9100}, {PSW, S}}, {{0x9100, 0x80}}, 1, {{PSW, OV | HC}},
             {{0x9100, 0x7F}}},
        Case{"decrement 1 at EA", {0xFE3F}, {{EA, 0x9100}}, {{0x9100, 0x01}}, 1, {{PSW, Z}}, {{0x9100, 0x00}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Bits, Mem,
    ::testing::Values(
        Case{"set a register bit", {0xA330}, {{3, 0x00}}, {}, 1, {{3, 0x08}, {PSW, Z}}, {}},
        Case{"test a register bit", {0xA371}, {{3, 0x80}, {PSW, Z}}, {}, 1, {{3, 0x80}, {PSW, 0}}, {}},
        Case{"clear a register bit", {0xA302}, {{3, 0xFF}}, {}, 1, {{3, 0xFE}, {PSW, 0}}, {}},
        Case{"test bit 7 of 0xF014", {0xA0F1, 0xF014}, {}, {{0xF014, 0x80}}, 1, {{PSW, 0}, {PC, kCodeAt + 4}},
             {{0xF014, 0x80}}},
        Case{"set a memory bit", {0xA0B0, 0x9100}, {}, {{0x9100, 0x01}}, 1, {{PSW, Z}}, {{0x9100, 0x09}}},
        Case{"clear a memory bit", {0xA082, 0x9100}, {}, {{0x9100, 0x01}}, 1, {{PSW, 0}}, {{0x9100, 0x00}}},
        Case{"set a bit inside the ROM window: dropped", {0xA080, 0x8000}, {}, {}, 1, {{PSW, 0}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The DSR prefix: data accesses of the next instruction go to segment DSR.
INSTANTIATE_TEST_SUITE_P(
    Prefix, Mem,
    ::testing::Values(
        Case{"DSR immediate: next load from segment 1, the one after from 0", {0xE301, 0x9030, 0x9130},
             {{EA, 0xA000}}, {{0x1A000, 0x11}, {0xA000, 0x22}}, 3, {{0, 0x11}, {1, 0x22}}, {}},
        Case{"prefix used up by an instruction without data access", {0xE301, 0xF00D, 0x9030}, {{EA, 0xA000}},
             {{0x1A000, 0x11}, {0xA000, 0x22}}, 3, {{0, 0x22}}, {}},
        Case{"DSR from a register", {0x902F, 0x9031}, {{0, 0x77}, {2, 0x01}, {EA, 0x2000}}, {}, 2, {},
             {{0x12000, 0x77}}},
        Case{"DSR prefix keeps DSR", {0xE302, 0xF00D, 0xFE9F, 0x9013, 0x0100}, {{0, 0x12}, {1, 0x34}}, {}, 4, {},
             {{0x20100, 0x12}, {0x20101, 0x34}}},
        Case{"prefix after prefix", {0xE301, 0xE302, 0x9010, 0x0000}, {}, {{0x20000, 0x5A}}, 3, {{0, 0x5A}}, {}},
        Case{"DSR 0 is segment 0", {0xE300, 0x9010, 0x9100}, {}, {{0x9100, 0x66}}, 2, {{0, 0x66}}, {}},
        Case{"prefixed increment at EA", {0xE301, 0xFE2F}, {{EA, 0x0005}}, {{0x10005, 0x41}}, 2, {},
             {{0x10005, 0x42}}},
        Case{"prefixed bit operation", {0xE301, 0xA0F0, 0x0006}, {}, {}, 2, {{PSW, Z}}, {{0x10006, 0x80}}},
        Case{"prefixed eight-byte store stops at the segment's end", {0xE301, 0x9037},
             {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {EA, 0xFFFC}}, {}, 2, {},
             {{0x1FFFC, 1}, {0x1FFFF, 4}, {0x20000, 0}}},
        Case{"stack accesses ignore the prefix", {0xE301, 0xF04E}, {{0, 0x99}, {SP, 0x9200}}, {}, 2, {{SP, 0x91FE}},
             {{0x91FE, 0x99}, {0x191FE, 0}}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ExecCore, PrefixStateCountsDown)
{
    Set(PC, 0x1000);
    Code(0x1000, {0xE305, 0xF00D, 0xF00D});
    Step();
    EXPECT_EQ(core.m_GetDsrPrefix(), 1);
    EXPECT_EQ(core.m_GetDSR(), 5);
    Step();
    EXPECT_EQ(core.m_GetDsrPrefix(), 0);
    EXPECT_EQ(core.m_GetDSR(), 5);
}

// A refused access ends the instruction: -1, PC stays, what was done stays.
class Refused : public ExecCore {
protected:
    void SetUp() override
    {
        // Data 0x0-0x12345: extended memory ends at index 0x2345; data memory
        // from 0xA000 with the window 0..0x8FFF leaves 0x9000-0x9FFF unheld.
        core.m_SetCodeMemorySize(0, 0xFFFF);
        core.m_SetDataMemorySize(0xA000, 0x12345);
        core.m_SetRomWindowSize(0, 0x8FFF);
        core.m_SetMemoryModel(1);
        core.m_SetCodeMemoryDefaultCode(0xF00D);
        core.InitSetting();
        Set(PC, 0x1000);
    }

    void ExpectRefusedAt(UINT pc, UINT count)
    {
        EXPECT_EQ(core.m_Execute(), -1);
        EXPECT_EQ(Get(PC), pc);
        UINT n = 0;
        core.m_GetCount(&n);
        EXPECT_EQ(n, count);
        EXPECT_EQ(core.m_bySimRun, SIMRUN_EXECUTE);
    }
};

TEST_F(Refused, StoreWhoseThirdByteIsRefusedKeepsTheFirstTwo)
{
    Code(0x1000, {0xE301, 0x9035});
    for (BYTE r = 0; r < 4; ++r) core.m_reg.m_r[r] = BYTE(0x10 + r);
    Set(EA, 0x2344);
    Step();
    ExpectRefusedAt(0x1002, 2);
    BYTE bytes[2] = {};
    ASSERT_EQ(core.m_ReadDataMemory(0x12344, 2, bytes), 0);
    EXPECT_EQ(bytes[0], 0x10);
    EXPECT_EQ(bytes[1], 0x11);
    // The prefix is not counted down: the retry runs in the same segment.
    EXPECT_EQ(core.m_GetDsrPrefix(), 1);
    ExpectRefusedAt(0x1002, 3);
}

TEST_F(Refused, LoadsAndTheirSideEffects)
{
    // Byte load from an address that no memory holds.
    Code(0x1000, {0x9010, 0x9800});
    core.m_reg.m_r[0] = 0x42;
    ExpectRefusedAt(0x1000, 1);
    EXPECT_EQ(core.m_reg.m_r[0], 0x42);

    // Post-increment has moved EA before the refused access.
    Code(0x1000, {0x9052});
    Set(EA, 0x9800);
    ExpectRefusedAt(0x1000, 2);
    EXPECT_EQ(Get(EA), 0x9802u);

    // Increment at EA with an unheld byte.
    Code(0x1000, {0xFE2F});
    Set(EA, 0x9000);
    ExpectRefusedAt(0x1000, 3);

    // Memory bit operation.
    Code(0x1000, {0xA080, 0x9000});
    ExpectRefusedAt(0x1000, 4);

    // A good access then runs and moves on.
    Code(0x1000, {0x9010, 0xA000});
    Step();
    EXPECT_EQ(Get(PC), 0x1004u);
}

TEST_F(Refused, StackAccesses)
{
    // Push below the data memory: SP stays.
    Code(0x1000, {0xF05E});
    Set(SP, 0xA000);
    ExpectRefusedAt(0x1000, 1);
    EXPECT_EQ(Get(SP), 0xA000u);

    // A word at 0xFFFF does not wrap: its high byte is refused.
    Code(0x1000, {0xF01E});
    Set(SP, 0xFFFF);
    ExpectRefusedAt(0x1000, 2);
    EXPECT_EQ(Get(SP), 0xFFFFu);

    // Pop of four bytes wraps its byte offsets (a word would not).
    Code(0x1000, {0xF02E});
    BYTE b[2] = {0xAA, 0xBB};
    ASSERT_EQ(core.m_WriteDataMemory(0xFFFE, 2, b), 0);
    Set(SP, 0xFFFE);
    // (SP + 2) & 0xFFFF = 0 is inside the ROM window, read from code memory.
    Step();
    EXPECT_EQ(core.m_reg.m_r[0], 0xAA);
    EXPECT_EQ(core.m_reg.m_r[1], 0xBB);
    EXPECT_EQ(core.m_reg.m_r[2], 0x0D);
    EXPECT_EQ(Get(SP), 0x0002u);
}

TEST_F(ExecCore, FetchFromUnheldCodeFailsWithoutCounting)
{
    // Extended memory ends at 0x17FFFF (index): segment 0x19 holds nothing.
    Set(CSR, 0xF);
    core.m_SetDataMemorySize(0, 0xFFFF);
    core.m_SetCodeMemorySize(0, 0x7FFFF); // extended memory 0..0x6FFFF
    Set(PC, 0x0000);
    core.m_bySimRun = SIMRUN_UNDEFINED;
    EXPECT_EQ(core.m_Execute(), -1);
    UINT n = 0;
    core.m_GetCount(&n);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(Get(PC), 0u);
    EXPECT_EQ(core.m_bySimRun, SIMRUN_UNDEFINED);

    // The last word of extended code memory: the instruction is there but
    // the word after it wraps to the segment's start, which is held.
    Set(CSR, 7);
    Set(PC, 0xFFFE);
    Code(0x7FFFE, {0x1005});
    Step();
    EXPECT_EQ(core.m_reg.m_r[0], 5);
    EXPECT_EQ(Get(PC), 0u);
    EXPECT_EQ(Get(CSR), 7u);
}

// Every byte a store instruction writes in segment 0 reaches the BCD unit;
// bit operations, pushes, host writes and segment >= 1 stores do not.
TEST_F(ExecCore, StoresReportEachByteToTheBcdUnit)
{
    // A command byte stored by a bit operation or by the host is not taken.
    Poke(0xF400, 0x00);
    Set(PC, 0x1000);
    Code(0x1000, {0xA0F0, 0xF400});
    Step();
    EXPECT_EQ(Peek(0xF400), 0x80);
    EXPECT_EQ(core.m_bcd.m_pMem, nullptr);

    // Pushes and prefixed stores are not reported either.
    Set(PC, 0x1100);
    Code(0x1100, {0xF05E, 0xE301, 0x9011, 0xF400});
    Set(SP, 0x9200);
    Step(3);
    EXPECT_EQ(core.m_bcd.m_pMem, nullptr);

    // A byte store to 0xF400 runs the command at once (command 0x00: only
    // the digit counts, then the unit marks the command as taken).
    Set(PC, 0x1200);
    Code(0x1200, {0x9011, 0xF400});
    core.m_reg.m_r[0] = 0x00;
    Step();
    EXPECT_EQ(core.m_bcd.m_pMem, &core.m_DMem);
    EXPECT_EQ(Peek(0xF400), 0xFF);
    EXPECT_EQ(Peek(0xF414), 24); // register 0 is all zeros

    // A word store to 0xF402: the length byte is clamped when reported.
    Set(PC, 0x1300);
    Code(0x1300, {0x9013, 0xF402});
    core.m_reg.m_r[0] = 0x37;
    core.m_reg.m_r[1] = 0x99;
    Step();
    EXPECT_EQ(Peek(0xF402), 6);
    EXPECT_EQ(Peek(0xF403), 0x99);

    // A word store to 0xF404 reports the loop byte (cut to 5 bits) and the
    // macro byte.
    Set(PC, 0x1400);
    Code(0x1400, {0x9013, 0xF404});
    core.m_reg.m_r[0] = 0xFF;
    core.m_reg.m_r[1] = 0x00;
    Step();
    EXPECT_EQ(Peek(0xF404), 0x1F);

    // Four bytes through EA: each one reported (0xF402 clamped again).
    Poke(0xF402, 0x0F);
    Set(PC, 0x1500);
    Code(0x1500, {0x9035});
    Set(EA, 0xF400);
    core.m_reg.m_r[0] = 0x00;
    core.m_reg.m_r[1] = 0x00;
    core.m_reg.m_r[2] = 0x30;
    core.m_reg.m_r[3] = 0x00;
    Step();
    EXPECT_EQ(Peek(0xF400), 0xFF);
    EXPECT_EQ(Peek(0xF402), 1);
}

TEST_F(ExecCore, StoreIntoTheRomWindowIsStillReported)
{
    core.m_bcd.m_pMem = nullptr;
    Set(PC, 0x1000);
    Code(0x1000, {0x9011, 0x8000});
    Step();
    EXPECT_EQ(core.m_bcd.m_pMem, &core.m_DMem);
}

TEST_F(ExecCore, DisabledBcdUnitLeavesTheCommandByte)
{
    core.m_SetPeriBCD(0);
    Set(PC, 0x1000);
    Code(0x1000, {0x9011, 0xF400});
    core.m_reg.m_r[0] = 0x14;
    Step();
    EXPECT_EQ(Peek(0xF400), 0x14);
}

} // namespace
} // namespace exec_test
