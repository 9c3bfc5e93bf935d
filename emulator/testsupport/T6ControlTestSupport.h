// Shared pieces of the mailbox tests: small firmware programs assembled with
// the T6 assembler, the model's ON and AC keys, and a fixture that sets the
// calculator up on the real simulator library with the recording doubles of
// the platform layer.
//
// A test program boots, counts its boots, enables the key and the answer
// interrupt and waits until the test writes the go byte. Then it runs its
// steps: each request stores its code in the mailbox, enters STOP and, once
// woken, logs four bytes (the interrupt request register, the two answer
// bytes and the request byte) and counts the request; pokes write a byte.
// At the end it halts (or spins, so no further callback comes).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Assembler.h"
#include "Corvex.h"
#include "calculator/FirmwareSource.h"
#include "binding/ModelLibrary.h"
#include "calculator/T6Control.h"
#include "platform/TestDoubles.h"
#include "platform/UiBridge.h"

namespace t6test {

using namespace std::chrono_literals;

// Data bytes the test programs use.
constexpr UINT kCount = 0x9100;  // requests served so far
constexpr UINT kGo = 0x9102;     // written non-zero by the test to start
constexpr UINT kBoots = 0x9104;  // incremented at every boot
constexpr UINT kLog = 0x9200;    // four bytes per request
// The loop that waits for the go byte takes the code addresses
// kGoLoop..kGoLoop + 7.
constexpr UINT kGoLoop = 0x180;

constexpr platform::WindowHandle kMain = 1;
constexpr platform::WindowHandle kPlayer = 2;

// The model's keys (bKI, bKO).
constexpr uint32_t kAcKI = 4, kAcKO = 16;
constexpr uint32_t kFiveKI = 2, kFiveKO = 2;

inline int32_t TestIsOnKeyCode(int32_t bKI, int32_t bKO) { return bKI == 0 && bKO == 0 ? 1 : 0; }
inline int32_t TestIsAcKeyCode(int32_t bKI, int32_t bKO) { return bKI == 4 && bKO == 16 ? 1 : 0; }

// Binds the model's ON and AC key tests for the lifetime of the object.
struct ModelKeys {
    ModelKeys()
    {
        g_modelEntryPoints.pIsOnKeyCode = &TestIsOnKeyCode;
        g_modelEntryPoints.pIsAcKeyCode = &TestIsAcKeyCode;
    }
    ~ModelKeys()
    {
        g_modelEntryPoints.pIsOnKeyCode = nullptr;
        g_modelEntryPoints.pIsAcKeyCode = nullptr;
    }
};

struct Step {
    enum Kind { Request, Poke } kind;
    int code = 0;       // request code
    UINT address = 0;   // poke
    int value = 0;
};
inline Step Req(int code) { return Step{Step::Request, code, 0, 0}; }
inline Step Poke(UINT address, int value) { return Step{Step::Poke, 0, address, value}; }

enum class End { Halt, Spin };

// Assembles source (one file, no includes); fails the test on errors.
inline std::map<uint32_t, uint8_t> Assemble(const std::string& source)
{
    t6asm::Assembler assembler([source](const std::string&) -> std::optional<std::string> { return source; });
    if (!assembler.Assemble("test.asm")) {
        std::string errors;
        for (const auto& d : assembler.Errors())
            errors += d.Text() + "\n";
        ADD_FAILURE() << "test program does not assemble:\n" << errors << source;
        return {};
    }
    return assembler.Bytes();
}

inline std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", v);
    return text;
}

// The data store of value at address (any segment).
inline std::string StoreByte(UINT address, int value)
{
    std::ostringstream s;
    s << "        MOV R0, #" << value << "\n";
    if (address > 0xFFFF)
        s << "        DSR #" << (address >> 16) << "\n";
    s << "        ST R0, [" << Hex(address & 0xFFFF) << "]\n";
    return s.str();
}

