// The tool bar: one button per row whatever the strip holds, buttons set by
// command id (unknown ids change nothing), clicks that report the command
// without flipping the check mark, the layout across the parent and the
// focus hand-over, the strips with their transparent cyan.
#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "dialogs/Tessaron_ToolBar.h"
#include "platform/AppMessages.h"

namespace {

const ToolBarButton kKeylogRows[5] = {
    {ID_KEYLOG_COPY, 0, 125},        {ID_KEYLOG_SELECT_ALL, 1, 126}, {ID_KEYLOG_CLEAR, 2, 127},
    {ID_KEYLOG_FONT_LARGER, 3, 128}, {ID_KEYLOG_FONT_SMALLER, 4, 129},
};

// More rows than strip 133 has images, with ids of no other bar.
const ToolBarButton kSixRows[6] = {
    {40001, 0, 113}, {40002, 1, 0}, {40003, 2, 0}, {40004, 3, 0}, {40005, 7, 0}, {40006, -1, 0},
};

bool IsTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

}  // namespace

class TestToolBar : public QObject {
    Q_OBJECT

private slots:
    void rowsGiveButtons_data();
    void rowsGiveButtons();
    void mainBarHasItsFourButtons();
    void noParentNoButtons();
    void unknownIdsChangeNothing();
    void clickReportsTheCommandAndKeepsTheCheckMark();
    void relayoutSpansTheParentAndHandsOverFocus();
    void stripsHaveTheirImagesWithCyanTransparent();
};

void TestToolBar::rowsGiveButtons_data() {
    QTest::addColumn<uint>("bitmap");
    QTest::addColumn<int>("rows");
    QTest::newRow("strip 133, one row") << 133u << 1;
    QTest::newRow("strip 133 (2 images), six rows") << 133u << 6;
    QTest::newRow("strip 130 (8 images), two rows") << 130u << 2;
    QTest::newRow("unknown strip, six rows") << 999u << 6;
    QTest::newRow("no rows") << 153u << 0;
}

