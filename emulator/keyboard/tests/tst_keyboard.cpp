// The face and its keys in the main window: the hit test, the pressed key's
// look, mouse and PC keys (auto-repeat, Ctrl, the accelerators, the player's
// messages), the key queue and the ON key; and the window's placement and
// sizing with injected screens.
//
// The demo firmware runs, but each key test first holds it (SimStop), so the
// queue keeps what the keys leave in it.
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Corvex.h"
#include "keyboard/KeyInput.h"
#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "platform/AppMessages.h"
#include "platform/SettingsStore.h"
#include "platform/TestDoubles.h"

namespace {

// Keys of the model's key table by index.
constexpr int kOn = 0, kOk = 6, kSeven = 28, kEight = 29, kFive = 34;

KeyInfo Key(int index) { return Model::GetKeyInfo(index); }

bool RunThreadActive() { return SetWait(0) == SIM_BUSY; }

LPARAM PointParam(QPoint p) {
    return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.y())) << 16) |
                               static_cast<uint16_t>(p.x()));
}

std::vector<std::pair<uint32_t, uint32_t>> DrainQueue(CTessaronEmulatorDlg& dlg) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    uint32_t ki = 0, ko = 0;
    while (dlg.PopKey(ki, ko)) keys.emplace_back(ki, ko);
    return keys;
}

void SendKey(QWidget* target, QEvent::Type type, int key, const QString& text,
             Qt::KeyboardModifiers mods = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(type, key, mods, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

// An overlapping key table for the hit test: key 1 lies inside key 0's
// rectangle's right half, key 2 elsewhere.
int32_t FakeKeyCount() { return 3; }
KeyInfo FakeKeyInfo(int32_t i) {
    static const KeyInfo keys[3] = {{1, 1, 10, 10, 40, 20}, {2, 2, 30, 10, 40, 20}, {4, 4, 100, 100, 10, 10}};
    return i >= 0 && i < 3 ? keys[i] : KeyInfo{};
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void borderPixelHitsTheKey();
    void overlappingKeysResolveToTheLowerIndex();
    void pressedKeyIsInvertedWithItsFrameAndReleasedAsBefore();
    void movingOffAKeyReleasesItWithoutPressingTheNext();
    void doubleClickQueuesAgain();
    void heldPcKeyRepeatsAndAutoRepeatReleaseKeepsItDown();
    void pcKeysThroughTheModelsTable();
    void ctrlCCapturesAgainWhileCtrlIsHeld();
    void keySequenceQueuesTwelveKeys();
    void fullQueueDrawsButDropsTheKey();
    void onKeyResetsAndIsNotQueued();
    void captureKeyQueuesWithoutDrawing();
    void playerMessagesPressAndRelease();
    void activationReleasesTheKey();
    void altChordsPressNoCalculatorKey();

    void mouseMoveWithoutAButtonReleasesAHeldKey();

    void emptyStoreOpensNormalInTheWorkArea_data();
    void emptyStoreOpensNormalInTheWorkArea();
    void savedRectangleIsClippedIntoTheWorkArea_data();
    void savedRectangleIsClippedIntoTheWorkArea();
    void rectangleSavedAtTheTopEdgeIsMovedBelowItOnce();
    void normalIsHalfTheFace();
    void normalKeepsTheFrameInTheWorkArea();
    void fitIsDecidedByTheHeightOnAWideWorkArea();
    void fitAndSizeLimitsFollowTheScreens();
    void titleBarHasNoMaximiseBox();
    void normalWhileMaximisedRestoresFirst();
    void resizeSnapsToTheFaceAndSavesTheRectangle();
    void minimumAndMaximumSizeKeepTheAspect();
    void cushionStripsShowBesideASmallerFace();

private:
    QString SettingsPath() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    static QString BinFolder() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"); }
    // Creates the window and holds the firmware with an empty queue.
    void Start(CTessaronEmulatorDlg& dlg);
    static QImage Face(CTessaronEmulatorDlg& dlg) { return dlg.GetFaceWidget()->grab().toImage(); }
    static QPoint Centre(CTessaronEmulatorDlg& dlg, int index);
    static QRect DrawRect(CTessaronEmulatorDlg& dlg, int index);
    static void Click(CTessaronEmulatorDlg& dlg, QPoint p) {
        dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, PointParam(p));
        dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, PointParam(p));
    }
    static int ExtraH(CTessaronEmulatorDlg& dlg) {
        int w = 0, h = 0;
        dlg.GetFrameExtra(&w, &h);
        return h;
    }
    // The frame round the window (the test platform draws one of a few
    // pixels on every side).
    static QMargins Frame(CTessaronEmulatorDlg& dlg) {
        const QRect f = dlg.frameGeometry(), g = dlg.geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    }
    // Creates the window and waits until it is shown with its frame.
    static bool Open(CTessaronEmulatorDlg& dlg) {
        return dlg.Create() && QTest::qWaitForWindowExposed(&dlg) && !Frame(dlg).isNull();
    }
    // The work area of the test screen: panels on the left, at the top and at
    // the bottom.
    static QRect Work() { return QRect(100, 50, 1820, 990); }

    std::unique_ptr<QTemporaryDir> m_dir;
    platform::RecordingServices m_doubles;
    platform::FastClock m_clock;
    std::unique_ptr<platform::ScopedServices> m_services;
    ModelLibrary m_model;
};

