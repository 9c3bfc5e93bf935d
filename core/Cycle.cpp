// The instruction cycle (m_Execute) and the batch loop (m_ExecuteBatch).
//
// The instruction word selects its table row through the compile-time
// lookup, and Run dispatches on the row to its handler (the group headers
// below), inlined, so that every handler knows its operation, length and
// addressing mode at compile time and cuts its operand fields from the word
// inline. A handler tells how the instruction ends (Out): the cycle runs the
// end-of-instruction steps, the DSR prefix countdown and the PC update only
// when something they look at may have changed.
//
// m_Execute jumps from the row to a step of that row alone (kRowSteps), in
// which the same dispatch folds to the one handler.
//
// The batch loop keeps PC, the fetch window of the code segment and the
// plain data view in locals across instructions. Its quiet run (nothing due,
// the window starting at 0) is a threaded interpreter: every row has a label
// of its own (and a second one for an instruction under a DSR prefix) that
// runs the row's handler, ends the cycle the way the handler's end asks and
// jumps straight to the label of the next instruction word. It stores PC only
// before rows that may read it, counts the stop-flag bursts itself and leaves
// only for an instruction that asks for a check, a fetch outside the window
// or the end of the batch.
#include <algorithm>
#include <atomic>
#include <utility>

#include "ExecArith.h"
#include "ExecData.h"
#include "ExecFlow.h"
#include "ExecStack.h"

using namespace t6exec;

