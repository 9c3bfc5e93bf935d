// The pop-up display as a user meets it: opened from the tool bar, moved and
// resized (the LCD keeps its aspect and is drawn again), a key typed into it,
// the same LCD as the face's, Capture from its own bar, maximised and
// restored by the window manager (the LCD refitted), left still while the
// about box is up, open again after a restart at the same place and size,
// and closed with its close box for good.
//
// The pop-up's client area is found on the screen by its colours (the area
// below its tool bar and the LCD's background), so the checks do not depend
// on how the window manager reports window positions.
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSettings>

#include <cmath>
#include <memory>

#include "E2eSupport.h"

namespace e2e {
namespace {

// The pop-up display's colours: the area below its tool bar and the LCD's.
const QRgb kPopupBackground = qRgb(214, 227, 214);
// The blue of the main tool bar's pop-up image (a 13-pixel title bar).
const QRgb kBarBlue = qRgb(0x00, 0x00, 0xC0);
// The yellow of the camera images (Capture).
const QRgb kCameraYellow = qRgb(0xF0, 0xC0, 0x00);

const char* kPopupTitle = "^Pop-up Display$";

// The bounding box of the pixels of colour c inside region.
QRect ColourBox(const QImage& shot, QRgb c, const QRect& region) {
    QRect box;
    const QRect r = region.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (shot.pixel(x, y) == c)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The pop-up display on the screen: the client area below its tool bar and
// the geometry of its dots, from its colours.
struct PopupOnScreen {
    QRect client;  // below the tool bar
    QRect dots;    // the dot area
    double scale = 0;

    bool Found() const { return client.width() >= 194 && dots.width() >= 192; }
    QPoint Dot(int x, int row) const {
        return dots.topLeft() + QPoint(int((x + 0.5) * dots.width() / 192), int((row - 1 + 0.5) * dots.height() / 63));
    }
    bool On(const QImage& shot, int x, int row) const { return shot.pixel(Dot(x, row)) != kLcdBackground; }
};

PopupOnScreen FindPopup(const QImage& shot, const QRect& region) {
    PopupOnScreen p;
    p.client = ColourBox(shot, kPopupBackground, region);
    if (p.client.isEmpty())
        return p;
    // The LCD's background covers the symbol row and the dots: its width is
    // the dot area's, trunc(192 x scale).
    const QRect lcd = ColourBox(shot, kLcdBackground, p.client);
    if (lcd.isEmpty())
        return p;
    p.scale = (lcd.width() + 0.5) / 192;
    // The dots start below the symbol row and a gap in the window's own
    // colour; they end at the LCD's bottom.
    int top = lcd.bottom();
    for (int x = lcd.left() + 1; x < lcd.left() + 40; ++x) {
        bool gap = false;
        for (int y = p.client.top(); y < top; ++y) {
            const bool background = shot.pixel(x, y) == kPopupBackground;
            if (background && y > p.client.top())
                gap = true;
            else if (gap && !background) {
                top = y;
                break;
            }
        }
    }
    p.dots = QRect(QPoint(lcd.left(), top), lcd.bottomRight());
    return p;
}

// Dots that differ between the face's LCD and the pop-up's.
int Differences(const Lcd& face, const QImage& shot, const PopupOnScreen& popup) {
    int differ = 0;
    for (int row = 1; row <= 63; ++row)
        for (int x = 0; x < 192; ++x) differ += face.On(x, row) != popup.On(shot, x, row);
    return differ;
}

QString PopupId() {
    return Xdo({QStringLiteral("search"), QStringLiteral("--name"), QString::fromLatin1(kPopupTitle)})
        .section(QLatin1Char('\n'), 0, 0);
}

// A click on the face beside the keys: the main window takes the keyboard.
void FocusMainWindow(const Emulator& emu) {
    const QPoint p = emu.FaceOrigin() + QPoint(4, 250);
    Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
         QStringLiteral("1")});
    Sleep(300);
}

// Waits for the pop-up in region to show the same LCD as the face.
bool WaitForSameLcd(const Emulator& emu, const QRect& region, PopupOnScreen* popup, int* differ, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    do {
        const Lcd face = emu.ReadLcd();
        *popup = FindPopup(face.shot, region);
        *differ = popup->Found() ? Differences(face, face.shot, *popup) : -1;
        if (*differ == 0)
            return true;
        Sleep(100);
    } while (t.elapsed() < ms);
    return false;
}

void Popup() {
    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    const bool wm = WithWindowManager();
    Log(QStringLiteral("     window manager: %1").arg(wm ? QStringLiteral("yes") : QStringLiteral("no")));
    ExpectBootScreen(emu);

    // 1. The tool bar's Pop-up Display button opens it: 194 x 73 below its
    // own bar, the same LCD as the face.
    QImage shot = Screenshot();
    QPoint button;
    for (int y = 0; y < 150 && button.isNull(); ++y) {
        int run = 0;
        for (int x = 0; x < 400 && button.isNull(); ++x) {
            run = shot.pixel(x, y) == kBarBlue ? run + 1 : 0;
            if (run == 13)
                button = QPoint(x - 6, y + 5);
        }
    }
    Save(shot, QStringLiteral("00-started"));
    Expect(!button.isNull(), QStringLiteral("the main tool bar has the Pop-up Display button at %1,%2")
                                 .arg(button.x()).arg(button.y()));
    if (button.isNull())
        return;
    // A click the window manager took for focusing the window is repeated.
    QString id;
    for (int attempt = 0; attempt < 2 && id.isEmpty(); ++attempt) {
        Xdo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
             QStringLiteral("click"), QStringLiteral("1")});
        for (int i = 0; i < 30 && id.isEmpty(); ++i) {
            Sleep(100);
            id = PopupId();
        }
    }
    Expect(!id.isEmpty(), QStringLiteral("the tool bar button opens the \"Pop-up Display\" window"));
    if (id.isEmpty())
        return;
    Sleep(500);
    shot = Screenshot();
    Save(shot, QStringLiteral("01-opened"));
    PopupOnScreen popup = FindPopup(shot, shot.rect());
    Expect(popup.client.size() == QSize(194, 73),
           QStringLiteral("it opens 194 x 73 below its bar (%1 x %2)").arg(popup.client.width()).arg(popup.client.height()));
    if (wm)
        Expect(ActiveWindowTitle() == QLatin1String("qn-Tessaron Emulator"), QStringLiteral("the main window stays active"));

    // 2. Moved to the right half of the screen: the same LCD as the face.
    Xdo({QStringLiteral("windowmove"), id, QStringLiteral("520"), QStringLiteral("420")});
    Sleep(800);
    const QRect right(400, 0, 880, 1024);
    int differ = -1;
    bool same = WaitForSameLcd(emu, right, &popup, &differ);
    Expect(same, QStringLiteral("it shows the face's LCD dot for dot at scale 1 (%1 dots differ)").arg(differ));

    // 3. Resized with its corner (or by the X server without a window
    // manager): the LCD keeps its aspect, the window snaps two scaled pixels
    // wider than the picture, and the LCD is drawn again.
    const QRect before = popup.client;
    if (wm) {
        const QPoint grip = before.bottomRight() + QPoint(-5, 3);
        DragMouse(grip, grip + QPoint(230, 160));
    } else {
        Xdo({QStringLiteral("windowsize"), id, QStringLiteral("430"), QString::number(before.height() + 200)});
    }
    Sleep(1500);
    same = WaitForSameLcd(emu, right, &popup, &differ);
    Expect(same, QStringLiteral("after the resize it shows the face's LCD (%1 dots differ)").arg(differ));
    shot = Screenshot();
    Save(shot, QStringLiteral("02-resized"));
    const double s = popup.scale;
    Expect(popup.client.width() > 300 && std::abs(popup.client.width() - int(196 * s)) <= 1 &&
               std::abs(popup.client.height() - int(73 * s)) <= 1,
           QStringLiteral("resized to %1 x %2 below the bar: the LCD's aspect at scale %3, two scaled pixels wider")
               .arg(popup.client.width())
               .arg(popup.client.height())
               .arg(s, 0, 'f', 3));
    const QRect resized = popup.client;

    // 4. A key typed into it: the first key makes the main window active
    // (and is not taken), the next one goes to the calculator; both LCDs
    // show it.
    Xdo({QStringLiteral("mousemove"), QString::number(resized.center().x()), QString::number(resized.center().y()),
         QStringLiteral("click"), QStringLiteral("1")});
    Sleep(500);
    const QString activeBefore = ActiveWindowTitle();
    Xdo({QStringLiteral("type"), QStringLiteral("7")});
    QElapsedTimer t;
    t.start();
    while (ActiveWindowTitle() != QLatin1String("qn-Tessaron Emulator") && t.elapsed() < 3000) Sleep(100);
    // Without a window manager there is no active window to ask about.
    if (wm)
        Expect(activeBefore == QLatin1String("Pop-up Display") &&
                   ActiveWindowTitle() == QLatin1String("qn-Tessaron Emulator"),
               QStringLiteral("a key typed into the pop-up makes the main window active (was \"%1\")")
                   .arg(activeBefore));
    Xdo({QStringLiteral("type"), QStringLiteral("8")});
    ExpectEntry(emu, QStringLiteral("8"), QStringLiteral("the next key reaches the calculator: entry \"%1\""));
    same = WaitForSameLcd(emu, right, &popup, &differ);
    Expect(same, QStringLiteral("the pop-up shows the new entry as the face does (%1 dots differ)").arg(differ));
    Save(Screenshot(), QStringLiteral("03-key-typed"));

    // 5. Capture from the pop-up's own bar.
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("none"));
        Sleep(200);
        shot = Screenshot();
        const QRect bar(resized.left(), resized.top() - 40, resized.width(), 40);
        const QRect camera = ColourBox(shot, kCameraYellow, bar);
        Expect(!camera.isEmpty(), QStringLiteral("the pop-up's bar has the Capture button"));
        if (!camera.isEmpty()) {
            Xdo({QStringLiteral("mousemove"), QString::number(camera.center().x()),
                 QString::number(camera.center().y() + 3), QStringLiteral("click"), QStringLiteral("1")});
            Sleep(800);
            const QImage capture = clipboard->image();
            Expect(capture.size() == QSize(194, 75),
                   QStringLiteral("its Capture puts the LCD on the clipboard (%1 x %2)").arg(capture.width()).arg(capture.height()));
        }
    }

    // 5a. Maximised by the window manager (a double click on its title bar;
    // a window manager offers it whatever the window asks): the window keeps
    // the LCD's aspect inside the work area and the LCD, drawn again, fills
    // it; restored, it comes back to its size and scale.
    if (wm) {
        const Geometry normal = WindowGeometry(id);
        const Frame frame = FrameExtents(id);
        // The maximised pop-up covers the face: its LCD is compared with the
        // face's from before.
        const Lcd face = emu.ReadLcd();
        const auto toggleMaximise = [&](const Geometry& g, const Frame& f) {
            Xdo({QStringLiteral("mousemove"), QString::number(g.x + g.w / 2), QString::number(g.y - f.top / 2),
                 QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                 QStringLiteral("80"), QStringLiteral("1")});
            Sleep(1500);
        };
        toggleMaximise(normal, frame);
        const Geometry big = WindowGeometry(id);
        const Frame bigFrame = FrameExtents(id);
        shot = Screenshot();
        Save(shot, QStringLiteral("03a-maximised"));
        popup = FindPopup(shot, shot.rect());
        differ = popup.Found() ? Differences(face, shot, popup) : -1;
        const QRect lcd = ColourBox(shot, kLcdBackground, popup.client);
        Log(QStringLiteral("     maximised: window %1, below the bar %2x%3, LCD %4x%5 at scale %6")
                .arg(Describe(big))
                .arg(popup.client.width())
                .arg(popup.client.height())
                .arg(lcd.width())
                .arg(lcd.height())
                .arg(popup.scale, 0, 'f', 3));
        Expect(big.w > 2 * normal.w, QStringLiteral("the maximise enlarges the pop-up (%1)").arg(Describe(big)));
        Expect(Inside(WithFrame(big, bigFrame), WorkArea()),
               QStringLiteral("the maximised pop-up lies in the work area"));
        // The area below the bar has the LCD's aspect (194 x 73), and the
        // LCD's 192 dot columns span it but for a scaled pixel at each side.
        const double aspect = 194.0 / 73;
        Expect(std::abs(popup.client.height() - popup.client.width() / aspect) <= 2,
               QStringLiteral("the maximised window keeps the LCD's aspect: %1x%2 below the bar")
                   .arg(popup.client.width())
                   .arg(popup.client.height()));
        Expect(std::abs(lcd.width() - popup.client.width() * 192.0 / 194) <= 3,
               QStringLiteral("the LCD fills the maximised window (%1 of %2 pixels wide)")
                   .arg(lcd.width())
                   .arg(popup.client.width()));
        Expect(differ == 0, QStringLiteral("the maximised pop-up shows the face's LCD (%1 dots differ)").arg(differ));

        toggleMaximise(big, bigFrame);
        const Geometry restored = WindowGeometry(id);
        same = WaitForSameLcd(emu, right, &popup, &differ);
        Save(Screenshot(), QStringLiteral("03b-restored"));
        Expect(restored == normal && popup.client == resized && std::abs(popup.scale - s) < 0.01,
               QStringLiteral("restored to its size and scale: %1 (was %2), scale %3 (was %4)")
                   .arg(Describe(restored), Describe(normal))
                   .arg(popup.scale, 0, 'f', 3)
                   .arg(s, 0, 'f', 3));
        Expect(same, QStringLiteral("restored, it shows the face's LCD (%1 dots differ)").arg(differ));
    } else {
        Log(QStringLiteral("     no window manager: nothing offers a maximise"));
    }

    // 6. The about box: the pop-up stays where it is while the box is up.
    FocusMainWindow(emu);
    Xdo({QStringLiteral("key"), QStringLiteral("alt+h")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("a")});
    Sleep(800);
    const QString about = Xdo({QStringLiteral("search"), QStringLiteral("--name"),
                               QStringLiteral("^About qn-Tessaron Emulator$")});
    Expect(!about.isEmpty(), QStringLiteral("Help > About opens the about box"));
    Xdo({QStringLiteral("windowmove"), id, QStringLiteral("700"), QStringLiteral("100")});
    Xdo({QStringLiteral("windowsize"), id, QStringLiteral("300"), QStringLiteral("300")});
    Sleep(800);
    shot = Screenshot();
    Save(shot, QStringLiteral("04-about"));
    const PopupOnScreen pinned = FindPopup(shot, right);
    Expect(pinned.client == resized,
           QStringLiteral("while the about box is up the pop-up keeps its place and size"));
    Xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    Sleep(500);

    // 7. Exit with the pop-up open, start again: it opens again where it was.
    FocusMainWindow(emu);
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
    {
        std::unique_ptr<QSettings> settings(OpenSettings());
        Expect(settings->value(QStringLiteral("POPUPDISP")).toInt() == 1,
               QStringLiteral("POPUPDISP stays 1 when the program ends with the pop-up open"));
        Expect(settings->value(QStringLiteral("R_VER")).toString() == QLatin1String("T6DEMO 01 0100"),
               QStringLiteral("the about box recorded R_VER \"%1\"").arg(settings->value(QStringLiteral("R_VER")).toString()));
    }
    if (!StartEmulator(program, emu))
        return;
    // The main window as it is once mapped (not a window of the last run).
    for (int i = 0; i < 50 && emu.g.w == 0; ++i) {
        Sleep(100);
        emu.id = Xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^qn-Tessaron Emulator$")})
                     .section(QLatin1Char('\n'), 0, 0);
        emu.Refresh();
    }
    id.clear();
    for (int i = 0; i < 50 && id.isEmpty(); ++i) {
        Sleep(100);
        id = PopupId();
    }
    Expect(!id.isEmpty(), QStringLiteral("after a restart the pop-up display opens by itself"));
    WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, nullptr,
               20000);
    same = WaitForSameLcd(emu, right, &popup, &differ);
    Expect(same, QStringLiteral("it shows the face's boot screen (%1 dots differ)").arg(differ));
    Save(Screenshot(), QStringLiteral("05-restarted"));
    // Its picture is fitted to the saved window, which was two scaled pixels
    // wider: the width may come back to the picture's.
    const int slack = 2 * int(std::ceil(popup.scale));
    Expect(popup.client.topLeft() == resized.topLeft() && popup.client.height() == resized.height() &&
               popup.client.width() <= resized.width() && popup.client.width() >= resized.width() - slack,
           QStringLiteral("at its place and size from before: %1,%2 %3x%4 (was %5x%6)")
               .arg(popup.client.x()).arg(popup.client.y())
               .arg(popup.client.width()).arg(popup.client.height())
               .arg(resized.width()).arg(resized.height()));

    // 8. Its close box (the window manager's close) closes it for good.
    if (wm && !id.isEmpty()) {
        Xdo({QStringLiteral("mousemove"), QString::number(popup.client.center().x()),
             QString::number(popup.client.center().y()), QStringLiteral("click"), QStringLiteral("1")});
        Sleep(400);
        Xdo({QStringLiteral("key"), QStringLiteral("alt+F4")});
        Sleep(800);
        Expect(PopupId().isEmpty(), QStringLiteral("the close box closes the pop-up"));
        Save(Screenshot(), QStringLiteral("06-closed"));
    }
    FocusMainWindow(emu);
    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
    if (wm) {
        std::unique_ptr<QSettings> settings(OpenSettings());
        Expect(settings->value(QStringLiteral("POPUPDISP")).toInt() == 0,
               QStringLiteral("closed by the user, it does not open at the next start"));
    }
}

const RegisterScenario registered("popup", Popup);

}  // namespace
}  // namespace e2e
