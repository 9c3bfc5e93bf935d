// The RAM map viewer window, offscreen, with the reference producer over a
// memory of the test's own: the tree built from the node table, red exactly
// on the changed runs, the scroll line kept per node, Reset Tree, Memset with
// its "(NG)" marks, closing that only hides, Enter and Escape ignored, and
// no notice reaching a window that has gone; notices from the producer's
// thread through the event loop.
#include "devtools/rammap/RamMapDialog.h"
#include "devtools/rammap/RamMapDifferences.h"
#include "devtools/rammap/RamMapProducer.h"
#include "platform/AppMessages.h"
#include "platform/UiBridge.h"

#include "RamMapTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace rammap;

namespace {

constexpr int kRoot = 0;
constexpr int kMain = 1;
constexpr int kCalBiosWork = 2; // 0x9000-0x90C7, 16 bytes a row

} // namespace

class TestRamMapDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void treeIsBuiltFromTheNodeTable();
    void redExactlyOnTheChangedRuns();
    void snapshotWithoutSelectionOnlyStampsTheTime();
    void scrollLineIsKeptPerNode();
    void resetTreeFoldsTheTreeAndEveryNodeOpensAtItsTop();
    void collapsingTheShownNodesBranchSelectsAndShowsTheFoldedNode_data();
    void collapsingTheShownNodesBranchSelectsAndShowsTheFoldedNode();
    void memsetRequestsOnlyWhenAllFourFieldsAreGood();
    void closeHidesAndEnterEscapeDoNothing();
    void noNoticeReachesAWindowThatHasGone();
    void noticesFromTheProducersThreadArriveThroughTheEventLoop();

private:
    // Changes memory, then asks for a snapshot and delivers its notice, as
    // a click on Refresh and the producer's next pass would.
    void Snapshot(const std::function<void(test::FakeMemory&)>& change = {});
    QTreeWidgetItem* ItemOf(int node) const;
    void Select(int node);
    // The view's text positions whose characters are red (block separators
    // left out: they have no character format of their own).
    std::vector<bool> RedPositions() const;

    QTreeWidget* tree() const { return dialog->findChild<QTreeWidget*>(QStringLiteral("tree")); }
    QPlainTextEdit* view() const { return dialog->findChild<QPlainTextEdit*>(QStringLiteral("view")); }
    QScrollBar* scroll() const { return view()->verticalScrollBar(); }
    QLineEdit* edit(const char* name) const { return dialog->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QLatin1String(name)); }
    RamMapExchange Record() const
    {
        std::lock_guard lock(g_ramMapLock);
        return *exchange;
    }

    std::unique_ptr<platform::UiBridge> bridge;
    std::unique_ptr<RamMapExchange> exchange;
    std::unique_ptr<test::FakeMemory> memory;
    std::unique_ptr<RamMapProducer> producer;
    std::unique_ptr<RamMapDialog> dialog;
};

void TestRamMapDialog::init()
{
    bridge = std::make_unique<platform::UiBridge>();
    exchange = std::make_unique<RamMapExchange>();
    memory = std::make_unique<test::FakeMemory>();
    producer = std::make_unique<RamMapProducer>(*exchange, *memory, *bridge);
    dialog = std::make_unique<RamMapDialog>(*bridge, *exchange);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
}

void TestRamMapDialog::cleanup()
{
    dialog.reset();
    producer.reset();
    memory.reset();
    exchange.reset();
    bridge.reset();
}

void TestRamMapDialog::Snapshot(const std::function<void(test::FakeMemory&)>& change)
{
    if (change)
        change(*memory);
    button("refresh")->click();
    QVERIFY(producer->ServeRequests().snapshot);
    bridge->DrainQueue();
}

QTreeWidgetItem* TestRamMapDialog::ItemOf(int node) const
{
    QTreeWidgetItemIterator it(tree());
    for (; *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toInt() == node)
            return *it;
    return nullptr;
}

void TestRamMapDialog::Select(int node)
{
    tree()->setCurrentItem(ItemOf(node));
}

std::vector<bool> TestRamMapDialog::RedPositions() const
{
    const QTextDocument* doc = view()->document();
    std::vector<bool> red(static_cast<size_t>(doc->characterCount()), false);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const bool isRed = f.charFormat().foreground().style() != Qt::NoBrush
                               && f.charFormat().foreground().color() == QColor(255, 0, 0);
            for (int i = 0; i < f.length(); ++i)
                red[static_cast<size_t>(f.position() + i)] = isRed;
        }
    return red;
}

