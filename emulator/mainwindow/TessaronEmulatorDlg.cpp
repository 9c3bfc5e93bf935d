#include "mainwindow/TessaronEmulatorDlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyleOptionMenuItem>
#include <QWindow>

#include <algorithm>

#include "keyboard/KeyInput.h"
#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "about/AboutDlg.h"
#include "dialogs/TessaronDialog.h"
#include "keylog/KeylogEditor.h"
#include "keylog/KeylogGlyphs.h"
#include "link/MainWindowLink.h"
#include "platform/AppMessages.h"
#include "platform/RectConvert.h"
#include "platform/ResourceStrings.h"
#include "platform/Services.h"
#include "player/LogPlayerDialog.h"
#include "popup/DisplayDialog.h"
#include "precision/PCHKDIALOG.h"
#include "qr/QRDialog.h"

using platform::ToQRect;

QString g_windowTitle;

QString GetModelName() {
    return QStringLiteral("qn-Tessaron");
}

void BuildWindowTitle() {
    g_windowTitle = GetModelName() + QLatin1Char(' ') + platform::LoadResourceString(103);
}

uint32_t TranslateAccelerator(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event.key() == Qt::Key_I && mods == Qt::NoModifier)
        return ID_ACCEL_CAPTURE_KEY;
    if (event.key() == Qt::Key_R && mods == Qt::ControlModifier)
        return ID_ACCEL_KEY_SEQUENCE;
    return 0;
}

namespace {

// System commands of WM_SYSCOMMAND besides SC_CLOSE and the about box.
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;
// Virtual keys the key handlers look at.
constexpr int VK_CONTROL = 0x11;
constexpr int VK_INSERT = 0x2D;

using platform::MakePointParam;
using platform::PointOfParam;

QAction* AddItem(QMenu* menu, const char* text, uint32_t id, bool checked = false) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    platform::SetCommandId(action, id);
    if (checked) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    return action;
}

}  // namespace

// The client area: the face picture below the tool bar. It shows the main
// window's off-screen picture and hands its mouse events to the window's
// message map.
class CTessaronEmulatorDlg::FaceView final : public QWidget {
public:
    explicit FaceView(CTessaronEmulatorDlg* owner) : QWidget(owner), m_owner(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        // Moves without a button count too: a key held by the PC keyboard
        // or the player is released when the pointer moves off it.
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override { m_owner->PaintFace(event->rect()); }
    void resizeEvent(QResizeEvent*) override { m_owner->RequestFullPaint(); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_owner->SendMessage(WM_LBUTTONDOWN, 1, MakePointParam(event->position().toPoint()));
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_owner->SendMessage(WM_LBUTTONDBLCLK, 1, MakePointParam(event->position().toPoint()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_owner->SendMessage(WM_LBUTTONUP, 0, MakePointParam(event->position().toPoint()));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        m_owner->SendMessage(WM_MOUSEMOVE, event->buttons() & Qt::LeftButton ? 1 : 0,
                             MakePointParam(event->position().toPoint()));
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        m_owner->SendMessage(WM_CONTEXTMENU, 0, MakePointParam(event->globalPos()));
    }

private:
    CTessaronEmulatorDlg* m_owner;
};

// The menu bar. While it holds the keyboard its chosen title is drawn
// highlighted, as the desktop shows menu mode; Qt's style highlights a title
// only while its menu is open.
class CTessaronEmulatorDlg::MenuBar final : public QMenuBar {
public:
    explicit MenuBar(CTessaronEmulatorDlg* owner) : QMenuBar(owner), m_owner(owner) {}

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenuBar::initStyleOption(option, action);
        if (m_owner->m_menuMode.Holds() && option->state.testFlag(QStyle::State_Selected))
            option->state |= QStyle::State_Sunken;
    }

private:
    CTessaronEmulatorDlg* m_owner;
};

// Hands every event of the program to the main window's menu mode before
// any widget sees it; takes none, except the shortcut checks of keys typed
// into the main window while it takes no input.
class CTessaronEmulatorDlg::MenuModeWatch final : public QObject {
public:
    explicit MenuModeWatch(CTessaronEmulatorDlg* owner) : m_owner(owner) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_owner->KeepsFromMenuBar(watched, event))
            return true;
        m_owner->WatchMenuMode(watched, event);
        return false;
    }

private:
    CTessaronEmulatorDlg* m_owner;
};

// ---------------------------------------------------------------------------
// Construction and destruction

CTessaronEmulatorDlg::CTessaronEmulatorDlg(const FirmwareSource& firmware)
    : QMainWindow(nullptr), T6Control(m_uiBridge, firmware) {
    Q_INIT_RESOURCE(mainwindow);
    // A caption with the system menu, a minimise box and the close box, and
    // no maximise box.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window's own parts: the client area, the focus button and the menu.
    m_pFace = new FaceView(this);
    setCentralWidget(m_pFace);
    m_btnOK = new QPushButton(QStringLiteral("OK"), m_pFace);
    m_btnOK->setGeometry(0, 0, 0, 0);
    m_btnOK->setFocusPolicy(Qt::StrongFocus);
    m_btnOK->setAutoDefault(false);
    m_btnOK->installEventFilter(this);
    m_pFace->installEventFilter(this);
    installEventFilter(this);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { SendMessage(WM_COMMAND, ID_OK); });
    BuildMenu();
    m_pMenuModeWatch = new MenuModeWatch(this);
    m_pWmFocusWatch = std::make_unique<platform::WindowManagerFocusWatch>(this, [this] { OnWindowManagerFocus(); });

    // Pressed keys are drawn into the window's off-screen picture.
    SetPicture(&m_backBuffer);

    m_hIcon = QIcon(QStringLiteral(":/icons/128.xpm"));
    m_pToolBar = new Tessaron_ToolBar(m_pFace);
    m_pSettings = std::make_unique<ProfileSettings>(true);

    RegisterMessageMap();
    m_hSelf = m_uiBridge.Register(&m_dispatch);
    m_pLink = std::make_unique<MainWindowLink>(m_dispatch, m_uiBridge, m_hSelf);
    m_pLink->SetCommandGate([this](uint32_t id) { return TakesOutsideCommand(id); });
    // Qt has no sizing-drag messages: the tracker makes them from the
    // window's resize and move events.
    m_pSizeTracker = new placement::SizeMoveTracker(
        this, [this](uint32_t msg, WPARAM wParam, LPARAM lParam) { return SendMessage(msg, wParam, lParam); },
        this);
    m_pSizeTracker->SetFrameHandler([this] { OnWindowFrameChanged(); });
    m_pScreenWatcher = new placement::ScreenWatcher([this] { OnScreensChanged(); }, this);

    // The screen packet's symbol prefix: the model's symbols when it has
    // them, else the program's own.
    SetSymbolPrefix([this](const uint8_t* plane0, uint8_t* buffer, size_t size) -> size_t {
        if (BuildModelSymbolPrefix(plane0, buffer, size))
            return toollink::kModelSymbolPrefix;
        BuildSymbolPrefix(plane0, buffer, size);
        return toollink::kOwnSymbolPrefix;
    });

    RefreshMonitorList();
    // The QR window is placed afresh after every start.
    m_pSettings->m_rcQR = RECT{};
    m_pSettings->SaveRect(ProfileSettings::QR_RECT);
}

CTessaronEmulatorDlg::~CTessaronEmulatorDlg() {
    // Nothing of the window is watched while it goes.
    delete m_pMenuModeWatch;
    m_pMenuModeWatch = nullptr;
    m_pWmFocusWatch.reset();
    m_pLink.reset();
    delete m_pScreenWatcher;
    m_pScreenWatcher = nullptr;
    delete m_pSizeTracker;
    m_pSizeTracker = nullptr;
    ClosePopupDisplay();
    CloseQrWindow();
    CloseKeylogWindow();
    DestroyLogPlayerWindow();
    if (g_hMainWnd.load() == m_hSelf)
        g_hMainWnd.store(0);
    m_pSettings.reset();
    FreeMonitorList();
    delete m_pToolBar;
    m_pToolBar = nullptr;
    // The run thread may still send to this window until T6Control has
    // stopped it; unregistered, those messages find no handler.
    m_uiBridge.Unregister(m_hSelf);
    // T6Control (stop, wait, confirm) and the bridge follow as bases.
}

