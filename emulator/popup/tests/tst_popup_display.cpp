// The pop-up display: the fit into the work area as a plain function, the
// window on its own (first open at scale 1, a saved rectangle moved into the
// work area with its size kept, the size limits, the sizing drag and its
// snap width, no drawing during a drag, the close box, destruction, keys and
// the Capture button handed to the owner), and with the main window (the
// tool bar and menu toggle with their check marks and POPUPDISP, the close
// box through the main window, reopened at start, the same LCD as the face,
// pinned while the about box runs, Capture from its bar).
//
// The window on its own talks to a recording bridge in place of the main
// window; the main-window tests run the demo firmware on the simulator. The
// screens are the recording doubles' one 1920 x 1080 screen with a work area
// of 1920 x 1040; settings go to a temporary file.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <array>
#include <cmath>
#include <memory>

#include "display/LcdResources.h"
#include "settings/ProfileSettings.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "platform/AppMessages.h"
#include "popup/DisplayDialog.h"
#include "popup/PopupGeometry.h"
#include "WindowTestSupport.h"

namespace {

using Pixels = std::array<uint8_t, LcdResources::kBufferSize>;

// A picture with one dot of each grey in row 1 and symbol 0 shown.
Pixels TestPixels(int shift = 0) {
    Pixels p{};
    p[LcdResources::kSymbolColumns[0]] = 1;
    for (int v = 1; v <= 3; ++v)
        p[LcdResources::kBufferWidth * 1 + 10 * v + shift] = static_cast<uint8_t>(v);
    return p;
}

QRgb Grey(int v) {
    const int g = LcdResources::DotGrey(v);
    return qRgb(g, g, g);
}

// The colour of dot (x, row) in a window's picture (scale 1: one pixel per dot).
QRgb DotIn(const QImage& picture, DisplayManager& dm, int x, int row) {
    return picture.pixel(dm.GetLcdPosition(true, false) + x, dm.GetLcdPosition(false, false) + row - 1);
}

RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QWidget* BarButton(Tessaron_ToolBar* bar, uint32_t id) { return bar ? bar->ButtonFor(id) : nullptr; }

}  // namespace

class TestPopupDisplay : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Plain functions.
    void fitRectToWorkArea_data();
    void fitRectToWorkArea();

    // The window on its own.
    void firstOpenIsTheBaseSizeAtScale1();
    void savedRectangleIsMovedIntoTheWorkAreaWithItsSize_data();
    void savedRectangleIsMovedIntoTheWorkAreaWithItsSize();
    void sizeLimitsKeepTheAspect();
    void maximiseRefitsTheLcdAndRestoreGoesBack();
    void dragEndSnapsToTheLcdWindowWidth_data();
    void dragEndSnapsToTheLcdWindowWidth();
    void noDrawingDuringADragLastPictureAfter();
    void closeBoxPostsClosedAndHides();
    void destructionSavesTheRectangleAndEndsDrawing();
    void keysAndEnterEscapeGoToTheOwner_data();
    void keysAndEnterEscapeGoToTheOwner();
    void systemKeysStayWithTheWindow();
    void captureButtonIsTheOwnersCommand();

    // With the main window.
    void toolBarAndMenuToggleIt();
    void closeBoxClosesItThroughTheMainWindow();
    void reopenedAtStartWhenOpenAtExit();
    void showsTheSameLcdAsTheFace();
    void pinnedWhileTheAboutBoxRuns();
    void captureFromItsBar();

private:
    // A pop-up display over m_owner, created (its tool bar's height known).
    std::unique_ptr<DisplayDialog> NewPopup();

    ToolWindowFixture m_fix;
    WindowTestEnvironment& m_env = m_fix.env;
    platform::RecordingBridge& m_bridge = m_fix.bridge;
    std::unique_ptr<QWidget>& m_owner = m_fix.owner;
};

void TestPopupDisplay::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestPopupDisplay::init() {
    QVERIFY(m_fix.Begin());
}

void TestPopupDisplay::cleanup() {
    m_fix.End();
}

void TestPopupDisplay::cleanupTestCase() {
    m_env.UnloadModel();
}

std::unique_ptr<DisplayDialog> TestPopupDisplay::NewPopup() {
    auto dlg = std::make_unique<DisplayDialog>(m_owner.get(), &m_bridge, 7);
    dlg->Create();
    return dlg;
}

