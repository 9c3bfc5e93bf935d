// Key input and the face picture of the main window: the key under a point
// or with a code in the model library's key table, the key shown pressed
// (inverted, with a frame in the model's frame colour) and released, and the
// face bitmap drawn at the picture's scale (the geometry comes from
// DisplayManager).
//
// Drawing goes into the window's picture (SetPicture: the off-screen image
// that the window shows) and the window is then asked to show the changed
// part; without a picture only the window is asked to repaint.
#pragma once

#include "display/DisplayManager.h"
#include "TessaronModel.h"

#include <QImage>
#include <QRect>

#include <cstdint>

class QPainter;
class QPoint;

// A calculator key: the key-matrix masks, bKI first.
struct KeyCode {
    int32_t bKI;
    int32_t bKO;
};

class Keyboard : public DisplayManager {
public:
    enum FindMode : int { FIND_BY_POINT = 1, FIND_BY_CODE = 2 };

    Keyboard();

    // Mode 1: the first key (table order) whose scaled rectangle holds the
    // point (window coordinates, borders included); mode 2: the first key
    // with the code. The winner's unscaled record goes to out.
    bool FindKey(int mode, KeyInfo* out, const QPoint* point, const KeyCode* code);
    // Presses the key under the point, or with the code: another pressed key
    // is released first. True when a key was found (again for the key that
    // is already down, which stays drawn as it is).
    bool PressKey(const QPoint* point, const KeyCode* code);
    // Releases the pressed key; false when none is pressed or no window is set.
    bool ReleaseKey();
    bool GetPressedKey(int32_t* bKI, int32_t* bKO) const;

    // Shows a key pressed (its pixels inverted, then its frame) or released
    // (the key area of the face drawn again).
    void DrawKey(const KeyInfo& key, bool pressed);
    // The pressed-key frame round the key whose corners (inclusive) are
    // rect's left, top, right() and bottom(), in the model's frame colour.
    void DrawKeyFrame(QPainter& dc, const QRect& rect);
    // The face bitmap at the picture size: all of it from the picture's top
    // offset down, or with keysOnly only its rows from the key area's top.
    void DrawFace(QPainter& dc, bool keysOnly);
    // The pressed key's look on dc, when a key is pressed (a full redraw of
    // the window's picture keeps the key shown pressed).
    void DrawPressedKey(QPainter& dc);

    // The off-screen picture of the window that DrawKey draws into; it must
    // outlive its use (null: none).
    void SetPicture(QImage* picture) { m_pPicture = picture; }

    // Windows virtual-key code of a Qt key (0 when it has none).
    static int VirtualKeyOf(int qtKey);

protected:
    KeyCode m_pressedKey{-1, -1};

private:
    // The face's key area top in picture rows: trunc(GetKeyPosition() x scale y).
    int KeyAreaTop() const;
    const QImage& ScaledFace();

    QImage* m_pPicture = nullptr;
    // The face bitmap as the model gives it, and its copy at the picture size.
    QImage m_faceSource;
    QImage m_faceScaled;
};
