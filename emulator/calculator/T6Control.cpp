/*
 * Sets up the simulator library for the calculator, serves the firmware's mailbox requests from
 * the simulator's run thread, and turns the two display planes into a host pixel buffer. Setup
 * configures memories, interrupts, the callback and the firmware image, then resets and starts the
 * core. OnSimCallback reads the request code and dispatches it to a service. The service answers
 * through WriteAnswer, which holds m_resetLock and checks the reset generation and the STOP bit,
 * so an answer from before a ResetHost is dropped. Shutdown stops the run thread and retries
 * clearing the callback until the library accepts or the real-time bound runs out.
 */
#include "calculator/T6Control.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "binding/ModelLibrary.h"
#include "settings/ProfileSettings.h"
#include "platform/Cp932.h"
#include "platform/Services.h"

// One mutex shared by all T6Control objects; RequestMemoryWrite and GetPendingMemoryWrite take it
// around m_pendingWrite.
std::mutex g_pendingWriteLock;

namespace {

// A row of kInterruptSources, which BuildInterruptTable copies field by field into the library's
// entry.
struct InterruptSource {
    UINT vector;
    UINT ieAddr;
    BYTE ieBit;
    UINT irqAddr;
    BYTE irqBit;
    const char* name;
};

// Vector, enable register.bit (0 for the watchdog, which cannot be masked),
// request register.bit, name; the table order is the priority order.
constexpr InterruptSource kInterruptSources[T6Control::kInterruptCount] = {
    {0x08, 0x0000, 0, 0xF014, 0, "WDTINT"},
    {0x0A, 0xF010, 1, 0xF014, 1, "XI0INT"},
    {0x0C, 0xF010, 2, 0xF014, 2, "XI1INT"},
    {0x0E, 0xF010, 3, 0xF014, 3, "XI2INT"},
    {0x10, 0xF010, 4, 0xF014, 4, "XI3INT"},
    {0x12, 0xF010, 5, 0xF014, 5, "TM0INT"},
    {0x14, 0xF010, 6, 0xF014, 6, "L256SINT"},
    {0x16, 0xF010, 7, 0xF014, 7, "L1024SINT"},
    {0x18, 0xF011, 0, 0xF015, 0, "L4096SINT"},
    {0x1A, 0xF011, 1, 0xF015, 1, "L16384SINT"},
    {0x1C, 0xF011, 2, 0xF015, 2, "SIO0INT"},
    {0x1E, 0xF011, 3, 0xF015, 3, "I2C0INT"},
    {0x20, 0xF011, 4, 0xF015, 4, "I2C1INT"},
    {0x22, 0xF011, 5, 0xF015, 5, "BENDINT"},
    {0x24, 0xF011, 6, 0xF015, 6, "BLOWINT"},
    {0x26, 0xF011, 7, 0xF015, 7, "RTCINT"},
    {0x28, 0xF012, 0, 0xF016, 0, "AL0INT"},
    {0x2A, 0xF012, 1, 0xF016, 1, "AL1INT"},
};

void WriteZeros(UINT address, UINT count)
{
    // WriteDataMemory takes a buffer, so the zeros are built here; kMailboxClear and the two
    // planes use 256 and 2048 bytes.
    std::vector<BYTE> zeros(count, 0);
    WriteDataMemory(address, count, zeros.data());
}

void WriteByte(UINT address, BYTE value)
{
    WriteDataMemory(address, 1, &value);
}

// The text of bytes up to the first NUL, decoded from the program's 8-bit
// code page, cut to capacity - 1 characters and NUL-terminated.
void CopyIdText(const BYTE* bytes, size_t count, char16_t* out, size_t capacity)
{
    // With no buffer, or no room even for the NUL, nothing is written.
    if (out == nullptr || capacity == 0)
        return;
    size_t length = 0;
    // A count of 0, which ReadRomId passes for a failed read, gives an empty text.
    while (length < count && bytes[length] != 0)
        ++length;
    const QString text = platform::DecodeCp932(
        QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)));
    // One place is kept for the NUL: with capacity 7 and 6 decoded characters, all 6 are copied
    // and out[6] is 0.
    const size_t n = std::min(static_cast<size_t>(text.size()), capacity - 1);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char16_t>(text.at(static_cast<qsizetype>(i)).unicode());
    out[n] = 0;
}

} // namespace