namespace {

// The handler of each row, run. Every row has its case (a missing one does
// not compile); the lookup gives no other value.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch-enum"
T6_INLINE Out Run(t6::RowId row, Machine& m, uint32_t w)
{
    using namespace t6;
    switch (row) {
    case R_MOV_I: return AluImm<0>(m, w);
    case R_ADD_I: return AluImm<1>(m, w);
    case R_AND_I: return AluImm<2>(m, w);
    case R_OR_I: return AluImm<3>(m, w);
    case R_XOR_I: return AluImm<4>(m, w);
    case R_CMPC_I: return AluImm<5>(m, w);
    case R_ADDC_I: return AluImm<6>(m, w);
    case R_CMP_I: return AluImm<7>(m, w);
    case R_MOV_R: return AluReg<0>(m, w);
    case R_ADD_R: return AluReg<1>(m, w);
    case R_AND_R: return AluReg<2>(m, w);
    case R_OR_R: return AluReg<3>(m, w);
    case R_XOR_R: return AluReg<4>(m, w);
    case R_CMPC_R: return AluReg<5>(m, w);
    case R_ADDC_R: return AluReg<6>(m, w);
    case R_CMP_R: return AluReg<7>(m, w);
    case R_SUB_R: return AluReg<8>(m, w);
    case R_SUBC_R: return AluReg<9>(m, w);
    case R_SLL_R: return ShiftReg<0xA>(m, w);
    case R_SLLC_R: return ShiftReg<0xB>(m, w);
    case R_SRL_R: return ShiftReg<0xC>(m, w);
    case R_SRLC_R: return ShiftReg<0xD>(m, w);
    case R_SRA_R: return ShiftReg<0xE>(m, w);
    case R_DAA: return DecAdjAdd(m, w);
    case R_DAS: return DecAdjSub(m, w);
    case R_NEG: return Neg(m, w);
    case R_ADJ7: case R_ADJ9: case R_ADJB: case R_ADJD: case R_ADJF: return Nop(m, w);
    case R_SEXT: return SignExtend(m, w);
    case R_LB_A: return LoadStore<false, false, kDirect>(m, w);
    case R_SB_A: return LoadStore<true, false, kDirect>(m, w);
    case R_LB_EA: return LoadStore<false, false, kEa>(m, w);
    case R_SB_EA: return LoadStore<true, false, kEa>(m, w);
    case R_LB_EAP: return LoadStore<false, false, kEaInc>(m, w);
    case R_SB_EAP: return LoadStore<true, false, kEaInc>(m, w);
    case R_LB_ER: return LoadStore<false, false, kEr>(m, w);
    case R_SB_ER: return LoadStore<true, false, kEr>(m, w);
    case R_LW_A: return LoadStore<false, true, kDirect>(m, w);
    case R_SW_A: return LoadStore<true, true, kDirect>(m, w);
    case R_LW_EA: return LoadStore<false, true, kEa>(m, w);
    case R_SW_EA: return LoadStore<true, true, kEa>(m, w);
    case R_LW_EAP: return LoadStore<false, true, kEaInc>(m, w);
    case R_SW_EAP: return LoadStore<true, true, kEaInc>(m, w);
    case R_LW_ER: return LoadStore<false, true, kEr>(m, w);
    case R_SW_ER: return LoadStore<true, true, kEr>(m, w);
    case R_LX_EA: case R_SX_EA: case R_LX_EAP: case R_SX_EAP: return LongLoadStore<2>(m, w);
    case R_LQ_EA: case R_SQ_EA: case R_LQ_EAP: case R_SQ_EAP: return LongLoadStore<3>(m, w);
    case R_UNDEF_9X: return Undefined(m, w);
    case R_LB_D16: return LoadStore<false, false, kErDisp>(m, w);
    case R_SB_D16: return LoadStore<true, false, kErDisp>(m, w);
    case R_SLL_I: return ShiftImm<0xA>(m, w);
    case R_SLLC_I: return ShiftImm<0xB>(m, w);
    case R_SRL_I: return ShiftImm<0xC>(m, w);
    case R_SRLC_I: return ShiftImm<0xD>(m, w);
    case R_SRA_I: return ShiftImm<0xE>(m, w);
    case R_DSR_R: return DsrReg(m, w);
    case R_SB_R: return RegisterBit<0>(m, w);
    case R_TB_R: return RegisterBit<1>(m, w);
    case R_RB_R: return RegisterBit<2>(m, w);
    case R_SB_M: case R_TB_M: case R_RB_M: return MemoryBit(m, w);
    case R_MOV_R_PSW: case R_MOV_R_EPSW: case R_MOV_ER_ELR: case R_RSV_A6: case R_MOV_R_ECSR:
        return ControlRegister(m, w);
    case R_LW_D16: return LoadStore<false, true, kErDisp>(m, w);
    case R_SW_D16: return LoadStore<true, true, kErDisp>(m, w);
    case R_MOV_ER_SP: return PairFromSp(m, w);
    case R_MOV_SP_ER: return SpFromPair(m, w);
    case R_MOV_PSW_R: case R_MOV_EPSW_R: case R_MOV_ELR_ER: case R_RSV_AE: case R_MOV_ECSR_R:
        return ControlRegister(m, w);
    case R_LW_BP: return LoadStore<false, true, kBp>(m, w);
    case R_LW_FP: return LoadStore<false, true, kFp>(m, w);
    case R_SW_BP: return LoadStore<true, true, kBp>(m, w);
    case R_SW_FP: return LoadStore<true, true, kFp>(m, w);
    case R_BNC: return Branch<0>(m, w);
    case R_BC: return Branch<1>(m, w);
    case R_BHI: return Branch<2>(m, w);
    case R_BLS: return Branch<3>(m, w);
    case R_BGE: return Branch<4>(m, w);
    case R_BLT: return Branch<5>(m, w);
    case R_BGT: return Branch<6>(m, w);
    case R_BLE: return Branch<7>(m, w);
    case R_BNE: return Branch<8>(m, w);
    case R_BEQ: return Branch<9>(m, w);
    case R_BNV: return Branch<10>(m, w);
    case R_BOV: return Branch<11>(m, w);
    case R_BPL: return Branch<12>(m, w);
    case R_BMI: return Branch<13>(m, w);
    case R_BAL: return Branch<14>(m, w);
    case R_BRN: return Branch<15>(m, w);
    case R_LB_BP: return LoadStore<false, false, kBp>(m, w);
    case R_LB_FP: return LoadStore<false, false, kFp>(m, w);
    case R_SB_BP: return LoadStore<true, false, kBp>(m, w);
    case R_SB_FP: return LoadStore<true, false, kFp>(m, w);
    case R_MOV_ER_I7: return PairImm<0>(m, w);
    case R_ADD_ER_I7: return PairImm<1>(m, w);
    case R_ADD_SP_I: return AddSp(m, w);
    case R_DSR_I: return DsrImm(m, w);
    case R_SWI: return SoftwareInterrupt(m, w);
    case R_UNDEF_E7: return Undefined(m, w);
    case R_MOV_PSW_I: return PswImm(m, w);
    case R_SC: case R_DI: case R_EI: case R_RC: case R_FLAG:
    case R_SC2: case R_DI2: case R_EI2: case R_RC2: case R_FLAG2:
        return Flag(m, w);
    case R_UNDEF_EF: return Undefined(m, w);
    case R_JMP_FAR: return JumpFar(m, w);
    case R_CALL_FAR: return CallFar(m, w);
    case R_JMP_ER: return JumpReg(m, w);
    case R_CALL_ER: return CallReg(m, w);
    case R_MUL: return Mul(m, w);
    case R_MOV_ERR: return PairReg<5>(m, w);
    case R_ADD_ERR: return PairReg<6>(m, w);
    case R_CMP_ERR: return PairReg<7>(m, w);
    case R_UNDEF_F8: return Undefined(m, w);
    case R_DIV: return Div(m, w);
    case R_LEA_ER: return LeaReg(m, w);
    case R_LEA_D16: return LeaDisp(m, w);
    case R_LEA_A: return LeaAddr(m, w);
    case R_NOP: case R_NOP2: return Nop(m, w);
    case R_POP_ER: return PopPair(m, w);
    case R_PUSH_ER: return PushPair(m, w);
    case R_POP_R: case R_POP_XR: case R_POP_QR: case R_PUSH_R: case R_PUSH_XR: case R_PUSH_QR:
        return StackBytes(m, w);
    case R_POPL: return PopList(m, w);
    case R_PUSHL: return PushList(m, w);
    case R_RSV_F9E: case R_RSV_FAE: case R_RSV_FBE: case R_RSV_FDE: case R_RSV_FEE: case R_RSV_FFE: return Nop(m, w);
    case R_RTI: return ReturnFromLevel(m, w);
    case R_RT: return Return(m, w);
    case R_INC_EA: return IncDecAtEa<true>(m, w);
    case R_DEC_EA: return IncDecAtEa<false>(m, w);
    case R_RSV_FE8F: return Nop(m, w);
    case R_DSR: return DsrKeep(m, w);
    case R_CPLC: return ComplementCarry(m, w);
    case R_UD: case R_UD_FE: case R_UNDEF_FX: return Undefined(m, w);
    case R_BRK: return Break(m, w);
    case kRowCount:
    default: break;
    }
    __builtin_unreachable();
}
#pragma GCC diagnostic pop

// Rows whose handlers touch nothing but registers and flags, read neither PC
// nor the DSR prefix, call nothing out of line and always end with Next or
// Jump (a jump writes PC through Machine::Jumped).
constexpr bool IsSimpleRow(t6::RowId row)
{
    using namespace t6;
    switch (row) {
    case R_MOV_I: case R_ADD_I: case R_AND_I: case R_OR_I: case R_XOR_I: case R_CMPC_I: case R_ADDC_I: case R_CMP_I:
    case R_MOV_R: case R_ADD_R: case R_AND_R: case R_OR_R: case R_XOR_R: case R_CMPC_R: case R_ADDC_R: case R_CMP_R:
    case R_SUB_R: case R_SUBC_R: case R_SLL_R: case R_SLLC_R: case R_SRL_R: case R_SRLC_R: case R_SRA_R:
    case R_DAA: case R_DAS: case R_NEG: case R_ADJ7: case R_ADJ9: case R_ADJB: case R_ADJD: case R_ADJF: case R_SEXT:
    case R_SLL_I: case R_SLLC_I: case R_SRL_I: case R_SRLC_I: case R_SRA_I:
    case R_SB_R: case R_TB_R: case R_RB_R:
    case R_BNC: case R_BC: case R_BHI: case R_BLS: case R_BGE: case R_BLT: case R_BGT: case R_BLE:
    case R_BNE: case R_BEQ: case R_BNV: case R_BOV: case R_BPL: case R_BMI: case R_BAL: case R_BRN:
    case R_MOV_ER_I7: case R_ADD_ER_I7: case R_ADD_SP_I: case R_MOV_PSW_I:
    case R_SC: case R_DI: case R_EI: case R_RC: case R_FLAG: case R_SC2: case R_DI2: case R_EI2: case R_RC2: case R_FLAG2:
    case R_LEA_A: case R_NOP: case R_NOP2: case R_CPLC:
        return true;
    default:
        return false;
    }
}

// Rows whose handlers never read PC (as a register, or through what they call
// out of line) and write it only as a jump that ends with Jump: the quiet run
// stores PC before them only when they end otherwise than Next or Jump.
constexpr bool IsPcFree(t6::RowId row)
{
    using namespace t6;
    if (IsSimpleRow(row)) return true;
    switch (row) {
    case R_LB_A: case R_SB_A: case R_LW_A: case R_SW_A: case R_LB_EA: case R_SB_EA: case R_LW_EA: case R_SW_EA:
    case R_LB_EAP: case R_SB_EAP: case R_LW_EAP: case R_SW_EAP:
    case R_LW_BP: case R_LW_FP: case R_SW_BP: case R_SW_FP: case R_LB_BP: case R_LB_FP: case R_SB_BP: case R_SB_FP:
    case R_LX_EA: case R_SX_EA: case R_LX_EAP: case R_SX_EAP: case R_LQ_EA: case R_SQ_EA: case R_LQ_EAP: case R_SQ_EAP:
    case R_SB_M: case R_TB_M: case R_RB_M: case R_INC_EA: case R_DEC_EA:
    case R_DSR_R: case R_DSR_I: case R_DSR:
        return true;
    default:
        return false;
    }
}

// A property of every row, as a table for `if constexpr`.
struct RowSet {
    bool of[t6::kRowCount];
};
template <bool (*Is)(t6::RowId)>
constexpr RowSet MakeRowSet()
{
    RowSet t{};
    for (unsigned r = 0; r < t6::kRowCount; ++r) t.of[r] = Is(t6::RowId(r));
    return t;
}
constexpr RowSet kSimpleRows = MakeRowSet<IsSimpleRow>();
constexpr RowSet kPcFreeRows = MakeRowSet<IsPcFree>();

// Rows whose handlers read the data segment (Machine::seg): under a DSR
// prefix, loads and stores, bit operations on memory, increment and
// decrement at EA.
constexpr bool IsSegmentRow(t6::RowId row)
{
    using namespace t6;
    switch (row) {
    case R_LB_A: case R_SB_A: case R_LB_EA: case R_SB_EA: case R_LB_EAP: case R_SB_EAP: case R_LB_ER: case R_SB_ER:
    case R_LW_A: case R_SW_A: case R_LW_EA: case R_SW_EA: case R_LW_EAP: case R_SW_EAP: case R_LW_ER: case R_SW_ER:
    case R_LX_EA: case R_SX_EA: case R_LX_EAP: case R_SX_EAP: case R_LQ_EA: case R_SQ_EA: case R_LQ_EAP: case R_SQ_EAP:
    case R_LB_D16: case R_SB_D16: case R_LW_D16: case R_SW_D16:
    case R_LW_BP: case R_LW_FP: case R_SW_BP: case R_SW_FP: case R_LB_BP: case R_LB_FP: case R_SB_BP: case R_SB_FP:
    case R_SB_M: case R_TB_M: case R_RB_M: case R_INC_EA: case R_DEC_EA:
        return true;
    default:
        return false;
    }
}

constexpr RowSet kSegmentRows = MakeRowSet<IsSegmentRow>();

// The data segment of an instruction's accesses: DSR under the prefix.
T6_INLINE unsigned DataSegment(const CCorvexcore& c) { return c.m_byDsrPrefix == 1 ? c.m_byDSR : 0u; }

} // namespace

