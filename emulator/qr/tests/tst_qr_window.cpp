// The QR window: on its own (the first opening beside the owner at zoom 1,
// the client sizes, the snap after a drag or a resize, fit and zoom 1, the
// dots black on white, the copy without margin, the click that opens only
// web addresses, the close box, what destruction saves and a saved
// rectangle restored, keys handed to the owner), and with the main window
// running the demo firmware (the code of each type read back with libzbar
// from the window and from the clipboard, the open / closed-by-the-user /
// withdrawn cycle, the long texts on the click's path, the settings at exit,
// the window placed again when the monitors change, pinned while the about
// box runs).
//
// The window on its own talks to a recording bridge in place of the main
// window. The screens are the recording doubles' one 1920 x 1080 screen with
// a work area of 1920 x 1040; settings go to a temporary file; web
// addresses go to the recording URL handler.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "settings/ProfileSettings.h"
#include "QrDecode.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "WindowTestSupport.h"
#include "platform/AppMessages.h"
#include "qr/QRDialog.h"
#include "qr/QrCode.h"

namespace {

using Pixels = std::array<uint8_t, 256 * 64>;

const char* const kAddress3 = "https://example.com/t6demo/qr3";
const char* const kAddress11 = "https://example.com/t6demo/qr11";

// Face keys of the demo firmware (bKI, bKO).
struct Key {
    uint32_t ki, ko;
};
constexpr Key kF1{128, 2}, kF2{128, 32}, kAc{4, 16}, kShift{32, 1}, kOne{1, 1};

// A square of type n with a dot in each grey at its corners and one dot
// outside it on the right.
Pixels CornerDots(int n) {
    Pixels p{};
    auto dot = [&p](int column, int row, uint8_t v) { p[size_t(row) * 256 + size_t(column)] = v; };
    dot(64, 2, 1);
    dot(63 + n, 2, 2);
    dot(64, 1 + n, 3);
    dot(63 + n, 1 + n, 1);
    dot(64 + n, 2, 3);
    return p;
}

QImage Shown(QWidget& window) {
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The window's size for zoom z of an n-dot code under a tool bar of height top.
QSize WindowFor(int n, int z, int top) { return QSize(80 + n * z, top + 80 + n * z); }

// Sizes the window (its corner kept) to the window of zoom for its code, as
// the program does.
void SizeToZoom(QRDialog& dlg, int zoom) {
    const int side = 80 + zoom * dlg.GetCodeSize();
    const QPoint at = dlg.geometry().topLeft();
    dlg.SetWindowPos(RECT{at.x(), at.y(), at.x() + side, at.y() + dlg.GetTop() + side});
}

// Whether window lies beside owner on the owner's side with more room of a
// 1920-pixel screen, one pixel apart, tops level.
bool BesideOwner(const QWidget& window, const QWidget& owner) {
    const QRect o = owner.frameGeometry();
    const QRect g = window.frameGeometry();
    const bool left = o.left() > 1920 - (o.right() + 1);
    return g.top() == o.top() && (left ? g.right() == o.left() - 2 : g.left() == o.right() + 2);
}

}  // namespace

class TestQrWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // The window on its own.
    void firstOpenIsBesideTheOwnerAtZoom1_data();
    void firstOpenIsBesideTheOwnerAtZoom1();
    void clientAreaIsTheCodeWithItsMargins_data();
    void clientAreaIsTheCodeWithItsMargins();
    void sizeChangesSnapToAZoom_data();
    void sizeChangesSnapToAZoom();
    void fitAndZoom1();
    void maximiseTakesTheLargestZoomAndRestoreGoesBack();
    void dotsAreBlackOnWhiteFromItsOwnCopy();
    void copyIsTheCodeAloneAtTheZoom_data();
    void copyIsTheCodeAloneAtTheZoom();
    void clickOpensOnlyWebAddresses_data();
    void clickOpensOnlyWebAddresses();
    void closeBoxSendsClosedAndHides();
    void destructionSavesZoomAndPlace();
    void keysMakeTheOwnerActive();