QString T6Control::ApplicationTitle()
{
    return QStringLiteral("TessaronEmulator");
}

T6Control::T6Control(platform::MessageBridge& bridge, const FirmwareSource& firmware)
    : ToolLink_KeyLog(bridge), m_firmware(firmware)
{
}

T6Control::~T6Control()
{
    // Shutdown runs before the held text is released, and the release takes m_textLock like every
    // other access to it.
    Shutdown();
    std::lock_guard<std::mutex> lock(m_textLock);
    m_pszText.reset();
}

// ---------------------------------------------------------------- set-up

std::array<_CORVEX_INTERRUPT_TABLE, T6Control::kInterruptCount> T6Control::BuildInterruptTable()
{
    std::array<_CORVEX_INTERRUPT_TABLE, kInterruptCount> table{};
    for (int i = 0; i < kInterruptCount; ++i) {
        const InterruptSource& source = kInterruptSources[i];
        _CORVEX_INTERRUPT_TABLE& entry = table[i];
        entry.dwVector = source.vector;
        entry.dwIEAddr = source.ieAddr;
        entry.bIEBit = source.ieBit;
        entry.dwIRQAddr = source.irqAddr;
        entry.bIRQBit = source.irqBit;
        // The rest of the 20-character field stays NUL.
        std::memset(entry.szName, 0, sizeof entry.szName);
        // The longest name, "L16384SINT", has 10 characters, so the copy leaves a NUL after every
        // name in the 20-character field.
        std::memcpy(entry.szName, source.name, std::strlen(source.name));
    }
    return table;
}

void T6Control::SetupInterruptTable()
{
    auto table = BuildInterruptTable();
    // The 18 rows fit the BYTE count; they are passed in table order, which is the priority order.
    SetInterruptTable(static_cast<BYTE>(table.size()), table.data());
}

void T6Control::Setup(platform::WindowHandle mainWindow)
{
    // Stored first, since the services send to this window once the core runs.
    m_hWndMain.store(mainWindow);
    SetMemoryModel(1);
    SetCodeMemorySize(0x0, 0x7FFFF);
    SetDataMemorySize(0x9000, 0x18FFFF);
    SetRomWindowSize(0x0, 0x8FFF);
    SetPeriBCD(1);
    SetCodeMemoryDefaultCode(0x0000);
    SetupInterruptTable();
    SetCallbackFunc(&T6Control::OnSimCallback, reinterpret_cast<intptr_t>(this));
    SetWait(0);
    // The cleared range 0x88DFF to 0x88EFE covers the request byte and both answer bytes before
    // any firmware runs.
    WriteZeros(kMailboxClear, kMailboxClearSize);
    m_firmware.ForEachWrite([](uint32_t address, const uint8_t* bytes, size_t count) {
        // Copied, since the library takes a writable buffer.
        std::vector<BYTE> block(bytes, bytes + count);
        WriteCodeMemory(address, static_cast<UINT>(block.size()), block.data());
    });
    WriteByte(kSetupByte, 0);
    // The reset comes before SimStart, so the first run sees generation 1, cleared planes and no
    // held text.
    ResetHost();
    SimStart();
}

// ---------------------------------------------------------------- reset and ON

void T6Control::ResetHost()
{
    // Holding the reset lock for the whole reset: an answer is either written
    // before it starts or checked against the new generation after it.
    std::lock_guard<std::mutex> reset(m_resetLock);
    // Moved on before anything is cleared: a WriteAnswer waiting on m_resetLock then sees a
    // different generation and writes nothing.
    m_nResetGeneration.fetch_add(1);
    WriteByte(kAnswerKI, 0);
    WriteByte(kAnswerKO, 0);
    {
        std::lock_guard<std::mutex> lock(m_pixelLock);
        m_pixelBuffer.fill(0);
    }
    WriteZeros(kPlane0, kPlaneSize);
    WriteZeros(kPlane1, kPlaneSize);
    // The host state and planes are cleared first, so the restarted core starts from zeroed
    // display memory.
    SimReset();
    // The reset leaves the STOP request bit as it was. Cleared here (the
    // restarted core would drop it at its first instruction anyway), it tells
    // a request served across this reset that its STOP is gone.
    WriteBitDataMemory(kStandby, kStopBit, 0);
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        m_pszText.reset();
    }
    ClearLastKey();
}

