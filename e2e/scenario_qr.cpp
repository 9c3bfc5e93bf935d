// The QR window as a user meets it: the QR key on the face opens it beside
// the main window, which keeps the keyboard; the code in a screenshot of the
// window reads back (zbarimg) as the firmware's address, at zoom 1 and after
// its Fit button; its Copy button puts the code alone on the clipboard; a
// click on the code hands the address, as one argument, to the user's
// browser; the window closes when the firmware leaves the QR screen (AC);
// closed by the user it stays closed on that screen, and opens again once
// the firmware has left it and shows a code again.
//
// The browser is a small script of the scenario's own, named by BROWSER in
// the program's environment, that writes down the arguments it was given.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcessEnvironment>

#include <vector>

#include "E2eSupport.h"

namespace e2e {
namespace {

const char* kAddress = "https://example.com/t6demo/qr3";
// The demo firmware's type-3 code: 58 dots square.
constexpr int kCode = 58;

QString QrId() {
    return Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                QStringLiteral("^QR Code Display$")})
        .section(QLatin1Char('\n'), 0, 0);
}

// Waits for the QR window to be there (or gone); its id, or empty.
QString WaitForQr(bool there, int ms = 8000) {
    QElapsedTimer t;
    t.start();
    QString id = QrId();
    while (id.isEmpty() == there && t.elapsed() < ms) {
        Sleep(100);
        id = QrId();
    }
    return id;
}

// The window's client area on the screen (inside any frame of the window
// manager).
QRect ClientRect(const QString& id) {
    const Geometry g = WindowGeometry(id);
    return QRect(g.x, g.y, g.w, g.h);
}