    // With the main window and the demo firmware.
    void firmwareCodeReadsBackFromWindowAndClipboard_data();
    void firmwareCodeReadsBackFromWindowAndClipboard();
    void closedByTheUserStaysClosedUntilTheFirmwareLeaves();
    void longTextIsWhatAClickOpens_data();
    void longTextIsWhatAClickOpens();
    void exitSavesItsSettingsAndTheNextStartForgetsThePlace();
    void monitorChangePlacesItBesideTheMainWindow();
    void pinnedWhileTheAboutBoxRuns();

private:
    // A QR window over m_owner with a text, created (placed and shown).
    std::unique_ptr<QRDialog> NewQr(int type, const char* text = kAddress3);
    // The main window with the QR window of a firmware QR screen open.
    QRDialog* OpenFromFirmware(CTessaronEmulatorDlg& main, std::initializer_list<Key> keys);

    ToolWindowFixture m_fix;
    WindowTestEnvironment& m_env = m_fix.env;
    platform::RecordingBridge& m_bridge = m_fix.bridge;
    std::unique_ptr<QWidget>& m_owner = m_fix.owner;
};

void TestQrWindow::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestQrWindow::init() {
    QVERIFY(m_fix.Begin());
}

void TestQrWindow::cleanup() {
    m_fix.End();
}

void TestQrWindow::cleanupTestCase() {
    m_env.UnloadModel();
}

std::unique_ptr<QRDialog> TestQrWindow::NewQr(int type, const char* text) {
    auto dlg = std::make_unique<QRDialog>(m_owner.get(), &m_bridge, 7);
    dlg->SetQRText(text, text ? std::strlen(text) : 0, type);
    dlg->Create();
    return dlg;
}

// ---------------------------------------------------------------------------
// The window on its own

void TestQrWindow::firstOpenIsBesideTheOwnerAtZoom1_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("savedZoom");  // QR_ZOOM in the settings
    QTest::addColumn<int>("ownerX");
    QTest::addColumn<bool>("right");     // beside the owner's right edge
    QTest::newRow("type 3, QR_ZOOM 0") << 3 << 0 << 100 << true;
    QTest::newRow("type 11, QR_ZOOM 1") << 11 << 1 << 100 << true;
    QTest::newRow("type 3, QR_ZOOM 3") << 3 << 3 << 100 << true;
    QTest::newRow("owner on the right of the screen") << 11 << 2 << 1500 << false;
}

void TestQrWindow::firstOpenIsBesideTheOwnerAtZoom1() {
    QFETCH(int, type);
    QFETCH(int, savedZoom);
    QFETCH(int, ownerX);
    QFETCH(bool, right);
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::QR_ZOOM, savedZoom);
    }
    m_owner->move(ownerX, 50);
    auto dlg = NewQr(type);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QStringLiteral("QR Code Display"));
    const int top = dlg->GetTop();
    QVERIFY(top > 0);
    QCOMPARE(dlg->GetToolBar()->ButtonCount(), 3);
    // Whatever QR_ZOOM was, the first window in a run has zoom 1.
    QCOMPARE(dlg->GetZoom(), 1);
    const int n = qr::CodeSize(type);
    QCOMPARE(dlg->size(), WindowFor(n, 1, top));
    // Beside the owner, one pixel apart, tops level.
    QVERIFY(BesideOwner(*dlg, *m_owner));
    QCOMPARE(dlg->frameGeometry().left() > m_owner->frameGeometry().left(), right);
}

void TestQrWindow::clientAreaIsTheCodeWithItsMargins_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("side");  // the client area below the tool bar
    QTest::newRow("type 3 at zoom 1") << 3 << 1 << 138;
    QTest::newRow("type 11 at zoom 1") << 11 << 1 << 141;
    QTest::newRow("type 3 at zoom 4") << 3 << 4 << 312;
    QTest::newRow("type 11 at zoom 4") << 11 << 4 << 324;
}

void TestQrWindow::clientAreaIsTheCodeWithItsMargins() {
    QFETCH(int, type);
    QFETCH(int, zoom);
    QFETCH(int, side);
    auto dlg = NewQr(type);
    const int top = dlg->GetTop();
    // Sized by the program to the window of that zoom: it takes the zoom.
    SizeToZoom(*dlg, zoom);
    QCOMPARE(dlg->GetZoom(), zoom);
    QCOMPARE(dlg->size(), QSize(side, top + side));
    QCOMPARE(dlg->minimumSize(), WindowFor(qr::CodeSize(type), 1, top));
}

