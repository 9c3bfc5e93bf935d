#include "dialogs/WindowPlacement.h"

#include "display/DisplayManager.h"
#include "platform/RectConvert.h"

#include <QEvent>
#include <QWindowStateChangeEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

using platform::ToQRect;
using platform::ToRect;

namespace placement {

bool ClipRectToWorkArea(RECT* r, const RECT& work) {
    if (!r)
        return false;
    bool adjusted = false;
    auto shift = [r](int dx, int dy) {
        r->left += dx;
        r->right += dx;
        r->top += dy;
        r->bottom += dy;
    };
    if (r->right >= work.right) {
        shift(work.right - r->right, 0);
        adjusted = true;
    }
    if (r->left < work.left) {
        shift(work.left - r->left, 0);
        adjusted = true;
    }
    if (r->bottom >= work.bottom) {
        shift(0, work.bottom - r->bottom);
        adjusted = true;
    }
    if (r->top < work.top) {
        shift(0, work.top - r->top);
        adjusted = true;
    }
    return adjusted;
}

RECT InsideFrame(const RECT& work, const QMargins& frame) {
    return RECT{work.left + frame.left(), work.top + frame.top(), work.right - frame.right(),
                work.bottom - frame.bottom()};
}

bool ClipFrameToWorkArea(RECT* r, const RECT& work, const QMargins& frame) {
    // Moving the window moves its frame alike: keeping the window inside the
    // work area less the frame keeps the frame inside the work area.
    return ClipRectToWorkArea(r, InsideFrame(work, frame));
}

bool ClipToPrimaryMonitor(RECT* r, const QMargins& frame) {
    const platform::ScreenInfo* primary = GetMonitorEntry(0);
    if (!r || !primary)
        return false;
    const QRect& w = primary->workArea;
    return ClipFrameToWorkArea(r, RECT{w.x(), w.y(), w.x() + w.width(), w.y() + w.height()}, frame);
}

QMargins FrameMargins(const QWidget& window) {
    const QRect f = window.frameGeometry(), g = window.geometry();
    return QMargins(std::max(0, g.left() - f.left()), std::max(0, g.top() - f.top()),
                    std::max(0, f.right() - g.right()), std::max(0, f.bottom() - g.bottom()));
}

RECT NormalWindowRect(int x, int y, int faceW, int faceH, int extraW, int extraH) {
    return RECT{x, y, x + faceW / 2 + extraW, y + faceH / 2 + extraH};
}

RECT FitWindowRect(DisplayManager& picture, const RECT& work, int faceW, int faceH, int extraW, int extraH) {
    const int roomW = work.right - work.left - extraW;
    const int roomH = work.bottom - work.top - extraH;
    const double sx = faceW > 0 ? static_cast<double>(roomW) / faceW : 0.0;
    const double sy = faceH > 0 ? static_cast<double>(roomH) / faceH : 0.0;
    if (sx > sy)
        picture.FitToClient(0, roomH, false);
    else
        picture.FitToClient(roomW - 1, 0, false);
    int w = 0, h = 0;
    picture.GetDisplaySize(&w, &h);
    return RECT{work.left + 1, work.top, work.left + 1 + w + extraW, work.top + h + extraH};
}

QSize MaxTrackSize(QSize maxTrack, int faceW, int faceH, int extraW, int extraH) {
    if (faceW <= 0 || faceH <= 0)
        return maxTrack;
    const double sx = static_cast<double>(maxTrack.width() - extraW) / faceW;
    const double sy = static_cast<double>(maxTrack.height() - extraH) / faceH;
    if (sy > sx)
        maxTrack.setHeight(static_cast<int>(faceH * sx + extraH));
    else
        maxTrack.setWidth(static_cast<int>(faceW * sy + extraW));
    return maxTrack;
}

QSize MinTrackSize(int faceW, int faceH, int extraW, int extraH) {
    // FitToClient never goes below half the face; its sizes round half away
    // from zero.
    return QSize(static_cast<int>(std::lround(faceW * 0.5)) + extraW,
                 static_cast<int>(std::lround(faceH * 0.5)) + extraH);
}

unsigned SizingEdge(const QRect& before, const QRect& after) {
    // A side whose size changed was dragged at its far edge, unless only its
    // near edge moved. A move that comes with the resize (the window manager
    // placing the window) does not count.
    int h = 0, v = 0;
    if (after.width() != before.width())
        h = after.left() != before.left() && after.right() == before.right() ? 1 : 2;
    if (after.height() != before.height())
        v = after.top() != before.top() && after.bottom() == before.bottom() ? 1 : 2;
    static constexpr unsigned kEdges[3][3] = {
        // v: none, top, bottom
        {0, 3, 6},  // h: none
        {1, 4, 7},  // h: left
        {2, 5, 8},  // h: right
    };
    return kEdges[h][v];
}

std::pair<QRect, QRect> CushionStrips(QSize client, int top) {
    const int cw = client.width(), ch = client.height();
    return {QRect(QPoint(0, ch - 2), QPoint(cw - 1, ch - 1)), QRect(QPoint(cw - 2, top), QPoint(cw - 1, ch - 1))};
}

// ---------------------------------------------------------------------------

LPARAM SizeParam(QSize s) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(s.height())) << 16) |
                               static_cast<uint16_t>(s.width()));
}

