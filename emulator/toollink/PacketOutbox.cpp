/*
 * Queues packets and sends them oldest first; a Submit made during a send only queues.
 */
#include "toollink/PacketOutbox.h"

#include <utility>

namespace toollink {

void PacketOutbox::Submit(Packet packet) {
    m_queue.push_back(std::move(packet));
    if (m_sending)
        return;
    m_sending = true;
    // Clears the flag on every exit, including a throwing sender.
    struct Done {
        bool& sending;
        ~Done() { sending = false; }
    } done{m_sending};
    while (!m_queue.empty()) {
        const Packet next = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_sender)
            m_sender(next);
    }
}

}  // namespace toollink
