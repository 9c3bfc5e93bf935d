// LCD geometry, drawing and capture: the picture sizes and positions, the
// dots and symbols drawn into an image at small and large magnifications, the
// capture bitmap and its way to the clipboard, the tool link's symbol prefix
// and the monitor list.
#include "display/DisplayManager.h"
#include "display/LcdResources.h"
#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "platform/AppMessages.h"
#include "platform/Dispatch.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace LcdResources;

namespace {

using Buffer = std::array<uint8_t, kBufferSize>;

QRgb Grey(int v) { return qRgb(v, v, v); }
QRgb White() { return qRgb(255, 255, 255); }

// A pixel buffer with one value at dot (x, y) of the 192 x 63 area.
void SetDot(Buffer& b, int x, int y, uint8_t v) { b[(y + 1) * kBufferWidth + x] = v; }

// Blocks of 8 x 8 dots of the values 1, 2, 3 and 0 side by side, starting at
// dot (8, 16), so a sample in the middle of a block sees one value only.
Buffer GreyBlocks() {
    // The blocks start at dot x 8, 24, 40 and 56 with 8 empty dots between them, on dot rows
    // 16-23; (level + 1) & 3 gives the values 1, 2, 3 and then 0.
    Buffer b{};
    for (int level = 0; level < 4; ++level)
        for (int y = 16; y < 24; ++y)
            for (int x = 0; x < 8; ++x)
                SetDot(b, 8 + level * 16 + x, y, static_cast<uint8_t>((level + 1) & 3));
    return b;
}
// The dot in the middle of the block of value v (1, 2, 3 or 0).
QPointF BlockCentre(int v) {
    // Value 0 is the fourth block: v 0 gives (60, 20) and v 1 gives (12, 20), in dots of the 192 x
    // 63 area.
    const int level = v == 0 ? 3 : v - 1;
    return QPointF(8 + level * 16 + 4.0, 16 + 4.0);
}

// Writes 1 into the row-0 state byte of each listed symbol; every other byte, dots included, stays
// 0.
Buffer WithSymbols(std::initializer_list<int> symbols) {
    Buffer b{};
    for (int n : symbols)
        b[kSymbolColumns[static_cast<size_t>(n)]] = 1;
    return b;
}

// A picture the way a person would see it: symbols on, digits and text-like
// rows of dots in the four grey levels.
Buffer DemoScreen() {
    // Symbols 0, 2, 5, 8, 11, 14 and 17 are on, spread over the whole row so both ends of the
    // symbol strip get ink.
    Buffer b{};
    for (int n : {0, 2, 5, 8, 11, 14, 17})
        b[kSymbolColumns[static_cast<size_t>(n)]] = 1;
    // A frame of value 3 round the dot area, grey bars inside.
    for (int x = 0; x < kLcdWidth; ++x) {
        // The frame's corner dots are what the fit tests sample to see the whole dot area drawn.
        SetDot(b, x, 0, 3);
        SetDot(b, x, kLcdHeight - 1, 3);
    }
    for (int y = 0; y < kLcdHeight; ++y) {
        SetDot(b, 0, y, 3);
        SetDot(b, kLcdWidth - 1, y, 3);
    }
    // Three bars of 36 x 8 dots in values 1, 2 and 3, at x 4-39, 44-79 and 84-119 on dot rows
    // 4-11.
    for (int level = 1; level <= 3; ++level)
        for (int y = 4; y < 12; ++y)
            for (int x = 4 + (level - 1) * 40; x < 40 + (level - 1) * 40; ++x)
                SetDot(b, x, y, static_cast<uint8_t>(level));
    // A diagonal and a checker board.
    for (int i = 0; i < 45; ++i)
        SetDot(b, 130 + i, 14 + i, 3);
    // Squares of 2 x 2 dots alternate, and the value steps up every 38 columns, so the board shows
    // several grey levels.
    for (int y = 20; y < 58; ++y)
        for (int x = 8; x < 120; ++x)
            if (((x / 2) + (y / 2)) % 2 == 0)
                SetDot(b, x, y, static_cast<uint8_t>(1 + (x / 38)));
    return b;
}

// Writes pictures to $TESS_LCD_PNG_DIR when it is set, for looking at them.
void Keep(const QImage& image, const char* name) {
    // An unset or empty variable skips the write, so ordinary runs create no files.
    const char* dir = std::getenv("TESS_LCD_PNG_DIR");
    if (!dir || !*dir)
        return;
    QDir().mkpath(dir);
    image.save(QString("%1/%2.png").arg(dir, name));
}

// Opens the protected scales, capture zoom and symbol height to the tests, which set the scales
// directly instead of going through FitToClient.
class LcdPicture : public DisplayManager {
public:
    explicit LcdPicture(bool lcdOnly) : DisplayManager(lcdOnly) {}
    using DisplayManager::m_dScaleX;
    using DisplayManager::m_dScaleY;
    using DisplayManager::m_nCaptureZoom;
    using DisplayManager::m_nSymbolHeight;
};

// A window picture (the owner's off-screen image) with the LCD drawn into it.
QImage DrawInto(DisplayManager& dm, const Buffer& pixels, bool displayOff, QSize size, QRgb fill = qRgb(40, 80, 200)) {
    // The marker fill shows every pixel DrawLcd left alone; ending the painter finishes the
    // drawing before the image is returned.
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    dm.DrawLcd(&painter, pixels.data(), displayOff);
    painter.end();
    return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

TEST(LcdResourcesTest, PicturesHaveTheirSizesAndBackgrounds) {
    struct Row {
        int id;
        int w, h;
        QRgb background;
        bool symbols;
    };
    const Row rows[] = {
        {kLcdCanvas, 192, 63, LcdBackground(), false},      {kCaptureCanvas, 192, 63, White(), false},
        {kSymbolsShownScreen, 576, 24, LcdBackground(), true}, {kSymbolsHiddenScreen, 575, 24, LcdBackground(), false},
        {kSymbolsShownZoom1, 192, 8, White(), true},         {kSymbolsHiddenZoom1, 192, 8, White(), false},
        {kSymbolsShownZoom2, 384, 16, White(), true},        {kSymbolsHiddenZoom2, 384, 16, White(), false},
        {kSymbolsShownZoom3, 576, 24, White(), true},        {kSymbolsHiddenZoom3, 576, 24, White(), false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const QImage& img = Bitmap(r.id);
        ASSERT_EQ(img.size(), QSize(r.w, r.h));
        int background = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                background += img.pixel(x, y) == r.background;
        // A shown strip must differ from its background somewhere; a plain or canvas picture must
        // be background in every pixel.
        if (r.symbols)
            EXPECT_LT(background, r.w * r.h);
        else
            EXPECT_EQ(background, r.w * r.h);
    }
    EXPECT_EQ(LcdBackground(), qRgb(213, 229, 218));
    // 137 is not among the ids, so Bitmap gives a null image.
    EXPECT_TRUE(Bitmap(137).isNull());
}

// Every symbol has ink, and only inside its own columns of the edge table;
// the capture strips use black and greys only.
TEST(LcdResourcesTest, SymbolsStayInsideTheirColumns) {
    struct Strip {
        int id;
        const std::array<int, kSymbolCount>* edges;
        QRgb background;
    };
    const Strip strips[] = {{kSymbolsShownZoom1, &kEdgesA, White()},
                            {kSymbolsShownZoom2, &kEdgesB, White()},
                            {kSymbolsShownZoom3, &kEdgesC, White()},
                            {kSymbolsShownScreen, &kEdgesC, LcdBackground()}};
    for (const Strip& s : strips) {
        SCOPED_TRACE(s.id);
        const QImage& img = Bitmap(s.id);
        // Non-background pixels are counted per column, so each bit of ink can be matched
        // afterwards to the cell it falls in.
        std::vector<int> inkPerColumn(static_cast<size_t>(img.width()), 0);
        bool black = false, grey = false;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (p == s.background)
                    continue;
                ++inkPerColumn[static_cast<size_t>(x)];
                // Ink scales every channel of white by the same factor, so capture strips hold
                // only greys: 0 for full ink, lighter for the softened corners.
                if (s.background == White()) {
                    EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                    (qRed(p) == 0 ? black : grey) = true;
                }
            }
        if (s.background == White()) {
            EXPECT_TRUE(black);
            EXPECT_TRUE(grey);
        }
        // Every cell from the previous right edge to its own must have ink. The check after this
        // loop only runs for the 576-wide strips, whose last column 575 lies past the last cell
        // and must stay clean.
        for (int n = 0; n < kSymbolCount; ++n) {
            const int left = n == 0 ? 0 : (*s.edges)[static_cast<size_t>(n - 1)];
            int ink = 0;
            for (int x = left; x < (*s.edges)[static_cast<size_t>(n)]; ++x)
                ink += inkPerColumn[static_cast<size_t>(x)];
            EXPECT_GT(ink, 0) << "symbol " << n;
        }
        for (int x = kEdgesC.back(); x < img.width(); ++x)
            EXPECT_EQ(inkPerColumn[static_cast<size_t>(x)], 0);
    }
    for (int n = 0; n < kSymbolCount; ++n) {
        // With eight columns to a byte, highest bit first, column 15 is byte 1 bit 0, the bit
        // BuildSymbolPrefix tests for symbol 0.
        EXPECT_EQ(kSymbolColumns[static_cast<size_t>(n)] % 8, 7) << "the lowest bit of a byte";
    }
}

// ---------------------------------------------------------------------------
// Geometry of an LCD-only picture (base 194 x 73)

TEST(DisplayGeometryTest, LcdOnlyBaseAndConstruction) {
    // 194 = 192 + 2 and 73 = 63 + 24 / 3 + 2, the 24-pixel strip shown at a third; the model test
    // further down checks the same rule with a height of 12.
    LcdPicture dm(true);
    int w = 0, h = 0;
    dm.GetBaseSize(&w, &h);
    EXPECT_EQ(w, 194);
    EXPECT_EQ(h, 73);
    dm.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 194);
    EXPECT_EQ(h, 73);
    double sx = 0, sy = 0;
    // GetScales takes a null pointer for either value and fills only the other.
    dm.GetScales(&sx, nullptr);
    dm.GetScales(nullptr, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    EXPECT_EQ(dm.GetCaptureZoom(), 1);
    EXPECT_EQ(dm.GetSymbolHeight(), 0);
    EXPECT_EQ(dm.GetTop(), 0);
}

TEST(DisplayGeometryTest, FitToClientTable) {
    struct Row {
        int cx, cy;
        bool uniform;
        bool result;
        double sx, sy;
        int w, h;
    };
    // The LCD-only minimum is scale 1.0, and FitToClient returns false whenever a scale ends at
    // it, even when the client asked for exactly that. Example: 400 x 146 gives 400 / 194 = 2.062
    // and 2.0, less than a tenth apart, so both stay; 500 gives 2.577, and both take the smaller
    // 2.0.
    const Row rows[] = {
        {0, 0, false, false, 1.0, 1.0, 194, 73},            // nothing: the minimum
        {194, 73, false, false, 1.0, 1.0, 194, 73},         // exactly minimal is clamped too
        {193, 100, true, false, 1.0, 1.0, 194, 73},         // below in one direction
        {388, 146, false, true, 2.0, 2.0, 388, 146},        // twice the base
        {400, 146, false, true, 400.0 / 194, 2.0, 400, 146}, // less than a tenth apart: kept
        {500, 146, false, true, 2.0, 2.0, 388, 146},        // more: the smaller scale
        {400, 146, true, true, 2.0, 2.0, 388, 146},         // uniform: the smaller scale
        {0, 146, true, true, 2.0, 2.0, 388, 146},           // width from the height
        {388, 0, true, true, 2.0, 2.0, 388, 146},           // height from the width
        {291, 110, true, true, 1.5, 1.5, 291, 110},         // 109.5 rounds away from zero
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cx << "x" << r.cy << (r.uniform ? " uniform" : ""));
        LcdPicture dm(true);
        EXPECT_EQ(dm.FitToClient(r.cx, r.cy, r.uniform), r.result);
        // EXPECT_DOUBLE_EQ allows for the rounding of 400.0 / 194 in the kept scale.
        EXPECT_DOUBLE_EQ(dm.m_dScaleX, r.sx);
        EXPECT_DOUBLE_EQ(dm.m_dScaleY, r.sy);
        int w = 0, h = 0;
        // The display size is the base times the scales, rounded: 194 x 1.5 = 291 and 73 x 1.5 =
        // 109.5, which becomes 110.
        dm.GetDisplaySize(&w, &h);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
    }
}

TEST(DisplayGeometryTest, LcdOnlyPositionsAndSizes) {
    struct Row {
        double sx, sy;
        int top;
        int drawW, drawH;     // GetLcdDrawSize
        int dotX, dotY;       // GetLcdPosition with a symbol height of 24
        int rowX, rowY;       // GetSymbolRowPosition
        int windowW, windowH; // GetLcdWindowSize
    };
    // Traced for scale 2 and top 30: dots 384 x 126, at x 2 x 1 = 2 and y 30 + 2 x (1 + 24 / 3) =
    // 48; symbol row at (2, 30); window 196 x 73 scaled, 392 x 146. Fractions are truncated: 2.4 x
    // 63 = 151.2 gives 151 and 2.4 x 73 = 175.2 gives 175.
    const Row rows[] = {
        {1.0, 1.0, 0, 192, 63, 1, 9, 1, 0, 196, 73},
        {2.0, 2.0, 30, 384, 126, 2, 48, 2, 30, 392, 146},
        {1.5, 1.5, 0, 288, 94, 1, 13, 1, 0, 294, 109},
        {2.5, 2.4, 7, 480, 151, 2, 28, 2, 7, 490, 175},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.sx << "," << r.sy);
        LcdPicture dm(true);
        dm.m_dScaleX = r.sx;
        dm.m_dScaleY = r.sy;
        dm.SetTop(r.top);
        int w = 0, h = 0;
        dm.GetLcdDrawSize(&w, &h);
        EXPECT_EQ(w, r.drawW);
        EXPECT_EQ(h, r.drawH);
        // With no model height the symbol height is the 24-pixel strip's, and the dot position
        // below depends on it.
        EXPECT_EQ(dm.UpdateSymbolHeight(), 24);
        EXPECT_EQ(dm.GetLcdPosition(true, false), r.dotX);
        EXPECT_EQ(dm.GetLcdPosition(false, false), r.dotY);
        EXPECT_EQ(dm.GetSymbolRowPosition(true), r.rowX);
        EXPECT_EQ(dm.GetSymbolRowPosition(false), r.rowY);
        dm.GetLcdWindowSize(&w, &h);
        EXPECT_EQ(w, r.windowW);
        EXPECT_EQ(h, r.windowH);
    }
}

