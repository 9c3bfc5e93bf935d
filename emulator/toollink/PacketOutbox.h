// The one queue through which every packet for the evaluation tool leaves,
// on the user-interface thread, in the order the packets were handed over.
//
// Sending a packet waits for the tool's answer, and while it waits the
// program may hand over further packets (a handler run in between). Such a
// packet waits behind the one being sent instead of overtaking it: the send
// under way sends everything queued behind it before it returns.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>

#include "toollink/ToolPacket.h"

namespace toollink {

class PacketOutbox {
public:
    using Sender = std::function<void(const Packet&)>;

    explicit PacketOutbox(Sender sender) : m_sender(std::move(sender)) {}
    PacketOutbox(const PacketOutbox&) = delete;
    PacketOutbox& operator=(const PacketOutbox&) = delete;

    // Queues packet and, unless a send is under way, sends every queued
    // packet, oldest first.
    void Submit(Packet packet);
    // Packets queued and not sent yet.
    size_t Waiting() const { return m_queue.size(); }

private:
    Sender m_sender;
    std::deque<Packet> m_queue;
    bool m_sending = false;
};

}  // namespace toollink
