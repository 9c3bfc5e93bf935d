// The simulator library (libCorvex.so): one simulated T6 core run on a
// thread of its own behind 24 flat C functions.
//
// Every function returns a simulator status code (SimStatus in CorvexDefs.h):
// 0 success, 1 refused because the run thread is active, 15 the library lock
// was not obtained within 3 s (nothing was done), -1 an exception was caught
// inside the library, and the core's own codes otherwise.
//
// Any function may be called from any thread, including from inside the
// callback. Memory and register accesses made while the run thread runs land
// between two instructions.
//
// The header is plain C as well as C++.
#pragma once

#include <stdint.h>

#include "CorvexDefs.h"

// State of the run thread.
CORVEX_ENUM(SimThreadState, uint8_t) {
    SIMTHREAD_STOPPED = 0,        // no run thread active; configuration accepted
    SIMTHREAD_RUNNING = 1,        // the run thread is active
    SIMTHREAD_STOP_REQUESTED = 2, // SimStop was called; the thread ends at its next pass
};

// Callback event code besides SIMRUN_HALT (1), SIMRUN_STOP (2) and
// SIMRUN_UNDEFINED (3): an instruction failed (a refused fetch, memory access
// or vector read) while the core went on executing.
enum { SIMRUN_ERROR = 4 };

// Host callback, called on the run thread with the library lock free, so it
// may call every export itself. `user` is handed back unchanged.
typedef void (*SimCallback)(int32_t code, intptr_t user);

#ifdef __cplusplus
extern "C" {
#endif

CORVEX_API int32_t CORVEX_STDCALL SetCodeMemorySize(UINT start, UINT end);
CORVEX_API int32_t CORVEX_STDCALL SetDataMemorySize(UINT start, UINT end);
CORVEX_API int32_t CORVEX_STDCALL SetRomWindowSize(UINT start, UINT end);
CORVEX_API int32_t CORVEX_STDCALL SetCodeMemoryDefaultCode(WORD code);
CORVEX_API int32_t CORVEX_STDCALL SetMemoryModel(BYTE model);
CORVEX_API int32_t CORVEX_STDCALL SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries);
CORVEX_API int32_t CORVEX_STDCALL SetPeriBCD(BYTE on);
CORVEX_API int32_t CORVEX_STDCALL LoadHexFile(const char* path);
CORVEX_API int32_t CORVEX_STDCALL WriteCodeMemory(UINT address, UINT count, BYTE* data);
CORVEX_API int32_t CORVEX_STDCALL SetCallbackFunc(SimCallback callback, intptr_t user);
CORVEX_API int32_t CORVEX_STDCALL SetWait(WORD milliseconds);
CORVEX_API int32_t CORVEX_STDCALL SimStart(void);
CORVEX_API int32_t CORVEX_STDCALL SimStop(void);
CORVEX_API int32_t CORVEX_STDCALL SimReset(void);
CORVEX_API int32_t CORVEX_STDCALL ReadCodeMemory(UINT address, UINT count, BYTE* out);
CORVEX_API int32_t CORVEX_STDCALL ReadDataMemory(UINT address, UINT count, BYTE* out);
CORVEX_API int32_t CORVEX_STDCALL WriteDataMemory(UINT address, UINT count, BYTE* data);
CORVEX_API int32_t CORVEX_STDCALL WriteBitDataMemory(UINT address, BYTE bit, BYTE value);
CORVEX_API int32_t CORVEX_STDCALL ReadReg(BYTE number, UINT* out);
CORVEX_API int32_t CORVEX_STDCALL WriteReg(BYTE number, UINT value);
CORVEX_API int32_t CORVEX_STDCALL GetCount(UINT* out);
CORVEX_API int32_t CORVEX_STDCALL LogStart(void);
CORVEX_API int32_t CORVEX_STDCALL LogStart2(const char* path);
CORVEX_API int32_t CORVEX_STDCALL LogStop(void);

#ifdef __cplusplus
} // extern "C"
#endif

// Pointer types of the exports, for hosts that bind them at run time.
typedef int32_t (CORVEX_STDCALL *PFN_SetCodeMemorySize)(UINT start, UINT end);
typedef int32_t (CORVEX_STDCALL *PFN_SetDataMemorySize)(UINT start, UINT end);
typedef int32_t (CORVEX_STDCALL *PFN_SetRomWindowSize)(UINT start, UINT end);
typedef int32_t (CORVEX_STDCALL *PFN_SetCodeMemoryDefaultCode)(WORD code);
typedef int32_t (CORVEX_STDCALL *PFN_SetMemoryModel)(BYTE model);
typedef int32_t (CORVEX_STDCALL *PFN_SetInterruptTable)(BYTE count, _CORVEX_INTERRUPT_TABLE* entries);
typedef int32_t (CORVEX_STDCALL *PFN_SetPeriBCD)(BYTE on);
typedef int32_t (CORVEX_STDCALL *PFN_LoadHexFile)(const char* path);
typedef int32_t (CORVEX_STDCALL *PFN_WriteCodeMemory)(UINT address, UINT count, BYTE* data);
typedef int32_t (CORVEX_STDCALL *PFN_SetCallbackFunc)(SimCallback callback, intptr_t user);
typedef int32_t (CORVEX_STDCALL *PFN_SetWait)(WORD milliseconds);
typedef int32_t (CORVEX_STDCALL *PFN_SimStart)(void);
typedef int32_t (CORVEX_STDCALL *PFN_SimStop)(void);
typedef int32_t (CORVEX_STDCALL *PFN_SimReset)(void);
typedef int32_t (CORVEX_STDCALL *PFN_ReadCodeMemory)(UINT address, UINT count, BYTE* out);
typedef int32_t (CORVEX_STDCALL *PFN_ReadDataMemory)(UINT address, UINT count, BYTE* out);
typedef int32_t (CORVEX_STDCALL *PFN_WriteDataMemory)(UINT address, UINT count, BYTE* data);
typedef int32_t (CORVEX_STDCALL *PFN_WriteBitDataMemory)(UINT address, BYTE bit, BYTE value);
typedef int32_t (CORVEX_STDCALL *PFN_ReadReg)(BYTE number, UINT* out);
typedef int32_t (CORVEX_STDCALL *PFN_WriteReg)(BYTE number, UINT value);
typedef int32_t (CORVEX_STDCALL *PFN_GetCount)(UINT* out);
typedef int32_t (CORVEX_STDCALL *PFN_LogStart)(void);
typedef int32_t (CORVEX_STDCALL *PFN_LogStart2)(const char* path);
typedef int32_t (CORVEX_STDCALL *PFN_LogStop)(void);
