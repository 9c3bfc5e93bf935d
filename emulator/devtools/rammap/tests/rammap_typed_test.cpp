// The typed RAM area formatters: exact texts for the small layouts, the
// generated names and the odd spots of the large ones. Nodes are formatted
// from a patterned snapshot (every byte is the low byte of its address), so
// each value printed also shows where it was read.
#include "devtools/rammap/RamAreaFormatter.h"
#include "devtools/rammap/RamAreaTable.h"

#include "RamMapTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using rammap::FormatterKind;
using rammap::RamAreaFormatter;
using rammap::formatNode;
using rammap::kRamMapNodeCount;
using rammap::kRamMapNodes;
using rammap::test::Golden;
using rammap::test::KindName;
using rammap::test::Lines;
using rammap::test::LineKind;
using rammap::test::ReadValueLine;
using rammap::test::Snapshot;
using namespace Qt::StringLiterals;

// The names of the lines that carry " --- <name>", in print order.
QStringList NamesOf(const QString& text)
{
    QStringList names;
    for (const QString& line : Lines(text)) {
        // " --- " is five characters long, so the name starts at at + 5. For example, "BA69: 69
        // (105) --- TIMES_01" yields "TIMES_01". Headers, captions, empty lines and value lines
        // with an empty name have no marker, so they are skipped.
        const qsizetype at = line.indexOf(u" --- ");
        if (at >= 0)
            names << line.mid(at + 5);
    }
    return names;
}

// --- Named layouts, row by row ----------------------------------------------

// One variable of a layout: its group (groups are separated by empty lines),
// its offset from the area pointer, the kind of its line, its name as
// printed, and for a BCD value its number in its block.
struct LayoutRow {
    // The number of the empty-line-separated group the row falls in, counted from 1. The group
    // right after the header is 1.
    int group;
    // Bytes from the node's area pointer, which is not always where the printed range starts. In
    // kVwinRows, xmin lies 7200 bytes above the pointer.
    uint32_t offset;
    LineKind kind;
    const char* name;
    // This is the "#nnn" record number and only counts for BCD rows. RowText ignores it for every
    // other kind, so those rows leave it at 0.
    int number = 0;
};

// One-letter aliases keep the long row tables to a few characters per field.
constexpr LineKind B = LineKind::Byte;
constexpr LineKind W = LineKind::Word;
constexpr LineKind S = LineKind::SignedWord;
constexpr LineKind K = LineKind::KeyCode;
constexpr LineKind M = LineKind::MatKanri;
constexpr LineKind BCD = LineKind::Bcd;

