/*
 * A dialog base that turns Qt events into Windows-style messages and dispatches them synchronously
 * through a handler table, so handlers work with WM_ ids instead of Qt events. The constructor
 * registers the base handlers, and the event overrides and the size tracker feed messages back in
 * through SendMessage. Pinned mode fixes the window's rectangle and size. Moves made while pinned
 * are undone by a queued pass through WM_WINDOWPOSCHANGING, and activation hands focus to a pin
 * owner. Create sends WM_CREATE once and then OnInitDialog, and DestroyWindow sends WM_DESTROY
 * once and stops the tracker.
 */
#include "dialogs/TessaronDialog.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include "keyboard/KeyInput.h"
#include "dialogs/WindowPlacement.h"
#include "platform/AppMessages.h"
#include "platform/RectConvert.h"
#include "platform/Services.h"

using platform::ToQRect;
using platform::ToRect;

// The frame offers only a title bar, system menu and close box. The base handlers are registered
// before the tracker exists, so any message the tracker sends already finds them.
CTessaronDialog::CTessaronDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setModal(false);
    RegisterBaseMessageMap();
    m_pSizeTracker = new placement::SizeMoveTracker(
        this, [this](uint32_t msg, WPARAM wParam, LPARAM lParam) { return SendMessage(msg, wParam, lParam); },
        this);
}

// The tracker is stopped in the destructor too, since a dialog may be destroyed without
// DestroyWindow ever being called.
CTessaronDialog::~CTessaronDialog() {
    // No sizing message may reach a window that is being taken apart.
    if (m_pSizeTracker)
        m_pSizeTracker->Stop();
}

void CTessaronDialog::RegisterBaseMessageMap() {
    using platform::Message;
    m_dispatch.OnMessage(WM_ACTIVATE, [this](const Message& m) -> LRESULT {
        OnActivate(m.wParam);
        return 0;
    });
    // Handlers for WM_MOVING return 1 and every other base handler returns 0.
    m_dispatch.OnMessage(WM_MOVING, [this](const Message& m) -> LRESULT {
        OnMoving(reinterpret_cast<const RECT*>(m.lParam));
        return 1;
    });
    m_dispatch.OnMessage(WM_WINDOWPOSCHANGING, [this](const Message& m) -> LRESULT {
        OnWindowPosChanging(reinterpret_cast<RECT*>(m.lParam));
        return 0;
    });
    m_dispatch.OnMessage(WM_CONTEXTMENU, [this](const Message& m) -> LRESULT {
        OnContextMenu(reinterpret_cast<QWidget*>(m.wParam), platform::PointOfParam(m.lParam));
        return 0;
    });
    m_dispatch.OnMessage(WM_SYSCOMMAND, [this](const Message& m) -> LRESULT {
        DefaultSysCommand(m.wParam);
        return 0;
    });
}

LRESULT CTessaronDialog::SendMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
    return m_dispatch.Dispatch(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Pinned mode

int CTessaronDialog::PinnedMode(bool query, int pinned, QWidget* owner) {
    // A query returns the stored value and changes nothing.
    if (query)
        return m_bPinned;
    // Both values are compared as booleans, so changing from 1 to 2 counts as no transition and
    // only stores the new value.
    const bool was = m_bPinned != 0;
    const bool now = pinned != 0;
    if (now && !was) {
        // The window keeps the rectangle it has now; the window manager is
        // told it cannot be resized.
        m_rcPinned = GetWindowRect();
        // The limits are saved so that unpinning restores them; setFixedSize overwrites both.
        m_minBeforePin = minimumSize();
        m_maxBeforePin = maximumSize();
        setFixedSize(size());
    } else if (!now && was) {
        setMinimumSize(m_minBeforePin);
        setMaximumSize(m_maxBeforePin);
    }
    // The value and owner are stored on every non-query call, even with no transition, and the
    // owner may be null.
    m_bPinned = pinned;
    m_pPinOwner = owner;
    return m_bPinned;
}

// Returns false when unpinned or without an owner, which lets callers focus their own widget
// instead.
bool CTessaronDialog::HandFocusToPinOwner() {
    if (!m_bPinned || !m_pPinOwner)
        return false;
    // Queued: the activation that brought us here is still being handled.
    QPointer<QWidget> owner = m_pPinOwner;
    QMetaObject::invokeMethod(
        owner.data(),
        [owner] {
            if (!owner)
                return;
            owner->activateWindow();
            owner->setFocus(Qt::ActiveWindowFocusReason);
            owner->update();
        },
        Qt::QueuedConnection);
    return true;
}

// Deactivation is ignored. On activation a pinned dialog gives focus away to its owner, and
// otherwise the given widget takes it.
void CTessaronDialog::FocusOnActivate(WPARAM state, QWidget* focus) {
    if (state == WA_INACTIVE)
        return;
    if (!HandFocusToPinOwner() && focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

// The zero-size button is an invisible focus target. autoDefault is off because Enter is handled
// in keyPressEvent, and the filter routes the button's context menu through eventFilter.
QPushButton* CTessaronDialog::CreateFocusButton() {
    auto* button = new QPushButton(QStringLiteral("Button1"), this);
    button->setGeometry(0, 0, 0, 0);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(false);
    button->installEventFilter(this);
    return button;
}

// Key presses and releases count unless they are system keys, and of mouse presses only a right
// click counts.
bool CTessaronDialog::ActivatesOwner(const QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* k = static_cast<const QKeyEvent*>(event);
        return !keyinput::IsSystemKey(k->key(), k->modifiers());
    }
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
    default:
        return false;
    }
}

void CTessaronDialog::OnActivate(WPARAM state) {
    if (state != WA_INACTIVE)
        HandFocusToPinOwner();
}

// WM_MOVING is sent only while unpinned, so this keeps the last free position, which pinning then
// captures.
void CTessaronDialog::OnMoving(const RECT* rect) {
    if (rect)
        m_rcPinned = *rect;
}

// Any proposed rectangle is replaced by the pinned one, so every SetWindowPos made while pinned
// lands on m_rcPinned.
void CTessaronDialog::OnWindowPosChanging(RECT* pos) {
    if (m_bPinned && pos)
        *pos = m_rcPinned;
}

void CTessaronDialog::OnContextMenu(QWidget* target, const QPoint& globalPos) {
    if (m_bPinned) {
        HandFocusToPinOwner();
        return;
    }
    ShowContextMenu(target, globalPos);
}

// The base shows no menu.
void CTessaronDialog::ShowContextMenu(QWidget*, const QPoint&) {}

void CTessaronDialog::RouteContextMenu(QWidget* child) {
    if (child)
        child->installEventFilter(this);
}

// Only one correction is queued at a time, and it runs after the current event so the move has
// finished before it is undone. The state is checked again inside the timer because the dialog may
// have been unpinned or destroyed meanwhile.
void CTessaronDialog::KeepPinnedRect() {
    if (!m_bPinned || m_bCorrectionQueued || GetWindowRect() == m_rcPinned)
        return;
    m_bCorrectionQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_bCorrectionQueued = false;
        if (!m_bPinned || m_bWindowDestroyed)
            return;
        RECT r = GetWindowRect();
        SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&r));
        // Geometry is applied only when the handlers changed the rectangle, which avoids a move
        // that would trigger yet another correction.
        if (!(r == GetWindowRect()))
            m_pSizeTracker->SetGeometry(ToQRect(r));
    });
}

