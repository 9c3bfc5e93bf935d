/*
 * Formats one instruction as text. Disassemble finds the word's row in the instruction table and
 * copies that row's syntax string. Each {name} in the string is replaced by the row field whose
 * kind has that name, and AppendField formats the field by its kind. A row with no syntax string
 * prints as a data word.
 */
#include "Disasm.h"

#include <cstdio>
#include <cstring>

#include "InstTable.h"

namespace t6 {
namespace {

// Raw gives the field's unsigned bits and Value the number that the signed formats print. Both
// read the first and the second word.
void AppendField(std::string& out, const InstRow& row, const FieldSpec& f, uint16_t code, uint16_t next, long pc)
{
    char buf[24];
    const unsigned raw = f.Raw(code, next);
    const int value = f.Value(code, next);
    switch (f.kind) {
    case Fk::Imm8:
    case Fk::PswImm:
        std::snprintf(buf, sizeof buf, "0x%02X", raw);
        break;
    case Fk::Addr:
    case Fk::Disp16:
    case Fk::BitAddr:
    case Fk::Target:
        std::snprintf(buf, sizeof buf, "0x%04X", raw);
        break;
    case Fk::List:
        std::snprintf(buf, sizeof buf, "0x%X", raw);
        break;
    case Fk::Bit:
        // Only the low three bits are printed, which is a bit position from 0 to 7.
        std::snprintf(buf, sizeof buf, "%u", raw & 7u);
        break;
    case Fk::Imm7:
    case Fk::SpImm:
        std::snprintf(buf, sizeof buf, "%d", value);
        break;
    case Fk::Disp6:
        std::snprintf(buf, sizeof buf, "%+d", value);
        break;
    case Fk::Disp8:
        // With an address, the target is the instruction's end plus twice the displacement, kept
        // to 16 bits. For example, pc 0x1000, length 1 and value -3 give 0x1000 + 2 - 6, printed
        // as 0x0FFC.
        if (pc >= 0)
            std::snprintf(buf, sizeof buf, "0x%04X", unsigned(pc + 2 * row.length + 2 * value) & 0xFFFFu);
        else
            std::snprintf(buf, sizeof buf, "%+d", value);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%u", raw);
        break;
    }
    out += buf;
}

} // namespace

std::string Disassemble(uint16_t code, uint16_t next, long pc, int* length)
{
    const InstRow& row = kInstRows[RowOf(code)];
    // The length is set even for undefined words.
    if (length) *length = row.length;
    if (!row.syntax) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".DW 0x%04X", code);
        return buf;
    }
    std::string out;
    for (const char* p = row.syntax; *p;) {
        if (*p != '{') {
            out += *p++;
            continue;
        }
        // Every '{' in a syntax string needs a matching '}'.
        const char* close = std::strchr(p, '}');
        const std::string name(p + 1, close);
        // The first matching field is used. A name that matches no field prints nothing.
        for (const FieldSpec& f : row.f) {
            if (f.kind != Fk::None && name == FieldName(f.kind)) {
                AppendField(out, row, f, code, next, pc);
                break;
            }
        }
        p = close + 1;
    }
    return out;
}

} // namespace t6
