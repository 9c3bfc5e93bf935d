#include "popup/DisplayDialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <cstring>

#include "keyboard/KeyInput.h"
#include "settings/ProfileSettings.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "dialogs/WindowPlacement.h"
#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"
#include "popup/PopupGeometry.h"

namespace {

// The pop-up display's tool bar: strip 133, one button (Capture).
const ToolBarButton kPopupRows[1] = {{ID_TB_CAPTURE, 0, 113}};

LPARAM KeyParam(uint32_t repeat, uint32_t flags) {
    return static_cast<LPARAM>(((flags & 0xFFFF) << 16) | (repeat & 0xFFFF));
}

}  // namespace

DisplayDialog::DisplayDialog(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle)
    : CTessaronDialog(owner), DisplayManager(true), m_pOwner(owner), m_pBridge(bridge), m_hOwner(ownerHandle) {
    Q_INIT_RESOURCE(mainwindow);
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.xpm")));
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_pToolBar = new Tessaron_ToolBar(this, IDR_TOOLBAR_POPUP, 1, kPopupRows);
    // Takes the keyboard focus when the window is activated, so keys reach
    // the window's key path.
    m_btnFocus = CreateFocusButton();
    installEventFilter(this);

    RegisterMessageMap();
}

DisplayDialog::~DisplayDialog() {
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void DisplayDialog::RegisterMessageMap() {
    using platform::Message;
    platform::DispatchTable& t = MessageMap();
    t.OnMessage(WM_DESTROY, [this](const Message&) -> LRESULT {
        OnDestroy();
        return 0;
    });
    t.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        OnSysCommand(m.wParam, m.lParam);
        return 0;
    });
    t.OnMessage(WM_KEYDOWN, [this](const Message& m) -> LRESULT {
        OnKeyDown(m.wParam, m.lParam);
        return 0;
    });
    t.OnMessage(WM_KEYUP, [this](const Message& m) -> LRESULT {
        OnKeyUp(m.wParam, m.lParam);
        return 0;
    });
    t.OnMessage(WM_CHAR, [this](const Message& m) -> LRESULT {
        OnChar(m.wParam, m.lParam);
        return 0;
    });
    t.OnMessage(WM_SIZING, [this](const Message& m) -> LRESULT {
        OnSizing(m.wParam, reinterpret_cast<RECT*>(m.lParam));
        return 1;
    });
    t.OnMessage(WM_SIZE, [this](const Message& m) -> LRESULT {
        OnSize(m.wParam, LOWORD(static_cast<uintptr_t>(m.lParam)), HIWORD(static_cast<uintptr_t>(m.lParam)));
        return 0;
    });
    t.OnMessage(WM_EXITSIZEMOVE, [this](const Message&) -> LRESULT {
        OnExitSizeMove();
        return 0;
    });
    t.OnMessage(WM_CREATE, [this](const Message&) { return OnCreate(); });
    t.OnMessage(WM_ACTIVATE, [this](const Message& m) -> LRESULT {
        OnPopupActivate(m.wParam);
        return 0;
    });
    t.OnMessage(WM_GETMINMAXINFO, [this](const Message&) -> LRESULT {
        OnGetMinMaxInfo();
        return 0;
    });
}

// ---------------------------------------------------------------------------
// Creation, opening and destruction

LRESULT DisplayDialog::OnCreate() {
    if (m_pToolBar) {
        m_pToolBar->Create();
        m_pToolBar->SetFocusWindow(m_btnFocus);
        connect(m_pToolBar, &Tessaron_ToolBar::commandTriggered, this, [this](uint32_t id) {
            // Capture is the main window's command.
            if (m_pBridge)
                m_pBridge->Send(m_hOwner, WM_COMMAND, id);
        });
        m_pToolBar->installEventFilter(this);
        for (int i = 0; i < m_pToolBar->ButtonCount(); ++i)
            m_pToolBar->ButtonAt(i)->installEventFilter(this);
        m_nTop = m_pToolBar->FixedHeight();
    }
    RECT r{};
    ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &r);
    if (!popup::IsUsableRect(r)) {
        r = GetWindowRect();
        GetDefaultRect(&r);
        // The first window opens over the middle of the main window.
        if (m_pOwner) {
            const QRect o = m_pOwner->geometry();
            r = popup::CentredOn(r, RECT{o.left(), o.top(), o.left() + o.width(), o.top() + o.height()});
        }
    }
    MoveHidden(r);
    return 0;
}

