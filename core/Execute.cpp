// The instruction cycle (m_Execute) and every instruction class: arithmetic,
// loads and stores, bit operations, the DSR prefix, branches, calls, returns,
// the stack and the control registers.
//
// Speed: the instruction word selects its table row through the compile-time
// lookup, and a compile-time table of handlers (one per row, most of them
// template instances) is indexed by the row id, so every handler knows its
// operation, length and addressing mode at compile time; the operand fields
// are cut from the word inline. m_Execute jumps into the handler as a tail
// call and needs no stack frame. The fetch and the byte and word data
// accesses read the memories' storage directly when the access lies inside a
// plain range and take the exact (byte by byte, ROM window, range and
// refusal) path otherwise.
#include <algorithm>
#include <bit>
#include <cstring>

#include "CoreInternal.h"
#include "InstTable.h"

static_assert(std::endian::native == std::endian::little, "the fast paths read little-endian words");

#define T6_LIKELY(x) __builtin_expect(!!(x), 1)
#define T6_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define T6_INLINE inline __attribute__((always_inline))

namespace {

// PSW bits.
constexpr unsigned kC = 0x80, kZ = 0x40, kS = 0x20, kOV = 0x10, kMIE = 0x08, kHC = 0x04, kELEVEL = 0x03;
constexpr unsigned kArith = kC | kZ | kS | kOV | kHC;

T6_INLINE void SetFlags(CRegister& R, unsigned mask, unsigned bits)
{
    R.m_psw = BYTE((R.m_psw & ~mask) | bits);
}

// ---------------------------------------------------------------------------
// Registers by number: 0-15 the byte registers, above them the numbering of
// the register file (16 PC, 17 LR, ...), each written with its own width.

T6_INLINE UINT GetR(const CRegister& R, unsigned n)
{
    return T6_LIKELY(n < 16) ? R.m_r[n] : R.GetReg(BYTE(n));
}

T6_INLINE void SetR(CRegister& R, unsigned n, UINT v)
{
    if (T6_LIKELY(n < 16)) R.m_r[n] = BYTE(v);
    else R.SetReg(BYTE(n), v);
}

// ERn (n = 0-15): Rn low, R(n + 1) high. ER15 pairs R15 with register 16,
// PC: read as PC * 256 + R15, written as R15 = the low byte and PC = the
// high byte (which the end of the cycle overwrites unless PC was written).
T6_INLINE UINT GetER(const CRegister& R, unsigned n)
{
    if (T6_LIKELY(n < 15)) {
        uint16_t v;
        std::memcpy(&v, R.m_r + n, 2);
        return v;
    }
    return R.m_pc * 256u + R.m_r[15];
}

T6_INLINE void SetER(CRegister& R, unsigned n, UINT v)
{
    if (T6_LIKELY(n < 15)) {
        const uint16_t w = uint16_t(v);
        std::memcpy(R.m_r + n, &w, 2);
        return;
    }
    R.m_r[15] = BYTE(v);
    R.m_pc = WORD((v >> 8) & 0xFF);
}

// ---------------------------------------------------------------------------
// Arithmetic

// Flags from the carries of an addition or subtraction. For r = a + b + c or
// r = a - b - c, x = a ^ b ^ r holds in each bit the carry (borrow) into it:
// bit 8 is C, bit 4 is HC, and OV is the carry into bit 7 differing from the
// carry out of it (x7 ^ x8). The same holds one byte up for 16-bit
// arithmetic (bits 16, 15 and 12). Z and S come from the result.
struct FlagTables {
    BYTE carry8[512];  // C, OV, HC by x & 0x1FF
    BYTE carry16[32];  // C, OV, HC by (x >> 12) & 0x1F
    BYTE zeroSign[256]; // Z, S by the 8-bit result
};

constexpr FlagTables BuildFlagTables()
{
    FlagTables t{};
    for (unsigned x = 0; x < 512; ++x)
        t.carry8[x] = BYTE(((x & 0x100) ? kC : 0) | ((((x >> 7) ^ (x >> 8)) & 1) ? kOV : 0) | ((x & 0x10) ? kHC : 0));
    for (unsigned y = 0; y < 32; ++y)
        t.carry16[y] = BYTE(((y & 0x10) ? kC : 0) | ((((y >> 3) ^ (y >> 4)) & 1) ? kOV : 0) | ((y & 1) ? kHC : 0));
    for (unsigned r = 0; r < 256; ++r) t.zeroSign[r] = BYTE((r == 0 ? kZ : 0) | ((r & 0x80) ? kS : 0));
    return t;
}

constexpr FlagTables kFlags = BuildFlagTables();

template <unsigned Op>
T6_INLINE void Alu8(CRegister& R, unsigned n, unsigned b)
{
    const unsigned a = R.m_r[n];
    if constexpr (Op == 0) {
        R.m_r[n] = BYTE(b);
        SetFlags(R, kZ | kS, kFlags.zeroSign[b]);
    } else if constexpr (Op == 2 || Op == 3 || Op == 4) {
        const unsigned r = Op == 2 ? (a & b) : Op == 3 ? (a | b) : (a ^ b);
        R.m_r[n] = BYTE(r);
        SetFlags(R, kZ | kS, kFlags.zeroSign[r]);
    } else if constexpr (Op <= 9) {
        // 1 add, 6 add with carry; 5 compare with borrow, 7 compare,
        // 8 subtract, 9 subtract with borrow.
        constexpr bool add = Op == 1 || Op == 6;
        constexpr bool withCarry = Op == 5 || Op == 6 || Op == 9;
        const unsigned c = withCarry ? (R.m_psw >> 7) : 0;
        const unsigned r = add ? a + b + c : a - b - c;
        unsigned f = kFlags.carry8[(a ^ b ^ r) & 0x1FF] | kFlags.zeroSign[r & 0xFF];
        if constexpr (withCarry) f &= R.m_psw | ~kZ; // Z only stays set
        if constexpr (Op != 5 && Op != 7) R.m_r[n] = BYTE(r);
        SetFlags(R, kArith, f);
    }
}

// C, Z, S, OV, HC of a 16-bit addition or subtraction of a, b <= 0xFFFF.
T6_INLINE unsigned Flags16(unsigned a, unsigned b, unsigned r)
{
    const unsigned x = a ^ b ^ r;
    return kFlags.carry16[(x >> 12) & 0x1F] | ((r & 0xFFFF) == 0 ? kZ : 0) | ((r >> 10) & kS);
}

void Alu8Op(CRegister& R, unsigned op, unsigned n, unsigned b)
{
    switch (op) {
    case 0: Alu8<0>(R, n, b); break;
    case 1: Alu8<1>(R, n, b); break;
    case 2: Alu8<2>(R, n, b); break;
    case 3: Alu8<3>(R, n, b); break;
    case 4: Alu8<4>(R, n, b); break;
    case 5: Alu8<5>(R, n, b); break;
    case 6: Alu8<6>(R, n, b); break;
    case 7: Alu8<7>(R, n, b); break;
    case 8: Alu8<8>(R, n, b); break;
    case 9: Alu8<9>(R, n, b); break;
    default: break;
    }
}

// Shifts of Rn by count (0 does nothing; only C changes).
template <unsigned Op>
T6_INLINE void Shift(CRegister& R, unsigned n, unsigned count)
{
    if (count == 0) return;
    const unsigned s = count & 7;
    const unsigned v = R.m_r[n];
    unsigned c;
    if constexpr (Op == 0xA) {
        const unsigned t = v << s;
        R.m_r[n] = BYTE(t);
        c = (t >> 8) & 1;
    } else if constexpr (Op == 0xB) {
        const unsigned low = R.m_r[(n - 1) & 15]; // R15 below R0
        const unsigned t = ((v << 8) | low) << s;
        R.m_r[n] = BYTE(t >> 8);
        c = (t >> 16) & 1;
    } else {
        c = s == 0 ? 1 : (v >> (s - 1)) & 1;
        if constexpr (Op == 0xC) {
            R.m_r[n] = BYTE(v >> s);
        } else if constexpr (Op == 0xD) {
            const unsigned high = R.m_r[(n + 1) & 15]; // R0 above R15
            R.m_r[n] = BYTE(((high << 8) | v) >> s);
        } else {
            R.m_r[n] = BYTE(int8_t(v) >> s);
        }
    }
    SetFlags(R, kC, c << 7);
}

void ShiftOp(CRegister& R, unsigned op, unsigned n, unsigned count)
{
    switch (op) {
    case 0xA: Shift<0xA>(R, n, count); break;
    case 0xB: Shift<0xB>(R, n, count); break;
    case 0xC: Shift<0xC>(R, n, count); break;
    case 0xD: Shift<0xD>(R, n, count); break;
    case 0xE: Shift<0xE>(R, n, count); break;
    default: break;
    }
}

// ERn with a 7-bit immediate (n even, so ERn never reaches past R15).
template <unsigned Op>
T6_INLINE void PairImm7(CRegister& R, unsigned n, unsigned i)
{
    if constexpr (Op == 0) {
        if (i & 0x40) {
            R.m_r[n] = BYTE(i | 0x80);
            R.m_r[n + 1] = 0xFF;
            SetFlags(R, kZ | kS, kS);
        } else {
            R.m_r[n] = BYTE(i);
            R.m_r[n + 1] = 0;
            SetFlags(R, kZ | kS, i == 0 ? kZ : 0);
        }
    } else {
        const unsigned a = GetER(R, n);
        const unsigned b = (i & 0x40) ? (i | 0xFF80u) : i;
        const unsigned s = a + b;
        SetER(R, n, s & 0xFFFF);
        SetFlags(R, kArith, Flags16(a, b, s));
    }
}

// ERn with ERm: 5 move, 6 add, 7 compare.
T6_INLINE void PairPair(CRegister& R, unsigned op, unsigned n, unsigned m)
{
    const unsigned a = GetER(R, n);
    const unsigned b = GetER(R, m);
    const bool narrow = (a | b) <= 0xFFFF; // else ER15, which reaches into PC
    if (op == 5) {
        SetER(R, n, b);
        SetFlags(R, kZ | kS, (b == 0 ? kZ : 0) | ((b >> 10) & kS));
    } else if (op == 6) {
        const unsigned s = a + b;
        SetER(R, n, s & 0xFFFF);
        const unsigned f = T6_LIKELY(narrow)
                               ? Flags16(a, b, s)
                               : (s > 0xFFFF ? kC : 0) | ((s & 0xFFFF) == 0 ? kZ : 0) | ((s >> 10) & kS) |
                                     ((((a ^ s) & (b ^ s)) >> 11) & kOV) |
                                     ((a & 0xFFF) + (b & 0xFFF) > 0xFFF ? kHC : 0);
        SetFlags(R, kArith, f);
    } else if (op == 7) {
        const int d = int(a) - int(b);
        const unsigned ud = unsigned(d);
        const unsigned f = T6_LIKELY(narrow)
                               ? Flags16(a, b, ud)
                               : (d < 0 ? kC : 0) | ((ud & 0xFFFF) == 0 ? kZ : 0) | ((ud >> 10) & kS) |
                                     ((((a ^ b) & (a ^ ud)) >> 11) & kOV) | ((a & 0xFFF) < (b & 0xFFF) ? kHC : 0);
        SetFlags(R, kArith, f);
    }
}

// Decimal adjust after addition.
void DecimalAdjustAdd(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n], lo = v & 0xF, hi = v >> 4;
    const bool c = R.m_psw & kC, h = R.m_psw & kHC;
    unsigned j;
    bool carry = c;
    if (!h && lo <= 9) {
        if (!c && hi <= 9) j = 0;
        else j = 0x60, carry = true;
    } else if (!h) {
        if (c || hi >= 9) j = 0x66, carry = true;
        else j = 6;
    } else {
        if (c || hi >= 10) j = 0x66, carry = true;
        else j = 6;
    }
    const unsigned r = (v + j) & 0xFF;
    R.m_r[n] = BYTE(r);
    SetFlags(R, kC | kZ | kS | kHC,
             (carry ? kC : 0) | (r == 0 ? kZ : 0) | ((r >> 2) & kS) | (lo + (j & 0xF) > 0xF ? kHC : 0));
}

