// The decimal arithmetic unit driven by small programs: the registers, the
// length, loop, macro and command bytes are all written by store
// instructions executed on the core, and the results read back through the
// core's data-memory access. Expected values come from integer and
// digit-string arithmetic in this file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BcdDecimal.h"
#include "Corvexcore.h"

namespace {

using namespace bcd_test;

constexpr UINT kCodeAt = 0x1000;

// Instruction words.
WORD Mov(int n, BYTE imm) { return WORD((n << 8) | imm); }        // Rn = imm
std::vector<WORD> StByte(int n, UINT addr) { return {WORD(0x9011 | (n << 8)), WORD(addr)}; }
std::vector<WORD> StWord(int n, UINT addr) { return {WORD(0x9013 | (n << 8)), WORD(addr)}; }
std::vector<WORD> Lea(UINT addr) { return {0xF00C, WORD(addr)}; } // EA = addr
WORD StFourAtEa(int n) { return WORD(0x9035 | (n << 8)); }     // Rn..Rn+3 to [EA]
WORD StEightAtEa(int n) { return WORD(0x9037 | (n << 8)); }    // Rn..Rn+7 to [EA]
std::vector<WORD> SetBit(int bit, UINT addr) { return {WORD(0xA000 | ((bit + 8) << 4)), WORD(addr)}; }
WORD DsrImm(BYTE seg) { return WORD(0xE300 | seg); }
WORD IncAtEa() { return 0xFE2F; }

class BcdProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = std::make_unique<CCorvexcore>();
        // The emulator's configuration of the core.
        ASSERT_EQ(core->m_SetCodeMemorySize(0, 0x7FFFF), 0);
        ASSERT_EQ(core->m_SetDataMemorySize(0x9000, 0x18FFFF), 0);
        ASSERT_EQ(core->m_SetRomWindowSize(0, 0x8FFF), 0);
        ASSERT_EQ(core->m_SetPeriBCD(1), 0);
        Poke(CMD, 0xFF);
    }

    void Poke(UINT a, BYTE v) { ASSERT_EQ(core->m_WriteDataMemory(a, 1, &v), 0); }
    BYTE Peek(UINT a)
    {
        BYTE v = 0;
        EXPECT_EQ(core->m_ReadDataMemory(a, 1, &v), 0);
        return v;
    }

    // Program building.
    void Emit(WORD w) { prog.push_back(w); }
    void Emit(const std::vector<WORD>& ws) { prog.insert(prog.end(), ws.begin(), ws.end()); }
    void StoreByte(UINT addr, BYTE v)
    {
        Emit(Mov(0, v));
        Emit(StByte(0, addr));
    }
    // A unit register written by an eight-byte and a four-byte store.
    void StoreReg(int r, U128 v)
    {
        BYTE bytes[12];
        for (BYTE& b : bytes) {
            BYTE lo = BYTE(v % 10);
            v /= 10;
            BYTE hi = BYTE(v % 10);
            v /= 10;
            b = BYTE(lo | (hi << 4));
        }
        Emit(Lea(RegBase(r)));
        for (int i = 0; i < 8; ++i)
            Emit(Mov(i, bytes[i]));
        Emit(StEightAtEa(0));
        Emit(Lea(RegBase(r) + 8));
        for (int i = 0; i < 4; ++i)
            Emit(Mov(8 + i, bytes[8 + i]));
        Emit(StFourAtEa(8));
    }

    // Loads the program at kCodeAt and executes it to its end.
    void Run()
    {
        std::vector<BYTE> bytes;
        for (WORD w : prog) {
            bytes.push_back(BYTE(w));
            bytes.push_back(BYTE(w >> 8));
        }
        ASSERT_EQ(core->m_WriteCodeMemory(kCodeAt, UINT(bytes.size()), bytes.data()), 0);
        ASSERT_EQ(core->m_WriteReg(21, 0), 0);
        ASSERT_EQ(core->m_WriteReg(16, kCodeAt), 0);
        const UINT end = kCodeAt + 2 * UINT(prog.size());
        for (size_t steps = 0; steps <= prog.size(); ++steps) {
            UINT pc = 0;
            ASSERT_EQ(core->m_ReadReg(16, &pc), 0);
            if (pc == end) {
                prog.clear();
                return;
            }
            ASSERT_EQ(core->m_Execute(), 0) << "at pc 0x" << std::hex << pc;
            ASSERT_EQ(core->m_bySimRun, SIMRUN_EXECUTE) << "at pc 0x" << std::hex << pc;
        }
        FAIL() << "the program did not reach its end";
    }

    std::string RegDigits(int r)
    {
        static const char* h = "0123456789ABCDEF";
        BYTE bytes[12];
        EXPECT_EQ(core->m_ReadDataMemory(RegBase(r), 12, bytes), 0);
        std::string s;
        for (int i = 11; i >= 0; --i) {
            s += h[bytes[i] >> 4];
            s += h[bytes[i] & 15];
        }
        return s;
    }

    void ExpectReady()
    {
        EXPECT_EQ(Peek(CMD), 0xFF);
        EXPECT_EQ(Peek(MACRO) & 0x80, 0);
        EXPECT_EQ(core->m_bcd.m_state, CT6Bcd::kStateReady);
        EXPECT_LT(core->m_bcd.m_passes, CT6Bcd::kMaxPasses);
    }

    std::unique_ptr<CCorvexcore> core;
    std::vector<WORD> prog;
};

