/*
 * Links the model library's key table to the window. FindKey finds a key either by a point, using
 * the table's rectangle scaled by the DisplayManager factors and moved down by m_nTop, or by its
 * KI/KO masks. PressKey and ReleaseKey keep one pressed key in m_pressedKey, where -1 in bKI means
 * none, and repaint its area through DrawKey. DrawFace loads the model's face bitmap once and
 * caches a copy scaled to the picture. VirtualKeyOf maps Qt keys to Windows virtual-key numbers.
 */
#include "Keyboard.h"

#include "ModelLibrary.h"

#include <QPainter>
#include <QPoint>
#include <QWidget>

#include <cstdlib>

namespace {

// Truncates toward zero, so scaled key edges round down: 10.9 gives 10.
int Trunc(double v) { return static_cast<int>(v); }

// The model's face bitmap as a picture of its own (the block is freed here).
QImage LoadFaceImage() {
    HBITMAP bitmap = nullptr;
    Model::LoadBitmapData(&bitmap);
    if (!bitmap)
        return {};
    QImage image;
    // Rejects a bitmap whose rows hold fewer than four bytes per pixel, which would make the image
    // read past each row.
    if (bitmap->width > 0 && bitmap->height > 0 && bitmap->stride >= 4 * bitmap->width) {
        // B, G, R, A bytes are a little-endian 0xAARRGGBB: Qt's ARGB32.
        image = QImage(bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride, QImage::Format_ARGB32).copy();
    }
    // The copy() above gives the image its own pixels, so the block can be freed while the image
    // lives on.
    std::free(bitmap);
    return image;
}

}  // namespace

Keyboard::Keyboard() : DisplayManager(false) {}

bool Keyboard::FindKey(int mode, KeyInfo* out, const QPoint* point, const KeyCode* code) {
    // A mode without its matching input fails before the table is scanned; an unknown mode fails
    // next.
    if ((mode == FIND_BY_POINT && !point) || (mode == FIND_BY_CODE && !code))
        return false;
    if (mode != FIND_BY_POINT && mode != FIND_BY_CODE)
        return false;
    const int count = Model::GetKeyCount();
    for (int i = 0; i < count; ++i) {
        const KeyInfo key = Model::GetKeyInfo(i);
        bool hit = false;
        if (mode == FIND_BY_POINT) {
            // nX 20 at scale 1.5 gives left 30. With m_nTop 40, nY 10 at scale 1.5 gives top 55.
            // The right and bottom tests below are inclusive, so a point on the border hits.
            const int left = Trunc(key.nX * m_dScaleX);
            const int top = m_nTop + Trunc(key.nY * m_dScaleY);
            const int right = left + Trunc(key.nWidth * m_dScaleX);
            const int bottom = top + Trunc(key.nHeight * m_dScaleY);
            hit = left <= point->x() && point->x() <= right && top <= point->y() && point->y() <= bottom;
        } else {
            // Both masks must match. In either mode the first key in table order wins.
            hit = key.nKI == code->bKI && key.nKO == code->bKO;
        }
        if (hit) {
            if (out)
                *out = key;
            return true;
        }
    }
    return false;
}

bool Keyboard::PressKey(const QPoint* point, const KeyCode* code) {
    KeyInfo key{};
    bool found = false;
    if (point)
        found = FindKey(FIND_BY_POINT, &key, point, nullptr);
    else if (code)
        found = FindKey(FIND_BY_CODE, &key, nullptr, code);
    if (!found)
        return false;
    // Pressing the key that is already down keeps the state and skips the redraw.
    const bool same = m_pressedKey.bKI == key.nKI && m_pressedKey.bKO == key.nKO;
    // Another key is down, so it is released and redrawn first; only one key ever shows pressed.
    if (m_pressedKey.bKI != -1 && !same)
        ReleaseKey();
    m_pressedKey = KeyCode{key.nKI, key.nKO};
    if (!same)
        DrawKey(key, true);
    return true;
}

bool Keyboard::ReleaseKey() {
    // Without a window the call fails and the pressed key is kept.
    if (!m_hWnd || m_pressedKey.bKI == -1)
        return false;
    KeyInfo key{};
    const KeyCode code = m_pressedKey;
    // The key is looked up again only to repaint its area. The pressed state is cleared even when
    // the table no longer holds that code.
    if (FindKey(FIND_BY_CODE, &key, nullptr, &code))
        DrawKey(key, false);
    m_pressedKey = KeyCode{-1, -1};
    return true;
}

bool Keyboard::GetPressedKey(int32_t* bKI, int32_t* bKO) const {
    if (m_pressedKey.bKI == -1)
        return false;
    if (bKI)
        *bKI = m_pressedKey.bKI;
    if (bKO)
        *bKO = m_pressedKey.bKO;
    return true;
}

void Keyboard::DrawKey(const KeyInfo& key, bool pressed) {
    // The pressed look is not drawn yet; the key's area is only repainted.
    (void)pressed;
    if (!m_hWnd)
        return;
    // The repaint area is the scaled key rectangle grown by 3 pixels left and top and by 4 right
    // and bottom (7 = 3 + 4). It therefore covers the inclusive edge row and a margin around the
    // key.
    const QRect area(Trunc(key.nX * m_dScaleX) - 3, m_nTop + Trunc(key.nY * m_dScaleY) - 3,
                     Trunc(key.nWidth * m_dScaleX) + 7, Trunc(key.nHeight * m_dScaleY) + 7);
    m_hWnd->update(area);
}

void Keyboard::DrawFace(QPainter& dc, bool keysOnly) {
    (void)keysOnly;
    // Nothing is drawn before the display size is known.
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return;
    // The source is loaded on first use and kept. A failed load leaves it null, so the next paint
    // tries again.
    if (m_faceSource.isNull())
        m_faceSource = LoadFaceImage();
    if (m_faceSource.isNull())
        return;
    // The face is rescaled only when the picture size changed. Aspect ratio is ignored so the face
    // fills the picture exactly.
    if (m_faceScaled.width() != m_nWidth || m_faceScaled.height() != m_nHeight)
        m_faceScaled = m_faceSource.scaled(m_nWidth, m_nHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    dc.drawImage(0, m_nTop, m_faceScaled);
}

int Keyboard::VirtualKeyOf(int qtKey) {
    // Letters and digits give their upper-case ASCII codes, for example Qt::Key_C gives 0x43. F1
    // to F24 give 0x70 to 0x87.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 0x41 + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 0x30 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0x70 + (qtKey - Qt::Key_F1);
    // Return and Enter both give 0x0D; any key not listed gives 0.
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
    }
}
