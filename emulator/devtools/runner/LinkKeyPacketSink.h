// Hands the batch runner's key packets to a running emulator over the local
// link: the tool-link key packet (the buffer's first five bytes) goes as
// copy-data code 8 to the emulator's main window, found by its window class,
// and each send waits for the window's answer (5 when it took the packet),
// as the synchronous window message the runner expects. A packet nobody
// takes is dropped and counted; the run goes on.
//
// The sink's link is used by one thread at a time: the runner's for the
// start's key, then the host's for the steps.
#pragma once

#include <string>

#include "devtools/runner/RunnerState.h"
#include "platform/link/Link.h"

namespace runner {

class LinkKeyPacketSink final : public KeyPacketSink {
public:
    // windowClass empty: the emulator's main window.
    explicit LinkKeyPacketSink(locallink::Link::Options options = {}, std::string windowClass = {});

    void OnKeyPacket(uint32_t message, const KeyPacketBuffer& packet) override;

    // Packets the window took, and packets that found no window, no answer
    // or another answer than 5.
    int Delivered() const { return m_delivered; }
    int Undelivered() const { return m_undelivered; }
    const locallink::SendResult& LastResult() const { return m_last; }

private:
    locallink::Link m_link;
    std::string m_windowClass;
    int m_delivered = 0;
    int m_undelivered = 0;
    locallink::SendResult m_last;
};

}  // namespace runner