// ---------------------------------------------------------------------------
// Plain functions

void TestPopupDisplay::fitRectToWorkArea_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QSize>("window");  // what must fit, at the rectangle's corner
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("expected");
    QTest::addColumn<bool>("moved");
    const QSize w(196, 103);
    QTest::newRow("inside") << QRect(100, 100, 196, 103) << w << QMargins() << QPoint(100, 100) << false;
    QTest::newRow("beyond the right edge") << QRect(1800, 100, 196, 103) << w << QMargins() << QPoint(1724, 100)
                                           << true;
    QTest::newRow("on the right edge") << QRect(1724, 100, 196, 103) << w << QMargins() << QPoint(1724, 100)
                                       << true;
    QTest::newRow("beyond the bottom edge") << QRect(100, 1000, 196, 103) << w << QMargins() << QPoint(100, 937)
                                            << true;
    QTest::newRow("left of the work area") << QRect(-50, 100, 196, 103) << w << QMargins() << QPoint(0, 100)
                                           << true;
    QTest::newRow("above the work area") << QRect(100, -30, 196, 103) << w << QMargins() << QPoint(100, 0) << true;
    QTest::newRow("larger than the work area")
        << QRect(100, 100, 196, 103) << QSize(3000, 2000) << QMargins() << QPoint(0, 0) << true;
    QTest::newRow("own size kept, the window's size decides")
        << QRect(1800, 100, 50, 50) << w << QMargins() << QPoint(1724, 100) << true;
    QTest::newRow("title bar kept inside") << QRect(100, 0, 196, 103) << w << QMargins(1, 20, 1, 4)
                                           << QPoint(100, 20) << true;
    QTest::newRow("frame on the right") << QRect(1723, 100, 196, 103) << w << QMargins(1, 20, 1, 4)
                                        << QPoint(1723, 100) << true;
}

void TestPopupDisplay::fitRectToWorkArea() {
    QFETCH(QRect, rect);
    QFETCH(QSize, window);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, expected);
    QFETCH(bool, moved);
    const RECT work{0, 0, 1920, 1040};
    RECT r = RectOf(rect);
    QCOMPARE(popup::FitRectToWorkArea(&r, window.width(), window.height(), frame, work), moved);
    QCOMPARE(QPoint(r.left, r.top), expected);
    QCOMPARE(QSize(r.right - r.left, r.bottom - r.top), rect.size());
    // Once moved, it fits as it is.
    RECT again = r;
    popup::FitRectToWorkArea(&again, window.width(), window.height(), frame, work);
    if (window.width() < 1900)
        QCOMPARE(again, r);
}

// ---------------------------------------------------------------------------
// The window on its own

void TestPopupDisplay::firstOpenIsTheBaseSizeAtScale1() {
    auto dlg = NewPopup();
    const Pixels pixels = TestPixels();
    dlg->Open(pixels.data(), false);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Pop-up Display"));
    const int top = dlg->GetTop();
    QVERIFY(top > 0);
    QCOMPARE(top, dlg->GetToolBar()->FixedHeight());
    // A client area of 194 x 73 below the tool bar, at scale 1.
    QCOMPARE(dlg->size(), QSize(194, 73 + top));
    double sx = 0, sy = 0;
    dlg->GetScales(&sx, &sy);
    QCOMPARE(sx, 1.0);
    QCOMPARE(sy, 1.0);
    // Over the middle of the main window.
    QVERIFY((dlg->geometry().center() - m_owner->geometry().center()).manhattanLength() <= 2);

    // The LCD: background below the tool bar, the dots in their greys, the
    // symbol drawn.
    const QImage& picture = dlg->Picture();
    QCOMPARE(picture.pixel(0, picture.height() - 1), DisplayDialog::kBackground);
    for (int v = 1; v <= 3; ++v)
        QCOMPARE(DotIn(picture, *dlg, 10 * v, 1), Grey(v));
    QCOMPARE(DotIn(picture, *dlg, 5, 1), qRgb(213, 229, 218));
    bool symbol = false;
    for (int y = top; y < top + 8 && !symbol; ++y)
        for (int x = 1; x < 21 && !symbol; ++x) symbol = qRed(picture.pixel(x, y)) < 0x80;
    QVERIFY(symbol);
    // The window shows the picture.
    QCOMPARE(dlg->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(dlg->GetLcdPosition(true, false) + 30,
                                                                               dlg->GetLcdPosition(false, false)),
             Grey(3));
}

