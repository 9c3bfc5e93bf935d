// Placement and sizing arithmetic of the main window with injected work
// areas, and the tracker that turns Qt's resize and move events into the
// window's sizing messages.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "display/DisplayManager.h"
#include "binding/ModelLibrary.h"
#include "QtTestApp.h"
#include "dialogs/WindowPlacement.h"
#include "platform/Services.h"
#include "platform/TestDoubles.h"

using namespace placement;

// Rectangles in the failure messages.
void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

bool Same(const RECT& a, const RECT& b) { return a == b; }

struct ClipCase {
    const char* name;
    RECT in;
    RECT out;
    bool adjusted;
};

// Work area 0..1920 x 0..1040 (a panel below).
constexpr RECT kWork{0, 0, 1920, 1040};

const ClipCase kClipCases[] = {
    {"inside", {100, 50, 400, 700}, {100, 50, 400, 700}, false},
    {"past the right edge", {1800, 50, 2100, 700}, {1620, 50, 1920, 700}, true},
    {"touching the right edge counts", {1620, 50, 1920, 700}, {1620, 50, 1920, 700}, true},
    {"past the bottom", {100, 900, 400, 1200}, {100, 740, 400, 1040}, true},
    {"left of the screen", {-300, 10, 0, 600}, {0, 10, 300, 600}, true},
    {"above the screen", {10, -50, 300, 500}, {10, 0, 300, 550}, true},
    {"wider than the work area ends at its left", {100, 0, 2200, 500}, {0, 0, 2100, 500}, true},
    {"taller than the work area ends at its top", {0, 100, 300, 1300}, {0, 0, 300, 1200}, true},
    {"far off screen", {5000, 3000, 5300, 3600}, {1620, 440, 1920, 1040}, true},
};

TEST(WindowPlacement, ClipMovesIntoTheWorkAreaKeepingTheSize) {
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.name);
        RECT r = c.in;
        EXPECT_EQ(ClipRectToWorkArea(&r, kWork), c.adjusted);
        EXPECT_TRUE(Same(r, c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    EXPECT_FALSE(ClipRectToWorkArea(nullptr, kWork));
}

class PlacementWithScreens : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        m_services = std::make_unique<platform::ScopedServices>(m_doubles.services());
    }
    void TearDown() override {
        FreeMonitorList();
        m_services.reset();
    }

    platform::RecordingServices m_doubles;
    std::unique_ptr<platform::ScopedServices> m_services;
};

TEST_F(PlacementWithScreens, ClipUsesThePrimaryMonitorsWorkArea) {
    // A second monitor to the right; the window saved there still comes back
    // onto the primary monitor, whose work area has a panel on top.
    m_doubles.screens.SetScreens({
        platform::ScreenInfo{QRect(0, 0, 1280, 1024), QRect(0, 30, 1280, 994), 32, QStringLiteral("A")},
        platform::ScreenInfo{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080), 32, QStringLiteral("B")},
    });
    RECT r{1500, 0, 1800, 600};
    // No monitor list yet: nothing known, nothing moves.
    FreeMonitorList();
    EXPECT_FALSE(ClipToPrimaryMonitor(&r));
    EXPECT_TRUE(Same(r, RECT{1500, 0, 1800, 600}));

    RefreshMonitorList();
    EXPECT_TRUE(ClipToPrimaryMonitor(&r));
    EXPECT_TRUE(Same(r, RECT{980, 30, 1280, 630}));

    // The primary monitor is the one the system names, wherever it lies: here
    // the right one, although the left one holds the point (0, 0).
    m_doubles.screens.SetScreens({
        platform::ScreenInfo{QRect(1280, 0, 1920, 1080), QRect(1280, 40, 1920, 1040), 32, QStringLiteral("B")},
        platform::ScreenInfo{QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024), 32, QStringLiteral("A")},
    });
    RefreshMonitorList();
    r = RECT{100, 0, 400, 600};
    EXPECT_TRUE(ClipToPrimaryMonitor(&r));
    EXPECT_TRUE(Same(r, RECT{1280, 40, 1580, 640}));
    // With a frame round the window, the frame ends inside the work area.
    r = RECT{100, 0, 400, 600};
    EXPECT_TRUE(ClipToPrimaryMonitor(&r, QMargins(1, 20, 1, 5)));
    EXPECT_TRUE(Same(r, RECT{1281, 60, 1581, 660}));
}

