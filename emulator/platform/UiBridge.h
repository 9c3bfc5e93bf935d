// Messages between threads and windows.
//
// The simulator's run thread never touches a widget: it talks to the windows
// through a MessageBridge. Send waits for the user-interface thread's answer;
// Post queues the message and returns at once, the message carrying its
// payload by value. A window takes part by registering its dispatch table and
// is then addressed by the handle it got back; a handle whose window is gone
// answers sends with 0 and drops posts.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/PlatformTypes.h"

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace platform {

// A registered window; 0 is no window.
using WindowHandle = uint32_t;

class MessageBridge {
public:
    virtual ~MessageBridge() = default;

    // Runs target's handler for msg on the user-interface thread and returns
    // its result; 0 for a target or message without a handler.
    LRESULT Send(WindowHandle target, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0) {
        return DoSend(target, Message{msg, wParam, lParam, {}});
    }
    // The same with data travelling with the message.
    LRESULT Send(WindowHandle target, Message m) { return DoSend(target, std::move(m)); }
    // Queues msg for target and returns at once; data travels with it.
    // False when the message cannot be delivered (no such target).
    bool Post(WindowHandle target, uint32_t msg, WPARAM wParam = 0, LPARAM lParam = 0,
              std::vector<uint8_t> data = {}) {
        return DoPost(target, Message{msg, wParam, lParam, std::move(data)});
    }
    bool Post(WindowHandle target, Message m) { return DoPost(target, std::move(m)); }

protected:
    virtual LRESULT DoSend(WindowHandle target, Message m) = 0;
    virtual bool DoPost(WindowHandle target, Message m) = 0;
};

// The bridge over the Qt event loop of the user-interface thread (the thread
// that constructs it, after the application object).
//
// - Send from the user-interface thread calls the handler directly. From any
//   other thread it queues the message and blocks until the handler has run.
//   Queued messages are handled by every event loop of the user-interface
//   thread, nested ones too (a message box, a modal dialog), so a handler
//   that opens a message box does not hold up the next send.
// - Post queues the message; its handler runs later on the user-interface
//   thread, in the order of queuing.
// - Cancel (at shutdown, from any thread) releases every waiting sender with
//   0; from then on every Send returns 0 at once without running a handler,
//   and queued sends are dropped. Posts are still delivered to registered
//   windows.
//
// The owner keeps the bridge alive until no other thread can call it any more
// (cancel, then stop and join those threads, then destroy the bridge).
class UiBridge final : public MessageBridge {
public:
    UiBridge();
    ~UiBridge() override;
    UiBridge(const UiBridge&) = delete;
    UiBridge& operator=(const UiBridge&) = delete;

    // User-interface thread only. The table must stay valid until Unregister.
    WindowHandle Register(const DispatchTable* table);
    void Unregister(WindowHandle target);

    void Cancel();
    bool IsCancelled() const;
    bool IsUiThread() const { return std::this_thread::get_id() == m_uiThread; }

    // Handles every queued message now (user-interface thread only). The
    // event loop does this by itself; tests and shutdown code may call it.
    void DrainQueue();

private:
    struct SendSlot {
        bool done = false;
        bool abandoned = false;
        LRESULT result = 0;
    };
    struct Queued {
        WindowHandle target = 0;
        Message message;
        std::shared_ptr<SendSlot> slot;  // null for a post
    };
    // State shared with waiting senders, so a sender released by Cancel never
    // needs the bridge object itself again.
    struct Shared {
        std::mutex mutex;
        std::condition_variable answered;
        bool cancelled = false;
        std::deque<Queued> queue;
        std::unordered_map<WindowHandle, const DispatchTable*> targets;
    };

    LRESULT DoSend(WindowHandle target, Message m) override;
    bool DoPost(WindowHandle target, Message m) override;
    void Wake();

    std::shared_ptr<Shared> m_shared;
    std::thread::id m_uiThread;
    WindowHandle m_nextHandle = 1;
    int m_wakeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

// Test double: records every send and post on the calling thread and answers
// sends through a responder (0 without one). Thread-safe.
class RecordingBridge final : public MessageBridge {
public:
    struct Record {
        bool sent = false;  // false: posted
        WindowHandle target = 0;
        Message message;
    };
    using Responder = std::function<LRESULT(WindowHandle, const Message&)>;

    void SetResponder(Responder responder);
    std::vector<Record> Records() const;
    // The recorded messages with number msg, in order.
    std::vector<Record> RecordsOf(uint32_t msg) const;
    void Clear();

protected:
    LRESULT DoSend(WindowHandle target, Message m) override;
    bool DoPost(WindowHandle target, Message m) override;

private:
    mutable std::mutex m_mutex;
    Responder m_responder;
    std::vector<Record> m_records;
};

}  // namespace platform
