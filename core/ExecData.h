// Data access instructions: loads and stores (class 104), bit operations on
// registers and memory (110), EA loads (126), increment and decrement at EA
// (129) and the DSR prefix (130-132).
//
// A data access of segment 0 goes through the ROM window and data memory's
// range; one of segment s >= 1 to extended memory. Byte and word accesses of
// plain memory are made directly; every other access takes the exact rules
// out of line. Every byte a store instruction writes in segment 0 is
// reported to the BCD unit.
#pragma once

#include "ExecSupport.h"

namespace t6exec {

enum AddrMode { kDirect, kEa, kEaInc, kEr, kErDisp, kBp, kFp };

// Byte and word transfers that leave the fast path (another segment, a byte
// outside plain memory, R15 as the first register of a word, the BCD unit's
// addresses 0xF400-0xF4FF, whose reports may run a command), and the four-
// and eight-byte forms.
inline T6_NOINLINE Out TransferExact(CCorvexcore& c, unsigned seg, bool store, unsigned n, unsigned a, unsigned size)
{
    if (!Exact::Transfer(c, seg, store, n, a, size)) return Out::Fail;
    return AfterWrite(c);
}

template <bool Store, bool IsWord, AddrMode Mode>
T6_INLINE Out LoadStore(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    unsigned a;
    if constexpr (Mode == kDirect) {
        a = Second(w);
    } else if constexpr (Mode == kEa) {
        a = R.m_ea;
    } else if constexpr (Mode == kEaInc) {
        a = IsWord ? (R.m_ea & 0xFFFEu) : R.m_ea;
        R.m_ea = WORD(a + (IsWord ? 2 : 1)); // before the access
    } else if constexpr (Mode == kEr) {
        a = GetER(R, FieldM(w));
    } else if constexpr (Mode == kErDisp) {
        a = GetER(R, FieldM(w)) + Second(w);
    } else if constexpr (Mode == kBp) {
        a = GetER(R, 12) + Disp6(w);
    } else {
        a = GetER(R, 14) + Disp6(w);
    }
    if constexpr (Mode != kEaInc) a &= IsWord ? 0xFFFEu : 0xFFFFu;
    const unsigned n = FieldN(w);
    const unsigned nextPC = m.pc + (Mode == kDirect || Mode == kErDisp ? 4 : 2);
    const unsigned seg = m.seg;
    BYTE* p;
    if (T6_LIKELY(seg == 0)) {
        if (T6_UNLIKELY((IsWord && n == 15) || (Store && a - 0xF400u < 0x100u) || !m.IsPlain(a, IsWord ? 2 : 1)))
            return m.Then(TransferExact(m.c, 0, Store, n, a, IsWord ? 1 : 0), nextPC);
        p = m.PlainAt(a);
    } else {
        p = IsWord && n == 15 ? nullptr : m.Extended(seg, a, IsWord ? 2 : 1);
        if (T6_UNLIKELY(!p)) return m.Then(TransferExact(m.c, seg, Store, n, a, IsWord ? 1 : 0), nextPC);
    }
    if constexpr (Store) {
        std::memcpy(p, R.m_r + n, IsWord ? 2 : 1); // a word: n < 15
        if (T6_LIKELY(seg == 0)) {
            // One report stands for both bytes of a word: outside the unit's
            // trigger bytes a report only returns the unit to its ready state.
            m.c.m_bcd.OnWrite(&m.c.m_DMem, a);
            if (T6_UNLIKELY(a >= CoreInternals::kWatchBase)) {
                m.NoteWrite(a, IsWord ? 2 : 1);
                return m.SeqAfterWrite(nextPC);
            }
        }
    } else if constexpr (IsWord) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        std::memcpy(R.m_r + n, &v, 2); // n < 15
        WordFlags(R, v);
    } else {
        const unsigned v = p[0];
        R.m_r[n] = BYTE(v);
        ByteFlags(R, v);
    }
    return m.Seq(nextPC);
}