void TestRamMapDialog::treeIsBuiltFromTheNodeTable()
{
    // Opening: a first snapshot is asked for, the window is this handle.
    const RamMapExchange r = Record();
    QCOMPARE(r.hWnd, dialog->Handle());
    QVERIFY(r.hWnd != 0);
    QCOMPARE(r.bRefresh, uint8_t(1));
    QCOMPARE(r.bMemset, uint8_t(0));
    QCOMPARE(r.bVisible, uint8_t(1)); // shown by init()

    QCOMPARE(dialog->windowTitle(), QStringLiteral("RAM Map"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("stamp"))->text(), QStringLiteral("xxxx-xx-xx xx:xx:xx.xxx"));
    QCOMPARE(edit("dst")->text(), QStringLiteral("0x0000"));
    QCOMPARE(edit("offset")->text(), QStringLiteral("0"));
    QCOMPARE(edit("value")->text(), QStringLiteral("0x00"));
    QCOMPARE(edit("size")->text(), QStringLiteral("1"));
    QVERIFY(!button("fillStack")->isVisible());

    // Every node once, under its parent, in table order, carrying its index.
    QCOMPARE(tree()->topLevelItemCount(), 1);
    int count = 0;
    for (QTreeWidgetItemIterator it(tree()); *it; ++it, ++count) {
        const int n = (*it)->data(0, Qt::UserRole).toInt();
        QCOMPARE(n, count); // pre-order walk = table order
        const RamMapNode& node = kRamMapNodes[static_cast<size_t>(n)];
        QCOMPARE((*it)->text(0), node.label.toString());
        QCOMPARE(dialog->Entry(n).label, node.label.toString());
        QCOMPARE((*it)->parent() ? (*it)->parent()->data(0, Qt::UserRole).toInt() : -1, node.parent);
        // Only the root is expanded.
        QCOMPARE((*it)->isExpanded(), n == kRoot);
    }
    QCOMPARE(count, kRamMapNodeCount);

    // Labels repeat; each item shows its own node's area. "VRAM" under
    // "VRAM" is a 24-column dump of 0xCA54, its parent a 16-column one.
    Select(98);
    QVERIFY(view()->toPlainText().startsWith(QStringLiteral("[VRAM] start:0xCA54 end:0xE253")));
    Select(99);
    QVERIFY(view()->toPlainText().startsWith(QStringLiteral("[VRAM] start:0xCA54 end:0xD053")));
    // "ABCD" under "MATVCTEQN" and "dice_table" read the same bytes in
    // their own layouts.
    Snapshot([](test::FakeMemory& m) { m.Fill(0x9000, 0xEFFF, 0x42); });
    test::Snapshot s = test::Snapshot::Filled(0x42);
    Select(47);
    QCOMPARE(view()->toPlainText(), ViewText(formatNode(s.view(), 47)));
    Select(70);
    QCOMPARE(view()->toPlainText(), ViewText(formatNode(s.view(), 70)));
}

void TestRamMapDialog::redExactlyOnTheChangedRuns()
{
    Select(kCalBiosWork);
    QVERIFY(view()->toPlainText().startsWith(QStringLiteral("[CALBIOSWORKTOP]")));
    // Before two snapshots nothing is red: none yet ...
    std::vector<bool> red = RedPositions();
    QVERIFY(!red.empty());
    QVERIFY(std::none_of(red.begin(), red.end(), [](bool b) { return b; }));
    // ... and one, whatever it holds.
    Snapshot([](test::FakeMemory& m) { m.Fill(0x9000, 0x90FF, 0x77); });
    QCOMPARE(Record().snapshotCount, 1);
    QVERIFY(view()->toPlainText().contains(QStringLiteral("9000: 77 77")));
    red = RedPositions();
    QVERIFY(std::none_of(red.begin(), red.end(), [](bool b) { return b; }));

    // Second snapshot: a lone byte, two bytes apart by one blank, a byte at
    // the end of a row, and the area's very last byte.
    Snapshot([](test::FakeMemory& m) {
        m.Fill(0x9005, 0x9005, 0x00);
        m.Fill(0x9011, 0x9012, 0x00);
        m.Fill(0x902F, 0x902F, 0x11);
        m.Fill(0x90C7, 0x90C7, 0x00);
    });
    QCOMPARE(Record().snapshotCount, 2);
    const RamMapExchange r = Record();
    const RamSnapshot cur(r.current.data(), kRamWindowSize);
    const RamSnapshot prev(r.previous.data(), kRamWindowSize);
    const std::vector<TextRun> runs = DifferenceRuns(formatNode(cur, kCalBiosWork), formatNode(prev, kCalBiosWork));
    QCOMPARE(runs.size(), size_t(4));

    const QString text = view()->toPlainText();
    red = RedPositions();
    QCOMPARE(red.size(), size_t(text.size() + 1)); // the document's last block separator
    std::vector<bool> expected(red.size(), false);
    for (const TextRun& run : runs)
        for (int i = run.start; i < run.end; ++i)
            expected[static_cast<size_t>(i)] = text[i] != u'\n';
    for (size_t i = 0; i < red.size(); ++i)
        QVERIFY2(red[i] == expected[i], qPrintable(QStringLiteral("position %1 ('%2')").arg(i).arg(text.mid(qsizetype(i), 1))));

    // What the runs cover, as seen on screen: a byte with the blank after
    // it, two bytes with the blank between them, the row's last byte with
    // its line break, and the area's last byte up to the end of the text.
    const auto redText = [&](const TextRun& run) { return text.mid(run.start, run.end - run.start); };
    QCOMPARE(redText(runs[0]), QStringLiteral("00 "));
    QCOMPARE(redText(runs[1]), QStringLiteral("00 00 "));
    QCOMPARE(redText(runs[2]), QStringLiteral("11\n"));
    QCOMPARE(redText(runs[3]), QStringLiteral("00\n"));
    QCOMPARE(runs[3].end, int(text.size()));

    // A third snapshot with nothing changed: nothing red.
    Snapshot();
    red = RedPositions();
    QVERIFY(std::none_of(red.begin(), red.end(), [](bool b) { return b; }));
}

