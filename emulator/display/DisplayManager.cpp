/*
 * Fits the emulator's face or bare-LCD picture to a client size and draws the LCD dots from a host
 * pixel buffer into a painter. It also composes zoomed screen captures for the clipboard, turns
 * the shown symbols into a 2-bit-per-dot buffer, keeps a list of monitors and hooks the LCD
 * messages and commands of the main window. FitToClient sets the scales and picture size that
 * every position and size getter reads, so it runs before drawing. Each drawing or capture first
 * loads the shared working copy with LoadWorkingCopy, then builds the dot image from it with
 * FillLcdBitmaps. While symbols are drawn, m_pDC or m_pCaptureDC holds the painter, and it is
 * cleared right afterwards.
 */
#include "display/DisplayManager.h"

#include "binding/ModelLibrary.h"
#include "display/LcdResources.h"
#include "settings/ProfileSettings.h"
#include "platform/AppMessages.h"
#include "platform/Dispatch.h"
#include "platform/RectConvert.h"

#include <QPaintDevice>
#include <QPainter>

// OpenCV's headers mix enumeration types in arithmetic, which C++20 warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using platform::ToRect;

using namespace LcdResources;

namespace {

// The buffer the dot drawing reads: each drawing and capture first copies the
// host pixel buffer here (and blanks rows 1-63 while the display is off).
uint8_t g_lcdWorkingCopy[kBufferSize];

// Only the first kBufferWidth bytes survive a blank. FillLcdBitmaps starts reading at the second
// row, so every row it reads comes out zero and draws no dots.
void LoadWorkingCopy(const uint8_t* pixels, bool displayOff) {
    std::memcpy(g_lcdWorkingCopy, pixels, kBufferSize);
    if (displayOff)
        std::memset(g_lcdWorkingCopy + kBufferWidth, 0, kBufferSize - kBufferWidth);
}

// The model geometry of a picture: the external one when set, else own.
struct Geometry {
    // own is declared before use, so it is built first and use can bind to it; swapping the two
    // fields would bind use to an object not yet built.
    explicit Geometry(DisplayManager* dm, ModelDataManage* external) : own(dm), use(external ? *external : own) {}
    Jm508Data own;
    ModelDataManage& use;
};

// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
int Trunc(double v) { return static_cast<int>(v); }

}  // namespace

// With a zero client, both scales end at the minimum (or the size stays 0 when no base size
// exists), so the getters have values before the first real fit.
DisplayManager::DisplayManager(bool lcdOnly) : m_bLcdOnly(lcdOnly) { FitToClient(0, 0, false); }

// In LCD-only mode the base is 194 wide and a third of the symbol height plus 65 high; a symbol
// height of 30 gives 194 x 75. Either out pointer may be null.
void DisplayManager::GetBaseSize(int* w, int* h) const {
    int bw = 0, bh = 0;
    if (!m_bLcdOnly) {
        Model::GetFaceSize(&bw, &bh);
    } else {
        int symbolHeight = Model::GetSymbolHeight(0, 0);
        if (symbolHeight < 1)
            symbolHeight = Bitmap(kSymbolsShownScreen).height();
        bw = 194;
        bh = symbolHeight / 3 + 65;
    }
    if (w)
        *w = bw;
    if (h)
        *h = bh;
}