// The identification block every test image carries: "T6TEST", "AB",
// version 0x0102.
constexpr const char* kIdBlockSource =
    "        .ORG 0x71FEE\n"
    "        .TEXT \"T6TEST\"\n"
    "        .TEXT \"AB\"\n"
    "        .DW 0x0102\n"
    "        .FILL 8\n";

// The request routine: R0 = code in; out R0 = request register, R1, R2 =
// answer bytes, R3 = request byte.
constexpr const char* kRequestRoutine =
    "request:\n"
    "        DSR #8\n"
    "        ST R0, [0x8E00]\n"
    "        MOV R1, #0x50\n"
    "        ST R1, [0xF008]\n"
    "        MOV R1, #0xA0\n"
    "        ST R1, [0xF008]\n"
    "        SB [0xF009].1\n"
    "        NOP\n"
    "        LD R0, [0xF014]\n"
    "        DSR #8\n"
    "        LD R1, [0x8E01]\n"
    "        DSR #8\n"
    "        LD R2, [0x8E02]\n"
    "        DSR #8\n"
    "        LD R3, [0x8E00]\n"
    "        MOV R4, #0\n"
    "        ST R4, [0xF014]\n"
    "        RT\n";

inline std::string ProgramSource(const std::vector<Step>& steps, End end = End::Halt)
{
    std::ostringstream s;
    s << "        .ORG 0\n"
         "        .DW 0xE000\n"
         "        .DW start\n"
         "        .ORG 0x100\n"
         "start:\n"
         "        LD R0, [" << Hex(kBoots) << "]\n"
         "        ADD R0, #1\n"
         "        ST R0, [" << Hex(kBoots) << "]\n"
         "        MOV R0, #0x22\n"   // XI0INT and TM0INT enabled
         "        ST R0, [0xF010]\n"
         "        BAL wait_go\n"
         "        .ORG " << Hex(kGoLoop) << "\n"
         "wait_go:\n"
         "        LD R0, [" << Hex(kGo) << "]\n"
         "        CMP R0, #0\n"
         "        BEQ wait_go\n"
         "        MOV R0, #0\n"
         "        ST R0, [0xF014]\n";
    int served = 0;
    for (const Step& step : steps) {
        if (step.kind == Step::Poke) {
            s << StoreByte(step.address, step.value);
            continue;
        }
        const UINT log = kLog + 4 * static_cast<UINT>(served);
        ++served;
        s << "        MOV R0, #" << step.code << "\n"
          << "        CALL request\n"
          << "        ST R0, [" << Hex(log) << "]\n"
          << "        ST R1, [" << Hex(log + 1) << "]\n"
          << "        ST R2, [" << Hex(log + 2) << "]\n"
          << "        ST R3, [" << Hex(log + 3) << "]\n"
          << "        MOV R0, #" << served << "\n"
          << "        ST R0, [" << Hex(kCount) << "]\n";
    }
    s << "done:\n";
    if (end == End::Halt)
        s << "        SB [0xF009].0\n"
             "        NOP\n";
    s << "        BAL done\n" << kRequestRoutine << kIdBlockSource;
    return s.str();
}

inline FirmwareBlocks Program(const std::vector<Step>& steps, End end = End::Halt)
{
    return FirmwareBlocks(Assemble(ProgramSource(steps, end)));
}

inline BYTE ReadByte(UINT address)
{
    BYTE b = 0;
    EXPECT_EQ(ReadDataMemory(address, 1, &b), SIM_OK) << Hex(address);
    return b;
}

inline void WriteByte(UINT address, BYTE value)
{
    EXPECT_EQ(WriteDataMemory(address, 1, &value), SIM_OK) << Hex(address);
}