void TestQrWindow::sizeChangesSnapToAZoom_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("drag");  // a user's drag, else the program's resize
    QTest::addColumn<QSize>("code");  // the room for the code after the change
    QTest::addColumn<int>("zoom");   // from zoom 2
    // A drag that enlarges one side only: the larger fit decides.
    QTest::newRow("drag wider") << 11 << true << QSize(300, 122) << 4;
    QTest::newRow("drag taller") << 3 << true << QSize(116, 200) << 3;
    // A drag that makes a side smaller: the smaller fit decides.
    QTest::newRow("drag narrower") << 11 << true << QSize(70, 122) << 1;
    QTest::newRow("drag both larger") << 3 << true << QSize(240, 180) << 3;
    QTest::newRow("drag below one code") << 3 << true << QSize(20, 20) << 1;
    QTest::newRow("drag that moves only") << 11 << true << QSize(122, 122) << 2;
    // Outside a drag the smaller side decides.
    QTest::newRow("resized wider") << 11 << false << QSize(300, 122) << 2;
    QTest::newRow("resized larger") << 3 << false << QSize(240, 180) << 3;
}

void TestQrWindow::sizeChangesSnapToAZoom() {
    QFETCH(int, type);
    QFETCH(bool, drag);
    QFETCH(QSize, code);
    QFETCH(int, zoom);
    auto dlg = NewQr(type);
    const int n = qr::CodeSize(type);
    const int top = dlg->GetTop();
    const QPoint at = dlg->geometry().topLeft();
    SizeToZoom(*dlg, 2);
    QCOMPARE(dlg->GetZoom(), 2);
    const QSize to(code.width() + 80, code.height() + top + 80);
    if (drag) {
        if (to == dlg->size())
            dlg->move(at + QPoint(30, 20));
        else
            dlg->resize(to);
        dlg->GetSizeTracker()->SettleNow();
    } else {
        dlg->SetWindowPos(RECT{at.x(), at.y(), at.x() + to.width(), at.y() + to.height()});
    }
    QVERIFY(!dlg->IsSizing());
    QCOMPARE(dlg->GetZoom(), zoom);
    // Always exactly 80 + N x zoom square below the tool bar, the corner kept.
    QCOMPARE(dlg->size(), WindowFor(n, zoom, top));
    if (to != WindowFor(n, 2, top))
        QCOMPARE(dlg->geometry().topLeft(), at);
}

void TestQrWindow::fitAndZoom1() {
    auto dlg = NewQr(11);
    const int top = dlg->GetTop();
    dlg->SetWindowPos(RECT{300, 10, 300 + 141, 10 + top + 141});
    QTest::mouseClick(dlg->GetToolBar()->ButtonFor(ID_QR_ZOOM_FIT), Qt::LeftButton);
    // The work area is 1920 x 1040: the height decides.
    const int fit = (1040 - 80 - top) / 61;
    QCOMPARE(dlg->GetZoom(), fit);
    QCOMPARE(dlg->size(), WindowFor(61, fit, top));
    QCOMPARE(dlg->geometry().topLeft(), QPoint(300, 10));
    QTest::mouseClick(dlg->GetToolBar()->ButtonFor(ID_QR_ZOOM_1), Qt::LeftButton);
    QCOMPARE(dlg->GetZoom(), 1);
    QCOMPARE(dlg->size(), WindowFor(61, 1, top));
    QCOMPARE(dlg->geometry().topLeft(), QPoint(300, 10));
}

// A window manager may maximise the window whatever it asks: the code then
// takes the largest zoom the maximised window holds; restored, the window
// has its size and zoom from before.
void TestQrWindow::maximiseTakesTheLargestZoomAndRestoreGoesBack() {
    auto dlg = NewQr(3);
    const int top = dlg->GetTop();
    SizeToZoom(*dlg, 2);
    const QRect normal = dlg->geometry();
    QCOMPARE(dlg->GetZoom(), 2);
    const Pixels pixels = CornerDots(58);
    dlg->Redraw(pixels.data());

    dlg->showMaximized();
    QTRY_VERIFY(dlg->isMaximized() && dlg->width() > normal.width());
    const int zoom = std::min(dlg->width() - 80, dlg->height() - top - 80) / 58;
    QVERIFY(zoom > 2);
    QCOMPARE(dlg->GetZoom(), zoom);
    // The far corner dot is drawn at that zoom.
    const QImage shown = Shown(*dlg);
    const int far = 40 + 57 * zoom + zoom / 2;
    QCOMPARE(shown.pixel(far, top + 40 + zoom / 2), qRgb(0, 0, 0));
    QCOMPARE(shown.pixel(far, top + 40 + zoom + zoom / 2), qRgb(255, 255, 255));

    dlg->showNormal();
    QTRY_VERIFY(!dlg->isMaximized() && dlg->geometry() == normal);
    QCOMPARE(dlg->GetZoom(), 2);
}

