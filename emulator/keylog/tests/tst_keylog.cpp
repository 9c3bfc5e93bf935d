// The key log window: on its own (the 1,500-character limit, the key filter,
// the copy and the clipboard read back, font sizes and the face that must
// fit its field, placement beside the owner or at the saved rectangle, the
// close box, the tool bar's and the context menu's commands, the keys drawn
// as key caps), and with the main window (opened and closed by its
// commands, the glyphs of pressed keys, the full log's question with Yes and
// No and only one question at a time, pinned while it is up, font steps and
// KEYLOGFONT, saved and restored at shutdown, closed from outside while its
// context menu is open).
//
// The window on its own talks to a recording bridge in place of the main
// window; the main-window tests run the demo firmware on the simulator.
// Screens: the recording doubles' one 1920 x 1080 screen; settings go to a
// temporary file.
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

#include "keyboard/KeyInput.h"
#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "dialogs/Tessaron_ToolBar.h"
#include "WindowTestSupport.h"
#include "keylog/ErrorDialog.h"
#include "keylog/KeylogClipboard.h"
#include "keylog/KeylogEditor.h"
#include "keylog/KeylogGlyphs.h"
#include "platform/AppMessages.h"
#include "platform/ResourceStrings.h"

namespace {

constexpr platform::WindowHandle kOwner = 7;

// Key codes (bKI, bKO) of the model's keys used here.
struct Code {
    int ki, ko;
};
constexpr Code kShift{32, 1}, kOne{1, 1}, kPlus{1, 8}, kTwo{1, 2}, kOn{0, 0}, kUnknown{3, 3};

// The glyphs in a view's document, in order.
QString Glyphs(const QTextEdit& view) {
    QString glyphs;
    QTextCursor at(view.document());
    for (int p = 0; p + 1 < view.document()->characterCount(); ++p) {
        at.setPosition(p + 1);
        glyphs += QChar(keylog::GlyphOf(view.document()->characterAt(p), at.charFormat()));
    }
    return glyphs;
}

// The point sizes of the keys in a view's document.
QList<qreal> Sizes(const QTextEdit& view) {
    QList<qreal> sizes;
    QTextCursor at(view.document());
    for (int p = 0; p + 1 < view.document()->characterCount(); ++p) {
        at.setPosition(p + 1);
        sizes << at.charFormat().fontPointSize();
    }
    return sizes;
}

QRect QRectOf(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// A key-log face of a chosen length, copied whole whatever the size given,
// as a library that trusts its caller does.
int32_t g_faceLength = 17;
int g_faceCopies = 0;
int32_t LongKeylogFontW(char16_t* buffer, int32_t) {
    if (buffer) {
        ++g_faceCopies;
        for (int32_t i = 0; i < g_faceLength; ++i) buffer[i] = static_cast<char16_t>(u'A' + i % 26);
        buffer[g_faceLength] = 0;
    }
    return g_faceLength;
}

// Answers the "Error" questions the main window asks: each time a new one is
// up, looks at it (see), then answers with the next answer (No once they run
// out).
class QuestionAnswerer : public QObject {
public:
    QuestionAnswerer() {
        connect(&m_timer, &QTimer::timeout, this, [this] { Poll(); });
        m_timer.start(10);
    }
    std::vector<int> answers;
    std::function<void(ErrorDialog*)> see;
    int asked = 0;

private:
    void Poll() {
        auto* question = qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
        if (!question || question == m_last)
            return;
        m_last = question;
        ++asked;
        if (see)
            see(question);
        const int answer = answers.empty() ? ErrorDialog::kNo : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        QTest::mouseClick(answer == ErrorDialog::kYes ? question->YesButton() : question->NoButton(), Qt::LeftButton);
    }
    QTimer m_timer;
    QPointer<ErrorDialog> m_last;
};

int VisibleQuestions() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += qobject_cast<ErrorDialog*>(w) && w->isVisible();
    return n;
}

}  // namespace

class TestKeylog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Plain functions.
    void fontSteps_data();
    void fontSteps();
    void rectBesideTheOwner_data();
    void rectBesideTheOwner();

    // The window on its own.
    void holdsAtMost1500Characters();
    void keyFilter_data();
    void keyFilter();
    void copyPutsTheSelectionsFormsOnTheClipboard();
    void clipboardReadBackFromTheSystemClipboard();
    void fontSizesApplyToEveryKey();
    void faceIsUsedOnlyWhenItFitsItsField_data();
    void faceIsUsedOnlyWhenItFitsItsField();
    void placedBesideTheOwnerOrAtTheSavedRectangle();
    void closeBoxPostsClosedAndDestructionSavesTheRectangle();
    void toolBarAndContextMenuAreTheOwnersCommands();
    void contextMenuWhilePinnedHandsTheFocusOn();
    void keysAreDrawnAsKeyCapsWithTheKeysText();

    // With the main window.
    void commandsOpenAndCloseIt();
    void pressedKeysAppendTheirGlyphs();
    void fullLogAsksYesClearsNoKeeps();
    void refusedKeysWhileTheQuestionIsUpAskNothingMore();
    void fontStepsSaveKeylogfont();
    void copySelectAllAndClearFromTheMainWindow();
    void shutdownClosesItAndTheNextOpeningRestoresIt();
    void closedWhileItsContextMenuIsOpen_data();
    void closedWhileItsContextMenuIsOpen();

