// Placement and sizing of the main window as plain arithmetic (the window
// calls these with its frame sizes and the face size), the tracker that
// turns Qt's resize and move events into the window's sizing messages, and
// the watcher of the desktop's screens.
//
// Rectangles are those of the window as Qt places it (QWidget::geometry():
// the window without the frame and title bar that the window manager adds),
// right and bottom exclusive. The frame round it (QMargins, known once the
// window is mapped) is what must stay inside a work area, so that the title
// bar can always be grabbed.
#pragma once

#include "platform/PlatformTypes.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <utility>

class DisplayManager;
class QScreen;
class QWidget;
class QWindow;

namespace placement {

// Moves r (its size unchanged) into work: first left until its right edge is
// on work's right edge, then right onto work's left edge, then up, then down,
// so a rectangle larger than work ends at work's left or top edge. True when
// r was moved; touching the right or bottom edge counts as moved.
bool ClipRectToWorkArea(RECT* r, const RECT& work);

// The room a window without its frame has inside work: work less the frame.
RECT InsideFrame(const RECT& work, const QMargins& frame);

// ClipRectToWorkArea of the window r with its frame round it, so that the
// whole frame ends inside work; r stays the rectangle without the frame.
bool ClipFrameToWorkArea(RECT* r, const RECT& work, const QMargins& frame);

// ClipFrameToWorkArea with the work area of the primary monitor (the first
// of the monitor list). False, r unchanged, while the list is empty (no
// screen known).
bool ClipToPrimaryMonitor(RECT* r, const QMargins& frame = QMargins());

// The frame the window manager draws round a top-level window: its frame
// geometry less its geometry (0 while the window is not mapped, or where
// nothing draws a frame).
QMargins FrameMargins(const QWidget& window);

// The Normal window: the face at half its size (integer halves) plus the
// frame, with its top-left corner at (x, y).
RECT NormalWindowRect(int x, int y, int faceW, int faceH, int extraW, int extraH);

// Fit: fits picture to the largest face that work (less the window's extra
// width and height) holds and returns the window for it, one pixel right of
// work's left edge, at its top. When the room is relatively wider than the
// face the height decides; otherwise the width, one pixel less than the room.
// With a frame round the window, work is the room inside the frame
// (InsideFrame), so the frame ends at the work area's top.
RECT FitWindowRect(DisplayManager& picture, const RECT& work, int faceW, int faceH, int extraW, int extraH);

// The largest window the user may size to: maxTrack with one side reduced so
// that the face inside it keeps its aspect.
QSize MaxTrackSize(QSize maxTrack, int faceW, int faceH, int extraW, int extraH);

// The smallest window: the face at its minimum scale (half its size) plus
// the frame.
QSize MinTrackSize(int faceW, int faceH, int extraW, int extraH);

// The sizing edge code (1 left, 2 right, 3 top, 4 top-left, 5 top-right,
// 6 bottom, 7 bottom-left, 8 bottom-right) of a resize from before to after,
// found from the sizes that changed and the edges that moved; 0 when the
// size stayed.
unsigned SizingEdge(const QRect& before, const QRect& after);

// The two cushion strips of a client area of size client whose picture
// starts at top: two pixels along the bottom, and two along the right edge
// below top.
std::pair<QRect, QRect> CushionStrips(QSize client, int top);

// The LPARAM of WM_SIZE for a size: the width in the low word, the height in
// the high word.
LPARAM SizeParam(QSize size);

// Watches a top-level window's resize, move and state events and hands them
// to the window as its sizing messages. Qt has no hook into the user's
// sizing drag, so the drag is taken as settled once no resize or move has
// come for a short while; then the window gets WM_SIZING with the edge that
// moved and the window's rectangle (which it may bend to keep the face's
// aspect; the window is then set to the bent rectangle), and WM_EXITSIZEMOVE.
// While the drag goes on nothing is sent: the window's sizing flag stays
// clear, so its picture follows every size the drag passes through, and no
// WM_SIZE snaps the window under the user's hand. A maximised or minimised
// window gets WM_SIZE with that type and nothing else. Geometry the program
// sets itself goes through SetGeometry and is not taken for a drag, nor is
// the window manager's restore of a maximised window. Under X the restore's
// resize and move come one after the other, in either order, and the window
// reports its maximised place or size in between: nothing is sent until it
// is back at its place and size from before (or the pause has passed); then
// it gets WM_SIZE "restored", its frame is checked, and WM_EXITSIZEMOVE
// follows, so that a snap to the face and the saved place are those the
// window came back to, never the maximised ones.
//
// It also tells the window when the window manager's frame is known: once
// the window has been mapped (its first expose) and whenever the frame's
// margins change afterwards.
class SizeMoveTracker final : public QObject {
public:
    // The message numbers and WM_SIZE types the tracker sends.
    static constexpr uint32_t kWmSize = 0x0005;
    static constexpr uint32_t kWmSizing = 0x0214;
    static constexpr uint32_t kWmExitSizeMove = 0x0232;
    static constexpr WPARAM kSizeRestored = 0;
    static constexpr WPARAM kSizeMinimized = 1;
    static constexpr WPARAM kSizeMaximized = 2;

