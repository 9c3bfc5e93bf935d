// The interrupt unit: the interrupt table, interrupt acceptance, the STOP
// acceptor and the standby request at the end of each instruction, the wake-up
// check of HALT and STOP, and the reset.
//
// Special-function bytes (request and enable registers, 0xF008, 0xF009,
// 0xF400) are read and written directly in the data bank by address, without
// the ROM window or the range check. A bank without storage (left by a failed
// memory size setting) reads as 0 and drops writes.
#include <cstring>

#include "ConsoleLog.h"
#include "CoreInternal.h"

namespace {

constexpr UINT kStopAcceptorAddr = 0xF008; // arming sequence for STOP
constexpr UINT kStandbyAddr = 0xF009;      // bit 0 HALT, bit 1 STOP
constexpr UINT kBcdCommandAddr = 0xF400;   // set to 0xFF by reset
constexpr UINT kBcdFirst = 0xF400;         // the BCD unit's area ...
constexpr UINT kBcdLast = 0xF4FF;
constexpr UINT kBcdTriggerLast = 0xF405;   // ... and the stores that make it run
constexpr UINT kSfrFirst = 0xF000;
constexpr UINT kSfrLast = 0xFFFF;

constexpr BYTE kMIE = 0x08;
constexpr BYTE kELEVEL = 0x03;

bool InSfr(UINT address) { return address >= kSfrFirst && address <= kSfrLast; }

} // namespace

// ---------------------------------------------------------------------------
// Special-function bytes

BYTE CCorvexcore::SfrByte(UINT address) const
{
    return address < m_DMem.size() ? m_DMem.data()[address] : 0;
}

void CCorvexcore::SetSfrByte(UINT address, BYTE value)
{
    if (address < m_DMem.size()) m_DMem.data()[address] = value;
}

// ---------------------------------------------------------------------------
// The interrupt table

int CCorvexcore::m_SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries)
{
    if (count > 64) return SIM_ERR_INT_COUNT;
    for (unsigned i = 0; i < count; ++i) {
        const _CORVEX_INTERRUPT_TABLE& e = entries[i];
        if (e.dwVector > 0xFF) return SIM_ERR_INT_VECTOR;
        if (e.dwIEAddr != 0 && !InSfr(e.dwIEAddr)) return SIM_ERR_INT_IE_ADDR;
        if (!InSfr(e.dwIRQAddr)) return SIM_ERR_INT_IRQ_ADDR;
        if (e.bIEBit > 7) return SIM_ERR_INT_IE_BIT;
        if (e.bIRQBit > 7) return SIM_ERR_INT_IRQ_BIT;
        // The name must end within its field: a name of 20 characters has no
        // room for its NUL and is refused without reading past the field.
        if (std::memchr(e.szName, 0, sizeof(e.szName)) == nullptr) return SIM_ERR_INT_NAME;
    }

    std::memset(m_intTable, 0, sizeof(m_intTable));
    for (unsigned i = 0; i < count; ++i) {
        const _CORVEX_INTERRUPT_TABLE& e = entries[i];
        IntEntry& t = m_intTable[i];
        t.dwVector = e.dwVector;
        t.dwIEAddr = e.dwIEAddr;
        t.bIEBit = e.bIEBit;
        t.bIEMask = BYTE(1u << e.bIEBit);
        t.dwIRQAddr = e.dwIRQAddr;
        t.bIRQBit = e.bIRQBit;
        t.bIRQMask = BYTE(1u << e.bIRQBit);
        std::memcpy(t.szName, e.szName, sizeof(t.szName));
    }
    m_byIntCount = count;
    RebuildWatch(*this);
    MarkEndStepsDue(*this);

    if (m_nLogState == 1) corvex_console::ReportInterruptTable(*this);
    return SIM_OK;
}

// Marks the data bytes whose change by an instruction can make the
// end-of-instruction steps act: the request registers of the table, the STOP
// acceptor and the standby control byte. A request register inside the BCD
// unit's area can also be written by the unit, which runs on a store to one
// of its trigger bytes, so those are watched too in that case.
void RebuildWatch(CCorvexcore& c)
{
    BYTE* watch = CoreEngine::In(c).watch;
    constexpr UINT base = CoreInternals::kWatchBase;
    std::memset(watch, 0, CoreInternals::kWatchSize);
    bool bcd = false;
    for (unsigned i = 0; i < c.m_byIntCount; ++i) {
        const UINT a = c.m_intTable[i].dwIRQAddr;
        watch[a - base] = 1;
        if (a >= kBcdFirst && a <= kBcdLast) bcd = true;
    }
    watch[kStopAcceptorAddr - base] = 1;
    watch[kStandbyAddr - base] = 1;
    if (bcd)
        for (UINT a = kBcdFirst; a <= kBcdTriggerLast; ++a) watch[a - base] = 1;
}

