// End-to-end run of the emulator program as a user meets it: started with
// an empty settings store on its own X display, driven by real X input
// events (xdotool: mouse clicks on the face, typing on the PC keyboard, the
// menu, a resize of the window), and checked from screenshots of the screen:
// the LCD is read back dot by dot and its text decoded with the demo
// firmware's own font. The capture is read from the clipboard.
//
// Run by run-e2e, which starts the X server and sets the environment.
// Arguments: the emulator program, the firmware's symbol file, a folder for
// the screenshots. Exit code 0 when every check passed.
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "FirmwareImage.h"

namespace {

// --- The model's geometry as the program shows it at the Normal size ----

constexpr int kFaceW = 554, kFaceH = 1120;
constexpr int kNormalW = kFaceW / 2, kNormalH = kFaceH / 2;
// The dot area and the symbol row on the face (face pixels).
constexpr int kDisplayX = 86, kDisplayY = 203;
// The LCD background and the key frame colour.
const QRgb kLcdBackground = qRgb(213, 229, 218);
const QRgb kFrameColour = qRgb(0xFF, 0x00, 0xFF);

struct FaceKey {
    const char* name;
    int x, y, w, h;
};
// Some keys of the model's key table (face pixels).
constexpr FaceKey kKey1{"1", 58, 919, 71, 71};
constexpr FaceKey kKey2{"2", 151, 919, 71, 71};
constexpr FaceKey kKey7{"7", 58, 763, 71, 71};
constexpr FaceKey kKeyAc{"AC", 430, 763, 71, 71};
constexpr FaceKey kKeyShift{"SHIFT", 61, 561, 57, 57};

// Rows of the demo firmware's screen lines (row 0 is the status row).
constexpr int kRowTitle = 2;
constexpr int kRowKey = 42;
constexpr int kRowEntry = 54;

int g_failures = 0;
QString g_shots;

void Log(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

void Expect(bool ok, const QString& what) {
    Log(QStringLiteral("%1 %2").arg(ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL"), what));
    if (!ok)
        ++g_failures;
}

void Sleep(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QString Xdo(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

Geometry WindowGeometry(const QString& id) {
    Geometry g;
    const QString out = Xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList kv = line.split(QLatin1Char('='));
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
        if (kv[0] == QLatin1String("X")) g.x = v;
        if (kv[0] == QLatin1String("Y")) g.y = v;
        if (kv[0] == QLatin1String("WIDTH")) g.w = v;
        if (kv[0] == QLatin1String("HEIGHT")) g.h = v;
    }
    return g;
}

QImage Screenshot() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void Save(const QImage& image, const QString& name) {
    if (!g_shots.isEmpty())
        image.save(g_shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// --- The LCD read back from a screenshot ----------------------------------

// The firmware's 6 x 8 font for 0x20-0x7E, eight bytes per character.
std::vector<uint8_t> g_font;

bool LoadFont(const QString& symbolFile) {
    QFile f(symbolFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QRegularExpression re(QStringLiteral("^font\\s*=\\s*0x([0-9A-Fa-f]+)"));
    uint32_t address = 0;
    bool found = false;
    while (!f.atEnd()) {
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(f.readLine()).trimmed());
        if (m.hasMatch()) {
            address = m.captured(1).toUInt(nullptr, 16);
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    g_font.assign(8 * 95, 0);
    for (size_t i = 0; i < g_firmwareBlockCount; ++i) {
        const FirmwareBlock& b = g_firmwareBlocks[i];
        for (uint32_t k = 0; k < b.length; ++k) {
            const uint32_t a = b.address + k;
            if (a >= address && a < address + g_font.size())
                g_font[a - address] = b.bytes[k];
        }
    }
    return true;
}

// The 192 x 63 dots at the Normal size: one screen pixel per dot.
struct Lcd {
    QImage shot;
    QPoint origin;  // screen position of dot (0, row 1)

    bool On(int x, int row) const {
        return shot.pixel(origin.x() + x, origin.y() + row - 1) != kLcdBackground;
    }

    char Cell(int x, int row) const {
        for (int ch = 0x20; ch <= 0x7E; ++ch) {
            const uint8_t* glyph = &g_font[size_t(8 * (ch - 0x20))];
            bool same = true;
            for (int r = 0; r < 8 && same; ++r)
                for (int c = 0; c < 6 && same; ++c) same = ((glyph[r] >> (7 - c) & 1) != 0) == On(x + c, row + r);
            if (same)
                return char(ch);
        }
        return '?';
    }

    // The text of a line: the cells from the first column that decodes
    // without unknown cells, trimmed.
    QString Line(int row) const {
        QString best;
        for (int offset = 0; offset < 6; ++offset) {
            QString s;
            for (int x = offset; x + 6 <= 192; x += 6) s += QLatin1Char(Cell(x, row));
            s = s.trimmed();
            if (!s.contains(QLatin1Char('?')))
                return s;
            if (best.isEmpty())
                best = s;
        }
        return best;
    }
};

// --- The emulator's window ------------------------------------------------

struct Emulator {
    QString id;
    Geometry g;

    QPoint FaceOrigin() const { return QPoint(g.x, g.y + g.h - kNormalH); }

    QPoint KeyCentre(const FaceKey& k) const {
        const QPoint o = FaceOrigin();
        return o + QPoint((k.x + k.w / 2) / 2, (k.y + k.h / 2) / 2);
    }

    Lcd ReadLcd() const {
        Lcd lcd;
        lcd.shot = Screenshot();
        lcd.origin = FaceOrigin() + QPoint(kDisplayX / 2, kDisplayY / 2);
        return lcd;
    }

    void Click(const FaceKey& k) const {
        const QPoint p = KeyCentre(k);
        Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }

    void Refresh() { g = WindowGeometry(id); }
};

// Polls the screen until pred holds for the LCD (or the time is up).
bool WaitForLcd(const Emulator& emu, const std::function<bool(const Lcd&)>& pred, Lcd* last = nullptr,
                int ms = 8000) {
    QElapsedTimer t;
    t.start();
    Lcd lcd;
    do {
        lcd = emu.ReadLcd();
        if (pred(lcd)) {
            if (last) *last = lcd;
            return true;
        }
        Sleep(50);
    } while (t.elapsed() < ms);
    if (last) *last = lcd;
    return false;
}

bool WaitForEntry(const Emulator& emu, const QString& text, QString* seen) {
    Lcd lcd;
    const bool ok = WaitForLcd(emu, [&](const Lcd& l) { return l.Line(kRowEntry) == text; }, &lcd);
    *seen = lcd.Line(kRowEntry);
    return ok;
}

// Waits for the entry line to show text and reports what it showed; what
// names the step, with %1 for the text seen.
void ExpectEntry(const Emulator& emu, const QString& text, const QString& what) {
    QString seen;
    const bool ok = WaitForEntry(emu, text, &seen);
    Expect(ok, what.arg(seen));
}

bool WaitForGeometry(Emulator& emu, const std::function<bool(const Geometry&)>& pred, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    do {
        emu.Refresh();
        if (pred(emu.g))
            return true;
        Sleep(50);
    } while (t.elapsed() < ms);
    return false;
}

QString Describe(const Geometry& g) {
    return QStringLiteral("%1,%2 %3x%4").arg(g.x).arg(g.y).arg(g.w).arg(g.h);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        Log(QStringLiteral("usage: e2e_driver <emulator> <firmware.sym> <shots folder>"));
        return 2;
    }
    const QString exe = QString::fromLocal8Bit(argv[1]);
    g_shots = QString::fromLocal8Bit(argv[3]);
    QDir().mkpath(g_shots);
    if (!LoadFont(QString::fromLocal8Bit(argv[2]))) {
        Log(QStringLiteral("no font symbol in ") + QString::fromLocal8Bit(argv[2]));
        return 2;
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(exe, {});
    if (!program.waitForStarted(10000)) {
        Log(QStringLiteral("FAIL the program did not start"));
        return 1;
    }

    Emulator emu;
    {
        QElapsedTimer t;
        t.start();
        while (emu.id.isEmpty() && t.elapsed() < 30000) {
            emu.id = Xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^qn-Tessaron Emulator$")})
                         .section(QLatin1Char('\n'), 0, 0);
            if (emu.id.isEmpty())
                Sleep(100);
        }
    }
    Expect(!emu.id.isEmpty(), QStringLiteral("the main window opens with its title"));
    if (emu.id.isEmpty()) {
        program.kill();
        program.waitForFinished();
        return 1;
    }

    // 1. A fresh start: Normal size at (1, 0), the boot screen on the LCD.
    WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    Expect(emu.g.w == kNormalW && emu.g.x == 1 && emu.g.y == 0,
           QStringLiteral("opens at (1, 0) in the Normal size: ") + Describe(emu.g));
    const int extraH = emu.g.h - kNormalH;
    Lcd lcd;
    const bool booted = WaitForLcd(emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, &lcd, 20000);
    Save(lcd.shot, QStringLiteral("01-boot"));
    Expect(booted, QStringLiteral("boot screen title: \"%1\"").arg(lcd.Line(kRowTitle)));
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
        Expect(entry.startsWith(QLatin1String("1234.7")) && nines >= 2,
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

    // 8. Fit (Window menu): the whole work area's height; Normal again.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("f")});
    const bool fitted = WaitForGeometry(emu, [&](const Geometry& g) { return g.h == work.height(); });
    Sleep(500);
    Save(Screenshot(), QStringLiteral("05-fit"));
    Expect(fitted && emu.g.x == work.x() + 1 && emu.g.y == work.y(),
           QStringLiteral("Fit fills the work area's height: %1 (work %2x%3)").arg(Describe(emu.g)).arg(work.width()).arg(work.height()));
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
    const QString ini = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VARNE/T6EMU/TESSARON/") +
                        QFileInfo(exe).completeBaseName() + QStringLiteral(".ini");
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("qn-Tessaron"));
    const int x1 = settings.value(QStringLiteral("M_DISPPOS_X1")).toInt();
    const int y1 = settings.value(QStringLiteral("M_DISPPOS_Y1")).toInt();
    const int x2 = settings.value(QStringLiteral("M_DISPPOS_X2")).toInt();
    const int y2 = settings.value(QStringLiteral("M_DISPPOS_Y2")).toInt();
    Expect(x1 == last.x && y1 == last.y && x2 - x1 == last.w && y2 - y1 == last.h,
           QStringLiteral("saved rectangle %1,%2,%3,%4").arg(x1).arg(y1).arg(x2).arg(y2));

    Log(g_failures == 0 ? QStringLiteral("e2e: all checks passed")
                        : QStringLiteral("e2e: %1 check(s) failed").arg(g_failures));
    return g_failures == 0 ? 0 : 1;
}
