// The T6 instruction table: the one place where the instruction encoding is
// written down. The decoder, the executor's dispatch, the disassembler and the
// T6 assembler (tools/t6asm) all read these rows; no other encoding table
// exists.
//
// Row form (InstRow), stable for every reader:
//
//   id        RowId, equal to the row's position in kInstRows (checked below).
//   mask      bits of the first word that the row fixes ...
//   value     ... and their values: a word w belongs to the row when
//             (w & mask) == value. Rows are ordered most specific first: the
//             first matching row (in table order) is the word's row. Every
//             word has one (the last row of each group catches the rest).
//   cls       instruction class 100-134, or -1 for an undefined word.
//   length    1 or 2 words.
//   op        the decoder's operation selector when the row fixes it, or -1
//             when the row leaves it (then an Op field gives it, or the class
//             has none).
//   mode,size addressing mode (0-6) and access size code (0-3) of loads and
//             stores (class 104), -1 otherwise.
//   error     2 for the invalid forms 0xE7xx and 0xEFxx, else 0.
//   flags     kRowAlias: the row is an alternative encoding that prints like
//             an earlier row (the assembler never emits it).
//   syntax    the text of the form, nullptr for undefined rows. Plain text
//             with placeholders {name}, one per operand field (FieldName gives
//             the names). Printing rules per field kind: registers, counts,
//             bit numbers, operation numbers, interrupt numbers and code
//             segments in decimal; Imm8 and PswImm as 0xHH; Addr, Disp16,
//             BitAddr and Target as 0xHHHH; List as 0xH; Imm7 and SpImm as
//             signed decimal; Disp6 as signed decimal with its sign always
//             written (+0, -3); Disp8 as the absolute branch target 0xHHHH
//             (nextPC + 2 * displacement) when the address is known.
//   f[3]      operand fields the decoder writes: kind, word (0 the
//             instruction word, 1 the second word), shift, width and
//             signedness. A field that the syntax does not name is fixed by
//             the mask or left at 0 by the assembler.
//
// Encoding a row (the assembler's side): start from `value`, OR each operand
// in as (v & ((1 << width) - 1)) << shift into its word, then check that the
// first word still matches the row ((w & mask) == value): a mismatch means the
// operand does not fit the form (for example an odd register in a form that
// takes only even ones). Operand ranges: unsigned fields 0 .. 2^width - 1,
// signed fields -2^(width-1) .. 2^(width-1) - 1; Bit is 0-7 (the row fixes
// whether the nibble names a register bit, 0-7, or a memory bit, 8-15); Disp8
// is given as the target address and encodes (target - nextPC) / 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CorvexDefs.h"

namespace t6 {

enum class Fk : uint8_t {
    None, Op, RegN, RegM, Count, Bit, Imm8, Imm7, SpImm, PswImm, SwiNo, Csr, List,
    Disp6, Disp8, Addr, Disp16, BitAddr, Target,
};

// Placeholder name of each field kind in the syntax strings.
constexpr const char* FieldName(Fk k)
{
    switch (k) {
    case Fk::Op: return "op";
    case Fk::RegN: return "n";
    case Fk::RegM: return "m";
    case Fk::Count: return "cnt";
    case Fk::Bit: return "bit";
    case Fk::Imm8: return "i8";
    case Fk::Imm7: return "i7";
    case Fk::SpImm: return "sp";
    case Fk::PswImm: return "psw";
    case Fk::SwiNo: return "swi";
    case Fk::Csr: return "seg";
    case Fk::List: return "list";
    case Fk::Disp6: return "d6";
    case Fk::Disp8: return "rel";
    case Fk::Addr: return "addr";
    case Fk::Disp16: return "d16";
    case Fk::BitAddr: return "baddr";
    case Fk::Target: return "tgt";
    case Fk::None: break;
    }
    return "";
}

struct FieldSpec {
    Fk kind = Fk::None;
    uint8_t word = 0;   // 0 the instruction word, 1 the second word
    uint8_t shift = 0;
    uint8_t width = 0;
    bool isSigned = false;

