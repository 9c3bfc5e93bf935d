// The main window: the calculator's face with its LCD under a tool bar and a
// menu, and the hub of the emulator. Its bases hold the simulated calculator
// (T6Control) and the key input and face geometry (Keyboard over
// DisplayManager); its members own the tool bar, the settings record and the
// child windows.
//
// It is a top-level window that runs like a modal dialog: DoModal creates it
// (WM_CREATE configures and starts the simulator, then OnInitDialog), shows it
// and runs until EndDialog; then the window is destroyed (WM_DESTROY). Enter
// and Escape never end it: every key goes to the calculator's key handlers,
// except while the menu bar holds the keyboard (menu mode, MenuMode.h).
//
// Every window message and command reaches its handler through one dispatch
// table (platform/Dispatch.h): menus, the tool bar, accelerators, the
// simulator's run thread (through the UI bridge) and commands sent from
// outside all end in Dispatch.
#pragma once

#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "calculator/FirmwareSource.h"
#include "keyboard/Keyboard.h"
#include "calculator/T6Control.h"
#include "dialogs/WindowPlacement.h"
#include "mainwindow/MenuMode.h"
#include "platform/WindowManagerFocus.h"
#include "platform/Dispatch.h"
#include "platform/PlatformTypes.h"
#include "platform/UiBridge.h"
#include "platform/WindowMessages.h"
#include "toollink/PacketOutbox.h"

QT_BEGIN_NAMESPACE
class QKeyEvent;
class QMenu;
class QPushButton;
QT_END_NAMESPACE

class DisplayDialog;
class KeylogEditor;
class MainWindowLink;
class ProfileSettings;
class QRDialog;
class Tessaron_ToolBar;

// The main window's title, rebuilt by BuildWindowTitle. (The main window's
// handle on the UI bridge, g_hMainWnd, is the tool link's.)
extern QString g_windowTitle;

// "qn-Tessaron".
QString GetModelName();
// g_windowTitle := the model name, a space and string 103 ("Emulator").
void BuildWindowTitle();

// The accelerator table of the main window: I without modifiers gives the
// capture-key command, Ctrl+R the key-sequence command. 0 for any other key.
uint32_t TranslateAccelerator(const QKeyEvent& event);

// Holds the UI bridge ahead of T6Control, which talks through it: the bridge
// is built before and destroyed after the simulated calculator.
class MainWindowBridge {
protected:
    platform::UiBridge m_uiBridge;
};

