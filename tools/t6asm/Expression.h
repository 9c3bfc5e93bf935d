// Expressions and literals of the T6 assembler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace t6asm {

// A value of an expression. `known` is false while a symbol it uses has no
// value yet (first pass); such a value must not be used for anything that
// decides sizes or addresses.
struct Value {
    int64_t v = 0;
    bool known = true;
};

struct ExprContext {
    // The value of a (qualified) symbol, or nullopt when it is not defined.
    std::function<std::optional<Value>(const std::string&)> lookup;
    // Names that are part of the instruction syntax (registers, EA, SP, ...):
    // they end an expression instead of naming a symbol.
    std::function<bool(std::string_view)> isReserved;
    int64_t here = 0;           // the value of $
    std::string scope;          // the global label that local names (.name) belong to
    bool requireDefined = false; // an undefined symbol is an error (second pass)
};

// How deep an expression may nest: each parenthesis, function call and
// unary operator opens one level. The reader recurses once per level, so the
// bound keeps it far within the stack (also in a sanitizer build), and it
// lies far beyond any depth a program writes.
inline constexpr int kMaxExpressionDepth = 256;

struct ExprResult {
    bool parsed = false; // the text at the position is an expression
    Value value;
    std::string error;   // set when it parsed but cannot be evaluated
    size_t end = 0;      // position after the expression
    // The text nests deeper than kMaxExpressionDepth: `error` says so, and
    // the reading stopped there (the text is neither an expression nor not).
    bool tooDeep = false;
};

// Parses and evaluates the longest expression that starts at text[pos]
// (after blanks). Operators, by falling precedence: unary - + ~; * / %; + -;
// << >>; &; ^; |. Operands: numbers (decimal, 0x hex, 0b binary), character
// literals ('A', '\n'), $ (the current address), symbols, local symbols
// (.name), the functions lo() hi() seg() off(), and parentheses. Nesting
// deeper than kMaxExpressionDepth ends the reading with `tooDeep`.
ExprResult ParseExpression(std::string_view text, size_t pos, const ExprContext& ctx);

// "name" stays as it is; ".name" becomes "scope.name".
std::string QualifyName(std::string_view name, const std::string& scope);

bool IsIdentStart(char c);
bool IsIdentChar(char c);

// Reads a quoted string literal at text[pos] (after blanks) with the escapes
// \n \r \t \0 \\ \" \' \xHH; pos moves past it. nullopt when there is none or
// it is malformed (`error` then says why, empty when there was no quote).
std::optional<std::string> ParseStringLiteral(std::string_view text, size_t& pos, std::string& error);

size_t SkipBlanks(std::string_view text, size_t pos);

} // namespace t6asm
