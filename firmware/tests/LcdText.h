// Reading the demo firmware's LCD back: its symbol file, its font taken from
// the firmware image, the text of a line of a 256 x 64 pixel buffer (values
// 0-3, as the host builds it from the display planes), and the buffer as an
// enlarged PNG picture to look at.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FirmwareImage.h"

#ifdef FIRMWARE_TESTS_WITH_QT
#include <QImage>
#include <QString>
#endif

namespace fwtest {

inline constexpr int kPixelWidth = 256;

// The symbols of the assembled firmware (its --symbols file).
inline std::map<std::string, int64_t> LoadSymbols(const std::string& path)
{
    std::map<std::string, int64_t> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        out[line.substr(0, eq)] = std::stoll(line.substr(eq + 3), nullptr, 0);
    }
    return out;
}

// The text on the LCD, cell by cell, in the firmware's own font: printable
// ASCII and the calculator's signs after it, given back as UTF-8.
class LcdReader {
public:
    explicit LcdReader(const std::map<std::string, int64_t>& symbols)
    {
        const auto find = [&](const char* name) {
            const auto it = symbols.find(name);
            return it == symbols.end() ? -1 : int64_t(it->second);
        };
        const int64_t font = find("font"), first = find("FONT_FIRST"), last = find("FONT_LAST");
        if (font < 0 || first < 0 || last < first) return;
        m_first = int(first);
        m_glyphs.assign(size_t(8 * (last - first + 1)), 0);
        std::vector<bool> seen(m_glyphs.size(), false);
        ForEachFirmwareWrite([&](uint32_t address, const uint8_t* bytes, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                const int64_t at = int64_t(address + i) - font;
                if (at >= 0 && at < int64_t(m_glyphs.size())) {
                    m_glyphs[size_t(at)] = bytes[i];
                    seen[size_t(at)] = true;
                }
            }
        });
        for (bool s : seen)
            if (!s) m_glyphs.clear();
    }

    bool Loaded() const { return !m_glyphs.empty(); }

    // The character in the 6 x 8 cell at (x, y), "?" when it matches none.
    std::string Cell(const uint8_t* pixels, int x, int y) const
    {
        const int count = int(m_glyphs.size() / 8);
        for (int n = 0; n < count; ++n) {
            const uint8_t* glyph = &m_glyphs[size_t(8 * n)];
            bool same = true;
            for (int r = 0; r < 8 && same; ++r)
                for (int c = 0; c < 6 && same; ++c)
                    same = ((glyph[r] >> (7 - c) & 1) != 0) == (pixels[(y + r) * kPixelWidth + x + c] != 0);
            if (same) return Spell(m_first + n);
        }
        return "?";
    }

    std::string Text(const uint8_t* pixels, int x, int y, int cells) const
    {
        std::string s;
        for (int i = 0; i < cells && x + 6 * i + 6 <= 192; ++i) s += Cell(pixels, x + 6 * i, y);
        return s;
    }

    // A whole line of 32 cells from x = 0, trailing blanks removed.
    std::string Line(const uint8_t* pixels, int y) const
    {
        std::string s = Text(pixels, 0, y, 32);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }

    // The same with the leading blanks removed too.
    std::string Trimmed(const uint8_t* pixels, int y) const
    {
        const std::string s = Line(pixels, y);
        const size_t start = s.find_first_not_of(' ');
        return start == std::string::npos ? std::string() : s.substr(start);
    }

    // The calculator's signs after ASCII.
    static std::string Spell(int code)
    {
        switch (code) {
        case 0x7F: return "\u2588";
        case 0x80: return "\u00D7";
        case 0x81: return "\u00F7";
        case 0x82: return "\u207B";
        case 0x83: return "\u00B2";
        case 0x84: return "\u221A";
        default: return std::string(1, char(code));
        }
    }

private:
    int m_first = 0x20;
    std::vector<uint8_t> m_glyphs; // 8 bytes per character from m_first
};

// The LCD as a picture, every dot a scale x scale block: the status symbols
// as a strip of 18 bars (dark while shown, faint while hidden, each as wide
// as the symbol on the display), then rows 1-63 in the display's colours.
inline bool WriteLcdPicture(const uint8_t* pixels, const std::string& path, int scale = 4)
{
#ifdef FIRMWARE_TESTS_WITH_QT
    static constexpr int kRightEdge[18] = {19, 37, 47, 55, 63, 78, 92, 102, 109, 118, 127, 137, 146, 155, 163, 171, 182, 191};
    static constexpr int kColumn[18] = {15, 31, 39, 47, 55, 63, 71, 87, 95, 103, 111, 119, 135, 143, 151, 159, 175, 183};
    const int strip = 4; // rows of the symbol strip, plus one of gap
    const QRgb background = qRgb(213, 229, 218);
    QImage image(192 * scale, (63 + strip + 1) * scale, QImage::Format_RGB32);
    image.fill(background);
    auto block = [&](int x, int y, QRgb colour) {
        for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) image.setPixel(x * scale + dx, y * scale + dy, colour);
    };
    for (int n = 0; n < 18; ++n) {
        const QRgb colour = pixels[kColumn[n]] ? qRgb(0, 0, 0) : qRgb(200, 212, 204);
        for (int x = n ? kRightEdge[n - 1] + 1 : 1; x < kRightEdge[n]; ++x)
            for (int y = 0; y < strip - 1; ++y) block(x, y, colour);
    }
    for (int y = 1; y < 64; ++y)
        for (int x = 0; x < 192; ++x) {
            const uint8_t v = pixels[y * kPixelWidth + x];
            if (v) block(x, y + strip, v == 1 ? qRgb(0xAA, 0xAA, 0xAA) : v == 2 ? qRgb(0x55, 0x55, 0x55) : qRgb(0, 0, 0));
        }
    return image.save(QString::fromStdString(path), "PNG");
#else
    (void)pixels;
    (void)path;
    (void)scale;
    return false;
#endif
}

} // namespace fwtest