// The system variable area. The byte at offset 126 is not printed; some
// names end in a semicolon, three in a semicolon and a blank.
const std::vector<LayoutRow> kAdminMcsRows = {
    {1, 0, B, "ModelType"}, {1, 1, B, "IsTestMode"}, {1, 2, B, "xListLine"}, {1, 3, B, "BatteryState"},
    {2, 4, M, "MatKanriAll[0]  A"}, {2, 6, M, "MatKanriAll[1]  B"}, {2, 8, M, "MatKanriAll[2]  C"},
    {2, 10, M, "MatKanriAll[3]  D"}, {2, 12, M, "MatKanriAll[4]  ANS"}, {2, 14, M, "MatKanriAll[5]  STACK1"},
    {2, 16, M, "MatKanriAll[6]  STACK2"}, {2, 18, M, "MatKanriAll[7]  STACK3"},
    {2, 20, M, "MatKanriAll[8]  STACK4"}, {2, 22, M, "MatKanriAll[9]  STACK5"}, {2, 24, M, "MatKanriAll[10]  "},
    {3, 26, W, "NowKeyCode"}, {3, 28, B, "KEY_MODIFY"}, {4, 29, B, "MODE_Main"}, {4, 30, B, "MODE_sub"},
    {5, 31, B, "StateMain"}, {5, 32, B, "StateDisp"}, {5, 33, B, "StateDispSub"}, {5, 34, B, "StateInput"},
    {5, 35, B, "StateInputSub"}, {5, 36, B, "StateConve"}, {5, 37, B, "ComplexDispState"},
    {6, 38, B, "SETUP_DISP"}, {6, 39, B, "SETUP_FIG"}, {6, 40, B, "IsSetupDOT"}, {6, 41, B, "SETUP_ANGLE"},
    {6, 42, B, "IsSetup2D"}, {6, 43, B, "IsSetupFRACabc"}, {6, 44, B, "IsSetupComplexDisp"},
    {6, 45, B, "IsFrequency"}, {6, 46, B, "Open1"}, {6, 47, B, "IsSetupSimpMAN"},
    {6, 48, B, "IsSetupMathLineOUT"}, {6, 49, B, "SETupAPO"}, {6, 50, B, "SETupTableGX"},
    {6, 51, B, "IsSetupENGDisp"}, {6, 52, B, "IsSetupSeparationDisp"}, {6, 53, B, "SETUP_MultiLineFontSize"},
    {6, 54, B, "IsSetupEqnComplexResult"}, {6, 55, B, "SETUP_Language"}, {6, 56, B, "IsSetupSS_AutoCalc"},
    {6, 57, B, "IsSetupSS_ShowCellNumber"}, {6, 58, B, "SETUP_QRversion"}, {6, 59, B, "Setup_algoBackground"},
    {6, 60, B, "Setup_algoUnit"}, {6, 61, B, "SETUP_OPEN8"}, {7, 62, B, "cCursorCode"},
    {7, 63, B, "cCursorSize;"}, {8, 64, B, "bDispTop;"}, {8, 65, B, "bCurGyou;"}, {8, 66, B, "bCurRetu;"},
    {8, 67, B, "bFontSize;"}, {8, 68, B, "bWriteType;"}, {8, 69, B, "IsWriteVRAM;"}, {9, 70, B, "IsRepeatKey;"},
    {9, 71, B, "QRinfo;"}, {9, 72, B, "Sikisyori1;"}, {9, 73, B, "Sikisyori2;"}, {10, 74, B, "ActivePart;"},
    {10, 75, B, "FcdShift; "}, {10, 76, B, "ExpYsize; "}, {11, 77, B, "YajirushiSymbol;"},
    {12, 78, B, "IsStatBIOSok;"}, {13, 79, B, "InpWidth; "}, {14, 80, W, "pExecuteDisp;"},
    {14, 82, W, "pExecuteExp;"}, {15, 84, B, "IsResScrol;"}, {15, 85, B, "INEQUL_CODE;"},
    {15, 86, K, "ICE_GetKey;"}, {15, 88, B, "Contrast_for_QR;"}, {15, 89, B, "Siml_AnsType;"},
    {15, 90, B, "IsAddToInputCode;"}, {15, 91, B, "IsDistr_List;"}, {15, 92, K, "LastKey;"},
    {16, 94, B, "MenuOnMenu;"}, {16, 95, B, "Contrast;"}, {16, 96, B, "DispNo;"}, {16, 97, B, "bCursolPos;"},
    {16, 98, B, "bDispLocateX;"}, {16, 99, B, "bDispLocateY;"}, {16, 100, B, "bCursorX;"},
    {16, 101, B, "bCursorY;"}, {16, 102, B, "TopPos;"}, {16, 103, B, "TopPosChr;"}, {16, 104, B, "bYArrowLeft;"},
    {16, 105, B, "bYArrowRight;"}, {16, 106, W, "LastCode;"}, {16, 108, B, "bCursolPosLast;"},
    {16, 109, B, "IconNo;"}, {16, 110, B, "IconMenuPage;"}, {16, 111, B, "SetupPageNo;"},
    {16, 112, B, "STAT_FLAG_X;"}, {16, 113, B, "STAT_FLAG_Y;"}, {16, 114, B, "bSetDispType;"},
    {16, 115, B, "bCursorYTop;"}, {16, 116, B, "bCursorYHeight;"}, {16, 117, B, "natCountMax;"},
    {16, 118, B, "bDispTop2;"}, {16, 119, B, "GradationType;"}, {16, 120, B, "bCalculating;"},
    {16, 121, B, "TableCursor;"}, {16, 122, B, "TableCalculating;"}, {16, 123, B, "gRclStrSW;"},
    {16, 124, B, "ghanten;"}, {16, 125, B, "IsVerify;"}, {16, 127, B, "ENGminmax;"},
    {16, 128, B, "IsENGFormat;"}, {16, 129, B, "CountEnter;"}, {16, 130, B, "CountCorrect;"},
    {16, 131, B, "FactoryTestLock;"}, {16, 132, B, "ErrorToHOME;"}, {16, 133, B, "Store_Enable;"},
    {16, 134, B, "Recall_Enable;"}, {16, 135, B, "Edit_Enable;"}, {16, 136, B, "FxGx_Define_Enable;"},
    {16, 137, B, "IsResultVerify;"}, {16, 138, W, "NextKeyCode;"}, {16, 140, B, "Mode_OnCHK;"},
    {16, 141, B, "AppDataHojiState;"}, {16, 142, W, "pExecuteTop;"},
};

// The graph work area; the zoom factor follows the tenth BCD line.
const std::vector<LayoutRow> kGraphRows = {
    {1, 0, BCD, "graph_xmin", 1}, {1, 14, BCD, "graph_xmax", 2}, {1, 28, BCD, "graph_dotx", 3},
    {1, 42, BCD, "graph_ymin", 4}, {1, 56, BCD, "graph_ymax", 5}, {1, 70, BCD, "graph_doty", 6},
    {1, 84, BCD, "graph_center", 7}, {1, 98, BCD, "graph_center_y", 8}, {1, 112, BCD, "graph_scale_x", 9},
    {1, 126, BCD, "graph_scale_y", 10}, {1, 1654, W, "graph_zoom_factor"},
    {2, 140, BCD, "graph_gsolve_input", 1},
    {3, 154, W, "graph_show_fx"}, {3, 156, W, "graph_show_gx"}, {3, 158, W, "graph_edit_fxgx"},
    {4, 928, S, "graph_x_axis"}, {4, 930, S, "graph_y_axis"},
    {5, 932, W, "graph_grid_on"}, {5, 934, W, "graph_label_on"}, {5, 936, W, "graph_axis_on"},
    {5, 938, W, "graph_derivative_on"}, {5, 940, W, "graph_function_on"},
    {6, 942, W, "graph_operation"}, {6, 944, W, "graph_view_id"}, {6, 946, W, "graph_selected_item_index"},
    {7, 1640, S, "graph_lineCount"}, {7, 1642, W, "graph_line_type_fx"}, {7, 1644, W, "graph_line_type_gx"},
    {8, 1646, W, "graph_fx_ineq"}, {8, 1648, W, "graph_gx_ineq"}, {8, 1650, W, "graph_ineq_calc"},
    {9, 1652, W, "graph_zoom_mode"},
    {10, 1656, BCD, "graph_autozoom_ymin", 1}, {10, 1670, BCD, "graph_autozoom_ymax", 2},
};

