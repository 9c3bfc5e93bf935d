// Shared pieces of the simulator tests: a few T6 instruction words, small
// programs, a callback recorder and set-up helpers that work on the exports
// (ExportApi) and on an application object alike.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Corvex.h"

namespace simtest {

using namespace std::chrono_literals;

// --- instruction words ---
constexpr WORD MovR0(BYTE imm) { return static_cast<WORD>(0x0000 | imm); } // R0 = imm
constexpr WORD AddR0(BYTE imm) { return static_cast<WORD>(0x1000 | imm); } // R0 += imm
constexpr WORD kStoreR0 = 0x9011; // [second word] = R0
constexpr WORD kLoadR0 = 0x9010;  // R0 = [second word]
constexpr WORD kUndefined = 0xE700;
constexpr WORD kBranchSelf = 0xCEFF; // always-branch to itself
// Always-branch over `words` words counted from the next instruction (signed).
constexpr WORD BranchAlways(int words) { return static_cast<WORD>(0xCE00 | static_cast<uint8_t>(static_cast<int8_t>(words))); }

constexpr UINT kOrigin = 0x0100;
constexpr WORD kStackTop = 0xE000;
constexpr UINT kScratch = 0x9100;     // data bytes no program touches
constexpr UINT kIrqReg = 0xF014;      // interrupt request register
constexpr UINT kIeReg = 0xF010;       // interrupt enable register
constexpr BYTE kKeyBit = 1;

// R0 += 1 forever (two instructions).
inline std::vector<WORD> TightLoop() { return {AddR0(1), BranchAlways(-2)}; }
// An undefined instruction, then back to it.
inline std::vector<WORD> UndefinedLoop() { return {kUndefined, BranchAlways(-2)}; }
// A load from data address 0x1000, below the data range: refused every time.
inline std::vector<WORD> RefusedLoad() { return {kLoadR0, 0x1000}; }
// Enters HALT, then (once woken) an undefined instruction and a self-loop.
inline std::vector<WORD> HaltProgram() { return {MovR0(1), kStoreR0, 0xF009, kUndefined, kBranchSelf}; }
// Arms and enters STOP, then an undefined instruction and a self-loop.
inline std::vector<WORD> StopProgram()
{
    return {MovR0(0x50), kStoreR0, 0xF008, MovR0(0xA0), kStoreR0, 0xF008,
            MovR0(0x02), kStoreR0, 0xF009, kUndefined, kBranchSelf};
}

// The exports, shaped like the application object's methods.
struct ExportApi {
    int32_t SetCodeMemorySize(UINT s, UINT e) { return ::SetCodeMemorySize(s, e); }
    int32_t SetDataMemorySize(UINT s, UINT e) { return ::SetDataMemorySize(s, e); }
    int32_t SetRomWindowSize(UINT s, UINT e) { return ::SetRomWindowSize(s, e); }
    int32_t SetCodeMemoryDefaultCode(WORD c) { return ::SetCodeMemoryDefaultCode(c); }
    int32_t SetMemoryModel(BYTE m) { return ::SetMemoryModel(m); }
    int32_t SetInterruptTable(BYTE n, _CORVEX_INTERRUPT_TABLE* t) { return ::SetInterruptTable(n, t); }
    int32_t SetPeriBCD(BYTE on) { return ::SetPeriBCD(on); }
    int32_t LoadHexFile(const char* p) { return ::LoadHexFile(p); }
    int32_t WriteCodeMemory(UINT a, UINT n, BYTE* d) { return ::WriteCodeMemory(a, n, d); }
    int32_t SetCallbackFunc(SimCallback f, intptr_t u) { return ::SetCallbackFunc(f, u); }
    int32_t SetWait(WORD ms) { return ::SetWait(ms); }
    int32_t SimStart() { return ::SimStart(); }
    int32_t SimStop() { return ::SimStop(); }
    int32_t SimReset() { return ::SimReset(); }
    int32_t ReadCodeMemory(UINT a, UINT n, BYTE* o) { return ::ReadCodeMemory(a, n, o); }
    int32_t ReadDataMemory(UINT a, UINT n, BYTE* o) { return ::ReadDataMemory(a, n, o); }
    int32_t WriteDataMemory(UINT a, UINT n, BYTE* d) { return ::WriteDataMemory(a, n, d); }
    int32_t WriteBitDataMemory(UINT a, BYTE b, BYTE v) { return ::WriteBitDataMemory(a, b, v); }
    int32_t ReadReg(BYTE r, UINT* o) { return ::ReadReg(r, o); }
    int32_t WriteReg(BYTE r, UINT v) { return ::WriteReg(r, v); }
    int32_t GetCount(UINT* o) { return ::GetCount(o); }
    int32_t LogStart() { return ::LogStart(); }
    int32_t LogStart2(const char* p) { return ::LogStart2(p); }
    int32_t LogStop() { return ::LogStop(); }
};

// Asks the run thread to stop and waits until configuration is accepted
// again. The probe is a memory model the core refuses with 16 and without
// effect once no thread is active.
template <class Api>
bool StopAndWaitStopped(Api& api, std::chrono::milliseconds limit = 10s)
{
    api.SimStop();
    const auto end = std::chrono::steady_clock::now() + limit;
    while (api.SetMemoryModel(2) == SIM_BUSY) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Declared after the objects a run thread's callback uses, so that the
// thread has ended before they go, however the test leaves.
template <class Api>
struct StopOnExit {
    Api& api;
    ~StopOnExit() { StopAndWaitStopped(api); }
};

// The emulator's memory layout, no callback, no wait, no interrupt sources,
// code memory filled with 0x0000 (R0 = 0), log off.
template <class Api>
void Configure(Api& api)
{
    ASSERT_EQ(api.SetMemoryModel(1), SIM_OK);
    ASSERT_EQ(api.SetCodeMemorySize(0, 0x7FFFF), SIM_OK);
    ASSERT_EQ(api.SetDataMemorySize(0x9000, 0x18FFFF), SIM_OK);
    ASSERT_EQ(api.SetRomWindowSize(0, 0x8FFF), SIM_OK);
    ASSERT_EQ(api.SetPeriBCD(1), SIM_OK);
    ASSERT_EQ(api.SetCodeMemoryDefaultCode(0x0000), SIM_OK);
    ASSERT_EQ(api.SetInterruptTable(0, nullptr), SIM_OK);
    ASSERT_EQ(api.SetCallbackFunc(nullptr, 0), SIM_OK);
    ASSERT_EQ(api.SetWait(0), SIM_OK);
    ASSERT_EQ(api.LogStop(), SIM_OK);
}

// Writes the program at kOrigin, points the reset vector at it and resets.
template <class Api>
void LoadProgram(Api& api, const std::vector<WORD>& words)
{
    std::vector<BYTE> bytes;
    for (WORD w : words) {
        bytes.push_back(static_cast<BYTE>(w & 0xFF));
        bytes.push_back(static_cast<BYTE>(w >> 8));
    }
    BYTE vectors[4] = {static_cast<BYTE>(kStackTop & 0xFF), static_cast<BYTE>(kStackTop >> 8),
                       static_cast<BYTE>(kOrigin & 0xFF), static_cast<BYTE>(kOrigin >> 8)};
    ASSERT_EQ(api.WriteCodeMemory(0, 4, vectors), SIM_OK);
    ASSERT_EQ(api.WriteCodeMemory(kOrigin, static_cast<UINT>(bytes.size()), bytes.data()), SIM_OK);
    ASSERT_EQ(api.SimReset(), SIM_OK);
}

// One maskable source: request bit kKeyBit of kIrqReg, enabled by the same
// bit of kIeReg (set here). MIE stays 0 after reset, so the source wakes a
// parked core without being accepted: execution goes on in line.
template <class Api>
void InstallWakeSource(Api& api)
{
    _CORVEX_INTERRUPT_TABLE entry{};
    entry.dwVector = 0x08;
    entry.dwIEAddr = kIeReg;
    entry.bIEBit = kKeyBit;
    entry.dwIRQAddr = kIrqReg;
    entry.bIRQBit = kKeyBit;
    std::snprintf(entry.szName, sizeof entry.szName, "KEYINT");
    ASSERT_EQ(api.SetInterruptTable(1, &entry), SIM_OK);
    ASSERT_EQ(api.WriteBitDataMemory(kIeReg, kKeyBit, 1), SIM_OK);
    ASSERT_EQ(api.WriteBitDataMemory(kIrqReg, kKeyBit, 0), SIM_OK);
}

// Records callback codes; `onEvent` runs on the run thread for each one.
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int32_t> codes;
    std::function<void(int32_t code, size_t index)> onEvent;

    static void Callback(int32_t code, intptr_t user)
    {
        auto* self = reinterpret_cast<Recorder*>(user);
        size_t index;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            index = self->codes.size();
            self->codes.push_back(code);
        }
        self->cv.notify_all();
        if (self->onEvent)
            self->onEvent(code, index);
    }
    intptr_t User() { return reinterpret_cast<intptr_t>(this); }

    bool WaitForCount(size_t n, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, limit, [&] { return codes.size() >= n; });
    }
    std::vector<int32_t> Codes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return codes;
    }
};

} // namespace simtest
