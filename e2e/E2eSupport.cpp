/*
 * Helpers that the end-to-end scenarios share, for driving the emulator on an X display through
 * external tools (xdotool, xprop, xwininfo, zbarimg) and the peer program tessaron-link, and for
 * checking the results. Expect logs each check and counts failures in g_failures. The driver fills
 * g_ctx before any scenario runs. An Emulator caches its window id, geometry and frame from
 * Refresh, and its face, key and LCD positions are computed from that cache. ReadLcd screenshots
 * the screen, turns the dot area into a pixel buffer and decodes lines with the font reader, which
 * LoadFont must create before any Lcd::Cell or Line call. Scenarios register themselves in a
 * name-ordered map that the driver walks.
 */
#include "E2eSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QThread>

#include <cstdio>
#include <map>
#include <memory>

#include "LcdText.h"

namespace e2e {

// The driver sets the program path, its folder and the current scenario's screenshot folder before
// each scenario; the helpers below read them.
Context g_ctx;
int g_failures = 0;

void Log(const QString& text) {
    // Flushed at once so each log line lands in order with the emulator's output, which
    // StartEmulator forwards to the same stdout.
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

void Expect(bool ok, const QString& what) {
    // "ok  " is padded to four characters like "FAIL", so the check texts line up in one column.
    Log(QStringLiteral("%1 %2").arg(ok ? QStringLiteral("ok  ") : QStringLiteral("FAIL"), what));
    if (!ok)
        ++g_failures;
}

void Sleep(int ms) {
    QElapsedTimer t;
    t.start();
    // Events are served between short sleeps so the clipboard can answer other clients while the
    // driver waits; the wait may overshoot ms by about 15 ms.
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A tool still running after 10 s is not waited for further; whatever it printed by then is
    // returned, and an empty string if it never started.
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Trimmed so a single answer such as one window id compares without its newline.
QString Xdo(const QStringList& args) { return RunTool(QStringLiteral("xdotool"), args).trimmed(); }

namespace {

// The numbers after "=" in xprop's answer for one property.
QList<int> PropertyNumbers(const QStringList& args) {
    QList<int> numbers;
    // For output like "NAME(CARDINAL) = 0, 0, 1024, 768" the result is 0, 0, 1024, 768. An unset
    // property has no "=" and gives an empty list, and a piece that is not a number becomes 0.
    const QString out = RunTool(QStringLiteral("xprop"), args);
    const int eq = out.indexOf(QLatin1Char('='));
    if (eq < 0)
        return numbers;
    for (const QString& n : out.mid(eq + 1).split(QLatin1Char(','))) numbers << n.trimmed().toInt();
    return numbers;
}

}  // namespace

QString WaitForWindow(const QString& pattern, int ms) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        // When several windows match, only the first id (the first output line) is kept.
        const QString id =
            Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
                .section(QLatin1Char('\n'), 0, 0);
        // With ms 0 this makes exactly one search, which is how WaitForNoWindow polls.
        if (!id.isEmpty() || t.elapsed() > ms)
            return id;
        Sleep(100);
    }
}

bool WaitForNoWindow(const QString& pattern, int ms) {
    QElapsedTimer t;
    t.start();
    // Polls every 200 ms until no matching visible window is found.
    while (!WaitForWindow(pattern, 0).isEmpty()) {
        if (t.elapsed() > ms)
            return false;
        Sleep(200);
    }
    return true;
}

void FocusWindow(const QString& id) {
    // Activation goes through the window manager, and the direct focus also works without one;
    // --sync waits for each to take effect, and the pause lets the program react.
    Xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    Sleep(300);
}

void DragMouse(const QPoint& from, const QPoint& to) {
    Xdo({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
         QStringLiteral("mousedown"), QStringLiteral("1")});
    Sleep(200);
    // A midpoint step, e.g. from (10, 10) to (110, 50) through (60, 30), so the window manager
    // sees motion with the button held and not a jump.
    const QPoint half = (from + to) / 2;
    Xdo({QStringLiteral("mousemove"), QString::number(half.x()), QString::number(half.y())});
    Sleep(200);
    Xdo({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    Sleep(200);
    Xdo({QStringLiteral("mouseup"), QStringLiteral("1")});
}

Geometry WindowGeometry(const QString& id) {
    // xwininfo gives the window's own position on the screen, also inside a
    // window manager's frame.
    Geometry g;
    const QString out = RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    // Lines like "Absolute upper-left X:  1" split into exactly two pieces; other lines are
    // skipped, and fields that were not found stay 0.
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QStringList kv = line.split(QLatin1Char(':'));
        if (kv.size() != 2)
            continue;
        const QString key = kv[0].trimmed();
        const int v = kv[1].trimmed().toInt();
        if (key == QLatin1String("Absolute upper-left X")) g.x = v;
        if (key == QLatin1String("Absolute upper-left Y")) g.y = v;
        if (key == QLatin1String("Width")) g.w = v;
        if (key == QLatin1String("Height")) g.h = v;
    }
    return g;
}

Frame FrameExtents(const QString& id) {
    // The property lists left, right, top, bottom, while Frame holds left, top, right, bottom,
    // hence the reordering; a missing property gives a zero frame.
    const QList<int> n = PropertyNumbers({QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    if (n.size() != 4)
        return Frame{};
    return Frame{n[0], n[2], n[1], n[3]};
}

Geometry WithFrame(const Geometry& g, const Frame& f) {
    // Example: window (1, 24, 277, 560) with a 24-pixel top frame only gives (1, 0, 277, 584).
    return Geometry{g.x - f.left, g.y - f.top, g.w + f.left + f.right, g.h + f.top + f.bottom};
}

QRect WorkArea() {
    // The first four numbers are the first desktop's area; with fewer, the primary screen's whole
    // geometry is used.
    const QList<int> n = PropertyNumbers({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    if (n.size() >= 4)
        return QRect(n[0], n[1], n[2], n[3]);
    return QGuiApplication::primaryScreen()->geometry();
}

QString ActiveWindowTitle() {
    return Xdo({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

// An unset variable also counts as a window manager being present.
bool WithWindowManager() { return qEnvironmentVariable("E2E_WM") != QLatin1String("none"); }

bool Inside(const Geometry& g, const QRect& area) { return area.contains(QRect(g.x, g.y, g.w, g.h)); }

QString Describe(const Geometry& g) {
    return QStringLiteral("%1,%2 %3x%4").arg(g.x).arg(g.y).arg(g.w).arg(g.h);
}

QImage Screenshot() {
    // The whole screen is grabbed; RGB32 makes every pixel opaque, so exact comparisons with qRgb
    // colours hold.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void Save(const QImage& image, const QString& name) {
    // Without a screenshot folder nothing is written.
    if (!g_ctx.shots.isEmpty())
        image.save(g_ctx.shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString ReadQrCode(const QString& file) {
    // --raw prints only the decoded text and --quiet drops the status lines, so the trimmed output
    // is the code's content.
    return RunTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), file}).trimmed();
}

// --- The LCD read back from a screenshot ----------------------------------

namespace {
// The firmware's font, as its symbol file and image give it.
std::unique_ptr<fwtest::LcdReader> g_reader;
}  // namespace

bool LoadFont(const QString& symbolFile) {
    // Replaces any earlier reader. Cell and Line dereference it, so this must succeed before any
    // LCD is decoded.
    g_reader = std::make_unique<fwtest::LcdReader>(fwtest::LoadSymbols(symbolFile.toStdString()));
    return g_reader->Loaded();
}

bool Lcd::On(int x, int row) const {
    // Rows count from 1, so row 1 is the screen row at origin.y(). Any colour other than the LCD
    // background counts as a lit dot.
    return shot.pixel(origin.x() + x, origin.y() + row - 1) != kLcdBackground;
}

void Lcd::Take() {
    // The buffer is cleared to 0, then lit dots of the 192 columns and rows 1 to 63 are set to 3
    // at row * kPixelWidth + x; row 0 stays empty.
    pixels.assign(size_t(fwtest::kPixelWidth) * 64, 0);
    for (int row = 1; row < 64; ++row)
        for (int x = 0; x < 192; ++x)
            if (On(x, row)) pixels[size_t(row * fwtest::kPixelWidth + x)] = 3;
}

QString Lcd::Cell(int x, int row) const {
    return QString::fromStdString(g_reader->Cell(pixels.data(), x, row));
}

QString Lcd::Line(int row) const {
    QString best;
    // Decoding is tried from start columns 0 to 5. The first result without an unknown cell "?"
    // wins; otherwise the first attempt is returned. A line that decodes to empty at offset 0
    // returns empty at once.
    for (int offset = 0; offset < 6; ++offset) {
        const QString s = QString::fromStdString(g_reader->Text(pixels.data(), offset, row, 32)).trimmed();
        if (!s.contains(QLatin1Char('?')))
            return s;
        if (best.isEmpty())
            best = s;
    }
    return best;
}

// --- The emulator's window ------------------------------------------------

QPoint Emulator::FaceOrigin() const { return QPoint(g.x, g.y + g.h - kNormalH); }

// Face coordinates are halved for the Normal size. Example kKey1 (58, 919, 71, 71): (58 + 35) / 2
// = 46 and (919 + 35) / 2 = 477, added to the face origin.
QPoint Emulator::KeyCentre(const FaceKey& k) const {
    const QPoint o = FaceOrigin();
    return o + QPoint((k.x + k.w / 2) / 2, (k.y + k.h / 2) / 2);
}

Lcd Emulator::ReadLcd() const {
    Lcd lcd;
    lcd.shot = Screenshot();
    // The dot area starts at (43, 101) from the face origin at the Normal size.
    lcd.origin = FaceOrigin() + QPoint(kDisplayX / 2, kDisplayY / 2);
    lcd.Take();
    return lcd;
}

void Emulator::Click(const FaceKey& k) const {
    const QPoint p = KeyCentre(k);
    // One xdotool call moves the pointer and clicks.
    Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

void Emulator::Focus() const {
    Xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
    Sleep(100);
}

void Emulator::Refresh() {
    // Positions depend on the cached g, so this must run again after the window moves or resizes.
    g = WindowGeometry(id);
    frame = FrameExtents(id);
}

QString SettingsPath() {
    // XDG_CONFIG_HOME is the per-scenario folder the driver sets; the file takes the program's
    // base name, e.g. a program "emu.bin" gives "emu.ini".
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VARNE/T6EMU/TESSARON/") +
           QFileInfo(g_ctx.emulator).completeBaseName() + QStringLiteral(".ini");
}

QRect SavedMainRect() {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("qn-Tessaron"));
    // The rectangle is stored as two corners; missing keys read as 0. Example: 1, 24, 278, 584
    // gives 1,24 277x560.
    const int x1 = settings.value(QStringLiteral("M_DISPPOS_X1")).toInt();
    const int y1 = settings.value(QStringLiteral("M_DISPPOS_Y1")).toInt();
    const int x2 = settings.value(QStringLiteral("M_DISPPOS_X2")).toInt();
    const int y2 = settings.value(QStringLiteral("M_DISPPOS_Y2")).toInt();
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

void SaveMainRect(const QRect& r) {
    QSettings settings(SettingsPath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("qn-Tessaron"));
    settings.setValue(QStringLiteral("M_DISPPOS_X1"), r.x());
    settings.setValue(QStringLiteral("M_DISPPOS_Y1"), r.y());
    // The far corner is x + width, not QRect::right(), so SavedMainRect's subtraction gives the
    // width back exactly.
    settings.setValue(QStringLiteral("M_DISPPOS_X2"), r.x() + r.width());
    settings.setValue(QStringLiteral("M_DISPPOS_Y2"), r.y() + r.height());
}

QSettings* OpenSettings() {
    // Returned with the group already entered; the caller owns it.
    auto* settings = new QSettings(SettingsPath(), QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("qn-Tessaron"));
    return settings;
}

bool ProgramCopy::Make(const QStringList& leaveOut) {
    // The temporary folder could not be created.
    if (!m_dir.isValid())
        return false;
    const QDir bin(g_ctx.binDir);
    // Only plain files are copied, not subfolders. The first failed copy aborts and leaves a
    // partial copy behind.
    for (const QFileInfo& file : bin.entryInfoList(QDir::Files)) {
        if (leaveOut.contains(file.fileName()))
            continue;
        if (!QFile::copy(file.absoluteFilePath(), m_dir.filePath(file.fileName())))
            return false;
    }
    m_emulator = m_dir.filePath(QFileInfo(g_ctx.emulator).fileName());
    // Fails when the emulator itself was left out or is not executable, or when the logs folder
    // cannot be created.
    return QFileInfo(m_emulator).isExecutable() && QDir(m_dir.path()).mkdir(QStringLiteral("logs"));
}

bool ProgramCopy::WriteLog(const QString& name, const QByteArray& bytes) const {
    QFile file(m_dir.filePath(QStringLiteral("logs/") + name));
    // Needs the logs folder that Make created; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool StartEmulator(QProcess& program, Emulator& emu, const QStringList& args) {
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(g_ctx.emulator, args);
    if (!program.waitForStarted(10000)) {
        Log(QStringLiteral("FAIL the program did not start"));
        ++g_failures;
        return false;
    }
    QElapsedTimer t;
    t.start();
    // Polls for up to 30 s for the exact title, visible or not.
    while (emu.id.isEmpty() && t.elapsed() < 30000) {
        emu.id = Xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^qn-Tessaron Emulator$")})
                     .section(QLatin1Char('\n'), 0, 0);
        if (emu.id.isEmpty())
            Sleep(100);
    }
    Expect(!emu.id.isEmpty(), QStringLiteral("the main window opens with its title"));
    // A program without its window is killed and reaped before returning.
    if (emu.id.isEmpty()) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    // Geometry and frame are cached once the window exists.
    emu.Refresh();
    return true;
}

PeerRun RunPeer(const QStringList& args, bool quiet) {
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(g_ctx.binDir + QStringLiteral("/tessaron-link"), args);
    PeerRun run;
    if (!peer.waitForFinished(10000)) {
        peer.kill();
        peer.waitForFinished();
        return run;
    }
    // A crash gives -1, and so does a timeout through the default value of status.
    run.status = peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
    run.out = QString::fromUtf8(peer.readAll()).trimmed();
    if (!quiet)
        Log(QStringLiteral("     tessaron-link %1 -> %2 \"%3\"").arg(args.join(QLatin1Char(' '))).arg(run.status).arg(run.out));
    return run;
}

bool Answered(const PeerRun& run, const QString& answer) {
    return run.status == 0 && run.out == answer;
}

QString KeylogText() {
    // The marker stays on the clipboard when the copy gave nothing, which tells an empty log from
    // text.
    const QString marker = QStringLiteral("(nothing copied from the key log)");
    QGuiApplication::clipboard()->setText(marker);
    Sleep(300);
    // Select all and then copy, in that order; the pause lets the clipboard change.
    RunPeer({QStringLiteral("command"), QStringLiteral("32795")}, true);
    RunPeer({QStringLiteral("command"), QStringLiteral("32794")}, true);
    Sleep(500);
    const QString text = QGuiApplication::clipboard()->text();
    return text == marker ? QString() : text;
}

KeylogRead KeylogBeforeMarker(const Emulator& emu, const FaceKey& marker) {
    emu.Click(marker);
    Sleep(500);
    KeylogRead out;
    out.text = KeylogText();
    const QString name = QStringLiteral("[%1]").arg(QString::fromLatin1(marker.name));
    // The clicked marker is the log's last entry. Example: text ending "[AC]" with marker AC gives
    // keys without those last 4 characters.
    out.read = out.text.endsWith(name);
    if (out.read)
        out.keys = out.text.chopped(name.size());
    return out;
}

bool ExitEmulator(QProcess& program) {
    // Alt+W opens the Window menu and E picks Exit, both sent to the focused window.
    Xdo({QStringLiteral("key"), QStringLiteral("alt+w")});
    Sleep(400);
    Xdo({QStringLiteral("key"), QStringLiteral("e")});
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
        return false;
    }
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

bool WaitForLcd(const Emulator& emu, const std::function<bool(const Lcd&)>& pred, Lcd* last, int ms) {
    QElapsedTimer t;
    t.start();
    Lcd lcd;
    // Reads at least once even with ms 0; on timeout last gets the final read.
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

void ExpectEntry(const Emulator& emu, const QString& text, const QString& what) {
    QString seen;
    const bool ok = WaitForEntry(emu, text, &seen);
    Expect(ok, what.arg(seen));
}

bool ExpectBootScreen(const Emulator& emu, Lcd* last) {
    Lcd lcd;
    const bool booted = WaitForLcd(
        emu, [](const Lcd& l) { return l.Line(kRowTitle) == QLatin1String("T6 DEMO FIRMWARE"); }, &lcd, 20000);
    Expect(booted, QStringLiteral("boot screen title: \"%1\"").arg(lcd.Line(kRowTitle)));
    if (last) *last = lcd;
    return booted;
}

bool StaysStill(Emulator& emu, int ms) {
    emu.Refresh();
    // The baseline comes from a fresh refresh; any change of x, y, w or h within ms fails.
    const Geometry first = emu.g;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        Sleep(100);
        emu.Refresh();
        if (!(emu.g == first))
            return false;
    }
    return true;
}

bool StartAtNormalSize(QProcess& program, Emulator& emu) {
    if (!StartEmulator(program, emu))
        return false;
    ExpectBootScreen(emu);
    // A timeout here is not reported; only a failed start returns false.
    WaitForGeometry(emu, [](const Geometry& g) { return g.w == kNormalW; });
    return true;
}

bool WaitForGeometry(Emulator& emu, const std::function<bool(const Geometry&)>& pred, int ms) {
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

}  // namespace e2e

namespace e2e {

ListeningTool::~ListeningTool() {
    if (m_process.state() != QProcess::NotRunning) {
        // Asked to end first, then killed if it has not ended after 5 s.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool ListeningTool::Start(const QStringList& args) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(g_ctx.binDir + QStringLiteral("/tessaron-link"), QStringList{QStringLiteral("listen")} + args);
    // Ready once the first line printed starts with "listening".
    return WaitFor([](const QStringList& lines) { return !lines.isEmpty() && lines[0].startsWith(QLatin1String("listening")); },
                   10000);
}

QStringList ListeningTool::Lines() {
    // Output accumulates in m_text, and the lines are split again from the start on each call.
    m_text += QString::fromUtf8(m_process.readAll());
    QStringList lines = m_text.split(QLatin1Char('\n'));
    // The last piece is a line still being written.
    lines.removeLast();
    return lines;
}

bool ListeningTool::WaitFor(const std::function<bool(const QStringList&)>& pred, int ms) {
    QElapsedTimer t;
    t.start();
    while (!pred(Lines())) {
        // Once time is up or the tool has ended, one last read decides.
        if (t.elapsed() > ms || m_process.state() == QProcess::NotRunning)
            return pred(Lines());
        // Returns as soon as new output arrives, otherwise after 50 ms.
        m_process.waitForReadyRead(50);
    }
    return true;
}

bool ListeningTool::WaitForEnd(int ms) {
    const bool ended = m_process.waitForFinished(ms);
    // The last output is kept so Lines can still return it.
    m_text += QString::fromUtf8(m_process.readAll());
    return ended;
}

namespace {
QStringList& OnRequestNames() {
    // Function-local statics exist before any RegisterScenario in another file uses them, whatever
    // the order of static initialisation.
    static QStringList names;
    return names;
}
}  // namespace

std::map<QString, Scenario>& Scenarios() {
    static std::map<QString, Scenario> scenarios;
    return scenarios;
}

bool OnRequestOnly(const QString& name) { return OnRequestNames().contains(name); }

RegisterScenario::RegisterScenario(const char* name, Scenario run, bool onRequest) {
    // A repeated name replaces the earlier scenario.
    Scenarios()[QString::fromLatin1(name)] = std::move(run);
    if (onRequest)
        OnRequestNames() << QString::fromLatin1(name);
}

}  // namespace e2e
