// Snapshots of the RAM window for the RAM area formatter tests.
#pragma once

#include "devtools/rammap/RamAreaTable.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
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

} // namespace rammap::test
