// The record of the emulator's saved settings.
//
// Every setting has a fixed index; the operations take the index. The main
// window keeps one record for its whole life; other windows build a short-
// lived record to read or write their own settings. The fields are public:
// a user assigns a field and then saves it by its index. Values live in the
// settings store (platform/SettingsStore.h) under the value names below.
#pragma once

#include <QString>

#include "platform/PlatformTypes.h"

namespace platform {
class SettingsStore;
}

class ProfileSettings {
public:
    // Setting indexes (1 and 16 name no setting).
    enum Index : int {
        MAIN_RECT = 0,     // M_DISPPOS_X1 .. M_DISPPOS_Y2
        POPUPDISP = 2,
        FRAME = 3,
        CAPTDOT = 4,
        CAPTZOOM = 5,
        POPUP_RECT = 6,    // DISPPOS_X1 .. DISPPOS_Y2
        POS_TOP = 7,
        POS_LEFT = 8,
        R_VER = 9,
        QR_ZOOM = 10,
        QR_RECT = 11,      // QRPOS_X1 .. QRPOS_Y2
        OSUPDATE = 12,
        SIZE_MAXZOOM = 13,
        ANS_DIGITS = 14,
        RAM_BACKUP = 15,
        KEYLOG_RECT = 17,  // KEYLOGPOS_X1 .. KEYLOGPOS_Y2
        KEYLOGFONT = 18,
        LOGWIN = 50,
        LOGWIN_TOP = 51,
        LOGWIN_LEFT = 52,
        COM_PORT = 53,
        COM_SPEED = 54,
    };

    // Every field at its value at construction; then, with load, Load().
    explicit ProfileSettings(bool load);
    ~ProfileSettings();

    // Fills every field from the store.
    void Load();

    // These read the store only and neither use nor change a record.
    // An integer setting's stored value or its default; KEYLOGFONT outside
    // 6-72 reads as 24; any other index gives 0.
    static int ReadInt(int index);
    // The rectangle 0, 6, 11 or 17 into *dest (when given) and as the result;
    // the empty rectangle for any other index. Every coordinate read from the
    // store (here and by Load) is clamped to -kCoordinateLimit ..
    // kCoordinateLimit, the range of window positions, so that a huge value
    // in a damaged or hand-edited file cannot overflow the arithmetic on it;
    // an inverted rectangle stays inverted (an empty one).
    static RECT ReadRect(int index, RECT* dest);
    static constexpr int kCoordinateLimit = 32767;
    // R_VER (default empty) or COM_PORT (default "COM1") into dest; returns
    // a copy of dest, which any other index leaves unchanged.
    static QString ReadString(int index, QString& dest);

    // Stores value into the field of an integer setting, then SaveInt(index).
    void SetInt(int index, int value);
    // Stores the rectangle 0, 6, 11 or 17, then SaveRect(index).
    void SetRect(int index, const RECT& rect);
    // Assigns and writes R_VER or COM_PORT; any other index does nothing.
    void SetString(int index, const QString& text);
    // Writes the field of index: an integer, a rectangle's four values or a
    // text. Any other index writes nothing.
    void SaveInt(int index);
    // Writes the four values of rectangle 0, 6, 11 or 17.
    void SaveRect(int index);
    // Writes the record back; with skipWindowState the rectangles and
    // KEYLOGFONT stay as they are in the store. POS_TOP and POS_LEFT are
    // never written here.
    void SaveAll(bool skipWindowState);

    RECT m_rcMain;                 // 0
    int m_nPopupDisp = 0;          // 2  pop-up display open
    int m_nFrame = 0;              // 3  outer frame on captures
    int m_nCaptDot = 0;            // 4
    int m_nOsUpdate = 1;           // 12
    int m_nCaptZoom = 1;           // 5
    RECT m_rcPopup;                // 6
    int m_nPosTop = 0;             // 7
    int m_nPosLeft = 0;            // 8
    QString m_strRomVersion;       // 9
    // 13: while non-zero, the end of a move or resize of the main window does
    // not save its rectangle.
    int m_nSizeMaxZoom = 0;
    RECT m_rcKeylog;               // 17
    int m_nKeylogFont = 24;        // 18 key log font size in points
    RECT m_rcQR;                   // 11
    int m_nQRZoom = 1;             // 10
    int m_nLogWin = 0;             // 50 tool-link window flag
    int m_nLogWinTop = 0;          // 51
    int m_nLogWinLeft = 0;         // 52
    QString m_strComPort;          // 53 serial port name
    int m_nComSpeed = 115200;      // 54 serial speed
    int m_nAnsDigits = 23;         // 14
    int m_nRamBackup = 0;          // 15

private:
    int* IntField(int index);
    RECT* RectField(int index);
    QString* TextField(int index);
    void SaveTo(platform::SettingsStore& store, int index);
};

// Serial port values of the tool link; the same defaults as COM_PORT and
// COM_SPEED.
struct SerialPortSettings {
    QString m_strPortName = QStringLiteral("COM1");
    int m_nSpeed = 115200;
};
