/*
 * Gives the owning DisplayManager the model's LCD geometry and draws the 18 status symbols for it.
 * Each query asks the model library first (symbol height, symbol bitmaps, display position) and
 * falls back on the LcdResources strips and edge tables. DrawSymbols picks a strip index (2-4 for
 * capture zoom 1-3, 4 on screen) and sends every cell through DrawRegion, which writes 1:1 into
 * the owner's capture painter or stretches into its window painter. Through friend access it reads
 * those painters and the scales and writes the owner's symbol height, so it draws only while the
 * owner has set a painter.
 */
#include "display/Jm508Data.h"

#include "display/DisplayManager.h"
#include "binding/ModelLibrary.h"
#include "display/LcdResources.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>

using namespace LcdResources;

namespace {

// Strip index 3 is the 384-pixel strip and 4 the 576-pixel one; 2 and any other value give the
// 192-pixel table, so capture zoom 1 (index 2) lands in the default.
const std::array<int, kSymbolCount>& EdgeTable(int index) {
    switch (index) {
    case 3: return kEdgesB;
    case 4: return kEdgesC;
    default: return kEdgesA;
    }
}

// A model-library bitmap as an image of its own (the block is released by
// the caller).
QImage FromModelBitmap(const TessaronBitmap* bmp) {
    if (!bmp || bmp->width <= 0 || bmp->height <= 0 || bmp->stride < 4 * bmp->width)
        return QImage();
    // copy() gives the image its own pixels, so the caller may free the model's block right after,
    // as DrawModelSymbols does.
    return QImage(bmp->pixels, bmp->width, bmp->height, bmp->stride, QImage::Format_RGB32).copy();
}

}  // namespace

int Jm508Data::GetSymbolRowHeight(int zoom, bool forCapture) {
    // The model gets the zoom as passed; only the fallback below brings an out-of-range zoom to 2,
    // so zoom 7 for capture gives 16.
    const int model = Model::GetSymbolHeight(zoom, forCapture ? 1 : 0);
    if (model > 0)
        return model;
    if (zoom < 1 || zoom > 3)
        zoom = 2;
    // On screen the fallback height is the 24-pixel strip's, whatever the zoom.
    if (!forCapture)
        return Bitmap(kSymbolsShownScreen).height();
    static constexpr int kStrip[] = {kSymbolsShownZoom1, kSymbolsShownZoom2, kSymbolsShownZoom3};
    return Bitmap(kStrip[zoom - 1]).height();
}

int Jm508Data::GetZoomTableValue(int index, int entry) {
    if (entry < 0 || entry >= kSymbolCount)
        return 0;
    return EdgeTable(index)[entry];
}

void Jm508Data::DrawSymbols(const uint8_t* row0, bool forCapture, int zoom) {
    if (!row0)
        return;
    if (zoom < 1 || zoom > 3)
        zoom = 2;
    // Capture zoom 1-3 maps to strip index 2-4; the screen uses index 4, the 576 x 24 strip that
    // StretchSymbolStrip scales down.
    const int t = forCapture ? zoom + 1 : 4;
    if (DrawModelSymbols(row0, forCapture, t))
        return;

    const auto& edges = EdgeTable(t);
    for (int n = 0; n < kSymbolCount; ++n) {
        // Each cell runs from the previous right edge to this one: at capture zoom 1, symbol 1
        // spans columns 19-36, width 18.
        const int left = n == 0 ? 0 : edges[n - 1];
        const int width = edges[n] - left;
        const bool shown = row0[kSymbolColumns[n]] != 0;
        int id;
        if (!forCapture)
            id = shown ? kSymbolsShownScreen : kSymbolsHiddenScreen;
        else if (zoom == 1)
            id = shown ? kSymbolsShownZoom1 : kSymbolsHiddenZoom1;
        else if (zoom == 2)
            id = shown ? kSymbolsShownZoom2 : kSymbolsHiddenZoom2;
        else
            id = shown ? kSymbolsShownZoom3 : kSymbolsHiddenZoom3;
        // A hidden symbol is still drawn, from the plain strip, so its cell is painted over with
        // background; h 0 means the strip's full height.
        DrawRegion(Bitmap(id), left, 0, width, 0, forCapture);
    }
}

