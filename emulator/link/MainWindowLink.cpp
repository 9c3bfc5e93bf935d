#include "link/MainWindowLink.h"

#include <algorithm>
#include <utility>

#include "platform/AppMessages.h"

namespace {

// The commands of the main window's message map, which a command message
// from another process could reach: the tool bar's (also those without a
// button), the key log's tool bar and context menu, the menus' (also the
// items the initialisation removes and those of the menu that is never
// loaded: play and save mode, the screen lock), the accelerators' and the
// about box. The dialog's own OK and Cancel are not among them.
constexpr uint32_t kOutsideCommands[] = {
    ID_TB_NORMAL, ID_TB_FIT, ID_TB_POPUP_DISPLAY, ID_TB_CAPTURE, ID_TB_OUTER_FRAME, ID_TB_KEYLOG,
    ID_TB_CAPTURE_KEY, ID_TB_MEMORY_WRITE,
    ID_KEYLOG_COPY, ID_KEYLOG_SELECT_ALL, ID_KEYLOG_CLEAR, ID_KEYLOG_FONT_LARGER, ID_KEYLOG_FONT_SMALLER,
    ID_KEYLOG_MENU_COPY, ID_KEYLOG_MENU_SELECT_ALL, ID_KEYLOG_MENU_CLEAR,
    ID_APP_ABOUT,
    ID_WINDOW_POPUP_DISPLAY, ID_WINDOW_NORMAL, ID_WINDOW_FIT, ID_WINDOW_EXIT,
    ID_TOOLS_CAPTURE_SCREEN, ID_TOOLS_OUTER_FRAME, ID_TOOLS_KEYLOG,
    ID_TOOLS_ZOOM_X1, ID_TOOLS_ZOOM_X2, ID_TOOLS_ZOOM_X3,
    ID_PLAY_KEYLOG, ID_SAVE_KEYLOG, ID_TOOLS_PRECISION_LOG,
    ID_TOOLS_ANS_15_DIGITS, ID_TOOLS_ANS_23_DIGITS,
    ID_KEYWAIT_NONE, ID_KEYWAIT_32831, ID_KEYWAIT_500_1000, ID_KEYWAIT_1000_1500, ID_KEYWAIT_1500_2000,
    ID_KEYWAIT_2000_2500, ID_KEYWAIT_2500_3000,
    ID_TOOLS_RAM_MAP, ID_TOOLS_CAPTURE_192X63, ID_TOOLS_RAM_BACKUP,
    ID_ACCEL_CAPTURE_KEY, ID_ACCEL_KEY_SEQUENCE,
    ID_LOCK_SCREEN, ID_TOOLS_LOG_PLAYER,
};

}  // namespace

MainWindowLink::MainWindowLink(const platform::DispatchTable& table, platform::MessageBridge& bridge,
                               platform::WindowHandle self, locallink::Link::Options options)
    : m_table(table), m_bridge(bridge), m_self(self), m_link(std::move(options)), m_events(m_link) {}

MainWindowLink::~MainWindowLink() {
    Unpublish();
}

bool MainWindowLink::Publish(const QString& title) {
    if (m_endpoint != 0)
        return true;
    m_endpoint = m_link.Publish(kMainWindowClass, title.toStdString(),
                                [this](const locallink::Frame& frame) { return OnFrame(frame); });
    return m_endpoint != 0;
}

void MainWindowLink::SetTitle(const QString& title) {
    if (m_endpoint != 0)
        m_link.SetTitle(m_endpoint, title.toStdString());
}

void MainWindowLink::Unpublish() {
    if (m_endpoint == 0)
        return;
    m_link.Unpublish(m_endpoint);
    m_endpoint = 0;
}

bool MainWindowLink::IsOutsideCommand(uint32_t id) {
    return std::find(std::begin(kOutsideCommands), std::end(kOutsideCommands), id) != std::end(kOutsideCommands);
}

int32_t MainWindowLink::OnFrame(const locallink::Frame& frame) {
    switch (frame.kind) {
    case locallink::kKindCopyData: {
        const LRESULT result =
            m_table.Dispatch(platform::Message{WM_COPYDATA, 0, static_cast<LPARAM>(frame.code), frame.data});
        return static_cast<int32_t>(result);
    }
    case locallink::kKindCommand:
        if (!frame.data.empty() || !IsOutsideCommand(frame.code) || !m_table.HasCommand(frame.code))
            return locallink::kRefused;
        if (m_gate && !m_gate(frame.code))
            return locallink::kRefused;
        m_bridge.Post(m_self, WM_COMMAND, frame.code, 0);
        return 0;
    case locallink::kKindQuery:
        if (frame.code != locallink::kQueryDisplayOff)
            return 0;
        return static_cast<int32_t>(m_table.Dispatch(WM_APP_QUERY, locallink::kQueryDisplayOff, 0));
    default:
        return locallink::kRefused;
    }
}

std::optional<int32_t> MainWindowLink::SendCopyData(std::string_view phrase, uint32_t code,
                                                    std::vector<uint8_t> bytes) {
    const locallink::SendResult result =
        m_link.SendToTitle(phrase, locallink::Frame{locallink::kKindCopyData, code, std::move(bytes)});
    // Frames served while the send waited may have left read deadlines.
    m_events.Rearm();
    if (!result.Answered())
        return std::nullopt;
    return result.answer;
}
