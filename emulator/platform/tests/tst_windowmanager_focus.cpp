// The window manager handing a window the keyboard: only the protocol
// message WM_TAKE_FOCUS for the watched window counts, never another window's,
// another protocol's or another kind of message, and nothing counts before
// the window exists or after it is gone.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

#include "platform/WindowManagerFocus.h"

namespace {

// Three distinct atom values. Only the first two are given to SetAtoms, so kDeleteWindow is a
// protocol the watch does not look for.
constexpr uint32_t kProtocols = 301;
constexpr uint32_t kTakeFocus = 302;
constexpr uint32_t kDeleteWindow = 303;

// Builds a zero-initialised client message for window, with type as the message atom and the
// protocol atom in the first 32-bit data word.
xcb_client_message_event_t Message(uint32_t window, uint32_t type, uint32_t protocol, uint8_t format = 32) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = format;
    m.window = window;
    m.type = type;
    m.data.data32[0] = protocol;
    return m;
}

}  // namespace

class TestWindowManagerFocus : public QObject {
    Q_OBJECT
private slots:
    void onlyTakeFocusForTheWatchedWindowCounts_data();
    void onlyTakeFocusForTheWatchedWindowCounts();
    void nothingCountsBeforeTheWindowExistsOrAfterItIsGone();
};

// Each row picks the target window, message type, protocol, data format, the sent-by-a-client bit,
// the native event type name, and how many times the callback must run.
void TestWindowManagerFocus::onlyTakeFocusForTheWatchedWindowCounts_data() {
    QTest::addColumn<int>("whichWindow");  // 0 the watched one, 1 another
    QTest::addColumn<uint32_t>("type");
    QTest::addColumn<uint32_t>("protocol");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("sentEvent");  // the X server's "sent by a client" bit
    QTest::addColumn<QByteArray>("eventType");
    QTest::addColumn<int>("handed");

    const QByteArray xcb("xcb_generic_event_t");
    QTest::newRow("take focus") << 0 << kProtocols << kTakeFocus << 32 << false << xcb << 1;
    // The high bit of response_type marks an event sent by another client; the watch counts it all
    // the same.
    QTest::newRow("take focus, sent by a client") << 0 << kProtocols << kTakeFocus << 32 << true << xcb << 1;
    QTest::newRow("another window") << 1 << kProtocols << kTakeFocus << 32 << false << xcb << 0;
    QTest::newRow("another protocol") << 0 << kProtocols << kDeleteWindow << 32 << false << xcb << 0;
    // The type must be the protocols atom; using the take-focus atom as the type is refused even
    // with the right data.
    QTest::newRow("not a protocol message") << 0 << kTakeFocus << kTakeFocus << 32 << false << xcb << 0;
    // Only data in 32-bit format counts.
    QTest::newRow("8-bit data") << 0 << kProtocols << kTakeFocus << 8 << false << xcb << 0;
    // The event type name must be the XCB one, so the same bytes labelled as another platform's
    // event are ignored.
    QTest::newRow("another platform's event") << 0 << kProtocols << kTakeFocus << 32 << false
                                              << QByteArray("windows_generic_MSG") << 0;
}

void TestWindowManagerFocus::onlyTakeFocusForTheWatchedWindowCounts() {
    QFETCH(int, whichWindow);
    QFETCH(uint32_t, type);
    QFETCH(uint32_t, protocol);
    QFETCH(int, format);
    QFETCH(bool, sentEvent);
    QFETCH(QByteArray, eventType);
    QFETCH(int, handed);

    // Both widgets are shown so that both have native windows and real ids.
    QWidget watched;
    QWidget other;
    watched.show();
    other.show();
    int count = 0;
    platform::WindowManagerFocusWatch watch(&watched, [&count] { ++count; });
    watch.SetAtoms(kProtocols, kTakeFocus);

    // winId of a shown widget is its X window id; X window ids fit in 32 bits.
    const uint32_t window = static_cast<uint32_t>((whichWindow == 0 ? watched : other).winId());
    xcb_client_message_event_t m = Message(window, type, protocol, static_cast<uint8_t>(format));
    if (sentEvent)
        m.response_type |= 0x80;
    // Whatever the row, the callback count must equal handed.
    qintptr result = 0;
    // The watch only listens: Qt still answers the message itself.
    QVERIFY(!watch.nativeEventFilter(eventType, &m, &result));
    QCOMPARE(count, handed);
}

void TestWindowManagerFocus::nothingCountsBeforeTheWindowExistsOrAfterItIsGone() {
    auto watched = std::make_unique<QWidget>();
    int count = 0;
    platform::WindowManagerFocusWatch watch(watched.get(), [&count] { ++count; });
    watch.SetAtoms(kProtocols, kTakeFocus);
    // Not yet shown: no native window, and the watch creates none.
    xcb_client_message_event_t m = Message(0, kProtocols, kTakeFocus);
    qintptr result = 0;
    // While no native window exists, a message for window 0 must not count.
    watch.nativeEventFilter("xcb_generic_event_t", &m, &result);
    QVERIFY(!watched->testAttribute(Qt::WA_WState_Created));
    QCOMPARE(count, 0);

    // Once the widget is shown, a message for its id counts once.
    watched->show();
    m.window = static_cast<uint32_t>(watched->winId());
    watch.nativeEventFilter("xcb_generic_event_t", &m, &result);
    QCOMPARE(count, 1);
    // After the widget is destroyed, the same message no longer counts.
    watched.reset();
    watch.nativeEventFilter("xcb_generic_event_t", &m, &result);
    QCOMPARE(count, 1);
}

QTEST_MAIN(TestWindowManagerFocus)
#include "tst_windowmanager_focus.moc"
