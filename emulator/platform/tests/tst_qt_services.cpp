// The Qt implementations of the platform seams, offscreen: the clipboard
// keeps all forms at once, the screens list starts with the primary screen,
// a message box answers with the button pressed and refuses other threads.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

#include "platform/Services.h"

using namespace platform;

class TestQtServices : public QObject {
    Q_OBJECT

private slots:
    void clipboardKeepsEveryForm();
    void clipboardImage();
    void screensStartWithThePrimary();
    void messageBoxAnswersWithTheButtonPressed();
    void messageBoxRefusesOtherThreads();
    void programFolderIsTheExecutablesFolder();
};

// Text, RTF and HTML are set in one call and all three read back unchanged, so setting one form
// does not drop the others.
void TestQtServices::clipboardKeepsEveryForm() {
    ClipboardService* clipboard = QtServices().clipboard;
    ClipboardContent content;
    content.text = QString::fromUtf8("sin(30)=0.5 注意");
    content.rtf = QByteArray("{\\rtf1\\ansi sin(30)=0.5}");
    content.html = QByteArray("<b>sin(30)</b>=0.5");
    QVERIFY(clipboard->SetContent(content));
    const ClipboardContent back = clipboard->Content();
    QCOMPARE(back.text, content.text);
    QCOMPARE(back.rtf, content.rtf);
    QCOMPARE(back.html, content.html);
}

// Sets an image only. The size must survive the round trip, and pixels are compared on their
// colour bits only, masking off alpha with 0xFFFFFF.
void TestQtServices::clipboardImage() {
    ClipboardService* clipboard = QtServices().clipboard;
    QImage image(194, 75, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(1, 1, qRgb(0, 0, 0));
    ClipboardContent content;
    content.image = image;
    QVERIFY(clipboard->SetContent(content));
    const ClipboardContent back = clipboard->Content();
    QCOMPARE(back.image.size(), image.size());
    // The single black pixel at (1, 1) and its white neighbour show that pixels are neither
    // shifted nor blended.
    QCOMPARE(back.image.pixel(1, 1) & 0xFFFFFF, 0u);
    QCOMPARE(back.image.pixel(2, 1) & 0xFFFFFF, 0xFFFFFFu);
    // No text form is produced from the image.
    QVERIFY(!back.text.has_value());
}

// The first entry is the primary screen; its work area lies inside its geometry, and its colour
// depth is positive.
void TestQtServices::screensStartWithThePrimary() {
    const std::vector<ScreenInfo> screens = QtServices().screens->Screens();
    QVERIFY(!screens.empty());
    QCOMPARE(screens.front().geometry, QGuiApplication::primaryScreen()->geometry());
    QVERIFY(screens.front().geometry.contains(screens.front().workArea));
    QVERIFY(screens.front().depth > 0);
}

// Each case pairs a button type with the QMessageBox button to press and the Win32-style answer
// Show must return.
void TestQtServices::messageBoxAnswersWithTheButtonPressed() {
    const struct {
        unsigned type;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK},
        {MB_YESNO | MB_ICONQUESTION, QMessageBox::Yes, IDYES},
        {MB_YESNO, QMessageBox::No, IDNO},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL},
    };
    QWidget owner;
    for (const auto& c : cases) {
        QString seenText, seenTitle;
        QWidget* seenParent = nullptr;
        // The zero-delay timer fires inside the message box's own modal event loop, after Show has
        // opened it. It reads the box and clicks the button, which ends Show.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Without a message box in front, the timer changes nothing.
            if (!box) return;
            seenText = box->text();
            seenTitle = box->windowTitle();
            seenParent = box->parentWidget();
            box->button(c.press)->click();
        });
        const int answer = QtServices().messageBox->Show(
            &owner, QString::fromUtf8("ＯＦＦされました！"), QStringLiteral("qn-Tessaron Emulator"), c.type);
        QCOMPARE(answer, c.answer);
        QCOMPARE(seenText, QString::fromUtf8("ＯＦＦされました！"));
        QCOMPARE(seenTitle, QStringLiteral("qn-Tessaron Emulator"));
        // The box is parented to the owner widget passed to Show.
        QCOMPARE(seenParent, &owner);
    }
}

// Show called off the user-interface thread returns 0 and opens no box.
void TestQtServices::messageBoxRefusesOtherThreads() {
    int answer = -1;
    std::thread([&] {
        answer = QtServices().messageBox->Show(nullptr, QStringLiteral("x"), QStringLiteral("y"), MB_OK);
    }).join();
    QCOMPARE(answer, 0);
    QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
}

void TestQtServices::programFolderIsTheExecutablesFolder() {
    QCOMPARE(QtServices().programFolder->Folder(), QCoreApplication::applicationDirPath());
}

QTEST_MAIN(TestQtServices)
#include "tst_qt_services.moc"
