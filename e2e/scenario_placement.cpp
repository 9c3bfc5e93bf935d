// Where the main window opens and goes with the window manager's frame round
// it: an empty settings store, a rectangle saved at the screen's top edge,
// maximise and restore of a moved window, corner drags of the frame's grip
// (quick, and with the hand resting longer than the program's pause, which
// the window then snaps at), a panel that makes the work area smaller than
// the screen (the start and Fit), and Normal after a maximise. Each time the
// whole frame, title bar included, lies inside the work area, the window's
// top-left corner is where the user left it, the saved rectangle is the
// window's place on the screen, and once placed the window is not moved
// again.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>

#include "E2eSupport.h"

namespace e2e {
namespace {

// A panel along the top of the screen, as a desktop's task bar would be: a
// window whose strut the window manager takes off the work area.
class Panel final : public QRasterWindow {
public:
    explicit Panel(int height) : m_height(height) {
        setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(0, 0, QGuiApplication::primaryScreen()->geometry().width(), height);
    }
    // Shows the panel and reserves its strip; false when the work area did
    // not shrink.
    bool Show() {
        show();
        const QString id = QString::number(winId());
        const int right = geometry().width() - 1;
        Xprop({QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("32c"),
               QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT"), QStringLiteral("0, 0, %1, 0").arg(m_height)});
        Xprop({QStringLiteral("-id"), id, QStringLiteral("-f"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
               QStringLiteral("32c"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
               QStringLiteral("0, 0, %1, 0, 0, 0, 0, 0, 0, %2, 0, 0").arg(m_height).arg(right)});
        for (int i = 0; i < 50 && WorkArea().top() != m_height; ++i) Sleep(100);
        return WorkArea().top() == m_height;
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(70, 90, 120)); }

private:
    static void Xprop(const QStringList& args) { RunTool(QStringLiteral("xprop"), args); }
    int m_height;
};

Geometry Framed(const Emulator& emu) { return WithFrame(emu.g, emu.frame); }

// Waits until the window has its Normal width and stands still, then checks
// that its frame lies in the work area.
void ExpectPlaced(Emulator& emu, const QString& what) {
    WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    Sleep(300);
    const bool still = StaysStill(emu);
    Expect(Inside(Framed(emu), WorkArea()),
           QStringLiteral("%1: the frame %2 lies in the work area").arg(what, Describe(Framed(emu))));
    Expect(still, QStringLiteral("%1: not moved again once placed").arg(what));
}

bool Maximised(const Emulator& emu) {
    return RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), emu.id, QStringLiteral("_NET_WM_STATE")})
        .contains(QLatin1String("MAXIMIZED"));
}

void MenuCommand(const Emulator& emu, const char* key) {
    emu.Focus();
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QString::fromLatin1(key)});
}

QRect AsRect(const Geometry& g) { return QRect(g.x, g.y, g.w, g.h); }

// The window gravity of the window's size hints: how the window manager
// reads the positions the window asks for (Static: the window's own corner;
// NorthWest: its frame's).
QString Gravity(const Emulator& emu) {
    const QString out =
        RunTool(QStringLiteral("xprop"), {QStringLiteral("-id"), emu.id, QStringLiteral("WM_NORMAL_HINTS")});
    const int at = out.indexOf(QLatin1String("window gravity:"));
    return at < 0 ? QString() : out.mid(at + 15).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// A drag with the left button from from by delta in steps motions, with
// pauseMs between them, as one run of xdotool (the steps come at the pace
// given, not at that of starting a tool for each).
void DragInSteps(const QPoint& from, const QPoint& delta, int steps, int pauseMs) {
    const QString pause = QString::number(pauseMs / 1000.0, 'f', 3);
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + delta * i / steps;
        args << QStringLiteral("sleep") << pause << QStringLiteral("mousemove") << QString::number(p.x())
             << QString::number(p.y());
    }
    args << QStringLiteral("sleep") << pause << QStringLiteral("mouseup") << QStringLiteral("1");
    Xdo(args);
}

// Another client sizing the window in steps, as a drag of the bottom-right
// corner would (without a window manager, nothing else can).
void SizeInSteps(const Emulator& emu, const QSize& delta, int steps, int pauseMs) {
    const QString pause = QString::number(pauseMs / 1000.0, 'f', 3);
    QStringList args;
    for (int i = 1; i <= steps; ++i) {
        const QSize s = QSize(emu.g.w, emu.g.h) + delta * i / steps;
        args << QStringLiteral("windowsize") << emu.id << QString::number(s.width()) << QString::number(s.height())
             << QStringLiteral("sleep") << pause;
    }
    Xdo(args);
}