// Decimal adjust after subtraction.
void DecimalAdjustSub(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n], lo = v & 0xF, hi = v >> 4;
    const bool c = R.m_psw & kC, h = R.m_psw & kHC;
    const bool highAdjust = c || hi >= 10;
    const bool lowAdjust = h || lo >= 10;
    const unsigned j = (highAdjust ? 0x60 : 0) | (lowAdjust ? 0x06 : 0);
    const unsigned r = (v - j) & 0xFF;
    const bool carry = c || v < j;
    R.m_r[n] = BYTE(r);
    SetFlags(R, kC | kZ | kS | kHC,
             (carry ? kC : 0) | (r == 0 ? kZ : 0) | ((r >> 2) & kS) | (lo < (j & 0xF) ? kHC : 0));
}

void Negate(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n];
    const unsigned r = (0u - v) & 0xFF;
    R.m_r[n] = BYTE(r);
    SetFlags(R, kArith,
             (v != 0 ? kC : 0) | (r == 0 ? kZ : 0) | ((r >> 2) & kS) | (v == 0x80 ? kOV : 0) |
                 ((v & 0xF) != 0 ? kHC : 0));
}

void Divide(CRegister& R, unsigned n, unsigned m)
{
    const unsigned dividend = GetER(R, n);
    const unsigned divisor = R.m_r[m];
    if (divisor == 0) {
        SetFlags(R, kC | kZ, kC | (dividend == 0 ? kZ : 0));
        return;
    }
    const unsigned q = dividend / divisor, r = dividend % divisor;
    SetR(R, n, q & 0xFF);
    SetR(R, n + 1, (q >> 8) & 0xFF);
    R.m_r[m] = BYTE(r);
    SetFlags(R, kC | kZ, q == 0 ? kZ : 0);
}