    // The raw field bits, zero-extended.
    constexpr unsigned Raw(uint16_t code, uint16_t next) const
    {
        const unsigned w = word ? next : code;
        return (w >> shift) & ((1u << width) - 1u);
    }
    // The field as a number (sign-extended for signed fields).
    constexpr int Value(uint16_t code, uint16_t next) const
    {
        const int raw = int(Raw(code, next));
        if (isSigned && (raw >> (width - 1)) & 1) return raw - (1 << width);
        return raw;
    }
};

enum RowFlags : uint8_t { kRowAlias = 1 };

// Row identifiers, in table order.
enum RowId : uint8_t {
    // class 100: 0x0nii-0x7nii
    R_MOV_I, R_ADD_I, R_AND_I, R_OR_I, R_XOR_I, R_CMPC_I, R_ADDC_I, R_CMP_I,
    // class 101: 0x8nmk, k = 0-E
    R_MOV_R, R_ADD_R, R_AND_R, R_OR_R, R_XOR_R, R_CMPC_R, R_ADDC_R, R_CMP_R, R_SUB_R, R_SUBC_R,
    R_SLL_R, R_SLLC_R, R_SRL_R, R_SRLC_R, R_SRA_R,
    // class 102: 0x8nmF, m odd; class 103: m even
    R_DAA, R_DAS, R_NEG, R_ADJ7, R_ADJ9, R_ADJB, R_ADJD, R_ADJF, R_SEXT,
    // class 104, group 9: byte, word, four and eight bytes
    R_LB_A, R_SB_A, R_LB_EA, R_SB_EA, R_LB_EAP, R_SB_EAP, R_LB_ER, R_SB_ER,
    R_LW_A, R_SW_A, R_LW_EA, R_SW_EA, R_LW_EAP, R_SW_EAP, R_LW_ER, R_SW_ER,
    R_LX_EA, R_SX_EA, R_LX_EAP, R_SX_EAP, R_LQ_EA, R_SQ_EA, R_LQ_EAP, R_SQ_EAP,
    R_UNDEF_9X,
    R_LB_D16, R_SB_D16,
    // class 109: 0x9nmA-0x9nmE; class 130: 0x9nmF
    R_SLL_I, R_SLLC_I, R_SRL_I, R_SRLC_I, R_SRA_I,
    R_DSR_R,
    // class 110: 0xAnm0-0xAnm2
    R_SB_R, R_TB_R, R_RB_R, R_SB_M, R_TB_M, R_RB_M,
    // class 111: 0xAnm3-0xAnm7
    R_MOV_R_PSW, R_MOV_R_EPSW, R_MOV_ER_ELR, R_RSV_A6, R_MOV_R_ECSR,
    // class 104: 0xAnm8, 0xAnm9
    R_LW_D16, R_SW_D16,
    // class 113: 0xAnmA
    R_MOV_ER_SP, R_MOV_SP_ER,
    // class 114: 0xAnmB-0xAnmF
    R_MOV_PSW_R, R_MOV_EPSW_R, R_MOV_ELR_ER, R_RSV_AE, R_MOV_ECSR_R,
    // class 104: 0xBnii (word), 0xDnii (byte)
    R_LW_BP, R_LW_FP, R_SW_BP, R_SW_FP,
    // class 116: 0xCcdd
    R_BNC, R_BC, R_BHI, R_BLS, R_BGE, R_BLT, R_BGT, R_BLE,
    R_BNE, R_BEQ, R_BNV, R_BOV, R_BPL, R_BMI, R_BAL, R_BRN,
    R_LB_BP, R_LB_FP, R_SB_BP, R_SB_FP,
    // group E
    R_MOV_ER_I7, R_ADD_ER_I7, R_ADD_SP_I, R_DSR_I, R_SWI, R_UNDEF_E7, R_MOV_PSW_I,
    R_SC, R_DI, R_EI, R_RC, R_FLAG, R_SC2, R_DI2, R_EI2, R_RC2, R_FLAG2,
    R_UNDEF_EF,
    // group F
    R_JMP_FAR, R_CALL_FAR, R_JMP_ER, R_CALL_ER, R_MUL, R_MOV_ERR, R_ADD_ERR, R_CMP_ERR,
    R_UNDEF_F8, R_DIV, R_LEA_ER, R_LEA_D16, R_LEA_A, R_NOP, R_NOP2,
    R_POP_R, R_POP_ER, R_POP_XR, R_POP_QR, R_PUSH_R, R_PUSH_ER, R_PUSH_XR, R_PUSH_QR,
    R_POPL, R_RSV_F9E, R_RSV_FAE, R_RSV_FBE, R_PUSHL, R_RSV_FDE, R_RSV_FEE, R_RSV_FFE,
    R_RTI, R_RT, R_INC_EA, R_DEC_EA, R_RSV_FE8F, R_DSR, R_CPLC, R_UD, R_UD_FE, R_BRK,
    R_UNDEF_FX,
    kRowCount
};

struct InstRow {
    RowId id;
    uint16_t mask;
    uint16_t value;
    int16_t cls;
    uint8_t length;
    int8_t op;
    int8_t mode;
    int8_t size;
    uint8_t error;
    uint8_t flags;
    const char* syntax;
    FieldSpec f[3];