TEST(WindowPlacement, ClipKeepsTheFrameInsideTheWorkArea) {
    // A frame of 1 pixel at the sides, a title bar of 20 and 5 below.
    const QMargins frame(1, 20, 1, 5);
    const struct {
        const char* name;
        RECT in, out;
        bool adjusted;
    } cases[] = {
        {"inside with its frame", {10, 30, 310, 630}, {10, 30, 310, 630}, false},
        {"title bar above the work area", {10, 0, 310, 600}, {10, 20, 310, 620}, true},
        {"frame past the right edge", {1700, 30, 1920, 630}, {1699, 30, 1919, 630}, true},
        {"frame below the work area", {10, 500, 310, 1036}, {10, 499, 310, 1035}, true},
        {"left border off the work area", {0, 30, 300, 630}, {1, 30, 301, 630}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RECT r = c.in;
        EXPECT_EQ(ClipFrameToWorkArea(&r, kWork, frame), c.adjusted);
        EXPECT_TRUE(Same(r, c.out)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    EXPECT_TRUE(Same(InsideFrame(kWork, frame), RECT{1, 20, 1919, 1035}));
}

TEST(WindowPlacement, NormalIsHalfTheFacePlusTheFrame) {
    const RECT r = NormalWindowRect(1, 0, 554, 1120, 0, 60);
    EXPECT_TRUE(Same(r, RECT{1, 0, 1 + 277, 0 + 560 + 60}));
    // Odd sizes drop the half pixel.
    EXPECT_TRUE(Same(NormalWindowRect(10, 20, 555, 1121, 4, 8), RECT{10, 20, 10 + 277 + 4, 20 + 560 + 8}));
}

TEST(WindowPlacement, MinimumAndMaximumKeepTheFacesAspect) {
    EXPECT_EQ(MinTrackSize(554, 1120, 0, 60), QSize(277, 620));
    // A wide desktop: the width is cut to the face's aspect at full height.
    const QSize wide = MaxTrackSize(QSize(1920, 1080), 554, 1120, 0, 60);
    EXPECT_EQ(wide.height(), 1080);
    EXPECT_EQ(wide.width(), static_cast<int>(554 * (1020.0 / 1120)));
    // A tall desktop: the height is cut.
    const QSize tall = MaxTrackSize(QSize(600, 3000), 554, 1120, 0, 60);
    EXPECT_EQ(tall.width(), 600);
    EXPECT_EQ(tall.height(), static_cast<int>(1120 * (600.0 / 554) + 60));
    // Without a face size nothing changes.
    EXPECT_EQ(MaxTrackSize(QSize(800, 600), 0, 0, 0, 60), QSize(800, 600));
}

TEST(WindowPlacement, SizingEdgeFromTheEdgesThatMoved) {
    const QRect before(100, 100, 300, 600);
    struct Case {
        QRect after;
        unsigned edge;
    } cases[] = {
        {before, 0},
        {QRect(90, 100, 310, 600), 1},                 // left
        {QRect(100, 100, 320, 600), 2},                // right
        {QRect(100, 80, 300, 620), 3},                 // top
        {QRect(90, 80, 310, 620), 4},                  // top-left
        {QRect(100, 80, 320, 620), 5},                 // top-right
        {QRect(100, 100, 300, 640), 6},                // bottom
        {QRect(90, 100, 310, 640), 7},                 // bottom-left
        {QRect(100, 100, 330, 640), 8},                // bottom-right
        {QRect(120, 130, 300, 600), 0},                // moved and kept its size
        {QRect(102, 102, 340, 600), 2},                // moved and grew: the far edge
        {QRect(60, 100, 340, 610), 7},                 // left and bottom
    };
    for (const Case& c : cases) EXPECT_EQ(SizingEdge(before, c.after), c.edge) << c.after.x() << "," << c.after.y();
}

TEST(WindowPlacement, CushionStripsAlongBottomAndRight) {
    const auto [bottom, right] = CushionStrips(QSize(300, 650), 30);
    EXPECT_EQ(bottom, QRect(0, 648, 300, 2));
    EXPECT_EQ(right, QRect(298, 30, 2, 620));
}

// Fit needs the face size: the real model library from the build's bin folder.
class FitWithModel : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        const std::string bin = ModelLibrary::ProgramFolder() + "/../bin";
        ASSERT_TRUE(m_model.Load(kModelLibraryFileName, bin)) << bin;
    }
    void TearDown() override { m_model.Unload(); }

    ModelLibrary m_model;
};

TEST_F(FitWithModel, WideWorkAreaIsDecidedByTheHeight) {
    DisplayManager picture(false);
    const RECT work{0, 0, 1920, 1040};
    const RECT r = FitWindowRect(picture, work, 554, 1120, 0, 60);
    int w = 0, h = 0;
    picture.GetDisplaySize(&w, &h);
    EXPECT_EQ(h, 980);
    EXPECT_EQ(w, static_cast<int>(std::lround(554 * (980.0 / 1120))));
    // At the top of the work area, one pixel right of its left edge.
    EXPECT_TRUE(Same(r, RECT{1, 0, 1 + w, 1040}));
}

TEST_F(FitWithModel, NarrowWorkAreaIsDecidedByTheWidthLessOnePixel) {
    DisplayManager picture(false);
    const RECT work{100, 20, 100 + 700, 20 + 2000};
    const RECT r = FitWindowRect(picture, work, 554, 1120, 2, 60);
    int w = 0, h = 0;
    picture.GetDisplaySize(&w, &h);
    EXPECT_EQ(w, 700 - 2 - 1);
    EXPECT_EQ(h, static_cast<int>(std::lround(1120 * (697.0 / 554))));
    EXPECT_TRUE(Same(r, RECT{101, 20, 101 + w + 2, 20 + h + 60}));
}

// ---------------------------------------------------------------------------
// The tracker

struct Sent {
    uint32_t msg;
    WPARAM wParam;
    RECT rect;   // WM_SIZING's rectangle as it came in
    QSize size;  // WM_SIZE's size
};

class Tracker : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApp();
        m_window = std::make_unique<QWidget>();
        m_window->setGeometry(100, 100, 300, 600);
        m_tracker = std::make_unique<SizeMoveTracker>(m_window.get(), [this](uint32_t msg, WPARAM w, LPARAM l) {
            Sent s{msg, w, {}, {}};
            if (msg == SizeMoveTracker::kWmSizing) {
                RECT* r = reinterpret_cast<RECT*>(l);
                s.rect = *r;
                if (m_bend) m_bend(w, r);
            } else if (msg == SizeMoveTracker::kWmSize) {
                s.size = QSize(int(l & 0xFFFF), int((l >> 16) & 0xFFFF));
            }
            m_sent.push_back(s);
            return LRESULT{0};
        });
        m_window->show();
        m_sent.clear();
    }

    std::vector<uint32_t> Messages() const {
        std::vector<uint32_t> out;
        for (const Sent& s : m_sent) out.push_back(s.msg);
        return out;
    }

    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<SizeMoveTracker> m_tracker;
    std::vector<Sent> m_sent;
    std::function<void(WPARAM, RECT*)> m_bend;
};

