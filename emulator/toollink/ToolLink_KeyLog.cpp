/*
 * Links the simulated calculator's key-log state to the evaluation tool. Copy-data from the tool
 * is decoded and its key pushed. On the run thread, the key wait may hold back a key request
 * before the last key is reported to the main window. The main window turns that report into tool
 * requests (ReportKey) and each request into a packet (HandleToolRequest), built from data memory
 * read through Memory(). Mode changes go to the control window when one is set, else straight to
 * the play and save flags.
 */
#include "toollink/ToolLink_KeyLog.h"

#include "Corvex.h"
#include "platform/AppMessages.h"

// Atomic because SetMainWindow writes it and every request and packet send loads it afresh.
std::atomic<platform::WindowHandle> g_hMainWnd{0};

namespace {

// The running calculator's data memory through the simulator library.
class SimulatorMemoryReader final : public toollink::MemoryReader {
public:
    bool Read(uint32_t address, uint8_t* out, uint32_t count) const override {
        return ReadDataMemory(address, count, out) == SIM_OK;
    }
};

const SimulatorMemoryReader g_simulatorMemory;

}  // namespace

ToolLink_KeyLog::ToolLink_KeyLog(platform::MessageBridge& bridge)
    : m_bridge(bridge) {
    ProfileSettings::ReadString(ProfileSettings::COM_PORT, m_serialPort.m_strPortName);
    m_serialPort.m_nSpeed = ProfileSettings::ReadInt(ProfileSettings::COM_SPEED);
    m_nAnsDigits = ProfileSettings::ReadInt(ProfileSettings::ANS_DIGITS);
}

ToolLink_KeyLog::~ToolLink_KeyLog() {
    // The control window saves its position as it goes; the main window it
    // would tell is already being taken apart.
    if (m_pLogTool)
        m_pLogTool->OwnerClosing();
}

std::optional<LRESULT> ToolLink_KeyLog::ReceiveCopyData(uint32_t code, const uint8_t* bytes, size_t count) {
    const std::optional<toollink::CopyDataDecision> decision = toollink::DecodeCopyData(code, bytes, count);
    if (!decision)
        return std::nullopt;
    // PushKey runs before the answer is returned to the sender of the message.
    if (decision->key)
        PushKey(decision->key->bKI, decision->key->bKO);
    return static_cast<LRESULT>(decision->answer);
}

// ---------------------------------------------------------------- key request

bool ToolLink_KeyLog::KeyLogSteps(platform::WindowHandle mainWindow, platform::WindowHandle logPlayer) {
    // The key wait of play mode: a countdown of key requests answered with no
    // key.
    if (m_keyWait.IsEnabled() && IsPlayMode() && !m_keyWait.Tick())
        return false;

    // The report of the key handed over at the previous key request.
    int bKI = 0;
    int bKO = 0;
    // With no last key the request is still answered normally (true), but nothing is reported.
    if (!GetLastKey(bKI, bKO))
        return true;
    bool report = true;
    // A save-mode key may start a capture sequence, which is given the key's indexes, not its
    // masks. Once a sequence has started, NextCaptureStep decides whether this request and each
    // later one reports.
    if (CaptureStep() == 0 && IsSaveMode()) {
        int ki = bKI;
        int ko = bKO;
        MasksToIndexes(ki, ko);
        if (StartCaptureSequence(ki, ko))
            report = NextCaptureStep(bKI, bKO);
    } else if (CaptureStep() != 0) {
        report = NextCaptureStep(bKI, bKO);
    }
    if (report) {
        // Sent, not posted, so the player's notice is posted only after the main window has
        // handled the report.
        m_bridge.Send(mainWindow, WM_APP_KEY_REPORT, static_cast<WPARAM>(bKI), static_cast<LPARAM>(bKO));
        if (logPlayer != 0)
            m_bridge.Post(logPlayer, WM_APP_PLAYER_KEY_DONE, 0, 0);
    }
    return true;
}

// ---------------------------------------------------------------- reports