SizeMoveTracker::SizeMoveTracker(QWidget* window, Sender send, QObject* parent)
    : QObject(parent), m_window(window), m_send(std::move(send)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &SizeMoveTracker::Settle);
    if (m_window) {
        m_settled = m_expected = m_window->geometry();
        m_window->installEventFilter(this);
        if ((m_native = m_window->windowHandle()))
            m_native->installEventFilter(this);
    }
}

void SizeMoveTracker::SetGeometry(const QRect& r) {
    if (!m_window)
        return;
    const bool wasOwn = m_bOwnMove;
    m_bOwnMove = true;
    m_expected = r;
    m_window->setGeometry(r);
    m_bOwnMove = wasOwn;
    m_settled = m_expected = m_window->geometry();
}

bool SizeMoveTracker::IsOwnGeometry() const {
    return m_bOwnMove || (m_window && m_window->geometry() == m_expected);
}

void SizeMoveTracker::ReportRestored() {
    m_send(kWmSize, kSizeRestored, SizeParam(m_window->size()));
    // The handler may have let the window go.
    if (m_window)
        m_settled = m_expected = m_window->geometry();
}

void SizeMoveTracker::RestoreStep() {
    // Under X the window manager's resize and move of a restore come as
    // separate events, in either order, and the window reports the
    // maximised place or size until both have come. Once both have left the
    // maximised geometry the restore is complete; otherwise it is taken as
    // complete after the pause (a window restored to where it was maximised
    // does not move).
    const QRect now = m_window->geometry();
    if (now.topLeft() != m_maximised.topLeft() && now.size() != m_maximised.size())
        FinishRestore();
    else
        m_timer.start();
}

void SizeMoveTracker::FinishRestore() {
    m_timer.stop();
    m_bRestoring = false;
    m_bResized = false;
    // The window at the place and size it came back to: its snap to the face
    // keeps that place; then the frame from before the maximise is checked,
    // and the window manager's move has ended, so the window saves its place.
    ReportRestored();
    CheckFrame(false);
    if (!m_window)
        return;
    m_send(kWmExitSizeMove, 0, 0);
    if (m_window)
        m_settled = m_expected = m_window->geometry();
}

void SizeMoveTracker::AdoptGeometry() {
    m_timer.stop();
    m_bResized = false;
    if (m_window)
        m_settled = m_expected = m_window->geometry();
}

void SizeMoveTracker::CheckFrame(bool exposed) {
    // During a restore the window's place is not known yet: the frame is
    // checked once it is.
    if (!m_window || (!m_bMapped && !exposed) || m_bRestoring)
        return;
    const QMargins frame = FrameMargins(*m_window);
    if (m_bMapped && frame == m_frame)
        return;
    m_bMapped = true;
    m_frame = frame;
    if (m_onFrame)
        m_onFrame();
}

