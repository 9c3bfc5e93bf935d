// The decimal arithmetic unit driven through byte reports on a data memory,
// as the core's store instructions drive it. Expected values come from plain
// integer and digit-string arithmetic in this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BcdDecimal.h"
#include "CorvexBcd.h"

namespace {

using namespace bcd_test;

// Registers compared as decimal text, so a failure shows the numbers.
#define EXPECT_EQ_DEC(a, b) EXPECT_EQ(ToDec(a), ToDec(b))

// Each nibble indexes the digit table, high nibble first; for example 0x3C gives h[3] and h[12],
// so the result is "0x3C".
std::string Hex(BYTE b)
{
    static const char* h = "0123456789ABCDEF";
    return std::string("0x") + h[b >> 4] + h[b & 15];
}

// Each test gets a fresh memory and unit, and SetUp puts them in a known idle state. Helpers write
// either plainly (Poke) or as a store instruction would (Store), and read registers back as packed
// decimal.
class BcdUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mem.SetRange(0, 0xFFFF), 0);
        // Poked without a report, so nothing runs. ExpectReady requires the command byte to read
        // 0xFF after every run, and EveryCommandByteFinishes treats 0xFF as a command without a
        // function.
        Poke(CMD, 0xFF);
        // Goes through Store so the unit sees the report; the clamp table expects 6 to be kept as
        // written.
        Store(LEN, 6);
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
    // returning void. On a failed read the zero-initialised byte is returned.
    BYTE Peek(UINT a) const
    {
        BYTE b = 0;
        EXPECT_EQ(mem.ReadByte(a, &b), 0);
        return b;
    }
    // An ASSERT failure here returns only from this helper, not from the calling test.
    void Poke(UINT a, BYTE v) { ASSERT_EQ(mem.WriteByte(a, v), 0); }
    // A byte as a store instruction writes it: stored, then reported.
    void Store(UINT a, BYTE v)
    {
        Poke(a, v);
        // The report must come after the write so that the unit reads the newly stored byte.
        EXPECT_EQ(bcd.OnWrite(&mem, a), 0);
    }

    // Packs the low 24 decimal digits of v into 12 bytes, least significant pair first, with the
    // lower digit in the low nibble. For example, 1234 gives byte 0 = 0x34, byte 1 = 0x12 and
    // zeros above. Digits past the 24th are dropped.
    void SetReg(int r, U128 v)
    {
        for (int i = 0; i < 12; ++i) {
            BYTE lo = BYTE(v % 10);
            v /= 10;
            BYTE hi = BYTE(v % 10);
            v /= 10;
            Poke(RegBase(r) + i, BYTE(lo | (hi << 4)));
        }
    }
    void SetRegDigits(int r, const std::string& s) { SetReg(r, FromDigits(s)); }

    // The register as 24 characters, most significant digit first; a nibble
    // above 9 shows as a letter.
    std::string RegDigits(int r) const
    {
        static const char* h = "0123456789ABCDEF";
        std::string s;
        // Walks from byte 11 down to byte 0, the reverse of SetReg's layout, so the string reads
        // most significant digit first.
        for (int i = 11; i >= 0; --i) {
            BYTE b = Peek(RegBase(r) + i);
            s += h[b >> 4];
            s += h[b & 15];
        }
        return s;
    }
    // Reg and RegDec compare by value. RegDigits is used where leading zeros or the exact nibble
    // layout matter.
    U128 Reg(int r) const { return FromDigits(RegDigits(r)); }
    std::string RegDec(int r) const { return ToDec(Reg(r)); }

    // Copies all 65536 bytes so that two snapshots can be diffed by ChangedOutside.
    std::vector<BYTE> Snapshot() const { return std::vector<BYTE>(mem.data(), mem.data() + 0x10000); }

    // Every byte that differs between two snapshots, outside the given set.
    static std::vector<UINT> ChangedOutside(const std::vector<BYTE>& a, const std::vector<BYTE>& b,
                                            const std::vector<std::pair<UINT, UINT>>& allowed)
    {
        std::vector<UINT> out;
        // Both vectors are expected to be full snapshots of equal size. Each allowed pair is an
        // inclusive range, so {LOWZ, HIGHZ} covers both count bytes and anything between them.
        for (UINT i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            bool ok = false;
            for (auto [lo, hi] : allowed)
                ok = ok || (i >= lo && i <= hi);
            if (!ok)
                out.push_back(i);
        }
        return out;
    }

    // Checks that the unit is back to idle: the ready state, no macro flag set, busy bit 0x80 of
    // the macro byte clear and the command byte 0xFF. m_passes must stay below kMaxPasses, because
    // a run stopped by the bound ends with exactly kMaxPasses (see
    // PassBoundEndsARunThatNeverGetsReady).
    void ExpectReady()
    {
        EXPECT_EQ(bcd.m_state, CT6Bcd::kStateReady);
        EXPECT_EQ(bcd.m_multiply, 0);
        EXPECT_EQ(bcd.m_divide, 0);
        EXPECT_EQ(bcd.m_divideFill, 0);
        EXPECT_EQ(bcd.m_shiftRepeat, 0);
        EXPECT_EQ(Peek(MACRO) & 0x80, 0) << "busy bit";
        EXPECT_EQ(Peek(CMD), 0xFF);
        EXPECT_LT(bcd.m_passes, CT6Bcd::kMaxPasses) << "the run must end by itself";
    }

    CT6Memory mem;
    CT6Bcd bcd;
};

