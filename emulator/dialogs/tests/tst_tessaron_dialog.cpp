// The tool windows' base: pinned mode (the program's and the window
// manager's moves and resizes refused, the focus handed to the modal dialog,
// the size limits back afterwards), the context-menu hook of the window and
// of routed children, the close box and Enter/Escape ending the dialog, and
// creation and destruction through the message map.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

#include <vector>

#include "dialogs/WindowPlacement.h"
#include "dialogs/TessaronDialog.h"
#include "platform/AppMessages.h"
#include "platform/Services.h"

namespace {

// A tool window that records what its hooks saw.
class ProbeDialog final : public CTessaronDialog {
public:
    explicit ProbeDialog(QWidget* owner) : CTessaronDialog(owner) {
        child = new QLabel(QStringLiteral("child"), this);
        child->setGeometry(10, 10, 50, 20);
        RouteContextMenu(child);
        MessageMap().OnMessage(WM_CREATE, [this](const platform::Message&) -> LRESULT { return createResult; });
        MessageMap().OnMessage(WM_DESTROY, [this](const platform::Message&) -> LRESULT {
            ++destroys;
            return 0;
        });
    }
    void ShowContextMenu(QWidget* target, const QPoint& globalPos) override {
        menus.push_back({target, globalPos});
    }
    bool OnInitDialog() override {
        ++inits;
        return true;
    }

    struct Menu {
        QWidget* target;
        QPoint at;
    };
    QLabel* child = nullptr;
    std::vector<Menu> menus;
    LRESULT createResult = 0;
    int inits = 0;
    int destroys = 0;
};

RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

void SendContextMenu(QWidget* target, const QPoint& global) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), global);
    QApplication::sendEvent(target, &event);
}

}  // namespace

class TestTessaronDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pinnedWindowRefusesMovesAndResizes_data();
    void pinnedWindowRefusesMovesAndResizes();
    void unpinnedWindowMovesAndGetsItsLimitsBack();
    void activationWhilePinnedHandsFocusToTheOwner();
    void contextMenuHook();
    void closeBoxEnterAndEscapeEndTheDialog_data();
    void closeBoxEnterAndEscapeEndTheDialog();
    void createAndDestroyRunTheirMessagesOnce();

private:
    QWidget* m_main = nullptr;
    QWidget* m_modal = nullptr;
    ProbeDialog* m_dlg = nullptr;
};

void TestTessaronDialog::init() {
    m_main = new QWidget;
    m_main->setGeometry(50, 50, 300, 300);
    m_main->show();
    m_modal = new QWidget(m_main, Qt::Dialog);
    m_modal->setGeometry(100, 100, 120, 80);
    m_dlg = new ProbeDialog(m_main);
    m_dlg->setMinimumSize(100, 60);
    m_dlg->setMaximumSize(800, 600);
    m_dlg->SetWindowPos(RECT{400, 300, 600, 420});
    m_dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
}

void TestTessaronDialog::cleanup() {
    delete m_main;  // with its owned windows
    m_main = nullptr;
    m_modal = nullptr;
    m_dlg = nullptr;
}

void TestTessaronDialog::pinnedWindowRefusesMovesAndResizes_data() {
    QTest::addColumn<QRect>("attempt");
    QTest::addColumn<bool>("byProgram");  // SetWindowPos, else Qt (the window manager's side)
    QTest::newRow("program moves") << QRect(10, 10, 200, 120) << true;
    QTest::newRow("program resizes") << QRect(400, 300, 500, 400) << true;
    QTest::newRow("window manager moves") << QRect(20, 30, 200, 120) << false;
    QTest::newRow("window manager resizes") << QRect(400, 300, 260, 200) << false;
}

void TestTessaronDialog::pinnedWindowRefusesMovesAndResizes() {
    QFETCH(QRect, attempt);
    QFETCH(bool, byProgram);
    const RECT before = m_dlg->GetWindowRect();
    m_dlg->PinnedMode(false, 1, m_modal);
    QCOMPARE(m_dlg->PinnedMode(true), 1);
    QCOMPARE(m_dlg->GetPinOwner(), m_modal);
    QCOMPARE(m_dlg->GetPinnedRect(), before);
    // The window manager is told it cannot be resized.
    QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());

    if (byProgram) {
        m_dlg->SetWindowPos(RectOf(attempt));
        QCOMPARE(m_dlg->GetWindowRect(), before);
    } else {
        m_dlg->setGeometry(attempt);
        QTRY_COMPARE(m_dlg->GetWindowRect(), before);
    }
}