void T6Control::OnPowerKey()
{
    const platform::WindowHandle main = m_hWndMain.load();
    // The warning goes out only while play or save mode is on; Send waits for the main window's
    // handler.
    if (IsPlayMode() || IsSaveMode())
        m_bridge.Send(main, WM_APP_POWER_KEY_NOTICE, 0, 0);
    m_bridge.Send(main, WM_APP_QR_DISPLAY, 0, 0);
    // The queue is emptied before the reset, so a queued key does not reach the restarted
    // firmware.
    ClearKeys();
    ResetHost();
}

// ---------------------------------------------------------------- the mailbox

void T6Control::OnSimCallback(int32_t code, intptr_t user)
{
    auto* self = reinterpret_cast<T6Control*>(user);
    // Clearing the callback in Shutdown passes 0 as user; a call with 0 does nothing.
    if (self == nullptr)
        return;
    // Any callback clears the display-off flag; OnScreenRequest sets it again while it serves.
    self->m_bDisplayOff.store(0);
    if (code == SIMRUN_STOP)
        self->ServeRequest();
}

void T6Control::ServeRequest()
{
    // Read before the request byte, so a reset anywhere between here and the answer makes the
    // answer be dropped.
    const uint64_t generation = m_nResetGeneration.load();
    m_nRequestsServed.fetch_add(1, std::memory_order_relaxed);
    BYTE request = 0;
    ReadDataMemory(kRequest, 1, &request);
    switch (request) {
    case 1: OnKeyRequest(generation); break;
    case 2: OnScreenRequest(generation); break;
    case 3: OnCalcOff(generation); break;
    case 4: OnScreenUpdate(generation); break;
    case 5: OnTextRequest(generation, kTextTypeQr11); break;
    case 6: OnTextEnd(generation); break;
    case 7: OnTextRequest(generation, kTextTypeQr3); break;
    case 8: PollAcKey(generation); break;
    // Any code not listed, 0 included, is treated as a pause request.
    default: OnSleepRequest(generation); break;
    }
}

bool T6Control::RequestCurrent(uint64_t generation)
{
    if (m_nResetGeneration.load() != generation)
        return false;
    // The core stands still in the STOP of the request while it is served;
    // a reset since then has cleared the STOP bit (ResetHost).
    BYTE standby = kStopMask;
    ReadDataMemory(kStandby, 1, &standby);
    return (standby & kStopMask) != 0;
}

template <class Write>
bool T6Control::WriteAnswer(uint64_t generation, Write&& write)
{
    // The lock spans the check and the write, so no ResetHost can come between them; when the
    // request is gone the write lambda is not called.
    std::lock_guard<std::mutex> reset(m_resetLock);
    if (!RequestCurrent(generation))
        return false;
    write();
    return true;
}

void T6Control::RaiseBit(BYTE bit)
{
    // Bit 1 of 0xF014 is XI0INT and bit 5 is TM0INT in kInterruptSources; setting one wakes the
    // core from its STOP.
    WriteBitDataMemory(kIrqRegister, bit, 1);
}

bool T6Control::RequestAbandoned(uint64_t generation) const
{
    // Unlike RequestCurrent, this takes no lock and does not read the STOP bit; the key poll uses
    // it between attempts.
    return m_bShutdown.load() || m_nResetGeneration.load() != generation;
}

void T6Control::Sleep(int64_t ms)
{
    platform::ClockService* clock = platform::CurrentServices().clock;
    // Long sleeps go in slices so a shutdown is not held up by a pause.
    constexpr int64_t kSlice = 100;
    do {
        // For example, 250 ms runs as 100, 100 and 50, and shutdown is checked after each slice;
        // without a clock service it sleeps in real time.
        const int64_t part = std::min(ms, kSlice);
        if (clock != nullptr)
            clock->SleepMs(part);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(part));
        ms -= part;
    } while (ms > 0 && !m_bShutdown.load());
}

