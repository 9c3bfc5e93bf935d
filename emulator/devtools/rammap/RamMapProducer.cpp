// The reference snapshot producer.
#include "devtools/rammap/RamMapProducer.h"

#include "Corvex.h"
#include "platform/AppMessages.h"

#include <algorithm>

namespace rammap {

bool SimulatorDataMemory::Read(uint32_t address, uint32_t count, uint8_t* out)
{
    // A zero return from the library counts as success.
    return ReadDataMemory(address, count, out) == 0;
}

bool SimulatorDataMemory::Write(uint32_t address, uint32_t count, const uint8_t* data)
{
    // The library only reads the bytes it is given.
    return WriteDataMemory(address, count, const_cast<uint8_t*>(data)) == 0;
}

// m_buffer is sized once to the RAM window, so a pass reads into it without allocating.
RamMapProducer::RamMapProducer(RamMapExchange& exchange, RamMapMemory& memory, platform::MessageBridge& bridge)
    : m_exchange(exchange), m_memory(memory), m_bridge(bridge), m_buffer(kRamWindowSize)
{
}

RamMapProducer::~RamMapProducer()
{
    // The thread uses the references and m_buffer, so it is joined before they go.
    Stop();
}

RamMapServed RamMapProducer::ServeRequests()
{
    RamMapServed served;
    bool memset = false;
    bool refresh = false;
    MemsetRequest request;
    {
        // Each flag is read and cleared in the same hold, so a request raised after this point
        // stays raised for the next pass.
        std::lock_guard lock(g_ramMapLock);
        if (m_exchange.bMemset) {
            memset = true;
            request = {m_exchange.memsetAddress, m_exchange.memsetValue, m_exchange.memsetSize};
            m_exchange.bMemset = 0;
        }
        if (m_exchange.bFillStack) {
            m_exchange.bFillStack = 0;
            served.stackFillCleared = true;
        }
        refresh = m_exchange.bRefresh != 0;
        m_exchange.bRefresh = 0;
    }

    if (memset) {
        // The viewer checked the request; memory outside the RAM window is
        // never written whatever the record holds.
        const uint32_t last = kRamWindowStart + kRamWindowSize - 1;
        // Example: address 0xEFFF with size 1 passes (0xEFFF + 1 - 0xEFFF = 1); size 2 is refused
        // and nothing is written.
        const bool inWindow = request.address >= kRamWindowStart && request.address <= last && request.size >= 1
                              && request.size <= last + 1 - request.address && request.value <= 0xFF;
        if (inWindow) {
            const std::vector<uint8_t> fill(request.size, static_cast<uint8_t>(request.value));
            served.memsetWritten = m_memory.Write(request.address, request.size, fill.data());
        }
        served.memsetRefused = !served.memsetWritten;
    }

    if (!refresh)
        return served;
    const bool read = m_memory.Read(kRamWindowStart, kRamWindowSize, m_buffer.data());
    std::lock_guard lock(g_ramMapLock);
    if (!read) {
        // The flag was cleared above; raising it again makes the next pass retry the read.
        m_exchange.bRefresh = 1;
        return served;
    }
    // The old current moves to previous before it is overwritten, so the two arrays always hold
    // consecutive snapshots.
    m_exchange.previous = m_exchange.current;
    std::copy(m_buffer.begin(), m_buffer.end(), m_exchange.current.begin());
    ++m_exchange.snapshotCount;
    // A post never waits for the viewer, so it may go out under the lock;
    // the viewer clears hWnd under the same lock before it goes away.
    if (m_exchange.hWnd != 0)
        m_bridge.Post(m_exchange.hWnd, WM_APP_RAMMAP_SNAPSHOT);
    served.snapshot = true;
    return served;
}

void RamMapProducer::Start(std::chrono::milliseconds interval)
{
    // Stopping first leaves at most one thread; m_stop is reset only after the old one is joined.
    Stop();
    m_stop = false;
    m_thread = std::thread([this, interval] {
        std::unique_lock lock(m_threadLock);
        while (!m_stop) {
            // The thread lock is released during the pass, so Stop can set m_stop meanwhile.
            lock.unlock();
            ServeRequests();
            lock.lock();
            // The predicate catches a stop set during the pass, so the loop ends without sleeping
            // a full interval.
            m_wake.wait_for(lock, interval, [this] { return m_stop; });
        }
    });
}

void RamMapProducer::Stop()
{
    {
        std::lock_guard lock(m_threadLock);
        // Storing under m_threadLock keeps the thread from checking m_stop and starting to wait
        // between this store and the notify, which would lose the wake-up.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace rammap
