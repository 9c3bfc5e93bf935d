/*
 * Reads assembler expressions by recursive descent, one method per precedence level, from loosest
 * to tightest: |, ^, &, shifts, + and -, * / %, unary operators, then primaries (parentheses, $,
 * character literals, numbers, names and the lo/hi/seg/off functions). Each value carries a known
 * flag, so a symbol the lookup cannot resolve gives an unknown value instead of a failure. A
 * syntax failure clears m_ok and stops every operator loop, while range and division problems only
 * record a message and let reading go on. ParseStringLiteral uses the same escape reader as
 * character literals.
 */
#include "Expression.h"

#include <cctype>

namespace t6asm {

// The cast to unsigned char keeps bytes above 127 from reaching isalpha as negative values.
bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

size_t SkipBlanks(std::string_view text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos;
}

// Names that start with '.' are local and get the scope prepended, so scope "main" and ".loop"
// give "main.loop"; other names pass through unchanged.
std::string QualifyName(std::string_view name, const std::string& scope)
{
    if (!name.empty() && name[0] == '.') return scope + std::string(name);
    return std::string(name);
}

namespace {

// Also serves decimal and binary digits, since Number rejects any digit at or above its base.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One escaped or plain character of a literal at text[pos]; -1 on a bad escape.
int LiteralChar(std::string_view text, size_t& pos)
{
    // The caller must ensure pos is in range; pos ends just past the escape. For example "\x41"
    // reads both hex digits as 4*16+1 = 65, and "\x4" fails because two digits are required.
    char c = text[pos++];
    if (c != '\\') return static_cast<unsigned char>(c);
    if (pos >= text.size()) return -1;
    c = text[pos++];
    switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case '0': return 0;
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case 'x': {
        if (pos + 2 > text.size()) return -1;
        const int hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return -1;
        pos += 2;
        return hi * 16 + lo;
    }
    default: return -1;
    }
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// m_ok false means the text does not parse, and the enclosing loops then stop. m_error holds the
// first message, whether from a failure or from a recoverable check.
class Parser {
public:
    Parser(std::string_view text, size_t pos, const ExprContext& ctx) : m_text(text), m_pos(pos), m_ctx(ctx) {}

    // end is where reading stopped; the caller decides whether anything left after it is
    // acceptable.
    ExprResult Run()
    {
        ExprResult r;
        Value v = Or();
        r.parsed = m_ok;
        r.value = v;
        r.error = m_error;
        r.end = m_pos;
        r.tooDeep = m_tooDeep;
        return r;
    }

private:
    std::string_view m_text;
    size_t m_pos;
    const ExprContext& m_ctx;
    bool m_ok = true;
    std::string m_error;
    int m_depth = 0; // levels open: parentheses, function calls, unary operators
    bool m_tooDeep = false;

