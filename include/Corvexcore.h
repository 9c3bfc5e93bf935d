// One simulated T6 microcontroller core: register file, code, data and
// extended memories, ROM window, memory model, interrupt table, BCD unit,
// instruction decoder, instruction counter, run state and trace file.
//
// Address mapping: code addresses 0x0000-0xFFFF live in m_CMem, data
// addresses 0x0000-0xFFFF in m_DMem; code and data addresses from 0x10000 up
// share m_GMem at index (address - 0x10000).
//
// No method lets an exception escape; failures are status codes (SimStatus).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "CorvexBcd.h"
#include "CorvexDecoder.h"
#include "CorvexDefs.h"
#include "CorvexMemory.h"

struct CoreInternals; // the engine's own state (core/CoreInternal.h)

// The core's copy of one interrupt source.
struct IntEntry {
    UINT dwVector;   // code address of the vector word
    UINT dwIEAddr;   // enable register, 0 = cannot be masked
    BYTE bIEBit;
    BYTE bIEMask;    // 1 << bIEBit
    UINT dwIRQAddr;  // request register
    BYTE bIRQBit;
    BYTE bIRQMask;   // 1 << bIRQBit
    char szName[20];
};

class CORVEXENGINE_API CCorvexcore {
public:
    CCorvexcore();
    virtual ~CCorvexcore();

    CCorvexcore(const CCorvexcore&) = delete;
    CCorvexcore& operator=(const CCorvexcore&) = delete;

    // --- configuration ---
    int m_SetCodeMemorySize(UINT start, UINT end);
    int m_SetDataMemorySize(UINT start, UINT end);
    int m_SetRomWindowSize(UINT start, UINT end);
    int m_SetCodeMemoryDefaultCode(WORD code);
    int m_SetMemoryModel(BYTE model);
    int m_SetPeriBCD(BYTE on);

    // --- memory and register access (apply the lazy defaults first) ---
    int m_ReadCodeMemory(UINT address, UINT count, BYTE* out);
    int m_WriteCodeMemory(UINT address, UINT count, BYTE* data);
    int m_ReadDataMemory(UINT address, UINT count, BYTE* out);
    int m_WriteDataMemory(UINT address, UINT count, BYTE* data);
    int m_WriteBitDataMemory(UINT address, BYTE bit, BYTE value);
    int m_ReadReg(BYTE number, UINT* out);
    int m_WriteReg(BYTE number, UINT value);

    int m_GetCount(UINT* out);
    int m_LogState();
    BYTE GetSimRun();
    void m_SetDSR(BYTE dsr);
    BYTE m_GetDSR();
    void m_SetDsrPrefix(BYTE prefix);
    BYTE m_GetDsrPrefix();

    void InitSetting();
    bool IsRomWinRange(UINT address) const
    {
        if (m_nRomWinStart == 0 && m_nRomWinEnd == 0) return false; // no window
        return address >= m_nRomWinStart && address <= m_nRomWinEnd;
    }
    int ReadDMemory(UINT address, BYTE* out);
    int ReadWordDMemory(UINT address, WORD* out);
    // The one write of a byte of the data bank below 0x10000, for the host
    // and for the instructions alike: dropped (result 0) inside the ROM
    // window, -1 when data memory refuses the address; a stored byte that the
    // end-of-instruction steps read makes them due.
    int WriteDMemory(UINT address, BYTE value);
    int WriteWordDMemory(UINT address, WORD value);

    // --- Intel HEX loader ---
    int m_LoadHexFile(const char* path);
    int AnalyzeInputHexFile(const std::string& path);
    int InputFileClassify(const std::string& path, uint64_t& highest, uint64_t& lowest);
    int AnalyzeIntelHex(const std::string& path);
    int CheckIntelHexCheckSum(const std::string& record);
    BYTE StrToByte(const std::string& text, int index);
    WORD StrToWord(const std::string& text, int index);

    // --- console report and trace file ---
    int m_LogStart();
    int m_LogStart2(const char* path);
    int m_LogStop();

    // --- interrupt table, standby wake-up and reset ---
    int m_SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries);
    int m_CheckInterrupt();
    int m_SimReset();

    // The trace file ends the process (exit code 1) when it cannot be opened
    // or written. The message that comes first goes to this hook, which a host
    // with a user interface may replace (for example by a message box); it
    // must return. The default writes the text and a line break to standard
    // error. A null hook restores the default.
    typedef void (*MessageHook)(const char* text, void* user);
    void m_SetMessageHook(MessageHook hook, void* user);

    // --- execution (one instruction per call) ---
    int m_Execute();

    // Runs instructions back to back, each with exactly the effect of one
    // m_Execute call, and returns after the first of them that returns
    // non-zero (the batch returns that value) or leaves m_bySimRun other than
    // SIMRUN_EXECUTE, after maxCount of them, or when *stop (if given) reads
    // non-zero; it is read after the first instruction and then after every
    // 64th, so a flag raised by another thread ends the batch within 64
    // instructions. *executed (if given) receives the number
    // of m_Execute calls the batch stood for, a refused one included.
    // maxCount 0 runs nothing and returns 0. Host calls must not overlap it.
    int m_ExecuteBatch(UINT maxCount, const std::atomic<uint32_t>* stop = nullptr, UINT* executed = nullptr);
    void instCalc(BYTE op, BYTE n, BYTE operand);
    void instCalcImm7(BYTE op, BYTE n, BYTE imm7);
    void instCalcErm(BYTE op, BYTE n, BYTE m);
    void instShift(BYTE op, BYTE n, BYTE count);

    // --- members ---
    CInstDecoder m_decoder;
    CT6Memory m_CMem;
    CT6Memory m_DMem;
    CT6Memory m_GMem;
    CT6Bcd m_bcd;
    CRegister m_reg;
    BYTE m_byDSR = 0;
    BYTE m_byDsrPrefix = 0;
    int m_nDefaultCode = -1;
    BOOL m_bPcWritten = 0;
    BYTE m_byStopAcceptor = 0;
    BYTE m_bySimRun = SIMRUN_EXECUTE;
    BOOL m_bInitialised = 0;
    UINT m_nCount = 0;
    int m_nLogState = 0;
    UINT m_nCodeStart = 1, m_nCodeEnd = 0;
    UINT m_nDataStart = 1, m_nDataEnd = 0;
    UINT m_nRomWinStart = 1, m_nRomWinEnd = 0;
    FILE* m_traceFile = nullptr;
    BYTE m_byIntCount = 0;
    IntEntry m_intTable[64] = {};
    BYTE m_byMemoryModel = 1;

    MessageHook m_pfnMessage = nullptr;
    void* m_pMessageUser = nullptr;

private:
    // The engine's own state and steps, reached by its sources and tests
    // through core/CoreInternal.h.
    friend struct CoreEngine;
    std::unique_ptr<CoreInternals> m_internals;

    // The trace line of an instruction before it runs (core/Trace.cpp).
    void TraceInstruction(UINT address, WORD code, WORD next, WORD length);

    // The end-of-instruction steps (core/Interrupts.cpp): interrupt
    // acceptance, the STOP acceptor and the standby request; -1 when the
    // vector of an accepted interrupt cannot be read.
    int EndSteps(WORD nextPC);
    int AcceptInterrupt(WORD nextPC, bool& requestSeen);
    BYTE SfrByte(UINT address) const;
    void SetSfrByte(UINT address, BYTE value);

    // Trace file (core/Trace.cpp).
    void TraceText(const char* line);
    void CloseTraceFile();
    [[noreturn]] void TraceWriteFailed();
    void Message(const char* text);
};
