// Program flow: conditional branches (class 116), jumps and calls (123),
// returns (129), the software interrupt (122) and break (134). An
// instruction that changes the code segment ends with a check, so that the
// cycle fetches from the new segment.
#pragma once

#include "ExecSupport.h"

namespace t6exec {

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

template <unsigned Cond>
T6_INLINE Out Branch(Machine& m, uint32_t w)
{
    if (Condition(Cond, m.R.m_psw)) return m.Jumped(m.pc + 2 + 2 * unsigned(int8_t(w)), m.pc + 2);
    return m.Seq(m.pc + 2);
}

T6_INLINE Out JumpFar(Machine& m, uint32_t w)
{
    const unsigned csr = m.R.m_csr;
    if (m.Large()) m.R.m_csr = BYTE(FieldN(w));
    return m.JumpedSegment(csr, Second(w), m.pc + 4);
}

T6_INLINE Out CallFar(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned csr = R.m_csr;
    if (m.Large()) {
        R.m_lcsr[0] = R.m_csr;
        R.m_csr = BYTE(FieldN(w));
    }
    R.m_lr[0] = WORD(m.pc + 4);
    return m.JumpedSegment(csr, Second(w), m.pc + 4);
}

T6_INLINE Out JumpReg(Machine& m, uint32_t w) { return m.Jumped(GetER(m.R, FieldM(w)), m.pc + 2); }

T6_INLINE Out CallReg(Machine& m, uint32_t w)
{
    CRegister& R = m.R;
    const unsigned target = GetER(R, FieldM(w));
    R.m_lr[0] = WORD(m.pc + 2);
    if (m.Large()) R.m_lcsr[0] = R.m_csr;
    return m.Jumped(target, m.pc + 2);
}

T6_INLINE Out Return(Machine& m, uint32_t)
{
    CRegister& R = m.R;
    const unsigned csr = R.m_csr;
    if (m.Large()) R.m_csr = BYTE(R.m_lcsr[0] & 0xF);
    return m.JumpedSegment(csr, R.m_lr[0], m.pc + 2);
}

// Return from the current exception level: PC, CSR (LARGE) and, above level
// 0, PSW from that level's registers.
T6_INLINE Out ReturnFromLevel(Machine& m, uint32_t)
{
    CRegister& R = m.R;
    const unsigned level = R.m_psw & kELEVEL;
    const unsigned csr = R.m_csr;
    if (m.Large()) R.m_csr = BYTE(R.m_lcsr[level] & 0xF);
    const unsigned target = R.m_lr[level];
    if (level != 0) R.m_psw = R.m_epsw[level];
    return m.JumpedSegment(csr, target, m.pc + 2);
}

// Software interrupt: level 1 with MIE off, the vector word at 0x80 + 2 * n
// of code memory. The state is saved before the vector is read; a vector
// that cannot be read fails the instruction.
inline T6_NOINLINE Out SoftwareInterruptAt(CCorvexcore& c, unsigned pc, uint32_t w)
{
    CRegister& R = c.m_reg;
    R.m_epsw[1] = R.m_psw;
    R.m_psw = BYTE((R.m_psw & ~(kELEVEL | kMIE)) | 1);
    R.m_lr[1] = WORD(pc + 2);
    if (c.m_byMemoryModel == 1) {
        R.m_lcsr[1] = R.m_csr;
        R.m_csr = 0;
    }
    WORD vector;
    if (c.m_CMem.ReadWord(0x80 + 2 * (w & 0x3F), &vector) != 0) return Out::Fail;
    R.m_pc = vector;
    c.m_bPcWritten = 1;
    return Out::Check;
}

T6_INLINE Out SoftwareInterrupt(Machine& m, uint32_t w) { return m.Then(SoftwareInterruptAt(m.c, m.pc, w), m.pc + 2); }

// Break: at level 2 or above a reset (PC the reset address); else level 2
// with the vector word at 4.
inline T6_NOINLINE Out BreakAt(CCorvexcore& c, unsigned pc)
{
    CRegister& R = c.m_reg;
    if ((R.m_psw & kELEVEL) >= 2) {
        c.m_SimReset();
    } else {
        R.m_lr[2] = WORD(pc + 2);
        if (c.m_byMemoryModel == 1) {
            R.m_lcsr[2] = R.m_csr;
            R.m_csr = 0;
        }
        R.m_epsw[2] = R.m_psw;
        R.m_psw = BYTE((R.m_psw & ~kELEVEL) | 2);
        WORD vector;
        if (c.m_CMem.ReadWord(4, &vector) != 0) return Out::Fail;
        R.m_pc = vector;
    }
    c.m_bPcWritten = 1;
    return Out::Check;
}

T6_INLINE Out Break(Machine& m, uint32_t) { return m.Then(BreakAt(m.c, m.pc), m.pc + 2); }

} // namespace t6exec
