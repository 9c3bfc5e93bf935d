// The firmware's decimal arithmetic, called routine by routine on the core:
// expressions evaluated by its evaluator with the BCD unit, the results read
// back through its own formatting. Every expected value is checked by hand.
#include <gtest/gtest.h>

#include "FirmwareHarness.h"

namespace {

using fwtest::FirmwareHost;

constexpr int kErrNone = 0, kErrDiv0 = 1, kErrRange = 2, kErrRoot = 3, kErrSyntax = 4, kErrDepth = 5;

// An expression written in plain characters as the firmware's items:
// digits . E + - ( ) as they are, * and / the operators, ~ the negative
// sign, ^ the square, r the square root (with its parenthesis), A Ans.
std::vector<uint8_t> Items(const std::string& text)
{
    std::vector<uint8_t> out;
    for (char c : text) {
        switch (c) {
        case '*': out.push_back(0x80); break;
        case '/': out.push_back(0x81); break;
        case '~': out.push_back(0x82); break;
        case '^': out.push_back(0x83); break;
        case 'r': out.push_back(0x84); break;
        case 'A': out.push_back(0x85); break;
        default: out.push_back(uint8_t(c)); break;
        }
    }
    return out;
}

class Numbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_symbols = fwtest::LoadSymbols(FIRMWARE_SYM_PATH);
        ASSERT_TRUE(m_symbols.count("evaluate")) << "no symbol file at " << FIRMWARE_SYM_PATH;
        // As the boot does: the BCD unit works on all 24 digits.
        m_host.WriteData(0xF402, {6});
    }

    uint32_t Sym(const std::string& name) const { return uint32_t(m_symbols.at(name)); }

    struct Outcome {
        int error = -1;
        std::string shown; // num_format of the result
        std::string full;  // num_format_long of the result
    };

    std::array<uint8_t, 16> CallWith(const std::string& routine, uint32_t er0, uint32_t er2)
    {
        std::array<uint8_t, 16> regs{};
        regs[0] = uint8_t(er0), regs[1] = uint8_t(er0 >> 8);
        regs[2] = uint8_t(er2), regs[3] = uint8_t(er2 >> 8);
        EXPECT_TRUE(m_host.Call(Sym(routine), regs)) << routine << " did not return";
        return regs;
    }

    Outcome Evaluate(const std::string& text)
    {
        const std::vector<uint8_t> items = Items(text);
        m_host.WriteData(Sym("v_expr"), items);
        m_host.WriteData(Sym("v_expr_len"), {uint8_t(items.size())});
        Outcome out;
        out.error = CallWith("evaluate", 0, 0)[0];
        if (out.error == kErrNone) {
            CallWith("num_format", Sym("v_result"), Sym("v_text"));
            out.shown = m_host.ReadText(Sym("v_text"));
            CallWith("num_format_long", Sym("v_result"), Sym("v_text"));
            out.full = m_host.ReadText(Sym("v_text"));
        }
        return out;
    }

    FirmwareHost m_host;
    std::map<std::string, int64_t> m_symbols;
};

struct Case {
    const char* expression;
    const char* shown;
};

