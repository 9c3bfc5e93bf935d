// A node's text: the node's formatter over its area of one snapshot.
#include "devtools/rammap/RamAreaTable.h"

namespace rammap {

void SetAreaBases(AreaBases& table, const uint8_t* snapshot)
{
    for (int i = 0; i < kAreaBaseCount; ++i)
        table[i] = snapshot + kAreaBaseOffsets[i];
}

QString formatNode(RamSnapshot snapshot, int node)
{
    const RamMapNode& n = kRamMapNodes.at(static_cast<size_t>(node));
    const RamAreaFormatter f(snapshot.data());
    const uint8_t* p = snapshot.data() + kAreaBaseOffsets[n.base] + n.offset;
    switch (n.formatter) {
    case FormatterKind::DumpArea: return f.FormatDumpArea(n.label, p, n.size, n.columnsOrCount);
    case FormatterKind::BcdArea: return f.FormatBcdArea(n.label, p, n.size);
    case FormatterKind::AdminMcs: return f.FormatAdminMcs(n.label, p);
    case FormatterKind::Obcd: return f.FormatObcd(n.label, p);
    case FormatterKind::MatrixAbcd: return f.FormatMatrixAbcd(n.label, p);
    case FormatterKind::Kanri: return f.FormatKanri(n.label, p);
    case FormatterKind::VectorAbcd: return f.FormatVectorAbcd(n.label, p);
    case FormatterKind::DistrData: return f.FormatDistrData(n.label, p);
    case FormatterKind::Vwin: return f.FormatVwin(n.label, p);
    case FormatterKind::AnsTimesObcd: return f.FormatAnsTimesObcd(n.label, p);
    case FormatterKind::AnsList: return f.FormatAnsList(n.label, p);
    case FormatterKind::StList: return f.FormatStList(n.label, p);
    case FormatterKind::TableRange: return f.FormatTableRange(n.label, p);
    case FormatterKind::DiceTable: return f.FormatDiceTable(n.label, p);
    case FormatterKind::ProbData: return f.FormatProbData(n.label, p, n.columnsOrCount);
    case FormatterKind::Line: return f.FormatLine(n.label, p);
    case FormatterKind::LineResult: return f.FormatLineResult(n.label, p);
    case FormatterKind::CircleData: return f.FormatCircleData(n.label, p);
    case FormatterKind::Graph: return f.FormatGraph(n.label, p);
    case FormatterKind::WordArray: return f.FormatWordArray(n.label, p);
    case FormatterKind::ByteArray: return f.FormatByteArray(n.label, p, n.columnsOrCount);
    }
    return {};
}

} // namespace rammap