// These are 11 BCD values in one block, 14 bytes apart. Two nodes of the node table format with
// this layout.
const std::vector<LayoutRow> kObcdRows = {
    {1, 0, BCD, "ANS", 1}, {1, 14, BCD, "A", 2}, {1, 28, BCD, "B", 3}, {1, 42, BCD, "C", 4},
    {1, 56, BCD, "D", 5}, {1, 70, BCD, "E", 6}, {1, 84, BCD, "F", 7}, {1, 98, BCD, "X", 8},
    {1, 112, BCD, "Y", 9}, {1, 126, BCD, "Z", 10}, {1, 140, BCD, "PreANS", 11},
};

// The names are compared exactly as written, so the formatter must print these same strings. That
// includes the Greek letters, which DistrDataGreekNames checks as escapes.
const std::vector<LayoutRow> kDistrDataRows = {
    {1, 0, BCD, "X?", 1}, {1, 14, BCD, "σ?", 2}, {1, 28, BCD, "μ?", 3},
    {1, 42, BCD, "Lower?", 4}, {1, 56, BCD, "Uper?", 5}, {1, 70, BCD, "Area?", 6},
    {1, 84, BCD, "Num?", 7}, {1, 98, BCD, "P?", 8}, {1, 112, BCD, "λ?", 9},
};

// "factor" is printed fourth although it lies last.
const std::vector<LayoutRow> kVwinRows = {
    {1, 7200, BCD, "xmin", 1}, {1, 7214, BCD, "xmax", 2}, {1, 7228, BCD, "xscale", 3},
    {1, 7322, BCD, "factor", 4}, {1, 7242, BCD, "xdot", 5}, {1, 7256, BCD, "ymin", 6},
    {1, 7270, BCD, "ymax", 7}, {1, 7284, BCD, "yscale", 8},
};

// This builds one canonical line, "group +offset kind [#n] 'name'". Expected and ReadLayout both
// produce it, so a failing EXPECT_EQ shows the differing rows line by line. The offset is signed
// because ReadLayout passes address minus area.
std::string RowText(int group, int64_t offset, LineKind kind, int number, const QString& name)
{
    std::string text = std::to_string(group) + " +" + std::to_string(offset) + " " + KindName(kind);
    // Only BCD lines carry a record number. A stray number on another kind would not show up here.
    if (kind == LineKind::Bcd)
        text += " #" + std::to_string(number);
    return text + " '" + name.toStdString() + "'\n";
}

// The rows as a text prints them, one per line, with "caption" where the
// captions of a BCD block stand.
std::string Expected(const std::vector<LayoutRow>& rows)
{
    // The text is built in the same order as the table, so any reordering by the formatter shows
    // up as a mismatch.
    std::string text;
    const LayoutRow* previous = nullptr;
    for (const LayoutRow& row : rows) {
        // A BCD row opens a new captioned block when it is the first row, when the group changes,
        // or when the row before it was not BCD. In kGraphRows, graph_gsolve_input gets its own
        // caption because it is in group 2, while graph_xmin..graph_scale_y share one caption.
        const bool newBlock = !previous || previous->group != row.group || previous->kind != LineKind::Bcd;
        if (row.kind == LineKind::Bcd && newBlock)
            text += std::to_string(row.group) + " caption\n";
        text += RowText(row.group, row.offset, row.kind, row.number, QString::fromUtf8(row.name));
        // This points into the vector, which stays valid because the rows are never modified
        // during the loop.
        previous = &row;
    }
    return text;
}

// A typed text read back in the same form: the group counted by the empty
// lines, each value line's offset from the area pointer, its kind (by its
// fields), number and name. Every value line must show its snapshot's bytes
// at its address, with its decimals as its kind prints them.
std::string ReadLayout(const QString& text, const Snapshot& snapshot, uint32_t area)
{
    // The text is split into lines without their line ends.
    const QStringList lines = Lines(text);
    std::string layout;
    // The header and the empty line after it are skipped. The first group is 1, matching
    // LayoutRow::group.
    int group = 1;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // Each empty line starts the next group. A trailing empty line only raises the count after
        // the last row, so it adds no row.
        if (line.isEmpty()) {
            ++group;
            continue;
        }
        // The caption line stands for the start of a BCD block. Its dashed separator is dropped,
        // so both layouts record just one "caption" row.
        if (line.startsWith(u"      mantissa")) {
            layout += std::to_string(group) + " caption\n";
            continue;
        }
        if (line.startsWith(u"-----"))
            continue;
        const auto v = ReadValueLine(line);
        // An unparsable line is kept as an "other" row, so the comparison fails visibly instead of
        // silently losing the line.
        if (!v) {
            layout += std::to_string(group) + " other '" + line.toStdString() + "'\n";
            continue;
        }
        EXPECT_TRUE(v->decimalsAgree) << line.toStdString();
        for (size_t k = 0; k < v->bytes.size(); ++k)
            EXPECT_EQ(v->bytes[k], snapshot.bytes[v->address + k - 0x9000]) << line.toStdString();
        // The offset is taken relative to the node's area pointer, not its printed start. This is
        // how kVwinRows can use offsets like 7200.
        layout += RowText(group, int64_t{v->address} - area, v->kind, v->number, v->name);
    }
    return layout;
}

