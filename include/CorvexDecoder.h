// Instruction decoder (placeholder until the decoder lands).
#pragma once

#include "CorvexDefs.h"

class CORVEXENGINE_API CInstDecoder {
public:
    WORD m_wCode = 0;
    WORD m_wNext = 0;
    WORD m_wLength = 1;
    int m_nClass = -1;
    int m_nError = 0;
};