// ---------------------------------------------------------------------------
// The public arithmetic routines.

void CCorvexcore::instCalc(BYTE op, BYTE n, BYTE operand) { Alu8Op(m_reg, op, n & 15, operand); }

void CCorvexcore::instCalcImm7(BYTE op, BYTE n, BYTE imm7)
{
    if (op == 0) PairImm7<0>(m_reg, n & 15, imm7 & 0x7F);
    else if (op == 1) PairImm7<1>(m_reg, n & 15, imm7 & 0x7F);
}

void CCorvexcore::instCalcErm(BYTE op, BYTE n, BYTE m) { PairPair(m_reg, op, n & 15, m & 15); }

void CCorvexcore::instShift(BYTE op, BYTE n, BYTE count) { ShiftOp(m_reg, op, n & 15, count); }

// ---------------------------------------------------------------------------
// The cycle.

struct CoreCycle {
    // Steps 9-13 of an instruction that ended with `o`: the end-of-
    // instruction steps (interrupt acceptance, skipped while m_byDsrPrefix is
    // 2, the STOP acceptor at 0xF008 and the standby request at 0xF009; they
    // run only while something they read has changed since they last found
    // nothing to do), the DSR prefix countdown, PC. -1 after a refused
    // access, PC left at the instruction.
    static T6_INLINE int End(CCorvexcore& c, Out o, unsigned nextPC)
    {
        if (T6_UNLIKELY(o == Out::Fail)) return -1;
        if (T6_UNLIKELY(CoreEngine::In(c).endStepsDue) && CoreEngine::EndSteps(c, WORD(nextPC & 0xFFFF)) != 0)
            return -1;
        if (c.m_byDsrPrefix != 0) --c.m_byDsrPrefix;
        if (!c.m_bPcWritten) c.m_reg.m_pc = WORD(nextPC);
        return 0;
    }

