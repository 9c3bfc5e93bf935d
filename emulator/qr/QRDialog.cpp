#include "qr/QRDialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <cstring>

#include "settings/ProfileSettings.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"
#include "platform/Services.h"
#include "popup/PopupGeometry.h"
#include "qr/QrCode.h"

namespace {

// The QR window's tool bar: strip 153, zoom 1, fit, copy.
const ToolBarButton kQrRows[3] = {
    {ID_QR_ZOOM_1, 0, 122},
    {ID_QR_ZOOM_FIT, 1, 123},
    {ID_QR_COPY, 2, 124},
};

// The screen width the placement beside the owner compares with when no
// screen is known.
constexpr int kDefaultScreenWidth = 1024;

}  // namespace

QRDialog::QRDialog(QWidget* owner, platform::MessageBridge* bridge, platform::WindowHandle ownerHandle)
    : CTessaronDialog(owner), DisplayManager(true), m_pOwner(owner), m_pBridge(bridge), m_hOwner(ownerHandle) {
    Q_INIT_RESOURCE(mainwindow);
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.xpm")));
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The firmware opens it while the user types on the calculator.
    setAttribute(Qt::WA_ShowWithoutActivating);

    const int zoom = ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM);
    m_nZoom = zoom >= 1 ? zoom : 1;

    m_pToolBar = new Tessaron_ToolBar(this, IDR_TOOLBAR_QR, 3, kQrRows);
    m_pToolBar->setCursor(Qt::ArrowCursor);
    m_btnFocus = CreateFocusButton();
    installEventFilter(this);

    RegisterMessageMap();
}

QRDialog::~QRDialog() {
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void QRDialog::RegisterMessageMap() {
    using platform::Message;
    platform::DispatchTable& t = MessageMap();
    t.OnMessage(WM_GETMINMAXINFO, [this](const Message&) -> LRESULT {
        OnGetMinMaxInfo();
        return 0;
    });
    t.OnMessage(WM_ACTIVATE, [this](const Message& m) -> LRESULT {
        OnQrActivate(m.wParam);
        return 0;
    });
    t.OnMessage(WM_EXITSIZEMOVE, [this](const Message&) -> LRESULT {
        OnExitSizeMove();
        return 0;
    });
    t.OnMessage(WM_SIZE, [this](const Message& m) -> LRESULT {
        OnSize(m.wParam);
        return 0;
    });
    t.OnMessage(WM_DESTROY, [this](const Message&) -> LRESULT {
        OnDestroy();
        return 0;
    });
    t.OnMessage(WM_CLOSE, [this](const Message&) -> LRESULT {
        OnClose();
        return 0;
    });
    t.OnCommand(ID_QR_COPY, [this] { OnCopyQr(); });
    t.OnCommand(ID_QR_ZOOM_FIT, [this] { OnFitZoom(); });
    t.OnCommand(ID_QR_ZOOM_1, [this] { OnNormalZoom(); });
    t.OnMessage(WM_SIZING, [this](const Message&) -> LRESULT {
        OnSizing();
        return 1;
    });
    t.OnMessage(WM_LBUTTONDOWN, [this](const Message& m) -> LRESULT {
        OnLButtonDown(platform::PointOfParam(m.lParam));
        return 0;
    });
    t.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        OnSysCommand(m.wParam);
        return 0;
    });
}

// ---------------------------------------------------------------------------
// Creation, text and destruction

bool QRDialog::OnInitDialog() {
    CTessaronDialog::OnInitDialog();
    m_bClosing = 0;
    SetHwnd(this);
    if (m_pToolBar) {
        m_pToolBar->Create();
        m_pToolBar->SetFocusWindow(m_btnFocus);
        connect(m_pToolBar, &Tessaron_ToolBar::commandTriggered, this,
                [this](uint32_t id) { SendMessage(WM_COMMAND, id); });
        m_pToolBar->installEventFilter(this);
        for (int i = 0; i < m_pToolBar->ButtonCount(); ++i)
            m_pToolBar->ButtonAt(i)->installEventFilter(this);
        SetTop(m_pToolBar->FixedHeight());
    }
    m_bInitialised = true;
    if (!m_bDestroyed) {
        SendMessage(WM_GETMINMAXINFO);
        PlaceWindow(true);
    }
    setWindowTitle(platform::LoadResourceString(117));
    return true;
}