void CTessaronEmulatorDlg::BuildMenu() {
    setMenuBar(new MenuBar(this));
    // Menu 129.
    m_pWindowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    AddItem(m_pWindowMenu, "&Normal", ID_WINDOW_NORMAL);
    AddItem(m_pWindowMenu, "&Fit", ID_WINDOW_FIT);
    m_pWindowMenu->addSeparator();
    AddItem(m_pWindowMenu, "&Pop-up Display", ID_WINDOW_POPUP_DISPLAY, true);
    m_pWindowMenu->addSeparator();
    AddItem(m_pWindowMenu, "&Exit", ID_WINDOW_EXIT);

    m_pToolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    AddItem(m_pToolsMenu, "&Capture Screen", ID_TOOLS_CAPTURE_SCREEN);
    AddItem(m_pToolsMenu, "Capture 192x63", ID_TOOLS_CAPTURE_192X63);
    QMenu* capture = m_pToolsMenu->addMenu(QStringLiteral("Capture &Settings"));
    AddItem(capture, "&Outer Frame", ID_TOOLS_OUTER_FRAME, true);
    capture->addSeparator();
    AddItem(capture, "x&1 Zoom", ID_TOOLS_ZOOM_X1, true);
    AddItem(capture, "x&2 Zoom", ID_TOOLS_ZOOM_X2);
    AddItem(capture, "x&3 Zoom", ID_TOOLS_ZOOM_X3);
    m_pToolsMenu->addSeparator();
    QMenu* logSettings = m_pToolsMenu->addMenu(QStringLiteral("Log Settings"));
    AddItem(logSettings, "Ans 15 Digits", ID_TOOLS_ANS_15_DIGITS);
    AddItem(logSettings, "Ans 23 Digits", ID_TOOLS_ANS_23_DIGITS, true);
    logSettings->addSeparator();
    QMenu* keyWait = logSettings->addMenu(QStringLiteral("Key Wait"));
    AddItem(keyWait, "No Wait", ID_KEYWAIT_NONE, true);
    AddItem(keyWait, "500~1000ms", ID_KEYWAIT_500_1000);
    AddItem(keyWait, "1000~1500ms", ID_KEYWAIT_1000_1500);
    AddItem(keyWait, "1500~2000ms", ID_KEYWAIT_1500_2000);
    AddItem(keyWait, "2000~2500ms", ID_KEYWAIT_2000_2500);
    AddItem(keyWait, "2500~3000ms", ID_KEYWAIT_2500_3000);
    logSettings->addSeparator();
    AddItem(logSettings, "Precision Log", ID_TOOLS_PRECISION_LOG);
    m_pToolsMenu->addSeparator();
    AddItem(m_pToolsMenu, "RAM Map", ID_TOOLS_RAM_MAP);
    QMenu* ramSettings = m_pToolsMenu->addMenu(QStringLiteral("RAM Settings"));
    AddItem(ramSettings, "RAM Backup", ID_TOOLS_RAM_BACKUP);
    m_pToolsMenu->addSeparator();
    AddItem(m_pToolsMenu, "&KeyLog", ID_TOOLS_KEYLOG);
    m_pToolsMenu->addSeparator();
    AddItem(m_pToolsMenu, "Log Player", ID_TOOLS_LOG_PLAYER);

    m_pHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    AddItem(m_pHelpMenu, "&About", ID_APP_ABOUT);

    ConnectMenuToDispatch(m_pWindowMenu);
    ConnectMenuToDispatch(m_pToolsMenu);
    ConnectMenuToDispatch(m_pHelpMenu);
}

void CTessaronEmulatorDlg::ConnectMenuToDispatch(QMenu* menu) {
    m_menus.emplace_back(menu);
    // Opening a menu is WM_INITMENUPOPUP; choosing an item is WM_COMMAND,
    // which ends menu mode before the command runs.
    connect(menu, &QMenu::aboutToShow, this,
            [this, menu] { SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu)); });
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            ConnectMenuToDispatch(sub);
            continue;
        }
        if (action->isSeparator())
            continue;
        QPointer<QAction> item(action);
        connect(action, &QAction::triggered, this, [this, item](bool checked) {
            if (!item)
                return;
            // The check mark belongs to the update handlers: undo Qt's flip.
            if (item->isCheckable()) {
                QSignalBlocker block(item.data());
                item->setChecked(!checked);
            }
            EndMenuMode();
            const uint32_t id = platform::CommandIdOf(item);
            if (id != 0)
                SendMessage(WM_COMMAND, id);
        });
    }
}

// ---------------------------------------------------------------------------
// The message map