    char Peek()
    {
        // Peek consumes blanks by moving m_pos, but PeekAt does not, so "< <" is not read as a
        // shift.
        m_pos = SkipBlanks(m_text, m_pos);
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    char PeekAt(size_t offset) const
    {
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }
    Value Fail()
    {
        m_ok = false;
        return Value{0, false};
    }
    void Error(const std::string& message)
    {
        if (m_error.empty()) m_error = message;
    }
    // Opens one level of nesting; past the bound the whole reading fails
    // with that reason, before the recursion can use up the stack.
    bool Enter()
    {
        if (m_depth < kMaxExpressionDepth) {
            ++m_depth;
            return true;
        }
        m_tooDeep = true;
        m_error = "expression nested too deeply (more than " + std::to_string(kMaxExpressionDepth) + " levels)";
        m_ok = false;
        return false;
    }

    static Value Combine(Value a, Value b, int64_t result)
    {
        // An unknown operand makes the result unknown with value 0, whatever the operator
        // computed.
        if (!a.known || !b.known) return Value{0, false};
        return Value{result, true};
    }

    Value Or()
    {
        Value a = Xor();
        while (m_ok && Peek() == '|') {
            ++m_pos;
            Value b = Xor();
            a = Combine(a, b, a.v | b.v);
        }
        return a;
    }
    Value Xor()
    {
        Value a = And();
        while (m_ok && Peek() == '^') {
            ++m_pos;
            Value b = And();
            a = Combine(a, b, a.v ^ b.v);
        }
        return a;
    }
    Value And()
    {
        Value a = Shift();
        while (m_ok && Peek() == '&') {
            ++m_pos;
            Value b = Shift();
            a = Combine(a, b, a.v & b.v);
        }
        return a;
    }
    Value Shift()
    {
        Value a = Add();
        while (m_ok) {
            const char c = Peek();
            // A shift needs two identical adjacent characters; a lone '<' or '>' ends the
            // expression here.
            if ((c != '<' && c != '>') || PeekAt(1) != c) break;
            m_pos += 2;
            Value b = Add();
            // A shift count outside 0..62 records an error and yields 0, keeping the left side's
            // known flag so the reading continues.
            if (b.known && (b.v < 0 || b.v > 62)) {
                Error("shift count " + std::to_string(b.v) + " out of range 0..62");
                a = Value{0, a.known};
                continue;
            }
            // The left shift is done on uint64_t so that bits moving past the sign bit wrap
            // instead of overflowing a signed value.
            a = Combine(a, b, c == '<' ? int64_t(uint64_t(a.v) << b.v) : (a.v >> b.v));
        }
        return a;
    }
    Value Add()
    {
        Value a = Mul();
        while (m_ok) {
            const char c = Peek();
            if (c != '+' && c != '-') break;
            ++m_pos;
            Value b = Mul();
            // Adding and subtracting through uint64_t wraps on overflow, so 0x7FFFFFFFFFFFFFFF + 1
            // gives the most negative value.
            a = Combine(a, b, c == '+' ? int64_t(uint64_t(a.v) + uint64_t(b.v)) : int64_t(uint64_t(a.v) - uint64_t(b.v)));
        }
        return a;
    }
    Value Mul()
    {
        Value a = Unary();
        while (m_ok) {
            const char c = Peek();
            if (c != '*' && c != '/' && c != '%') break;
            ++m_pos;
            Value b = Unary();
            // Only a known zero divisor is reported; an unknown divisor skips the division, and
            // Combine then marks the result unknown.
            if (c != '*' && b.known && b.v == 0) {
                Error("division by zero");
                a = Value{0, a.known};
                continue;
            }
            a = Combine(a, b, c == '*' ? int64_t(uint64_t(a.v) * uint64_t(b.v)) : c == '/' ? (b.known ? a.v / b.v : 0) : (b.known ? a.v % b.v : 0));
        }
        return a;
    }
    Value Unary()
    {
        const char c = Peek();
        // Each unary operator counts as a nesting level, so a long run like "----5" is also
        // bounded by kMaxExpressionDepth.
        if (c == '-' || c == '+' || c == '~') {
            ++m_pos;
            if (!Enter()) return Fail();
            Value v = Unary();
            --m_depth;
            if (!v.known) return v;
            return Value{c == '-' ? int64_t(0 - uint64_t(v.v)) : c == '~' ? ~v.v : v.v, true};
        }
        return Primary();
    }
    Value Primary()
    {
        const char c = Peek();
        if (c == '(') {
            ++m_pos;
            if (!Enter()) return Fail();
            Value v = Or();
            --m_depth;
            if (!m_ok) return v;
            if (Peek() != ')') return Fail();
            ++m_pos;
            return v;
        }
        // A lone '$' is the current address from the context, but "$x" is not read as '$' followed
        // by x.
        if (c == '$' && !IsIdentChar(PeekAt(1))) {
            ++m_pos;
            return Value{m_ctx.here, true};
        }
        if (c == '\'') return CharLiteral();
        if (std::isdigit(static_cast<unsigned char>(c))) return Number();
        if (IsIdentStart(c) || (c == '.' && IsIdentStart(PeekAt(1)))) return Name();
        return Fail();
    }
    Value CharLiteral()
    {
        ++m_pos;
        if (m_pos >= m_text.size()) return Fail();
        const int ch = LiteralChar(m_text, m_pos);
        if (ch < 0 || m_pos >= m_text.size() || m_text[m_pos] != '\'') return Fail();
        ++m_pos;
        return Value{ch, true};
    }
    Value Number()
    {
        int base = 10;
        if (m_text[m_pos] == '0' && (PeekAt(1) == 'x' || PeekAt(1) == 'X')) {
            base = 16;
            m_pos += 2;
        } else if (m_text[m_pos] == '0' && (PeekAt(1) == 'b' || PeekAt(1) == 'B') &&
                   (PeekAt(2) == '0' || PeekAt(2) == '1')) {
            base = 2;
            m_pos += 2;
        }
        uint64_t v = 0;
        size_t digits = 0;
        while (m_pos < m_text.size()) {
            const int d = HexDigit(m_text[m_pos]);
            if (d < 0 || d >= base) break;
            v = v * uint64_t(base) + uint64_t(d);
            // Values above 32 bits record an error and restart from 0, but the remaining digits
            // are still consumed so the number ends in the right place.
            if (v > 0xFFFFFFFFull) {
                Error("number too large");
                v = 0;
            }
            ++m_pos;
            ++digits;
        }
        if (digits == 0 || (m_pos < m_text.size() && IsIdentChar(m_text[m_pos]))) return Fail();
        return Value{int64_t(v), true};
    }
    Value Name()
    {
        const size_t start = m_pos;
        if (m_text[m_pos] == '.') ++m_pos;
        while (m_pos < m_text.size() && IsIdentChar(m_text[m_pos])) ++m_pos;
        const std::string_view name = m_text.substr(start, m_pos - start);
        // Names the context reserves cannot be used as operands.
        if (m_ctx.isReserved && m_ctx.isReserved(name)) return Fail();

        // The four functions are matched case-insensitively and only when '(' follows, so a symbol
        // named lo is still usable. For 0x12345, lo gives 0x45, hi gives 0x23, seg gives 0x1 and
        // off gives 0x2345.
        if (name[0] != '.' && Peek() == '(') {
            const std::string fn = Lower(name);
            if (fn == "lo" || fn == "hi" || fn == "seg" || fn == "off") {
                ++m_pos;
                if (!Enter()) return Fail();
                Value v = Or();
                --m_depth;
                if (!m_ok) return v;
                if (Peek() != ')') return Fail();
                ++m_pos;
                if (!v.known) return v;
                if (fn == "lo") return Value{v.v & 0xFF, true};
                if (fn == "hi") return Value{(v.v >> 8) & 0xFF, true};
                if (fn == "seg") return Value{v.v >> 16, true};
                return Value{v.v & 0xFFFF, true};
            }
        }
        const std::string qualified = QualifyName(name, m_ctx.scope);
        // Without a lookup function, every name is treated as unknown.
        if (std::optional<Value> v = m_ctx.lookup ? m_ctx.lookup(qualified) : std::nullopt) return *v;
        // An undefined name becomes an error only when requireDefined is set; otherwise it stays
        // an unknown 0.
        if (m_ctx.requireDefined) Error("undefined symbol '" + qualified + "'");
        return Value{0, false};
    }
};

} // namespace

ExprResult ParseExpression(std::string_view text, size_t pos, const ExprContext& ctx)
{
    return Parser(text, pos, ctx).Run();
}

// Returns nullopt with an empty error when no opening quote follows the blanks, so the caller can
// try another form. Only on success does pos move, to just past the closing quote.
std::optional<std::string> ParseStringLiteral(std::string_view text, size_t& pos, std::string& error)
{
    size_t p = SkipBlanks(text, pos);
    error.clear();
    if (p >= text.size() || text[p] != '"') return std::nullopt;
    ++p;
    std::string out;
    while (true) {
        if (p >= text.size()) {
            error = "unterminated string";
            return std::nullopt;
        }
        if (text[p] == '"') break;
        const int ch = LiteralChar(text, p);
        if (ch < 0) {
            error = "bad escape in string";
            return std::nullopt;
        }
        out += char(ch);
    }
    pos = p + 1;
    return out;
}

} // namespace t6asm