void TestQrWindow::dotsAreBlackOnWhiteFromItsOwnCopy() {
    auto dlg = NewQr(3);
    const int top = dlg->GetTop();
    SizeToZoom(*dlg, 2);
    Pixels pixels = CornerDots(58);
    dlg->Redraw(pixels.data());
    // Dot (x, y) of the square is the 2 x 2 block at (40 + 2x, top + 40 + 2y).
    auto block = [&](const QImage& shown, int x, int y) {
        const QRgb c = shown.pixel(40 + 2 * x, top + 40 + 2 * y);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                if (shown.pixel(40 + 2 * x + dx, top + 40 + 2 * y + dy) != c)
                    return qRgb(1, 2, 3);
        return c;
    };
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    QImage shown = Shown(*dlg);
    QCOMPARE(shown.size(), dlg->size());
    for (const QPoint d : {QPoint(0, 0), QPoint(57, 0), QPoint(0, 57), QPoint(57, 57)})
        QCOMPARE(block(shown, d.x(), d.y()), black);
    QCOMPARE(block(shown, 1, 0), white);
    // The dot outside the square is not drawn: the margin is white.
    for (const QPoint p : {QPoint(20, top + 20), QPoint(40 + 116 + 10, top + 41), QPoint(60, top + 40 + 116 + 20)})
        QCOMPARE(shown.pixel(p), white);
    // The window keeps its copy: a changed LCD shows only with the next text.
    pixels.fill(0);
    dlg->Redraw(nullptr);
    QCOMPARE(block(Shown(*dlg), 0, 0), black);
    dlg->Redraw(pixels.data());
    QCOMPARE(block(Shown(*dlg), 0, 0), white);
}

void TestQrWindow::copyIsTheCodeAloneAtTheZoom_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("side");
    QTest::newRow("type 11 at zoom 3") << 11 << 3 << 183;
    QTest::newRow("type 3 at zoom 1") << 3 << 1 << 58;
    QTest::newRow("type 3 at zoom 2") << 3 << 2 << 116;
}

void TestQrWindow::copyIsTheCodeAloneAtTheZoom() {
    QFETCH(int, type);
    QFETCH(int, zoom);
    QFETCH(int, side);
    auto dlg = NewQr(type);
    SizeToZoom(*dlg, zoom);
    QCOMPARE(dlg->GetZoom(), zoom);
    const int n = qr::CodeSize(type);
    const Pixels pixels = CornerDots(n);
    dlg->Redraw(pixels.data());
    QTest::mouseClick(dlg->GetToolBar()->ButtonFor(ID_QR_COPY), Qt::LeftButton);
    const QImage copied = m_env.doubles.clipboard.Content().image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied.size(), QSize(side, side));
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    // The corners' dots reach the picture's edges; no margin.
    QCOMPARE(copied.pixel(0, 0), black);
    QCOMPARE(copied.pixel(side - 1, 0), black);
    QCOMPARE(copied.pixel(0, side - 1), black);
    QCOMPARE(copied.pixel(side - 1, side - 1), black);
    QCOMPARE(copied.pixel(zoom, 0), white);
}

void TestQrWindow::clickOpensOnlyWebAddresses_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("opened");  // empty: nothing opened
    QTest::newRow("https") << QByteArray(kAddress3) << QString::fromLatin1(kAddress3);
    QTest::newRow("http") << QByteArray("http://example.com/a?b=1") << QStringLiteral("http://example.com/a?b=1");
    QTest::newRow("file") << QByteArray("file:///etc/passwd") << QString();
    QTest::newRow("javascript") << QByteArray("javascript:alert(1)") << QString();
    QTest::newRow("relative") << QByteArray("t6demo/qr3") << QString();
    QTest::newRow("an argument after a blank") << QByteArray("https://example.com/ --new-window") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
}

