// Geometry and drawing of one LCD picture: on the calculator's face in the
// main window, alone in the pop-up display and the QR window, and as the
// capture bitmap on the clipboard. The pixel buffer it draws is the host's
// 256 x 64 bytes (values 0-3; row 0 the status symbols, rows 1-63 the dots).
//
// A "device context" here is a QPainter on the owner window's off-screen
// image; the owner shows that image after drawing. Everything runs on the
// user-interface thread.
#pragma once

#include "display/Jm508Data.h"
#include "platform/PlatformTypes.h"
#include "platform/Services.h"

#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <vector>

class QPainter;
class QPaintDevice;
class QWidget;
class ProfileSettings;
class LcdWindowHost;

namespace platform {
class DispatchTable;
struct CommandUi;
}

class DisplayManager {
    friend class Jm508Data;

public:
    // lcdOnly: false for the face picture of the main window, true for the
    // windows that show the LCD alone.
    explicit DisplayManager(bool lcdOnly = false);

    // Sets the scales from a client size; false when a scale had to be raised
    // to its minimum (0.5 for the face, 1.0 for the LCD alone).
    bool FitToClient(int cx, int cy, bool uniform);
    void GetBaseSize(int* w, int* h) const;
    void GetDisplaySize(int* w, int* h) const;
    void GetScales(double* sx, double* sy) const;
    void SetTop(int top) { m_nTop = top; }
    int GetTop() const { return m_nTop; }
    void SetHwnd(QWidget* wnd) { m_hWnd = wnd; }
    QWidget* GetHwnd() const { return m_hWnd; }
    bool IsLcdOnly() const { return m_bLcdOnly; }
    int GetCaptureZoom() const { return m_nCaptureZoom; }
    int GetSymbolHeight() const { return m_nSymbolHeight; }

    // Size of the dot area in window pixels.
    void GetLcdDrawSize(int* w, int* h) const;
    // Top-left corner of the dot area (x when x is true, else y).
    int GetLcdPosition(bool x, bool forCapture);
    // Top-left corner of the symbol row.
    int GetSymbolRowPosition(bool x) const;
    int UpdateSymbolHeight();
    // The size an LCD-only window needs for its picture.
    void GetLcdWindowSize(int* w, int* h);
    // Bends a dragged window rectangle so the picture keeps its aspect; edge is
    // the sizing code 1-8 (left, right, top, top-left, top-right, bottom,
    // bottom-left, bottom-right), extraW/extraH the window beyond the picture.
    void AdjustSizingRect(unsigned edge, RECT* rect, int extraW, int extraH);

    // Draws the symbols and the dot area of pixels (16,384 bytes) into dc;
    // with displayOff only the symbol row is drawn. A null dc draws nothing.
    void DrawLcd(QPainter* dc, const uint8_t* pixels, bool displayOff);
    // Puts the capture picture of pixels at zoom 1-3 (any other: 1) on the
    // clipboard. screenDC is the window's picture; null does nothing.
    void CaptureToClipboard(QPaintDevice* screenDC, const uint8_t* pixels, int zoom, bool frame, bool displayOff);
    // The capture picture itself: (192 z + 2) x (73 z + 2) pixels.
    QImage ComposeCapture(const uint8_t* pixels, int zoom, bool frame, bool displayOff);

    // The tool link's symbol prefix: the status symbols as two-bit dots (four
    // per byte, leftmost in the highest bits) ORed into screenBuffer
    // (bufferSize bytes; dots beyond it are dropped), from the copy of display
    // plane 0xF800 in planeCopy (2,048 bytes).
    // The model's own symbols, when the model offers a 32-bit shown strip:
    // symbol i is on when byte i of planeCopy is not 0; dot y W + x for the
    // strip's width W. False (buffer untouched) when the model has none.
    bool BuildModelSymbolPrefix(const uint8_t* planeCopy, uint8_t* screenBuffer, size_t bufferSize);
    // The program's own symbols from the 192 x 8 capture strip: symbol n is on
    // when the bit of its column is set in row 0 of planeCopy; dot 192 y + x.
    void BuildSymbolPrefix(const uint8_t* planeCopy, uint8_t* screenBuffer, size_t bufferSize);