std::vector<U128> Samples(unsigned seed, int count)
{
    std::mt19937_64 rng(seed);
    std::vector<U128> v = {0, 1, kTen24 - 1, Pow10(23), FromDigits("999999999999999999999998"),
                           FromDigits("500000000000000000000000"), FromDigits("000000000000999999999999")};
    for (int i = 0; i < count; ++i) {
        std::string s;
        int len = 1 + int(rng() % 24);
        for (int d = 0; d < len; ++d)
            s += char('0' + rng() % 10);
        v.push_back(FromDigits(s));
    }
    return v;
}

// Additions and subtractions over all 24 digits, carry and borrow included.
TEST_F(BcdProgram, AddAndSubtractByStores)
{
    const std::vector<U128> values = Samples(11, 5);
    int i = 0;
    for (U128 t : values) {
        for (U128 s : values) {
            for (bool subtract : {false, true}) {
                const int target = i % 4;
                const int source = (target + 1 + i % 3) % 4;
                ++i;
                StoreReg(target, t);
                StoreReg(source, s);
                StoreByte(LEN, 6);
                const BYTE cmd = BYTE(((subtract ? 2 : 1) << 4) | (source << 2) | target);
                StoreByte(CMD, cmd);
                Run();

                const bool carry = subtract ? t < s : t + s >= kTen24;
                const U128 r = subtract ? (t + kTen24 - s) % kTen24 : (t + s) % kTen24;
                const std::string want = Digits24(r);
                SCOPED_TRACE(ToDec(t) + (subtract ? " - " : " + ") + ToDec(s));
                EXPECT_EQ(RegDigits(target), want);
                EXPECT_EQ(RegDigits(source), Digits24(s));
                EXPECT_EQ(Peek(STATUS), BYTE((carry ? 0x80 : 0) | (r == 0 ? 0x40 : 0)));
                EXPECT_EQ(Peek(LOWZ), TrailingZeros(want));
                EXPECT_EQ(Peek(HIGHZ), LeadingZeros(want));
                ExpectReady();
            }
        }
    }
}