void ToolLink_KeyLog::ReportKey(int bKI, int bKO) {
    if (bKI == 0 && bKO == 0)
        return;
    int ki = bKI;
    int ko = bKO;
    MasksToIndexes(ki, ko);
    const int keyClass = ClassifyKey(ki, ko);
    // Example: indexes 3 and 5 give wParam 0x0305, which HandleToolRequest splits back into 3 and
    // 5.
    const WPARAM key = static_cast<WPARAM>((ki << 8) | ko);
    // Each request is sent synchronously, so its packet is built before the next request; in save
    // mode the key packet precedes any capture packet.
    const auto request = [this](WPARAM wParam, int type) {
        m_bridge.Send(g_hMainWnd.load(), WM_APP_TOOL_REQUEST, wParam, static_cast<LPARAM>(type));
    };

    if (IsSaveMode())
        request(key, TOOLREQ_KEY);
    else if (!IsPlayMode())
        return;
    // Reached in save or play mode only. In save mode an ordinary key stops here without a second
    // request, because the play check fails.
    switch (keyClass) {
    case KEYCLASS_CAP_ANS: request(1, TOOLREQ_ANS); break;
    case KEYCLASS_CAP_SCREEN: request(1, TOOLREQ_SCREEN); break;
    case KEYCLASS_CAP_OTHER: request(1, TOOLREQ_DATA); break;
    default:
        if (IsPlayMode())
            request(key, TOOLREQ_PLAY_KEY);
        break;
    }
}

bool ToolLink_KeyLog::HandleToolRequest(int key, int type) {
    // Cleared first so that a request which builds nothing leaves GetPacket empty.
    m_packet.clear();
    switch (type) {
    case TOOLREQ_ACCEPT:
        return true;
    case TOOLREQ_KEY:
    case TOOLREQ_PLAY_KEY:
        // The request types double as packet types: TOOLREQ_KEY 2 is TOOLPKT_KEY 0x02, and
        // TOOLREQ_PLAY_KEY 6 is TOOLPKT_PLAY_KEY 0x06.
        BuildKeyPacket((key >> 8) & 0xFF, key & 0xFF, static_cast<uint8_t>(type));
        return true;
    case TOOLREQ_ANS:
        BuildAnsPacket();
        return true;
    case TOOLREQ_SCREEN:
        BuildScreenPacket();
        return true;
    case TOOLREQ_DATA:
        BuildDataBlockPacket();
        return true;
    default:
        return false;
    }
}

void ToolLink_KeyLog::BuildKeyPacket(int kiIndex, int koIndex, uint8_t type) {
    m_packet = toollink::KeyPacket(kiIndex, koIndex, type);
    m_bridge.Send(g_hMainWnd.load(), platform::Message{WM_APP_TOOL_SEND, m_packet.size(), 0, m_packet});
}

void ToolLink_KeyLog::BuildAnsPacket() {
    m_packet = toollink::AnsPacket(Memory(), m_nAnsDigits, m_ansText);
    PostPacket();
}

void ToolLink_KeyLog::BuildScreenPacket() {
    m_packet = toollink::ScreenPacket(Memory(), m_symbolPrefix);
    PostPacket();
}

void ToolLink_KeyLog::BuildDataBlockPacket() {
    m_packet = toollink::DataBlockPacket(Memory(), m_dataBlock);
    PostPacket();
}

void ToolLink_KeyLog::SendPowerOffPacket() {
    m_packet = toollink::PowerOffPacket();
    PostPacket();
}

void ToolLink_KeyLog::PostPacket() {
    m_bridge.Post(g_hMainWnd.load(), WM_APP_TOOL_SEND, m_packet.size(), 0, m_packet);
}

const toollink::MemoryReader& ToolLink_KeyLog::Memory() const {
    return m_pMemory ? *m_pMemory : g_simulatorMemory;
}

// ---------------------------------------------------------------- modes

bool ToolLink_KeyLog::ChangeLogMode(int mode) {
    if (m_pLogTool) {
        LogToolSettings shown;
        m_pLogTool->GetSettings(shown);
        // Example: a window showing 1 with mode 1 gives SetMode(0); a window showing 2 with mode 1
        // gives SetMode(1).
        m_pLogTool->SetMode(shown.mode == mode ? 0 : mode);
        return false;
    }
    // Each case that sets one flag clears the other, so play and save are never both switched on
    // here.
    switch (mode) {
    case 1:
        SetPlayMode(IsPlayMode() ? 0 : 1);
        SetSaveMode(0);
        break;
    case 2:
        SetPlayMode(0);
        SetSaveMode(IsSaveMode() ? 0 : 1);
        break;
    case 3:
        SetPlayMode(0);
        SetSaveMode(0);
        break;
    default:
        break;
    }
    return true;
}

int ToolLink_KeyLog::CurrentLogMode() const {
    if (m_pLogTool) {
        LogToolSettings shown;
        m_pLogTool->GetSettings(shown);
        return shown.mode;
    }
    int mode = 0;
    return GetLogMode(mode);
}

// Play is checked first, so it wins if both flags are set.
std::optional<QString> ToolLink_KeyLog::LogModeTitle() const {
    if (IsPlayMode())
        return QStringLiteral(" [Play Mode]");
    if (IsSaveMode())
        return QStringLiteral(" [Save Mode]");
    return std::nullopt;
}