void T6Control::OnScreenUpdate(uint64_t generation)
{
    // Under the lock screen there is no capture and no message, but the answer is still written.
    if (!IsLockScreen()) {
        CaptureForRequest(generation);
        // Post does not wait for the window, so the core is woken without waiting for the drawing.
        m_bridge.Post(m_hWndMain.load(), WM_APP_LCD_CHANGED, 0, 0);
    }
    WriteAnswer(generation, [&] { RaiseBit(kAnswerBit); });
}

void T6Control::OnScreenRequest(uint64_t generation)
{
    const bool locked = IsLockScreen();
    if (!locked)
        CaptureForRequest(generation);
    // Set after the capture; the callback that follows the answer clears it again.
    m_bDisplayOff.store(1);
    if (!locked)
        m_bridge.Send(m_hWndMain.load(), WM_APP_LCD_CHANGED, 0, 0);
    // The answer goes through PollAcKey, so this request also reports an AC key in kRequest.
    PollAcKey(generation);
}

void T6Control::PollAcKey(uint64_t generation)
{
    BYTE answer = 0;
    // In play mode no key is taken from the queue, and the answer is 0.
    if (!IsPlayMode()) {
        uint32_t bKI = 0;
        uint32_t bKO = 0;
        if (PopKey(bKI, bKO) && Model::IsAcKeyCode(static_cast<int32_t>(bKI), static_cast<int32_t>(bKO)) != 0) {
            m_bDisplayOff.store(0);
            ClearKeys();
            answer = 1;
        }
    }
    WriteAnswer(generation, [&] {
        // The request byte doubles as the answer: 1 when an AC key was taken, else 0.
        WriteByte(kRequest, answer);
        RaiseBit(kAnswerBit);
    });
}

void T6Control::OnKeyRequest(uint64_t generation)
{
    const platform::WindowHandle main = m_hWndMain.load();
    const bool locked = IsLockScreen();
    if (!locked)
        CaptureForRequest(generation);
    {
        bool held = false;
        int type = 0;
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            held = m_pszText != nullptr;
            type = m_nTextType;
        }
        // A held text reopens the QR window with its type (wParam 1) before the screen is drawn.
        if (held)
            m_bridge.Send(main, WM_APP_QR_DISPLAY, 1, type);
    }
    if (!locked)
        m_bridge.Send(main, WM_APP_LCD_CHANGED, 0, 0);

    uint32_t bKI = 0;
    uint32_t bKO = 0;
    BYTE bit = kAnswerBit;
    // When KeyLogSteps refuses, no key is polled and the answer is KI = KO = 0 on the answer bit.
    if (KeyLogSteps(main, m_hWndLogPlayer.load())) {
        m_bridge.Send(main, WM_APP_KEY_POLL, 0, 0);
        // At most 36 attempts 15 ms apart, about 540 ms of sleeping; with no key the answer is
        // zeros on bit 5.
        for (int attempt = 0; attempt < kKeyPollAttempts; ++attempt) {
            // A shutdown or an ON key since the request was read: the request
            // is gone, and a key is left for the restarted firmware.
            if (RequestAbandoned(generation))
                return;
            if (PopKey(bKI, bKO)) {
                SetLastKey(static_cast<int>(bKI), static_cast<int>(bKO));
                m_bridge.Send(main, WM_APP_KEY_TAKEN, static_cast<WPARAM>(bKI), static_cast<LPARAM>(bKO));
                // A key answer wakes the core through XI0INT instead of TM0INT.
                bit = kKeyBit;
                if (Model::IsOnKeyCode(static_cast<int32_t>(bKI), static_cast<int32_t>(bKO)) != 0) {
                    // The reset restarts the firmware: no answer.
                    OnPowerKey();
                    return;
                }
                break;
            }
            SetLastKey(0, 0);
            Sleep(kKeyPollIntervalMs);
        }
    }
    WriteAnswer(generation, [&] {
        WriteByte(kAnswerKI, static_cast<BYTE>(bKI));
        WriteByte(kAnswerKO, static_cast<BYTE>(bKO));
        RaiseBit(bit);
    });
}

