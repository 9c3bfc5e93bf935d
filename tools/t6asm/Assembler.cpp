/*
 * A multi-pass assembler for T6 source. Impl cuts each instruction-table row into a form once,
 * when it is built. Run then makes layout passes, which give labels their addresses and let
 * constants settle while only advancing pc. A final pass follows that encodes instructions, stores
 * bytes by address and builds the listing. Every source line goes through Line: labels, then "name
 * = value", then a directive or an instruction; .INCLUDE recurses through File with cycle and
 * depth checks. Errors are gathered as Diagnostics with duplicate texts dropped, and the public
 * methods only hand out what Impl gathered.
 */
#include "Assembler.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

#include "Expression.h"
#include "InstTable.h"
#include "RegularFile.h"

namespace t6asm {

std::string Diagnostic::Text() const
{
    if (line > 0) return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

std::optional<std::string> ReadFileFromDisk(const std::string& path)
{
    // Only a regular file, and the open never waits: a folder would read as
    // an empty source, a FIFO would hold the assembler.
    const int fd = t6::OpenRegularFileForReading(path.c_str());
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried, not taken for an error or the end of the file.
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and negative a failure; the descriptor is closed on both
        // paths.
        if (n <= 0) {
            ::close(fd);
            if (n < 0) return std::nullopt;
            return text;
        }
        text.append(buffer, size_t(n));
    }
}

namespace {

std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

std::string Hex(int64_t v, int digits)
{
    char buf[32];
    // The digits give the minimum width, zero-padded: Hex(0x1234, 5) gives "0x01234". The value is
    // printed as unsigned, so a negative one shows its 64-bit two's-complement form.
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

bool IsRegField(t6::Fk k)
{
    return k == t6::Fk::RegN || k == t6::Fk::RegM;
}

// The text up to a ';' that is not inside a string or character literal.
std::string StripComment(std::string_view line)
{
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            // Skips the character after a backslash, so an escaped quote does not close the
            // literal and a ';' after it is not taken for a comment.
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            return std::string(line.substr(0, i));
        }
    }
    return std::string(line);
}

// Splits directive arguments at commas outside literals and parentheses.
std::vector<std::string> SplitArgs(std::string_view text)
{
    std::vector<std::string> out;
    // A blank argument text gives no arguments rather than one empty one, so ".DB" alone is caught
    // by the directives' emptiness checks.
    if (Trim(text).empty()) return out;
    char quote = 0;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\') ++i;
            else if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == ',' && depth == 0) {
            out.push_back(Trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(Trim(text.substr(start)));
    return out;
}

// One instruction form: a row of the table with its syntax cut into literal
// pieces and operand fields.
struct Piece {
    // A literal piece must match the operand text character by character, case-insensitively; a
    // field piece is read as a register number or an expression.
    bool isField = false;
    std::string literal;               // without blanks
    const t6::FieldSpec* field = nullptr;
};

struct Form {
    const t6::InstRow* row = nullptr;
    std::string mnemonic; // upper case
    std::string operands; // the operand part of the syntax, for messages
    std::vector<Piece> pieces;
};

struct Operand {
    const t6::FieldSpec* field = nullptr;
    Value value;
    std::string error;
};

struct Symbol {
    Value value;
    std::string file;
    int line = 0;
};

} // namespace

// All assembler state behind the public class. Fields from forms to reservedPrefixes are built
// once; the pass fields are reset by Pass; symbols, bytes and errors live across passes.
struct Assembler::Impl {
    FileReader reader;
    std::vector<std::string> includeDirs;
    // Defines are entered again at the start of every pass, before any source line.
    std::map<std::string, int64_t> defines;
    // Each path is read once through reader; later includes of the same path use this copy, and
    // FilesRead lists its keys.
    std::map<std::string, std::string> files; // path -> contents

    std::vector<Form> forms;
    // Indices into forms in table order; TryForms takes the first form of a mnemonic whose
    // operands match.
    std::map<std::string, std::vector<size_t>> formsByMnemonic;
    std::set<std::string> reservedWords;    // EA, SP, PSW, BP, ...
    std::set<std::string> reservedPrefixes; // R, ER, XR, QR (followed by a number)

    // State of the running pass.
    bool finalPass = false;
    // False only on the repeated layout passes, which walk the same lines as the first one.
    bool reportErrors = true;
    // Set when a symbol ends a pass with a value different from the one it had after the previous
    // pass; Run stops repeating layout passes once a pass leaves this false.
    bool constantsChanged = false;
    bool unknownConstants = false;
    uint32_t pc = 0;
    std::string scope;
    // Duplicates are found per pass, while symbols keeps values from earlier passes so that
    // forward references resolve.
    std::set<std::string> definedThisPass;
    std::string curFile;
    int curLine = 0;
    int depth = 0;
    std::vector<std::string> openFiles; // the file being assembled and the ones that include it
    std::vector<std::string> openIds;   // ... each as FileId gives it
    // Bytes the current line stored in the final pass, for its listing line.
    std::vector<uint8_t> lineBytes;
    bool lineIsCode = false;
    bool nestedTooDeep = false; // the line's operands nest too deeply (reported)