    // send(msg, wParam, lParam): delivers a message to the window. WM_SIZING
    // carries the edge and a RECT*; WM_SIZE the type and the size (width in
    // the low, height in the high 16 bits).
    using Sender = std::function<LRESULT(uint32_t, WPARAM, LPARAM)>;

    SizeMoveTracker(QWidget* window, Sender send, QObject* parent = nullptr);

    // Sets the window's geometry as the program's own move (no drag).
    void SetGeometry(const QRect& r);
    // Takes the window's present geometry as the program's own: a move or
    // resize that has not settled yet (the window manager placing the
    // window) is not taken for a drag.
    void AdoptGeometry();
    // handler runs once the window is mapped and whenever its frame margins
    // change afterwards.
    void SetFrameHandler(std::function<void()> handler) { m_onFrame = std::move(handler); }
    // The pause after the last resize or move that ends a drag (ms).
    void SetSettleDelay(int ms) { m_timer.setInterval(ms); }
    // True between the first resize or move of a drag and its end.
    bool IsTracking() const { return m_timer.isActive(); }
    // True from a restore from maximised until the window has its place and
    // size from before.
    bool IsRestoring() const { return m_bRestoring; }
    // Ends a drag now, as the pause would (tests).
    void SettleNow();
    // Stops watching the window (it is being destroyed): nothing more is sent.
    void Stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Settle();
    bool IsOwnGeometry() const;
    // WM_SIZE "restored" with the window's size, which becomes the reference
    // for the edge of the next drag.
    void ReportRestored();
    // A resize or move while the window is being restored from maximised:
    // the restore ends once the window has left both the maximised place and
    // size, or after the pause.
    void RestoreStep();
    // The restore has ended: WM_SIZE "restored", the frame check, and
    // WM_EXITSIZEMOVE.
    void FinishRestore();
    // The frame may have become known or changed: tells the handler.
    void CheckFrame(bool exposed);

    QWidget* m_window;
    Sender m_send;
    std::function<void()> m_onFrame;
    // The native window whose expose events are watched.
    QPointer<QWindow> m_native;
    bool m_bMapped = false;
    QMargins m_frame;
    QTimer m_timer;
    // The window's rectangle when the last drag ended or the program last
    // placed it: the reference for the edge of the next drag.
    QRect m_settled;
    // The rectangle the program set last; an event that reports it is the
    // echo of that move.
    QRect m_expected;
    bool m_bOwnMove = false;
    bool m_bResized = false;
    // The window's geometry while maximised (the last reported), and a
    // restore from maximised whose place and size have not all come yet.
    QRect m_maximised;
    bool m_bRestoring = false;
};

// Calls changed whenever the desktop's screens change: a screen added or
// removed, another primary screen, a screen's geometry or work area.
class ScreenWatcher final : public QObject {
public:
    explicit ScreenWatcher(std::function<void()> changed, QObject* parent = nullptr);

private:
    void Watch(QScreen* screen);

    std::function<void()> m_changed;
};

}  // namespace placement