// Short lengths through stores: the stored length byte is clamped, and an
// odd length finishes and clears the word after its digits.
TEST_F(BcdProgram, LengthByteClampsAndShortAdds)
{
    struct Case {
        BYTE stored;
        int length;
    } cases[] = {{0x37, 6}, {0x30, 1}, {0x05, 5}, {0x03, 3}, {0x11, 1}, {0x0F, 6}};
    const U128 t = FromDigits("987654321098765432109876");
    const U128 s = FromDigits("123456789012345678901234");
    for (const Case& c : cases) {
        StoreReg(0, t);
        StoreReg(1, s);
        StoreByte(LEN, c.stored);
        StoreByte(CMD, 0x14);
        Run();
        EXPECT_EQ(Peek(LEN), c.length) << "stored " << int(c.stored);

        const int n = 4 * c.length;
        const U128 m = Pow10(n);
        std::string want = Digits24(t);
        want.replace(24 - size_t(n), size_t(n), Digits24((t % m + s % m) % m).substr(24 - size_t(n)));
        if (c.length % 2 == 1)
            want.replace(24 - size_t(n) - 4, 4, "0000");
        EXPECT_EQ(RegDigits(0), want) << "length " << c.length;
        EXPECT_EQ(Peek(STATUS) & 0x80, (t % m + s % m >= m) ? 0x80 : 0) << "length " << c.length;
        ExpectReady();
    }
}

// One four-byte store over 0xF402-0xF405: the length and loop bytes are
// clamped as their bytes are reported, before the macro byte starts a
// multi-digit shift with the clamped loop count.
TEST_F(BcdProgram, FourByteStoreClampsThenStartsTheShift)
{
    const std::string init = "123456789012345678901234";
    StoreReg(2, FromDigits(init));
    Emit(Lea(LEN));
    Emit(Mov(0, 0x3C));      // length: 0xC -> 6
    Emit(Mov(1, 0x5A));      // 0xF403: no meaning
    Emit(Mov(2, 0xE9));      // loop: 0xE9 -> 9, a shift by 10 digits
    Emit(Mov(3, 0x0E));      // multi-digit shift down, register 2
    Emit(StFourAtEa(0));
    Run();
    EXPECT_EQ(Peek(LEN), 6);
    EXPECT_EQ(Peek(0xF403), 0x5A);
    EXPECT_EQ(Peek(LOOP), 9);
    EXPECT_EQ(Peek(MACRO), 0);
    EXPECT_EQ(RegDigits(2), std::string(10, '0') + init.substr(0, 14));
    ExpectReady();
}

// Shift counts of the multi-digit shift: loop byte + 1 digits, the loop byte
// stored through the clamp, so 0xFF shifts by 32 and empties the register.
TEST_F(BcdProgram, MultiDigitShiftCountsByStores)
{
    const std::string init = "975318642097531864209753";
    for (BYTE loop : {BYTE(0), BYTE(1), BYTE(7), BYTE(10), BYTE(22), BYTE(23), BYTE(0x1F), BYTE(0xFF), BYTE(0x45)}) {
        for (BYTE macro : {BYTE(0x09), BYTE(0x0D)}) {
            StoreReg(1, FromDigits(init));
            Emit(Mov(0, loop));
            Emit(Mov(1, macro));
            Emit(StWord(0, LOOP)); // loop byte, then macro byte
            Run();
            const int n = std::min((loop & 0x1F) + 1, 24);
            const bool down = (macro & 4) != 0;
            const std::string want = down ? std::string(size_t(n), '0') + init.substr(0, 24 - size_t(n))
                                          : init.substr(size_t(n)) + std::string(size_t(n), '0');
            EXPECT_EQ(RegDigits(1), want) << "loop " << int(loop) << " macro " << int(macro);
            EXPECT_EQ(Peek(LOOP), loop & 0x1F);
            ExpectReady();
        }
    }
}