size_t T6Control::MeasureText()
{
    // Chunk by chunk until one holds a NUL; a chunk that cannot be read (the
    // end of data memory) ends the text.
    std::vector<BYTE> chunk(kTextChunk + 1, 0);
    size_t length = 0;
    for (uint64_t address = kText;; address += kTextChunk) {
        // No chunk is read that would end past 0xFFFFFF.
        if (address + kTextChunk - 1 > 0xFFFFFFu)
            break;
        if (ReadDataMemory(static_cast<UINT>(address), kTextChunk, chunk.data()) != SIM_OK)
            break;
        chunk[kTextChunk] = 0;
        // For a 5000-byte text the first chunk gives 4096 and the second 904, which ends the loop
        // with length 5000.
        const size_t part = std::strlen(reinterpret_cast<const char*>(chunk.data()));
        length += part;
        if (part < kTextChunk)
            break;
    }
    return length;
}

void T6Control::OnTextRequest(uint64_t generation, int type)
{
    const size_t length = MeasureText();
    std::unique_ptr<char[]> text;
    if (length > 0) {
        // The buffer is zeroed, so a short or failed read still leaves a NUL-terminated text.
        text.reset(new char[length + 1]);
        std::memset(text.get(), 0, length + 1);
        ReadDataMemory(kText, static_cast<UINT>(length), reinterpret_cast<BYTE*>(text.get()));
        text[length] = 0;
    }
    // The text is kept only when the request is current; otherwise it is discarded with the
    // lambda.
    WriteAnswer(generation, [&] {
        {
            std::lock_guard<std::mutex> lock(m_textLock);
            // The type is updated even when no new text was read.
            m_nTextType = type;
            // A text of length 0 keeps the previous one.
            if (text)
                m_pszText = std::move(text);
        }
        RaiseBit(kAnswerBit);
    });
}

void T6Control::OnTextEnd(uint64_t generation)
{
    {
        std::lock_guard<std::mutex> lock(m_textLock);
        // The text is dropped and the window closed even for a stale request; only the answer is
        // guarded.
        m_pszText.reset();
    }
    m_bridge.Send(m_hWndMain.load(), WM_APP_QR_DISPLAY, 0, 0);
    WriteAnswer(generation, [&] { RaiseBit(kAnswerBit); });
}

void T6Control::OnCalcOff(uint64_t generation)
{
    // Send waits until OnAppCalcOff has shown its box and sent the power-off packet; only then is
    // the core answered.
    m_bridge.Send(m_hWndMain.load(), WM_APP_CALC_OFF, 0, 0);
    WriteAnswer(generation, [&] { RaiseBit(kAnswerBit); });
}

void T6Control::OnSleepRequest(uint64_t generation)
{
    BYTE low = 0;
    BYTE high = 0;
    ReadDataMemory(kPauseLow, 1, &low);
    ReadDataMemory(kPauseHigh, 1, &high);
    // A 16-bit value, low byte at 0xF020: 0x1F40 = 8000 sleeps 1000 ms, while 1 to 7 round down to
    // 0 ms.
    const unsigned v = static_cast<unsigned>(low) | (static_cast<unsigned>(high) << 8);
    // v x 0.125 ms, cut to whole milliseconds; 1 ms for v = 0.
    Sleep(v == 0 ? 1 : static_cast<int64_t>(v / 8));
    WriteAnswer(generation, [&] {
        RaiseBit(kAnswerBit);
        // This answer also zeroes KI and KO, like a key request with no key.
        WriteByte(kAnswerKI, 0);
        WriteByte(kAnswerKO, 0);
    });
}

// ---------------------------------------------------------------- pixel buffer

void T6Control::RefreshPixelBuffer()
{
    // No generation check here, unlike CaptureForRequest; CaptureVram uses this on the
    // user-interface thread.
    Planes planes;
    ReadPlanes(planes);
    std::lock_guard<std::mutex> lock(m_pixelLock);
    ConvertPlanes(planes);
}

void T6Control::CaptureForRequest(uint64_t generation)
{
    Planes planes;
    ReadPlanes(planes);
    // Planes read across a reset may be half cleared: such a capture is
    // dropped, and the buffer keeps what the reset left.
    std::lock_guard<std::mutex> reset(m_resetLock);
    if (!RequestCurrent(generation))
        return;
    std::lock_guard<std::mutex> lock(m_pixelLock);
    ConvertPlanes(planes);
}