class CTessaronEmulatorDlg : public QMainWindow,
                             protected MainWindowBridge,
                             public T6Control,
                             public Keyboard,
                             private LcdWindowHost,
                             public platform::WindowMessages {
    Q_OBJECT

public:
    // Commands of the dialog's two buttons.
    static constexpr uint32_t ID_OK = 1;
    static constexpr uint32_t ID_CANCEL = 2;
    // lParam of WM_KEYDOWN and WM_KEYUP: Ctrl is held (from the key event's
    // modifiers, once the event has happened).
    static constexpr LPARAM KF_CTRL = 1;

    // The face the program carries unless a test passes another firmware.
    explicit CTessaronEmulatorDlg(const FirmwareSource& firmware = BuiltinFirmware());
    ~CTessaronEmulatorDlg() override;

    // --- The window's life ---
    // Creates the window: WM_CREATE (simulator set-up and the ON key), then
    // OnInitDialog, then shows it. False when the creation handler fails.
    bool Create();
    // Create, run until EndDialog, destroy the window; the dialog's result.
    int DoModal();
    // Ends the dialog with result; the window is destroyed once its run ends.
    void EndDialog(int result);
    // WM_DESTROY (once) and the window hidden.
    void DestroyWindow();
    bool IsDialogEnded() const { return m_bEnded; }
    int DialogResult() const { return m_nResult; }

    // Sends a message to this window: runs its handler now and returns the
    // result. WM_COMMAND carries the command id in the low word of wParam.
    LRESULT SendMessage(uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0);
    const platform::DispatchTable& GetDispatchTable() const { return m_dispatch; }
    platform::WindowHandle GetSafeHwnd() const { return m_hSelf; }
    platform::MessageBridge& GetBridge() { return m_uiBridge; }

    // --- Parts other windows use ---
    ProfileSettings& GetSettings() { return *m_pSettings; }
    Tessaron_ToolBar* GetToolBar() const { return m_pToolBar; }
    QMenu* GetToolsMenu() const { return m_pToolsMenu; }
    QWidget* GetFaceWidget() const { return m_pFace; }
    QWidget* GetModalDialog() const { return m_pModalDialog; }
    DisplayDialog* GetDisplayDialog() const { return m_pDisplayDlg; }
    QRDialog* GetQrDialog() const { return m_pQRDlg; }
    KeylogEditor* GetKeylogWindow() const { return m_pKeylogDlg; }
    QWidget* GetLogPlayerWindow() const { return m_pLogPlayerWnd; }
    // The main window on the local link (its endpoint is published from
    // OnInitDialog to WM_DESTROY).
    MainWindowLink* GetLink() const { return m_pLink.get(); }
    // Sends a tool packet (copy-data code 3) to the evaluation tool, the
    // first published window whose title contains kToolTitlePhrase, and
    // waits for its answer; nullopt when none answered (the packet is then
    // dropped). Packets handed over with WM_APP_TOOL_SEND come here through
    // one queue, in their order.
    std::optional<int32_t> SendToolPacket(const std::vector<uint8_t>& packet);
    // How many times the shutdown work of WM_DESTROY has run (0 or 1).
    int ShutdownRuns() const { return m_nShutdownRuns; }

    // Removes the first item of menu whose text equals text exactly ("&"
    // included), and with withSeparator a separator just before it (not at
    // position 0). No match: nothing changes.
    static void DeleteMenuItemByText(QMenu* menu, const QString& text, bool withSeparator);

    // The modal-dialog hand-over: while a modal dialog runs over the main
    // window, m_pModalDialog points at it and the open child windows (pop-up
    // display, QR window, key log window) are pinned to it.
    void BeginModalDialog(QWidget* dialog);
    void EndModalDialog();
    // Opens (true) or closes (false) the pop-up display; nothing when it is
    // already so. Opening saves POPUPDISP 1 and checks the tool bar button,
    // closing saves 0 and unchecks it.
    void ShowPopupDisplay(bool show);

    // --- Handlers of the main window ---
    void OnSysCommand(WPARAM id, LPARAM lParam);
    LRESULT OnCreate();
    bool OnInitDialog();
    void OnOK();
    void OnCancel();
    void OnDestroy();
    void OnPaint();
    LRESULT OnQueryDragIcon();
    void OnInitMenuPopup(QMenu* menu);
    void OnContextMenu();
    void OnCaptureZoom(int zoom);
    void OnUpdateCaptureZoom(int zoom, platform::CommandUi& ui);
    void OnFrameButton();
    void OnRamBackup();
    void OnUpdateRamBackup(platform::CommandUi& ui);
    void OnLockScreen();
    void OnUpdateLockScreen(platform::CommandUi& ui);
    void OnLogPlayer();
    void OnUpdateLogPlayer(platform::CommandUi& ui);
    void OnExit();
    void OnAbout();
    void OnMemoryWriteButton();

    // Key input: mouse and PC keys to calculator keys.
    void OnLButtonDown(const QPoint& point);
    void OnLButtonDblClk(const QPoint& point);
    void OnLButtonUp(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnKeyDown(int virtualKey, bool ctrlHeld);
    void OnChar(int character);
    void OnKeyUp(int virtualKey, bool ctrlHeld);
    void OnActivate(WPARAM state);
    LRESULT OnAppPlayerKeyDown(WPARAM bKI, LPARAM bKO);
    LRESULT OnAppPlayerKeyUp();
    void OnCaptureKey();
    void OnKeySequence();
    bool OnKeyPressed();

    // Placement and sizing.
    void RestorePlacement(RECT r);
    bool ClipToMonitor(RECT* r);
    void GetFrameExtra(int* w, int* h);
    void DrawCushion(QPainter* dc);
    void OnNormal();
    void OnFit();
    void OnSizing(WPARAM edge, RECT* rect);
    void OnSize(WPARAM type, int cx, int cy);
    void OnExitSizeMove();
    void OnGetMinMaxInfo();
    void FitWindowToFace(bool uniform);
    // The window manager's frame became known (the window is mapped) or
    // changed; see the placement notes in the source.
    void OnWindowFrameChanged();
    // The desktop's screens changed: new size limits and a repaint, which
    // looks at the monitor list.
    void OnScreensChanged();

    // The pop-up display: the menu item and tool bar button toggle it, the
    // menu item is checked while it is open, its close box closes it.
    void OnPopupDisplay();
    void OnUpdatePopupDisplay(platform::CommandUi& ui);
    LRESULT OnPopupClosed();
    // The key log window (keylog/MainWindowKeylog.cpp): 32781 and 32785
    // open or close it; its tool bar's and context menu's commands act on it
    // when it is open.
    void OnKeylogWindow();
    void OnUpdateKeylog(platform::CommandUi& ui);
    void OnKeylogCopy();
    void OnKeylogSelectAll();
    void OnKeylogClear();
    void OnKeylogFontLarger();
    void OnKeylogFontSmaller();
    // One step of the log's font size (+1 larger, -1 smaller); KEYLOGFONT
    // saved.
    void StepKeylogFont(int direction);
    LRESULT OnAppKeylogClosed();
    // The log is full: asks whether to clear it, unless a modal dialog of the
    // main window (that question among them) is up already.
    LRESULT OnAppKeylogFull();
    void CloseKeylogWindow();
    // Appends the key's glyph to the open key log (1); 0 without a key log
    // window, and 0 when the log is full, which posts WM_APP_KEYLOG_FULL.
    int AppendKeyToKeylog(int bKI, int bKO);
    // The QR window: wParam 1 opens it or gives it the held text (lParam the
    // type) unless the user closed it on this QR screen; wParam 0 (the
    // firmware withdrew the text) closes it and lets texts open it again.
    LRESULT OnQrDisplay(WPARAM wParam, LPARAM lParam);
    LRESULT OnQrClosed();
    LRESULT OnCopyData(const platform::Message& m);
    LRESULT OnAppToolSend(const platform::Message& m);
    LRESULT OnAppToolMessage(const platform::Message& m);
    LRESULT OnAppKeyReport(WPARAM bKI, LPARAM bKO);
    LRESULT OnAppToolRequest(const platform::Message& m);
    LRESULT OnAppLogToolCommand(WPARAM command, LPARAM data);
    // The key-log modes: 1 play, 2 save (each turns over), 3 both off; then
    // the title. With the tool link's control window the window is told the
    // mode instead.
    void SetLogMode(int mode);
    void OnPlayKeylog();
    void OnSaveKeylog();
    void UpdateLogModeCheck(uint32_t id, platform::CommandUi& ui);
    // The precision check (precision/): the file-open dialog, then the run
    // with its progress window. A second start while one is under way is
    // ignored.
    void OnPrecisionLog();
    bool IsPrecisionCheckRunning() const { return m_bPrecisionRunning; }
    // Whether a command from outside, about to be posted, will run when it
    // comes: a precision check does not while one is under way or already
    // on its way from outside (it would be ignored), so the link refuses it.
    bool TakesOutsideCommand(uint32_t id);

    // The window's own input on or off: its face, tool bar, menu, keys and
    // close box. The tool windows it owns stay usable.
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const { return !m_bInputDisabled; }

    // Menu mode: while the menu bar holds the keyboard (or a menu of the
    // window is open) no key reaches the calculator and no accelerator acts.
    const MenuMode& GetMenuMode() const { return m_menuMode; }

protected:
    // Keys addressed to any part of the window go to the window's own key
    // handlers (so Enter and Escape never end it).
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class FaceView;
    class MenuBar;
    class MenuModeWatch;

    // LcdWindowHost
    QImage* BackBuffer() override;
    void ShowBackBuffer(const QRect& area) override;
    QSize ClientSize() override;
    bool IsSizing() override { return m_bSizing != 0; }
    const uint8_t* PixelBuffer() override;
    bool DisplayOff() override;
    const uint8_t* CaptureVram() override;
    ProfileSettings& Settings() override { return *m_pSettings; }
    void DrawCushionAndFace(QPainter& dc) override;
    void RedrawPopupLcd(const uint8_t* pixels, bool displayOff) override;
    void UpdateTitle() override;
    void RelayoutToolBar() override;
    bool ReplaceQrWindow() override;

    void BuildMenu();
    void ConnectMenuToDispatch(QMenu* menu);
    void RegisterMessageMap();
    void PaintFace(const QRect& area);
    void RequestFullPaint();
    // WM_KEYDOWN / WM_CHAR / WM_KEYUP of a Qt key event; no key press while
    // the menu bar holds the keyboard, nor one made with Alt held.
    bool RouteKeyEvent(QKeyEvent* event);
    // Menu mode from the events of every window of the program (the
    // application's event filter, before any widget sees them).
    void WatchMenuMode(QObject* receiver, QEvent* event);
    // True for a key's shortcut check aimed at this window while it takes
    // no input: the application's event filter drops it before the menu bar
    // sees it.
    bool KeepsFromMenuBar(const QObject* receiver, const QEvent* event) const;
    // Ends the mode (a command chosen, the window disabled) and brings the
    // menu bar in line.
    void EndMenuMode();
    // The window manager handed the window the keyboard: under X a click on
    // the window's frame (its title bar) reaches the program only so. A
    // click outside the open menus, for menu mode.
    void OnWindowManagerFocus();
    // Brings Qt's menu bar in line with the mode, once the event that
    // changed it has been handled: out of its keyboard navigation, with the
    // focus back where keys go to the calculator, when the mode has ended;
    // the mode ended when Qt's menu bar gave the keyboard back by a way of
    // its own; the highlighted title redrawn.
    void ScheduleMenuBarSync();
    void SyncMenuBar();
    // A menu of the window or one of its submenus.
    bool IsOwnMenu(const QObject* object) const;
    // The window system's window of this window or of one of its menus.
    bool IsOwnWindowHandle(const QObject* object) const;
    bool AnyMenuOpen() const;
    bool InsideOpenMenu(const QPoint& globalPos) const;
    RECT WindowRect() const;
    QMargins FrameMargins() const { return placement::FrameMargins(*this); }
    // Moves the window, its size kept, so that its frame lies inside the work
    // area of the monitor it is on; true when it was moved.
    bool KeepFrameInWorkArea();
    // Saves the main window's rectangle when the window stands elsewhere than
    // the saved one (not while maximised or minimised).
    void SaveMainRectWhenMoved();
    void CreateLogPlayerWindow();
    void DestroyLogPlayerWindow();
    // Destroys the pop-up display (deleted once its own handlers have
    // returned) and unchecks its button; POPUPDISP stays as it is.
    void ClosePopupDisplay();
    // Pins (owner not null) or unpins the open child windows.
    void PinChildWindows(QWidget* owner);
    // Destroys the QR window (deleted once its own handlers have returned).
    void CloseQrWindow();

    platform::DispatchTable m_dispatch;
    platform::WindowHandle m_hSelf = 0;

    // Own members.
    Tessaron_ToolBar* m_pToolBar = nullptr;
    DisplayDialog* m_pDisplayDlg = nullptr;  // pop-up display
    std::unique_ptr<ProfileSettings> m_pSettings;
    QRDialog* m_pQRDlg = nullptr;       // QR window
    int m_nQRState = 1;                 // 1: a QR text may open it; 0: closed by the user
    uint8_t m_bFirstPaint = 1;
    int m_bSizing = 0;
    int m_bCtrlDown = 0;
    int m_bAppendingKeylog = 0;
    QPointer<QWidget> m_pModalDialog;
    // The log player's window (a LogPlayerDialog, created hidden when the
    // logs folder exists) and its place on the UI bridge.
    QPointer<QWidget> m_pLogPlayerWnd;
    platform::WindowHandle m_hLogPlayer = 0;
    KeylogEditor* m_pKeylogDlg = nullptr;  // key log window
    QIcon m_hIcon;
    QPushButton* m_btnOK = nullptr;

    // The window's own state.
    QWidget* m_pFace = nullptr;  // the client area (a FaceView)
    QMenu* m_pWindowMenu = nullptr;
    QMenu* m_pToolsMenu = nullptr;
    QMenu* m_pHelpMenu = nullptr;
    QImage m_backBuffer;
    // Turns the window's resize and move events into WM_SIZE, WM_SIZING and
    // WM_EXITSIZEMOVE; the window's own moves go through it.
    placement::SizeMoveTracker* m_pSizeTracker = nullptr;
    placement::ScreenWatcher* m_pScreenWatcher = nullptr;
    // The placement of the initialisation, until the user moves or sizes the
    // window: the rectangle it chose, and whether its top-left corner is
    // where the frame's corner goes (the empty store) rather than the
    // window's own.
    bool m_bPlacing = false;
    bool m_bFramePlaced = false;
    QRect m_placement;
    // Normal was chosen while the window was being restored from maximised:
    // it runs once the window is back at its place.
    bool m_bNormalAfterRestore = false;
    bool m_bFullPaintPending = true;
    bool m_bInPaint = false;
    bool m_bCreated = false;
    bool m_bEnded = false;
    bool m_bWindowDestroyed = false;
    bool m_bDestroyDone = false;
    int m_nShutdownRuns = 0;
    bool m_bInputDisabled = false;
    bool m_bPrecisionRunning = false;
    bool m_bPrecisionPosted = false;  // a start from outside, not yet begun
    MenuMode m_menuMode;
    MenuModeWatch* m_pMenuModeWatch = nullptr;
    std::unique_ptr<platform::WindowManagerFocusWatch> m_pWmFocusWatch;
    bool m_bMenuSyncPending = false;
    // Every menu of the window, submenus included.
    std::vector<QPointer<QMenu>> m_menus;
    int m_nResult = 0;
    QEventLoop m_loop;
    std::unique_ptr<MainWindowLink> m_pLink;
    toollink::PacketOutbox m_toolOutbox{[this](const toollink::Packet& packet) { SendToolPacket(packet); }};
};
