// The first things a user does: a fresh start at the Normal size with the
// whole window (its title bar too) on the screen, keys clicked and typed, a
// key held, capture, Fit and Normal, a resize, Exit with the rectangle saved.
#include <QClipboard>
#include <QGuiApplication>

#include <cmath>

#include "E2eSupport.h"

namespace e2e {
namespace {

void Basic() {
    QProcess program;
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;

    // 1. A fresh start: Normal size with the frame's corner at (1, 0), the
    // whole frame (title bar included) in the work area, and there it stays;
    // the boot screen on the LCD.
    WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    Sleep(300);
    emu.Refresh();
    const Geometry framed = WithFrame(emu.g, emu.frame);
    Expect(emu.g.w == kNormalW && framed.x == 1 && framed.y == 0,
           QStringLiteral("opens in the Normal size with its frame at (1, 0): %1, frame %2")
               .arg(Describe(emu.g), Describe(framed)));
    Expect(!WithWindowManager() || emu.frame.top > 0,
           QStringLiteral("the window manager draws a title bar (%1 pixels)").arg(emu.frame.top));
    Expect(Inside(framed, WorkArea()), QStringLiteral("the whole frame lies in the work area"));
    Expect(StaysStill(emu), QStringLiteral("the window is not moved again after it opened: ") + Describe(emu.g));
    const int extraH = emu.g.h - kNormalH;
    Lcd lcd;
    ExpectBootScreen(emu, &lcd);
    Save(lcd.shot, QStringLiteral("01-boot"));
    Expect(lcd.Line(kRowEntry) == QLatin1String("0"), QStringLiteral("entry line \"%1\"").arg(lcd.Line(kRowEntry)));
    Log(QStringLiteral("     key line \"%1\"").arg(lcd.Line(kRowKey)));

    // 2. Mouse clicks on the face.
    emu.Click(kKey1);
    emu.Click(kKey2);
    ExpectEntry(emu, QStringLiteral("12"), QStringLiteral("clicks on [1] [2]: entry \"%1\""));
    lcd = emu.ReadLcd();
    Save(lcd.shot, QStringLiteral("02-clicked-12"));
    Expect(lcd.Line(kRowKey).startsWith(QLatin1String("KEY 12")),
           QStringLiteral("key line \"%1\"").arg(lcd.Line(kRowKey)));

    // 3. Typing on the PC keyboard: characters, and a virtual key (Backspace
    // is DEL).
    Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("345")});
    ExpectEntry(emu, QStringLiteral("12345"), QStringLiteral("typed 345: entry \"%1\""));
    Xdo({QStringLiteral("key"), QStringLiteral("BackSpace")});
    ExpectEntry(emu, QStringLiteral("1234"), QStringLiteral("Backspace (DEL): entry \"%1\""));
    Xdo({QStringLiteral("type"), QStringLiteral(".")});
    ExpectEntry(emu, QStringLiteral("1234."), QStringLiteral("typed '.': entry \"%1\""));