// Nine fixed edge values (zero, one, all nines, the 10^12 boundary, a lone top digit) followed by
// count random values. The fixed seed makes every run test the same numbers.
std::vector<U128> SampleValues(unsigned seed, int count)
{
    std::mt19937_64 rng(seed);
    std::vector<U128> v = {0,
                           1,
                           kTen24 - 1,
                           Pow10(23),
                           Pow10(12) - 1,
                           Pow10(12),
                           FromDigits("999999999999999999999998"),
                           FromDigits("500000000000000000000000"),
                           FromDigits("000000000000999999999999")};
    for (int i = 0; i < count; ++i) {
        std::string s;
        // Random strings are 1 to 24 digits long, so short and full-width values both occur.
        int len = 1 + int(rng() % 24);
        for (int d = 0; d < len; ++d)
            s += char('0' + rng() % 10);
        v.push_back(FromDigits(s));
    }
    return v;
}

// ---------------------------------------------------------------------------
// Length and loop bytes

TEST_F(BcdUnit, ReportedLengthAndLoopBytesAreClamped)
{
    // `written` is the byte stored and `kept` is what must read back. The LEN rows expect the low
    // nibble, raised to 1 if 0 and lowered to 6 if above 6; for example 0x30 gives 1 and 0x97
    // gives 6. The LOOP rows expect the low five bits, so 0xFF gives 0x1F and 0xE0 gives 0.
    struct Case {
        UINT addr;
        BYTE written, kept;
    } cases[] = {
        {LEN, 0x37, 6}, {LEN, 0x30, 1}, {LEN, 0x05, 5}, {LEN, 0x00, 1}, {LEN, 0x06, 6},
        {LEN, 0x01, 1}, {LEN, 0xFF, 6}, {LEN, 0x97, 6}, {LEN, 0x42, 2},
        {LOOP, 0xFF, 0x1F}, {LOOP, 0x25, 0x05}, {LOOP, 0x1F, 0x1F}, {LOOP, 0x00, 0x00}, {LOOP, 0xE0, 0x00},
    };
    // The cases run in sequence on one unit, so each also checks that an earlier value does not
    // leak into the next.
    for (const Case& c : cases) {
        Store(c.addr, c.written);
        EXPECT_EQ(Peek(c.addr), c.kept) << std::hex << "addr 0x" << c.addr << " written " << Hex(c.written);
    }
}

// ---------------------------------------------------------------------------
// Add and subtract

struct ArithCase {
    // subtract picks operation 2 over 1; target and source are register numbers 0 to 3; t and s
    // are the values loaded into them.
    bool subtract;
    int target, source;
    U128 t, s;
};

TEST_F(BcdUnit, AddAndSubtractOverAll24Digits)
{
    // 9 fixed plus 14 random values, so 529 ordered pairs, each both added and subtracted.
    std::vector<U128> values = SampleValues(17, 14);
    std::vector<ArithCase> cases;
    int pairIndex = 0;
    for (U128 a : values) {
        for (U128 b : values) {
            // The target cycles 0 to 3, and the source offset cycles 1 to 3, so the source can
            // never equal the target. For example, pairIndex 5 gives target 1, offset 2 and source
            // 3.
            int target = pairIndex % 4;
            int source = (target + 1 + (pairIndex / 4) % 3) % 4; // never the target
            ++pairIndex;
            cases.push_back({false, target, source, a, b});
            cases.push_back({true, target, source, a, b});
        }
    }
    // The target as its own source.
    for (U128 a : values) {
        // Self-source cases: adding doubles the value, and subtracting always gives 0 with no
        // borrow.
        cases.push_back({false, 2, 2, a, a});
        cases.push_back({true, 3, 3, a, a});
    }

    for (const ArithCase& c : cases) {
        SetReg(c.target, c.t);
        if (c.source != c.target)
            SetReg(c.source, c.s);
        // The value the unit actually reads as source, which is t itself when source and target
        // are the same register.
        const U128 s = c.source == c.target ? c.t : c.s;
        // The lowest-numbered register outside the operation gets a sentinel that must survive
        // unchanged.
        int checkOther = 0; // a register that takes no part
        while (checkOther == c.target || checkOther == c.source)
            ++checkOther;
        SetReg(checkOther, FromDigits("271828182845904523536"));

        U128 expect;
        bool carry;
        if (!c.subtract) {
            U128 sum = c.t + s;
            // Carry is set when the sum reaches 10^24; for example 1 + (10^24 - 1) gives 10^24, so
            // the carry is set and the register becomes 0.
            carry = sum >= kTen24;
            expect = sum % kTen24;
        } else {
            carry = c.t < s;
            // Adding 10^24 before subtracting keeps the unsigned value from wrapping. For example
            // 0 - 1 gives 10^24 - 1, all nines, with the borrow set.
            expect = (c.t + kTen24 - s) % kTen24;
        }
        const std::string expDigits = Digits24(expect);
        // The operation sits in the high nibble, the source in bits 3-2 and the target in bits
        // 1-0. For example, subtract with source 3 and target 1 gives 0x20 | 0x0C | 0x01 = 0x2D.
        const BYTE cmd = BYTE(((c.subtract ? 2 : 1) << 4) | (c.source << 2) | c.target);
        Store(CMD, cmd);

        SCOPED_TRACE(std::string(c.subtract ? "sub " : "add ") + ToDec(c.t) + " , " + ToDec(s) + " cmd " + Hex(cmd));
        EXPECT_EQ(RegDigits(c.target), expDigits);
        if (c.source != c.target) {
            EXPECT_EQ_DEC(Reg(c.source), c.s) << "the source stays";
        }
        EXPECT_EQ(RegDec(checkOther), "271828182845904523536");
        // Status bit 0x80 is the carry or borrow and bit 0x40 marks a zero result; no other bit
        // may be set.
        EXPECT_EQ(Peek(STATUS), BYTE((carry ? 0x80 : 0) | (expect == 0 ? 0x40 : 0)));
        // LOWZ counts trailing zero digits and HIGHZ counts leading zero digits of the 24-digit
        // result.
        EXPECT_EQ(Peek(LOWZ), TrailingZeros(expDigits));
        EXPECT_EQ(Peek(HIGHZ), LeadingZeros(expDigits));
        ExpectReady();
    }
}

