#include "display/LcdResources.h"


#include <cmath>
#include <cstring>
#include <map>

namespace LcdResources {
namespace {

// The 18 status symbols as pixel patterns of seven rows, left to right: S,
// root-and-fraction mark, D, R, G, FIX, SCI, E, i, angle, downward arrow,
// check mark, left, down, up and right triangles, pause, sun. '#' is full ink,
// '+' two thirds and '-' one third (the soft corners), '.' the background.
// Each pattern is at most as wide as the narrowest cell its symbol gets in the
// three strips (in units of the strip's height / 8).
constexpr int kPatternRows = 7;
const char* const kPatterns[kSymbolCount][kPatternRows] = {
    {"-###-", "#...#", "#....", "-###-", "....#", "#...#", "-###-"},
    {"....##########", "....#...###...", "...#..........", "#..#..#######.", ".#+#..........", "..##....###...",
     "..#..........."},
    {"####-", "#...#", "#...#", "#...#", "#...#", "#...#", "####-"},
    {"####-", "#...#", "#...#", "####-", "#.#..", "#..#.", "#...#"},
    {"-###-", "#...#", "#....", "#.###", "#...#", "#...#", "-###-"},
    {"####.###.#...#", "#.....#..#...#", "#.....#...#.#.", "###...#....#..", "#.....#...#.#.", "#.....#..#...#",
     "#....###.#...#"},
    {"-###.-###.###", "#....#.....#.", "#....#.....#.", "-##-.#.....#.", "...#.#.....#.", "...#.#.....#.",
     "###-.-###.###"},
    {"####", "#...", "#...", "###.", "#...", "#...", "####"},
    {".#.", "...", "##.", ".#.", ".#.", ".#.", "###"},
    {".....#", "....#.", "...#..", "..#...", ".#....", "#.....", "######"},
    {"..#..", "..#..", "..#..", "..#..", "#.#.#", ".###.", "..#.."},
    {"......#", ".....##", "....##.", "#..##..", "##.#...", ".###...", "..#...."},
    {"...#", "..##", ".###", "####", ".###", "..##", "...#"},
    {".......", ".......", "#######", ".#####.", "..###..", "...#...", "......."},
    {".......", ".......", "...#...", "..###..", ".#####.", "#######", "......."},
    {"#...", "##..", "###.", "####", "###.", "##..", "#..."},
    {"##.##", "##.##", "##.##", "##.##", "##.##", "##.##", "##.##"},
    {"#..#..#", ".#...#.", "..###..", "#.###.#", "..###..", ".#...#.", "#..#..#"},
};

double Coverage(char c) {
    switch (c) {
    case '#': return 1.0;
    case '+': return 2.0 / 3.0;
    case '-': return 1.0 / 3.0;
    default: return 0.0;
    }
}

// Ink is black; a partly covered unit darkens the background in proportion.
QRgb Ink(QRgb background, double coverage) {
    auto mix = [coverage](int channel) { return static_cast<int>(std::lround(channel * (1.0 - coverage))); };
    return qRgb(mix(qRed(background)), mix(qGreen(background)), mix(qBlue(background)));
}

QImage Plain(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A strip of the 18 symbols: width x (8 unit), each pattern centred in its
// cell [edge[n - 1], edge[n]) and drawn from the top row, one unit of the
// pattern as a unit x unit block.
QImage SymbolStrip(int width, int unit, const std::array<int, kSymbolCount>& edges, QRgb background) {
    QImage image = Plain(width, 8 * unit, background);
    for (int n = 0; n < kSymbolCount; ++n) {
        const int left = n == 0 ? 0 : edges[n - 1];
        const int cell = edges[n] - left;
        const int patternWidth = static_cast<int>(std::strlen(kPatterns[n][0]));
        const int x0 = left + (cell - patternWidth * unit) / 2;
        for (int row = 0; row < kPatternRows; ++row) {
            for (int col = 0; col < patternWidth; ++col) {
                const double c = Coverage(kPatterns[n][row][col]);
                if (c == 0.0)
                    continue;
                const QRgb ink = Ink(background, c);
                for (int dy = 0; dy < unit; ++dy)
                    for (int dx = 0; dx < unit; ++dx)
                        image.setPixel(x0 + col * unit + dx, row * unit + dy, ink);
            }
        }
    }
    return image;
}

QImage Make(int id) {
    const QRgb white = qRgb(255, 255, 255);
    switch (id) {
    case kLcdCanvas: return Plain(kLcdWidth, kLcdHeight, LcdBackground());
    case kCaptureCanvas: return Plain(kLcdWidth, kLcdHeight, white);
    case kSymbolsShownScreen: return SymbolStrip(576, 3, kEdgesC, LcdBackground());
    case kSymbolsHiddenScreen: return Plain(575, 24, LcdBackground());
    case kSymbolsShownZoom1: return SymbolStrip(192, 1, kEdgesA, white);
    case kSymbolsHiddenZoom1: return Plain(192, 8, white);
    case kSymbolsShownZoom2: return SymbolStrip(384, 2, kEdgesB, white);
    case kSymbolsHiddenZoom2: return Plain(384, 16, white);
    case kSymbolsShownZoom3: return SymbolStrip(576, 3, kEdgesC, white);
    case kSymbolsHiddenZoom3: return Plain(576, 24, white);
    default: return QImage();
    }
}

}  // namespace

const QImage& Bitmap(int id) {
    static std::map<int, QImage> cache;
    auto it = cache.find(id);
    if (it == cache.end())
        it = cache.emplace(id, Make(id)).first;
    return it->second;
}

}  // namespace LcdResources