void T6Control::ReadPlanes(Planes& planes)
{
    // Zeroed first, so a plane whose read fails converts to blank pixels.
    planes.plane0.fill(0);
    planes.plane1.fill(0);
    ReadDataMemory(kPlane0, kPlaneSize, planes.plane0.data());
    ReadDataMemory(kPlane1, kPlaneSize, planes.plane1.data());
}

void T6Control::ConvertPlanes(const Planes& planes)
{
    const auto& plane0 = planes.plane0;
    const auto& plane1 = planes.plane1;
    m_pixelBuffer.fill(0);
    for (int row = 0; row < kPixelHeight; ++row) {
        // Of each 32-byte row, the first 24 bytes give 192 pixels; columns 192 to 255 stay 0 from
        // the fill.
        for (int b = 0; b < 24; ++b) {
            const BYTE bits0 = plane0[size_t(row) * 32 + b];
            const BYTE bits1 = plane1[size_t(row) * 32 + b];
            uint8_t* out = &m_pixelBuffer[size_t(row) * kPixelWidth + size_t(b) * 8];
            // Most significant bit first: bits0 = 0x80 and bits1 = 0x80 make out[0] = 3 and the
            // other seven pixels of that byte 0.
            for (int k = 7; k >= 0; --k) {
                out[7 - k] = static_cast<uint8_t>(((bits0 >> k) & 1) | (((bits1 >> k) & 1) << 1));
            }
        }
    }
}

const uint8_t* T6Control::GetPixelBuffer()
{
    std::lock_guard<std::mutex> lock(m_pixelLock);
    // Copied under the lock, so the returned pointer shows one whole capture until the next call.
    m_frontBuffer = m_pixelBuffer;
    return m_frontBuffer.data();
}

const uint8_t* T6Control::CaptureVram()
{
    RefreshPixelBuffer();
    return GetPixelBuffer();
}

// ---------------------------------------------------------------- misc

void T6Control::ReadRomId(char16_t* name7, char16_t* kind3, char16_t* version5)
{
    // A part whose read fails is an empty text, never what the buffer held.
    BYTE name[6] = {};
    BYTE kind[2] = {};
    BYTE number[2] = {};
    // The block reads as 6 name bytes at offset 0, 2 kind bytes at 6 and a 2-byte number at 8.
    const bool nameRead = ReadDataMemory(FirmwareSource::kIdAddress, sizeof name, name) == SIM_OK;
    const bool kindRead = ReadDataMemory(FirmwareSource::kIdAddress + 6, sizeof kind, kind) == SIM_OK;
    const bool numberRead = ReadDataMemory(FirmwareSource::kIdAddress + 8, sizeof number, number) == SIM_OK;
    CopyIdText(name, nameRead ? sizeof name : 0, name7, 7);
    CopyIdText(kind, kindRead ? sizeof kind : 0, kind3, 3);
    char digits[8] = {};
    if (numberRead)
        std::snprintf(digits, sizeof digits, "%02x%02x", number[1], number[0]);
    CopyIdText(reinterpret_cast<const BYTE*>(digits), std::strlen(digits), version5, 5);
}

void T6Control::RequestMemoryWrite(const uint8_t* value)
{
    if (value == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_pendingWriteLock);
    // While a write is pending, later requests are ignored.
    if (m_pendingWrite.pending)
        return;
    // One byte, copied from *value, so the caller's buffer need not outlive the call.
    m_pendingWrite = PendingMemoryWrite{true, kMemoryWriteAddress, 1, *value};
}

PendingMemoryWrite T6Control::GetPendingMemoryWrite() const
{
    std::lock_guard<std::mutex> lock(g_pendingWriteLock);
    return m_pendingWrite;
}

bool T6Control::GetText(std::string& text, int& type) const
{
    std::lock_guard<std::mutex> lock(m_textLock);
    // The type is set even when no text is held.
    type = m_nTextType;
    if (!m_pszText) {
        text.clear();
        return false;
    }
    text = m_pszText.get();
    return true;
}

// ---------------------------------------------------------------- shutdown

