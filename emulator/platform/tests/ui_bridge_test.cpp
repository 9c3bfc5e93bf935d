// The UI bridge between the simulator's run thread and the windows: sends
// wait for the user-interface thread's answer, posts do not, shutdown
// releases waiting senders, and a handler inside a nested event loop (a
// message box) does not hold up the next send.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/AppMessages.h"
#include "platform/Services.h"
#include "platform/UiBridge.h"
#include "QtTestApp.h"

using platform::DispatchTable;
using platform::Message;
using platform::UiBridge;
using platform::WindowHandle;

namespace {

// Spins the event loop until pred holds or 5 s have passed.
template <typename Pred>
bool PumpUntil(Pred pred) {
    // processEvents, allowed up to 10 ms per round, lets queued bridge messages run on this thread
    // between checks. Giving up after 5 s makes a test fail instead of hang.
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

class UiBridgeTest : public ::testing::Test {
protected:
    // Bridge delivery needs a Qt application object before any test runs.
    void SetUp() override { EnsureQtApp(); }
};

// A send from a worker thread blocks until the user-interface thread runs the handler, then
// returns the handler's value.
TEST_F(UiBridgeTest, WorkerSendWaitsForTheHandlersValue) {
    UiBridge bridge;
    DispatchTable table;
    std::thread::id handlerThread;
    table.OnMessage(WM_APP_LCD_CHANGED, [&](const Message& m) -> LRESULT {
        handlerThread = std::this_thread::get_id();
        // With wParam 20 and lParam 2, the handler returns 20 * 2 + 2 = 42.
        return static_cast<LRESULT>(m.wParam * 2 + m.lParam);
    });
    WindowHandle h = bridge.Register(&table);

    std::atomic<bool> returned{false};
    LRESULT result = -1;
    std::thread worker([&] {
        result = bridge.Send(h, WM_APP_LCD_CHANGED, 20, 2);
        returned = true;
    });
    // The user-interface thread handles nothing yet, so the sender waits.
    SleepMs(50);
    // After 50 ms with no event processing, the worker is still waiting.
    EXPECT_FALSE(returned.load());
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result, LRESULT(42));
    // The handler ran on the thread that pumps events, the test's main thread, not on the worker.
    EXPECT_TRUE(handlerThread == std::this_thread::get_id());
}

// A send from the user-interface thread calls the handler at once instead of queueing it, so this
// thread never waits on itself.
TEST_F(UiBridgeTest, SendOnTheUiThreadIsADirectCall) {
    UiBridge bridge;
    DispatchTable table;
    int calls = 0;
    table.OnMessage(WM_APP_QUERY, [&](const Message& m) -> LRESULT {
        ++calls;
        return m.wParam == 2 ? 7 : 0;
    });
    WindowHandle h = bridge.Register(&table);
    // No event loop runs in between: the handler has run when Send returns.
    EXPECT_EQ(bridge.Send(h, WM_APP_QUERY, 2), LRESULT(7));
    EXPECT_EQ(calls, 1);
}

// Post queues the message and returns at once, and the byte buffer is copied into the message.
TEST_F(UiBridgeTest, PostDoesNotWaitAndCarriesACopy) {
    UiBridge bridge;
    DispatchTable table;
    std::vector<std::vector<uint8_t>> received;
    // Only a message whose data length matches wParam is kept, so a lost or shortened copy leaves
    // received short.
    table.OnMessage(WM_APP_TOOL_SEND, [&](const Message& m) -> LRESULT {
        // wParam gives the length, the bytes travel with the message.
        if (m.wParam == m.data.size()) received.push_back(m.data);
        return 0;
    });
    WindowHandle h = bridge.Register(&table);

    std::thread worker([&] {
        std::vector<uint8_t> packet{0xFF, 0x01, 0x02};
        bridge.Post(h, WM_APP_TOOL_SEND, packet.size(), 0, packet);
        // The sender reuses its buffer at once; the message keeps its copy.
        packet.assign({0xAA, 0xAA, 0xAA});
        bridge.Post(h, WM_APP_TOOL_SEND, packet.size(), 0, packet);
    });
    // Both posts return although the user-interface thread handles nothing.
    worker.join();
    // Both posts returned while nothing was handled, so nothing has arrived yet.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 2; }));
    // The first message still holds the original bytes, although the buffer was overwritten after
    // posting.
    EXPECT_EQ(received[0], (std::vector<uint8_t>{0xFF, 0x01, 0x02}));
    EXPECT_EQ(received[1], (std::vector<uint8_t>{0xAA, 0xAA, 0xAA}));
}

// Posts and sends from one thread are handled in the order they were made. The send of 3 waits
// behind posts 1 and 2, and post 4 follows the send.
TEST_F(UiBridgeTest, MessagesArriveInOrder) {
    UiBridge bridge;
    DispatchTable table;
    std::vector<WPARAM> order;
    auto record = [&](const Message& m) -> LRESULT {
        order.push_back(m.wParam);
        return 0;
    };
    table.OnMessage(WM_APP_KEY_REPORT, record);
    table.OnMessage(WM_APP_LCD_CHANGED, record);
    WindowHandle h = bridge.Register(&table);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        bridge.Post(h, WM_APP_LCD_CHANGED, 1);
        bridge.Post(h, WM_APP_LCD_CHANGED, 2);
        bridge.Send(h, WM_APP_KEY_REPORT, 3);
        bridge.Post(h, WM_APP_LCD_CHANGED, 4);
        done = true;
    });
    // Also waits for done, so the worker is past all its calls before order is read.
    ASSERT_TRUE(PumpUntil([&] { return done.load() && order.size() == 4; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3, 4}));
}

