// Key-name files of the batch runner, any bytes, and key tokens looked up in
// them (the input's part after its first NUL, one token a line). A file that
// opens always loads; every name it gives is found again under a code of
// the same name; a token found gives a code below 0xFF (or a capture key's),
// as two upper-case hex characters, and a packet sealed with its checksum;
// the capture number columns of any token scan without reading past them.
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "devtools/runner/KeyNames.h"
#include "devtools/runner/RunnerText.h"

namespace {

void CheckFound(const runner::KeyNameTable& table, QStringView token, const char out[3], int code) {
    FUZZ_CHECK(code >= 0 && code <= 0xFF, "code " + std::to_string(code));
    static constexpr char kHex[] = "0123456789ABCDEF";
    FUZZ_CHECK(out[0] == kHex[code >> 4] && out[1] == kHex[code & 15] && out[2] == '\0', "the code's characters");
    const bool whole = runner::EqualsNoCase(token, table.names[code]);
    const bool capture = code == table.capAns || code == table.capScreen || code == table.capOther;
    FUZZ_CHECK(whole || capture, "a token found under a code of another name");
    const runner::KeyPacketBuffer packet = runner::MakeKeyPacket(out);
    FUZZ_CHECK(packet[0] == runner::kKeyPacketType && packet[1] == uint8_t(out[0]) && packet[2] == uint8_t(out[1]),
               "the packet's head");
    char sum[3];
    runner::MakeKeyChecksum(&packet[1], sum);
    FUZZ_CHECK(packet[3] == uint8_t(sum[0]) && packet[4] == uint8_t(sum[1]), "the packet's checksum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string_view file = in.Until('\0');
    const std::string_view tokens = in.Rest();

    static fuzz::MemoryFile names("keynames");
    names.Set(file);
    runner::KeyNameTable table;
    FUZZ_CHECK(runner::LoadKeyNames(table, QString::fromStdString(names.Path())), "an open file did not load");

    char out[3];
    int code = -1;
    for (int c = 0; c < 0xFF; ++c) {
        if (table.names[c].isEmpty()) continue;
        FUZZ_CHECK(runner::LookupKeyName(table, table.names[c], out, &code), "a name of the file is not found");
        FUZZ_CHECK(code <= c && runner::EqualsNoCase(table.names[code], table.names[c]),
                   "a name is found under a code of another name");
        CheckFound(table, table.names[c], out, code);
    }
    for (const int special : {table.capAns, table.capScreen, table.capOther, table.shift, table.zero, table.ac})
        FUZZ_CHECK(special >= -1 && special <= 0xFF, "a special code out of range");

    for (const QString& token : runner::SplitTextLines(QByteArray(tokens.data(), qsizetype(tokens.size())))) {
        if (runner::LookupKeyName(table, token, out, &code)) CheckFound(table, token, out, code);
        for (const qsizetype at : {8, 10, 11}) {
            int number = 0;
            uint64_t wide = 0;
            const QStringView columns = QStringView(token).mid(std::min(at, token.size()), 4);
            runner::ScanCaptureNumber(columns, &number);
            runner::ScanCaptureNumber(columns, &wide);
        }
    }
    return 0;
}