void TestQrWindow::clickOpensOnlyWebAddresses() {
    QFETCH(QByteArray, text);
    QFETCH(QString, opened);
    auto dlg = NewQr(3, text.constData());
    const int top = dlg->GetTop();
    const qsizetype before = m_env.doubles.urls.Launched().size();
    // On the tool bar's empty part: nothing.
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(dlg->width() - 3, top / 2));
    QCOMPARE(m_env.doubles.urls.Launched().size(), before);
    // Anywhere below it: the text, when it is a web address.
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(10, top + 10));
    const QStringList launched = m_env.doubles.urls.Launched().mid(before);
    QCOMPARE(launched, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(dlg->cursor().shape(), opened.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void TestQrWindow::closeBoxSendsClosedAndHides() {
    auto dlg = NewQr(3);
    dlg->close();
    QVERIFY(!dlg->isVisible());
    const auto sent = m_bridge.RecordsOf(WM_APP_QR_CLOSED);
    QCOMPARE(sent.size(), size_t(1));
    QVERIFY(sent[0].sent);
    QCOMPARE(sent[0].target, platform::WindowHandle(7));
    // Hidden, not destroyed: the owner destroys it.
    QVERIFY(!dlg->IsWindowDestroyed());
}

void TestQrWindow::destructionSavesZoomAndPlace() {
    RECT at{};
    {
        auto dlg = NewQr(11);
        const int top = dlg->GetTop();
        dlg->SetWindowPos(RECT{600, 200, 600 + 80 + 183, 200 + top + 80 + 183});
        QCOMPARE(dlg->GetZoom(), 3);
        at = dlg->GetWindowRect();
        dlg->DestroyWindow();
    }
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM), 3);
    RECT saved{};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &saved), at);
    // Opened again: at the saved place, the zoom from its size (not from
    // QR_ZOOM).
    {
        ProfileSettings record(false);
        record.SetInt(ProfileSettings::QR_ZOOM, 1);
    }
    auto again = NewQr(11);
    QCOMPARE(again->GetWindowRect(), at);
    QCOMPARE(again->GetZoom(), 3);
    // A saved window of the other type's code: the zoom of its smaller side.
    auto other = NewQr(3);
    QCOMPARE(other->GetZoom(), 3);
    QCOMPARE(other->size(), WindowFor(58, 3, other->GetTop()));
}

void TestQrWindow::keysMakeTheOwnerActive() {
    auto dlg = NewQr(3);
    dlg->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), dlg.get());
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dlg.get();
    // Alt is the window manager's: the window stays active.
    QTest::keyClick(target, Qt::Key_Alt, Qt::AltModifier);
    QTest::qWait(20);
    QCOMPARE(QApplication::activeWindow(), dlg.get());
    QTest::keyClick(target, Qt::Key_Escape);
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_5);
    QTRY_COMPARE(QApplication::activeWindow(), m_owner.get());
    // Enter and Escape closed nothing.
    QVERIFY(dlg->isVisible());
    QVERIFY(m_bridge.RecordsOf(WM_APP_QR_CLOSED).empty());
}

// ---------------------------------------------------------------------------
// With the main window and the demo firmware

QRDialog* TestQrWindow::OpenFromFirmware(CTessaronEmulatorDlg& main, std::initializer_list<Key> keys) {
    // The main window framed and settled first, as it is long before a user
    // gets to a QR screen: the QR window is placed beside its frame.
    QElapsedTimer waited;
    waited.start();
    QRect settled;
    for (QElapsedTimer still; waited.elapsed() < 5000; QTest::qWait(20)) {
        const QRect now = main.frameGeometry();
        if (now != settled || CTessaronDialog::FrameMarginsOf(&main).isNull()) {
            settled = now;
            still.start();
        } else if (still.elapsed() >= 500) {
            break;
        }
    }
    for (const Key& k : keys)
        main.PushKey(k.ki, k.ko);
    while (!main.GetQrDialog() && waited.elapsed() < 20000)
        QTest::qWait(10);
    return main.GetQrDialog();
}

void TestQrWindow::firmwareCodeReadsBackFromWindowAndClipboard_data() {
    QTest::addColumn<uint>("ki");
    QTest::addColumn<uint>("ko");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");
    QTest::newRow("F1, type 3") << uint(kF1.ki) << uint(kF1.ko) << 3 << QString::fromLatin1(kAddress3);
    QTest::newRow("F2, type 11") << uint(kF2.ki) << uint(kF2.ko) << 11 << QString::fromLatin1(kAddress11);
}

