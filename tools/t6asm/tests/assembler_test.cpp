// The T6 assembler against the core's own instruction table and
// disassembler, its language, its error messages and its output formats.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "Assembler.h"
#include "Corvexcore.h"
#include "Disasm.h"
#include "ImageWriter.h"
#include "InstTable.h"

namespace {

// Sources held in memory, by path.
struct Sources {
    std::map<std::string, std::string> files;
    t6asm::FileReader Reader() const
    {
        return [this](const std::string& path) -> std::optional<std::string> {
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

struct Result {
    bool ok = false;
    std::map<uint32_t, uint8_t> bytes;
    std::vector<std::string> errors;
    std::map<std::string, int64_t> symbols;

    std::string AllErrors() const
    {
        std::string s;
        for (const std::string& e : errors) s += e + "\n";
        return s;
    }
    std::vector<uint8_t> At(uint32_t address, size_t count) const
    {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) {
            auto it = bytes.find(address + uint32_t(i));
            out.push_back(it == bytes.end() ? 0xEE : it->second);
        }
        return out;
    }
    uint16_t Word(uint32_t address) const
    {
        const std::vector<uint8_t> b = At(address, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
};

Result AssembleFiles(const Sources& sources, const std::string& main = "main.asm")
{
    t6asm::Assembler a(sources.Reader());
    Result r;
    r.ok = a.Assemble(main);
    r.bytes = a.Bytes();
    for (const t6asm::Diagnostic& d : a.Errors()) r.errors.push_back(d.Text());
    r.symbols = a.Symbols();
    return r;
}

Result AssembleText(const std::string& text)
{
    Sources s;
    s.files["main.asm"] = text;
    return AssembleFiles(s);
}

// The bits of a row's first word that survive disassembling and assembling:
// the row's fixed bits and the fields its syntax names.
uint16_t KeptBits(const t6::InstRow& row)
{
    uint16_t keep = row.mask;
    for (const t6::FieldSpec& f : row.f) {
        if (f.kind == t6::Fk::None || f.word != 0) continue;
        const std::string placeholder = std::string("{") + t6::FieldName(f.kind) + "}";
        if (std::string(row.syntax).find(placeholder) != std::string::npos)
            keep = uint16_t(keep | (((1u << f.width) - 1u) << f.shift));
    }
    return keep;
}

// Sources whose one expression nests `depth` levels deep, each in another
// form that recurses: parentheses, a unary operator, unary minus and
// parentheses by turns, function calls, and parentheses in an instruction's
// operand. At depth 0 each is the same line without nesting.
struct NestingForm {
    const char* name;
    std::string (*source)(int depth);
};

std::string Repeat(const std::string& piece, int count)
{
    std::string out;
    out.reserve(piece.size() * size_t(count));
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

std::string MinusAndParentheses(int depth)
{
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += i % 2 == 0 ? "-" : "(";
        if (i % 2 != 0) close += ")";
    }
    return "X = " + open + "7" + close + "\n";
}

const NestingForm kNestingForms[] = {
    {"parentheses", [](int d) { return "  .DB " + Repeat("(", d) + "7" + Repeat(")", d) + "\n"; }},
    {"unary minus", [](int d) { return "X = " + Repeat("-", d) + "7\n"; }},
    {"unary minus and parentheses", MinusAndParentheses},
    {"function calls", [](int d) { return "X = " + Repeat("lo(", d) + "7" + Repeat(")", d) + "\n"; }},
    {"instruction operand", [](int d) { return "  MOV R0, #" + Repeat("(", d) + "7" + Repeat(")", d) + "\n"; }},
};

constexpr int kNestingBound = 256;

} // namespace

// Every instruction word, disassembled by the core and assembled again, gives
// back its own encoding (with the bits its syntax does not print cleared);
// undefined words come back as data words; alias encodings print and
// assemble as the row they alias. Every row of the table is reached.
TEST(AssemblerRoundTrip, EveryWordOfEveryRow)
{
    constexpr uint32_t kBase = 0x4000;
    constexpr unsigned kChunk = 4096;
    constexpr uint16_t kSecond = 0x2468; // even: also a valid jump target
    std::set<int> exact;
    for (unsigned first = 0; first < 65536; first += kChunk) {
        std::string source = ".ORG " + std::to_string(kBase) + "\n";
        std::vector<std::string> texts;
        for (unsigned i = 0; i < kChunk; ++i) {
            const uint16_t w = uint16_t(first + i);
            texts.push_back(t6::Disassemble(w, kSecond, long(kBase + 4 * i)));
            source += texts.back() + "\n.ALIGN 4\n";
        }
        const Result r = AssembleText(source);
        ASSERT_TRUE(r.ok) << "words from " << first << ":\n" << r.AllErrors();
        for (unsigned i = 0; i < kChunk; ++i) {
            const uint16_t w = uint16_t(first + i);
            const uint32_t at = kBase + 4 * i;
            const t6::InstRow& row = t6::kInstRows[t6::FindRow(w)];
            const uint16_t got = r.Word(at);
            const uint16_t gotNext = r.Word(at + 2);
            SCOPED_TRACE(texts[i]);
            // The assembled words print the same text again.
            ASSERT_EQ(t6::Disassemble(got, gotNext, long(at)), texts[i]) << "word " << std::hex << w;
            if (!row.syntax) {
                ASSERT_EQ(got, w);
                exact.insert(row.id);
                continue;
            }
            if (row.flags & t6::kRowAlias) continue;
            ASSERT_EQ(got, uint16_t(w & KeptBits(row))) << "word " << std::hex << w;
            if (row.length == 2) {
                ASSERT_EQ(gotNext, kSecond);
            }
            if (got == w) exact.insert(row.id);
        }
    }
    for (size_t i = 0; i < t6::kInstRowCount; ++i) {
        if (t6::kInstRows[i].flags & t6::kRowAlias) continue;
        EXPECT_TRUE(exact.count(int(i))) << "row " << i << " (" << (t6::kInstRows[i].syntax ? t6::kInstRows[i].syntax : "undefined")
                                         << ") never assembled to its own word";
    }
}

TEST(AssemblerLanguage, LabelsConstantsExpressionsAndDirectives)
{
    Sources s;
    s.files["main.asm"] = R"(; comment line
BASE = 0x100
        .ORG BASE
        .DW start, end - start     ; forward references
start:  MOV R0, #lo(TABLE)         ; constant defined later
        MOV R1, #hi(TABLE)
.loop:  ADD R0, #-1
        BNE .loop
        JMP other
other:  CALL far_away
.loop:  BAL .loop                  ; the same local name in another scope
        MOVW ER4, #0xBEEF
        MOV R2, #'A' + 1
        MOV R3, #(3 + 4) * 2 % 5 | 0x10 & ~0 ^ 1 << 1
        LD R5, [ER2+-2]
        ST ER6, [ER8-2]
        LD R7, [FP+31]
        .INCLUDE "inc/more.asm"
end:
TABLE = FAR_HI << 8 | 0x34         ; a chain of forward constants
FAR_HI = 0x12
        .ORG 0x2000
        .DB 1, -1, 'z', "ab"
        .ALIGN 4, 0x55
        .TEXT "T\x41\n"
        .TEXTZ "z"
        .FILL 3, 0xAA
        .DW $, -2
        .EQU SEVEN, 7
        .DB SEVEN
        .ORG 0x34560
far_away: RT
)";
    s.files["inc/more.asm"] = "        .INCLUDE \"deeper.asm\"\n";
    s.files["inc/deeper.asm"] = "deep:   MOV R9, #seg(far_away)\n        MOV R10, #hi(off(far_away))\n";
    const Result r = AssembleFiles(s);
    ASSERT_TRUE(r.ok) << r.AllErrors();

    EXPECT_EQ(r.symbols.at("start"), 0x104);
    EXPECT_EQ(r.symbols.at("TABLE"), 0x1234);
    EXPECT_EQ(r.symbols.at("start.loop"), 0x108);
    EXPECT_EQ(r.symbols.at("other.loop"), 0x114);
    const int64_t end = r.symbols.at("end");
    EXPECT_EQ(r.Word(0x100), 0x104);
    EXPECT_EQ(r.Word(0x102), end - 0x104);
    EXPECT_EQ(r.Word(0x104), 0x0034); // MOV R0, #0x34
    EXPECT_EQ(r.Word(0x106), 0x0112); // MOV R1, #0x12
    EXPECT_EQ(r.Word(0x108), 0x10FF); // ADD R0, #-1
    EXPECT_EQ(r.Word(0x10A), 0xC8FE); // BNE back to 0x108
    EXPECT_EQ(r.Word(0x10C), 0xF000); // JMP 0:0x110
    EXPECT_EQ(r.Word(0x10E), 0x0110);
    EXPECT_EQ(r.Word(0x110), 0xF301); // CALL 3:0x4560
    EXPECT_EQ(r.Word(0x112), 0x4560);
    EXPECT_EQ(r.Word(0x114), 0xCEFF); // BAL to itself
    EXPECT_EQ(r.Word(0x116), 0x04EF); // MOVW: MOV R4, #0xEF
    EXPECT_EQ(r.Word(0x118), 0x05BE); //       MOV R5, #0xBE
    EXPECT_EQ(r.Word(0x11A), 0x0242);
    EXPECT_EQ(r.Word(0x11C), 0x0300 | (((3 + 4) * 2 % 5) | ((0x10 & ~0) ^ (1 << 1))));
    EXPECT_EQ(r.Word(0x11E), 0x9528); // LD R5, [ER2+0xFFFE]
    EXPECT_EQ(r.Word(0x120), 0xFFFE);
    EXPECT_EQ(r.Word(0x122), 0xA689);
    EXPECT_EQ(r.Word(0x124), 0xFFFE);
    EXPECT_EQ(r.Word(0x126), 0xD75F); // LD R7, [FP+31]
    EXPECT_EQ(r.symbols.at("deep"), 0x128);
    EXPECT_EQ(r.Word(0x128), 0x0903);
    EXPECT_EQ(r.Word(0x12A), 0x0A45);

    EXPECT_EQ(r.At(0x2000, 5), (std::vector<uint8_t>{1, 0xFF, 'z', 'a', 'b'}));
    EXPECT_EQ(r.At(0x2005, 3), (std::vector<uint8_t>{0x55, 0x55, 0x55}));
    EXPECT_EQ(r.At(0x2008, 3), (std::vector<uint8_t>{'T', 'A', '\n'}));
    EXPECT_EQ(r.At(0x200B, 2), (std::vector<uint8_t>{'z', 0}));
    EXPECT_EQ(r.At(0x200D, 3), (std::vector<uint8_t>{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(r.Word(0x2010), 0x2010);
    EXPECT_EQ(r.Word(0x2012), 0xFFFE);
    EXPECT_EQ(r.At(0x2014, 1), std::vector<uint8_t>{7});
    EXPECT_EQ(r.At(0x34560, 2), (std::vector<uint8_t>{0x1F, 0xFE}));
}

// Each faulty line is reported as file:line: message, and nothing is
// produced as a success.
TEST(AssemblerErrors, ReportFileLineAndMessage)
{
    struct Case {
        const char* source;
        const char* expected; // the whole first diagnostic
    };
    const Case cases[] = {
        {"  NOP\n  FROB R1, R2\n", "main.asm:2: unknown mnemonic 'FROB'"},
        {"  JMP nowhere\n", "main.asm:1: undefined symbol 'nowhere'"},
        {"  MOV R0, #missing + 1\n", "main.asm:1: undefined symbol 'missing'"},
        {"x:  NOP\ny:  NOP\nx:  NOP\n", "main.asm:3: duplicate label 'x' (first defined at main.asm:1)"},
        {"a:\n.l: NOP\n.l: NOP\n", "main.asm:3: duplicate label 'a.l' (first defined at main.asm:2)"},
        {"K = 1\nK = 2\n", "main.asm:2: duplicate symbol 'K' (first defined at main.asm:1)"},
        {"  .ORG 0x1000\n  BAL 0x1102\n", "main.asm:2: branch target out of range (256 bytes from the next instruction, -256..254 allowed)"},
        {"  .ORG 0x1000\n  BAL 0x0F00\n", "main.asm:2: branch target out of range (-258 bytes from the next instruction, -256..254 allowed)"},
        {"  .ORG 0x1000\n  BNE 0x11001\n", "main.asm:2: branch target 0x11001 is not in the branch's code segment"},
        {"  .ORG 0x1000\n  BNE 0x1003\n", "main.asm:2: branch target 0x01003 is odd"},
        {"  MOV R0, #256\n", "main.asm:1: immediate 256 out of range (-128..255)"},
        {"  MOV R0, #-129\n", "main.asm:1: immediate -129 out of range (-128..255)"},
        {"  MOV ER0, #64\n", "main.asm:1: immediate 64 out of range (-64..63)"},
        {"  LD R0, [BP+32]\n", "main.asm:1: displacement 32 out of range (-32..31)"},
        {"  ADD SP, #200\n", "main.asm:1: stack adjustment 200 out of range (-128..127)"},
        {"  SB R0.8\n", "main.asm:1: bit number 8 out of range (0..7)"},
        {"  SLL R0, #16\n", "main.asm:1: shift count 16 out of range (0..15)"},
        {"  SWI #64\n", "main.asm:1: interrupt number 64 out of range (0..63)"},
        {"  LD R0, [0x10000]\n", "main.asm:1: data address 65536 out of range (0..65535)"},
        {"  MOV R16, #0\n", "main.asm:1: register number 16 out of range (0..15)"},
        {"  MOV ER3, #1\n", "main.asm:1: these operands have no encoding in the form 'MOV ER{n}, #{i7}'"},
        {"  LD R0, [ER1]\n", "main.asm:1: these operands have no encoding in the form 'LD R{n}, [ER{m}]'"},
        {"  JMP 0:0x1001\n", "main.asm:1: jump target 0x1001 is odd"},
        {"  RT\n  .DB 1\n  RT\n", "main.asm:3: instruction at odd address 0x00003"},
        {"  .ORG 0x10\n  .DW 1\n  .ORG 0x11\n  .DB 2\n", "main.asm:4: address 0x00011 is already used by main.asm:2"},
        {"  .ORG later\nlater:\n", "main.asm:1: 'later' must be known where it is used (no forward references)"},
        {"  .ORG 0x100000\n", "main.asm:1: origin 0x100000 outside 0..0xFFFFF"},
        {"  .INCLUDE \"none.asm\"\n", "main.asm:1: cannot read include file 'none.asm'"},
        {"  .WHAT 1\n", "main.asm:1: unknown directive '.WHAT'"},
        {"  .DB 1 +\n", "main.asm:1: bad expression '1 +'"},
        {"  .DB 256\n", "main.asm:1: byte 256 out of range (-128..255)"},
        {"  .DB 1 / 0\n", "main.asm:1: division by zero"},
        {"R3:  NOP\n", "main.asm:1: 'R3' is a register or operand name"},
        {"A = B\nB = A\n  .DB A\n", "main.asm:1: the value of 'B' is not known here"},
        {"  MOV R0\n", "main.asm:1: operands 'R0' fit no form of MOV (MOV R{n}, #{i8}; MOV R{n}, R{m}; MOV R{n}, PSW; "
                       "MOV R{n}, EPSW; MOV ER{n}, ELR; MOV R{n}, ECSR; MOV ER{n}, SP; MOV SP, ER{m}; MOV PSW, R{m}; "
                       "MOV EPSW, R{m}; MOV ELR, ER{m}; MOV ECSR, R{m}; MOV ER{n}, #{i7}; MOV PSW, #{psw}; MOV ER{n}, ER{m})"},
        {"  .DB \"open\n", "main.asm:1: unterminated string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Result r = AssembleText(c.source);
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0], c.expected);
    }
    // Errors inside an included file carry that file's name and line.
    Sources s;
    s.files["main.asm"] = "  NOP\n  .INCLUDE \"sub.asm\"\n";
    s.files["sub.asm"] = "  NOP\n  BNE gone\n";
    const Result r = AssembleFiles(s);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "sub.asm:2: undefined symbol 'gone'");
}

// The expression reader follows nesting up to its bound, 256 levels (each
// parenthesis, function call and unary operator is one): at the bound a
// line assembles as it does without the nesting; one level more is an error
// of that line, the only one, not a crash of the assembler deeper on.
TEST(AssemblerErrors, ExpressionNestingIsBounded)
{
    for (const NestingForm& form : kNestingForms) {
        SCOPED_TRACE(form.name);
        const Result plain = AssembleText(form.source(0));
        ASSERT_TRUE(plain.ok) << plain.AllErrors();
        const Result atBound = AssembleText(form.source(kNestingBound));
        ASSERT_TRUE(atBound.ok) << atBound.AllErrors();
        EXPECT_EQ(atBound.bytes, plain.bytes);
        EXPECT_EQ(atBound.symbols, plain.symbols);

        const Result past = AssembleText(form.source(kNestingBound + 1));
        EXPECT_FALSE(past.ok);
        EXPECT_EQ(past.errors, std::vector<std::string>{"main.asm:1: expression nested too deeply (more than 256 levels)"});
    }
}

// The files a run read (the tool refuses an output that is one of them): the
// source and each included file once, by the path it was read at, and not a
// candidate of an include that could not be read.
TEST(AssemblerFiles, FilesReadAreTheSourceAndItsIncludes)
{
    Sources s;
    s.files["main.asm"] = "  .INCLUDE \"a.asm\"\n  .INCLUDE \"b.asm\"\n  .INCLUDE \"a.asm\"\n";
    s.files["a.asm"] = "  NOP\n";
    s.files["lib/b.asm"] = "  .INCLUDE \"c.asm\"\n";
    s.files["lib/c.asm"] = "  NOP\n";
    t6asm::Assembler a(s.Reader());
    a.AddIncludeDir("lib");
    ASSERT_TRUE(a.Assemble("main.asm"));
    std::vector<std::string> read = a.FilesRead();
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, (std::vector<std::string>{"a.asm", "lib/b.asm", "lib/c.asm", "main.asm"}));
}

TEST(AssemblerErrors, BranchRangeEdgesAreAccepted)
{
    const Result r = AssembleText("  .ORG 0x1000\n  BAL 0x1102 - 2\n  BAL 0x1004 - 256\n");
    ASSERT_TRUE(r.ok) << r.AllErrors();
    EXPECT_EQ(r.Word(0x1000), 0xCE7F); // +254 bytes
    EXPECT_EQ(r.Word(0x1002), 0xCE80); // -256 bytes
}

// The command-line tool: errors on standard error, exit code 1 and no
// output files; a good source writes them.
TEST(AssemblerTool, ExitCodeAndOutputs)
{
    const std::string dir = T6ASM_TEST_TMP;
    const std::string bad = dir + "/tool_bad.asm", good = dir + "/tool_good.asm";
    const std::string hex = dir + "/tool_out.hex", errs = dir + "/tool_err.txt";
    std::ofstream(bad) << "  NOP\n  BNE nowhere\n";
    std::ofstream(good) << "  .ORG 0x71FEE\n  .TEXT \"ABCDEF\", \"GH\"\n  .DW 0x0102\n  .FILL 8\n";
    std::remove(hex.c_str());

    std::string cmd = std::string(T6ASM_EXE) + " -o " + hex + " " + bad + " 2> " + errs;
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::stringstream err;
    err << std::ifstream(errs).rdbuf();
    EXPECT_EQ(err.str(), bad + ":2: undefined symbol 'nowhere'\n");
    EXPECT_FALSE(std::ifstream(hex).good());

    const std::string cpp = dir + "/tool_out.cpp";
    cmd = std::string(T6ASM_EXE) + " -o " + hex + " --cpp " + cpp + " " + good;
    status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::ifstream(hex).good());
    std::stringstream c;
    c << std::ifstream(cpp).rdbuf();
    EXPECT_NE(c.str().find("g_firmwareIdBlock[kFirmwareIdSize] = {0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x02, 0x01, 0x00,"),
              std::string::npos)
        << c.str();

    // Without an identification block there is no firmware image.
    std::ofstream(good) << "  NOP\n";
    status = std::system((std::string(T6ASM_EXE) + " --cpp " + cpp + " " + good + " 2> " + errs).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// Sources are read from disk only as regular files, and opening one never
// waits: a folder once assembled as an empty source without a word, and a
// FIFO held the tool. Either is now a file that cannot be read.
TEST(AssemblerTool, OnlyRegularFilesAreReadAndNothingWaits)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(T6ASM_TEST_TMP) / "odd_sources";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.asm");
    const std::string fifo = (dir / "fifo.asm").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(dir / "nowhere.asm", dir / "dangling.asm");
    std::ofstream(dir / "empty.asm").flush();
    std::ofstream(dir / "nop.asm") << "  NOP\n";
    std::ofstream(dir / "unreadable.asm") << "  NOP\n";
    chmod((dir / "unreadable.asm").c_str(), 0);
    struct Case {
        const char* name;
        std::optional<std::string> text;
    };
    std::vector<Case> cases = {
        {"missing.asm", std::nullopt}, {"folder.asm", std::nullopt}, {"fifo.asm", std::nullopt},
        {"dangling.asm", std::nullopt}, {"empty.asm", std::string()}, {"nop.asm", std::string("  NOP\n")},
    };
    // Permission bits do not stop root.
    if (geteuid() != 0) cases.push_back({"unreadable.asm", std::nullopt});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        std::packaged_task<std::optional<std::string>()> read([&] { return t6asm::ReadFileFromDisk(path); });
        auto result = read.get_future();
        std::thread reader(std::move(read));
        const bool atOnce = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(atOnce) << "the read waited";
        // A read that waits in the FIFO is let go by a writer that comes and goes.
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
        }
        reader.join();
        EXPECT_EQ(result.get(), c.text);
    }