// Every node of a named layout prints each of its variables by name, at
// its offset, in its kind, in order and in its group.
TEST(RamTypedFormatters, NamedLayoutsRowByRow)
{
    const struct {
        FormatterKind kind;
        const std::vector<LayoutRow>& rows;
        // The expected count of nodes formatted with this kind. It catches the node table gaining
        // or losing a user of the layout.
        int nodes; // nodes that use the layout
    } layouts[] = {
        {FormatterKind::AdminMcs, kAdminMcsRows, 1},
        {FormatterKind::Graph, kGraphRows, 1},
        {FormatterKind::Obcd, kObcdRows, 2},
        {FormatterKind::DistrData, kDistrDataRows, 2},
        {FormatterKind::Vwin, kVwinRows, 1},
    };
    // The two long tables are size-checked so that a row dropped while editing them fails here,
    // not as a confusing diff.
    ASSERT_EQ(kAdminMcsRows.size(), 124u); // 113 variables and 11 matrix records
    ASSERT_EQ(kGraphRows.size(), 34u);
    // A fixed seed keeps the random snapshot the same on every run. A patterned snapshot repeats
    // every 256 bytes, so a read from an address 256 off would still match there; random bytes
    // catch it.
    std::mt19937 rng(5104);
    const Snapshot s = Snapshot::Random(rng);
    for (const auto& layout : layouts) {
        int nodes = 0;
        // Every node is scanned, and only those whose formatter matches this layout are checked
        // and counted.
        for (int i = 0; i < kRamMapNodeCount; ++i) {
            if (kRamMapNodes[i].formatter != layout.kind)
                continue;
            ++nodes;
            // Two nodes can share a layout, so each failure is tagged with the node's index and
            // label.
            SCOPED_TRACE(testing::Message() << "node " << i << " " << kRamMapNodes[i].label.toString().toStdString());
            EXPECT_EQ(ReadLayout(formatNode(s.view(), i), s, kRamMapNodes[i].address), Expected(layout.rows));
        }
        EXPECT_EQ(nodes, layout.nodes);
    }
}

TEST(RamTypedFormatters, TableRangeOverZeroBytes)
{
    // The default snapshot is used, so every byte prints as 00.
    const Snapshot s;
    // Node 54 holds three BCD records of 14 bytes: 0xBF54, 0xBF62 and 0xBF70. That is 42 bytes
    // ending at 0xBF7D. The 2-byte exponent after the 12 mantissa bytes prints high byte first.
    EXPECT_EQ(formatNode(s.view(), 54).toStdString(),
              Golden({"[Start/End/Step] start:0xBF54 end:0xBF7D size:0x002A (42)",
                      "",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------",
                      "BF54: 00 00 00 00 00 00 00 00 00 00 00 00  0000  #001 --- Start",
                      "BF62: 00 00 00 00 00 00 00 00 00 00 00 00  0000  #002 --- End",
                      "BF70: 00 00 00 00 00 00 00 00 00 00 00 00  0000  #003 --- Step"}));
}

TEST(RamTypedFormatters, KanriEndsWithAnEmptyLine)
{
    const Snapshot s = Snapshot::Patterned();
    // Node 27 is four two-byte matrix records, 8 bytes in all. The last empty string in the golden
    // stands for the empty line this layout ends with.
    EXPECT_EQ(formatNode(s.view(), 27).toStdString(),
              Golden({"[Kanri] start:0xA576 end:0xA57D size:0x0008 (8)",
                      "",
                      "A576: {bGyou=76 (118), bRetu=77 (119)} --- MatKanriAll[0]  A",
                      "A578: {bGyou=78 (120), bRetu=79 (121)} --- MatKanriAll[1]  B",
                      "A57A: {bGyou=7A (122), bRetu=7B (123)} --- MatKanriAll[2]  C",
                      "A57C: {bGyou=7C (124), bRetu=7D (125)} --- MatKanriAll[3]  D",
                      ""}));
}

