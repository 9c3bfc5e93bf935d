/* The simulator library's interface used from a program written in C: the
 * header compiles as strict C (its types, enumerations, the interrupt record
 * and the callback type), and a few calls reach the library. Exit code 0 when
 * every check passed. */
#include <stdio.h>
#include <string.h>

#include "Corvex.h"

static int g_failures = 0;

static void Check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAIL %s\n", what);
        ++g_failures;
    }
}

static void Callback(int32_t code, intptr_t user)
{
    (void)code;
    (void)user;
}

_Static_assert(sizeof(SimStatus) == 4, "status codes are 32-bit");
_Static_assert(sizeof(SimRunState) == 1, "run states are 8-bit");
_Static_assert(sizeof(SimThreadState) == 1, "thread states are 8-bit");
_Static_assert(sizeof(_CORVEX_INTERRUPT_TABLE) == 40, "interrupt record");

int main(void)
{
    _CORVEX_INTERRUPT_TABLE entry;
    BYTE bytes[3] = {0x12, 0x34, 0x56};
    BYTE back[3] = {0, 0, 0};
    UINT count = 0xFFFFFFFFu;
    PFN_SetWait setWait = &SetWait;

    memset(&entry, 0, sizeof entry);
    entry.dwVector = 0x0A;
    entry.dwIEAddr = 0xF010;
    entry.bIEBit = 1;
    entry.dwIRQAddr = 0xF014;
    entry.bIRQBit = 1;
    strcpy(entry.szName, "XI0INT");

    Check(SetMemoryModel(1) == SIM_OK, "SetMemoryModel(1)");
    Check(SetMemoryModel(2) == SIM_ERR_MODEL, "SetMemoryModel(2) is refused");
    Check(SetDataMemorySize(0x9000, 0x18FFFF) == SIM_OK, "SetDataMemorySize");
    Check(SetInterruptTable(1, &entry) == SIM_OK, "SetInterruptTable");
    Check(SetCallbackFunc(&Callback, (intptr_t)42) == SIM_OK, "SetCallbackFunc");
    Check(SetCallbackFunc(NULL, 0) == SIM_OK, "SetCallbackFunc(NULL)");
    Check(setWait(0) == SIM_OK, "SetWait through its pointer type");
    Check(WriteDataMemory(0x9100, 3, bytes) == SIM_OK, "WriteDataMemory");
    Check(ReadDataMemory(0x9100, 3, back) == SIM_OK && memcmp(bytes, back, 3) == 0, "ReadDataMemory reads it back");
    Check(ReadDataMemory(0x8FFF, 1, back) == SIM_ERR_RANGE, "below the data range");
    Check(GetCount(&count) == SIM_OK && count == 0, "GetCount");
    Check(SimStop() == SIM_OK, "SimStop while stopped");
    if (g_failures == 0)
        printf("the C interface: all checks passed\n");
    return g_failures == 0 ? 0 : 1;
}