    static T6_NOINLINE int EndOutOfLine(CCorvexcore& c, Out o, unsigned nextPC) { return End(c, o, nextPC); }

    // End for a single instruction, which started with m_bPcWritten 0: with
    // nothing due and no prefix, only PC is left to move on.
    static T6_INLINE int Finish(CCorvexcore& c, Out o, unsigned nextPC)
    {
        if (T6_UNLIKELY(o == Out::Fail)) return -1;
        if (T6_UNLIKELY((CoreEngine::In(c).endStepsDue | c.m_byDsrPrefix) != 0)) return EndOutOfLine(c, o, nextPC);
        if (o == Out::Next || (o == Out::Check && !c.m_bPcWritten)) c.m_reg.m_pc = WORD(nextPC);
        return 0;
    }

    static T6_NOINLINE void Trace(CCorvexcore& c, unsigned pc, uint32_t words, t6::RowId row)
    {
        const unsigned csr = FetchSegment(c, c.m_reg.m_csr);
        CoreEngine::TraceInstruction(c, (csr << 16) | pc, WORD(words), WORD(words >> 16),
                                     WORD(t6::kInstRows[row].length));
    }

    // The rest of one instruction from its decoded row on: run state,
    // count, trace line, execute, end of the cycle.
    static T6_INLINE int Decoded(CCorvexcore& c, unsigned pc, uint32_t words)
    {
        const t6::RowId row = t6::RowOf(uint16_t(words));
        c.m_bySimRun = SIMRUN_EXECUTE;
        c.m_bPcWritten = 0;
        ++c.m_nCount;
        if (T6_UNLIKELY(c.m_nLogState == 2)) return TraceAndRun(c, pc, words, row);
        return kRowSteps.of[row](c, pc, words);
    }
    static T6_NOINLINE int TraceAndRun(CCorvexcore& c, unsigned pc, uint32_t words, t6::RowId row)
    {
        Trace(c, pc, words, row);
        return kRowSteps.of[row](c, pc, words);
    }

