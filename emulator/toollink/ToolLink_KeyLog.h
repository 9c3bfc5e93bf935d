// The tool link's part of the simulated calculator: the link to the
// evaluation tool, over the key-log state.
//
// - Keys from the tool (copy-data) are queued in every mode.
// - In the key-log play or save mode each key request reports the key the
//   firmware took before (KeyLogSteps, run thread); the main window turns the
//   report into requests (ReportKey) and each request into a packet
//   (HandleToolRequest): in save mode a key packet for every key, in play
//   mode a play-key packet for an ordinary key, and for the capture keys the
//   answer, the data block or the screen. Save mode runs the capture
//   sequence after a Cap.Ans or Cap.Screen key, so the tool receives the
//   answer, the data block and the screen in that order.
// - The power-off packet goes out whenever the calculator switches itself
//   off, in every mode.
// - Play mode may wait a random number of key requests before each key.
//
// Packets travel by value: a key packet is handed to the main window at once
// (WM_APP_TOOL_SEND, sent), the capture and power-off packets are posted with
// the message, so building the next packet never touches one still under way.
//
// Threads: KeyLogSteps runs on the run thread; everything else here on the
// user-interface thread. The packet builders read data memory while the run
// thread waits for the key report, so the firmware stands still meanwhile.
#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "toollink/KeyWait.h"
#include "settings/ProfileSettings.h"
#include "keyqueue/T6Control_KeyLog.h"
#include "platform/PlatformTypes.h"
#include "platform/UiBridge.h"
#include "toollink/LogToolWindow.h"
#include "toollink/ToolPacket.h"

// The main window, where every tool request and packet goes (0 while there
// is none). Set by SetMainWindow.
extern std::atomic<platform::WindowHandle> g_hMainWnd;

class ToolLink_KeyLog : public T6Control_KeyLog {
public:
    // Requests of WM_APP_TOOL_REQUEST (lParam; wParam the key as
    // (KI index << 8) | KO index, or 1).
    enum ToolRequest : int {
        TOOLREQ_ACCEPT = 1,
        TOOLREQ_KEY = 2,
        TOOLREQ_PLAY_KEY = 6,
        TOOLREQ_ANS = 10,
        TOOLREQ_SCREEN = 11,
        TOOLREQ_DATA = 12,
    };

    // bridge carries the messages to the windows; it must outlive this
    // object. Reads the serial port values (COM_PORT, COM_SPEED) and the Ans
    // digits (ANS_DIGITS) from the settings store.
    explicit ToolLink_KeyLog(platform::MessageBridge& bridge);
    ~ToolLink_KeyLog();
    ToolLink_KeyLog(const ToolLink_KeyLog&) = delete;
    ToolLink_KeyLog& operator=(const ToolLink_KeyLog&) = delete;

    static void SetMainWindow(platform::WindowHandle window) { g_hMainWnd.store(window); }

    KeyWait& GetKeyWait() { return m_keyWait; }
    const KeyWait& GetKeyWait() const { return m_keyWait; }

    // --- Keys from the tool ---
    static int HexDigitValue(char c) { return toollink::HexDigitValue(c); }
    // Copy-data from the evaluation tool, with its result (see
    // toollink::DecodeCopyData); the key it carries is queued unless 32 keys
    // wait. Any other code is none of the tool link's: nullopt.
    std::optional<LRESULT> ReceiveCopyData(uint32_t code, const uint8_t* bytes, size_t count);

    // --- The key-log steps of the key request (run thread) ---
    // The key wait of play mode, then the report of the last key taken with
    // the capture sequence of save mode: WM_APP_KEY_REPORT sent to
    // mainWindow, then WM_APP_PLAYER_KEY_DONE posted to logPlayer when there
    // is one. False when the key wait answers the request at once with no
    // key (nothing reported).
    bool KeyLogSteps(platform::WindowHandle mainWindow, platform::WindowHandle logPlayer);

    // --- Reports and packets (user-interface thread) ---
    // WM_APP_KEY_REPORT: the requests for a key the firmware took, each sent
    // to the main window as WM_APP_TOOL_REQUEST. Save mode: TOOLREQ_KEY, and
    // for a capture key its capture request; play mode: TOOLREQ_PLAY_KEY for
    // an ordinary key, the capture request alone for a capture key; neither
    // mode, or (0, 0): nothing.
    void ReportKey(int bKI, int bKO);
    // WM_APP_TOOL_REQUEST: builds the packet of the request. True for a
    // packet built and for TOOLREQ_ACCEPT; false for the other types.
    bool HandleToolRequest(int key, int type);
    // Each builds one packet into the packet buffer and hands it to the main
    // window with WM_APP_TOOL_SEND: the key packet sent, the others posted.
    void BuildKeyPacket(int kiIndex, int koIndex, uint8_t type);
    void BuildAnsPacket();
    void BuildScreenPacket();
    void BuildDataBlockPacket();
    void SendPowerOffPacket();
    // The packet built last.
    const toollink::Packet& GetPacket() const { return m_packet; }

    // Where the packets read data memory (null: the simulator's) and who
    // draws the screen packet's symbol prefix (empty: 480 zero bytes). Set
    // before the first packet.
    void SetMemoryReader(const toollink::MemoryReader* reader) { m_pMemory = reader; }
    void SetSymbolPrefix(toollink::SymbolPrefixBuilder prefix) { m_symbolPrefix = std::move(prefix); }

    // --- Modes ---
    // The mode change of SetLogMode: without a control window 1 turns play
    // mode over (save off), 2 turns save mode over (play off), 3 turns both
    // off, any other value changes nothing; true, the title is to be
    // updated. With a control window it is told the mode (the requested mode
    // when it shows another, none when it shows this one), which reports back
    // with LOGTOOL_CMD_MODE; false.
    bool ChangeLogMode(int mode);
    // The mode the main window's menu shows: the control window's when there
    // is one, else 2 save, 1 play, 0 neither.
    int CurrentLogMode() const;
    // " [Play Mode]" or " [Save Mode]" while a mode is on; nullopt for the
    // normal title.
    std::optional<QString> LogModeTitle() const;

    // The tool link's control window (none in the program as delivered).
    bool HasLogTool() const { return m_pLogTool != nullptr; }
    void SetLogTool(std::unique_ptr<LogToolWindow> window) { m_pLogTool = std::move(window); }
    LogToolWindow* GetLogTool() const { return m_pLogTool.get(); }

    // 15 selects the 15-digit form of the answer packet, anything else the
    // 23-digit form.
    int GetAnsDigits() const { return m_nAnsDigits; }
    void SetAnsDigits(int digits) { m_nAnsDigits = digits; }
    const SerialPortSettings& GetSerialPort() const { return m_serialPort; }
    // When set, packets go to the program's own main window instead of the
    // tool. Nothing sets it.
    bool IsLoopBack() const { return m_bLoopBack != 0; }

protected:
    const toollink::MemoryReader& Memory() const;
    // Posts the packet in the packet buffer to the main window.
    void PostPacket();

    platform::MessageBridge& m_bridge;
    KeyWait m_keyWait;
    toollink::Packet m_packet;
    std::unique_ptr<LogToolWindow> m_pLogTool;
    int m_nAnsDigits = 23;
    SerialPortSettings m_serialPort;
    int m_bLoopBack = 0;
    const toollink::MemoryReader* m_pMemory = nullptr;
    toollink::SymbolPrefixBuilder m_symbolPrefix;
};