TEST(RamTypedFormatters, LineWithItsDumpsAndBcdBlock)
{
    const Snapshot s = Snapshot::Patterned();
    // Node 76 is a type byte at 0xBEA8, two 50-byte dumps of 16 columns, and two BCD records: 1 +
    // 1 + 50 + 50 + 28 = 130 bytes. 0xBEA9 is on no line. In each record the exponent prints as
    // "1B1A" from bytes 1A, 1B.
    EXPECT_EQ(formatNode(s.view(), 76).toStdString(),
              Golden({"[line_a] start:0xBEA8 end:0xBF29 size:0x0082 (130)",
                      "",
                      "BEA8: A8 (168) --- line_type",
                      "",
                      "line_data_a[50]",
                      "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                      "-----------------------------------------------------",
                      "BEAA: AA AB AC AD AE AF B0 B1 B2 B3 B4 B5 B6 B7 B8 B9",
                      "BEBA: BA BB BC BD BE BF C0 C1 C2 C3 C4 C5 C6 C7 C8 C9",
                      "BECA: CA CB CC CD CE CF D0 D1 D2 D3 D4 D5 D6 D7 D8 D9",
                      "BEDA: DA DB",
                      "",
                      "line_data_b[50]",
                      "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                      "-----------------------------------------------------",
                      "BEDC: DC DD DE DF E0 E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB",
                      "BEEC: EC ED EE EF F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB",
                      "BEFC: FC FD FE FF 00 01 02 03 04 05 06 07 08 09 0A 0B",
                      "BF0C: 0C 0D",
                      "",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------",
                      "BF0E: 0E 0F 10 11 12 13 14 15 16 17 18 19  1B1A  #001 --- line_obcd_a",
                      "BF1C: 1C 1D 1E 1F 20 21 22 23 24 25 26 27  2928  #002 --- line_obcd_b"}));
}

TEST(RamTypedFormatters, LineResultNumbersEachBcdBlockFromOne)
{
    const Snapshot s = Snapshot::Patterned();
    // Three little-endian words come first (0x3332 from bytes 32, 33), then two BCD blocks, each
    // numbered from #001. The total is 6 + 5 × 14 = 76 bytes.
    EXPECT_EQ(formatNode(s.view(), 81).toStdString(),
              Golden({"[line_result_data] start:0xC032 end:0xC07D size:0x004C (76)",
                      "",
                      "C032: 3332 (13106) --- pLines[0]",
                      "C034: 3534 (13620) --- pLines[1]",
                      "C036: 3736 (14134) --- pLines[2]",
                      "",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------",
                      "C038: 38 39 3A 3B 3C 3D 3E 3F 40 41 42 43  4544  #001 --- zoomScale",
                      "C046: 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51  5352  #002 --- center",
                      "",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------",
                      "C054: 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F  6160  #001 --- min",
                      "C062: 62 63 64 65 66 67 68 69 6A 6B 6C 6D  6F6E  #002 --- max",
                      "C070: 70 71 72 73 74 75 76 77 78 79 7A 7B  7D7C  #003 --- scaleSize"}));
}

TEST(RamTypedFormatters, AnsTimesObcd)
{
    const Snapshot s = Snapshot::Patterned();
    const QStringList lines = Lines(formatNode(s.view(), 42));
    // The expected line count is: header and empty line; "ANS:" and its value; an empty line;
    // "TIMES:" and 13 bytes; an empty line; "OBCD:", its caption and separator; then 13 records.
    // The area is 1 + 13 + 13 × 14 = 196 bytes.
    ASSERT_EQ(lines.size(), 2 + 2 + 1 + 14 + 1 + 3 + 13);
    EXPECT_EQ(lines[0], u"[ANS/TIMES/OBCD] start:0xBA68 end:0xBB2B size:0x00C4 (196)");
    EXPECT_EQ(lines[2], u"ANS:");
    // The ANS byte has an empty name, so the " --- " suffix is left out entirely.
    EXPECT_EQ(lines[3], u"BA68: 68 (104)"); // an empty name: no " --- "
    EXPECT_EQ(lines[4], u"");
    EXPECT_EQ(lines[5], u"TIMES:");
    EXPECT_EQ(lines[6], u"BA69: 69 (105) --- TIMES_01");
    // TIMES_13 sits at 0xBA69 + 12.
    EXPECT_EQ(lines[18], u"BA75: 75 (117) --- TIMES_13");
    EXPECT_EQ(lines[19], u"");
    EXPECT_EQ(lines[20], u"OBCD:");
    EXPECT_EQ(lines[21], u"      mantissa                             exp   no.");
    EXPECT_EQ(lines[23], u"BA76: 76 77 78 79 7A 7B 7C 7D 7E 7F 80 81  8382  #001");
    // The thirteenth record sits at 0xBA76 + 12 × 14 = 0xBB1E.
    EXPECT_EQ(lines.last(), u"BB1E: 1E 1F 20 21 22 23 24 25 26 27 28 29  2B2A  #013");
}

