/*
 * Reports WM_TAKE_FOCUS client messages that the X window manager sends to one watched top-level
 * window. The constructor looks up the two protocol atoms over Qt's XCB connection and installs
 * itself as a native event filter. Each native event is then checked against those atoms and the
 * window's native id, and the owner's callback runs on a match. The filter always passes the event
 * on, so Qt still answers it.
 */
#include "platform/WindowManagerFocus.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// With only_if_exists set, the server creates no atom: an atom it does not know comes back as 0. A
// failed request also gives 0. The reply is memory that XCB allocated, so it is released with
// free.
uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

}  // namespace

WindowManagerFocusWatch::WindowManagerFocusWatch(QWidget* window, std::function<void()> handed)
    : m_window(window), m_handed(std::move(handed)) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application no filter is installed and the watch never fires.
    if (!app)
        return;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) {
            m_protocolsAtom = InternAtom(connection, "WM_PROTOCOLS");
            m_takeFocusAtom = InternAtom(connection, "WM_TAKE_FOCUS");
        }
    }
    // The filter is installed even off X. There the atoms stay 0, so it passes every event until
    // SetAtoms gives numbers.
    app->installNativeEventFilter(this);
}

WindowManagerFocusWatch::~WindowManagerFocusWatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool WindowManagerFocusWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!message || m_takeFocusAtom == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event that another client sent, as a window manager does here, so it is
    // masked off before the type is compared.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_protocolsAtom || client->data.data32[0] != m_takeFocusAtom)
        return false;
    // Only for the watched window, and only once it exists: asking a widget
    // for its native window would create one.
    if (!m_window || !m_window->window()->testAttribute(Qt::WA_WState_Created) ||
        client->window != static_cast<xcb_window_t>(m_window->window()->winId()))
        return false;
    // Qt answers the message itself (it gives the window the keyboard).
    if (m_handed)
        m_handed();
    // Returning false lets Qt go on to handle the message.
    return false;
}

}  // namespace platform