void TestToolBar::rowsGiveButtons() {
    QFETCH(uint, bitmap);
    QFETCH(int, rows);
    QWidget parent;
    Tessaron_ToolBar bar(&parent, bitmap, rows, kSixRows);
    QVERIFY(bar.Create());
    QCOMPARE(bar.ButtonCount(), rows);
    for (int i = 0; i < rows; ++i) {
        QToolButton* b = bar.ButtonAt(i);
        QVERIFY(b);
        QCOMPARE(bar.ButtonFor(kSixRows[i].nCommandId), b);
        QVERIFY(bar.IsButtonEnabled(kSixRows[i].nCommandId));
        QVERIFY(!bar.IsButtonChecked(kSixRows[i].nCommandId));
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    // Tool tip: the row's string, when it is not blank.
    if (rows > 1) {
        QCOMPARE(bar.ButtonAt(0)->toolTip(), QStringLiteral("Capture"));
        QVERIFY(bar.ButtonAt(1)->toolTip().isEmpty());
    }
    // Creating twice keeps the buttons.
    QVERIFY(bar.Create());
    QCOMPARE(bar.ButtonCount(), rows);
}

void TestToolBar::mainBarHasItsFourButtons() {
    QWidget window;
    Tessaron_ToolBar bar(&window);
    QVERIFY(bar.Create());
    QCOMPARE(bar.ButtonCount(), 4);
    const uint32_t ids[] = {ID_TB_NORMAL, ID_TB_FIT, ID_TB_POPUP_DISPLAY, ID_TB_CAPTURE};
    const char* tips[] = {"Normal", "Fit", "Pop-up Display", "Capture"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(bar.ButtonAt(i), bar.ButtonFor(ids[i]));
        QCOMPARE(bar.ButtonAt(i)->toolTip(), QString::fromLatin1(tips[i]));
    }
    QCOMPARE(bar.parentWidget(), &window);

    // The key log bar's tool tips are single blanks: no tool tips.
    Tessaron_ToolBar keylog(&window, IDR_TOOLBAR_KEYLOG, 5, kKeylogRows);
    QVERIFY(keylog.Create());
    QCOMPARE(keylog.ButtonCount(), 5);
    for (int i = 0; i < 5; ++i) QVERIFY(keylog.ButtonAt(i)->toolTip().isEmpty());
}

void TestToolBar::noParentNoButtons() {
    Tessaron_ToolBar bar(nullptr, IDR_TOOLBAR_POPUP, 1, kSixRows);
    QVERIFY(!bar.Create());
    QCOMPARE(bar.ButtonCount(), 0);
    bar.CheckButton(40001, true);
    bar.EnableButton(40001, true);
    QVERIFY(!bar.IsButtonEnabled(40001));
    bar.Relayout();
}

void TestToolBar::unknownIdsChangeNothing() {
    QWidget window;
    Tessaron_ToolBar bar(&window);
    // Before Create there are no buttons at all.
    QVERIFY(!bar.IsButtonEnabled(ID_TB_NORMAL));
    QVERIFY(bar.Create());

    // The main bar has no buttons for these four commands of its resource.
    for (uint32_t id : {ID_TB_KEYLOG, ID_TB_OUTER_FRAME, ID_TB_CAPTURE_KEY, ID_TB_MEMORY_WRITE}) {
        bar.EnableButton(id, true);
        bar.CheckButton(id, true);
        QVERIFY(!bar.IsButtonEnabled(id));
        QVERIFY(!bar.IsButtonChecked(id));
    }
    for (int i = 0; i < bar.ButtonCount(); ++i) {
        QVERIFY(bar.ButtonAt(i)->isEnabled());
        QVERIFY(!bar.ButtonAt(i)->isChecked());
    }

    bar.EnableButton(ID_TB_FIT, false);
    QVERIFY(!bar.IsButtonEnabled(ID_TB_FIT));
    QVERIFY(bar.IsButtonEnabled(ID_TB_NORMAL));
    bar.EnableButton(ID_TB_FIT, true);
    QVERIFY(bar.IsButtonEnabled(ID_TB_FIT));
    // Enabled state of the button itself, not of its (hidden) window.
    window.setEnabled(false);
    QVERIFY(bar.IsButtonEnabled(ID_TB_FIT));
}

void TestToolBar::clickReportsTheCommandAndKeepsTheCheckMark() {
    QWidget window;
    window.resize(300, 200);
    Tessaron_ToolBar bar(&window);
    QVERIFY(bar.Create());
    window.show();
    QSignalSpy spy(&bar, &Tessaron_ToolBar::commandTriggered);

    QToolButton* popup = bar.ButtonFor(ID_TB_POPUP_DISPLAY);
    QTest::mouseClick(popup, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<uint32_t>(), ID_TB_POPUP_DISPLAY);
    QVERIFY(!popup->isChecked());

    bar.CheckButton(ID_TB_POPUP_DISPLAY, true);
    QVERIFY(bar.IsButtonChecked(ID_TB_POPUP_DISPLAY));
    QTest::mouseClick(popup, Qt::LeftButton);
    popup->click();
    QCOMPARE(spy.count(), 3);
    QVERIFY(bar.IsButtonChecked(ID_TB_POPUP_DISPLAY));

    // A disabled button reports nothing.
    bar.EnableButton(ID_TB_CAPTURE, false);
    QTest::mouseClick(bar.ButtonFor(ID_TB_CAPTURE), Qt::LeftButton);
    QCOMPARE(spy.count(), 3);
}

void TestToolBar::relayoutSpansTheParentAndHandsOverFocus() {
    QWidget window;
    window.resize(320, 240);
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    auto* other = new QPushButton(QStringLiteral("Other"), &window);
    ok->move(10, 100);
    other->move(10, 150);
    Tessaron_ToolBar bar(&window);
    QVERIFY(bar.Create());
    bar.SetFocusWindow(ok);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    other->setFocus();
    QCOMPARE(window.focusWidget(), other);
    bar.Relayout();
    const int height = bar.FixedHeight();
    QVERIFY(height >= Tessaron_ToolBar::kImageHeight);
    QCOMPARE(bar.geometry(), QRect(0, 0, 320, height));
    QCOMPARE(window.focusWidget(), ok);

    window.resize(611, 400);
    other->setFocus();
    bar.Relayout();
    QCOMPARE(bar.geometry(), QRect(0, 0, 611, height));
    QCOMPARE(window.focusWidget(), ok);

    // Clicking a button leaves the focus where it is.
    QTest::mouseClick(bar.ButtonFor(ID_TB_FIT), Qt::LeftButton);
    QCOMPARE(window.focusWidget(), ok);

    // Without a focus window the focus stays put.
    bar.SetFocusWindow(nullptr);
    other->setFocus();
    bar.Relayout();
    QCOMPARE(window.focusWidget(), other);
}

void TestToolBar::stripsHaveTheirImagesWithCyanTransparent() {
    const struct {
        uint32_t id;
        int images;
    } strips[] = {{130, 8}, {133, 2}, {149, 5}, {153, 3}};
    for (const auto& s : strips) {
        const QImage strip = Tessaron_ToolBar::LoadStrip(s.id);
        QVERIFY2(!strip.isNull(), qPrintable(QString::number(s.id)));
        QCOMPARE(strip.width(), s.images * Tessaron_ToolBar::kImageWidth);
        QCOMPARE(strip.height(), Tessaron_ToolBar::kImageHeight);
        int transparent = 0, opaque = 0;
        for (int y = 0; y < strip.height(); ++y)
            for (int x = 0; x < strip.width(); ++x) {
                const QRgb p = strip.pixel(x, y);
                if (qAlpha(p) == 0) ++transparent;
                else if (qAlpha(p) == 255) ++opaque;
                // No cyan is left visible.
                QVERIFY(!(qAlpha(p) != 0 && qRed(p) == 0 && qGreen(p) == 255 && qBlue(p) == 255));
            }
        QCOMPARE(transparent + opaque, strip.width() * strip.height());
        QVERIFY(transparent > 0 && opaque > 0);
        // Every image draws something.
        for (int i = 0; i < s.images; ++i)
            QVERIFY(!IsTransparent(Tessaron_ToolBar::StripImage(strip, i)));
        QVERIFY(IsTransparent(Tessaron_ToolBar::StripImage(strip, s.images)));
    }
    // The first pixel of the main strip is background cyan in the file.
    QCOMPARE(qAlpha(Tessaron_ToolBar::LoadStrip(130).pixel(0, 0)), 0);
    QVERIFY(Tessaron_ToolBar::LoadStrip(999).isNull());
}

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