TEST(RamTypedFormatters, GeneratedNames)
{
    const Snapshot s = Snapshot::Patterned();
    // Matrices: A11..A44, B11..D44, column fastest.
    const QStringList matrix = NamesOf(formatNode(s.view(), 47));
    // The expected count is four matrices of 4 × 4 elements.
    ASSERT_EQ(matrix.size(), 64);
    // The column digit counts fastest, then the row. After A14 comes A21.
    EXPECT_EQ(matrix.mid(0, 6), (QStringList{u"A11"_s, u"A12"_s, u"A13"_s, u"A14"_s, u"A21"_s, u"A22"_s}));
    EXPECT_EQ(matrix[15], u"A44");
    EXPECT_EQ(matrix[16], u"B11");
    EXPECT_EQ(matrix[63], u"D44");
    // Nodes 26 and 47 must produce exactly the same name list.
    EXPECT_EQ(NamesOf(formatNode(s.view(), 26)), matrix); // the same layout under "MAT"
    const QStringList matrixLines = Lines(formatNode(s.view(), 47));
    // Record #064 sits at start + 63 × 14 = 0xBA68 + 0x372 = 0xBDDA.
    EXPECT_TRUE(matrixLines.last().startsWith(u"BDDA: ")) << matrixLines.last().toStdString();
    EXPECT_TRUE(matrixLines.last().endsWith(u"#064 --- D44"));

    // Vectors: three elements each.
    EXPECT_EQ(NamesOf(formatNode(s.view(), 29)),
              (QStringList{u"A11"_s, u"A12"_s, u"A13"_s, u"B11"_s, u"B12"_s, u"B13"_s, u"C11"_s, u"C12"_s,
                           u"C13"_s, u"D11"_s, u"D12"_s, u"D13"_s}));

    // Answers ANS11..ANS44.
    const QStringList ans = NamesOf(formatNode(s.view(), 48));
    // These are 16 answers in the same row-major naming as the matrices.
    ASSERT_EQ(ans.size(), 16);
    EXPECT_EQ(ans[0], u"ANS11");
    // ans[4] is ANS21: the row digit steps after four columns.
    EXPECT_EQ(ans[4], u"ANS21");
    EXPECT_EQ(ans[15], u"ANS44");

    // ST111..ST444, then ST511..ST545.
    const QStringList st = NamesOf(formatNode(s.view(), 49));
    // 84 = 64 + 20: four tables of 4 × 4, then a fifth of 4 rows × 5 columns.
    ASSERT_EQ(st.size(), 84);
    EXPECT_EQ(st[0], u"ST111");
    EXPECT_EQ(st[3], u"ST114");
    EXPECT_EQ(st[4], u"ST121");
    EXPECT_EQ(st[15], u"ST144");
    EXPECT_EQ(st[16], u"ST211");
    EXPECT_EQ(st[63], u"ST444");
    EXPECT_EQ(st[64], u"ST511");
    // The fifth table has five columns, so ST515 at index 68 is followed by ST521.
    EXPECT_EQ(st[68], u"ST515");
    EXPECT_EQ(st[69], u"ST521");
    EXPECT_EQ(st[83], u"ST545");
    const QStringList stLines = Lines(formatNode(s.view(), 49));
    // 84 records × 14 bytes = 1176.
    EXPECT_EQ(stLines[0], u"[ST] start:0xBEC8 end:0xC35F size:0x0498 (1176)");
    // The last record is at 0xBEC8 + 83 × 14 = 0xC352.
    EXPECT_TRUE(stLines.last().startsWith(u"C352: "));
    EXPECT_TRUE(stLines.last().endsWith(u"#084 --- ST545"));
}

TEST(RamTypedFormatters, AdminMcsNamesAndGaps)
{
    const Snapshot s = Snapshot::Patterned();
    const QString text = formatNode(s.view(), 6);
    const QStringList lines = Lines(text);
    // The formatter ends lines with CRLF, as the FormatByteArray check below shows. The first
    // eight lines are rejoined that way, with a trailing CRLF, to compare against Golden.
    EXPECT_EQ((lines.mid(0, 8).join(u"\r\n"_s) + u"\r\n"_s).toStdString(),
              Golden({"[ADMINMCS] start:0x9184 end:0x9213 size:0x0090 (144)",
                      "",
                      "9184: 84 (132) --- ModelType",
                      "9185: 85 (133) --- IsTestMode",
                      "9186: 86 (134) --- xListLine",
                      "9187: 87 (135) --- BatteryState",
                      "",
                      "9188: {bGyou=88 (136), bRetu=89 (137)} --- MatKanriAll[0]  A"}));
    // 16 groups: the empty line after the header and 15 between groups.
    EXPECT_EQ(lines.count(QString()), 16);
    // The middle terms add up to the 124 rows of kAdminMcsRows. Add the header, the empty line
    // after it, and 15 empty lines between groups.
    EXPECT_EQ(lines.size(), 2 + 114 - 1 + 11 + 15);

    // This returns the line whose address prefix matches, or an empty string when none does. That
    // lets an unprinted address be checked for absence.
    const auto lineAt = [&](const char* address) {
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String(address) + u':'))
                return line;
        return QString();
    };
    // 0x9184 + 24. This name ends in two blanks, which are kept.
    EXPECT_EQ(lineAt("919C"), u"919C: {bGyou=9C (156), bRetu=9D (157)} --- MatKanriAll[10]  ");
    // Words print high byte first: bytes 9E, 9F give 0x9F9E = 40862.
    EXPECT_EQ(lineAt("919E"), u"919E: 9F9E (40862) --- NowKeyCode");
    EXPECT_EQ(lineAt("91A0"), u"91A0: A0 (160) --- KEY_MODIFY");
    EXPECT_EQ(lineAt("91C3"), u"91C3: C3 (195) --- cCursorSize;");
    EXPECT_EQ(lineAt("91CF"), u"91CF: CF (207) --- FcdShift; ");
    EXPECT_EQ(lineAt("91D0"), u"91D0: D0 (208) --- ExpYsize; ");
    EXPECT_EQ(lineAt("91D3"), u"91D3: D3 (211) --- InpWidth; ");
    EXPECT_EQ(lineAt("91D4"), u"91D4: D5D4 (54740) --- pExecuteDisp;");
    // Key-code records print two hex bytes with no decimals.
    EXPECT_EQ(lineAt("91DA"), u"91DA: {bKI=DA, bKO=DB} --- ICE_GetKey;");
    EXPECT_EQ(lineAt("91E0"), u"91E0: {bKI=E0, bKO=E1} --- LastKey;");
    EXPECT_EQ(lineAt("91EE"), u"91EE: EFEE (61422) --- LastCode;");
    // Here the decimal field is zero-padded to three digits. The byte arrays below pad with blanks
    // instead.
    EXPECT_EQ(lineAt("9201"), u"9201: 01 (001) --- IsVerify;");
    // 0x9184 + 126 = 0x9202.
    EXPECT_EQ(lineAt("9202"), QString()); // offset 126 is not printed
    EXPECT_EQ(lineAt("9203"), u"9203: 03 (003) --- ENGminmax;");
    // pExecuteTop is at offset 142, 0x9184 + 142 = 0x9212. Its word decimal is zero-padded to five
    // digits.
    EXPECT_EQ(lines.last(), u"9212: 1312 (04882) --- pExecuteTop;");
}

