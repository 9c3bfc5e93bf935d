// The area base table and the 104-node table of the RAM map: invariants that
// catch a slip in the data, and every node's text read back against the
// snapshot it was made from.
#include "devtools/rammap/RamAreaTable.h"

#include "RamMapTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using rammap::FormatterKind;
using rammap::formatNode;
using rammap::IsGenericFormatter;
using rammap::kAreaBaseOffsets;
using rammap::kRamMapNodeCount;
using rammap::kRamMapNodes;
using rammap::RamMapNode;
using rammap::test::KindName;
using rammap::test::Lines;
using rammap::test::Snapshot;
using rammap::test::ValueLine;
using rammap::test::ReadValueLine;

constexpr uint32_t kWindowEnd = 0xF000; // one past the last RAM address

uint32_t AreaEnd(const RamMapNode& n)
{
    return n.address + n.size;
}

TEST(RamAreaTable, AddressesFollowTheBaseTable)
{
    EXPECT_EQ(kAreaBaseOffsets[2], kAreaBaseOffsets[3]);
    for (int i = 5; i <= 13; ++i)
        EXPECT_EQ(kAreaBaseOffsets[i], kAreaBaseOffsets[4]) << i;

    const Snapshot s;
    rammap::AreaBases bases{};
    rammap::SetAreaBases(bases, s.data());
    for (int i = 0; i < kRamMapNodeCount; ++i) {
        const RamMapNode& n = kRamMapNodes[i];
        ASSERT_LT(n.base, rammap::kAreaBaseCount) << i;
        EXPECT_EQ(n.address, 0x9000u + kAreaBaseOffsets[n.base] + n.offset) << "node " << i;
        EXPECT_EQ(bases[n.base] + n.offset, s.ptr(n.address)) << "node " << i;
    }
}

TEST(RamAreaTable, TreeShape)
{
    EXPECT_EQ(kRamMapNodes[0].label, u"RAM");
    EXPECT_EQ(kRamMapNodes[0].parent, -1);
    for (int i = 1; i < kRamMapNodeCount; ++i) {
        EXPECT_GE(kRamMapNodes[i].parent, 0) << i;
        EXPECT_LT(kRamMapNodes[i].parent, i) << "node " << i << " comes before its parent";
        // Only dumps have children.
        EXPECT_EQ(kRamMapNodes[kRamMapNodes[i].parent].formatter, FormatterKind::DumpArea) << i;
    }

    // The six groups tile the window in order.
    std::vector<int> groups;
    for (int i = 0; i < kRamMapNodeCount; ++i)
        if (kRamMapNodes[i].parent == 0)
            groups.push_back(i);
    std::vector<QStringView> labels;
    uint32_t next = 0x9000;
    for (int g : groups) {
        labels.push_back(kRamMapNodes[g].label);
        EXPECT_EQ(kRamMapNodes[g].address, next) << kRamMapNodes[g].label.toString().toStdString();
        next = AreaEnd(kRamMapNodes[g]);
    }
    EXPECT_EQ(next, kWindowEnd);
    EXPECT_EQ(labels, (std::vector<QStringView>{u"MAIN", u"APPDATA", u"APPWORK", u"WORK", u"VRAM", u"CSTACK"}));
    EXPECT_EQ(AreaEnd(kRamMapNodes[0]), kWindowEnd);

    // Labels repeat; the number is what tells the nodes apart.
    std::vector<int> data;
    for (int i = 0; i < kRamMapNodeCount; ++i)
        if (kRamMapNodes[i].label == u"Data")
            data.push_back(i);
    EXPECT_EQ(data, (std::vector<int>{32, 34, 53, 58, 60, 65}));
    EXPECT_EQ(kRamMapNodes[99].label, u"VRAM");
    EXPECT_EQ(kRamMapNodes[99].parent, 98);
}