    // Execute and end of the cycle for the instructions of one row: Run
    // folds to that row's handler, so a single instruction costs only what
    // its handler uses (a stack frame only where the handler needs one, no
    // data view to set up: Machine::noView).
    template <t6::RowId Row>
    static int RowStep(CCorvexcore& c, unsigned pc, uint32_t words)
    {
        Machine m{c, c.m_reg, pc, DataSegment(c), 0, DataView{}, true};
        const Out o = Run(Row, m, words);
        return Finish(c, o, m.next);
    }

    using RowStepFn = int (*)(CCorvexcore&, unsigned, uint32_t);
    struct RowSteps {
        RowStepFn of[t6::kRowCount];
    };
    template <size_t... I>
    static constexpr RowSteps MakeRowSteps(std::index_sequence<I...>)
    {
        return RowSteps{{&RowStep<t6::RowId(I)>...}};
    }
    static const RowSteps kRowSteps;

    // A fetch outside the fast path: the exact rules, then the rest.
    static T6_NOINLINE int FetchExactAndRun(CCorvexcore& c, unsigned csr, unsigned pc)
    {
        uint32_t words;
        if (!FetchExact(c, csr, pc, words)) return -1;
        return Decoded(c, pc, words);
    }

    // One instruction by the exact fetch rules (the fast path reads both
    // words at once from the storage of the segment's memory when they lie
    // inside it without wrapping).
    static T6_INLINE int Step(CCorvexcore& c)
    {
        // 1. Fetch: the instruction word and the word after it (always both).
        const CRegister& R = c.m_reg;
        const unsigned pc = R.m_pc;
        const unsigned csr = FetchSegment(c, R.m_csr);
        uint32_t words;
        if (T6_LIKELY(csr == 0)) {
            const CT6Memory& mem = c.m_CMem;
            if (T6_UNLIKELY(pc > 0xFFFC || pc < mem.m_start || pc + 3 > mem.m_end || pc + 4 > mem.size()))
                return FetchExactAndRun(c, 0, pc);
            std::memcpy(&words, mem.data() + pc, 4);
        } else {
            const CT6Memory& mem = c.m_GMem;
            const unsigned index = ExtIndex(csr, pc);
            if (T6_UNLIKELY(pc > 0xFFFC || index < mem.m_start || index + 3 > mem.m_end || index + 4 > mem.size()))
                return FetchExactAndRun(c, csr, pc);
            std::memcpy(&words, mem.data() + index, 4);
        }
        // 2-13. Decode and the rest.
        return Decoded(c, pc, words);
    }

    // Batches while the trace is off and the memories are set up. The quiet
    // run (Quiet) decodes and runs instructions fetched inside the code
    // segment's window (when it starts at 0) while no end-of-instruction step
    // is due; Batch runs what it leaves: the end of the cycle that an
    // instruction asked for, an instruction under a prefix or with a step
    // due, and fetches outside the window (one Step each). The stop
    // flag is read after the first instruction and then after every
    // kStopPeriod instructions: it is raised by another thread, for which
    // this is as good as reading it after each one.
    static constexpr UINT kStopPeriod = 64;

    struct Run1 {
        Out out;      // how the instruction that ended the run ended
        unsigned ran; // instructions run, that one included
    };