    constexpr bool Matches(uint16_t code) const { return (code & mask) == value; }
};

namespace rows {

// Operand fields.
inline constexpr FieldSpec fN{Fk::RegN, 0, 8, 4};        // RegN = n
inline constexpr FieldSpec fNm{Fk::RegN, 0, 4, 4};       // RegN = m
inline constexpr FieldSpec fM{Fk::RegM, 0, 4, 4};        // RegM = m
inline constexpr FieldSpec fMn{Fk::RegM, 0, 8, 4};       // RegM = n
inline constexpr FieldSpec fOpK{Fk::Op, 0, 0, 4};        // op = k
inline constexpr FieldSpec fOpM{Fk::Op, 0, 4, 4};        // op = m
inline constexpr FieldSpec fImm8{Fk::Imm8, 0, 0, 8};
inline constexpr FieldSpec fImm7{Fk::Imm7, 0, 0, 7, true};
inline constexpr FieldSpec fSp{Fk::SpImm, 0, 0, 8, true};
inline constexpr FieldSpec fPsw{Fk::PswImm, 0, 0, 8};
inline constexpr FieldSpec fSwi{Fk::SwiNo, 0, 0, 6};
inline constexpr FieldSpec fCnt{Fk::Count, 0, 4, 4};
inline constexpr FieldSpec fBit{Fk::Bit, 0, 4, 4};
inline constexpr FieldSpec fCsr{Fk::Csr, 0, 8, 4};
inline constexpr FieldSpec fList{Fk::List, 0, 8, 4};
inline constexpr FieldSpec fD6{Fk::Disp6, 0, 0, 6, true};
inline constexpr FieldSpec fD8{Fk::Disp8, 0, 0, 8, true};
inline constexpr FieldSpec fAddr{Fk::Addr, 1, 0, 16};
inline constexpr FieldSpec fD16{Fk::Disp16, 1, 0, 16};
inline constexpr FieldSpec fBAddr{Fk::BitAddr, 1, 0, 16};
inline constexpr FieldSpec fTgt{Fk::Target, 1, 0, 16};

// A row of a class other than 104.
constexpr InstRow Row(RowId id, uint16_t mask, uint16_t value, int cls, int len, int op, const char* syn,
                      FieldSpec a = {}, FieldSpec b = {}, FieldSpec c = {})
{
    return InstRow{id, mask, value, int16_t(cls), uint8_t(len), int8_t(op), -1, -1, 0, 0, syn, {a, b, c}};
}
// A load or store (class 104) with its addressing mode and size code.
constexpr InstRow Mem(RowId id, uint16_t mask, uint16_t value, int len, int op, int mode, int size,
                      const char* syn, FieldSpec a = {}, FieldSpec b = {}, FieldSpec c = {})
{
    return InstRow{id, mask, value, 104, uint8_t(len), int8_t(op), int8_t(mode), int8_t(size), 0, 0, syn, {a, b, c}};
}
// An undefined word (class -1), with the decoder's error code.
constexpr InstRow Undef(RowId id, uint16_t mask, uint16_t value, int error = 0)
{
    return InstRow{id, mask, value, -1, 1, -1, -1, -1, uint8_t(error), 0, nullptr, {}};
}
constexpr InstRow Alias(InstRow r)
{
    r.flags |= kRowAlias;
    return r;
}

} // namespace rows

// The table. Within each group (bits 15-12) the more specific rows come first.
inline constexpr InstRow kInstRows[] = {
    // ---- groups 0-7: ALU with an 8-bit immediate (class 100, op = group)
    rows::Row(R_MOV_I, 0xF000, 0x0000, 100, 1, 0, "MOV R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_ADD_I, 0xF000, 0x1000, 100, 1, 1, "ADD R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_AND_I, 0xF000, 0x2000, 100, 1, 2, "AND R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_OR_I, 0xF000, 0x3000, 100, 1, 3, "OR R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_XOR_I, 0xF000, 0x4000, 100, 1, 4, "XOR R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_CMPC_I, 0xF000, 0x5000, 100, 1, 5, "CMPC R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_ADDC_I, 0xF000, 0x6000, 100, 1, 6, "ADDC R{n}, #{i8}", rows::fN, rows::fImm8),
    rows::Row(R_CMP_I, 0xF000, 0x7000, 100, 1, 7, "CMP R{n}, #{i8}", rows::fN, rows::fImm8),

    // ---- group 8: ALU register with register, shifts by register (class 101)
    rows::Row(R_MOV_R, 0xF00F, 0x8000, 101, 1, 0, "MOV R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_ADD_R, 0xF00F, 0x8001, 101, 1, 1, "ADD R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_AND_R, 0xF00F, 0x8002, 101, 1, 2, "AND R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_OR_R, 0xF00F, 0x8003, 101, 1, 3, "OR R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_XOR_R, 0xF00F, 0x8004, 101, 1, 4, "XOR R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_CMPC_R, 0xF00F, 0x8005, 101, 1, 5, "CMPC R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_ADDC_R, 0xF00F, 0x8006, 101, 1, 6, "ADDC R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_CMP_R, 0xF00F, 0x8007, 101, 1, 7, "CMP R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SUB_R, 0xF00F, 0x8008, 101, 1, 8, "SUB R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SUBC_R, 0xF00F, 0x8009, 101, 1, 9, "SUBC R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SLL_R, 0xF00F, 0x800A, 101, 1, 0xA, "SLL R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SLLC_R, 0xF00F, 0x800B, 101, 1, 0xB, "SLLC R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SRL_R, 0xF00F, 0x800C, 101, 1, 0xC, "SRL R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SRLC_R, 0xF00F, 0x800D, 101, 1, 0xD, "SRLC R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_SRA_R, 0xF00F, 0x800E, 101, 1, 0xE, "SRA R{n}, R{m}", rows::fN, rows::fM),
    // register adjust (class 102, op = m, m odd); sign extension (class 103, m even, n unused)
    rows::Row(R_DAA, 0xF0FF, 0x801F, 102, 1, 1, "DAA R{n}", rows::fN),
    rows::Row(R_DAS, 0xF0FF, 0x803F, 102, 1, 3, "DAS R{n}", rows::fN),
    rows::Row(R_NEG, 0xF0FF, 0x805F, 102, 1, 5, "NEG R{n}", rows::fN),
    rows::Row(R_ADJ7, 0xF0FF, 0x807F, 102, 1, 7, "RSV.8x7F R{n}", rows::fN),
    rows::Row(R_ADJ9, 0xF0FF, 0x809F, 102, 1, 9, "RSV.8x9F R{n}", rows::fN),
    rows::Row(R_ADJB, 0xF0FF, 0x80BF, 102, 1, 0xB, "RSV.8xBF R{n}", rows::fN),
    rows::Row(R_ADJD, 0xF0FF, 0x80DF, 102, 1, 0xD, "RSV.8xDF R{n}", rows::fN),
    rows::Row(R_ADJF, 0xF0FF, 0x80FF, 102, 1, 0xF, "RSV.8xFF R{n}", rows::fN),
    rows::Row(R_SEXT, 0xF01F, 0x800F, 103, 1, -1, "SEXT R{n}", rows::fNm),

    // ---- group 9: loads and stores (class 104, op = k & 1)
    rows::Mem(R_LB_A, 0xF0FF, 0x9010, 2, 0, 6, 0, "LD R{n}, [{addr}]", rows::fN, rows::fM, rows::fAddr),
    rows::Mem(R_SB_A, 0xF0FF, 0x9011, 2, 1, 6, 0, "ST R{n}, [{addr}]", rows::fN, rows::fM, rows::fAddr),
    rows::Mem(R_LB_EA, 0xF0FF, 0x9030, 1, 0, 0, 0, "LD R{n}, [EA]", rows::fN, rows::fM),
    rows::Mem(R_SB_EA, 0xF0FF, 0x9031, 1, 1, 0, 0, "ST R{n}, [EA]", rows::fN, rows::fM),
    rows::Mem(R_LB_EAP, 0xF0FF, 0x9050, 1, 0, 1, 0, "LD R{n}, [EA+]", rows::fN, rows::fM),
    rows::Mem(R_SB_EAP, 0xF0FF, 0x9051, 1, 1, 1, 0, "ST R{n}, [EA+]", rows::fN, rows::fM),
    rows::Mem(R_LB_ER, 0xF00F, 0x9000, 1, 0, 2, 0, "LD R{n}, [ER{m}]", rows::fN, rows::fM),
    rows::Mem(R_SB_ER, 0xF00F, 0x9001, 1, 1, 2, 0, "ST R{n}, [ER{m}]", rows::fN, rows::fM),
    rows::Mem(R_LW_A, 0xF0FF, 0x9012, 2, 0, 6, 1, "LD ER{n}, [{addr}]", rows::fN, rows::fM, rows::fAddr),
    rows::Mem(R_SW_A, 0xF0FF, 0x9013, 2, 1, 6, 1, "ST ER{n}, [{addr}]", rows::fN, rows::fM, rows::fAddr),
    rows::Mem(R_LW_EA, 0xF0FF, 0x9032, 1, 0, 0, 1, "LD ER{n}, [EA]", rows::fN, rows::fM),
    rows::Mem(R_SW_EA, 0xF0FF, 0x9033, 1, 1, 0, 1, "ST ER{n}, [EA]", rows::fN, rows::fM),
    rows::Mem(R_LW_EAP, 0xF0FF, 0x9052, 1, 0, 1, 1, "LD ER{n}, [EA+]", rows::fN, rows::fM),
    rows::Mem(R_SW_EAP, 0xF0FF, 0x9053, 1, 1, 1, 1, "ST ER{n}, [EA+]", rows::fN, rows::fM),
    rows::Mem(R_LW_ER, 0xF00F, 0x9002, 1, 0, 2, 1, "LD ER{n}, [ER{m}]", rows::fN, rows::fM),
    rows::Mem(R_SW_ER, 0xF00F, 0x9003, 1, 1, 2, 1, "ST ER{n}, [ER{m}]", rows::fN, rows::fM),
    rows::Mem(R_LX_EA, 0xF0FF, 0x9034, 1, 0, 0, 2, "LD XR{n}, [EA]", rows::fN),
    rows::Mem(R_SX_EA, 0xF0FF, 0x9035, 1, 1, 0, 2, "ST XR{n}, [EA]", rows::fN),
    rows::Mem(R_LX_EAP, 0xF0FF, 0x9054, 1, 0, 1, 2, "LD XR{n}, [EA+]", rows::fN),
    rows::Mem(R_SX_EAP, 0xF0FF, 0x9055, 1, 1, 1, 2, "ST XR{n}, [EA+]", rows::fN),
    rows::Mem(R_LQ_EA, 0xF0FF, 0x9036, 1, 0, 0, 3, "LD QR{n}, [EA]", rows::fN),
    rows::Mem(R_SQ_EA, 0xF0FF, 0x9037, 1, 1, 0, 3, "ST QR{n}, [EA]", rows::fN),
    rows::Mem(R_LQ_EAP, 0xF0FF, 0x9056, 1, 0, 1, 3, "LD QR{n}, [EA+]", rows::fN),
    rows::Mem(R_SQ_EAP, 0xF0FF, 0x9057, 1, 1, 1, 3, "ST QR{n}, [EA+]", rows::fN),
    // four- and eight-byte forms with m other than 3 and 5: undefined
    rows::Undef(R_UNDEF_9X, 0xF00C, 0x9004),
    rows::Mem(R_LB_D16, 0xF00F, 0x9008, 2, 0, 3, 0, "LD R{n}, [ER{m}+{d16}]", rows::fN, rows::fM, rows::fD16),
    rows::Mem(R_SB_D16, 0xF00F, 0x9009, 2, 1, 3, 0, "ST R{n}, [ER{m}+{d16}]", rows::fN, rows::fM, rows::fD16),
    // shifts by an immediate count (class 109, op = k)
    rows::Row(R_SLL_I, 0xF00F, 0x900A, 109, 1, 0xA, "SLL R{n}, #{cnt}", rows::fN, rows::fCnt),
    rows::Row(R_SLLC_I, 0xF00F, 0x900B, 109, 1, 0xB, "SLLC R{n}, #{cnt}", rows::fN, rows::fCnt),
    rows::Row(R_SRL_I, 0xF00F, 0x900C, 109, 1, 0xC, "SRL R{n}, #{cnt}", rows::fN, rows::fCnt),
    rows::Row(R_SRLC_I, 0xF00F, 0x900D, 109, 1, 0xD, "SRLC R{n}, #{cnt}", rows::fN, rows::fCnt),
    rows::Row(R_SRA_I, 0xF00F, 0x900E, 109, 1, 0xE, "SRA R{n}, #{cnt}", rows::fN, rows::fCnt),
    // DSR prefix from a register (class 130, n unused)
    rows::Row(R_DSR_R, 0xF00F, 0x900F, 130, 1, -1, "DSR R{n}", rows::fNm),

    // ---- group A
    // bit operations (class 110, op = k): register bit (m < 8), memory bit (m >= 8, n unused)
    rows::Row(R_SB_R, 0xF08F, 0xA000, 110, 1, 0, "SB R{n}.{bit}", rows::fN, rows::fBit),
    rows::Row(R_TB_R, 0xF08F, 0xA001, 110, 1, 1, "TB R{n}.{bit}", rows::fN, rows::fBit),
    rows::Row(R_RB_R, 0xF08F, 0xA002, 110, 1, 2, "RB R{n}.{bit}", rows::fN, rows::fBit),
    rows::Row(R_SB_M, 0xF08F, 0xA080, 110, 2, 0, "SB [{baddr}].{bit}", rows::fBit, rows::fBAddr),
    rows::Row(R_TB_M, 0xF08F, 0xA081, 110, 2, 1, "TB [{baddr}].{bit}", rows::fBit, rows::fBAddr),
    rows::Row(R_RB_M, 0xF08F, 0xA082, 110, 2, 2, "RB [{baddr}].{bit}", rows::fBit, rows::fBAddr),
    // read control registers (class 111, op = k)
    rows::Row(R_MOV_R_PSW, 0xF00F, 0xA003, 111, 1, 3, "MOV R{n}, PSW", rows::fN, rows::fM),
    rows::Row(R_MOV_R_EPSW, 0xF00F, 0xA004, 111, 1, 4, "MOV R{n}, EPSW", rows::fN, rows::fM),
    rows::Row(R_MOV_ER_ELR, 0xF00F, 0xA005, 111, 1, 5, "MOV ER{n}, ELR", rows::fN, rows::fM),
    rows::Row(R_RSV_A6, 0xF00F, 0xA006, 111, 1, 6, "RSV.Axx6 R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_MOV_R_ECSR, 0xF00F, 0xA007, 111, 1, 7, "MOV R{n}, ECSR", rows::fN, rows::fM),
    // word loads and stores with a 16-bit displacement (class 104)
    rows::Mem(R_LW_D16, 0xF00F, 0xA008, 2, 0, 3, 1, "LD ER{n}, [ER{m}+{d16}]", rows::fN, rows::fM, rows::fD16),
    rows::Mem(R_SW_D16, 0xF00F, 0xA009, 2, 1, 3, 1, "ST ER{n}, [ER{m}+{d16}]", rows::fN, rows::fM, rows::fD16),
    // stack-pointer transfer (class 113): m odd reads SP, m even writes it
    rows::Row(R_MOV_ER_SP, 0xF01F, 0xA01A, 113, 1, -1, "MOV ER{n}, SP", rows::fN, rows::fM),
    rows::Row(R_MOV_SP_ER, 0xF01F, 0xA00A, 113, 1, -1, "MOV SP, ER{m}", rows::fN, rows::fM),
    // write control registers (class 114, op = k)
    rows::Row(R_MOV_PSW_R, 0xF00F, 0xA00B, 114, 1, 0xB, "MOV PSW, R{m}", rows::fN, rows::fM),
    rows::Row(R_MOV_EPSW_R, 0xF00F, 0xA00C, 114, 1, 0xC, "MOV EPSW, R{m}", rows::fN, rows::fM),
    rows::Row(R_MOV_ELR_ER, 0xF00F, 0xA00D, 114, 1, 0xD, "MOV ELR, ER{m}", rows::fMn),
    rows::Row(R_RSV_AE, 0xF00F, 0xA00E, 114, 1, 0xE, "RSV.AxxE R{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_MOV_ECSR_R, 0xF00F, 0xA00F, 114, 1, 0xF, "MOV ECSR, R{m}", rows::fN, rows::fM),

    // ---- group B: word loads and stores at ER12 / ER14 plus a 6-bit displacement
    rows::Mem(R_LW_BP, 0xF0C0, 0xB000, 1, 0, 4, 1, "LD ER{n}, [BP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_LW_FP, 0xF0C0, 0xB040, 1, 0, 5, 1, "LD ER{n}, [FP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_SW_BP, 0xF0C0, 0xB080, 1, 1, 4, 1, "ST ER{n}, [BP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_SW_FP, 0xF0C0, 0xB0C0, 1, 1, 5, 1, "ST ER{n}, [FP{d6}]", rows::fN, rows::fD6),

    // ---- group C: conditional branches (class 116, op = condition)
    rows::Row(R_BNC, 0xFF00, 0xC000, 116, 1, 0, "BNC {rel}", rows::fD8),
    rows::Row(R_BC, 0xFF00, 0xC100, 116, 1, 1, "BC {rel}", rows::fD8),
    rows::Row(R_BHI, 0xFF00, 0xC200, 116, 1, 2, "BHI {rel}", rows::fD8),
    rows::Row(R_BLS, 0xFF00, 0xC300, 116, 1, 3, "BLS {rel}", rows::fD8),
    rows::Row(R_BGE, 0xFF00, 0xC400, 116, 1, 4, "BGE {rel}", rows::fD8),
    rows::Row(R_BLT, 0xFF00, 0xC500, 116, 1, 5, "BLT {rel}", rows::fD8),
    rows::Row(R_BGT, 0xFF00, 0xC600, 116, 1, 6, "BGT {rel}", rows::fD8),
    rows::Row(R_BLE, 0xFF00, 0xC700, 116, 1, 7, "BLE {rel}", rows::fD8),
    rows::Row(R_BNE, 0xFF00, 0xC800, 116, 1, 8, "BNE {rel}", rows::fD8),
    rows::Row(R_BEQ, 0xFF00, 0xC900, 116, 1, 9, "BEQ {rel}", rows::fD8),
    rows::Row(R_BNV, 0xFF00, 0xCA00, 116, 1, 10, "BNV {rel}", rows::fD8),
    rows::Row(R_BOV, 0xFF00, 0xCB00, 116, 1, 11, "BOV {rel}", rows::fD8),
    rows::Row(R_BPL, 0xFF00, 0xCC00, 116, 1, 12, "BPL {rel}", rows::fD8),
    rows::Row(R_BMI, 0xFF00, 0xCD00, 116, 1, 13, "BMI {rel}", rows::fD8),
    rows::Row(R_BAL, 0xFF00, 0xCE00, 116, 1, 14, "BAL {rel}", rows::fD8),
    rows::Row(R_BRN, 0xFF00, 0xCF00, 116, 1, 15, "BRN {rel}", rows::fD8),

    // ---- group D: byte loads and stores at ER12 / ER14 plus a 6-bit displacement
    rows::Mem(R_LB_BP, 0xF0C0, 0xD000, 1, 0, 4, 0, "LD R{n}, [BP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_LB_FP, 0xF0C0, 0xD040, 1, 0, 5, 0, "LD R{n}, [FP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_SB_BP, 0xF0C0, 0xD080, 1, 1, 4, 0, "ST R{n}, [BP{d6}]", rows::fN, rows::fD6),
    rows::Mem(R_SB_FP, 0xF0C0, 0xD0C0, 1, 1, 5, 0, "ST R{n}, [FP{d6}]", rows::fN, rows::fD6),

    // ---- group E
    // register pair with a 7-bit immediate (class 118, n even, op = bit 7)
    rows::Row(R_MOV_ER_I7, 0xF180, 0xE000, 118, 1, 0, "MOV ER{n}, #{i7}", rows::fN, rows::fImm7),
    rows::Row(R_ADD_ER_I7, 0xF180, 0xE080, 118, 1, 1, "ADD ER{n}, #{i7}", rows::fN, rows::fImm7),
    rows::Row(R_ADD_SP_I, 0xFF00, 0xE100, 119, 1, -1, "ADD SP, #{sp}", rows::fSp),
    rows::Row(R_DSR_I, 0xFF00, 0xE300, 131, 1, -1, "DSR #{i8}", rows::fImm8),
    rows::Row(R_SWI, 0xFF00, 0xE500, 122, 1, -1, "SWI #{swi}", rows::fSwi),
    rows::Undef(R_UNDEF_E7, 0xFF00, 0xE700, 2),
    rows::Row(R_MOV_PSW_I, 0xFF00, 0xE900, 120, 1, -1, "MOV PSW, #{psw}", rows::fPsw),
    // flag operations (class 121, op = k; bits 7-4 unused)
    rows::Row(R_SC, 0xFF0F, 0xEB00, 121, 1, 0, "SC"),
    rows::Row(R_DI, 0xFF0F, 0xEB07, 121, 1, 7, "DI"),
    rows::Row(R_EI, 0xFF0F, 0xEB08, 121, 1, 8, "EI"),
    rows::Row(R_RC, 0xFF0F, 0xEB0F, 121, 1, 0xF, "RC"),
    rows::Row(R_FLAG, 0xFF00, 0xEB00, 121, 1, -1, "RSV.EBxk #{op}", rows::fOpK),
    rows::Alias(rows::Row(R_SC2, 0xFF0F, 0xED00, 121, 1, 0, "SC")),
    rows::Alias(rows::Row(R_DI2, 0xFF0F, 0xED07, 121, 1, 7, "DI")),
    rows::Alias(rows::Row(R_EI2, 0xFF0F, 0xED08, 121, 1, 8, "EI")),
    rows::Alias(rows::Row(R_RC2, 0xFF0F, 0xED0F, 121, 1, 0xF, "RC")),
    rows::Alias(rows::Row(R_FLAG2, 0xFF00, 0xED00, 121, 1, -1, "RSV.EBxk #{op}", rows::fOpK)),
    rows::Undef(R_UNDEF_EF, 0xFF00, 0xEF00, 2),

    // ---- group F
    // jumps and calls (class 123, op = k)
    rows::Row(R_JMP_FAR, 0xF00F, 0xF000, 123, 2, 0, "JMP {seg}:{tgt}", rows::fCsr, rows::fTgt),
    rows::Row(R_CALL_FAR, 0xF00F, 0xF001, 123, 2, 1, "CALL {seg}:{tgt}", rows::fCsr, rows::fTgt),
    rows::Row(R_JMP_ER, 0xF00F, 0xF002, 123, 1, 2, "JMP ER{n}", rows::fNm),
    rows::Row(R_CALL_ER, 0xF00F, 0xF003, 123, 1, 3, "CALL ER{n}", rows::fNm),
    rows::Row(R_MUL, 0xF00F, 0xF004, 124, 1, 4, "MUL ER{n}, R{m}", rows::fN, rows::fM),
    rows::Row(R_MOV_ERR, 0xF00F, 0xF005, 125, 1, 5, "MOV ER{n}, ER{m}", rows::fN, rows::fM),
    rows::Row(R_ADD_ERR, 0xF00F, 0xF006, 125, 1, 6, "ADD ER{n}, ER{m}", rows::fN, rows::fM),
    rows::Row(R_CMP_ERR, 0xF00F, 0xF007, 125, 1, 7, "CMP ER{n}, ER{m}", rows::fN, rows::fM),
    rows::Undef(R_UNDEF_F8, 0xF00F, 0xF008),
    rows::Row(R_DIV, 0xF00F, 0xF009, 124, 1, 9, "DIV ER{n}, R{m}", rows::fN, rows::fM),
    // EA loads (class 126, op = k; n unused)
    rows::Row(R_LEA_ER, 0xF00F, 0xF00A, 126, 1, 0xA, "LEA [ER{m}]", rows::fM),
    rows::Row(R_LEA_D16, 0xF00F, 0xF00B, 126, 2, 0xB, "LEA [ER{m}+{d16}]", rows::fM, rows::fD16),
    rows::Row(R_LEA_A, 0xF00F, 0xF00C, 126, 2, 0xC, "LEA [{addr}]", rows::fM, rows::fAddr),
    // no operation (class 127, op = m; RegN = n for m < 8, else RegM = n)
    rows::Row(R_NOP, 0xF08F, 0xF00D, 127, 1, -1, "NOP", rows::fOpM, rows::fN),
    rows::Alias(rows::Row(R_NOP2, 0xF08F, 0xF08D, 127, 1, -1, "NOP", rows::fOpM, rows::fMn)),
    // stack operations (class 128, op = m; RegN = n for m < 8, else List = n)
    rows::Row(R_POP_R, 0xF0FF, 0xF00E, 128, 1, 0, "POP R{n}", rows::fN),
    rows::Row(R_POP_ER, 0xF0FF, 0xF01E, 128, 1, 1, "POP ER{n}", rows::fN),
    rows::Row(R_POP_XR, 0xF0FF, 0xF02E, 128, 1, 2, "POP XR{n}", rows::fN),
    rows::Row(R_POP_QR, 0xF0FF, 0xF03E, 128, 1, 3, "POP QR{n}", rows::fN),
    rows::Row(R_PUSH_R, 0xF0FF, 0xF04E, 128, 1, 4, "PUSH R{n}", rows::fN),
    rows::Row(R_PUSH_ER, 0xF0FF, 0xF05E, 128, 1, 5, "PUSH ER{n}", rows::fN),
    rows::Row(R_PUSH_XR, 0xF0FF, 0xF06E, 128, 1, 6, "PUSH XR{n}", rows::fN),
    rows::Row(R_PUSH_QR, 0xF0FF, 0xF07E, 128, 1, 7, "PUSH QR{n}", rows::fN),
    rows::Row(R_POPL, 0xF0FF, 0xF08E, 128, 1, 8, "POPL #{list}", rows::fList),
    rows::Row(R_RSV_F9E, 0xF0FF, 0xF09E, 128, 1, 9, "RSV.Fx9E #{list}", rows::fList),
    rows::Row(R_RSV_FAE, 0xF0FF, 0xF0AE, 128, 1, 0xA, "RSV.FxAE #{list}", rows::fList),
    rows::Row(R_RSV_FBE, 0xF0FF, 0xF0BE, 128, 1, 0xB, "RSV.FxBE #{list}", rows::fList),
    rows::Row(R_PUSHL, 0xF0FF, 0xF0CE, 128, 1, 0xC, "PUSHL #{list}", rows::fList),
    rows::Row(R_RSV_FDE, 0xF0FF, 0xF0DE, 128, 1, 0xD, "RSV.FxDE #{list}", rows::fList),
    rows::Row(R_RSV_FEE, 0xF0FF, 0xF0EE, 128, 1, 0xE, "RSV.FxEE #{list}", rows::fList),
    rows::Row(R_RSV_FFE, 0xF0FF, 0xF0FE, 128, 1, 0xF, "RSV.FxFE #{list}", rows::fList),
    // returns and other 0xFEmF forms (class 129, op = m), DSR prefix (132), undefined (133), break (134)
    rows::Row(R_RTI, 0xFFFF, 0xFE0F, 129, 1, 0, "RTI"),
    rows::Row(R_RT, 0xFFFF, 0xFE1F, 129, 1, 1, "RT"),
    rows::Row(R_INC_EA, 0xFFFF, 0xFE2F, 129, 1, 2, "INC [EA]"),
    rows::Row(R_DEC_EA, 0xFFFF, 0xFE3F, 129, 1, 3, "DEC [EA]"),
    rows::Row(R_RSV_FE8F, 0xFFFF, 0xFE8F, 129, 1, 8, "RSV.FE8F"),
    rows::Row(R_DSR, 0xFFFF, 0xFE9F, 132, 1, -1, "DSR"),
    rows::Row(R_CPLC, 0xFFFF, 0xFECF, 129, 1, 0xC, "CPLC"),
    rows::Row(R_UD, 0xFFFF, 0xFEFF, 133, 1, -1, "UD"),
    rows::Row(R_UD_FE, 0xFF0F, 0xFE0F, 129, 1, -1, "UD.FEmF #{op}", rows::fOpM),
    rows::Row(R_BRK, 0xFFFF, 0xFFFF, 134, 1, -1, "BRK"),
    rows::Undef(R_UNDEF_FX, 0xF00F, 0xF00F),
};

inline constexpr size_t kInstRowCount = sizeof(kInstRows) / sizeof(kInstRows[0]);

// The row of a word, by the table's own rule (first match in table order).
// For single look-ups; the core uses the 65,536-entry lookup built from this.
constexpr RowId FindRow(uint16_t code)
{
    for (size_t i = 0; i < kInstRowCount; ++i)
        if (kInstRows[i].Matches(code)) return kInstRows[i].id;
    return kRowCount; // never: every group ends with a catch-all row
}

// The field of a kind in a row, or nullptr.
constexpr const FieldSpec* FindField(const InstRow& row, Fk kind)
{
    for (const FieldSpec& f : row.f)
        if (f.kind == kind) return &f;
    return nullptr;
}

namespace detail {
constexpr bool RowsInIdOrder()
{
    if (kInstRowCount != size_t(kRowCount)) return false;
    for (size_t i = 0; i < kInstRowCount; ++i)
        if (size_t(kInstRows[i].id) != i) return false;
    return true;
}
constexpr bool RowsWellFormed()
{
    for (const InstRow& r : kInstRows) {
        if ((r.value & ~r.mask) != 0) return false;       // value outside the mask
        if ((r.mask & 0xF000) != 0xF000) return false;    // every row names its group
        if (r.length != 1 && r.length != 2) return false;
        bool needsSecond = false;
        for (const FieldSpec& f : r.f) {
            if (f.kind == Fk::None) continue;
            if (f.word == 1) needsSecond = true;
            if (f.word == 0 && f.shift + f.width > 16) return false;
        }
        if (needsSecond != (r.length == 2)) return false;
    }
    return true;
}
constexpr bool SameText(const char* a, const char* b, size_t len)
{
    for (size_t i = 0; i < len; ++i)
        if (a[i] != b[i]) return false;
    return b[len] == 0;
}
// Every {name} in a syntax string names one field of its row, at most once.
constexpr bool SyntaxNamesFields()
{
    for (const InstRow& r : kInstRows) {
        if (!r.syntax) continue;
        unsigned used = 0;
        for (const char* p = r.syntax; *p; ++p) {
            if (*p != '{') continue;
            const char* name = p + 1;
            size_t len = 0;
            while (name[len] && name[len] != '}') ++len;
            if (!name[len]) return false;
            bool found = false;
            for (unsigned i = 0; i < 3; ++i) {
                if (r.f[i].kind != Fk::None && SameText(name, FieldName(r.f[i].kind), len)) {
                    if (used & (1u << i)) return false;
                    used |= 1u << i;
                    found = true;
                }
            }
            if (!found) return false;
            p = name + len;
        }
    }
    return true;
}
constexpr bool RowsInGroupOrder()
{
    for (size_t i = 1; i < kInstRowCount; ++i)
        if ((kInstRows[i].value >> 12) < (kInstRows[i - 1].value >> 12)) return false;
    return true;
}
} // namespace detail

static_assert(detail::RowsInIdOrder(), "kInstRows must list the rows in RowId order");
static_assert(detail::RowsWellFormed(), "an instruction row is malformed");
static_assert(detail::RowsInGroupOrder(), "rows must be sorted by group");
static_assert(detail::SyntaxNamesFields(), "a syntax placeholder names no field of its row");
static_assert(kRowCount <= 255, "row ids must fit a byte");

// The 65,536-entry lookup from instruction word to row id, computed at
// compile time (core/InstTable.cpp). RowOf reads it inside the core engine
// library; code outside the library calls LookupRow (exported) or FindRow.
struct RowLookup {
    uint8_t rowOf[65536];
};
extern const RowLookup g_rowLookup;

inline RowId RowOf(uint16_t code) { return RowId(g_rowLookup.rowOf[code]); }
CORVEXENGINE_API RowId LookupRow(uint16_t code);

} // namespace t6