private:
    std::unique_ptr<KeylogEditor> NewWindow();
    static void Fill(KeylogEditor& window, int keys);

    ToolWindowFixture m_fix;
    WindowTestEnvironment& m_env = m_fix.env;
    platform::RecordingBridge& m_bridge = m_fix.bridge;
    std::unique_ptr<QWidget>& m_owner = m_fix.owner;
};

void TestKeylog::initTestCase() {
    QVERIFY2(m_env.LoadModel(), "the model library is built into bin/");
}

void TestKeylog::init() {
    QVERIFY(m_fix.Begin());
}

void TestKeylog::cleanup() {
    m_fix.End();
}

void TestKeylog::cleanupTestCase() {
    m_env.UnloadModel();
}

std::unique_ptr<KeylogEditor> TestKeylog::NewWindow() {
    auto window = std::make_unique<KeylogEditor>(m_owner.get(), &m_bridge, kOwner);
    window->Create();
    return window;
}

void TestKeylog::Fill(KeylogEditor& window, int keys) {
    // In one go, as that many presses of [1] leave the log.
    CmRichEdit* view = window.GetRichEdit();
    QTextCursor end(view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString(keys, QChar::ObjectReplacementCharacter), keylog::GlyphFormat(u'1', view->LogFormat()));
}

// ---------------------------------------------------------------------------
// Plain functions

void TestKeylog::fontSteps_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("larger");
    QTest::addColumn<int>("smaller");
    QTest::addColumn<int>("shown");
    QTest::newRow("12") << 12 << 24 << 12 << 12;
    QTest::newRow("24") << 24 << 48 << 12 << 24;
    QTest::newRow("48") << 48 << 48 << 24 << 48;
    QTest::newRow("36 stays") << 36 << 36 << 36 << 36;
    QTest::newRow("60 stays, shown as 24") << 60 << 60 << 60 << 24;
    QTest::newRow("6 stays, shown as 24") << 6 << 6 << 6 << 24;
    QTest::newRow("11") << 11 << 11 << 11 << 24;
    QTest::newRow("49") << 49 << 49 << 49 << 24;
}

void TestKeylog::fontSteps() {
    QFETCH(int, current);
    QFETCH(int, larger);
    QFETCH(int, smaller);
    QFETCH(int, shown);
    QCOMPARE(keylog::NextFontSize(current, +1), larger);
    QCOMPARE(keylog::NextFontSize(current, -1), smaller);
    QCOMPARE(keylog::ShownFontSize(current), shown);
}

void TestKeylog::rectBesideTheOwner_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("expected");
    // More room on the right (and equal room): from one pixel right of the
    // owner to the screen's edge.
    QTest::newRow("left part") << QRect(100, 50, 277, 560) << QMargins() << QRect(378, 50, 1920 - 378, 150);
    QTest::newRow("middle") << QRect(800, 10, 320, 560) << QMargins() << QRect(1121, 10, 799, 150);
    // More room on the left: from the screen's edge to one pixel left of it.
    QTest::newRow("right part") << QRect(1500, 20, 277, 560) << QMargins() << QRect(0, 20, 1499, 150);
    // With a frame (4 at the sides, 24 on top): the frames stay apart and on
    // the screen.
    QTest::newRow("framed right") << QRect(100, 50, 277, 560) << QMargins(4, 24, 4, 4)
                                  << QRect(386, 50, 1920 - 4 - 386, 150);
    QTest::newRow("framed left") << QRect(1500, 20, 277, 560) << QMargins(4, 24, 4, 4)
                                 << QRect(4, 20, 1500 - 4 - 1 - 4 - 4, 150);
}

void TestKeylog::rectBesideTheOwner() {
    QFETCH(QRect, owner);
    QFETCH(QMargins, frame);
    QFETCH(QRect, expected);
    const RECT o{owner.left(), owner.top(), owner.left() + owner.width(), owner.top() + owner.height()};
    QCOMPARE(QRectOf(keylog::RectBesideOwner(o, frame, 1920, 150)), expected);
}

// ---------------------------------------------------------------------------
// The window on its own

void TestKeylog::holdsAtMost1500Characters() {
    auto window = NewWindow();
    CmRichEdit* view = window->GetRichEdit();
    QCOMPARE(window->GetTextLimit(), 1500);
    // A key the model does not know has glyph 0: nothing is appended, but the
    // key counts as taken.
    QCOMPARE(window->AppendKey(kUnknown.ki, kUnknown.ko), 1);
    QCOMPARE(view->TextLength(), 0);
    for (int i = 0; i < 10; ++i) QCOMPARE(window->AppendKey(kOne.ki, kOne.ko), 1);
    Fill(*window, 1489);
    QCOMPARE(window->AppendKey(kShift.ki, kShift.ko), 1);  // the 1,500th
    QCOMPARE(view->TextLength(), 1500);
    QCOMPARE(window->AppendKey(kTwo.ki, kTwo.ko), 0);  // the 1,501st
    QCOMPARE(view->TextLength(), 1500);
    QCOMPARE(Glyphs(*view).right(2), QStringLiteral("1q"));
    window->ClearAll();
    QCOMPARE(view->TextLength(), 0);
    QCOMPARE(window->AppendKey(kTwo.ki, kTwo.ko), 1);
    QCOMPARE(Glyphs(*view), QStringLiteral("2"));
}

