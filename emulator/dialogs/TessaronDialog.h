// The base of the program's modeless tool windows (the pop-up display, the
// QR window, the key log window): a dialog owned by the main window, with
// its own message map, a pinned mode, a context-menu hook and the placement
// helpers those windows share.
//
// Message map. Every window message of a tool window goes through one
// dispatch table (platform/Dispatch.h), as the main window's do. Qt events
// become messages here:
//   activation change          WM_ACTIVATE (WA_ACTIVE / WA_INACTIVE)
//   a move while not pinned    WM_MOVING (lParam: RECT* of the window now)
//   a move or resize by the program (SetWindowPos) and a correction of the
//   window manager's while pinned: WM_WINDOWPOSCHANGING (lParam: RECT* that
//   the handler may change)
//   a context-menu request     WM_CONTEXTMENU (wParam: the QWidget* under the
//                              pointer, lParam: the screen point as
//                              platform::MakePointParam gives it)
//   the close box              WM_SYSCOMMAND (SC_CLOSE)
//   size changes and the end of a sizing drag: WM_SIZE, WM_SIZING,
//   WM_EXITSIZEMOVE (from placement::SizeMoveTracker)
// The base enters WM_ACTIVATE, WM_MOVING, WM_WINDOWPOSCHANGING, WM_CONTEXTMENU
// and the default WM_SYSCOMMAND (the close box ends the dialog through
// OnCancel); a derived window adds its own entries, and an entry of its own
// replaces the base's for the same message (one that replaces WM_ACTIVATE
// calls HandFocusToPinOwner first, as the pop-up display does).
//
// Pinned mode. While the main window shows a modal dialog (the about box, a
// question), it pins each open tool window to that dialog: a pinned window
// keeps its place and size (the program's own moves are refused, and a move
// or resize by the window manager is undone), activating it or asking it
// for its context menu hands the keyboard focus to the dialog instead. The
// main window unpins the windows when the dialog has ended.
//
// Life. The window exists from construction; Create runs WM_CREATE and then
// OnInitDialog (not shown yet); DestroyWindow runs WM_DESTROY once and hides
// the window (a window never created gets no WM_DESTROY), after which the
// owner deletes the object (deleteLater when it may be inside one of the
// window's own handlers). Enter and Escape end the
// dialog through OnOK and OnCancel, which hide it; a window that must never
// be ended by them overrides both.
//
// Rectangles are the window as Qt places it (without the frame and title bar
// of the window manager), right and bottom exclusive, in screen coordinates.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QSize>

#include <cstdint>

#include "platform/Dispatch.h"
#include "platform/PlatformTypes.h"
#include "platform/WindowMessages.h"

class QContextMenuEvent;
class QPushButton;

namespace placement {
class SizeMoveTracker;
}

class CTessaronDialog : public QDialog, public platform::WindowMessages {
    Q_OBJECT

public:
    // A tool window owned by parent (the main window): it stays above it and
    // has no task bar entry of its own.
    explicit CTessaronDialog(QWidget* parent);
    ~CTessaronDialog() override;

    // --- Pinned mode ---
    // With query false: pinned mode on (pinned non-zero) or off, and the
    // window that takes the focus while pinned (owner, may be null); the
    // window keeps the rectangle it has now. With query true: nothing
    // changes. Returns whether the window is pinned (non-zero) or not.
    int PinnedMode(bool query, int pinned = 0, QWidget* owner = nullptr);
    QWidget* GetPinOwner() const { return m_pPinOwner; }
    bool IsPinned() const { return m_bPinned != 0; }
    // The rectangle the window keeps while pinned.
    RECT GetPinnedRect() const { return m_rcPinned; }

    // --- Life ---
    // WM_CREATE (a result of -1 fails the creation), then OnInitDialog. The
    // window is not shown. Runs once; false when the creation failed.
    bool Create();
    // WM_DESTROY (once), then the window is hidden and its sizing messages
    // stop. Nothing for a window Create never ran for.
    void DestroyWindow();
    bool IsWindowDestroyed() const { return m_bWindowDestroyed; }
    // Ends the dialog with result: it is hidden, not destroyed.
    void EndDialog(int result);

    // --- Messages ---
    // Runs the window's handler of msg now and returns its result; 0 when it
    // has none. WM_COMMAND carries the command id in the low word of wParam.
    LRESULT SendMessage(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    const platform::DispatchTable& GetDispatchTable() const { return m_dispatch; }

    // --- Placement ---
    RECT GetWindowRect() const;
    // Moves and sizes the window to r as the program's own move (not taken
    // for a user's drag). WM_WINDOWPOSCHANGING sees it first: a pinned
    // window stays where it is.
    void SetWindowPos(const RECT& r);
    // The frame and title bar the window manager puts round the window
    // (empty before the window is shown, and without a window manager), and
    // round another top-level window.
    QMargins FrameMargins() const { return FrameMarginsOf(this); }
    static QMargins FrameMarginsOf(const QWidget* window);
    // Turns the window's resize and move events into WM_SIZE, WM_SIZING and
    // WM_EXITSIZEMOVE; tests end a drag with its SettleNow.
    placement::SizeMoveTracker* GetSizeTracker() const { return m_pSizeTracker; }

protected:
    // The table derived windows add their entries to.
    platform::DispatchTable& MessageMap() { return m_dispatch; }

    // After WM_CREATE; true to keep the default focus.
    virtual bool OnInitDialog();
    // Enter and Escape (and Qt's accept and reject): end the dialog with
    // platform::IDOK or IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();
    // The window's own context menu, asked for while not pinned: target is
    // the widget under the pointer. None by default.
    virtual void ShowContextMenu(QWidget* target, const QPoint& globalPos);

    // Handlers of the base's map.
    void OnActivate(WPARAM state);
    void OnMoving(const RECT* rect);
    void OnWindowPosChanging(RECT* pos);
    void OnContextMenu(QWidget* target, const QPoint& globalPos);
    // The default of WM_SYSCOMMAND: SC_CLOSE ends the dialog through
    // OnCancel; other commands do nothing.
    void DefaultSysCommand(WPARAM id);

    // While pinned to an owner: the owner gets the keyboard focus and a
    // repaint (queued); true then, false (nothing done) otherwise.
    bool HandFocusToPinOwner();
    // An activation (state not WA_INACTIVE) gives the keyboard focus to the
    // pin owner while pinned, else to focus (when given).
    void FocusOnActivate(WPARAM state, QWidget* focus);
    // The hidden button that takes the keyboard focus when the window is
    // activated; the window watches its events.
    QPushButton* CreateFocusButton();
    // The events that make the owner window active when they reach a tool
    // window: a key pressed or released, except the system keys (Alt, a key
    // typed with Alt, F10), which belong to the window manager; and the
    // right button pressed.
    static bool ActivatesOwner(const QEvent* event);
    // Context-menu requests of child (the widget that receives them; for a
    // scroll area its viewport) go through WM_CONTEXTMENU too.
    void RouteContextMenu(QWidget* child);

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RegisterBaseMessageMap();
    // A pinned window that has moved or changed size goes back (queued, once).
    void KeepPinnedRect();

    platform::DispatchTable m_dispatch;
    placement::SizeMoveTracker* m_pSizeTracker = nullptr;

    int m_bPinned = 0;
    RECT m_rcPinned{};
    QPointer<QWidget> m_pPinOwner;
    // The size limits the window had before it was pinned.
    QSize m_minBeforePin;
    QSize m_maxBeforePin;
    bool m_bCorrectionQueued = false;

    bool m_bCreated = false;
    bool m_bCreateFailed = false;
    bool m_bWindowDestroyed = false;
};
