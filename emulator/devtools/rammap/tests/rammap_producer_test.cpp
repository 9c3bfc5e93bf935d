// The RAM map's exchange record and the reference snapshot producer: the
// requests of the viewer's side, snapshots rotated and announced, memsets
// carried out only inside the RAM window, a two-thread stress run, and the
// producer over the simulator library with a core that runs.
#include "devtools/rammap/RamMapExchange.h"
#include "devtools/rammap/RamMapProducer.h"
#include "platform/AppMessages.h"
#include "platform/UiBridge.h"

#include "RamMapTestSupport.h"
#include "T6ControlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace rammap {
namespace {

constexpr uint32_t kFirst = kRamWindowStart;
constexpr uint32_t kLast = kRamWindowStart + kRamWindowSize - 1;

int SnapshotCount(const RamMapExchange& exchange)
{
    std::lock_guard lock(g_ramMapLock);
    return exchange.snapshotCount;
}

class RamMapProducerTest : public ::testing::Test {
protected:
    static constexpr platform::WindowHandle kViewer = 7;

    // The record is large; each test has its own.
    std::unique_ptr<RamMapExchange> exchange = std::make_unique<RamMapExchange>();
    test::FakeMemory memory;
    platform::RecordingBridge bridge;
    RamMapProducer producer{*exchange, memory, bridge};

    RamMapExchange Record()
    {
        std::lock_guard lock(g_ramMapLock);
        return *exchange;
    }
    size_t Notices() { return bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT).size(); }
};

