// Menu mode, the plain state: the gestures of the desktop's menu mode as
// the events the main window reports for them, in the order it sees them,
// and whether the menu bar holds the keyboard afterwards.
//
// The events: "alt" and "alt-up" (Alt pressed and released), "esc", "key"
// and "key-up" (any other key), "took" (Qt's menu bar took the keyboard),
// "left" (it gave the keyboard back by itself), "show" and "hide" (a menu
// or submenu of the window), "click" (outside the open menus), "click-in"
// (inside one), "command" (a menu command chosen), "lost" (the window lost
// the keyboard).
#include <QTest>

#include "mainwindow/MenuMode.h"

class TestMenuMode : public QObject {
    Q_OBJECT

private slots:
    void gestures_data();
    void gestures();
};

void TestMenuMode::gestures_data() {
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("menuOpen");

    // Alt alone: Qt's menu bar takes the keyboard when Alt goes up, before
    // the window sees the release.
    QTest::newRow("Alt") << "alt took alt-up" << true << false;
    QTest::newRow("Alt, a held Alt repeating") << "alt alt alt took alt-up" << true << false;
    QTest::newRow("Alt, Escape") << "alt took alt-up esc" << false << false;
    QTest::newRow("Alt, 1") << "alt took alt-up key key-up" << true << false;
    QTest::newRow("Alt, Alt") << "alt took alt-up alt alt-up" << false << false;
    QTest::newRow("Alt, Alt, the menu bar letting go itself") << "alt took alt-up alt left alt-up" << false << false;
    QTest::newRow("Alt, Alt, Alt") << "alt took alt-up alt alt-up alt took alt-up" << true << false;
    // Alt with another key (a letter of no menu) between is no Alt alone.
    QTest::newRow("Alt, Alt+X") << "alt took alt-up alt key key-up alt-up" << true << false;
    // Alt and a menu's letter (the letter is a shortcut: the window sees no
    // press of it).
    QTest::newRow("Alt+T") << "alt show alt-up" << true << true;
    QTest::newRow("Alt+T, 5") << "alt show alt-up key key-up" << true << true;
    QTest::newRow("Alt+T, Escape") << "alt show alt-up esc hide" << true << false;
    QTest::newRow("Alt+T, Escape, Escape") << "alt show alt-up esc hide esc" << false << false;
    QTest::newRow("Alt+T, Escape, Alt+T, Escape, Escape")
        << "alt show alt-up esc hide alt show alt-up esc hide esc" << false << false;
    QTest::newRow("Alt, Alt+W, Escape, Escape, Escape")
        << "alt took alt-up alt show alt-up esc hide esc esc" << false << false;
    // Alt while a menu is open closes it and ends the mode; its release
    // starts nothing.
    QTest::newRow("Alt+T, Alt") << "alt show alt-up alt hide alt-up" << false << false;
    QTest::newRow("a submenu open and closed") << "alt show alt-up show esc hide" << true << true;
    // A menu command chosen.
    QTest::newRow("Alt+T, C") << "alt show alt-up key hide command" << false << false;
    QTest::newRow("a command clicked") << "click show click-in hide command" << false << false;
    // Clicks.
    QTest::newRow("Alt, a click on the face") << "alt took alt-up click" << false << false;
    QTest::newRow("Alt, a click that opens a menu") << "alt took alt-up click show" << true << true;
    QTest::newRow("a menu clicked open") << "click show" << true << true;
    QTest::newRow("a menu clicked open, 6") << "click show key key-up" << true << true;
    QTest::newRow("a menu clicked open, Escape") << "click show esc hide" << true << false;
    QTest::newRow("a menu clicked open, a click outside") << "click show click hide" << false << false;
    QTest::newRow("Alt, a held Alt and a click") << "alt took alt-up alt click alt-up" << false << false;
    // The window loses the keyboard; an open menu closes after it.
    QTest::newRow("Alt, the keyboard lost") << "alt took alt-up lost" << false << false;
    QTest::newRow("Alt+T, the keyboard lost") << "alt show alt-up lost" << false << true;
    QTest::newRow("Alt+T, the keyboard lost, the menu closed") << "alt show alt-up lost hide" << false << false;
    // Nothing to end.
    QTest::newRow("Escape alone") << "esc" << false << false;
    QTest::newRow("Alt up without its press") << "alt-up" << false << false;
    QTest::newRow("a menu hidden twice") << "show hide hide show" << true << true;
}

void TestMenuMode::gestures() {
    QFETCH(QString, events);
    MenuMode mode;
    for (const QString& event : events.split(QLatin1Char(' '))) {
        if (event == QLatin1String("alt"))
            mode.KeyPressed(MenuMode::Key::Alt);
        else if (event == QLatin1String("alt-up"))
            mode.KeyReleased(MenuMode::Key::Alt);
        else if (event == QLatin1String("esc"))
            mode.KeyPressed(MenuMode::Key::Escape);
        else if (event == QLatin1String("key"))
            mode.KeyPressed(MenuMode::Key::Other);
        else if (event == QLatin1String("key-up"))
            mode.KeyReleased(MenuMode::Key::Other);
        else if (event == QLatin1String("took"))
            mode.MenuBarTookKeyboard();
        else if (event == QLatin1String("left"))
            mode.MenuBarLeft();
        else if (event == QLatin1String("show"))
            mode.MenuShown();
        else if (event == QLatin1String("hide"))
            mode.MenuHidden();
        else if (event == QLatin1String("click"))
            mode.Clicked(false);
        else if (event == QLatin1String("click-in"))
            mode.Clicked(true);
        else if (event == QLatin1String("command"))
            mode.CommandChosen();
        else if (event == QLatin1String("lost"))
            mode.KeyboardLost();
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
    }
    QTEST(mode.Held(), "held");
    QTEST(mode.MenuOpen(), "menuOpen");
    QCOMPARE(mode.Holds(), mode.Held() || mode.MenuOpen());
}

QTEST_GUILESS_MAIN(TestMenuMode)
#include "tst_menumode.moc"