TEST_F(BcdUnit, DocumentedAddAndSubtractExamples)
{
    SetReg(0, 1);
    SetReg(1, kTen24 - 1);
    // 0x14 is add, source 1, target 0: 1 + 999…9 wraps to 0. That gives status 0xC0 (carry plus
    // zero) and both counts at 24.
    Store(CMD, 0x14);
    EXPECT_EQ_DEC(Reg(0), U128(0));
    EXPECT_EQ(Peek(STATUS), 0xC0);
    EXPECT_EQ(Peek(LOWZ), 24);
    EXPECT_EQ(Peek(HIGHZ), 24);
    EXPECT_EQ(Peek(CMD), 0xFF);

    SetReg(0, 0);
    SetReg(1, 1);
    // 0x24 is subtract, source 1, target 0: 0 - 1 gives 24 nines with the borrow set and the zero
    // bit clear.
    Store(CMD, 0x24);
    EXPECT_EQ(RegDigits(0), std::string(24, '9'));
    EXPECT_EQ(Peek(STATUS), 0x80);
}

// Every length 1-6 finishes (odd lengths are passed, never met by the
// progress counter) and touches exactly its words; an odd length clears the
// word after them.
TEST_F(BcdUnit, EveryLengthProcessesItsWordsAndFinishes)
{
    const std::vector<U128> values = SampleValues(5, 6);
    for (int length = 1; length <= 6; ++length) {
        for (bool subtract : {false, true}) {
            // 15 sample values; index vi is paired with its mirror, giving 14 pairs per length and
            // per operation.
            for (size_t vi = 0; vi + 1 < values.size(); ++vi) {
                const U128 t = values[vi], s = values[values.size() - 1 - vi];
                Store(LEN, BYTE(length));
                SetReg(1, t);
                SetReg(2, s);
                // Register 2 is the source and register 1 the target; for add this gives 0x19.
                Store(CMD, BYTE(((subtract ? 2 : 1) << 4) | (2 << 2) | 1));

                // Each length unit is two bytes, i.e. four digits, so length 3 works on the low 12
                // digits and length 6 on all 24.
                const int n = 4 * length; // digits computed
                const U128 m = Pow10(n);
                const U128 tl = t % m, sl = s % m;
                const bool carry = subtract ? tl < sl : tl + sl >= m;
                // Only the low n digits take the result; the digits above keep t's values, except
                // the word cleared below.
                const U128 low = subtract ? (tl + m - sl) % m : (tl + sl) % m;
                std::string exp = Digits24(t);
                std::string lowDigits = Digits24(low).substr(24 - n);
                exp.replace(24 - n, n, lowDigits);
                // For an odd length the four digits just above the processed ones become 0000. For
                // example length 3 clears string positions 8 to 11.
                if (length % 2 == 1)
                    exp.replace(24 - n - 4, 4, "0000");

                SCOPED_TRACE("length " + std::to_string(length) + (subtract ? " sub " : " add ") + ToDec(t) + " , " + ToDec(s));
                EXPECT_EQ(RegDigits(1), exp);
                EXPECT_EQ(Peek(STATUS), BYTE((carry ? 0x80 : 0) | (low == 0 ? 0x40 : 0)));
                // Digit counts see only the processed words.
                EXPECT_EQ(Peek(LOWZ), TrailingZeros(lowDigits) == n ? 24 : TrailingZeros(lowDigits));
                // Unprocessed digits count as leading zeros. For example length 1 with a result of
                // 0005 gives 20 + 3 = 23.
                EXPECT_EQ(Peek(HIGHZ), 24 - n + LeadingZeros(lowDigits));
                EXPECT_EQ(bcd.m_active, 0);
                ExpectReady();
            }
        }
    }
}

// A length byte written without a report (0xF402 reached by a bit operation
// or the host) is never taken past the registers' six words: nothing beside
// the target register, the status and the counts changes.
TEST_F(BcdUnit, UnreportedLongLengthStaysInsideTheRegisters)
{
    // Lengths above 6 that the clamp would have stopped. Poke puts them in place without a report,
    // so they stay as written.
    for (BYTE rawLength : {BYTE(0x07), BYTE(0x0F), BYTE(0x3C), BYTE(0xFF)}) {
        for (int target = 0; target < 4; ++target) {
            // Sentinels everywhere in the unit's area and around it.
            for (UINT a = 0xF3F0; a < 0xF520; ++a)
                Poke(a, BYTE(0xA5 ^ a));
            // The command and macro bytes are reset to the idle values the other tests start from.
            Poke(CMD, 0xFF);
            Poke(MACRO, 0);
            const int source = (target + 2) % 4;
            // t + s is exactly 10^24 (…1234 + …8766 = 10000 in the low digits). A full 24-digit
            // add therefore gives 0 with carry, which is status 0xC0.
            const U128 t = FromDigits("123456789012345678901234");
            const U128 s = FromDigits("876543210987654321098766");
            SetReg(target, t);
            SetReg(source, s);
            Poke(LEN, rawLength); // not reported: stays as written
            const auto before = Snapshot();
            Store(CMD, BYTE(0x10 | (source << 2) | target));
            const auto after = Snapshot();

            SCOPED_TRACE("length byte " + Hex(rawLength) + " target " + std::to_string(target));
            EXPECT_EQ_DEC(Reg(target), U128(0));
            EXPECT_EQ(Peek(STATUS), 0xC0);
            // Only the command byte, status, counts and the target's 12 bytes may differ.
            EXPECT_EQ(ChangedOutside(before, after,
                                     {{CMD, CMD}, {STATUS, STATUS}, {LOWZ, HIGHZ},
                                      {RegBase(target), RegBase(target) + 11}}),
                      std::vector<UINT>{});
        }
    }
}

