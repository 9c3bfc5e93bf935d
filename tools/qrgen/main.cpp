// qrgen: QR code matrices for the demo firmware, made at build time.
//
//   qrgen -o out.inc NAME=VERSION:TEXT ...
//
// For each NAME it encodes TEXT as a QR code of exactly that VERSION (17 + 4
// x VERSION modules a side, error correction level H, 8-bit data) and writes
// T6 assembly source: NAME_SIZE (modules a side), NAME_ROW_BYTES, the text as
// NAME_text (NUL-terminated) and the rows as NAME_rows, one .DB line of
// NAME_ROW_BYTES bytes per module row, the leftmost module in bit 7 of the
// first byte, a dark module as a 1 bit. Exit code 1 when a text does not fit
// its version, an argument is malformed or a NAME is given twice (nothing is
// written then); 2 when the output cannot be written (the message names the
// path and why). The output is written as OutputFile.h describes: nothing
// that stands at the path is replaced or removed unless it is a regular
// file.
#include <qrencode.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "OutputFile.h"

namespace {

struct Code {
    std::string name;
    int version = 0;
    std::string text;
};

bool ValidName(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

bool ParseCode(const std::string& arg, Code& out)
{
    const size_t eq = arg.find('=');
    const size_t colon = arg.find(':', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || colon == std::string::npos)
        return false;
    out.name = arg.substr(0, eq);
    const std::string version = arg.substr(eq + 1, colon - eq - 1);
    out.text = arg.substr(colon + 1);
    if (!ValidName(out.name) || version.empty() || version.size() > 2 || out.text.empty())
        return false;
    for (char c : version)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    out.version = std::stoi(version);
    return out.version >= 1 && out.version <= 40;
}

// The text as a .TEXTZ argument: printable ASCII as it is, everything else
// (and the quote and backslash) escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

bool Emit(const Code& code, std::ostream& out)
{
    QRcode* qr = QRcode_encodeString8bit(code.text.c_str(), code.version, QR_ECLEVEL_H);
    if (qr == nullptr || qr->version != code.version) {
        std::fprintf(stderr, "qrgen: %s: the text does not fit a version %d code\n", code.name.c_str(), code.version);
        if (qr) QRcode_free(qr);
        return false;
    }
    const int size = qr->width;
    const int rowBytes = (size + 7) / 8;
    out << "\n; " << code.name << ": version " << code.version << ", " << size << " x " << size << " modules\n";
    out << code.name << "_SIZE = " << size << "\n";
    out << code.name << "_ROW_BYTES = " << rowBytes << "\n";
    out << code.name << "_text:\n        .TEXTZ " << Quoted(code.text) << "\n";
    out << "        .ALIGN 2\n" << code.name << "_rows:\n";
    for (int y = 0; y < size; ++y) {
        out << "        .DB ";
        for (int b = 0; b < rowBytes; ++b) {
            int value = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = 8 * b + bit;
                if (x < size && (qr->data[y * size + x] & 1))
                    value |= 0x80 >> bit;
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%02X", value);
            out << (b ? ", " : "") << hex;
        }
        out << "\n";
    }
    QRcode_free(qr);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // A reader of the output pipe that goes away makes a failed write (exit
    // 2), not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::string output;
    std::vector<Code> codes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
            continue;
        }
        Code code;
        if (!ParseCode(arg, code)) {
            std::fprintf(stderr, "qrgen: bad argument \"%s\" (NAME=VERSION:TEXT expected)\n", arg.c_str());
            return 1;
        }
        // Each NAME defines its symbols once: a second one would be an error
        // only when the include is assembled.
        for (const Code& earlier : codes) {
            if (earlier.name == code.name) {
                std::fprintf(stderr, "qrgen: the NAME %s is given twice\n", code.name.c_str());
                return 1;
            }
        }
        codes.push_back(code);
    }
    if (output.empty() || codes.empty()) {
        std::fprintf(stderr, "usage: qrgen -o out.inc NAME=VERSION:TEXT...\n");
        return 1;
    }
    std::ostringstream text;
    text << "; QR code matrices made by qrgen at build time; do not edit.\n";
    for (const Code& code : codes)
        if (!Emit(code, text))
            return 1;
    text << "        .ALIGN 2\n";
    tools::OutputFiles file;
    file.Add(output, text.str());
    std::string error;
    if (!file.WriteAll(error)) {
        std::fprintf(stderr, "qrgen: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
