// BCD arithmetic unit (placeholder until the unit lands).
#pragma once

#include "CorvexMemory.h"

class CORVEXENGINE_API CT6Bcd {
public:
    virtual ~CT6Bcd() = default;
    virtual int OnWrite(CT6Memory* mem, UINT address) { return 0; }
    virtual int SetEnable(BYTE on) { m_enable = on; return 0; }
    BYTE m_enable = 1;
};