// ---------------------------------------------------------------------------
// Set, copy, digit counts

TEST_F(BcdUnit, SetWritesItsConstant)
{
    // The constant written for each value of the field bits 3-2.
    const BYTE constants[4] = {0, 1, 2, 5};
    for (int target = 0; target < 4; ++target) {
        for (int field = 0; field < 4; ++field) {
            for (int r = 0; r < 4; ++r)
                SetReg(r, FromDigits("987654321098765432109876") + U128(r));
            // Operation 10 in the high nibble; the other registers carry distinct values to catch
            // writes to the wrong one.
            Store(CMD, BYTE(0xA0 | (field << 2) | target));
            for (int r = 0; r < 4; ++r) {
                const U128 want = r == target ? U128(constants[field])
                                              : FromDigits("987654321098765432109876") + U128(r);
                EXPECT_EQ_DEC(Reg(r), want) << "target " << target << " field " << field << " reg " << r;
            }
        }
    }
}

TEST_F(BcdUnit, CopyTakesTheNamedRegister)
{
    for (int target = 0; target < 4; ++target) {
        for (int source = 0; source < 4; ++source) {
            for (int r = 0; r < 4; ++r)
                SetReg(r, Pow10(5 * r + 1) + U128(111 * r + 7));
            // Operation 11. Source equal to target is included and must leave the register
            // unchanged.
            Store(CMD, BYTE(0xB0 | (source << 2) | target));
            for (int r = 0; r < 4; ++r) {
                const int from = r == target ? source : r;
                EXPECT_EQ_DEC(Reg(r), Pow10(5 * from + 1) + U128(111 * from + 7))
                    << "target " << target << " source " << source << " reg " << r;
            }
        }
    }
}

TEST_F(BcdUnit, OperationZeroOnlyRefreshesTheDigitCounts)
{
    // Each row gives a digit string with its expected trailing-zero (low) and leading-zero (high)
    // counts.
    struct Case {
        const char* digits;
        int low, high;
    } cases[] = {
        {"000000000000000000000123", 0, 21},
        {"100000000000000000000000", 23, 0},
        {"000000000000000000000000", 24, 24},
        {"000000000005000000000000", 12, 11},
        {"000000000000000000000010", 1, 22},
        {"999999999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        for (int target = 0; target < 4; ++target) {
            SetRegDigits(target, c.digits);
            // 0x5A is not a pattern the arithmetic leaves, so an unchanged status proves operation
            // 0 did not write it.
            Poke(STATUS, 0x5A);
            // The bare target number is operation 0 with field 0.
            Store(CMD, BYTE(target));
            EXPECT_EQ(Peek(LOWZ), c.low) << c.digits << " target " << target;
            EXPECT_EQ(Peek(HIGHZ), c.high) << c.digits << " target " << target;
            EXPECT_EQ(Peek(STATUS), 0x5A) << "operation 0 does no arithmetic";
            EXPECT_EQ(RegDigits(target), c.digits);
        }
    }
}

// ---------------------------------------------------------------------------
// Shifts

// The register after a shift of n digits, worked on digit strings.
std::string ShiftedUp(const std::string& reg, const std::string& below, int n, bool fill)
{
    // Drops the top n digits and appends n zeros, or the top n digits of `below` when filling. For
    // example, n = 1 on "12…4" with `below` "7…" gives "2…47".
    return reg.substr(size_t(n)) + (fill ? below.substr(0, size_t(n)) : std::string(size_t(n), '0'));
}
std::string ShiftedDown(const std::string& reg, const std::string& above, int n, bool fill)
{
    // Drops the low n digits and prepends n zeros, or the low n digits of `above` when filling.
    return (fill ? above.substr(24 - size_t(n)) : std::string(size_t(n), '0')) + reg.substr(0, 24 - size_t(n));
}

TEST_F(BcdUnit, ShiftCommandsMoveByTheirWidthWithFill)
{
    const std::string init[4] = {"123456789012345678901234", "567890123456789012345678",
                                 "246813579024681357902468", "975318642097531864209753"};
    // The field bits select a width of 1, 2, 4 or 8 digits.
    const int widths[4] = {1, 2, 4, 8};
    // Operations 8 and 12 shift up, 9 and 13 shift down; 12 and 13 fill from a neighbour register.
    for (int op : {8, 9, 12, 13}) {
        for (int field = 0; field < 4; ++field) {
            for (int target = 0; target < 4; ++target) {
                for (int r = 0; r < 4; ++r)
                    SetRegDigits(r, init[r]);
                const bool up = op == 8 || op == 12;
                const bool fill = op >= 12;
                Store(CMD, BYTE((op << 4) | (field << 2) | target));
                const int n = widths[field];
                // An upward fill comes from the register one below the target (wrapping, so target
                // 0 uses register 3). A downward fill comes from the one above.
                const std::string want = up ? ShiftedUp(init[target], init[(target + 3) % 4], n, fill)
                                            : ShiftedDown(init[target], init[(target + 1) % 4], n, fill);
                SCOPED_TRACE("op " + std::to_string(op) + " field " + std::to_string(field) + " target " +
                             std::to_string(target));
                EXPECT_EQ(RegDigits(target), want);
                for (int r = 0; r < 4; ++r) {
                    if (r != target) {
                        EXPECT_EQ(RegDigits(r), init[r]) << "register " << r;
                    }
                }
                EXPECT_EQ(Peek(LOWZ), TrailingZeros(want));
                EXPECT_EQ(Peek(HIGHZ), LeadingZeros(want));
                ExpectReady();
            }
        }
    }
}