TEST(DisplayGeometryTest, CapturePositionPerZoom) {
    LcdPicture dm(true);
    // The dot area of a capture starts at y 2 z + 1 + 8 z (11, 21, 31); zoom 0 and 4 fall back to
    // 1.
    const std::pair<int, int> rows[] = {{1, 11}, {2, 21}, {3, 31}, {0, 11}, {4, 11}};
    for (auto [zoom, y] : rows) {
        dm.m_nCaptureZoom = zoom;
        EXPECT_EQ(dm.GetLcdPosition(true, true), 1);
        EXPECT_EQ(dm.GetLcdPosition(false, true), y) << zoom;
    }
}

// Dragging each edge of an LCD-only window whose frame and tool bar add 16 x 40.
TEST(DisplayGeometryTest, AdjustSizingRectKeepsTheAspect) {
    constexpr int kExtraW = 16, kExtraH = 40;
    // The rectangle the user drags to: 400 + 16 wide, 100 + 40 high.
    const RECT dragged{100, 200, 100 + 400 + kExtraW, 200 + 100 + kExtraH};
    struct Row {
        unsigned edge;
        RECT expected;
    };
    // Width 400 -> scale 2.06 (400 x 150.5, rounded up); height 100 -> 1.37 (266 x 100);
    // both -> the smaller, 1.37.
    const int wideW = 400 + kExtraW, wideH = 151 + kExtraH;
    const int highW = 266 + kExtraW, highH = 100 + kExtraH;
    // The opposite edge stays put. Left and right follow the width scale, top and bottom the
    // height scale, corners the smaller of the two; edge 4 (top-left) keeps right and bottom, edge
    // 8 (bottom-right) keeps left and top. Codes 0 and 9 are no edge and leave the rectangle as
    // dragged.
    const Row rows[] = {
        {1, {dragged.right - wideW, 200, dragged.right, 200 + wideH}},
        {2, {100, 200, 100 + wideW, 200 + wideH}},
        {3, {100, dragged.bottom - highH, 100 + highW, dragged.bottom}},
        {4, {dragged.right - highW, dragged.bottom - highH, dragged.right, dragged.bottom}},
        {5, {100, dragged.bottom - highH, 100 + highW, dragged.bottom}},
        {6, {100, 200, 100 + highW, 200 + highH}},
        {7, {dragged.right - highW, 200, dragged.right, 200 + highH}},
        {8, {100, 200, 100 + highW, 200 + highH}},
        {0, dragged},
        {9, dragged},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.edge);
        // A fresh picture per row keeps the rows independent of one another.
        LcdPicture dm(true);
        RECT rect = dragged;
        dm.AdjustSizingRect(r.edge, &rect, kExtraW, kExtraH);
        EXPECT_EQ(rect.left, r.expected.left);
        EXPECT_EQ(rect.top, r.expected.top);
        EXPECT_EQ(rect.right, r.expected.right);
        EXPECT_EQ(rect.bottom, r.expected.bottom);
    }
}