// Four and eight bytes at EA (m = 3) or EA with post-increment (m = 5).
template <unsigned Size>
T6_INLINE Out LongLoadStore(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned a = R.m_ea & 0xFFFE;
    if (FieldM(w) == 5) R.m_ea = WORD(a + (1u << Size));
    return m.Then(TransferExact(m.c, m.seg, w & 1, FieldN(w), a, Size), m.pc + 2);
}

// ---- bit operations (class 110): op 0 set, 1 test, 2 clear

template <unsigned Op>
T6_INLINE Out RegisterBit(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned n = FieldN(w);
    const unsigned bit = 1u << (FieldM(w) & 7);
    const unsigned v = R.m_r[n];
    SetFlags(R, kZ, (v & bit) ? 0 : kZ);
    if constexpr (Op == 0) R.m_r[n] = BYTE(v | bit);
    if constexpr (Op == 2) R.m_r[n] = BYTE(v & ~bit);
    return m.Seq(m.pc + 2);
}

// A memory bit: Z from the bit, then set or cleared (not reported to the BCD
// unit).
inline T6_NOINLINE Out MemoryBitAt(CCorvexcore& c, unsigned seg, uint32_t w)
{
    const unsigned address = Second(w);
    const unsigned bit = 1u << (FieldM(w) & 7);
    BYTE v;
    if (!Exact::Read(c, seg, address, v)) return Out::Fail;
    SetFlags(c.m_reg, kZ, (v & bit) ? 0 : kZ);
    const unsigned op = w & 3;
    if (op != 1 && !Exact::Write(c, seg, address, BYTE(op == 0 ? (v | bit) : (v & ~bit)))) return Out::Fail;
    return AfterWrite(c);
}

T6_INLINE Out MemoryBit(Machine& m, uint32_t w) { return m.Then(MemoryBitAt(m.c, m.seg, w), m.pc + 4); }

// ---- EA (class 126), increment and decrement at EA (class 129)

T6_INLINE Out LeaReg(Machine& m, uint32_t w)
{
    m.R.m_ea = WORD(GetER(m.R, FieldM(w)));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out LeaDisp(Machine& m, uint32_t w)
{
    m.R.m_ea = WORD(GetER(m.R, FieldM(w)) + Second(w));
    return m.Seq(m.pc + 4);
}

T6_INLINE Out LeaAddr(Machine& m, uint32_t w)
{
    m.R.m_ea = WORD(Second(w));
    return m.Seq(m.pc + 4);
}

template <bool Increment>
inline T6_NOINLINE Out IncDecAt(CCorvexcore& c, unsigned seg)
{
    CRegister& R = c.m_reg;
    BYTE b;
    if (!Exact::Read(c, seg, R.m_ea, b)) return Out::Fail;
    unsigned v = b;
    if (Increment) {
        SetFlags(R, kOV | kHC, (v == 0x7F ? kOV : 0) | ((v & 0xF) == 0xF ? kHC : 0));
        v = (v + 1) & 0xFF;
    } else {
        SetFlags(R, kOV | kHC, (v == 0x80 ? kOV : 0) | ((v & 0xF) == 0 ? kHC : 0));
        v = (v - 1) & 0xFF;
    }
    if (!Exact::Write(c, seg, R.m_ea, BYTE(v))) return Out::Fail;
    ByteFlags(R, v);
    return AfterWrite(c);
}

template <bool Increment>
T6_INLINE Out IncDecAtEa(Machine& m, uint32_t)
{
    return m.Then(IncDecAt<Increment>(m.c, m.seg), m.pc + 2);
}

// ---- DSR prefix (classes 130-132): the next instruction's data accesses use
// segment DSR. The end of the cycle counts the prefix down.

T6_INLINE Out DsrReg(Machine& m, uint32_t w)
{
    m.c.m_byDSR = m.R.m_r[FieldM(w)];
    return m.SeqPrefix(m.pc + 2);
}

T6_INLINE Out DsrImm(Machine& m, uint32_t w)
{
    m.c.m_byDSR = BYTE(w);
    return m.SeqPrefix(m.pc + 2);
}

T6_INLINE Out DsrKeep(Machine& m, uint32_t) { return m.SeqPrefix(m.pc + 2); }

} // namespace t6exec