TEST(RamTypedFormatters, GraphKeepsItsOrderAndGroups)
{
    const Snapshot s = Snapshot::Patterned();
    const QStringList lines = Lines(formatNode(s.view(), 85));
    // The last record, graph_autozoom_ymax at offset 1670, ends 14 bytes later. That makes 1684
    // bytes.
    EXPECT_EQ(lines[0], u"[v-win, etc.] start:0xBA68 end:0xC0FB size:0x0694 (1684)");
    // One empty line follows the header and nine separate the ten groups.
    EXPECT_EQ(lines.count(QString()), 10);
    // The zoom factor follows the tenth BCD line of the first block.
    const auto tenthLine = std::find_if(lines.begin(), lines.end(),
                                        [](const QString& line) { return line.endsWith(u"#010 --- graph_scale_y"); });
    ASSERT_NE(tenthLine, lines.end());
    const qsizetype tenth = tenthLine - lines.begin();
    // 0xBA68 + 1654 = 0xC0DE.
    EXPECT_EQ(lines[tenth + 1], u"C0DE: DFDE (57310) --- graph_zoom_factor");
    EXPECT_EQ(lines[tenth + 2], u"");
    // After the zoom factor come an empty line, a caption, a separator, and then the first record
    // of group 2.
    EXPECT_TRUE(lines[tenth + 5].endsWith(u"#001 --- graph_gsolve_input"));
    // Signed words.
    EXPECT_TRUE(lines.contains(u"BE08: 0908 (  2312) --- graph_x_axis"_s));
    // 0xD1D0 = 53712, minus 65536, is -11824.
    EXPECT_TRUE(lines.contains(u"C0D0: D1D0 (-11824) --- graph_lineCount"_s));
    EXPECT_TRUE(lines.last().endsWith(u"#002 --- graph_autozoom_ymax"));
    // 0xBA68 + 1670 = 0xC0EE.
    EXPECT_TRUE(lines.last().startsWith(u"C0EE: "));
}

TEST(RamTypedFormatters, VwinPrintsFactorFourth)
{
    const Snapshot s = Snapshot::Patterned();
    // The area pointer of this node is 7200 bytes below 0xB552. The offsets of kVwinRows therefore
    // print from there.
    const QStringList lines = Lines(formatNode(s.view(), 39));
    EXPECT_EQ(lines[0], u"[vwin] start:0xB552 end:0xB5A5 size:0x0054 (84)");
    EXPECT_EQ(NamesOf(formatNode(s.view(), 39)),
              (QStringList{u"xmin"_s, u"xmax"_s, u"xscale"_s, u"factor"_s, u"xdot"_s, u"ymin"_s, u"ymax"_s,
                           u"yscale"_s}));
    EXPECT_EQ(lines[7], u"B5CC: CC CD CE CF D0 D1 D2 D3 D4 D5 D6 D7  D9D8  #004 --- factor");
    // xdot at offset 7242 prints at 0xB57C, which puts the table order back in step with the
    // addresses.
    EXPECT_TRUE(lines[8].startsWith(u"B57C: "));
}

TEST(RamTypedFormatters, DistrDataGreekNames)
{
    // Only the names are checked, so the default snapshot is enough.
    const Snapshot s;
    EXPECT_EQ(NamesOf(formatNode(s.view(), 32)),
              (QStringList{u"X?"_s, u"\u03C3?"_s, u"\u03BC?"_s, u"Lower?"_s, u"Uper?"_s, u"Area?"_s, u"Num?"_s,
                           u"P?"_s, u"\u03BB?"_s}));
    // Node 58 is the other DistrData user.
    EXPECT_EQ(NamesOf(formatNode(s.view(), 58)), NamesOf(formatNode(s.view(), 32)));
    // Node 14 is one of the two nodes using the OBCD layout.
    EXPECT_EQ(NamesOf(formatNode(s.view(), 14)),
              (QStringList{u"ANS"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s, u"X"_s, u"Y"_s, u"Z"_s,
                           u"PreANS"_s}));
}