void DisplayDialog::MoveHidden(const RECT& r) {
    SetWindowPos(r);
    // Qt gives a hidden window no resize event: the size handler runs here,
    // so the scales fit the new size.
    SendMessage(WM_SIZE, SIZE_RESTORED, placement::SizeParam(size()));
}

bool DisplayDialog::OnInitDialog() {
    CTessaronDialog::OnInitDialog();
    m_bClosed = 0;
    SetHwnd(this);
    setWindowTitle(platform::LoadResourceString(116));
    UpdateSymbolHeight();
    return true;
}

void DisplayDialog::Open(const uint8_t* pixels, bool displayOff) {
    if (!Create())
        return;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    RECT r{};
    ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &r);
    if (!popup::IsUsableRect(r)) {
        r = GetWindowRect();
        GetDefaultRect(&r);
    }
    // The scales fit the rectangle first, so the fit into the work area is
    // of the window they need (a saved enlarged window stays whole on the
    // screen).
    if (!isVisible()) {
        MoveHidden(r);
        r = GetWindowRect();
    }
    FitRectToScreen(&r, extraW, extraH);
    SetWindowPos(r);
    SendMessage(WM_GETMINMAXINFO);
    show();
    raise();
    FillBackground();
    RedrawLcd(pixels, displayOff);
}

void DisplayDialog::OnDestroy() {
    m_bDestroyed = 1;
    m_bClosed = 1;
    ProfileSettings record(false);
    record.SetRect(ProfileSettings::POPUP_RECT, GetWindowRect());
}

void DisplayDialog::OnSysCommand(WPARAM id, LPARAM lParam) {
    (void)lParam;
    if ((id & 0xFFF0) == SC_CLOSE) {
        // The main window destroys the window once this has returned.
        if (m_pBridge)
            m_pBridge->Post(m_hOwner, WM_APP_POPUP_CLOSED);
        EndDialog(platform::IDCANCEL);
    }
    DefaultSysCommand(id);
}

// ---------------------------------------------------------------------------
// Drawing

void DisplayDialog::ResizePicture() {
    if (m_picture.size() == size())
        return;
    m_picture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    // Behind the tool bar: the window's own colour.
    m_picture.fill(palette().window().color());
}

void DisplayDialog::FillBackground() {
    ResizePicture();
    QPainter dc(&m_picture);
    dc.fillRect(QRect(0, m_nTop, m_picture.width(), m_picture.height()), QColor::fromRgb(kBackground));
    dc.end();
    update();
}

void DisplayDialog::RedrawLcd(const uint8_t* pixels, bool displayOff) {
    if (!pixels)
        return;
    if (pixels != m_lastPixels.data())
        std::memcpy(m_lastPixels.data(), pixels, m_lastPixels.size());
    m_bLastDisplayOff = displayOff;
    m_bHasPixels = true;
    if (m_bSizing || m_bDestroyed || m_bClosed)
        return;
    ResizePicture();
    QPainter dc(&m_picture);
    DrawLcd(&dc, pixels, displayOff);
    dc.end();
    update();
}

void DisplayDialog::RedrawLastLcd() {
    if (m_bHasPixels)
        RedrawLcd(m_lastPixels.data(), m_bLastDisplayOff);
}

void DisplayDialog::resizeEvent(QResizeEvent* event) {
    CTessaronDialog::resizeEvent(event);
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        m_sizeNormal = size();
    if (m_pToolBar)
        m_pToolBar->Relayout();
}