TEST(RamAreaTable, GenericAreasLieInsideTheWindowAndTheirParent)
{
    int generic = 0;
    for (int i = 0; i < kRamMapNodeCount; ++i) {
        const RamMapNode& n = kRamMapNodes[i];
        SCOPED_TRACE(testing::Message() << "node " << i << " " << n.label.toString().toStdString());
        if (!IsGenericFormatter(n.formatter)) {
            // Typed layouts have their own sizes; only the record and byte
            // arrays take a count.
            EXPECT_EQ(n.size, 0);
            const bool counted = n.formatter == FormatterKind::ProbData || n.formatter == FormatterKind::ByteArray;
            EXPECT_EQ(n.columnsOrCount > 0, counted);
            continue;
        }
        ++generic;
        EXPECT_GE(n.size, 1);
        EXPECT_GE(n.address, 0x9000u);
        EXPECT_LE(AreaEnd(n), kWindowEnd);
        if (n.formatter == FormatterKind::BcdArea) {
            EXPECT_EQ(n.size % 14, 0);
            EXPECT_EQ(n.columnsOrCount, 0);
        } else {
            // 24 bytes a row for the four screens under "VRAM", 16 elsewhere.
            EXPECT_EQ(n.columnsOrCount, n.parent == 98 ? 24 : 16);
        }
        if (n.parent >= 0) {
            const RamMapNode& parent = kRamMapNodes[n.parent];
            EXPECT_GE(n.address, parent.address);
            EXPECT_LE(AreaEnd(n), AreaEnd(parent));
        }
    }
    EXPECT_EQ(generic, 73);
    EXPECT_EQ(kRamMapNodeCount - generic, 31);
}

TEST(RamAreaTable, NodeNumbersOutsideTheTableAreRefused)
{
    const Snapshot s;
    EXPECT_THROW(formatNode(s.view(), -1), std::out_of_range);
    EXPECT_THROW(formatNode(s.view(), kRamMapNodeCount), std::out_of_range);
}

// --- Every node's text, read back -------------------------------------------

// The bytes a line shows: its address and the bytes in address order, or
// nothing for a line that shows no memory (header, captions, titles, empty
// lines).
struct ShownBytes {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

// Reads one line of any kind the formatters write; checks that its decimal
// fields show its hex fields exactly as its kind prints them (a signed word
// printed unsigned, or a word printed signed, fails). Fails the test on a
// line of no known kind.
std::optional<ShownBytes> ReadLine(const QString& line)
{
    const std::optional<ValueLine> v = ReadValueLine(line);
    if (!v) {
        static const QRegularExpression other(QStringLiteral(
            "^(|\\[.*\\] start:0x[0-9A-F]{4} end:0x[0-9A-F]{4} size:0x[0-9A-F]{4} \\([0-9]+\\)"
            "|      mantissa                             exp   no\\.|-+|     (?: [0-9A-F]{2})+"
            "|ANS:|TIMES:|OBCD:|DiceProbData|line_data_[ab]\\[50\\]|circle_data_[ab]\\[50\\])$"));
        EXPECT_TRUE(other.match(line).hasMatch()) << "a line of no known kind: " << line.toStdString();
        return std::nullopt;
    }
    EXPECT_TRUE(v->decimalsAgree) << KindName(v->kind) << ": " << line.toStdString();
    return ShownBytes{v->address, v->bytes};
}

// What a typed layout prints: the header's start (from the area pointer) and
// size, and the bytes it shows, as [from, to) offsets from the area pointer.
struct TypedExtent {
    uint32_t headerOffset;
    uint32_t headerSize;
    std::vector<std::pair<uint32_t, uint32_t>> shown;
};

TypedExtent ExtentOf(FormatterKind kind, uint32_t count)
{
    switch (kind) {
    case FormatterKind::AdminMcs: return {0, 144, {{0, 126}, {127, 144}}};
    case FormatterKind::Obcd: return {0, 154, {{0, 154}}};
    case FormatterKind::MatrixAbcd: return {0, 896, {{0, 896}}};
    case FormatterKind::Kanri: return {0, 8, {{0, 8}}};
    case FormatterKind::VectorAbcd: return {3148, 168, {{3148, 3316}}};
    case FormatterKind::DistrData: return {0, 126, {{0, 126}}};
    case FormatterKind::Vwin: return {7200, 84, {{7200, 7298}, {7322, 7336}}};
    case FormatterKind::AnsTimesObcd: return {0, 196, {{0, 196}}};
    case FormatterKind::AnsList: return {896, 224, {{896, 1120}}};
    case FormatterKind::StList: return {1120, 1176, {{1120, 2296}}};
    case FormatterKind::TableRange: return {1260, 42, {{1260, 1302}}};
    case FormatterKind::DiceTable: return {2, 750, {{2, 752}}};
    case FormatterKind::ProbData: {
        TypedExtent e{0, 16 * count, {}};
        for (uint32_t i = 0; i < count; ++i) {
            e.shown.push_back({16 * i, 16 * i + 1});
            e.shown.push_back({16 * i + 2, 16 * i + 16});
        }
        return e;
    }
    case FormatterKind::Line: return {0, 130, {{0, 1}, {2, 130}}};
    case FormatterKind::LineResult: return {0, 76, {{0, 76}}};
    case FormatterKind::CircleData: return {0, 100, {{0, 100}}};
    case FormatterKind::Graph: return {0, 1684, {{0, 160}, {928, 948}, {1640, 1684}}};
    case FormatterKind::WordArray: return {0, 384, {{0, 384}}};
    case FormatterKind::ByteArray: return {0, count, {{0, count}}};
    case FormatterKind::DumpArea:
    case FormatterKind::BcdArea: break;
    }
    ADD_FAILURE() << "no extent for a generic formatter";
    return {};
}

// Every node over a random snapshot: the header names the node and its
// range; every byte the node is meant to show appears exactly once, at its
// address, with the snapshot's value; nothing else is shown.
TEST(RamAreaTable, EveryNodeShowsExactlyItsBytes)
{
    std::mt19937 rng(25);
    const Snapshot s = Snapshot::Random(rng);
    for (int i = 0; i < kRamMapNodeCount; ++i) {
        const RamMapNode& n = kRamMapNodes[i];
        SCOPED_TRACE(testing::Message() << "node " << i << " " << n.label.toString().toStdString());

        uint32_t headerStart = n.address;
        uint32_t headerSize = n.size;
        std::set<uint32_t> expected;
        if (IsGenericFormatter(n.formatter)) {
            for (uint32_t a = n.address; a < AreaEnd(n); ++a)
                expected.insert(a);
        } else {
            const TypedExtent e = ExtentOf(n.formatter, n.columnsOrCount);
            headerStart = n.address + e.headerOffset;
            headerSize = e.headerSize;
            for (auto [from, to] : e.shown)
                for (uint32_t off = from; off < to; ++off)
                    expected.insert(n.address + off);
        }

        const QString text = formatNode(s.view(), i);
        const QStringList lines = Lines(text);
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines[0], QString::asprintf("[%s] start:0x%04X end:0x%04X size:0x%04X (%u)",
                                              n.label.toString().toUtf8().constData(), headerStart,
                                              headerStart + headerSize - 1, headerSize, headerSize));
        EXPECT_EQ(lines[1], QString());
        EXPECT_FALSE(lines.last().startsWith(u"<unterminated>"));

        std::multiset<uint32_t> shown;
        for (const QString& line : lines) {
            const std::optional<ShownBytes> b = ReadLine(line);
            if (!b)
                continue;
            for (size_t k = 0; k < b->bytes.size(); ++k) {
                const uint32_t address = b->address + static_cast<uint32_t>(k);
                ASSERT_GE(address, 0x9000u) << line.toStdString();
                ASSERT_LT(address, kWindowEnd) << line.toStdString();
                EXPECT_EQ(b->bytes[k], s.bytes[address - 0x9000]) << line.toStdString();
                shown.insert(address);
            }
        }
        EXPECT_EQ(std::set<uint32_t>(shown.begin(), shown.end()), expected);
        EXPECT_EQ(shown.size(), expected.size()) << "a byte is shown twice";
    }
}

