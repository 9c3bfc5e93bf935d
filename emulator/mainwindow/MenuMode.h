// The main window's menu mode: whether its menu bar holds the keyboard, as
// the desktop has it. The mode starts with Alt alone or with Alt and a
// menu's letter (a menu opened in any way starts it too); while it lasts
// every key belongs to the menu bar or to the open menu, and none reaches
// the calculator or acts as an accelerator. It ends with Escape when no
// menu is open (Escape first closes an open menu), with a menu command
// chosen, with a mouse click outside the open menu, with Alt pressed again,
// and whenever the window loses the keyboard.
//
// Qt's menu bar keeps such a state of its own but does not show it, and
// leaves its focus on the menu bar after it has stopped treating keys as
// menu input (after a menu's letter given while it already had the
// keyboard), so the focus cannot tell. The main window keeps this state
// instead, driven by the events that start and end the mode, and brings
// the menu bar in line with it (CTessaronEmulatorDlg::SyncMenuBar).
//
// Plain state, no Qt: the main window reports what happened, once for each
// event.
#pragma once

class MenuMode {
public:
    // The keys that matter here.
    enum class Key { Alt, Escape, Other };

    // The menu bar holds the keyboard: the mode lasts, or a menu of the
    // window is open.
    bool Holds() const { return m_held || m_openMenus > 0; }
    // The mode lasts (also with no menu open).
    bool Held() const { return m_held; }
    // A menu of the window (or one of its submenus) is open.
    bool MenuOpen() const { return m_openMenus > 0; }

    // --- What starts the mode ---
    // The menu bar took the keyboard (Alt alone, or Alt and a menu's letter).
    void MenuBarTookKeyboard();
    // A menu of the window was shown, however it was opened: the mode holds
    // while it is open and after Escape has closed it.
    void MenuShown();
    void MenuHidden();

    // --- Keys, once each as the window gets them ---
    // Alt pressed while a menu is open closes the menus and ends the mode;
    // otherwise Alt pressed and released with no other key or click in
    // between ends a mode that held when Alt went down (one that did not
    // hold is started by the menu bar: MenuBarTookKeyboard). Escape ends the
    // mode when no menu is open.
    void KeyPressed(Key key);
    void KeyReleased(Key key);

    // --- What ends it ---
    // A mouse button pressed anywhere in the program; inside an open menu
    // it belongs to the menu.
    void Clicked(bool insideOpenMenu);
    // A menu command was chosen.
    void CommandChosen() { End(); }
    // The menu bar gave the keyboard back by a way of its own.
    void MenuBarLeft() { End(); }
    // The window lost the keyboard (another window became active), or takes
    // no input any more.
    void KeyboardLost() { End(); }
    void End();

private:
    bool m_held = false;
    int m_openMenus = 0;
    // Alt is down with nothing else since it went down; whether the mode
    // held then.
    bool m_altAlone = false;
    bool m_altEnds = false;
};