void TestPopupDisplay::savedRectangleIsMovedIntoTheWorkAreaWithItsSize_data() {
    QTest::addColumn<QPoint>("saved");     // top-left of the saved rectangle
    QTest::addColumn<QPoint>("expected");  // with the frame margins f: -1 = 1920 - width - f.right, -2 = 1040 - ...
    QTest::newRow("inside") << QPoint(300, 200) << QPoint(300, 200);
    QTest::newRow("beyond the right edge") << QPoint(1850, 200) << QPoint(-1, 200);
    QTest::newRow("beyond the bottom edge") << QPoint(300, 1000) << QPoint(300, -2);
    QTest::newRow("left of the work area") << QPoint(-100, 200) << QPoint(-3, 200);
    QTest::newRow("above the work area") << QPoint(300, -100) << QPoint(300, -4);
}

void TestPopupDisplay::savedRectangleIsMovedIntoTheWorkAreaWithItsSize() {
    QFETCH(QPoint, saved);
    QFETCH(QPoint, expected);
    auto dlg = NewPopup();
    const int top = dlg->GetTop();
    // Twice the base size: the saved size keeps the LCD's aspect.
    const QSize size(388, 146 + top);
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::POPUP_RECT, RectOf(QRect(saved, size)));
    }
    const Pixels pixels = TestPixels();
    dlg->Open(pixels.data(), false);
    // The scales fit the saved size first (2), so the fit is of the window
    // that scale needs: trunc(196 x 2) x (73 x 2 + top), with the frame round
    // it.
    const QMargins f = dlg->FrameMargins();
    const QPoint want(expected.x() == -1   ? 1920 - 392 - f.right()
                      : expected.x() == -3 ? f.left()
                                           : expected.x(),
                      expected.y() == -2   ? 1040 - (146 + top) - f.bottom()
                      : expected.y() == -4 ? f.top()
                                           : expected.y());
    QCOMPARE(dlg->geometry().topLeft(), want);
    QCOMPARE(dlg->size(), size);
    // The whole saved window, frame and all, lies in the work area.
    QVERIFY2(QRect(0, 0, 1920, 1040).contains(dlg->geometry().marginsAdded(f)),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(dlg->x()).arg(dlg->y()).arg(dlg->width()).arg(dlg->height())));
    double sx = 0;
    dlg->GetScales(&sx, nullptr);
    QCOMPARE(sx, 2.0);
}

void TestPopupDisplay::sizeLimitsKeepTheAspect() {
    auto dlg = NewPopup();
    const Pixels pixels{};
    dlg->Open(pixels.data(), false);
    const int top = dlg->GetTop();
    QCOMPARE(dlg->minimumSize(), QSize(194, 73 + top));
    // The desktop is 1920 x 1080, relatively taller than the LCD: the width
    // decides, the height follows the LCD's aspect.
    QCOMPARE(dlg->maximumSize(), QSize(1920, int(73 * (1920 / 194.0) + top)));
}