    std::map<std::string, Symbol> symbols;
    std::map<uint32_t, uint8_t> bytes;
    // Filled only in the final pass, so its indices always refer to that pass's locations.
    std::map<uint32_t, size_t> owner; // address -> index into locations
    std::vector<std::pair<std::string, int>> locations;
    std::vector<Diagnostic> errors;
    std::set<std::string> errorTexts;
    std::vector<ListingLine> listing;

    explicit Impl(FileReader r) : reader(std::move(r)) { BuildForms(); }

    // ---------------------------------------------------------------- forms

    void BuildForms()
    {
        for (size_t i = 0; i < t6::kInstRowCount; ++i) {
            const t6::InstRow& row = t6::kInstRows[i];
            // Rows without a syntax, or marked as aliases, give no form.
            if (!row.syntax || (row.flags & t6::kRowAlias)) continue;
            Form form;
            form.row = &row;
            const std::string syntax = row.syntax;
            const size_t space = syntax.find(' ');
            // A syntax such as "OP R{f}, #{g}" gives mnemonic "OP" and pieces "R", field f, ",#",
            // field g; blanks in literals are dropped.
            form.mnemonic = Upper(syntax.substr(0, space));
            if (space != std::string::npos) form.operands = syntax.substr(space + 1);
            std::string literal;
            for (size_t p = 0; p < form.operands.size();) {
                const char c = form.operands[p];
                if (c != '{') {
                    if (c != ' ') literal += c;
                    ++p;
                    continue;
                }
                const size_t close = form.operands.find('}', p);
                const std::string name = form.operands.substr(p + 1, close - p - 1);
                const t6::FieldSpec* field = nullptr;
                // A field is found by comparing the braced name with FieldName of each of the
                // row's field kinds; if several match, the last one wins.
                for (const t6::FieldSpec& f : row.f)
                    if (f.kind != t6::Fk::None && name == t6::FieldName(f.kind)) field = &f;
                if (!literal.empty()) form.pieces.push_back(Piece{false, literal, nullptr});
                literal.clear();
                form.pieces.push_back(Piece{true, "", field});
                p = close + 1;
            }
            if (!literal.empty()) form.pieces.push_back(Piece{false, literal, nullptr});
            formsByMnemonic[form.mnemonic].push_back(forms.size());
            forms.push_back(std::move(form));
        }
        // Words of the operand syntax are reserved: a letter run right before
        // a register field is a register prefix (R3, ER2), any other is a
        // word of its own (EA, SP, BP).
        for (const Form& form : forms) {
            for (size_t i = 0; i < form.pieces.size(); ++i) {
                const Piece& piece = form.pieces[i];
                if (piece.isField) continue;
                const std::string& lit = piece.literal;
                for (size_t p = 0; p < lit.size();) {
                    if (!std::isalpha(static_cast<unsigned char>(lit[p]))) {
                        ++p;
                        continue;
                    }
                    size_t e = p;
                    while (e < lit.size() && std::isalpha(static_cast<unsigned char>(lit[e]))) ++e;
                    const std::string word = Upper(lit.substr(p, e - p));
                    // Only a letter run that ends its literal and is followed by a register field
                    // counts as a prefix: in ",ER{n}" the run "ER" is a prefix, while "EA" in
                    // "[EA]" is a reserved word.
                    const bool beforeReg = e == lit.size() && i + 1 < form.pieces.size() &&
                                           form.pieces[i + 1].isField && IsRegField(form.pieces[i + 1].field->kind);
                    (beforeReg ? reservedPrefixes : reservedWords).insert(word);
                    p = e;
                }
            }
        }
    }

    bool IsReserved(std::string_view name) const
    {
        const std::string u = Upper(name);
        if (reservedWords.count(u)) return true;
        for (const std::string& prefix : reservedPrefixes) {
            // A prefix reserves only the prefix followed by at least one further character, all
            // digits: with prefix "R", "R12" is reserved and "RX" is not.
            if (u.size() <= prefix.size() || u.compare(0, prefix.size(), prefix) != 0) continue;
            bool digits = true;
            for (size_t i = prefix.size(); i < u.size(); ++i)
                if (!std::isdigit(static_cast<unsigned char>(u[i]))) digits = false;
            if (digits) return true;
        }
        return false;
    }

    // ---------------------------------------------------------------- errors

    void Error(const std::string& message)
    {
        // The repeated layout passes run silent; the first layout pass and the final pass report.
        if (!reportErrors) return;
        Diagnostic d{curFile, curLine, message};
        // The first layout pass and the final pass often report the same line with the same text;
        // only the first copy is kept.
        if (errorTexts.insert(d.Text()).second) errors.push_back(std::move(d));
    }

    // ------------------------------------------------------------- symbols

