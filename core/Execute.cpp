// The instruction cycle (m_Execute) and every instruction class: arithmetic,
// loads and stores, bit operations, the DSR prefix, branches, calls, returns,
// the stack and the control registers.
//
// Speed: the instruction word selects its table row through the compile-time
// lookup, and the dispatch switches on the row id, so every case knows its
// operation, length and addressing mode at compile time; the operand fields
// are cut from the word inline. The fetch and the byte and word data accesses
// read the memories' storage directly when the access lies well inside a
// plain range and take the exact (byte by byte, ROM window, range and
// refusal) path otherwise.
#include <bit>
#include <cstring>

#include "Corvexcore.h"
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

// ERn: Rn low, R(n + 1) high.
T6_INLINE UINT GetER(const CRegister& R, unsigned n)
{
    if (T6_LIKELY(n < 15)) {
        uint16_t v;
        std::memcpy(&v, R.m_r + n, 2);
        return v;
    }
    return GetR(R, n + 1) * 256u + GetR(R, n);
}

T6_INLINE void SetER(CRegister& R, unsigned n, UINT v)
{
    if (T6_LIKELY(n < 15)) {
        const uint16_t w = uint16_t(v);
        std::memcpy(R.m_r + n, &w, 2);
        return;
    }
    SetR(R, n, v & 0xFF);
    SetR(R, n + 1, (v >> 8) & 0xFF);
}

// ---------------------------------------------------------------------------
// Arithmetic

// C, S, OV and HC of an 8-bit addition r = a + b + c (carry = true) or
// subtraction r = a - b - c (carry = false); r as computed in 32 bits.
T6_INLINE unsigned Flags8(unsigned a, unsigned b, unsigned r, bool add)
{
    const unsigned x = a ^ b ^ r;                               // carries into each bit
    const unsigned ov = add ? ((a ^ r) & (b ^ r)) : ((a ^ b) & (a ^ r));
    return ((r >> 1) & kC) | ((r >> 2) & kS) | ((ov >> 3) & kOV) | ((x >> 2) & kHC);
}

template <unsigned Op>
T6_INLINE void Alu8(CRegister& R, unsigned n, unsigned b)
{
    const unsigned a = R.m_r[n];
    const unsigned c = R.m_psw >> 7;
    const unsigned zIn = R.m_psw & kZ;
    if constexpr (Op == 0) {
        R.m_r[n] = BYTE(b);
        SetFlags(R, kZ | kS, (b == 0 ? kZ : 0) | ((b >> 2) & kS));
    } else if constexpr (Op == 2 || Op == 3 || Op == 4) {
        const unsigned r = Op == 2 ? (a & b) : Op == 3 ? (a | b) : (a ^ b);
        R.m_r[n] = BYTE(r);
        SetFlags(R, kZ | kS, (r == 0 ? kZ : 0) | ((r >> 2) & kS));
    } else if constexpr (Op == 1 || Op == 6) {
        const unsigned s = a + b + (Op == 6 ? c : 0);
        const bool z8 = (s & 0xFF) == 0;
        const unsigned z = Op == 6 ? (z8 ? zIn : 0) : (z8 ? kZ : 0);
        R.m_r[n] = BYTE(s);
        SetFlags(R, kArith, Flags8(a, b, s, true) | z);
    } else if constexpr (Op >= 5 && Op <= 9) {
        const bool withBorrow = Op == 5 || Op == 9;
        const unsigned d = a - b - (withBorrow ? c : 0);
        const bool z8 = (d & 0xFF) == 0;
        const unsigned z = withBorrow ? (z8 ? zIn : 0) : (z8 ? kZ : 0);
        if constexpr (Op == 8 || Op == 9) R.m_r[n] = BYTE(d);
        SetFlags(R, kArith, Flags8(a, b, d, false) | z);
    }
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
        const unsigned f = (s > 0xFFFF ? kC : 0) | ((s & 0xFFFF) == 0 ? kZ : 0) | ((s >> 10) & kS) |
                           ((((a ^ s) & (b ^ s)) >> 11) & kOV) | ((a & 0xFFF) + (b & 0xFFF) > 0xFFF ? kHC : 0);
        SetFlags(R, kArith, f);
    }
}