TEST(DisplayGeometryTest, ModelDataSlots) {
    LcdPicture dm(true);
    Jm508Data data(&dm);
    // Capture heights are 8 z; zoom 7 falls back to zoom 2 (16), and on screen every zoom gives
    // the 24-pixel strip.
    EXPECT_EQ(data.GetSymbolRowHeight(1, true), 8);
    EXPECT_EQ(data.GetSymbolRowHeight(2, true), 16);
    EXPECT_EQ(data.GetSymbolRowHeight(3, true), 24);
    EXPECT_EQ(data.GetSymbolRowHeight(7, true), 16);
    EXPECT_EQ(data.GetSymbolRowHeight(1, false), 24);
    // Index 2 and an unknown index such as 9 read the 192 table, 3 the 384 one and 4 the 576 one;
    // entry 18 is out of range and gives 0.
    EXPECT_EQ(data.GetZoomTableValue(2, 0), 19);
    EXPECT_EQ(data.GetZoomTableValue(3, 17), 383);
    EXPECT_EQ(data.GetZoomTableValue(4, 17), 575);
    EXPECT_EQ(data.GetZoomTableValue(9, 1), 37);
    EXPECT_EQ(data.GetZoomTableValue(2, 18), 0);
    EXPECT_EQ(data.Reserved2(5), 0);
    EXPECT_EQ(data.Reserved3(5, 6), 0);
    // Capture layout 2 with zoom 2 and extra 16: x 1, y 2 x 2 + 1 + 16 = 21; layout 0 with x
    // offset 5 and extra 8: 5 and 8 + 3 = 11.
    EXPECT_EQ(data.GetLcdOrigin(2, true, 16, 2), 1);
    EXPECT_EQ(data.GetLcdOrigin(2, false, 16, 2), 21);
    EXPECT_EQ(data.GetLcdOrigin(5, true, 8, 0), 5);
    EXPECT_EQ(data.GetLcdOrigin(5, false, 8, 0), 11);
    int w = 0, h = 0;
    // Zoom 3 with extra 24: 192 x 3 + 2 = 578 wide, 63 x 3 + 24 + 6 + 2 = 221 high, and 24 + 6 + 2
    // = 32 rows beyond the dots.
    EXPECT_EQ(data.GetLcdSize(3, 24, &w, &h), 32);
    EXPECT_EQ(w, 578);
    EXPECT_EQ(h, 221);

    std::array<uint8_t, 64> source{}, target{};
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(data.CopyVram(source.data(), target.data(), 64, false), 1);
    EXPECT_EQ(target, source);
    target.fill(0xEE);
    // The 0xEE fill makes the zeroing of bytes 32-63 visible; bytes 0-31 keep the copy, byte 31
    // being source 31 + 1 = 32.
    EXPECT_EQ(data.CopyVram(source.data(), target.data(), 64, true), 1);
    EXPECT_EQ(target[31], 32);
    EXPECT_EQ(target[32], 0);
    EXPECT_EQ(target[63], 0);
    EXPECT_EQ(data.CopyVram(nullptr, target.data(), 64, false), 0);
    // 16 bytes is below the 32-byte header, so the header-only copy is refused with 0.
    EXPECT_EQ(data.CopyVram(source.data(), target.data(), 16, true), 0);
}

// ---------------------------------------------------------------------------
// Drawing

// Dot centres of every grey level at magnifications below 2 (bicubic) and at
// 2 or more (area stretch), and the LCD background for a zero dot.
TEST(DrawLcdTest, GreyLevelsAtDotCentres) {
    const Buffer pixels = GreyBlocks();
    // Scales below 2 take the bicubic path and 2 or more the area stretch; the top offset 5 checks
    // that the dot position follows SetTop.
    for (double scale : {1.0, 1.5, 1.9, 2.0, 2.5, 3.0, 4.0}) {
        SCOPED_TRACE(scale);
        LcdPicture dm(true);
        dm.m_dScaleX = dm.m_dScaleY = scale;
        dm.SetTop(5);
        const QImage image = DrawInto(dm, pixels, false, QSize(800, 320));
        const int x0 = dm.GetLcdPosition(true, false);
        const int y0 = dm.GetLcdPosition(false, false);
        for (int v : {1, 2, 3, 0}) {
            const QPointF c = BlockCentre(v);
            // The block centre in dots, times the scale and added to the dot origin, lands inside
            // one block at every scale tried.
            const QPoint at(x0 + static_cast<int>(c.x() * scale), y0 + static_cast<int>(c.y() * scale));
            const QRgb expected = v == 0 ? LcdBackground() : Grey(DotGrey(v));
            EXPECT_EQ(image.pixel(at), expected) << "value " << v;
        }
        // The dot area ends where GetLcdDrawSize says; the window beyond is untouched.
        int w = 0, h = 0;
        dm.GetLcdDrawSize(&w, &h);
        // Two pixels inside the bottom-right corner is an empty dot, hence background; two pixels
        // beyond it is still the marker fill.
        EXPECT_EQ(image.pixel(x0 + w - 2, y0 + h - 2), LcdBackground());
        EXPECT_EQ(image.pixel(x0 + w + 2, y0 + h + 2), qRgb(40, 80, 200));
        Keep(image, scale < 2 ? "greys_bicubic" : "greys_area");
    }
}

// At 2 or more every dot is a solid block, only the pixels on a dot border
// may blend two dots.
TEST(DrawLcdTest, LargeMagnificationKeepsSingleDotsSolid) {
    Buffer pixels{};
    // Dots 10 and 12 of row 10 with the empty dot 11 between them; at scale 3 they cover pixels
    // 30-32, 33-35 and 36-38 from the dot origin.
    SetDot(pixels, 10, 10, 3);
    SetDot(pixels, 12, 10, 1);
    LcdPicture dm(true);
    dm.m_dScaleX = dm.m_dScaleY = 3.0;
    const QImage image = DrawInto(dm, pixels, false, QSize(700, 260));
    const int x0 = dm.GetLcdPosition(true, false), y0 = dm.GetLcdPosition(false, false);
    for (int dy = 0; dy < 3; ++dy)
        for (int dx = 0; dx < 3; ++dx) {
            EXPECT_EQ(image.pixel(x0 + 30 + dx, y0 + 30 + dy), Grey(0x00));
            EXPECT_EQ(image.pixel(x0 + 36 + dx, y0 + 30 + dy), Grey(0xAA));
            EXPECT_EQ(image.pixel(x0 + 33 + dx, y0 + 30 + dy), LcdBackground());
        }
}

TEST(DrawLcdTest, DisplayOffKeepsOnlyTheSymbolRow) {
    Buffer pixels = DemoScreen();
    LcdPicture on(true), off(true);
    // Same scale for both pictures, so any difference can come only from the display-off flag.
    on.m_dScaleX = on.m_dScaleY = off.m_dScaleX = off.m_dScaleY = 2.0;
    const QImage withDots = DrawInto(on, pixels, false, QSize(400, 160));
    const QImage blank = DrawInto(off, pixels, true, QSize(400, 160));
    const int y0 = off.GetLcdPosition(false, false);
    int w = 0, h = 0;
    off.GetLcdDrawSize(&w, &h);
    // Symbols identical above the dots; the dot area is plain background.
    EXPECT_EQ(withDots.copy(0, 0, 400, y0), blank.copy(0, 0, 400, y0));
    // Green below 100 counts symbol ink; the LCD background's green is 229.
    int dark = 0;
    for (int y = 0; y < y0; ++y)
        for (int x = 0; x < 400; ++x)
            dark += qGreen(blank.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50) << "symbols drawn";
    const int x0 = off.GetLcdPosition(true, false);
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            ASSERT_EQ(blank.pixel(x, y), LcdBackground()) << x << "," << y;
    EXPECT_NE(withDots, blank);
    // Drawing leaves the caller's buffer alone.
    EXPECT_EQ(pixels, DemoScreen());
}

TEST(DrawLcdTest, SymbolsFollowRowZero) {
    LcdPicture dm(true);
    dm.m_dScaleX = dm.m_dScaleY = 3.0;
    // An empty buffer hides every symbol; drawing it still sets the symbol height to the strip's
    // 24.
    const QImage none = DrawInto(dm, Buffer{}, false, QSize(600, 240));
    EXPECT_EQ(dm.GetSymbolHeight(), 24);
    // Symbol 0 (columns 0-59 of the 576 strip, scale 3 / 3 = 1) only.
    const QImage first = DrawInto(dm, WithSymbols({0}), false, QSize(600, 240));
    const int rowX = dm.GetSymbolRowPosition(true), rowY = dm.GetSymbolRowPosition(false);
    // Symbol 0 owns columns 0-59 of the 576 strip, drawn 1:1 at scale 3 since 3 / 3 = 1, so every
    // changed pixel must fall in those 60 columns from rowX.
    int inside = 0, outside = 0;
    for (int y = rowY; y < rowY + 24; ++y)
        for (int x = 0; x < 600; ++x)
            if (first.pixel(x, y) != none.pixel(x, y))
                ++(x >= rowX && x < rowX + 60 ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
    // A hidden symbol shows the plain background.
    for (int x = rowX; x < rowX + 575; ++x)
        EXPECT_EQ(none.pixel(x, rowY + 5), LcdBackground());
}

TEST(DrawLcdTest, NullTargetDrawsNothing) {
    LcdPicture dm(true);
    const Buffer pixels = DemoScreen();
    dm.DrawLcd(nullptr, pixels.data(), false);
    // Without a painter not even the symbol strip is drawn, so the symbol height stays 0.
    EXPECT_EQ(dm.GetSymbolHeight(), 0);
}

// At every scale the whole screen fits the LCD-only window that
// GetLcdWindowSize gives: the corner dots of a frame round the dot area are
// drawn dark inside the window, and nothing is drawn left of or above the
// symbol row. The pictures go to $TESS_LCD_PNG_DIR for looking at them.
TEST(DrawLcdTest, WholeScreenFitsItsWindowAtEveryScale) {
    const Buffer pixels = DemoScreen();
    const QRgb fill = qRgb(40, 80, 200);
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        LcdPicture dm(true);
        dm.m_dScaleX = dm.m_dScaleY = scale;
        int w = 0, h = 0;
        // The window size for this scale becomes the image size, so a dot past its edge fails the
        // contains check.
        dm.GetLcdWindowSize(&w, &h);
        const QImage image = DrawInto(dm, pixels, false, QSize(w, h), fill);
        const int x0 = dm.GetLcdPosition(true, false), y0 = dm.GetLcdPosition(false, false);
        for (int dotX : {0, kLcdWidth - 1})
            for (int dotY : {0, kLcdHeight - 1}) {
                // Dot centres at (n + 0.5) times the scale, truncated; the frame of value 3 makes
                // all four corners dark.
                const QPoint at(x0 + static_cast<int>((dotX + 0.5) * scale), y0 + static_cast<int>((dotY + 0.5) * scale));
                ASSERT_TRUE(image.rect().contains(at)) << dotX << "," << dotY;
                EXPECT_LT(qGray(image.pixel(at)), 0x20) << dotX << "," << dotY;
            }
        const int rowX = dm.GetSymbolRowPosition(true), rowY = dm.GetSymbolRowPosition(false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Left of the symbol row and above it the marker fill must survive, so the picture
                // never spills up or left.
                if (x < rowX || y < rowY) {
                    ASSERT_EQ(image.pixel(x, y), fill) << x << "," << y;
                }
            }
        Keep(image, QString("lcd_only_x%1").arg(scale).toUtf8().constData());
    }
    LcdPicture dm(true);
    dm.m_dScaleX = dm.m_dScaleY = 2.0;
    // Display off at scale 2 on the LCD background, 392 x 146, kept only for looking at.
    Keep(DrawInto(dm, pixels, true, QSize(392, 146), LcdBackground()), "lcd_only_display_off");
    // Zooms 1 and 3 with the frame, zoom 2 without.
    for (int zoom = 1; zoom <= 3; ++zoom)
        Keep(dm.ComposeCapture(pixels.data(), zoom, zoom != 2, false),
             QString("capture_x%1").arg(zoom).toUtf8().constData());
    for (int id : {kSymbolsShownScreen, kSymbolsShownZoom1, kSymbolsShownZoom2, kSymbolsShownZoom3})
        Keep(Bitmap(id).scaled(Bitmap(id).size() * 3), QString("strip_%1").arg(id).toUtf8().constData());
}