void TestRamMapDialog::snapshotWithoutSelectionOnlyStampsTheTime()
{
    QLabel* stamp = dialog->findChild<QLabel*>(QStringLiteral("stamp"));
    tree()->setCurrentItem(nullptr);
    view()->setPlainText(QString());
    Snapshot([](test::FakeMemory& m) { m.Fill(0x9000, 0x9000, 1); });
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                .match(stamp->text())
                .hasMatch());
    QVERIFY(view()->toPlainText().isEmpty());

    // With a node selected, the notice shows it formatted from the new copy.
    Select(kCalBiosWork);
    Snapshot([](test::FakeMemory& m) { m.Fill(0x9000, 0x9000, 0xAB); });
    QVERIFY(view()->toPlainText().contains(QStringLiteral("9000: AB")));
}

void TestRamMapDialog::scrollLineIsKeptPerNode()
{
    Snapshot();
    Select(kRoot);
    QVERIFY(scroll()->maximum() > 1000);
    scroll()->setValue(700);
    Select(kMain);
    QCOMPARE(scroll()->value(), 0); // a node not shown before opens at its top
    scroll()->setValue(40);
    Select(kRoot);
    QCOMPARE(scroll()->value(), 700);
    Select(kMain);
    QCOMPARE(scroll()->value(), 40);
    QCOMPARE(dialog->Entry(kRoot).tag, 700);

    // A new snapshot keeps the shown node where it is.
    scroll()->setValue(55);
    Snapshot([](test::FakeMemory& m) { m.Fill(0x9000, 0x9931, 0x99); });
    QCOMPARE(scroll()->value(), 55);
    QVERIFY(view()->toPlainText().contains(QStringLiteral("9000: 99")));
}

void TestRamMapDialog::resetTreeFoldsTheTreeAndEveryNodeOpensAtItsTop()
{
    Snapshot();
    Select(kRoot);
    scroll()->setValue(300);
    ItemOf(kMain)->setExpanded(true);
    ItemOf(40)->setExpanded(true);
    ItemOf(67)->setExpanded(true);
    Select(kMain);
    scroll()->setValue(30);
    Select(96);
    scroll()->setValue(10);

    // From a node other than the root: the root is selected and shown.
    button("resetTree")->click();
    QCOMPARE(tree()->currentItem(), ItemOf(kRoot));
    QVERIFY(view()->toPlainText().startsWith(QStringLiteral("[RAM]")));
    QCOMPARE(scroll()->value(), 0);
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        QCOMPARE((*it)->isExpanded(), (*it)->data(0, Qt::UserRole).toInt() == kRoot);
    for (int n = 0; n < kRamMapNodeCount; ++n)
        QCOMPARE(dialog->Entry(n).tag, 0);
    Select(kMain);
    QCOMPARE(scroll()->value(), 0);
    Select(96);
    QCOMPARE(scroll()->value(), 0);

    // With the root shown and scrolled already: it too goes to its top.
    Select(kRoot);
    scroll()->setValue(250);
    button("resetTree")->click();
    QCOMPARE(tree()->currentItem(), ItemOf(kRoot));
    QCOMPARE(scroll()->value(), 0);
    Select(kMain);
    Select(kRoot);
    QCOMPARE(scroll()->value(), 0);
}