// ---------------------------------------------------------------------------
// End of an instruction: interrupt acceptance, STOP acceptor, standby request

namespace {

// Special-function bytes of a data bank that holds all 64 KB (the usual
// case: every table address is below 0x10000) ...
struct FullBank {
    const BYTE* bank;
    BYTE operator[](UINT address) const { return bank[address]; }
};

// ... and of a bank with less storage, where missing bytes read as 0.
struct ShortBank {
    const BYTE* bank;
    size_t size;
    BYTE operator[](UINT address) const { return address < size ? bank[address] : 0; }
};

// The first source, in table order, that is accepted: its request bit set,
// and either non-maskable or enabled while maskable ones are allowed.
// requestSeen tells whether a request bit was met on the way.
template <typename Sfr>
const IntEntry* FindAccepted(const IntEntry* e, const IntEntry* end, Sfr sfr, bool maskableAllowed,
                             bool& requestSeen)
{
    for (; e != end; ++e) {
        if ((sfr[e->dwIRQAddr] & e->bIRQMask) == 0) continue;
        requestSeen = true;
        if (e->dwIEAddr == 0 || (maskableAllowed && (sfr[e->dwIEAddr] & e->bIEMask) != 0)) return e;
    }
    return nullptr;
}

template <typename Sfr>
bool AnyRequest(const IntEntry* e, const IntEntry* end, Sfr sfr)
{
    for (; e != end; ++e)
        if (sfr[e->dwIRQAddr] & e->bIRQMask) return true;
    return false;
}

} // namespace

// Accepts at most one source, in table order. requestSeen tells whether any
// source with its request bit set was met. -1 when the vector word of the
// accepted source cannot be read (the saved state stays, the request bit
// stays set).
int CCorvexcore::AcceptInterrupt(WORD nextPC, bool& requestSeen)
{
    CRegister& R = m_reg;
    const bool maskableAllowed = (R.m_psw & kMIE) != 0 && (R.m_psw & kELEVEL) < 2;
    const IntEntry* const first = m_intTable;
    const IntEntry* const end = m_intTable + m_byIntCount;
    const IntEntry* accepted =
        m_DMem.size() > kSfrLast
            ? FindAccepted(first, end, FullBank{m_DMem.data()}, maskableAllowed, requestSeen)
            : FindAccepted(first, end, ShortBank{m_DMem.data(), m_DMem.size()}, maskableAllowed, requestSeen);
    if (!accepted) return 0;

    // Level 2 for the non-maskable source, 1 for a maskable one; the state of
    // the interrupted code goes to that level's link registers.
    const bool nonMaskable = accepted->dwIEAddr == 0;
    const unsigned level = nonMaskable ? 2 : 1;
    R.m_lr[level] = m_bPcWritten ? R.m_pc : nextPC;
    if (m_byMemoryModel == 1) {
        R.m_lcsr[level] = R.m_csr;
        R.m_csr = 0;
    }
    R.m_epsw[level] = R.m_psw;
    R.m_psw = BYTE((R.m_psw & ~kELEVEL) | level);
    if (!nonMaskable) R.m_psw &= BYTE(~kMIE);

    // Vectors are words of code memory below 0x10000 in both memory models.
    WORD vector = 0;
    if (m_CMem.ReadWord(accepted->dwVector, &vector) != 0) return -1;
    R.m_pc = vector;
    m_bPcWritten = 1;
    SetSfrByte(accepted->dwIRQAddr, BYTE(SfrByte(accepted->dwIRQAddr) & ~accepted->bIRQMask));
    return 0;
}

