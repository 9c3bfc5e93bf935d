// The key names of key-log files: the program's list of 55 names (resource
// 183), each naming one calculator key by its two matrix masks.
//
// The list is 8-bit CP932 text with CRLF line ends, one entry a line: the KI
// index digit, the KO index digit (each 1-8), a tab and the name in square
// brackets, e.g. "35\t[AC]". Several names share a key ([Ans], [π] and [(-)];
// [.] and [,]; [logn] and [;]); no name occurs twice. Names are compared as
// bytes: exact, case-sensitive, whole token, first entry wins.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace player {

struct KeyName {
    std::string name;  // CP932 bytes, brackets included
    uint8_t bKI = 0;   // 1 << (KI index - 1)
    uint8_t bKO = 0;   // 1 << (KO index - 1)
};

class KeyNameTable {
public:
    // Replaces the entries with those of a list's text. Lines end at LF;
    // each line of at least three characters gives one entry: the name runs
    // from the fourth character to the one before the line's last (the CR).
    // A line whose index digits are not 1-8 is skipped.
    void Load(std::string_view text);
    // The first entry whose name equals token byte for byte; null when none.
    const KeyName* Find(std::string_view token) const;
    const std::vector<KeyName>& Entries() const { return m_entries; }

private:
    std::vector<KeyName> m_entries;
};

// The program's key-name list as embedded, byte for byte.
std::string KeyNameListText();
// Builds table from the program's key-name list.
void LoadKeyNameTable(KeyNameTable& table);

}  // namespace player