    ExprContext Context(int64_t here) const
    {
        ExprContext ctx;
        ctx.lookup = [this](const std::string& name) -> std::optional<Value> {
            auto it = symbols.find(name);
            if (it == symbols.end()) return std::nullopt;
            return it->second.value;
        };
        ctx.isReserved = [this](std::string_view name) { return IsReserved(name); };
        ctx.here = here;
        ctx.scope = scope;
        ctx.requireDefined = finalPass;
        return ctx;
    }

    // Evaluates a whole argument. Reports and returns nullopt on any error;
    // an unknown value is returned as such (only the final pass rejects it).
    std::optional<Value> Evaluate(const std::string& text, int64_t here)
    {
        const ExprResult r = ParseExpression(text, 0, Context(here));
        if (r.tooDeep) {
            Error(r.error);
            return std::nullopt;
        }
        // The whole argument must be used up: "1 2" parses "1" and is refused here for the
        // leftover text.
        if (!r.parsed || SkipBlanks(text, r.end) != text.size()) {
            Error("bad expression '" + text + "'");
            return std::nullopt;
        }
        if (!r.error.empty()) {
            Error(r.error);
            return std::nullopt;
        }
        // Earlier passes let unknown values through, so that forward references can settle before
        // the final pass.
        if (finalPass && !r.value.known) {
            Error("the value of '" + text + "' is not known here");
            return std::nullopt;
        }
        return r.value;
    }

    // A value that decides sizes or addresses: it must be known at once.
    std::optional<int64_t> EvaluateNow(const std::string& text)
    {
        std::optional<Value> v = Evaluate(text, pc);
        if (!v) return std::nullopt;
        if (!v->known) {
            // For .ORG, .ALIGN and .FILL, which move pc: a value known only later would make the
            // layout depend on itself.
            Error("'" + text + "' must be known where it is used (no forward references)");
            return std::nullopt;
        }
        return v->v;
    }

    void DefineSymbol(const std::string& name, Value value, bool isLabel)
    {
        if (IsReserved(name)) {
            Error("'" + name + "' is a register or operand name");
            return;
        }
        const std::string qualified = QualifyName(name, scope);
        if (!definedThisPass.insert(qualified).second) {
            const Symbol& first = symbols[qualified];
            Error(std::string(isLabel ? "duplicate label '" : "duplicate symbol '") + qualified +
                  "' (first defined at " + first.file + ":" + std::to_string(first.line) + ")");
            return;
        }
        auto it = symbols.find(qualified);
        if (it != symbols.end()) {
            // A value that differs from the previous pass means the layout has not settled yet.
            if (it->second.value.known != value.known || it->second.value.v != value.v) constantsChanged = true;
            it->second.value = value;
        } else {
            symbols[qualified] = Symbol{value, curFile, curLine};
        }
        if (!value.known) unknownConstants = true;
        // Labels beginning with '.' leave the scope as it is; QualifyName combines such names with
        // the current scope.
        if (isLabel && name[0] != '.') scope = name;
    }

    // ---------------------------------------------------------------- output

    void Emit(const uint8_t* data, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t address = pc;
            // Stops at the first byte past the top address; the remaining bytes of the call are
            // not counted in pc.
            if (address > kMaxAddress) {
                Error("code beyond address " + Hex(kMaxAddress, 5));
                return;
            }
            // Layout passes only count bytes; only the final pass stores them and checks for
            // overlaps.
            if (finalPass) {
                auto it = owner.find(address);
                if (it != owner.end()) {
                    const auto& loc = locations[it->second];
                    Error("address " + Hex(address, 5) + " is already used by " + loc.first + ":" +
                          std::to_string(loc.second));
                } else {
                    bytes[address] = data[i];
                    // The last entry of locations is the current line, because Line pushes its
                    // location before anything is emitted.
                    owner[address] = locations.size() - 1;
                    lineBytes.push_back(data[i]);
                }
            }
            ++pc;
        }
    }

    void EmitWord(uint16_t w)
    {
        // Low byte first: 0x1234 is emitted as 0x34, 0x12.
        const uint8_t b[2] = {uint8_t(w & 0xFF), uint8_t(w >> 8)};
        Emit(b, 2);
    }

    // ---------------------------------------------------------- instructions