// ---------------------------------------------------------------------------
// Capture

TEST(CaptureTest, SizesPerZoom) {
    // A capture is 192 z + 2 by 63 z + 8 z + 2 z + 2: zoom 2 gives 386 x 148. Zooms 0 and 4 give
    // zoom 1's size, and GetCaptureZoom reports the zoom actually used.
    const std::tuple<int, int, int> rows[] = {{1, 194, 75}, {2, 386, 148}, {3, 578, 221}, {0, 194, 75}, {4, 194, 75}};
    const Buffer pixels{};
    for (auto [zoom, w, h] : rows) {
        LcdPicture dm(true);
        const QImage capture = dm.ComposeCapture(pixels.data(), zoom, false, false);
        EXPECT_EQ(capture.size(), QSize(w, h)) << zoom;
        EXPECT_EQ(dm.GetCaptureZoom(), zoom >= 1 && zoom <= 3 ? zoom : 1);
    }
}

// Every dot is an exact z x z block at (1, 2z + 1 + 8z); zero dots are white;
// the symbol strip of the zoom sits at (1, 1); the gap rows are white.
TEST(CaptureTest, ExactBlocksSymbolsAndGap) {
    const Buffer pixels = [] {
        Buffer b = DemoScreen();
        return b;
    }();
    for (int z = 1; z <= 3; ++z) {
        SCOPED_TRACE(z);
        LcdPicture dm(true);
        const QImage capture = dm.ComposeCapture(pixels.data(), z, false, false);
        // Dot area top: the border row, 8 z symbol rows and 2 z gap rows, giving 11, 21 and 31.
        const int top = 2 * z + 1 + 8 * z;
        for (int y = 0; y < kLcdHeight; ++y)
            for (int x = 0; x < kLcdWidth; ++x) {
                const uint8_t v = pixels[(y + 1) * kBufferWidth + x];
                // A zero dot stays the white capture canvas; any other value is its DotGrey level
                // over exactly z x z pixels, without smoothing.
                const QRgb expected = v ? Grey(DotGrey(v)) : White();
                for (int dy = 0; dy < z; ++dy)
                    for (int dx = 0; dx < z; ++dx)
                        ASSERT_EQ(capture.pixel(1 + x * z + dx, top + y * z + dy), expected) << x << "," << y;
            }
        // Symbol row: shown symbols from the shown strip, the rest white.
        const int stripId = z == 1 ? kSymbolsShownZoom1 : z == 2 ? kSymbolsShownZoom2 : kSymbolsShownZoom3;
        const auto& edges = z == 1 ? kEdgesA : z == 2 ? kEdgesB : kEdgesC;
        const QImage& strip = Bitmap(stripId);
        for (int n = 0; n < kSymbolCount; ++n) {
            const bool shown = pixels[kSymbolColumns[static_cast<size_t>(n)]] != 0;
            const int left = n == 0 ? 0 : edges[static_cast<size_t>(n - 1)];
            // The symbol strip starts at (1, 1) inside the border; a hidden symbol's cell comes
            // from the plain white strip.
            for (int x = left; x < edges[static_cast<size_t>(n)]; ++x)
                for (int y = 0; y < 8 * z; ++y)
                    ASSERT_EQ(capture.pixel(1 + x, 1 + y), shown ? strip.pixel(x, y) : White()) << n;
        }
        // Outer rows and columns, and the gap of 2z rows, are white.
        for (int y = 1 + 8 * z; y < top; ++y)
            for (int x = 0; x < capture.width(); ++x)
                ASSERT_EQ(capture.pixel(x, y), White());
        // Row 0, the last row, column 0 and the last column form the border, white without the
        // frame.
        for (int x = 0; x < capture.width(); ++x) {
            EXPECT_EQ(capture.pixel(x, 0), White());
            EXPECT_EQ(capture.pixel(x, capture.height() - 1), White());
        }
        for (int y = 0; y < capture.height(); ++y) {
            EXPECT_EQ(capture.pixel(0, y), White());
            EXPECT_EQ(capture.pixel(capture.width() - 1, y), White());
        }
    }
}

TEST(CaptureTest, FrameAndDisplayOff) {
    const Buffer pixels = DemoScreen();
    LcdPicture dm(true);
    const QImage plain = dm.ComposeCapture(pixels.data(), 2, false, false);
    // The frame makes the whole border black and changes nothing inside it.
    const QImage framed = dm.ComposeCapture(pixels.data(), 2, true, false);
    const int w = framed.width(), h = framed.height();
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(framed.pixel(x, 0), Grey(0));
        EXPECT_EQ(framed.pixel(x, h - 1), Grey(0));
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(framed.pixel(0, y), Grey(0));
        EXPECT_EQ(framed.pixel(w - 1, y), Grey(0));
    }
    EXPECT_EQ(framed.copy(1, 1, w - 2, h - 2), plain.copy(1, 1, w - 2, h - 2));

    const QImage off = dm.ComposeCapture(pixels.data(), 2, false, true);
    // Display off keeps the first 21 rows at zoom 2, that is border, symbols and gap, and leaves
    // everything from the dot area down white, border included.
    EXPECT_EQ(off.copy(0, 0, w, 21), plain.copy(0, 0, w, 21)) << "symbols stay";
    for (int y = 21; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(off.pixel(x, y), White());
}

TEST(CaptureTest, GoesToTheClipboard) {
    // RecordingServices records clipboard writes and message boxes while ScopedServices has them
    // installed.
    platform::RecordingServices doubles;
    platform::ScopedServices scoped(doubles.services());
    const Buffer pixels = DemoScreen();
    LcdPicture dm(true);
    QImage window(10, 10, QImage::Format_RGB32);

    // A null window picture: nothing reaches the clipboard.
    dm.CaptureToClipboard(nullptr, pixels.data(), 2, true, false);
    EXPECT_EQ(doubles.clipboard.SetCount(), 0) << "no window picture, no capture";

    dm.CaptureToClipboard(&window, pixels.data(), 3, true, false);
    ASSERT_EQ(doubles.clipboard.SetCount(), 1);
    const QImage got = doubles.clipboard.Content().image;
    EXPECT_EQ(got.size(), QSize(578, 221));
    // The clipboard image may come back in another format, hence the conversion before comparing
    // with the framed zoom-3 capture.
    EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), dm.ComposeCapture(pixels.data(), 3, true, false));

    // A clipboard that cannot be opened drops the capture without a word.
    doubles.clipboard.SetAvailable(false);
    // The clipboard still holds the earlier 578 x 221 image, so the zoom-1 capture was dropped,
    // and no message box was shown.
    dm.CaptureToClipboard(&window, pixels.data(), 1, false, false);
    EXPECT_EQ(doubles.clipboard.Content().image.size(), QSize(578, 221));
    EXPECT_TRUE(doubles.messageBox.Calls().empty());
}

// ---------------------------------------------------------------------------
// Tool-link symbol prefix