TEST_F(BcdUnit, DocumentedShiftExamples)
{
    SetRegDigits(0, "700000000000000000000000");
    SetRegDigits(1, "000000000000000000000012");
    // 0xC1 is operation 12, width 1, target 1: register 0's top digit 7 shifts in, giving …127.
    Store(CMD, 0xC1);
    EXPECT_EQ(RegDigits(1), "000000000000000000000127");
    // 0xC5 is width 2. Register 0 is unchanged, so its top digits "70" shift in: …12770.
    Store(CMD, 0xC5);
    EXPECT_EQ(RegDigits(1), "000000000000000000012770");
}

// Multi-digit shifts: loop byte + 1 digits, up or down, in chunks; the loop
// byte's clamp to 31 makes 32 the longest shift, which empties a register.
TEST_F(BcdUnit, MultiDigitShiftMacroMovesByLoopPlusOneDigits)
{
    const std::string init[4] = {"123456789012345678901234", "567890123456789012345678",
                                 "246813579024681357902468", "975318642097531864209753"};
    // Macro bytes 0x08 to 0x0F: bit 2 selects a downward shift and bits 1-0 the target. These
    // shifts never fill; they always bring in zeros.
    for (int macro = 0x08; macro <= 0x0F; ++macro) {
        for (int loop = 0; loop <= 0x1F; ++loop) {
            for (int r = 0; r < 4; ++r)
                SetRegDigits(r, init[r]);
            Store(LOOP, BYTE(loop));
            Store(MACRO, BYTE(macro));
            const int target = macro & 3;
            const bool down = (macro & 4) != 0;
            // Shifts of 24 digits or more empty the register, so the expectation caps n at 24.
            const int n = std::min(loop + 1, 24);
            const std::string want = down ? std::string(size_t(n), '0') + init[target].substr(0, 24 - size_t(n))
                                          : init[target].substr(size_t(n)) + std::string(size_t(n), '0');
            SCOPED_TRACE("macro " + Hex(BYTE(macro)) + " loop " + std::to_string(loop));
            EXPECT_EQ(RegDigits(target), want);
            for (int r = 0; r < 4; ++r) {
                if (r != target) {
                    EXPECT_EQ(RegDigits(r), init[r]);
                }
            }
            // The macro byte reads 0 after a completed macro, busy bit included.
            EXPECT_EQ(Peek(MACRO), 0);
            ExpectReady();
        }
    }

    // A loop byte of 0xFF is stored as 0x1F: a 32-digit shift.
    SetRegDigits(2, init[2]);
    Store(LOOP, 0xFF);
    Store(MACRO, 0x0A);
    EXPECT_EQ(RegDigits(2), std::string(24, '0'));
}

TEST_F(BcdUnit, ElevenDigitShiftRunsInChunksOfEightTwoOne)
{
    SetRegDigits(0, "123456789012345678901234");
    // Loop 10 means 11 digits, which is 8 + 2 + 1 in the shift widths.
    Store(LOOP, 10);
    // 0x0C: downward, target 0.
    Store(MACRO, 0x0C);
    EXPECT_EQ(RegDigits(0), "000000000001234567890123");
}

// ---------------------------------------------------------------------------
// Multiplication

struct MulExpect {
    // Expected register 0 and register 1 as 24-digit strings.
    std::string reg0, reg1;
};

// After n multiplier digits the product P = M x (X mod 10^n) is split: its
// top part in register 1, its n - 1 low digits at the top of register 0,
// above a 0 and the multiplier's unused digits.
MulExpect ExpectedProduct(U128 m, U128 x, int n)
{
    // For example m = 3, x = 12, n = 2: p = 36, high = 3, lowPart = 6, and reg0 = 6·10^23 + 0,
    // which matches DocumentedMultiplyExamples. For n = 1, lowPart is always 0 and reg0 is x / 10.
    const U128 p = m * (x % Pow10(n));
    const U128 high = p / Pow10(n - 1);
    const U128 lowPart = p % Pow10(n - 1);
    const U128 reg0 = lowPart * Pow10(25 - n) + x / Pow10(n);
    return {Digits24(reg0), Digits24(high)};
}

TEST_F(BcdUnit, MultiplyMacroFormsTheProduct)
{
    std::mt19937_64 rng(99);
    struct Case {
        U128 m, x;
        int n;
    };
    // The edge rows cover the largest 12-digit multiplicand against all nines, a zero multiplicand
    // and a one-digit run.
    std::vector<Case> cases = {
        {3, 7, 1},
        {3, 12, 2},
        {FromDigits("999999999999"), kTen24 - 1, 24},
        {1, FromDigits("123456789012345678901234"), 24},
        {FromDigits("123456789"), FromDigits("987654321"), 9},
        {FromDigits("500000000000"), FromDigits("2"), 1},
        {0, FromDigits("98765"), 5},
        {FromDigits("7"), FromDigits("999999999999999999999999"), 3},
    };
    for (int i = 0; i < 40; ++i) {
        // The multiplicand stays below 10^12, so it has at most 12 digits.
        U128 m = rng() % 1000000000000ULL;
        std::string xs;
        for (int d = 0; d < 24; ++d)
            xs += char('0' + rng() % 10);
        cases.push_back({m, FromDigits(xs), 1 + int(rng() % 24)});
    }
    for (const Case& c : cases) {
        SetReg(0, c.x);
        SetReg(1, c.m);
        // Placeholders. The expectations below require the macro to leave m in register 3 and 4m
        // in register 2.
        SetReg(2, 424242);
        SetReg(3, 313131);
        // A loop byte of n - 1 gives n multiplier digits; macro 0x02 starts a fresh multiply.
        Store(LOOP, BYTE(c.n - 1));
        Store(MACRO, 0x02);
        const MulExpect e = ExpectedProduct(c.m, c.x, c.n);
        SCOPED_TRACE(ToDec(c.m) + " x " + ToDec(c.x) + " over " + std::to_string(c.n) + " digits");
        EXPECT_EQ(RegDigits(1), e.reg1);
        EXPECT_EQ(RegDigits(0), e.reg0);
        EXPECT_EQ_DEC(Reg(3), c.m);
        EXPECT_EQ_DEC(Reg(2), 4 * c.m);
        ExpectReady();
    }
}

