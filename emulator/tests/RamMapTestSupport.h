// Snapshots of the RAM window for the RAM area formatter tests, and data
// memory for the RAM map producer.
#pragma once

#include "devtools/rammap/RamAreaTable.h"
#include "devtools/rammap/RamMapProducer.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <mutex>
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