    // Matches the operands against a form. An expression nested too deeply
    // is reported here and marks the line (nestedTooDeep): no form reads it.
    bool MatchForm(const Form& form, std::string_view ops, const ExprContext& ctx, std::vector<Operand>& out)
    {
        out.clear();
        size_t pos = 0;
        for (size_t i = 0; i < form.pieces.size(); ++i) {
            const Piece& piece = form.pieces[i];
            const bool nextIsField = i + 1 < form.pieces.size() && form.pieces[i + 1].isField;
            if (!piece.isField) {
                const std::string& lit = piece.literal;
                for (size_t k = 0; k < lit.size(); ++k) {
                    const char lc = lit[k];
                    // Two letters or digits that are adjacent in the syntax must be adjacent in
                    // the operand, so "ER" does not match "E R"; between other characters blanks
                    // are allowed.
                    const bool joined = k > 0 && std::isalnum(static_cast<unsigned char>(lit[k - 1])) &&
                                        std::isalnum(static_cast<unsigned char>(lc));
                    if (!joined) pos = SkipBlanks(ops, pos);
                    // "+{d16}" also takes a negative displacement written "-4".
                    if (lc == '+' && k + 1 == lit.size() && nextIsField && pos < ops.size() && ops[pos] == '-')
                        continue;
                    if (pos >= ops.size() || std::toupper(static_cast<unsigned char>(ops[pos])) !=
                                                 std::toupper(static_cast<unsigned char>(lc)))
                        return false;
                    ++pos;
                }
                // A word of the syntax must end where the operand's word ends.
                const bool prefix = nextIsField && IsRegField(form.pieces[i + 1].field->kind);
                // "SP" does not match the start of "SPX". A prefix before a register field is
                // excepted, since digits follow it directly.
                if (std::isalpha(static_cast<unsigned char>(lit.back())) && !prefix && pos < ops.size() &&
                    IsIdentChar(ops[pos]))
                    return false;
                continue;
            }
            if (IsRegField(piece.field->kind)) {
                // A register number: decimal digits right after the prefix.
                size_t e = pos;
                int64_t v = 0;
                // At most four decimal digits: "R12" gives 12. A letter or other identifier
                // character after the digits, as in "R1A", means no register, so the form does not
                // match.
                while (e < ops.size() && std::isdigit(static_cast<unsigned char>(ops[e])) && e - pos < 4)
                    v = v * 10 + (ops[e++] - '0');
                if (e == pos || (e < ops.size() && IsIdentChar(ops[e]))) return false;
                // Register numbers above 15 still match here; Encode refuses them.
                out.push_back(Operand{piece.field, Value{v, true}, ""});
                pos = e;
                continue;
            }
            const ExprResult r = ParseExpression(ops, pos, ctx);
            if (r.tooDeep) {
                Error(r.error);
                nestedTooDeep = true;
                return false;
            }
            // An expression that does not parse makes the form not match. Errors in a parsed value
            // are kept in the Operand and reported only if this form is encoded.
            if (!r.parsed) return false;
            out.push_back(Operand{piece.field, r.value, r.error});
            pos = r.end;
        }
        return SkipBlanks(ops, pos) == ops.size();
    }

    // Checks a value against a range; reports and returns false outside it.
    bool InRange(int64_t v, int64_t lo, int64_t hi, const char* what)
    {
        if (v >= lo && v <= hi) return true;
        Error(std::string(what) + " " + std::to_string(v) + " out of range (" + std::to_string(lo) + ".." +
              std::to_string(hi) + ")");
        return false;
    }

