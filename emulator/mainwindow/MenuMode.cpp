/*
 * Each report only adjusts three values: showing menus counts them up and sets the held flag,
 * hiding counts down, and the Alt flags record whether a lone Alt began while the mode held. End
 * clears the flags but not the open-menu count, which only MenuHidden lowers.
 */
#include "mainwindow/MenuMode.h"

void MenuMode::MenuBarTookKeyboard() {
    m_held = true;
}

void MenuMode::MenuShown() {
    ++m_openMenus;
    m_held = true;
    // Alt and a menu's letter is no Alt alone.
    m_altAlone = false;
}

void MenuMode::MenuHidden() {
    // A hide with no counted show leaves the count at 0 rather than negative.
    if (m_openMenus > 0)
        --m_openMenus;
}

void MenuMode::KeyPressed(Key key) {
    switch (key) {
    case Key::Alt:
        if (MenuOpen()) {
            End();
            return;
        }
        // A held Alt repeats its press: the first one counts.
        if (!m_altAlone) {
            m_altAlone = true;
            // Taken at the first press, so Alt that starts the mode does not end it on release.
            m_altEnds = m_held;
        }
        return;
    case Key::Escape:
        m_altAlone = false;
        if (m_held && !MenuOpen())
            End();
        return;
    case Key::Other:
        m_altAlone = false;
        return;
    }
}

void MenuMode::KeyReleased(Key key) {
    if (key == Key::Alt && m_altAlone && m_altEnds)
        End();
    m_altAlone = false;
}

void MenuMode::Clicked(bool insideOpenMenu) {
    m_altAlone = false;
    if (!insideOpenMenu)
        End();
}

void MenuMode::End() {
    m_held = false;
    m_altAlone = false;
}