void TestKeylog::keyFilter_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selectAllFirst");
    QTest::addColumn<int>("anchor");    // the selection after the key: anchor,
    QTest::addColumn<int>("position");  // caret
    QTest::addColumn<int>("copies");
    const int none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    // The log holds five keys, the caret after the last.
    QTest::newRow("letter") << int(Qt::Key_A) << none << false << 5 << 5 << 0;
    QTest::newRow("digit") << int(Qt::Key_1) << none << false << 5 << 5 << 0;
    QTest::newRow("delete") << int(Qt::Key_Delete) << none << true << 0 << 5 << 0;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << none << true << 0 << 5 << 0;
    QTest::newRow("enter") << int(Qt::Key_Return) << none << false << 5 << 5 << 0;
    QTest::newRow("escape") << int(Qt::Key_Escape) << none << false << 5 << 5 << 0;
    QTest::newRow("tab") << int(Qt::Key_Tab) << none << false << 5 << 5 << 0;
    QTest::newRow("ctrl+v") << int(Qt::Key_V) << ctrl << false << 5 << 5 << 0;
    QTest::newRow("ctrl+x") << int(Qt::Key_X) << ctrl << true << 0 << 5 << 0;
    QTest::newRow("alt+x") << int(Qt::Key_X) << alt << false << 5 << 5 << 0;
    QTest::newRow("alt+a") << int(Qt::Key_A) << alt << false << 5 << 5 << 0;
    QTest::newRow("left") << int(Qt::Key_Left) << none << false << 4 << 4 << 0;
    QTest::newRow("home") << int(Qt::Key_Home) << none << false << 0 << 0 << 0;
    QTest::newRow("ctrl+home") << int(Qt::Key_Home) << ctrl << false << 0 << 0 << 0;
    QTest::newRow("end after shift+home") << int(Qt::Key_End) << none << true << 5 << 5 << 0;
    QTest::newRow("shift+left") << int(Qt::Key_Left) << shift << false << 5 << 4 << 0;
    QTest::newRow("shift+home") << int(Qt::Key_Home) << shift << false << 5 << 0 << 0;
    QTest::newRow("ctrl+a") << int(Qt::Key_A) << ctrl << false << 0 << 5 << 0;
    QTest::newRow("ctrl+c with nothing selected") << int(Qt::Key_C) << ctrl << false << 5 << 5 << 0;
    QTest::newRow("ctrl+insert with nothing selected") << int(Qt::Key_Insert) << ctrl << false << 5 << 5 << 0;
    QTest::newRow("ctrl+c") << int(Qt::Key_C) << ctrl << true << 0 << 5 << 1;
    QTest::newRow("ctrl+insert") << int(Qt::Key_Insert) << ctrl << true << 0 << 5 << 1;
    QTest::newRow("insert alone") << int(Qt::Key_Insert) << none << true << 0 << 5 << 0;
}

void TestKeylog::keyFilter() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, selectAllFirst);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(int, copies);
    auto window = NewWindow();
    CmRichEdit* view = window->GetRichEdit();
    for (const Code c : {kShift, kOne, kPlus, kTwo, kOne}) window->AppendKey(c.ki, c.ko);
    window->ScrollToEnd();
    if (selectAllFirst)
        window->SelectAll();
    const int before = m_env.doubles.clipboard.SetCount();
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(Glyphs(*view), QStringLiteral("q1+21"));
    QCOMPARE(view->textCursor().anchor(), anchor);
    QCOMPARE(view->textCursor().position(), position);
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before + copies);
    QVERIFY(window->isVisible());
    QVERIFY(m_bridge.Records().empty());
}

void TestKeylog::copyPutsTheSelectionsFormsOnTheClipboard() {
    auto window = NewWindow();
    CmRichEdit* view = window->GetRichEdit();
    for (const Code c : {kShift, kOne, kPlus, kTwo}) window->AppendKey(c.ki, c.ko);

    // Nothing selected: the clipboard stays as it was.
    const int before = m_env.doubles.clipboard.SetCount();
    window->ScrollToEnd();
    window->CopyToClipboard();
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before);

    window->SelectAll();
    window->CopyToClipboard();
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before + 1);
    platform::ClipboardContent c = m_env.doubles.clipboard.Content();
    QCOMPARE(c.text.value_or(QString()), QStringLiteral("[SHIFT][1][+][2]"));
    QCOMPARE(c.rtf.value_or(QByteArray()),
             QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fbidi\\fcharset0 VARNE Tessaron CE}}"
                        "\\f0\\fs48 q\\f0\\fs48 1\\f0\\fs48 +\\f0\\fs48 2}"));
    const QByteArray html = c.html.value_or(QByteArray());
    QVERIFY(html.startsWith("<HTML><HEAD><TITLE>KeyLog</TITLE></HEAD>"));
    QVERIFY(html.contains("<!--StartFragment--><div><font face=\"VARNE Tessaron CE\", size=4>q1+2</font></div>"
                          "<!--EndFragment-->"));
    QVERIFY(c.image.isNull());

    // Part of the log, selected with the keys: the second and third key.
    window->ScrollToEnd();
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(m_env.doubles.clipboard.Content().text.value_or(QString()), QStringLiteral("[1][+]"));
    // The selection stays.
    QCOMPARE(view->textCursor().selectionStart(), 1);
    QCOMPARE(view->textCursor().selectionEnd(), 3);

    // A drag and the X selection carry the same forms.
    const std::unique_ptr<QMimeData> data(view->createMimeDataFromSelection());
    QCOMPARE(data->text(), QStringLiteral("[1][+]"));
    QVERIFY(data->data(QStringLiteral("text/rtf")).endsWith("\\f0\\fs48 1\\f0\\fs48 +}"));
    QCOMPARE(data->data(QStringLiteral("application/rtf")), data->data(QStringLiteral("text/rtf")));
    QVERIFY(data->data(QStringLiteral("text/html")).contains("size=4>1+</font>"));
}