// Returns false when a scale was clamped to the minimum (1.0 LCD-only, 0.5 otherwise) or no base
// size exists. Example: base 400x300 in an 800x450 client gives sx 2 and sy 1.5; Trunc(20) differs
// from Trunc(15), so both become 1.5 and the picture is 600x450. In an 800x620 client, sy is about
// 2.07; Trunc(20.7) equals Trunc(20), so a non-uniform fit keeps both scales.
bool DisplayManager::FitToClient(int cx, int cy, bool uniform) {
    m_nWidth = cx;
    m_nHeight = cy;
    int bw = 0, bh = 0;
    GetBaseSize(&bw, &bh);
    const double minimum = m_bLcdOnly ? 1.0 : 0.5;
    if (bw <= 0 || bh <= 0) {
        // No face size yet (the model library is not loaded): the picture
        // takes the minimum scale and has no size.
        m_dScaleX = m_dScaleY = minimum;
        m_nWidth = m_nHeight = 0;
        return false;
    }
    double sx = static_cast<double>(cx) / bw;
    double sy = static_cast<double>(cy) / bh;
    // A client whose aspect differs by less than a tenth keeps both scales.
    const bool keep = !uniform && Trunc(10 * sx) == Trunc(10 * sy);
    // A zero client side takes the other side's scale, so a fit by width or height alone keeps the
    // aspect; otherwise the smaller scale makes the picture fit both sides.
    if (!keep && sx != sy) {
        if (sx == 0)
            sx = sy;
        else if (sy == 0)
            sy = sx;
        else
            sx = sy = std::min(sx, sy);
    }
    bool result = true;
    // A scale equal to the minimum also reports false.
    if (sx <= minimum) {
        sx = minimum;
        result = false;
    }
    if (sy <= minimum) {
        sy = minimum;
        result = false;
    }
    m_dScaleX = sx;
    m_dScaleY = sy;
    // The picture size is rounded, while the positions below truncate.
    m_nWidth = static_cast<int>(std::round(bw * sx));
    m_nHeight = static_cast<int>(std::round(bh * sy));
    return result;
}

void DisplayManager::GetDisplaySize(int* w, int* h) const {
    if (w)
        *w = m_nWidth;
    if (h)
        *h = m_nHeight;
}

void DisplayManager::GetScales(double* sx, double* sy) const {
    if (sx)
        *sx = m_dScaleX;
    if (sy)
        *sy = m_dScaleY;
}

// Outside LCD-only mode each dot takes twice the face scale; at scale 1.5 the LCD is drawn
// Trunc(kLcdWidth * 3) wide.
void DisplayManager::GetLcdDrawSize(int* w, int* h) const {
    const double factor = m_bLcdOnly ? 1.0 : 2.0;
    if (w)
        *w = Trunc(kLcdWidth * m_dScaleX * factor);
    if (h)
        *h = Trunc(kLcdHeight * m_dScaleY * factor);
}

// In a capture the LCD sits one pixel in from the border and below the symbol row, where
// DrawCaptureDots places it. A zoom outside 1-3 is reset to 1 and stored. Otherwise positions are
// the model's display position scaled, with m_nTop added to y. The LCD-only y uses the cached
// m_nSymbolHeight: height 30, scale 2 and m_nTop 0 give 2 * 33 / 3 = 22.
int DisplayManager::GetLcdPosition(bool x, bool forCapture) {
    if (forCapture) {
        if (m_nCaptureZoom < 1 || m_nCaptureZoom > 3)
            m_nCaptureZoom = 1;
        if (x)
            return 1;
        Geometry g(this, m_pModelData);
        const int rowHeight = g.use.GetSymbolRowHeight(m_nCaptureZoom, true);
        return 2 * m_nCaptureZoom + 1 + rowHeight;
    }
    if (!m_bLcdOnly) {
        int px = 0, py = 0;
        Model::GetDisplayPosition(&px, &py);
        return x ? Trunc(px * m_dScaleX) : Trunc(py * m_dScaleY + m_nTop);
    }
    if (x)
        return Trunc(m_dScaleY);
    return Trunc(m_dScaleY * (m_nSymbolHeight + 3) / 3 + m_nTop);
}

// Same scheme as GetLcdPosition, for the row of symbols above the LCD.
int DisplayManager::GetSymbolRowPosition(bool x) const {
    if (m_bLcdOnly)
        return x ? Trunc(m_dScaleX) : m_nTop;
    int px = 0, py = 0;
    Model::GetSymbolPosition(&px, &py);
    return x ? Trunc(px * m_dScaleX) : Trunc(py * m_dScaleY + m_nTop);
}

// Caches the height in m_nSymbolHeight for GetLcdPosition; the model's value wins when positive,
// else the built-in strip's height.
int DisplayManager::UpdateSymbolHeight() {
    const int model = Model::GetSymbolHeight(0, 0);
    m_nSymbolHeight = model > 0 ? model : Bitmap(kSymbolsShownScreen).height();
    return m_nSymbolHeight;
}