TEST(SymbolPrefixTest, OwnSymbolsFromPlaneZero) {
    LcdPicture dm(true);
    // 4,320 bytes hold 17,280 two-bit dots; the 192 x 8 prefix uses the first 384 bytes.
    std::vector<uint8_t> plane(2048, 0), buffer(4320, 0);
    dm.BuildSymbolPrefix(plane.data(), buffer.data(), buffer.size());
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4320) << "no symbol on";

    // Symbol 0 (byte 1, bit 0) and symbol 17 (byte 22, bit 0), whose last column
    // 191 belongs to it as well.
    plane[1] = 0x01;
    // Column c is byte c / 8, bit 7 - c % 8 of row 0: column 15 (symbol 0) is byte 1 bit 0 and
    // column 183 (symbol 17) byte 22 bit 0. 0xFE in byte 2 covers columns 16-22, none of them a
    // symbol's column.
    plane[22] = 0x01;
    plane[2] = 0xFE;  // other bits of row 0 switch nothing
    dm.BuildSymbolPrefix(plane.data(), buffer.data(), buffer.size());
    const QImage& strip = Bitmap(kSymbolsShownZoom1);
    auto dotValue = [&](int x, int y) {
        const size_t dot = static_cast<size_t>(192 * y + x);
        // Dot 192 y + x, four to a byte from the highest bits: dot 5 is byte 1, shifted right by
        // 4.
        return (buffer[dot / 4] >> (6 - 2 * (dot % 4))) & 3;
    };
    auto expected = [&](int x, int y) {
        const int g = qRed(strip.pixel(x, y));
        // The strip is grey, so the red channel gives the level: black 3, up to 0x7F 2, below
        // white 1, white 0.
        return g == 0 ? 3 : g <= 0x7F ? 2 : g < 0xFF ? 1 : 0;
    };
    int inked = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 192; ++x) {
            // Only symbol 0's cell (x below 19) and symbol 17's (x from 182) may carry dots; every
            // other cell stays 0.
            const bool on = x < kEdgesA[0] || x >= kEdgesA[16];
            ASSERT_EQ(dotValue(x, y), on ? expected(x, y) : 0) << x << "," << y;
            inked += on && expected(x, y) != 0;
        }
    EXPECT_GT(inked, 10);
    // Nothing beyond the 384 bytes of the prefix is written.
    EXPECT_EQ(std::count(buffer.begin() + 384, buffer.end(), 0), 4320 - 384);

    // The values are ORed into what is there.
    std::fill(buffer.begin(), buffer.end(), 0xFF);
    // ORing into all-ones leaves all-ones, so bits already set are never cleared.
    dm.BuildSymbolPrefix(plane.data(), buffer.data(), buffer.size());
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xFF), 4320);
}

TEST(SymbolPrefixTest, ModelSymbolsNeedTheModelsEntryPoints) {
    LcdPicture dm(true);
    std::vector<uint8_t> plane(2048, 0xFF), buffer(4320, 0);
    // No model entry points are set in this test, so the model prefix declines and the buffer
    // stays all zero.
    EXPECT_FALSE(dm.BuildModelSymbolPrefix(plane.data(), buffer.data(), buffer.size()));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4320);
}

// ---------------------------------------------------------------------------
// Monitors

TEST(MonitorListTest, WorkAreaLookup) {
    platform::RecordingServices doubles;
    platform::ScopedServices scoped(doubles.services());
    // Monitor B sits right of A, its work area starting 30 pixels below its top.
    doubles.screens.SetScreens({
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 32, "A"},
        {QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994), 32, "B"},
    });
    RefreshMonitorList();
    ASSERT_EQ(GetMonitorCount(), 2);
    EXPECT_EQ(GetMonitorEntry(1)->name, "B");
    // Entries are 0-based; indexes 2 and -1 are out of range.
    EXPECT_EQ(GetMonitorEntry(2), nullptr);
    EXPECT_EQ(GetMonitorEntry(-1), nullptr);

    struct Row {
        int x, y;
        bool found;
        RECT work;
    };
    // RECT is left, top, right, bottom, so B's work area at (1920, 30), 1280 x 994, reads 1920,
    // 30, 3200, 1024. (1919, 1079) is A's last pixel; B is 1024 high, so y 1050 on its columns is
    // on no monitor.
    const Row rows[] = {
        {100, 100, true, {0, 0, 1920, 1040}},
        {1919, 1079, true, {0, 0, 1920, 1040}},
        {1920, 10, true, {1920, 30, 3200, 1024}},
        {-50, -50, true, {0, 0, 1920, 1040}},        // negative counts as 0
        {3300, 500, false, {0, 0, 1920, 1040}},      // on no monitor: the first
        {2000, 1000, true, {1920, 30, 3200, 1024}},
        {2000, 1050, false, {0, 0, 1920, 1040}},     // below the second monitor
        {100, 1100, false, {0, 0, 1920, 1040}},
    };
    for (const Row& r : rows) {
        RECT out{};
        EXPECT_EQ(GetMonitorWorkArea(&out, r.x, r.y), r.found) << r.x << "," << r.y;
        EXPECT_EQ(out, r.work) << r.x << "," << r.y;
    }

    // Same screens as at the refresh: no change.
    EXPECT_FALSE(MonitorsChanged());
    doubles.screens.SetScreens({{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 32, "A"}});
    // A monitor gone counts as a change, and the list is rebuilt at once, to one entry.
    EXPECT_TRUE(MonitorsChanged());
    EXPECT_EQ(GetMonitorCount(), 1);
    doubles.screens.SetScreens({{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1000), 32, "A"}});
    EXPECT_TRUE(MonitorsChanged()) << "a changed work area";
    // The previous call rebuilt the list, so asking again sees no change.
    EXPECT_FALSE(MonitorsChanged());
    FreeMonitorList();
}

TEST(MonitorListTest, EmptyList) {
    platform::RecordingServices doubles;
    platform::ScopedServices scoped(doubles.services());
    FreeMonitorList();
    EXPECT_EQ(GetMonitorCount(), 0);
    EXPECT_FALSE(MonitorsChanged()) << "no list: nothing to compare, no refresh";
    EXPECT_EQ(GetMonitorCount(), 0);
    // An empty screen list gives an empty monitor list; the lookup then clears out to an empty
    // rectangle and returns false.
    doubles.screens.SetScreens({});
    RefreshMonitorList();
    RECT out{1, 2, 3, 4};
    EXPECT_FALSE(GetMonitorWorkArea(&out, 10, 10));
    EXPECT_EQ(out, RECT{});
    EXPECT_FALSE(MonitorsChanged());
    FreeMonitorList();
}

// ---------------------------------------------------------------------------
// The face picture of the main window, with a model library whose entry
// points are stand-ins: face 554 x 1120, dot area at (86, 203), symbol row at
// (86, 184).

namespace {

int32_t FakeFaceSize(int32_t* w, int32_t* h) {
    *w = 554;
    *h = 1120;
    return 1;
}
int32_t FakeDisplayPosition(int32_t* x, int32_t* y) {
    *x = 86;
    *y = 203;
    return 1;
}
int32_t FakeSymbolPosition(int32_t* x, int32_t* y) {
    *x = 86;
    *y = 184;
    return 1;
}

// Puts the stand-ins in place for its lifetime.
class FaceModel {
public:
    // Keeps the whole entry-point table and restores it in the destructor, so later tests see the
    // table as it was.
    FaceModel() : m_saved(g_modelEntryPoints) {
        g_modelEntryPoints.pGetFaceSize = FakeFaceSize;
        g_modelEntryPoints.pGetDisplayPosition = FakeDisplayPosition;
        g_modelEntryPoints.pGetSymbolPosition = FakeSymbolPosition;
    }
    ~FaceModel() { g_modelEntryPoints = m_saved; }

private:
    ModelEntryPoints m_saved;
};

}  // namespace

TEST(FaceGeometryTest, FitToClientTable) {
    FaceModel model;
    struct Row {
        int cx, cy;
        bool uniform;
        bool result;
        double sx, sy;
        int w, h;
    };
    // The face minimum is 0.5, 277 x 560. 600 / 554 = 1.083 is within a tenth of 1.0 and kept; 700
    // / 554 = 1.264 is not, so both take 1.0. Uniform with no height: 831 / 554 = 1.5, height
    // 1680. 200 / 554 = 0.361 is raised to 0.5, hence false.
    const Row rows[] = {
        {0, 0, false, false, 0.5, 0.5, 277, 560},        // never below half the face
        {277, 560, false, false, 0.5, 0.5, 277, 560},    // exactly half is clamped too
        {554, 1120, false, true, 1.0, 1.0, 554, 1120},
        {600, 1120, false, true, 600.0 / 554, 1.0, 600, 1120},  // a slight stretch is kept
        {700, 1120, false, true, 1.0, 1.0, 554, 1120},   // a larger one is not
        {700, 1120, true, true, 1.0, 1.0, 554, 1120},
        {831, 0, true, true, 1.5, 1.5, 831, 1680},
        {200, 2000, true, false, 0.5, 0.5, 277, 560},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cx << "x" << r.cy << (r.uniform ? " uniform" : ""));
        LcdPicture dm(false);
        EXPECT_EQ(dm.FitToClient(r.cx, r.cy, r.uniform), r.result);
        EXPECT_DOUBLE_EQ(dm.m_dScaleX, r.sx);
        EXPECT_DOUBLE_EQ(dm.m_dScaleY, r.sy);
        int w = 0, h = 0;
        dm.GetDisplaySize(&w, &h);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
    }
}

