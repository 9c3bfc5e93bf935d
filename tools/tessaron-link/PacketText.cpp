/*
 * Turns what the emulator sends the evaluation tool into one line of text, and builds the key
 * packet the peer sends. DescribeCopyData chooses by copy-data code: codes 3 and 8 go to
 * DescribeToolPacket, and other codes are printed as Hex. DescribeToolPacket switches on the first
 * byte and checks that type's fixed overhead. It reads the hex count fields with HexField, prints
 * text fields through Quoted and Shown, and ends with ChecksumText. Packet bytes reach the text
 * only as hex or through Shown.
 */
#include "PacketText.h"

#include <cstdio>

#include "toollink/PacketChecksum.h"
#include "toollink/ToolPacket.h"

namespace peer {

namespace {

// Gives uppercase hex pairs separated by spaces, stopping after limit bytes and marking the cut
// with " ..."; a count of 40 with the default limit prints 32 pairs, then " ...". The caller keeps
// from + count within bytes.
std::string Hex(const std::vector<uint8_t>& bytes, size_t from, size_t count, size_t limit = 32) {
    std::string out;
    char cell[4];
    for (size_t i = 0; i < count && i < limit; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[from + i]);
        if (!out.empty())
            out += ' ';
        out += cell;
    }
    if (count > limit)
        out += " ...";
    return out;
}

// One byte of a peer's packet as it is printed: printable ASCII as it is
// (but '"' and '\\'), anything else as \xNN, so that no byte of a packet
// reaches the terminal raw (ESC, the 8-bit CSI 0x9B, ...).
std::string Shown(uint8_t c) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\')
        return std::string(1, static_cast<char>(c));
    // Eight characters hold the four of \xNN plus the terminator.
    char cell[8];
    std::snprintf(cell, sizeof cell, "\\x%02X", c);
    return cell;
}

// The bytes in quotes, each as Shown.
std::string Quoted(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    std::string out = "\"";
    for (size_t i = from; i < from + count; ++i)
        out += Shown(bytes[i]);
    return out + "\"";
}

// A hex field of count characters at from; -1 when it is not hex.
long HexField(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    long value = 0;
    for (size_t i = from; i < from + count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return -1;
        // The most significant digit comes first: "00A3" goes 0, 0, 10, then 10 * 16 + 3 = 163.
        value = value * 16 + digit;
    }
    return value;
}

// ", checksum XX ok" or ", checksum "XX" bad (expected YY)" over bytes 1
// to size - 3.
std::string ChecksumText(const std::vector<uint8_t>& p) {
    uint8_t sum[2];
    // The sum covers bytes 1 to size - 3, everything between the type byte and the two trailing
    // checksum characters; a five-byte key packet sums its bytes 1 and 2, KI and KO. The callers
    // have already checked a length of at least 5.
    toollink::AppendToolChecksum(p.data() + 1, p.size() - 3, sum);
    const std::string expected(sum, sum + 2);
    const std::string found = Quoted(p, p.size() - 2, 2);
    // The check compares the printed form, so it holds only when both trailing bytes print
    // unescaped and equal the computed pair.
    if (found == "\"" + expected + "\"")
        return ", checksum " + expected + " ok";
    return ", checksum " + found + " bad (expected " + expected + ")";
}

