// Arithmetic and register classes: ALU flags, shifts, register pairs,
// decimal adjust, negate, sign extension, multiply and divide.
#include "ExecFixture.h"

namespace exec_test {
namespace {

class Alu : public ExecCore, public ::testing::WithParamInterface<Case> {};

TEST_P(Alu, Runs) { Run(GetParam()); }

// R0 = n0, R1 = n1, PSW = p before; R0, R1 and the whole PSW after.
Case Op(const char* name, WORD code, UINT r0, UINT r1, UINT psw, UINT r0After, UINT pswAfter)
{
    return {name, {code}, {{0, r0}, {1, r1}, {PSW, psw}}, {}, 1, {{0, r0After}, {1, r1}, {PSW, pswAfter}}, {}};
}

INSTANTIATE_TEST_SUITE_P(
    Flags, Alu,
    ::testing::Values(
        // carry rules
        Op("add 1 to 0x7F", 0x1001, 0x7F, 0, 0, 0x80, S | OV | HC),
        Op("add wraps to zero", 0x1001, 0xFF, 0, 0, 0x00, C | Z | HC),
        Op("add with carry keeps Z only when it was set", 0x8016, 0xFF, 0x00, C | Z, 0x00, C | Z | HC),
        Op("add with carry clears Z", 0x8016, 0xFF, 0x00, C, 0x00, C | HC),
        Op("add with carry, carry in", 0x6010, 0x0F, 0, C, 0x20, HC),
        // borrow rules
        Op("compare with borrow, borrow in", 0x8015, 0x00, 0x00, C | Z, 0x00, C | S | HC),
        Op("compare with borrow, no borrow, Z stays", 0x8015, 0x00, 0x00, Z, 0x00, Z),
        Op("compare with borrow never sets Z", 0x8015, 0x00, 0x00, 0, 0x00, 0),
        Op("subtract with borrow out", 0x8018, 0x10, 0x20, 0, 0xF0, C | S),
        Op("subtract overflows", 0x8018, 0x80, 0x01, 0, 0x7F, OV | HC),
        Op("subtract with borrow", 0x8019, 0x10, 0x10, C | Z, 0xFF, C | S | HC),
        Op("compare equal", 0x7012, 0x12, 0, C | S, 0x12, Z),
        Op("compare below", 0x7013, 0x12, 0, 0, 0x12, C | S | HC),
        // logic and move keep C, OV, HC
        Op("and to zero", 0x20F0, 0x0F, 0, C, 0x00, C | Z),
        Op("or", 0x3080, 0x01, 0, OV, 0x81, OV | S),
        Op("xor", 0x8004, 0xFF, 0xFF, HC | S, 0x00, HC | Z),
        Op("move sets S", 0x0080, 0x00, 0, C | OV | HC | Z, 0x80, C | OV | HC | S),
        Op("move keeps MIE and level", 0x8010, 0x55, 0x00, MIE | 2, 0x00, MIE | 2 | Z),
        // decimal adjust, negate
        Op("decimal adjust after add 0x9A", 0x801F, 0x9A, 0, 0, 0x00, C | Z | HC),
        Op("decimal adjust after add 0x1B with HC", 0x801F, 0x1B, 0, HC, 0x21, HC),
        Op("decimal adjust after add, high digit 9, low 10", 0x801F, 0x9A, 0, OV, 0x00, C | Z | HC | OV),
        Op("decimal adjust after add, carry in", 0x801F, 0x12, 0, C, 0x72, C),
        Op("decimal adjust after add, low 10, high 8", 0x801F, 0x8A, 0, 0, 0x90, S | HC),
        Op("decimal adjust after subtract 0x0E with HC", 0x803F, 0x0E, 0, HC, 0x08, 0),
        Op("decimal adjust after subtract, borrow", 0x803F, 0xF5, 0, C, 0x95, C | S),
        Op("decimal adjust after subtract sets C", 0x803F, 0x05, 0, HC, 0xFF, C | S | HC),
        Op("negate 0x80", 0x805F, 0x80, 0, 0, 0x80, C | S | OV),
        Op("negate 0", 0x805F, 0x00, 0, C | OV | HC, 0x00, Z),
        Op("negate 1", 0x805F, 0x01, 0, 0, 0xFF, C | S | HC),
        Op("reserved adjust form does nothing", 0x807F, 0x9A, 0, C, 0x9A, C)),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Shifts: only C changes; a count of 0 does nothing; counts are taken mod 8
// for the shift but count 8 still sets C by the rule of each direction.
INSTANTIATE_TEST_SUITE_P(
    Shifts, Alu,
    ::testing::Values(
        Op("shift left by R1 = 8", 0x801A, 0x81, 8, C, 0x81, 0),
        Op("shift right by R1 = 8", 0x801C, 0x81, 8, 0, 0x81, C),
        Op("shift by R1 = 0 changes nothing", 0x801C, 0x81, 0, Z, 0x81, Z),
        Op("shift left 1", 0x901A, 0x81, 0, 0, 0x02, C),
        Op("shift left 3", 0x903A, 0x31, 0, C | Z, 0x88, Z | C),
        Op("shift right 1", 0x901C, 0x02, 0, C, 0x01, 0),
        Op("shift right 4", 0x904C, 0x18, 0, 0, 0x01, C),
        Op("arithmetic shift right 2", 0x902E, 0x86, 0, 0, 0xE1, C),
        Op("arithmetic shift right by 8", 0x908E, 0x86, 0, 0, 0x86, C),
        Op("shift left by immediate 8", 0x908A, 0xFF, 0, C, 0xFF, 0),
        Op("shift right by 9 acts as 1", 0x909C, 0x03, 0, 0, 0x01, C)),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Shifts that take bits from the neighbouring register, wrapping R0 <-> R15.
INSTANTIATE_TEST_SUITE_P(
    ShiftsWithNeighbour, Alu,
    ::testing::Values(
        Case{"SLLC R0 takes from R15", {0x903B}, {{0, 0x01}, {15, 0xE0}}, {}, 1, {{0, 0x0F}, {15, 0xE0}, {PSW, 0}}, {}},
        Case{"SLLC R5 takes from R4", {0x952B}, {{5, 0x40}, {4, 0xC0}}, {}, 1, {{5, 0x03}, {PSW, C}}, {}},
        Case{"SRLC R15 takes from R0", {0x9F4D}, {{15, 0x18}, {0, 0x0A}}, {}, 1, {{15, 0xA1}, {PSW, C}}, {}},
        Case{"SRLC R3 takes from R4", {0x931D}, {{3, 0x02}, {4, 0x01}}, {}, 1, {{3, 0x81}, {PSW, 0}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Register pairs, multiply, divide, sign extension.
INSTANTIATE_TEST_SUITE_P(
    Pairs, Alu,
    ::testing::Values(
        Case{"ER0 = 0xFFFF plus 1", {0xE081}, {{0, 0xFF}, {1, 0xFF}}, {}, 1, {{0, 0}, {1, 0}, {PSW, C | Z | HC}}, {}},
        Case{"move -1 into ER0", {0xE07F}, {{0, 0x12}, {1, 0x34}, {PSW, Z}}, {}, 1, {{0, 0xFF}, {1, 0xFF}, {PSW, S}}, {}},
        Case{"move 0 into ER2", {0xE200}, {{2, 0x12}, {3, 0x34}}, {}, 1, {{2, 0}, {3, 0}, {PSW, Z}}, {}},
        Case{"ER4 = 0x7FFF plus 1", {0xE481}, {{4, 0xFF}, {5, 0x7F}}, {}, 1, {{4, 0}, {5, 0x80}, {PSW, S | OV | HC}}, {}},
        Case{"ER6 plus -2", {0xE6FE}, {{6, 0x01}, {7, 0x00}}, {}, 1, {{6, 0xFF}, {7, 0xFF}, {PSW, S}}, {}},
        Case{"add ER0, ER2", {0xF026}, {{0, 0x00}, {1, 0x80}, {2, 0x00}, {3, 0x80}}, {}, 1,
             {{0, 0}, {1, 0}, {PSW, C | Z | OV}}, {}},
        Case{"compare ER0, ER2 below", {0xF027}, {{0, 0x00}, {1, 0x10}, {2, 0x01}, {3, 0x10}}, {}, 1,
             {{0, 0}, {1, 0x10}, {PSW, C | S | HC}}, {}},
        Case{"compare ER0, ER2 equal", {0xF027}, {{0, 0x34}, {1, 0x12}, {2, 0x34}, {3, 0x12}}, {}, 1,
             {{PSW, Z}}, {}},
        Case{"move ER0, ER2", {0xF025}, {{2, 0x00}, {3, 0x80}, {PSW, C}}, {}, 1, {{0, 0}, {1, 0x80}, {PSW, C | S}}, {}},
        Case{"multiply", {0xF024}, {{0, 0x12}, {2, 0x34}, {PSW, Z | C}}, {}, 1, {{0, 0xA8}, {1, 0x03}, {PSW, C}}, {}},
        Case{"multiply by 0", {0xF024}, {{0, 0x12}, {1, 0x99}, {2, 0}}, {}, 1, {{0, 0}, {1, 0}, {PSW, Z}}, {}},
        Case{"divide 0x1234 by 0x10", {0xF029}, {{0, 0x34}, {1, 0x12}, {2, 0x10}, {PSW, C}}, {}, 1,
             {{0, 0x23}, {1, 0x01}, {2, 0x04}, {PSW, 0}}, {}},
        Case{"divide 0x1234 by 0", {0xF029}, {{0, 0x34}, {1, 0x12}, {2, 0}}, {}, 1,
             {{0, 0x34}, {1, 0x12}, {2, 0}, {PSW, C}}, {}},
        Case{"divide 0 by 0", {0xF029}, {{0, 0}, {1, 0}, {2, 0}}, {}, 1, {{PSW, C | Z}}, {}},
        Case{"divide 5 by 7: quotient 0", {0xF029}, {{0, 5}, {1, 0}, {2, 7}}, {}, 1,
             {{0, 0}, {1, 0}, {2, 5}, {PSW, Z}}, {}},
        Case{"divide, remainder overwrites the quotient's high byte", {0xF019}, {{0, 0x34}, {1, 0x12}}, {}, 1,
             {{0, 0x02}, {1, 0x10}, {PSW, 0}}, {}},
        Case{"sign extension", {0x808F}, {{8, 0x80}, {9, 0x12}}, {}, 1, {{8, 0x80}, {9, 0xFF}, {PSW, S}}, {}},
        Case{"sign extension of 0", {0x8A2F}, {{2, 0}, {3, 0x12}}, {}, 1, {{3, 0}, {PSW, Z}}, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The public arithmetic routines act as their instruction forms.
TEST_F(ExecCore, ArithmeticRoutinesAsMethods)
{
    core.m_reg.m_r[3] = 0x7F;
    core.instCalc(1, 3, 1);
    EXPECT_EQ(core.m_reg.m_r[3], 0x80);
    EXPECT_EQ(core.m_reg.m_psw, S | OV | HC);
    core.instCalc(10, 3, 1); // no such ALU operation
    EXPECT_EQ(core.m_reg.m_r[3], 0x80);

    core.instShift(0xC, 3, 7);
    EXPECT_EQ(core.m_reg.m_r[3], 0x01);
    EXPECT_EQ(core.m_reg.m_psw & C, 0u);

    core.instCalcImm7(0, 4, 0x40);
    EXPECT_EQ(core.m_reg.m_r[4], 0xC0);
    EXPECT_EQ(core.m_reg.m_r[5], 0xFF);

    core.m_reg.m_r[6] = 1;
    core.m_reg.m_r[7] = 0;
    core.instCalcErm(6, 4, 6);
    EXPECT_EQ(core.m_reg.m_r[4], 0xC1);
    EXPECT_EQ(core.m_reg.m_r[5], 0xFF);
}

} // namespace
} // namespace exec_test
