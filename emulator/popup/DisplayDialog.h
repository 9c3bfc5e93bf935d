// The pop-up display: the calculator's LCD alone, enlarged, in a resizable
// window of its own under a one-button tool bar (Capture). The main window
// opens it (Open), draws every LCD change into it (RedrawLcd) and closes it;
// the window saves its rectangle when it is destroyed.
//
// - Opening places it at the saved pop-up rectangle, or, with none, at the
//   default size (194 x 73 LCD pixels below the tool bar, scale 1) centred on
//   the main window, moved into the primary monitor's work area.
// - A sizing drag keeps the LCD's aspect (AdjustSizingRect); when it ends the
//   window snaps to trunc(196 x scale) by trunc(scale x 73) plus the tool
//   bar, two scaled pixels wider than the picture, whose scale stays until
//   the next size change outside a drag. The LCD is not drawn during the
//   drag; the last picture is drawn again when the drag has ended.
// - Keys typed into it make the main window active; the key messages go to
//   the main window as WM_APP_POPUP_KEY, which it does not handle. System
//   keys (with Alt, and F10) are left to the window manager and the dialog.
// - Enter and Escape do nothing. The close box posts WM_APP_POPUP_CLOSED to
//   the main window, which then destroys the window.
// - Capture (command 32783) is handed to the main window.
//
// The picture is kept off screen: the window shows it whenever it is painted,
// so the LCD stays visible when the window is uncovered.
#pragma once

#include <QImage>
#include <QPointer>

#include <array>
#include <cstdint>

#include "display/DisplayManager.h"
#include "dialogs/TessaronDialog.h"
#include "platform/UiBridge.h"

class QPushButton;
class Tessaron_ToolBar;

class DisplayDialog final : public CTessaronDialog, public DisplayManager {
    Q_OBJECT

public:
    // wParam of WM_APP_POPUP_KEY.
    static constexpr WPARAM kPopupKeyDown = 1;
    static constexpr WPARAM kPopupKeyUp = 2;
    static constexpr WPARAM kPopupChar = 3;
    // lParam of WM_APP_POPUP_KEY points at this record while the message is
    // handled: the virtual key (key down and up) or the character, the
    // repeat count, and the flags (the key's scan code in bits 0-7, bit 14
    // set for an auto-repeated press, bit 15 set for a release).
    struct PopupKeyRecord {
        uint32_t key;
        uint32_t repeat;
        uint32_t flags;
    };
    // Key message lParam as a window receives it: repeat count in the low,
    // flags in the high 16 bits.
    static constexpr uint32_t kFlagRepeated = 0x4000;
    static constexpr uint32_t kFlagReleased = 0x8000;

    // The area below the tool bar.
    static constexpr QRgb kBackground = 0xFFD6E3D6;  // RGB(214, 227, 214)

    // owner is the main window: it owns this window, receives the forwarded
    // keys, the closed message and the Capture command (through bridge, to
    // ownerHandle), and is made active on key input.
    DisplayDialog(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle);
    ~DisplayDialog() override;

    // Creates the window if needed, places it (saved rectangle or default,
    // fitted into the work area), shows it on top and draws pixels (the host
    // pixel buffer, 16,384 bytes) with the display-off flag.
    void Open(const uint8_t* pixels, bool displayOff);
    // Draws the LCD into the window, unless a sizing drag is in progress or
    // the window is closed or destroyed. The picture is kept for redrawing
    // after a size change.
    void RedrawLcd(const uint8_t* pixels, bool displayOff);

    Tessaron_ToolBar* GetToolBar() const { return m_pToolBar; }
    // What the window shows below its tool bar (client coordinates).
    const QImage& Picture() const { return m_picture; }
    bool IsSizing() const { return m_bSizing != 0; }
    bool IsClosed() const { return m_bClosed != 0; }

    // --- Window geometry ---
    // The window beyond the picture: extraW = window width - client width,
    // extraH = window height - client height + the tool bar's height.
    void GetFrameExtra(int* extraW, int* extraH);
    // Keeps rect's top-left corner; the size of the picture at scale 1 plus
    // the frame.
    void GetDefaultRect(RECT* rect);
    // Moves rect (its size kept) so that the window the current scale needs
    // (GetLcdWindowSize plus extraW, extraH) lies inside the primary monitor's
    // work area with the window manager's frame. False, nothing changed, when
    // no monitor is known.
    bool FitRectToScreen(RECT* rect, int extraW, int extraH);
    // Fills the area below the tool bar with the background colour.
    void FillBackground();
    // The end of a sizing drag: the window fitted into the work area and set
    // to the LCD window size of the current scale.
    void FinishSizing();

protected:
    bool OnInitDialog() override;
    // Enter and Escape never close the window.
    void OnOK() override {}
    void OnCancel() override {}
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterMessageMap();
    LRESULT OnCreate();
    void OnDestroy();
    void OnSysCommand(WPARAM id, LPARAM lParam);
    void OnKeyDown(WPARAM key, LPARAM lParam);
    void OnKeyUp(WPARAM key, LPARAM lParam);
    void OnChar(WPARAM character, LPARAM lParam);
    void OnSizing(WPARAM edge, RECT* rect);
    void OnSize(WPARAM type, int cx, int cy);
    void OnExitSizeMove();
    // A maximised window: the LCD is fitted to it and drawn again.
    void ContainMaximised();
    // Moves and sizes the hidden window to r and fits the scales to its size.
    void MoveHidden(const RECT& r);
    void OnPopupActivate(WPARAM state);
    void OnGetMinMaxInfo();

    // Key and right-button messages of the window and its children: the main
    // window becomes active; the message then goes on to the window (true:
    // it has been handled here).
    bool PreTranslateMessage(QObject* watched, QEvent* event);
    void ForwardKey(WPARAM kind, uint32_t key, LPARAM lParam);
    // The picture the size of the client area, without the LCD.
    void ResizePicture();
    // The last LCD picture again (after a size change).
    void RedrawLastLcd();

    QPointer<QWidget> m_pOwner;
    platform::MessageBridge* m_pBridge;
    platform::WindowHandle m_hOwner;
    uint8_t m_bClosed = 0;
    int m_bSizing = 0;
    // The window is maximised; its size limits are set again when it is
    // restored, and its scales from before when it comes back to its size
    // from before.
    bool m_bMaximised = false;
    struct BeforeMaximise {
        QSize window;
        QSize picture;
        double scaleX = 1.0;
        double scaleY = 1.0;
    };
    BeforeMaximise m_beforeMaximise;
    // The window's size when it was last neither maximised nor minimised.
    QSize m_sizeNormal;
    Tessaron_ToolBar* m_pToolBar = nullptr;
    uint8_t m_bDestroyed = 0;
    QPushButton* m_btnFocus = nullptr;

    QImage m_picture;
    // The last LCD picture drawn and its display-off flag.
    std::array<uint8_t, 256 * 64> m_lastPixels{};
    bool m_bLastDisplayOff = false;
    bool m_bHasPixels = false;
};