TEST_F(Tracker, OwnGeometryGivesSizeRestoredAndNoDrag) {
    m_tracker->SetGeometry(QRect(120, 100, 320, 640));
    EXPECT_FALSE(m_tracker->IsTracking());
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent.back().msg, SizeMoveTracker::kWmSize);
    EXPECT_EQ(m_sent.back().wParam, SizeMoveTracker::kSizeRestored);
    EXPECT_EQ(m_sent.back().size, QSize(320, 640));
    EXPECT_EQ(m_window->geometry(), QRect(120, 100, 320, 640));
}

TEST_F(Tracker, DragOfTheRightEdgeIsBentAtItsEnd) {
    // The window keeps width : height = 1 : 2.
    m_bend = [](WPARAM edge, RECT* r) {
        if (edge == 2) r->bottom = r->top + 2 * (r->right - r->left);
    };
    m_window->resize(340, 600);  // the user drags the right edge by 40 pixels
    m_window->resize(350, 600);
    EXPECT_TRUE(m_tracker->IsTracking());
    EXPECT_TRUE(m_sent.empty()) << "nothing is sent while the drag goes on";

    m_tracker->SettleNow();
    const std::vector<uint32_t> want = {SizeMoveTracker::kWmSizing, SizeMoveTracker::kWmSize,
                                        SizeMoveTracker::kWmExitSizeMove};
    EXPECT_EQ(Messages(), want);
    EXPECT_EQ(m_sent[0].wParam, 2u);
    EXPECT_TRUE(Same(m_sent[0].rect, RECT{100, 100, 450, 700}));
    EXPECT_EQ(m_window->geometry(), QRect(100, 100, 350, 700));
    EXPECT_FALSE(m_tracker->IsTracking());

    // The next drag is measured from the settled rectangle: the bottom edge.
    m_sent.clear();
    m_window->resize(350, 760);
    m_tracker->SettleNow();
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent[0].msg, SizeMoveTracker::kWmSizing);
    EXPECT_EQ(m_sent[0].wParam, 6u);
}

