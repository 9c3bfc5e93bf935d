// Shared pieces of the end-to-end scenarios: logging and checks, real X
// input through xdotool, screenshots, the LCD read back dot by dot with the
// demo firmware's font, and the emulator program started on the test's X
// display.
#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace e2e {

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
constexpr FaceKey kKey3{"3", 244, 919, 71, 71};
constexpr FaceKey kKeyPlus{"+", 337, 919, 71, 71};
constexpr FaceKey kKeyTimes{"x", 337, 841, 71, 71};
constexpr FaceKey kKeyDivide{"/", 430, 841, 71, 71};
constexpr FaceKey kKeyExe{"EXE", 430, 997, 71, 71};
constexpr FaceKey kKeyF1{"F1", 137, 414, 57, 57};

// Rows of the demo firmware's screen lines (row 0 is the status row): the
// key line while an expression is typed, the expression above a result,
// and the entry line that shows the expression or the result.
constexpr int kRowTitle = 2;
constexpr int kRowKey = 42;
constexpr int kRowExpression = 42;
constexpr int kRowEntry = 54;

// --- Run-wide context --------------------------------------------------------

struct Context {
    QString emulator;   // the program under test
    QString binDir;     // the folder beside it (the link peer lives there)
    QString shots;      // screenshots of the current scenario land here
};
extern Context g_ctx;
extern int g_failures;

void Log(const QString& text);
void Expect(bool ok, const QString& what);
// Waits while serving the driver's own events (the clipboard needs them).
void Sleep(int ms);
// Runs a tool (at most 10 s) and returns what it printed.
QString RunTool(const QString& program, const QStringList& args);
QString Xdo(const QStringList& args);
// The first visible window whose title matches pattern (a regular
// expression), waited for up to ms; empty when none came.
QString WaitForWindow(const QString& pattern, int ms = 10000);
// Whether every visible window whose title matches pattern was gone within ms.
bool WaitForNoWindow(const QString& pattern, int ms);
// Makes the window id active and gives it the keyboard.
void FocusWindow(const QString& id);
// Presses the left button at from, moves the pointer to to in two steps and
// lets go (a drag the window manager sees).
void DragMouse(const QPoint& from, const QPoint& to);

// A window's rectangle on the screen, without the frame the window manager
// draws round it.
struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};
Geometry WindowGeometry(const QString& id);
QString Describe(const Geometry& g);
// The frame round a window (left, top, right, bottom), as the window manager
// announces it; 0 without one.
struct Frame {
    int left = 0, top = 0, right = 0, bottom = 0;
};
Frame FrameExtents(const QString& id);
// The window's rectangle with its frame.
Geometry WithFrame(const Geometry& g, const Frame& f);
// The desktop's work area as the window manager announces it (the whole
// screen without one).
QRect WorkArea();
// True when a window manager runs (E2E_WM is not "none").
bool WithWindowManager();
// The title of the active window (empty without a window manager).
QString ActiveWindowTitle();
bool Inside(const Geometry& g, const QRect& area);

QImage Screenshot();
void Save(const QImage& image, const QString& name);
// The text of the QR code in the picture file, as zbarimg reads it (empty
// when it finds none).
QString ReadQrCode(const QString& file);

// --- The LCD read back from a screenshot ----------------------------------

bool LoadFont(const QString& symbolFile);

// The 192 x 63 dots at the Normal size: one screen pixel per dot.
struct Lcd {
    QImage shot;
    QPoint origin;  // screen position of dot (0, row 1)
    std::vector<uint8_t> pixels;  // 256 x 64, as the host's pixel buffer (dots 3, row 0 empty)

    bool On(int x, int row) const;
    // Fills pixels from the screenshot.
    void Take();
    // The character of a cell ("?" when none matches): ASCII and the
    // calculator's signs (× ÷ ⁻ ² √).
    QString Cell(int x, int row) const;
    // The text of a line: the cells from the first column that decodes
    // without unknown cells, trimmed.
    QString Line(int row) const;
};

// --- The emulator's window ------------------------------------------------

struct Emulator {
    QString id;
    Geometry g;
    Frame frame;

    QPoint FaceOrigin() const;
    QPoint KeyCentre(const FaceKey& k) const;
    Lcd ReadLcd() const;
    void Click(const FaceKey& k) const;
    // Gives the window the keyboard focus (also without a window manager).
    void Focus() const;
    void Refresh();
};