void QRDialog::SetQRText(const char* text, size_t length, int type) {
    const int before = GetCodeSize();
    m_nType = type;
    m_pszText = text ? qr::DecodeText(text, length) : std::nullopt;
    // A web address: the pointer shows that a click opens it.
    setCursor(qr::AddressToOpen(m_pszText) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (m_bInitialised && !m_bDestroyed && GetCodeSize() != before) {
        SendMessage(WM_GETMINMAXINFO);
        PlaceWindow(false);
    }
}

void QRDialog::OnDestroy() {
    m_bClosing = 1;
    m_bDestroyed = 1;
    ProfileSettings record(false);
    record.SetInt(ProfileSettings::QR_ZOOM, m_nZoom);
    record.SetRect(ProfileSettings::QR_RECT, GetWindowRect());
}

void QRDialog::OnSysCommand(WPARAM id) {
    if ((id & 0xFFF0) != SC_CLOSE) {
        DefaultSysCommand(id);
        return;
    }
    // Hidden at once; the close itself is the main window's.
    EndDialog(platform::IDCANCEL);
    SendMessage(WM_CLOSE);
}

void QRDialog::OnClose() {
    // The main window destroys this window while the message is handled and
    // deletes it only once the event loop runs again, so returning here
    // touches nothing that has gone.
    if (m_pBridge)
        m_pBridge->Send(m_hOwner, WM_APP_QR_CLOSED);
}

// ---------------------------------------------------------------------------
// Drawing

int QRDialog::GetCodeSize() const {
    return qr::CodeSize(m_nType);
}

void QRDialog::Redraw(const uint8_t* pixels) {
    // The picture is taken whenever a text comes, also during a drag, so the
    // window never shows an older code once it paints again.
    if (pixels)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
    if (m_bClosing || m_bDestroyed || m_bSizing)
        return;
    update();
}

void QRDialog::DrawQr(QPainter* dc, const uint8_t* pixels, bool withMargin) {
    if (!dc)
        return;
    if (pixels)
        std::memcpy(m_pixels.data(), pixels, m_pixels.size());
    const int n = GetCodeSize();
    const int s = m_nZoom * n;
    const int m = qr::kMargin;
    const QPoint at = withMargin ? QPoint(m, m_nTop + m) : QPoint(0, 0);
    if (withMargin) {
        dc->fillRect(QRect(0, m_nTop, s + 2 * m, m), Qt::white);
        dc->fillRect(QRect(0, m_nTop + m + s, s + 2 * m, m), Qt::white);
        dc->fillRect(QRect(0, m_nTop, m, s + 2 * m), Qt::white);
        dc->fillRect(QRect(m + s, m_nTop, m, s + 2 * m), Qt::white);
    }
    // One block of zoom x zoom pixels per dot, no smoothing.
    const QImage code = qr::CodeImage(m_pixels.data(), n);
    dc->drawImage(at, code.scaled(s, s, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void QRDialog::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The tool bar on the window's own colour; white below it.
    painter.fillRect(event->rect(), palette().window());
    painter.fillRect(event->rect().intersected(QRect(0, m_nTop, width(), height() - m_nTop)), Qt::white);
    if (!m_bClosing && !m_bSizing)
        DrawQr(&painter, nullptr, true);
}

void QRDialog::resizeEvent(QResizeEvent* event) {
    CTessaronDialog::resizeEvent(event);
    if (m_pToolBar)
        m_pToolBar->Relayout();
}

// ---------------------------------------------------------------------------
// Placement and sizing

int QRDialog::ExtraW() const {
    return 2 * qr::kMargin;
}

int QRDialog::ExtraH() const {
    return m_nTop + 2 * qr::kMargin;
}

QMargins QRDialog::FrameOrOwners() const {
    QMargins frame = FrameMargins();
    if (frame.isNull() && m_pOwner)
        frame = FrameMarginsOf(m_pOwner);
    return frame;
}

void QRDialog::GetWindowRectForZoom(RECT* out, bool besideOwner) {
    if (!out)
        return;
    const int side = GetCodeSize() * m_nZoom;
    const QSize window(side + ExtraW(), side + ExtraH());
    if (!besideOwner || !m_pOwner) {
        *out = RECT{0, 0, window.width(), window.height()};
        return;
    }
    const platform::ScreenInfo* primary = GetMonitorEntry(0);
    const int screenWidth = primary ? primary->geometry.width() : kDefaultScreenWidth;
    const QRect o = m_pOwner->frameGeometry();
    const RECT owner{o.left(), o.top(), o.left() + o.width(), o.top() + o.height()};
    *out = qr::BesideOwnerRect(owner, screenWidth, QSize(window.width(), m_nTop + 120), FrameOrOwners());
}

void QRDialog::PlaceWindow(bool useSaved) {
    RECT r{};
    if (useSaved)
        ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &r);
    if (useSaved && !popup::IsUsableRect(r)) {
        PlaceBesideOwner();
        return;
    }
    ShowOnTop(useSaved ? r : RectForZoomHere());
}

void QRDialog::PlaceBesideOwner() {
    // The height beside the owner leaves room for zoom 1 only: the window is
    // placed at that zoom, so on the owner's left it lies right against it.
    m_nZoom = 1;
    RECT r{};
    GetWindowRectForZoom(&r, true);
    ShowOnTop(r);
}

void QRDialog::ShowOnTop(const RECT& r) {
    // The size limits raise a window below zoom 1 to it; the window then
    // gets the zoom of its size.
    SetWindowPos(r);
    show();
    raise();
    SnapToZoom();
    update();
}

RECT QRDialog::RectForZoomHere() {
    RECT r{};
    GetWindowRectForZoom(&r, false);
    const QPoint at = geometry().topLeft();
    return RECT{at.x(), at.y(), at.x() + r.right, at.y() + r.bottom};
}

void QRDialog::SnapToZoom() {
    if (m_bSizing)
        return;
    const int n = GetCodeSize();
    const int zoom = qr::ZoomOfWindow(width() - ExtraW(), height() - ExtraH(), n, m_nZoom);
    const int side = zoom * n;
    if (zoom == m_nZoom && width() == side + ExtraW() && height() == side + ExtraH())
        return;
    m_nZoom = zoom;
    SetWindowPos(RectForZoomHere());
    update();
}

int QRDialog::SetZoomFromSize(int cw, int ch, bool useSmaller) {
    const int z = qr::ZoomFromSize(cw, ch, GetCodeSize(), useSmaller);
    if (z < 1)
        return -1;
    if (z == m_nZoom)
        return 0;
    m_nZoom = z;
    update();
    return 1;
}

void QRDialog::OnGetMinMaxInfo() {
    if (IsPinned())
        return;
    const int n = GetCodeSize();
    setMinimumSize(n + ExtraW(), n + ExtraH());
    const QRect desktop = GetDesktopRect();
    if (!desktop.isEmpty())
        setMaximumSize(qr::MaxTrackSize(desktop.size(), n, ExtraW(), ExtraH()).expandedTo(minimumSize()));
    // The window manager sizes it in whole zoom steps.
    setBaseSize(ExtraW(), ExtraH());
    setSizeIncrement(n, n);
}

void QRDialog::OnSizing() {
    m_bSizing = 1;
}

void QRDialog::OnSize(WPARAM type) {
    if (type == SIZE_MAXIMIZED) {
        ContainMaximised();
        return;
    }
    if (type != SIZE_RESTORED || m_bSizing)
        return;
    if (m_bMaximised) {
        // Restored: the size limits of a window that is not maximised again;
        // the zoom follows the restored size.
        m_bMaximised = false;
        SendMessage(WM_GETMINMAXINFO);
    }
    SnapToZoom();
}

void QRDialog::ContainMaximised() {
    // The size limits keep a maximised window square round the code (as far
    // as the work area allows); the code takes the largest zoom it holds.
    m_bMaximised = true;
    m_nZoom = qr::ZoomOfWindow(width() - ExtraW(), height() - ExtraH(), GetCodeSize(), m_nZoom);
    update();
}

void QRDialog::OnExitSizeMove() {
    const int cw = width() - ExtraW();
    const int ch = height() - ExtraH();
    const int n = GetCodeSize();
    if (m_bSizing) {
        m_nZoom = qr::ZoomAfterDrag(cw, ch, n, m_nZoom);
    } else if (SetZoomFromSize(cw, ch, true) < 0) {
        m_nZoom = 1;
    }
    SetWindowPos(RectForZoomHere());
    show();
    raise();
    m_bSizing = 0;
    update();
}

// ---------------------------------------------------------------------------
// Commands

void QRDialog::OnNormalZoom() {
    m_nZoom = 1;
    if (!m_bDestroyed) {
        PlaceWindow(false);
        Redraw(nullptr);
    }
}

void QRDialog::OnFitZoom() {
    RefreshMonitorList();
    RECT work{};
    const QPoint corner = frameGeometry().topLeft();
    GetMonitorWorkArea(&work, corner.x(), corner.y());
    m_nZoom = qr::FitZoom(QSize(work.right - work.left, work.bottom - work.top), GetCodeSize(), m_nTop,
                          FrameOrOwners(), m_nZoom);
    if (!m_bDestroyed) {
        PlaceWindow(false);
        Redraw(nullptr);
    }
}

void QRDialog::OnCopyQr() {
    // The code alone, without the margin: N x zoom pixels square.
    const int s = GetCodeSize() * m_nZoom;
    QImage picture(s, s, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.fill(Qt::white);
    QPainter dc(&picture);
    DrawQr(&dc, nullptr, false);
    dc.end();
    CopyDcToClipboard(picture, s, s);
}

// ---------------------------------------------------------------------------
// Click, activation and input

bool QRDialog::OpenInBrowser() {
    const std::optional<QString> address = qr::AddressToOpen(m_pszText);
    platform::UrlService* urls = platform::CurrentServices().urls;
    return address && urls && urls->OpenWebUrl(*address);
}

void QRDialog::OnLButtonDown(const QPoint& point) {
    (void)point;
    // Only a web address is opened; any other text opens nothing.
    OpenInBrowser();
}

void QRDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // The client area below the tool bar (the bar's buttons are its own).
    if (event->button() == Qt::LeftButton && p.y() >= m_nTop)
        SendMessage(WM_LBUTTONDOWN, 1, platform::MakePointParam(p));
    CTessaronDialog::mousePressEvent(event);
}

void QRDialog::OnQrActivate(WPARAM state) {
    FocusOnActivate(state, m_btnFocus);
}

void QRDialog::PreTranslateMessage(QEvent* event) {
    if (ActivatesOwner(event) && m_pOwner)
        m_pOwner->activateWindow();
}

bool QRDialog::eventFilter(QObject* watched, QEvent* event) {
    PreTranslateMessage(event);
    return CTessaronDialog::eventFilter(watched, event);
}
