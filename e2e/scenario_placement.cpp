// Where the main window opens and goes with the window manager's frame round
// it: an empty settings store, a rectangle saved at the screen's top edge, a
// panel that makes the work area smaller than the screen (the start and Fit),
// and a maximise attempt. Each time the whole frame, title bar included, lies
// inside the work area, and once placed the window is not moved again.
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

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

    // 3. A panel along the top: the work area is smaller than the screen.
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
        Save(Screenshot(), QStringLiteral("03-fit-below-a-panel"));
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

        // 4. A maximise attempt: a double click on the title bar (the window
        // has no maximise box; a window manager may maximise it all the
        // same). Normal then gives the Normal size, inside the work area.
        if (WithWindowManager()) {
            const Geometry before = Framed(emu);
            Xdo({QStringLiteral("mousemove"), QString::number(before.x + before.w / 2),
                 QString::number(before.y + emu.frame.top / 2), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
            Sleep(1000);
            emu.Refresh();
            const bool maximised = Maximised(emu);
            Log(QStringLiteral("     after a double click on the title bar: %1, %2")
                    .arg(maximised ? QStringLiteral("maximised") : QStringLiteral("not maximised"), Describe(emu.g)));
            Save(Screenshot(), QStringLiteral("04-maximise-attempt"));
            Expect(Inside(Framed(emu), work), QStringLiteral("maximise attempt: the frame lies in the work area"));
            MenuCommand(emu, "n");
            Sleep(500);
            ExpectPlaced(emu, QStringLiteral("Normal after the maximise attempt"));
            Expect(!Maximised(emu) && emu.g.w == kNormalW,
                   QStringLiteral("Normal after the maximise attempt: restored, %1").arg(Describe(emu.g)));
            Save(Screenshot(), QStringLiteral("05-normal-again"));
        }
        emu.Focus();
        Expect(ExitEmulator(program), QStringLiteral("below a panel: Exit"));
    }
}

const RegisterScenario registered("placement", Placement);

}  // namespace
}  // namespace e2e