    // Runs at most `left` (>= 1) instructions while quiet; `burst` (1 ..
    // left) of them until the stop flag is read, then kStopPeriod at a time.
    // Stops after the first instruction that ends with Check or Fail, before
    // a fetch outside the window (then out is Next), and when the stop flag
    // reads non-zero or `left` are done at the end of a burst. A DSR prefix
    // instruction has its end of the cycle here (nothing is due): the prefix
    // counts down to 1 and the next instruction runs as a prefixed one, with
    // its data in segment DSR; when that one ends with Next or Jump the
    // prefix is over. The prefix is left at 1 (out Next) when the run ends
    // between the two, and when the prefixed instruction ends the run.
    static T6_NOINLINE Run1 Quiet(Machine& outer, const FetchWindow& win, unsigned& pcRef, unsigned left,
                                  unsigned& burst, const std::atomic<uint32_t>& stop)
    {
        // Built afresh (not copied) so that the registers are known to lie
        // inside the core, at a fixed distance from it.
        CCorvexcore& c = outer.c;
        CRegister& R = c.m_reg;
        Machine m{c, R, 0, 0, 0, outer.data, false, true};
        // The window starts at 0 (the caller's test): one test keeps PC inside.
        const unsigned span = win.span;
        const BYTE* const code = win.base;
        const uint8_t* rowOf = t6::g_rowLookup.rowOf;
        size_t off = pcRef;     // PC, a full register: it indexes the window
        unsigned size = burst;  // of the burst under way
        unsigned n = size;      // its instructions left
        unsigned ran = 0;       // instructions of the bursts before it
        unsigned dsr = 0;       // the data segment of a prefixed instruction
        unsigned otherNext = 0; // Machine::next of an instruction that ends the run
        Out o = Out::Next;
        uint32_t words;
        // m_bPcWritten is 0 as each instruction starts; after a jump it is
        // set again only when the run ends there.
        c.m_bPcWritten = 0;

        // Threaded dispatch: every row has two labels, L_k and P_k (for a
        // prefixed instruction), each of which runs the row's handler (Run
        // folds to it), ends its cycle and dispatches the next instruction.
#define T6_DISPATCH()                                                                                                  \
    do {                                                                                                               \
        if (T6_UNLIKELY(off > span)) goto leftWindow;                                                                  \
        std::memcpy(&words, code + off, 4);                                                                            \
        goto* labels[rowOf[uint16_t(words)]];                                                                          \
    } while (0)
#define T6_DISPATCH_PREFIXED()                                                                                         \
    do {                                                                                                               \
        if (T6_UNLIKELY(off > span)) goto leftWindow;                                                                  \
        std::memcpy(&words, code + off, 4);                                                                            \
        goto* labels[t6::kRowCount + rowOf[uint16_t(words)]];                                                          \
    } while (0)
#define T6_RUN(MM)                                                                                                     \
    const size_t pc = off;                                                                                             \
    if constexpr (!kPcFreeRows.of[row]) R.m_pc = WORD(pc);                                                             \
    MM.pc = pc;                                                                                                        \
    MM.next = 0; /* no instruction's end before this one is read */                                                    \
    o = Run(row, MM, words);
// The end of the cycle. PREFIXED: the instruction ran under a prefix, which
// is over when it ends with Next or Jump.
#define T6_TAIL(PREFIXED)                                                                                              \
    if (T6_LIKELY(o == Out::Next)) {                                                                                   \
        if (PREFIXED) c.m_byDsrPrefix = 0;                                                                             \
        off += m.next - m.pc; /* the instruction's length */                                                           \
        if (T6_LIKELY(--n != 0)) T6_DISPATCH();                                                                        \
        goto burstEnd;                                                                                                 \
    }                                                                                                                  \
    if (T6_LIKELY(o == Out::Jump)) {                                                                                   \
        if (PREFIXED) c.m_byDsrPrefix = 0;                                                                             \
        off = m.jumpTo;                                                                                                \
        c.m_bPcWritten = 0;                                                                                            \
        if (T6_LIKELY(--n != 0)) T6_DISPATCH();                                                                        \
        goto burstEnd;                                                                                                 \
    }                                                                                                                  \
    if (o == Out::Prefix) {                                                                                            \
        /* A DSR prefix instruction (the prefix is 2): counted down to 1. */                                           \
        c.m_byDsrPrefix = 1;                                                                                           \
        dsr = c.m_byDSR;                                                                                               \
        off += m.next - m.pc;                                                                                          \
        if (T6_LIKELY(--n != 0)) T6_DISPATCH_PREFIXED();                                                               \
        goto burstEnd;                                                                                                 \
    }                                                                                                                  \
    /* Check or Fail: PC at the instruction, where it goes on. */                                                      \
    if constexpr (kPcFreeRows.of[row]) R.m_pc = WORD(off);                                                             \
    otherNext = m.next;                                                                                                \
    goto otherEnd;
// A prefixed instruction of a simple row reads neither its data segment nor
// the prefix, and ends with Next or Jump: the prefix is over before it runs.
#define T6_ROW(k)                                                                                                      \
    L_##k : {                                                                                                          \
        constexpr t6::RowId row = t6::RowId(k);                                                                        \
        T6_RUN(m)                                                                                                      \
        T6_TAIL(false)                                                                                                 \
    }                                                                                                                  \
    P_##k : {                                                                                                          \
        constexpr t6::RowId row = t6::RowId(k);                                                                        \
        if constexpr (kSimpleRows.of[row]) {                                                                           \
            c.m_byDsrPrefix = 0;                                                                                       \
            goto L_##k;                                                                                                \
        } else {                                                                                                       \
            /* Data segment 0 again as the instruction ends: every label */                                            \
            /* starts with it. */                                                                                      \
            if constexpr (kSegmentRows.of[row]) m.seg = dsr;                                                           \
            T6_RUN(m)                                                                                                  \
            m.seg = 0;                                                                                                 \
            T6_TAIL(true)                                                                                              \
        }                                                                                                              \
    }