void TestKeyboard::initTestCase() {
    QVERIFY2(m_model.Load(kModelLibraryFileName, QDir(BinFolder()).absolutePath().toStdString()),
             "the model library is built into bin/");
}

void TestKeyboard::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    platform::SettingsStore::SetFilePathOverride(SettingsPath());
    m_doubles.messageBox.Clear();
    m_doubles.programFolder.SetFolder(m_dir->path());
    // Panels on the left, at the top and at the bottom.
    m_doubles.screens.SetScreens(
        {platform::ScreenInfo{QRect(0, 0, 1920, 1080), QRect(100, 50, 1820, 990), 32, QStringLiteral("FAKE-1")}});
    platform::Services services = m_doubles.services();
    services.clock = &m_clock;
    m_services = std::make_unique<platform::ScopedServices>(services);
}

void TestKeyboard::cleanup() {
    m_services.reset();
    platform::SettingsStore::SetFilePathOverride(QString());
    m_dir.reset();
}

void TestKeyboard::cleanupTestCase() { m_model.Unload(); }

void TestKeyboard::Start(CTessaronEmulatorDlg& dlg) {
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    SimStop();
    // The run thread may be waiting for this thread to answer a message.
    for (int i = 0; i < 1000 && RunThreadActive(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QVERIFY(!RunThreadActive());
    dlg.ClearKeys();
    Face(dlg);  // the picture is drawn once
}

QPoint TestKeyboard::Centre(CTessaronEmulatorDlg& dlg, int index) {
    double sx = 0, sy = 0;
    dlg.GetScales(&sx, &sy);
    return keyinput::KeyHitRect(Key(index), sx, sy, dlg.GetTop()).center();
}

QRect TestKeyboard::DrawRect(CTessaronEmulatorDlg& dlg, int index) {
    double sx = 0, sy = 0;
    dlg.GetScales(&sx, &sy);
    return keyinput::KeyDrawRect(Key(index), sx, sy, dlg.GetTop());
}

// ---------------------------------------------------------------------------
// Keys

void TestKeyboard::borderPixelHitsTheKey() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    double sx = 0, sy = 0;
    dlg.GetScales(&sx, &sy);
    const QRect hit = keyinput::KeyHitRect(Key(kSeven), sx, sy, dlg.GetTop());
    // The bottom-right border pixel hits [7]; one pixel further hits nothing.
    Click(dlg, hit.bottomRight());
    Click(dlg, hit.bottomRight() + QPoint(1, 0));
    Click(dlg, hit.topLeft());
    const auto keys = DrainQueue(dlg);
    QCOMPARE(keys.size(), size_t(2));
    QCOMPARE(keys[0], std::make_pair(4u, 1u));
    QCOMPARE(keys[1], std::make_pair(4u, 1u));
    dlg.DestroyWindow();
}

void TestKeyboard::overlappingKeysResolveToTheLowerIndex() {
    const ModelEntryPoints saved = g_modelEntryPoints;
    g_modelEntryPoints.pGetKeyCount = &FakeKeyCount;
    g_modelEntryPoints.pGetKeyInfo = &FakeKeyInfo;
    Keyboard keyboard;
    keyboard.FitToClient(554, 1120, false);  // scale 1 (the face size is still the model's)
    KeyInfo found{};
    const QPoint inBoth(35, 15), onlySecond(60, 15), onSharedEdge(50, 30);
    QVERIFY(keyboard.FindKey(Keyboard::FIND_BY_POINT, &found, &inBoth, nullptr));
    QCOMPARE(found.nKI, 1);
    QVERIFY(keyboard.FindKey(Keyboard::FIND_BY_POINT, &found, &onlySecond, nullptr));
    QCOMPARE(found.nKI, 2);
    QVERIFY(keyboard.FindKey(Keyboard::FIND_BY_POINT, &found, &onSharedEdge, nullptr));
    QCOMPARE(found.nKI, 1);
    const QPoint nowhere(5, 5);
    found = KeyInfo{9, 9, 9, 9, 9, 9};
    QVERIFY(!keyboard.FindKey(Keyboard::FIND_BY_POINT, &found, &nowhere, nullptr));
    QCOMPARE(found.nKI, 9);  // no winner, no output
    const KeyCode code{4, 4};
    QVERIFY(keyboard.FindKey(Keyboard::FIND_BY_CODE, &found, nullptr, &code));
    QCOMPARE(found.nX, 100);
    g_modelEntryPoints = saved;
}

void TestKeyboard::pressedKeyIsInvertedWithItsFrameAndReleasedAsBefore() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    const QImage before = Face(dlg);
    const QRect r = DrawRect(dlg, kSeven);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, PointParam(Centre(dlg, kSeven)));
    const QImage down = Face(dlg);

    // What the press must look like: the key inverted, then the frame.
    QImage expected = before.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&expected);
        keyinput::InvertRect(p, r);
        keyinput::DrawKeyFrame(p, r.left(), r.top(), r.right(), r.bottom(), QColor(0xFF, 0x00, 0xFF));
    }
    int differences = 0;
    for (int y = 0; y < down.height(); ++y)
        for (int x = 0; x < down.width(); ++x)
            if ((down.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF)) ++differences;
    QCOMPARE(differences, 0);
    // Spot checks against the pixel table: the frame's left band, a bevel.
    const QRgb frame = qRgb(0xFF, 0x00, 0xFF);
    QCOMPARE(down.pixel(r.left() - 2, r.top() + 2), frame);
    QCOMPARE(down.pixel(r.left() - 1, r.bottom() - 2), frame);
    QVERIFY(down.pixel(r.left() - 2, r.top() + 1) != frame);
    QCOMPARE(down.pixel(r.right() + 1, r.top()), frame);
    QVERIFY(down.pixel(r.right() + 2, r.top()) != frame);

    // A full repaint keeps the key shown pressed.
    dlg.GetFaceWidget()->resize(dlg.GetFaceWidget()->size());
    dlg.SendMessage(CTessaronEmulatorDlg::WM_PAINT);
    QCOMPARE(Face(dlg).pixel(r.left() - 2, r.top() + 2), frame);

    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, PointParam(Centre(dlg, kSeven)));
    QCOMPARE(Face(dlg), before);
    dlg.DestroyWindow();
}

