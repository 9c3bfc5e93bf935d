// Disassembler: instruction words to text, from the instruction table's
// syntax strings (the same rows the decoder and the assembler read).
#pragma once

#include <cstdint>
#include <string>

#include "CorvexDefs.h"

namespace t6 {

// The text of the instruction whose first word is `code` and second word
// `next`. With `pc` (the address of the instruction, 0-0xFFFF) branch
// targets print as absolute addresses; with pc < 0 they print as the signed
// displacement in words. Undefined words print as ".DW 0xHHHH".
// `length`, when given, receives the instruction's length in words.
CORVEXENGINE_API std::string Disassemble(uint16_t code, uint16_t next, long pc = -1, int* length = nullptr);

} // namespace t6