TEST(RamTypedFormatters, DiceTableSignedBytes)
{
    Snapshot s = Snapshot::Patterned();
    // Record 1 is overwritten with 0x80, 0xFF and 0x00 to show the signed extremes -128, -1 and 0.
    s.at(0xBA6D) = 0x80;
    s.at(0xBA6E) = 0xFF;
    s.at(0xBA6F) = 0x00;
    const QStringList lines = Lines(formatNode(s.view(), 70));
    // 250 records of three bytes give 750 bytes. There is one line per record after the header and
    // empty line.
    ASSERT_EQ(lines.size(), 2 + 250);
    EXPECT_EQ(lines[0], u"[dice_table] start:0xBA6A end:0xBD57 size:0x02EE (750)");
    EXPECT_EQ(lines[2], u"BA6A: { 6A ( 106), 6B ( 107), 6C ( 108) } --- dice_table[0]");
    EXPECT_EQ(lines[3], u"BA6D: { 80 (-128), FF (  -1), 00 (   0) } --- dice_table[1]");
    // 0xBA6A + 249 × 3 = 0xBD55.
    EXPECT_EQ(lines.last(), u"BD55: { 55 (  85), 56 (  86), 57 (  87) } --- dice_table[249]");
}

TEST(RamTypedFormatters, ProbDataTitleAndCounts)
{
    const Snapshot s = Snapshot::Patterned();
    // "CoinProbData" carries the title of the dice layout.
    const QStringList coin = Lines(formatNode(s.view(), 75));
    // Five lines come first: header, empty line, title, caption and separator. Then each of four
    // records gives a Count line and a BCD line.
    ASSERT_EQ(coin.size(), 5 + 2 * 4);
    EXPECT_EQ(coin[0], u"[CoinProbData] start:0xBE68 end:0xBEA7 size:0x0040 (64)");
    EXPECT_EQ(coin[2], u"DiceProbData");
    EXPECT_EQ(coin[5], u"BE68: 68 (104) --- Count");
    // Each record is 16 bytes: a count printed as one byte at +0, and a BCD value at +2. The byte
    // at +1 is on no line.
    EXPECT_EQ(coin[6], u"BE6A: 6A 6B 6C 6D 6E 6F 70 71 72 73 74 75  7776  #001 --- ProbData");
    // Record four's value is at 0xBE68 + 3 × 16 + 2 = 0xBE9A.
    EXPECT_EQ(coin[12], u"BE9A: 9A 9B 9C 9D 9E 9F A0 A1 A2 A3 A4 A5  A7A6  #004 --- ProbData");
    // Node 74 has 16 records, with the same five lines ahead of them.
    EXPECT_EQ(Lines(formatNode(s.view(), 74)).size(), 5 + 2 * 16);

    // No records: the header, the empty line, the title and the captions.
    const RamAreaFormatter f(s.data());
    // With a count of 0, the end prints one below the start (0xBD67) and the size as zero. No
    // record lines follow.
    EXPECT_EQ(f.FormatProbData(u"DiceProbData", s.ptr(0xBD68), 0).toStdString(),
              Golden({"[DiceProbData] start:0xBD68 end:0xBD67 size:0x0000 (0)",
                      "",
                      "DiceProbData",
                      "      mantissa                             exp   no.",
                      "-----------------------------------------------------"}));
}

TEST(RamTypedFormatters, WordAndByteArrays)
{
    Snapshot s = Snapshot::Patterned();
    const QStringList words = Lines(formatNode(s.view(), 86));
    // 192 little-endian words of 384 bytes, each indexed in brackets as four decimal digits.
    ASSERT_EQ(words.size(), 2 + 192);
    EXPECT_EQ(words[0], u"[loc_y_fx] start:0xBB08 end:0xBC87 size:0x0180 (384)");
    EXPECT_EQ(words[2], u"BB08: 0908 (  2312) --- [0000]");
    // 0xBB08 + 191 × 2 = 0xBC86. 0x8786 prints as a signed word, -30842.
    EXPECT_EQ(words.last(), u"BC86: 8786 (-30842) --- [0191]");

    // The decimal field is three wide for every byte value.
    s.at(0xBE1C) = 5;
    s.at(0xBE1D) = 99;
    s.at(0xBE1E) = 100;
    s.at(0xBE1F) = 255;
    const QStringList bytes = Lines(formatNode(s.view(), 88));
    ASSERT_EQ(bytes.size(), 2 + 192);
    EXPECT_EQ(bytes[0], u"[err_fx] start:0xBE1C end:0xBEDB size:0x00C0 (192)");
    EXPECT_EQ(bytes.mid(2, 4), (QStringList{u"BE1C: 05 (  5) --- [0000]"_s, u"BE1D: 63 ( 99) --- [0001]"_s,
                                            u"BE1E: 64 (100) --- [0002]"_s, u"BE1F: FF (255) --- [0003]"_s}));
    EXPECT_EQ(bytes.last(), u"BEDB: DB (219) --- [0191]");
    // Node 92 is another byte array of 52 entries.
    EXPECT_EQ(Lines(formatNode(s.view(), 92)).size(), 2 + 52);

    const RamAreaFormatter f(s.data());
    // A zero-length array gives the header, with its end one below its start, and a single empty
    // line, both CRLF-terminated.
    EXPECT_EQ(f.FormatByteArray(u"Y_Keep", s.ptr(0xC09C), 0), u"[Y_Keep] start:0xC09C end:0xC09B size:0x0000 (0)\r\n\r\n");
}

} // namespace