TEST_F(BcdProgram, ShiftCommandsWithFillByStores)
{
    const std::string init[4] = {"123456789012345678901234", "567890123456789012345678",
                                 "246813579024681357902468", "975318642097531864209753"};
    const int widths[4] = {1, 2, 4, 8};
    for (int op : {8, 9, 12, 13}) {
        for (int field = 0; field < 4; ++field) {
            const int target = (op + field) % 4;
            for (int r = 0; r < 4; ++r)
                StoreReg(r, FromDigits(init[r]));
            StoreByte(CMD, BYTE((op << 4) | (field << 2) | target));
            Run();
            const size_t n = size_t(widths[field]);
            const bool fill = op >= 12;
            std::string want;
            if (op == 8 || op == 12) {
                const std::string& below = init[(target + 3) % 4];
                want = init[target].substr(n) + (fill ? below.substr(0, n) : std::string(n, '0'));
            } else {
                const std::string& above = init[(target + 1) % 4];
                want = (fill ? above.substr(24 - n) : std::string(n, '0')) + init[target].substr(0, 24 - n);
            }
            EXPECT_EQ(RegDigits(target), want) << "op " << op << " field " << field;
            ExpectReady();
        }
    }
}

// The multiply macro started by a word store of the loop and macro bytes.
TEST_F(BcdProgram, MultiplyMacroByStores)
{
    std::mt19937_64 rng(4711);
    struct Case {
        U128 m, x;
        int digits;
    };
    std::vector<Case> cases = {{3, 7, 1}, {3, 12, 2}, {FromDigits("999999999999"), kTen24 - 1, 24}};
    for (int i = 0; i < 8; ++i) {
        std::string xs;
        for (int d = 0; d < 24; ++d)
            xs += char('0' + rng() % 10);
        cases.push_back({U128(rng() % 1000000000000ULL), FromDigits(xs), 1 + int(rng() % 24)});
    }
    for (const Case& c : cases) {
        StoreReg(0, c.x);
        StoreReg(1, c.m);
        StoreByte(LEN, 6);
        Emit(Mov(0, BYTE(c.digits - 1)));
        Emit(Mov(1, 0x02));
        Emit(StWord(0, LOOP));
        Run();
        // Product of the multiplicand and the low `digits` multiplier digits:
        // its high part in register 1, its other digits on top of register 0,
        // above a 0 and the unused multiplier digits.
        const int n = c.digits;
        const U128 p = c.m * (c.x % Pow10(n));
        SCOPED_TRACE(ToDec(c.m) + " x " + ToDec(c.x) + " over " + std::to_string(n) + " digits");
        EXPECT_EQ(RegDigits(1), Digits24(p / Pow10(n - 1)));
        EXPECT_EQ(RegDigits(0), Digits24((p % Pow10(n - 1)) * Pow10(25 - n) + c.x / Pow10(n)));
        ExpectReady();
    }
}

// The division macro by stores: quotient in register 0, remainder in 1.
TEST_F(BcdProgram, DivideMacroByStores)
{
    struct Case {
        U128 n, d;
        int digits;
    } cases[] = {{1, 3, 12}, {22, 7, 20}, {FromDigits("9876543210"), FromDigits("1234567890"), 24}};
    for (const Case& c : cases) {
        StoreReg(0, c.n);
        StoreReg(1, c.d);
        StoreByte(LEN, 6);
        StoreByte(LOOP, BYTE(c.digits - 1));
        StoreByte(MACRO, 0x04);
        Run();
        const U128 scaled = c.n * Pow10(c.digits - 1);
        EXPECT_EQ(RegDigits(0), Digits24(scaled / c.d)) << ToDec(c.n) << " / " << ToDec(c.d);
        EXPECT_EQ(RegDigits(1), Digits24(scaled % c.d)) << ToDec(c.n) << " / " << ToDec(c.d);
        ExpectReady();
    }
}

