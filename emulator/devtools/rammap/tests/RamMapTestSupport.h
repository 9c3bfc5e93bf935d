// Snapshots of the RAM window for the RAM area formatter tests, and data
// memory for the RAM map producer.
#pragma once

#include "devtools/rammap/RamAreaTable.h"
#include "devtools/rammap/RamMapProducer.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace rammap::test {

// A snapshot held in a buffer of exactly 0x6000 bytes, so that a read past
// the RAM window is caught by AddressSanitizer.
struct Snapshot {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kRamWindowSize, 0);

    RamSnapshot view() const { return RamSnapshot(bytes.data(), kRamWindowSize); }
    const uint8_t* data() const { return bytes.data(); }
    // The byte at a calculator address (0x9000-0xEFFF).
    uint8_t& at(uint32_t address) { return bytes.at(address - kRamWindowStart); }
    const uint8_t* ptr(uint32_t address) const { return bytes.data() + (address - kRamWindowStart); }

    // Every byte is the low byte of its address, so each value printed also
    // tells where it was read.
    static Snapshot Patterned()
    {
        Snapshot s;
        for (uint32_t i = 0; i < kRamWindowSize; ++i)
            s.bytes[i] = static_cast<uint8_t>(kRamWindowStart + i);
        return s;
    }
    static Snapshot Filled(uint8_t value)
    {
        Snapshot s;
        s.bytes.assign(kRamWindowSize, value);
        return s;
    }
    static Snapshot Random(std::mt19937& rng)
    {
        Snapshot s;
        std::uniform_int_distribution<int> byte(0, 255);
        for (uint8_t& b : s.bytes)
            b = static_cast<uint8_t>(byte(rng));
        return s;
    }
};

// The lines of a text whose lines all end in "\r\n" (the last one too);
// a text that breaks this rule gives a last element "<unterminated>...".
inline QStringList Lines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.last().isEmpty())
        lines.removeLast();
    else
        lines.last().prepend(QStringLiteral("<unterminated>"));
    return lines;
}

// A golden text: each line followed by "\r\n", as UTF-8 so that a
// mismatch prints as a line diff.
inline std::string Golden(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text.append(line).append("\r\n");
    return text;
}

// The kinds of line that show memory, as the formatters write them.
enum class LineKind { DumpRow, Byte, Word, SignedWord, KeyCode, Bcd, MatKanri, Dice };

inline const char* KindName(LineKind kind)
{
    switch (kind) {
    case LineKind::DumpRow: return "dump";
    case LineKind::Byte: return "byte";
    case LineKind::Word: return "word";
    case LineKind::SignedWord: return "signed word";
    case LineKind::KeyCode: return "key code";
    case LineKind::Bcd: return "bcd";
    case LineKind::MatKanri: return "matrix record";
    case LineKind::Dice: return "dice record";
    }
    return "?";
}

// One line that shows memory, read back.
struct ValueLine {
    LineKind kind = LineKind::DumpRow;
    uint32_t address = 0;
    std::vector<uint8_t> bytes; // in address order
    QString name;               // the text after " --- ", empty when there is none
    int number = 0;             // a BCD line's number
    // Every decimal field shows its hex field as this kind prints it:
    // unsigned for a byte, a word and a matrix record, signed for a signed
    // word and a dice record.
    bool decimalsAgree = true;
};