// Before the model library is loaded the face has no size: the picture takes
// the minimum scale and no size, instead of dividing by zero.
TEST(FaceGeometryTest, NoFaceSizeYet) {
    // No FaceModel here, so the face size is 0 x 0.
    LcdPicture dm(false);
    int w = -1, h = -1;
    dm.GetBaseSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(dm.FitToClient(554, 1120, false));
    dm.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // Both scales fall to the face minimum 0.5 and the size stays 0 x 0.
    EXPECT_EQ(dm.m_dScaleX, 0.5);
    EXPECT_EQ(dm.m_dScaleY, 0.5);
}

TEST(FaceGeometryTest, PositionsAndSizes) {
    FaceModel model;
    struct Row {
        double sx, sy;
        int top;
        int drawW, drawH, dotX, dotY, rowX, rowY, windowW, windowH;
    };
    // A dot is two face pixels, so scale 1 gives 384 x 126. Positions scale the model's points and
    // add top to y: at 0.5, 203 x 0.5 = 101.5 gives 101 + 28 = 129. The window is 192 x 71 scaled
    // and truncated: 71 x 0.8 = 56.8 gives 56.
    const Row rows[] = {
        {1.0, 1.0, 0, 384, 126, 86, 203, 86, 184, 192, 71},
        {0.5, 0.5, 28, 192, 63, 43, 129, 43, 120, 96, 35},
        {0.75, 0.8, 28, 288, 100, 64, 190, 64, 175, 144, 56},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sx);
        LcdPicture dm(false);
        dm.m_dScaleX = r.sx;
        dm.m_dScaleY = r.sy;
        dm.SetTop(r.top);
        int w = 0, h = 0;
        dm.GetLcdDrawSize(&w, &h);
        EXPECT_EQ(w, r.drawW);
        EXPECT_EQ(h, r.drawH);
        EXPECT_EQ(dm.GetLcdPosition(true, false), r.dotX);
        EXPECT_EQ(dm.GetLcdPosition(false, false), r.dotY);
        EXPECT_EQ(dm.GetSymbolRowPosition(true), r.rowX);
        EXPECT_EQ(dm.GetSymbolRowPosition(false), r.rowY);
        dm.GetLcdWindowSize(&w, &h);
        EXPECT_EQ(w, r.windowW);
        EXPECT_EQ(h, r.windowH);
    }
    LcdPicture dm(false);
    Jm508Data data(&dm);
    // Any layout other than 0 and 2 asks the model: (86, 203), with extra 5 added to y.
    EXPECT_EQ(data.GetLcdOrigin(0, true, 5, 1), 86);
    EXPECT_EQ(data.GetLcdOrigin(0, false, 5, 1), 208);
}

// On the face a dot is two face pixels: scale 0.5 is a magnification of 1
// (bicubic), 0.75 of 1.5 (bicubic), 1 and 1.5 of 2 and 3 (area stretch).
TEST(FaceDrawTest, GreyLevelsAtDotCentres) {
    FaceModel model;
    const Buffer pixels = GreyBlocks();
    for (double scale : {0.5, 0.75, 0.95, 1.0, 1.5}) {
        SCOPED_TRACE(scale);
        LcdPicture dm(false);
        // FitToClient from the truncated size could give 526 / 554 rather than 0.95, so the scales
        // are set exactly afterwards.
        dm.FitToClient(static_cast<int>(554 * scale), static_cast<int>(1120 * scale), false);
        dm.m_dScaleX = dm.m_dScaleY = scale;
        dm.SetTop(28);
        const QImage image = DrawInto(dm, pixels, false, QSize(900, 1000));
        // A dot is two face pixels, so the magnification is twice the scale: 0.5 gives 1 and 1.5
        // gives 3.
        const double m = 2 * scale;
        const int x0 = dm.GetLcdPosition(true, false), y0 = dm.GetLcdPosition(false, false);
        for (int v : {1, 2, 3, 0}) {
            const QPointF c = BlockCentre(v);
            const QPoint at(x0 + static_cast<int>(c.x() * m), y0 + static_cast<int>(c.y() * m));
            EXPECT_EQ(image.pixel(at), v == 0 ? LcdBackground() : Grey(DotGrey(v))) << "value " << v;
        }
        // The symbol row sits above the dots at (86 s, 184 s + top), 16 s high.
        const int rowY = dm.GetSymbolRowPosition(false);
        // GreyBlocks turns no symbol on, so one row into the symbol row is background, while two
        // rows above it the marker fill is untouched.
        EXPECT_EQ(image.pixel(dm.GetSymbolRowPosition(true) + 2, rowY + 1), LcdBackground());
        EXPECT_EQ(image.pixel(dm.GetSymbolRowPosition(true) + 2, rowY - 2), qRgb(40, 80, 200));
    }
}

// On the face the LCD is drawn only over its own place, from the symbol row
// to the end of the dot area; the face around it stays as it was, and the
// corner dots of the screen are drawn dark. The pictures go to
// $TESS_LCD_PNG_DIR for looking at them.
TEST(FaceDrawTest, LcdStaysInItsPlaceOnTheFace) {
    FaceModel model;
    const Buffer pixels = DemoScreen();
    const QRgb faceColour = qRgb(60, 62, 70);
    for (double scale : {0.5, 0.75, 1.0}) {
        SCOPED_TRACE(scale);
        LcdPicture dm(false);
        dm.m_dScaleX = dm.m_dScaleY = scale;
        // 340 face rows, scaled, reach past the end of the dot area at 203 + 126 for every scale
        // tried.
        const QImage face = DrawInto(dm, pixels, false,
                                     QSize(static_cast<int>(554 * scale), static_cast<int>(340 * scale)), faceColour);
        int w = 0, h = 0;
        dm.GetLcdDrawSize(&w, &h);
        const int x0 = dm.GetLcdPosition(true, false), y0 = dm.GetLcdPosition(false, false);
        // From the symbol row's corner to the dot area's last pixel; the ASSERT below requires the
        // whole place to lie inside the image.
        const QRect place(QPoint(dm.GetSymbolRowPosition(true), dm.GetSymbolRowPosition(false)),
                          QPoint(x0 + w - 1, y0 + h - 1));
        ASSERT_TRUE(face.rect().contains(place));
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x) {
                if (!place.contains(x, y)) {
                    ASSERT_EQ(face.pixel(x, y), faceColour) << x << "," << y;
                }
            }
        const double m = 2 * scale;
        for (int dotX : {0, kLcdWidth - 1})
            for (int dotY : {0, kLcdHeight - 1})
                EXPECT_LT(qGray(face.pixel(x0 + static_cast<int>((dotX + 0.5) * m), y0 + static_cast<int>((dotY + 0.5) * m))),
                          0x20)
                    << dotX << "," << dotY;
        Keep(face, QString("face_x%1").arg(scale).toUtf8().constData());
    }
}

// ---------------------------------------------------------------------------
// A model library that draws the symbols itself

namespace {

// The arguments of each LoadSymbolBitmap call, in call order.
struct SymbolCall {
    int zoomIndex, forCapture, shown;
};
std::vector<SymbolCall> g_symbolCalls;

HBITMAP MakeBitmap(int w, int h, uint32_t colour) {
    // Header and pixels in one malloc block, since DrawModelSymbols releases it with std::free;
    // each pixel is stored blue, green, red, alpha.
    auto* bmp = static_cast<TessaronBitmap*>(std::malloc(sizeof(TessaronBitmap) + static_cast<size_t>(4 * w * h)));
    bmp->width = w;
    bmp->height = h;
    bmp->stride = 4 * w;
    for (int i = 0; i < w * h; ++i) {
        bmp->pixels[4 * i] = colour & 0xFF;
        bmp->pixels[4 * i + 1] = (colour >> 8) & 0xFF;
        bmp->pixels[4 * i + 2] = (colour >> 16) & 0xFF;
        bmp->pixels[4 * i + 3] = 0xFF;
    }
    return bmp;
}

int32_t FakeSymbolCount() { return 3; }
HBITMAP FakeLoadSymbolBitmap(int32_t zoomIndex, int32_t forCapture, int32_t shown) {
    g_symbolCalls.push_back({zoomIndex, forCapture, shown});
    // Each call gets a fresh 40 x 16 block: black when shown, grey 0xC0 when hidden.
    return MakeBitmap(40, 16, shown ? 0x000000 : 0xC0C0C0);
}
const TessaronRect* FakeSymbolRect(int32_t symbol, int32_t) {
    // The third rectangle has zero width and is skipped; symbol indexes outside 0-2 get null.
    static const TessaronRect rects[] = {{0, 0, 10, 8}, {10, 0, 20, 8}, {5, 5, 5, 9}};
    return symbol >= 0 && symbol < 3 ? &rects[symbol] : nullptr;
}
int32_t FakeSymbolHeight(int32_t, int32_t) { return 12; }

// Pixel values for the prefix thresholds, in one row of a 5 x 2 bitmap.
HBITMAP FakePrefixBitmap(int32_t, int32_t, int32_t) {
    HBITMAP bmp = MakeBitmap(5, 2, 0xFFFFFF);
    // Close pairs of colours in row 0, so the dot values 3, 2, 1, 1, 0 checked below show where
    // the cuts between levels fall.
    const uint32_t colours[] = {0x000000, 0x646362, 0x646363, 0x9C9C9A, 0x9C9C9B};
    for (int x = 0; x < 5; ++x) {
        bmp->pixels[4 * x] = colours[x] & 0xFF;
        bmp->pixels[4 * x + 1] = (colours[x] >> 8) & 0xFF;
        bmp->pixels[4 * x + 2] = (colours[x] >> 16) & 0xFF;
    }
    return bmp;
}
const TessaronRect* FakePrefixRect(int32_t symbol, int32_t) {
    // Symbol 0 covers row 0 of the bitmap and symbol 1 row 1, which is white.
    static const TessaronRect rects[] = {{0, 0, 5, 1}, {0, 1, 5, 2}};
    return symbol >= 0 && symbol < 2 ? &rects[symbol] : nullptr;
}
int32_t FakeTwoSymbols() { return 2; }

class SymbolModel {
public:
    SymbolModel() : m_saved(g_modelEntryPoints) {
        // The recorded calls are cleared so each test counts only its own.
        g_symbolCalls.clear();
        g_modelEntryPoints.pGetSymbolCount = FakeSymbolCount;
        g_modelEntryPoints.pLoadSymbolBitmap = FakeLoadSymbolBitmap;
        g_modelEntryPoints.pGetSymbolRect = FakeSymbolRect;
    }
    ~SymbolModel() { g_modelEntryPoints = m_saved; }

private:
    ModelEntryPoints m_saved;
};

}  // namespace