// True while the end-of-instruction steps could act: a request bit of the
// table, a non-zero STOP acceptor byte or a standby bit is set.
static bool EndStepsActive(const CCorvexcore& c)
{
    const IntEntry* const first = c.m_intTable;
    const IntEntry* const end = c.m_intTable + c.m_byIntCount;
    const CT6Memory& d = c.m_DMem;
    const bool request = d.size() > kSfrLast ? AnyRequest(first, end, FullBank{d.data()})
                                             : AnyRequest(first, end, ShortBank{d.data(), d.size()});
    const ShortBank sfr{d.data(), d.size()};
    return request || sfr[kStopAcceptorAddr] != 0 || (sfr[kStandbyAddr] & 3) != 0;
}

int CCorvexcore::EndSteps(WORD nextPC)
{
    // Interrupt acceptance, not right after a DSR prefix instruction.
    bool requestSeen = false;
    const bool accepting = m_byDsrPrefix != 2;
    if (accepting && AcceptInterrupt(nextPC, requestSeen) != 0) return -1;

    // STOP acceptor: 0x50 then 0xA0 (those bits set, as two consecutive
    // non-zero writes) arms it; any other non-zero write disarms it.
    const BYTE acceptor = SfrByte(kStopAcceptorAddr);
    if (acceptor != 0) {
        if ((acceptor & 0x50) == 0x50 && m_byStopAcceptor == 0) m_byStopAcceptor = 1;
        else if ((acceptor & 0xA0) == 0xA0 && m_byStopAcceptor == 1) m_byStopAcceptor = 2;
        else m_byStopAcceptor = 0;
        SetSfrByte(kStopAcceptorAddr, 0);
    }

    // Standby request, only while no request bit is set (as far as the
    // acceptance looked).
    const BYTE standby = SfrByte(kStandbyAddr);
    if (!requestSeen) {
        if (standby & 2) {
            if (m_byStopAcceptor == 2) {
                m_bySimRun = SIMRUN_STOP;
                if (m_nLogState == 2) TraceText("----- Stop Mode -----");
            } else {
                SetSfrByte(kStandbyAddr, BYTE(standby & ~2));
            }
            m_byStopAcceptor = 0;
        } else if (standby & 1) {
            m_bySimRun = SIMRUN_HALT;
            if (m_nLogState == 2) TraceText("----- Halt Mode -----");
        }
    }

    // They stay due while a request bit or a standby bit is set (the STOP
    // acceptor byte is 0 now). The acceptance saw every request bit unless it
    // was skipped or stopped at the accepted source; then look again.
    CoreInternals& in = CoreEngine::In(*this);
    if (in.fullEndSteps || requestSeen || (SfrByte(kStandbyAddr) & 3) != 0) in.endStepsDue = 1;
    else in.endStepsDue = accepting ? 0 : EndStepsActive(*this);
    return 0;
}

// ---------------------------------------------------------------------------
// Wake-up from HALT and STOP

int CCorvexcore::m_CheckInterrupt()
{
    for (unsigned i = 0; i < m_byIntCount; ++i) {
        const IntEntry& e = m_intTable[i];
        if ((SfrByte(e.dwIRQAddr) & e.bIRQMask) == 0) continue;
        // Only the first pending source counts; MIE and the level do not.
        if (e.dwIEAddr == 0 || (SfrByte(e.dwIEAddr) & e.bIEMask) != 0) {
            m_bySimRun = SIMRUN_EXECUTE;
            SetSfrByte(kStandbyAddr, BYTE(SfrByte(kStandbyAddr) & ~3));
            MarkEndStepsDue(*this);
        }
        break;
    }
    return SIM_OK;
}

// ---------------------------------------------------------------------------
// Reset

int CCorvexcore::m_SimReset()
{
    if (!m_bInitialised) InitSetting();
    m_reg.Clear();
    // SP and PC from code words 0 and 2. A word that code memory does not
    // hold leaves its register at 0 and the reset reports the refused read.
    int result = SIM_OK;
    WORD word = 0;
    if (m_CMem.ReadWord(0, &word) == 0) m_reg.m_sp = word;
    else result = SIM_ERR_EXCEPTION;
    if (m_CMem.ReadWord(2, &word) == 0) m_reg.m_pc = word;
    else result = SIM_ERR_EXCEPTION;
    m_byDsrPrefix = 0;
    m_byStopAcceptor = 0;
    m_bySimRun = SIMRUN_EXECUTE;
    SetSfrByte(kBcdCommandAddr, 0xFF); // the BCD unit is not told
    MarkEndStepsDue(*this);
    return result;
}
