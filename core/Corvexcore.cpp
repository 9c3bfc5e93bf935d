// The core object: construction, memory configuration, lazy defaults and the
// memory and register access methods.
#include "Corvexcore.h"

#include <algorithm>
#include <cstdio>

#include "ConsoleLog.h"
#include "CoreInternal.h"

namespace {

// Extended memory holds addresses from 0x10000 up, stored from index 0, so address a lives at
// index a - 0x10000; the banks below that belong to code and data memory.
constexpr UINT kBankEnd = 0xFFFF;       // last address of the code and data banks
constexpr UINT kExtBase = 0x10000;      // first address held by extended memory
constexpr UINT kCodeLimit = 0xFFFFF;    // 20-bit code space
constexpr UINT kDataLimit = 0xFFFFFF;   // 24-bit data space
constexpr UINT kExtCodeEnd = kCodeLimit - kExtBase; // 0xEFFFF
constexpr UINT kExtDataEnd = kDataLimit - kExtBase; // 0xFEFFFF

// InitSetting and the default-code setter fill in default ranges for a memory for which this is
// false.
bool HasRange(const CT6Memory& mem) { return mem.m_start <= mem.m_end; }

// A refused size leaves all three memories without bytes.
void EmptyMemories(CT6Memory& code, CT6Memory& data, CT6Memory& ext)
{
    code.SetRange(0, 0);
    data.SetRange(0, 0);
    ext.SetRange(0, 0);
}

// After one side (code or data) got its new end, extended memory is sized to
// reach the larger of that end and the other side's end, judged with the
// side's old end.
void ResizeExtended(CT6Memory& ext, UINT newEnd, UINT oldEnd, UINT otherEnd)
{
    // The side now ends at the bank, so it needs no extended bytes. Extended memory shrinks to the
    // other side's need only if this side's old end was the larger one.
    if (newEnd == kBankEnd) {
        if (!HasRange(ext)) {
            ext.SetRange(0, 0);
        } else if (oldEnd > otherEnd) {
            // Keeps the subtraction from wrapping when the other side also stays inside its bank;
            // extended memory is then set to index 0..0.
            if (otherEnd < kExtBase) otherEnd = kExtBase;
            ext.SetRange(0, otherEnd - kExtBase);
        }
    } else {
        // Example: code end 0x3FFFF with data end 0x1FFFF gives indices 0..0x2FFFF. Code end
        // 0x17FFF after 0xFFFFF, with the same data end, shrinks to 0..0xFFFF.
        if (otherEnd < newEnd) ext.SetRange(0, newEnd - kExtBase);
        else if (oldEnd > otherEnd) ext.SetRange(0, otherEnd - kExtBase);
    }
}

} // namespace

// The STOP acceptor and the standby control byte are watched from the start,
// with or without an interrupt table.
CCorvexcore::CCorvexcore() : m_internals(std::make_unique<CoreInternals>()) { RebuildWatch(*this); }

