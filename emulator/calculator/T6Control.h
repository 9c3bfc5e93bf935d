// The simulated calculator as the main window owns it: the set-up of the
// simulator library (memory model, memories, the 18 interrupt sources, the
// firmware image), the host-side reset and the ON key, and the firmware's
// service mailbox.
//
// The firmware asks for a service by writing a request code to data 0x88E00
// and entering STOP; the simulator's run thread then calls OnSimCallback,
// which serves the request (a key, a screen update, a text for the QR window,
// a pause, ...) and answers by setting an interrupt request bit in 0xF014 that
// wakes the core: bit 1 for a key, bit 5 for everything else.
//
// Threads. OnSimCallback and the services run on the run thread; they talk to
// the windows only through the message bridge (sends wait for the
// user-interface thread, posts carry their payload by value). The pixel
// buffer is filled under a lock and drawn from a copy that only the
// user-interface thread touches, so a drawing never mixes two captures. A host
// reset (the ON key, from either thread) moves a reset generation on; an
// answer of a request read before that reset is never written into the
// restarted firmware.
//
// Shutdown. Before the bridge, the services or this object go away, the owner
// calls Shutdown: it cancels the bridge, stops the run thread, waits the fixed
// 500 ms and then until the run thread has really ended (bounded). The
// destructor does the same again. When the run thread is not confirmed ended
// (a callback that does not return), IsRunThreadAbandoned tells the owner
// that this object and whatever the callback reaches must not be destroyed.
#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Corvex.h"
#include "calculator/FirmwareSource.h"
#include "toollink/ToolLink_KeyLog.h"
#include "platform/AppMessages.h"
#include "platform/Dispatch.h"
#include "platform/UiBridge.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// The ON key's warning while a key-log mode is on: sent by OnPowerKey to the
// main window, whose handler (AddHandlers) shows the message box on the
// user-interface thread. Internal to the program; no window outside sends it.
inline constexpr uint32_t WM_APP_POWER_KEY_NOTICE = WM_APP + 0x70;

// The memory write recorded by the memory-write command (never carried out).
struct PendingMemoryWrite {
    bool pending = false;
    uint32_t address = 0;
    uint32_t length = 0;
    uint8_t value = 0;
};

// Guards every T6Control's pending memory write.
extern std::mutex g_pendingWriteLock;

class T6Control : public ToolLink_KeyLog {
public:
    // Service mailbox and special-function bytes (data addresses).
    static constexpr UINT kMailboxClear = 0x88DFF;  // 256 bytes cleared at set-up
    static constexpr UINT kMailboxClearSize = 256;
    static constexpr UINT kRequest = 0x88E00;       // request code; AC poll answer
    static constexpr UINT kAnswerKI = 0x88E01;
    static constexpr UINT kAnswerKO = 0x88E02;
    static constexpr UINT kText = 0x8A800;          // NUL-terminated text for the QR window
    static constexpr UINT kTextChunk = 4096;
    static constexpr UINT kIrqRegister = 0xF014;
    static constexpr BYTE kKeyBit = 1;              // XI0INT: a key answer
    static constexpr BYTE kAnswerBit = 5;           // TM0INT: every other answer
    static constexpr UINT kPauseLow = 0xF020;
    static constexpr UINT kPauseHigh = 0xF021;
    static constexpr UINT kSetupByte = 0xF050;      // written 0 at set-up
    static constexpr UINT kStandby = 0xF009;        // standby control byte
    static constexpr BYTE kStopBit = 1;             // its STOP request bit
    static constexpr BYTE kStopMask = 1 << kStopBit;
    static constexpr UINT kPlane0 = 0xF800;         // pixel bit 0
    static constexpr UINT kPlane1 = 0x89000;        // pixel bit 1
    static constexpr UINT kPlaneSize = 2048;        // 64 rows of 32 bytes
    static constexpr UINT kMemoryWriteAddress = 0x8B800;

    // Host pixel buffer: 64 rows of 256 bytes, values 0-3.
    static constexpr int kPixelWidth = 256;
    static constexpr int kPixelHeight = 64;
    static constexpr size_t kPixelBufferSize = size_t(kPixelWidth) * kPixelHeight;