TEST_F(BcdUnit, DocumentedMultiplyExamples)
{
    // 3 × 7 over one digit: the product 21 lands in register 1, and register 0 has only the zero
    // shifted in.
    SetReg(1, 3);
    SetReg(0, 7);
    Store(LOOP, 0);
    Store(MACRO, 0x02);
    EXPECT_EQ_DEC(Reg(1), U128(21));
    EXPECT_EQ_DEC(Reg(0), U128(0));

    // 3 × 12 over two digits: 36 splits into 3 in register 1 and its low digit 6 at the top of
    // register 0.
    SetReg(1, 3);
    SetReg(0, 12);
    Store(LOOP, 1);
    Store(MACRO, 0x02);
    EXPECT_EQ_DEC(Reg(1), U128(3));
    EXPECT_EQ(RegDigits(0)[0], '6');
}

// The continuing form (variant bit 1) goes on with the next multiplier digits
// from where a run stopped, so two runs equal one over all the digits.
TEST_F(BcdUnit, MultiplyContinuesWhereItStopped)
{
    const U128 m = FromDigits("314159265358");
    const U128 x = FromDigits("271828182845904523536028");
    // The pairs of digit counts never total more than 24 (12 + 12 at most).
    for (auto [first, second] : {std::pair{1, 1}, std::pair{5, 7}, std::pair{12, 12}, std::pair{3, 20}}) {
        SetReg(0, x);
        SetReg(1, m);
        Store(LOOP, BYTE(first - 1));
        Store(MACRO, 0x02);
        Store(LOOP, BYTE(second - 1));
        // 0x03 differs from 0x02 only in its low bit, and takes over the partial product and
        // multiplier left by the first run.
        Store(MACRO, 0x03);
        // Register 0 after all shifts: the low product digits on top of a 0
        // and the multiplier digits not yet used.
        const MulExpect e = ExpectedProduct(m, x, first + second);
        SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
        EXPECT_EQ(RegDigits(1), e.reg1);
        EXPECT_EQ(RegDigits(0), e.reg0);
        ExpectReady();
    }
}

// ---------------------------------------------------------------------------
// Division

TEST_F(BcdUnit, DivideMacroFormsQuotientAndRemainder)
{
    std::mt19937_64 rng(2024);
    struct Case {
        U128 n, d;
        int digits;
    };
    // The edge rows cover a quotient just below 1, equal operands, a zero dividend and a one-digit
    // run.
    std::vector<Case> cases = {
        {1, 3, 10},
        {22, 7, 20},
        {9, 1, 1},
        {0, 5, 4},
        {FromDigits("999999999998"), FromDigits("999999999999"), 24},
        {FromDigits("123456789"), FromDigits("123456789"), 6},
        {FromDigits("4999999999999"), FromDigits("500000000000"), 15},
    };
    for (int i = 0; i < 60; ++i) {
        U128 d = 1 + rng() % 999999999999ULL;
        // Keeping n below 10d keeps the scaled quotient under 10^digits, so it fits in the digits
        // asked for.
        U128 n = U128(rng()) % (10 * d);
        cases.push_back({n, d, 1 + int(rng() % 24)});
    }
    for (const Case& c : cases) {
        SetReg(0, c.n);
        SetReg(1, c.d);
        SetReg(2, 55555);
        SetReg(3, 77777);
        Store(LOOP, BYTE(c.digits - 1));
        Store(MACRO, 0x04);
        // The dividend gets digits - 1 zeros appended. For example 1 / 3 to 10 digits gives 10^9 /
        // 3 = 333333333 remainder 1.
        const U128 scaled = c.n * Pow10(c.digits - 1);
        const U128 q = scaled / c.d;
        const U128 r = scaled % c.d;
        SCOPED_TRACE(ToDec(c.n) + " / " + ToDec(c.d) + " to " + std::to_string(c.digits) + " digits");
        EXPECT_EQ(RegDigits(0), Digits24(q));
        EXPECT_EQ(RegDigits(1), Digits24(r));
        // The macro must leave the divisor in register 3 and three times it in register 2.
        EXPECT_EQ_DEC(Reg(3), c.d);
        EXPECT_EQ_DEC(Reg(2), 3 * c.d);
        ExpectReady();
    }
}