void TestKeyboard::movingOffAKeyReleasesItWithoutPressingTheNext() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    const QImage before = Face(dlg);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, PointParam(Centre(dlg, kSeven)));
    // Still on [7]: nothing changes.
    dlg.SendMessage(CTessaronEmulatorDlg::WM_MOUSEMOVE, 1, PointParam(Centre(dlg, kSeven) + QPoint(3, 3)));
    int32_t ki = 0, ko = 0;
    QVERIFY(dlg.GetPressedKey(&ki, &ko));
    // Onto [8] with the button held: [7] is released, [8] is not pressed.
    dlg.SendMessage(CTessaronEmulatorDlg::WM_MOUSEMOVE, 1, PointParam(Centre(dlg, kEight)));
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    QCOMPARE(Face(dlg), before);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, PointParam(Centre(dlg, kEight)));
    const auto keys = DrainQueue(dlg);
    QCOMPARE(keys.size(), size_t(1));
    QCOMPARE(keys[0], std::make_pair(4u, 1u));
    // The next press on [8] presses it.
    Click(dlg, Centre(dlg, kEight));
    QCOMPARE(DrainQueue(dlg), (std::vector<std::pair<uint32_t, uint32_t>>{{4u, 2u}}));
    dlg.DestroyWindow();
}

void TestKeyboard::doubleClickQueuesAgain() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    const LPARAM p = PointParam(Centre(dlg, kFive));
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, p);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, p);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDBLCLK, 1, p);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, p);
    QCOMPARE(DrainQueue(dlg).size(), size_t(2));
    dlg.DestroyWindow();
}

void TestKeyboard::heldPcKeyRepeatsAndAutoRepeatReleaseKeepsItDown() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    QWidget* target = dlg.GetFaceWidget();
    const QRect r = DrawRect(dlg, kFive);
    const QRgb frame = qRgb(0xFF, 0x00, 0xFF);
    SendKey(target, QEvent::KeyPress, Qt::Key_5, QStringLiteral("5"));
    // X11 repeats a held key as a release/press pair, both marked auto-repeat.
    for (int i = 0; i < 3; ++i) {
        SendKey(target, QEvent::KeyRelease, Qt::Key_5, QStringLiteral("5"), Qt::NoModifier, true);
        int32_t ki = 0, ko = 0;
        QVERIFY(dlg.GetPressedKey(&ki, &ko));
        QCOMPARE(Face(dlg).pixel(r.left() - 2, r.top() + 2), frame);
        SendKey(target, QEvent::KeyPress, Qt::Key_5, QStringLiteral("5"), Qt::NoModifier, true);
    }
    SendKey(target, QEvent::KeyRelease, Qt::Key_5, QStringLiteral("5"));
    int32_t ki = 0, ko = 0;
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    QVERIFY(Face(dlg).pixel(r.left() - 2, r.top() + 2) != frame);
    const auto keys = DrainQueue(dlg);
    QCOMPARE(keys.size(), size_t(4));
    for (const auto& k : keys) QCOMPARE(k, std::make_pair(2u, 2u));
    dlg.DestroyWindow();
}

void TestKeyboard::pcKeysThroughTheModelsTable() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    QWidget* target = dlg.GetFaceWidget();
    struct Press {
        int key;
        const char* text;
        Qt::KeyboardModifiers mods;
    };
    const Press presses[] = {
        {Qt::Key_Space, " ", Qt::NoModifier},          // AC by its character
        {Qt::Key_Return, "\r", Qt::NoModifier},        // EXE by its virtual key
        {Qt::Key_X, "X", Qt::ShiftModifier},           // both cases have rows
        {Qt::Key_AsciiCircum, "^", Qt::ShiftModifier}, // a character without a virtual key
        {Qt::Key_PageDown, "", Qt::NoModifier},
        {Qt::Key_Q, "q", Qt::NoModifier},              // no row: nothing
        {Qt::Key_Backspace, "\b", Qt::NoModifier},     // DEL
    };
    for (const Press& p : presses) {
        SendKey(target, QEvent::KeyPress, p.key, QString::fromLatin1(p.text), p.mods);
        SendKey(target, QEvent::KeyRelease, p.key, QString::fromLatin1(p.text), p.mods);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{4, 16}, {1, 64}, {16, 1}, {16, 8}, {64, 32}, {4, 8}};
    QCOMPARE(DrainQueue(dlg), want);
    int32_t ki = 0, ko = 0;
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    dlg.DestroyWindow();
}

