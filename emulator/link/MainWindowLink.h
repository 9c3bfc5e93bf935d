// The main window on the local link: its endpoint, what it answers to frames
// from outside, and the send of copy-data to the evaluation tool.
//
// Frames reach the main window as its messages did from other processes:
// - copy-data (kind 1) is WM_COPYDATA through the window's dispatch table,
//   lParam the code, the bytes with the message; its result is the answer;
// - a command (kind 2) runs as a posted WM_COMMAND, and only for the
//   commands of the main window's message map (the whitelist below) that
//   the window handles and will run when the command comes (the window's
//   command gate); the answer, at once, is 0, or -1 when refused;
// - a query (kind 3) answers the display-off state (WM_APP_QUERY 2) for code
//   2 and 0 for anything else: no address leaves the process.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "link/LinkEventSource.h"
#include "platform/Dispatch.h"
#include "platform/UiBridge.h"
#include "platform/link/Link.h"

// The phrase by which the evaluation tool's window is found (in its title).
inline constexpr char kToolTitlePhrase[] = "zidevuzururav";
// The window class the main window publishes under.
inline constexpr char kMainWindowClass[] = "T6EmuMain";

class MainWindowLink {
public:
    // table is the main window's dispatch table, self its handle on bridge;
    // all three must outlive this object. Used on the user-interface thread.
    MainWindowLink(const platform::DispatchTable& table, platform::MessageBridge& bridge,
                   platform::WindowHandle self, locallink::Link::Options options = {});
    ~MainWindowLink();
    MainWindowLink(const MainWindowLink&) = delete;
    MainWindowLink& operator=(const MainWindowLink&) = delete;

    // Publishes the main window under kMainWindowClass with title; false
    // when the link is off or the endpoint cannot be made.
    bool Publish(const QString& title);
    // Keeps the published title current.
    void SetTitle(const QString& title);
    void Unpublish();
    bool IsPublished() const { return m_endpoint != 0; }
    std::string EndpointName() const { return m_link.NameOf(m_endpoint); }

    // Asked for a command from outside that the window handles, before it
    // is posted: whether the window will run it when it comes. A command it
    // would drop then is refused now rather than answered "taken". Without
    // a gate every such command is taken.
    using CommandGate = std::function<bool(uint32_t id)>;
    void SetCommandGate(CommandGate gate) { m_gate = std::move(gate); }

    // The answer to one frame from outside.
    int32_t OnFrame(const locallink::Frame& frame);
    // Whether a command id is one that may come from outside.
    static bool IsOutsideCommand(uint32_t id);

    // Sends copy-data code with bytes to the first published window whose
    // title contains phrase and waits for its answer (at most the link's
    // answer timeout; frames sent to the main window meanwhile are served).
    // nullopt when nobody answered: no such window, only stale ones, no
    // answer in time (logged) or the link off; the data is then dropped.
    std::optional<int32_t> SendCopyData(std::string_view phrase, uint32_t code, std::vector<uint8_t> bytes);

    locallink::Link& GetLink() { return m_link; }

private:
    const platform::DispatchTable& m_table;
    platform::MessageBridge& m_bridge;
    platform::WindowHandle m_self;
    locallink::Link m_link;
    LinkEventSource m_events;
    CommandGate m_gate;
    locallink::EndpointId m_endpoint = 0;
};