// Branch conditions 0-15 over PSW.
T6_INLINE bool Condition(unsigned c, unsigned psw)
{
    const bool C = psw & kC, Z = psw & kZ, S = psw & kS, OV = psw & kOV;
    switch (c) {
    case 0: return !C;
    case 1: return C;
    case 2: return !C && !Z;
    case 3: return C || Z;
    case 4: return OV == S;
    case 5: return OV != S;
    case 6: return OV == S && !Z;
    case 7: return OV != S || Z;
    case 8: return !Z;
    case 9: return Z;
    case 10: return !OV;
    case 11: return OV;
    case 12: return !S;
    case 13: return S;
    case 14: return true;
    default: return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Memory access of the executor. Data offsets are 16-bit; segment 0 is the
// data bank with the ROM window, segment s >= 1 extended memory at
// (s - 1) * 0x10000 + offset.

namespace {

struct Exec {
    CCorvexcore& core;

    // One byte of segment 0 (the data bank rules).
    T6_INLINE bool Read0(unsigned a, BYTE& v) const { return BankRead(core, a, &v) == 0; }
    T6_INLINE bool Write0(unsigned a, BYTE v) const { return BankWrite(core, a, v) == 0; }

    // The plain part of the data bank: above the ROM window (or with no
    // window at all) and inside data memory's range and storage.
    T6_INLINE BYTE* Plain0(unsigned a, unsigned bytes) const
    {
        CT6Memory& d = core.m_DMem;
        const unsigned last = a + bytes - 1;
        if (a > core.m_nRomWinEnd && a >= d.m_start && last <= d.m_end && last < d.size()) return d.data() + a;
        return nullptr;
    }

    // Bytes at `off` of segment seg >= 1 that extended memory holds.
    T6_INLINE BYTE* Extended(unsigned seg, unsigned off, unsigned bytes) const
    {
        CT6Memory& g = core.m_GMem;
        const unsigned index = ((seg - 1) << 16) + off;
        const unsigned last = index + bytes - 1;
        if (index >= g.m_start && last <= g.m_end && last < g.size()) return g.data() + index;
        return nullptr;
    }

    T6_INLINE bool ReadSeg(unsigned seg, unsigned off, BYTE& v) const
    {
        if (T6_LIKELY(seg == 0)) return Read0(off, v);
        return core.m_GMem.ReadByte(((seg - 1) << 16) + off, &v) == 0;
    }
    T6_INLINE bool WriteSegQuiet(unsigned seg, unsigned off, BYTE v) const
    {
        if (T6_LIKELY(seg == 0)) return Write0(off, v);
        return core.m_GMem.WriteByte(((seg - 1) << 16) + off, v) == 0;
    }
    // A byte written by a store instruction: in segment 0 reported to the
    // BCD unit once written (a dropped ROM-window byte too).
    T6_INLINE bool StoreSeg(unsigned seg, unsigned off, BYTE v) const
    {
        if (T6_LIKELY(seg == 0)) {
            if (!Write0(off, v)) return false;
            core.m_bcd.OnWrite(&core.m_DMem, off);
            return true;
        }
        return core.m_GMem.WriteByte(((seg - 1) << 16) + off, v) == 0;
    }

    // Loads and stores of class 104: Rn.. from or to the bytes at `addr`,
    // 1 << size of them, stopping after offset 0xFFFF and after R15.
    __attribute__((noinline)) bool Transfer(unsigned seg, bool store, unsigned n, unsigned addr,
                                            unsigned size) const
    {
        CRegister& R = core.m_reg;
        unsigned count = 1u << size;
        if (count > 0x10000 - addr) count = 0x10000 - addr;
        if (count > 16 - n) count = 16 - n;
        if (store) {
            for (unsigned i = 0; i < count; ++i)
                if (!StoreSeg(seg, addr + i, R.m_r[n + i])) return false;
            return true;
        }
        unsigned any = 0;
        BYTE v = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!ReadSeg(seg, addr + i, v)) return false;
            R.m_r[n + i] = v;
            any |= v;
        }
        SetFlags(R, kZ | kS, (any == 0 ? kZ : 0) | ((v >> 2) & kS));
        return true;
    }

    // Stack bytes and words: segment 0, never reported to the BCD unit.
    T6_INLINE bool StackRead(unsigned a, BYTE& v) const
    {
        if (const BYTE* p = Plain0(a, 1)) {
            v = *p;
            return true;
        }
        return Read0(a, v);
    }
    T6_INLINE bool StackWrite(unsigned a, BYTE v) const
    {
        if (BYTE* p = Plain0(a, 1)) {
            *p = v;
            NoteBankWrite(core, a);
            return true;
        }
        return Write0(a, v);
    }
    // A stack word: high byte at a + 1, not wrapped (a word at 0xFFFF fails).
    T6_INLINE bool StackReadWord(unsigned a, unsigned& v) const
    {
        if (const BYTE* p = Plain0(a, 2)) {
            v = p[0] | (p[1] << 8);
            return true;
        }
        BYTE lo, hi;
        if (!Read0(a, lo) || !Read0(a + 1, hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    T6_INLINE bool StackWriteWord(unsigned a, unsigned v) const
    {
        if (BYTE* p = Plain0(a, 2)) {
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            NoteBankWrite(core, a);
            NoteBankWrite(core, a + 1);
            return true;
        }
        return Write0(a, BYTE(v)) && Write0(a + 1, BYTE(v >> 8));
    }

    // The word at code address `index` of code memory (segment 0).
    T6_INLINE bool CodeWord(unsigned index, WORD& v) const { return core.m_CMem.ReadWord(index, &v) == 0; }
};

} // namespace

// ---------------------------------------------------------------------------
// The public arithmetic routines.

void CCorvexcore::instCalc(BYTE op, BYTE n, BYTE operand) { Alu8Op(m_reg, op, n & 15, operand); }

void CCorvexcore::instCalcImm7(BYTE op, BYTE n, BYTE imm7)
{
    if (op == 0) PairImm7<0>(m_reg, n & 15, imm7 & 0x7F);
    else if (op == 1) PairImm7<1>(m_reg, n & 15, imm7 & 0x7F);
}

void CCorvexcore::instCalcErm(BYTE op, BYTE n, BYTE m) { PairPair(m_reg, op, n & 15, m & 15); }

void CCorvexcore::instShift(BYTE op, BYTE n, BYTE count) { ShiftOp(m_reg, op, n & 15, count); }

// ---------------------------------------------------------------------------
// The cycle.
//
// m_Execute fetches, decodes (the row of the word), counts and then jumps
// into the row's handler, which executes the instruction and ends the cycle:
// while no end-of-instruction step is due and no DSR prefix is active it only
// moves PC on; otherwise CoreExec::Finish runs steps 9-13.

namespace {

T6_INLINE unsigned FieldN(unsigned code) { return (code >> 8) & 15u; }
T6_INLINE unsigned FieldM(unsigned code) { return (code >> 4) & 15u; }
T6_INLINE unsigned Disp6(unsigned code) { return (code & 0x20) ? (code | ~0x3Fu) : (code & 0x3Fu); }
T6_INLINE unsigned Segment(const CCorvexcore& c) { return c.m_byDsrPrefix == 1 ? c.m_byDSR : 0u; }
T6_INLINE bool Large(const CCorvexcore& c) { return c.m_byMemoryModel == 1; }

// The two words at the code address of segment `csr` and `pc` by the exact
// rules (the second word wraps within the segment); false when either is
// refused.
__attribute__((noinline)) bool FetchSlow(const CCorvexcore& c, unsigned csr, unsigned pc, uint32_t& words)
{
    const CT6Memory& mem = csr ? c.m_GMem : c.m_CMem;
    const unsigned base = csr ? (csr - 1) << 16 : 0;
    WORD first, second;
    if (mem.ReadWord(base + pc, &first) != 0 || mem.ReadWord(base + ((pc + 2) & 0xFFFF), &second) != 0) return false;
    words = first | (uint32_t(second) << 16);
    return true;
}

// Handlers: (core, PC of the instruction, instruction word | second word << 16).
using Handler = int (*)(CCorvexcore&, unsigned, uint32_t);

} // namespace

struct CoreExec {
    // Steps 9-13 when something is due: the end-of-instruction steps
    // (interrupt acceptance, skipped while m_byDsrPrefix is 2, the STOP
    // acceptor at 0xF008 and the standby request at 0xF009; they run only
    // while something they read has changed since they last found nothing to
    // do), the DSR prefix countdown, PC.
    static __attribute__((noinline)) int Finish(CCorvexcore& c, unsigned nextPC)
    {
        if (CoreEngine::In(c).endStepsDue && CoreEngine::EndSteps(c, WORD(nextPC)) != 0) return -1;
        if (c.m_byDsrPrefix != 0) --c.m_byDsrPrefix;
        if (!c.m_bPcWritten) c.m_reg.m_pc = WORD(nextPC);
        return 0;
    }

    static __attribute__((noinline)) void Trace(CCorvexcore& c, unsigned pc, uint32_t words, unsigned length)
    {
        const unsigned csr = c.m_byMemoryModel == 1 ? (c.m_reg.m_csr & 0xFu) : 0u;
        CoreEngine::TraceInstruction(c, (csr << 16) | pc, WORD(words), WORD(words >> 16), WORD(length));
    }
};

namespace {

// The end of an instruction that did not write PC.
T6_INLINE int Seq(CCorvexcore& c, unsigned nextPC)
{
    if (T6_LIKELY((CoreEngine::In(c).endStepsDue | c.m_byDsrPrefix) == 0)) {
        c.m_reg.m_pc = WORD(nextPC);
        return 0;
    }
    return CoreExec::Finish(c, nextPC & 0xFFFF);
}

// The end of an instruction that wrote PC with `target`.
T6_INLINE int Jumped(CCorvexcore& c, unsigned target, unsigned nextPC)
{
    c.m_reg.m_pc = WORD(target);
    c.m_bPcWritten = 1;
    if (T6_LIKELY((CoreEngine::In(c).endStepsDue | c.m_byDsrPrefix) == 0)) return 0;
    return CoreExec::Finish(c, nextPC & 0xFFFF);
}

// ---- arithmetic and register classes

template <unsigned Op>
int AluImm(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Alu8<Op>(c.m_reg, FieldN(w), w & 0xFF);
    return Seq(c, pc + 2);
}

template <unsigned Op>
int AluReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Alu8<Op>(c.m_reg, FieldN(w), c.m_reg.m_r[FieldM(w)]);
    return Seq(c, pc + 2);
}

template <unsigned Op>
int ShiftReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Shift<Op>(c.m_reg, FieldN(w), c.m_reg.m_r[FieldM(w)]);
    return Seq(c, pc + 2);
}

template <unsigned Op>
int ShiftImm(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Shift<Op>(c.m_reg, FieldN(w), FieldM(w));
    return Seq(c, pc + 2);
}

int DecAdjAdd(CCorvexcore& c, unsigned pc, uint32_t w)
{
    DecimalAdjustAdd(c.m_reg, FieldN(w));
    return Seq(c, pc + 2);
}

int DecAdjSub(CCorvexcore& c, unsigned pc, uint32_t w)
{
    DecimalAdjustSub(c.m_reg, FieldN(w));
    return Seq(c, pc + 2);
}

int Neg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Negate(c.m_reg, FieldN(w));
    return Seq(c, pc + 2);
}

int SignExtend(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned m = FieldM(w);
    const unsigned v = R.m_r[m];
    R.m_r[m + 1] = (v & 0x80) ? 0xFF : 0;
    SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
    return Seq(c, pc + 2);
}

template <unsigned Op>
int PairImm(CCorvexcore& c, unsigned pc, uint32_t w)
{
    PairImm7<Op>(c.m_reg, FieldN(w), w & 0x7F);
    return Seq(c, pc + 2);
}

template <unsigned Op>
int PairReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    PairPair(c.m_reg, Op, FieldN(w), FieldM(w));
    return Seq(c, pc + 2);
}

