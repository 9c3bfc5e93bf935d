// The batch runner's key names: the key-name file (lines of a hexadecimal
// code, a tab and the key's name), the lookup of a key token with the
// capture keys' prefixes, and the 100-byte buffer that carries one key packet
// for the evaluation tool (0x02, two code characters, two checksum
// characters, zeros).
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace runner {

struct KeyNameTable {
    // Key names by code 0x00-0xFF, empty when not given.
    std::array<QString, 256> names;
    // Codes of the special names, -1 when absent.
    int capAns = -1;     // "[Cap.Ans]"
    int capScreen = -1;  // "[Cap.Screen]"
    int capOther = -1;   // "[Cap.Other]"
    int shift = -1;      // "[Shift]"
    int zero = -1;       // "[0]"
    int ac = -1;         // "[AC]" or "[AC/On]"
};

// Builds the table from the key-name file at path. Reading stops at the
// first empty line or the first line without a tab; a line whose code (read
// as by "%x", up to exactly the first tab) is missing or above 0xFF is
// skipped. A later line replaces an earlier name and special code. False,
// with an empty table, when the file cannot be opened.
bool LoadKeyNames(KeyNameTable& table, const QString& path);

// The code of a key token: its whole text equal, without regard to case, to
// one of the names of codes 0x00-0xFE (the lowest code first); otherwise a
// token that begins with a present capture key's name without its "]"
// ("[Cap.Ans", "[Cap.Screen", "[Cap.Other") takes that key's code. On
// success out holds the code as two upper-case hexadecimal characters and a
// NUL, and *code (when given) the code.
bool LookupKeyName(const KeyNameTable& table, QStringView name, char out[3], int* code = nullptr);

// The two checksum characters of two code characters, and a NUL.
void MakeKeyChecksum(const uint8_t* twoBytes, char out[3]);

inline constexpr uint8_t kKeyPacketType = 0x02;
using KeyPacketBuffer = std::array<uint8_t, 100>;

// The key packet buffer for two code characters.
KeyPacketBuffer MakeKeyPacket(const char codeChars[2]);

// A four-column decimal number of a capture token, read as "%4d%n" and
// "%4llu%n" read it: leading white space, an optional sign and digits that
// together take exactly the four characters. False when they do not (a
// shorter field, three digits and the "]", a blank inside the digits).
bool ScanCaptureNumber(QStringView fourColumns, int* value);
bool ScanCaptureNumber(QStringView fourColumns, uint64_t* value);

}  // namespace runner