TEST_F(Numbers, ExpressionsGiveTheirResultsToFifteenDigits)
{
    const Case cases[] = {
        // precedence, parentheses, the negative sign, the square
        {"1+2*3", "7"},
        {"(1+2)*3", "9"},
        {"2(3+4)", "14"},               // a factor right before '(' multiplies
        {"2(3", "6"},                   // a missing ')' at the end
        {"8-2-1", "5"},
        {"16/4/2", "2"},
        {"~5-3", "-8"},
        {"3-5", "-2"},
        {"2*~3", "-6"},
        {"~3^", "-9"},                  // -(3 squared)
        {"(~3)^", "9"},
        {"2^^", "16"},
        {"~~4", "4"},
        {"~0", "0"},
        {"0.000", "0"},
        // decimals
        {"0.1+0.2", "0.3"},
        {"0.3-0.1", "0.2"},
        {"1.1-2.2", "-1.1"},
        {"10-0.1", "9.9"},
        {".5*4", "2"},
        {"2.", "2"},
        // division and rounding half away from zero at the 15th digit
        {"2/3", "0.666666666666667"},
        {"~2/3", "-0.666666666666667"},
        {"1/3", "0.333333333333333"},
        {"1/3*3", "0.999999999999999"},
        {"1/7", "0.142857142857143"},
        {"1.000000000000005", "1.00000000000001"},
        {"1.000000000000004", "1"},
        {"~1.000000000000005", "-1.00000000000001"},
        {"0.9999999999999995", "1"},
        {"99999999999999.95", "100000000000000"},
        {"123456789012345.6", "123456789012346"},
        {"123456789*987654321", "1.21932631112635E17"},
        // plain up to 15 integer digits and down to 1E-9, else an exponent
        {"999999999999999", "999999999999999"},
        {"1E15-1", "999999999999999"},
        {"1E16-1", "1E16"},
        {"123456789012345*10", "1.23456789012345E15"},
        {"0.000000001", "0.000000001"},
        {"0.0000000001", "1E-10"},
        {"2E~10*3", "6E-10"},
        {"1.5E20", "1.5E20"},
        {"~1.5E20", "-1.5E20"},
        {"E3", "1000"},
        {"1E-5", "0.00001"},
        {"1E+2", "100"},
        {"9.99999999999999E99", "9.99999999999999E99"},
        {"1E-99", "1E-99"},
        {"1E-99/10", "0"},              // below the range: 0
        {"1E-50*1E-50", "0"},
        // a small part lost in a sum or a difference
        {"1-1E-20", "1"},
        {"1+1E-20", "1"},
        {"1E20+1-1E20", "0"},
        {"1+5E-15", "1.00000000000001"},
        {"1-5E-16", "1"},
        {"1-6E-16", "0.999999999999999"},
        // square roots: digit by digit, then rounded
        {"r2", "1.4142135623731"},     // 1.41421356237309|50...
        {"r16", "4"},
        {"r10", "3.16227766016838"},
        {"r0.0001", "0.01"},
        {"r1E-99", "3.16227766016838E-50"},
        {"r(9E98)", "3E49"},
        {"r(9E99)", "9.48683298050514E49"},
        {"r0", "0"},
        {"2r4)+1", "5"},                 // r opens its own parenthesis
        {"2r(4)+1", "4.47213595499958"},
        {"r2)^", "2.00000000000001"},
        // Ans is 0 before any result
        {"A+1", "1"},
        {"2A", "0"},
    };
    for (const Case& c : cases) {
        const Outcome out = Evaluate(c.expression);
        EXPECT_EQ(out.error, kErrNone) << c.expression;
        EXPECT_EQ(out.shown, c.shown) << c.expression;
    }
}

TEST_F(Numbers, ErrorsOfTheArithmeticAndOfTheInput)
{
    struct ErrorCase {
        const char* expression;
        int error;
    };
    const ErrorCase cases[] = {
        {"1/0", kErrDiv0},
        {"5/(3-3)", kErrDiv0},
        {"0/0", kErrDiv0},
        {"9E99*10", kErrRange},
        {"1E99*1E99", kErrRange},
        {"1E100", kErrRange},
        {"1E9999", kErrRange},
        {"9.999999999999999E99", kErrRange}, // rounds up to 1E100
        {"r~4", kErrRoot},
        {"1+", kErrSyntax},
        {"*2", kErrSyntax},
        {"(", kErrSyntax},
        {")", kErrSyntax},
        {"1)", kErrSyntax},
        {"1..2", kErrSyntax},
        {"1.2.3", kErrSyntax},
        {".", kErrSyntax},
        {"E", kErrSyntax},
        {"2E", kErrSyntax},
        {"2E~", kErrSyntax},
        {"A2", kErrSyntax},
        {"2~3", kErrSyntax},
        {"", kErrSyntax},
        {"(((((((((((((((((((((((((1", kErrDepth}, // 25 open parentheses
    };
    for (const ErrorCase& c : cases) EXPECT_EQ(Evaluate(c.expression).error, c.error) << c.expression;
    // 24 open parentheses are still fine.
    EXPECT_EQ(Evaluate("((((((((((((((((((((((((1").shown, "1");
}

TEST_F(Numbers, LongFormHasTwentyThreeDigitsAndAThreeDigitExponent)
{
    const Case cases[] = {
        {"2/3", " 6.6666666666666700000000E-001"},
        {"~1.5E20", "-1.5000000000000000000000E+020"},
        {"0", " 0.0000000000000000000000E+000"},
        {"123456789012345", " 1.2345678901234500000000E+014"},
        {"1E-99", " 1.0000000000000000000000E-099"},
    };
    for (const Case& c : cases) {
        const Outcome out = Evaluate(c.expression);
        ASSERT_EQ(out.error, kErrNone) << c.expression;
        EXPECT_EQ(out.full, c.shown) << c.expression;
        EXPECT_EQ(out.full.size(), 30u);
        EXPECT_EQ(out.full[25], 'E');
    }
}

// Ans is the record the evaluator reads for the Ans item.
TEST_F(Numbers, AnsTakesTheLastResult)
{
    ASSERT_EQ(Evaluate("2/3").error, kErrNone);
    m_host.WriteData(Sym("v_ans"), m_host.ReadData(Sym("v_result"), 12));
    EXPECT_EQ(Evaluate("A*3").shown, "2");
    EXPECT_EQ(Evaluate("A^").shown, "0.444444444444445");
    EXPECT_EQ(Evaluate("~A").shown, "-0.666666666666667");
}

} // namespace