// Cancel releases a worker blocked in Send with 0, without the user-interface thread pumping
// events.
TEST_F(UiBridgeTest, CancelReleasesABlockedSenderWithZero) {
    UiBridge bridge;
    DispatchTable table;
    int calls = 0;
    table.OnMessage(WM_APP_CALC_OFF, [&](const Message&) -> LRESULT {
        ++calls;
        return 5;
    });
    WindowHandle h = bridge.Register(&table);

    std::atomic<bool> returned{false};
    LRESULT result = -1;
    std::thread worker([&] {
        result = bridge.Send(h, WM_APP_CALC_OFF);
        returned = true;
    });
    SleepMs(30);
    EXPECT_FALSE(returned.load());
    bridge.Cancel();
    worker.join();  // released without the user-interface thread's help
    EXPECT_EQ(result, LRESULT(0));
    EXPECT_TRUE(bridge.IsCancelled());

    // The dropped send never runs; new sends return 0 from any thread.
    QCoreApplication::processEvents();
    // Events were processed before this check, yet the cancelled message never reaches its
    // handler.
    EXPECT_EQ(calls, 0);
    // After Cancel, sends from this thread and from a worker return 0 at once and run no handler.
    EXPECT_EQ(bridge.Send(h, WM_APP_CALC_OFF), LRESULT(0));
    LRESULT late = -1;
    std::thread([&] { late = bridge.Send(h, WM_APP_CALC_OFF); }).join();
    EXPECT_EQ(late, LRESULT(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

// A registered window with no handler for the message, an unknown handle and handle 0 each give 0.
// Posting to an unknown handle reports false.
TEST_F(UiBridgeTest, UnknownMessagesAndWindowsGiveZero) {
    UiBridge bridge;
    DispatchTable table;
    table.OnMessage(WM_APP_LCD_CHANGED, [](const Message&) -> LRESULT { return 1; });
    WindowHandle h = bridge.Register(&table);

    EXPECT_EQ(bridge.Send(h, WM_APP_KEY_POLL), LRESULT(0));
    // h + 100 is not a registered handle.
    EXPECT_EQ(bridge.Send(h + 100, WM_APP_LCD_CHANGED), LRESULT(0));
    EXPECT_EQ(bridge.Send(0, WM_APP_LCD_CHANGED), LRESULT(0));
    EXPECT_FALSE(bridge.Post(h + 100, WM_APP_LCD_CHANGED));

    LRESULT fromWorker = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // A worker's send of an unhandled message still completes once events are pumped, and
        // returns 0.
        fromWorker = bridge.Send(h, WM_APP_KEY_TAKEN, 1, 1);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker, LRESULT(0));
}

// Unregistering a window while a send to it waits releases the sender with 0 and drops the
// message.
TEST_F(UiBridgeTest, UnregisteredWindowReleasesAPendingSend) {
    UiBridge bridge;
    DispatchTable table;
    int calls = 0;
    table.OnMessage(WM_APP_QR_DISPLAY, [&](const Message&) -> LRESULT { return ++calls; });
    WindowHandle h = bridge.Register(&table);
    std::atomic<bool> returned{false};
    LRESULT result = -1;
    std::thread worker([&] {
        result = bridge.Send(h, WM_APP_QR_DISPLAY, 1, 3);
        returned = true;
    });
    SleepMs(30);
    // The window goes away before its queue is handled.
    bridge.Unregister(h);
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(result, LRESULT(0));
    EXPECT_EQ(calls, 0);
}

// A send handled while another handler sits in a nested event loop must still be answered inside
// that loop.
TEST_F(UiBridgeTest, HandlerInsideAMessageBoxDoesNotBlockTheNextSend) {
    UiBridge bridge;
    DispatchTable table;
    std::atomic<bool> boxOpen{false};
    bool secondHandledInsideBox = false;
    // The first message opens a real modal message box, as the power-off
    // notice does; it stays open until the second message closes it.
    table.OnMessage(WM_APP_CALC_OFF, [&](const Message&) -> LRESULT {
        // The zero-delay timer fires only once the message box's modal loop is running, so boxOpen
        // tells the second worker that the box is up.
        QTimer::singleShot(0, [&] { boxOpen = true; });
        // Blocks in the box's nested loop until the box closes, then returns the button pressed,
        // here IDOK.
        return platform::QtServices().messageBox->Show(nullptr, QStringLiteral("OFF"),
                                                       QStringLiteral("Test"), platform::MB_OK);
    });
    table.OnMessage(WM_APP_LCD_CHANGED, [&](const Message&) -> LRESULT {
        QWidget* modal = QApplication::activeModalWidget();
        secondHandledInsideBox = modal != nullptr;
        // Closing the box from inside the second handler lets the first handler return.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) box->button(QMessageBox::Ok)->click();
        return 9;
    });
    WindowHandle h = bridge.Register(&table);

    std::atomic<int> firstResult{-1}, secondResult{-1};
    std::thread first([&] { firstResult = static_cast<int>(bridge.Send(h, WM_APP_CALC_OFF)); });
    // Waits so that the second send is made while the first handler is still inside the box.
    std::thread second([&] {
        while (!boxOpen.load()) SleepMs(1);
        secondResult = static_cast<int>(bridge.Send(h, WM_APP_LCD_CHANGED));
    });
    ASSERT_TRUE(PumpUntil([&] { return firstResult.load() != -1 && secondResult.load() != -1; }));
    first.join();
    second.join();
    EXPECT_TRUE(secondHandledInsideBox);
    EXPECT_EQ(secondResult.load(), 9);
    EXPECT_EQ(firstResult.load(), platform::IDOK);
}

// Four workers each make 200 sends, each followed by a post, while the user-interface thread keeps
// sending to itself. Every send must get its own answer.
TEST_F(UiBridgeTest, ManySendersAndPostersAtOnce) {
    UiBridge bridge;
    DispatchTable table;
    int sends = 0, posts = 0;
    table.OnMessage(WM_APP_KEY_REPORT, [&](const Message& m) -> LRESULT {
        ++sends;
        return static_cast<LRESULT>(m.wParam) + 1;
    });
    table.OnMessage(WM_APP_LCD_CHANGED, [&](const Message&) -> LRESULT {
        ++posts;
        return 0;
    });
    WindowHandle h = bridge.Register(&table);

    constexpr int kThreads = 4, kEach = 200;
    std::atomic<int> wrong{0}, finished{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // t * 1000 + i keeps values distinct across threads, since i stays below 200, so
                // an answer given to the wrong sender shows up in wrong.
                WPARAM v = static_cast<WPARAM>(t * 1000 + i);
                if (bridge.Send(h, WM_APP_KEY_REPORT, v) != static_cast<LRESULT>(v + 1)) ++wrong;
                bridge.Post(h, WM_APP_LCD_CHANGED);
            }
            ++finished;
        });
    }
    // Meanwhile the user-interface thread sends to itself too.
    int own = 0;
    ASSERT_TRUE(PumpUntil([&] {
        // Each direct send on this thread is counted in own, so the total number of sends can be
        // checked.
        if (bridge.Send(h, WM_APP_KEY_REPORT, 1) == 2) ++own;
        // Stops only when every worker has finished and all 4 * 200 = 800 posts have been handled.
        return finished.load() == kThreads && posts == kThreads * kEach;
    }));
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each send ran its handler exactly once: 800 from the workers plus own.
    EXPECT_EQ(sends, kThreads * kEach + own);
}

// A posted WM_COMMAND with the id in wParam reaches the table's command handler.
TEST_F(UiBridgeTest, CommandsTravelAsWmCommand) {
    UiBridge bridge;
    DispatchTable table;
    int lockToggles = 0;
    table.OnCommand(ID_LOCK_SCREEN, [&] { ++lockToggles; });
    WindowHandle h = bridge.Register(&table);
    std::thread([&] { bridge.Post(h, WM_COMMAND, ID_LOCK_SCREEN); }).join();
    ASSERT_TRUE(PumpUntil([&] { return lockToggles == 1; }));
}

