// A click on a window's frame (its title bar, its borders) goes to the
// window manager under X, not to the program, and Qt shows nothing of it.
// What the program does see is the window manager handing the keyboard to
// the window: the WM_TAKE_FOCUS message of the window-manager protocols, sent
// at every click on the window and its frame and whenever the window manager
// activates it. Qt answers that message itself, without an event of its own.
//
// WindowManagerFocusWatch tells its owner each time the window manager hands
// the keyboard to one given window. Where the program does not run under X
// (the offscreen platform of the tests, another desktop), it never fires.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace platform {

class WindowManagerFocusWatch final : public QAbstractNativeEventFilter {
public:
    // Watches the top-level window of `window` (its native window is looked
    // up at each message, so it may be created later); `handed` runs on the
    // user-interface thread.
    WindowManagerFocusWatch(QWidget* window, std::function<void()> handed);
    ~WindowManagerFocusWatch() override;
    WindowManagerFocusWatch(const WindowManagerFocusWatch&) = delete;
    WindowManagerFocusWatch& operator=(const WindowManagerFocusWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // The protocol atoms, as the X server numbers them (0 where there is no
    // X server). Tests without one set their own numbers.
    void SetAtoms(uint32_t protocols, uint32_t takeFocus) {
        m_protocolsAtom = protocols;
        m_takeFocusAtom = takeFocus;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_handed;
    uint32_t m_protocolsAtom = 0;
    uint32_t m_takeFocusAtom = 0;
};

}  // namespace platform
