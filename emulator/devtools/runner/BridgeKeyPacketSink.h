// Hands the batch runner's key packets to a window through the message
// bridge, as the synchronous window message the runner expects: the window's
// handler for the key message runs on the user-interface thread with wParam
// and lParam 0 and the 100-byte packet buffer as the message's data, and the
// stepping thread waits until it has run (from the user-interface thread
// itself the handler is called directly). The handler must therefore not wait
// for the runner's thread. After the bridge is cancelled, packets are
// dropped.
#pragma once

#include "devtools/runner/RunnerState.h"
#include "platform/UiBridge.h"

namespace runner {

class BridgeKeyPacketSink final : public KeyPacketSink {
public:
    BridgeKeyPacketSink(platform::MessageBridge& bridge, platform::WindowHandle target)
        : m_bridge(bridge), m_target(target) {}

    void OnKeyPacket(uint32_t message, const KeyPacketBuffer& packet) override {
        m_bridge.Send(m_target, platform::Message{message, 0, 0, {packet.begin(), packet.end()}});
    }

private:
    platform::MessageBridge& m_bridge;
    platform::WindowHandle m_target;
};

}  // namespace runner