void TestKeylog::clipboardReadBackFromTheSystemClipboard() {
    platform::Services services;
    services.clipboard = platform::QtServices().clipboard;
    const platform::ScopedServices real(services);
    auto window = NewWindow();
    for (const Code c : {kOne, kPlus, kTwo}) window->AppendKey(c.ki, c.ko);
    window->SelectAll();
    window->CopyToClipboard();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->text(), QStringLiteral("[1][+][2]"));
    const QByteArray rtf = data->data(QStringLiteral("text/rtf"));
    QVERIFY(rtf.endsWith("\\f0\\fs48 1\\f0\\fs48 +\\f0\\fs48 2}"));
    QCOMPARE(data->data(QStringLiteral("application/rtf")), rtf);
    const QByteArray html = data->data(QStringLiteral("text/html"));
    QVERIFY(html.startsWith("<HTML>"));
    QVERIFY(html.contains("size=4>1+2</font>"));
    QVERIFY(html.endsWith("</HTML>\r\n"));
}

void TestKeylog::fontSizesApplyToEveryKey() {
    auto window = NewWindow();
    CmRichEdit* view = window->GetRichEdit();
    QCOMPARE(window->GetFontSize(), 24);
    Fill(*window, 3);
    // {points asked, size shown}; sizes below 1 change nothing.
    const std::pair<int, int> rows[] = {{12, 12}, {36, 36}, {48, 48}, {60, 24}, {6, 24}, {0, 24}, {-3, 24}, {11, 24}};
    for (const auto& [points, shown] : rows) {
        window->SelectAll();
        QCOMPARE(window->SetFontSize(points), shown);
        QCOMPARE(window->GetFontSize(), shown);
        QCOMPARE(Sizes(*view), QList<qreal>(3, shown));
        // An applied size drops the selection and puts the caret at the end.
        QCOMPARE(view->textCursor().hasSelection(), points < 1);
        QCOMPARE(view->textCursor().position(), 3);
    }
    window->SetFontSize(12);
    window->AppendKey(kTwo.ki, kTwo.ko);
    QCOMPARE(Sizes(*view), QList<qreal>(4, 12));
    // The key-log face goes with the size.
    QCOMPARE(view->LogFormat().fontFamilies().toStringList(), QStringList{QStringLiteral("VARNE Tessaron CE")});
}

void TestKeylog::faceIsUsedOnlyWhenItFitsItsField_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("used");
    QTest::newRow("17") << 17 << true;
    QTest::newRow("31") << 31 << true;
    QTest::newRow("32") << 32 << false;
    QTest::newRow("40") << 40 << false;
    QTest::newRow("63") << 63 << false;
    QTest::newRow("64") << 64 << false;
}

void TestKeylog::faceIsUsedOnlyWhenItFitsItsField() {
    QFETCH(int, length);
    QFETCH(bool, used);
    auto window = NewWindow();
    const PFN_GetKeylogFontW real = g_modelEntryPoints.pGetKeylogFontW;
    g_modelEntryPoints.pGetKeylogFontW = &LongKeylogFontW;
    g_faceLength = length;
    g_faceCopies = 0;
    window->SetKeylogFont(30);
    g_modelEntryPoints.pGetKeylogFontW = real;
    const QStringList families = window->GetRichEdit()->LogFormat().fontFamilies().toStringList();
    QCOMPARE(g_faceCopies, used ? 1 : 0);
    QCOMPARE(families.size(), 1);
    // Not used: the face stays as it was.
    QCOMPARE(families.front().size(), used ? length : 17);
    QCOMPARE(window->GetRichEdit()->LogFormat().fontPointSize(), 30.0);
}

void TestKeylog::placedBesideTheOwnerOrAtTheSavedRectangle() {
    {
        auto window = NewWindow();
        const int bar = window->GetToolBarHeight();
        QVERIFY(bar > 0);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("KeyLog"));
        // The owner at (100, 50), 277 wide: more room on its right, its
        // frame (the test platform's) kept clear.
        const QMargins frame = CTessaronDialog::FrameMarginsOf(m_owner.get());
        const QRect beside(378 + frame.left() + frame.right(), 50, 1920 - 378 - frame.left() - 2 * frame.right(),
                           bar + 120);
        QCOMPARE(window->geometry(), beside);
        // The view fills the window below the tool bar.
        QCOMPARE(window->GetRichEdit()->geometry(), QRect(0, bar, beside.width(), 120));
        QCOMPARE(window->GetToolBar()->geometry().height(), bar);
    }
    {
        // At the right of the screen the room is on the owner's left.
        m_owner->setGeometry(1500, 20, 277, 560);
        const QMargins frame = CTessaronDialog::FrameMarginsOf(m_owner.get());
        auto window = NewWindow();
        QCOMPARE(window->geometry(), QRect(frame.left(), 20, 1500 - 2 * frame.left() - 1 - frame.right(),
                                           window->GetToolBarHeight() + 120));
    }
    {
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::KEYLOG_RECT, RECT{300, 400, 700, 600});
        auto window = NewWindow();
        QCOMPARE(window->geometry(), QRect(300, 400, 400, 200));
    }
    {
        // A rectangle without width reads as none.
        ProfileSettings record(false);
        record.SetRect(ProfileSettings::KEYLOG_RECT, RECT{700, 400, 300, 600});
        auto window = NewWindow();
        QCOMPARE(window->geometry().top(), 20);
        QVERIFY(window->geometry().right() < 1500);
    }
}