// A window manager may maximise the window whatever it asks. The LCD is then
// fitted to the maximised window (its aspect kept where the window's
// differs) and drawn again; restored, the window has its size and scale
// from before.
void TestPopupDisplay::maximiseRefitsTheLcdAndRestoreGoesBack() {
    auto dlg = NewPopup();
    const int top = dlg->GetTop();
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::POPUP_RECT, RectOf(QRect(300, 200, 388, 146 + top)));
    }
    const Pixels pixels = TestPixels();
    dlg->Open(pixels.data(), false);
    // Dragged wider: the window snaps two scaled pixels wider than its
    // picture, a size whose own fit would give other scales.
    dlg->resize(430, 160 + top);
    dlg->GetSizeTracker()->SettleNow();
    const QRect normal = dlg->geometry();
    const QSize limit = dlg->maximumSize();
    double sx0 = 0, sy0 = 0;
    dlg->GetScales(&sx0, &sy0);
    QCOMPARE(normal.size(), QSize(int(196 * sx0), int(73 * sy0) + top));
    QVERIFY(sx0 > 2);

    dlg->showMaximized();
    QTRY_VERIFY(dlg->isMaximized() && dlg->width() > normal.width());
    const QSize room = dlg->size() - QSize(0, top);
    double sx = 0, sy = 0;
    dlg->GetScales(&sx, &sy);
    const double fit = std::min(room.width() / 194.0, room.height() / 73.0);
    QVERIFY2(std::abs(sx - fit) < 0.02 && std::abs(sy - fit) < 0.02,
             qPrintable(QStringLiteral("scales %1, %2 in a room of %3 x %4").arg(sx).arg(sy).arg(room.width()).arg(room.height())));
    int w = 0, h = 0;
    dlg->GetDisplaySize(&w, &h);
    QVERIFY(w <= room.width() && h <= room.height());
    QVERIFY(w >= room.width() - 1 || h >= room.height() - 1);
    // The LCD is drawn at the new scale: the black dot of row 1 and the LCD's
    // background out to its last column.
    const QImage picture = dlg->Picture();
    const int x0 = dlg->GetLcdPosition(true, false), y0 = dlg->GetLcdPosition(false, false);
    const QPoint black(x0 + int(30.5 * sx), y0 + int(0.5 * sy));
    QVERIFY2(qGray(picture.pixel(black)) < 64, qPrintable(QString::number(picture.pixel(black), 16)));
    QCOMPARE(picture.pixel(x0 + int(191.5 * sx), y0 + int(30.5 * sy)), qRgb(213, 229, 218));

    dlg->showNormal();
    QTRY_VERIFY(!dlg->isMaximized() && dlg->geometry() == normal);
    QTRY_COMPARE(dlg->maximumSize(), limit);
    dlg->GetScales(&sx, &sy);
    QCOMPARE(sx, sx0);
    QCOMPARE(sy, sy0);
    const QPoint blackAgain(dlg->GetLcdPosition(true, false) + int(30.5 * sx), dlg->GetLcdPosition(false, false) + 1);
    QVERIFY(qGray(dlg->Picture().pixel(blackAgain)) < 64);
    QCOMPARE(dlg->Picture().size(), normal.size());
}

void TestPopupDisplay::dragEndSnapsToTheLcdWindowWidth_data() {
    QTest::addColumn<QSize>("dragged");  // the client size the user dragged to (below the bar)
    QTest::addColumn<double>("scale");
    QTest::newRow("right edge to 400") << QSize(400, 73) << 400 / 194.0;
    QTest::newRow("bottom edge to 150") << QSize(194, 150) << 150 / 73.0;
    QTest::newRow("corner, width decides") << QSize(300, 200) << 300 / 194.0;
    QTest::newRow("smaller than the base") << QSize(120, 40) << 1.0;
}

void TestPopupDisplay::dragEndSnapsToTheLcdWindowWidth() {
    QFETCH(QSize, dragged);
    QFETCH(double, scale);
    auto dlg = NewPopup();
    const Pixels pixels = TestPixels();
    dlg->Open(pixels.data(), false);
    const int top = dlg->GetTop();
    dlg->setMinimumSize(1, 1);  // the window manager's side is not the test
    const QPoint corner = dlg->geometry().topLeft();
    dlg->resize(dragged.width(), dragged.height() + top);
    dlg->GetSizeTracker()->SettleNow();
    QVERIFY(!dlg->IsSizing());
    double sx = 0, sy = 0;
    dlg->GetScales(&sx, &sy);
    QVERIFY(std::abs(sx - scale) < 1e-9);
    QCOMPARE(sy, sx);
    // Two scaled pixels wider than the picture.
    QCOMPARE(dlg->size(), QSize(int(196 * scale), int(scale * 73) + top));
    QCOMPARE(dlg->geometry().topLeft(), corner);
    // The picture is drawn again at the new scale.
    const QImage& picture = dlg->Picture();
    QCOMPARE(picture.size(), dlg->size());
    // The middle of dot (30, row 1): exact at a magnification of 2 or more
    // and at 1, blended in between.
    int w = 0, h = 0;
    dlg->GetLcdDrawSize(&w, &h);
    const QRgb dot = picture.pixel(dlg->GetLcdPosition(true, false) + int(30.5 * w / 192),
                                   dlg->GetLcdPosition(false, false) + int(0.5 * h / 63));
    if (sx >= 2 || sx == 1)
        QCOMPARE(dot, Grey(3));
    else
        QVERIFY(qRed(dot) < 0x60);
}