bool T6Control::Shutdown()
{
    // Set first, so Sleep and the key poll stop early on the run thread.
    m_bShutdown.store(true);
    // Only a bridge that is a UiBridge is cancelled.
    if (auto* ui = dynamic_cast<platform::UiBridge*>(&m_bridge))
        ui->Cancel();
    SimStop();
    if (platform::ClockService* clock = platform::CurrentServices().clock)
        clock->SleepMs(kStopWaitMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopWaitMs));
    // Configuration calls are refused (1) while a run thread is active, or
    // time out (15) while it holds the lock; once one is accepted, no run
    // thread is left to call back. Clearing the callback is that call. The
    // bound is real time, whatever clock the services give.
    const auto end = std::chrono::steady_clock::now() + m_stopConfirmBound;
    for (;;) {
        const int32_t result = SetCallbackFunc(nullptr, 0);
        if (result != SIM_BUSY && result != SIM_ERR_TIMEOUT) {
            m_bRunThreadAbandoned.store(false);
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            m_bRunThreadAbandoned.store(true);
            return false;
        }
        // Each refused try sends another SimStop and waits 1 ms before the next SetCallbackFunc.
        SimStop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---------------------------------------------------------------- main window

void T6Control::AddHandlers(platform::DispatchTable& table, QWidget* owner)
{
    // The handlers hold this and owner, so the table must not dispatch them after either is gone.
    table.OnMessage(WM_APP_QUERY, [this](const platform::Message& m) { return OnAppQuery(m.wParam); });
    table.OnMessage(WM_APP_CALC_OFF, [this, owner](const platform::Message&) { return OnAppCalcOff(owner); });
    table.OnMessage(WM_APP_POWER_KEY_NOTICE,
                    [this, owner](const platform::Message&) { return OnPowerKeyNotice(owner); });
}

LRESULT T6Control::OnAppQuery(WPARAM which)
{
    switch (which) {
    // The LRESULT carries the address of m_frontBuffer, refreshed by this call.
    case 1: return reinterpret_cast<LRESULT>(GetPixelBuffer());
    case 2: return static_cast<LRESULT>(m_bDisplayOff.load());
    default: return 0;
    }
}

LRESULT T6Control::OnAppCalcOff(QWidget* owner)
{
    if (platform::MessageBoxService* box = platform::CurrentServices().messageBox)
        box->Show(owner, QStringLiteral("ＯＦＦされました！"), ApplicationTitle(), platform::MB_OK);
    SendPowerOffPacket();
    return 0;
}

LRESULT T6Control::OnPowerKeyNotice(QWidget* owner)
{
    if (platform::MessageBoxService* box = platform::CurrentServices().messageBox)
        box->Show(owner, QStringLiteral("注意！：ONキーが押されました！"), ApplicationTitle(), platform::MB_OK);
    return 0;
}

bool T6Control::OnLogToolCommand(int command, const void* data)
{
    ProfileSettings record(true);
    switch (command) {
    case LOGTOOL_CMD_PORT: {
        if (data == nullptr)
            return false;
        // The port settings are copied into m_serialPort before being saved.
        m_serialPort = *static_cast<const SerialPortSettings*>(data);
        record.SetString(ProfileSettings::COM_PORT, m_serialPort.m_strPortName);
        record.SetInt(ProfileSettings::COM_SPEED, m_serialPort.m_nSpeed);
        return true;
    }
    case LOGTOOL_CMD_MODE: {
        if (data == nullptr)
            return false;
        const auto& settings = *static_cast<const LogToolSettings*>(data);
        // Any mode other than 1 or 2 clears both play and save mode.
        SetPlayMode(settings.mode == 1 ? 1 : 0);
        SetSaveMode(settings.mode == 2 ? 1 : 0);
        m_keyWait.Enable(settings.keyWaitOn);
        m_keyWait.SetRange(settings.firstBound, settings.secondBound);
        return true;
    }
    case LOGTOOL_CMD_POSITION:
        // The stored window position is read and written back as it is.
        record.SetInt(ProfileSettings::LOGWIN_TOP, ProfileSettings::ReadInt(ProfileSettings::LOGWIN_TOP));
        record.SetInt(ProfileSettings::LOGWIN_LEFT, ProfileSettings::ReadInt(ProfileSettings::LOGWIN_LEFT));
        return true;
    case LOGTOOL_CMD_CAPTURE:
        // The pseudo-key is queued like a real key, so the next key request takes it.
        PushKey(kCapScreenKI, kPseudoKO);
        return true;
    default:
        return false;
    }
}