void TestKeylog::closeBoxPostsClosedAndDestructionSavesTheRectangle() {
    auto window = NewWindow();
    window->SetWindowPos(RECT{200, 300, 900, 460});
    window->close();
    QVERIFY(window->isHidden());
    const auto closed = m_bridge.RecordsOf(WM_APP_KEYLOG_CLOSED);
    QCOMPARE(closed.size(), size_t(1));
    QVERIFY(!closed[0].sent);
    QCOMPARE(closed[0].target, kOwner);
    QCOMPARE(window->result(), platform::IDCANCEL);
    // Enter and Escape on the window itself do nothing.
    window->show();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QVERIFY(window->isVisible());
    window->DestroyWindow();
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, &saved);
    QCOMPARE(QRectOf(saved), QRect(200, 300, 700, 160));
}

void TestKeylog::toolBarAndContextMenuAreTheOwnersCommands() {
    auto window = NewWindow();
    Tessaron_ToolBar* bar = window->GetToolBar();
    QCOMPARE(bar->ButtonCount(), 5);
    const uint32_t buttons[] = {ID_KEYLOG_COPY, ID_KEYLOG_SELECT_ALL, ID_KEYLOG_CLEAR, ID_KEYLOG_FONT_LARGER,
                                ID_KEYLOG_FONT_SMALLER};
    for (uint32_t id : buttons) {
        QVERIFY(bar->ButtonFor(id));
        QTest::mouseClick(bar->ButtonFor(id), Qt::LeftButton);
    }
    std::vector<uint32_t> sent;
    for (const auto& r : m_bridge.RecordsOf(WM_COMMAND)) {
        QVERIFY(r.sent);
        QCOMPARE(r.target, kOwner);
        sent.push_back(static_cast<uint32_t>(r.message.wParam));
    }
    QCOMPARE(sent, std::vector<uint32_t>(std::begin(buttons), std::end(buttons)));

    // The context menu: its three items, each the owner's command.
    CmRichEdit* view = window->GetRichEdit();
    const std::pair<QString, uint32_t> items[] = {{QStringLiteral("&Copy"), ID_KEYLOG_MENU_COPY},
                                                  {QStringLiteral("&Select All"), ID_KEYLOG_MENU_SELECT_ALL},
                                                  {QStringLiteral("Clear &All"), ID_KEYLOG_MENU_CLEAR}};
    for (const auto& [text, id] : items) {
        m_bridge.Clear();
        QStringList shown;
        QPoint at;
        QTimer::singleShot(50, this, [&, text = text] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            at = menu->pos();
            for (QAction* a : menu->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    a->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(view->viewport(), &event);
        QCOMPARE(shown, (QStringList{QStringLiteral("&Copy"), QStringLiteral("&Select All"), QStringLiteral("-"),
                                     QStringLiteral("Clear &All")}));
        QCOMPARE(at, view->viewport()->mapToGlobal(QPoint(5, 5)));
        const auto commands = m_bridge.RecordsOf(WM_COMMAND);
        QCOMPARE(commands.size(), size_t(1));
        QCOMPARE(static_cast<uint32_t>(commands[0].message.wParam), id);
    }
    // From the keyboard's menu key: at the view's top-left corner.
    QPoint at;
    QTimer::singleShot(50, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            at = menu->pos();
            menu->close();
        }
    });
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(20, 10), view->mapToGlobal(QPoint(20, 10)));
    QApplication::sendEvent(view, &key);
    QCOMPARE(at, view->viewport()->mapToGlobal(QPoint(0, 0)));
}

void TestKeylog::contextMenuWhilePinnedHandsTheFocusOn() {
    auto window = NewWindow();
    QWidget modal;
    modal.show();
    window->PinnedMode(false, 1, &modal);
    bool menuShown = false;
    QTimer::singleShot(50, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menuShown = true;
            menu->close();
        }
    });
    CmRichEdit* view = window->GetRichEdit();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &event);
    QTest::qWait(100);
    QVERIFY(!menuShown);
    QTRY_VERIFY(modal.isActiveWindow());
    window->PinnedMode(false, 0, nullptr);
}