    // Encodes the operands into the row's words. Reports and returns false
    // on any error.
    bool Encode(const Form& form, const std::vector<Operand>& ops, uint32_t address, uint16_t words[2])
    {
        using t6::Fk;
        const t6::InstRow& row = *form.row;
        words[0] = row.value;
        words[1] = 0;
        bool ok = true;
        for (const Operand& op : ops) {
            if (!op.error.empty()) {
                Error(op.error);
                ok = false;
                continue;
            }
            if (!op.value.known) {
                Error("an operand's value is not known here (circular definition?)");
                ok = false;
                continue;
            }
            const int64_t v = op.value.v;
            int64_t raw = v;
            bool fits = true;
            switch (op.field->kind) {
            case Fk::RegN:
            case Fk::RegM:
                if (v > 15) {
                    Error("register number " + std::to_string(v) + " out of range (0..15)");
                    fits = false;
                }
                break;
            case Fk::Bit: fits = InRange(v, 0, 7, "bit number"); break;
            case Fk::Count: fits = InRange(v, 0, 15, "shift count"); break;
            case Fk::Op: fits = InRange(v, 0, 15, "operation number"); break;
            case Fk::Csr: fits = InRange(v, 0, 15, "code segment"); break;
            case Fk::List: fits = InRange(v, 0, 15, "register list"); break;
            case Fk::SwiNo: fits = InRange(v, 0, 63, "interrupt number"); break;
            case Fk::Imm8: fits = InRange(v, -128, 255, "immediate"); break;
            case Fk::PswImm: fits = InRange(v, 0, 255, "PSW value"); break;
            case Fk::Imm7: fits = InRange(v, -64, 63, "immediate"); break;
            case Fk::SpImm: fits = InRange(v, -128, 127, "stack adjustment"); break;
            case Fk::Disp6: fits = InRange(v, -32, 31, "displacement"); break;
            case Fk::Disp16: fits = InRange(v, -32768, 65535, "displacement"); break;
            case Fk::Addr:
            case Fk::BitAddr: fits = InRange(v, 0, 0xFFFF, "data address"); break;
            case Fk::Target:
                fits = InRange(v, 0, 0xFFFF, "jump target offset");
                if (fits && (v & 1)) {
                    Error("jump target " + Hex(v, 4) + " is odd");
                    fits = false;
                }
                break;
            case Fk::Disp8: {
                // length counts 16-bit words: a one-word branch at 0x01000 has next 0x01002, and a
                // target 0x00FF0 gives diff -18 and field -9.
                const uint32_t next = address + 2u * row.length;
                // Target and branch must lie in the same 64 KiB segment, since only the low 16
                // bits take part in the difference.
                if (v < 0 || v > kMaxAddress || (uint32_t(v) >> 16) != (address >> 16)) {
                    Error("branch target " + Hex(v, 5) + " is not in the branch's code segment");
                    fits = false;
                    break;
                }
                // The difference is taken modulo 16 bits and sign-extended, so a backward target
                // within the segment comes out negative.
                const int diff = int16_t(uint16_t((uint32_t(v) - next) & 0xFFFF));
                if (diff & 1) {
                    Error("branch target " + Hex(v, 5) + " is odd");
                    fits = false;
                } else if (diff < -256 || diff > 254) {
                    Error("branch target out of range (" + std::to_string(diff) +
                          " bytes from the next instruction, -256..254 allowed)");
                    fits = false;
                }
                raw = diff / 2;
                break;
            }
            case Fk::None: break;
            }
            if (!fits) {
                ok = false;
                continue;
            }
            const t6::FieldSpec& f = *op.field;
            // The value is cut to the field width, so a negative value keeps its two's-complement
            // bits: width 8 and raw -1 put 0xFF in the field.
            const uint32_t mask = (1u << f.width) - 1u;
            words[f.word] = uint16_t(words[f.word] | ((uint32_t(raw) & mask) << f.shift));
        }
        // The words are decoded back through the table; if they decode as another row, these
        // operand values collide with that row's encoding.
        if (ok && t6::FindRow(words[0]) != row.id) {
            Error("these operands have no encoding in the form '" + std::string(row.syntax) + "'");
            ok = false;
        }
        return ok;
    }

    bool TryForms(const std::string& mnemonic, const std::string& operands, uint32_t start)
    {
        auto it = formsByMnemonic.find(mnemonic);
        if (it == formsByMnemonic.end()) return false;
        const ExprContext ctx = Context(start);
        std::vector<Operand> ops;
        for (size_t index : it->second) {
            const Form& form = forms[index];
            if (!MatchForm(form, operands, ctx, ops)) {
                // Reported; the other forms and the pseudo-instructions
                // would stop at the same depth.
                if (nestedTooDeep) return true;
                continue;
            }
            if (start & 1) Error("instruction at odd address " + Hex(start, 5));
            // Layout passes need only the size, and operand values may still be unknown, so
            // encoding waits for the final pass.
            if (!finalPass) {
                pc += 2u * form.row->length;
                if (pc > kMaxAddress + 1) Error("code beyond address " + Hex(kMaxAddress, 5));
                return true;
            }
            uint16_t words[2];
            if (Encode(form, ops, start, words)) {
                for (int w = 0; w < form.row->length; ++w) EmitWord(words[w]);
            } else {
                // After a refused encoding pc still moves the length of the form, so later lines
                // keep the addresses the layout passes gave them.
                pc += 2u * form.row->length;
            }
            return true;
        }
        return false;
    }

    void Instruction(const std::string& text)
    {
        size_t split = 0;
        while (split < text.size() && !std::isspace(static_cast<unsigned char>(text[split]))) ++split;
        const std::string mnemonic = Upper(text.substr(0, split));
        const std::string operands = Trim(text.substr(split));
        const uint32_t start = pc;

        if (TryForms(mnemonic, operands, start)) return;

        // JMP and CALL with one 20-bit address: the far form with seg:off.
        if ((mnemonic == "JMP" || mnemonic == "CALL") && !operands.empty() &&
            TryForms(mnemonic, "seg(" + operands + "):off(" + operands + ")", start))
            return;
        // MOVW ERn, #value: the two byte moves of a 16-bit constant.
        if (mnemonic == "MOVW") {
            size_t p = 0;
            if (operands.size() > 2 && Upper(operands.substr(0, 2)) == "ER") {
                p = 2;
                int n = 0;
                size_t digits = 0;
                // Up to three digits. A pair above ER14 is refused, because the pair is written to
                // Rn and Rn+1.
                while (p < operands.size() && std::isdigit(static_cast<unsigned char>(operands[p])) && digits < 3) {
                    n = n * 10 + (operands[p++] - '0');
                    ++digits;
                }
                p = SkipBlanks(operands, p);
                if (digits && p < operands.size() && operands[p] == ',') {
                    p = SkipBlanks(operands, p + 1);
                    if (p < operands.size() && operands[p] == '#') {
                        const std::string value = operands.substr(p + 1);
                        if (n > 14) {
                            Error("register pair ER" + std::to_string(n) + " does not exist");
                            // Four bytes are still counted, so the lines after it keep their
                            // addresses.
                            pc += 4;
                            return;
                        }
                        // "MOVW ER2, #0x1234" becomes "MOV R2, #lo(0x1234)" at start and "MOV R3,
                        // #hi(0x1234)" at the pc the first move left.
                        TryForms("MOV", "R" + std::to_string(n) + ", #lo(" + value + ")", start);
                        TryForms("MOV", "R" + std::to_string(n + 1) + ", #hi(" + value + ")", pc);
                        return;
                    }
                }
            }
            Error("MOVW takes 'ERn, #value'");
            return;
        }

        if (!formsByMnemonic.count(mnemonic)) {
            Error("unknown mnemonic '" + text.substr(0, split) + "'");
            return;
        }
        // The message lists every syntax of the mnemonic, separated by "; ".
        std::string list;
        for (size_t index : formsByMnemonic[mnemonic]) {
            if (!list.empty()) list += "; ";
            list += forms[index].row->syntax;
        }
        Error("operands '" + operands + "' fit no form of " + mnemonic + " (" + list + ")");
    }

