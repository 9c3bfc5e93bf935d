/*
 * Turns Qt key events into the window's key messages and draws how a pressed key looks. Key
 * rectangles are scaled from the model's key records, a pressed key is inverted and then framed,
 * and the face picture is resized with OpenCV. The functions keep no state of their own and can be
 * called in any order. Keyboard uses the rectangle, inversion, frame, colour and resize functions
 * for its drawing.
 */
#include "keyboard/KeyInput.h"

#include <QPainter>

// OpenCV's headers mix enumeration types in arithmetic, which C++20 flags.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop

#include <cmath>

namespace keyinput {

// Letters, digits and F-keys each sit in one run of consecutive Qt codes, so an offset maps them:
// Qt::Key_C gives 'A' + 2 = 'C', and Qt::Key_F3 gives VK_F1 + 2 = 0x72.
int VirtualKeyOf(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    // Backtab (Shift+Tab) shares Tab's code and keypad Enter shares Return's; any other key,
    // punctuation included, gets 0 and is passed on only through its text.
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

KeyMessages TranslateKeyEvent(bool press, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers,
                              bool autoRepeat) {
    KeyMessages out;
    const int vk = VirtualKeyOf(qtKey);
    const bool ctrlHeld = modifiers.testFlag(Qt::ControlModifier);
    if (press) {
        // The Ctrl key itself counts as held on its press and as let go on its release, whatever
        // the modifier flags of that event say.
        out.ctrl = ctrlHeld || qtKey == Qt::Key_Control;
        // A key with no virtual key leaves keyDown at 0, so only its characters are sent.
        out.keyDown = vk;
        // Control characters (Ctrl+letter, Enter, Tab, Backspace, Escape,
        // Delete) select no calculator key; they pass as they are.
        out.characters = text;
        return out;
    }
    out.ctrl = ctrlHeld && qtKey != Qt::Key_Control;
    // An auto-repeated release yields no WM_KEYUP, so the key stays down between repeats; only the
    // Ctrl state is reported.
    if (autoRepeat)
        return out;
    out.keyUp = true;
    out.keyUpVk = vk;
    return out;
}

bool IsSystemKey(int qtKey, Qt::KeyboardModifiers modifiers) {
    return qtKey == Qt::Key_Alt || qtKey == Qt::Key_F10 || modifiers.testFlag(Qt::AltModifier);
}

// Truncating here and rounding in KeyDrawRect can put the two rectangles a pixel apart: with nX 3,
// nWidth 7 and sx 1.5 the hit rectangle spans x 4..14, while the drawn one spans 5..15.
QRect KeyHitRect(const KeyInfo& key, double sx, double sy, int faceTop) {
    const int left = static_cast<int>(key.nX * sx);
    const int top = faceTop + static_cast<int>(key.nY * sy);
    const int right = left + static_cast<int>(key.nWidth * sx);
    const int bottom = top + static_cast<int>(key.nHeight * sy);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect KeyDrawRect(const KeyInfo& key, double sx, double sy, int faceTop) {
    auto round = [](double v) { return static_cast<int>(std::lround(v)); };
    return QRect(round(key.nX * sx), faceTop + round(key.nY * sy), round(key.nWidth * sx), round(key.nHeight * sy));
}

void InvertRect(QPainter& dc, const QRect& rect) {
    // A rectangle of zero or negative size draws nothing.
    if (rect.isEmpty())
        return;
    dc.save();
    // NotDestination ignores the fill colour and flips every bit of the pixels underneath, so
    // inverting the same rectangle twice gives back the first pixels; save and restore keep this
    // mode away from later drawing on dc.
    dc.setCompositionMode(QPainter::RasterOp_NotDestination);
    dc.fillRect(rect, Qt::black);
    dc.restore();
}

void DrawKeyFrame(QPainter& dc, int L, int T, int R, int B, const QColor& colour) {
    dc.save();
    // Source mode writes the colour exactly as given, and with antialiasing off each band covers
    // whole pixels only.
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    dc.setRenderHint(QPainter::Antialiasing, false);
    // Every piece is a band of pixels, both ends inclusive.
    auto band = [&](int x0, int x1, int y0, int y1) {
        // A band whose end comes before its start is skipped, so a key too small for the bevels
        // gets no reversed pieces.
        if (x1 >= x0 && y1 >= y0)
            dc.fillRect(QRect(QPoint(x0, y0), QPoint(x1, y1)), colour);
    };
    // The sides lie two pixels outside the key and stop two pixels short of each corner: with L
    // 10, T 20, R 30 and B 40, the left side covers x 8..9 and y 22..38.
    band(L - 2, L - 1, T + 2, B - 2);  // left side
    band(R + 1, R + 2, T + 2, B - 2);  // right side
    band(L + 2, R - 2, T - 2, T - 1);  // top side
    band(L + 2, R - 2, B + 1, B + 2);  // bottom side
    // Each corner is made of two small bands that step diagonally, closing the gap between two
    // sides with a bevel.
    band(L - 1, L, T, T + 2);          // top-left corner
    band(L, L + 2, T - 1, T);
    band(R - 2, R, T - 1, T);          // top-right corner
    band(R, R + 1, T, T + 2);
    band(L - 1, L, B - 2, B);          // bottom-left corner
    band(L, L + 2, B, B + 1);
    band(R - 2, R, B, B + 1);          // bottom-right corner
    band(R, R + 1, B - 2, B);
    dc.restore();
}

QColor ColorOfRef(uint32_t colorRef) {
    // The low byte is red, so 0x000000FF gives pure red and 0x00FF0000 gives pure blue.
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

QImage ResizeFace(const QImage& face, int w, int h) {
    if (face.isNull() || w <= 0 || h <= 0)
        return {};
    // Four bytes per pixel, B, G, R, A in memory: the layout OpenCV's
    // 4-channel matrix takes as it is.
    const QImage source = face.format() == QImage::Format_RGB32 || face.format() == QImage::Format_ARGB32
                              ? face
                              : face.convertToFormat(QImage::Format_ARGB32);
    // The matrix wraps the source pixels without copying them, and bytesPerLine lets it step over
    // any padding at the end of a row.
    const cv::Mat in(source.height(), source.width(), CV_8UC4, const_cast<uchar*>(source.constBits()),
                     static_cast<size_t>(source.bytesPerLine()));
    // Bicubic is used when either side grows, even if the other side shrinks: resizing 300x500 to
    // 450x400 uses INTER_CUBIC.
    const int interpolation = (w > source.width() || h > source.height()) ? cv::INTER_CUBIC : cv::INTER_AREA;
    QImage out(w, h, QImage::Format_RGB32);
    // target shares out's pixel buffer, so resizing into it fills out directly.
    cv::Mat target(h, w, CV_8UC4, out.bits(), static_cast<size_t>(out.bytesPerLine()));
    cv::resize(in, target, cv::Size(w, h), 0, 0, interpolation);
    // cv::resize writes into target's buffer when the size and type match.
    return out;
}

}  // namespace keyinput
