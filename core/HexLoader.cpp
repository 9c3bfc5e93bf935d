// Intel HEX loader: a first pass finds the highest address the data records
// reach, a second pass checks every record and stores its data in code memory
// (below 0x10000) or extended memory.
#include "Corvexcore.h"
#include "RegularFile.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

constexpr uint64_t kCodeLimit = 0xFFFFF;

// A HEX file is text, and a text-mode read ends at the first byte 0x1A
// (Ctrl-Z), which some older tools write after the end record.
constexpr int kTextEnd = 0x1A;

// A text file read line by line; line ends ("\n", and a "\r" before it) are
// removed, so files written with CR LF read the same as LF files. The text
// ends at the first 0x1A: it and everything after it are not read.
class LineFile {
public:
    // Only a regular file is read, and opening it never waits: the open does
    // not block (a FIFO with no writer would hold the caller, and the
    // simulator's lock with it), and a folder, a FIFO or a device is refused.
    explicit LineFile(const std::string& path)
    {
        const int fd = t6::OpenRegularFileForReading(path.c_str());
        if (fd < 0) return;
        m_file = ::fdopen(fd, "r");
        if (!m_file) ::close(fd);
    }
    ~LineFile()
    {
        if (m_file) std::fclose(m_file);
    }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    // A file of no bytes at all (one that holds only 0x1A is not empty; it
    // has no line).
    bool IsEmpty()
    {
        const int c = std::getc(m_file);
        if (c == EOF) return true;
        std::ungetc(c, m_file);
        return false;
    }

    bool ReadLine(std::string& line)
    {
        line.clear();
        int c = Next();
        if (c == EOF) return false;
        while (c != EOF && c != '\n') {
            line.push_back(char(c));
            c = Next();
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    // The next character of the text; EOF from its end on.
    int Next()
    {
        if (m_ended) return EOF;
        const int c = std::getc(m_file);
        if (c == kTextEnd) m_ended = true;
        return m_ended ? EOF : c;
    }

    FILE* m_file = nullptr;
    bool m_ended = false;
};

bool IsRecord(const std::string& line) { return !line.empty() && line[0] == ':'; }

bool AllHexAfterColon(const std::string& line)
{
    for (size_t i = 1; i < line.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(line[i]))) return false;
    }
    return true;
}

int HexDigit(char ch)
{
    const char c = char(std::toupper(static_cast<unsigned char>(ch)));
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

} // namespace

int CCorvexcore::m_LoadHexFile(const char* path)
{
    if (!path) return SIM_ERR_HEX_OPEN;
    if (!m_bInitialised) InitSetting();
    return AnalyzeInputHexFile(path);
}

int CCorvexcore::AnalyzeInputHexFile(const std::string& path)
{
    uint64_t highest = 0;
    uint64_t lowest = 0xFFFFFFFFu;
    const int r = InputFileClassify(path, highest, lowest);
    if (r != SIM_OK) return r;
    if (highest > kCodeLimit) return SIM_ERR_HEX_ADDRESS;
    return AnalyzeIntelHex(path);
}

int CCorvexcore::InputFileClassify(const std::string& path, uint64_t& highest, uint64_t& lowest)
{
    LineFile file(path);
    if (!file.IsOpen()) return SIM_ERR_HEX_OPEN;

    uint64_t linearBase = 0;
    uint64_t segmentBase = 0;
    std::string line;
    while (file.ReadLine(line)) {
        if (!IsRecord(line)) continue;
        if (!AllHexAfterColon(line)) return SIM_ERR_HEX_FORMAT;
        const BYTE count = StrToByte(line, 1);
        const WORD address = StrToWord(line, 3);
        const BYTE type = StrToByte(line, 7);
        if (type == 1) break;
        if (type == 2) segmentBase = uint64_t(StrToWord(line, 9)) * 16;
        else if (type == 4) linearBase = uint64_t(StrToWord(line, 9)) * 65536;
        else if (type == 0 && count > 0) { // an empty data record spans nothing
            const uint64_t start = address + linearBase + segmentBase;
            const uint64_t last = start + count - 1;
            if (last > highest) highest = last;
            if (start < lowest) lowest = start;
        }
    }
    return SIM_OK;
}

int CCorvexcore::AnalyzeIntelHex(const std::string& path)
{
    LineFile file(path);
    if (!file.IsOpen()) return SIM_ERR_HEX_OPEN;
    if (file.IsEmpty()) return SIM_ERR_HEX_EMPTY;

    uint64_t linearBase = 0;
    uint64_t segmentBase = 0;
    bool endSeen = false;
    bool anyLine = false;
    int result = SIM_OK;
    std::string line;
    while (file.ReadLine(line)) {
        anyLine = true;
        if (!IsRecord(line)) continue;
        if (!AllHexAfterColon(line)) return SIM_ERR_HEX_FORMAT;
        if (!CheckIntelHexCheckSum(line)) return SIM_ERR_HEX_CHECKSUM;
        if (endSeen) return SIM_ERR_HEX_AFTER_EOF;

        const BYTE count = StrToByte(line, 1);
        const WORD address = StrToWord(line, 3);
        const BYTE type = StrToByte(line, 7);
        if (int(count) != (int(line.size()) - 11) / 2) return SIM_ERR_HEX_FORMAT;

        if (type == 0) {
            const uint64_t base = address + linearBase + segmentBase;
            for (int i = 0; i < count; ++i) {
                const BYTE value = StrToByte(line, 9 + 2 * i);
                const uint64_t a = base + uint64_t(i);
                int stored;
                if (a > kCodeLimit) stored = -1;
                else if (a < 0x10000) stored = m_CMem.WriteByte(UINT(a), value);
                else stored = m_GMem.WriteByte(UINT(a - 0x10000), value);
                if (stored != 0) return SIM_ERR_RANGE;
            }
        } else if (type == 1) {
            endSeen = true;
            if (!EqualsNoCase(line, ":00000001FF")) {
                result = SIM_ERR_HEX_EOF_RECORD;
                break;
            }
        } else if (type == 2) {
            segmentBase = uint64_t(StrToWord(line, 9)) * 16;
        } else if (type == 4) {
            linearBase = uint64_t(StrToWord(line, 9)) * 65536;
        }
    }
    if (!anyLine) return SIM_ERR_HEX_NO_EOF;
    if (result == SIM_OK && !endSeen) result = SIM_ERR_HEX_NO_EOF;
    return result;
}

int CCorvexcore::CheckIntelHexCheckSum(const std::string& record)
{
    const int n = (int(record.size()) - 1) / 2;
    unsigned sum = 0;
    for (int k = 0; k < n; ++k) sum += StrToByte(record, 1 + 2 * k);
    return (sum & 0xFF) == 0 ? 1 : 0;
}

BYTE CCorvexcore::StrToByte(const std::string& text, int index)
{
    if (text.empty() || index < 0 || size_t(index) + 2 > text.size()) return 0;
    return BYTE(HexDigit(text[index]) * 16 + HexDigit(text[index + 1]));
}

WORD CCorvexcore::StrToWord(const std::string& text, int index)
{
    if (text.empty() || index < 0 || size_t(index) + 4 > text.size()) return 0;
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) value = value * 16 + unsigned(HexDigit(text[index + i]));
    return WORD(value);
}