TEST_F(RamMapProducerTest, SnapshotsRotateAndAreAnnouncedToTheViewer)
{
    // Nothing is asked for: the producer does nothing, not even a read.
    EXPECT_EQ(producer.ServeRequests(), RamMapServed{});
    EXPECT_EQ(memory.Reads(), 0);

    // A viewer opens: it asks for the first snapshot.
    AttachRamMapWindow(*exchange, kViewer);
    memory.Fill(kFirst, kLast, 0x11);
    memory.Fill(0x8FFF, 0x8FFF, 0xEE); // just outside the window on both sides
    memory.Fill(0xF000, 0xF000, 0xEE);
    EXPECT_TRUE(producer.ServeRequests().snapshot);
    RamMapExchange r = Record();
    EXPECT_EQ(r.snapshotCount, 1);
    EXPECT_EQ(r.bRefresh, 0);
    EXPECT_TRUE(std::all_of(r.current.begin(), r.current.end(), [](uint8_t b) { return b == 0x11; }));
    EXPECT_TRUE(std::all_of(r.previous.begin(), r.previous.end(), [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(Notices(), 1u);
    EXPECT_EQ(bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT)[0].target, kViewer);
    EXPECT_FALSE(bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT)[0].sent); // posted, never sent

    // Served once: the next pass without a request does nothing.
    EXPECT_EQ(producer.ServeRequests(), RamMapServed{});
    EXPECT_EQ(Record().snapshotCount, 1);

    // The old current becomes previous, byte i being address 0x9000 + i.
    memory.Fill(0x9000, 0x9000, 0xA0);
    memory.Fill(0xEFFF, 0xEFFF, 0xAF);
    RequestRamSnapshot(*exchange);
    EXPECT_TRUE(producer.ServeRequests().snapshot);
    r = Record();
    EXPECT_EQ(r.snapshotCount, 2);
    EXPECT_EQ(r.current[0], 0xA0);
    EXPECT_EQ(r.current[kRamWindowSize - 1], 0xAF);
    EXPECT_EQ(r.current[1], 0x11);
    EXPECT_TRUE(std::all_of(r.previous.begin(), r.previous.end(), [](uint8_t b) { return b == 0x11; }));
    EXPECT_EQ(Notices(), 2u);

    // A third: previous holds the second.
    memory.Fill(0x9000, 0x9000, 0xB0);
    RequestRamSnapshot(*exchange);
    producer.ServeRequests();
    r = Record();
    EXPECT_EQ(r.snapshotCount, 3);
    EXPECT_EQ(r.current[0], 0xB0);
    EXPECT_EQ(r.previous[0], 0xA0);
}

TEST_F(RamMapProducerTest, ASnapshotWhoseReadFailsIsTakenOnTheNextPass)
{
    AttachRamMapWindow(*exchange, kViewer);
    memory.FailReads(true);
    EXPECT_FALSE(producer.ServeRequests().snapshot);
    RamMapExchange r = Record();
    EXPECT_EQ(r.snapshotCount, 0);
    EXPECT_EQ(r.bRefresh, 1);
    EXPECT_EQ(Notices(), 0u);

    memory.FailReads(false);
    EXPECT_TRUE(producer.ServeRequests().snapshot);
    EXPECT_EQ(Record().snapshotCount, 1);
    EXPECT_EQ(Notices(), 1u);
}

TEST_F(RamMapProducerTest, AMemsetIsWrittenBeforeTheSnapshotThatShowsIt)
{
    AttachRamMapWindow(*exchange, kViewer);
    producer.ServeRequests();
    memory.Fill(kFirst, kLast, 0x33);

    RequestMemset(*exchange, {0x9010, 0xFF, 0x20});
    RamMapExchange r = Record();
    EXPECT_EQ(r.bMemset, 1);
    EXPECT_EQ(r.bRefresh, 1);
    const RamMapServed served = producer.ServeRequests();
    EXPECT_TRUE(served.memsetWritten);
    EXPECT_FALSE(served.memsetRefused);
    EXPECT_TRUE(served.snapshot);
    EXPECT_EQ(memory.Writes(), (std::vector<test::FakeMemory::Written>{{0x9010, 0x20, 0xFF, true}}));
    r = Record();
    EXPECT_EQ(r.bMemset, 0);
    EXPECT_EQ(r.current[0x0F], 0x33);
    EXPECT_EQ(r.current[0x10], 0xFF);
    EXPECT_EQ(r.current[0x2F], 0xFF);
    EXPECT_EQ(r.current[0x30], 0x33);

    // Served once only.
    RequestRamSnapshot(*exchange);
    EXPECT_FALSE(producer.ServeRequests().memsetWritten);
    EXPECT_EQ(memory.Writes().size(), 1u);
}

TEST_F(RamMapProducerTest, AMemsetOutsideTheRamWindowIsNeverWritten)
{
    // Records that the viewer never makes, put straight into the record.
    const MemsetRequest bad[] = {
        {0x8FFF, 0, 1},      // starts below the window
        {0xF000, 0, 1},      // starts past it
        {0xEFFF, 0, 2},      // runs past its end
        {0x9000, 0, 0},      // nothing to fill
        {0x9000, 0, 0x6001},
        {0x9001, 0, 0xFFFFFFFF}, // would wrap around
        {0x9000, 0x100, 1},  // not a byte
    };
    for (const MemsetRequest& m : bad) {
        {
            std::lock_guard lock(g_ramMapLock);
            exchange->memsetAddress = m.address;
            exchange->memsetValue = m.value;
            exchange->memsetSize = m.size;
            exchange->bMemset = 1;
        }
        const RamMapServed served = producer.ServeRequests();
        EXPECT_TRUE(served.memsetRefused) << std::hex << m.address << " " << m.size;
        EXPECT_FALSE(served.memsetWritten);
        EXPECT_EQ(Record().bMemset, 0);
    }
    EXPECT_TRUE(memory.Writes().empty());
}

TEST_F(RamMapProducerTest, StackFillRequestIsClearedWithoutWriting)
{
    // This system defines no stack fill: the request is cleared, and the
    // snapshot raised with it is taken.
    AttachRamMapWindow(*exchange, kViewer);
    producer.ServeRequests();
    RequestStackFill(*exchange);
    const RamMapServed served = producer.ServeRequests();
    EXPECT_TRUE(served.stackFillCleared);
    EXPECT_TRUE(served.snapshot);
    EXPECT_EQ(Record().bFillStack, 0);
    EXPECT_TRUE(memory.Writes().empty());
}

TEST_F(RamMapProducerTest, NoNoticeGoesToAViewerThatHasGone)
{
    AttachRamMapWindow(*exchange, kViewer);
    // A second viewer takes over the record; the first one's going leaves
    // the second one's handle alone.
    AttachRamMapWindow(*exchange, kViewer + 1);
    DetachRamMapWindow(*exchange, kViewer);
    EXPECT_EQ(Record().hWnd, kViewer + 1);
    producer.ServeRequests();
    ASSERT_EQ(Notices(), 1u);
    EXPECT_EQ(bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT)[0].target, kViewer + 1);

    DetachRamMapWindow(*exchange, kViewer + 1);
    EXPECT_EQ(Record().hWnd, 0u);
    RequestRamSnapshot(*exchange);
    EXPECT_TRUE(producer.ServeRequests().snapshot); // still taken ...
    EXPECT_EQ(Notices(), 1u);                       // ... but announced to nobody
}

