// The Intel HEX loader on any file. The loader ends with a status, never a
// crash; a file it accepts has every byte of its data records (those before
// the end record) in memory, the last one written winning; and a file read
// with CR LF line ends gives the same result as with LF.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Corvexcore.h"
#include "FuzzSupport.h"

namespace {

constexpr int kStatuses[] = {SIM_OK,
                             SIM_ERR_RANGE,
                             SIM_ERR_HEX_OPEN,
                             SIM_ERR_HEX_ADDRESS,
                             SIM_ERR_HEX_FORMAT,
                             SIM_ERR_HEX_CHECKSUM,
                             SIM_ERR_HEX_EOF_RECORD,
                             SIM_ERR_HEX_NO_EOF,
                             SIM_ERR_HEX_EMPTY,
                             SIM_ERR_HEX_AFTER_EOF};

// A core with the memories the emulator gives it, made once: setting the
// memories up costs far more than a load, so each load starts from a copy of
// the fresh memories instead (loading writes nothing else).
class Core {
public:
    Core() {
        m_core.m_SetCodeMemorySize(0, 0x7FFFF);
        m_core.m_SetDataMemorySize(0x9000, 0x18FFFF);
        m_core.m_SetRomWindowSize(0, 0x8FFF);
        m_core.m_SetMemoryModel(1);
        m_core.InitSetting();
        m_code.assign(m_core.m_CMem.data(), m_core.m_CMem.data() + m_core.m_CMem.size());
        m_extended.assign(m_core.m_GMem.data(), m_core.m_GMem.data() + m_core.m_GMem.size());
    }
    CCorvexcore& Fresh() {
        std::copy(m_code.begin(), m_code.end(), m_core.m_CMem.data());
        std::copy(m_extended.begin(), m_extended.end(), m_core.m_GMem.data());
        return m_core;
    }

private:
    CCorvexcore m_core;
    std::vector<BYTE> m_code, m_extended;
};

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A hex field of a record; 0 when the line is too short for it.
unsigned Field(std::string_view line, size_t at, size_t digits) {
    if (at + digits > line.size()) return 0;
    unsigned value = 0;
    for (size_t i = 0; i < digits; ++i) value = value * 16 + unsigned(Hex(line[at + i]));
    return value;
}

// The bytes of the data records of an accepted file by address: records are
// the lines that begin with ':', up to the end record (type 1) and the end
// of the text (its first 0x1A); types 2 and 4 set the segment and linear
// bases.
std::map<uint64_t, uint8_t> ExpectedBytes(std::string_view text) {
    text = text.substr(0, text.find('\x1A'));
    std::map<uint64_t, uint8_t> bytes;
    uint64_t linear = 0, segment = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] != ':') continue;
        const unsigned count = Field(line, 1, 2), address = Field(line, 3, 4), type = Field(line, 7, 2);
        if (type == 1) break;
        if (type == 0)
            for (unsigned i = 0; i < count; ++i)
                bytes[address + linear + segment + i] = uint8_t(Field(line, 9 + 2 * i, 2));
        else if (type == 2) segment = uint64_t(Field(line, 9, 4)) * 16;
        else if (type == 4) linear = uint64_t(Field(line, 9, 4)) * 65536;
    }
    return bytes;
}

uint8_t CodeByte(const CCorvexcore& core, uint64_t address) {
    BYTE b = 0;
    const int rc = address < 0x10000 ? core.m_CMem.ReadByte(UINT(address), &b)
                                     : core.m_GMem.ReadByte(UINT(address - 0x10000), &b);
    FUZZ_CHECK(rc == 0, "an accepted record's byte at " + std::to_string(address) + " is not in memory");
    return b;
}

bool SameBytes(const CT6Memory& a, const CT6Memory& b) {
    return a.size() == b.size() && std::equal(a.data(), a.data() + a.size(), b.data());
}

int Load(std::string_view text, CCorvexcore& core) {
    static fuzz::MemoryFile file("hex");
    file.Set(text);
    const int rc = core.m_LoadHexFile(file.Path().c_str());
    bool known = false;
    for (int s : kStatuses) known = known || s == rc;
    FUZZ_CHECK(known, "unknown status " + std::to_string(rc));
    return rc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static Core first, second;
    CCorvexcore& core = first.Fresh();
    const int rc = Load(text, core);
    if (rc == SIM_OK) {
        for (const auto& [address, value] : ExpectedBytes(text))
            FUZZ_CHECK(CodeByte(core, address) == value, "wrong byte at " + std::to_string(address));
    }

    // The same file with CR LF line ends (only for files without any CR).
    if (text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf += '\r';
            crlf += c;
        }
        CCorvexcore& other = second.Fresh();
        FUZZ_CHECK(Load(crlf, other) == rc, "CR LF line ends change the result");
        if (rc == SIM_OK) {
            FUZZ_CHECK(SameBytes(core.m_CMem, other.m_CMem) && SameBytes(core.m_GMem, other.m_GMem),
                       "CR LF line ends change the memories");
        }
    }
    return 0;
}
