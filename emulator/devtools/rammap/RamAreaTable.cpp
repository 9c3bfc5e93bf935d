// A node's text: the node's formatter over its area of one snapshot.
#include "devtools/rammap/RamAreaTable.h"

namespace rammap {

// Fills all 17 slots with the snapshot pointer plus that slot's offset, so slots 4 to 13 all point
// at the same byte, offset 0x2A68.
void SetAreaBases(AreaBases& table, const uint8_t* snapshot)
{
    for (int i = 0; i < kAreaBaseCount; ++i)
        table[i] = snapshot + kAreaBaseOffsets[i];
}

QString formatNode(RamSnapshot snapshot, int node)
{
    // .at throws std::out_of_range for a number outside 0-103 before any pointer is formed.
    const RamMapNode& n = kRamMapNodes.at(static_cast<size_t>(node));
    // Example: node 27 "Kanri" has base 3 (0x932) and offset 0xC44, which gives byte 0x1576 of the
    // snapshot, calculator address 0x9000 + 0x1576 = 0xA576.
    const uint8_t* p = snapshot.data() + kAreaBaseOffsets[n.base] + n.offset;
    return formatNodeArea(RamAreaFormatter(snapshot.data()), n, n.label, p);
}

QString formatNodeArea(const RamAreaFormatter& f, const RamMapNode& n, QStringView label, const uint8_t* p)
{
    // Only the two generic kinds take n.size; n.columnsOrCount goes only to DumpArea, ProbData and
    // ByteArray.
    switch (n.formatter) {
    case FormatterKind::DumpArea: return f.FormatDumpArea(label, p, n.size, n.columnsOrCount);
    case FormatterKind::BcdArea: return f.FormatBcdArea(label, p, n.size);
    case FormatterKind::AdminMcs: return f.FormatAdminMcs(label, p);
    case FormatterKind::Obcd: return f.FormatObcd(label, p);
    case FormatterKind::MatrixAbcd: return f.FormatMatrixAbcd(label, p);
    case FormatterKind::Kanri: return f.FormatKanri(label, p);
    case FormatterKind::VectorAbcd: return f.FormatVectorAbcd(label, p);
    case FormatterKind::DistrData: return f.FormatDistrData(label, p);
    case FormatterKind::Vwin: return f.FormatVwin(label, p);
    case FormatterKind::AnsTimesObcd: return f.FormatAnsTimesObcd(label, p);
    case FormatterKind::AnsList: return f.FormatAnsList(label, p);
    case FormatterKind::StList: return f.FormatStList(label, p);
    case FormatterKind::TableRange: return f.FormatTableRange(label, p);
    case FormatterKind::DiceTable: return f.FormatDiceTable(label, p);
    case FormatterKind::ProbData: return f.FormatProbData(label, p, n.columnsOrCount);
    case FormatterKind::Line: return f.FormatLine(label, p);
    case FormatterKind::LineResult: return f.FormatLineResult(label, p);
    case FormatterKind::CircleData: return f.FormatCircleData(label, p);
    case FormatterKind::Graph: return f.FormatGraph(label, p);
    case FormatterKind::WordArray: return f.FormatWordArray(label, p);
    case FormatterKind::ByteArray: return f.FormatByteArray(label, p, n.columnsOrCount);
    }
    // Reached only for a value outside the enumerators, which yields an empty string.
    return {};
}

} // namespace rammap