// The bottom-right corner of the window's frame is dragged by delta, or,
// without a window manager, the window is sized in steps.
void DragCorner(Emulator& emu, const QPoint& delta, int steps, int pauseMs) {
    emu.Refresh();
    if (WithWindowManager()) {
        const QPoint grip(emu.g.x + emu.g.w - 2, emu.g.y + emu.g.h + std::max(1, emu.frame.bottom / 2));
        DragInSteps(grip, delta, steps, pauseMs);
    } else {
        SizeInSteps(emu, QSize(delta.x(), delta.y()), steps, pauseMs);
    }
}

// Moves the window by its title bar so that its own top-left corner goes to
// to (without a window manager: another client moves it).
void MoveByTitleBar(Emulator& emu, const QPoint& to) {
    emu.Refresh();
    if (!WithWindowManager()) {
        Xdo({QStringLiteral("windowmove"), emu.id, QString::number(to.x()), QString::number(to.y())});
        return;
    }
    const QPoint grab(emu.g.x + emu.g.w / 2, emu.g.y - emu.frame.top / 2);
    DragInSteps(grab, to - QPoint(emu.g.x, emu.g.y), 8, 40);
}

// Waits until the window stands still, then checks that its top-left corner
// is place, that its frame lies in the work area and that the saved
// rectangle is the window's place on the screen.
void ExpectKept(Emulator& emu, const QPoint& place, const QString& what) {
    Sleep(300);
    QElapsedTimer still;
    still.start();
    while (!StaysStill(emu, 700) && still.elapsed() < 6000) {
    }
    Expect(emu.g.x == place.x() && emu.g.y == place.y(),
           QStringLiteral("%1: the top-left corner stays at %2,%3: %4")
               .arg(what)
               .arg(place.x())
               .arg(place.y())
               .arg(Describe(emu.g)));
    Expect(Inside(Framed(emu), WorkArea()),
           QStringLiteral("%1: the frame %2 lies in the work area").arg(what, Describe(Framed(emu))));
    QElapsedTimer t;
    t.start();
    while (SavedMainRect() != AsRect(emu.g) && t.elapsed() < 3000) Sleep(100);
    const QRect saved = SavedMainRect();
    Expect(saved == AsRect(emu.g), QStringLiteral("%1: the saved rectangle %2,%3 %4x%5 is the window's place")
                                       .arg(what)
                                       .arg(saved.x())
                                       .arg(saved.y())
                                       .arg(saved.width())
                                       .arg(saved.height()));
}