    // The tool reports a folder as a source it cannot read.
    const std::string hex = (dir / "out.hex").string();
    const std::string cmd = std::string(T6ASM_EXE) + " -o " + hex + " " + (dir / "folder.asm").string() + " 2> /dev/null";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(hex));
}

// A source nested far deeper than the bound (200,000 levels, where the
// reader once ran out of stack and the tool died of a segmentation fault)
// is a bad source like any other: its line and the message on standard
// error, exit code 1, the old output left as it was.
TEST(AssemblerTool, DeepNestingIsAnErrorOfTheSource)
{
    const std::string dir = T6ASM_TEST_TMP;
    const std::string source = dir + "/deep.asm", hex = dir + "/deep.hex", errs = dir + "/deep_err.txt";
    for (const NestingForm& form : kNestingForms) {
        SCOPED_TRACE(form.name);
        std::ofstream(source) << "  NOP\n" << form.source(200000);
        std::ofstream(hex) << "OLD\n";
        const std::string cmd = std::string(T6ASM_EXE) + " -o " + hex + " " + source + " 2> " + errs;
        const int status = std::system(cmd.c_str());
        std::stringstream err, out;
        err << std::ifstream(errs).rdbuf();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(err.str(), source + ":2: expression nested too deeply (more than 256 levels)\n");
        out << std::ifstream(hex).rdbuf();
        EXPECT_EQ(out.str(), "OLD\n");
    }
}