int Mul(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned n = FieldN(w);
    const unsigned p = unsigned(R.m_r[n]) * R.m_r[FieldM(w)];
    SetER(R, n, p);
    SetFlags(R, kZ, p == 0 ? kZ : 0);
    return Seq(c, pc + 2);
}

int Div(CCorvexcore& c, unsigned pc, uint32_t w)
{
    Divide(c.m_reg, FieldN(w), FieldM(w));
    return Seq(c, pc + 2);
}

// ---- loads and stores (class 104)

enum AddrMode { kDirect, kEa, kEaInc, kEr, kErDisp, kBp, kFp };

// Byte and word transfers that leave the fast path: another segment, a
// byte outside plain data memory, R15 as the first register of a word, or
// the decimal unit's addresses (0xF400-0xF4FF, whose reports may run a
// command).
__attribute__((noinline)) int TransferAndEnd(CCorvexcore& c, unsigned nextPC, bool store, unsigned n, unsigned a,
                                             unsigned size)
{
    if (!Exec{c}.Transfer(Segment(c), store, n, a, size)) return -1;
    return Seq(c, nextPC);
}

template <bool Store, bool IsWord, AddrMode Mode>
int LoadStore(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    unsigned a;
    if constexpr (Mode == kDirect) {
        a = w >> 16;
    } else if constexpr (Mode == kEa) {
        a = R.m_ea;
    } else if constexpr (Mode == kEaInc) {
        a = IsWord ? (R.m_ea & 0xFFFEu) : R.m_ea;
        R.m_ea = WORD(a + (IsWord ? 2 : 1)); // before the access
    } else if constexpr (Mode == kEr) {
        a = GetER(R, FieldM(w));
    } else if constexpr (Mode == kErDisp) {
        a = GetER(R, FieldM(w)) + (w >> 16);
    } else if constexpr (Mode == kBp) {
        a = GetER(R, 12) + Disp6(w);
    } else {
        a = GetER(R, 14) + Disp6(w);
    }
    a &= IsWord ? 0xFFFEu : 0xFFFFu;
    const unsigned n = FieldN(w);
    const unsigned nextPC = pc + (Mode == kDirect || Mode == kErDisp ? 4 : 2);
    const unsigned seg = Segment(c);
    BYTE* p = nullptr;
    if (!IsWord || n < 15) {
        if (T6_LIKELY(seg == 0)) {
            if (!Store || a - 0xF400u >= 0x100u) p = Exec{c}.Plain0(a, IsWord ? 2 : 1);
        } else {
            p = Exec{c}.Extended(seg, a, IsWord ? 2 : 1);
        }
    }
    if (T6_UNLIKELY(!p)) return TransferAndEnd(c, nextPC, Store, n, a, IsWord ? 1 : 0);
    if constexpr (Store) {
        p[0] = R.m_r[n];
        if (T6_LIKELY(seg == 0)) {
            NoteBankWrite(c, a);
            c.m_bcd.OnWrite(&c.m_DMem, a);
        }
        if constexpr (IsWord) {
            p[1] = R.m_r[n + 1];
            if (T6_LIKELY(seg == 0)) {
                NoteBankWrite(c, a + 1);
                c.m_bcd.OnWrite(&c.m_DMem, a + 1);
            }
        }
    } else if constexpr (IsWord) {
        const unsigned lo = p[0], hi = p[1];
        R.m_r[n] = BYTE(lo);
        R.m_r[n + 1] = BYTE(hi);
        SetFlags(R, kZ | kS, ((lo | hi) == 0 ? kZ : 0) | ((hi >> 2) & kS));
    } else {
        const unsigned v = p[0];
        R.m_r[n] = BYTE(v);
        SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
    }
    return Seq(c, nextPC);
}