void TestKeyboard::ctrlCCapturesAgainWhileCtrlIsHeld() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    QWidget* target = dlg.GetFaceWidget();
    m_doubles.clipboard.SetContent(platform::ClipboardContent{});
    SendKey(target, QEvent::KeyPress, Qt::Key_Control, QString());
    SendKey(target, QEvent::KeyPress, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    QCOMPARE(m_doubles.clipboard.Content().image.size(), QSize(194, 75));
    m_doubles.clipboard.SetContent(platform::ClipboardContent{});
    // C let go and pressed again, Ctrl still down: a second capture.
    SendKey(target, QEvent::KeyRelease, Qt::Key_C, QString(), Qt::ControlModifier);
    SendKey(target, QEvent::KeyPress, Qt::Key_C, QStringLiteral("\x03"), Qt::ControlModifier);
    QCOMPARE(m_doubles.clipboard.Content().image.size(), QSize(194, 75));
    m_doubles.clipboard.SetContent(platform::ClipboardContent{});
    // Ctrl+Insert too.
    SendKey(target, QEvent::KeyPress, Qt::Key_Insert, QString(), Qt::ControlModifier);
    QCOMPARE(m_doubles.clipboard.Content().image.size(), QSize(194, 75));
    m_doubles.clipboard.SetContent(platform::ClipboardContent{});
    // Ctrl let go: a plain C is the calculator's 'C' key only.
    SendKey(target, QEvent::KeyRelease, Qt::Key_Control, QString(), Qt::ControlModifier);
    SendKey(target, QEvent::KeyPress, Qt::Key_C, QStringLiteral("c"));
    QVERIFY(m_doubles.clipboard.Content().IsEmpty());
    QCOMPARE(DrainQueue(dlg), (std::vector<std::pair<uint32_t, uint32_t>>{{32, 16}}));
    dlg.DestroyWindow();
}

void TestKeyboard::keySequenceQueuesTwelveKeys() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    dlg.SendMessage(WM_COMMAND, ID_ACCEL_KEY_SEQUENCE);
    // BACK, HOME, HOME, OK, SETTINGS, down, down, OK, down, down, OK, OK.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{64, 2},  {128, 2}, {128, 2}, {64, 8},
                                                             {64, 1},  {32, 8},  {32, 8},  {64, 8},
                                                             {32, 8},  {32, 8},  {64, 8},  {64, 8}};
    QCOMPARE(DrainQueue(dlg), want);
    // The last OK stays drawn pressed until a release.
    int32_t ki = 0, ko = 0;
    QVERIFY(dlg.GetPressedKey(&ki, &ko));
    QCOMPARE(std::make_pair(ki, ko), std::make_pair(64, 8));
    const QRect r = DrawRect(dlg, kOk);
    QCOMPARE(Face(dlg).pixel(r.left() - 2, r.top() + 2), qRgb(0xFF, 0x00, 0xFF));
    SendKey(dlg.GetFaceWidget(), QEvent::KeyRelease, Qt::Key_R, QString(), Qt::ControlModifier);
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    dlg.DestroyWindow();
}

void TestKeyboard::fullQueueDrawsButDropsTheKey() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    for (int i = 0; i < 32; ++i) Click(dlg, Centre(dlg, kFive));
    QCOMPARE(dlg.GetKeyCount(), 32);
    const QRect r = DrawRect(dlg, kSeven);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, PointParam(Centre(dlg, kSeven)));
    // Drawn pressed, not queued, nothing said.
    QCOMPARE(Face(dlg).pixel(r.left() - 2, r.top() + 2), qRgb(0xFF, 0x00, 0xFF));
    QCOMPARE(dlg.GetKeyCount(), 32);
    QVERIFY(m_doubles.messageBox.Calls().empty());
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, PointParam(Centre(dlg, kSeven)));
    // Once a key has been taken the next click is queued.
    uint32_t ki = 0, ko = 0;
    QVERIFY(dlg.PopKey(ki, ko));
    Click(dlg, Centre(dlg, kSeven));
    QCOMPARE(dlg.GetKeyCount(), 32);
    const auto keys = DrainQueue(dlg);
    QCOMPARE(keys.back(), std::make_pair(4u, 1u));
    dlg.DestroyWindow();
}

void TestKeyboard::onKeyResetsAndIsNotQueued() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    Click(dlg, Centre(dlg, kFive));
    Click(dlg, Centre(dlg, kSeven));
    QCOMPARE(dlg.GetKeyCount(), 2);
    const uint64_t resets = dlg.ResetGeneration();
    Click(dlg, Centre(dlg, kOn));
    QCOMPARE(dlg.GetKeyCount(), 0);
    QCOMPARE(dlg.ResetGeneration(), resets + 1);
    // F4 is ON on the PC keyboard.
    SendKey(dlg.GetFaceWidget(), QEvent::KeyPress, Qt::Key_F4, QString());
    SendKey(dlg.GetFaceWidget(), QEvent::KeyRelease, Qt::Key_F4, QString());
    QCOMPARE(dlg.GetKeyCount(), 0);
    QCOMPARE(dlg.ResetGeneration(), resets + 2);
    dlg.DestroyWindow();
}

void TestKeyboard::captureKeyQueuesWithoutDrawing() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    const QImage before = Face(dlg);
    dlg.SendMessage(WM_COMMAND, ID_ACCEL_CAPTURE_KEY);
    dlg.SendMessage(WM_COMMAND, ID_TB_CAPTURE_KEY);
    QCOMPARE(DrainQueue(dlg), (std::vector<std::pair<uint32_t, uint32_t>>{{128, 128}, {128, 128}}));
    QCOMPARE(Face(dlg), before);
    int32_t ki = 0, ko = 0;
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    dlg.DestroyWindow();
}

