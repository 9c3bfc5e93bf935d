/*
 * Sends each key packet's first five bytes over the local link as a copy-data frame to the window
 * class chosen at construction, and counts how each send was answered.
 */
#include "devtools/runner/LinkKeyPacketSink.h"

#include "link/MainWindowLink.h"
#include "platform/AppMessages.h"

namespace runner {

namespace {

// The key packet's length: type, two code characters, two checksum characters.
constexpr size_t kKeyPacketLength = 5;

}  // namespace

LinkKeyPacketSink::LinkKeyPacketSink(locallink::Link::Options options, std::string windowClass)
    : m_link(std::move(options)), m_windowClass(windowClass.empty() ? kMainWindowClass : std::move(windowClass)) {}

void LinkKeyPacketSink::OnKeyPacket(uint32_t, const KeyPacketBuffer& packet) {
    const locallink::Frame frame{locallink::kKindCopyData, COPYDATA_KEY_PACKET,
                                 {packet.begin(), packet.begin() + kKeyPacketLength}};
    m_last = m_link.SendToClass(m_windowClass, frame);
    // Only an answer equal to the five bytes sent counts as delivered; no window, no answer or any
    // other value counts as undelivered, and m_last keeps the result.
    if (m_last.Answered() && m_last.answer == static_cast<int32_t>(kKeyPacketLength)) ++m_delivered;
    else ++m_undelivered;
}

}  // namespace runner