// Refreshes the cached symbol height as a side effect. LCD-only at scale 1 with a symbol height of
// 30 gives 196 x 75; the face mode gives 192 x 73.
void DisplayManager::GetLcdWindowSize(int* w, int* h) {
    const int s = UpdateSymbolHeight() / 3;
    int ww, hh;
    if (m_bLcdOnly) {
        ww = Trunc(196 * m_dScaleX);
        hh = Trunc(m_dScaleY * (s + 65));
    } else {
        ww = Trunc(192 * m_dScaleX);
        hh = Trunc(m_dScaleY * (s + 63));
    }
    if (w)
        *w = ww;
    if (h)
        *h = hh;
}

// Edges 1 and 2 fit by width only, 3 and 6 by height only, 5 by both; extraW and extraH are the
// non-client sizes added back around the fitted picture. Each case moves two sides and keeps the
// two opposite ones. Example: base 200x100, extras 10x20, edge 1 with a 410-wide rect: W is 400,
// the scale 2, so left becomes right - 410 and bottom becomes top + 220.
void DisplayManager::AdjustSizingRect(unsigned edge, RECT* rect, int extraW, int extraH) {
    if (!rect || edge < 1 || edge > 8)
        return;
    const int W = rect->right - rect->left - extraW;
    const int H = rect->bottom - rect->top - extraH;
    switch (edge) {
    case 1:
    case 2: FitToClient(W, 0, true); break;
    case 3:
    case 6: FitToClient(0, H, true); break;
    default: FitToClient(W, H, true); break;
    }
    const int w = m_nWidth + extraW;
    const int h = m_nHeight + extraH;
    switch (edge) {
    case 1: rect->bottom = rect->top + h; rect->left = rect->right - w; break;
    case 2: rect->right = rect->left + w; rect->bottom = rect->top + h; break;
    case 3: rect->right = rect->left + w; rect->top = rect->bottom - h; break;
    case 4: rect->top = rect->bottom - h; rect->left = rect->right - w; break;
    case 5: rect->right = rect->left + w; rect->top = rect->bottom - h; break;
    case 6: rect->right = rect->left + w; rect->bottom = rect->top + h; break;
    case 7: rect->bottom = rect->top + h; rect->left = rect->right - w; break;
    case 8: rect->right = rect->left + w; rect->bottom = rect->top + h; break;
    }
}

// Needs a prior LoadWorkingCopy and a canvas of at least kLcdWidth x kLcdHeight. LCD row r reads
// buffer row r + 1; a zero dot keeps the canvas pixel, and any other value becomes the grey from
// DotGrey.
QImage DisplayManager::FillLcdBitmaps(const QImage& canvas) {
    QImage dots = canvas.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < kLcdHeight; ++row) {
        const uint8_t* src = g_lcdWorkingCopy + (row + 1) * kBufferWidth;
        auto* line = reinterpret_cast<QRgb*>(dots.scanLine(row));
        for (int col = 0; col < kLcdWidth; ++col) {
            const uint8_t v = src[col];
            if (v != 0) {
                const int grey = DotGrey(v);
                line[col] = qRgb(grey, grey, grey);
            }
        }
    }
    return dots;
}

namespace {

// Wraps the image's bytes with no copy, so the image must stay alive and 32-bit while the Mat is
// used. The callers only read through it.
cv::Mat AsMat(const QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()));
}

// Copies row by row because the Mat's row step and the image's scan-line length may differ;
// expects four 8-bit channels.
QImage FromMat(const cv::Mat& mat) {
    QImage out(mat.cols, mat.rows, QImage::Format_RGB32);
    for (int r = 0; r < mat.rows; ++r)
        std::memcpy(out.scanLine(r), mat.ptr(r), static_cast<size_t>(mat.cols) * 4);
    return out;
}

// Bicubic resize by the factor m in both directions; the output is 192 m by
// 63 m, rounded as OpenCV rounds.
QImage StretchLcdBicubic(const QImage& dots, double m) {
    // The negated test also rejects NaN, which a plain m <= 0 would let through.
    if (!(m > 0))
        return QImage();
    const QImage src = dots.convertToFormat(QImage::Format_RGB32);
    cv::Mat out;
    cv::resize(AsMat(src), out, cv::Size(), m, m, cv::INTER_CUBIC);
    if (out.empty())
        return QImage();
    return FromMat(out);
}

}  // namespace

