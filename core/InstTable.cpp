// The compile-time lookup from instruction word to instruction-table row.
#include "InstTable.h"

#include <array>

namespace t6 {
namespace {

// Each row claims every word it matches; the rows are applied from the last
// to the first, so the first matching row in table order keeps the word.
constexpr RowLookup BuildLookup()
{
    RowLookup table{};
    for (unsigned w = 0; w < 65536; ++w) table.rowOf[w] = uint8_t(kRowCount);
    for (size_t i = kInstRowCount; i-- > 0;) {
        const InstRow& row = kInstRows[i];
        const unsigned free = ~unsigned(row.mask) & 0xFFFFu;
        unsigned sub = free;
        while (true) { // every subset of the free bits
            table.rowOf[row.value | sub] = uint8_t(i);
            if (sub == 0) break;
            sub = (sub - 1) & free;
        }
    }
    return table;
}

} // namespace

alignas(64) constinit const RowLookup g_rowLookup = BuildLookup();

RowId LookupRow(uint16_t code) { return RowOf(code); }

} // namespace t6