    // ------------------------------------------------------------ directives

    void Directive(const std::string& name, const std::string& rest)
    {
        const std::string d = Upper(name);
        if (d == ".INCLUDE") {
            size_t pos = 0;
            std::string err;
            std::optional<std::string> file = ParseStringLiteral(rest, pos, err);
            if (!file || SkipBlanks(rest, pos) != rest.size()) {
                Error(".INCLUDE takes a quoted file name");
                return;
            }
            Include(*file);
            return;
        }
        const std::vector<std::string> args = SplitArgs(rest);
        if (d == ".ORG") {
            if (args.size() != 1) return Error(".ORG takes one address");
            if (std::optional<int64_t> v = EvaluateNow(args[0])) {
                // In every pass, so layout passes place later code at the same origin as the final
                // pass does.
                if (*v < 0 || *v > kMaxAddress) return Error("origin " + Hex(*v, 5) + " outside 0..0xFFFFF");
                pc = uint32_t(*v);
            }
            return;
        }
        if (d == ".EQU") {
            if (args.size() != 2 || args[0].empty()) return Error(".EQU takes a name and a value");
            Constant(args[0], args[1]);
            return;
        }
        if (d == ".DB" || d == ".TEXT" || d == ".TEXTZ") {
            if (args.empty()) return Error(name + " needs at least one value");
            for (const std::string& arg : args) {
                size_t pos = 0;
                std::string err;
                // A string argument is emitted byte for byte. A non-empty err means a malformed
                // literal. Anything else is an expression, which only .DB takes.
                if (std::optional<std::string> s = ParseStringLiteral(arg, pos, err)) {
                    if (SkipBlanks(arg, pos) != arg.size()) {
                        Error("bad string '" + arg + "'");
                        continue;
                    }
                    Emit(reinterpret_cast<const uint8_t*>(s->data()), s->size());
                    continue;
                }
                if (!err.empty()) {
                    Error(err);
                    continue;
                }
                if (d != ".DB") {
                    Error(name + " takes quoted strings");
                    continue;
                }
                const uint32_t at = pc;
                uint8_t b = 0;
                // Outside the final pass the value is neither checked nor stored, but one byte is
                // still emitted, so the size is the same in every pass. The range admits -1, which
                // is stored as 0xFF.
                if (std::optional<Value> v = Evaluate(arg, at); v && finalPass && InRange(v->v, -128, 255, "byte"))
                    b = uint8_t(v->v);
                Emit(&b, 1);
            }
            if (d == ".TEXTZ") {
                const uint8_t zero = 0;
                Emit(&zero, 1);
            }
            return;
        }
        if (d == ".DW") {
            if (args.empty()) return Error(".DW needs at least one value");
            for (const std::string& arg : args) {
                uint16_t w = 0;
                // As with .DB: one word in every pass, stored only when the final value is in
                // range; -1 becomes 0xFFFF.
                if (std::optional<Value> v = Evaluate(arg, pc); v && finalPass && InRange(v->v, -32768, 65535, "word"))
                    w = uint16_t(v->v);
                EmitWord(w);
            }
            return;
        }
        if (d == ".ALIGN" || d == ".FILL") {
            if (args.empty() || args.size() > 2) return Error(name + " takes a count and an optional fill byte");
            std::optional<int64_t> n = EvaluateNow(args[0]);
            if (!n) return;
            uint8_t fill = 0;
            if (args.size() == 2) {
                if (std::optional<Value> v = Evaluate(args[1], pc); v && finalPass && InRange(v->v, -128, 255, "fill byte"))
                    fill = uint8_t(v->v);
            }
            int64_t count = *n;
            if (d == ".ALIGN") {
                if (*n < 1 || *n > 0x10000) return Error("alignment " + std::to_string(*n) + " out of range (1..65536)");
                // The bytes up to the next multiple: pc 0x1003 with 4 gives (4 - 3) % 4 = 1; an
                // aligned pc gives 0.
                count = (*n - int64_t(pc) % *n) % *n;
            } else if (*n < 0 || *n > int64_t(kMaxAddress) + 1) {
                return Error("fill count " + std::to_string(*n) + " out of range");
            }
            // Bounded by the top address, so a large count cannot run on past it; Emit reports the
            // first byte beyond.
            for (int64_t i = 0; i < count && pc <= kMaxAddress + 1; ++i) Emit(&fill, 1);
            return;
        }
        Error("unknown directive '" + name + "'");
    }