// Polls pred (real time) until it holds or limit passes.
template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// What the program logged for request i.
struct Answer {
    BYTE irq = 0;
    BYTE ki = 0;
    BYTE ko = 0;
    BYTE request = 0;
};
inline Answer LoggedAnswer(int i)
{
    BYTE bytes[4] = {};
    EXPECT_EQ(ReadDataMemory(kLog + 4 * static_cast<UINT>(i), 4, bytes), SIM_OK);
    return Answer{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// A clock that moves only when slept on, like the recording double, and
// remembers every sleep; a hook (set before the calculator starts) runs on
// the sleeping thread before each sleep returns.
class ProgrammableClock final : public platform::ClockService {
public:
    using Hook = std::function<void(int64_t ms, int index)>;

    int64_t NowMs() override { return m_now.load(); }
    void SleepMs(int64_t ms) override
    {
        int index;
        Hook hook;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            index = static_cast<int>(m_sleeps.size());
            m_sleeps.push_back(ms);
            hook = m_hook;
        }
        if (hook)
            hook(ms, index);
        m_now += ms;
        std::this_thread::yield();
    }
    void SetHook(Hook hook)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hook = std::move(hook);
    }
    std::vector<int64_t> Sleeps() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sleeps;
    }
    // The sleeps of length ms.
    int CountOf(int64_t ms) const
    {
        int n = 0;
        for (int64_t s : Sleeps())
            n += s == ms ? 1 : 0;
        return n;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sleeps.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int64_t> m_sleeps;
    Hook m_hook;
    std::atomic<int64_t> m_now{0};
};

inline platform::Services WithClock(platform::RecordingServices& doubles, platform::ClockService* clock)
{
    platform::Services services = doubles.services();
    services.clock = clock;
    return services;
}

// A T6Control over the real simulator library with the recording doubles.
// Start() runs the main window's creation (set-up and the ON-key routine);
// Go() lets the program run its steps.
class MailboxTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (control) {
            EXPECT_TRUE(control->Shutdown());
            control.reset();
        }
        ToolLink_KeyLog::SetMainWindow(0);
        ClearProgramState();
    }
    // The next program must wait for its own go and count its own boots; a
    // reset leaves the standby byte as it was, so a program that ended in
    // HALT would halt again at once.
    void ClearProgramState()
    {
        // Fails harmlessly in a fresh process, whose memory is still 0.
        WriteDataMemory(kGo, 1, zero);
        WriteDataMemory(kBoots, 1, zero);
        WriteDataMemory(0xF009, 1, zero);
    }

    void Start(const std::vector<Step>& steps, End end = End::Halt)
    {
        image = Program(steps, end);
        StartImage();
    }
    void StartImage()
    {
        ClearProgramState();
        control = std::make_unique<T6Control>(Bridge(), image);
        ToolLink_KeyLog::SetMainWindow(mainWindow);
        control->Setup(mainWindow);
        control->OnPowerKey();
        // The program may have booted once before the ON key's reset; only
        // the go loop seen after the reset shows that the last boot is done.
        if (waitsForGo)
            ASSERT_TRUE(WaitFor(InGoLoop)) << "the program does not boot";
        else
            ASSERT_TRUE(WaitFor([] { return ReadByte(kBoots) != 0; })) << "the program does not boot";
        WriteByte(kCount, 0);
    }
    static bool InGoLoop()
    {
        UINT pc = 0;
        return ReadReg(16, &pc) == SIM_OK && pc >= kGoLoop && pc < kGoLoop + 8;
    }
    virtual platform::MessageBridge& Bridge() { return bridge; }

    void Go() { WriteByte(kGo, 1); }
    // Go, then wait until n requests have been served.
    void RunRequests(int n)
    {
        Go();
        ASSERT_TRUE(WaitFor([n] { return ReadByte(kCount) >= n; }))
            << "served " << int(ReadByte(kCount)) << " of " << n << " requests";
    }

    platform::RecordingServices doubles;
    ProgrammableClock clock;
    platform::ScopedServices scoped{WithClock(doubles, &clock)};
    ModelKeys keys;
    platform::RecordingBridge bridge;
    platform::WindowHandle mainWindow = kMain;
    bool waitsForGo = true; // the image is a Program()
    FirmwareBlocks image;
    std::unique_ptr<T6Control> control;
    BYTE zero[1] = {0};
};

} // namespace t6test