// An include cycle can only end at the bound on include nesting (there is
// no conditional assembly), and a file of the cycle that includes the next
// one twice once doubled the work at each of the 32 levels: the tool ran for
// ever. A file that would include one being assembled already is refused at
// once, with the cycle in the message; the tool ends within a time limit.
TEST(AssemblerTool, IncludeCyclesAreRefusedAtOnce)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(T6ASM_TEST_TMP) / "include_cycles";
    const std::string d = dir.string() + "/";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // main.asm is assembled
        std::string errors;                        // standard error, with "D/" for the folder
        std::map<std::string, std::string> links;  // symbolic links made in the folder: name, target
    };
    const std::string twice = "  .INCLUDE \"main.asm\"\n  .INCLUDE \"main.asm\"\n";
    const Case cases[] = {
        {"a file that includes itself",
         {{"main.asm", "  NOP\n  .INCLUDE \"main.asm\"\n"}},
         "D/main.asm:2: include cycle: D/main.asm -> D/main.asm\n",
         {}},
        {"a file that includes itself twice",
         {{"main.asm", twice}},
         "D/main.asm:1: include cycle: D/main.asm -> D/main.asm\n"
         "D/main.asm:2: include cycle: D/main.asm -> D/main.asm\n",
         {}},
        {"two files that include each other twice, one through the include folder",
         {{"main.asm", "  .INCLUDE \"a.asm\"\n"},
          {"a.asm", "  .INCLUDE \"b.asm\"\n  .INCLUDE \"b.asm\"\n"},
          {"lib/b.asm", "  .INCLUDE \"../a.asm\"\n  .INCLUDE \"../a.asm\"\n"}},
         "D/lib/b.asm:1: include cycle: D/a.asm -> D/lib/b.asm -> D/a.asm\n"
         "D/lib/b.asm:2: include cycle: D/a.asm -> D/lib/b.asm -> D/a.asm\n",
         {}},
        {"a file that includes itself twice through a linked folder, spelled anew at each level",
         {{"main.asm", "  .INCLUDE \"loop/main.asm\"\n  .INCLUDE \"loop/main.asm\"\n"}},
         "D/main.asm:1: include cycle: D/main.asm -> D/loop/main.asm\n"
         "D/main.asm:2: include cycle: D/main.asm -> D/loop/main.asm\n",
         {{"loop", "."}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir / "lib");
        for (const auto& [name, text] : c.files) std::ofstream(dir / name) << text;
        for (const auto& [name, target] : c.links) fs::create_symlink(target, dir / name);
        const std::string errs = d + "errors.txt";
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int err = open(errs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, 2);
            execl(T6ASM_EXE, T6ASM_EXE, "-I", (d + "lib").c_str(), (d + "main.asm").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = true;
        while (ended && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ended = false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            ADD_FAILURE() << "the tool still ran after 30 s";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::stringstream err;
        err << std::ifstream(errs).rdbuf();
        std::string expected = c.errors;
        for (size_t at = expected.find("D/"); at != std::string::npos; at = expected.find("D/", at + d.size()))
            expected.replace(at, 2, d);
        EXPECT_EQ(err.str(), expected);
    }
}

// A source too large for the memory left is an error of the run: "out of
// memory" and exit code 1, not an abort on the uncaught allocation failure.
// The cap on the address space runs in the child only; the sanitizers
// reserve more address space than any such cap allows.
TEST(AssemblerTool, SourceTooLargeForTheMemoryLeft)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a cap on the address space breaks the sanitizers";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a cap on the address space breaks the sanitizers";
#endif
#endif
    const std::string dir = T6ASM_TEST_TMP;
    const std::string source = dir + "/huge.asm", hex = dir + "/huge.hex", errs = dir + "/huge_err.txt";
    {
        // 1 GB of nothing, hardly any of it on the disk.
        const int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(1) << 30), 0);
        close(fd);
    }
    std::remove(hex.c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit cap{128u << 20, 128u << 20};
        setrlimit(RLIMIT_AS, &cap);
        const int err = open(errs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        execl(T6ASM_EXE, T6ASM_EXE, "-o", hex.c_str(), source.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::remove(source.c_str());
    std::stringstream err;
    err << std::ifstream(errs).rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << err.str();
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err.str(), "t6asm: out of memory\n");
    EXPECT_FALSE(std::filesystem::exists(hex));
}

// The Intel HEX output loads through the core's HEX loader to exactly the
// bytes of the image blocks (the identification block included), across a
// 64 KB bank boundary.
TEST(AssemblerOutput, HexLoadsToTheImageBytes)
{
    const Result r = AssembleText(R"(
        .ORG 0
        .DW 0xF000, 0x0100
        .ORG 0x100
        MOV R0, #1
        JMP 0x100
        .ORG 0x1FFF8
        .TEXT "crossing the bank boundary"
        .ORG 0x71FEE
        .TEXT "T6DEMO", "01"
        .DW 0x0105
        .ORG 0x71FF8
        .FILL 8, 0xFF
)");
    ASSERT_TRUE(r.ok) << r.AllErrors();
    const std::string hexText = t6asm::FormatIntelHex(r.bytes);
    EXPECT_NE(hexText.find(":020000040001F9\n"), std::string::npos) << hexText;
    EXPECT_NE(hexText.find(":020000040002F8\n"), std::string::npos) << hexText;
    EXPECT_NE(hexText.find(":020000040007F3\n"), std::string::npos) << hexText;
    const std::string path = std::string(T6ASM_TEST_TMP) + "/hexload.hex";
    std::ofstream(path) << hexText;

    // The image as the C++ output carries it: blocks plus the id block.
    std::map<uint32_t, uint8_t> image;
    const std::vector<t6asm::ImageBlock> blocks = t6asm::SplitBlocks(r.bytes, t6asm::kIdBlockAddress, t6asm::kIdBlockSize);
    for (const t6asm::ImageBlock& b : blocks) {
        ASSERT_GE(b.bytes.size(), 1u);
        ASSERT_LE(b.bytes.size(), 16u);
        EXPECT_EQ(b.address >> 4, (b.address + b.bytes.size() - 1) >> 4);
        for (size_t i = 0; i < b.bytes.size(); ++i) EXPECT_TRUE(image.emplace(b.address + uint32_t(i), b.bytes[i]).second);
    }
    for (uint32_t i = 0; i < t6asm::kIdBlockSize; ++i) EXPECT_EQ(image.count(t6asm::kIdBlockAddress + i), 0u);
    for (uint32_t i = 0; i < t6asm::kIdBlockSize; ++i) image[t6asm::kIdBlockAddress + i] = r.bytes.at(t6asm::kIdBlockAddress + i);
    EXPECT_EQ(image, r.bytes);

    CCorvexcore core;
    ASSERT_EQ(core.m_SetCodeMemoryDefaultCode(0xEEEE), SIM_OK);
    ASSERT_EQ(core.m_LoadHexFile(path.c_str()), SIM_OK);
    for (const auto& [address, value] : image) {
        BYTE b = 0;
        ASSERT_EQ(core.m_ReadCodeMemory(address, 1, &b), SIM_OK);
        ASSERT_EQ(b, value) << std::hex << address;
    }
    // Nothing else was written.
    for (uint32_t a : {0x4u, 0xFFu, 0x108u, 0x1FFF7u, 0x20012u, 0x71FEDu, 0x72000u}) {
        BYTE b = 0;
        ASSERT_EQ(core.m_ReadCodeMemory(a, 1, &b), SIM_OK);
        EXPECT_EQ(b, 0xEE) << std::hex << a;
    }
}