void TestKeyboard::playerMessagesPressAndRelease() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    QCOMPARE(dlg.SendMessage(WM_APP_PLAYER_KEY_DOWN, 2, 4), LRESULT(0));
    int32_t ki = 0, ko = 0;
    QVERIFY(dlg.GetPressedKey(&ki, &ko));
    QCOMPARE(std::make_pair(ki, ko), std::make_pair(2, 4));
    QCOMPARE(dlg.SendMessage(WM_APP_PLAYER_KEY_UP), LRESULT(0));
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    // A code that no key has does nothing.
    dlg.SendMessage(WM_APP_PLAYER_KEY_DOWN, 3, 3);
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    QCOMPARE(DrainQueue(dlg), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 4}}));
    dlg.DestroyWindow();
}

void TestKeyboard::activationReleasesTheKey() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    dlg.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, PointParam(Centre(dlg, kSeven)));
    dlg.SendMessage(CTessaronEmulatorDlg::WM_ACTIVATE, CTessaronEmulatorDlg::WA_INACTIVE);
    int32_t ki = 0, ko = 0;
    QVERIFY(!dlg.GetPressedKey(&ki, &ko));
    dlg.DestroyWindow();
}

// Keys pressed while Alt is held belong to the menu bar and the window
// manager: they press no calculator key. AltGr, which some layouts need to
// type characters, is no Alt (X gives it as its own key and modifier), and
// a click with Alt held is a click. A release still lets go of the key
// pressed before. Each gesture goes through the window as the window system
// delivers keys, and is followed by a 5, which shows the keyboard is the
// calculator's again (no menu mode was left behind).
void TestKeyboard::altChordsPressNoCalculatorKey() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QWindow* window = dlg.windowHandle();
    QWidget* face = dlg.GetFaceWidget();
    auto key = [&](bool press, int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier,
                   bool autoRepeat = false) {
        QTest::simulateEvent(window, press, k, mods, text, autoRepeat);
    };
    auto click = [&](int k, const QString& text, Qt::KeyboardModifiers mods) {
        key(true, k, text, mods), key(false, k, text, mods);
    };
    // Right Alt as X gives it: the Alt key with its own scan code and key
    // symbol (Alt_R); Qt's modifiers do not tell the two Alt keys apart.
    auto rightAlt = [&](bool press, Qt::KeyboardModifiers mods) {
        QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt, mods, 108, 0xFFEA, 0);
        QCoreApplication::sendEvent(window, &event);
    };
    using Keys = std::vector<std::pair<uint32_t, uint32_t>>;
    const std::pair<uint32_t, uint32_t> one{1, 1}, five{2, 2}, caret{16, 8};
    const Qt::KeyboardModifiers alt = Qt::AltModifier, altGr = Qt::GroupSwitchModifier;
    struct Row {
        const char* name;
        std::function<void()> gesture;
        Keys queued;  // before the 5 that follows
    };
    const std::vector<Row> table = {
        {"1", [&] { click(Qt::Key_1, QStringLiteral("1"), Qt::NoModifier); }, {one}},
        {"Alt+1", [&] { QTest::keyClick(window, Qt::Key_1, alt); }, {}},
        {"Alt+3", [&] { QTest::keyClick(window, Qt::Key_3, alt); }, {}},
        // Plus is Shift+= on most layouts: "+" by its character.
        {"Alt+plus", [&] { QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Plus, QStringLiteral("+"),
                                               alt | Qt::ShiftModifier); },
         {}},
        {"Alt+Shift+6 (^)", [&] { QTest::sendKeyEvent(QTest::Click, window, Qt::Key_AsciiCircum, QStringLiteral("^"),
                                                      alt | Qt::ShiftModifier); },
         {}},
        {"right Alt+1",
         [&] {
             rightAlt(true, Qt::NoModifier);
             click(Qt::Key_1, QStringLiteral("1"), alt);
             rightAlt(false, alt);
         },
         {}},
        {"Ctrl+Alt+1", [&] { QTest::keyClick(window, Qt::Key_1, alt | Qt::ControlModifier); }, {}},
        {"Alt held, 1 repeated",
         [&] {
             key(true, Qt::Key_Alt);
             key(true, Qt::Key_1, QStringLiteral("1"), alt);
             key(false, Qt::Key_1, QStringLiteral("1"), alt, true);
             key(true, Qt::Key_1, QStringLiteral("1"), alt, true);
             key(false, Qt::Key_1, QStringLiteral("1"), alt);
             key(false, Qt::Key_Alt, QString(), alt);
         },
         {}},
        // AltGr as X gives it: its own key, and GroupSwitchModifier on the
        // keys typed with it (a French layout types ^ with AltGr+9).
        {"AltGr+1",
         [&] {
             key(true, Qt::Key_AltGr);
             click(Qt::Key_1, QStringLiteral("1"), altGr);
             key(false, Qt::Key_AltGr, QString(), altGr);
         },
         {one}},
        {"AltGr+9 typing ^",
         [&] {
             key(true, Qt::Key_AltGr);
             click(Qt::Key_AsciiCircum, QStringLiteral("^"), altGr);
             key(false, Qt::Key_AltGr, QString(), altGr);
         },
         {caret}},
        {"Alt held, a click on [5]",
         [&] {
             key(true, Qt::Key_Alt);
             QTest::mouseClick(face, Qt::LeftButton, alt, Centre(dlg, kFive));
             key(false, Qt::Key_Alt, QString(), alt);
         },
         {five}},
        {"1 held, Alt pressed, 1 let go, Alt let go",
         [&] {
             key(true, Qt::Key_1, QStringLiteral("1"));
             key(true, Qt::Key_Alt);
             key(false, Qt::Key_1, QStringLiteral("1"), alt);
             key(false, Qt::Key_Alt, QString(), alt);
         },
         {one}},
    };
    // "gesture: the keys queued before the 5[, a key still pressed]"
    auto describe = [](const char* name, const Keys& keys, bool pressed) {
        QString text = QString::fromLatin1(name) + QLatin1Char(':');
        for (const auto& [ki, ko] : keys) text += QStringLiteral(" (%1,%2)").arg(ki).arg(ko);
        return pressed ? text + QStringLiteral(", a key still pressed") : text;
    };
    QStringList results, expected;
    for (const Row& row : table) {
        dlg.ClearKeys();
        row.gesture();
        // Every gesture lets go of what it pressed.
        int32_t ki = 0, ko = 0;
        const bool pressed = dlg.GetPressedKey(&ki, &ko);
        click(Qt::Key_5, QStringLiteral("5"), Qt::NoModifier);
        Keys keys = DrainQueue(dlg);
        // The 5 after the gesture reaches the calculator.
        if (!keys.empty() && keys.back() == five)
            keys.pop_back();
        else
            results << QString::fromLatin1(row.name) + QStringLiteral(": the 5 after it queued nothing");
        results << describe(row.name, keys, pressed);
        expected << describe(row.name, row.queued, false);
    }
    QCOMPARE(results, expected);
    dlg.DestroyWindow();
}

