// The reference snapshot producer of the RAM map viewer: it serves the
// viewer's requests in the exchange record from calculator data memory (the
// contract is in RamMapExchange.h). The program itself never starts one;
// tests and the viewer's demonstration program do.
//
// ServeRequests does one pass: a pending memset (checked again against the
// RAM window before anything is written), a pending stack fill (this system
// defines no stack fill, so the request is only cleared), then a pending
// snapshot. Start runs such passes on a thread of its own, one every
// interval, until Stop.
//
// Memory is read and written outside g_ramMapLock; the lock is held only
// to take the requests and to store a snapshot, so the viewer never waits
// for the simulator.
#pragma once

#include "devtools/rammap/RamMapExchange.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace rammap {

// Calculator data memory as the producer reads and writes it.
class RamMapMemory {
public:
    virtual ~RamMapMemory() = default;
    // False when the access failed (nothing is to be trusted in out).
    virtual bool Read(uint32_t address, uint32_t count, uint8_t* out) = 0;
    virtual bool Write(uint32_t address, uint32_t count, const uint8_t* data) = 0;
};

// Data memory of the simulator library's core (ReadDataMemory,
// WriteDataMemory): safe from any thread, also while the core runs.
class SimulatorDataMemory final : public RamMapMemory {
public:
    bool Read(uint32_t address, uint32_t count, uint8_t* out) override;
    bool Write(uint32_t address, uint32_t count, const uint8_t* data) override;
};

// What one pass did.
struct RamMapServed {
    bool memsetWritten = false; // a memset request was carried out
    bool memsetRefused = false; // a memset request fell outside the RAM window (nothing written) or its write failed
    bool stackFillCleared = false;
    bool snapshot = false;      // a snapshot was stored (and announced)

    friend bool operator==(const RamMapServed&, const RamMapServed&) = default;
};

class RamMapProducer {
public:
    // All three must outlive the producer.
    RamMapProducer(RamMapExchange& exchange, RamMapMemory& memory, platform::MessageBridge& bridge);
    ~RamMapProducer();
    RamMapProducer(const RamMapProducer&) = delete;
    RamMapProducer& operator=(const RamMapProducer&) = delete;

    // One pass over the requests (from one thread at a time). A snapshot
    // whose read fails is not stored, and the request stays raised for the
    // next pass.
    RamMapServed ServeRequests();

    // Passes on a thread of the producer's own, one every interval.
    void Start(std::chrono::milliseconds interval);
    // Ends the thread (waits for a pass under way). Safe without Start.
    void Stop();

private:
    RamMapExchange& m_exchange;
    RamMapMemory& m_memory;
    platform::MessageBridge& m_bridge;
    std::vector<uint8_t> m_buffer; // the copy being taken, outside the lock

    std::mutex m_threadLock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace rammap
