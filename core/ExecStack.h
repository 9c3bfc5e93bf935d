// The stack (classes 113, 119, 128), the control registers and flags (111,
// 114, 120, 121), no-operations and undefined words.
#pragma once

#include "ExecSupport.h"

namespace t6exec {

// ---- stack (classes 128, 113, 119)

T6_INLINE Out PopPair(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned sp = R.m_sp;
    unsigned v;
    // On a failed read, both SP and the pair stay unchanged.
    if (!m.StackReadWord(sp, v)) return Out::Fail;
    SetER(R, FieldN(w), v);
    R.m_sp = WORD(sp + 2);
    return m.Seq(m.pc + 2);
}

T6_INLINE Out PushPair(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    // The push lowers SP first and wraps it within 16 bits.
    const unsigned sp = (R.m_sp - 2) & 0xFFFF;
    const unsigned v = GetER(R, FieldN(w));
    // Other addresses go through StackWriteWord and end with the after-write step.
    if (T6_LIKELY(sp < CoreInternals::kWatchBase && m.IsPlain(sp, 2))) {
        // Plain memory below the watched bytes: nothing becomes due.
        const uint16_t word = uint16_t(v);
        std::memcpy(m.PlainAt(sp), &word, 2);
        R.m_sp = WORD(sp);
        return m.Seq(m.pc + 2);
    }
    if (!m.StackWriteWord(sp, v)) return Out::Fail;
    R.m_sp = WORD(sp);
    return m.SeqAfterWrite(m.pc + 2);
}

// Pops and pushes of 1, 4 or 8 bytes (form = 0, 2, 3, 4, 6, 7); registers
// past R15 by the register file's numbering (a pop there may change CSR or
// PSW). SP is written once, at the end.
T6_INLINE Out StackBytes(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned n = FieldN(w), form = FieldM(w);
    // The low two bits of form give the byte count: 0 gives 1, 2 gives 4 and 3 gives 8. A single
    // byte still takes a two-byte slot, so SP moves by an even amount.
    const unsigned count = (form & 3) == 0 ? 1 : (form & 3) == 2 ? 4 : 8;
    const unsigned slot = count == 1 ? 2 : count;
    if (form < 4) {
        const unsigned sp = R.m_sp;
        for (unsigned i = 0; i < count; ++i) {
            BYTE v;
            if (!m.StackRead((sp + i) & 0xFFFF, v)) return Out::Fail;
            SetR(R, n + i, v);
        }
        R.m_sp = WORD(sp + slot);
        // A pop that runs past R15 may change CSR or PSW, so the cycle is asked to check.
        return n + count > 16 ? m.SeqCheck(m.pc + 2) : m.Seq(m.pc + 2);
    }
    // A push lowers SP by the slot first and then writes the bytes upward from there. SP is stored
    // only after every write has succeeded.
    const unsigned sp = (R.m_sp - slot) & 0xFFFF;
    for (unsigned i = 0; i < count; ++i)
        if (!m.StackWrite((sp + i) & 0xFFFF, BYTE(GetR(R, n + i)))) return Out::Fail;
    R.m_sp = WORD(sp);
    return m.SeqAfterWrite(m.pc + 2);
}

// Bit 1 pops EA, 8 pops LR, 4 pops PSW and 2 pops PC, in that order. This is the reverse of the
// order PushList writes them. LR and PC take four bytes in the large model, where the next byte
// holds the segment.
T6_INLINE Out PopList(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned list = FieldN(w);
    const bool large = m.Large();
    const unsigned csr = R.m_csr;
    unsigned sp = R.m_sp, v;
    BYTE b;
    if (list & 1) {
        if (!m.StackReadWord(sp, v)) return Out::Fail;
        R.m_ea = WORD(v);
        sp = (sp + 2) & 0xFFFF;
    }
    if (list & 8) {
        if (!m.StackReadWord(sp, v)) return Out::Fail;
        R.m_lr[0] = WORD(v);
        if (large) {
            if (!m.StackRead((sp + 2) & 0xFFFF, b)) return Out::Fail;
            R.m_lcsr[0] = BYTE(b & 0xF);
        }
        sp = (sp + (large ? 4 : 2)) & 0xFFFF;
    }
    if (list & 4) {
        if (!m.StackRead(sp, b)) return Out::Fail;
        // PSW is one byte but takes a two-byte slot.
        R.m_psw = b;
        sp = (sp + 2) & 0xFFFF;
    }
    if (list & 2) {
        if (!m.StackReadWord(sp, v)) return Out::Fail;
        R.m_pc = WORD(v);
        m.c.m_bPcWritten = 1; // also when the code segment byte is then refused
        if (large) {
            if (!m.StackRead((sp + 2) & 0xFFFF, b)) return Out::Fail;
            R.m_csr = BYTE(b & 0xF);
        }
        sp = (sp + (large ? 4 : 2)) & 0xFFFF;
        R.m_sp = WORD(sp);
        // Popping PC ends the instruction as a jump. The old CSR is passed so that a change of
        // segment is seen.
        return m.JumpedSegment(csr, R.m_pc, m.pc + 2);
    }
    R.m_sp = WORD(sp);
    return m.Seq(m.pc + 2);
}

T6_INLINE Out PushList(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned list = FieldN(w);
    const bool large = m.Large();
    // Bit 2 pushes the current level's LR and LCSR. Bit 4 pushes that level's saved PSW, or 0xFF
    // at level 0.
    const unsigned level = R.m_psw & kELEVEL;
    unsigned sp = R.m_sp;
    if (list & 2) {
        sp = (sp - (large ? 4 : 2)) & 0xFFFF;
        if (!m.StackWriteWord(sp, R.m_lr[level])) return Out::Fail;
        if (large && !m.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[level])) return Out::Fail;
    }
    if (list & 4) {
        sp = (sp - 2) & 0xFFFF;
        if (!m.StackWrite(sp, level != 0 ? R.m_epsw[level] : 0xFF)) return Out::Fail;
    }
    if (list & 8) {
        sp = (sp - (large ? 4 : 2)) & 0xFFFF;
        if (!m.StackWriteWord(sp, R.m_lr[0])) return Out::Fail;
        if (large && !m.StackWrite((sp + 2) & 0xFFFF, R.m_lcsr[0])) return Out::Fail;
    }
    if (list & 1) {
        sp = (sp - 2) & 0xFFFF;
        if (!m.StackWriteWord(sp, R.m_ea)) return Out::Fail;
    }
    R.m_sp = WORD(sp);
    return m.SeqAfterWrite(m.pc + 2);
}