void TestTessaronDialog::unpinnedWindowMovesAndGetsItsLimitsBack() {
    m_dlg->PinnedMode(false, 1, m_modal);
    m_dlg->PinnedMode(false, 0, nullptr);
    QCOMPARE(m_dlg->PinnedMode(true), 0);
    QVERIFY(!m_dlg->GetPinOwner());
    QCOMPARE(m_dlg->minimumSize(), QSize(100, 60));
    QCOMPARE(m_dlg->maximumSize(), QSize(800, 600));
    m_dlg->SetWindowPos(RECT{10, 20, 310, 220});
    QCOMPARE(m_dlg->GetWindowRect(), (RECT{10, 20, 310, 220}));
    // A move by the window manager is kept, and is what a later pin keeps.
    m_dlg->move(30, 40);
    QTest::qWait(20);
    QCOMPARE(m_dlg->pos(), QPoint(30, 40));
    const RECT moved = m_dlg->GetWindowRect();
    QCOMPARE(moved.right - moved.left, 300);
    m_dlg->PinnedMode(false, 1, m_modal);
    QCOMPARE(m_dlg->GetPinnedRect(), moved);
}

void TestTessaronDialog::activationWhilePinnedHandsFocusToTheOwner() {
    m_modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_modal));
    m_dlg->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_dlg);
    // Not pinned: the window keeps its activation.
    m_dlg->SendMessage(CTessaronDialog::WM_ACTIVATE, CTessaronDialog::WA_ACTIVE);
    QTest::qWait(20);
    QCOMPARE(QApplication::activeWindow(), m_dlg);

    m_dlg->PinnedMode(false, 1, m_modal);
    m_dlg->SendMessage(CTessaronDialog::WM_ACTIVATE, CTessaronDialog::WA_ACTIVE);
    QTRY_COMPARE(QApplication::activeWindow(), m_modal);
}

void TestTessaronDialog::contextMenuHook() {
    const QPoint at(123, 45);
    // Not pinned: the window's own menu, for the window and for a routed child.
    SendContextMenu(m_dlg, at);
    SendContextMenu(m_dlg->child, at + QPoint(1, 1));
    QCOMPARE(m_dlg->menus.size(), size_t(2));
    QCOMPARE(m_dlg->menus[0].target, static_cast<QWidget*>(m_dlg));
    QCOMPARE(m_dlg->menus[0].at, at);
    QCOMPARE(m_dlg->menus[1].target, static_cast<QWidget*>(m_dlg->child));
    QCOMPARE(m_dlg->menus[1].at, at + QPoint(1, 1));

    // Pinned: no menu; the focus goes to the modal dialog.
    m_modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_modal));
    m_dlg->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), m_dlg);
    m_dlg->PinnedMode(false, 1, m_modal);
    SendContextMenu(m_dlg->child, at);
    QCOMPARE(m_dlg->menus.size(), size_t(2));
    QTRY_COMPARE(QApplication::activeWindow(), m_modal);
}

void TestTessaronDialog::closeBoxEnterAndEscapeEndTheDialog_data() {
    QTest::addColumn<int>("how");  // 0 close box, 1 Enter, 2 Escape
    QTest::addColumn<int>("result");
    QTest::newRow("close box") << 0 << int(platform::IDCANCEL);
    QTest::newRow("Enter") << 1 << int(platform::IDOK);
    QTest::newRow("Escape") << 2 << int(platform::IDCANCEL);
}

void TestTessaronDialog::closeBoxEnterAndEscapeEndTheDialog() {
    QFETCH(int, how);
    QFETCH(int, result);
    m_dlg->setResult(-1);
    if (how == 0)
        m_dlg->close();
    else
        QTest::keyClick(m_dlg, how == 1 ? Qt::Key_Return : Qt::Key_Escape);
    QVERIFY(!m_dlg->isVisible());
    QCOMPARE(m_dlg->result(), result);
    // Ended, not destroyed.
    QVERIFY(!m_dlg->IsWindowDestroyed());
    QCOMPARE(m_dlg->destroys, 0);
}

void TestTessaronDialog::createAndDestroyRunTheirMessagesOnce() {
    ProbeDialog failing(m_main);
    failing.createResult = -1;
    QVERIFY(!failing.Create());
    QVERIFY(!failing.Create());
    QCOMPARE(failing.inits, 0);

    QVERIFY(m_dlg->Create());
    QVERIFY(m_dlg->Create());
    QCOMPARE(m_dlg->inits, 1);
    m_dlg->DestroyWindow();
    m_dlg->DestroyWindow();
    QCOMPARE(m_dlg->destroys, 1);
    QVERIFY(m_dlg->IsWindowDestroyed());
    QVERIFY(!m_dlg->isVisible());
    // No sizing messages after destruction: the tracker has let go.
    m_dlg->resize(300, 300);
    m_dlg->GetSizeTracker()->SettleNow();
    QVERIFY(!m_dlg->GetSizeTracker()->IsTracking());
}

QTEST_MAIN(TestTessaronDialog)
#include "tst_tessaron_dialog.moc"
