/*
 * Reads the key-name file into a table indexed by code, turns a script's key token into its
 * two-character hexadecimal code, and builds the key packet, its checksum and capture numbers.
 * LoadKeyNames reads each line's code with ScanHexCode and records the special keys with
 * MarkSpecialCode. LookupKeyName falls back to those special codes for capture prefixes, so the
 * table must be loaded before any token is looked up. The scanners follow the C library's "%x" and
 * "%4d"/"%4llu" rules by hand.
 */
#include "devtools/runner/KeyNames.h"

#include <algorithm>
#include <optional>

#include "devtools/runner/RunnerText.h"
#include "toollink/PacketChecksum.h"

namespace runner {

namespace {

// Returns -1 for any character that is not a hexadecimal digit, and the callers use that as their
// stop condition.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// "%x%n" at the start of text: the value (nullopt when above 0xFF or when no
// number is there) and the characters consumed.
struct HexScan {
    std::optional<unsigned> value;
    qsizetype consumed = 0;
};

HexScan ScanHexCode(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // "0x" is skipped only when a hexadecimal digit follows it, so "0xZ" reads just "0" and
    // consumes one character.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') && HexDigit(text[i + 2]) >= 0)
        i += 2;
    const qsizetype digitsStart = i;
    uint64_t value = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i)
        value = std::min<uint64_t>(value * 16 + HexDigit(text[i]), 0x100000000);
    HexScan scan;
    if (i == digitsStart) return scan;
    scan.consumed = i;
    // A minus sign negates modulo 2^32, so only "-0" stays a code.
    if (negative && value != 0) value = 0x100000000 - std::min<uint64_t>(value, 0xFFFFFFFF);
    // For "FF" the value is 255 and is kept; "100" gives 256, so the value stays empty while
    // consumed still counts the three digits.
    if (value <= 0xFF) scan.value = static_cast<unsigned>(value);
    return scan;
}

// The special names a key-name line may give, in the order they are tried.
void MarkSpecialCode(KeyNameTable& table, const QString& name, int code) {
    if (EqualsNoCase(name, u"[Cap.Ans]")) table.capAns = code;
    else if (EqualsNoCase(name, u"[Cap.Screen]")) table.capScreen = code;
    else if (EqualsNoCase(name, u"[Cap.Other]")) table.capOther = code;
    else if (EqualsNoCase(name, u"[Shift]")) table.shift = code;
    else if (EqualsNoCase(name, u"[AC]") || EqualsNoCase(name, u"[AC/On]")) table.ac = code;
    else if (name == u"[0]") table.zero = code;
}

template <typename T>
bool ScanFour(QStringView field, T* value) {
    // The width is checked before parsing: " 12" (three characters) fails, while " 012" reads 12.
    if (field.size() != 4) return false;
    qsizetype i = 0;
    while (i < field.size() && IsCSpace(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == u'+' || field[i] == u'-')) negative = field[i++] == u'-';
    const qsizetype digitsStart = i;
    uint64_t magnitude = 0;
    for (; i < field.size() && field[i] >= u'0' && field[i] <= u'9'; ++i)
        magnitude = magnitude * 10 + (field[i].unicode() - u'0');
    // The digits must run to the field's end, so "1 23" stops at the blank and fails.
    if (i == digitsStart || i != field.size()) return false;
    // As the C library does, a minus sign negates in the value's own type.
    *value = negative ? static_cast<T>(0 - static_cast<T>(magnitude)) : static_cast<T>(magnitude);
    return true;
}

}  // namespace

bool LoadKeyNames(KeyNameTable& table, const QString& path) {
    table = KeyNameTable{};
    const std::optional<QStringList> lines = ReadTextFile(path);
    if (!lines) return false;
    for (const QString& line : *lines) {
        const qsizetype tab = line.indexOf(u'\t');
        // This is a break, not a continue: the first empty or tabless line ends reading, and any
        // later valid lines are ignored.
        if (line.isEmpty() || tab < 0) break;
        const HexScan scan = ScanHexCode(line);
        // Blanks before the code count toward consumed, but anything between the digits and the
        // tab (as in "1A \tName") skips the line; "1A\tEnter" gives code 0x1A named "Enter".
        if (!scan.value || scan.consumed != tab) continue;
        const int code = static_cast<int>(*scan.value);
        table.names[code] = line.mid(tab + 1);
        MarkSpecialCode(table, table.names[code], code);
    }
    return true;
}

bool LookupKeyName(const KeyNameTable& table, QStringView name, char out[3], int* code) {
    if (name.isEmpty()) return false;
    int found = -1;
    // The loop stops at the first match, so the lowest code wins, and code 0xFF is never matched
    // by its full name.
    for (int c = 0; c < 0xFF && found < 0; ++c) {
        if (!table.names[c].isEmpty() && EqualsNoCase(name, table.names[c])) found = c;
    }
    // A capture token carries its number and marks after the name's prefix.
    const struct {
        int code;
        qsizetype prefix;
    } captures[] = {{table.capAns, 8}, {table.capScreen, 11}, {table.capOther, 10}};
    for (const auto& capture : captures) {
        // The capture.code >= 0 test keeps an absent capture key's -1 from indexing names.
        if (found < 0 && capture.code >= 0 && PrefixEqualsNoCase(name, table.names[capture.code], capture.prefix))
            found = capture.code;
    }
    if (found < 0) return false;
    static constexpr char kHex[] = "0123456789ABCDEF";
    // For example, found 0x1A gives "1A".
    out[0] = kHex[found >> 4];
    out[1] = kHex[found & 0x0F];
    out[2] = '\0';
    if (code) *code = found;
    return true;
}

void MakeKeyChecksum(const uint8_t* twoBytes, char out[3]) {
    toollink::AppendToolChecksum(twoBytes, 2, reinterpret_cast<uint8_t*>(out));
    out[2] = '\0';
}

KeyPacketBuffer MakeKeyPacket(const char codeChars[2]) {
    KeyPacketBuffer packet{};
    packet[0] = kKeyPacketType;
    packet[1] = static_cast<uint8_t>(codeChars[0]);
    packet[2] = static_cast<uint8_t>(codeChars[1]);
    // Sealing over the first five bytes adds the checksum characters after the code; bytes 5-99
    // stay zero from value-initialisation.
    toollink::SealToolPacket(packet.data(), 5);
    return packet;
}

// The type decides how a minus sign reads: "-001" gives -1 as int but 2^64-1 as uint64_t.
bool ScanCaptureNumber(QStringView fourColumns, int* value) { return ScanFour(fourColumns, value); }

bool ScanCaptureNumber(QStringView fourColumns, uint64_t* value) { return ScanFour(fourColumns, value); }

}  // namespace runner
