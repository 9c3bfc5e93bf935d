/*
 * Keeps track of the one calculator key shown pressed and draws it on the window's off-screen
 * picture. Key lookups walk the model library's key table in order, matching either a window point
 * against the scaled hit rectangle or a key code. PressKey and ReleaseKey update m_pressedKey and
 * call DrawKey. DrawKey inverts and frames the key, or redraws the face's key area, and then asks
 * the window to repaint the changed region. The face bitmap is loaded from the model on first use
 * and kept resized to the picture size for these redraws.
 */
#include "keyboard/Keyboard.h"

#include "keyboard/KeyInput.h"
#include "binding/ModelLibrary.h"

#include <QPainter>
#include <QPoint>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// The model's face bitmap as a picture of its own (the block is freed here).
// Only a bitmap of four bytes per pixel is taken.
QImage LoadFaceImage() {
    HBITMAP bitmap = nullptr;
    Model::LoadBitmapData(&bitmap);
    if (!bitmap)
        return {};
    QImage image;
    // The stride check makes sure each row holds width four-byte pixels before Qt reads them.
    if (bitmap->width > 0 && bitmap->height > 0 && bitmap->stride >= 4 * bitmap->width) {
        // B, G, R, A bytes are a little-endian 0xAARRGGBB: Qt's ARGB32.
        image = QImage(bitmap->pixels, bitmap->width, bitmap->height, bitmap->stride, QImage::Format_ARGB32).copy();
    }
    // copy() gave the image its own pixels, so the model's block can be freed here.
    std::free(bitmap);
    return image;
}

}  // namespace

Keyboard::Keyboard() : DisplayManager(false) {}

bool Keyboard::FindKey(int mode, KeyInfo* out, const QPoint* point, const KeyCode* code) {
    // A mode without its point or code, or any mode other than the two known ones, finds nothing.
    if ((mode == FIND_BY_POINT && !point) || (mode == FIND_BY_CODE && !code))
        return false;
    if (mode != FIND_BY_POINT && mode != FIND_BY_CODE)
        return false;
    const int count = Model::GetKeyCount();
    for (int i = 0; i < count; ++i) {
        const KeyInfo key = Model::GetKeyInfo(i);
        // Table order settles overlapping keys: the first match wins.
        const bool hit = mode == FIND_BY_POINT
                             ? keyinput::KeyHitRect(key, m_dScaleX, m_dScaleY, m_nTop).contains(*point)
                             : key.nKI == code->bKI && key.nKO == code->bKO;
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
    // When both a point and a code are given, the point is used.
    if (point)
        found = FindKey(FIND_BY_POINT, &key, point, nullptr);
    else if (code)
        found = FindKey(FIND_BY_CODE, &key, nullptr, code);
    if (!found)
        return false;
    // Pressing the key that is already down neither releases nor redraws it, because inverting it
    // a second time would bring back its unpressed pixels.
    const bool same = m_pressedKey.bKI == key.nKI && m_pressedKey.bKO == key.nKO;
    if (m_pressedKey.bKI != -1 && !same)
        ReleaseKey();
    m_pressedKey = KeyCode{key.nKI, key.nKO};
    if (!same)
        DrawKey(key, true);
    return true;
}

bool Keyboard::ReleaseKey() {
    if (!m_hWnd || m_pressedKey.bKI == -1)
        return false;
    KeyInfo key{};
    const KeyCode code = m_pressedKey;
    if (FindKey(FIND_BY_CODE, &key, nullptr, &code))
        DrawKey(key, false);
    // The pressed state is cleared even when the key is no longer found in the table.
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
    if (!m_hWnd)
        return;
    const QRect r = keyinput::KeyDrawRect(key, m_dScaleX, m_dScaleY, m_nTop);
    // Without a usable picture, drawing is skipped and only the repaint request below is made.
    if (m_pPicture && !m_pPicture->isNull()) {
        QPainter dc(m_pPicture);
        if (pressed) {
            keyinput::InvertRect(dc, r);
            DrawKeyFrame(dc, r);
        } else {
            // On release the whole key area is redrawn from the face, which removes both the
            // inversion and the frame.
            DrawFace(dc, true);
        }
    }
    if (pressed)
        m_hWnd->update(r.adjusted(-2, -2, 2, 2));
    else
        m_hWnd->update(QRect(0, m_nTop + KeyAreaTop(), m_hWnd->width(), m_hWnd->height()));
}

void Keyboard::DrawKeyFrame(QPainter& dc, const QRect& rect) {
    keyinput::DrawKeyFrame(dc, rect.left(), rect.top(), rect.right(), rect.bottom(),
                           keyinput::ColorOfRef(Model::GetKeyFrameColor()));
}

void Keyboard::DrawPressedKey(QPainter& dc) {
    if (m_pressedKey.bKI == -1)
        return;
    KeyInfo key{};
    const KeyCode code = m_pressedKey;
    if (!FindKey(FIND_BY_CODE, &key, nullptr, &code))
        return;
    const QRect r = keyinput::KeyDrawRect(key, m_dScaleX, m_dScaleY, m_nTop);
    keyinput::InvertRect(dc, r);
    DrawKeyFrame(dc, r);
}

int Keyboard::KeyAreaTop() const {
    // With a key position of 200 and a scale of 1.5 this gives row 300 of the face; callers add
    // m_nTop.
    return static_cast<int>(Model::GetKeyPosition() * m_dScaleY);
}

const QImage& Keyboard::ScaledFace() {
    // A failed load leaves the source null, so the next call tries to load it again.
    if (m_faceSource.isNull())
        m_faceSource = LoadFaceImage();
    if (m_faceSource.isNull() || m_nWidth <= 0 || m_nHeight <= 0) {
        m_faceScaled = QImage();
    } else if (m_faceScaled.width() != m_nWidth || m_faceScaled.height() != m_nHeight) {
        m_faceScaled = keyinput::ResizeFace(m_faceSource, m_nWidth, m_nHeight);
    }
    return m_faceScaled;
}

void Keyboard::DrawFace(QPainter& dc, bool keysOnly) {
    const QImage& face = ScaledFace();
    if (face.isNull())
        return;
    if (!keysOnly) {
        dc.drawImage(0, m_nTop, face);
        return;
    }
    // The key top is clamped to 0..face height so the source rectangle never has a negative
    // height.
    const int keyTop = std::min(std::max(KeyAreaTop(), 0), face.height());
    dc.drawImage(QPoint(0, m_nTop + keyTop), face, QRect(0, keyTop, face.width(), face.height() - keyTop));
}

int Keyboard::VirtualKeyOf(int qtKey) {
    return keyinput::VirtualKeyOf(qtKey);
}