    void Constant(const std::string& name, const std::string& expr)
    {
        // A name starts with an identifier character, or with '.' followed by at least one more
        // character; the rest must be identifier characters.
        const bool plain = !name.empty() && (IsIdentStart(name[0]) || (name[0] == '.' && name.size() > 1));
        for (size_t i = 1; plain && i < name.size(); ++i)
            if (!IsIdentChar(name[i])) return Error("bad symbol name '" + name + "'");
        if (!plain) return Error("bad symbol name '" + name + "'");
        std::optional<Value> v = Evaluate(expr, pc);
        // In the final pass a known 0 keeps later uses of the symbol from adding "not known"
        // errors. In layout passes it stays unknown, so another pass is made.
        if (!v) v = Value{0, finalPass}; // reported; in the final pass 0 stands in for it
        DefineSymbol(name, *v, false);
    }

    // --------------------------------------------------------------- lines

    void Line(const std::string& raw)
    {
        std::string text = Trim(StripComment(raw));
        // Recorded before anything is emitted, so that owner can name this line for its bytes.
        locations.emplace_back(curFile, curLine);
        lineBytes.clear();
        nestedTooDeep = false;
        const uint32_t start = pc;

        // Labels: name: at the start of the line (several allowed).
        while (true) {
            size_t p = 0;
            // A leading '.' marks a local label.
            if (p < text.size() && text[p] == '.') ++p;
            if (p >= text.size() || !IsIdentStart(text[p])) break;
            while (p < text.size() && IsIdentChar(text[p])) ++p;
            if (p >= text.size() || text[p] != ':') break;
            // Each label takes pc as it stands, so several labels on one line share the address of
            // what follows them.
            DefineSymbol(text.substr(0, p), Value{int64_t(pc), true}, true);
            text = Trim(text.substr(p + 1));
        }
        // Constants: name = value.
        if (!text.empty() && (IsIdentStart(text[0]) || text[0] == '.')) {
            size_t p = text[0] == '.' ? 1 : 0;
            while (p < text.size() && IsIdentChar(text[p])) ++p;
            const size_t q = SkipBlanks(text, p);
            if (p > 0 && q < text.size() && text[q] == '=') {
                Constant(text.substr(0, p), Trim(text.substr(q + 1)));
                text.clear();
            }
        }
        bool included = false;
        if (!text.empty()) {
            if (text[0] == '.') {
                size_t p = 1;
                while (p < text.size() && IsIdentChar(text[p])) ++p;
                included = Upper(text.substr(0, p)) == ".INCLUDE";
                // The .INCLUDE line is listed before the lines of the file it reads, keeping the
                // listing in source order.
                if (included && finalPass) AddListing(raw, start);
                Directive(text.substr(0, p), Trim(text.substr(p)));
            } else {
                Instruction(text);
                // Read by AddListing below, then cleared for the next line.
                lineIsCode = true;
            }
        }
        if (finalPass && !included) AddListing(raw, start);
        lineIsCode = false;
    }

    void AddListing(const std::string& raw, uint32_t start)
    {
        std::string source = raw;
        // Lines of CRLF files keep their CR after the split at '\n'; it is dropped from the
        // listing text.
        if (!source.empty() && source.back() == '\r') source.pop_back();
        listing.push_back(ListingLine{curFile, curLine, start, lineBytes, source, lineIsCode});
        lineBytes.clear();
    }

    const std::string* Load(const std::string& path)
    {
        auto it = files.find(path);
        if (it != files.end()) return &it->second;
        std::optional<std::string> text = reader(path);
        if (!text) return nullptr;
        // Elements of a std::map do not move, so the returned pointer stays valid as more files
        // are added.
        return &files.emplace(path, std::move(*text)).first->second;
    }

    // The file a path names, for telling whether two paths are one file: the
    // path with its links, "." and ".." resolved (a path that is no file on
    // the disk, as a reader of files held in memory gives, by its text).
    static std::string FileId(const std::string& path)
    {
        std::error_code ec;
        const std::filesystem::path id = std::filesystem::weakly_canonical(path, ec);
        return ec ? std::filesystem::path(path).lexically_normal().string() : id.string();
    }

