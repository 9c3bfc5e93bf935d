// Text layouts of the calculator's RAM areas for the RAM map viewer.
//
// A formatter reads one snapshot of the RAM window 0x9000-0xEFFF (byte i of
// the snapshot holds calculator address 0x9000 + i) and turns one area of it
// into text: an area header, value lines, BCD tables and hex dumps. Every
// line ends in "\r\n". Every address printed comes from the position of a
// byte in the snapshot, so the same area formatted from two snapshots gives
// the same addresses, and every field has a fixed width, so the two texts
// have the same length and can be compared character by character.
//
// The formatters are pure: they read the snapshot and keep no state. The
// only context they need is the start of the snapshot, given at construction.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

namespace rammap {

inline constexpr uint32_t kRamWindowStart = 0x9000;
inline constexpr uint32_t kRamWindowSize = 0x6000;
// A BCD value: a 12-byte mantissa, then a little-endian exponent word.
inline constexpr uint32_t kBcdValueSize = 14;

class RamAreaFormatter {
public:
    // snapshot: the start of the 0x6000-byte snapshot that the area pointers
    // of every call point into.
    explicit RamAreaFormatter(const uint8_t* snapshot) : m_pSnapshot(snapshot) {}

    // --- Primitives --------------------------------------------------------

    // The calculator address that p stands for: p - snapshot + 0x9000.
    uint32_t ToRamAddress(const uint8_t* p) const;

    // "[label] start:0x%04X end:0x%04X size:0x%04X (%lu)\r\n"; end is
    // start + size - 1 (unsigned 32-bit, so a size of 0 ends before start).
    QString FormatAreaHeader(QStringView label, const uint8_t* p, uint32_t size) const;

    // Value lines; each is followed by " --- " and the name when the name is
    // not empty, then by "\r\n". Words are little-endian.
    void FormatByteLine(QString& out, const uint8_t* p, QStringView name) const;       // "%04X: %02X (%03d)"
    void FormatWordLine(QString& out, const uint8_t* p, QStringView name) const;       // "%04X: %04X (%05d)"
    void FormatSignedWordLine(QString& out, const uint8_t* p, QStringView name) const; // "%04X: %04X (% 6d)"
    void FormatKeyCodeLine(QString& out, const uint8_t* p, QStringView name) const;    // "%04X: {bKI=%02X, bKO=%02X}"
    // "%04X: <BCD value>  #%03d": 53 characters before the name part.
    void FormatBcdLine(QString& out, const uint8_t* p, int number, QStringView name) const;

    // The 12 mantissa bytes as "%02X" joined by single blanks, then
    // "  %04X" of the exponent word; no line end.
    static QString FormatBcdValue(const uint8_t* p);
    // The two caption lines that stand over a column of BCD lines.
    static QString FormatBcdHeader();
    // One unnamed BCD line per 14 bytes below size, numbered from 1.
    QString FormatBcdTable(const uint8_t* p, uint32_t size) const;
    // A column header, a rule of 5 + 3 x columns dashes, then rows of
    // "%04X:" and " %02X" per byte; the last row holds what is left.
    QString FormatHexDump(const uint8_t* p, uint32_t size, uint32_t columns) const;
    // count lines of the matrix-management list from p (2 bytes a record:
    // rows, then columns), each named by its index (count <= 11).
    void FormatMatKanriAll(QString& out, const uint8_t* p, int count) const;

    // The two generic formatters: a hex dump and a BCD table of any area,
    // each after the area header and an empty line.
    QString FormatDumpArea(QStringView label, const uint8_t* p, uint32_t size, uint32_t columns) const;
    QString FormatBcdArea(QStringView label, const uint8_t* p, uint32_t size) const;

    // --- Typed formatters --------------------------------------------------
    // Each lays out the firmware's variables of one kind of area by name:
    // the area header, an empty line, then groups separated by empty lines.
    // p is the area pointer of the node; some layouts add fixed offsets.

    QString FormatAdminMcs(QStringView label, const uint8_t* p) const;
    QString FormatObcd(QStringView label, const uint8_t* p) const;
    QString FormatMatrixAbcd(QStringView label, const uint8_t* p) const;
    QString FormatKanri(QStringView label, const uint8_t* p) const;
    QString FormatVectorAbcd(QStringView label, const uint8_t* p) const;
    QString FormatDistrData(QStringView label, const uint8_t* p) const;
    QString FormatVwin(QStringView label, const uint8_t* p) const;
    QString FormatAnsTimesObcd(QStringView label, const uint8_t* p) const;
    QString FormatAnsList(QStringView label, const uint8_t* p) const;
    QString FormatStList(QStringView label, const uint8_t* p) const;
    QString FormatTableRange(QStringView label, const uint8_t* p) const;
    QString FormatDiceTable(QStringView label, const uint8_t* p) const;
    QString FormatProbData(QStringView label, const uint8_t* p, uint32_t count) const;
    QString FormatLine(QStringView label, const uint8_t* p) const;
    QString FormatLineResult(QStringView label, const uint8_t* p) const;
    QString FormatCircleData(QStringView label, const uint8_t* p) const;
    QString FormatGraph(QStringView label, const uint8_t* p) const;
    QString FormatWordArray(QStringView label, const uint8_t* p) const;
    QString FormatByteArray(QStringView label, const uint8_t* p, uint32_t count) const;

private:
    void AppendAddress(QString& out, const uint8_t* p) const;
    void AppendHexDump(QString& out, const uint8_t* p, uint32_t size, uint32_t columns) const;
    void AppendBcdTable(QString& out, const uint8_t* p, uint32_t size) const;

    const uint8_t* m_pSnapshot;
};

} // namespace rammap
