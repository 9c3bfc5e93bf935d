// The core's byte memories and its register file.
#pragma once

#include <cstdint>
#include <vector>

#include "CorvexDefs.h"

// A byte array indexed from 0 with the range of indexes it accepts.
// A new memory holds 65,536 bytes and accepts no index (range 0x10000..0).
// SetRange sizes the storage to end + 1 bytes (the range 0..0 to none), so an
// accepted index normally has a byte; one that has none (only the 0..0 range)
// is refused like an index outside the range.
class CORVEXENGINE_API CT6Memory {
public:
    CT6Memory();
    virtual ~CT6Memory();

    void GetRange(UINT* start, UINT* end) const;
    int SetRange(UINT start, UINT end);

    // 0 on success, -1 when the index is refused (output untouched).
    int ReadByte(UINT index, BYTE* out) const {
        if (!Accepts(index, index)) return -1;
        *out = m_bytes[index];
        return 0;
    }
    int WriteByte(UINT index, BYTE value) {
        if (!Accepts(index, index)) return -1;
        m_bytes[index] = value;
        return 0;
    }
    // Little-endian: low byte at index, high byte at index + 1.
    int ReadWord(UINT index, WORD* out) const {
        if (!Accepts(index, uint64_t(index) + 1)) return -1;
        *out = WORD(m_bytes[index] | (m_bytes[size_t(index) + 1] << 8));
        return 0;
    }
    int WriteWord(UINT index, WORD value) {
        if (!Accepts(index, uint64_t(index) + 1)) return -1;
        m_bytes[index] = BYTE(value);
        m_bytes[size_t(index) + 1] = BYTE(value >> 8);
        return 0;
    }

    // Direct view of the storage for fast paths; size() bytes.
    BYTE* data() { return m_bytes.data(); }
    const BYTE* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

    UINT m_start;
    UINT m_end;

private:
    bool Accepts(UINT first, uint64_t last) const {
        return first >= m_start && last <= m_end && last < m_bytes.size();
    }

    std::vector<BYTE> m_bytes;
};

// The register file.
class CORVEXENGINE_API CRegister {
public:
    CRegister();
    virtual ~CRegister();

    void Clear();
    // Register numbers 0-31: R0-R15, PC, LR, ELR1-3, CSR, LCSR, ECSR1-3,
    // PSW, EPSW1-3, SP, EA. SetReg cuts the value to the register's width
    // and returns 0 (-1 for a number over 31); GetReg returns the value
    // zero-extended (0xFFFFFFFF for a number over 31).
    int SetReg(BYTE number, UINT value);
    UINT GetReg(BYTE number) const;
    // PSW bits by pseudo number: 32 C, 33 Z, 34 S, 35 OV, 36 MIE, 37 HC,
    // 38 or 39 ELEVEL (two bits).
    void SetPswBit(BYTE pseudo, BYTE value);
    BYTE GetPswBit(BYTE pseudo) const;

    BYTE m_r[16];
    WORD m_pc;
    WORD m_lr[4];
    BYTE m_csr;
    BYTE m_lcsr[4];
    BYTE m_psw;
    BYTE m_epsw[4];
    WORD m_sp;
    WORD m_ea;
};
