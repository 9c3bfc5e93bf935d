// The dispatch table: messages and commands end in their handlers whatever
// their source; menus bound to a table run the update handlers when they
// open and never flip a check mark by themselves.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include "platform/AppMessages.h"
#include "platform/Dispatch.h"

using platform::CommandIdOf;
using platform::CommandUi;
using platform::DispatchTable;
using platform::Message;
using platform::SetCommandId;

namespace {

// Gives a menu item its command id. Only items asked to start checked are made checkable; the
// others get a check mark only from an update handler.
QAction* AddItem(QMenu* menu, const char* text, uint32_t id, bool checked = false) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    SetCommandId(a, id);
    if (checked) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    return a;
}

}  // namespace

class TestDispatchMenu : public QObject {
    Q_OBJECT

private slots:
    void messagesAndCommandsReachTheirHandlers();
    void handlerMayReplaceItsOwnEntry();
    void choosingAnItemRunsItsCommandAndKeepsTheCheckMark();
    void openingAMenuRunsTheUpdateHandlers();
    void submenuItemFollowsItsFirstCommand();
};

// Dispatch hands the message and its wParam to the matching handler and returns its value; a
// message with no handler returns 0. WM_COMMAND goes to the command handler named by the id.
void TestDispatchMenu::messagesAndCommandsReachTheirHandlers() {
    DispatchTable table;
    std::vector<uint32_t> ran;
    // Answers 11 only when wParam is 1, so the 11 seen proves wParam reached the handler.
    table.OnMessage(WM_APP_QUERY, [](const Message& m) -> LRESULT { return m.wParam == 1 ? 11 : 0; });
    table.OnCommand(ID_TB_NORMAL, [&] { ran.push_back(ID_TB_NORMAL); });
    table.OnCommand(ID_WINDOW_NORMAL, [&] { ran.push_back(ID_WINDOW_NORMAL); });

    QCOMPARE(table.Dispatch(WM_APP_QUERY, 1), LRESULT(11));
    QCOMPARE(table.Dispatch(WM_APP_KEY_POLL), LRESULT(0));  // no handler
    // The id sits in the low word; the high word (notification code) does
    // not matter.
    QCOMPARE(table.Dispatch(WM_COMMAND, ID_TB_NORMAL), LRESULT(0));
    // 1u << 16 puts 1 in the high word; the id in the low word still selects the handler.
    QCOMPARE(table.Dispatch(WM_COMMAND, (1u << 16) | ID_WINDOW_NORMAL), LRESULT(0));
    // A command with no handler returns 0 and runs nothing, so ran holds only the two registered
    // ids, in dispatch order.
    QCOMPARE(table.Dispatch(WM_COMMAND, ID_TOOLS_RAM_MAP), LRESULT(0));
    QCOMPARE(ran, (std::vector<uint32_t>{ID_TB_NORMAL, ID_WINDOW_NORMAL}));
    // RunCommand reports false when no command handler is registered.
    QVERIFY(!table.RunCommand(ID_TOOLS_RAM_MAP));

    // The fields are the id, enabled and checked, in that order.
    CommandUi ui{ID_TB_NORMAL, true, false};
    QVERIFY(!table.UpdateCommand(ui));  // no update handler: untouched
    QVERIFY(ui.enabled && !ui.checked);
}