void TestQrWindow::firmwareCodeReadsBackFromWindowAndClipboard() {
    QFETCH(uint, ki);
    QFETCH(uint, ko);
    QFETCH(int, type);
    QFETCH(QString, address);
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    QRDialog* dlg = OpenFromFirmware(main, {Key{ki, ko}});
    QVERIFY(dlg);
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->GetType(), type);
    QCOMPARE(dlg->GetText().value_or(QString()), address);
    // Beside the main window, which stays active.
    QVERIFY(BesideOwner(*dlg, main));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&main));

    // What the window shows reads back as the firmware's address (from two
    // pixels a dot, as a camera would need).
    const int n = qr::CodeSize(type);
    for (int zoom = 2; zoom <= 3; ++zoom) {
        SizeToZoom(*dlg, zoom);
        QCOMPARE(dlg->GetZoom(), zoom);
        QCOMPARE(QString::fromStdString(qrtest::DecodeQrImage(Shown(*dlg))), address);
    }

    // The copy: the code alone, N x 3 square; read with a quiet zone of four
    // modules put round it, as a document would give it.
    dlg->SendMessage(WM_COMMAND, ID_QR_COPY);
    const QImage copied = m_env.doubles.clipboard.Content().image;
    QCOMPARE(copied.size(), QSize(3 * n, 3 * n));
    QCOMPARE(QString::fromStdString(qrtest::DecodeQrImage(copied, 4 * 3)), address);

    // A click opens the address.
    const qsizetype before = m_env.doubles.urls.Launched().size();
    QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(20, dlg->GetTop() + 20));
    QCOMPARE(m_env.doubles.urls.Launched().mid(before), QStringList{address});

    // AC leaves the QR screen: the firmware withdraws the text, the window
    // closes.
    QPointer<QRDialog> window = dlg;
    main.PushKey(kAc.ki, kAc.ko);
    QTRY_VERIFY_WITH_TIMEOUT(!main.GetQrDialog(), 20000);
    QTRY_VERIFY(!window);
    main.DestroyWindow();
}

void TestQrWindow::closedByTheUserStaysClosedUntilTheFirmwareLeaves() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    QPointer<QRDialog> dlg = OpenFromFirmware(main, {kF1});
    QVERIFY(dlg);

    // The close box: the main window forgets it at once; the object goes
    // only once the close's own handling has returned.
    dlg->close();
    QVERIFY(dlg);
    QVERIFY(dlg->IsWindowDestroyed());
    QVERIFY(!main.GetQrDialog());
    QTRY_VERIFY(!dlg);

    // The QR screen goes on asking for keys, each time announcing its text:
    // the window stays closed.
    main.PushKey(kOne.ki, kOne.ko);
    QTRY_COMPARE(main.GetKeyCount(), 0);
    QTest::qWait(200);
    main.SendMessage(WM_APP_QR_DISPLAY, 1, 3);
    QVERIFY(!main.GetQrDialog());

    // The firmware leaves the QR screen (AC) and shows it again: it opens.
    main.PushKey(kAc.ki, kAc.ko);
    QTRY_COMPARE(main.GetKeyCount(), 0);
    dlg = OpenFromFirmware(main, {kF1});
    QVERIFY(dlg);
    // The firmware's withdrawal closes it.
    main.SendMessage(WM_APP_QR_DISPLAY, 0, 0);
    QVERIFY(!main.GetQrDialog());
    QTRY_VERIFY(!dlg);
    main.DestroyWindow();
}

void TestQrWindow::longTextIsWhatAClickOpens_data() {
    QTest::addColumn<uint>("ki");
    QTest::addColumn<uint>("ko");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("length");
    QTest::newRow("SHIFT F1: 5,000 bytes") << uint(kF1.ki) << uint(kF1.ko) << QString::fromLatin1(kAddress3) << 5000;
    QTest::newRow("SHIFT F2: 4,096 bytes") << uint(kF2.ki) << uint(kF2.ko) << QString::fromLatin1(kAddress11)
                                            << 4096;
}