void TestKeylog::keysAreDrawnAsKeyCapsWithTheKeysText() {
    QCOMPARE(keylog::KeyLabel(u'q'), QStringLiteral("SHIFT"));
    QCOMPARE(keylog::KeyLabel(u's'), QStringLiteral("Square Root"));
    QCOMPARE(keylog::KeyLabel(u'0'), QStringLiteral("0"));
    QCOMPARE(keylog::KeyLabel(u'#'), QStringLiteral("#"));  // no name: the glyph itself
    QVERIFY(!keylog::IsFontInstalled(QStringLiteral("VARNE Tessaron CE")));
    const QString installed = QFontDatabase::families().value(0);
    QVERIFY(keylog::IsFontInstalled(installed));

    auto window = NewWindow();
    CmRichEdit* view = window->GetRichEdit();
    keylog::GlyphRenderer* renderer = view->Renderer();
    QTextCharFormat base = view->LogFormat();
    QVERIFY(!renderer->DrawsWithFont(keylog::GlyphFormat(u'q', base)));
    QTextCharFormat withFont = base;
    withFont.setFontFamilies(QStringList{installed});
    QVERIFY(renderer->DrawsWithFont(keylog::GlyphFormat(u'q', withFont)));

    // A key cap is as high as a line at the log's size and wide enough for
    // its label.
    QTextDocument* doc = view->document();
    const QSizeF one = renderer->intrinsicSize(doc, 0, keylog::GlyphFormat(u'1', base));
    const QSizeF shift = renderer->intrinsicSize(doc, 0, keylog::GlyphFormat(u'q', base));
    QTextCharFormat large = base;
    large.setFontPointSize(48);
    const QSizeF oneLarge = renderer->intrinsicSize(doc, 0, keylog::GlyphFormat(u'1', large));
    QCOMPARE(shift.height(), one.height());
    QVERIFY(shift.width() > one.width());
    QVERIFY(oneLarge.height() > 1.8 * one.height());

    // Drawn: dark edges of three caps on one line.
    for (const Code c : {kOne, kShift, kTwo}) window->AppendKey(c.ki, c.ko);
    const QImage shot = view->viewport()->grab().toImage();
    const int y = view->cursorRect(QTextCursor(doc)).center().y();
    int edges = 0;
    bool inEdge = false;
    for (int x = 0; x < shot.width(); ++x) {
        const bool dark = qGray(shot.pixel(x, y)) < 0x90;
        edges += dark && !inEdge;
        inEdge = dark;
    }
    QVERIFY2(edges >= 6, qPrintable(QStringLiteral("%1 edges").arg(edges)));
}

// ---------------------------------------------------------------------------
// With the main window

void TestKeylog::commandsOpenAndCloseIt() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    auto menuState = [&main] {
        platform::CommandUi ui{ID_TOOLS_KEYLOG, true, false};
        main.GetDispatchTable().UpdateCommand(ui);
        return std::make_pair(ui.checked, ui.enabled);
    };
    QVERIFY(!main.GetKeylogWindow());
    QCOMPARE(menuState(), std::make_pair(false, false));

    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    QPointer<KeylogEditor> window = main.GetKeylogWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->parentWidget(), static_cast<QWidget*>(&main));
    // Beside the main window, on its top, with its frame kept on the screen
    // (whose work area starts at 0 here).
    const int frameTop = CTessaronDialog::FrameMarginsOf(&main).top();
    QCOMPARE(window->geometry().top(), std::max(main.geometry().top(), frameTop));
    QVERIFY(window->geometry().left() > main.geometry().right());
    // Checked; enabled as the main tool bar's key log button, which it has
    // not (the key-log font is not installed here either).
    QCOMPARE(menuState(), std::make_pair(true, false));

    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    QVERIFY(!main.GetKeylogWindow());
    QTRY_VERIFY(!window);
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, &saved);
    QVERIFY(saved.right > saved.left);

    // 32785 and the window's close box (through WM_APP_KEYLOG_CLOSED).
    main.SendMessage(WM_COMMAND, ID_TB_KEYLOG);
    window = main.GetKeylogWindow();
    QVERIFY(window);
    QCOMPARE(window->geometry(), QRectOf(saved));
    window->close();
    QVERIFY(window);
    QTRY_VERIFY(!main.GetKeylogWindow());
    QTRY_VERIFY(!window);
    main.DestroyWindow();
}

void TestKeylog::pressedKeysAppendTheirGlyphs() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    // Without the window nothing is logged.
    QCOMPARE(main.AppendKeyToKeylog(kOne.ki, kOne.ko), 0);
    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    KeylogEditor* window = main.GetKeylogWindow();
    QVERIFY(window);
    auto release = [&main] { main.SendMessage(CTessaronEmulatorDlg::WM_KEYUP, 0, 0); };

    // A click on the face: SHIFT.
    double sx = 0, sy = 0;
    main.GetScales(&sx, &sy);
    const QPoint shift = keyinput::KeyHitRect(Model::GetKeyInfo(11), sx, sy, main.GetTop()).center();
    main.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONDOWN, 1, platform::MakePointParam(shift));
    main.SendMessage(CTessaronEmulatorDlg::WM_LBUTTONUP, 0, platform::MakePointParam(shift));
    // PC keys: 1 + 2.
    for (int c : {'1', '+', '2'}) {
        main.SendMessage(CTessaronEmulatorDlg::WM_CHAR, static_cast<WPARAM>(c));
        release();
    }
    // The log player's key, and ON (logged, not queued).
    main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kTwo.ki, kTwo.ko);
    main.SendMessage(WM_APP_PLAYER_KEY_UP);
    main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kOn.ki, kOn.ko);
    main.SendMessage(WM_APP_PLAYER_KEY_UP);
    QCOMPARE(Glyphs(*window->GetRichEdit()), QStringLiteral("q1+22W"));
    // The caret follows the last key.
    QCOMPARE(window->GetRichEdit()->textCursor().position(), 6);
    main.DestroyWindow();
}