// A key held by the PC keyboard is released when the pointer, without a
// button, moves off it: the face sees every mouse move.
void TestKeyboard::mouseMoveWithoutAButtonReleasesAHeldKey() {
    CTessaronEmulatorDlg dlg;
    Start(dlg);
    QWidget* face = dlg.GetFaceWidget();
    SendKey(face, QEvent::KeyPress, Qt::Key_7, QStringLiteral("7"));
    int32_t ki = 0, ko = 0;
    QVERIFY(dlg.GetPressedKey(&ki, &ko));
    QTest::mouseMove(face, Centre(dlg, kSeven) + QPoint(2, 2));
    QVERIFY2(dlg.GetPressedKey(&ki, &ko), "a move on the key keeps it down");
    QTest::mouseMove(face, Centre(dlg, kEight));
    QVERIFY2(!dlg.GetPressedKey(&ki, &ko), "a move off the key releases it");
    // [8] under the pointer is not pressed by the move.
    QCOMPARE(DrainQueue(dlg), (std::vector<std::pair<uint32_t, uint32_t>>{{4u, 1u}}));
    dlg.DestroyWindow();
}

// ---------------------------------------------------------------------------
// Placement and sizing (one 1920 x 1080 screen, work area from (100, 50) to
// (1920, 1040))

void TestKeyboard::emptyStoreOpensNormalInTheWorkArea_data() {
    QTest::addColumn<QRect>("work");
    QTest::addColumn<QPoint>("frameTopLeft");
    QTest::newRow("panels round the screen") << Work() << Work().topLeft();
    QTest::newRow("no panels") << QRect(0, 0, 1920, 1080) << QPoint(1, 0);
}

void TestKeyboard::emptyStoreOpensNormalInTheWorkArea() {
    QFETCH(QRect, work);
    QFETCH(QPoint, frameTopLeft);
    m_doubles.screens.SetScreens({platform::ScreenInfo{QRect(0, 0, 1920, 1080), work, 32, QStringLiteral("FAKE-1")}});
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    // Normal with the frame's corner at (1, 0), moved into the work area: the
    // title bar is never above it.
    QTRY_COMPARE(dlg.frameGeometry().topLeft(), frameTopLeft);
    QVERIFY(work.contains(dlg.frameGeometry()));
    QCOMPARE(dlg.GetFaceWidget()->width(), 277);
    QCOMPARE(dlg.GetFaceWidget()->height() - dlg.GetTop(), 560);
    QCOMPARE(dlg.geometry().height(), 560 + ExtraH(dlg));
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QCOMPARE(QSize(w, h), QSize(277, 560));
    // The saved rectangle is the window's place on the screen, without its
    // frame (the start's Normal saved one before the frame was known), so the
    // next start opens at the same place.
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved);
    QCOMPARE(QRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top), dlg.geometry());
    dlg.DestroyWindow();
}

void TestKeyboard::savedRectangleIsClippedIntoTheWorkArea_data() {
    // The saved rectangle is the window's without its frame; edges names the
    // work area's edges that the frame is moved onto (the window keeps its
    // saved position in the other direction).
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QString>("edges");
    QTest::newRow("inside") << QRect(300, 200, 277, 620) << QString();
    QTest::newRow("past the right edge") << QRect(1800, 100, 277, 620) << "right";
    QTest::newRow("below the work area") << QRect(300, 900, 277, 620) << "bottom";
    QTest::newRow("off screen, left and above") << QRect(-500, -300, 277, 620) << "left top";
    QTest::newRow("in the top panel") << QRect(300, 10, 277, 620) << "top";
    // Taller than the work area (and cut to the largest height): at its top.
    QTest::newRow("taller than the work area") << QRect(300, 100, 400, 1100) << "top";
    // Coordinates from a damaged file are clamped before any arithmetic.
    QTest::newRow("huge") << QRect(32767, 32767, 32767, 32767) << "right bottom";
}