void TestPopupDisplay::noDrawingDuringADragLastPictureAfter() {
    auto dlg = NewPopup();
    const Pixels first = TestPixels();
    dlg->Open(first.data(), false);
    const QImage before = dlg->Picture();
    RECT r = dlg->GetWindowRect();
    dlg->SendMessage(CTessaronDialog::WM_SIZING, 8, reinterpret_cast<LPARAM>(&r));
    QVERIFY(dlg->IsSizing());
    const Pixels second = TestPixels(1);
    dlg->RedrawLcd(second.data(), false);
    QCOMPARE(dlg->Picture(), before);
    dlg->SendMessage(CTessaronDialog::WM_EXITSIZEMOVE);
    QVERIFY(!dlg->IsSizing());
    QCOMPARE(DotIn(dlg->Picture(), *dlg, 31, 1), Grey(3));
    QCOMPARE(DotIn(dlg->Picture(), *dlg, 30, 1), qRgb(213, 229, 218));
}

void TestPopupDisplay::closeBoxPostsClosedAndHides() {
    auto dlg = NewPopup();
    const Pixels pixels{};
    dlg->Open(pixels.data(), false);
    dlg->close();
    QVERIFY(!dlg->isVisible());
    const auto posts = m_bridge.RecordsOf(WM_APP_POPUP_CLOSED);
    QCOMPARE(posts.size(), size_t(1));
    QVERIFY(!posts[0].sent);
    QCOMPARE(posts[0].target, platform::WindowHandle(7));
    // Hidden, not destroyed: the owner destroys it.
    QVERIFY(!dlg->IsWindowDestroyed());
}

void TestPopupDisplay::destructionSavesTheRectangleAndEndsDrawing() {
    auto dlg = NewPopup();
    const Pixels first = TestPixels();
    dlg->Open(first.data(), false);
    dlg->SetWindowPos(RECT{500, 400, 694, 473 + dlg->GetTop()});
    const RECT at = dlg->GetWindowRect();
    dlg->DestroyWindow();
    QVERIFY(dlg->IsClosed());
    RECT saved{};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &saved), at);
    const QImage before = dlg->Picture();
    const Pixels second = TestPixels(1);
    dlg->RedrawLcd(second.data(), false);
    QCOMPARE(dlg->Picture(), before);
}

void TestPopupDisplay::keysAndEnterEscapeGoToTheOwner_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("virtualKey");
    QTest::newRow("digit") << int(Qt::Key_5) << QStringLiteral("5") << 0x35u;
    QTest::newRow("Enter") << int(Qt::Key_Return) << QStringLiteral("\r") << 0x0Du;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QStringLiteral("\x1b") << 0x1Bu;
}

void TestPopupDisplay::keysAndEnterEscapeGoToTheOwner() {
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(uint, virtualKey);
    auto dlg = NewPopup();
    const Pixels pixels{};
    dlg->Open(pixels.data(), false);
    dlg->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg.get());
    // The record is only valid while the message is handled.
    std::vector<DisplayDialog::PopupKeyRecord> records;
    m_bridge.SetResponder([&records](platform::WindowHandle, const platform::Message& m) -> LRESULT {
        if (m.msg == WM_APP_POPUP_KEY)
            records.push_back(*reinterpret_cast<const DisplayDialog::PopupKeyRecord*>(m.lParam));
        return 0;
    });
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get(),
                    static_cast<Qt::Key>(key), Qt::NoModifier);
    m_bridge.SetResponder({});

    const auto sent = m_bridge.RecordsOf(WM_APP_POPUP_KEY);
    QCOMPARE(sent.size(), size_t(3));
    const WPARAM kinds[3] = {DisplayDialog::kPopupKeyDown, DisplayDialog::kPopupChar, DisplayDialog::kPopupKeyUp};
    const uint32_t keys[3] = {virtualKey, text.at(0).unicode(), virtualKey};
    for (int i = 0; i < 3; ++i) {
        QVERIFY(sent[size_t(i)].sent);
        QCOMPARE(sent[size_t(i)].target, platform::WindowHandle(7));
        QCOMPARE(sent[size_t(i)].message.wParam, kinds[i]);
        QCOMPARE(records[size_t(i)].key, keys[i]);
        QCOMPARE(records[size_t(i)].repeat, 1u);
    }
    QCOMPARE(records[2].flags & DisplayDialog::kFlagReleased, DisplayDialog::kFlagReleased);
    QCOMPARE(records[0].flags & DisplayDialog::kFlagReleased, 0u);
    // The window stays open; the main window is made active.
    QVERIFY(dlg->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), m_owner.get());
}

