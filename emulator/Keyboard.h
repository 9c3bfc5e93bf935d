// Key input and the face picture of the main window: the key under a point
// or with a code in the model library's key table, the key shown pressed,
// and the face bitmap drawn at the picture's scale (the geometry comes from
// DisplayManager).
//
// This first form finds, presses and releases keys and draws the face scaled
// to the picture; the pressed-key look (inverted key with its frame) and the
// face resize of the key area alone come with the key drawing.
#pragma once

#include "DisplayManager.h"
#include "TessaronModel.h"

#include <QImage>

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
    // is already down).
    bool PressKey(const QPoint* point, const KeyCode* code);
    // Releases the pressed key; false when none is pressed or no window is set.
    bool ReleaseKey();
    bool GetPressedKey(int32_t* bKI, int32_t* bKO) const;

    // Shows a key pressed or released on the window.
    void DrawKey(const KeyInfo& key, bool pressed);
    // The face bitmap at the picture size, from the picture's top offset down.
    void DrawFace(QPainter& dc, bool keysOnly);

    // Windows virtual-key code of a Qt key (0 when it has none).
    static int VirtualKeyOf(int qtKey);

protected:
    KeyCode m_pressedKey{-1, -1};

private:
    // The face bitmap as the model gives it, and its last scaled copy.
    QImage m_faceSource;
    QImage m_faceScaled;
};