CCorvexcore::~CCorvexcore()
{
    if (m_traceFile) {
        std::fclose(m_traceFile);
        m_traceFile = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Configuration

int CCorvexcore::m_SetCodeMemorySize(UINT start, UINT end)
{
    // Marked due even when the size is refused, since the memories change either way.
    MarkEndStepsDue(*this);
    int result = 0;
    if (start > kCodeLimit || end > kCodeLimit) result = SIM_ERR_SIZE;
    // A range error outranks a size error. Example: (0x100000, 5) returns SIM_ERR_RANGE.
    if (start > end) result = SIM_ERR_RANGE;
    if (result != 0) {
        // Either side's refusal clears both sides' ranges and all three memories.
        EmptyMemories(m_CMem, m_DMem, m_GMem);
        m_nCodeStart = m_nCodeEnd = 0;
        m_nDataStart = m_nDataEnd = 0;
        if (m_nLogState == 1) corvex_console::ReportCodeSetting(*this, true);
        return result;
    }

    // Example: (0x1235, 0x8000) becomes 0x1234..0xFFFF, and (0, 0x2FFFE) becomes 0..0x2FFFF. The
    // end never lies below the bank's last address.
    start &= ~1u;
    end |= 1u;
    if (end < kBankEnd) end = kBankEnd;

    // Code memory covers start..0xFFFF only; addresses above the bank go to extended memory.
    m_CMem.SetRange(start, kBankEnd); // empty when start is above the bank

    // Must run before m_nCodeEnd is updated, because it compares against the old end.
    ResizeExtended(m_GMem, end, m_nCodeEnd, m_nDataEnd);

    m_nCodeStart = start;
    m_nCodeEnd = end;
    if (m_nLogState == 1) corvex_console::ReportCodeSetting(*this, true);
    return SIM_OK;
}

// Same steps as the code setter, against the 24-bit data limit and with the two sides swapped.
int CCorvexcore::m_SetDataMemorySize(UINT start, UINT end)
{
    MarkEndStepsDue(*this);
    int result = 0;
    if (start > kDataLimit || end > kDataLimit) result = SIM_ERR_SIZE;
    if (start > end) result = SIM_ERR_RANGE;
    if (result != 0) {
        EmptyMemories(m_CMem, m_DMem, m_GMem);
        m_nCodeStart = m_nCodeEnd = 0;
        m_nDataStart = m_nDataEnd = 0;
        if (m_nLogState == 1) corvex_console::ReportDataSetting(*this, true);
        return result;
    }

    start &= ~1u;
    end |= 1u;
    if (end < kBankEnd) end = kBankEnd;

    m_DMem.SetRange(start, kBankEnd);

    ResizeExtended(m_GMem, end, m_nDataEnd, m_nCodeEnd);

    m_nDataStart = start;
    m_nDataEnd = end;
    if (m_nLogState == 1) corvex_console::ReportDataSetting(*this, true);
    return SIM_OK;
}

int CCorvexcore::m_SetRomWindowSize(UINT start, UINT end)
{
    int result = SIM_OK;
    // The ROM window lies inside the 16-bit bank. A refused range leaves the window at 0..0.
    if (start > kBankEnd || end > kBankEnd || start > end) {
        m_nRomWinStart = m_nRomWinEnd = 0;
        result = SIM_ERR_RANGE;
    } else if (start == 0 && end == 0) {
        // (0, 0) is stored as given, without rounding the end up to odd.
        m_nRomWinStart = m_nRomWinEnd = 0;
    } else {
        // Example: (0x2001, 0x3FFE) becomes 0x2000..0x3FFF.
        m_nRomWinStart = start & ~1u;
        m_nRomWinEnd = end | 1u;
    }
    if (m_nLogState == 1) corvex_console::ReportRomWindow(*this, true);
    return result;
}

// Sizes code memory to the whole bank and extended memory to the code space
// (or further, when the configured data range already needs more).
static void DefaultCodeRange(CCorvexcore& core)
{
    UINT extEnd = kExtCodeEnd;
    // Keeps extended memory large enough for a data range that was already set above the code
    // space's need.
    if (core.m_nDataEnd >= kExtBase) extEnd = std::max(extEnd, core.m_nDataEnd - kExtBase);
    core.m_CMem.SetRange(0, kBankEnd);
    core.m_GMem.SetRange(0, extEnd);
    core.m_nCodeStart = 0;
    core.m_nCodeEnd = kCodeLimit;
}

static void FillWords(CT6Memory& mem, WORD code)
{
    // Nothing is filled in fewer than two bytes.
    if (mem.size() < 2) return;
    BYTE* bytes = mem.data();
    // The fill stops at the end of the range or of the storage, whichever comes first. Storage is
    // indexed by the same numbers as m_start and m_end.
    const uint64_t end = std::min<uint64_t>(mem.m_end, uint64_t(mem.size()) - 1);
    // Each word is stored low byte first: code 0x1234 gives 0x34, 0x12. An odd last byte is left
    // unfilled.
    for (uint64_t i = mem.m_start; i + 1 <= end; i += 2) {
        bytes[i] = BYTE(code);
        bytes[i + 1] = BYTE(code >> 8);
    }
}

int CCorvexcore::m_SetCodeMemoryDefaultCode(WORD code)
{
    // Stored first, so InitSetting treats the default code as set from then on.
    m_nDefaultCode = code;
    // An unconfigured code memory gets the default range first, so the fill has bytes to write to.
    if (!HasRange(m_CMem)) DefaultCodeRange(*this);
    FillWords(m_CMem, code);
    FillWords(m_GMem, code);
    return SIM_OK;
}

int CCorvexcore::m_SetMemoryModel(BYTE model)
{
    // Only 0 and 1 are accepted; the console report calls 1 LARGE and 0 SMALL.
    if (model > 1) return SIM_ERR_MODEL;
    m_byMemoryModel = model;
    if (m_nLogState == 1) corvex_console::ReportMemoryModel(model);
    return SIM_OK;
}

int CCorvexcore::m_SetPeriBCD(BYTE on)
{
    if (on > 1) return SIM_ERR_PERI;
    m_bcd.SetEnable(on);
    return SIM_OK;
}

// Each default applies only to a part the host left unset, and it is logged as an InitSetting
// line.
void CCorvexcore::InitSetting()
{
    const bool log = m_nLogState == 1;
    if (!HasRange(m_CMem)) {
        DefaultCodeRange(*this);
        if (log) {
            corvex_console::ReportInitSetting();
            corvex_console::ReportCodeSetting(*this, false);
        }
    }
    if (!HasRange(m_DMem)) {
        m_DMem.SetRange(0, kBankEnd);
        m_GMem.SetRange(0, kExtDataEnd);
        m_nDataStart = 0;
        m_nDataEnd = kDataLimit;
        if (log) {
            corvex_console::ReportInitSetting();
            corvex_console::ReportDataSetting(*this, false);
        }
    }
    // A window with start above end counts as unset and becomes 0..0x7FFF.
    if (m_nRomWinStart > m_nRomWinEnd) {
        m_nRomWinStart = 0;
        m_nRomWinEnd = 0x7FFF;
        if (log) {
            corvex_console::ReportInitSetting();
            corvex_console::ReportRomWindow(*this, false);
        }
    }
    // -1 means no default code was ever set, so memory is filled with 0xFFFF.
    if (m_nDefaultCode == -1) m_SetCodeMemoryDefaultCode(0xFFFF);
    // Lets the lazy checks in the transfer and register methods skip this call afterwards.
    m_bInitialised = 1;
}

// ---------------------------------------------------------------------------
// Data bank with the ROM window

int CCorvexcore::ReadDMemory(UINT address, BYTE* out) { return BankRead(*this, address, out); }

// Each byte goes through the ROM window test on its own, so a word at the window's edge takes one
// byte from each memory. *out is left unchanged on failure.
int CCorvexcore::ReadWordDMemory(UINT address, WORD* out)
{
    BYTE lo = 0, hi = 0;
    if (ReadDMemory(address, &lo) != 0) return -1;
    if (ReadDMemory(address + 1, &hi) != 0) return -1;
    *out = WORD(lo | (hi << 8));
    return 0;
}

int CCorvexcore::WriteDMemory(UINT address, BYTE value) { return BankWrite(*this, address, value); }

// The low byte is written first. If the high byte is refused, the low byte stays written.
int CCorvexcore::WriteWordDMemory(UINT address, WORD value)
{
    if (WriteDMemory(address, BYTE(value)) != 0) return -1;
    return WriteDMemory(address + 1, BYTE(value >> 8));
}

// ---------------------------------------------------------------------------
// Memory transfers. The last address (address + count - 1) is computed in 64
// bits, so no transfer wraps around the address space; a count of 0 transfers
// nothing and succeeds.

int CCorvexcore::m_ReadCodeMemory(UINT address, UINT count, BYTE* out)
{
    // Every transfer sets up defaults lazily on its first use.
    if (!m_bInitialised) InitSetting();
    if (count == 0) return SIM_OK;
    // Example: address 0xFFFE with count 4 gives last 0x10001. Two bytes come from code memory and
    // two from extended indices 0 and 1.
    const uint64_t last = uint64_t(address) + count - 1;
    uint64_t a = address;
    // A refusal inside the bank reports SIM_ERR_EXCEPTION; beyond the bank it reports
    // SIM_ERR_RANGE.
    for (; a <= last && a <= kBankEnd; ++a) {
        if (m_CMem.ReadByte(UINT(a), &out[a - address]) != 0) return SIM_ERR_EXCEPTION;
    }
    for (; a <= last; ++a) {
        const uint64_t index = a - kExtBase;
        if (index > m_GMem.m_end || m_GMem.ReadByte(UINT(index), &out[a - address]) != 0)
            return SIM_ERR_RANGE;
    }
    return SIM_OK;
}

int CCorvexcore::m_WriteCodeMemory(UINT address, UINT count, BYTE* data)
{
    if (!m_bInitialised) InitSetting();
    MarkEndStepsDue(*this);
    if (count == 0) return SIM_OK;
    const bool log = m_nLogState == 1;
    const uint64_t last = uint64_t(address) + count - 1;
    uint64_t a = address;
    // Bytes written before a refused one stay written, and each part is logged only once it
    // completes.
    if (a <= kBankEnd) {
        const uint64_t partLast = std::min<uint64_t>(last, kBankEnd);
        for (; a <= partLast; ++a) {
            // The configured code range is checked as well as the memory's own refusal.
            if (a < m_nCodeStart || a > m_nCodeEnd || m_CMem.WriteByte(UINT(a), data[a - address]) != 0)
                return SIM_ERR_RANGE;
        }
        if (log) corvex_console::DumpCodeWrite(*this, address, partLast);
    }
    if (a <= last) {
        const uint64_t partFirst = a;
        for (; a <= last; ++a) {
            if (a < m_nCodeStart || a > m_nCodeEnd ||
                m_GMem.WriteByte(UINT(a - kExtBase), data[a - address]) != 0)
                return SIM_ERR_RANGE;
        }
        if (log) corvex_console::DumpCodeWrite(*this, partFirst, last);
    }
    return SIM_OK;
}

int CCorvexcore::m_ReadDataMemory(UINT address, UINT count, BYTE* out)
{
    if (!m_bInitialised) InitSetting();
    if (count == 0) return SIM_OK;
    const uint64_t last = uint64_t(address) + count - 1;
    uint64_t a = address;
    for (; a <= last && a <= kBankEnd; ++a) {
        if (a < m_nDataStart || a > m_nDataEnd) return SIM_ERR_RANGE;
        if (ReadDMemory(UINT(a), &out[a - address]) != 0) return SIM_ERR_EXCEPTION;
    }
    // Fails before any extended byte is read when the data space ends inside the bank.
    if (a <= last && m_nDataEnd < kExtBase) return SIM_ERR_RANGE;
    for (; a <= last; ++a) {
        if (a < m_nDataStart || a > m_nDataEnd) return SIM_ERR_RANGE;
        if (m_GMem.ReadByte(UINT(a - kExtBase), &out[a - address]) != 0) return SIM_ERR_RANGE;
    }
    return SIM_OK;
}

int CCorvexcore::m_WriteDataMemory(UINT address, UINT count, BYTE* data)
{
    if (!m_bInitialised) InitSetting();
    MarkEndStepsDue(*this); // the end-of-instruction steps look at what the host wrote
    if (count == 0) return SIM_OK;
    const bool log = m_nLogState == 1;
    const uint64_t last = uint64_t(address) + count - 1;
    uint64_t a = address;
    if (a <= kBankEnd) {
        const uint64_t partLast = std::min<uint64_t>(last, kBankEnd);
        for (; a <= partLast; ++a) {
            if (a < m_nDataStart || a > m_nDataEnd) return SIM_ERR_RANGE;
            // Goes through the ROM window rule: a byte inside the window is dropped with success,
            // and watched bytes mark the end-of-instruction steps due.
            if (WriteDMemory(UINT(a), data[a - address]) != 0) return SIM_ERR_EXCEPTION;
        }
        if (log) corvex_console::DumpDataWrite(*this, address, partLast);
    }
    if (a <= last) {
        // As for reads, with the bank part already written.
        if (m_nDataEnd < kExtBase) return SIM_ERR_RANGE;
        const uint64_t partFirst = a;
        for (; a <= last; ++a) {
            if (a < m_nDataStart || a > m_nDataEnd) return SIM_ERR_RANGE;
            if (m_GMem.WriteByte(UINT(a - kExtBase), data[a - address]) != 0) return SIM_ERR_RANGE;
        }
        if (log) corvex_console::DumpDataWrite(*this, partFirst, last);
    }
    return SIM_OK;
}

int CCorvexcore::m_WriteBitDataMemory(UINT address, BYTE bit, BYTE value)
{
    if (!m_bInitialised) InitSetting();
    BYTE byte = 0;
    // Read-modify-write through the full transfer checks, so a refused address changes nothing.
    if (m_ReadDataMemory(address, 1, &byte) != SIM_OK) return SIM_ERR_RANGE;
    // Only the low three bits of bit count: bit 9 selects bit 1.
    const BYTE mask = BYTE(1u << (bit & 7));
    byte = (value & 1) ? BYTE(byte | mask) : BYTE(byte & ~mask);
    const int result = m_WriteDataMemory(address, 1, &byte);
    // The trace line is written whatever the write returned.
    if (m_nLogState == 2) {
        // The arguments as the caller passed them.
        char line[80];
        std::snprintf(line, sizeof line, "----- WriteBitDataMemory : %04X.%d <- %d -----", address, int(bit),
                      int(value));
        TraceText(line);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Registers and plain state

int CCorvexcore::m_ReadReg(BYTE number, UINT* out)
{
    if (!m_bInitialised) InitSetting();
    // Only registers 0..31 exist.
    if (number > 31) return SIM_ERR_REGISTER;
    *out = m_reg.GetReg(number);
    return SIM_OK;
}

int CCorvexcore::m_WriteReg(BYTE number, UINT value)
{
    if (!m_bInitialised) InitSetting();
    if (number > 31) return SIM_ERR_REGISTER;
    m_reg.SetReg(number, value);
    // A register write counts as a host change, which the end-of-instruction steps may read.
    MarkEndStepsDue(*this);
    return SIM_OK;
}

// m_nCount is raised by the instruction cycle for each instruction run.
int CCorvexcore::m_GetCount(UINT* out)
{
    *out = m_nCount;
    return SIM_OK;
}

int CCorvexcore::m_LogState() { return m_nLogState; }

BYTE CCorvexcore::GetSimRun() { return m_bySimRun; }

void CCorvexcore::m_SetDSR(BYTE dsr) { m_byDSR = dsr; }

BYTE CCorvexcore::m_GetDSR() { return m_byDSR; }

void CCorvexcore::m_SetDsrPrefix(BYTE prefix)
{
    m_byDsrPrefix = prefix;
    // The cycle and the batch loop take their fast path only when no step is due and no prefix is
    // set; this marks a change of the prefix so their tests are made again.
    MarkEndStepsDue(*this);
}

BYTE CCorvexcore::m_GetDsrPrefix() { return m_byDsrPrefix; }