// Division that brings the dividend's digits down from the top of register 0
// (macro 3, continuing form): register 1 holds the running remainder.
TEST_F(BcdUnit, DivisionBringingDigitsDown)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 40; ++i) {
        const U128 d = 1 + rng() % 999999999999ULL;
        // Keeping the starting remainder below d keeps the quotient under 10^digits.
        const U128 rem = U128(rng()) % d;
        std::string xs;
        for (int k = 0; k < 24; ++k)
            xs += char('0' + rng() % 10);
        const int digits = 1 + int(rng() % 24);
        SetRegDigits(0, xs);
        SetReg(1, rem);
        // Registers 2 and 3 are set to 3d and d, the values the fresh divide leaves behind in
        // DivideMacroFormsQuotientAndRemainder.
        SetReg(2, 3 * d);
        SetReg(3, d);
        Store(LOOP, BYTE(digits - 1));
        Store(MACRO, 0x07);

        const U128 top = FromDigits(xs.substr(0, size_t(digits)));
        // The running remainder followed by the top `digits` digits of register 0 forms the
        // dividend.
        const U128 dividend = rem * Pow10(digits) + top;
        const U128 q = dividend / d;
        const U128 r = dividend % d;
        const std::string rest = xs.substr(size_t(digits));
        const std::string qDigits = Digits24(q).substr(24 - size_t(digits));
        SCOPED_TRACE(ToDec(rem) + ":" + xs + " / " + ToDec(d) + " digits " + std::to_string(digits));
        // The unused dividend digits move to the top and the quotient digits fill the low end.
        EXPECT_EQ(RegDigits(0), rest + qDigits);
        EXPECT_EQ_DEC(Reg(1), r);
        EXPECT_EQ_DEC(Reg(3), d);
        ExpectReady();
    }
}

// Macro 2's continuing form goes on with the remainder of an earlier run.
TEST_F(BcdUnit, DivisionContinues)
{
    const U128 n = FromDigits("2"), d = FromDigits("7");
    SetReg(0, n);
    SetReg(1, d);
    Store(LOOP, 5);
    // 2·10^5 / 7 = 28571 remainder 3.
    Store(MACRO, 0x04); // 2/7 to six digits
    EXPECT_EQ_DEC(Reg(0), (n * Pow10(5)) / d);
    EXPECT_EQ_DEC(Reg(1), (n * Pow10(5)) % d);
    Store(LOOP, 5);
    // 2·10^11 / 7 = 28571428571 remainder 3, continuing from the first remainder.
    Store(MACRO, 0x05); // six more digits
    EXPECT_EQ_DEC(Reg(0), (n * Pow10(11)) / d);
    EXPECT_EQ_DEC(Reg(1), (n * Pow10(11)) % d);
    ExpectReady();
}

// ---------------------------------------------------------------------------
// Switching off, addresses that are not triggers

TEST_F(BcdUnit, SwitchedOffUnitDoesNothing)
{
    // While off, reports neither clamp nor compute; the stored bytes stay exactly as written.
    ASSERT_EQ(bcd.SetEnable(0), 0);
    SetReg(0, 1);
    SetReg(1, 2);
    Store(LEN, 0x37);
    EXPECT_EQ(Peek(LEN), 0x37) << "no clamp while off";
    Store(LOOP, 0xFF);
    EXPECT_EQ(Peek(LOOP), 0xFF);
    Store(CMD, 0x14);
    EXPECT_EQ(Peek(CMD), 0x14) << "the command byte stays as stored";
    Store(MACRO, 0x02);
    EXPECT_EQ(Peek(MACRO), 0x02);
    EXPECT_EQ_DEC(Reg(0), U128(1));
    EXPECT_EQ_DEC(Reg(1), U128(2));

    // On again, the next report takes the waiting command.
    ASSERT_EQ(bcd.SetEnable(1), 0);
    // Cleared without a report so that the 0x02 left from the off period is not read as a pending
    // macro.
    Poke(MACRO, 0);
    Store(LEN, 6);
    Store(CMD, 0x14);
    // The command 0x14 waiting in CMD adds register 1 to register 0: 1 + 2 = 3.
    EXPECT_EQ_DEC(Reg(0), U128(3));
}

TEST_F(BcdUnit, OtherAddressesNeitherTriggerNorClamp)
{
    SetReg(0, 1);
    SetReg(1, 2);
    Poke(CMD, 0x14);
    Poke(MACRO, 0x02);
    Poke(LEN, 0x37);
    Poke(LOOP, 0xFF);
    const auto before = Snapshot();
    // Addresses next to the trigger bytes, other addresses across memory, and values above 0xFFFF.
    // None of them may change a byte.
    for (UINT a : {0xF401u, 0xF403u, 0xF406u, 0xF407u, 0xF3FFu, 0xF410u, 0xF414u, 0xF480u, 0xF4A0u,
                   0xF4FFu, 0x0000u, 0x9000u, 0xFFFFu, 0x1F400u, 0xF400u + 0x10000u})
        EXPECT_EQ(bcd.OnWrite(&mem, a), 0);
    EXPECT_EQ(Snapshot(), before);
}

// ---------------------------------------------------------------------------
// Every command byte and every macro byte ends