// The command-line peer (tessaron-link) run from the program's folder with
// the runtime folder the program got: its exit status (-1 when it did not
// end in time) and its output, logged unless quiet.
struct PeerRun {
    int status = -1;
    QString out;
};
PeerRun RunPeer(const QStringList& args, bool quiet = false);
// True when the peer ended with status 0 and printed answer.
bool Answered(const PeerRun& run, const QString& answer);
// The key names the open key log window holds, as its own copy gives them
// (commands 32795 select all and 32794 copy, sent with the peer); empty when
// it holds none (a copy of nothing leaves the clipboard as it was).
QString KeylogText();
// The key names the open key log window held before marker, a key clicked
// on the face now: read is false when the copy does not end with the
// marker's name (nothing was copied, or the click went astray), so an empty
// log is told from a failed read; text is what the copy gave.
struct KeylogRead {
    bool read = false;
    QString keys;
    QString text;
};
KeylogRead KeylogBeforeMarker(const Emulator& emu, const FaceKey& marker);

// The program's settings file in the scenario's settings store.
QString SettingsPath();
// The main window's rectangle in the settings (without the frame).
QRect SavedMainRect();
// Puts the main window's rectangle into the settings before a start.
void SaveMainRect(const QRect& r);
// The program's settings in the scenario's settings store, in the program's
// section (the caller deletes it).
QSettings* OpenSettings();

// The program and its neighbours (the libraries beside it) copied into a
// folder of their own, with an empty logs folder; the files named in
// leaveOut are not copied.
class ProgramCopy {
public:
    bool Make(const QStringList& leaveOut = {});
    bool WriteLog(const QString& name, const QByteArray& bytes) const;
    const QString& Emulator() const { return m_emulator; }
    QString Logs() const { return m_dir.filePath(QStringLiteral("logs")); }

private:
    QTemporaryDir m_dir;
    QString m_emulator;
};

// Starts the program (extra arguments appended) and waits for its main
// window; false when it did not appear.
bool StartEmulator(QProcess& program, Emulator& emu, const QStringList& args = {});
// StartEmulator from an empty store, then the boot screen checked and the
// window waited for at its normal size (its geometry and frame read then).
// False when the program did not start.
bool StartAtNormalSize(QProcess& program, Emulator& emu);
// Ends the program through its Window menu's Exit; true when it ended with
// code 0.
bool ExitEmulator(QProcess& program);

bool WaitForLcd(const Emulator& emu, const std::function<bool(const Lcd&)>& pred, Lcd* last = nullptr,
                int ms = 8000);
bool WaitForEntry(const Emulator& emu, const QString& text, QString* seen);
// Waits for the entry line to show text and reports what it showed; what
// names the step, with %1 for the text seen.
void ExpectEntry(const Emulator& emu, const QString& text, const QString& what);
// Waits (20 s at most) for the demo firmware's boot screen and checks its
// title; the LCD read last goes to last when given.
bool ExpectBootScreen(const Emulator& emu, Lcd* last = nullptr);
bool WaitForGeometry(Emulator& emu, const std::function<bool(const Geometry&)>& pred, int ms = 5000);
// Watches the window for ms and returns false when its rectangle changed in
// that time (the window was moved or sized again).
bool StaysStill(Emulator& emu, int ms = 1500);

// tessaron-link listen standing in for the evaluation tool, with what it
// printed.
class ListeningTool {
public:
    ~ListeningTool();
    // Starts it (args appended to "listen") and waits until it listens;
    // false when it does not.
    bool Start(const QStringList& args = {});
    // Everything it printed so far, line by line.
    QStringList Lines();
    // Waits at most ms until pred holds for its lines.
    bool WaitFor(const std::function<bool(const QStringList&)>& pred, int ms = 10000);
    // Waits at most ms for it to end by itself; true when it did. Otherwise
    // (and for a tool still running when the object goes) it is ended.
    bool WaitForEnd(int ms);

private:
    QProcess m_process;
    QString m_text;
};

// --- Scenarios ------------------------------------------------------------

using Scenario = std::function<void()>;
// Registers a scenario under its name; the driver runs them in name order,
// those registered as on request only when they are named.
struct RegisterScenario {
    RegisterScenario(const char* name, Scenario run, bool onRequest = false);
};
std::map<QString, Scenario>& Scenarios();
bool OnRequestOnly(const QString& name);

}  // namespace e2e
