// The core's byte memories and its register file.
#pragma once

#include <vector>

#include "CorvexDefs.h"

// A byte array indexed from 0 with the range of indexes it accepts.
// A new memory holds 65,536 bytes and accepts no index (range 0x10000..0).
class CORVEXENGINE_API CT6Memory {
public:
    CT6Memory();
    virtual ~CT6Memory();

    void GetRange(UINT* start, UINT* end) const;
    int SetRange(UINT start, UINT end);

    int ReadByte(UINT index, BYTE* out) const;
    int WriteByte(UINT index, BYTE value);
    int ReadWord(UINT index, WORD* out) const;
    int WriteWord(UINT index, WORD value);

    // Direct view of the storage for fast paths; size() bytes.
    BYTE* data() { return m_bytes.data(); }
    const BYTE* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }

    UINT m_start;
    UINT m_end;

private:
    std::vector<BYTE> m_bytes;
};

// The register file.
class CORVEXENGINE_API CRegister {
public:
    CRegister();
    virtual ~CRegister();

    void Clear();
    int SetReg(BYTE number, UINT value);
    UINT GetReg(BYTE number) const;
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
