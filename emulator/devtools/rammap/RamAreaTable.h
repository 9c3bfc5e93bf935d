// The RAM areas of the RAM map viewer: the area base table and the 104
// nodes of the area tree, as data, and the text of a node for a snapshot.
//
// The tree has a root "RAM" for the whole window 0x9000-0xEFFF, six groups
// under it that tile the window ("MAIN", "APPDATA", "APPWORK", "WORK",
// "VRAM", "CSTACK"), and the named areas inside them. Node n is entry n of
// the table; its parent comes before it. Labels repeat ("STAT", "Data",
// "VRAM" under "VRAM", ...), so a node is found by its number, never by its
// label. The groups under "APPWORK" all start at 0xBA68: the application
// work areas share one stretch of RAM, and their nodes read the same bytes in
// different layouts.
#pragma once

#include "devtools/rammap/RamAreaFormatter.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>

namespace rammap {

// One copy of the RAM window: byte i holds calculator address 0x9000 + i.
using RamSnapshot = std::span<const uint8_t, kRamWindowSize>;

// The formatter a node's text comes from: the two generic ones, then the
// typed layouts.
enum class FormatterKind : uint8_t {
    DumpArea,
    BcdArea,
    AdminMcs,
    Obcd,
    MatrixAbcd,
    Kanri,
    VectorAbcd,
    DistrData,
    Vwin,
    AnsTimesObcd,
    AnsList,
    StList,
    TableRange,
    DiceTable,
    ProbData,
    Line,
    LineResult,
    CircleData,
    Graph,
    WordArray,
    ByteArray,
};

constexpr bool IsGenericFormatter(FormatterKind kind)
{
    return kind == FormatterKind::DumpArea || kind == FormatterKind::BcdArea;
}

// The area base table: offsets into a snapshot. Indexes 2 and 3 are equal,
// and so are 4 to 13 (every group under "APPWORK"); each group keeps its own
// index.
inline constexpr int kAreaBaseCount = 17;
inline constexpr std::array<uint16_t, kAreaBaseCount> kAreaBaseOffsets = {
    0x0000, // "RAM", "MAIN" and the nodes under "MAIN" but "ADMINMCS"
    0x0184, // "ADMINMCS"
    0x0932, // "APPDATA" and its "STAT"
    0x0932, // the other nodes under "APPDATA"
    0x2A68, // "APPWORK"
    0x2A68, // "COMP" and its node
    0x2A68, // "STAT" under "APPWORK" and its nodes
    0x2A68, // "MATVCTEQN" and its nodes
    0x2A68, // "TABLE" and its nodes
    0x2A68, // "DISTR" under "APPWORK" and its nodes
    0x2A68, // "SPREADSHEET" and its nodes
    0x2A68, // "ALGORITHM" and its nodes
    0x2A68, // "MATHBOX" and its nodes
    0x2A68, // "GRAPH" under "APPWORK" and its nodes
    0x3620, // "WORK" and its nodes
    0x3A54, // "VRAM" and its nodes
    0x5254, // "CSTACK"
};

// The 17 area pointers into one snapshot.
using AreaBases = std::array<const uint8_t*, kAreaBaseCount>;
void SetAreaBases(AreaBases& table, const uint8_t* snapshot);

struct RamMapNode {
    QStringView label;       // the node's text, shown in the tree and in the area header
    int parent;              // node number of the parent; -1 for the root
    FormatterKind formatter;
    uint8_t base;            // index into the area base table
    uint16_t offset;         // byte offset of the area pointer from that base
    uint16_t address;        // calculator address of the area pointer
    uint16_t size;           // area size in bytes (generic formatters only)
    uint16_t columnsOrCount; // bytes per dump row (DumpArea), records or bytes (ProbData, ByteArray)
};

inline constexpr int kRamMapNodeCount = 104;

// Columns: label, parent, formatter, base, offset, address, size, columns
// or count.
inline constexpr std::array<RamMapNode, kRamMapNodeCount> kRamMapNodes = [] {
    using K = FormatterKind;
    return std::array<RamMapNode, kRamMapNodeCount>{{
        /*   0 */ {u"RAM",               -1, K::DumpArea,     0,  0x0,    0x9000, 0x6000, 16},
        /*   1 */ {u"MAIN",              0,  K::DumpArea,     0,  0x0,    0x9000, 0x932,  16},
        /*   2 */ {u"CALBIOSWORKTOP",    1,  K::DumpArea,     0,  0x0,    0x9000, 0xC8,   16},
        /*   3 */ {u"FUNCSTACKTOP",      1,  K::DumpArea,     0,  0xC8,   0x90C8, 0x30,   16},
        /*   4 */ {u"NUMSTACKTOP",       1,  K::BcdArea,      0,  0xF8,   0x90F8, 0x8C,   0},
        /*   5 */ {u"ADMINTOP",          1,  K::DumpArea,     0,  0x184,  0x9184, 0xC8,   16},
        /*   6 */ {u"ADMINMCS",          5,  K::AdminMcs,     1,  0x0,    0x9184, 0,      0},
        /*   7 */ {u"KEKKADATA",         1,  K::BcdArea,      0,  0x24C,  0x924C, 0x1C,   0},
        /*   8 */ {u"INPUTBUFTOP",       1,  K::DumpArea,     0,  0x268,  0x9268, 0xC8,   16},
        /*   9 */ {u"CALCBUFTOP",        1,  K::DumpArea,     0,  0x330,  0x9330, 0xC8,   16},
        /*  10 */ {u"MULTIREPBUFTOP",    1,  K::DumpArea,     0,  0x3F8,  0x93F8, 0x190,  16},
        /*  11 */ {u"EXECODEBUFTOP",     1,  K::DumpArea,     0,  0x588,  0x9588, 0xC8,   16},
        /*  12 */ {u"RAN",               1,  K::BcdArea,      0,  0x650,  0x9650, 0xE,    0},
        /*  13 */ {u"OBCD_RE",           1,  K::Obcd,         0,  0x65E,  0x965E, 0,      0},
        /*  14 */ {u"OBCD_IM",           1,  K::Obcd,         0,  0x6F8,  0x96F8, 0,      0},
        /*  15 */ {u"SOLVE_VAL_NO",      1,  K::DumpArea,     0,  0x792,  0x9792, 0x2,    16},
        /*  16 */ {u"CALC_VAL_LIST_P",   1,  K::DumpArea,     0,  0x794,  0x9794, 0x2,    16},
        /*  17 */ {u"CALC_VAL_LIST",     1,  K::DumpArea,     0,  0x796,  0x9796, 0xC,    16},
        /*  18 */ {u"TBL_FX_KEEP",       1,  K::DumpArea,     0,  0x7A2,  0x97A2, 0xC8,   16},
        /*  19 */ {u"TBL_GX_KEEP",       1,  K::DumpArea,     0,  0x86A,  0x986A, 0xC8,   16},
        /*  20 */ {u"APPDATA",           0,  K::DumpArea,     2,  0x0,    0x9932, 0x2136, 16},
        /*  21 */ {u"STAT",              20, K::DumpArea,     2,  0x0,    0x9932, 0x8C4,  16},
        /*  22 */ {u"List",              21, K::BcdArea,      3,  0x0,    0x9932, 0x8C0,  0},
        /*  23 */ {u"ModeType",          21, K::DumpArea,     3,  0x8C0,  0xA1F2, 0x2,    16},
        /*  24 */ {u"xListLine",         21, K::DumpArea,     3,  0x8C2,  0xA1F4, 0x2,    16},
        /*  25 */ {u"MAT",               20, K::DumpArea,     3,  0x8C4,  0xA1F6, 0x388,  16},
        /*  26 */ {u"ABCD",              25, K::MatrixAbcd,   3,  0x8C4,  0xA1F6, 0,      0},
        /*  27 */ {u"Kanri",             25, K::Kanri,        3,  0xC44,  0xA576, 0,      0},
        /*  28 */ {u"VECT",              20, K::DumpArea,     3,  0xC4C,  0xA57E, 0xB0,   16},
        /*  29 */ {u"ABCD",              28, K::VectorAbcd,   3,  0x0,    0x9932, 0,      0},
        /*  30 */ {u"Kanri",             28, K::Kanri,        3,  0xCF4,  0xA626, 0,      0},
        /*  31 */ {u"DISTR",             20, K::DumpArea,     3,  0xCFC,  0xA62E, 0x7E,   16},
        /*  32 */ {u"Data",              31, K::DistrData,    3,  0xCFC,  0xA62E, 0,      0},
        /*  33 */ {u"SS",                20, K::DumpArea,     3,  0xD7A,  0xA6AC, 0xB22,  16},
        /*  34 */ {u"Data",              33, K::BcdArea,      3,  0xD7A,  0xA6AC, 0x94C,  0},
        /*  35 */ {u"Kanri",             33, K::DumpArea,     3,  0x16C6, 0xAFF8, 0x1C2,  16},
        /*  36 */ {u"MCS",               33, K::DumpArea,     3,  0x1888, 0xB1BA, 0x14,   16},
        /*  37 */ {u"ALGO",              20, K::DumpArea,     3,  0x189C, 0xB1CE, 0x384,  16},
        /*  38 */ {u"GRAPH",             20, K::DumpArea,     3,  0x1C20, 0xB552, 0x54,   16},
        /*  39 */ {u"vwin",              38, K::Vwin,         3,  0x0,    0x9932, 0,      0},
        /*  40 */ {u"APPWORK",           0,  K::DumpArea,     4,  0x0,    0xBA68, 0xBB8,  16},
        /*  41 */ {u"COMP",              40, K::DumpArea,     5,  0x0,    0xBA68, 0xC4,   16},
        /*  42 */ {u"ANS/TIMES/OBCD",    41, K::AnsTimesObcd, 5,  0x0,    0xBA68, 0,      0},
        /*  43 */ {u"STAT",              40, K::DumpArea,     6,  0x0,    0xBA68, 0x9AE,  16},
        /*  44 */ {u"List",              43, K::BcdArea,      6,  0x0,    0xBA68, 0x8C0,  0},
        /*  45 */ {u"CALSTATDATA",       43, K::BcdArea,      6,  0x8C0,  0xC328, 0xEE,   0},
        /*  46 */ {u"MATVCTEQN",         40, K::DumpArea,     7,  0x0,    0xBA68, 0xA3C,  16},
        /*  47 */ {u"ABCD",              46, K::MatrixAbcd,   7,  0x0,    0xBA68, 0,      0},
        /*  48 */ {u"ANS",               46, K::AnsList,      7,  0x0,    0xBA68, 0,      0},
        /*  49 */ {u"ST",                46, K::StList,       7,  0x0,    0xBA68, 0,      0},
        /*  50 */ {u"VERIFY_Data",       46, K::DumpArea,     7,  0x8F8,  0xC360, 0x138,  16},
        /*  51 */ {u"VERIFY_Kanri",      46, K::DumpArea,     7,  0xA30,  0xC498, 0xC,    16},
        /*  52 */ {u"TABLE",             40, K::DumpArea,     8,  0x0,    0xBA68, 0x516,  16},
        /*  53 */ {u"Data",              52, K::BcdArea,      8,  0x0,    0xBA68, 0x4EC,  0},
        /*  54 */ {u"Start/End/Step",    52, K::TableRange,   8,  0x0,    0xBA68, 0,      0},
        /*  55 */ {u"DISTR",             40, K::DumpArea,     9,  0x0,    0xBA68, 0x79A,  16},
        /*  56 */ {u"List",              55, K::BcdArea,      9,  0x0,    0xBA68, 0x4EC,  0},
        /*  57 */ {u"Result",            55, K::BcdArea,      9,  0x4EC,  0xBF54, 0x230,  0},
        /*  58 */ {u"Data",              55, K::DistrData,    9,  0x71C,  0xC184, 0,      0},
        /*  59 */ {u"SPREADSHEET",       40, K::DumpArea,     10, 0x0,    0xBA68, 0xB6A,  16},
        /*  60 */ {u"Data",              59, K::BcdArea,      10, 0x0,    0xBA68, 0x94C,  0},
        /*  61 */ {u"Fill",              59, K::DumpArea,     10, 0x94C,  0xC3B4, 0x48,   16},
        /*  62 */ {u"Kanri",             59, K::DumpArea,     10, 0x994,  0xC3FC, 0x1C2,  16},
        /*  63 */ {u"MCS",               59, K::DumpArea,     10, 0xB56,  0xC5BE, 0x14,   16},
        /*  64 */ {u"ALGORITHM",         40, K::DumpArea,     11, 0x0,    0xBA68, 0x3E8,  16},
        /*  65 */ {u"Data",              64, K::DumpArea,     11, 0x0,    0xBA68, 0x384,  16},
        /*  66 */ {u"MCS",               64, K::DumpArea,     11, 0x384,  0xBDEC, 0x64,   16},
        /*  67 */ {u"MATHBOX",           40, K::DumpArea,     12, 0x0,    0xBA68, 0x67C,  16},
        /*  68 */ {u"now_page",          67, K::DumpArea,     12, 0x0,    0xBA68, 0x1,    16},
        /*  69 */ {u"pageno",            67, K::DumpArea,     12, 0x1,    0xBA69, 0x1,    16},
        /*  70 */ {u"dice_table",        67, K::DiceTable,    12, 0x0,    0xBA68, 0,      0},
        /*  71 */ {u"dicecoin_num",      67, K::DumpArea,     12, 0x2FE,  0xBD66, 0x1,    16},
        /*  72 */ {u"dicecoin_attempts", 67, K::BcdArea,      12, 0x2F0,  0xBD58, 0xE,    0},
        /*  73 */ {u"dicecoin_results",  67, K::DumpArea,     12, 0x2FF,  0xBD67, 0x1,    16},
        /*  74 */ {u"DiceProbData",      67, K::ProbData,     12, 0x300,  0xBD68, 0,      16},
        /*  75 */ {u"CoinProbData",      67, K::ProbData,     12, 0x400,  0xBE68, 0,      4},
        /*  76 */ {u"line_a",            67, K::Line,         12, 0x440,  0xBEA8, 0,      0},
        /*  77 */ {u"line_b",            67, K::Line,         12, 0x4C2,  0xBF2A, 0,      0},
        /*  78 */ {u"line_c",            67, K::Line,         12, 0x544,  0xBFAC, 0,      0},
        /*  79 */ {u"now_edit_line",     67, K::DumpArea,     12, 0x5C6,  0xC02E, 0x2,    16},
        /*  80 */ {u"line_review",       67, K::DumpArea,     12, 0x5C8,  0xC030, 0x2,    16},
        /*  81 */ {u"line_result_data",  67, K::LineResult,   12, 0x5CA,  0xC032, 0,      0},
        /*  82 */ {u"circle_type",       67, K::DumpArea,     12, 0x616,  0xC07E, 0x2,    16},
        /*  83 */ {u"unit",              67, K::CircleData,   12, 0x618,  0xC080, 0,      0},
        /*  84 */ {u"GRAPH",             40, K::DumpArea,     13, 0x0,    0xBA68, 0x694,  16},
        /*  85 */ {u"v-win, etc.",       84, K::Graph,        13, 0x0,    0xBA68, 0,      0},
        /*  86 */ {u"loc_y_fx",          84, K::WordArray,    13, 0xA0,   0xBB08, 0,      0},
        /*  87 */ {u"loc_y_gx",          84, K::WordArray,    13, 0x220,  0xBC88, 0,      0},
        /*  88 */ {u"err_fx",            84, K::ByteArray,    13, 0x3B4,  0xBE1C, 0,      192},
        /*  89 */ {u"err_gx",            84, K::ByteArray,    13, 0x474,  0xBEDC, 0,      192},
        /*  90 */ {u"grid_x",            84, K::ByteArray,    13, 0x534,  0xBF9C, 0,      192},
        /*  91 */ {u"grid_y",            84, K::ByteArray,    13, 0x5F4,  0xC05C, 0,      64},
        /*  92 */ {u"Y_Keep",            84, K::ByteArray,    13, 0x634,  0xC09C, 0,      52},
        /*  93 */ {u"WORK",              0,  K::DumpArea,     14, 0x0,    0xC620, 0x434,  16},
        /*  94 */ {u"RAM_CHECK_ADR",     93, K::DumpArea,     14, 0x0,    0xC620, 0x10,   16},
        /*  95 */ {u"ROOTCALWORK",       93, K::DumpArea,     14, 0x10,   0xC630, 0x230,  16},
        /*  96 */ {u"NATDISPWORK",       93, K::DumpArea,     14, 0x240,  0xC860, 0x1F0,  16},
        /*  97 */ {u"NATDISPWORK2",      93, K::DumpArea,     14, 0x430,  0xCA50, 0x4,    16},
        /*  98 */ {u"VRAM",              0,  K::DumpArea,     15, 0x0,    0xCA54, 0x1800, 16},
        /*  99 */ {u"VRAM",              98, K::DumpArea,     15, 0x0,    0xCA54, 0x600,  24},
        /* 100 */ {u"VRAMUPPER",         98, K::DumpArea,     15, 0x600,  0xD054, 0x600,  24},
        /* 101 */ {u"VRAM2",             98, K::DumpArea,     15, 0xC00,  0xD654, 0x600,  24},
        /* 102 */ {u"VRAM2UPPER",        98, K::DumpArea,     15, 0x1200, 0xDC54, 0x600,  24},
        /* 103 */ {u"CSTACK",            0,  K::DumpArea,     16, 0x0,    0xE254, 0xDAC,  16},
    }};
}();

// The text that node (0-103) shows for a snapshot, as its formatter lays out
// the node's area under the node's label. Throws std::out_of_range for a
// number outside the table.
QString formatNode(RamSnapshot snapshot, int node);

// The text of node n's formatter for the area at p, under the given label:
// p is the node's area pointer (its base plus its offset) in the snapshot
// that f reads. formatNode is this over the node's own label and area.
QString formatNodeArea(const RamAreaFormatter& f, const RamMapNode& n, QStringView label, const uint8_t* p);

} // namespace rammap
