// TEMPORARY minimal forms of the interrupt-table, wake-up and reset methods,
// so that the simulator library links and runs until the interrupt unit
// lands. The interrupt unit replaces this whole file: nothing here validates
// entries, and the core's cycle does not yet accept interrupts or enter
// HALT/STOP.
#include <cstring>

#include "Corvexcore.h"

int CCorvexcore::m_SetInterruptTable(BYTE count, _CORVEX_INTERRUPT_TABLE* entries)
{
    if (count > 64)
        return SIM_ERR_INT_COUNT;
    std::memset(m_intTable, 0, sizeof(m_intTable));
    for (int i = 0; i < count; ++i) {
        IntEntry& e = m_intTable[i];
        e.dwVector = entries[i].dwVector;
        e.dwIEAddr = entries[i].dwIEAddr;
        e.bIEBit = entries[i].bIEBit;
        e.bIEMask = static_cast<BYTE>(1u << (entries[i].bIEBit & 7));
        e.dwIRQAddr = entries[i].dwIRQAddr;
        e.bIRQBit = entries[i].bIRQBit;
        e.bIRQMask = static_cast<BYTE>(1u << (entries[i].bIRQBit & 7));
        std::memcpy(e.szName, entries[i].szName, sizeof(e.szName));
        e.szName[sizeof(e.szName) - 1] = 0;
    }
    m_byIntCount = count;
    return SIM_OK;
}

// Wakes the core from HALT or STOP when the first pending source is enabled.
int CCorvexcore::m_CheckInterrupt()
{
    for (int i = 0; i < m_byIntCount; ++i) {
        const IntEntry& e = m_intTable[i];
        BYTE irq = 0;
        if (m_DMem.ReadByte(e.dwIRQAddr & 0xFFFF, &irq) != 0 || !(irq & e.bIRQMask))
            continue;
        BYTE ie = 0;
        bool enabled = e.dwIEAddr == 0 ||
                       (m_DMem.ReadByte(e.dwIEAddr & 0xFFFF, &ie) == 0 && (ie & e.bIEMask));
        if (enabled) {
            m_bySimRun = SIMRUN_EXECUTE;
            BYTE sbycon = 0;
            if (m_DMem.ReadByte(0xF009, &sbycon) == 0)
                m_DMem.WriteByte(0xF009, sbycon & 0xFC);
        }
        break;
    }
    return SIM_OK;
}

int CCorvexcore::m_SimReset()
{
    if (!m_bInitialised)
        InitSetting();
    m_reg.Clear();
    WORD word = 0;
    if (m_CMem.ReadWord(0, &word) == 0)
        m_reg.m_sp = word;
    word = 0;
    if (m_CMem.ReadWord(2, &word) == 0)
        m_reg.m_pc = word;
    m_byDsrPrefix = 0;
    m_byStopAcceptor = 0;
    m_bySimRun = SIMRUN_EXECUTE;
    return SIM_OK;
}