void TestPopupDisplay::systemKeysStayWithTheWindow() {
    auto dlg = NewPopup();
    const Pixels pixels{};
    dlg->Open(pixels.data(), false);
    dlg->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg.get());
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
    // Alt alone, Alt+F4 (the window manager's close) and F10 (the menu key).
    QTest::keyClick(target, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyClick(target, Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(target, Qt::Key_F10, Qt::NoModifier);
    QTest::qWait(20);
    QVERIFY(m_bridge.RecordsOf(WM_APP_POPUP_KEY).empty());
    QCOMPARE(QApplication::activeWindow(), dlg.get());
}

void TestPopupDisplay::captureButtonIsTheOwnersCommand() {
    auto dlg = NewPopup();
    const Pixels pixels{};
    dlg->Open(pixels.data(), false);
    Tessaron_ToolBar* bar = dlg->GetToolBar();
    QCOMPARE(bar->ButtonCount(), 1);
    QCOMPARE(bar->ButtonFor(ID_TB_CAPTURE)->toolTip(), QStringLiteral("Capture"));
    QTest::mouseClick(bar->ButtonFor(ID_TB_CAPTURE), Qt::LeftButton);
    const auto sent = m_bridge.RecordsOf(WM_COMMAND);
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(sent[0].sent);
    QCOMPARE(sent[0].target, platform::WindowHandle(7));
    QCOMPARE(LOWORD(sent[0].message.wParam), uint16_t(ID_TB_CAPTURE));
}

// ---------------------------------------------------------------------------
// With the main window

void TestPopupDisplay::toolBarAndMenuToggleIt() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    Tessaron_ToolBar* bar = main.GetToolBar();
    auto menuCheck = [&main] {
        platform::CommandUi ui{ID_WINDOW_POPUP_DISPLAY, true, false};
        main.GetDispatchTable().UpdateCommand(ui);
        return ui.checked;
    };
    QVERIFY(!main.GetDisplayDialog());
    QVERIFY(!menuCheck());

    QTest::mouseClick(BarButton(bar, ID_TB_POPUP_DISPLAY), Qt::LeftButton);
    QPointer<DisplayDialog> popup = main.GetDisplayDialog();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(bar->IsButtonChecked(ID_TB_POPUP_DISPLAY));
    QVERIFY(menuCheck());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::POPUPDISP), 1);
    // The main window's first paint, coming after that, leaves it open.
    main.grab();
    QCOMPARE(main.GetDisplayDialog(), popup.data());

    // The menu item closes it.
    main.SendMessage(WM_COMMAND, ID_WINDOW_POPUP_DISPLAY);
    QVERIFY(!main.GetDisplayDialog());
    QVERIFY(!bar->IsButtonChecked(ID_TB_POPUP_DISPLAY));
    QVERIFY(!menuCheck());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::POPUPDISP), 0);
    QTRY_VERIFY(!popup);
    main.DestroyWindow();
}

void TestPopupDisplay::closeBoxClosesItThroughTheMainWindow() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TB_POPUP_DISPLAY);
    QPointer<DisplayDialog> popup = main.GetDisplayDialog();
    QVERIFY(popup);
    const RECT at = popup->GetWindowRect();
    popup->close();
    // Nothing is destroyed inside the close box's own handling.
    QVERIFY(popup);
    QCOMPARE(main.GetDisplayDialog(), popup.data());
    QTRY_VERIFY(!main.GetDisplayDialog());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::POPUPDISP), 0);
    QVERIFY(!main.GetToolBar()->IsButtonChecked(ID_TB_POPUP_DISPLAY));
    RECT saved{};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::POPUP_RECT, &saved), at);
    QTRY_VERIFY(!popup);
    main.DestroyWindow();
}