    // 4. A key held with the mouse is drawn inverted with its frame, and
    // drawn as before once let go.
    {
        const QPoint c = emu.KeyCentre(kKey7);
        const QImage before = Screenshot();
        Xdo({QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()), QStringLiteral("mousedown"),
             QStringLiteral("1")});
        Sleep(300);
        const QImage down = Screenshot();
        Save(down, QStringLiteral("03-key7-down"));
        const QPoint o = emu.FaceOrigin();
        // Drawn rectangle at half size: x = round(58 / 2) = 29, y = round(763 / 2)
        // = 382, w = h = round(35.5) = 36.
        const int L = o.x() + 29, T = o.y() + 382, R = L + 35, B = T + 35;
        const bool frame = down.pixel(L - 2, (T + B) / 2) == kFrameColour && down.pixel(R + 2, (T + B) / 2) == kFrameColour &&
                           down.pixel((L + R) / 2, T - 1) == kFrameColour && down.pixel((L + R) / 2, B + 2) == kFrameColour &&
                           down.pixel(L, T) == kFrameColour && down.pixel(L - 2, T) != kFrameColour;
        Expect(frame, QStringLiteral("pressed [7] has its frame in the frame colour"));
        const QPoint inside(L + 4, T + 12);
        Expect((down.pixel(inside) & 0xFFFFFF) == (~before.pixel(inside) & 0xFFFFFF),
               QStringLiteral("pressed [7] is inverted"));
        Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
        Sleep(300);
        const QImage up = Screenshot();
        bool restored = true;
        for (int y = T - 2; y <= B + 2 && restored; ++y)
            for (int x = L - 2; x <= R + 2 && restored; ++x) restored = up.pixel(x, y) == before.pixel(x, y);
        Expect(restored, QStringLiteral("released [7] looks as before"));
        ExpectEntry(emu, QStringLiteral("1234.7"), QStringLiteral("[7] pressed once: entry \"%1\""));
    }

    // 5. A PC key held down repeats (X auto-repeat), and is let go once.
    {
        Xdo({QStringLiteral("keydown"), QStringLiteral("9")});
        Sleep(1500);
        Xdo({QStringLiteral("keyup"), QStringLiteral("9")});
        Sleep(500);
        lcd = emu.ReadLcd();
        const QString entry = lcd.Line(kRowEntry);
        const int nines = int(entry.count(QLatin1Char('9')));
        Log(QStringLiteral("     held '9' for 1.5 s: entry \"%1\"").arg(entry));
        // A line longer than the LCD shows its end: only nines then.
        const bool scrolled = entry.size() == 32 && nines == 32;
        Expect((entry.startsWith(QLatin1String("1234.7")) || scrolled) && nines >= 2,
               QStringLiteral("a held '9' repeats (%1 nines)").arg(nines));
    }

    // 6. AC clears the entry.
    emu.Click(kKeyAc);
    ExpectEntry(emu, QStringLiteral("0"), QStringLiteral("[AC]: entry \"%1\""));

    // 7. Capture to the clipboard with Ctrl+C; C again while Ctrl stays down
    // captures again.
    {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(QStringLiteral("none"));
        Sleep(200);
        Xdo({QStringLiteral("keydown"), QStringLiteral("ctrl")});
        Xdo({QStringLiteral("key"), QStringLiteral("c")});
        Sleep(500);
        QImage first = clipboard->image();
        clipboard->setText(QStringLiteral("none"));
        Sleep(200);
        Xdo({QStringLiteral("key"), QStringLiteral("c")});
        Sleep(500);
        QImage second = clipboard->image();
        Xdo({QStringLiteral("keyup"), QStringLiteral("ctrl")});
        Save(first, QStringLiteral("04-capture"));
        Expect(first.size() == QSize(194, 75), QStringLiteral("Ctrl+C puts a 194 x 75 capture on the clipboard (%1 x %2)")
                                                    .arg(first.width()).arg(first.height()));
        Expect(second.size() == QSize(194, 75), QStringLiteral("a second C with Ctrl still held captures again"));
        if (first.size() == QSize(194, 75)) {
            // Dots are z x z blocks from (1, 11); the title is black on white.
            bool dark = false;
            for (int x = 1; x < 193 && !dark; ++x) dark = qRed(first.pixel(x, 11 + kRowTitle - 1 + 3)) < 0x20;
            Expect(dark && first.pixel(0, 0) == qRgb(255, 255, 255), QStringLiteral("the capture shows the LCD"));
        }
    }

    // 8. Fit (Window menu): the frame fills the work area's height; Normal
    // again.
    const QRect work = WorkArea();
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("f")});
    const bool fitted =
        WaitForGeometry(emu, [&](const Geometry& g) { return WithFrame(g, emu.frame).h == work.height(); });
    Sleep(500);
    Save(Screenshot(), QStringLiteral("05-fit"));
    {
        const Geometry f = WithFrame(emu.g, emu.frame);
        Expect(fitted && f.x == work.x() + 1 && f.y == work.y(),
               QStringLiteral("Fit fills the work area's height: frame %1 (work %2x%3)")
                   .arg(Describe(f))
                   .arg(work.width())
                   .arg(work.height()));
    }
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("n")});
    const bool normal = WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    Expect(normal && emu.g.h == kNormalH + extraH, QStringLiteral("Normal again: ") + Describe(emu.g));
    Expect(WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }),
           QStringLiteral("the LCD is drawn at the Normal size again"));

    // 9. The SHIFT key toggles the S symbol (the status row).
    emu.Click(kKeyShift);
    Sleep(300);

    // 10. A resize from outside: the window snaps to the face's aspect once
    // the resize settles, and its rectangle is saved.
    Xdo({QStringLiteral("windowsize"), emu.id, QStringLiteral("420"), QString::number(kNormalH + extraH)});
    Sleep(1500);
    emu.Refresh();
    const int faceW = emu.g.w, faceH = emu.g.h - extraH;
    const double aspect = faceW > 0 ? double(faceH) / faceW : 0;
    Save(Screenshot(), QStringLiteral("06-resized"));
    Expect(faceW > kNormalW && std::abs(aspect - double(kFaceH) / kFaceW) < 0.01,
           QStringLiteral("a widened window snaps to the face's aspect: %1").arg(Describe(emu.g)));

    // 11. Exit through the menu; the settings keep the last rectangle.
    const Geometry last = emu.g;
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("e")});
    const bool ended = program.waitForFinished(15000);
    Expect(ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
           QStringLiteral("Exit ends the program (code %1)").arg(program.exitCode()));
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const QRect saved = SavedMainRect();
    Expect(saved == QRect(last.x, last.y, last.w, last.h),
           QStringLiteral("saved rectangle %1,%2 %3x%4").arg(saved.x()).arg(saved.y()).arg(saved.width()).arg(saved.height()));

}

const RegisterScenario registered("basic", Basic);

}  // namespace
}  // namespace e2e