// Reads a line of any kind that shows memory. The kinds are told apart by
// their fields' widths alone ("%05d" for a word, "% 6d" for a signed word),
// so a line is read as exactly one kind. nullopt for every other line
// (headers, captions, titles, empty lines).
inline std::optional<ValueLine> ReadValueLine(const QString& line)
{
    static const QRegularExpression dumpRow(QStringLiteral("^([0-9A-F]{4}):((?: [0-9A-F]{2})+)$"));
    static const QRegularExpression byteLine(QStringLiteral("^([0-9A-F]{4}): ([0-9A-F]{2}) \\(([ 0-9]{3})\\)(?: --- (.+))?$"));
    static const QRegularExpression wordLine(QStringLiteral("^([0-9A-F]{4}): ([0-9A-F]{4}) \\(([0-9]{5})\\)(?: --- (.+))?$"));
    static const QRegularExpression signedLine(QStringLiteral("^([0-9A-F]{4}): ([0-9A-F]{4}) \\(([ \\-0-9]{6})\\)(?: --- (.+))?$"));
    static const QRegularExpression keyLine(QStringLiteral("^([0-9A-F]{4}): \\{bKI=([0-9A-F]{2}), bKO=([0-9A-F]{2})\\}(?: --- (.+))?$"));
    static const QRegularExpression bcdLine(QStringLiteral("^([0-9A-F]{4}): ((?:[0-9A-F]{2} ){11}[0-9A-F]{2})  ([0-9A-F]{4})  #([0-9]{3})(?: --- (.+))?$"));
    static const QRegularExpression kanriLine(QStringLiteral(
        "^([0-9A-F]{4}): \\{bGyou=([0-9A-F]{2}) \\(([0-9]{3})\\), bRetu=([0-9A-F]{2}) \\(([0-9]{3})\\)\\} --- (MatKanriAll\\[[0-9]+\\]  .*)$"));
    static const QRegularExpression diceLine(QStringLiteral(
        "^([0-9A-F]{4}): \\{ ([0-9A-F]{2}) \\(([ \\-0-9]{4})\\), ([0-9A-F]{2}) \\(([ \\-0-9]{4})\\), ([0-9A-F]{2}) \\(([ \\-0-9]{4})\\) \\} --- (dice_table\\[[0-9]+\\])$"));

    const auto hex = [](const QString& s) { return static_cast<uint8_t>(s.toUInt(nullptr, 16)); };
    const auto decimal = [](const QString& s) { return s.trimmed().toInt(); };
    ValueLine v;
    QRegularExpressionMatch m;
    const auto start = [&](LineKind kind, int nameGroup) {
        v.kind = kind;
        v.address = m.captured(1).toUInt(nullptr, 16);
        if (nameGroup > 0)
            v.name = m.captured(nameGroup);
    };
    const auto word = [&](int decimalValue, bool isSigned) {
        const uint32_t w = m.captured(2).toUInt(nullptr, 16);
        v.bytes = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
        v.decimalsAgree = decimalValue == (isSigned ? static_cast<int16_t>(w) : static_cast<int>(w));
    };
    if ((m = dumpRow.match(line)).hasMatch()) {
        start(LineKind::DumpRow, 0);
        for (const QString& b : m.captured(2).split(u' ', Qt::SkipEmptyParts))
            v.bytes.push_back(hex(b));
    } else if ((m = byteLine.match(line)).hasMatch()) {
        start(LineKind::Byte, 4);
        v.bytes = {hex(m.captured(2))};
        v.decimalsAgree = decimal(m.captured(3)) == v.bytes[0];
    } else if ((m = wordLine.match(line)).hasMatch()) {
        start(LineKind::Word, 4);
        word(decimal(m.captured(3)), false);
    } else if ((m = signedLine.match(line)).hasMatch()) {
        start(LineKind::SignedWord, 4);
        word(decimal(m.captured(3)), true);
    } else if ((m = keyLine.match(line)).hasMatch()) {
        start(LineKind::KeyCode, 4);
        v.bytes = {hex(m.captured(2)), hex(m.captured(3))};
    } else if ((m = bcdLine.match(line)).hasMatch()) {
        start(LineKind::Bcd, 5);
        for (const QString& b : m.captured(2).split(u' '))
            v.bytes.push_back(hex(b));
        const uint32_t exponent = m.captured(3).toUInt(nullptr, 16);
        v.bytes.push_back(static_cast<uint8_t>(exponent));
        v.bytes.push_back(static_cast<uint8_t>(exponent >> 8));
        v.number = m.captured(4).toInt();
    } else if ((m = kanriLine.match(line)).hasMatch()) {
        start(LineKind::MatKanri, 6);
        v.bytes = {hex(m.captured(2)), hex(m.captured(4))};
        v.decimalsAgree = decimal(m.captured(3)) == v.bytes[0] && decimal(m.captured(5)) == v.bytes[1];
    } else if ((m = diceLine.match(line)).hasMatch()) {
        start(LineKind::Dice, 8);
        for (int k = 0; k < 3; ++k) {
            v.bytes.push_back(hex(m.captured(2 + 2 * k)));
            v.decimalsAgree = v.decimalsAgree && decimal(m.captured(3 + 2 * k)) == static_cast<int8_t>(v.bytes.back());
        }
    } else {
        return std::nullopt;
    }
    return v;
}

// Data memory 0x0000-0xFFFF in a plain array; reads can be made to fail,
// and every write is recorded.
class FakeMemory final : public RamMapMemory {
public:
    struct Written {
        uint32_t address;
        uint32_t count;
        uint8_t first;
        bool uniform; // every byte written is the same

        friend bool operator==(const Written&, const Written&) = default;
    };

    bool Read(uint32_t address, uint32_t count, uint8_t* out) override
    {
        std::lock_guard lock(m_mutex);
        ++m_reads;
        if (m_failReads || address + count > m_bytes.size())
            return false;
        std::copy_n(m_bytes.begin() + address, count, out);
        return true;
    }
    bool Write(uint32_t address, uint32_t count, const uint8_t* data) override
    {
        std::lock_guard lock(m_mutex);
        if (address + count > m_bytes.size())
            return false;
        m_writes.push_back({address, count, data[0], std::all_of(data, data + count, [&](uint8_t b) { return b == data[0]; })});
        std::copy_n(data, count, m_bytes.begin() + address);
        return true;
    }

    void Fill(uint32_t from, uint32_t to, uint8_t value)
    {
        std::lock_guard lock(m_mutex);
        std::fill(m_bytes.begin() + from, m_bytes.begin() + to + 1, value);
    }
    uint8_t At(uint32_t address)
    {
        std::lock_guard lock(m_mutex);
        return m_bytes[address];
    }
    void FailReads(bool fail)
    {
        std::lock_guard lock(m_mutex);
        m_failReads = fail;
    }
    int Reads()
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }
    std::vector<Written> Writes()
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(0x10000, 0);
    std::vector<Written> m_writes;
    bool m_failReads = false;
    int m_reads = 0;
};

} // namespace rammap::test
