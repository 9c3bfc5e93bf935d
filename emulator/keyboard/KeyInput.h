// The parts of the key input that need no window: the key rectangles at the
// picture's scale, the pressed-key look (inverted key and its frame), the
// face picture resized to the window, the PC keys as the window's key
// messages, and the fixed key sequence of Ctrl+R.
#pragma once

#include "TessaronModel.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <Qt>

#include <cstdint>

class QPainter;

namespace keyinput {

// Virtual-key codes: those of the model's PC-keyboard table and those the
// key handlers look at.
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;

// The virtual key of a Qt key: letters 'A'-'Z', digits '0'-'9', F1-F24 and
// the editing and cursor keys; 0 for a key without one (punctuation comes
// through its character).
int VirtualKeyOf(int qtKey);

// What one key event of Qt becomes in the window's key messages.
struct KeyMessages {
    int keyDown = 0;       // WM_KEYDOWN with this virtual key; 0: none
    QString characters;    // one WM_CHAR per character, after WM_KEYDOWN
    bool keyUp = false;    // WM_KEYUP
    int keyUpVk = 0;       // its virtual key (0 for a key without one)
    bool ctrl = false;     // Ctrl is held once this event has happened
};

// A press gives WM_KEYDOWN (when the key has a virtual key) and WM_CHAR for
// its text; an auto-repeated press gives them again, so a held key repeats.
// A release gives WM_KEYUP, except the release that X11 puts before every
// auto-repeated press (autoRepeat set): the key stays down. The Ctrl state
// comes from the event's modifiers (the Ctrl key itself counts as held when
// pressed and as let go when released).
KeyMessages TranslateKeyEvent(bool press, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers,
                              bool autoRepeat);

// A system key: Alt, a key typed with Alt, or F10. It belongs to the window
// manager and the menus (Alt+F4 closes a window), never to the calculator.
bool IsSystemKey(int qtKey, Qt::KeyboardModifiers modifiers);

// A PC key as the model's PC-keyboard table looks it up: a character or a
// virtual key (the other one 0).
struct PcKey {
    int character;
    int virtualKey;
};

// The fixed sequence of Ctrl+R: BACK, HOME, HOME, OK, SETTINGS, down, down,
// OK, down, down, OK, OK.
inline constexpr int kKeySequenceLength = 12;
inline constexpr PcKey kKeySequence[kKeySequenceLength] = {
    {'b', 0}, {0, VK_HOME}, {0, VK_HOME}, {'o', 0}, {'e', 0}, {0, VK_DOWN},
    {0, VK_DOWN}, {'o', 0}, {0, VK_DOWN}, {0, VK_DOWN}, {'o', 0}, {'o', 0},
};

// The key's rectangle on the window for the hit test: left = trunc(nX sx),
// top = faceTop + trunc(nY sy), right = left + trunc(nWidth sx), bottom =
// top + trunc(nHeight sy), all four edges inclusive (QRect's right() and
// bottom() are these edges).
QRect KeyHitRect(const KeyInfo& key, double sx, double sy, int faceTop);

// The key's rectangle as it is drawn: x = round(nX sx), y = faceTop +
// round(nY sy), w = round(nWidth sx), h = round(nHeight sy), halves rounded
// away from zero.
QRect KeyDrawRect(const KeyInfo& key, double sx, double sy, int faceTop);

// Inverts the colour of every pixel of rect (the pressed key).
void InvertRect(QPainter& dc, const QRect& rect);

// The 2-pixel frame with bevelled corners just outside a pressed key whose
// corners (all inclusive) are L, T, R, B, in colour.
void DrawKeyFrame(QPainter& dc, int L, int T, int R, int B, const QColor& colour);

// A colour in the 0x00BBGGRR form of the model library.
QColor ColorOfRef(uint32_t colorRef);

// The face picture resized to w x h: bicubic when either side grows, area
// averaging otherwise. A null picture, or a size of 0, gives a null one.
QImage ResizeFace(const QImage& face, int w, int h);

}  // namespace keyinput