// The model's shown and hidden bitmaps of the capture zoom, one region per
// symbol with its state in row 0 at 8 i + 7; an empty rectangle is skipped.
TEST(ModelSymbolsTest, CaptureUsesTheModelsBitmaps) {
    SymbolModel model;
    Buffer pixels{};
    // Model symbols read their states at 8 i + 7: byte 7 for symbol 0 and byte 15 for symbol 1.
    pixels[7] = 1;   // symbol 0 shown
    pixels[15] = 0;  // symbol 1 hidden
    pixels[kSymbolColumns[5]] = 1;  // the program's own symbol columns do not count
    LcdPicture dm(true);
    const QImage capture = dm.ComposeCapture(pixels.data(), 2, false, false);
    // One shown and one hidden load, with zoom 2 arriving as index 2.
    ASSERT_EQ(g_symbolCalls.size(), 2u);
    EXPECT_EQ(g_symbolCalls[0].zoomIndex, 2);
    EXPECT_EQ(g_symbolCalls[0].forCapture, 1);
    EXPECT_EQ(g_symbolCalls[0].shown, 1);
    EXPECT_EQ(g_symbolCalls[1].shown, 0);
    // Symbol 0's rectangle (0, 0)-(10, 8) lands at x 1-10, y 1-8 in black and symbol 1's at x
    // 11-20 in 0xC0; the empty rectangle, the rest of the strip rows and the gap down to row 16
    // stay white.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < capture.width(); ++x) {
            QRgb expected = White();
            if (y >= 1 && y <= 8 && x >= 1 && x <= 10)
                expected = Grey(0);
            else if (y >= 1 && y <= 8 && x >= 11 && x <= 20)
                expected = Grey(0xC0);
            ASSERT_EQ(capture.pixel(x, y), expected) << x << "," << y;
        }
}

TEST(ModelSymbolsTest, ScreenUsesTheModelsBitmaps) {
    SymbolModel model;
    Buffer pixels{};
    pixels[7] = 1;
    LcdPicture dm(true);
    dm.m_dScaleX = dm.m_dScaleY = 3.0;  // the 24-pixel strip 1:1
    const QImage image = DrawInto(dm, pixels, false, QSize(600, 240));
    ASSERT_EQ(g_symbolCalls.size(), 2u);
    // On screen the model is asked for index 3 and the screen variant, 0.
    EXPECT_EQ(g_symbolCalls[0].zoomIndex, 3);
    EXPECT_EQ(g_symbolCalls[0].forCapture, 0);
    EXPECT_EQ(dm.GetSymbolHeight(), 16) << "the height of the model's bitmap";
    // At scale 3 the symbol row starts at (3, 0), and 3 / 3 = 1 draws the regions 1:1.
    EXPECT_EQ(image.pixel(3 + 5, 4), Grey(0));
    EXPECT_EQ(image.pixel(3 + 15, 4), Grey(0xC0));
    EXPECT_EQ(image.pixel(3 + 25, 4), qRgb(40, 80, 200)) << "nothing drawn beyond the model's regions";
}

// Without both bitmaps the program's own symbols are used.
TEST(ModelSymbolsTest, MissingBitmapFallsBackToOwnSymbols) {
    SymbolModel model;
    // Shown comes back and hidden is null, so DrawModelSymbols frees the shown block and reports
    // false.
    g_modelEntryPoints.pLoadSymbolBitmap = [](int32_t, int32_t, int32_t shown) -> HBITMAP {
        return shown ? MakeBitmap(4, 4, 0) : nullptr;
    };
    const Buffer pixels = WithSymbols({0});
    LcdPicture dm(true), plain(true);
    const QImage withModel = dm.ComposeCapture(pixels.data(), 1, false, false);
    // With no loader the reference picture takes the program's own path.
    g_modelEntryPoints.pLoadSymbolBitmap = nullptr;
    EXPECT_EQ(withModel, plain.ComposeCapture(pixels.data(), 1, false, false));
}

TEST(ModelSymbolsTest, ModelSymbolHeightSetsTheSizes) {
    SymbolModel model;
    g_modelEntryPoints.pGetSymbolHeight = FakeSymbolHeight;
    LcdPicture dm(true);
    int w = 0, h = 0;
    dm.GetBaseSize(&w, &h);
    // The base height uses the model's height: 12 / 3 + 65 = 69.
    EXPECT_EQ(h, 12 / 3 + 65);
    EXPECT_EQ(dm.UpdateSymbolHeight(), 12);
    const Buffer pixels{};
    // At zoom 1 the model's 12 rows take the place of the 8-row strip: 63 + 12 + 2 + 2 = 79.
    EXPECT_EQ(dm.ComposeCapture(pixels.data(), 1, false, false).size(), QSize(194, 63 + 12 + 2 + 2));
    dm.m_nCaptureZoom = 3;
    // At zoom 3: 2 x 3 + 1 + 12 = 19.
    EXPECT_EQ(dm.GetLcdPosition(false, true), 2 * 3 + 1 + 12);
}

TEST(ModelSymbolsTest, ModelPrefixThresholds) {
    SymbolModel model;
    g_modelEntryPoints.pLoadSymbolBitmap = FakePrefixBitmap;
    g_modelEntryPoints.pGetSymbolRect = FakePrefixRect;
    g_modelEntryPoints.pGetSymbolCount = FakeTwoSymbols;
    LcdPicture dm(true);
    std::vector<uint8_t> plane(2048, 0), buffer(4320, 0);
    // For the prefix a model symbol's state is byte i of the plane, not the 8 i + 7 used for
    // drawing.
    plane[0] = 1;  // symbol 0 on, symbol 1 off
    // The values 3, 2, 1, 1 packed from the highest bits are 11 10 01 01, that is 0xE5; dot 4 is 0
    // and opens byte 1.
    ASSERT_TRUE(dm.BuildModelSymbolPrefix(plane.data(), buffer.data(), buffer.size()));
    // Dots 0-4 of row 0: 3, 2, 1, 1, 0 (four dots per byte, highest bits first).
    EXPECT_EQ(buffer[0], 0xE5);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4320 - 1);
    // Symbol 1 on: its region is row 1 of the white bitmap, which adds nothing.
    plane[1] = 1;
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_TRUE(dm.BuildModelSymbolPrefix(plane.data(), buffer.data(), buffer.size()));
    // Row 1 is white: nothing added.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 4320 - 1);
}

// ---------------------------------------------------------------------------
// Hookups of the main window

namespace {

class FakeHost : public LcdWindowHost {
public:
    // The back buffer starts in the marker colour (1, 2, 3); the pixel buffer holds GreyBlocks
    // until CaptureVram replaces it with DemoScreen.
    explicit FakeHost(QSize client) : back(client, QImage::Format_RGB32), settings(false) { back.fill(qRgb(1, 2, 3)); }
    QImage* BackBuffer() override { return hasBack ? &back : nullptr; }
    void ShowBackBuffer(const QRect& area) override { shown.push_back(area); }
    QSize ClientSize() override { return back.size(); }
    bool IsSizing() override { return sizing; }
    const uint8_t* PixelBuffer() override { return pixels.data(); }
    bool DisplayOff() override { return displayOff; }
    // Copies DemoScreen over the pixels and counts the reads, so a capture is seen to use freshly
    // read planes.
    const uint8_t* CaptureVram() override {
        ++vramReads;
        pixels = fresh;
        return pixels.data();
    }
    ProfileSettings& Settings() override { return settings; }
    void DrawCushionAndFace(QPainter& dc) override {
        calls.push_back("face");
        dc.fillRect(QRect(QPoint(0, 0), back.size()), QColor(60, 62, 70));
    }
    void RedrawPopupLcd(const uint8_t* p, bool off) override {
        calls.push_back("popup");
        // The pop-up must get the same buffer and display-off flag as the main picture.
        EXPECT_EQ(p, pixels.data());
        EXPECT_EQ(off, displayOff);
    }
    void UpdateTitle() override { calls.push_back("title"); }
    void RelayoutToolBar() override { calls.push_back("toolbar"); }
    bool ReplaceQrWindow() override {
        calls.push_back("qr");
        return qrOpen;
    }