    // --- Hookups of the main window (its face picture with the LCD) ---
    //
    // Paint: unless a sizing drag is in progress, rebuilds the monitor list
    // (when it changed, the QR window re-places itself, or, without one, the
    // saved QR window rectangle is emptied; then a pause of 1,000 ms), fits
    // the picture to the client area below the tool bar, lays out the tool
    // bar and redraws everything. The window's first-paint work (title,
    // pop-up display) comes before it.
    void OnPaint(LcdWindowHost& host);
    // The whole picture off screen: cushion and face, then (unless sizing)
    // the LCD, the pop-up display's LCD and the title; then shown below the
    // tool bar.
    void RedrawAll(LcdWindowHost& host);
    // WM_APP_LCD_CHANGED: the LCD drawn again into the window's picture and
    // shown. Returns 0.
    LRESULT OnLcdChanged(LcdWindowHost& host);
    // The LCD, the pop-up display's LCD and the title, unless sizing or dc is null.
    void DrawLcdAll(LcdWindowHost& host, QPainter* dc);
    // Capture Screen, the Capture tool bar button, Ctrl+C and Ctrl+Insert: a
    // fresh read of the display planes to the clipboard at CAPTZOOM, with the
    // frame when FRAME is set. Nothing without a window picture.
    void OnCaptureScreen(LcdWindowHost& host);
    // Outer Frame: FRAME toggled and saved at once; its menu item is checked
    // while FRAME is set.
    static void OnOuterFrame(ProfileSettings& settings);
    static void OnUpdateOuterFrame(const ProfileSettings& settings, platform::CommandUi& ui);
    // Enters the handlers above into the window's table: WM_APP_LCD_CHANGED,
    // commands 32774 and 32783 (capture) and 32775 (Outer Frame with its
    // update). host must outlive the table's use.
    void RegisterLcdHandlers(platform::DispatchTable& table, LcdWindowHost& host);

protected:
    // Dot area of the working copy as a 192 x 63 picture on the given canvas.
    static QImage FillLcdBitmaps(const QImage& canvas);
    // The dots of the working copy into a capture of zoom z.
    static void DrawCaptureDots(QPainter& capture, int z, int rowHeight);

    QPainter* m_pDC = nullptr;
    bool m_bLcdOnly;
    QWidget* m_hWnd = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nCaptureZoom = 1;
    int m_nSymbolHeight = 0;
    QPaintDevice* m_pScreenDC = nullptr;
    QPainter* m_pCaptureDC = nullptr;
    ModelDataManage* m_pModelData = nullptr;
    int m_nTop = 0;
    double m_dScaleX = 1.0;
    double m_dScaleY = 1.0;
};

// Area-averaging stretch of a 32-bit picture to w x h (each target pixel the
// mean of the source area it covers); the smooth stretch of the dot area at a
// magnification of 2 or more and of the symbol strips on screen.
QImage StretchHalftone(const QImage& source, const QRect& region, int w, int h);

// What the main window lends the LCD handlers: its off-screen picture, its
// pixel buffer and settings, and the pieces of its paint that belong to other
// parts of the window.
class LcdWindowHost {
public:
    virtual ~LcdWindowHost() = default;
    // The off-screen picture of the whole client area (tool bar included);
    // null while the window has none. Everything is drawn into it, then
    // shown with ShowBackBuffer.
    virtual QImage* BackBuffer() = 0;
    virtual void ShowBackBuffer(const QRect& area) = 0;
    virtual QSize ClientSize() = 0;
    // A sizing drag is in progress.
    virtual bool IsSizing() = 0;
    // The host pixel buffer (16,384 bytes), held still while it is drawn, and
    // the display-off flag.
    virtual const uint8_t* PixelBuffer() = 0;
    virtual bool DisplayOff() = 0;
    // Reads the display planes into the pixel buffer again and returns it.
    virtual const uint8_t* CaptureVram() = 0;
    virtual ProfileSettings& Settings() = 0;
    // Cushion strips and the face with its pressed key.
    virtual void DrawCushionAndFace(QPainter& dc) = 0;
    // The pop-up display's LCD; nothing while it is closed.
    virtual void RedrawPopupLcd(const uint8_t* pixels, bool displayOff) = 0;
    // The title with the key-log mode.
    virtual void UpdateTitle() = 0;
    virtual void RelayoutToolBar() = 0;
    // Re-places the open QR window; false when none is open.
    virtual bool ReplaceQrWindow() = 0;
};

// Puts the w x h picture at the top left of dc on the clipboard through the
// clipboard seam; when the clipboard is not available the picture is dropped.
void CopyDcToClipboard(const QImage& dc, int w, int h);

// Process-wide list of monitors, as the screens seam reports them (the
// primary one first). Built by RefreshMonitorList; GetMonitorWorkArea finds
// the work area of the first monitor containing a point (negative
// coordinates count as 0): true, or the first monitor's work area and false
// when none contains it, or an empty rectangle and false when the list is
// empty. MonitorsChanged rebuilds a non-empty list and tells whether it
// differs from before.
void RefreshMonitorList();
int GetMonitorCount();
const platform::ScreenInfo* GetMonitorEntry(int i);
bool GetMonitorWorkArea(RECT* out, int x, int y);
bool MonitorsChanged();
void FreeMonitorList();
// The rectangle round all monitors of the list (empty while it is empty).
QRect GetDesktopRect();