void DisplayDialog::paintEvent(QPaintEvent* event) {
    // The window shows its picture; the LCD is drawn into the picture by
    // RedrawLcd, never by a paint.
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, QColor::fromRgb(kBackground));
    painter.drawImage(area.topLeft(), m_picture, area.intersected(m_picture.rect()));
}

// ---------------------------------------------------------------------------
// Geometry and sizing

void DisplayDialog::GetFrameExtra(int* extraW, int* extraH) {
    // The window's rectangle is its client area: beyond the picture there
    // is only the tool bar.
    if (extraW)
        *extraW = 0;
    if (extraH)
        *extraH = m_nTop;
}

void DisplayDialog::GetDefaultRect(RECT* rect) {
    if (!rect)
        return;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    int bw = 0, bh = 0;
    GetBaseSize(&bw, &bh);
    *rect = popup::DefaultRect(*rect, bw, bh, extraW, extraH);
}

bool DisplayDialog::FitRectToScreen(RECT* rect, int extraW, int extraH) {
    if (!rect || GetMonitorCount() == 0)
        return false;
    RECT work{};
    GetMonitorWorkArea(&work, 0, 0);
    int w = 0, h = 0;
    GetLcdWindowSize(&w, &h);
    // Until the window manager has framed the window, its frame is taken to
    // be the main window's.
    QMargins frame = FrameMargins();
    if (frame.isNull() && m_pOwner)
        frame = FrameMarginsOf(m_pOwner);
    return popup::FitRectToWorkArea(rect, w + extraW, h + extraH, frame, work);
}

void DisplayDialog::OnGetMinMaxInfo() {
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    int bw = 0, bh = 0;
    GetBaseSize(&bw, &bh);
    if (IsPinned())
        return;
    setMinimumSize(popup::MinWindowSize(bw, bh, extraW, extraH));
    // The largest window the desktop allows, cut to the LCD's aspect.
    const QRect desktop = GetDesktopRect();
    if (!desktop.isEmpty())
        setMaximumSize(placement::MaxTrackSize(desktop.size(), bw, bh, extraW, extraH));
}

void DisplayDialog::OnSizing(WPARAM edge, RECT* rect) {
    m_bSizing = 1;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    AdjustSizingRect(static_cast<unsigned>(edge), rect, extraW, extraH);
    update();
}

void DisplayDialog::OnExitSizeMove() {
    const bool sized = m_bSizing != 0;
    if (sized)
        FinishSizing();
    m_bSizing = 0;
    // The LCD was not drawn during the drag: the last picture at the new size.
    if (sized)
        RedrawLastLcd();
}

void DisplayDialog::FinishSizing() {
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    RECT r = GetWindowRect();
    FitRectToScreen(&r, extraW, extraH);
    int w = 0, h = 0;
    GetLcdWindowSize(&w, &h);
    SetWindowPos(RECT{r.left, r.top, r.left + w + extraW, r.top + h + extraH});
    show();
    raise();
    FillBackground();
}

void DisplayDialog::OnSize(WPARAM type, int cx, int cy) {
    (void)cx;
    (void)cy;
    if (type == SIZE_MAXIMIZED) {
        ContainMaximised();
        return;
    }
    if (type != SIZE_RESTORED || m_bSizing)
        return;
    if (m_bMaximised) {
        // Restored: the size limits of a window that is not maximised again.
        // Back at its size from before, it gets its scales from before too;
        // at any other size the scales follow the size below.
        m_bMaximised = false;
        SendMessage(WM_GETMINMAXINFO);
        if (size() == m_beforeMaximise.window) {
            m_dScaleX = m_beforeMaximise.scaleX;
            m_dScaleY = m_beforeMaximise.scaleY;
            m_nWidth = m_beforeMaximise.picture.width();
            m_nHeight = m_beforeMaximise.picture.height();
            FillBackground();
            RedrawLastLcd();
            return;
        }
    }
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    const int pw = width() - extraW;
    const int ph = height() - extraH;
    if (pw != m_nWidth || ph != m_nHeight) {
        FitToClient(pw, ph, false);
        const QRect g = geometry();
        SetWindowPos(RECT{g.x(), g.y(), g.x() + m_nWidth + extraW, g.y() + m_nHeight + extraH});
    }
    FillBackground();
    RedrawLastLcd();
}