// The text zbarimg reads from picture (saved as name), with white round it
// and each pixel made scale x scale.
QString Zbarimg(const QImage& picture, const QString& name, int scale = 1, int quiet = 16) {
    QImage page(picture.width() * scale + 2 * quiet, picture.height() * scale + 2 * quiet, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(QRect(quiet, quiet, picture.width() * scale, picture.height() * scale), picture);
    p.end();
    const QString file = g_ctx.shots + QLatin1Char('/') + name + QStringLiteral(".png");
    page.save(file);
    return ReadQrCode(file);
}

// The QR window as it shows on the screen: its client area, the tool bar's
// height and the centres of the bar's three buttons (zoom 1, fit, copy),
// found by the black of their images.
struct QrOnScreen {
    QRect client;
    int bar = 0;
    std::vector<QPoint> buttons;

    // The area below the bar, the code with its margins.
    QRect Below() const { return QRect(client.left(), client.top() + bar, client.width(), client.height() - bar); }
};

QrOnScreen FindQr(const QImage& shot, const QString& id) {
    QrOnScreen q;
    q.client = ClientRect(id);
    // The bar ends where the white below it begins, at the right edge (the
    // buttons are on the left).
    const int edge = q.client.right() - 1;
    int white = 0;
    for (int y = q.client.top(); y < q.client.bottom() && white < 20; ++y) {
        white = shot.pixel(edge, y) == qRgb(255, 255, 255) ? white + 1 : 0;
        if (white == 1)
            q.bar = y - q.client.top();
    }
    // Columns of the bar with black in them, in runs: one run per image.
    int runStart = -1;
    for (int x = q.client.left(); x <= q.client.right() + 1; ++x) {
        bool black = false;
        for (int y = q.client.top(); y < q.client.top() + q.bar && x <= q.client.right() && !black; ++y)
            black = shot.pixel(x, y) == qRgb(0, 0, 0);
        if (black && runStart < 0)
            runStart = x;
        if (!black && runStart >= 0) {
            q.buttons.push_back(QPoint((runStart + x - 1) / 2, q.client.top() + q.bar / 2));
            runStart = -1;
        }
    }
    return q;
}

void ClickAt(const QPoint& p) {
    Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

// The browser of the scenario: writes the count of its arguments and each
// argument, one a line, to its record.
QString WriteBrowser(const QString& record) {
    const QString script = g_ctx.shots + QStringLiteral("/browser.sh");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

void Qr() {
    const QString record = g_ctx.shots + QStringLiteral("/browser-arguments.txt");
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DEFAULT_BROWSER"));
    env.insert(QStringLiteral("BROWSER"), WriteBrowser(record));
    program.setProcessEnvironment(env);
    Emulator emu;
    if (!StartEmulator(program, emu))
        return;
    const bool wm = WithWindowManager();
    Log(QStringLiteral("     window manager: %1").arg(wm ? QStringLiteral("yes") : QStringLiteral("no")));
    const bool booted = WaitForLcd(
        emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, nullptr, 20000);
    Expect(booted, QStringLiteral("the firmware shows its boot screen"));
    WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    emu.Refresh();
    const QRect face = ClientRect(emu.id);

    // 1. The QR key (F1) on the face: the window opens beside the main
    // window, at zoom 1, and the main window keeps the keyboard.
    emu.Click(kKeyF1);
    QString id = WaitForQr(true);
    Expect(!id.isEmpty(), QStringLiteral("F1 on the face opens the \"QR Code Display\" window"));
    if (id.isEmpty())
        return;
    Sleep(500);
    QImage shot = Screenshot();
    Save(shot, QStringLiteral("01-opened"));
    QrOnScreen qr = FindQr(shot, id);
    Log(QStringLiteral("     QR window %1,%2 %3x%4, bar %5, %6 buttons; main window %7,%8 %9x%10")
            .arg(qr.client.x()).arg(qr.client.y()).arg(qr.client.width()).arg(qr.client.height())
            .arg(qr.bar).arg(qr.buttons.size())
            .arg(face.x()).arg(face.y()).arg(face.width()).arg(face.height()));
    Expect(qr.Below().size() == QSize(80 + kCode, 80 + kCode),
           QStringLiteral("it shows the code at zoom 1: %1 x %2 below its bar")
               .arg(qr.Below().width()).arg(qr.Below().height()));
    Expect(qr.client.left() > face.right() && qr.client.left() - face.right() < 40,
           QStringLiteral("it lies beside the main window, on its right"));
    if (wm)
        Expect(ActiveWindowTitle() == QLatin1String("qn-Tessaron Emulator"), QStringLiteral("the main window stays active"));
    // One screen pixel a dot: read with each pixel made four.
    QString read = Zbarimg(shot.copy(qr.Below()), QStringLiteral("01-code-zoom1"), 4);
    Expect(read == QLatin1String(kAddress), QStringLiteral("the window's code reads \"%1\"").arg(read));

    // 2. Sized by its corner (by the X server without a window manager):
    // wider by 100 and taller by 40, it ends square round the code at the
    // zoom the wider side gives.
    Expect(qr.buttons.size() == 3, QStringLiteral("its tool bar has three buttons"));
    if (qr.buttons.size() != 3)
        return;
    const std::vector<QPoint> buttons = qr.buttons;
    const QRect before = qr.client;
    if (wm) {
        const QPoint grip = before.bottomRight() + QPoint(-5, 3);
        DragMouse(grip, grip + QPoint(100, 40));
    } else {
        Xdo({QStringLiteral("windowsize"), id, QString::number(before.width() + 100),
             QString::number(before.height() + 40)});
    }
    Sleep(1200);
    shot = Screenshot();
    qr = FindQr(shot, id);
    Save(shot, QStringLiteral("02-sized"));
    Expect(qr.Below().size() == QSize(80 + 2 * kCode, 80 + 2 * kCode) && qr.client.topLeft() == before.topLeft(),
           QStringLiteral("sized by its corner it snaps to zoom 2: %1 x %2 below the bar")
               .arg(qr.Below().width()).arg(qr.Below().height()));
    read = Zbarimg(shot.copy(qr.Below()), QStringLiteral("02-code-zoom2"));
    Expect(read == QLatin1String(kAddress), QStringLiteral("at zoom 2 the code reads \"%1\"").arg(read));

    // 3. Fit: the largest code the work area holds; read as it is.
    ClickAt(buttons[1]);
    Sleep(800);
    shot = Screenshot();
    qr = FindQr(shot, id);
    if (qr.Below().width() == 80 + 2 * kCode) {  // a click that only focused the window
        ClickAt(buttons[1]);
        Sleep(800);
        shot = Screenshot();
        qr = FindQr(shot, id);
    }
    Save(shot, QStringLiteral("03-fit"));
    const int zoom = (qr.Below().width() - 80) / kCode;
    Expect(zoom > 1 && qr.Below().size() == QSize(80 + zoom * kCode, 80 + zoom * kCode) &&
               qr.client.bottom() < shot.height(),
           QStringLiteral("Fit: the code at zoom %1, %2 x %3 below the bar, inside the screen")
               .arg(zoom).arg(qr.Below().width()).arg(qr.Below().height()));
    read = Zbarimg(shot.copy(qr.Below()), QStringLiteral("03-code-fit"));
    Expect(read == QLatin1String(kAddress), QStringLiteral("at zoom %1 the code reads \"%2\"").arg(zoom).arg(read));

    // 4. Copy: the code alone on the clipboard, zoom x 58 pixels square.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("none"));
    Sleep(200);
    // The window keeps its top-left corner: the bar's buttons stay put.
    ClickAt(buttons[2]);
    Sleep(800);
    const QImage copied = clipboard->image();
    Expect(copied.size() == QSize(zoom * kCode, zoom * kCode),
           QStringLiteral("Copy puts the code alone on the clipboard: %1 x %2").arg(copied.width()).arg(copied.height()));
    read = copied.isNull() ? QString() : Zbarimg(copied, QStringLiteral("04-copied"));
    Expect(read == QLatin1String(kAddress), QStringLiteral("the copied code reads \"%1\"").arg(read));

    // 5. A click on the code: the browser gets the address as its one
    // argument.
    QFile::remove(record);
    ClickAt(qr.Below().center());
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(record) && t.elapsed() < 5000) Sleep(100);
    Sleep(200);
    QFile recorded(record);
    recorded.open(QIODevice::ReadOnly);
    const QStringList arguments = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Expect(arguments == QStringList({QStringLiteral("1"), QString::fromLatin1(kAddress)}),
           QStringLiteral("a click hands the browser the address alone: %1").arg(arguments.join(QStringLiteral(" | "))));

    // 6. Zoom 1 again; AC on the face leaves the QR screen and the window
    // closes.
    ClickAt(buttons[0]);
    Sleep(600);
    shot = Screenshot();
    qr = FindQr(shot, id);
    Expect(qr.Below().size() == QSize(80 + kCode, 80 + kCode),
           QStringLiteral("zoom 1 again: %1 x %2 below the bar").arg(qr.Below().width()).arg(qr.Below().height()));
    emu.Click(kKeyAc);
    Expect(WaitForQr(false).isEmpty(), QStringLiteral("AC leaves the QR screen and the window closes"));
    Save(Screenshot(), QStringLiteral("05-closed-by-ac"));

    // 7. Closed by the user on the QR screen: it stays closed while the
    // screen asks for keys; once the firmware has left the screen, the
    // next code opens it again. The close box needs a window manager.
    emu.Click(kKeyF1);
    id = WaitForQr(true);
    Expect(!id.isEmpty(), QStringLiteral("F1 opens it again"));
    if (wm && !id.isEmpty()) {
        Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
        Sleep(300);
        Xdo({QStringLiteral("key"), QStringLiteral("alt+F4")});
        Expect(WaitForQr(false).isEmpty(), QStringLiteral("its close box closes it"));
        emu.Click(kKey1);
        Sleep(1500);
        const Lcd lcd = emu.ReadLcd();
        Save(lcd.shot, QStringLiteral("06-closed-by-user"));
        Expect(QrId().isEmpty() && lcd.Line(4).startsWith(QLatin1String("QR code")),
               QStringLiteral("on the same QR screen it stays closed (LCD: \"%1\")").arg(lcd.Line(4)));
        emu.Click(kKeyAc);
        WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); });
        emu.Click(kKeyF1);
        id = WaitForQr(true);
        Expect(!id.isEmpty(), QStringLiteral("after the firmware left the screen, the next code opens it"));
        Save(Screenshot(), QStringLiteral("07-reopened"));
    } else if (!wm) {
        Log(QStringLiteral("     (no window manager: no close box to close it with)"));
    }
    emu.Click(kKeyAc);
    WaitForQr(false);

    Expect(ExitEmulator(program), QStringLiteral("Exit ends the program"));
}

const RegisterScenario registered("qr", Qr);

}  // namespace
}  // namespace e2e
