/*
 * Carries messages from other threads to the windows of the user-interface thread. A send or post
 * made off that thread goes into the shared queue under its mutex, and Wake bumps an eventfd. The
 * socket notifier watching that descriptor runs DrainQueue, which dispatches each queued message.
 * A sender waits on the condition variable until its slot is marked done or Cancel sets the
 * cancelled flag. RecordingBridge keeps every call in a list instead and answers sends through the
 * responder the test set.
 */
#include "platform/UiBridge.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Other threads wake the user-interface thread through an event counter of
// our own that a socket notifier watches: every event loop of that thread,
// nested ones too, reacts to it, and the waking thread hands nothing over to
// Qt (the messages themselves stay in the bridge's queue under its lock).
UiBridge::UiBridge()
    : m_shared(std::make_shared<Shared>()),
      m_uiThread(std::this_thread::get_id()),
      m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    // Without the eventfd there is no notifier: messages queued from other threads are then
    // handled only when someone calls DrainQueue.
    if (m_wakeFd >= 0) {
        m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read);
        // The notifier is the connection's context object, so deleting it also ends the connection
        // and the lambda never runs against a destroyed bridge.
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this] { DrainQueue(); });
    }
}

UiBridge::~UiBridge() {
    // Waiting senders are released first; the notifier goes before the descriptor it watches is
    // closed.
    Cancel();
    delete m_notifier;
    if (m_wakeFd >= 0) close(m_wakeFd);
}

WindowHandle UiBridge::Register(const DispatchTable* table) {
    Q_ASSERT(IsUiThread());
    std::lock_guard lock(m_shared->mutex);
    WindowHandle h = m_nextHandle++;
    // Handle 0 means no window, so it is skipped when the counter wraps around.
    if (h == 0) h = m_nextHandle++;
    m_shared->targets[h] = table;
    return h;
}

void UiBridge::Unregister(WindowHandle target) {
    Q_ASSERT(IsUiThread());
    std::lock_guard lock(m_shared->mutex);
    // Messages still queued for this handle find no table in DrainQueue: their sends are answered
    // with 0 and their posts are dropped.
    m_shared->targets.erase(target);
}

void UiBridge::Cancel() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->cancelled = true;
    }
    m_shared->answered.notify_all();
}

bool UiBridge::IsCancelled() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->cancelled;
}

LRESULT UiBridge::DoSend(WindowHandle target, Message m) {
    // The local copy keeps the shared state alive for as long as this sender may wait.
    std::shared_ptr<Shared> shared = m_shared;
    if (IsUiThread()) {
        const DispatchTable* table = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelled) return 0;
            auto it = shared->targets.find(target);
            if (it == shared->targets.end()) return 0;
            table = it->second;
        }
        // The handler runs outside the lock so it may send or post again. This direct call does
        // not go through the queue, so it can run ahead of posts that are still queued.
        return table->Dispatch(m);
    }

    auto slot = std::make_shared<SendSlot>();
    {
        std::lock_guard lock(shared->mutex);
        // The target check and the queuing happen under one lock, so an Unregister cannot come
        // between them.
        if (shared->cancelled || shared->targets.count(target) == 0) return 0;
        shared->queue.push_back(Queued{target, std::move(m), slot});
    }
    Wake();
    std::unique_lock lock(shared->mutex);
    // The predicate guards against spurious wake-ups. The wait returns with the lock held, so the
    // abandoned flag is set before DrainQueue can look at the slot again.
    shared->answered.wait(lock, [&] { return slot->done || shared->cancelled; });
    if (!slot->done) {
        slot->abandoned = true;
        return 0;
    }
    return slot->result;
}

bool UiBridge::DoPost(WindowHandle target, Message m) {
    {
        std::lock_guard lock(m_shared->mutex);
        // Posts do not look at the cancelled flag, so they are still queued after Cancel.
        if (m_shared->targets.count(target) == 0) return false;
        m_shared->queue.push_back(Queued{target, std::move(m), nullptr});
    }
    Wake();
    return true;
}

void UiBridge::Wake() {
    if (m_wakeFd < 0) return;
    // The eventfd adds up what is written, so several wakes before a drain make the notifier fire
    // only once.
    const uint64_t one = 1;
    ssize_t n;
    do {
        n = write(m_wakeFd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void UiBridge::DrainQueue() {
    Q_ASSERT(IsUiThread());
    // Reset the counter first: a message queued from now on wakes us again.
    if (m_wakeFd >= 0) {
        uint64_t count;
        ssize_t n;
        do {
            // The read returns the summed count and resets it to zero. On a zero count the
            // descriptor is nonblocking, so the read fails with EAGAIN instead of waiting.
            n = read(m_wakeFd, &count, sizeof count);
        } while (n < 0 && errno == EINTR);
    }
    std::shared_ptr<Shared> shared = m_shared;
    for (;;) {
        Queued item;
        const DispatchTable* table = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->queue.empty()) return;
            // Items are taken one at a time under the lock, so messages that a handler queues are
            // picked up by this same loop.
            item = std::move(shared->queue.front());
            shared->queue.pop_front();
            // The sender of a send dropped at cancellation has gone already.
            if (item.slot && (shared->cancelled || item.slot->abandoned)) continue;
            auto it = shared->targets.find(item.target);
            // A target unregistered since queuing leaves table null: a send is answered with 0 and
            // a post is dropped.
            if (it != shared->targets.end()) table = it->second;
        }
        // The lock is free while the handler runs: it may send, post, or open
        // a nested event loop that drains further messages.
        LRESULT result = table ? table->Dispatch(item.message) : 0;
        if (item.slot) {
            {
                std::lock_guard lock(shared->mutex);
                item.slot->result = result;
                // The result is stored under the lock before the notification, so the woken sender
                // reads a complete slot.
                item.slot->done = true;
            }
            shared->answered.notify_all();
        }
    }
}

void RecordingBridge::SetResponder(Responder responder) {
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<RecordingBridge::Record> RecordingBridge::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::vector<RecordingBridge::Record> RecordingBridge::RecordsOf(uint32_t msg) const {
    std::lock_guard lock(m_mutex);
    std::vector<Record> out;
    for (const Record& r : m_records)
        if (r.message.msg == msg) out.push_back(r);
    return out;
}

void RecordingBridge::Clear() {
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

LRESULT RecordingBridge::DoSend(WindowHandle target, Message m) {
    Responder responder;
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(Record{true, target, m});
        // The responder is copied out and called without the lock held, so it may call Records or
        // SetResponder without deadlocking.
        responder = m_responder;
    }
    return responder ? responder(target, m) : 0;
}

bool RecordingBridge::DoPost(WindowHandle target, Message m) {
    std::lock_guard lock(m_mutex);
    // A post is always recorded and always reported as delivered.
    m_records.push_back(Record{false, target, std::move(m)});
    return true;
}

}  // namespace platform