void TestKeylog::fullLogAsksYesClearsNoKeeps() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    KeylogEditor* window = main.GetKeylogWindow();
    Fill(*window, 1500);

    QuestionAnswerer answerer;
    answerer.answers = {ErrorDialog::kNo, ErrorDialog::kYes};
    QString title, text;
    int pinned = -1;
    QWidget* pinOwner = nullptr;
    QWidget* modal = nullptr;
    answerer.see = [&](ErrorDialog* question) {
        title = question->windowTitle();
        text = question->MessageText()->text();
        pinned = window->PinnedMode(true);
        pinOwner = window->GetPinOwner();
        modal = main.GetModalDialog();
        QVERIFY(question->YesButton()->isDefault());
    };
    // The 1,501st key is refused and asks; No keeps the log.
    QCOMPARE(main.AppendKeyToKeylog(kTwo.ki, kTwo.ko), 0);
    QTRY_COMPARE(answerer.asked, 1);
    QTRY_VERIFY(!main.GetModalDialog());
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(text, platform::LoadResourceString(119));
    QCOMPARE(pinned, 1);
    QVERIFY(modal);
    QCOMPARE(pinOwner, modal);
    QCOMPARE(window->PinnedMode(true), 0);
    QCOMPARE(window->GetRichEdit()->TextLength(), 1500);

    // The next key asks again; Yes empties the log, and the refused key is
    // not added afterwards.
    main.SendMessage(CTessaronEmulatorDlg::WM_CHAR, '1');
    QTRY_COMPARE(answerer.asked, 2);
    QTRY_COMPARE(window->GetRichEdit()->TextLength(), 0);
    QTest::qWait(50);
    QCOMPARE(window->GetRichEdit()->TextLength(), 0);
    main.DestroyWindow();
}

void TestKeylog::refusedKeysWhileTheQuestionIsUpAskNothingMore() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    KeylogEditor* window = main.GetKeylogWindow();
    Fill(*window, 1495);

    QuestionAnswerer answerer;
    int questionsUp = 0;
    answerer.see = [&](ErrorDialog*) {
        // The log player goes on pressing keys meanwhile: refused, no more
        // questions.
        for (int i = 0; i < 3; ++i) {
            main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kOne.ki, kOne.ko);
            main.SendMessage(WM_APP_PLAYER_KEY_UP);
        }
        QTest::qWait(100);
        questionsUp = VisibleQuestions();
    };
    // Ctrl+R: twelve keys, five fit, seven are refused.
    main.SendMessage(WM_COMMAND, ID_ACCEL_KEY_SEQUENCE);
    QCOMPARE(window->GetRichEdit()->TextLength(), 1500);
    QTRY_COMPARE(answerer.asked, 1);
    QTRY_VERIFY(!main.GetModalDialog());
    QTest::qWait(100);
    QCOMPARE(answerer.asked, 1);
    QCOMPARE(questionsUp, 1);

    // After the answer (No), the next refused key asks again.
    main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kOne.ki, kOne.ko);
    main.SendMessage(WM_APP_PLAYER_KEY_UP);
    QTRY_COMPARE(answerer.asked, 2);
    QTRY_VERIFY(!main.GetModalDialog());

    // Nor does a question come up over the about box; after it has ended,
    // the next refused key asks.
    int questionsOverAbout = -1;
    QTimer::singleShot(0, &main, [&] {
        QWidget* about = main.GetModalDialog();
        main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kOne.ki, kOne.ko);
        main.SendMessage(WM_APP_PLAYER_KEY_UP);
        QTest::qWait(100);
        questionsOverAbout = VisibleQuestions();
        if (about)
            about->close();
    });
    main.SendMessage(WM_COMMAND, ID_APP_ABOUT);
    QCOMPARE(questionsOverAbout, 0);
    QTest::qWait(50);
    QCOMPARE(answerer.asked, 2);
    main.SendMessage(WM_APP_PLAYER_KEY_DOWN, kOne.ki, kOne.ko);
    main.SendMessage(WM_APP_PLAYER_KEY_UP);
    QTRY_COMPARE(answerer.asked, 3);
    QTRY_VERIFY(!main.GetModalDialog());
    main.DestroyWindow();
}