    // The key request polls the queue this often, this far apart.
    static constexpr int kKeyPollAttempts = 36;
    static constexpr int kKeyPollIntervalMs = 15;
    // Fixed wait after SimStop at shutdown, and the longest further wait for
    // the run thread to end.
    static constexpr int kStopWaitMs = 500;
    static constexpr int kStopConfirmBoundMs = 5000;

    static constexpr int kInterruptCount = 18;
    static constexpr int kTextTypeQr11 = 11;
    static constexpr int kTextTypeQr3 = 3;

    // The caption of the program's message boxes.
    static QString ApplicationTitle();

    // bridge carries every message to the windows; firmware is written into
    // code memory at set-up. Both must outlive this object.
    explicit T6Control(platform::MessageBridge& bridge, const FirmwareSource& firmware = BuiltinFirmware());
    ~T6Control();
    T6Control(const T6Control&) = delete;
    T6Control& operator=(const T6Control&) = delete;

    // The set-up sequence of the main window's creation: memory model,
    // memories, ROM window, BCD unit, default code, interrupt table, callback,
    // wait, mailbox cleared, firmware image, 0xF050, host reset, SimStart.
    // Results of the simulator calls are ignored. The creation handler then
    // runs the ON-key routine (OnPowerKey), which resets host and core again
    // with the run thread active.
    void Setup(platform::WindowHandle mainWindow);
    // The 18 interrupt sources of the calculator's microcontroller.
    static std::array<_CORVEX_INTERRUPT_TABLE, kInterruptCount> BuildInterruptTable();
    void SetupInterruptTable();

    // The simulator callback (run thread); user is the T6Control.
    static void OnSimCallback(int32_t code, intptr_t user);

    // Host-side reset plus SimReset: mailbox answer bytes, pixel buffer,
    // display planes, the held text and the key-log state.
    void ResetHost();
    // The ON key (either thread): the warning while a key-log mode is on, the
    // QR window closed, the key queue emptied, ResetHost.
    void OnPowerKey();

    // User-interface thread only: the pixel buffer as last captured (a copy
    // that stays still until the next call on this thread).
    const uint8_t* GetPixelBuffer();
    // User-interface thread only: refills the pixel buffer from the display
    // planes and returns it as GetPixelBuffer does.
    const uint8_t* CaptureVram();

    // The identification block: 6 characters of text, 2 characters of text
    // and the version number as four hex digits, into buffers of 7, 3 and 5
    // characters (each cut to its buffer and NUL-terminated). A part that
    // cannot be read is an empty text.
    void ReadRomId(char16_t* name7, char16_t* kind3, char16_t* version5);

    // Records a write of *value to data 0x8B800 unless one is pending.
    void RequestMemoryWrite(const uint8_t* value);
    PendingMemoryWrite GetPendingMemoryWrite() const;

    // Stop-and-confirm: cancel the bridge, SimStop, wait 500 ms, then wait
    // (at most the stop-confirm bound) until the run thread has ended and
    // clear the library's callback. True when the run thread is confirmed
    // gone.
    bool Shutdown();
    bool IsShuttingDown() const { return m_bShutdown.load(); }
    // True when the last Shutdown could not confirm the run thread's end: its
    // callback may still use this object.
    bool IsRunThreadAbandoned() const { return m_bRunThreadAbandoned.load(); }
    // The longest wait for the run thread after the fixed wait (real time;
    // kStopConfirmBoundMs unless a test shortens it).
    void SetStopConfirmBound(std::chrono::milliseconds bound) { m_stopConfirmBound = bound; }

    // The main window's handlers of the mailbox messages: WM_APP_QUERY,
    // WM_APP_CALC_OFF and WM_APP_POWER_KEY_NOTICE. owner (may be null) owns
    // the message boxes. The table must be the main window's.
    void AddHandlers(platform::DispatchTable& table, QWidget* owner);
    // wParam 1: the pixel buffer's address; 2: the display-off flag; else 0.
    LRESULT OnAppQuery(WPARAM which);
    // The "switched off" notice, then the power-off packet to the tool link.
    LRESULT OnAppCalcOff(QWidget* owner);
    // The ON key's warning box.
    LRESULT OnPowerKeyNotice(QWidget* owner);
    // A command of the tool link's control window (LogToolWindow.h) with its
    // data, with the settings store at hand: LOGTOOL_CMD_PORT takes the port
    // and speed and saves them; LOGTOOL_CMD_MODE sets the modes (play for 1,
    // save for 2) and the key wait (a first bound below 500 switches it off);
    // LOGTOOL_CMD_POSITION saves the window's stored position again;
    // LOGTOOL_CMD_CAPTURE queues the Cap.Screen key. True for these, false
    // for any other command or missing data.
    bool OnLogToolCommand(int command, const void* data);