void CTessaronEmulatorDlg::RegisterMessageMap() {
    using platform::CommandUi;
    using platform::Message;
    platform::DispatchTable& t = m_dispatch;
    auto nothing = [](const Message&) -> LRESULT { return 0; };

    t.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        OnSysCommand(m.wParam, m.lParam);
        return 0;
    });
    t.OnMessage(WM_PAINT, [this](const Message&) -> LRESULT {
        OnPaint();
        return 0;
    });
    t.OnMessage(WM_QUERYDRAGICON, [this](const Message&) { return OnQueryDragIcon(); });
    t.OnMessage(WM_CREATE, [this](const Message&) { return OnCreate(); });
    t.OnMessage(WM_SIZING, [this](const Message& m) -> LRESULT {
        OnSizing(m.wParam, reinterpret_cast<RECT*>(m.lParam));
        return 1;
    });
    t.OnCommand(ID_TB_NORMAL, [this] { OnNormal(); });
    t.OnCommand(ID_TB_FIT, [this] { OnFit(); });
    t.OnCommand(ID_TB_POPUP_DISPLAY, [this] { OnPopupDisplay(); });
    // 32783 and 32774 (capture), 32775 (Outer Frame) and WM_APP_LCD_CHANGED.
    RegisterLcdHandlers(t, *this);
    t.OnCommand(ID_TB_OUTER_FRAME, [this] { OnFrameButton(); });
    t.OnCommand(ID_TB_KEYLOG, [this] { OnKeylogWindow(); });
    t.OnCommand(ID_TB_CAPTURE_KEY, [this] { OnCaptureKey(); });
    t.OnCommand(ID_TB_MEMORY_WRITE, [this] { OnMemoryWriteButton(); });
    t.OnCommand(ID_KEYLOG_COPY, [this] { OnKeylogCopy(); });
    t.OnCommand(ID_KEYLOG_SELECT_ALL, [this] { OnKeylogSelectAll(); });
    t.OnCommand(ID_KEYLOG_CLEAR, [this] { OnKeylogClear(); });
    t.OnCommand(ID_KEYLOG_FONT_LARGER, [this] { OnKeylogFontLarger(); });
    t.OnCommand(ID_KEYLOG_FONT_SMALLER, [this] { OnKeylogFontSmaller(); });
    t.OnMessage(WM_LBUTTONDOWN, [this](const Message& m) -> LRESULT {
        OnLButtonDown(PointOfParam(m.lParam));
        return 0;
    });
    t.OnMessage(WM_LBUTTONDBLCLK, [this](const Message& m) -> LRESULT {
        OnLButtonDblClk(PointOfParam(m.lParam));
        return 0;
    });
    t.OnMessage(WM_LBUTTONUP, [this](const Message& m) -> LRESULT {
        OnLButtonUp(PointOfParam(m.lParam));
        return 0;
    });
    t.OnCommand(ID_APP_ABOUT, [this] { OnAbout(); });
    t.OnMessage(WM_MOUSEMOVE, [this](const Message& m) -> LRESULT {
        OnMouseMove(PointOfParam(m.lParam));
        return 0;
    });
    t.OnMessage(WM_CHAR, [this](const Message& m) -> LRESULT {
        OnChar(static_cast<int>(m.wParam));
        return 0;
    });
    t.OnMessage(WM_KEYDOWN, [this](const Message& m) -> LRESULT {
        OnKeyDown(static_cast<int>(m.wParam), (m.lParam & KF_CTRL) != 0);
        return 0;
    });
    t.OnMessage(WM_KEYUP, [this](const Message& m) -> LRESULT {
        OnKeyUp(static_cast<int>(m.wParam), (m.lParam & KF_CTRL) != 0);
        return 0;
    });
    t.OnMessage(WM_ACTIVATE, [this](const Message& m) -> LRESULT {
        OnActivate(m.wParam);
        return 0;
    });
    t.OnCommand(
        ID_WINDOW_POPUP_DISPLAY, [this] { OnPopupDisplay(); },
        [this](CommandUi& ui) { OnUpdatePopupDisplay(ui); });
    t.OnCommand(ID_KEYLOG_MENU_COPY, [this] { OnKeylogCopy(); });
    t.OnCommand(ID_KEYLOG_MENU_SELECT_ALL, [this] { OnKeylogSelectAll(); });
    t.OnCommand(ID_KEYLOG_MENU_CLEAR, [this] { OnKeylogClear(); });
    t.OnMessage(WM_APP_QR_DISPLAY, [this](const Message& m) { return OnQrDisplay(m.wParam, m.lParam); });
    t.OnMessage(WM_APP_QR_CLOSED, [this](const Message&) { return OnQrClosed(); });
    // WM_APP_QUERY, WM_APP_CALC_OFF and the ON key's notice.
    AddHandlers(t, this);
    t.OnMessage(WM_APP_KEYLOG_CLOSED, [this](const Message&) { return OnAppKeylogClosed(); });
    t.OnMessage(WM_APP_POPUP_CLOSED, [this](const Message&) { return OnPopupClosed(); });
    t.OnMessage(WM_DESTROY, [this](const Message&) -> LRESULT {
        OnDestroy();
        return 0;
    });
    t.OnMessage(WM_SIZE, [this](const Message& m) -> LRESULT {
        const QPoint size = PointOfParam(m.lParam);
        OnSize(m.wParam, size.x(), size.y());
        return 0;
    });
    t.OnCommand(ID_WINDOW_NORMAL, [this] { OnNormal(); });
    t.OnCommand(ID_WINDOW_FIT, [this] { OnFit(); });
    t.OnCommand(ID_WINDOW_EXIT, [this] { OnExit(); });
    t.OnCommand(
        ID_TOOLS_KEYLOG, [this] { OnKeylogWindow(); }, [this](CommandUi& ui) { OnUpdateKeylog(ui); });
    const uint32_t zoomIds[3] = {ID_TOOLS_ZOOM_X1, ID_TOOLS_ZOOM_X2, ID_TOOLS_ZOOM_X3};
    for (int zoom = 1; zoom <= 3; ++zoom) {
        t.OnCommand(
            zoomIds[zoom - 1], [this, zoom] { OnCaptureZoom(zoom); },
            [this, zoom](CommandUi& ui) { OnUpdateCaptureZoom(zoom, ui); });
    }
    t.OnMessage(WM_APP_KEYLOG_FULL, [this](const Message&) { return OnAppKeylogFull(); });
    t.OnMessage(WM_INITMENUPOPUP, [this](const Message& m) -> LRESULT {
        OnInitMenuPopup(reinterpret_cast<QMenu*>(m.wParam));
        return 0;
    });
    t.OnMessage(WM_EXITSIZEMOVE, [this](const Message&) -> LRESULT {
        OnExitSizeMove();
        return 0;
    });
    // No colours, non-client painting or timers of its own.
    t.OnMessage(WM_CTLCOLOR, nothing);
    t.OnMessage(WM_NCACTIVATE, nothing);
    t.OnMessage(WM_GETMINMAXINFO, [this](const Message&) -> LRESULT {
        OnGetMinMaxInfo();
        return 0;
    });
    t.OnMessage(WM_TIMER, nothing);
    t.OnMessage(WM_COPYDATA, [this](const Message& m) { return OnCopyData(m); });
    t.OnMessage(WM_APP_TOOL_SEND, [this](const Message& m) { return OnAppToolSend(m); });
    t.OnMessage(WM_APP_TOOL_MESSAGE, [this](const Message& m) { return OnAppToolMessage(m); });
    t.OnMessage(WM_APP_KEY_REPORT, [this](const Message& m) { return OnAppKeyReport(m.wParam, m.lParam); });
    t.OnMessage(WM_APP_TOOL_REQUEST, [this](const Message& m) { return OnAppToolRequest(m); });
    t.OnMessage(WM_APP_LOGTOOL_COMMAND,
                [this](const Message& m) { return OnAppLogToolCommand(m.wParam, m.lParam); });
    t.OnMessage(WM_CONTEXTMENU, [this](const Message&) -> LRESULT {
        OnContextMenu();
        return 0;
    });
    t.OnCommand(
        ID_PLAY_KEYLOG, [this] { OnPlayKeylog(); },
        [this](CommandUi& ui) { UpdateLogModeCheck(ID_PLAY_KEYLOG, ui); });
    t.OnCommand(
        ID_SAVE_KEYLOG, [this] { OnSaveKeylog(); },
        [this](CommandUi& ui) { UpdateLogModeCheck(ID_SAVE_KEYLOG, ui); });
    t.OnCommand(ID_TOOLS_PRECISION_LOG, [this] { OnPrecisionLog(); });
    t.OnMessage(WM_APP_PLAYER_KEY_DOWN, [this](const Message& m) { return OnAppPlayerKeyDown(m.wParam, m.lParam); });
    t.OnMessage(WM_APP_PLAYER_KEY_UP, [this](const Message&) { return OnAppPlayerKeyUp(); });
    // Items whose commands do nothing: the item keeps the state of the menu
    // as built and stays enabled.
    for (uint32_t id : {ID_TOOLS_ANS_15_DIGITS, ID_TOOLS_ANS_23_DIGITS, ID_KEYWAIT_NONE, ID_KEYWAIT_32831,
                        ID_KEYWAIT_500_1000, ID_KEYWAIT_1000_1500, ID_KEYWAIT_1500_2000, ID_KEYWAIT_2000_2500,
                        ID_KEYWAIT_2500_3000, ID_TOOLS_RAM_MAP, ID_TOOLS_CAPTURE_192X63}) {
        t.OnCommand(id, [] {}, [](CommandUi&) {});
    }
    t.OnCommand(
        ID_TOOLS_RAM_BACKUP, [this] { OnRamBackup(); }, [this](CommandUi& ui) { OnUpdateRamBackup(ui); });
    t.OnCommand(ID_ACCEL_CAPTURE_KEY, [this] { OnCaptureKey(); });
    t.OnCommand(ID_ACCEL_KEY_SEQUENCE, [this] { OnKeySequence(); });
    t.OnCommand(
        ID_LOCK_SCREEN, [this] { OnLockScreen(); }, [this](CommandUi& ui) { OnUpdateLockScreen(ui); });
    t.OnCommand(
        ID_TOOLS_LOG_PLAYER, [this] { OnLogPlayer(); }, [this](CommandUi& ui) { OnUpdateLogPlayer(ui); });

    // The dialog's own two buttons and WM_CLOSE.
    t.OnCommand(ID_OK, [this] { OnOK(); });
    t.OnCommand(ID_CANCEL, [this] { OnCancel(); });
    t.OnMessage(WM_CLOSE, [this](const Message&) -> LRESULT {
        OnCancel();
        return 0;
    });
}

LRESULT CTessaronEmulatorDlg::SendMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_dispatch.Dispatch(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// The window's life

bool CTessaronEmulatorDlg::Create() {
    if (m_bCreated)
        return true;
    m_bCreated = true;
    if (SendMessage(WM_CREATE) == -1)
        return false;
    OnInitDialog();
    show();
    return true;
}

int CTessaronEmulatorDlg::DoModal() {
    if (!Create()) {
        DestroyWindow();
        return -1;
    }
    if (!m_bEnded)
        m_loop.exec();
    DestroyWindow();
    return m_nResult;
}

void CTessaronEmulatorDlg::EndDialog(int result) {
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_nResult = result;
    if (m_loop.isRunning())
        m_loop.exit(result);
}

void CTessaronEmulatorDlg::DestroyWindow() {
    if (m_bWindowDestroyed || !m_bCreated)
        return;
    m_bWindowDestroyed = true;
    SendMessage(WM_DESTROY);
    hide();
}

LRESULT CTessaronEmulatorDlg::OnCreate() {
    T6Control::Setup(m_hSelf);
    SetHwnd(m_pFace);
    // The ON key: the QR window closed, the key queue emptied, host and core
    // reset again, now with the run thread active.
    OnPowerKey();
    return 0;
}

bool CTessaronEmulatorDlg::OnInitDialog() {
    setWindowIcon(m_hIcon);

    if (m_pToolBar) {
        m_pToolBar->Create();
        connect(m_pToolBar, &Tessaron_ToolBar::commandTriggered, this,
                [this](uint32_t id) { SendMessage(WM_COMMAND, id); });
        SetTop(m_pToolBar->FixedHeight());
        m_pToolBar->SetFocusWindow(m_btnOK);
        m_pToolBar->CheckButton(ID_TB_OUTER_FRAME, m_pSettings->m_nFrame != 0);
    }

    // The key log's button is enabled when the model's key-log font is
    // installed.
    const std::optional<QString> face = keylog::KeylogFontFace();
    const bool fontPresent = face && keylog::IsFontInstalled(*face);
    if (m_pToolBar)
        m_pToolBar->EnableButton(ID_TB_KEYLOG, fontPresent);

    m_pSettings->m_nOsUpdate = 0;
    m_pSettings->SaveInt(ProfileSettings::OSUPDATE);

    const bool logFolder = LogPlayerDialog::HasLogsFolder();

    DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("&KeyLog"), true);
    DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("Capture 192x63"), false);
    DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("Log Settings"), true);
    DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("RAM Map"), true);
    if (!logFolder)
        DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("Log Player"), true);
    DeleteMenuItemByText(m_pToolsMenu, QStringLiteral("RAM Settings"), true);

    SendMessage(WM_GETMINMAXINFO);
    RestorePlacement(m_pSettings->m_rcMain);
    RECT r = WindowRect();
    if (ClipToMonitor(&r))
        m_pSizeTracker->SetGeometry(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // The frame is not known before the window is mapped: the placement is
    // made again then (OnWindowFrameChanged). Until then a corner meant for
    // the frame is the window's own. Every position given to the window
    // system is the window's without its frame: a position given once as the
    // frame's (QWidget::move before the window exists) stays the rule for
    // the window's later requests, and a window manager in the middle of a
    // drag reads those as the window's own, so the window jumps by the frame.
    m_placement = geometry();
    m_bPlacing = true;

    if (logFolder)
        CreateLogPlayerWindow();

    SetHwnd(m_pFace);
    SetMainWindow(m_hSelf);

    // Other processes reach the window from here on; its published title
    // follows the window's.
    m_pLink->Publish(windowTitle());
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) { m_pLink->SetTitle(title); });
    return true;
}

