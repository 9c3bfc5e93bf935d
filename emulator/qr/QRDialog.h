// The QR window: the QR code the calculator shows on its LCD, enlarged, black
// on white at an integer zoom with 40 pixels of white round it, under a
// three-button tool bar (zoom 1, the largest zoom that fits the monitor,
// copy the code to the clipboard). A click on the code opens its text in the
// user's browser when it is a web address.
//
// The main window opens it when the firmware announces a QR text, hands it
// each new text with the LCD picture of that moment (SetQRText, Redraw), and
// destroys it when the firmware withdraws the text or the user closes it.
// The window keeps its own copy of the picture, so it shows the code until
// the next text arrives, whatever the LCD shows meanwhile.
//
// - Placement: at the saved QR window rectangle (emptied at every start of
//   the program), else beside the main window, on its side with more room.
//   The saved rectangle and QR_ZOOM are written when the window is
//   destroyed.
// - Sizing: the window is never smaller than zoom 1 and stays square round
//   the code; after a drag it snaps to the zoom the drag leads to (the
//   larger fit when only one side was enlarged, else the smaller one), and
//   any other size change snaps it to the zoom of its smaller side.
// - The close box sends WM_APP_QR_CLOSED to the main window and waits; the
//   main window destroys the window and deletes it once the event loop runs
//   again, so nothing is deleted inside the window's own handlers.
// - Keys typed into it and the right button make the main window active;
//   the window has no key handlers. Enter and Escape do nothing. System
//   keys (Alt, F10) stay with the window manager.
// - It shows without taking the keyboard from the main window.
#pragma once

#include <QPointer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "display/DisplayManager.h"
#include "dialogs/TessaronDialog.h"
#include "platform/UiBridge.h"

class QPushButton;
class Tessaron_ToolBar;

class QRDialog final : public CTessaronDialog, public DisplayManager {
    Q_OBJECT

public:
    // owner is the main window (parent and owner): it receives
    // WM_APP_QR_CLOSED through bridge at ownerHandle. The zoom starts at
    // QR_ZOOM of the settings when that is at least 1, else at 1.
    QRDialog(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle);
    ~QRDialog() override;

    // The code's type (3, or 11) and its text: length bytes of CP932 text,
    // kept as wide text; no text when text is null or cannot be converted.
    // A window already placed is sized again when the type changes the
    // code's size.
    void SetQRText(const char* text, size_t length, int type);
    // Takes pixels (the host pixel buffer, 16,384 bytes; null keeps the
    // picture it has) and shows the code from it, unless the window is
    // closing, destroyed or being sized.
    void Redraw(const uint8_t* pixels);
    // Draws the code from the window's picture (after copying pixels into
    // it, when given) at the current zoom: with withMargin at (40, tool bar
    // + 40) with the white margins round it, else at (0, 0). A null dc draws
    // nothing.
    void DrawQr(QPainter* dc, const uint8_t* pixels, bool withMargin);

    // --- Placement ---
    // With useSaved: the saved QR window rectangle, or beside the owner when
    // none is saved (PlaceBesideOwner). Without: the window keeps its
    // top-left corner and gets the size of the current zoom. Then shown on
    // top, snapped to the zoom of its size.
    void PlaceWindow(bool useSaved);
    // The window for the current zoom: at (0, 0), or beside the owner (with
    // the height of the tool bar + 120, which the minimum size raises).
    void GetWindowRectForZoom(RECT* out, bool besideOwner);
    // The zoom for a code area of cw x ch pixels (qr::ZoomFromSize): -1 when
    // there is none, 0 when it is the current zoom, 1 when the zoom changed
    // (the window is repainted).
    int SetZoomFromSize(int cw, int ch, bool useSmaller);
    // Beside the owner at zoom 1, shown on top (the first opening in a run,
    // and again when the monitors change).
    void PlaceBesideOwner();

    // Opens the text in the user's browser when it is a web address
    // (qr::AddressToOpen); false when nothing was opened.
    bool OpenInBrowser();

    int GetZoom() const { return m_nZoom; }
    int GetType() const { return m_nType; }
    // N: the side of the code's square in LCD dots.
    int GetCodeSize() const;
    const std::optional<QString>& GetText() const { return m_pszText; }
    Tessaron_ToolBar* GetToolBar() const { return m_pToolBar; }
    bool IsSizing() const { return m_bSizing != 0; }

protected:
    bool OnInitDialog() override;
    // Enter and Escape never close the window.
    void OnOK() override {}
    void OnCancel() override {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterMessageMap();
    void OnGetMinMaxInfo();
    void OnQrActivate(WPARAM state);
    void OnExitSizeMove();
    void OnSize(WPARAM type);
    // A maximised window: the code at the largest zoom the window holds.
    void ContainMaximised();
    void OnDestroy();
    void OnClose();
    void OnCopyQr();
    void OnFitZoom();
    void OnNormalZoom();
    void OnSizing();
    void OnLButtonDown(const QPoint& point);
    void OnSysCommand(WPARAM id);

    // Key and right-button messages of the window and its children make the
    // owner active; they then go on to the window.
    void PreTranslateMessage(QEvent* event);
    // The window beyond the code: the two margins, and the tool bar.
    int ExtraW() const;
    int ExtraH() const;
    // The frame the window manager puts round the window; the owner's until
    // the window is framed.
    QMargins FrameOrOwners() const;
    // Outside a drag: the zoom of the window's size, and the window set to
    // exactly that zoom.
    void SnapToZoom();
    // The window at r, shown on top and snapped to the zoom of its size.
    void ShowOnTop(const RECT& r);
    // The window of the current zoom at the window's top-left corner.
    RECT RectForZoomHere();

    QPointer<QWidget> m_pOwner;
    platform::MessageBridge* m_pBridge;
    platform::WindowHandle m_hOwner;
    uint8_t m_bClosing = 0;
    uint8_t m_bDestroyed = 0;
    Tessaron_ToolBar* m_pToolBar = nullptr;
    int m_nZoom = 1;
    int m_nType = 0;
    std::optional<QString> m_pszText;
    std::array<uint8_t, 256 * 64> m_pixels{};
    int m_bSizing = 0;
    // The window is maximised; its size limits are set again when it is
    // restored.
    bool m_bMaximised = false;
    QPushButton* m_btnFocus = nullptr;
    bool m_bInitialised = false;
};