// Maximises the window (way 0: a double click on its title bar; way 1: the
// window manager asked by wmctrl, where it is installed) and restores it
// the same way; false when the window was not maximised.
bool MaximiseAndRestore(Emulator& emu, int way, const QString& what) {
    const bool wmctrl = way == 1 && !QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty();
    auto toggle = [&](bool maximise) {
        if (wmctrl) {
            RunTool(QStringLiteral("wmctrl"),
                    {QStringLiteral("-i"), QStringLiteral("-r"), emu.id, QStringLiteral("-b"),
                     QStringLiteral("%1,maximized_vert,maximized_horz")
                         .arg(maximise ? QStringLiteral("add") : QStringLiteral("remove"))});
            return;
        }
        emu.Refresh();
        Xdo({QStringLiteral("mousemove"), QString::number(emu.g.x + emu.g.w / 2),
             QString::number(emu.g.y - emu.frame.top / 2), QStringLiteral("click"), QStringLiteral("--repeat"),
             QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    };
    const Geometry before = emu.g;
    toggle(true);
    QElapsedTimer t;
    t.start();
    while (!Maximised(emu) && t.elapsed() < 3000) Sleep(100);
    Sleep(500);
    emu.Refresh();
    const bool maximised = Maximised(emu);
    Expect(maximised, QStringLiteral("%1: maximised by %2: %3")
                          .arg(what, wmctrl ? QStringLiteral("wmctrl") : QStringLiteral("a double click on the title bar"),
                               Describe(emu.g)));
    if (maximised)
        Save(Screenshot(), QStringLiteral("04-maximised-%1").arg(way + 1));
    toggle(false);
    t.restart();
    while (Maximised(emu) && t.elapsed() < 3000) Sleep(100);
    Expect(!Maximised(emu), QStringLiteral("%1: restored").arg(what));
    emu.Refresh();
    Expect(emu.g.w == before.w && emu.g.h == before.h,
           QStringLiteral("%1: the size from before: %2").arg(what, Describe(emu.g)));
    return maximised;
}

void Placement() {
    if (!WithWindowManager())
        Log(QStringLiteral("     no window manager: no frame, the window's own rectangle is checked"));

    // 1. An empty store: Normal, the frame's corner at (1, 0).
    {
        QFile::remove(SettingsPath());
        QProcess program;
        Emulator emu;
        if (!StartEmulator(program, emu))
            return;
        ExpectPlaced(emu, QStringLiteral("empty store"));
        Expect(Framed(emu).x == 1 && Framed(emu).y == 0,
               QStringLiteral("empty store: the frame's corner at (1, 0): %1").arg(Describe(Framed(emu))));
        Save(Screenshot(), QStringLiteral("01-empty-store"));
        // The place the window asks for is its own, never its frame's: a
        // window manager that read a later request as the frame's corner
        // would move the window by the frame.
        if (WithWindowManager())
            Expect(Gravity(emu) == QLatin1String("Static"),
                   QStringLiteral("empty store: positions asked for are the window's own (gravity %1)").arg(Gravity(emu)));
        ExpectKept(emu, QPoint(emu.g.x, emu.g.y), QStringLiteral("empty store"));

        // A corner drag of the frame's grip in quick steps.
        const Geometry placed = emu.g;
        DragCorner(emu, QPoint(120, 200), 8, 30);
        ExpectKept(emu, QPoint(placed.x, placed.y), QStringLiteral("empty store, a quick corner drag"));
        Expect(emu.g.w > placed.w && emu.g.h > placed.h,
               QStringLiteral("empty store, a quick corner drag: larger: %1").arg(Describe(emu.g)));
        Save(Screenshot(), QStringLiteral("01-corner-drag"));
        emu.Focus();
        Expect(ExitEmulator(program), QStringLiteral("empty store: Exit"));
    }

    // 2. A rectangle saved at the screen's top edge: the title bar would be
    // above the screen; the window goes down by the title bar's height, and
    // the next start opens where this one ended.
    {
        SaveMainRect(QRect(300, 0, kNormalW, 609));
        Geometry first;
        for (int start = 1; start <= 2; ++start) {
            QProcess program;
            Emulator emu;
            if (!StartEmulator(program, emu))
                return;
            const QString what = QStringLiteral("saved at the top edge, start %1").arg(start);
            ExpectPlaced(emu, what);
            Expect(Framed(emu).y == 0 && emu.g.x == 300,
                   QStringLiteral("%1: the frame's top on the screen's top: %2").arg(what, Describe(Framed(emu))));
            if (start == 1) {
                first = emu.g;
                Save(Screenshot(), QStringLiteral("02-saved-at-top"));
            } else {
                Expect(emu.g == first, QStringLiteral("%1: where the first start ended: %2").arg(what, Describe(emu.g)));
            }
            emu.Focus();
            Expect(ExitEmulator(program), QStringLiteral("%1: Exit").arg(what));
            const QRect saved = SavedMainRect();
            Expect(saved == QRect(first.x, first.y, first.w, first.h),
                   QStringLiteral("%1: the rectangle saved without the frame").arg(what));
        }
    }

    // 3. From an empty store, corner drags whose steps rest longer than the
    // program's pause (the window is snapped to the face while the drag goes
    // on): at once, and after a move by the title bar.
    for (const bool moveFirst : {false, true}) {
        const QString what = moveFirst ? QStringLiteral("a move by the title bar and a corner drag with rests")
                                       : QStringLiteral("empty store, a corner drag with rests");
        QFile::remove(SettingsPath());
        QProcess program;
        Emulator emu;
        if (!StartEmulator(program, emu))
            return;
        ExpectPlaced(emu, what);
        QPoint place(emu.g.x, emu.g.y);
        if (moveFirst) {
            place += QPoint(300, 100);
            MoveByTitleBar(emu, place);
            ExpectKept(emu, place,
                       QStringLiteral("%1: the move%2")
                           .arg(what, WithWindowManager() ? QString() : QStringLiteral(" (by another client)")));
        }
        const Geometry before = emu.g;
        DragCorner(emu, QPoint(120, 200), 8, 400);
        ExpectKept(emu, place, what);
        Expect(emu.g.w > before.w && emu.g.h > before.h,
               QStringLiteral("%1: larger: %2").arg(what, Describe(emu.g)));
        Save(Screenshot(), QStringLiteral("03-corner-drag-with-rests-%1").arg(moveFirst ? 2 : 1));
        emu.Focus();
        Expect(ExitEmulator(program), QStringLiteral("%1: Exit").arg(what));
    }

    // 4. Maximise and restore twice from a moved window: it comes back to its
    // place each time, that place is saved, and the next start opens there.
    // Only a window manager maximises a window.
    if (WithWindowManager()) {
        const QPoint place(500, 150);
        QFile::remove(SettingsPath());
        QProcess program;
        Emulator emu;
        if (!StartEmulator(program, emu))
            return;
        ExpectPlaced(emu, QStringLiteral("before the maximise"));
        MoveByTitleBar(emu, place);
        ExpectKept(emu, place, QStringLiteral("moved to 500,150"));
        for (int way = 0; way < 2; ++way) {
            const QString what = QStringLiteral("maximise and restore %1").arg(way + 1);
            MaximiseAndRestore(emu, way, what);
            ExpectKept(emu, place, what);
            Save(Screenshot(), QStringLiteral("04-restored-%1").arg(way + 1));
        }
        const Geometry restored = emu.g;
        emu.Focus();
        Expect(ExitEmulator(program), QStringLiteral("maximise and restore: Exit"));
        QProcess again;
        Emulator next;
        if (!StartEmulator(again, next))
            return;
        ExpectPlaced(next, QStringLiteral("the start after the restores"));
        Expect(next.g == restored,
               QStringLiteral("the start after the restores: where the window was: %1").arg(Describe(next.g)));
        next.Focus();
        Expect(ExitEmulator(again), QStringLiteral("the start after the restores: Exit"));
    } else {
        Log(QStringLiteral("     no window manager: nothing maximises the window; maximise and restore are not tried"));
    }

    // 5. A panel along the top: the work area is smaller than the screen.
    // The empty store's window is moved below the panel; Fit fills the work
    // area's height with the whole frame; Normal again. Only a window manager
    // keeps a work area.
    if (!WithWindowManager())
        return;
    Panel panel(40);
    if (!panel.Show()) {
        Expect(false, QStringLiteral("the panel makes the work area smaller (work %1,%2)")
                          .arg(WorkArea().x())
                          .arg(WorkArea().y()));
        return;
    }
    const QRect work = WorkArea();
    {
        QFile::remove(SettingsPath());
        QProcess program;
        Emulator emu;
        if (!StartEmulator(program, emu))
            return;
        ExpectPlaced(emu, QStringLiteral("below a panel"));
        Expect(Framed(emu).y == work.y(),
               QStringLiteral("below a panel: the frame's top on the work area's top: %1").arg(Describe(Framed(emu))));

        MenuCommand(emu, "f");
        const bool fitted = WaitForGeometry(emu, [&](const Geometry& g) { return WithFrame(g, emu.frame).h == work.height(); });
        Sleep(500);
        Save(Screenshot(), QStringLiteral("05-fit-below-a-panel"));
        const bool still = StaysStill(emu);
        const Geometry f = Framed(emu);
        Expect(fitted && f.x == work.x() + 1 && f.y == work.y() && Inside(f, work),
               QStringLiteral("Fit below a panel: frame %1 in the work area %2,%3 %4x%5")
                   .arg(Describe(f))
                   .arg(work.x())
                   .arg(work.y())
                   .arg(work.width())
                   .arg(work.height()));
        Expect(still, QStringLiteral("Fit below a panel: not moved again"));
        MenuCommand(emu, "n");
        ExpectPlaced(emu, QStringLiteral("Normal after Fit"));

        // 6. A maximise attempt: a double click on the title bar (the window
        // has no maximise box; a window manager may maximise it all the
        // same). Normal then gives the Normal size at the place from before,
        // inside the work area.
        if (WithWindowManager()) {
            const Geometry place = emu.g;
            const Geometry before = Framed(emu);
            Xdo({QStringLiteral("mousemove"), QString::number(before.x + before.w / 2),
                 QString::number(before.y + emu.frame.top / 2), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            Sleep(1000);
            emu.Refresh();
            const bool maximised = Maximised(emu);
            Log(QStringLiteral("     after a double click on the title bar: %1, %2")
                    .arg(maximised ? QStringLiteral("maximised") : QStringLiteral("not maximised"), Describe(emu.g)));
            Save(Screenshot(), QStringLiteral("06-maximise-attempt"));
            Expect(Inside(Framed(emu), work), QStringLiteral("maximise attempt: the frame lies in the work area"));
            MenuCommand(emu, "n");
            Sleep(500);
            ExpectPlaced(emu, QStringLiteral("Normal after the maximise attempt"));
            Expect(!Maximised(emu) && emu.g.w == kNormalW,
                   QStringLiteral("Normal after the maximise attempt: restored, %1").arg(Describe(emu.g)));
            ExpectKept(emu, QPoint(place.x, place.y), QStringLiteral("Normal after the maximise attempt"));
            Save(Screenshot(), QStringLiteral("07-normal-again"));
        }
        emu.Focus();
        Expect(ExitEmulator(program), QStringLiteral("below a panel: Exit"));
    }
}

const RegisterScenario registered("placement", Placement);

}  // namespace
}  // namespace e2e