void TestPopupDisplay::reopenedAtStartWhenOpenAtExit() {
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::POPUPDISP, 1);
        record.SetRect(ProfileSettings::POPUP_RECT, RECT{600, 300, 794, 300 + 73 + 30});
    }
    CTessaronEmulatorDlg main;
    bool openAtStart = false;
    QPoint place;
    QTimer::singleShot(0, &main, [&] {
        main.grab();  // the first paint
        if (DisplayDialog* popup = main.GetDisplayDialog()) {
            openAtStart = popup->isVisible() && main.GetToolBar()->IsButtonChecked(ID_TB_POPUP_DISPLAY);
            place = popup->geometry().topLeft();
        }
        main.SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QCOMPARE(main.DoModal(), 0);
    QVERIFY(openAtStart);
    QCOMPARE(place, QPoint(600, 300));
    // Closed with the program: it opens again at the next start.
    QVERIFY(!main.GetDisplayDialog());
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::POPUPDISP), 1);
}

void TestPopupDisplay::showsTheSameLcdAsTheFace() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_WINDOW_NORMAL);
    main.grab();
    main.SendMessage(WM_COMMAND, ID_TB_POPUP_DISPLAY);
    DisplayDialog* popup = main.GetDisplayDialog();
    QVERIFY(popup);
    // The face at half size and the pop-up at scale 1 both show one pixel
    // per dot. Wait for the firmware's boot screen, then draw both from the
    // same picture.
    double fx = 0;
    main.GetScales(&fx, nullptr);
    QCOMPARE(fx, 0.5);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QImage& p = popup->Picture();
            int dark = 0;
            for (int row = 2; row < 10; ++row)
                for (int x = 0; x < 192; ++x) dark += qRed(DotIn(p, *popup, x, row)) < 0x80;
            return dark > 10;
        }(),
        20000);
    main.SendMessage(WM_APP_LCD_CHANGED);
    const QImage face = main.GetFaceWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& shown = popup->Picture();
    int dots = 0, differ = 0;
    for (int row = 1; row <= 63; ++row) {
        for (int x = 0; x < 192; ++x) {
            ++dots;
            differ += DotIn(face, main, x, row) != DotIn(shown, *popup, x, row);
        }
    }
    QCOMPARE(dots, 192 * 63);
    QCOMPARE(differ, 0);
    main.DestroyWindow();
}

void TestPopupDisplay::pinnedWhileTheAboutBoxRuns() {
    CTessaronEmulatorDlg main;
    int pinned = -1;
    QWidget* owner = nullptr;
    QWidget* modal = nullptr;
    QTimer::singleShot(0, &main, [&] {
        main.SendMessage(WM_COMMAND, ID_TB_POPUP_DISPLAY);
        QTimer::singleShot(20, &main, [&] {
            if (DisplayDialog* popup = main.GetDisplayDialog()) {
                pinned = popup->PinnedMode(true);
                owner = popup->GetPinOwner();
            }
            modal = main.GetModalDialog();
            if (modal)
                modal->close();
        });
        main.SendMessage(WM_COMMAND, ID_APP_ABOUT);
        // The about box has ended: unpinned.
        if (DisplayDialog* popup = main.GetDisplayDialog()) {
            if (popup->PinnedMode(true) != 0 || popup->GetPinOwner())
                pinned = -2;
        }
        main.SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    main.DoModal();
    QCOMPARE(pinned, 1);
    QVERIFY(modal);
    QCOMPARE(owner, modal);
}

void TestPopupDisplay::captureFromItsBar() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TB_POPUP_DISPLAY);
    DisplayDialog* popup = main.GetDisplayDialog();
    QVERIFY(popup);
    const int before = m_env.doubles.clipboard.SetCount();
    QTest::mouseClick(popup->GetToolBar()->ButtonFor(ID_TB_CAPTURE), Qt::LeftButton);
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before + 1);
    QCOMPARE(m_env.doubles.clipboard.Content().image.size(), QSize(194, 75));
    main.DestroyWindow();
}

QTEST_MAIN(TestPopupDisplay)
#include "tst_popup_display.moc"
