// Instruction decoder of the T6 core.
//
// Turns an instruction word and the word after it into an instruction class
// (100-134, or -1 for an undefined word), a length in words (1 or 2) and the
// operand fields of that form. A decode writes the class and only the fields
// its form uses; every other field keeps the value of an earlier decode.
// Decoding never touches memory or registers.
//
// The encoding itself lives in one place, the instruction table
// (core/InstTable.h); the decoder answers from its compile-time lookup.
#pragma once

#include "CorvexDefs.h"

class CORVEXENGINE_API CInstDecoder {
public:
    CInstDecoder() = default;
    ~CInstDecoder() = default;

    // Stores both words, sets the length to 1 and the error to 0, decodes,
    // and falls back to length 1 when the form is invalid.
    // Returns 1 when m_nError is 0, else 0.
    BYTE DecodeWords(WORD code, WORD next);
    // Sets m_nClass = -1, then decodes m_wCode (and m_wNext for two-word forms).
    void Decode();
    WORD GetLength() const { return m_wLength; }

    WORD m_wCode = 0;     // the instruction word
    WORD m_wNext = 0;     // the word after it (always fetched)
    WORD m_wLength = 0;   // length in words, 1 or 2 (0 before the first decode)
    int m_nClass = -1;    // 100-134, or -1 for an undefined word
    int m_nError = 0;     // 2 for the invalid forms 0xE7xx and 0xEFxx, else 0
    BYTE m_byOp = 0;      // operation selector within the class
    BYTE m_byMode = 0;    // addressing mode of loads and stores, 0-6
    BYTE m_bySize = 0;    // 0 byte, 1 word, 2 four bytes, 3 eight bytes
    BYTE m_byRegN = 0;    // first register number
    BYTE m_byRegM = 0;    // second register number
    BYTE m_byCount = 0;   // immediate shift count
    BYTE m_byBit = 0;     // 0-7 a register bit, 8-15 a memory bit
    BYTE m_byImm8 = 0;    // 8-bit immediate of ALU and DSR forms
    BYTE m_byImm7 = 0;    // 7-bit immediate of register-pair forms
    BYTE m_bySpImm = 0;   // signed 8-bit stack-pointer adjustment
    BYTE m_byPswImm = 0;  // PSW immediate
    BYTE m_bySwiNo = 0;   // software interrupt number, 6 bits
    BYTE m_byCsr = 0;     // code segment of far jumps and calls
    BYTE m_byList = 0;    // register list of stack list operations
    BYTE m_byDisp6 = 0;   // 6-bit displacement
    BYTE m_byDisp8 = 0;   // 8-bit branch displacement
    WORD m_wAddr = 0;     // direct data address (second word)
    WORD m_wDisp16 = 0;   // 16-bit displacement (second word)
    WORD m_wBitAddr = 0;  // address of a memory bit operation (second word)
    WORD m_wTarget = 0;   // program-counter target of far jumps and calls (second word)
};
