// The typed RAM area formatters: the firmware's variables of nineteen kinds
// of area, each printed at its width and number format under the firmware's
// own name for it. The layouts are tables (group, offset, kind, name); the
// names are printed exactly as the firmware spells them, semicolons and
// trailing blanks included.
#include "devtools/rammap/RamAreaFormatter.h"

#include "devtools/rammap/RamText.h"

namespace rammap {

using text::AppendDecimal;
using text::AppendHex;
using text::kLineEnd;
using text::Pad;

namespace {

// The kinds of line a layout row can produce; AppendLayout hands each to the matching
// RamAreaFormatter line function.
enum class Field : uint8_t {
    Byte,
    Word,
    SignedWord,
    KeyCode,
    Bcd,      // one line of a BCD block; a caption opens every run of them
    MatKanri, // count records of the matrix-management list
    HexDump,  // the name as a title line, then a hex dump of count bytes in 16 columns
};

// One row of a layout table; tables are listed in print order, which need not be address order
// (kVwin prints factor fourth).
struct LayoutRow {
    uint8_t group; // rows of another group follow an empty line
    // Counted from the area pointer p, not from the frame start: kVwin's offsets begin at 7200.
    uint16_t offset;
    Field kind;
    QStringView name;
    // Read only for MatKanri (records) and HexDump (bytes); zero elsewhere.
    uint16_t count = 0;
};

// The system variable area. The byte at offset 126 is not printed.
constexpr LayoutRow kAdminMcs[] = {
    {1, 0, Field::Byte, u"ModelType"},
    {1, 1, Field::Byte, u"IsTestMode"},
    {1, 2, Field::Byte, u"xListLine"},
    {1, 3, Field::Byte, u"BatteryState"},
    {2, 4, Field::MatKanri, u"", 11},
    {3, 26, Field::Word, u"NowKeyCode"},
    {3, 28, Field::Byte, u"KEY_MODIFY"},
    {4, 29, Field::Byte, u"MODE_Main"},
    {4, 30, Field::Byte, u"MODE_sub"},
    {5, 31, Field::Byte, u"StateMain"},
    {5, 32, Field::Byte, u"StateDisp"},
    {5, 33, Field::Byte, u"StateDispSub"},
    {5, 34, Field::Byte, u"StateInput"},
    {5, 35, Field::Byte, u"StateInputSub"},
    {5, 36, Field::Byte, u"StateConve"},
    {5, 37, Field::Byte, u"ComplexDispState"},
    {6, 38, Field::Byte, u"SETUP_DISP"},
    {6, 39, Field::Byte, u"SETUP_FIG"},
    {6, 40, Field::Byte, u"IsSetupDOT"},
    {6, 41, Field::Byte, u"SETUP_ANGLE"},
    {6, 42, Field::Byte, u"IsSetup2D"},
    {6, 43, Field::Byte, u"IsSetupFRACabc"},
    {6, 44, Field::Byte, u"IsSetupComplexDisp"},
    {6, 45, Field::Byte, u"IsFrequency"},
    {6, 46, Field::Byte, u"Open1"},
    {6, 47, Field::Byte, u"IsSetupSimpMAN"},
    {6, 48, Field::Byte, u"IsSetupMathLineOUT"},
    {6, 49, Field::Byte, u"SETupAPO"},
    {6, 50, Field::Byte, u"SETupTableGX"},
    {6, 51, Field::Byte, u"IsSetupENGDisp"},
    {6, 52, Field::Byte, u"IsSetupSeparationDisp"},
    {6, 53, Field::Byte, u"SETUP_MultiLineFontSize"},
    {6, 54, Field::Byte, u"IsSetupEqnComplexResult"},
    {6, 55, Field::Byte, u"SETUP_Language"},
    {6, 56, Field::Byte, u"IsSetupSS_AutoCalc"},
    {6, 57, Field::Byte, u"IsSetupSS_ShowCellNumber"},
    {6, 58, Field::Byte, u"SETUP_QRversion"},
    {6, 59, Field::Byte, u"Setup_algoBackground"},
    {6, 60, Field::Byte, u"Setup_algoUnit"},
    {6, 61, Field::Byte, u"SETUP_OPEN8"},
    {7, 62, Field::Byte, u"cCursorCode"},
    {7, 63, Field::Byte, u"cCursorSize;"},
    {8, 64, Field::Byte, u"bDispTop;"},
    {8, 65, Field::Byte, u"bCurGyou;"},
    {8, 66, Field::Byte, u"bCurRetu;"},
    {8, 67, Field::Byte, u"bFontSize;"},
    {8, 68, Field::Byte, u"bWriteType;"},
    {8, 69, Field::Byte, u"IsWriteVRAM;"},
    {9, 70, Field::Byte, u"IsRepeatKey;"},
    {9, 71, Field::Byte, u"QRinfo;"},
    {9, 72, Field::Byte, u"Sikisyori1;"},
    {9, 73, Field::Byte, u"Sikisyori2;"},
    {10, 74, Field::Byte, u"ActivePart;"},
    {10, 75, Field::Byte, u"FcdShift; "},
    {10, 76, Field::Byte, u"ExpYsize; "},
    {11, 77, Field::Byte, u"YajirushiSymbol;"},
    {12, 78, Field::Byte, u"IsStatBIOSok;"},
    {13, 79, Field::Byte, u"InpWidth; "},
    {14, 80, Field::Word, u"pExecuteDisp;"},
    {14, 82, Field::Word, u"pExecuteExp;"},
    {15, 84, Field::Byte, u"IsResScrol;"},
    {15, 85, Field::Byte, u"INEQUL_CODE;"},
    {15, 86, Field::KeyCode, u"ICE_GetKey;"},
    {15, 88, Field::Byte, u"Contrast_for_QR;"},
    {15, 89, Field::Byte, u"Siml_AnsType;"},
    {15, 90, Field::Byte, u"IsAddToInputCode;"},
    {15, 91, Field::Byte, u"IsDistr_List;"},
    {15, 92, Field::KeyCode, u"LastKey;"},
    {16, 94, Field::Byte, u"MenuOnMenu;"},
    {16, 95, Field::Byte, u"Contrast;"},
    {16, 96, Field::Byte, u"DispNo;"},
    {16, 97, Field::Byte, u"bCursolPos;"},
    {16, 98, Field::Byte, u"bDispLocateX;"},
    {16, 99, Field::Byte, u"bDispLocateY;"},
    {16, 100, Field::Byte, u"bCursorX;"},
    {16, 101, Field::Byte, u"bCursorY;"},
    {16, 102, Field::Byte, u"TopPos;"},
    {16, 103, Field::Byte, u"TopPosChr;"},
    {16, 104, Field::Byte, u"bYArrowLeft;"},
    {16, 105, Field::Byte, u"bYArrowRight;"},
    {16, 106, Field::Word, u"LastCode;"},
    {16, 108, Field::Byte, u"bCursolPosLast;"},
    {16, 109, Field::Byte, u"IconNo;"},
    {16, 110, Field::Byte, u"IconMenuPage;"},
    {16, 111, Field::Byte, u"SetupPageNo;"},
    {16, 112, Field::Byte, u"STAT_FLAG_X;"},
    {16, 113, Field::Byte, u"STAT_FLAG_Y;"},
    {16, 114, Field::Byte, u"bSetDispType;"},
    {16, 115, Field::Byte, u"bCursorYTop;"},
    {16, 116, Field::Byte, u"bCursorYHeight;"},
    {16, 117, Field::Byte, u"natCountMax;"},
    {16, 118, Field::Byte, u"bDispTop2;"},
    {16, 119, Field::Byte, u"GradationType;"},
    {16, 120, Field::Byte, u"bCalculating;"},
    {16, 121, Field::Byte, u"TableCursor;"},
    {16, 122, Field::Byte, u"TableCalculating;"},
    {16, 123, Field::Byte, u"gRclStrSW;"},
    {16, 124, Field::Byte, u"ghanten;"},
    {16, 125, Field::Byte, u"IsVerify;"},
    {16, 127, Field::Byte, u"ENGminmax;"},
    {16, 128, Field::Byte, u"IsENGFormat;"},
    {16, 129, Field::Byte, u"CountEnter;"},
    {16, 130, Field::Byte, u"CountCorrect;"},
    {16, 131, Field::Byte, u"FactoryTestLock;"},
    {16, 132, Field::Byte, u"ErrorToHOME;"},
    {16, 133, Field::Byte, u"Store_Enable;"},
    {16, 134, Field::Byte, u"Recall_Enable;"},
    {16, 135, Field::Byte, u"Edit_Enable;"},
    {16, 136, Field::Byte, u"FxGx_Define_Enable;"},
    {16, 137, Field::Byte, u"IsResultVerify;"},
    {16, 138, Field::Word, u"NextKeyCode;"},
    {16, 140, Field::Byte, u"Mode_OnCHK;"},
    {16, 141, Field::Byte, u"AppDataHojiState;"},
    {16, 142, Field::Word, u"pExecuteTop;"},
};

// The graph work area. Offsets 160-927 and 948-1639 hold the arrays that
// the word- and byte-array nodes show.
constexpr LayoutRow kGraph[] = {
    {1, 0, Field::Bcd, u"graph_xmin"},
    {1, 14, Field::Bcd, u"graph_xmax"},
    {1, 28, Field::Bcd, u"graph_dotx"},
    {1, 42, Field::Bcd, u"graph_ymin"},
    {1, 56, Field::Bcd, u"graph_ymax"},
    {1, 70, Field::Bcd, u"graph_doty"},
    {1, 84, Field::Bcd, u"graph_center"},
    {1, 98, Field::Bcd, u"graph_center_y"},
    {1, 112, Field::Bcd, u"graph_scale_x"},
    {1, 126, Field::Bcd, u"graph_scale_y"},
    {1, 1654, Field::Word, u"graph_zoom_factor"},
    {2, 140, Field::Bcd, u"graph_gsolve_input"},
    {3, 154, Field::Word, u"graph_show_fx"},
    {3, 156, Field::Word, u"graph_show_gx"},
    {3, 158, Field::Word, u"graph_edit_fxgx"},
    {4, 928, Field::SignedWord, u"graph_x_axis"},
    {4, 930, Field::SignedWord, u"graph_y_axis"},
    {5, 932, Field::Word, u"graph_grid_on"},
    {5, 934, Field::Word, u"graph_label_on"},
    {5, 936, Field::Word, u"graph_axis_on"},
    {5, 938, Field::Word, u"graph_derivative_on"},
    {5, 940, Field::Word, u"graph_function_on"},
    {6, 942, Field::Word, u"graph_operation"},
    {6, 944, Field::Word, u"graph_view_id"},
    {6, 946, Field::Word, u"graph_selected_item_index"},
    {7, 1640, Field::SignedWord, u"graph_lineCount"},
    {7, 1642, Field::Word, u"graph_line_type_fx"},
    {7, 1644, Field::Word, u"graph_line_type_gx"},
    {8, 1646, Field::Word, u"graph_fx_ineq"},
    {8, 1648, Field::Word, u"graph_gx_ineq"},
    {8, 1650, Field::Word, u"graph_ineq_calc"},
    {9, 1652, Field::Word, u"graph_zoom_mode"},
    {10, 1656, Field::Bcd, u"graph_autozoom_ymin"},
    {10, 1670, Field::Bcd, u"graph_autozoom_ymax"},
};

// The answer, the variables A-F and X-Z, and the previous answer.
constexpr LayoutRow kObcd[] = {
    {1, 0, Field::Bcd, u"ANS"},
    {1, 14, Field::Bcd, u"A"},
    {1, 28, Field::Bcd, u"B"},
    {1, 42, Field::Bcd, u"C"},
    {1, 56, Field::Bcd, u"D"},
    {1, 70, Field::Bcd, u"E"},
    {1, 84, Field::Bcd, u"F"},
    {1, 98, Field::Bcd, u"X"},
    {1, 112, Field::Bcd, u"Y"},
    {1, 126, Field::Bcd, u"Z"},
    {1, 140, Field::Bcd, u"PreANS"},
};

// The distribution inputs and results; the second, third and last names
// are the Greek small letters sigma, mu and lambda.
constexpr LayoutRow kDistrData[] = {
    {1, 0, Field::Bcd, u"X?"},
    {1, 14, Field::Bcd, u"\u03C3?"},
    {1, 28, Field::Bcd, u"\u03BC?"},
    {1, 42, Field::Bcd, u"Lower?"},
    {1, 56, Field::Bcd, u"Uper?"},
    {1, 70, Field::Bcd, u"Area?"},
    {1, 84, Field::Bcd, u"Num?"},
    {1, 98, Field::Bcd, u"P?"},
    {1, 112, Field::Bcd, u"\u03BB?"},
};

// The view window, read from the start of the application data; "factor"
// is printed fourth although it lies last.
constexpr LayoutRow kVwin[] = {
    {1, 7200, Field::Bcd, u"xmin"},
    {1, 7214, Field::Bcd, u"xmax"},
    {1, 7228, Field::Bcd, u"xscale"},
    {1, 7322, Field::Bcd, u"factor"},
    {1, 7242, Field::Bcd, u"xdot"},
    {1, 7256, Field::Bcd, u"ymin"},
    {1, 7270, Field::Bcd, u"ymax"},
    {1, 7284, Field::Bcd, u"yscale"},
};

// Three BCD values at 1260, 1274 and 1288, filling the 42-byte frame FormatTableRange gives them;
// they print as one run numbered 1-3.
constexpr LayoutRow kTableRange[] = {
    {1, 1260, Field::Bcd, u"Start"},
    {1, 1274, Field::Bcd, u"End"},
    {1, 1288, Field::Bcd, u"Step"},
};

// A line record: 130 bytes; the byte at offset 1 is not printed.
constexpr LayoutRow kLine[] = {
    {1, 0, Field::Byte, u"line_type"},
    {2, 2, Field::HexDump, u"line_data_a[50]", 50},
    {3, 52, Field::HexDump, u"line_data_b[50]", 50},
    {4, 102, Field::Bcd, u"line_obcd_a"},
    {4, 116, Field::Bcd, u"line_obcd_b"},
};

// Three words, then two groups of BCD values; each group opens its own header, so zoomScale and
// min are both numbered 1.
constexpr LayoutRow kLineResult[] = {
    {1, 0, Field::Word, u"pLines[0]"},
    {1, 2, Field::Word, u"pLines[1]"},
    {1, 4, Field::Word, u"pLines[2]"},
    {2, 6, Field::Bcd, u"zoomScale"},
    {2, 20, Field::Bcd, u"center"},
    {3, 34, Field::Bcd, u"min"},
    {3, 48, Field::Bcd, u"max"},
    {3, 62, Field::Bcd, u"scaleSize"},
};

// Two adjacent 50-byte dumps in different groups, so an empty line separates them; together they
// cover the 100-byte frame.
constexpr LayoutRow kCircleData[] = {
    {1, 0, Field::HexDump, u"circle_data_a[50]", 50},
    {2, 50, Field::HexDump, u"circle_data_b[50]", 50},
};

// rows must not be empty, as the first group is read from rows[0]; starting from that group means
// no empty line comes before the first row.
template <size_t N>
void AppendLayout(const RamAreaFormatter& f, QString& out, const uint8_t* p, const LayoutRow (&rows)[N])
{
    int group = rows[0].group;
    bool inBcdRun = false;
    // number counts the BCD lines of the current run; inBcdRun tells whether that run's header has
    // been printed.
    int number = 0;
    for (const LayoutRow& row : rows) {
        // A new group also ends any BCD run, so the next BCD row gets a fresh header and its
        // numbering restarts at 1.
        if (row.group != group) {
            out += kLineEnd;
            group = row.group;
            inBcdRun = false;
        }
        const uint8_t* at = p + row.offset;
        // Example: in kGraph the ten group-1 BCD rows print as 1-10 under one header;
        // graph_zoom_factor ends that run, and graph_gsolve_input in group 2 starts a new header
        // as number 1.
        if (row.kind == Field::Bcd) {
            if (!inBcdRun) {
                out += RamAreaFormatter::FormatBcdHeader();
                inBcdRun = true;
                number = 0;
            }
            // The pre-increment numbers the first line of a run 1.
            f.FormatBcdLine(out, at, ++number, row.name);
            continue;
        }
        // Any other kind ends the run, even within one group, so BCD rows after it get a new
        // header.
        inBcdRun = false;
        switch (row.kind) {
        case Field::Byte: f.FormatByteLine(out, at, row.name); break;
        case Field::Word: f.FormatWordLine(out, at, row.name); break;
        case Field::SignedWord: f.FormatSignedWordLine(out, at, row.name); break;
        case Field::KeyCode: f.FormatKeyCodeLine(out, at, row.name); break;
        case Field::MatKanri: f.FormatMatKanriAll(out, at, row.count); break;
        case Field::HexDump:
            out += row.name;
            out += kLineEnd;
            out += f.FormatHexDump(at, row.count, 16);
            break;
        // BCD rows are handled before the switch; this case only makes the switch cover every
        // kind.
        case Field::Bcd: break;
        }
    }
}

// The area header of (p + offset, size) and the empty line after it.
QString BeginFrame(const RamAreaFormatter& f, QStringView label, const uint8_t* p, uint32_t offset, uint32_t size)
{
    // The header covers only the bytes from p + offset; the layout still indexes from p itself.
    QString out = f.FormatAreaHeader(label, p + offset, size);
    out += kLineEnd;
    return out;
}

// A BCD block of count values at p + 14 i, numbered from 1, value i named
// nameOf(i).
template <typename NameOf>
void AppendBcdBlock(const RamAreaFormatter& f, QString& out, const uint8_t* p, int count, NameOf nameOf)
{
    // One header for the whole block, and the numbers run 1..count without restarting.
    out += RamAreaFormatter::FormatBcdHeader();
    for (int i = 0; i < count; ++i)
        f.FormatBcdLine(out, p + kBcdValueSize * i, i + 1, nameOf(i));
}

// " --- [%04lu]\r\n": the index field of the two array layouts.
void EndIndexedLine(QString& out, uint32_t index)
{
    out += u" --- [";
    // Zero-padded to four: index 7 gives " --- [0007]"; larger indexes grow wider.
    AppendDecimal(out, index, 4, Pad::Zero);
    out += u']';
    out += kLineEnd;
}

} // namespace

QString RamAreaFormatter::FormatAdminMcs(QStringView label, const uint8_t* p) const
{
    // 144 bytes end with the word at 142; the byte at 126 lies in the frame but no row prints it.
    QString out = BeginFrame(*this, label, p, 0, 144);
    AppendLayout(*this, out, p, kAdminMcs);
    return out;
}

QString RamAreaFormatter::FormatObcd(QStringView label, const uint8_t* p) const
{
    // 154 bytes hold eleven values 14 apart, all in group 1, so they print under one header as
    // 1-11.
    QString out = BeginFrame(*this, label, p, 0, 154);
    AppendLayout(*this, out, p, kObcd);
    return out;
}

QString RamAreaFormatter::FormatMatrixAbcd(QStringView label, const uint8_t* p) const
{
    // Matrices A-D, rows 1-4, columns 1-4, column fastest: A11 ... D44.
    QString out = BeginFrame(*this, label, p, 0, 896);
    // i / 16 picks the matrix, i % 16 / 4 the row and i % 4 the column: i = 17 gives B12 and i =
    // 63 gives D44; 64 values 14 apart fill the 896 bytes.
    AppendBcdBlock(*this, out, p, 64, [](int i) {
        return QString::asprintf("%c%02d", 'A' + i / 16, 10 * (i % 16 / 4 + 1) + i % 4 + 1);
    });
    return out;
}

QString RamAreaFormatter::FormatKanri(QStringView label, const uint8_t* p) const
{
    QString out = BeginFrame(*this, label, p, 0, 8);
    // Four records in the 8-byte frame, then an empty line to end the text.
    FormatMatKanriAll(out, p, 4);
    out += kLineEnd;
    return out;
}

QString RamAreaFormatter::FormatVectorAbcd(QStringView label, const uint8_t* p) const
{
    // Vectors A-D of three elements: A11, A12, A13, B11 ... D13.
    QString out = BeginFrame(*this, label, p, 3148, 168);
    // i / 3 picks the vector and i % 3 the element: i = 4 gives B12; 12 values 14 apart make the
    // 168 bytes from 3148.
    AppendBcdBlock(*this, out, p + 3148, 12, [](int i) {
        return QString::asprintf("%c%02d", 'A' + i / 3, 11 + i % 3);
    });
    return out;
}

QString RamAreaFormatter::FormatDistrData(QStringView label, const uint8_t* p) const
{
    QString out = BeginFrame(*this, label, p, 0, 126);
    // Nine BCD values in one group: one header, numbered 1-9.
    AppendLayout(*this, out, p, kDistrData);
    return out;
}

QString RamAreaFormatter::FormatVwin(QStringView label, const uint8_t* p) const
{
    // The rows' offsets count from p, so p must point to the start of the application data, not to
    // the view window.
    QString out = BeginFrame(*this, label, p, 7200, 84);
    AppendLayout(*this, out, p, kVwin);
    return out;
}

QString RamAreaFormatter::FormatAnsTimesObcd(QStringView label, const uint8_t* p) const
{
    QString out = BeginFrame(*this, label, p, 0, 196);
    out += u"ANS:\r\n";
    // The byte at offset 0, printed with an empty name under its own title.
    FormatByteLine(out, p, {});
    out += kLineEnd;
    out += u"TIMES:\r\n";
    for (int i = 1; i <= 13; ++i)
        FormatByteLine(out, p + i, QString::asprintf("TIMES_%02d", i));
    out += kLineEnd;
    out += u"OBCD:\r\n";
    out += FormatBcdHeader();
    // 182 bytes from offset 14 fill the frame to 196.
    AppendBcdTable(out, p + 14, 182);
    return out;
}

QString RamAreaFormatter::FormatAnsList(QStringView label, const uint8_t* p) const
{
    // Rows 1-4, columns 1-4, column fastest: ANS11 ... ANS44.
    QString out = BeginFrame(*this, label, p, 896, 224);
    // i / 4 picks the row and i % 4 the column: i = 6 gives ANS23; 16 values 14 apart make the 224
    // bytes from 896.
    AppendBcdBlock(*this, out, p + 896, 16, [](int i) {
        return QString::asprintf("ANS%02d", 10 * (i / 4 + 1) + i % 4 + 1);
    });
    return out;
}

QString RamAreaFormatter::FormatStList(QStringView label, const uint8_t* p) const
{
    // ST111 ... ST444 (three digits 1-4, the last fastest), then ST511 ...
    // ST545 (tens 1-4, units 1-5).
    QString out = BeginFrame(*this, label, p, 1120, 1176);
    AppendBcdBlock(*this, out, p + 1120, 84, [](int i) {
        // i = 0 gives ST111 and i = 63 ST444; i = 64 gives ST511, and i = 83 gives ST545 ((83 -
        // 64) / 5 = 3, tens 4; 19 % 5 = 4, units 5); 84 values 14 apart make 1176 bytes.
        const int number = i < 64 ? 100 * (i / 16 + 1) + 10 * (i % 16 / 4 + 1) + i % 4 + 1
                                  : 500 + 10 * ((i - 64) / 5 + 1) + (i - 64) % 5 + 1;
        return QString::asprintf("ST%03d", number);
    });
    return out;
}

QString RamAreaFormatter::FormatTableRange(QStringView label, const uint8_t* p) const
{
    QString out = BeginFrame(*this, label, p, 1260, 42);
    AppendLayout(*this, out, p, kTableRange);
    return out;
}

QString RamAreaFormatter::FormatDiceTable(QStringView label, const uint8_t* p) const
{
    // 250 records of three signed bytes from offset 2.
    QString out = BeginFrame(*this, label, p, 2, 750);
    for (int i = 0; i < 250; ++i) {
        // Record i starts at 2 + 3i; record 249 ends at 752, the end of the frame that starts at
        // 2.
        const uint8_t* record = p + 2 + 3 * i;
        // Each record line carries its own RAM address, not the area's.
        AppendHex(out, ToRamAddress(record), 4);
        out += u": { ";
        for (int b = 0; b < 3; ++b) {
            if (b > 0)
                out += u", ";
            AppendHex(out, record[b], 2);
            out += u" (";
            // Read as signed with a blank for the sign: 0xFF prints "  -1", 0x05 "   5" and 0x80
            // "-128", so every field is four wide.
            AppendDecimal(out, static_cast<int8_t>(record[b]), 4, Pad::Blank, true);
            out += u')';
        }
        out += u" } --- dice_table[";
        // Width 0 adds no padding: the index prints as is, 0 to 249.
        AppendDecimal(out, i, 0, Pad::Blank);
        out += u']';
        out += kLineEnd;
    }
    return out;
}

QString RamAreaFormatter::FormatProbData(QStringView label, const uint8_t* p, uint32_t count) const
{
    // Records of 16 bytes: a count, a byte not shown, a probability. Every
    // node of this layout is titled "DiceProbData".
    QString out = BeginFrame(*this, label, p, 0, 16 * count);
    out += u"DiceProbData\r\n";
    // The header is printed once; each record then gives a count line and one BCD line, numbered
    // 1..count without restarting.
    out += FormatBcdHeader();
    for (uint32_t i = 0; i < count; ++i) {
        FormatByteLine(out, p + 16 * i, u"Count");
        // Byte 1 of the record is skipped; the value begins at byte 2.
        FormatBcdLine(out, p + 16 * i + 2, static_cast<int>(i + 1), u"ProbData");
    }
    return out;
}

QString RamAreaFormatter::FormatLine(QStringView label, const uint8_t* p) const
{
    // 130 bytes: the type byte at 0, byte 1 skipped, 50-byte dumps from 2 and 52, and BCD values
    // at 102 and 116.
    QString out = BeginFrame(*this, label, p, 0, 130);
    AppendLayout(*this, out, p, kLine);
    return out;
}

QString RamAreaFormatter::FormatLineResult(QStringView label, const uint8_t* p) const
{
    // 76 = 62 + 14: three words, then the BCD values up to scaleSize at 62.
    QString out = BeginFrame(*this, label, p, 0, 76);
    AppendLayout(*this, out, p, kLineResult);
    return out;
}

QString RamAreaFormatter::FormatCircleData(QStringView label, const uint8_t* p) const
{
    QString out = BeginFrame(*this, label, p, 0, 100);
    AppendLayout(*this, out, p, kCircleData);
    return out;
}

QString RamAreaFormatter::FormatGraph(QStringView label, const uint8_t* p) const
{
    // 1684 = 1670 + 14, ending with graph_autozoom_ymax; kGraph prints none of the array bytes at
    // 160-927 and 948-1639.
    QString out = BeginFrame(*this, label, p, 0, 1684);
    AppendLayout(*this, out, p, kGraph);
    return out;
}

QString RamAreaFormatter::FormatWordArray(QStringView label, const uint8_t* p) const
{
    // 192 words: "%04X: %04X (% 6d) --- [%04lu]".
    QString out = BeginFrame(*this, label, p, 0, 384);
    // 192 words of two bytes make the 384-byte frame.
    for (uint32_t i = 0; i < 192; ++i) {
        // Little-endian: p[0] is the low byte.
        const uint16_t word = text::Word(p + 2 * i);
        // Hex unsigned, decimal signed and six wide with a sign blank: 0xFFFF prints "FFFF (
        // -1)" and 0x8000 "8000 (-32768)", so every line has one width.
        text::AppendValue(out, ToRamAddress(p + 2 * i), word, 4, static_cast<int16_t>(word), 6, Pad::Blank, true);
        EndIndexedLine(out, i);
    }
    return out;
}

QString RamAreaFormatter::FormatByteArray(QStringView label, const uint8_t* p, uint32_t count) const
{
    // "%04X: %02X (%3d) --- [%04lu]": the decimal field is three wide for
    // every byte, so two snapshots of the node always give texts of one
    // length and their differences can be marked.
    QString out = BeginFrame(*this, label, p, 0, count);
    for (uint32_t i = 0; i < count; ++i) {
        // The byte shows in hex and in decimal: a value of 5 gives "05 (  5)".
        text::AppendValue(out, ToRamAddress(p + i), p[i], 2, p[i], 3, Pad::Blank);
        EndIndexedLine(out, i);
    }
    return out;
}

} // namespace rammap