TEST_F(RamMapProducerTest, OpeningAViewerResetsItsRequestsAndVisibility)
{
    RequestMemset(*exchange, {0x9000, 1, 1});
    SetRamMapVisible(*exchange, true);
    {
        std::lock_guard lock(g_ramMapLock);
        exchange->bRefresh = 0;
    }
    AttachRamMapWindow(*exchange, kViewer);
    const RamMapExchange r = Record();
    EXPECT_EQ(r.hWnd, kViewer);
    EXPECT_EQ(r.bRefresh, 1);
    EXPECT_EQ(r.bMemset, 0);
    EXPECT_EQ(r.bVisible, 0);
    SetRamMapVisible(*exchange, true);
    EXPECT_EQ(Record().bVisible, 1);
}

// The viewer's side and the producer's thread at once. Every memset request
// carries a value derived from its address and size, so a request torn
// between two writers would show as a write of a wrong value or outside the
// window; every snapshot must be a single read, whole.
TEST(RamMapExchangeStress, RequestsAndSnapshotsStayWholeAcrossThreads)
{
    // Memory whose every read is uniform: byte = read number.
    class CountingMemory final : public RamMapMemory {
    public:
        bool Read(uint32_t, uint32_t count, uint8_t* out) override
        {
            std::fill_n(out, count, static_cast<uint8_t>(++m_reads));
            return true;
        }
        bool Write(uint32_t address, uint32_t count, const uint8_t* data) override
        {
            const bool inWindow = address >= kFirst && count >= 1 && address + count - 1 <= kLast;
            const bool value = data[0] == Tag(address, count)
                               && std::all_of(data, data + count, [&](uint8_t b) { return b == data[0]; });
            if (!inWindow || !value)
                m_bad.fetch_add(1);
            m_writes.fetch_add(1);
            return true;
        }
        static uint8_t Tag(uint32_t address, uint32_t size) { return static_cast<uint8_t>(address * 31 + size); }

        std::atomic<int> m_bad{0};
        std::atomic<int> m_writes{0};

    private:
        uint32_t m_reads = 0; // the producer's thread only
    };

    auto exchange = std::make_unique<RamMapExchange>();
    CountingMemory memory;
    platform::RecordingBridge bridge;
    AttachRamMapWindow(*exchange, 3);
    RamMapProducer producer(*exchange, memory, bridge);
    producer.Start(std::chrono::milliseconds(0));

    std::mt19937 rng(26);
    int lastCount = 0;
    for (int i = 0; i < 3000; ++i) {
        // Alternately a short request at the window's end and a long one at
        // its start: mixing their fields would run past 0xEFFF.
        const MemsetRequest m = i % 2 ? MemsetRequest{0xEFF0, 0, 0x10} : MemsetRequest{0x9000, 0, 0x6000};
        RequestMemset(*exchange, {m.address, CountingMemory::Tag(m.address, m.size), m.size});
        if (i % 3 == 0)
            RequestRamSnapshot(*exchange);
        if (i % 5 == 0)
            SetRamMapVisible(*exchange, i % 10 == 0);
        std::lock_guard lock(g_ramMapLock);
        const RamMapExchange& r = *exchange;
        EXPECT_GE(r.snapshotCount, lastCount);
        lastCount = r.snapshotCount;
        if (r.snapshotCount >= 1) {
            const uint8_t c = r.current[0];
            EXPECT_TRUE(std::all_of(r.current.begin(), r.current.end(), [c](uint8_t b) { return b == c; }));
        }
        if (r.snapshotCount >= 2) {
            EXPECT_EQ(static_cast<uint8_t>(r.previous[0] + 1), r.current[0]);
        }
    }
    // Let the producer catch up with the last requests.
    ASSERT_TRUE(t6test::WaitFor([&] {
        std::lock_guard lock(g_ramMapLock);
        return exchange->bMemset == 0 && exchange->bRefresh == 0;
    }));
    producer.Stop();

    EXPECT_EQ(memory.m_bad.load(), 0);
    EXPECT_GT(memory.m_writes.load(), 0);
    std::lock_guard lock(g_ramMapLock);
    EXPECT_GT(exchange->snapshotCount, 0);
    EXPECT_EQ(bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT).size(), static_cast<size_t>(exchange->snapshotCount));
}