    QImage back;
    bool hasBack = true;
    bool sizing = false;
    bool displayOff = false;
    bool qrOpen = false;
    int vramReads = 0;
    Buffer pixels = GreyBlocks();
    Buffer fresh = DemoScreen();
    ProfileSettings settings;
    std::vector<QRect> shown;
    std::vector<std::string> calls;
};

// A settings file of its own, and recording seams.
class HostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The settings the handlers save go into a temporary file instead of the profile's own.
        platform::SettingsStore::SetFilePathOverride(dir.filePath("settings.ini"));
    }
    void TearDown() override { platform::SettingsStore::SetFilePathOverride(QString()); }

    QTemporaryDir dir;
    // Members are built in declaration order, so doubles exists before scoped installs it, and
    // they are destroyed the other way round.
    platform::RecordingServices doubles;
    platform::ScopedServices scoped{doubles.services()};
    // Every host test has the model's face geometry in place.
    FaceModel model;
};

}  // namespace

TEST_F(HostTest, LcdChangedDrawsTheLcdIntoTheWindowPicture) {
    FakeHost host(QSize(554, 1148));
    LcdPicture dm(false);
    dm.SetTop(28);
    // 554 x 1120 below a tool bar of 28 rows is scale 1.
    dm.FitToClient(554, 1120, false);
    EXPECT_EQ(dm.OnLcdChanged(host), 0);
    // Only the pop-up and the title; the face itself is not redrawn.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"popup", "title"}));
    ASSERT_EQ(host.shown.size(), 1u);
    // Only the picture below the tool bar is shown.
    EXPECT_EQ(host.shown[0], QRect(0, 28, 554, 1120));
    const QPointF c = BlockCentre(3);
    // The centre of the value-3 block: dot origin (86, 203 + 28), two face pixels per dot.
    EXPECT_EQ(host.back.pixel(86 + static_cast<int>(2 * c.x()), 231 + static_cast<int>(2 * c.y())), Grey(0));

    // While the window is being sized the LCD is left alone.
    FakeHost sizing(QSize(554, 1148));
    sizing.sizing = true;
    dm.OnLcdChanged(sizing);
    EXPECT_TRUE(sizing.calls.empty());
    // The marker colour stays in the LCD's place.
    EXPECT_EQ(sizing.back.pixel(100, 250), qRgb(1, 2, 3));

    FakeHost none(QSize(554, 1148));
    none.hasBack = false;
    EXPECT_EQ(dm.OnLcdChanged(none), 0);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_TRUE(none.shown.empty());
}

TEST_F(HostTest, PaintFitsAndRedrawsInOrder) {
    RefreshMonitorList();
    // 277 x 560 below the 28-row tool bar is exactly half the face: scale 0.5, at the minimum.
    FakeHost host(QSize(277 + 0, 560 + 28));
    LcdPicture dm(false);
    dm.SetTop(28);
    dm.OnPaint(host);
    // The tool bar is laid out after fitting and before the face; the list refreshed above has not
    // changed, so there is no QR step and no pause.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"toolbar", "face", "popup", "title"}));
    EXPECT_DOUBLE_EQ(dm.m_dScaleX, 0.5);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], QRect(0, 28, 277, 560));
    // The LCD lies over the face.
    const QPointF c = BlockCentre(2);
    // At 0.5 a dot is one pixel and the dot origin is (43, 129).
    EXPECT_EQ(host.back.pixel(43 + static_cast<int>(c.x()), 129 + static_cast<int>(c.y())), Grey(0x55));
    EXPECT_EQ(doubles.clock.SleptMs(), 0);

    // During a sizing drag nothing happens; RedrawAll paints the face only.
    FakeHost sizing(QSize(400, 800));
    sizing.sizing = true;
    dm.OnPaint(sizing);
    EXPECT_TRUE(sizing.calls.empty());
    dm.RedrawAll(sizing);
    EXPECT_EQ(sizing.calls, (std::vector<std::string>{"face"}));
    // RedrawAll during sizing leaves the face colour where the LCD would be.
    EXPECT_EQ(sizing.back.pixel(43 + static_cast<int>(c.x()), 129 + static_cast<int>(c.y())), qRgb(60, 62, 70));
    FreeMonitorList();
}

TEST_F(HostTest, PaintAfterAMonitorChange) {
    RefreshMonitorList();
    // The screens change after the refresh, so the next paint sees a new list.
    doubles.screens.SetScreens({{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 984), 32, "other"}});
    FakeHost host(QSize(554, 1148));
    host.settings.m_rcQR = RECT{10, 20, 300, 400};
    // A saved QR rectangle, to see it emptied both in memory and in the settings file.
    host.settings.SaveRect(ProfileSettings::QR_RECT);
    LcdPicture dm(false);
    dm.SetTop(28);
    dm.OnPaint(host);
    // The QR step comes first; with no QR window the rectangle is emptied and saved, then comes
    // the 1,000 ms pause.
    EXPECT_EQ(host.calls.front(), "qr");
    EXPECT_EQ(host.settings.m_rcQR, RECT{});
    RECT stored{};
    EXPECT_EQ(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &stored), RECT{});
    EXPECT_EQ(doubles.clock.SleptMs(), 1000);

    // With the QR window open it re-places itself and the saved rectangle stays.
    doubles.screens.SetScreens({{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 32, "again"}});
    // The screens have changed again; this time the open QR window re-places itself, the rectangle
    // is kept, and the clock adds another 1,000 ms.
    FakeHost withQr(QSize(554, 1148));
    withQr.qrOpen = true;
    withQr.settings.m_rcQR = RECT{10, 20, 300, 400};
    dm.OnPaint(withQr);
    EXPECT_EQ(withQr.calls.front(), "qr");
    EXPECT_EQ(withQr.settings.m_rcQR, (RECT{10, 20, 300, 400}));
    EXPECT_EQ(doubles.clock.SleptMs(), 2000);
    FreeMonitorList();
}

// The capture reads the display planes again and uses CAPTZOOM and FRAME.
TEST_F(HostTest, CaptureCommand) {
    FakeHost host(QSize(554, 1148));
    LcdPicture dm(false);
    // CAPTZOOM 2 and FRAME on: the clipboard gets the framed zoom-2 capture of the freshly read
    // DemoScreen.
    host.settings.m_nCaptZoom = 2;
    host.settings.m_nFrame = 1;
    dm.OnCaptureScreen(host);
    EXPECT_EQ(host.vramReads, 1);
    ASSERT_EQ(doubles.clipboard.SetCount(), 1);
    LcdPicture reference(true);
    const Buffer fresh = DemoScreen();
    EXPECT_EQ(doubles.clipboard.Content().image.convertToFormat(QImage::Format_RGB32),
              reference.ComposeCapture(fresh.data(), 2, true, false));

    // CAPTZOOM 0 falls back to zoom 1, 194 x 75; with the display off, (101, 31), inside the dot
    // area at zoom 1, is white.
    host.settings.m_nCaptZoom = 0;
    host.settings.m_nFrame = 0;
    host.displayOff = true;
    dm.OnCaptureScreen(host);
    const QImage second = doubles.clipboard.Content().image;
    EXPECT_EQ(second.size(), QSize(194, 75));
    EXPECT_EQ(second.pixel(0, 0), White());
    EXPECT_EQ(second.pixel(1 + 100, 11 + 20), White()) << "display off";

    FakeHost none(QSize(10, 10));
    none.hasBack = false;
    // No window picture: no plane read and no third clipboard write.
    dm.OnCaptureScreen(none);
    EXPECT_EQ(none.vramReads, 0);
    EXPECT_EQ(doubles.clipboard.SetCount(), 2);
}

TEST_F(HostTest, HandlersInTheDispatchTable) {
    FakeHost host(QSize(554, 1148));
    LcdPicture dm(false);
    platform::DispatchTable table;
    dm.RegisterLcdHandlers(table, host);

    // WM_APP_LCD_CHANGED reaches OnLcdChanged and returns its 0.
    EXPECT_EQ(table.Dispatch(WM_APP_LCD_CHANGED, 0, 0), 0);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"popup", "title"}));

    // The menu command and the tool bar button both capture, each with its own plane read.
    table.Dispatch(WM_COMMAND, ID_TOOLS_CAPTURE_SCREEN);
    table.Dispatch(WM_COMMAND, ID_TB_CAPTURE);
    EXPECT_EQ(host.vramReads, 2);
    EXPECT_EQ(doubles.clipboard.SetCount(), 2);

    // The update handler reports the item, unchecked while FRAME is 0.
    platform::CommandUi ui{ID_TOOLS_OUTER_FRAME};
    ASSERT_TRUE(table.UpdateCommand(ui));
    EXPECT_FALSE(ui.checked);
    table.Dispatch(WM_COMMAND, ID_TOOLS_OUTER_FRAME);
    EXPECT_EQ(host.settings.m_nFrame, 1);
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::FRAME), 1) << "saved at once";
    table.UpdateCommand(ui);
    EXPECT_TRUE(ui.checked);
    // A second toggle turns FRAME back off and saves again.
    table.Dispatch(WM_COMMAND, ID_TOOLS_OUTER_FRAME);
    EXPECT_EQ(host.settings.m_nFrame, 0);
    EXPECT_EQ(ProfileSettings::ReadInt(ProfileSettings::FRAME), 0);
}