void TestKeyboard::savedRectangleIsClippedIntoTheWorkArea() {
    QFETCH(QRect, saved);
    QFETCH(QString, edges);
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::MAIN_RECT,
                       RECT{saved.x(), saved.y(), saved.x() + saved.width(), saved.y() + saved.height()});
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    QTRY_VERIFY(Work().contains(dlg.frameGeometry()));
    const QRect frame = dlg.frameGeometry();
    if (edges.contains(QLatin1String("left")))
        QCOMPARE(frame.left(), Work().left());
    else if (edges.contains(QLatin1String("right")))
        QCOMPARE(frame.right(), Work().right());
    else
        QCOMPARE(dlg.geometry().x(), saved.x());
    if (edges.contains(QLatin1String("top")))
        QCOMPARE(frame.top(), Work().top());
    else if (edges.contains(QLatin1String("bottom")))
        QCOMPARE(frame.bottom(), Work().bottom());
    else
        QCOMPARE(dlg.geometry().y(), saved.y());
    // The window is snapped to the picture, which keeps the face's aspect
    // (a stretch of less than a tenth is kept).
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QCOMPARE(dlg.GetFaceWidget()->width(), w);
    QCOMPARE(dlg.GetFaceWidget()->height() - dlg.GetTop(), h);
    double sx = 0, sy = 0;
    dlg.GetScales(&sx, &sy);
    QCOMPARE(int(10 * sx), int(10 * sy));
    dlg.DestroyWindow();
}

void TestKeyboard::rectangleSavedAtTheTopEdgeIsMovedBelowItOnce() {
    // No panels: the window saved at the screen's top edge has its title
    // bar above the screen until the frame is known; then it is moved down
    // by the frame's height, and stays there.
    m_doubles.screens.SetScreens(
        {platform::ScreenInfo{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 32, QStringLiteral("FAKE-1")}});
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::MAIN_RECT, RECT{300, 0, 300 + 277, 0 + 620});
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    QTRY_COMPARE(dlg.frameGeometry().top(), 0);
    const QRect placed = dlg.geometry();
    QCOMPARE(placed.topLeft(), QPoint(300, Frame(dlg).top()));
    QTest::qWait(500);
    QCOMPARE(dlg.geometry(), placed);
    // Closing saves the rectangle without the frame: the next start opens
    // where this one ended.
    dlg.DestroyWindow();
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved);
    QCOMPARE(QPoint(saved.left, saved.top), placed.topLeft());
}

void TestKeyboard::normalIsHalfTheFace() {
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::MAIN_RECT, RECT{140, 130, 140 + 500, 130 + 900});
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.GetFaceWidget()->width() > 277);
    dlg.SendMessage(WM_COMMAND, ID_TB_NORMAL);
    QCOMPARE(dlg.geometry().topLeft(), QPoint(140, 130));
    QCOMPARE(dlg.GetFaceWidget()->width(), 277);
    QCOMPARE(dlg.GetFaceWidget()->height() - dlg.GetTop(), 560);
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved);
    QCOMPARE(saved, (RECT{140, 130, 140 + 277, 130 + 560 + ExtraH(dlg)}));
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::SIZE_MAXZOOM), 0);
    dlg.DestroyWindow();
}

void TestKeyboard::normalKeepsTheFrameInTheWorkArea() {
    // A wide window near the bottom: Normal makes it taller, and its frame
    // is moved up onto the work area's bottom edge.
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::MAIN_RECT, RECT{400, 700, 400 + 400, 700 + 320});
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    QTRY_VERIFY(Work().contains(dlg.frameGeometry()));
    const int x = dlg.geometry().x();
    dlg.SendMessage(WM_COMMAND, ID_WINDOW_NORMAL);
    QCOMPARE(dlg.GetFaceWidget()->width(), 277);
    QCOMPARE(dlg.frameGeometry().bottom(), Work().bottom());
    QCOMPARE(dlg.geometry().x(), x);
    dlg.DestroyWindow();
}

void TestKeyboard::fitIsDecidedByTheHeightOnAWideWorkArea() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    RECT before{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &before);
    dlg.SendMessage(WM_COMMAND, ID_WINDOW_FIT);
    const int extraH = ExtraH(dlg);
    const QMargins frame = Frame(dlg);
    // The frame at the work area's top, one pixel right of its left edge, as
    // tall as the work area.
    QCOMPARE(dlg.frameGeometry().topLeft(), QPoint(101, 50));
    QCOMPARE(dlg.frameGeometry().height(), 990);
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QCOMPARE(h, 990 - frame.top() - frame.bottom() - extraH);
    QCOMPARE(dlg.geometry().width(), w);
    QCOMPARE(dlg.GetFaceWidget()->height() - dlg.GetTop(), h);
    // Fit leaves the saved rectangle to the window's end.
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved);
    QCOMPARE(saved, before);
    dlg.DestroyWindow();
}

