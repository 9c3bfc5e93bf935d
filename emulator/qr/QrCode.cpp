/*
 * Pure helpers for the QR window, with no state of their own: they cut the code's square out of
 * the 256 x 64 pixel buffer, convert the firmware's CP932 text and test it for a web address, and
 * derive zooms and window rectangles from sizes. The dialog passes in the code size N, the extra
 * width and height, and the frame margins.
 */
#include "qr/QrCode.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

#include "platform/Cp932.h"
#include "platform/Services.h"

namespace qr {

namespace {

// The pixel buffer the code is taken from.
constexpr int kBufferWidth = 256;
constexpr int kBufferHeight = 64;
// The code's top-left dot lies at row 2, column 64 of the buffer.
constexpr int kFirstRow = 2;
constexpr int kFirstColumn = 64;

}  // namespace

int CodeSize(int type) {
    // Only kType3 gives 58; every other type, 0 included, gives 61.
    return type == kType3 ? 58 : 61;
}

QImage CodeImage(const uint8_t* pixels, int n) {
    QImage code(n, n, QImage::Format_RGB32);
    code.fill(Qt::white);
    if (!pixels)
        return code;
    // Clamped so reads stay inside the buffer: for n = 61, rows = min(61, 62) = 61 and columns =
    // min(61, 192) = 61.
    const int rows = std::min(n, kBufferHeight - kFirstRow);
    const int columns = std::min(n, kBufferWidth - kFirstColumn);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = pixels + (y + kFirstRow) * kBufferWidth + kFirstColumn;
        auto* line = reinterpret_cast<QRgb*>(code.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            if (row[x] != 0)
                line[x] = qRgb(0, 0, 0);
        }
    }
    return code;
}

std::optional<QString> DecodeText(const char* text, size_t length) {
    if (!text)
        return std::nullopt;
    // The text ends at the first NUL within length, else after length bytes.
    const size_t end = static_cast<size_t>(std::find(text, text + length, '\0') - text);
    bool ok = false;
    QString wide = platform::DecodeCp932(QByteArray(text, static_cast<qsizetype>(end)), &ok);
    if (!ok)
        return std::nullopt;
    return wide;
}

std::optional<QString> AddressToOpen(const std::optional<QString>& text) {
    if (!text || !platform::IsWebUrl(*text))
        return std::nullopt;
    return text;
}

int ZoomFromSize(int cw, int ch, int n, bool useSmaller) {
    // 0 means no zoom. When one side is 0 the other decides alone: cw 0, ch 130, n 61 gives 2.
    if (n < 1 || (cw < 1 && ch < 1) || cw < 0 || ch < 0)
        return 0;
    if (cw == 0)
        return ch / n;
    if (ch == 0)
        return cw / n;
    const int zx = cw / n;
    const int zy = ch / n;
    if (zx == 0 || zy == 0)
        return 0;
    return useSmaller ? std::min(zx, zy) : std::max(zx, zy);
}

int ZoomAfterDrag(int cw, int ch, int n, int zoom) {
    const int trial = ZoomFromSize(cw, ch, n, true);
    // With cw 130, ch 61, n 61 and zoom 1, the trial is 1, equal to zoom, so the larger fit, 2, is
    // taken.
    const bool useSmaller = (trial > 0 ? trial : 1) != zoom;
    const int z = ZoomFromSize(cw, ch, n, useSmaller);
    return z > 0 ? z : 1;
}

int ZoomOfWindow(int cw, int ch, int n, int zoom) {
    // An exact fit keeps the zoom; otherwise the smaller side decides, at least 1.
    if (n < 1 || (cw == n * zoom && ch == n * zoom))
        return zoom;
    return std::max(1, std::min(cw, ch) / n);
}

int FitZoom(QSize work, int n, int top, const QMargins& frame, int zoom) {
    if (n < 1)
        return zoom;
    const int zx = (work.width() - 2 * kMargin - frame.left() - frame.right()) / n;
    const int zy = (work.height() - 2 * kMargin - top - frame.top() - frame.bottom()) / n;
    const int z = std::min(zx, zy);
    // A work area too small for zoom 1 keeps the current zoom.
    return z >= 1 ? z : zoom;
}

QSize MaxTrackSize(QSize maxTrack, int n, int extraW, int extraH) {
    if (n < 1)
        return maxTrack;
    const int zx = (maxTrack.width() - extraW) / n;
    const int zy = (maxTrack.height() - extraH) / n;
    // The limiting side is cut to whole zoom steps; the other side keeps its maximum.
    if (zx < zy)
        return QSize(maxTrack.width(), zx * n + extraH);
    return QSize(zy * n + extraW, maxTrack.height());
}

RECT BesideOwnerRect(const RECT& ownerFrame, int screenWidth, QSize window, const QMargins& frame) {
    const int sw = screenWidth <= 10 ? screenWidth + 20 : screenWidth;
    int left = 0;
    // The side of the owner with more room, one pixel and the frame away.
    if (ownerFrame.left > sw - ownerFrame.right)
        left = ownerFrame.left - 1 - frame.right() - window.width();
    else
        left = ownerFrame.right + 1 + frame.left();
    const int top = ownerFrame.top + frame.top();
    return RECT{left, top, left + window.width(), top + window.height()};
}

}  // namespace qr