T6_INLINE Out PairFromSp(Machine& m, uint32_t w)
{
    SetER(m.R, FieldN(w), m.R.m_sp);
    return m.Seq(m.pc + 2);
}

T6_INLINE Out SpFromPair(Machine& m, uint32_t w)
{
    m.R.m_sp = WORD(GetER(m.R, FieldM(w)));
    return m.Seq(m.pc + 2);
}

T6_INLINE Out AddSp(Machine& m, uint32_t w)
{
    // The low byte is a signed offset, so 0xFE moves SP down by 2.
    m.R.m_sp = WORD(m.R.m_sp + unsigned(int8_t(w)));
    return m.Seq(m.pc + 2);
}

// ---- control registers and flags (classes 111, 114, 120, 121); k = ELEVEL
// selects the level's link register, code segment and saved PSW.

T6_INLINE Out ControlRegister(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned level = R.m_psw & kELEVEL;
    const unsigned n = FieldN(w), src = FieldM(w);
    // The low nibble selects the operation: 3, 4, 5 and 7 read into registers, and B, C, D and F
    // write from them. Level 0 has no saved PSW, so reading it gives 0xFF and writing it is
    // ignored.
    switch (w & 0xF) {
    case 0x3: R.m_r[n] = R.m_psw; break;
    case 0x4: R.m_r[n] = level != 0 ? R.m_epsw[level] : 0xFF; break;
    case 0x5: SetER(R, n, R.m_lr[level]); break;
    case 0x7: R.m_r[n] = R.m_lcsr[level]; break;
    case 0xB: R.m_psw = R.m_r[src]; break;
    case 0xC:
        if (level != 0) R.m_epsw[level] = R.m_r[src];
        break;
    case 0xD: R.m_lr[level] = WORD(GetER(R, n)); break;
    case 0xF: R.m_lcsr[level] = BYTE(R.m_r[src] & 0xF); break;
    default: break; // 0x6, 0xE: no operation
    }
    return m.Seq(m.pc + 2);
}

T6_INLINE Out PswImm(Machine& m, uint32_t w)
{
    m.R.m_psw = BYTE(w);
    return m.Seq(m.pc + 2);
}

// Flag operations: k = 0 set C, 7 clear MIE, 8 set MIE, 0xF clear C, others nothing.
T6_INLINE Out Flag(Machine& m, uint32_t w)
{
    BYTE& psw = m.R.m_psw;
    switch (w & 0xF) {
    case 0x0: psw |= kC; break;
    case 0x7: psw &= BYTE(~kMIE); break;
    case 0x8: psw |= kMIE; break;
    case 0xF: psw &= BYTE(~kC); break;
    default: break;
    }
    return m.Seq(m.pc + 2);
}

T6_INLINE Out ComplementCarry(Machine& m, uint32_t)
{
    m.R.m_psw ^= kC;
    return m.Seq(m.pc + 2);
}

T6_INLINE Out Nop(Machine& m, uint32_t) { return m.Seq(m.pc + 2); }

// ---- undefined words: class -1, class 133 and the undefined 0xFEmF forms

T6_INLINE Out Undefined(Machine& m, uint32_t)
{
    // Sets the run state and still moves PC past the word.
    m.c.m_bySimRun = SIMRUN_UNDEFINED;
    return m.SeqCheck(m.pc + 2);
}


} // namespace t6exec