// Four and eight bytes at EA (m = 3) or EA with post-increment (m = 5).
template <unsigned Size>
int LongLoadStore(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned a = R.m_ea & 0xFFFE;
    if (FieldM(w) == 5) R.m_ea = WORD(a + (1u << Size));
    const Exec x{c};
    if (!x.Transfer(Segment(c), w & 1, FieldN(w), a, Size)) return -1;
    return Seq(c, pc + 2);
}

// ---- bit operations (class 110): op 0 set, 1 test, 2 clear

template <unsigned Op>
int RegisterBit(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned n = FieldN(w);
    const unsigned bit = 1u << (FieldM(w) & 7);
    const unsigned v = R.m_r[n];
    SetFlags(R, kZ, (v & bit) ? 0 : kZ);
    if constexpr (Op == 0) R.m_r[n] = BYTE(v | bit);
    if constexpr (Op == 2) R.m_r[n] = BYTE(v & ~bit);
    return Seq(c, pc + 2);
}

int MemoryBit(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned seg = Segment(c), address = w >> 16;
    const unsigned bit = 1u << (FieldM(w) & 7);
    BYTE v;
    if (!x.ReadSeg(seg, address, v)) return -1;
    SetFlags(R, kZ, (v & bit) ? 0 : kZ);
    const unsigned op = w & 3;
    if (op != 1 && !x.WriteSegQuiet(seg, address, BYTE(op == 0 ? (v | bit) : (v & ~bit)))) return -1;
    return Seq(c, pc + 4);
}

// ---- EA (class 126), increment and decrement at EA (class 129)

int LeaReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_ea = WORD(GetER(c.m_reg, FieldM(w)));
    return Seq(c, pc + 2);
}

int LeaDisp(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_ea = WORD(GetER(c.m_reg, FieldM(w)) + (w >> 16));
    return Seq(c, pc + 4);
}

int LeaAddr(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_ea = WORD(w >> 16);
    return Seq(c, pc + 4);
}

template <bool Increment>
int IncDecAtEa(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned seg = Segment(c);
    BYTE b;
    if (!x.ReadSeg(seg, R.m_ea, b)) return -1;
    unsigned v = b;
    if (Increment) {
        SetFlags(R, kOV | kHC, (v == 0x7F ? kOV : 0) | ((v & 0xF) == 0xF ? kHC : 0));
        v = (v + 1) & 0xFF;
    } else {
        SetFlags(R, kOV | kHC, (v == 0x80 ? kOV : 0) | ((v & 0xF) == 0 ? kHC : 0));
        v = (v - 1) & 0xFF;
    }
    if (!x.WriteSegQuiet(seg, R.m_ea, BYTE(v))) return -1;
    SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
    return Seq(c, pc + 2);
}

// ---- DSR prefix (classes 130-132)

int DsrReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_byDSR = c.m_reg.m_r[FieldM(w)];
    c.m_byDsrPrefix = 2;
    return Seq(c, pc + 2);
}

int DsrImm(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_byDSR = BYTE(w);
    c.m_byDsrPrefix = 2;
    return Seq(c, pc + 2);
}

int DsrKeep(CCorvexcore& c, unsigned pc, uint32_t)
{
    c.m_byDsrPrefix = 2;
    return Seq(c, pc + 2);
}

// ---- branches, jumps, calls, returns (classes 116, 123, 129)

template <unsigned Cond>
int Branch(CCorvexcore& c, unsigned pc, uint32_t w)
{
    if (Condition(Cond, c.m_reg.m_psw)) return Jumped(c, pc + 2 + 2 * unsigned(int8_t(w)), pc + 2);
    return Seq(c, pc + 2);
}

int JumpFar(CCorvexcore& c, unsigned pc, uint32_t w)
{
    if (Large(c)) c.m_reg.m_csr = BYTE(FieldN(w));
    return Jumped(c, w >> 16, pc + 4);
}

int CallFar(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    if (Large(c)) {
        R.m_lcsr[0] = R.m_csr;
        R.m_csr = BYTE(FieldN(w));
    }
    R.m_lr[0] = WORD(pc + 4);
    return Jumped(c, w >> 16, pc + 4);
}

int JumpReg(CCorvexcore& c, unsigned pc, uint32_t w) { return Jumped(c, GetER(c.m_reg, FieldM(w)), pc + 2); }

int CallReg(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned target = GetER(R, FieldM(w));
    R.m_lr[0] = WORD(pc + 2);
    if (Large(c)) R.m_lcsr[0] = R.m_csr;
    return Jumped(c, target, pc + 2);
}

int Return(CCorvexcore& c, unsigned pc, uint32_t)
{
    CRegister& R = c.m_reg;
    if (Large(c)) R.m_csr = BYTE(R.m_lcsr[0] & 0xF);
    return Jumped(c, R.m_lr[0], pc + 2);
}

int ReturnFromLevel(CCorvexcore& c, unsigned pc, uint32_t)
{
    CRegister& R = c.m_reg;
    const unsigned level = R.m_psw & kELEVEL;
    if (Large(c)) R.m_csr = BYTE(R.m_lcsr[level] & 0xF);
    R.m_pc = R.m_lr[level];
    c.m_bPcWritten = 1;
    if (level != 0) R.m_psw = R.m_epsw[level];
    return Jumped(c, R.m_pc, pc + 2);
}

// ---- stack (classes 128, 113, 119)

int PopPair(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned sp = R.m_sp;
    unsigned v;
    if (!x.StackReadWord(sp, v)) return -1;
    SetER(R, FieldN(w), v);
    R.m_sp = WORD(sp + 2);
    return Seq(c, pc + 2);
}

int PushPair(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned sp = (R.m_sp - 2) & 0xFFFF;
    if (!x.StackWriteWord(sp, GetER(R, FieldN(w)))) return -1;
    R.m_sp = WORD(sp);
    return Seq(c, pc + 2);
}

// Pops and pushes of 1, 4 or 8 bytes (m = 0, 2, 3, 4, 6, 7); registers past
// R15 by the register file's numbering. SP is written once, at the end.
int StackBytes(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned n = FieldN(w), m = FieldM(w);
    const unsigned count = (m & 3) == 0 ? 1 : (m & 3) == 2 ? 4 : 8;
    const unsigned slot = count == 1 ? 2 : count;
    if (m < 4) {
        const unsigned sp = R.m_sp;
        for (unsigned i = 0; i < count; ++i) {
            BYTE v;
            if (!x.StackRead((sp + i) & 0xFFFF, v)) return -1;
            SetR(R, n + i, v);
        }
        R.m_sp = WORD(sp + slot);
    } else {
        const unsigned sp = (R.m_sp - slot) & 0xFFFF;
        for (unsigned i = 0; i < count; ++i)
            if (!x.StackWrite((sp + i) & 0xFFFF, BYTE(GetR(R, n + i)))) return -1;
        R.m_sp = WORD(sp);
    }
    return Seq(c, pc + 2);
}