std::string DescribeToolPacket(const std::vector<uint8_t>& p) {
    char head[64];
    if (p.empty())
        return "empty packet";
    // head, "type 0xNN", goes into every message below, including the too-short ones.
    const uint8_t type = p[0];
    std::snprintf(head, sizeof head, "type 0x%02X", type);
    const size_t n = p.size();
    switch (type) {
    case toollink::TOOLPKT_POWER_OFF:
        // A power-off packet is the type byte alone; any further bytes are counted, not decoded.
        return n == 1 ? "power off (type 0xFF)" : std::string(head) + " power off with " + std::to_string(n - 1) +
                                                     " extra bytes";
    case toollink::TOOLPKT_KEY:
    case toollink::TOOLPKT_PLAY_KEY: {
        const char* name = type == toollink::TOOLPKT_KEY ? "key" : "play key";
        // Type, KI, KO and two checksum characters make exactly five bytes; any other size is
        // dumped as hex.
        if (n != 5)
            return std::string(name) + " (" + head + ") of " + std::to_string(n) + " bytes, not 5: " + Hex(p, 0, n);
        return std::string(name) + " (" + head + "), KI " + Shown(p[1]) + ", KO " + Shown(p[2]) + ChecksumText(p);
    }
    case toollink::TOOLPKT_ANS: {
        // The layout is type, a four-character hex length, one mode byte, the text and two
        // checksum characters, so 8 bytes means empty text; a length that is not hex prints as -1.
        if (n < 8)
            return std::string("answer (") + head + ") too short: " + Hex(p, 0, n);
        const long length = HexField(p, 1, 4);
        return std::string("answer (") + head + "), part-1 length " + Quoted(p, 1, 4) + " = " +
               std::to_string(length) + ", mode " + Quoted(p, 5, 1) + ", text " + Quoted(p, 6, n - 8) +
               ChecksumText(p);
    }
    case toollink::TOOLPKT_DATA: {
        // The layout is type, a four-character hex N, the data and two checksum characters, so the
        // overhead is 7: a 12-byte packet carries 5 bytes and matches N "0005". An N that is not
        // hex reads -1 and never matches.
        if (n < 7)
            return std::string("data block (") + head + ") too short: " + Hex(p, 0, n);
        const long count = HexField(p, 1, 4);
        std::string out = std::string("data block (") + head + "), N " + Quoted(p, 1, 4) + " = " +
                          std::to_string(count) + ", " + std::to_string(n - 7) + " bytes";
        if (count != static_cast<long>(n - 7))
            out += " (N does not match)";
        if (n > 7)
            out += ": " + Hex(p, 5, n - 7);
        return out + ChecksumText(p);
    }
    case toollink::TOOLPKT_SCREEN: {
        // The overhead here is 9: type, a five-character count, one format byte, and two checksum
        // characters.
        if (n < 9)
            return std::string("screen (") + head + ") too short: " + Hex(p, 0, n);
        const long count = HexField(p, 1, 5);
        std::string out = std::string("screen (") + head + "), n " + Quoted(p, 1, 5) + " = " +
                          std::to_string(count) + ", format " + Quoted(p, 6, 1) + ", " + std::to_string(n - 9) +
                          " bytes of picture";
        if (count != static_cast<long>(n - 9))
            out += " (n does not match)";
        return out + ChecksumText(p);
    }
    default:
        return std::string("unknown packet (") + head + "), " + std::to_string(n) + " bytes: " + Hex(p, 0, n);
    }
}

}  // namespace

std::vector<uint8_t> KeyPacket(char ki, char ko) {
    // Both index characters become digit values before the packet is built, and the type is always
    // TOOLPKT_KEY, whichever copy-data code carries it.
    return toollink::KeyPacket(toollink::HexDigitValue(ki), toollink::HexDigitValue(ko), toollink::TOOLPKT_KEY);
}

std::string DescribeCopyData(uint32_t code, const std::vector<uint8_t>& bytes) {
    // Says "byte" only when there is exactly one.
    const std::string head = "copy-data " + std::to_string(code) + " (" + std::to_string(bytes.size()) +
                             (bytes.size() == 1 ? " byte): " : " bytes): ");
    switch (code) {
    case 3: return head + DescribeToolPacket(bytes);
    // A ping's data are not decoded.
    case 7: return head + "ping";
    case 8: return head + "key packet: " + DescribeToolPacket(bytes);
    default: return head + Hex(bytes, 0, bytes.size());
    }
}

}  // namespace peer