// The viewer marks what changed by comparing the current and the previous
// text character by character, so for every node the two texts must have
// their line ends at the same places whatever the bytes.
TEST(RamAreaTable, TwoSnapshotsGiveTextsOfTheSameShape)
{
    std::mt19937 rng(1025);
    std::vector<std::pair<Snapshot, Snapshot>> pairs;
    pairs.emplace_back(Snapshot::Filled(0x00), Snapshot::Filled(0xFF));
    pairs.emplace_back(Snapshot::Filled(0x63), Snapshot::Filled(0x64)); // 99 and 100
    pairs.emplace_back(Snapshot::Filled(0x7F), Snapshot::Filled(0x80)); // largest and smallest signed
    for (int k = 0; k < 12; ++k) {
        Snapshot a = Snapshot::Random(rng);
        Snapshot b = Snapshot::Random(rng);
        pairs.emplace_back(std::move(a), std::move(b));
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
        for (int i = 0; i < kRamMapNodeCount; ++i) {
            const QString current = formatNode(pairs[k].first.view(), i);
            const QString previous = formatNode(pairs[k].second.view(), i);
            ASSERT_EQ(current.size(), previous.size()) << "pair " << k << ", node " << i;
            const QStringList a = Lines(current);
            const QStringList b = Lines(previous);
            ASSERT_EQ(a.size(), b.size()) << "pair " << k << ", node " << i;
            for (qsizetype l = 0; l < a.size(); ++l)
                ASSERT_EQ(a[l].size(), b[l].size()) << "pair " << k << ", node " << i << ", line " << l;
        }
    }
}

} // namespace
