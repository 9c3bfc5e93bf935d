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

#include <cstdint>
#include <cstdio>
#include <string>

#include "CorvexBcd.h"
#include "CorvexDecoder.h"
#include "CorvexDefs.h"
#include "CorvexMemory.h"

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
    bool IsRomWinRange(UINT address);
    int ReadDMemory(UINT address, BYTE* out);
    int ReadWordDMemory(UINT address, WORD* out);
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
};