int PopList(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned list = FieldN(w);
    const bool large = Large(c);
    unsigned sp = R.m_sp, v;
    BYTE b;
    if (list & 1) {
        if (!x.StackReadWord(sp, v)) return -1;
        R.m_ea = WORD(v);
        sp = (sp + 2) & 0xFFFF;
    }
    if (list & 8) {
        if (!x.StackReadWord(sp, v)) return -1;
        R.m_lr[0] = WORD(v);
        if (large) {
            if (!x.StackRead((sp + 2) & 0xFFFF, b)) return -1;
            R.m_lcsr[0] = BYTE(b & 0xF);
        }
        sp = (sp + (large ? 4 : 2)) & 0xFFFF;
    }
    if (list & 4) {
        if (!x.StackRead(sp, b)) return -1;
        R.m_psw = b;
        sp = (sp + 2) & 0xFFFF;
    }
    if (list & 2) {
        if (!x.StackReadWord(sp, v)) return -1;
        R.m_pc = WORD(v);
        c.m_bPcWritten = 1;
        if (large) {
            if (!x.StackRead((sp + 2) & 0xFFFF, b)) return -1;
            R.m_csr = BYTE(b & 0xF);
        }
        sp = (sp + (large ? 4 : 2)) & 0xFFFF;
        R.m_sp = WORD(sp);
        return Jumped(c, R.m_pc, pc + 2);
    }
    R.m_sp = WORD(sp);
    return Seq(c, pc + 2);
}

int PushList(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const Exec x{c};
    const unsigned list = FieldN(w);
    const bool large = Large(c);
    const unsigned level = R.m_psw & kELEVEL;
    unsigned sp = R.m_sp;
    if (list & 2) {
        sp = (sp - (large ? 4 : 2)) & 0xFFFF;
        if (!x.StackWriteWord(sp, R.m_lr[level])) return -1;
        if (large && !x.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[level])) return -1;
    }
    if (list & 4) {
        sp = (sp - 2) & 0xFFFF;
        if (!x.StackWrite(sp, level != 0 ? R.m_epsw[level] : 0xFF)) return -1;
    }
    if (list & 8) {
        sp = (sp - (large ? 4 : 2)) & 0xFFFF;
        if (!x.StackWriteWord(sp, R.m_lr[0])) return -1;
        if (large && !x.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[0])) return -1;
    }
    if (list & 1) {
        sp = (sp - 2) & 0xFFFF;
        if (!x.StackWriteWord(sp, R.m_ea)) return -1;
    }
    R.m_sp = WORD(sp);
    return Seq(c, pc + 2);
}

int PairFromSp(CCorvexcore& c, unsigned pc, uint32_t w)
{
    SetER(c.m_reg, FieldN(w), c.m_reg.m_sp);
    return Seq(c, pc + 2);
}

int SpFromPair(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_sp = WORD(GetER(c.m_reg, FieldM(w)));
    return Seq(c, pc + 2);
}

int AddSp(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_sp = WORD(c.m_reg.m_sp + unsigned(int8_t(w)));
    return Seq(c, pc + 2);
}

// ---- control registers and flags (classes 111, 114, 120, 121); k = ELEVEL
// selects the level's link register, code segment and saved PSW.

int ControlRegister(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    const unsigned level = R.m_psw & kELEVEL;
    const unsigned n = FieldN(w), m = FieldM(w);
    switch (w & 0xF) {
    case 0x3: R.m_r[n] = R.m_psw; break;
    case 0x4: R.m_r[n] = level != 0 ? R.m_epsw[level] : 0xFF; break;
    case 0x5: SetER(R, n, R.m_lr[level]); break;
    case 0x7: R.m_r[n] = R.m_lcsr[level]; break;
    case 0xB: R.m_psw = R.m_r[m]; break;
    case 0xC:
        if (level != 0) R.m_epsw[level] = R.m_r[m];
        break;
    case 0xD: R.m_lr[level] = WORD(GetER(R, n)); break;
    case 0xF: R.m_lcsr[level] = BYTE(R.m_r[m] & 0xF); break;
    default: break; // 0x6, 0xE: no operation
    }
    return Seq(c, pc + 2);
}

int PswImm(CCorvexcore& c, unsigned pc, uint32_t w)
{
    c.m_reg.m_psw = BYTE(w);
    return Seq(c, pc + 2);
}

// Flag operations: k = 0 set C, 7 clear MIE, 8 set MIE, 0xF clear C, others nothing.
int Flag(CCorvexcore& c, unsigned pc, uint32_t w)
{
    BYTE& psw = c.m_reg.m_psw;
    switch (w & 0xF) {
    case 0x0: psw |= kC; break;
    case 0x7: psw &= BYTE(~kMIE); break;
    case 0x8: psw |= kMIE; break;
    case 0xF: psw &= BYTE(~kC); break;
    default: break;
    }
    return Seq(c, pc + 2);
}

int ComplementCarry(CCorvexcore& c, unsigned pc, uint32_t)
{
    c.m_reg.m_psw ^= kC;
    return Seq(c, pc + 2);
}

int Nop(CCorvexcore& c, unsigned pc, uint32_t) { return Seq(c, pc + 2); }

// ---- software interrupt (class 122) and break (class 134)

int SoftwareInterrupt(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    R.m_epsw[1] = R.m_psw;
    R.m_psw = BYTE((R.m_psw & ~(kELEVEL | kMIE)) | 1);
    R.m_lr[1] = WORD(pc + 2);
    if (Large(c)) {
        R.m_lcsr[1] = R.m_csr;
        R.m_csr = 0;
    }
    WORD vector;
    if (!Exec{c}.CodeWord(0x80 + 2 * (w & 0x3F), vector)) return -1;
    return Jumped(c, vector, pc + 2);
}

int Break(CCorvexcore& c, unsigned pc, uint32_t)
{
    CRegister& R = c.m_reg;
    if ((R.m_psw & kELEVEL) >= 2) {
        c.m_SimReset();
        return Jumped(c, R.m_pc, pc + 2); // PC is the reset address
    }
    R.m_lr[2] = WORD(pc + 2);
    if (Large(c)) {
        R.m_lcsr[2] = R.m_csr;
        R.m_csr = 0;
    }
    R.m_epsw[2] = R.m_psw;
    R.m_psw = BYTE((R.m_psw & ~kELEVEL) | 2);
    WORD vector;
    if (!Exec{c}.CodeWord(4, vector)) return -1;
    return Jumped(c, vector, pc + 2);
}

// ---- undefined words: class -1, class 133 and the undefined 0xFEmF forms

int Undefined(CCorvexcore& c, unsigned pc, uint32_t)
{
    c.m_bySimRun = SIMRUN_UNDEFINED;
    return Seq(c, pc + 2);
}

// Stands in HandlerOf for a row without a handler; the table is checked at
// compile time to hold none.
int Missing(CCorvexcore& c, unsigned pc, uint32_t w) { return Undefined(c, pc, w); }

