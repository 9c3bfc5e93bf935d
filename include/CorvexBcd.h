// The decimal arithmetic unit of the T6 core: four 24-digit BCD registers and
// a command interface in the special-function area of data memory
// (0xF400-0xF4FF). The firmware drives it with byte stores; the core reports
// every byte that a store instruction writes below data address 0x10000 to
// OnWrite, and a report of one of the trigger addresses runs the command or
// macro to completion before the store instruction ends.
#pragma once

#include "CorvexMemory.h"

class CORVEXENGINE_API CT6Bcd {
public:
    // Data addresses of the unit.
    static constexpr UINT kCommandAddr = 0xF400;   // op | source | target; 0xFF = none
    static constexpr UINT kLengthAddr = 0xF402;    // add/subtract length in 4-digit words
    static constexpr UINT kLoopAddr = 0xF404;      // macro repeat count
    static constexpr UINT kMacroAddr = 0xF405;     // macro selector, bit 7 busy
    static constexpr UINT kStatusAddr = 0xF410;    // bit 7 carry/borrow, bit 6 zero
    static constexpr UINT kLowZerosAddr = 0xF414;  // zero digits from the low end
    static constexpr UINT kHighZerosAddr = 0xF415; // zero digits from the high end
    static constexpr UINT kRegBase = 0xF480;       // register r at kRegBase + 0x20 * r
    static constexpr int kRegBytes = 12;           // 24 digits
    static constexpr int kMaxLength = 6;           // words of 4 digits in one register

    // Sequencer states.
    static constexpr int kStateReady = 63;
    static constexpr int kStateMacro = 255;

    // Upper bound on the passes of one report. The longest legitimate run
    // (a multiplication or division over 256 digits when the loop byte was
    // written without clamping) takes under a tenth of this; the bound only
    // keeps a sequencer that never gets ready from holding the store forever.
    static constexpr int kMaxPasses = 65536;

    CT6Bcd();
    virtual ~CT6Bcd();

    // Report of one byte written by a store instruction at data offset
    // `address` of segment 0. Cheap for every address outside 0xF400-0xF405.
    virtual int OnWrite(CT6Memory* mem, UINT address)
    {
        if (m_enable == 0)
            return 0;
        m_state = kStateReady;
        m_pMem = mem;
        m_active = 0;
        m_activePrev = 0;
        m_activePrev2 = 0;
        if (address - kCommandAddr > kMacroAddr - kCommandAddr)
            return 0;
        return OnControlByte(address);
    }
    virtual int SetEnable(BYTE on);
    virtual int RegAddr(int r, int i);
    virtual int PrevReg(int r);
    virtual int NextReg(int r);
    virtual UINT AddSub4(bool subtract, WORD a, WORD b, int carryIn);
    virtual void ShiftUp(bool fill);
    virtual void ShiftDown(bool fill);
    virtual int LatchCommand();
    virtual int SetOperation(int op, int source, int target, int nextState);
    virtual int Step();
    virtual int StartMacro();
    virtual int MultiplyStep();
    virtual int DivideStep();
    virtual int ShiftRepeatStep();
    virtual int MultiplierDigitState();
    virtual int PlusSixteen(int s);
    virtual int Execute();

    BYTE m_enable;       // 1 on, 0 off
    int m_op;            // current operation code
    int m_target;        // register that receives results, is shifted, counted
    int m_source;        // second register, shift width or set constant
    CT6Memory* m_pMem;   // data memory of the last report
    BYTE m_active;       // the current operation still runs
    BYTE m_activePrev;   // m_active one pass earlier
    BYTE m_activePrev2;  // m_active two passes earlier
    BYTE m_divideFill;   // division bringing dividend digits down runs
    BYTE m_divide;       // division runs
    BYTE m_multiply;     // multiplication runs
    BYTE m_shiftRepeat;  // a multi-digit shift has chunks left
    int m_length;        // add/subtract length in 4-digit words (0-6)
    int m_progress;      // progress counter of add and subtract
    int m_macro;         // macro byte last taken
    int m_state;         // sequencer state
    int m_loop;          // remaining macro repeats
    BYTE m_again;        // run another pass
    int m_passes;        // passes run by the last command or macro report

private:
    int OnControlByte(UINT address);
    void RunPasses();
    void AbandonRun();
    void CountZeroDigits();
    BYTE Rd(UINT address) const;
    void Wr(UINT address, BYTE value);
    WORD RdWord(UINT address) const;
    void WrWord(UINT address, WORD value);
    void ReadDigits(int r, BYTE digits[24]) const;
    void WriteDigits(int r, const BYTE digits[24]);
    int ShiftDigits() const;
};