// With the unit switched off, stores land in memory and nothing runs.
TEST_F(BcdProgram, UnitSwitchedOff)
{
    StoreReg(0, 5);
    StoreReg(1, 7);
    Run();
    ASSERT_EQ(core->m_SetPeriBCD(0), 0);
    StoreByte(LEN, 0x37);
    StoreByte(LOOP, 0xFF);
    StoreByte(CMD, 0x14);
    Run();
    EXPECT_EQ(Peek(CMD), 0x14);
    EXPECT_EQ(Peek(LEN), 0x37);
    EXPECT_EQ(Peek(LOOP), 0xFF);
    EXPECT_EQ(RegDigits(0), Digits24(5));

    // Switched on again, the next command store runs.
    ASSERT_EQ(core->m_SetPeriBCD(1), 0);
    StoreByte(LEN, 6);
    StoreByte(CMD, 0x14);
    Run();
    EXPECT_EQ(RegDigits(0), Digits24(12));
    ExpectReady();
}

// Only store instructions in segment 0 drive the unit: a bit operation, an
// increment at EA, the host's data-memory write and a store with a data
// segment prefix all leave a command standing unrun.
TEST_F(BcdProgram, OnlySegmentZeroStoresTrigger)
{
    StoreReg(0, 5);
    StoreReg(1, 7);
    StoreByte(LEN, 6);
    Run();

    // Bit 4 set on 0x04 makes the add command 0x14.
    Poke(CMD, 0x04);
    Emit(SetBit(4, CMD));
    Run();
    EXPECT_EQ(Peek(CMD), 0x14);
    EXPECT_EQ(RegDigits(0), Digits24(5));

    // A macro byte made by a bit operation does not start the macro.
    Poke(MACRO, 0x00);
    Emit(SetBit(1, MACRO));
    Run();
    EXPECT_EQ(Peek(MACRO), 0x02);
    Poke(MACRO, 0x00);

    // Increment at EA: 0x13 -> 0x14.
    Poke(CMD, 0x13);
    Emit(Lea(CMD));
    Emit(IncAtEa());
    Run();
    EXPECT_EQ(Peek(CMD), 0x14);
    EXPECT_EQ(RegDigits(0), Digits24(5));

    // The host's write.
    BYTE cmd = 0x14;
    ASSERT_EQ(core->m_WriteDataMemory(CMD, 1, &cmd), 0);
    EXPECT_EQ(RegDigits(0), Digits24(5));

    // A store into data segment 1 writes data address 0x1F400.
    Emit(Mov(0, 0x14));
    Emit(DsrImm(1));
    Emit(StByte(0, CMD));
    Run();
    EXPECT_EQ(Peek(0x1F400), 0x14);
    EXPECT_EQ(RegDigits(0), Digits24(5));

    // The firmware's own store runs it.
    StoreByte(CMD, 0x14);
    Run();
    EXPECT_EQ(RegDigits(0), Digits24(12));
    ExpectReady();
}

// Every command byte and every macro byte, each stored by an instruction,
// ends within the store.
TEST_F(BcdProgram, EveryCommandAndMacroByteEndsInsideItsStore)
{
    const std::string init[4] = {"123456789012345678901234", "999999999999999999999999",
                                 "000000000000000000000001", "500000000000000000000000"};
    for (int r = 0; r < 4; ++r)
        StoreReg(r, FromDigits(init[r]));
    StoreByte(LEN, 5);
    Run();
    for (int cmd = 0; cmd < 256; ++cmd) {
        StoreByte(CMD, BYTE(cmd));
        Run();
        SCOPED_TRACE("command " + std::to_string(cmd));
        ExpectReady();
    }
    for (BYTE loop : {BYTE(0), BYTE(0x1F)}) {
        for (int macro = 0; macro < 256; ++macro) {
            Emit(Mov(0, loop));
            Emit(Mov(1, BYTE(macro)));
            Emit(StWord(0, LOOP));
            Run();
            SCOPED_TRACE("macro " + std::to_string(macro) + " loop " + std::to_string(loop));
            EXPECT_EQ(Peek(MACRO), 0);
            ExpectReady();
        }
    }
}

} // namespace