// The handler of each row.
constexpr Handler HandlerOf(t6::RowId row)
{
    using namespace t6;
    switch (row) {
    case R_MOV_I: return AluImm<0>;
    case R_ADD_I: return AluImm<1>;
    case R_AND_I: return AluImm<2>;
    case R_OR_I: return AluImm<3>;
    case R_XOR_I: return AluImm<4>;
    case R_CMPC_I: return AluImm<5>;
    case R_ADDC_I: return AluImm<6>;
    case R_CMP_I: return AluImm<7>;
    case R_MOV_R: return AluReg<0>;
    case R_ADD_R: return AluReg<1>;
    case R_AND_R: return AluReg<2>;
    case R_OR_R: return AluReg<3>;
    case R_XOR_R: return AluReg<4>;
    case R_CMPC_R: return AluReg<5>;
    case R_ADDC_R: return AluReg<6>;
    case R_CMP_R: return AluReg<7>;
    case R_SUB_R: return AluReg<8>;
    case R_SUBC_R: return AluReg<9>;
    case R_SLL_R: return ShiftReg<0xA>;
    case R_SLLC_R: return ShiftReg<0xB>;
    case R_SRL_R: return ShiftReg<0xC>;
    case R_SRLC_R: return ShiftReg<0xD>;
    case R_SRA_R: return ShiftReg<0xE>;
    case R_DAA: return DecAdjAdd;
    case R_DAS: return DecAdjSub;
    case R_NEG: return Neg;
    case R_ADJ7: case R_ADJ9: case R_ADJB: case R_ADJD: case R_ADJF: return Nop;
    case R_SEXT: return SignExtend;
    case R_LB_A: return LoadStore<false, false, kDirect>;
    case R_SB_A: return LoadStore<true, false, kDirect>;
    case R_LB_EA: return LoadStore<false, false, kEa>;
    case R_SB_EA: return LoadStore<true, false, kEa>;
    case R_LB_EAP: return LoadStore<false, false, kEaInc>;
    case R_SB_EAP: return LoadStore<true, false, kEaInc>;
    case R_LB_ER: return LoadStore<false, false, kEr>;
    case R_SB_ER: return LoadStore<true, false, kEr>;
    case R_LW_A: return LoadStore<false, true, kDirect>;
    case R_SW_A: return LoadStore<true, true, kDirect>;
    case R_LW_EA: return LoadStore<false, true, kEa>;
    case R_SW_EA: return LoadStore<true, true, kEa>;
    case R_LW_EAP: return LoadStore<false, true, kEaInc>;
    case R_SW_EAP: return LoadStore<true, true, kEaInc>;
    case R_LW_ER: return LoadStore<false, true, kEr>;
    case R_SW_ER: return LoadStore<true, true, kEr>;
    case R_LX_EA: case R_SX_EA: case R_LX_EAP: case R_SX_EAP: return LongLoadStore<2>;
    case R_LQ_EA: case R_SQ_EA: case R_LQ_EAP: case R_SQ_EAP: return LongLoadStore<3>;
    case R_UNDEF_9X: return Undefined;
    case R_LB_D16: return LoadStore<false, false, kErDisp>;
    case R_SB_D16: return LoadStore<true, false, kErDisp>;
    case R_SLL_I: return ShiftImm<0xA>;
    case R_SLLC_I: return ShiftImm<0xB>;
    case R_SRL_I: return ShiftImm<0xC>;
    case R_SRLC_I: return ShiftImm<0xD>;
    case R_SRA_I: return ShiftImm<0xE>;
    case R_DSR_R: return DsrReg;
    case R_SB_R: return RegisterBit<0>;
    case R_TB_R: return RegisterBit<1>;
    case R_RB_R: return RegisterBit<2>;
    case R_SB_M: case R_TB_M: case R_RB_M: return MemoryBit;
    case R_MOV_R_PSW: case R_MOV_R_EPSW: case R_MOV_ER_ELR: case R_RSV_A6: case R_MOV_R_ECSR:
        return ControlRegister;
    case R_LW_D16: return LoadStore<false, true, kErDisp>;
    case R_SW_D16: return LoadStore<true, true, kErDisp>;
    case R_MOV_ER_SP: return PairFromSp;
    case R_MOV_SP_ER: return SpFromPair;
    case R_MOV_PSW_R: case R_MOV_EPSW_R: case R_MOV_ELR_ER: case R_RSV_AE: case R_MOV_ECSR_R:
        return ControlRegister;
    case R_LW_BP: return LoadStore<false, true, kBp>;
    case R_LW_FP: return LoadStore<false, true, kFp>;
    case R_SW_BP: return LoadStore<true, true, kBp>;
    case R_SW_FP: return LoadStore<true, true, kFp>;
    case R_BNC: return Branch<0>;
    case R_BC: return Branch<1>;
    case R_BHI: return Branch<2>;
    case R_BLS: return Branch<3>;
    case R_BGE: return Branch<4>;
    case R_BLT: return Branch<5>;
    case R_BGT: return Branch<6>;
    case R_BLE: return Branch<7>;
    case R_BNE: return Branch<8>;
    case R_BEQ: return Branch<9>;
    case R_BNV: return Branch<10>;
    case R_BOV: return Branch<11>;
    case R_BPL: return Branch<12>;
    case R_BMI: return Branch<13>;
    case R_BAL: return Branch<14>;
    case R_BRN: return Branch<15>;
    case R_LB_BP: return LoadStore<false, false, kBp>;
    case R_LB_FP: return LoadStore<false, false, kFp>;
    case R_SB_BP: return LoadStore<true, false, kBp>;
    case R_SB_FP: return LoadStore<true, false, kFp>;
    case R_MOV_ER_I7: return PairImm<0>;
    case R_ADD_ER_I7: return PairImm<1>;
    case R_ADD_SP_I: return AddSp;
    case R_DSR_I: return DsrImm;
    case R_SWI: return SoftwareInterrupt;
    case R_UNDEF_E7: return Undefined;
    case R_MOV_PSW_I: return PswImm;
    case R_SC: case R_DI: case R_EI: case R_RC: case R_FLAG:
    case R_SC2: case R_DI2: case R_EI2: case R_RC2: case R_FLAG2:
        return Flag;
    case R_UNDEF_EF: return Undefined;
    case R_JMP_FAR: return JumpFar;
    case R_CALL_FAR: return CallFar;
    case R_JMP_ER: return JumpReg;
    case R_CALL_ER: return CallReg;
    case R_MUL: return Mul;
    case R_MOV_ERR: return PairReg<5>;
    case R_ADD_ERR: return PairReg<6>;
    case R_CMP_ERR: return PairReg<7>;
    case R_UNDEF_F8: return Undefined;
    case R_DIV: return Div;
    case R_LEA_ER: return LeaReg;
    case R_LEA_D16: return LeaDisp;
    case R_LEA_A: return LeaAddr;
    case R_NOP: case R_NOP2: return Nop;
    case R_POP_ER: return PopPair;
    case R_PUSH_ER: return PushPair;
    case R_POP_R: case R_POP_XR: case R_POP_QR: case R_PUSH_R: case R_PUSH_XR: case R_PUSH_QR:
        return StackBytes;
    case R_POPL: return PopList;
    case R_PUSHL: return PushList;
    case R_RSV_F9E: case R_RSV_FAE: case R_RSV_FBE: case R_RSV_FDE: case R_RSV_FEE: case R_RSV_FFE: return Nop;
    case R_RTI: return ReturnFromLevel;
    case R_RT: return Return;
    case R_INC_EA: return IncDecAtEa<true>;
    case R_DEC_EA: return IncDecAtEa<false>;
    case R_RSV_FE8F: return Nop;
    case R_DSR: return DsrKeep;
    case R_CPLC: return ComplementCarry;
    case R_UD: case R_UD_FE: case R_UNDEF_FX: return Undefined;
    case R_BRK: return Break;
    case kRowCount: break;
    }
    return Missing;
}

struct HandlerTable {
    Handler of[t6::kRowCount];
};

constexpr HandlerTable BuildHandlers()
{
    HandlerTable t{};
    for (unsigned r = 0; r < t6::kRowCount; ++r) t.of[r] = HandlerOf(t6::RowId(r));
    return t;
}