bool Jm508Data::DrawModelSymbols(const uint8_t* row0, bool forCapture, int stripIndex) {
    if (!g_modelEntryPoints.pLoadSymbolBitmap)
        return false;
    // The model gets the index 0-based, so capture zoom 2 asks for 2 and the screen for 3; the
    // last argument picks shown (1) or hidden (0).
    HBITMAP shownBmp = Model::LoadSymbolBitmap(stripIndex - 1, forCapture ? 1 : 0, 1);
    HBITMAP hiddenBmp = Model::LoadSymbolBitmap(stripIndex - 1, forCapture ? 1 : 0, 0);
    // Both bitmaps are needed; the one that did come back is freed, and std::free on null does
    // nothing.
    if (!shownBmp || !hiddenBmp) {
        std::free(shownBmp);
        std::free(hiddenBmp);
        return false;
    }
    const QImage shown = FromModelBitmap(shownBmp);
    const QImage hidden = FromModelBitmap(hiddenBmp);
    const int count = Model::GetSymbolCount();
    for (int i = 1; i <= count; ++i) {
        const TessaronRect* r = Model::GetSymbolRect(i - 1, stripIndex - 1);
        if (!r || r->right <= r->left || r->bottom <= r->top)
            continue;
        // Row 0 holds 256 bytes; a symbol whose state byte lies beyond it is
        // drawn hidden.
        const int at = 8 * (i - 1) + 7;
        // Example: symbol i = 1 reads byte 7, i = 2 byte 15; from i = 33 on, at is 263 or more and
        // the symbol stays hidden.
        const bool on = at < kBufferWidth && row0[at] != 0;
        // The rectangle names both the source area in the strip and where it goes, relative to the
        // symbol row.
        DrawRegion(on ? shown : hidden, r->left, r->top, r->right - r->left, r->bottom - r->top, forCapture);
    }
    std::free(shownBmp);
    std::free(hiddenBmp);
    return true;
}

void Jm508Data::DrawRegion(const QImage& strip, int x, int y, int w, int h, bool forCapture) {
    if (strip.isNull())
        return;
    if (h <= 0)
        h = strip.height();
    const QRect region(x, y, w, h);
    if (forCapture)
        BlitSymbolStrip(strip, region);
    else
        StretchSymbolStrip(strip, region);
}

void Jm508Data::BlitSymbolStrip(const QImage& strip, const QRect& region) {
    QPainter* target = m_pOwner->m_pCaptureDC;
    if (!target)
        return;
    target->save();
    target->setCompositionMode(QPainter::CompositionMode_Source);
    // The one-pixel offset leaves the capture's outer border row and column alone; Source mode
    // replaces the pixels instead of blending, and save/restore keeps the caller's painter state.
    target->drawImage(QPoint(region.x() + 1, region.y() + 1), strip, region);
    target->restore();
}

void Jm508Data::StretchSymbolStrip(const QImage& strip, const QRect& region) {
    DisplayManager& dm = *m_pOwner;
    // The height is recorded before the target check, from the strip drawn last, a model bitmap
    // included (16 in the model test).
    dm.m_nSymbolHeight = strip.height();
    // Outside DrawLcd there is no target: a window can only be painted from
    // its own picture, which the caller passes in as m_pDC.
    QPainter* target = dm.m_pDC;
    if (!target)
        return;
    // The 24-pixel strip is three times the LCD-only size and one and a half
    // times the face size.
    const double kx = dm.m_bLcdOnly ? dm.m_dScaleX / 3.0 : 2.0 / 3.0 * dm.m_dScaleX;
    const double ky = dm.m_bLcdOnly ? dm.m_dScaleY / 3.0 : 2.0 / 3.0 * dm.m_dScaleY;
    const int bx = dm.GetSymbolRowPosition(true);
    const int by = dm.GetSymbolRowPosition(false);
    // Sizes and offsets are truncated separately: at kx 2/3 the 60-pixel cell of symbol 0 becomes
    // 40 pixels.
    const int w = static_cast<int>(region.width() * kx);
    const int h = static_cast<int>(region.height() * ky);
    const QImage scaled = StretchHalftone(strip, region, w, h);
    if (scaled.isNull())
        return;
    target->save();
    target->setCompositionMode(QPainter::CompositionMode_Source);
    target->drawImage(QPoint(bx + static_cast<int>(region.x() * kx), by + static_cast<int>(region.y() * ky)), scaled);
    target->restore();
}

int Jm508Data::CopyVram(const uint8_t* source, uint8_t* target, int size, bool keepHeaderOnly) {
    // Size 0 copies nothing and returns 1; a header-only copy of fewer than 32 bytes is refused
    // before anything is written.
    if (!source || !target || size < 0 || (keepHeaderOnly && size < 32))
        return 0;
    std::memcpy(target, source, static_cast<size_t>(size));
    if (keepHeaderOnly)
        std::memset(target + 32, 0, static_cast<size_t>(size - 32));
    return 1;
}

int Jm508Data::GetLcdOrigin(int a, bool isX, int extra, int layout) {
    // Capture: x 1 for the border; y below the border, the symbol row (extra) and a gap of 2 a
    // rows, so zoom 2 with extra 16 gives 21.
    if (layout == 2)
        return isX ? 1 : 2 * a + 1 + extra;
    // LCD only: x is a itself and y is extra + 3, so a 5 with extra 8 gives 5 and 11.
    if (layout == 0)
        return isX ? a : extra + 3;
    int x = 0, y = 0;
    // Face: the model's display position with extra added to y only, so (86, 203) and extra 5 give
    // 86 and 208.
    Model::GetDisplayPosition(&x, &y);
    return isX ? x : y + extra;
}

int Jm508Data::GetLcdSize(int zoom, int extra, int* width, int* height) {
    // The value returned counts the rows beyond the dots: two border rows, the symbol row and the
    // 2 zoom gap; zoom 3 with extra 24 gives 578 x 221 and 32.
    if (width)
        *width = 192 * zoom + 2;
    if (height)
        *height = 63 * zoom + extra + 2 * zoom + 2;
    return extra + 2 * zoom + 2;
}
