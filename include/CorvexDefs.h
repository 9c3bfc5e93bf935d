// Shared definitions of the core engine and the simulator library:
// export macros, status codes, run states and the interrupt-table record.
//
// Plain C as well as C++ (the simulator library's interface is a C one): the
// types have fixed widths in both languages; in C the enumerations are
// integer types of the same width with their values as constants.
#pragma once

#include <stddef.h>
#include <stdint.h>

// An enumeration with a fixed underlying type: `CORVEX_ENUM(Name, type) {...};`
// is a typed enum in C++ and, in C, the typedef `Name` of `type` with the
// values as constants of an unnamed enum.
#ifdef __cplusplus
#define CORVEX_ENUM(name, type) enum name : type
#define CORVEX_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define CORVEX_ENUM(name, type) \
    typedef type name;          \
    enum
#define CORVEX_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

// Visibility: the libraries are built with -fvisibility=hidden; only what is
// marked here is exported.
#define CORVEX_VISIBLE __attribute__((visibility("default")))

#if defined(CORVEXENGINE_BUILD)
#define CORVEXENGINE_API CORVEX_VISIBLE
#else
#define CORVEXENGINE_API
#endif

#if defined(CORVEX_BUILD)
#define CORVEX_API CORVEX_VISIBLE
#else
#define CORVEX_API
#endif

// The calling-convention names of the original interface. On x86-64 Linux
// there is one convention, so they expand to nothing and stay as documentation.
#define CORVEX_STDCALL
#define CORVEX_CDECL

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t UINT;
typedef int32_t BOOL;

// Simulator status codes, returned by every export and by the core's methods.
CORVEX_ENUM(SimStatus, int32_t) {
    SIM_OK = 0,
    SIM_BUSY = 1,
    SIM_ERR_RANGE = 2,
    SIM_ERR_REGISTER = 4,
    SIM_ERR_SIZE = 5,
    SIM_ERR_HEX_OPEN = 7,
    SIM_ERR_HEX_ADDRESS = 8,
    SIM_ERR_HEX_FORMAT = 9,
    SIM_ERR_HEX_CHECKSUM = 10,
    SIM_ERR_HEX_EOF_RECORD = 11,
    SIM_ERR_HEX_NO_EOF = 12,
    SIM_ERR_HEX_EMPTY = 13,
    SIM_ERR_HEX_AFTER_EOF = 14,
    SIM_ERR_TIMEOUT = 15,
    SIM_ERR_MODEL = 16,
    SIM_ERR_INT_COUNT = 17,
    SIM_ERR_INT_VECTOR = 18,
    SIM_ERR_INT_IE_ADDR = 19,
    SIM_ERR_INT_IRQ_ADDR = 20,
    SIM_ERR_INT_IE_BIT = 21,
    SIM_ERR_INT_IRQ_BIT = 22,
    SIM_ERR_INT_NAME = 23,
    SIM_ERR_PERI = 24,
    SIM_ERR_EXCEPTION = -1,
};

// Run state of the core (CCorvexcore::m_bySimRun) and callback codes (plus 4).
CORVEX_ENUM(SimRunState, uint8_t) {
    SIMRUN_EXECUTE = 0,
    SIMRUN_HALT = 1,
    SIMRUN_STOP = 2,
    SIMRUN_UNDEFINED = 3,
};

// One interrupt source as the host passes it, natural alignment, 40 bytes.
typedef struct _CORVEX_INTERRUPT_TABLE _CORVEX_INTERRUPT_TABLE;
struct _CORVEX_INTERRUPT_TABLE {
    UINT dwVector;   // code address of the vector word, 0x00-0xFF
    UINT dwIEAddr;   // enable register, 0 for a source that cannot be masked
    BYTE bIEBit;     // 0-7
    UINT dwIRQAddr;  // request register, 0xF000-0xFFFF
    BYTE bIRQBit;    // 0-7
    char szName[20]; // NUL-terminated, at most 19 characters
};
CORVEX_STATIC_ASSERT(sizeof(_CORVEX_INTERRUPT_TABLE) == 40, "interrupt record layout");
CORVEX_STATIC_ASSERT(offsetof(_CORVEX_INTERRUPT_TABLE, dwIEAddr) == 4, "dwIEAddr");
CORVEX_STATIC_ASSERT(offsetof(_CORVEX_INTERRUPT_TABLE, bIEBit) == 8, "bIEBit");
CORVEX_STATIC_ASSERT(offsetof(_CORVEX_INTERRUPT_TABLE, dwIRQAddr) == 12, "dwIRQAddr");
CORVEX_STATIC_ASSERT(offsetof(_CORVEX_INTERRUPT_TABLE, bIRQBit) == 16, "bIRQBit");
CORVEX_STATIC_ASSERT(offsetof(_CORVEX_INTERRUPT_TABLE, szName) == 17, "szName");
