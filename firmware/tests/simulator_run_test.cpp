// The demo firmware on the simulator library's run thread: set up through
// the exports as the emulator sets it up, served from the host callback as
// the emulator serves it (a key request waits up to 36 x 15 ms for a key and
// otherwise answers (0, 0)), and driven by keys pushed from the test thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Corvex.h"
#include "FirmwareHarness.h"

namespace {

using namespace std::chrono_literals;
using fwtest::Key;

class SimulatorHost {
public:
    static void Callback(int32_t code, intptr_t user)
    {
        if (code == SIMRUN_STOP) reinterpret_cast<SimulatorHost*>(user)->OnStop();
    }

    void PushKey(Key k)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_keys.push_back(k);
        m_cv.notify_all();
    }

    // Waits (bounded) until the firmware has made `count` screen updates and
    // waits for a key again.
    bool WaitForScreens(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, 20s, [&] { return m_screens >= count && m_waitingForKey; });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            m_cv.notify_all();
        }
        SimStop();
        // Configuration calls are refused (1) while the run thread is active.
        for (int i = 0; i < 2000 && SetWait(0) == SIM_BUSY; ++i) std::this_thread::sleep_for(5ms);
    }

    fwtest::Pixels Pixels()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pixels;
    }
    std::vector<int> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

private:
    void OnStop()
    {
        BYTE code = 0;
        ReadDataMemory(fwtest::kRequest, 1, &code);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_requests.push_back(code);
        if (code == 1 || code == 4) Capture();
        Key key{0, 0};
        int bit = 5;
        if (code == 1) {
            m_waitingForKey = true;
            m_cv.notify_all();
            if (m_cv.wait_for(lock, 36 * 15ms, [&] { return !m_keys.empty() || m_stopping; }) && !m_keys.empty()) {
                key = m_keys.front();
                m_keys.pop_front();
                bit = 1;
                m_waitingForKey = false;
            }
        } else if (code == 4) {
            ++m_screens;
            m_cv.notify_all();
        }
        lock.unlock();
        WriteDataMemory(fwtest::kAnswerKi, 1, &key.ki);
        WriteDataMemory(fwtest::kAnswerKo, 1, &key.ko);
        WriteBitDataMemory(fwtest::kIrq, BYTE(bit), 1);
    }

    // Called with the mutex held.
    void Capture()
    {
        std::vector<BYTE> p0(2048), p1(2048);
        ReadDataMemory(fwtest::kPlane0, 2048, p0.data());
        ReadDataMemory(fwtest::kPlane1, 2048, p1.data());
        for (int r = 0; r < 64; ++r)
            for (int x = 0; x < 192; ++x) {
                const int byte = 32 * r + x / 8, bit = 7 - x % 8;
                m_pixels[r * fwtest::kWidth + x] = uint8_t((p0[byte] >> bit & 1) | (p1[byte] >> bit & 1) << 1);
            }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Key> m_keys;
    std::vector<int> m_requests;
    fwtest::Pixels m_pixels{};
    int m_screens = 0;
    bool m_waitingForKey = false;
    bool m_stopping = false;
};

void SetUpSimulator(SimulatorHost& host)
{
    ASSERT_EQ(SetMemoryModel(1), SIM_OK);
    ASSERT_EQ(SetCodeMemorySize(0x0, 0x7FFFF), SIM_OK);
    ASSERT_EQ(SetDataMemorySize(0x9000, 0x18FFFF), SIM_OK);
    ASSERT_EQ(SetRomWindowSize(0x0, 0x8FFF), SIM_OK);
    ASSERT_EQ(SetPeriBCD(1), SIM_OK);
    ASSERT_EQ(SetCodeMemoryDefaultCode(0x0000), SIM_OK);
    _CORVEX_INTERRUPT_TABLE table[18] = {};
    for (int i = 0; i < 18; ++i) {
        table[i].dwVector = UINT(0x08 + 2 * i);
        table[i].dwIEAddr = i == 0 ? 0 : UINT(0xF010 + i / 8);
        table[i].bIEBit = BYTE(i % 8);
        table[i].dwIRQAddr = UINT(0xF014 + i / 8);
        table[i].bIRQBit = BYTE(i % 8);
        std::snprintf(table[i].szName, sizeof table[i].szName, "INT%d", i);
    }
    ASSERT_EQ(SetInterruptTable(18, table), SIM_OK);
    ASSERT_EQ(SetCallbackFunc(&SimulatorHost::Callback, reinterpret_cast<intptr_t>(&host)), SIM_OK);
    ASSERT_EQ(SetWait(0), SIM_OK);
    std::vector<BYTE> zeros(2048, 0);
    ASSERT_EQ(WriteDataMemory(0x88DFF, 256, zeros.data()), SIM_OK);
    int failures = 0;
    ForEachFirmwareWrite([&](uint32_t address, const uint8_t* bytes, size_t count) {
        std::vector<BYTE> copy(bytes, bytes + count);
        if (WriteCodeMemory(address, UINT(count), copy.data()) != SIM_OK) ++failures;
    });
    ASSERT_EQ(failures, 0);
    ASSERT_EQ(WriteDataMemory(fwtest::kPlane0, 2048, zeros.data()), SIM_OK);
    ASSERT_EQ(WriteDataMemory(fwtest::kPlane1, 2048, zeros.data()), SIM_OK);
    ASSERT_EQ(SimReset(), SIM_OK);
    ASSERT_EQ(SimStart(), SIM_OK);
}

TEST(FirmwareOnSimulator, BootsAndTakesKeysOnTheRunThread)
{
    static SimulatorHost host; // outlives the run thread
    SetUpSimulator(host);
    ASSERT_TRUE(host.WaitForScreens(1)) << "no boot screen";
    fwtest::Pixels boot = host.Pixels();
    // The title's 'T' (top row of five black dots at x = 48, row 2).
    for (int x = 48; x < 53; ++x) EXPECT_EQ(boot[2 * fwtest::kWidth + x], 3) << x;
    EXPECT_EQ(host.Requests().front(), 4);
    // The status symbol D.
    EXPECT_NE(boot[39], 0);

    // A digit appears at the right end of the entry line; a pseudo key
    // changes nothing; SHIFT sets its symbol.
    host.PushKey({16, 128});
    host.PushKey({4, 4}); // 9
    ASSERT_TRUE(host.WaitForScreens(2));
    host.PushKey({32, 1});
    ASSERT_TRUE(host.WaitForScreens(3));
    const fwtest::Pixels after = host.Pixels();
    host.Stop();

    const int entryRow = 54;
    int dots = 0;
    for (int r = entryRow; r < entryRow + 8; ++r)
        for (int x = 186; x < 192; ++x) dots += after[r * fwtest::kWidth + x] == 3;
    EXPECT_GT(dots, 8) << "no digit at the end of the entry line";
    EXPECT_NE(after[15], 0) << "SHIFT symbol";
    EXPECT_NE(after[39], 0) << "D symbol";
    // Three screen updates in all: boot, the digit, SHIFT; the pseudo key made none.
    int updates = 0;
    for (int code : host.Requests()) updates += code == 4;
    EXPECT_EQ(updates, 3);
}

} // namespace