constexpr bool EveryRowHandled()
{
    for (unsigned r = 0; r < t6::kRowCount; ++r)
        if (HandlerOf(t6::RowId(r)) == Missing) return false;
    return true;
}
static_assert(EveryRowHandled(), "an instruction row has no handler");

constexpr HandlerTable kHandlers = BuildHandlers();

} // namespace

// The parts of the cycle off its fast path, as tail calls so that the fast
// path needs no stack frame.
struct CoreExecSlow {
    // Fetch by the exact rules, then the rest of the cycle.
    static __attribute__((noinline)) int FetchAndRun(CCorvexcore& c, unsigned csr, unsigned pc)
    {
        uint32_t words;
        if (!FetchSlow(c, csr, pc, words)) return -1;
        return Run(c, pc, words);
    }

    static T6_INLINE int Run(CCorvexcore& c, unsigned pc, uint32_t words)
    {
        const t6::RowId row = t6::RowOf(uint16_t(words));
        c.m_bySimRun = SIMRUN_EXECUTE;
        c.m_bPcWritten = 0;
        ++c.m_nCount;
        if (T6_UNLIKELY(c.m_nLogState == 2)) return TraceAndRun(c, pc, words, row);
        return kHandlers.of[row](c, pc, words);
    }

    static __attribute__((noinline)) int TraceAndRun(CCorvexcore& c, unsigned pc, uint32_t words, t6::RowId row)
    {
        CoreExec::Trace(c, pc, words, t6::kInstRows[row].length);
        return kHandlers.of[row](c, pc, words);
    }
};

int CCorvexcore::m_Execute()
{
    // 1. Fetch: the instruction word and the word after it (always both).
    // The fast path reads both at once from the storage of the segment's
    // memory when they lie inside it without wrapping (the memories keep
    // their storage and range in step, so a fetch inside the storage and
    // above the range's start is inside the range); everything else takes
    // the exact rules.
    CRegister& R = m_reg;
    const unsigned pc = R.m_pc;
    const unsigned csrReg = R.m_csr & 0xFu;
    uint32_t words;
    if (T6_LIKELY(csrReg == 0 || m_byMemoryModel != 1)) {
        const CT6Memory& mem = m_CMem;
        if (T6_UNLIKELY(pc < mem.m_start || pc + 4 > mem.size() || pc + 3 > mem.m_end))
            return CoreExecSlow::FetchAndRun(*this, 0, pc);
        std::memcpy(&words, mem.data() + pc, 4);
    } else {
        const CT6Memory& mem = m_GMem;
        const unsigned index = ((csrReg - 1) << 16) + pc;
        if (T6_UNLIKELY(pc > 0xFFFC || index < mem.m_start || index + 4 > mem.size() || index + 3 > mem.m_end))
            return CoreExecSlow::FetchAndRun(*this, csrReg, pc);
        std::memcpy(&words, mem.data() + index, 4);
    }
    // 2-13. Decode (the row of the word), run state, count, trace line,
    // execute, end of the cycle.
    return CoreExecSlow::Run(*this, pc, words);
}

// ---------------------------------------------------------------------------
// Batches: m_Execute back to back, with PC's fetch window kept across
// instructions.

namespace {

// Where the instruction at PC (and the word after it) of one code segment
// lies inside the segment memory's range and storage without wrapping:
// pc - first <= span. It is read at base + pc, a pointer into the memory's
// live storage, so a store into extended memory that holds code is seen by
// the next fetch. The storage moves only when a memory's range is set, which
// no instruction does while the core is initialised.
struct FetchWindow {
    const BYTE* base = nullptr;
    unsigned first = 0x10000; // no PC passes the empty window
    unsigned span = 0;
};

FetchWindow WindowOf(const CCorvexcore& c, unsigned csrReg)
{
    FetchWindow w;
    const unsigned csr = c.m_byMemoryModel == 1 ? csrReg & 0xFu : 0u;
    const CT6Memory& mem = csr ? c.m_GMem : c.m_CMem;
    const uint64_t seg = csr ? uint64_t(csr - 1) << 16 : 0;
    if (mem.size() == 0 || mem.m_start > mem.m_end) return w;
    const uint64_t last = std::min<uint64_t>(mem.m_end, mem.size() - 1); // last readable index
    if (last < seg + 3) return w;
    const uint64_t lo = mem.m_start > seg ? mem.m_start - seg : 0;
    const uint64_t hi = std::min<uint64_t>(last - 3 - seg, 0xFFFC);
    if (lo > hi) return w;
    w.base = mem.data() + seg;
    w.first = unsigned(lo);
    w.span = unsigned(hi - lo);
    return w;
}

} // namespace

struct CoreExecBatch {
    // While the trace is off and the memories are set up: fetches inside the
    // window decode and run here, everything else is one m_Execute call.
    static int Fast(CCorvexcore& c, UINT maxCount, const std::atomic<uint32_t>& stop, UINT& done)
    {
        CRegister& R = c.m_reg;
        BYTE csrSeen = R.m_csr;
        FetchWindow win = WindowOf(c, csrSeen);
        UINT left = maxCount;
        int rc;
        for (;;) {
            const unsigned pc = R.m_pc;
            if (T6_LIKELY(pc - win.first <= win.span && R.m_csr == csrSeen)) {
                uint32_t words;
                std::memcpy(&words, win.base + pc, 4);
                const t6::RowId row = t6::RowOf(uint16_t(words));
                c.m_bySimRun = SIMRUN_EXECUTE;
                c.m_bPcWritten = 0;
                ++c.m_nCount;
                rc = kHandlers.of[row](c, pc, words);
            } else if (R.m_csr != csrSeen) {
                // Another code segment: its window, then the fetch again.
                csrSeen = R.m_csr;
                win = WindowOf(c, csrSeen);
                continue;
            } else {
                rc = c.m_Execute(); // outside the window: the exact rules
            }
            --left;
            if (T6_UNLIKELY((unsigned(rc) | (c.m_bySimRun ^ SIMRUN_EXECUTE)) != 0)) break;
            if (T6_UNLIKELY(left == 0)) break;
            if (T6_UNLIKELY(stop.load(std::memory_order_relaxed) != 0)) break;
        }
        done = maxCount - left;
        return rc;
    }

    // The trace on, or the memories not yet set up (a reset inside the batch
    // could then set their ranges): one m_Execute call per instruction.
    static __attribute__((noinline)) int Slow(CCorvexcore& c, UINT maxCount, const std::atomic<uint32_t>& stop,
                                              UINT& done)
    {
        int rc;
        do {
            rc = c.m_Execute();
            ++done;
        } while (rc == 0 && c.m_bySimRun == SIMRUN_EXECUTE && done != maxCount &&
                 stop.load(std::memory_order_relaxed) == 0);
        return rc;
    }
};

int CCorvexcore::m_ExecuteBatch(UINT maxCount, const std::atomic<uint32_t>* stop, UINT* executed)
{
    static const std::atomic<uint32_t> kNoStop{0};
    const std::atomic<uint32_t>& stopFlag = stop ? *stop : kNoStop;
    UINT done = 0;
    int rc = 0;
    if (maxCount != 0) {
        if (T6_LIKELY(m_nLogState == 0 && m_bInitialised)) rc = CoreExecBatch::Fast(*this, maxCount, stopFlag, done);
        else rc = CoreExecBatch::Slow(*this, maxCount, stopFlag, done);
    }
    if (executed) *executed = done;
    return rc;
}