TEST_F(BcdUnit, EveryCommandByteFinishes)
{
    // The initial registers include all nines, a one and a lone top digit, so carries and borrows
    // occur.
    const std::string init[4] = {"123456789012345678901234", "999999999999999999999999",
                                 "000000000000000000000001", "500000000000000000000000"};
    int most = 0;
    for (int cmd = 0; cmd < 256; ++cmd) {
        // Lengths 1 and 5 are odd and 4 and 6 are even, so both the odd-length word clearing and
        // full runs are exercised.
        for (int length : {1, 4, 5, 6}) {
            for (int r = 0; r < 4; ++r)
                SetRegDigits(r, init[r]);
            Store(LEN, BYTE(length));
            const auto before = Snapshot();
            Store(CMD, BYTE(cmd));
            const auto after = Snapshot();
            most = std::max(most, bcd.m_passes);
            SCOPED_TRACE("command " + Hex(BYTE(cmd)) + " length " + std::to_string(length));
            EXPECT_EQ(bcd.m_active, 0);
            ExpectReady();
            // Only the target register, the command, status and count bytes
            // may change.
            const int target = cmd & 3;
            EXPECT_EQ(ChangedOutside(before, after,
                                     {{CMD, CMD}, {STATUS, STATUS}, {LOWZ, HIGHZ},
                                      {RegBase(target), RegBase(target) + 11}}),
                      std::vector<UINT>{});
            const int op = cmd >> 4;
            // Operations 3 to 7, 14 and 15, and the idle byte 0xFF must leave every register
            // unchanged.
            if ((op >= 3 && op <= 7) || op >= 14 || cmd == 0xFF) {
                // Operations without a function: no register changes.
                for (int r = 0; r < 4; ++r)
                    EXPECT_EQ(RegDigits(r), init[r]);
            }
        }
    }
    // m_passes after a single command must stay at 8 or below across all 256 bytes and 4 lengths.
    EXPECT_LE(most, 8) << "a command takes a handful of passes";
}

TEST_F(BcdUnit, EveryMacroByteFinishes)
{
    std::mt19937_64 rng(31337);
    int most = 0;
    for (int macro = 0; macro < 256; ++macro) {
        // Loop bytes as a store leaves them, and two that only an unreported
        // write can leave.
        for (int loop : {0, 1, 9, 0x1F, 0x80, 0xFF}) {
            for (int variant = 0; variant < 2; ++variant) {
                std::string init[4];
                for (int r = 0; r < 4; ++r) {
                    for (int d = 0; d < 24; ++d)
                        init[r] += char('0' + rng() % 10);
                    SetRegDigits(r, init[r]);
                }
                if (variant == 1) {
                    // Non-decimal nibbles, as a careless firmware could leave.
                    for (int i = 0; i < 12; ++i)
                        Poke(RegBase(0) + i, BYTE(rng()));
                }
                Poke(LOOP, BYTE(loop));
                const auto before = Snapshot();
                Store(MACRO, BYTE(macro));
                const auto after = Snapshot();
                most = std::max(most, bcd.m_passes);
                SCOPED_TRACE("macro " + Hex(BYTE(macro)) + " loop " + std::to_string(loop) + " variant " +
                             std::to_string(variant));
                ExpectReady();
                EXPECT_EQ(bcd.m_active, 0);
                EXPECT_EQ(Peek(MACRO), 0);
                EXPECT_EQ(ChangedOutside(before, after,
                                         {{CMD, CMD}, {MACRO, MACRO}, {STATUS, STATUS}, {LOWZ, HIGHZ},
                                          {RegBase(0), RegBase(0) + 11}, {RegBase(1), RegBase(1) + 11},
                                          {RegBase(2), RegBase(2) + 11}, {RegBase(3), RegBase(3) + 11}}),
                          std::vector<UINT>{});
                // Bits 4-1 select the macro. Bytes 0x00 and 0x80 are skipped by the mask, and
                // selectors 0 and 8 to 15 must change nothing but the macro byte.
                const int selector = (macro >> 1) & 0xF;
                if ((macro & 0x7F) != 0 && (selector == 0 || selector >= 8)) {
                    // Selectors without a macro: only the macro byte is cleared.
                    auto expected = before;
                    expected[MACRO] = 0;
                    EXPECT_TRUE(after == expected);
                }
            }
        }
    }
    // The worst pass count seen must stay below one eighth of kMaxPasses.
    EXPECT_LT(most, CT6Bcd::kMaxPasses / 8) << "the pass bound leaves a wide margin";
    // The worst count is recorded as a property in gtest's test report.
    RecordProperty("most_passes", most);
}

// ---------------------------------------------------------------------------
// The pass bound

// A unit whose sequencer never gets ready.
class StuckBcd : public CT6Bcd {
public:
    // Runs one real step and then forces a non-ready state with the unit active, so only the pass
    // bound can end OnWrite.
    int Step() override
    {
        CT6Bcd::Step();
        m_active = 1;
        m_state = 200;
        return 0;
    }
};

TEST_F(BcdUnit, PassBoundEndsARunThatNeverGetsReady)
{
    StuckBcd stuck;
    Poke(CMD, 0x14);
    EXPECT_EQ(stuck.OnWrite(&mem, CMD), 0);
    // The run stops at exactly kMaxPasses, and the unit is then back to inactive, ready and not
    // busy.
    EXPECT_EQ(stuck.m_passes, CT6Bcd::kMaxPasses);
    EXPECT_EQ(stuck.m_active, 0);
    EXPECT_EQ(stuck.m_state, CT6Bcd::kStateReady);
    EXPECT_EQ(Peek(MACRO) & 0x80, 0);

    // The plain unit after an abandoned macro: flags left set by a run that
    // hit the bound are cleared, so the next report computes normally.
    class StuckMultiply : public CT6Bcd {
    public:
        // Every multiply step starts another operation, so the multiply never finishes by itself.
        int MultiplyStep() override { return SetOperation(8, 0, 0, 24); }
    } stuckMul;
    SetReg(0, 7);
    SetReg(1, 3);
    Poke(LOOP, 0);
    Poke(MACRO, 0x02);
    // After the bound, the multiply flag and the busy bit must both be cleared.
    EXPECT_EQ(stuckMul.OnWrite(&mem, MACRO), 0);
    EXPECT_EQ(stuckMul.m_passes, CT6Bcd::kMaxPasses);
    EXPECT_EQ(stuckMul.m_multiply, 0);
    EXPECT_EQ(Peek(MACRO) & 0x80, 0);
}

} // namespace