    void Include(const std::string& name)
    {
        namespace fs = std::filesystem;
        std::vector<std::string> candidates;
        if (fs::path(name).is_absolute()) {
            candidates.push_back(name);
        } else {
            // A relative name is tried first beside the including file, then in each include
            // directory in the order added; the first path that loads is used.
            candidates.push_back((fs::path(curFile).parent_path() / name).lexically_normal().string());
            for (const std::string& dir : includeDirs)
                candidates.push_back((fs::path(dir) / name).lexically_normal().string());
        }
        for (const std::string& path : candidates) {
            if (!Load(path)) continue;
            // A file that is being assembled already would include itself
            // again and again up to the nesting bound (nothing can end the
            // cycle sooner), and a cycle that includes twice would double
            // the work at every level.
            const auto open = std::find(openIds.begin(), openIds.end(), FileId(path));
            if (open != openIds.end()) {
                std::string cycle;
                // The cycle is shown from the first open occurrence of the file, e.g. "a.s -> b.s
                // -> a.s".
                for (auto it = openFiles.begin() + (open - openIds.begin()); it != openFiles.end(); ++it)
                    cycle += *it + " -> ";
                Error("include cycle: " + cycle + path);
                return;
            }
            // At most 32 nested includes below the main file.
            if (depth >= 32) {
                Error("includes nested too deeply");
                return;
            }
            const std::string savedFile = curFile;
            const int savedLine = curLine;
            ++depth;
            File(path);
            --depth;
            // Restored so that errors on the rest of the including file point at its own lines.
            curFile = savedFile;
            curLine = savedLine;
            return;
        }
        Error("cannot read include file '" + name + "'");
    }

    void File(const std::string& path)
    {
        const std::string* text = Load(path);
        if (!text) return;
        curFile = path;
        openFiles.push_back(path);
        openIds.push_back(FileId(path));
        int line = 0;
        size_t start = 0;
        // A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, and an
        // empty file gives none.
        while (start <= text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            if (end == text->size() && start == end) break;
            // Set again on each line, since a nested File changes it while it runs.
            curFile = path;
            curLine = ++line;
            Line(text->substr(start, end - start));
            start = end + 1;
        }
        openFiles.pop_back();
        openIds.pop_back();
    }

    void Pass(const std::string& path, bool final, bool report)
    {
        finalPass = final;
        reportErrors = report;
        constantsChanged = false;
        unknownConstants = false;
        // Every pass starts from address 0 with no scope. symbols keeps the values of the previous
        // pass, which is how forward references get their values.
        pc = 0;
        scope.clear();
        definedThisPass.clear();
        depth = 0;
        openFiles.clear();
        openIds.clear();
        locations.clear();
        curFile = "<command line>";
        curLine = 0;
        for (const auto& [name, value] : defines) DefineSymbol(name, Value{value, true}, false);
        File(path);
    }

    bool Run(const std::string& path)
    {
        if (!Load(path)) {
            errors.push_back(Diagnostic{path, 0, "cannot read file"});
            return false;
        }
        // Layout passes: addresses of every label; constants that refer
        // forward settle over repeated passes.
        Pass(path, false, true);
        // Errors in the first layout pass end the run before the final pass, so Bytes stays empty.
        if (!errors.empty()) return false;
        // Up to eight silent passes while some constant is unknown; stops early once a pass
        // changes no value.
        for (int i = 0; i < 8 && unknownConstants; ++i) {
            Pass(path, false, false);
            if (!constantsChanged) break;
        }
        // Only this pass stores bytes and the listing, and it reports again; texts already
        // reported are not repeated.
        Pass(path, true, true);
        return errors.empty();
    }
};

Assembler::Assembler(FileReader reader) : m(std::make_unique<Impl>(std::move(reader))) {}
Assembler::~Assembler() = default;

void Assembler::AddIncludeDir(const std::string& dir)
{
    // Directories are searched in the order they are added, after the including file's own folder.
    m->includeDirs.push_back(dir);
}

void Assembler::Define(const std::string& name, int64_t value)
{
    // A later Define of the same name replaces the earlier value.
    m->defines[name] = value;
}

bool Assembler::Assemble(const std::string& path)
{
    return m->Run(path);
}

const std::vector<Diagnostic>& Assembler::Errors() const
{
    return m->errors;
}

const std::map<uint32_t, uint8_t>& Assembler::Bytes() const
{
    return m->bytes;
}

std::map<std::string, int64_t> Assembler::Symbols() const
{
    std::map<std::string, int64_t> out;
    // Only the number is returned; a symbol whose value never became known gives its v as it
    // stands.
    for (const auto& [name, sym] : m->symbols) out[name] = sym.value.v;
    return out;
}

const std::vector<ListingLine>& Assembler::Listing() const
{
    return m->listing;
}

std::vector<std::string> Assembler::FilesRead() const
{
    std::vector<std::string> out;
    // Only paths that were read, including the main file, in the map's sorted order.
    for (const auto& [path, text] : m->files) out.push_back(path);
    return out;
}

} // namespace t6asm
