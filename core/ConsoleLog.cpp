// The console report of log state 1.
#include "ConsoleLog.h"

#include <cstdlib>
#include <iomanip>
#include <iostream>

namespace corvex_console {

namespace {

void RangeLine(const char* label, UINT start, UINT end)
{
    std::cout << label << std::hex << start << " - " << end << std::endl;
}

void MemoryLine(const char* label, const CT6Memory& mem)
{
    std::cout << label << std::hex << mem.m_start << "  End: " << mem.m_end << std::endl;
}

// Prints the bytes first..last of a memory array, two hex digits and a space
// each, a line break after every index ending in F and one at the end. The
// dump stops at the end of the allocated bytes. byteAt returns false there.
template <typename ByteAt>
void DumpBytes(uint64_t first, uint64_t last, ByteAt byteAt)
{
    std::cout << std::hex << std::setfill('0');
    for (uint64_t i = first; i <= last; ++i) {
        BYTE b = 0;
        if (!byteAt(i, b)) break;
        std::cout << std::setw(2) << unsigned(b) << ' ';
        if ((i & 0xF) == 0xF) std::cout << std::endl;
    }
    std::cout << std::endl;
}

// The written span widened by 16 at each end: not below the first written
// index when that is 16 or less, not beyond the last when it already lies at
// or above 'ceiling'.
void Widen(uint64_t& first, uint64_t& last, uint64_t ceiling)
{
    first = first > 16 ? first - 16 : first;
    last = last >= ceiling ? last : last + 16;
}

bool RawByte(const CT6Memory& mem, uint64_t index, BYTE& out)
{
    if (index >= mem.size()) return false;
    out = mem.data()[index];
    return true;
}

void DumpExtended(const CT6Memory& gmem, uint64_t first, uint64_t last, uint64_t ceiling)
{
    first -= 0x10000;
    last -= 0x10000;
    Widen(first, last, ceiling);
    DumpBytes(first, last, [&](uint64_t i, BYTE& b) { return RawByte(gmem, i, b); });
}

} // namespace

void ReportCodeSetting(const CCorvexcore& core, bool withResult)
{
    if (withResult) std::cout << " Result:" << std::endl;
    RangeLine(" Code Range: ", core.m_nCodeStart, core.m_nCodeEnd);
    MemoryLine(" CMem Start: ", core.m_CMem);
    MemoryLine(" GMem Start: ", core.m_GMem);
}

void ReportDataSetting(const CCorvexcore& core, bool withResult)
{
    if (withResult) std::cout << " Result:" << std::endl;
    RangeLine(" Data Range: ", core.m_nDataStart, core.m_nDataEnd);
    MemoryLine(" DMem Start: ", core.m_DMem);
    MemoryLine(" GMem Start: ", core.m_GMem);
}

void ReportRomWindow(const CCorvexcore& core, bool withResult)
{
    if (withResult) std::cout << " Result:" << std::endl;
    RangeLine(" RomWindow Range: ", core.m_nRomWinStart, core.m_nRomWinEnd);
}

void ReportInitSetting()
{
    std::cout << " InitSetting:" << std::endl;
}

void ReportMemoryModel(BYTE model)
{
    std::cout << (model == 1 ? " Memory Model: LARGE" : " Memory Model: SMALL") << std::endl;
}

void ReportInterruptTable(const CCorvexcore& core)
{
    std::cout << " Interrupt Table:" << std::endl;
    for (unsigned k = 0; k < core.m_byIntCount && k < 64; ++k) {
        const IntEntry& e = core.m_intTable[k];
        std::cout << ' ' << std::dec << std::setw(2) << std::setfill('0') << (k + 1) << '.'
                  << " Vector: " << std::hex << std::setw(4) << e.dwVector
                  << "  IE: " << std::setw(4) << e.dwIEAddr << '.' << std::dec << unsigned(e.bIEBit)
                  << "  IRQ: " << std::hex << std::setw(4) << e.dwIRQAddr << '.' << std::dec
                  << unsigned(e.bIRQBit) << "  Name: " << e.szName << std::endl;
    }
}

void DumpCodeWrite(CCorvexcore& core, uint64_t first, uint64_t last)
{
    if (last <= 0xFFFF) {
        Widen(first, last, 0xFFF0);
        DumpBytes(first, last, [&](uint64_t i, BYTE& b) { return RawByte(core.m_CMem, i, b); });
    } else {
        DumpExtended(core.m_GMem, first, last, 0xEFFF0);
    }
}

void DumpDataWrite(CCorvexcore& core, uint64_t first, uint64_t last)
{
    if (last <= 0xFFFF) {
        Widen(first, last, 0xFFF0);
        // Bytes of the ROM window come from code memory, the rest from the
        // data bank.
        DumpBytes(first, last, [&](uint64_t i, BYTE& b) {
            return RawByte(core.IsRomWinRange(UINT(i)) ? core.m_CMem : core.m_DMem, i, b);
        });
    } else {
        DumpExtended(core.m_GMem, first, last, 0xFEFFF0);
    }
}

} // namespace corvex_console