#define T6_ROW10(d) T6_ROW(d##0) T6_ROW(d##1) T6_ROW(d##2) T6_ROW(d##3) T6_ROW(d##4) T6_ROW(d##5) T6_ROW(d##6) \
    T6_ROW(d##7) T6_ROW(d##8) T6_ROW(d##9)
#define T6_LABELS(P)                                                                                                   \
    &&P##0, &&P##1, &&P##2, &&P##3, &&P##4, &&P##5, &&P##6, &&P##7, &&P##8, &&P##9, T6_LABEL10(P, 1),                  \
        T6_LABEL10(P, 2), T6_LABEL10(P, 3), T6_LABEL10(P, 4), T6_LABEL10(P, 5), T6_LABEL10(P, 6), T6_LABEL10(P, 7),    \
        T6_LABEL10(P, 8), T6_LABEL10(P, 9), T6_LABEL10(P, 10), T6_LABEL10(P, 11), T6_LABEL10(P, 12),                   \
        T6_LABEL10(P, 13), T6_LABEL10(P, 14), T6_LABEL10(P, 15), &&P##160, &&P##161, &&P##162, &&P##163, &&P##164,     \
        &&P##165, &&P##166, &&P##167, &&P##168
#define T6_LABEL10(P, d) &&P##d##0, &&P##d##1, &&P##d##2, &&P##d##3, &&P##d##4, &&P##d##5, &&P##d##6, &&P##d##7, \
    &&P##d##8, &&P##d##9

        // The rows' labels, then their labels for prefixed instructions.
        static_assert(t6::kRowCount == 169, "one label per row: update the lists below");
        static const void* const kLabels[2 * t6::kRowCount] = {T6_LABELS(L_), T6_LABELS(P_)};

        // Both tables stay in registers rather than be worked out again at
        // every dispatch.
        const void* const* labels = kLabels;
        asm("" : "+r"(rowOf), "+r"(labels));
        T6_DISPATCH();
        T6_ROW(0) T6_ROW(1) T6_ROW(2) T6_ROW(3) T6_ROW(4) T6_ROW(5) T6_ROW(6) T6_ROW(7) T6_ROW(8) T6_ROW(9)
        T6_ROW10(1) T6_ROW10(2) T6_ROW10(3) T6_ROW10(4) T6_ROW10(5) T6_ROW10(6) T6_ROW10(7) T6_ROW10(8)
        T6_ROW10(9) T6_ROW10(10) T6_ROW10(11) T6_ROW10(12) T6_ROW10(13) T6_ROW10(14) T6_ROW10(15)
        T6_ROW(160) T6_ROW(161) T6_ROW(162) T6_ROW(163) T6_ROW(164) T6_ROW(165) T6_ROW(166) T6_ROW(167)
        T6_ROW(168)
#undef T6_ROW
#undef T6_ROW10
#undef T6_RUN
#undef T6_TAIL
#undef T6_LABELS
#undef T6_LABEL10

    otherEnd:
        // Check or Fail: the instruction counts; the caller ends its cycle
        // (under a prefix too, which its end counts down).
        --n;
        outer.next = otherNext;
        goto done;

    burstEnd:
        // The end of a burst: read the stop flag.
        ran += size;
        left -= size;
        size = 0;
        // A DSR instruction that ended the burst has had its end of the cycle.
        if (o == Out::Prefix) o = Out::Next;
        if (left == 0 || stop.load(std::memory_order_relaxed) != 0) goto done;
        size = n = std::min(left, kStopPeriod);
        if (c.m_byDsrPrefix != 0) T6_DISPATCH_PREFIXED();
        T6_DISPATCH();
#undef T6_DISPATCH
#undef T6_DISPATCH_PREFIXED

    leftWindow:
        // Before the fetch. A DSR instruction before it has had its end of
        // the cycle (the prefix is 1); a jump stays the last instruction's
        // end (PC written).
        if (o == Out::Prefix) o = Out::Next;

    done:
        if (o == Out::Jump) c.m_bPcWritten = 1;
        // Where the run goes on (outside the window: by the exact rules).
        if (o == Out::Next || o == Out::Jump) pcRef = unsigned(off) & 0xFFFF;
        burst = n;
        return Run1{o, ran + size - n};
    }

    static int Batch(CCorvexcore& c, UINT maxCount, const std::atomic<uint32_t>& stop, UINT& done)
    {
        CRegister& R = c.m_reg;
        const CoreInternals& in = CoreEngine::In(c);
        const UINT countBefore = c.m_nCount;
        Machine m{c, R, 0, 0, 0, DataView::Of(c)};
        BYTE csrSeen = R.m_csr;
        FetchWindow win = FetchWindow::Of(c, csrSeen);
        unsigned pc = R.m_pc;
        bool quiet = (in.endStepsDue | c.m_byDsrPrefix) == 0;
        // Every instruction run here leaves the run state at SIMRUN_EXECUTE,
        // or the batch ends.
        if (win.Holds(pc)) c.m_bySimRun = SIMRUN_EXECUTE;
        // After the end of the cycle ran: quiet again, and the window of the
        // code segment now in CSR.
        auto resync = [&] {
            quiet = (in.endStepsDue | c.m_byDsrPrefix) == 0;
            if (R.m_csr != csrSeen) {
                csrSeen = R.m_csr;
                win = FetchWindow::Of(c, csrSeen);
            }
        };
        UINT left = maxCount;
        UINT burst = 1; // instructions until the stop flag is read
        int rc = 0;
        for (;;) {
            Out o;
            unsigned ran;
            if (quiet && win.first == 0 && win.Holds(pc)) {
                UINT rest = burst;
                const Run1 r = Quiet(m, win, pc, left, rest, stop);
                o = r.out;
                ran = r.ran;
                burst = rest + r.ran; // less ran below
                // A prefixed instruction may be next.
                quiet = c.m_byDsrPrefix == 0;
            } else if (win.Holds(pc)) {
                // Under a prefix or with a step due: the end of the cycle
                // below runs whatever the instruction's end.
                uint32_t words;
                std::memcpy(&words, win.base + pc, 4);
                R.m_pc = WORD(pc);
                c.m_bPcWritten = 0;
                m.pc = pc;
                m.seg = DataSegment(c);
                o = Run(t6::RowOf(uint16_t(words)), m, words);
                if (o == Out::Next || o == Out::Jump || o == Out::Prefix) o = Out::Check;
                ran = 1;
            } else {
                // Outside the window: the exact rules.
                R.m_pc = WORD(pc);
                c.m_nCount = countBefore + (maxCount - left);
                rc = Step(c);
                o = Out::Next;
                ran = 1;
                pc = R.m_pc;
                if ((unsigned(rc) | (c.m_bySimRun ^ SIMRUN_EXECUTE)) != 0) {
                    // The call counts as done; the count is the one Step
                    // left, which a refused fetch does not raise.
                    done = maxCount - left + 1;
                    return rc;
                }
                resync();
            }
            left -= ran;
            burst -= ran;
            if (o == Out::Prefix) {
                // The end of the cycle with nothing due: the prefix counts
                // down to 1 and PC moves on.
                c.m_byDsrPrefix = 1;
                pc = m.next & 0xFFFF;
                quiet = false;
            } else if (o != Out::Next && o != Out::Jump) {
                c.m_nCount = countBefore + (maxCount - left);
                rc = End(c, o, m.next);
                pc = R.m_pc;
                if ((unsigned(rc) | (c.m_bySimRun ^ SIMRUN_EXECUTE)) != 0) break;
                resync();
            }
            if (burst == 0) {
                if (left == 0 || stop.load(std::memory_order_relaxed) != 0) break;
                burst = std::min(left, kStopPeriod);
            }
        }
        R.m_pc = WORD(pc);
        c.m_nCount = countBefore + (maxCount - left);
        done = maxCount - left;
        return rc;
    }

    // The trace on, or the memories not yet set up (a reset inside the batch
    // could then set their ranges): one Step per instruction.
    static T6_NOINLINE int Slow(CCorvexcore& c, UINT maxCount, const std::atomic<uint32_t>& stop, UINT& done)
    {
        int rc;
        do {
            rc = c.m_Execute();
            ++done;
        } while (rc == 0 && c.m_bySimRun == SIMRUN_EXECUTE && done != maxCount &&
                 stop.load(std::memory_order_relaxed) == 0);
        return rc;
    }
};

constexpr CoreCycle::RowSteps CoreCycle::kRowSteps = CoreCycle::MakeRowSteps(std::make_index_sequence<t6::kRowCount>{});

int CCorvexcore::m_Execute() { return CoreCycle::Step(*this); }

// Runs m_Execute back to back (see the header) with PC, the fetch window and
// the data view kept across instructions.
int CCorvexcore::m_ExecuteBatch(UINT maxCount, const std::atomic<uint32_t>* stop, UINT* executed)
{
    static const std::atomic<uint32_t> kNoStop{0};
    const std::atomic<uint32_t>& stopFlag = stop ? *stop : kNoStop;
    UINT done = 0;
    int rc = 0;
    if (maxCount != 0) {
        if (T6_LIKELY(m_nLogState == 0 && m_bInitialised)) rc = CoreCycle::Batch(*this, maxCount, stopFlag, done);
        else rc = CoreCycle::Slow(*this, maxCount, stopFlag, done);
    }
    if (executed) *executed = done;
    return rc;
}