void TestKeylog::fontStepsSaveKeylogfont() {
    // {stored KEYLOGFONT, steps (+1/-1), the window's sizes after each step,
    //  KEYLOGFONT after each}
    struct Row {
        int stored;
        std::vector<int> steps;
        std::vector<int> shown;
        std::vector<int> saved;
    };
    const Row rows[] = {
        {24, {+1, +1, -1, -1, -1, +1}, {48, 48, 24, 12, 12, 24}, {48, 48, 24, 12, 12, 24}},
        {36, {+1, -1}, {36, 36}, {36, 36}},
        {60, {+1, +1}, {24, 48}, {60, 48}},
    };
    for (const Row& row : rows) {
        ProfileSettings(false).SetInt(ProfileSettings::KEYLOGFONT, row.stored);
        CTessaronEmulatorDlg main;
        QVERIFY(main.Create());
        main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
        KeylogEditor* window = main.GetKeylogWindow();
        QCOMPARE(window->GetFontSize(), row.stored);
        QCOMPARE(window->GetRichEdit()->LogFormat().fontPointSize(), qreal(row.stored));
        for (size_t i = 0; i < row.steps.size(); ++i) {
            main.SendMessage(WM_COMMAND, row.steps[i] > 0 ? ID_KEYLOG_FONT_LARGER : ID_KEYLOG_FONT_SMALLER);
            QCOMPARE(window->GetFontSize(), row.shown[i]);
            QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::KEYLOGFONT), row.saved[i]);
        }
        main.DestroyWindow();
    }
    // Closed: the steps do nothing.
    ProfileSettings(false).SetInt(ProfileSettings::KEYLOGFONT, 24);
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_KEYLOG_FONT_LARGER);
    QCOMPARE(ProfileSettings::ReadInt(ProfileSettings::KEYLOGFONT), 24);
    main.DestroyWindow();
}

void TestKeylog::copySelectAllAndClearFromTheMainWindow() {
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    // Closed: the commands do nothing.
    const int before = m_env.doubles.clipboard.SetCount();
    for (uint32_t id : {ID_KEYLOG_COPY, ID_KEYLOG_SELECT_ALL, ID_KEYLOG_CLEAR, ID_KEYLOG_MENU_COPY})
        main.SendMessage(WM_COMMAND, id);
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before);

    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    KeylogEditor* window = main.GetKeylogWindow();
    for (const Code c : {kOne, kPlus, kTwo}) main.AppendKeyToKeylog(c.ki, c.ko);
    main.SendMessage(WM_COMMAND, ID_KEYLOG_MENU_COPY);  // nothing selected
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before);
    main.SendMessage(WM_COMMAND, ID_KEYLOG_SELECT_ALL);
    main.SendMessage(WM_COMMAND, ID_KEYLOG_COPY);
    QCOMPARE(m_env.doubles.clipboard.Content().text.value_or(QString()), QStringLiteral("[1][+][2]"));
    main.SendMessage(WM_COMMAND, ID_KEYLOG_MENU_SELECT_ALL);
    main.SendMessage(WM_COMMAND, ID_KEYLOG_MENU_CLEAR);
    QCOMPARE(window->GetRichEdit()->TextLength(), 0);
    main.AppendKeyToKeylog(kOne.ki, kOne.ko);
    main.SendMessage(WM_COMMAND, ID_KEYLOG_CLEAR);
    QCOMPARE(window->GetRichEdit()->TextLength(), 0);
    QCOMPARE(m_env.doubles.clipboard.SetCount(), before + 1);
    main.DestroyWindow();
}

void TestKeylog::shutdownClosesItAndTheNextOpeningRestoresIt() {
    QRect placed;
    {
        CTessaronEmulatorDlg main;
        QVERIFY(main.Create());
        main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
        QPointer<KeylogEditor> window = main.GetKeylogWindow();
        window->SetWindowPos(RECT{640, 200, 1040, 380});
        placed = window->geometry();
        main.DestroyWindow();
        QVERIFY(!main.GetKeylogWindow());
        QVERIFY(!window || window->isHidden());
    }
    RECT saved{};
    ProfileSettings::ReadRect(ProfileSettings::KEYLOG_RECT, &saved);
    QCOMPARE(QRectOf(saved), placed);
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    QCOMPARE(main.GetKeylogWindow()->geometry(), placed);
    // The text does not survive.
    QCOMPARE(main.GetKeylogWindow()->GetRichEdit()->TextLength(), 0);
    main.DestroyWindow();
}

void TestKeylog::closedWhileItsContextMenuIsOpen_data() {
    QTest::addColumn<uint32_t>("command");
    QTest::newRow("Tools menu's KeyLog") << ID_TOOLS_KEYLOG;
    QTest::newRow("tool bar's KeyLog") << ID_TB_KEYLOG;
}

void TestKeylog::closedWhileItsContextMenuIsOpen() {
    // The close command posted from outside is served by the menu's own
    // loop: the window must not go while its menu handler still runs.
    QFETCH(uint32_t, command);
    CTessaronEmulatorDlg main;
    QVERIFY(main.Create());
    main.SendMessage(WM_COMMAND, ID_TOOLS_KEYLOG);
    QPointer<KeylogEditor> window = main.GetKeylogWindow();
    QVERIFY(window);
    bool menuOpen = false;
    bool menuLeftOpen = false;
    QTimer::singleShot(50, &main, [&] {
        menuOpen = qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr;
        main.GetBridge().Post(main.GetSafeHwnd(), WM_COMMAND, command);
        QTimer::singleShot(200, &main, [&] {
            // A menu still open is closed as the user would.
            if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuLeftOpen = true;
                open->close();
            }
        });
    });
    CmRichEdit* view = window->GetRichEdit();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY2(menuOpen, "the context menu was open");
    QVERIFY(!main.GetKeylogWindow());
    QTRY_VERIFY(!window);
    // The window's menu went with it.
    QTest::qWait(250);
    QVERIFY(!menuLeftOpen);
    // The main window goes on: the key log opens again.
    main.SendMessage(WM_COMMAND, command);
    QVERIFY(main.GetKeylogWindow());
    main.DestroyWindow();
}

QTEST_MAIN(TestKeylog)
#include "tst_keylog.moc"