void TestRamMapDialog::collapsingTheShownNodesBranchSelectsAndShowsTheFoldedNode_data()
{
    // The node shown is one of the deepest, three levels or more below the
    // root; levelsUp -1 is the root.
    QTest::addColumn<int>("levelsUp"); // 0: a branch beside the shown node
    QTest::addColumn<bool>("moves");
    QTest::newRow("the parent") << 1 << true;
    QTest::newRow("the grandparent") << 2 << true;
    QTest::newRow("the root") << -1 << true;
    QTest::newRow("another branch") << 0 << false;
}

void TestRamMapDialog::collapsingTheShownNodesBranchSelectsAndShowsTheFoldedNode()
{
    QFETCH(int, levelsUp);
    QFETCH(bool, moves);
    Snapshot();
    auto depthOf = [](const QTreeWidgetItem* item) {
        int depth = 0;
        for (; item->parent(); item = item->parent())
            ++depth;
        return depth;
    };
    QTreeWidgetItem* shown = ItemOf(kRoot);
    for (QTreeWidgetItemIterator it(tree()); *it; ++it)
        if (depthOf(*it) > depthOf(shown))
            shown = *it;
    QVERIFY(depthOf(shown) >= 3);
    const int shownNode = shown->data(0, Qt::UserRole).toInt();
    QTreeWidgetItem* folded = levelsUp < 0 ? ItemOf(kRoot) : shown;
    for (int n = 0; n < levelsUp; ++n)
        folded = folded->parent();
    if (levelsUp == 0) {
        // A group of the root's that has nodes of its own and does not hold
        // the node shown.
        folded = nullptr;
        QTreeWidgetItem* group = shown;
        while (group->parent() != ItemOf(kRoot))
            group = group->parent();
        for (int n = 0; n < ItemOf(kRoot)->childCount() && !folded; ++n) {
            QTreeWidgetItem* other = ItemOf(kRoot)->child(n);
            if (other != group && other->childCount() > 0)
                folded = other;
        }
    }
    QVERIFY(folded);
    QVERIFY(folded == ItemOf(kRoot) || levelsUp >= 0);
    for (QTreeWidgetItem* above = shown->parent(); above; above = above->parent())
        above->setExpanded(true);
    folded->setExpanded(true);
    // The text the folded node shows of its own.
    tree()->setCurrentItem(folded);
    const QString foldedText = view()->toPlainText();
    Select(shownNode);
    const QString shownText = view()->toPlainText();
    QVERIFY(foldedText != shownText);

    tree()->collapseItem(folded);
    QTreeWidgetItem* selected = moves ? folded : shown;
    QCOMPARE(tree()->currentItem(), selected);
    QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{selected});
    QCOMPARE(view()->toPlainText(), moves ? foldedText : shownText);
}