// ---------------------------------------------------------------------------
// Life

bool CTessaronDialog::Create() {
    // A repeated call returns the first call's outcome. A WM_CREATE handler returning -1 fails
    // creation, and OnInitDialog is then skipped.
    if (m_bCreated)
        return !m_bCreateFailed;
    m_bCreated = true;
    if (SendMessage(WM_CREATE) == -1) {
        m_bCreateFailed = true;
        return false;
    }
    OnInitDialog();
    return true;
}

bool CTessaronDialog::OnInitDialog() {
    return true;
}

void CTessaronDialog::DestroyWindow() {
    // A window never created has nothing to destroy: no WM_DESTROY, whose
    // handlers save what a created window leaves behind.
    if (m_bWindowDestroyed || !m_bCreated)
        return;
    // The flag is set before WM_DESTROY so that repeat calls do nothing and changeEvent sends no
    // more WM_ACTIVATE. The tracker stops only after the handlers have run.
    m_bWindowDestroyed = true;
    SendMessage(WM_DESTROY);
    m_pSizeTracker->Stop();
    hide();
}

// The result is stored and the window hidden, not destroyed.
void CTessaronDialog::EndDialog(int result) {
    setResult(result);
    hide();
}

void CTessaronDialog::OnOK() {
    EndDialog(platform::IDOK);
}

void CTessaronDialog::OnCancel() {
    EndDialog(platform::IDCANCEL);
}

void CTessaronDialog::DefaultSysCommand(WPARAM id) {
    // The low four bits of a system command id are masked off before comparing.
    if ((id & 0xFFF0) == SC_CLOSE)
        OnCancel();
}

// ---------------------------------------------------------------------------
// Placement

RECT CTessaronDialog::GetWindowRect() const {
    return ToRect(geometry());
}

// The request passes through WM_WINDOWPOSCHANGING first, so a pinned dialog keeps its rectangle.
void CTessaronDialog::SetWindowPos(const RECT& r) {
    RECT pos = r;
    SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
    m_pSizeTracker->SetGeometry(ToQRect(pos));
}

QMargins CTessaronDialog::FrameMarginsOf(const QWidget* window) {
    return window ? placement::FrameMargins(*window) : QMargins();
}

// ---------------------------------------------------------------------------
// Qt events

void CTessaronDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !m_bWindowDestroyed)
        SendMessage(WM_ACTIVATE, isActiveWindow() ? WA_ACTIVE : WA_INACTIVE);
}

void CTessaronDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // While pinned, a correction is queued instead of WM_MOVING, which would overwrite m_rcPinned
    // with the moved rectangle.
    if (m_bPinned) {
        KeepPinnedRect();
        return;
    }
    const RECT now = GetWindowRect();
    SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&now));
}

void CTessaronDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_bPinned)
        KeepPinnedRect();
}

void CTessaronDialog::contextMenuEvent(QContextMenuEvent* event) {
    SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(this), platform::MakePointParam(event->globalPos()));
    event->accept();
}

void CTessaronDialog::keyPressEvent(QKeyEvent* event) {
    // Enter is the dialog's OK even without a default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad modifier is ignored so the keypad Enter counts, while Enter with any other
    // modifier goes to QDialog.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OnOK();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTessaronDialog::closeEvent(QCloseEvent* event) {
    // The close box is a system command; whether the window goes is its
    // handler's decision.
    event->ignore();
    // Through DefaultSysCommand a close becomes OnCancel, which hides the dialog.
    SendMessage(WM_SYSCOMMAND, SC_CLOSE);
}

// Context menu events from watched widgets are consumed and sent as WM_CONTEXTMENU with that
// widget as the target. All other events go to QDialog.
bool CTessaronDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        auto* target = qobject_cast<QWidget*>(watched);
        SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(target),
                    platform::MakePointParam(static_cast<QContextMenuEvent*>(event)->globalPos()));
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