// ERn with ERm: 5 move, 6 add, 7 compare.
T6_INLINE void PairPair(CRegister& R, unsigned op, unsigned n, unsigned m)
{
    const unsigned a = GetER(R, n);
    const unsigned b = GetER(R, m);
    if (op == 5) {
        SetER(R, n, b);
        SetFlags(R, kZ | kS, (b == 0 ? kZ : 0) | ((b >> 10) & kS));
    } else if (op == 6) {
        const unsigned s = a + b;
        SetER(R, n, s & 0xFFFF);
        const unsigned f = (s > 0xFFFF ? kC : 0) | ((s & 0xFFFF) == 0 ? kZ : 0) | ((s >> 10) & kS) |
                           ((((a ^ s) & (b ^ s)) >> 11) & kOV) | ((a & 0xFFF) + (b & 0xFFF) > 0xFFF ? kHC : 0);
        SetFlags(R, kArith, f);
    } else if (op == 7) {
        const int d = int(a) - int(b);
        const unsigned ud = unsigned(d);
        const unsigned f = (d < 0 ? kC : 0) | ((ud & 0xFFFF) == 0 ? kZ : 0) | ((ud >> 10) & kS) |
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

    T6_INLINE bool InWindow(unsigned a) const
    {
        const UINT s = core.m_nRomWinStart, e = core.m_nRomWinEnd;
        return a >= s && a <= e && (s | e) != 0;
    }

    // One byte of segment 0 (ReadDMemory / WriteDMemory rules).
    T6_INLINE bool Read0(unsigned a, BYTE& v) const
    {
        const CT6Memory& mem = InWindow(a) ? core.m_CMem : core.m_DMem;
        return mem.ReadByte(a, &v) == 0;
    }
    T6_INLINE bool Write0(unsigned a, BYTE v) const
    {
        if (InWindow(a)) return true; // dropped
        if (core.m_DMem.WriteByte(a, v) != 0) return false;
        core.NoteBankWrite(a);
        return true;
    }

    // The plain part of the data bank: above the ROM window (or with no
    // window at all) and inside data memory's range and storage.
    T6_INLINE BYTE* Plain0(unsigned a, unsigned bytes) const
    {
        CT6Memory& d = core.m_DMem;
        const unsigned last = a + bytes - 1;
        if (a > core.m_nRomWinEnd && a >= d.m_start && last <= d.m_end && last < d.size()) return d.data() + a;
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
    bool Transfer(unsigned seg, bool store, unsigned n, unsigned addr, unsigned size) const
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

    // Byte load or store, with the segment-0 fast path.
    T6_INLINE bool Byte(unsigned seg, bool store, unsigned n, unsigned addr) const
    {
        CRegister& R = core.m_reg;
        if (T6_LIKELY(seg == 0)) {
            if (BYTE* p = Plain0(addr, 1)) {
                if (store) {
                    *p = R.m_r[n];
                    core.NoteBankWrite(addr);
                    core.m_bcd.OnWrite(&core.m_DMem, addr);
                } else {
                    const unsigned v = *p;
                    R.m_r[n] = BYTE(v);
                    SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
                }
                return true;
            }
        }
        return Transfer(seg, store, n, addr, 0);
    }

    // Word load or store (address already even), with the segment-0 fast path.
    T6_INLINE bool Word(unsigned seg, bool store, unsigned n, unsigned addr) const
    {
        CRegister& R = core.m_reg;
        if (T6_LIKELY(seg == 0 && n < 15)) {
            if (BYTE* p = Plain0(addr, 2)) {
                if (store) {
                    p[0] = R.m_r[n];
                    core.NoteBankWrite(addr);
                    core.m_bcd.OnWrite(&core.m_DMem, addr);
                    p[1] = R.m_r[n + 1];
                    core.NoteBankWrite(addr + 1);
                    core.m_bcd.OnWrite(&core.m_DMem, addr + 1);
                } else {
                    const unsigned lo = p[0], hi = p[1];
                    R.m_r[n] = BYTE(lo);
                    R.m_r[n + 1] = BYTE(hi);
                    SetFlags(R, kZ | kS, ((lo | hi) == 0 ? kZ : 0) | ((hi >> 2) & kS));
                }
                return true;
            }
        }
        return Transfer(seg, store, n, addr, 1);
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
            core.NoteBankWrite(a);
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
            core.NoteBankWrite(a);
            core.NoteBankWrite(a + 1);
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
// Steps 9-11: interrupt acceptance (skipped while m_byDsrPrefix is 2), the
// STOP acceptor at 0xF008 and the standby request at 0xF009 (EndSteps,
// core/Interrupts.cpp). They run only while something they read has changed
// since they last found nothing to do; otherwise they would change nothing.
// The trace line of step 6 is core/Trace.cpp.
T6_INLINE int CCorvexcore::EndOfInstruction(WORD nextPC)
{
    if (T6_LIKELY(!m_bEndStepsDue)) return 0;
    return EndSteps(nextPC);
}

// ---------------------------------------------------------------------------
// The cycle.

int CCorvexcore::m_Execute()
{
    using namespace t6;
    CRegister& R = m_reg;
    const Exec x{*this};

    // 1. Fetch: the instruction word and the word after it (always both).
    const unsigned pc = R.m_pc;
    const unsigned csr = m_byMemoryModel == 1 ? (R.m_csr & 0xFu) : 0u;
    uint32_t words;
    {
        const CT6Memory& mem = csr ? m_GMem : m_CMem;
        const unsigned index = csr ? ((csr - 1) << 16) + pc : pc;
        if (T6_LIKELY(pc <= 0xFFFC && index >= mem.m_start && index + 3 <= mem.m_end && index + 3 < mem.size())) {
            std::memcpy(&words, mem.data() + index, 4);
        } else {
            WORD first, second;
            const unsigned index2 = csr ? ((csr - 1) << 16) + ((pc + 2) & 0xFFFF) : ((pc + 2) & 0xFFFF);
            if (mem.ReadWord(index, &first) != 0 || mem.ReadWord(index2, &second) != 0) return -1;
            words = first | (uint32_t(second) << 16);
        }
    }
    const unsigned code = words & 0xFFFF;
    const unsigned next = words >> 16;

    // 2-5. Decode, run state, count, the address of the next instruction.
    const RowId row = RowOf(uint16_t(code));
    m_bySimRun = SIMRUN_EXECUTE;
    m_bPcWritten = 0;
    ++m_nCount;
    const unsigned length = kInstRows[row].length;
    const unsigned nextPC = (pc + 2 * length) & 0xFFFF;

    // 6. Trace line.
    if (T6_UNLIKELY(m_nLogState == 2)) TraceInstruction((csr << 16) | pc, WORD(code), WORD(next), WORD(length));

    // 7. Execute. A refused access returns -1 at once (step 8).
    const unsigned n = (code >> 8) & 15;
    const unsigned m = (code >> 4) & 15;
    const unsigned seg = m_byDsrPrefix == 1 ? m_byDSR : 0; // segment of data accesses
    const bool large = m_byMemoryModel == 1;
    const unsigned level = R.m_psw & kELEVEL;

#define FAIL_IF(cond) \
    do { \
        if (T6_UNLIKELY(cond)) return -1; \
    } while (0)
#define JUMP(target) \
    do { \
        R.m_pc = WORD(target); \
        m_bPcWritten = 1; \
    } while (0)

    switch (row) {
    // ---- class 100: ALU with an 8-bit immediate
    case R_MOV_I: Alu8<0>(R, n, code & 0xFF); break;
    case R_ADD_I: Alu8<1>(R, n, code & 0xFF); break;
    case R_AND_I: Alu8<2>(R, n, code & 0xFF); break;
    case R_OR_I: Alu8<3>(R, n, code & 0xFF); break;
    case R_XOR_I: Alu8<4>(R, n, code & 0xFF); break;
    case R_CMPC_I: Alu8<5>(R, n, code & 0xFF); break;
    case R_ADDC_I: Alu8<6>(R, n, code & 0xFF); break;
    case R_CMP_I: Alu8<7>(R, n, code & 0xFF); break;

    // ---- class 101: ALU with a register; shifts by a register's whole value
    case R_MOV_R: Alu8<0>(R, n, R.m_r[m]); break;
    case R_ADD_R: Alu8<1>(R, n, R.m_r[m]); break;
    case R_AND_R: Alu8<2>(R, n, R.m_r[m]); break;
    case R_OR_R: Alu8<3>(R, n, R.m_r[m]); break;
    case R_XOR_R: Alu8<4>(R, n, R.m_r[m]); break;
    case R_CMPC_R: Alu8<5>(R, n, R.m_r[m]); break;
    case R_ADDC_R: Alu8<6>(R, n, R.m_r[m]); break;
    case R_CMP_R: Alu8<7>(R, n, R.m_r[m]); break;
    case R_SUB_R: Alu8<8>(R, n, R.m_r[m]); break;
    case R_SUBC_R: Alu8<9>(R, n, R.m_r[m]); break;
    case R_SLL_R: Shift<0xA>(R, n, R.m_r[m]); break;
    case R_SLLC_R: Shift<0xB>(R, n, R.m_r[m]); break;
    case R_SRL_R: Shift<0xC>(R, n, R.m_r[m]); break;
    case R_SRLC_R: Shift<0xD>(R, n, R.m_r[m]); break;
    case R_SRA_R: Shift<0xE>(R, n, R.m_r[m]); break;

    // ---- class 109: shifts by the count in the word
    case R_SLL_I: Shift<0xA>(R, n, m); break;
    case R_SLLC_I: Shift<0xB>(R, n, m); break;
    case R_SRL_I: Shift<0xC>(R, n, m); break;
    case R_SRLC_I: Shift<0xD>(R, n, m); break;
    case R_SRA_I: Shift<0xE>(R, n, m); break;

    // ---- class 102: register adjust; class 103: sign extension
    case R_DAA: DecimalAdjustAdd(R, n); break;
    case R_DAS: DecimalAdjustSub(R, n); break;
    case R_NEG: Negate(R, n); break;
    case R_ADJ7: case R_ADJ9: case R_ADJB: case R_ADJD: case R_ADJF: break;
    case R_SEXT: {
        const unsigned v = R.m_r[m];
        R.m_r[m + 1] = (v & 0x80) ? 0xFF : 0;
        SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
        break;
    }

    // ---- class 118: register pair with a 7-bit immediate
    case R_MOV_ER_I7: PairImm7<0>(R, n, code & 0x7F); break;
    case R_ADD_ER_I7: PairImm7<1>(R, n, code & 0x7F); break;

    // ---- classes 124, 125: multiply, divide, pair with pair
    case R_MUL: {
        const unsigned p = unsigned(R.m_r[n]) * R.m_r[m];
        SetER(R, n, p);
        SetFlags(R, kZ, p == 0 ? kZ : 0);
        break;
    }
    case R_DIV: Divide(R, n, m); break;
    case R_MOV_ERR: PairPair(R, 5, n, m); break;
    case R_ADD_ERR: PairPair(R, 6, n, m); break;
    case R_CMP_ERR: PairPair(R, 7, n, m); break;

    // ---- class 104: loads and stores
    case R_LB_A: FAIL_IF(!x.Byte(seg, false, n, next)); break;
    case R_SB_A: FAIL_IF(!x.Byte(seg, true, n, next)); break;
    case R_LB_EA: FAIL_IF(!x.Byte(seg, false, n, R.m_ea)); break;
    case R_SB_EA: FAIL_IF(!x.Byte(seg, true, n, R.m_ea)); break;
    case R_LB_EAP: case R_SB_EAP: {
        const unsigned a = R.m_ea;
        R.m_ea = WORD(a + 1);
        FAIL_IF(!x.Byte(seg, row == R_SB_EAP, n, a));
        break;
    }
    case R_LB_ER: FAIL_IF(!x.Byte(seg, false, n, GetER(R, m) & 0xFFFF)); break;
    case R_SB_ER: FAIL_IF(!x.Byte(seg, true, n, GetER(R, m) & 0xFFFF)); break;
    case R_LB_D16: FAIL_IF(!x.Byte(seg, false, n, (GetER(R, m) + next) & 0xFFFF)); break;
    case R_SB_D16: FAIL_IF(!x.Byte(seg, true, n, (GetER(R, m) + next) & 0xFFFF)); break;
    case R_LB_BP: case R_LB_FP: case R_SB_BP: case R_SB_FP: {
        const unsigned base = GetER(R, row == R_LB_BP || row == R_SB_BP ? 12 : 14);
        const unsigned disp = (code & 0x20) ? (code | ~0x3Fu) : (code & 0x3F);
        FAIL_IF(!x.Byte(seg, row == R_SB_BP || row == R_SB_FP, n, (base + disp) & 0xFFFF));
        break;
    }
    case R_LW_A: FAIL_IF(!x.Word(seg, false, n, next & 0xFFFE)); break;
    case R_SW_A: FAIL_IF(!x.Word(seg, true, n, next & 0xFFFE)); break;
    case R_LW_EA: FAIL_IF(!x.Word(seg, false, n, R.m_ea & 0xFFFE)); break;
    case R_SW_EA: FAIL_IF(!x.Word(seg, true, n, R.m_ea & 0xFFFE)); break;
    case R_LW_EAP: case R_SW_EAP: {
        const unsigned a = R.m_ea & 0xFFFE;
        R.m_ea = WORD(a + 2);
        FAIL_IF(!x.Word(seg, row == R_SW_EAP, n, a));
        break;
    }
    case R_LW_ER: FAIL_IF(!x.Word(seg, false, n, GetER(R, m) & 0xFFFE)); break;
    case R_SW_ER: FAIL_IF(!x.Word(seg, true, n, GetER(R, m) & 0xFFFE)); break;
    case R_LW_D16: FAIL_IF(!x.Word(seg, false, n, (GetER(R, m) + next) & 0xFFFE)); break;
    case R_SW_D16: FAIL_IF(!x.Word(seg, true, n, (GetER(R, m) + next) & 0xFFFE)); break;
    case R_LW_BP: case R_LW_FP: case R_SW_BP: case R_SW_FP: {
        const unsigned base = GetER(R, row == R_LW_BP || row == R_SW_BP ? 12 : 14);
        const unsigned disp = (code & 0x20) ? (code | ~0x3Fu) : (code & 0x3F);
        FAIL_IF(!x.Word(seg, row == R_SW_BP || row == R_SW_FP, n, (base + disp) & 0xFFFE));
        break;
    }
    case R_LX_EA: case R_SX_EA: case R_LQ_EA: case R_SQ_EA: {
        const unsigned size = row == R_LX_EA || row == R_SX_EA ? 2 : 3;
        FAIL_IF(!x.Transfer(seg, row == R_SX_EA || row == R_SQ_EA, n, R.m_ea & 0xFFFE, size));
        break;
    }
    case R_LX_EAP: case R_SX_EAP: case R_LQ_EAP: case R_SQ_EAP: {
        const unsigned size = row == R_LX_EAP || row == R_SX_EAP ? 2 : 3;
        const unsigned a = R.m_ea & 0xFFFE;
        R.m_ea = WORD(a + (1u << size));
        FAIL_IF(!x.Transfer(seg, row == R_SX_EAP || row == R_SQ_EAP, n, a, size));
        break;
    }

    // ---- class 110: bit operations
    case R_SB_R: case R_TB_R: case R_RB_R: {
        const unsigned bit = 1u << (m & 7);
        const unsigned v = R.m_r[n];
        SetFlags(R, kZ, (v & bit) ? 0 : kZ);
        if (row == R_SB_R) R.m_r[n] = BYTE(v | bit);
        else if (row == R_RB_R) R.m_r[n] = BYTE(v & ~bit);
        break;
    }
    case R_SB_M: case R_TB_M: case R_RB_M: {
        const unsigned bit = 1u << (m & 7);
        BYTE v;
        FAIL_IF(!x.ReadSeg(seg, next, v));
        SetFlags(R, kZ, (v & bit) ? 0 : kZ);
        if (row != R_TB_M) FAIL_IF(!x.WriteSegQuiet(seg, next, BYTE(row == R_SB_M ? (v | bit) : (v & ~bit))));
        break;
    }

    // ---- class 126: EA loads
    case R_LEA_ER: R.m_ea = WORD(GetER(R, m)); break;
    case R_LEA_D16: R.m_ea = WORD(GetER(R, m) + next); break;
    case R_LEA_A: R.m_ea = WORD(next); break;

    // ---- classes 130-132: DSR prefix
    case R_DSR_R: m_byDSR = R.m_r[m]; m_byDsrPrefix = 2; break;
    case R_DSR_I: m_byDSR = BYTE(code); m_byDsrPrefix = 2; break;
    case R_DSR: m_byDsrPrefix = 2; break;

    // ---- class 116: conditional branches
    case R_BNC: case R_BC: case R_BHI: case R_BLS: case R_BGE: case R_BLT: case R_BGT: case R_BLE:
    case R_BNE: case R_BEQ: case R_BNV: case R_BOV: case R_BPL: case R_BMI: case R_BAL: case R_BRN:
        if (Condition(n, R.m_psw)) JUMP(nextPC + 2 * unsigned(int8_t(code)));
        break;

    // ---- class 123: jumps and calls
    case R_JMP_FAR:
        if (large) R.m_csr = BYTE(n);
        JUMP(next);
        break;
    case R_CALL_FAR:
        if (large) {
            R.m_lcsr[0] = R.m_csr;
            R.m_csr = BYTE(n);
        }
        R.m_lr[0] = WORD(nextPC);
        JUMP(next);
        break;
    case R_JMP_ER: JUMP(GetER(R, m)); break;
    case R_CALL_ER: {
        const unsigned target = GetER(R, m);
        R.m_lr[0] = WORD(nextPC);
        if (large) R.m_lcsr[0] = R.m_csr;
        JUMP(target);
        break;
    }

    // ---- class 129: returns, increment and decrement at EA, carry complement
    case R_RTI: {
        if (large) R.m_csr = BYTE(R.m_lcsr[level] & 0xF);
        JUMP(R.m_lr[level]);
        if (level != 0) R.m_psw = R.m_epsw[level];
        break;
    }
    case R_RT:
        if (large) R.m_csr = BYTE(R.m_lcsr[0] & 0xF);
        JUMP(R.m_lr[0]);
        break;
    case R_INC_EA: case R_DEC_EA: {
        BYTE b;
        FAIL_IF(!x.ReadSeg(seg, R.m_ea, b));
        unsigned v = b;
        if (row == R_INC_EA) {
            SetFlags(R, kOV | kHC, (v == 0x7F ? kOV : 0) | ((v & 0xF) == 0xF ? kHC : 0));
            v = (v + 1) & 0xFF;
        } else {
            SetFlags(R, kOV | kHC, (v == 0x80 ? kOV : 0) | ((v & 0xF) == 0 ? kHC : 0));
            v = (v - 1) & 0xFF;
        }
        FAIL_IF(!x.WriteSegQuiet(seg, R.m_ea, BYTE(v)));
        SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
        break;
    }
    case R_RSV_FE8F: break;
    case R_CPLC: R.m_psw ^= kC; break;

    // ---- class 128: stack
    case R_POP_R: case R_POP_ER: case R_POP_XR: case R_POP_QR: {
        const unsigned sp = R.m_sp;
        if (row == R_POP_ER) {
            unsigned v;
            FAIL_IF(!x.StackReadWord(sp, v));
            SetER(R, n, v);
        } else {
            const unsigned count = row == R_POP_R ? 1 : row == R_POP_XR ? 4 : 8;
            for (unsigned i = 0; i < count; ++i) {
                BYTE v;
                FAIL_IF(!x.StackRead((sp + i) & 0xFFFF, v));
                SetR(R, n + i, v);
            }
        }
        R.m_sp = WORD(sp + (row == R_POP_R || row == R_POP_ER ? 2 : row == R_POP_XR ? 4 : 8));
        break;
    }
    case R_PUSH_R: case R_PUSH_ER: case R_PUSH_XR: case R_PUSH_QR: {
        const unsigned sp = (R.m_sp - (row == R_PUSH_R || row == R_PUSH_ER ? 2 : row == R_PUSH_XR ? 4 : 8)) & 0xFFFF;
        if (row == R_PUSH_ER) {
            FAIL_IF(!x.StackWriteWord(sp, GetER(R, n)));
        } else {
            const unsigned count = row == R_PUSH_R ? 1 : row == R_PUSH_XR ? 4 : 8;
            for (unsigned i = 0; i < count; ++i) FAIL_IF(!x.StackWrite((sp + i) & 0xFFFF, BYTE(GetR(R, n + i))));
        }
        R.m_sp = WORD(sp);
        break;
    }
    case R_POPL: {
        unsigned sp = R.m_sp, v;
        BYTE b;
        if (n & 1) {
            FAIL_IF(!x.StackReadWord(sp, v));
            R.m_ea = WORD(v);
            sp = (sp + 2) & 0xFFFF;
        }
        if (n & 8) {
            FAIL_IF(!x.StackReadWord(sp, v));
            R.m_lr[0] = WORD(v);
            if (large) {
                FAIL_IF(!x.StackRead((sp + 2) & 0xFFFF, b));
                R.m_lcsr[0] = BYTE(b & 0xF);
            }
            sp = (sp + (large ? 4 : 2)) & 0xFFFF;
        }
        if (n & 4) {
            FAIL_IF(!x.StackRead(sp, b));
            R.m_psw = b;
            sp = (sp + 2) & 0xFFFF;
        }
        if (n & 2) {
            FAIL_IF(!x.StackReadWord(sp, v));
            JUMP(v);
            if (large) {
                FAIL_IF(!x.StackRead((sp + 2) & 0xFFFF, b));
                R.m_csr = BYTE(b & 0xF);
            }
            sp = (sp + (large ? 4 : 2)) & 0xFFFF;
        }
        R.m_sp = WORD(sp);
        break;
    }
    case R_PUSHL: {
        unsigned sp = R.m_sp;
        if (n & 2) {
            sp = (sp - (large ? 4 : 2)) & 0xFFFF;
            FAIL_IF(!x.StackWriteWord(sp, R.m_lr[level]));
            if (large) FAIL_IF(!x.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[level]));
        }
        if (n & 4) {
            sp = (sp - 2) & 0xFFFF;
            FAIL_IF(!x.StackWrite(sp, level != 0 ? R.m_epsw[level] : 0xFF));
        }
        if (n & 8) {
            sp = (sp - (large ? 4 : 2)) & 0xFFFF;
            FAIL_IF(!x.StackWriteWord(sp, R.m_lr[0]));
            if (large) FAIL_IF(!x.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[0]));
        }
        if (n & 1) {
            sp = (sp - 2) & 0xFFFF;
            FAIL_IF(!x.StackWriteWord(sp, R.m_ea));
        }
        R.m_sp = WORD(sp);
        break;
    }
    case R_RSV_F9E: case R_RSV_FAE: case R_RSV_FBE: case R_RSV_FDE: case R_RSV_FEE: case R_RSV_FFE: break;

    // ---- classes 113, 119: stack pointer
    case R_MOV_ER_SP: SetER(R, n, R.m_sp); break;
    case R_MOV_SP_ER: R.m_sp = WORD(GetER(R, m)); break;
    case R_ADD_SP_I: R.m_sp = WORD(R.m_sp + unsigned(int8_t(code))); break;

    // ---- classes 111, 114, 120, 121: control registers and flags
    case R_MOV_R_PSW: R.m_r[n] = R.m_psw; break;
    case R_MOV_R_EPSW: R.m_r[n] = level != 0 ? R.m_epsw[level] : 0xFF; break;
    case R_MOV_ER_ELR: SetER(R, n, R.m_lr[level]); break;
    case R_RSV_A6: break;
    case R_MOV_R_ECSR: R.m_r[n] = R.m_lcsr[level]; break;
    case R_MOV_PSW_R: R.m_psw = R.m_r[m]; break;
    case R_MOV_EPSW_R:
        if (level != 0) R.m_epsw[level] = R.m_r[m];
        break;
    case R_MOV_ELR_ER: R.m_lr[level] = WORD(GetER(R, n)); break;
    case R_RSV_AE: break;
    case R_MOV_ECSR_R: R.m_lcsr[level] = BYTE(R.m_r[m] & 0xF); break;
    case R_MOV_PSW_I: R.m_psw = BYTE(code); break;
    case R_SC: case R_SC2: R.m_psw |= kC; break;
    case R_DI: case R_DI2: R.m_psw &= BYTE(~kMIE); break;
    case R_EI: case R_EI2: R.m_psw |= kMIE; break;
    case R_RC: case R_RC2: R.m_psw &= BYTE(~kC); break;
    case R_FLAG: case R_FLAG2: break;

    // ---- class 127: no operation
    case R_NOP: case R_NOP2: break;

    // ---- class 122: software interrupt; class 134: break
    case R_SWI: {
        R.m_epsw[1] = R.m_psw;
        R.m_psw = BYTE((R.m_psw & ~(kELEVEL | kMIE)) | 1);
        R.m_lr[1] = WORD(nextPC);
        if (large) {
            R.m_lcsr[1] = R.m_csr;
            R.m_csr = 0;
        }
        WORD vector;
        FAIL_IF(!x.CodeWord(0x80 + 2 * (code & 0x3F), vector));
        JUMP(vector);
        break;
    }
    case R_BRK: {
        if (level >= 2) {
            m_SimReset();
            m_bPcWritten = 1; // PC is the reset address
            break;
        }
        R.m_lr[2] = WORD(nextPC);
        if (large) {
            R.m_lcsr[2] = R.m_csr;
            R.m_csr = 0;
        }
        R.m_epsw[2] = R.m_psw;
        R.m_psw = BYTE((R.m_psw & ~kELEVEL) | 2);
        WORD vector;
        FAIL_IF(!x.CodeWord(4, vector));
        JUMP(vector);
        break;
    }

    // ---- undefined words: class -1, class 133 and the undefined 0xFEmF forms
    case R_UNDEF_9X: case R_UNDEF_E7: case R_UNDEF_EF: case R_UNDEF_F8: case R_UNDEF_FX:
    case R_UD: case R_UD_FE: case kRowCount:
        m_bySimRun = SIMRUN_UNDEFINED;
        break;
    }
#undef FAIL_IF
#undef JUMP

    // 9-11. Interrupt acceptance, STOP acceptor, standby request.
    if (EndOfInstruction(WORD(nextPC)) != 0) return -1;

    // 12. The DSR prefix counts down.
    if (m_byDsrPrefix != 0) --m_byDsrPrefix;

    // 13. PC moves on unless the instruction (or an interrupt) wrote it.
    if (!m_bPcWritten) R.m_pc = WORD(nextPC);
    return 0;
}
