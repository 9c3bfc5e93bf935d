// Arithmetic and register instructions: the 8-bit ALU with an immediate or a
// register (classes 100, 101), shifts by a register or a count (101, 109),
// decimal adjustments and negation (102), sign extension (103), register
// pairs with a 7-bit immediate (118) or a pair (125), multiply and divide
// (124). The core's public instCalc, instCalcImm7, instCalcErm and instShift
// run the same routines.
#pragma once

#include "ExecSupport.h"

namespace t6exec {

// Op 0 is a move, and ops 2, 3 and 4 are and, or and xor. These change only Z and S. Ops above 9
// do nothing.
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
        // PSW is a byte with C at bit 7, so this shift gives a carry of 0 or 1.
        const unsigned c = withCarry ? (R.m_psw >> 7) : 0;
        const unsigned r = add ? a + b + c : a - b - c;
        // r is unsigned, so a subtraction wraps. a ^ b ^ r holds the carry into each bit, with bit
        // 8 the carry or borrow out of bit 7. For example, a 0x10 minus b 0x20 gives low bits
        // 0x1F0, and 0x10 ^ 0x20 ^ 0x1F0 is 0x1C0, so bit 8 marks a borrow.
        unsigned f = kFlags.carry8[(a ^ b ^ r) & 0x1FF] | kFlags.zeroSign[r & 0xFF];
        // With carry, Z can be cleared but never set. A chain of bytes therefore shows zero only
        // if every byte was zero.
        if constexpr (withCarry) f &= R.m_psw | ~kZ; // Z only stays set
        // Compares (5 and 7) set the flags but leave Rn alone.
        if constexpr (Op != 5 && Op != 7) R.m_r[n] = BYTE(r);
        SetFlags(R, kArith, f);
    }
}

// C, Z, S, OV, HC of a 16-bit addition or subtraction of a, b <= 0xFFFF.
T6_INLINE unsigned Flags16(unsigned a, unsigned b, unsigned r)
{
    const unsigned x = a ^ b ^ r;
    // Because a and b are at most 0xFFFF, x fits in 17 bits. Bits 12 to 16 are the carries the
    // table needs for HC, C and OV. r >> 10 moves bit 15 to the position of S.
    return kFlags.carry16[(x >> 12) & 0x1F] | ((r & 0xFFFF) == 0 ? kZ : 0) | ((r >> 10) & kS);
}

// Selects the template at run time. An op outside 0-9 changes nothing.
inline void Alu8Op(CRegister& R, unsigned op, unsigned n, unsigned b)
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
    // A count of 0 returns before the flags are touched, so C keeps its value.
    if (count == 0) return;
    // Only the low three bits of the count are used, so a count of 9 shifts by 1.
    const unsigned s = count & 7;
    const unsigned v = R.m_r[n];
    unsigned c;
    if constexpr (Op == 0xA) {
        const unsigned t = v << s;
        R.m_r[n] = BYTE(t);
        // C is the last bit shifted out, which is bit 8 of the widened value.
        c = (t >> 8) & 1;
    } else if constexpr (Op == 0xB) {
        // Bits from the register below Rn fill in from the right. Only Rn is written.
        const unsigned low = R.m_r[(n - 1) & 15]; // R15 below R0
        const unsigned t = ((v << 8) | low) << s;
        R.m_r[n] = BYTE(t >> 8);
        c = (t >> 16) & 1;
    } else {
        // For the right shifts, C is bit s-1 of the old value, the last bit shifted out.
        c = s == 0 ? 1 : (v >> (s - 1)) & 1;
        if constexpr (Op == 0xC) {
            R.m_r[n] = BYTE(v >> s);
        } else if constexpr (Op == 0xD) {
            const unsigned high = R.m_r[(n + 1) & 15]; // R0 above R15
            // Bits from the register above Rn fill in from the left.
            R.m_r[n] = BYTE(((high << 8) | v) >> s);
        } else {
            // Op 0xE is an arithmetic shift, so the sign bit is copied in.
            R.m_r[n] = BYTE(int8_t(v) >> s);
        }
    }
    SetFlags(R, kC, c << 7);
}

inline void ShiftOp(CRegister& R, unsigned op, unsigned n, unsigned count)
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
    // Op 0 loads the immediate sign-extended from bit 6. For example, i 0x41 gives Rn 0xC1 and
    // Rn+1 0xFF, with S set and Z clear. Any other op adds.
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
        // The immediate is sign-extended to 16 bits, so 0x7F becomes 0xFFFF, which adds -1.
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
    // Flags16 needs both operands at most 0xFFFF. Wider values take the formulas written out
    // below.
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
        // The signed difference is negative exactly when the subtraction borrows.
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
inline void DecimalAdjustAdd(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n], lo = v & 0xF, hi = v >> 4;
    const bool c = R.m_psw & kC, h = R.m_psw & kHC;
    unsigned j;
    bool carry = c;
    // The adjustment depends on both nibbles, C and HC. For example, 0x9A with C and HC clear has
    // a low nibble of 10 and a high nibble of 9. That gives 0x66, so the result is 0x00 with C, Z
    // and HC set.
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
inline void DecimalAdjustSub(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n], lo = v & 0xF, hi = v >> 4;
    const bool c = R.m_psw & kC, h = R.m_psw & kHC;
    // 0x60 is taken off when C is set or the high nibble is at least 10. 0x06 is taken off when HC
    // is set or the low nibble is at least 10. For example, 0x0F with HC set becomes 0x09.
    const bool highAdjust = c || hi >= 10;
    const bool lowAdjust = h || lo >= 10;
    const unsigned j = (highAdjust ? 0x60 : 0) | (lowAdjust ? 0x06 : 0);
    const unsigned r = (v - j) & 0xFF;
    // C stays set once it is set, and is also set when the adjustment borrows.
    const bool carry = c || v < j;
    R.m_r[n] = BYTE(r);
    SetFlags(R, kC | kZ | kS | kHC,
             (carry ? kC : 0) | (r == 0 ? kZ : 0) | ((r >> 2) & kS) | (lo < (j & 0xF) ? kHC : 0));
}