void CTessaronEmulatorDlg::DeleteMenuItemByText(QMenu* menu, const QString& text, bool withSeparator) {
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    bool previousIsSeparator = false;
    for (qsizetype pos = 0; pos < items.size(); ++pos) {
        QAction* item = items[pos];
        if (item->text() != text) {
            previousIsSeparator = item->isSeparator();
            continue;
        }
        menu->removeAction(item);
        if (!item->menu())
            delete item;
        else
            delete item->menu();
        if (withSeparator && previousIsSeparator && pos != 0) {
            QAction* separator = items[pos - 1];
            menu->removeAction(separator);
            delete separator;
        }
        return;
    }
}

void CTessaronEmulatorDlg::CreateLogPlayerWindow() {
    // The log player's window: a hidden pop-up owned by the main window,
    // centred on it and kept inside its monitor's work area; the firmware's
    // key-done messages go to it.
    auto* window = new LogPlayerDialog(this, m_uiBridge, m_hSelf);
    const QPoint centre = geometry().center();
    const QPoint topLeft = centre - QPoint(window->width() / 2, window->height() / 2);
    RECT r{topLeft.x(), topLeft.y(), topLeft.x() + window->width(), topLeft.y() + window->height()};
    RECT work{};
    GetMonitorWorkArea(&work, centre.x(), centre.y());
    if (work.right > work.left && work.bottom > work.top)
        placement::ClipRectToWorkArea(&r, work);
    window->move(r.left, r.top);
    m_pLogPlayerWnd = window;
    m_hLogPlayer = m_uiBridge.Register(&window->GetDispatchTable());
    SetLogPlayerWindow(m_hLogPlayer);
}

void CTessaronEmulatorDlg::DestroyLogPlayerWindow() {
    SetLogPlayerWindow(0);
    if (m_hLogPlayer != 0) {
        m_uiBridge.Unregister(m_hLogPlayer);
        m_hLogPlayer = 0;
    }
    delete m_pLogPlayerWnd.data();
    m_pLogPlayerWnd = nullptr;
}

void CTessaronEmulatorDlg::OnSysCommand(WPARAM id, LPARAM lParam) {
    (void)lParam;
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        OnAbout();
        return;
    }
    if (id == SC_CLOSE) {
        if (m_pModalDialog)
            SendMessage(WM_DESTROY);
        EndDialog(platform::IDCANCEL);
        return;
    }
    switch (id & 0xFFF0) {
    case SC_MINIMIZE: showMinimized(); break;
    case SC_MAXIMIZE: showMaximized(); break;
    case SC_RESTORE: showNormal(); break;
    default: break;
    }
}

void CTessaronEmulatorDlg::OnOK() {
    // Enter never ends the main window.
}

void CTessaronEmulatorDlg::OnCancel() {
    if (m_pModalDialog)
        SendMessage(WM_DESTROY);
    EndDialog(platform::IDCANCEL);
}

void CTessaronEmulatorDlg::OnExit() {
    EndDialog(0);
}

void CTessaronEmulatorDlg::OnDestroy() {
    // A close while a modal dialog is open runs this early; the real
    // destruction that follows repeats none of it.
    if (m_bDestroyDone)
        return;
    m_bDestroyDone = true;
    ++m_nShutdownRuns;

    // Nothing from outside reaches a window that goes.
    m_pLink->Unpublish();

    // No more sizing messages once the window goes.
    if (m_pSizeTracker)
        m_pSizeTracker->Stop();
    delete m_pScreenWatcher;
    m_pScreenWatcher = nullptr;
    DestroyLogPlayerWindow();

    // Values other windows saved while the program ran: read them back so
    // the final save keeps them.
    ProfileSettings& s = *m_pSettings;
    s.m_nLogWinTop = ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP);
    s.m_nLogWinLeft = ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT);
    s.m_nComSpeed = ProfileSettings::ReadInt(ProfileSettings::COM_SPEED);
    s.m_nLogWin = ProfileSettings::ReadInt(ProfileSettings::LOGWIN);
    ProfileSettings::ReadString(ProfileSettings::COM_PORT, s.m_strComPort);
    s.SaveInt(ProfileSettings::LOGWIN_TOP);
    s.SaveInt(ProfileSettings::LOGWIN_LEFT);
    s.SaveInt(ProfileSettings::COM_SPEED);
    s.SaveInt(ProfileSettings::LOGWIN);
    s.SaveInt(ProfileSettings::COM_PORT);
    ProfileSettings::ReadString(ProfileSettings::R_VER, s.m_strRomVersion);
    s.m_nQRZoom = ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM);

    if (m_pModalDialog)
        QMetaObject::invokeMethod(m_pModalDialog.data(), &QWidget::close, Qt::QueuedConnection);

    s.m_rcMain = WindowRect();
    s.SaveRect(ProfileSettings::MAIN_RECT);

    // Stop the run thread and make sure it has ended before anything it may
    // call goes away.
    T6Control::Shutdown();

    s.SaveAll(true);

    ClosePopupDisplay();
    CloseQrWindow();
    CloseKeylogWindow();
}

