// The about box and its link: the version text from the build's version, the
// box's texts and ROM line from an identification block in simulated memory
// (an early NUL, a block that cannot be read), R_VER written and kept after
// the program's exit, and the link's cursor, colour and click.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>


#include "Corvex.h"
#include "settings/ProfileSettings.h"
#include "calculator/T6Control.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "about/AboutDlg.h"
#include "about/ProgramVersion.h"
#include "about/UrlLinkedStaticText.h"
#include "platform/AppMessages.h"
#include "platform/UiBridge.h"
#include "WindowTestSupport.h"

namespace {

constexpr UINT kIdAddress = 0x71FEE;

void Move(QWidget* w, const QPoint& p) {
    QMouseEvent event(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

void Press(QWidget* w, const QPoint& p) {
    QMouseEvent event(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

}  // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void versionText_data();
    void versionText();
    void textsAndRomLineFromTheIdentificationBlock_data();
    void textsAndRomLineFromTheIdentificationBlock();
    void romVersionIsKeptAfterExit();
    void linkCursorFollowsTheMeasuredText();
    void linkClickOpensOnlyOnTheText();

private:
    WindowTestEnvironment m_env;
};

void TestAbout::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestAbout::init() {
    QVERIFY(m_env.Begin());
}

void TestAbout::cleanup() {
    m_env.End();
}

void TestAbout::cleanupTestCase() {
    m_env.UnloadModel();
}

void TestAbout::versionText_data() {
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("shown");
    QTest::newRow("four numbers") << "0.9.0.4" << "0.9.0.4";
    QTest::newRow("large numbers in full") << "10.0.123.65535" << "10.0.123.65535";
    QTest::newRow("missing numbers are 0") << "1.2" << "1.2.0.0";
    QTest::newRow("no leading zeros") << "01.002.3" << "1.2.3.0";
    QTest::newRow("no version") << "" << "";
    QTest::newRow("five numbers") << "1.2.3.4.5" << "";
    QTest::newRow("not a number") << "1.x" << "";
    QTest::newRow("sign") << "-1.2" << "";
    QTest::newRow("empty field") << "1..2" << "";
    QTest::newRow("beyond 32 bits") << "4294967296" << "";
}

void TestAbout::versionText() {
    QFETCH(QString, built);
    QFETCH(QString, shown);
    QCOMPARE(FormatFileVersion(built), shown);
}

void TestAbout::textsAndRomLineFromTheIdentificationBlock_data() {
    QTest::addColumn<QByteArray>("id");  // the ten bytes at 0x71FEE
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("rom");
    QTest::newRow("full") << QByteArray("ABCDEFGH\x34\x12", 10) << true << "ABCDEF GH 1234";
    QTest::newRow("texts end at a NUL") << QByteArray("AB\0DEFG\0\xCD\xAB", 10) << true << "AB G abcd";
    // The block outside data memory: every part empty, never stale bytes.
    QTest::newRow("read fails") << QByteArray("ABCDEFGH\x34\x12", 10) << false << "  ";
}

void TestAbout::textsAndRomLineFromTheIdentificationBlock() {
    QFETCH(QByteArray, id);
    QFETCH(bool, readable);
    QFETCH(QString, rom);
    // Simulated memory as the main window's set-up leaves it, with the
    // identification block written; no run thread.
    QCOMPARE(SetMemoryModel(1), int32_t(SIM_OK));
    QCOMPARE(SetCodeMemorySize(0, 0x7FFFF), int32_t(SIM_OK));
    QCOMPARE(SetDataMemorySize(0x9000, 0x18FFFF), int32_t(SIM_OK));
    QCOMPARE(WriteDataMemory(kIdAddress, 10, reinterpret_cast<BYTE*>(id.data())), int32_t(SIM_OK));
    if (!readable)
        QCOMPARE(SetDataMemorySize(0x9000, 0xFFFF), int32_t(SIM_OK));
    {
        ProfileSettings record(false);
        record.SetString(ProfileSettings::R_VER, QStringLiteral("STALE"));
    }
    platform::RecordingBridge bridge;
    T6Control control(bridge);
    CAboutDlg box(nullptr, control);
    QVERIFY(box.OnInitDialog());

    QCOMPARE(box.windowTitle(), QStringLiteral("About qn-Tessaron Emulator"));
    QCOMPARE(box.ProductLine()->text(), QStringLiteral("PREVUE Tessaron Emulator for qn-Tessaron"));
    QCOMPARE(box.VersionLine()->text(), QStringLiteral("Version ") + GetFileVersionString());
    QCOMPARE(GetFileVersionString(), QStringLiteral("0.1.0.0"));
    QCOMPARE(box.Notice()->text(),
             QStringLiteral("Copyright (C) 2026\nVARNE Corporation. All rights reserved."));
    QCOMPARE(box.Link()->Text(), QStringLiteral("https://edu.varne.example/"));
    QCOMPARE(box.Link()->Url(), box.Link()->Text());
    QCOMPARE(box.RomInfo()->toPlainText(), QStringLiteral("ROM Info: ") + rom);
    QVERIFY(box.RomInfo()->isReadOnly());
    QString stored;
    QCOMPARE(ProfileSettings::ReadString(ProfileSettings::R_VER, stored), rom);
    SetDataMemorySize(0x9000, 0x18FFFF);
}

void TestAbout::romVersionIsKeptAfterExit() {
    CTessaronEmulatorDlg main;
    bool shown = false;
    QTimer::singleShot(0, &main, [&] {
        QTimer::singleShot(20, &main, [&] {
            if (auto* box = qobject_cast<CAboutDlg*>(main.GetModalDialog())) {
                shown = box->isVisible();
                box->accept();
            }
        });
        main.SendMessage(WM_COMMAND, ID_APP_ABOUT);
        main.SendMessage(WM_COMMAND, ID_WINDOW_EXIT);
    });
    QCOMPARE(main.DoModal(), 0);
    QVERIFY(shown);
    // The demo firmware's identification, not overwritten by the final save.
    QString stored;
    QCOMPARE(ProfileSettings::ReadString(ProfileSettings::R_VER, stored), QStringLiteral("T6DEMO 01 0100"));
}

void TestAbout::linkCursorFollowsTheMeasuredText() {
    QWidget parent;
    parent.setFont(QFont(QStringLiteral("Arial"), 8));
    auto* link = new CUrlLinkedStaticText(&parent);
    link->SetText(QStringLiteral("https://edu.varne.example/"));
    link->setGeometry(10, 10, 400, 30);
    parent.resize(420, 50);

    // Before the first paint nothing is measured: no point hits the text.
    QVERIFY(!link->HitTest(QPoint(2, 2)));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    link->grab();  // the first paint creates the underlined font
    QVERIFY(!link->IsSizeKnown());
    QVERIFY(link->HitTest(QPoint(1, 1)));  // measures first
    QVERIFY(link->IsSizeKnown());
    const QSize text = link->TextSize();
    QVERIFY(text.width() > 50 && text.width() < 390);
    QCOMPARE(text.height(), QFontMetrics(parent.font()).height());

    const QPoint onText(text.width() / 2, text.height() / 2);
    const QPoint pastText(text.width() + 5, text.height() / 2);
    // The first move only starts watching for the pointer leaving.
    Move(link, onText);
    QVERIFY(link->IsTracking());
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    // From the second move on the cursor follows the text.
    Move(link, onText);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    Move(link, pastText);
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    Move(link, QPoint(1, text.height() + 2));
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
    Move(link, onText);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    // Leaving sets the arrow and ends the watch.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(link, &leave);
    QVERIFY(!link->IsTracking());
    QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);

    // Blue, underlined, in the parent's font.
    QCOMPARE(link->TextColor(), QColor(0, 0, 255));
    const QImage shot = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool blue = false;
    for (int y = 0; y < text.height() && !blue; ++y)
        for (int x = 0; x < text.width() && !blue; ++x) {
            const QRgb p = shot.pixel(x, y);
            blue = qBlue(p) > 200 && qRed(p) < 80 && qGreen(p) < 80;
        }
    QVERIFY(blue);
}

void TestAbout::linkClickOpensOnlyOnTheText() {
    QWidget parent;
    auto* link = new CUrlLinkedStaticText(&parent);
    link->SetText(QStringLiteral("https://edu.varne.example/"));
    link->setGeometry(0, 0, 400, 30);
    link->SetUrl(QStringLiteral("https://edu.varne.example/"));
    // A click before the first paint, and a click beside the text, open
    // nothing.
    Press(link, QPoint(2, 2));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    link->grab();
    QVERIFY(link->HitTest(QPoint(1, 1)));
    const QSize text = link->TextSize();
    Press(link, QPoint(text.width() + 5, 2));
    Press(link, QPoint(2, text.height() + 1));
    QVERIFY(m_env.doubles.urls.Launched().isEmpty());
    // On the text: the address opens.
    Press(link, QPoint(2, 2));
    QCOMPARE(m_env.doubles.urls.Launched(), QStringList{QStringLiteral("https://edu.varne.example/")});
    // Only web addresses open.
    link->SetUrl(QStringLiteral("file:///etc/passwd"));
    Press(link, QPoint(2, 2));
    QCOMPARE(m_env.doubles.urls.Launched().size(), 1);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