// The region is clipped to the source first; a non-positive target or a region wholly outside
// gives a null image. Only a non-RGB32 source is converted.
QImage StretchHalftone(const QImage& source, const QRect& region, int w, int h) {
    const QRect r = region.intersected(source.rect());
    if (w <= 0 || h <= 0 || r.isEmpty())
        return QImage();
    const QImage src = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    const cv::Mat roi = AsMat(src)(cv::Rect(r.x(), r.y(), r.width(), r.height()));
    cv::Mat out;
    // Area interpolation averages the source area under each target pixel when
    // shrinking; when enlarging it repeats each source pixel and blends only
    // the target pixels that straddle two source pixels.
    cv::resize(roi, out, cv::Size(w, h), 0, 0, cv::INTER_AREA);
    return FromMat(out);
}

// m_pDC holds the painter only while the symbols are drawn. A 32-bit device with a dot
// magnification below 2 gets a bicubic resize by m; otherwise an area resize to GetLcdDrawSize.
// Face mode at scale 0.75 gives m 1.5 (bicubic); at scale 1 m is 2, and the area resize repeats
// each dot as a 2x2 block.
void DisplayManager::DrawLcd(QPainter* dc, const uint8_t* pixels, bool displayOff) {
    if (!dc || !pixels)
        return;
    // The symbols come from the buffer before any blanking.
    m_pDC = dc;
    {
        Geometry g(this, m_pModelData);
        g.use.DrawSymbols(pixels, false, 0);
    }
    m_pDC = nullptr;

    LoadWorkingCopy(pixels, displayOff);
    const QImage dots = FillLcdBitmaps(Bitmap(kLcdCanvas));

    int w = 0, h = 0;
    GetLcdDrawSize(&w, &h);
    const int x = GetLcdPosition(true, false);
    const int y = GetLcdPosition(false, false);
    const double m = m_bLcdOnly ? m_dScaleX : 2 * m_dScaleX;

    const bool deep = dc->device() && dc->device()->depth() == 32;
    const QImage shown = deep && m < 2 ? StretchLcdBicubic(dots, m) : StretchHalftone(dots, dots.rect(), w, h);
    if (shown.isNull())
        return;
    dc->save();
    // Source mode replaces the target pixels instead of blending with them; save and restore leave
    // the painter's mode as it was for later drawing.
    dc->setCompositionMode(QPainter::CompositionMode_Source);
    dc->drawImage(QPoint(x, y), shown);
    dc->restore();
}

// The zoom is clamped to 1-3 and stored for GetLcdPosition. Example z 2, row height R: the image
// is 2 * kLcdWidth + 2 wide and 2 * kLcdHeight + R + 6 high. Dots start at row R + 5 and end one
// row above the bottom edge, which the frame fills.
QImage DisplayManager::ComposeCapture(const uint8_t* pixels, int zoom, bool frame, bool displayOff) {
    if (!pixels)
        return QImage();
    const int z = zoom >= 1 && zoom <= 3 ? zoom : 1;
    m_nCaptureZoom = z;
    Geometry g(this, m_pModelData);
    const int rowHeight = g.use.GetSymbolRowHeight(z, true);
    const int w = kLcdWidth * z + 2;
    const int h = kLcdHeight * z + rowHeight + 2 * z + 2;

    QImage capture(w, h, QImage::Format_RGB32);
    capture.fill(qRgb(255, 255, 255));
    {
        // The painter is scoped so it finishes with the image before the image is returned.
        QPainter painter(&capture);
        m_pCaptureDC = &painter;
        g.use.DrawSymbols(pixels, true, z);
        m_pCaptureDC = nullptr;

        LoadWorkingCopy(pixels, displayOff);
        DrawCaptureDots(painter, z, rowHeight);
        if (frame) {
            const QColor black(0, 0, 0);
            painter.fillRect(0, 0, w, 1, black);
            painter.fillRect(0, h - 1, w, 1, black);
            painter.fillRect(0, 0, 1, h, black);
            painter.fillRect(w - 1, 0, 1, h, black);
        }
    }
    return capture;
}