RECT CTessaronEmulatorDlg::WindowRect() const {
    const QRect g = geometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

// ---------------------------------------------------------------------------
// Events of the window

bool CTessaronEmulatorDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (m_bInputDisabled) {
            event->accept();
            return true;
        }
        return RouteKeyEvent(static_cast<QKeyEvent*>(event));
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CTessaronEmulatorDlg::RouteKeyEvent(QKeyEvent* event) {
    // While the menu bar holds the keyboard, a key it and its menus leave
    // unused (a letter that is no menu's, a digit) travels on to the window:
    // it goes to no one. A release presses nothing (it lets go of a face
    // key pressed before) and goes on.
    if (event->type() == QEvent::KeyPress && (m_menuMode.Holds() || AnyMenuOpen())) {
        event->accept();
        return true;
    }
    // A key pressed with Alt held (left or right) is a system key: it is the
    // menu bar's (a menu's letter) or the window manager's, never the
    // calculator's. AltGr, which types characters on some layouts, is no
    // Alt: X gives it as a key and modifier of its own (Key_AltGr,
    // GroupSwitchModifier), so the keys typed with it go on. A release goes
    // on too: it presses nothing and lets go of a key pressed before.
    if (event->type() == QEvent::KeyPress && keyinput::IsSystemKey(event->key(), event->modifiers())) {
        event->accept();
        return true;
    }
    // A held key repeats as further presses; the release that X11 puts
    // before each repeated press is no release.
    const keyinput::KeyMessages m = keyinput::TranslateKeyEvent(
        event->type() == QEvent::KeyPress, event->key(), event->text(), event->modifiers(), event->isAutoRepeat());
    const LPARAM flags = m.ctrl ? KF_CTRL : 0;
    if (m.keyDown != 0)
        SendMessage(WM_KEYDOWN, static_cast<WPARAM>(m.keyDown), flags);
    for (const QChar c : m.characters)
        SendMessage(WM_CHAR, c.unicode());
    if (m.keyUp)
        SendMessage(WM_KEYUP, static_cast<WPARAM>(m.keyUpVk), flags);
    // Handled here: the focus button never sees Enter, Escape or Space.
    event->accept();
    return true;
}

void CTessaronEmulatorDlg::closeEvent(QCloseEvent* event) {
    // The close box: the window goes away once the dialog's run has ended.
    // A disabled window cannot be closed by the user.
    event->ignore();
    if (!m_bInputDisabled)
        SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

void CTessaronEmulatorDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_bCreated)
        return;
    // Menu mode ends when the window loses the keyboard.
    if (!isActiveWindow() && m_menuMode.Holds()) {
        m_menuMode.KeyboardLost();
        ScheduleMenuBarSync();
    }
    // A click on an inactive window activates it before the click arrives
    // on Windows; X reports the activation after the click. An activation
    // while the left button is already down belongs to that click: it comes
    // "before" the press, so the key the click pressed stays down.
    if (isActiveWindow() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        if (m_btnOK)
            m_btnOK->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    SendMessage(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE);
}

// ---------------------------------------------------------------------------
// Painting

void CTessaronEmulatorDlg::RequestFullPaint() {
    m_bFullPaintPending = true;
    if (m_pFace)
        m_pFace->update();
}

void CTessaronEmulatorDlg::PaintFace(const QRect& area) {
    if (m_bFullPaintPending || m_backBuffer.size() != m_pFace->size()) {
        m_bFullPaintPending = false;
        m_bInPaint = true;
        SendMessage(WM_PAINT);
        m_bInPaint = false;
    }
    QPainter painter(m_pFace);
    if (m_backBuffer.isNull())
        painter.fillRect(area, palette().window());
    else
        painter.drawImage(area, m_backBuffer, area);
}

void CTessaronEmulatorDlg::OnPaint() {
    if (m_bFirstPaint) {
        BuildWindowTitle();
        setWindowTitle(g_windowTitle);
        // Opens it (never closes it: it may be open already when the first
        // paint comes late).
        if (m_pSettings->m_nPopupDisp != 0)
            ShowPopupDisplay(true);
        m_bFirstPaint = 0;
    }
    DisplayManager::OnPaint(*this);
}

QImage* CTessaronEmulatorDlg::BackBuffer() {
    if (!m_bCreated || !m_pFace)
        return nullptr;
    const QSize size = m_pFace->size();
    if (size.isEmpty())
        return nullptr;
    if (m_backBuffer.size() != size) {
        m_backBuffer = QImage(size, QImage::Format_RGB32);
        m_backBuffer.fill(palette().window().color());
    }
    return &m_backBuffer;
}

void CTessaronEmulatorDlg::ShowBackBuffer(const QRect& area) {
    // Inside a paint the picture is shown right after; otherwise ask for it.
    if (!m_bInPaint && m_pFace)
        m_pFace->update(area);
}

QSize CTessaronEmulatorDlg::ClientSize() {
    return m_pFace ? m_pFace->size() : QSize();
}

const uint8_t* CTessaronEmulatorDlg::PixelBuffer() {
    return GetPixelBuffer();
}

bool CTessaronEmulatorDlg::DisplayOff() {
    return IsDisplayOff();
}

const uint8_t* CTessaronEmulatorDlg::CaptureVram() {
    return T6Control::CaptureVram();
}

void CTessaronEmulatorDlg::DrawCushionAndFace(QPainter& dc) {
    dc.fillRect(QRect(QPoint(0, 0), ClientSize()), palette().window());
    DrawCushion(&dc);
    DrawFace(dc, false);
    DrawPressedKey(dc);
}

void CTessaronEmulatorDlg::RedrawPopupLcd(const uint8_t* pixels, bool displayOff) {
    if (m_pDisplayDlg)
        m_pDisplayDlg->RedrawLcd(pixels, displayOff);
}

void CTessaronEmulatorDlg::UpdateTitle() {
    // While a key-log mode is on its name is the whole title.
    if (const std::optional<QString> title = LogModeTitle()) {
        setWindowTitle(*title);
        return;
    }
    BuildWindowTitle();
    setWindowTitle(g_windowTitle);
}

void CTessaronEmulatorDlg::RelayoutToolBar() {
    if (m_pToolBar)
        m_pToolBar->Relayout();
}

bool CTessaronEmulatorDlg::ReplaceQrWindow() {
    if (!m_pQRDlg)
        return false;
    m_pQRDlg->PlaceBesideOwner();
    return true;
}

LRESULT CTessaronEmulatorDlg::OnQueryDragIcon() {
    return reinterpret_cast<LRESULT>(&m_hIcon);
}

void CTessaronEmulatorDlg::OnInitMenuPopup(QMenu* menu) {
    platform::UpdateMenuItems(menu, &m_dispatch);
}

void CTessaronEmulatorDlg::OnContextMenu() {
    // The main window has no context menu.
}

// ---------------------------------------------------------------------------
// Commands of the main window

void CTessaronEmulatorDlg::OnCaptureZoom(int zoom) {
    m_pSettings->m_nCaptZoom = zoom;
    m_pSettings->SaveInt(ProfileSettings::CAPTZOOM);
}

void CTessaronEmulatorDlg::OnUpdateCaptureZoom(int zoom, platform::CommandUi& ui) {
    ui.SetCheck(m_pSettings->m_nCaptZoom == zoom);
}

void CTessaronEmulatorDlg::OnFrameButton() {
    m_pSettings->m_nFrame = m_pSettings->m_nFrame == 0 ? 1 : 0;
    m_pSettings->SaveInt(ProfileSettings::FRAME);
    for (Tessaron_ToolBar* bar : {m_pToolBar, m_pDisplayDlg ? m_pDisplayDlg->GetToolBar() : nullptr}) {
        if (bar)
            bar->CheckButton(ID_TB_OUTER_FRAME, m_pSettings->m_nFrame != 0);
    }
}

void CTessaronEmulatorDlg::OnRamBackup() {
    m_pSettings->m_nRamBackup = m_pSettings->m_nRamBackup == 0 ? 1 : 0;
    m_pSettings->SaveInt(ProfileSettings::RAM_BACKUP);
}

void CTessaronEmulatorDlg::OnUpdateRamBackup(platform::CommandUi& ui) {
    ui.SetCheck(m_pSettings->m_nRamBackup != 0);
}

void CTessaronEmulatorDlg::OnLockScreen() {
    SetLockScreen(!IsLockScreen());
}

void CTessaronEmulatorDlg::OnUpdateLockScreen(platform::CommandUi& ui) {
    ui.SetCheck(IsLockScreen());
}

void CTessaronEmulatorDlg::OnLogPlayer() {
    if (!m_pLogPlayerWnd)
        return;
    m_pLogPlayerWnd->setVisible(!m_pLogPlayerWnd->isVisible());
}

void CTessaronEmulatorDlg::OnUpdateLogPlayer(platform::CommandUi& ui) {
    ui.SetCheck(m_pLogPlayerWnd && m_pLogPlayerWnd->isVisible());
}

void CTessaronEmulatorDlg::OnAbout() {
    // Asked for again while the about box or a question is up (a command
    // from outside): a second modal dialog inside the first would, when it
    // ends, release the tool windows while the first is still up.
    if (m_pModalDialog)
        return;
    CAboutDlg box(this, *this);
    BeginModalDialog(&box);
    box.DoModal();
    EndModalDialog();
}

void CTessaronEmulatorDlg::BeginModalDialog(QWidget* dialog) {
    m_pModalDialog = dialog;
    PinChildWindows(dialog);
}

void CTessaronEmulatorDlg::EndModalDialog() {
    m_pModalDialog = nullptr;
    PinChildWindows(nullptr);
}

void CTessaronEmulatorDlg::PinChildWindows(QWidget* owner) {
    for (QWidget* child : {static_cast<QWidget*>(m_pDisplayDlg), static_cast<QWidget*>(m_pQRDlg),
                           static_cast<QWidget*>(m_pKeylogDlg)}) {
        if (auto* window = qobject_cast<CTessaronDialog*>(child))
            window->PinnedMode(false, owner ? 1 : 0, owner);
    }
}

void CTessaronEmulatorDlg::OnMemoryWriteButton() {
    const bool checked = !(m_pToolBar && m_pToolBar->IsButtonChecked(ID_TB_MEMORY_WRITE));
    if (m_pToolBar)
        m_pToolBar->CheckButton(ID_TB_MEMORY_WRITE, checked);
    const uint8_t value = checked ? 16 : 0;
    RequestMemoryWrite(&value);
}

// ---------------------------------------------------------------------------
// Key input

bool CTessaronEmulatorDlg::OnKeyPressed() {
    int32_t bKI = 0, bKO = 0;
    if (!GetPressedKey(&bKI, &bKO))
        return false;
    // The key's glyph to the key log; the key goes on whether it fitted or not.
    AppendKeyToKeylog(bKI, bKO);
    if (Model::IsOnKeyCode(bKI, bKO)) {
        OnPowerKey();
        return false;
    }
    PushKey(static_cast<uint32_t>(bKI), static_cast<uint32_t>(bKO));
    return true;
}

void CTessaronEmulatorDlg::OnLButtonDown(const QPoint& point) {
    if (PressKey(&point, nullptr))
        OnKeyPressed();
}

void CTessaronEmulatorDlg::OnLButtonDblClk(const QPoint& point) {
    if (PressKey(&point, nullptr))
        OnKeyPressed();
}

void CTessaronEmulatorDlg::OnLButtonUp(const QPoint& point) {
    (void)point;
    ReleaseKey();
}

void CTessaronEmulatorDlg::OnMouseMove(const QPoint& point) {
    int32_t bKI = 0, bKO = 0;
    if (!GetPressedKey(&bKI, &bKO))
        return;
    KeyInfo under{};
    if (!FindKey(FIND_BY_POINT, &under, &point, nullptr) || under.nKI != bKI || under.nKO != bKO)
        ReleaseKey();
}

void CTessaronEmulatorDlg::OnKeyDown(int virtualKey, bool ctrlHeld) {
    // Ctrl as the key event gives it, so C pressed again while Ctrl stays
    // down captures again.
    m_bCtrlDown = ctrlHeld ? 1 : 0;
    if (virtualKey == VK_CONTROL)
        m_bCtrlDown = 1;
    else if (m_bCtrlDown && (virtualKey == 'C' || virtualKey == VK_INSERT))
        SendMessage(WM_COMMAND, ID_TOOLS_CAPTURE_SCREEN);
    int32_t code[2] = {0, 0};
    if (Model::GetKeyboardInfo(0, virtualKey, code)) {
        const KeyCode key{code[0], code[1]};
        if (PressKey(nullptr, &key))
            OnKeyPressed();
    }
}

void CTessaronEmulatorDlg::OnChar(int character) {
    int32_t code[2] = {0, 0};
    if (Model::GetKeyboardInfo(character, 0, code)) {
        const KeyCode key{code[0], code[1]};
        if (PressKey(nullptr, &key))
            OnKeyPressed();
    }
}

void CTessaronEmulatorDlg::OnKeyUp(int virtualKey, bool ctrlHeld) {
    (void)virtualKey;
    m_bCtrlDown = ctrlHeld ? 1 : 0;
    ReleaseKey();
}

void CTessaronEmulatorDlg::OnActivate(WPARAM state) {
    (void)state;
    if (!m_bAppendingKeylog)
        ReleaseKey();
    if (m_btnOK)
        m_btnOK->setFocus(Qt::ActiveWindowFocusReason);
}

LRESULT CTessaronEmulatorDlg::OnAppPlayerKeyDown(WPARAM bKI, LPARAM bKO) {
    const KeyCode key{static_cast<int32_t>(bKI), static_cast<int32_t>(bKO)};
    if (PressKey(nullptr, &key))
        OnKeyPressed();
    return 0;
}

LRESULT CTessaronEmulatorDlg::OnAppPlayerKeyUp() {
    ReleaseKey();
    return 0;
}

void CTessaronEmulatorDlg::OnCaptureKey() {
    // The Cap.Screen pseudo key; nothing is drawn or logged.
    PushKey(T6Control_KeyLog::kCapScreenKI, T6Control_KeyLog::kPseudoKO);
}

void CTessaronEmulatorDlg::OnKeySequence() {
    // Twelve PC keys in a row, none released in between: the last one stays
    // drawn pressed until a release event.
    for (const keyinput::PcKey& pc : keyinput::kKeySequence) {
        int32_t code[2] = {0, 0};
        if (!Model::GetKeyboardInfo(pc.character, pc.virtualKey, code))
            continue;
        const KeyCode key{code[0], code[1]};
        if (PressKey(nullptr, &key))
            OnKeyPressed();
    }
}

// ---------------------------------------------------------------------------
// Placement and sizing
//
// Qt gives no sizing-drag messages: the size tracker makes WM_SIZING and
// WM_EXITSIZEMOVE from the window's resize and move events once a drag has
// settled, and WM_SIZE for every size change; the window's own moves go
// through the tracker. Rectangles are the window's geometry, without the
// frame and title bar that the window manager adds; they are saved so, and
// so they do not grow at each start. Whatever places the window (restore,
// the clip into the work area, Normal, Fit) keeps the whole frame inside the
// work area, so the title bar can always be grabbed. The frame is known only
// once the window is mapped: the placement of the initialisation is made
// again then with the frame, as long as the user has not moved or sized the
// window yet; a frame that changes afterwards is kept inside the work area.

namespace {

// Set while FitWindowToFace moves the window: the move's WM_SIZE must not
// move it again.
bool g_bFitMoving = false;

}  // namespace

void CTessaronEmulatorDlg::GetFrameExtra(int* w, int* h) {
    // The face widget spans the window's width below the menu bar; the tool
    // bar sits at its top. The menu bar's height is the one the window's
    // layout gives it at the window's width. The window manager's frame is
    // outside the window's geometry and not counted here.
    int menu = 0;
    QWidget* bar = menuWidget();
    if (bar && !bar->isHidden()) {
        menu = bar->heightForWidth(std::max(width(), bar->minimumWidth()));
        if (menu < 0)
            menu = bar->sizeHint().height();
        menu = std::clamp(menu, bar->minimumSizeHint().height(), bar->maximumHeight());
    }
    if (w)
        *w = 0;
    if (h)
        *h = menu + m_nTop;
}

void CTessaronEmulatorDlg::RestorePlacement(RECT r) {
    if (r.right - r.left > 0 && r.bottom - r.top > 0) {
        m_bFramePlaced = false;
        m_pSizeTracker->SetGeometry(ToQRect(r));
        return;
    }
    // The frame's corner one pixel right of the saved left, at the saved top.
    m_bFramePlaced = true;
    const QRect g = geometry();
    const QMargins frame = FrameMargins();
    m_pSizeTracker->SetGeometry(QRect(r.left + 1 + frame.left(), r.top + frame.top(), g.width(), g.height()));
    OnNormal();
}

bool CTessaronEmulatorDlg::ClipToMonitor(RECT* r) {
    // Without a known screen the rectangle stays as it is.
    return placement::ClipToPrimaryMonitor(r, FrameMargins());
}

void CTessaronEmulatorDlg::OnWindowFrameChanged() {
    SendMessage(WM_GETMINMAXINFO);
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (!m_bPlacing) {
        // A frame that changed later (the window restored from maximised, a
        // new decoration) is kept inside the work area too.
        if (KeepFrameInWorkArea())
            SaveMainRectWhenMoved();
        return;
    }
    QRect target = m_placement;
    const QMargins frame = FrameMargins();
    if (m_bFramePlaced)
        target.translate(frame.left(), frame.top());
    RECT r{target.left(), target.top(), target.left() + target.width(), target.top() + target.height()};
    ClipToMonitor(&r);
    if (ToQRect(r) != geometry())
        m_pSizeTracker->SetGeometry(ToQRect(r));
    else
        m_pSizeTracker->AdoptGeometry();
    // The saved rectangle is the place on the screen: the start's Normal
    // saved it before the frame was known.
    SaveMainRectWhenMoved();
}

void CTessaronEmulatorDlg::SaveMainRectWhenMoved() {
    const RECT r = WindowRect();
    if (isMaximized() || isFullScreen() || isMinimized() || m_pSettings->m_rcMain == r)
        return;
    m_pSettings->m_rcMain = r;
    m_pSettings->SaveRect(ProfileSettings::MAIN_RECT);
}

void CTessaronEmulatorDlg::OnScreensChanged() {
    if (!m_bCreated || m_bWindowDestroyed)
        return;
    SendMessage(WM_GETMINMAXINFO);
    RequestFullPaint();
}

bool CTessaronEmulatorDlg::KeepFrameInWorkArea() {
    const QRect f = frameGeometry();
    RECT work{};
    GetMonitorWorkArea(&work, f.x(), f.y());
    if (work.right <= work.left || work.bottom <= work.top)
        return false;
    RECT r = WindowRect();
    if (!placement::ClipFrameToWorkArea(&r, work, FrameMargins()) || ToQRect(r) == geometry())
        return false;
    m_pSizeTracker->SetGeometry(ToQRect(r));
    return true;
}

void CTessaronEmulatorDlg::DrawCushion(QPainter* dc) {
    if (m_bSizing)
        return;
    if (!dc) {
        // The window's own picture, shown afterwards.
        QImage* back = BackBuffer();
        if (!back)
            return;
        {
            QPainter own(back);
            DrawCushion(&own);
        }
        ShowBackBuffer(QRect(QPoint(0, 0), ClientSize()));
        return;
    }
    // Black while the model library is not bound.
    const QColor colour = keyinput::ColorOfRef(Model::GetCushionColor());
    const auto [bottom, right] = placement::CushionStrips(ClientSize(), m_nTop);
    dc->fillRect(bottom, colour);
    dc->fillRect(right, colour);
}

void CTessaronEmulatorDlg::OnNormal() {
    int fw = 0, fh = 0;
    Model::GetFaceSize(&fw, &fh);
    if (isMaximized() || isFullScreen()) {
        // Restored first; the command then runs again.
        const platform::WindowHandle main = g_hMainWnd.load() != 0 ? g_hMainWnd.load() : m_hSelf;
        m_uiBridge.Post(main, WM_SYSCOMMAND, SC_RESTORE);
        m_uiBridge.Post(main, WM_COMMAND, ID_WINDOW_NORMAL);
        return;
    }
    if (m_pSizeTracker->IsRestoring()) {
        // The window is no longer maximised but the window manager has not
        // given it its place from before yet: Normal goes there once it has.
        m_bNormalAfterRestore = true;
        return;
    }
    m_bNormalAfterRestore = false;
    m_bPlacing = false;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    const QRect g = geometry();
    ProfileSettings& s = *m_pSettings;
    s.m_rcMain = placement::NormalWindowRect(g.x(), g.y(), fw, fh, extraW, extraH);
    s.SaveRect(ProfileSettings::MAIN_RECT);
    FitToClient(fw / 2, fh / 2, false);
    m_pSizeTracker->SetGeometry(QRect(g.x(), g.y(), fw / 2 + extraW, fh / 2 + extraH));
    KeepFrameInWorkArea();
    if (isVisible())
        raise();
    s.m_rcMain = WindowRect();
    s.SaveRect(ProfileSettings::MAIN_RECT);
    s.m_nSizeMaxZoom = 0;
    s.SaveInt(ProfileSettings::SIZE_MAXZOOM);
    RequestFullPaint();
}

void CTessaronEmulatorDlg::OnFit() {
    RefreshMonitorList();
    // The size limits of the screens as they are now.
    SendMessage(WM_GETMINMAXINFO);
    RECT work{};
    const QRect f = frameGeometry();
    GetMonitorWorkArea(&work, f.x(), f.y());
    // No screen known: nothing to fit into.
    if (work.right <= work.left || work.bottom <= work.top)
        return;
    m_bPlacing = false;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    int fw = 0, fh = 0;
    Model::GetFaceSize(&fw, &fh);
    // The frame's corner one pixel right of the work area's left edge, at
    // its top.
    const RECT r = placement::FitWindowRect(*this, placement::InsideFrame(work, FrameMargins()), fw, fh, extraW, extraH);
    m_pSizeTracker->SetGeometry(ToQRect(r));
    if (isVisible())
        raise();
    RelayoutToolBar();
    RequestFullPaint();
}

void CTessaronEmulatorDlg::OnSizing(WPARAM edge, RECT* rect) {
    m_bSizing = 1;
    if (!rect)
        return;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    AdjustSizingRect(static_cast<unsigned>(edge), rect, extraW, extraH);
}

void CTessaronEmulatorDlg::OnSize(WPARAM type, int cx, int cy) {
    (void)cx;
    (void)cy;
    m_pSettings->m_nSizeMaxZoom = 0;
    m_pSettings->SaveInt(ProfileSettings::SIZE_MAXZOOM);
    if (type == SIZE_RESTORED && !m_bSizing) {
        FitWindowToFace(false);
        RedrawAll(*this);
        if (m_bNormalAfterRestore && !m_pSizeTracker->IsRestoring())
            OnNormal();
    }
}

void CTessaronEmulatorDlg::OnExitSizeMove() {
    m_bPlacing = false;
    m_bSizing = 0;
    DrawCushion(nullptr);
    FitWindowToFace(true);
    RedrawAll(*this);
    RelayoutToolBar();
    if (m_pSettings->m_nSizeMaxZoom == 0) {
        m_pSettings->m_rcMain = WindowRect();
        m_pSettings->SaveRect(ProfileSettings::MAIN_RECT);
    }
}

void CTessaronEmulatorDlg::OnGetMinMaxInfo() {
    int fw = 0, fh = 0;
    Model::GetFaceSize(&fw, &fh);
    platform::ScreenService* screens = platform::CurrentServices().screens;
    if (fw <= 0 || fh <= 0 || !screens)
        return;
    // The largest window the desktop allows (all monitors as they are now),
    // cut to the face's aspect; the smallest shows the face at half its size.
    QRect desktop;
    for (const platform::ScreenInfo& screen : screens->Screens())
        desktop |= screen.geometry;
    if (desktop.isEmpty())
        return;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    setMinimumSize(placement::MinTrackSize(fw, fh, extraW, extraH));
    setMaximumSize(placement::MaxTrackSize(desktop.size(), fw, fh, extraW, extraH));
}

void CTessaronEmulatorDlg::FitWindowToFace(bool uniform) {
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    const int w = width() - extraW;
    const int h = height() - extraH;
    if (w != m_nWidth || h != m_nHeight)
        FitToClient(w, h, uniform);
    // No face (the model library not bound): no size to snap to.
    if (m_bSizing || g_bFitMoving || m_nWidth <= 0 || m_nHeight <= 0)
        return;
    g_bFitMoving = true;
    const QRect g = geometry();
    m_pSizeTracker->SetGeometry(QRect(g.x(), g.y(), m_nWidth + extraW, m_nHeight + extraH));
    g_bFitMoving = false;
    RequestFullPaint();
}

// ---------------------------------------------------------------------------
// The child windows' side in the main window

void CTessaronEmulatorDlg::OnPopupDisplay() {
    ShowPopupDisplay(m_pDisplayDlg == nullptr);
}

void CTessaronEmulatorDlg::ShowPopupDisplay(bool show) {
    if (!show) {
        if (!m_pDisplayDlg)
            return;
        ClosePopupDisplay();
        m_pSettings->m_nPopupDisp = 0;
        m_pSettings->SaveInt(ProfileSettings::POPUPDISP);
        return;
    }
    if (m_pDisplayDlg)
        return;
    m_pDisplayDlg = new DisplayDialog(this, &m_uiBridge, m_hSelf);
    m_pDisplayDlg->Open(PixelBuffer(), DisplayOff());
    m_pSettings->m_nPopupDisp = 1;
    m_pSettings->SaveInt(ProfileSettings::POPUPDISP);
    if (m_pToolBar)
        m_pToolBar->CheckButton(ID_TB_POPUP_DISPLAY, true);
    activateWindow();
}

void CTessaronEmulatorDlg::OnUpdatePopupDisplay(platform::CommandUi& ui) {
    ui.SetCheck(m_pDisplayDlg != nullptr);
}

LRESULT CTessaronEmulatorDlg::OnPopupClosed() {
    ShowPopupDisplay(false);
    return 0;
}

void CTessaronEmulatorDlg::ClosePopupDisplay() {
    if (!m_pDisplayDlg)
        return;
    m_pDisplayDlg->DestroyWindow();
    // Not inside its own handlers: the object goes once they have returned
    // (with this window at the latest, whose child it is).
    m_pDisplayDlg->deleteLater();
    m_pDisplayDlg = nullptr;
    if (m_pToolBar)
        m_pToolBar->CheckButton(ID_TB_POPUP_DISPLAY, false);
}

void CTessaronEmulatorDlg::CloseQrWindow() {
    if (!m_pQRDlg)
        return;
    m_pQRDlg->DestroyWindow();
    // The user's close reaches here from inside the QR window's own close
    // handling: the object goes once that has returned.
    m_pQRDlg->deleteLater();
    m_pQRDlg = nullptr;
}

LRESULT CTessaronEmulatorDlg::OnQrDisplay(WPARAM wParam, LPARAM lParam) {
    if (wParam == 0) {
        m_nQRState = 1;
        CloseQrWindow();
        return 0;
    }
    if (m_nQRState != 1)
        return 0;
    std::string text;
    int heldType = 0;
    const bool held = GetText(text, heldType);
    const bool created = m_pQRDlg == nullptr;
    if (created)
        m_pQRDlg = new QRDialog(this, &m_uiBridge, m_hSelf);
    // The text and its type first, so that a new window is placed for the
    // size of its code.
    m_pQRDlg->SetQRText(held ? text.data() : nullptr, text.size(), static_cast<int>(lParam));
    if (created)
        m_pQRDlg->Create();
    m_pQRDlg->Redraw(PixelBuffer());
    if (created)
        activateWindow();
    return 0;
}

LRESULT CTessaronEmulatorDlg::OnQrClosed() {
    CloseQrWindow();
    m_nQRState = 0;
    return 0;
}

LRESULT CTessaronEmulatorDlg::OnCopyData(const platform::Message& m) {
    // Codes other than the tool link's get the default handling: nothing.
    return ReceiveCopyData(static_cast<uint32_t>(m.lParam), m.data.data(), m.data.size()).value_or(0);
}

LRESULT CTessaronEmulatorDlg::OnAppToolSend(const platform::Message& m) {
    // In the order handed over, behind any packet still being sent.
    m_toolOutbox.Submit(m.data);
    return 0;
}

std::optional<int32_t> CTessaronEmulatorDlg::SendToolPacket(const std::vector<uint8_t>& packet) {
    if (IsLoopBack()) {
        // To this window itself, which has no handler for it.
        m_dispatch.Dispatch(platform::Message{WM_APP_TOOL_LOOPBACK, 0, COPYDATA_TOOL_PACKET, packet});
        return std::nullopt;
    }
    return m_pLink->SendCopyData(kToolTitlePhrase, COPYDATA_TOOL_PACKET, packet);
}

LRESULT CTessaronEmulatorDlg::OnAppToolMessage(const platform::Message& m) {
    // Type 5: the record is a five-byte key packet.
    constexpr WPARAM kKeyPacketRecord = 5;
    if (m.wParam == kKeyPacketRecord && m.data.size() >= 5)
        ReceiveKeyPacket(m.data.data());
    return static_cast<LRESULT>(m.wParam);
}

LRESULT CTessaronEmulatorDlg::OnAppKeyReport(WPARAM bKI, LPARAM bKO) {
    ReportKey(static_cast<int>(bKI), static_cast<int>(bKO));
    return 0;
}

LRESULT CTessaronEmulatorDlg::OnAppToolRequest(const platform::Message& m) {
    return HandleToolRequest(static_cast<int>(m.wParam), static_cast<int>(m.lParam)) ? 1 : 0;
}

LRESULT CTessaronEmulatorDlg::OnAppLogToolCommand(WPARAM command, LPARAM data) {
    // The Grid switch has no effect.
    if (command != LOGTOOL_CMD_GRID)
        OnLogToolCommand(static_cast<int>(command), reinterpret_cast<const void*>(data));
    return 0;
}

void CTessaronEmulatorDlg::SetLogMode(int mode) {
    if (ChangeLogMode(mode))
        UpdateTitle();
}

void CTessaronEmulatorDlg::OnPlayKeylog() {
    SetLogMode(1);
}

void CTessaronEmulatorDlg::OnSaveKeylog() {
    SetLogMode(2);
}

void CTessaronEmulatorDlg::UpdateLogModeCheck(uint32_t id, platform::CommandUi& ui) {
    ui.SetCheck(CurrentLogMode() == (id == ID_PLAY_KEYLOG ? 1 : 2));
}

bool CTessaronEmulatorDlg::TakesOutsideCommand(uint32_t id) {
    if (id != ID_TOOLS_PRECISION_LOG)
        return true;
    if (m_bPrecisionRunning || m_bPrecisionPosted)
        return false;
    m_bPrecisionPosted = true;
    return true;
}

void CTessaronEmulatorDlg::OnPrecisionLog() {
    m_bPrecisionPosted = false;
    if (m_bPrecisionRunning)
        return;
    QScopedValueRollback running(m_bPrecisionRunning, true);
    // Both key-log modes off.
    SetLogMode(3);
    precision::SimulatorMemory memory;
    precision::RunPrecisionCheck(memory, this, ApplicationTitle(), [this](bool enable) { EnableWindow(enable); });
}

void CTessaronEmulatorDlg::EnableWindow(bool enable) {
    // A menu bar that takes no input holds no keyboard.
    if (!enable)
        EndMenuMode();
    m_bInputDisabled = !enable;
    // Not the window itself: Qt would disable the tool windows it owns too.
    if (QWidget* client = centralWidget())
        client->setEnabled(enable);
    if (QWidget* menu = menuWidget())
        menu->setEnabled(enable);
    if (enable && m_btnOK && isActiveWindow())
        m_btnOK->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------
// Menu mode
//
// Qt's menu bar navigates with the keyboard after Alt alone or Alt and a
// menu's letter, but shows nothing of it until a menu opens, and after a
// menu's letter given while it already navigated it leaves the focus on
// itself when it stops (Escape, Alt): the focus cannot tell whether the
// menu bar holds the keyboard. The mode is kept here instead (MenuMode),
// from the events that start and end it, and the menu bar is brought in
// line with it after each change.

void CTessaronEmulatorDlg::WatchMenuMode(QObject* receiver, QEvent* event) {
    const bool held = m_menuMode.Held();
    const bool holds = m_menuMode.Holds();
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // Once each, as the window system hands the key to this window or to
        // one of its menus (the widgets it then travels through see it again).
        if (!IsOwnWindowHandle(receiver))
            return;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const MenuMode::Key which = key->key() == Qt::Key_Alt      ? MenuMode::Key::Alt
                                    : key->key() == Qt::Key_Escape ? MenuMode::Key::Escape
                                                                   : MenuMode::Key::Other;
        if (event->type() == QEvent::KeyPress)
            m_menuMode.KeyPressed(which);
        else if (!key->isAutoRepeat())
            m_menuMode.KeyReleased(which);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Once each, as the window system hands the click to any window of
        // the program.
        if (!receiver->isWindowType())
            return;
        m_menuMode.Clicked(InsideOpenMenu(static_cast<const QMouseEvent*>(event)->globalPosition().toPoint()));
        break;
    case QEvent::FocusIn:
        // Qt's menu bar takes the focus when it starts its keyboard
        // navigation.
        if (receiver == menuWidget() && static_cast<const QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason)
            m_menuMode.MenuBarTookKeyboard();
        break;
    case QEvent::FocusOut:
        // It gives the focus up when it stops (not for its menu, which takes
        // the keys while it is open).
        if (receiver == menuWidget() && static_cast<const QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_menuMode.MenuBarLeft();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        if (event->spontaneous() || !IsOwnMenu(receiver))
            return;
        if (event->type() == QEvent::Show)
            m_menuMode.MenuShown();
        else
            m_menuMode.MenuHidden();
        break;
    default:
        return;
    }
    if (m_menuMode.Held() != held || m_menuMode.Holds() != holds)
        ScheduleMenuBarSync();
}

bool CTessaronEmulatorDlg::KeepsFromMenuBar(const QObject* receiver, const QEvent* event) const {
    // Qt's menu bar notes a lone Alt from the key's shortcut check even while
    // it is disabled, and takes Alt let go as the start of a keyboard
    // navigation it cannot show; the first Alt once the window takes input
    // again would end that navigation instead of starting menu mode. While
    // the window takes no input its keys are dropped anyway: so are their
    // shortcut checks, before the menu bar watches them.
    if (!m_bInputDisabled || event->type() != QEvent::ShortcutOverride || !receiver || !receiver->isWidgetType())
        return false;
    return static_cast<const QWidget*>(receiver)->window() == this;
}

void CTessaronEmulatorDlg::EndMenuMode() {
    if (!m_menuMode.Holds())
        return;
    m_menuMode.End();
    ScheduleMenuBarSync();
}

void CTessaronEmulatorDlg::OnWindowManagerFocus() {
    // With a menu open the menu holds the pointer: the window manager gets
    // no click then, and the menu's own click handling ends the mode.
    if (!m_menuMode.Held() || m_menuMode.MenuOpen())
        return;
    m_menuMode.Clicked(false);
    ScheduleMenuBarSync();
}

void CTessaronEmulatorDlg::ScheduleMenuBarSync() {
    if (m_bMenuSyncPending)
        return;
    m_bMenuSyncPending = true;
    QMetaObject::invokeMethod(this, [this] { SyncMenuBar(); }, Qt::QueuedConnection);
}

void CTessaronEmulatorDlg::SyncMenuBar() {
    m_bMenuSyncPending = false;
    QWidget* bar = menuWidget();
    if (!bar)
        return;
    // Qt's menu bar stopped navigating by a way of its own (it has let the
    // focus go): what the user sees has no menu mode either.
    if (m_menuMode.Held() && !m_menuMode.MenuOpen() && QApplication::focusWidget() != bar)
        m_menuMode.End();
    if (!m_menuMode.Held()) {
        // Menus left open by the end (the window lost the keyboard) close.
        for (const QPointer<QMenu>& menu : m_menus) {
            if (menu && menu->isVisible())
                menu->hide();
        }
        // The focus leaves the menu bar, which ends its keyboard navigation,
        // and goes where keys reach the calculator.
        if (focusWidget() == bar && m_btnOK)
            m_btnOK->setFocus(Qt::OtherFocusReason);
    }
    bar->update();
}

bool CTessaronEmulatorDlg::IsOwnMenu(const QObject* object) const {
    return object && std::any_of(m_menus.begin(), m_menus.end(),
                                 [object](const QPointer<QMenu>& menu) { return menu == object; });
}

bool CTessaronEmulatorDlg::IsOwnWindowHandle(const QObject* object) const {
    if (!object || !object->isWindowType())
        return false;
    if (object == windowHandle())
        return true;
    return std::any_of(m_menus.begin(), m_menus.end(), [object](const QPointer<QMenu>& menu) {
        return menu && menu->windowHandle() == object;
    });
}

bool CTessaronEmulatorDlg::AnyMenuOpen() const {
    return std::any_of(m_menus.begin(), m_menus.end(),
                       [](const QPointer<QMenu>& menu) { return menu && menu->isVisible(); });
}

bool CTessaronEmulatorDlg::InsideOpenMenu(const QPoint& globalPos) const {
    return std::any_of(m_menus.begin(), m_menus.end(), [&globalPos](const QPointer<QMenu>& menu) {
        return menu && menu->isVisible() && menu->geometry().contains(globalPos);
    });
}