void DisplayDialog::ContainMaximised() {
    // The size limits keep a maximised window to the LCD's aspect (as far as
    // the work area allows); the LCD is fitted to it as to any size, its
    // aspect kept where the window's differs.
    if (!m_bMaximised)
        m_beforeMaximise = {m_sizeNormal, QSize(m_nWidth, m_nHeight), m_dScaleX, m_dScaleY};
    m_bMaximised = true;
    int extraW = 0, extraH = 0;
    GetFrameExtra(&extraW, &extraH);
    FitToClient(width() - extraW, height() - extraH, false);
    FillBackground();
    RedrawLastLcd();
}

// ---------------------------------------------------------------------------
// Activation and input

void DisplayDialog::OnPopupActivate(WPARAM state) {
    FocusOnActivate(state, m_btnFocus);
}

bool DisplayDialog::PreTranslateMessage(QObject* watched, QEvent* event) {
    (void)watched;
    // System keys (Alt and what is typed with it, F10) belong to the window
    // manager and the menus, not to the calculator: Alt+F4 closes this window.
    if (!ActivatesOwner(event))
        return false;
    if (m_pOwner)
        m_pOwner->activateWindow();
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;

    auto* k = static_cast<QKeyEvent*>(event);
    const bool press = type == QEvent::KeyPress;
    const keyinput::KeyMessages m =
        keyinput::TranslateKeyEvent(press, k->key(), k->text(), k->modifiers(), k->isAutoRepeat());
    uint32_t flags = k->nativeScanCode() & 0xFF;
    if (press && k->isAutoRepeat())
        flags |= kFlagRepeated;
    const auto repeat = static_cast<uint32_t>(std::max(1, k->count()));
    if (m.keyDown != 0)
        SendMessage(WM_KEYDOWN, static_cast<WPARAM>(m.keyDown), KeyParam(repeat, flags));
    for (const QChar c : m.characters)
        SendMessage(WM_CHAR, c.unicode(), KeyParam(repeat, flags));
    if (m.keyUp)
        SendMessage(WM_KEYUP, static_cast<WPARAM>(m.keyUpVk), KeyParam(1, flags | kFlagReleased));
    // Handled here: Enter and Escape never reach the dialog's own handling.
    event->accept();
    return true;
}

void DisplayDialog::ForwardKey(WPARAM kind, uint32_t key, LPARAM lParam) {
    if (!m_pBridge)
        return;
    const auto bits = static_cast<uintptr_t>(lParam);
    PopupKeyRecord record{key, LOWORD(bits), HIWORD(bits)};
    // Sent: the record lives until the main window has answered.
    m_pBridge->Send(m_hOwner, WM_APP_POPUP_KEY, kind, reinterpret_cast<LPARAM>(&record));
}

void DisplayDialog::OnKeyDown(WPARAM key, LPARAM lParam) {
    ForwardKey(kPopupKeyDown, static_cast<uint32_t>(key), lParam);
}

void DisplayDialog::OnKeyUp(WPARAM key, LPARAM lParam) {
    ForwardKey(kPopupKeyUp, static_cast<uint32_t>(key), lParam);
}

void DisplayDialog::OnChar(WPARAM character, LPARAM lParam) {
    ForwardKey(kPopupChar, static_cast<uint32_t>(character), lParam);
}

bool DisplayDialog::eventFilter(QObject* watched, QEvent* event) {
    if (PreTranslateMessage(watched, event))
        return true;
    return CTessaronDialog::eventFilter(watched, event);
}