// The producer over the simulator library, with a core that counts in RAM
// while the snapshots are taken and the memset lands.
TEST(RamMapProducerSimulator, SnapshotsOfARunningCore)
{
    // Counts the word at 0x9000 up for ever.
    const FirmwareBlocks image(t6test::Assemble(std::string("        .ORG 0\n"
                                                             "        .DW 0xF000\n"
                                                             "        .DW start\n"
                                                             "        .ORG 0x100\n"
                                                             "start:\n"
                                                             "        MOV ER0, #0\n"
                                                             "loop:\n"
                                                             "        ADD ER0, #1\n"
                                                             "        ST ER0, [0x9000]\n"
                                                             "        BAL loop\n")
                                                 + t6test::kIdBlockSource));
    ASSERT_EQ(SetMemoryModel(1), SIM_OK);
    ASSERT_EQ(SetCodeMemorySize(0x0, 0x7FFFF), SIM_OK);
    ASSERT_EQ(SetDataMemorySize(0x9000, 0x18FFFF), SIM_OK);
    ASSERT_EQ(SetRomWindowSize(0x0, 0x8FFF), SIM_OK);
    image.ForEachWrite([](uint32_t address, const uint8_t* bytes, size_t count) {
        ASSERT_EQ(WriteCodeMemory(address, static_cast<UINT>(count), const_cast<uint8_t*>(bytes)), SIM_OK);
    });
    BYTE pattern[16];
    for (int i = 0; i < 16; ++i)
        pattern[i] = static_cast<BYTE>(0xC0 + i);
    ASSERT_EQ(WriteDataMemory(0xEFF0, 16, pattern), SIM_OK);
    ASSERT_EQ(SimReset(), SIM_OK);
    ASSERT_EQ(SimStart(), SIM_OK);

    auto exchange = std::make_unique<RamMapExchange>();
    SimulatorDataMemory memory;
    platform::RecordingBridge bridge;
    RamMapProducer producer(*exchange, memory, bridge);
    const auto counter = [&] {
        std::lock_guard lock(g_ramMapLock);
        return exchange->current[0] | exchange->current[1] << 8;
    };

    AttachRamMapWindow(*exchange, 1);
    ASSERT_TRUE(producer.ServeRequests().snapshot);
    const int first = counter();
    {
        std::lock_guard lock(g_ramMapLock);
        EXPECT_TRUE(std::equal(pattern, pattern + 16, exchange->current.end() - 16));
    }
    // The core goes on counting between two snapshots.
    ASSERT_TRUE(t6test::WaitFor([&] {
        RequestRamSnapshot(*exchange);
        producer.ServeRequests();
        return counter() != first;
    }));

    // A memset while the core runs; the next snapshot shows it.
    RequestMemset(*exchange, {0x9100, 0x5A, 0x100});
    const RamMapServed served = producer.ServeRequests();
    EXPECT_TRUE(served.memsetWritten);
    EXPECT_TRUE(served.snapshot);
    {
        std::lock_guard lock(g_ramMapLock);
        EXPECT_EQ(exchange->current[0xFF], 0);
        EXPECT_TRUE(std::all_of(exchange->current.begin() + 0x100, exchange->current.begin() + 0x200,
                                [](uint8_t b) { return b == 0x5A; }));
        EXPECT_EQ(exchange->current[0x200], 0);
    }
    EXPECT_EQ(t6test::ReadByte(0x91FF), 0x5A);

    // On its own thread, the producer serves the viewer's requests.
    const int before = SnapshotCount(*exchange);
    producer.Start(std::chrono::milliseconds(5));
    RequestRamSnapshot(*exchange);
    EXPECT_TRUE(t6test::WaitFor([&] { return SnapshotCount(*exchange) > before; }));
    producer.Stop();

    EXPECT_EQ(SimStop(), SIM_OK);
    EXPECT_EQ(bridge.RecordsOf(WM_APP_RAMMAP_SNAPSHOT).size(), static_cast<size_t>(SnapshotCount(*exchange)));
}

} // namespace
} // namespace rammap