void TestRamMapDialog::memsetRequestsOnlyWhenAllFourFieldsAreGood()
{
    // A good request: fields, bRefresh and bMemset in the record together.
    {
        std::lock_guard lock(g_ramMapLock);
        exchange->bRefresh = 0;
    }
    edit("dst")->setText(QStringLiteral("0x9000"));
    edit("offset")->setText(QStringLiteral("0x10"));
    edit("value")->setText(QStringLiteral("255"));
    edit("size")->setText(QStringLiteral("0x20"));
    button("memset")->click();
    RamMapExchange r = Record();
    QCOMPARE(r.bMemset, uint8_t(1));
    QCOMPARE(r.bRefresh, uint8_t(1));
    QCOMPARE(r.memsetAddress, 0x9010u);
    QCOMPARE(r.memsetValue, 0xFFu);
    QCOMPARE(r.memsetSize, 0x20u);
    QVERIFY(producer->ServeRequests().memsetWritten);
    bridge->DrainQueue();
    QCOMPARE(memory->At(0x900F), uint8_t(0));
    QCOMPARE(memory->At(0x9010), uint8_t(0xFF));
    QCOMPARE(memory->At(0x902F), uint8_t(0xFF));
    QCOMPARE(memory->At(0x9030), uint8_t(0));

    // Each failing field gets the mark; nothing reaches the record, not
    // even the fields that were good before it.
    struct Case {
        const char* dst;
        const char* offset;
        const char* value;
        const char* size;
        const char* marked;
    };
    const Case cases[] = {
        {"0x8FFF", "0", "0", "1", "dst"},
        {"0x9000", "0x6001", "0", "1", "offset"},
        {"0xA000", "0", "0x100", "1", "value"},
        {"0xA000", "0", "1", "0", "size"},
        {"0xEFFF", "0", "1", "2", "size"},
        {" 0xA000 ", "0", "1", "-1", "size"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(g_ramMapLock);
            exchange->bRefresh = 0;
        }
        edit("dst")->setText(QLatin1String(c.dst));
        edit("offset")->setText(QLatin1String(c.offset));
        edit("value")->setText(QLatin1String(c.value));
        edit("size")->setText(QLatin1String(c.size));
        button("memset")->click();
        for (const char* name : {"dst", "offset", "value", "size"}) {
            const bool marked = qstrcmp(name, c.marked) == 0;
            QCOMPARE(edit(name)->text().startsWith(QStringLiteral("(NG)")), marked);
        }
        QCOMPARE(edit(c.marked)->text(), QStringLiteral("(NG)") + QLatin1String(
            qstrcmp(c.marked, "dst") == 0 ? c.dst : qstrcmp(c.marked, "offset") == 0 ? c.offset
                                           : qstrcmp(c.marked, "value") == 0 ? c.value : c.size));
        r = Record();
        QCOMPARE(r.bMemset, uint8_t(0));
        QCOMPARE(r.bRefresh, uint8_t(0));
        QCOMPARE(r.memsetAddress, 0x9010u); // still the last good request
        QCOMPARE(r.memsetValue, 0xFFu);
        QCOMPARE(r.memsetSize, 0x20u);
    }
    QCOMPARE(producer->ServeRequests(), RamMapServed{});

    // The window's own defaults fail at the destination; a marked field
    // fails again and is marked again.
    edit("dst")->setText(QStringLiteral("0x0000"));
    button("memset")->click();
    QCOMPARE(edit("dst")->text(), QStringLiteral("(NG)0x0000"));
    button("memset")->click();
    QCOMPARE(edit("dst")->text(), QStringLiteral("(NG)(NG)0x0000"));
    QCOMPARE(Record().bMemset, uint8_t(0));
}

void TestRamMapDialog::closeHidesAndEnterEscapeDoNothing()
{
    {
        std::lock_guard lock(g_ramMapLock);
        exchange->bRefresh = 0;
    }
    edit("dst")->setText(QStringLiteral("0x9000"));
    for (QWidget* target : {static_cast<QWidget*>(edit("dst")), static_cast<QWidget*>(tree()),
                            static_cast<QWidget*>(view())}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter);
        QTest::keyClick(target, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
    }
    // Enter in a field is no click on a button either.
    RamMapExchange r = Record();
    QCOMPARE(r.bRefresh, uint8_t(0));
    QCOMPARE(r.bMemset, uint8_t(0));
    QCOMPARE(r.bVisible, uint8_t(1));

    QVERIFY(dialog->close() == false); // refused: the window only hides
    QVERIFY(!dialog->isVisible());
    QCOMPARE(Record().bVisible, uint8_t(0));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(Record().bVisible, uint8_t(1));
    QCOMPARE(Record().hWnd, dialog->Handle());
}

void TestRamMapDialog::noNoticeReachesAWindowThatHasGone()
{
    Select(kCalBiosWork);
    // A notice queued for the window, then the window goes before it is
    // delivered.
    QVERIFY(producer->ServeRequests().snapshot);
    const platform::WindowHandle handle = dialog->Handle();
    dialog.reset();
    QCOMPARE(Record().hWnd, platform::WindowHandle(0));
    bridge->DrainQueue(); // dropped: the handle is gone
    QVERIFY(!bridge->Post(handle, WM_APP_RAMMAP_SNAPSHOT));

    // The producer goes on serving and announces to nobody.
    RequestRamSnapshot(*exchange);
    QVERIFY(producer->ServeRequests().snapshot);
    bridge->DrainQueue();
}

void TestRamMapDialog::noticesFromTheProducersThreadArriveThroughTheEventLoop()
{
    Select(kCalBiosWork);
    memory->Fill(0x9000, 0x9000, 0x5C);
    producer->Start(std::chrono::milliseconds(1));
    QTRY_VERIFY(view()->toPlainText().contains(QStringLiteral("9000: 5C")));
    memory->Fill(0x9000, 0x9000, 0xC5);
    button("refresh")->click();
    QTRY_VERIFY(view()->toPlainText().contains(QStringLiteral("9000: C5")));
    producer->Stop();
    const std::vector<bool> red = RedPositions();
    QCOMPARE(std::count(red.begin(), red.end(), true), 3); // "C5 "
}

QTEST_MAIN(TestRamMapDialog)
#include "tst_rammap_dialog.moc"