void TestQrWindow::longTextIsWhatAClickOpens() {
    QFETCH(uint, ki);
    QFETCH(uint, ko);
    QFETCH(QString, address);
    QFETCH(int, length);
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    QRDialog* dlg = OpenFromFirmware(main, {kShift, Key{ki, ko}});
    QVERIFY(dlg);
    std::string held;
    int type = 0;
    QVERIFY(main.GetText(held, type));
    QCOMPARE(int(held.size()), length);
    // The whole text, as the firmware holds it, is what a click opens.
    const qsizetype before = m_env.doubles.urls.Launched().size();
    QTest::mouseClick(dlg, Qt::LeftButton, {}, QPoint(20, dlg->GetTop() + 20));
    const QStringList launched = m_env.doubles.urls.Launched().mid(before);
    QCOMPARE(launched.size(), 1);
    QCOMPARE(launched[0].size(), length);
    QCOMPARE(launched[0], QString::fromLatin1(held.c_str()));
    QVERIFY(launched[0].startsWith(address + QStringLiteral("?pad=")));
    // The code on the screen is the short address's.
    SizeToZoom(*dlg, 2);
    QCOMPARE(QString::fromStdString(qrtest::DecodeQrImage(Shown(*dlg))), address);
    main.DestroyWindow();
}

void TestQrWindow::exitSavesItsSettingsAndTheNextStartForgetsThePlace() {
    RECT at{};
    {
        CTessaronEmulatorDlg main;
        QVERIFY(main.Create());
        QRDialog* dlg = OpenFromFirmware(main, {kF2});
        QVERIFY(dlg);
        const int top = dlg->GetTop();
        dlg->SetWindowPos(RECT{700, 100, 700 + 80 + 122, 100 + top + 80 + 122});
        at = dlg->GetWindowRect();
        main.DestroyWindow();
        QVERIFY(!main.GetQrDialog());
    }
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM), 2);
    RECT saved{};
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &saved), at);
    // Every start empties the saved place.
    CTessaronEmulatorDlg next;
    QCOMPARE(ProfileSettings::ReadRect(ProfileSettings::QR_RECT, &saved), RECT{});
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::QR_ZOOM), 2);
}

void TestQrWindow::monitorChangePlacesItBesideTheMainWindow() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.grab();
    QRDialog* dlg = OpenFromFirmware(main, {kF1});
    QVERIFY(dlg);
    const int top = dlg->GetTop();
    dlg->SetWindowPos(RECT{900, 500, 900 + 80 + 116, 500 + top + 80 + 116});
    QCOMPARE(dlg->GetZoom(), 2);
    // A second monitor appears; the main window's next paint notices.
    platform::ScreenInfo second{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), 32, QStringLiteral("B")};
    std::vector<platform::ScreenInfo> screens = m_env.doubles.screens.Screens();
    screens.push_back(second);
    m_env.doubles.screens.SetScreens(screens);
    main.SendMessage(CTessaronEmulatorDlg::WM_PAINT);
    QVERIFY(BesideOwner(*dlg, main));
    QCOMPARE(dlg->GetZoom(), 1);
    QCOMPARE(dlg->size(), WindowFor(58, 1, top));
    main.DestroyWindow();
}

void TestQrWindow::pinnedWhileTheAboutBoxRuns() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    QPointer<QRDialog> dlg = OpenFromFirmware(main, {kF2});
    QVERIFY(dlg);
    const RECT before = dlg->GetWindowRect();
    int pinned = -1;
    QWidget* owner = nullptr;
    QWidget* modal = nullptr;
    RECT whilePinned{};
    int zoomWhilePinned = 0;
    QTimer::singleShot(20, &main, [&] {
        modal = main.GetModalDialog();
        if (dlg) {
            pinned = dlg->PinnedMode(true);
            owner = dlg->GetPinOwner();
            // A resize while pinned goes back; the zoom stays.
            dlg->resize(dlg->size() + QSize(200, 200));
        }
        QTimer::singleShot(100, &main, [&] {
            if (dlg) {
                whilePinned = dlg->GetWindowRect();
                zoomWhilePinned = dlg->GetZoom();
            }
            if (modal)
                modal->close();
        });
    });
    main.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    QVERIFY(modal);
    QCOMPARE(pinned, 1);
    QCOMPARE(owner, modal);
    QCOMPARE(whilePinned, before);
    QCOMPARE(zoomWhilePinned, 1);
    // The about box has ended: unpinned, still open.
    QVERIFY(dlg);
    QCOMPARE(dlg->PinnedMode(true), 0);
    QVERIFY(!dlg->GetPinOwner());
    main.DestroyWindow();
}

QTEST_MAIN(TestQrWindow)
#include "tst_qr_window.moc"