// The handler registers a new handler under its own id while it runs. The second run must reach
// the replacement, and the first handler must not run again.
void TestDispatchMenu::handlerMayReplaceItsOwnEntry() {
    DispatchTable table;
    int first = 0, second = 0;
    table.OnCommand(ID_LOCK_SCREEN, [&] {
        ++first;
        table.OnCommand(ID_LOCK_SCREEN, [&] { ++second; });
    });
    QVERIFY(table.RunCommand(ID_LOCK_SCREEN));
    QVERIFY(table.RunCommand(ID_LOCK_SCREEN));
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

// ConnectMenu routes a triggered item to its command, but the check mark is set only by the update
// handler when the menu opens, not by the trigger.
void TestDispatchMenu::choosingAnItemRunsItsCommandAndKeepsTheCheckMark() {
    DispatchTable table;
    int backupToggles = 0, ansChosen = 0;
    bool ramBackup = false;
    // The update handler reports the state the command keeps in ramBackup.
    table.OnCommand(
        ID_TOOLS_RAM_BACKUP,
        [&] {
            ++backupToggles;
            ramBackup = !ramBackup;
        },
        [&](CommandUi& ui) { ui.SetCheck(ramBackup); });
    // Empty handlers: the item keeps the check mark of the menu as built.
    table.OnCommand(ID_TOOLS_ANS_23_DIGITS, [&] { ++ansChosen; }, [](CommandUi&) {});

    QMenu menu;
    QAction* backup = AddItem(&menu, "RAM Backup", ID_TOOLS_RAM_BACKUP);
    // Built checked, so the empty update handler must leave this mark in place.
    QAction* ans = AddItem(&menu, "Ans 23 Digits", ID_TOOLS_ANS_23_DIGITS, true);
    platform::ConnectMenu(&menu, &table);

    // A checkable item would normally flip its mark on trigger; this one stays checked.
    ans->trigger();
    QCOMPARE(ansChosen, 1);
    QVERIFY(ans->isChecked());

    // ramBackup becomes true, yet the mark waits for the next opening.
    backup->trigger();
    QCOMPARE(backupToggles, 1);
    QVERIFY(!backup->isChecked());  // changes only when the menu opens again
    emit menu.aboutToShow();
    QVERIFY(backup->isChecked());
    // The second trigger sets ramBackup back to false; the mark stays on until the menu opens,
    // then clears.
    backup->trigger();
    QVERIFY(backup->isChecked());
    emit menu.aboutToShow();
    QVERIFY(!backup->isChecked());
    QVERIFY(ans->isChecked());
}

// Each zoom item checks itself only when zoom equals its own n, so at most one zoom item shows a
// check. Ids from ID_TOOLS_ZOOM_X1 on are taken as consecutive.
void TestDispatchMenu::openingAMenuRunsTheUpdateHandlers() {
    DispatchTable table;
    int zoom = 2;
    bool keylogFont = false;
    // n is captured by value, since the loop variable no longer exists when the handlers run.
    for (int n = 1; n <= 3; ++n) {
        table.OnCommand(ID_TOOLS_ZOOM_X1 + static_cast<uint32_t>(n - 1), [&zoom, n] { zoom = n; },
                        [&zoom, n](CommandUi& ui) { ui.SetCheck(zoom == n); });
    }
    table.OnCommand(ID_TOOLS_KEYLOG, [] {}, [&](CommandUi& ui) { ui.Enable(keylogFont); });
    table.OnCommand(ID_TOOLS_CAPTURE_SCREEN, [] {});  // no update handler

    QMenu menu;
    QAction* x1 = AddItem(&menu, "x&1 Zoom", ID_TOOLS_ZOOM_X1, true);
    QAction* x2 = AddItem(&menu, "x&2 Zoom", ID_TOOLS_ZOOM_X2);
    QAction* x3 = AddItem(&menu, "x&3 Zoom", ID_TOOLS_ZOOM_X3);
    menu.addSeparator();
    QAction* keylog = AddItem(&menu, "&KeyLog", ID_TOOLS_KEYLOG);
    QAction* capture = AddItem(&menu, "&Capture Screen", ID_TOOLS_CAPTURE_SCREEN);
    capture->setEnabled(false);
    platform::ConnectMenu(&menu, &table);

    // zoom starts at 2, so opening the menu clears x1's built-in check and checks x2. keylog is
    // disabled because keylogFont is false.
    emit menu.aboutToShow();
    QVERIFY(!x1->isChecked());
    QVERIFY(x2->isChecked());
    QVERIFY(!x3->isChecked());
    QVERIFY(!keylog->isEnabled());
    // Capture has no update handler, so the disabled state set by hand survives the opening.
    QVERIFY(!capture->isEnabled());  // keeps its state

    // Sets zoom to 3; the marks follow only on the next opening.
    x3->trigger();
    keylogFont = true;
    emit menu.aboutToShow();
    QVERIFY(!x2->isChecked());
    QVERIFY(x3->isChecked());
    QVERIFY(keylog->isEnabled());
    QCOMPARE(CommandIdOf(x3), ID_TOOLS_ZOOM_X3);
}

// The submenu's own entry in the parent menu takes its enabled state from the update handler of
// the submenu's first command, here its only one.
void TestDispatchMenu::submenuItemFollowsItsFirstCommand() {
    DispatchTable table;
    bool enabled = false;
    bool frame = true;
    table.OnCommand(ID_TOOLS_OUTER_FRAME, [&] { frame = !frame; }, [&](CommandUi& ui) {
        ui.Enable(enabled);
        ui.SetCheck(frame);
    });
    QMenu tools;
    QMenu* settings = tools.addMenu(QStringLiteral("Capture &Settings"));
    QAction* outer = AddItem(settings, "&Outer Frame", ID_TOOLS_OUTER_FRAME, true);
    platform::ConnectMenu(&tools, &table);

    // Opening the parent updates the submenu entry: disabled while enabled is false, enabled
    // after.
    emit tools.aboutToShow();
    QVERIFY(!settings->menuAction()->isEnabled());
    enabled = true;
    emit tools.aboutToShow();
    QVERIFY(settings->menuAction()->isEnabled());
    // The submenu's own items update when the submenu opens.
    frame = false;
    // frame is false now, so opening the submenu clears the check the item was built with.
    emit settings->aboutToShow();
    QVERIFY(!outer->isChecked());
    // The item is enabled by now, so trigger runs the command, which flips frame back to true.
    outer->trigger();
    QVERIFY(frame);
}

QTEST_MAIN(TestDispatchMenu)
#include "tst_dispatch_menu.moc"