TEST_F(Tracker, MoveEndsWithExitSizeMoveOnly) {
    m_window->move(300, 200);
    EXPECT_TRUE(m_tracker->IsTracking());
    m_tracker->SettleNow();
    const std::vector<uint32_t> want = {SizeMoveTracker::kWmExitSizeMove};
    EXPECT_EQ(Messages(), want);
}

// The window manager placing the window is no drag once the program takes
// the geometry as its own.
TEST_F(Tracker, AdoptedGeometryIsNoDrag) {
    m_window->move(140, 160);
    EXPECT_TRUE(m_tracker->IsTracking());
    m_tracker->AdoptGeometry();
    EXPECT_FALSE(m_tracker->IsTracking());
    m_tracker->SettleNow();
    EXPECT_TRUE(m_sent.empty());
    // The next drag is measured from the adopted rectangle.
    m_window->resize(m_window->width(), m_window->height() + 30);
    m_tracker->SettleNow();
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent[0].msg, SizeMoveTracker::kWmSizing);
    EXPECT_EQ(m_sent[0].wParam, 6u);
}

// The frame handler runs once the window is mapped (the test platform draws
// a frame round every window) and not again while the frame stays as it is.
TEST(TrackerFrame, HandlerRunsOnceTheWindowIsMapped) {
    EnsureQtApp();
    QWidget window;
    window.setGeometry(100, 100, 300, 600);
    SizeMoveTracker tracker(&window, [](uint32_t, WPARAM, LPARAM) { return LRESULT{0}; });
    int calls = 0;
    QMargins seen;
    tracker.SetFrameHandler([&] {
        ++calls;
        seen = FrameMargins(window);
    });
    EXPECT_EQ(FrameMargins(window), QMargins());
    window.show();
    for (int i = 0; i < 200 && calls == 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(seen.isNull());
    tracker.SetGeometry(QRect(120, 130, 300, 600));
    window.move(200, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(ScreenWatcherTest, ScreenSignalsReachTheCallback) {
    EnsureQtApp();
    int calls = 0;
    ScreenWatcher watcher([&calls] { ++calls; });
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    emit screen->geometryChanged(screen->geometry());
    emit screen->availableGeometryChanged(screen->availableGeometry());
    emit qApp->primaryScreenChanged(screen);
    EXPECT_EQ(calls, 3);
}

// ---------------------------------------------------------------------------
// Maximise and restore as X delivers them: the window manager's state
// change, resize and move come as separate events, in an order of the window
// manager's choosing, and the window reports the geometry of the moment in
// between. The tracked window is a hidden child widget, so that its geometry
// and state change only when the fake window manager says so, and its
// events come exactly in the order given.

class FakeWindowManager {
public:
    explicit FakeWindowManager(QWidget& window) : m_window(window) {}
    void State(Qt::WindowStates s) { m_window.setWindowState(s); }
    void Size(QSize s) {
        const QSize old = m_window.size();
        m_window.resize(s);
        QResizeEvent e(s, old);
        QCoreApplication::sendEvent(&m_window, &e);
    }
    void Move(QPoint p) {
        const QPoint old = m_window.pos();
        m_window.move(p);
        QMoveEvent e(p, old);
        QCoreApplication::sendEvent(&m_window, &e);
    }

private:
    QWidget& m_window;
};

// One step of a restore: 's' the state change back to normal, 'r' the resize
// to the size from before, 'm' the move to the place from before.
struct RestoreOrder {
    const char* name;
    const char* steps;
    QPoint place;  // where the window stood before it was maximised
};

const RestoreOrder kRestoreOrders[] = {
    // Openbox: the state, then the size while the window still reports the
    // maximised place, then the place.
    {"state, resize, move", "srm", {500, 150}},
    {"state, move, resize", "smr", {500, 150}},
    // The state change last: the geometry came while the window was still
    // maximised.
    {"resize, move, state", "rms", {500, 150}},
    {"resize, state, move", "rsm", {500, 150}},
    // Back where it was maximised: no move comes.
    {"in the maximised corner: state, resize", "sr", {0, 19}},
};

void PrintTo(const RestoreOrder& order, std::ostream* os) { *os << order.name; }

class TrackerRestore : public ::testing::TestWithParam<RestoreOrder> {};

TEST_P(TrackerRestore, SnapAndSavedPlaceAreTheRestoredOnes) {
    EnsureQtApp();
    const RestoreOrder& order = GetParam();
    const QRect maximised(0, 19, 482, 1005);
    const QSize normal(277, 609);
    QWidget parent;
    auto* window = new QWidget(&parent);
    window->setGeometry(QRect(order.place, normal));

    // The window as the main window is: WM_SIZE "restored" snaps it to the
    // face (here: its size, at its current top-left corner), WM_EXITSIZEMOVE
    // saves its rectangle. What each message saw is kept.
    struct Seen {
        uint32_t msg;
        WPARAM type;
        QRect geometry;
    };
    std::vector<Seen> seen;
    std::vector<QRect> snaps;
    std::unique_ptr<SizeMoveTracker> tracker;
    tracker = std::make_unique<SizeMoveTracker>(window, [&](uint32_t msg, WPARAM w, LPARAM) {
        seen.push_back(Seen{msg, w, window->geometry()});
        if (msg == SizeMoveTracker::kWmSize && w == SizeMoveTracker::kSizeRestored) {
            const QRect snap(window->geometry().topLeft(), normal);
            snaps.push_back(snap);
            tracker->SetGeometry(snap);
        }
        return LRESULT{0};
    });

    FakeWindowManager wm(*window);
    wm.State(Qt::WindowMaximized);
    wm.Size(maximised.size());
    wm.Move(maximised.topLeft());
    EXPECT_FALSE(tracker->IsTracking());
    seen.clear();

    for (const char* step = order.steps; *step; ++step) {
        switch (*step) {
        case 's': wm.State(Qt::WindowNoState); break;
        case 'r': wm.Size(normal); break;
        case 'm': wm.Move(order.place); break;
        }
    }
    // The pause after the window manager's last event.
    tracker->SettleNow();

    const QRect restored(order.place, normal);
    std::ostringstream got;
    for (const Seen& s : seen) {
        got << "message " << s.msg << " (" << s.type << ") at ";
        PrintTo(s.geometry, &got);
        got << "; ";
    }
    SCOPED_TRACE(got.str());
    // One WM_SIZE "restored", sent when the window stood at its place from
    // before; the snap went there.
    int restoredReports = 0;
    for (const Seen& s : seen) {
        if (s.msg != SizeMoveTracker::kWmSize || s.type != SizeMoveTracker::kSizeRestored)
            continue;
        ++restoredReports;
        EXPECT_EQ(s.geometry, restored);
    }
    EXPECT_EQ(restoredReports, 1);
    for (const QRect& snap : snaps)
        EXPECT_EQ(snap, restored);
    // Then WM_EXITSIZEMOVE, which saves the place the window stands at.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().msg, SizeMoveTracker::kWmExitSizeMove);
    EXPECT_EQ(seen.back().geometry, restored);
    EXPECT_EQ(window->geometry(), restored);
    EXPECT_FALSE(tracker->IsRestoring());
    EXPECT_FALSE(tracker->IsTracking());

    // The next drag is measured from the restored rectangle: the bottom edge.
    seen.clear();
    wm.Size(QSize(normal.width(), normal.height() + 40));
    tracker->SettleNow();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().msg, SizeMoveTracker::kWmSizing);
    EXPECT_EQ(seen.front().type, 6u);
}

INSTANTIATE_TEST_SUITE_P(XOrders, TrackerRestore, ::testing::ValuesIn(kRestoreOrders),
                         [](const ::testing::TestParamInfo<RestoreOrder>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });


TEST_F(Tracker, DragSettlesAfterThePause) {
    m_tracker->SetSettleDelay(20);
    m_window->resize(320, 600);
    EXPECT_TRUE(m_tracker->IsTracking());
    for (int i = 0; i < 100 && m_tracker->IsTracking(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    EXPECT_FALSE(m_tracker->IsTracking());
    ASSERT_FALSE(m_sent.empty());
    EXPECT_EQ(m_sent.back().msg, SizeMoveTracker::kWmExitSizeMove);
}

}  // namespace