inline void Negate(CRegister& R, unsigned n)
{
    const unsigned v = R.m_r[n];
    // This is the two's complement. C is set unless v was 0. 0x80 sets OV because its negation is
    // itself. HC means a borrow out of the low nibble.
    const unsigned r = (0u - v) & 0xFF;
    R.m_r[n] = BYTE(r);
    SetFlags(R, kArith,
             (v != 0 ? kC : 0) | (r == 0 ? kZ : 0) | ((r >> 2) & kS) | (v == 0x80 ? kOV : 0) |
                 ((v & 0xF) != 0 ? kHC : 0));
}

inline void Divide(CRegister& R, unsigned n, unsigned m)
{
    // ERn is divided by the byte Rm. The 16-bit quotient goes to ERn and the remainder to Rm. For
    // example, 0x1234 / 0x10 leaves Rn 0x23, Rn+1 0x01 and Rm 0x04.
    const unsigned dividend = GetER(R, n);
    const unsigned divisor = R.m_r[m];
    // A zero divisor leaves every register as it is, sets C, and sets Z only for a zero dividend.
    if (divisor == 0) {
        SetFlags(R, kC | kZ, kC | (dividend == 0 ? kZ : 0));
        return;
    }
    const unsigned q = dividend / divisor, r = dividend % divisor;
    SetR(R, n, q & 0xFF);
    SetR(R, n + 1, (q >> 8) & 0xFF);
    R.m_r[m] = BYTE(r);
    // A successful division always clears C.
    SetFlags(R, kC | kZ, q == 0 ? kZ : 0);
}

// ---- handlers

template <unsigned Op>
T6_INLINE Out AluImm(Machine& m, uint32_t w)
{
    // The immediate is the low byte of the word. Each handler here ends at the next word, pc + 2.
    Alu8<Op>(m.R, FieldN(w), w & 0xFF);
    return m.Seq(m.pc + 2);
}

template <unsigned Op>
T6_INLINE Out AluReg(Machine& m, uint32_t w)
{
    Alu8<Op>(m.R, FieldN(w), m.R.m_r[FieldM(w)]);
    return m.Seq(m.pc + 2);
}

template <unsigned Op>
T6_INLINE Out ShiftReg(Machine& m, uint32_t w)
{
    Shift<Op>(m.R, FieldN(w), m.R.m_r[FieldM(w)]);
    return m.Seq(m.pc + 2);
}

template <unsigned Op>
T6_INLINE Out ShiftImm(Machine& m, uint32_t w)
{
    Shift<Op>(m.R, FieldN(w), FieldM(w));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out DecAdjAdd(Machine& m, uint32_t w)
{
    DecimalAdjustAdd(m.R, FieldN(w));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out DecAdjSub(Machine& m, uint32_t w)
{
    DecimalAdjustSub(m.R, FieldN(w));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out Neg(Machine& m, uint32_t w)
{
    Negate(m.R, FieldN(w));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out SignExtend(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned r = FieldM(w);
    const unsigned v = R.m_r[r];
    // Rm+1 becomes 0xFF or 0 from bit 7 of Rm, which widens Rm into a pair. Z and S come from the
    // byte.
    R.m_r[r + 1] = (v & 0x80) ? 0xFF : 0;
    SetFlags(R, kZ | kS, (v == 0 ? kZ : 0) | ((v >> 2) & kS));
    return m.Seq(m.pc + 2);
}

template <unsigned Op>
T6_INLINE Out PairImm(Machine& m, uint32_t w)
{
    PairImm7<Op>(m.R, FieldN(w), w & 0x7F);
    return m.Seq(m.pc + 2);
}

template <unsigned Op>
T6_INLINE Out PairReg(Machine& m, uint32_t w)
{
    PairPair(m.R, Op, FieldN(w), FieldM(w));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out Mul(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned n = FieldN(w);
    // A product of two bytes is at most 0xFE01, so it fits the pair. Only Z changes.
    const unsigned p = unsigned(R.m_r[n]) * R.m_r[FieldM(w)];
    SetER(R, n, p);
    SetFlags(R, kZ, p == 0 ? kZ : 0);
    return m.Seq(m.pc + 2);
}

T6_INLINE Out Div(Machine& m, uint32_t w)
{
    Divide(m.R, FieldN(w), FieldM(w));
    return m.Seq(m.pc + 2);
}


} // namespace t6exec
