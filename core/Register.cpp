/*
 * Holds the core's register file and maps register numbers onto it: 0-15 byte registers, 16 PC,
 * 17-20 link registers, 21 CSR, 22-25 LCSR, 26 PSW, 27-29 EPSW, 30 SP, 31 EA. Pseudo numbers 32-39
 * give single-bit access to PSW.
 */
#include "CorvexMemory.h"

CRegister::CRegister() { Clear(); }

CRegister::~CRegister() = default;

void CRegister::Clear()
{
    for (BYTE& r : m_r) r = 0;
    m_pc = 0;
    for (WORD& r : m_lr) r = 0;
    m_csr = 0;
    for (BYTE& r : m_lcsr) r = 0;
    m_psw = 0;
    for (BYTE& r : m_epsw) r = 0;
    m_sp = 0;
    m_ea = 0;
}

int CRegister::SetReg(BYTE number, UINT value)
{
    // Each value is cut to its field's width; CSR and LCSR keep only their low four bits, so 0x1F
    // stores 0x0F. Numbers 27-29 reach EPSW indices 1-3.
    if (number < 16) m_r[number] = BYTE(value);
    else if (number == 16) m_pc = WORD(value);
    else if (number <= 20) m_lr[number - 17] = WORD(value);
    else if (number == 21) m_csr = BYTE(value & 0x0F);
    else if (number <= 25) m_lcsr[number - 22] = BYTE(value & 0x0F);
    else if (number == 26) m_psw = BYTE(value);
    else if (number <= 29) m_epsw[number - 26] = BYTE(value);
    else if (number == 30) m_sp = WORD(value);
    else if (number == 31) m_ea = WORD(value);
    else return -1;
    return 0;
}

UINT CRegister::GetReg(BYTE number) const
{
    if (number < 16) return m_r[number];
    if (number == 16) return m_pc;
    if (number <= 20) return m_lr[number - 17];
    if (number == 21) return m_csr;
    if (number <= 25) return m_lcsr[number - 22];
    if (number == 26) return m_psw;
    if (number <= 29) return m_epsw[number - 26];
    if (number == 30) return m_sp;
    if (number == 31) return m_ea;
    // An unknown number reads as 0xFFFFFFFF, where SetReg returns -1 instead.
    return 0xFFFFFFFFu;
}

void CRegister::SetPswBit(BYTE pseudo, BYTE value)
{
    if (pseudo >= 32 && pseudo <= 37) {
        // Pseudo 32 maps to bit 7 and 37 to bit 2; 38 and 39 both name the two-bit field in bits
        // 1-0.
        const BYTE mask = BYTE(1u << (39 - pseudo));
        m_psw = (value & 1) ? BYTE(m_psw | mask) : BYTE(m_psw & ~mask);
    } else if (pseudo == 38 || pseudo == 39) {
        m_psw = BYTE((m_psw & ~3u) | (value & 3u));
    }
}

BYTE CRegister::GetPswBit(BYTE pseudo) const
{
    if (pseudo >= 32 && pseudo <= 37) return BYTE((m_psw >> (39 - pseudo)) & 1);
    if (pseudo == 38 || pseudo == 39) return BYTE(m_psw & 3);
    return 0;
}