    void SetLogPlayerWindow(platform::WindowHandle window) { m_hWndLogPlayer.store(window); }
    platform::WindowHandle GetMainWindow() const { return m_hWndMain.load(); }
    void SetLockScreen(bool on) { m_bLockScreen.store(on ? 1 : 0); }
    bool IsLockScreen() const { return m_bLockScreen.load() != 0; }
    bool IsDisplayOff() const { return m_bDisplayOff.load() != 0; }
    // The text last fetched for the QR window (empty when none) and its type.
    bool GetText(std::string& text, int& type) const;
    uint64_t ResetGeneration() const { return m_nResetGeneration.load(); }
    // Requests of the firmware served so far (any code), for measurements.
    uint64_t RequestsServed() const { return m_nRequestsServed.load(std::memory_order_relaxed); }

protected:
    // The services, each run on the run thread; generation is the reset
    // generation read when the request was taken.
    void ServeRequest();
    void OnKeyRequest(uint64_t generation);
    void OnScreenRequest(uint64_t generation);
    void OnScreenUpdate(uint64_t generation);
    void PollAcKey(uint64_t generation);
    void OnTextRequest(uint64_t generation, int type);
    void OnTextEnd(uint64_t generation);
    void OnCalcOff(uint64_t generation);
    void OnSleepRequest(uint64_t generation);

    // Measures the text at kText; stops at the first read that fails.
    size_t MeasureText();
    // The two display planes as read from data memory.
    struct Planes {
        std::array<BYTE, kPlaneSize> plane0;
        std::array<BYTE, kPlaneSize> plane1;
    };
    void ReadPlanes(Planes& planes);
    // Converts the planes into m_pixelBuffer (m_pixelLock held).
    void ConvertPlanes(const Planes& planes);
    // Fills m_pixelBuffer from the display planes (any thread).
    void RefreshPixelBuffer();
    // The capture of a request: dropped when the request is gone.
    void CaptureForRequest(uint64_t generation);
    // m_resetLock held: no host reset came since the request was read, and the
    // core still stands in the request's STOP.
    bool RequestCurrent(uint64_t generation);
    // Writes an answer unless the request is gone (RequestCurrent).
    template <class Write>
    bool WriteAnswer(uint64_t generation, Write&& write);
    void RaiseBit(BYTE bit);
    // Sleeps through the clock seam; a long sleep ends early at shutdown.
    void Sleep(int64_t ms);
    bool RequestAbandoned(uint64_t generation) const;

    const FirmwareSource& m_firmware;

    std::atomic<platform::WindowHandle> m_hWndLogPlayer{0};
    std::atomic<platform::WindowHandle> m_hWndMain{0};
    // Written by captures under m_pixelLock; m_frontBuffer is the
    // user-interface thread's copy that drawing reads.
    std::array<uint8_t, kPixelBufferSize> m_pixelBuffer{};
    std::array<uint8_t, kPixelBufferSize> m_frontBuffer{};
    mutable std::mutex m_pixelLock;
    // The held text and its type, under m_textLock.
    std::unique_ptr<char[]> m_pszText;
    int m_nTextType = kTextTypeQr3;
    mutable std::mutex m_textLock;
    std::atomic<uint8_t> m_bLockScreen{0};

    // Host resets: the generation moves on at each ResetHost, under
    // m_resetLock, which answers also hold while they check and write.
    std::mutex m_resetLock;
    std::atomic<uint64_t> m_nResetGeneration{0};
    std::atomic<bool> m_bShutdown{false};
    std::atomic<uint64_t> m_nRequestsServed{0};
    std::atomic<bool> m_bRunThreadAbandoned{false};
    std::chrono::milliseconds m_stopConfirmBound{kStopConfirmBoundMs};

    PendingMemoryWrite m_pendingWrite; // under g_pendingWriteLock
};