void TestKeyboard::fitAndSizeLimitsFollowTheScreens() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    QCOMPARE(dlg.maximumSize().height(), 1080);
    // A taller screen: Fit uses it at once, not capped by the old limit.
    m_doubles.screens.SetScreens(
        {platform::ScreenInfo{QRect(0, 0, 1920, 1600), QRect(0, 0, 1920, 1600), 32, QStringLiteral("FAKE-1")}});
    dlg.SendMessage(WM_COMMAND, ID_WINDOW_FIT);
    QCOMPARE(dlg.frameGeometry().topLeft(), QPoint(1, 0));
    QCOMPARE(dlg.frameGeometry().height(), 1600);
    QCOMPARE(dlg.maximumSize().height(), 1600);
    // A change of the screens is noticed when it happens.
    m_doubles.screens.SetScreens(
        {platform::ScreenInfo{QRect(0, 0, 1920, 1200), QRect(0, 0, 1920, 1200), 32, QStringLiteral("FAKE-1")}});
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    emit screen->availableGeometryChanged(screen->availableGeometry());
    QCOMPARE(dlg.maximumSize().height(), 1200);
    dlg.DestroyWindow();
}

void TestKeyboard::titleBarHasNoMaximiseBox() {
    CTessaronEmulatorDlg dlg;
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
}

void TestKeyboard::normalWhileMaximisedRestoresFirst() {
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::MAIN_RECT, RECT{400, 300, 400 + 330, 300 + 720});
    }
    CTessaronEmulatorDlg dlg;
    QVERIFY(Open(dlg));
    QTRY_COMPARE(dlg.geometry().topLeft(), QPoint(400, 300));
    QTest::qWait(400);
    const QPoint place = dlg.geometry().topLeft();
    dlg.showMaximized();
    QTRY_VERIFY(dlg.isMaximized());
    dlg.SendMessage(WM_COMMAND, ID_WINDOW_NORMAL);
    QTRY_VERIFY(!dlg.isMaximized());
    QTRY_COMPARE(dlg.GetFaceWidget()->width(), 277);
    QCOMPARE(dlg.GetFaceWidget()->height() - dlg.GetTop(), 560);
    // Normal at the place the window had before it was maximised, not at the
    // maximised window's corner; that place is saved.
    QTRY_COMPARE(dlg.geometry().topLeft(), place);
    QTest::qWait(400);
    QCOMPARE(dlg.geometry().topLeft(), place);
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved);
    QCOMPARE(QRect(saved.left, saved.top, saved.right - saved.left, saved.bottom - saved.top), dlg.geometry());
    dlg.DestroyWindow();
}

void TestKeyboard::resizeSnapsToTheFaceAndSavesTheRectangle() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QRect start = dlg.geometry();
    // The user drags the right border 80 pixels to the right.
    dlg.resize(start.width() + 80, start.height());
    const int extraH = ExtraH(dlg);
    // Once the drag has settled the height follows the face's aspect.
    QTRY_VERIFY(dlg.geometry().height() > start.height());
    const QRect g = dlg.geometry();
    QCOMPARE(g.topLeft(), start.topLeft());
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QCOMPARE(g.width(), w);
    QCOMPARE(g.height(), h + extraH);
    QVERIFY(std::abs(w - (277 + 80)) <= 1);
    QVERIFY(std::abs(double(h) / w - 1120.0 / 554) < 0.01);
    RECT saved{};
    QTRY_COMPARE(ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved),
                 (RECT{g.x(), g.y(), g.x() + g.width(), g.y() + g.height()}));
    // A move is saved too (where the platform put the window).
    dlg.move(g.x() + 50, g.y() + 20);
    auto rectOfWindow = [&dlg] {
        const QRect w = dlg.geometry();
        return RECT{w.x(), w.y(), w.x() + w.width(), w.y() + w.height()};
    };
    QTRY_VERIFY(dlg.geometry().x() > g.x() &&
                ProfileSettings::ReadRect(ProfileSettings::MAIN_RECT, &saved) == rectOfWindow());
    QCOMPARE(dlg.geometry().size(), g.size());
    dlg.DestroyWindow();
}

void TestKeyboard::minimumAndMaximumSizeKeepTheAspect() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const int extraH = ExtraH(dlg);
    QCOMPARE(dlg.minimumSize(), QSize(277, 560 + extraH));
    // The desktop is 1920 x 1080: the height limits, the width follows.
    const QSize max = dlg.maximumSize();
    QCOMPARE(max.height(), 1080);
    QCOMPARE(max.width(), static_cast<int>(554 * (double(1080 - extraH) / 1120)));
    dlg.DestroyWindow();
}

void TestKeyboard::cushionStripsShowBesideASmallerFace() {
    CTessaronEmulatorDlg dlg;
    QVERIFY(dlg.Create());
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.showMaximized();
    QTRY_VERIFY(dlg.isMaximized());
    QTRY_VERIFY(dlg.GetFaceWidget()->width() > 600);
    const QImage face = Face(dlg);
    int w = 0, h = 0;
    dlg.GetDisplaySize(&w, &h);
    QVERIFY(w < face.width() - 2);
    const QRgb cushion = qRgb(0xAB, 0xAB, 0xAB);
    QCOMPARE(face.pixel(face.width() - 1, face.height() / 2), cushion);
    QCOMPARE(face.pixel(face.width() - 2, dlg.GetTop()), cushion);
    QVERIFY(face.pixel(face.width() - 3, face.height() / 2) != cushion);
    dlg.DestroyWindow();
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