// Needs LoadWorkingCopy first; the top-left point matches GetLcdPosition with forCapture set.
void DisplayManager::DrawCaptureDots(QPainter& capture, int z, int rowHeight) {
    const QImage dots = FillLcdBitmaps(Bitmap(kCaptureCanvas));
    // Every dot becomes a z x z block (a zero dot stays white).
    capture.save();
    capture.setCompositionMode(QPainter::CompositionMode_Source);
    capture.drawImage(QPoint(1, 2 * z + 1 + rowHeight),
                      dots.scaled(kLcdWidth * z, kLcdHeight * z, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    capture.restore();
}

// m_pScreenDC is set only while the capture is composed; a null device or pixel buffer does
// nothing.
void DisplayManager::CaptureToClipboard(QPaintDevice* screenDC, const uint8_t* pixels, int zoom, bool frame,
                                        bool displayOff) {
    if (!screenDC || !pixels)
        return;
    m_pScreenDC = screenDC;
    const QImage capture = ComposeCapture(pixels, zoom, frame, displayOff);
    CopyDcToClipboard(capture, capture.width(), capture.height());
    m_pScreenDC = nullptr;
}

// Copies the top-left w x h part into the clipboard content; a null image, an empty size or no
// clipboard service does nothing.
void CopyDcToClipboard(const QImage& dc, int w, int h) {
    if (dc.isNull() || w <= 0 || h <= 0)
        return;
    platform::ClipboardService* clipboard = platform::CurrentServices().clipboard;
    if (!clipboard)
        return;
    platform::ClipboardContent content;
    content.image = dc.copy(0, 0, w, h);
    clipboard->SetContent(content);  // a clipboard that cannot be opened drops the capture
}

// ---------------------------------------------------------------------------
// The tool link's symbol prefix

namespace {

// Four 2-bit dots per byte, first dot in the top bits: dot 5 goes to byte 1 at shift 4, so value 2
// ORs in 0x20. ORing only adds bits, so bits already set stay; dots past the buffer are dropped.
void OrDot(uint8_t* buffer, size_t bufferSize, size_t dot, int value) {
    if (dot / 4 >= bufferSize)
        return;
    buffer[dot / 4] |= static_cast<uint8_t>(value << (6 - 2 * (dot % 4)));
}

}  // namespace

// The bitmap must have tight 4-byte rows and is released with std::free on every path after
// loading. Each symbol whose byte in planeCopy is non-zero maps the pixels of its clipped
// rectangle to levels. Grey 0x808080 is above 0x646362 but not above 0x9C9C9A, so it gives 1. Dots
// are numbered y * W + x over the bitmap's width. Returns true once the bitmap is read, even if no
// symbol is on.
bool DisplayManager::BuildModelSymbolPrefix(const uint8_t* planeCopy, uint8_t* screenBuffer, size_t bufferSize) {
    if (!planeCopy || !screenBuffer || !g_modelEntryPoints.pLoadSymbolBitmap)
        return false;
    HBITMAP bmp = Model::LoadSymbolBitmap(0, 1, 1);
    if (!bmp)
        return false;
    if (bmp->width <= 0 || bmp->height <= 0 || bmp->stride != 4 * bmp->width) {
        std::free(bmp);
        return false;
    }
    const int W = bmp->width;
    const int count = Model::GetSymbolCount();
    constexpr int kPlaneBytes = 2048;
    // The 2048 cap bounds the indexes read from planeCopy.
    for (int i = 1; i <= count && i <= kPlaneBytes; ++i) {
        const TessaronRect* r = Model::GetSymbolRect(i - 1, 1);
        if (!r || r->right <= r->left || r->bottom <= r->top || planeCopy[i - 1] == 0)
            continue;
        // Only the part of the rectangle inside the bitmap has pixels.
        const int top = std::max(r->top, 0), bottom = std::min(r->bottom, bmp->height);
        const int left = std::max(r->left, 0), right = std::min(r->right, W);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                const uint8_t* px = bmp->pixels + static_cast<size_t>(y) * bmp->stride + 4 * x;
                // The colour as 0xRRGGBB (the model's pixels carry B, G, R and
                // an alpha byte of 255, which takes no part).
                const uint32_t p = (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
                const int v = p == 0 ? 3 : p <= 0x646362 ? 2 : p <= 0x9C9C9A ? 1 : 0;
                OrDot(screenBuffer, bufferSize, static_cast<size_t>(y) * W + x, v);
            }
        }
    }
    std::free(bmp);
    return true;
}

// Symbol n spans columns kEdgesA[n-1] up to kEdgesA[n]; an edge of W - 1 is widened to W so the
// last column counts. Its on bit is read highest bit first: column 10 tests byte 1 with mask 0x20.
void DisplayManager::BuildSymbolPrefix(const uint8_t* planeCopy, uint8_t* screenBuffer, size_t bufferSize) {
    if (!planeCopy || !screenBuffer)
        return;
    const QImage& strip = Bitmap(kSymbolsShownZoom1);
    const int W = strip.width();
    for (int n = 0; n < kSymbolCount; ++n) {
        const int left = n == 0 ? 0 : kEdgesA[n - 1];
        int right = kEdgesA[n];
        if (right == W - 1)
            right = W;
        const int c = kSymbolColumns[n];
        if (!(planeCopy[c / 8] & (0x80 >> (c % 8))))
            continue;
        for (int y = 0; y < strip.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(strip.constScanLine(y));
            for (int x = left; x < right; ++x) {
                // The pixel's bytes in memory order (blue, green, red) read as
                // one number.
                const QRgb px = line[x];
                const uint32_t num = (uint32_t(qBlue(px)) << 16) | (uint32_t(qGreen(px)) << 8) | uint32_t(qRed(px));
                // Only pure black gives 3 and only pure white 0; blue is the highest byte, so pure
                // blue 0x80 (0x800000) is above 0x7F7F7F and gives 1.
                const int v = num == 0 ? 3 : num <= 0x7F7F7F ? 2 : num < 0xFFFFFF ? 1 : 0;
                OrDot(screenBuffer, bufferSize, static_cast<size_t>(W) * y + x, v);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Monitors

namespace {

// Null until the first RefreshMonitorList; count 0 meanwhile.
std::vector<platform::ScreenInfo>* g_monitors = nullptr;

}  // namespace

// Pointers from GetMonitorEntry are invalid after this or after a refresh.
void FreeMonitorList() {
    delete g_monitors;
    g_monitors = nullptr;
}

// An empty rectangle when no monitors are listed, else the union of all screen geometries.
QRect GetDesktopRect() {
    QRect desktop;
    for (int i = 0; i < GetMonitorCount(); ++i)
        desktop |= GetMonitorEntry(i)->geometry;
    return desktop;
}

// Always leaves a list, empty when no screen service exists.
void RefreshMonitorList() {
    FreeMonitorList();
    g_monitors = new std::vector<platform::ScreenInfo>();
    if (platform::ScreenService* screens = platform::CurrentServices().screens)
        *g_monitors = screens->Screens();
}

int GetMonitorCount() { return g_monitors ? static_cast<int>(g_monitors->size()) : 0; }

const platform::ScreenInfo* GetMonitorEntry(int i) {
    if (!g_monitors || i < 0 || i >= static_cast<int>(g_monitors->size()))
        return nullptr;
    return &(*g_monitors)[static_cast<size_t>(i)];
}

// Negative coordinates are clamped to 0. Returns true with the work area of the containing
// monitor; otherwise false with the first monitor's work area, or a zeroed rect when none are
// listed.
bool GetMonitorWorkArea(RECT* out, int x, int y) {
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (GetMonitorCount() == 0) {
        if (out)
            *out = RECT{};
        return false;
    }
    for (const platform::ScreenInfo& m : *g_monitors) {
        if (m.geometry.contains(x, y)) {
            if (out)
                *out = ToRect(m.workArea);
            return true;
        }
    }
    if (out)
        *out = ToRect(g_monitors->front().workArea);
    return false;
}

// With no list or an empty one it returns false and does not refresh; otherwise it compares a
// snapshot with a fresh list.
bool MonitorsChanged() {
    if (GetMonitorCount() == 0)
        return false;
    const std::vector<platform::ScreenInfo> before = *g_monitors;
    RefreshMonitorList();
    return before != *g_monitors;
}

// ---------------------------------------------------------------------------
// Hookups of the main window

void DisplayManager::OnPaint(LcdWindowHost& host) {
    // Nothing is done while sizing. When the monitors changed, the saved QR rect is cleared and
    // stored if the QR window cannot be replaced, then a clock service, when present, sleeps one
    // second.
    if (host.IsSizing())
        return;
    if (MonitorsChanged()) {
        if (!host.ReplaceQrWindow()) {
            ProfileSettings& settings = host.Settings();
            settings.m_rcQR = RECT{};
            settings.SaveRect(ProfileSettings::QR_RECT);
        }
        if (platform::ClockService* clock = platform::CurrentServices().clock)
            clock->SleepMs(1000);
    }
    const QSize client = host.ClientSize();
    // The band of height m_nTop above the picture is left out of the fit.
    FitToClient(client.width(), client.height() - m_nTop, false);
    host.RelayoutToolBar();
    RedrawAll(host);
}

// The face is always drawn; the LCD, popup and title only when not sizing. The painter closes
// before the area below m_nTop is shown.
void DisplayManager::RedrawAll(LcdWindowHost& host) {
    QImage* back = host.BackBuffer();
    if (!back)
        return;
    {
        QPainter dc(back);
        host.DrawCushionAndFace(dc);
        if (!host.IsSizing()) {
            DrawLcd(&dc, host.PixelBuffer(), host.DisplayOff());
            host.RedrawPopupLcd(host.PixelBuffer(), host.DisplayOff());
            host.UpdateTitle();
        }
    }
    const QSize client = host.ClientSize();
    host.ShowBackBuffer(QRect(0, m_nTop, client.width(), client.height() - m_nTop));
}

// Only the LCD layer is redrawn over the existing back buffer; the message result is always 0.
LRESULT DisplayManager::OnLcdChanged(LcdWindowHost& host) {
    QImage* back = host.BackBuffer();
    if (!back)
        return 0;
    {
        QPainter dc(back);
        DrawLcdAll(host, &dc);
    }
    const QSize client = host.ClientSize();
    host.ShowBackBuffer(QRect(0, m_nTop, client.width(), client.height() - m_nTop));
    return 0;
}

void DisplayManager::DrawLcdAll(LcdWindowHost& host, QPainter* dc) {
    if (host.IsSizing() || !dc)
        return;
    DrawLcd(dc, host.PixelBuffer(), host.DisplayOff());
    host.RedrawPopupLcd(host.PixelBuffer(), host.DisplayOff());
    host.UpdateTitle();
}

// The back buffer stands as the screen device, and the pixels come from CaptureVram; any non-zero
// m_nFrame asks for a frame.
void DisplayManager::OnCaptureScreen(LcdWindowHost& host) {
    QImage* window = host.BackBuffer();
    if (!window)
        return;
    const uint8_t* pixels = host.CaptureVram();
    const ProfileSettings& settings = host.Settings();
    CaptureToClipboard(window, pixels, settings.m_nCaptZoom, settings.m_nFrame != 0, host.DisplayOff());
}

void DisplayManager::OnOuterFrame(ProfileSettings& settings) {
    // Any non-zero value turns the frame off.
    settings.m_nFrame = settings.m_nFrame == 0 ? 1 : 0;
    settings.SaveInt(ProfileSettings::FRAME);
}

void DisplayManager::OnUpdateOuterFrame(const ProfileSettings& settings, platform::CommandUi& ui) {
    ui.SetCheck(settings.m_nFrame != 0);
}

// The handlers hold this and host by reference, so both must outlive the table. Two commands share
// the capture, and the frame command has an update handler that shows its check.
void DisplayManager::RegisterLcdHandlers(platform::DispatchTable& table, LcdWindowHost& host) {
    table.OnMessage(WM_APP_LCD_CHANGED, [this, &host](const platform::Message&) { return OnLcdChanged(host); });
    table.OnCommand(ID_TOOLS_CAPTURE_SCREEN, [this, &host] { OnCaptureScreen(host); });
    table.OnCommand(ID_TB_CAPTURE, [this, &host] { OnCaptureScreen(host); });
    table.OnCommand(
        ID_TOOLS_OUTER_FRAME, [&host] { OnOuterFrame(host.Settings()); },
        [&host](platform::CommandUi& ui) { OnUpdateOuterFrame(host.Settings(), ui); });
}
