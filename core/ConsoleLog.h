// Console report of log state 1: the settings the core ends up with and the
// bytes around each memory write, printed on standard output. Every line ends
// with std::endl (flush). The stream's base, fill and case flags set here stay
// in force afterwards.
#pragma once

#include <cstdint>

#include "Corvexcore.h"

namespace corvex_console {

// " Result:" (when withResult) and the code range, code memory and extended
// memory ranges.
void ReportCodeSetting(const CCorvexcore& core, bool withResult);
// " Result:" (when withResult) and the data range, data memory and extended
// memory ranges.
void ReportDataSetting(const CCorvexcore& core, bool withResult);
// " Result:" (when withResult) and the ROM window.
void ReportRomWindow(const CCorvexcore& core, bool withResult);
void ReportInitSetting();
void ReportMemoryModel(BYTE model);
// " Interrupt Table:" and one line per entry in use.
void ReportInterruptTable(const CCorvexcore& core);

// Dumps of a write of the addresses first..last, all on one side of 0x10000.
void DumpCodeWrite(CCorvexcore& core, uint64_t first, uint64_t last);
void DumpDataWrite(CCorvexcore& core, uint64_t first, uint64_t last);

} // namespace corvex_console
