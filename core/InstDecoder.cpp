// The instruction decoder: every answer comes from the instruction table.
#include "CorvexDecoder.h"

#include "InstTable.h"

// Stores the word pair, clears length and error, then decodes; the second word is read only by
// fields with word 1, so any value is accepted for one-word rows. Returns 1 when the row has no
// error code.
BYTE CInstDecoder::DecodeWords(WORD code, WORD next)
{
    m_wCode = code;
    m_wNext = next;
    m_wLength = 1;
    m_nError = 0;
    Decode();
    // Keeps an invalid word at one word in length.
    if (m_nError != 0) m_wLength = 1;
    return m_nError == 0 ? 1 : 0;
}

void CInstDecoder::Decode()
{
    m_nClass = -1;
    // The row comes from the 65,536-entry lookup, and every word has one; for undefined words cls
    // is -1.
    const t6::InstRow& row = t6::kInstRows[t6::RowOf(m_wCode)];
    m_nClass = row.cls;
    if (row.error != 0) m_nError = row.error;
    if (row.length == 2) m_wLength = 2;
    // A -1 in the row leaves the member as it was, because Decode resets none of these members; an
    // Op field may then set it.
    if (row.op >= 0) m_byOp = BYTE(row.op);
    if (row.mode >= 0) m_byMode = BYTE(row.mode);
    if (row.size >= 0) m_bySize = BYTE(row.size);
    for (const t6::FieldSpec& f : row.f) {
        // Raw bits are zero-extended, so signed fields are stored unsigned. For example, 0x1A5C
        // yields RegN (0x1A5C >> 8) & 0xF = 10 and Imm8 0x5C.
        const unsigned v = f.Raw(m_wCode, m_wNext);
        switch (f.kind) {
        case t6::Fk::None: break;
        case t6::Fk::Op: m_byOp = BYTE(v); break;
        case t6::Fk::RegN: m_byRegN = BYTE(v); break;
        case t6::Fk::RegM: m_byRegM = BYTE(v); break;
        case t6::Fk::Count: m_byCount = BYTE(v); break;
        case t6::Fk::Bit: m_byBit = BYTE(v); break;
        case t6::Fk::Imm8: m_byImm8 = BYTE(v); break;
        case t6::Fk::Imm7: m_byImm7 = BYTE(v); break;
        case t6::Fk::SpImm: m_bySpImm = BYTE(v); break;
        case t6::Fk::PswImm: m_byPswImm = BYTE(v); break;
        case t6::Fk::SwiNo: m_bySwiNo = BYTE(v); break;
        case t6::Fk::Csr: m_byCsr = BYTE(v); break;
        case t6::Fk::List: m_byList = BYTE(v); break;
        case t6::Fk::Disp6: m_byDisp6 = BYTE(v); break;
        case t6::Fk::Disp8: m_byDisp8 = BYTE(v); break;
        case t6::Fk::Addr: m_wAddr = WORD(v); break;
        case t6::Fk::Disp16: m_wDisp16 = WORD(v); break;
        case t6::Fk::BitAddr: m_wBitAddr = WORD(v); break;
        case t6::Fk::Target: m_wTarget = WORD(v); break;
        }
    }
}