void SizeMoveTracker::SettleNow() {
    if (m_timer.isActive()) {
        m_timer.stop();
        Settle();
    }
}

void SizeMoveTracker::Stop() {
    m_timer.stop();
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_native)
        m_native->removeEventFilter(this);
    m_window = nullptr;
    m_onFrame = nullptr;
}

void SizeMoveTracker::Settle() {
    if (!m_window)
        return;
    const bool resized = m_bResized;
    const bool restoring = m_bRestoring;
    m_bResized = false;
    m_bRestoring = false;
    if (m_window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (restoring) {
        FinishRestore();
        return;
    }
    if (resized) {
        const QRect now = m_window->geometry();
        RECT r = ToRect(now);
        m_send(kWmSizing, SizingEdge(m_settled, now), reinterpret_cast<LPARAM>(&r));
        const QRect bent = ToQRect(r);
        if (m_window && bent != now && bent.isValid())
            SetGeometry(bent);
    }
    m_send(kWmExitSizeMove, 0, 0);
    if (m_window)
        m_settled = m_expected = m_window->geometry();
}

bool SizeMoveTracker::eventFilter(QObject* watched, QEvent* event) {
    if (m_window && watched == m_native && watched == m_window->windowHandle()) {
        if (event->type() == QEvent::Expose && m_native->isExposed())
            CheckFrame(true);
        return false;
    }
    if (!m_window || watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WinIdChange:
        // The native window's expose events tell when it is mapped.
        if (QWindow* native = m_window->windowHandle(); native && native != m_native) {
            if (m_native)
                m_native->removeEventFilter(this);
            m_native = native;
            m_native->installEventFilter(this);
        }
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::Resize: {
        const Qt::WindowStates state = m_window->windowState();
        const LPARAM size = SizeParam(m_window->size());
        if (state & Qt::WindowMinimized) {
            m_send(kWmSize, kSizeMinimized, size);
        } else if (state & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            m_maximised = m_window->geometry();
            m_bRestoring = false;
            m_send(kWmSize, kSizeMaximized, size);
        } else if (m_bRestoring) {
            // Part of the window manager's restore, not a drag.
            RestoreStep();
        } else if (IsOwnGeometry()) {
            // The program's own size.
            ReportRestored();
        } else {
            // The user's drag: nothing is sent until it has settled.
            m_bResized = true;
            m_timer.start();
        }
        break;
    }
    case QEvent::Move: {
        const Qt::WindowStates state = m_window->windowState();
        if (state & Qt::WindowMinimized)
            break;
        if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
            m_maximised = m_window->geometry();
        else if (m_bRestoring)
            RestoreStep();
        else if (!IsOwnGeometry())
            m_timer.start();
        break;
    }
    case QEvent::WindowStateChange: {
        constexpr Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
        const auto* change = static_cast<const QWindowStateChangeEvent*>(event);
        const Qt::WindowStates state = m_window->windowState();
        if (state & large) {
            // Maximised: the window manager's resize and move follow (or
            // came already: the geometry reported while maximised is kept).
            if (!(change->oldState() & large))
                m_maximised = m_window->geometry();
            m_timer.stop();
            m_bResized = false;
            m_bRestoring = false;
            break;
        }
        if (!(change->oldState() & large) || (state & Qt::WindowMinimized))
            break;
        // Restored from maximised. Nothing is reported until the window
        // manager has given the window its place and size from before.
        m_timer.stop();
        m_bResized = false;
        m_bRestoring = true;
        RestoreStep();
        break;
    }
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ActivationChange:
        CheckFrame(false);
        break;
    default:
        break;
    }
    return false;
}

// ---------------------------------------------------------------------------

ScreenWatcher::ScreenWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    for (QScreen* screen : QGuiApplication::screens())
        Watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        Watch(screen);
        m_changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { m_changed(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { m_changed(); });
}

void ScreenWatcher::Watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { m_changed(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { m_changed(); });
}

}  // namespace placement
