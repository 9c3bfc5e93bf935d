// The 24 exports of libCorvex.so against the real core: status codes, the
// refusal of configuration while the run thread is active, and the run
// thread's callbacks as a host sees them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "SimTestSupport.h"

using namespace simtest;

namespace {

class SimExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StopAndWaitStopped(api));
        Configure(api);
    }
    void TearDown() override
    {
        EXPECT_TRUE(StopAndWaitStopped(api));
        api.SetCallbackFunc(nullptr, 0);
        api.LogStop();
    }

    void StartWith(Recorder& recorder)
    {
        ASSERT_EQ(api.SetCallbackFunc(&Recorder::Callback, recorder.User()), SIM_OK);
        ASSERT_EQ(api.SimStart(), SIM_OK);
    }

    UINT Count()
    {
        UINT count = 0;
        EXPECT_EQ(api.GetCount(&count), SIM_OK);
        return count;
    }

    // Waits until the instruction counter passes `target`.
    bool WaitForCount(UINT target, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Count() < target) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    ExportApi api;
};

struct CodeCase {
    const char* what;
    std::function<int32_t(ExportApi&)> call;
    int32_t expected;
};

TEST_F(SimExports, ReturnTheStatusCodesOfTheTable)
{
    static BYTE buffer[8];
    static UINT value;
    static _CORVEX_INTERRUPT_TABLE table[65];
    const std::vector<CodeCase> cases = {
        {"code end over 0xFFFFF", [](ExportApi& a) { return a.SetCodeMemorySize(0, 0x100000); }, SIM_ERR_SIZE},
        {"code start after end", [](ExportApi& a) { return a.SetCodeMemorySize(0x200, 0x100); }, SIM_ERR_RANGE},
        {"data end over 0xFFFFFF", [](ExportApi& a) { return a.SetDataMemorySize(0, 0x1000000); }, SIM_ERR_SIZE},
        {"data start after end", [](ExportApi& a) { return a.SetDataMemorySize(0x9002, 0x9000); }, SIM_ERR_RANGE},
        {"ROM window start after end", [](ExportApi& a) { return a.SetRomWindowSize(0x8001, 0x8000); }, SIM_ERR_RANGE},
        {"ROM window over 0xFFFF", [](ExportApi& a) { return a.SetRomWindowSize(0, 0x10000); }, SIM_ERR_RANGE},
        {"memory model 2", [](ExportApi& a) { return a.SetMemoryModel(2); }, SIM_ERR_MODEL},
        {"BCD switch 2", [](ExportApi& a) { return a.SetPeriBCD(2); }, SIM_ERR_PERI},
        {"65 interrupt sources", [](ExportApi& a) { return a.SetInterruptTable(65, table); }, SIM_ERR_INT_COUNT},
        {"HEX file missing", [](ExportApi& a) { return a.LoadHexFile("/nonexistent/none.hex"); }, SIM_ERR_HEX_OPEN},
        {"read register 32", [](ExportApi& a) { return a.ReadReg(32, &value); }, SIM_ERR_REGISTER},
        {"write register 32", [](ExportApi& a) { return a.WriteReg(32, 0); }, SIM_ERR_REGISTER},
        {"data read below the range", [](ExportApi& a) { return a.ReadDataMemory(0x1000, 1, buffer); }, SIM_ERR_RANGE},
        {"data write above the range", [](ExportApi& a) { return a.WriteDataMemory(0x190000, 1, buffer); }, SIM_ERR_RANGE},
        {"bit write below the range", [](ExportApi& a) { return a.WriteBitDataMemory(0x100, 0, 1); }, SIM_ERR_RANGE},
        {"code write above the range", [](ExportApi& a) { return a.WriteCodeMemory(0x80000, 1, buffer); }, SIM_ERR_RANGE},
        {"code read above extended memory", [](ExportApi& a) { return a.ReadCodeMemory(0x190000, 1, buffer); }, SIM_ERR_RANGE},
        {"stop while stopped", [](ExportApi& a) { return a.SimStop(); }, SIM_OK},
        {"reset", [](ExportApi& a) { return a.SimReset(); }, SIM_OK},
        {"read PC", [](ExportApi& a) { return a.ReadReg(16, &value); }, SIM_OK},
        {"write EA", [](ExportApi& a) { return a.WriteReg(31, 0x1234); }, SIM_OK},
        {"count", [](ExportApi& a) { return a.GetCount(&value); }, SIM_OK},
        {"data round trip", [](ExportApi& a) { return a.WriteDataMemory(kScratch, 8, buffer) | a.ReadDataMemory(kScratch, 8, buffer); }, SIM_OK},
        {"console log on and off", [](ExportApi& a) { return a.LogStart() | a.LogStop(); }, SIM_OK},
        {"wait", [](ExportApi& a) { return a.SetWait(65535); }, SIM_OK},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(api), c.expected);
        Configure(api); // undo what a failed size setting cleared
    }
}

// A refused table leaves the one before it in place: the wake source
// installed first still wakes the core from HALT after every refusal.
TEST_F(SimExports, InterruptTableErrorsKeepThePreviousTable)
{
    InstallWakeSource(api);
    // The refused tables name another request bit, so a table taken over in
    // part would not wake the core on the first source's bit.
    auto good = [] {
        _CORVEX_INTERRUPT_TABLE e{};
        e.dwVector = 0x0C;
        e.dwIEAddr = kIeReg;
        e.bIEBit = 5;
        e.dwIRQAddr = kIrqReg;
        e.bIRQBit = 5;
        std::snprintf(e.szName, sizeof e.szName, "OTHERINT");
        return e;
    };
    struct Row {
        const char* what;
        std::function<void(_CORVEX_INTERRUPT_TABLE&)> spoil;
        int32_t expected;
    };
    const std::vector<Row> rows = {
        {"vector over 0xFF", [](auto& e) { e.dwVector = 0x100; }, SIM_ERR_INT_VECTOR},
        {"enable register outside", [](auto& e) { e.dwIEAddr = 0xEFFF; }, SIM_ERR_INT_IE_ADDR},
        {"request register outside", [](auto& e) { e.dwIRQAddr = 0x10000; }, SIM_ERR_INT_IRQ_ADDR},
        {"enable bit 8", [](auto& e) { e.bIEBit = 8; }, SIM_ERR_INT_IE_BIT},
        {"request bit 8", [](auto& e) { e.bIRQBit = 8; }, SIM_ERR_INT_IRQ_BIT},
        {"name of 20 characters", [](auto& e) { std::memset(e.szName, 'N', 20); }, SIM_ERR_INT_NAME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        _CORVEX_INTERRUPT_TABLE entries[2] = {good(), good()};
        row.spoil(entries[1]);
        EXPECT_EQ(api.SetInterruptTable(2, entries), row.expected);
    }
    _CORVEX_INTERRUPT_TABLE many[65] = {};
    for (auto& e : many) e = good();
    EXPECT_EQ(api.SetInterruptTable(65, many), SIM_ERR_INT_COUNT);

    LoadProgram(api, HaltProgram());
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(1));
    EXPECT_EQ(api.WriteBitDataMemory(kIrqReg, kKeyBit, 1), SIM_OK);
    ASSERT_TRUE(recorder.WaitForCount(2)) << "the first table's source no longer wakes the core";
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{SIMRUN_HALT, SIMRUN_UNDEFINED}));
}

// Every configuration export, SetCallbackFunc, SetWait and SimStart answer 1
// while the thread runs and change nothing; the others go through.
TEST_F(SimExports, ConfigurationIsRefusedWhileTheThreadRuns)
{
    LoadProgram(api, TightLoop());
    ASSERT_EQ(api.SimStart(), SIM_OK);

    BYTE bytes[4] = {1, 2, 3, 4};
    _CORVEX_INTERRUPT_TABLE table[65] = {};
    const std::vector<std::pair<const char*, std::function<int32_t()>>> refused = {
        {"SetCodeMemorySize", [&] { return api.SetCodeMemorySize(0, 0x100000); }},
        {"SetDataMemorySize", [&] { return api.SetDataMemorySize(0, 0x1000000); }},
        {"SetRomWindowSize", [&] { return api.SetRomWindowSize(0, 0); }},
        {"SetCodeMemoryDefaultCode", [&] { return api.SetCodeMemoryDefaultCode(0xE700); }},
        {"SetMemoryModel", [&] { return api.SetMemoryModel(0); }},
        {"SetInterruptTable", [&] { return api.SetInterruptTable(65, table); }},
        {"SetPeriBCD", [&] { return api.SetPeriBCD(7); }},
        {"LoadHexFile", [&] { return api.LoadHexFile("/nonexistent/none.hex"); }},
        {"WriteCodeMemory", [&] { return api.WriteCodeMemory(kOrigin, 4, bytes); }},
        {"SetCallbackFunc", [&] { return api.SetCallbackFunc(&Recorder::Callback, 1); }},
        {"SetWait", [&] { return api.SetWait(1000); }},
        {"SimStart", [&] { return api.SimStart(); }},
    };
    for (const auto& [name, call] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), SIM_BUSY);
    }

    // Nothing of it took effect: ranges, program and model are as they were.
    BYTE code[4] = {};
    EXPECT_EQ(api.ReadCodeMemory(kOrigin, 4, code), SIM_OK);
    EXPECT_EQ(code[0] | code[1] << 8, AddR0(1));
    EXPECT_EQ(code[2] | code[3] << 8, BranchAlways(-2));
    EXPECT_EQ(api.ReadCodeMemory(0x7FFFE, 2, code), SIM_OK);
    BYTE data = 0;
    EXPECT_EQ(api.ReadDataMemory(0x18FFFF, 1, &data), SIM_OK);

    UINT value = 0;
    const std::string trace = ::testing::TempDir() + "h7_exports_trace.txt";
    const std::vector<std::pair<const char*, std::function<int32_t()>>> allowed = {
        {"ReadCodeMemory", [&] { return api.ReadCodeMemory(kOrigin, 4, bytes); }},
        {"ReadDataMemory", [&] { return api.ReadDataMemory(kScratch, 4, bytes); }},
        {"WriteDataMemory", [&] { return api.WriteDataMemory(kScratch, 4, bytes); }},
        {"WriteBitDataMemory", [&] { return api.WriteBitDataMemory(kScratch, 3, 1); }},
        {"ReadReg", [&] { return api.ReadReg(0, &value); }},
        {"WriteReg", [&] { return api.WriteReg(31, 0x9000); }},
        {"GetCount", [&] { return api.GetCount(&value); }},
        {"LogStart", [&] { return api.LogStart(); }},
        {"LogStop", [&] { return api.LogStop(); }},
        {"LogStart2", [&] { return api.LogStart2(trace.c_str()); }},
        {"LogStop after the trace", [&] { return api.LogStop(); }},
        {"SimReset", [&] { return api.SimReset(); }},
        {"SimStop", [&] { return api.SimStop(); }},
    };
    for (const auto& [name, call] : allowed) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), SIM_OK);
    }
    std::remove(trace.c_str());

    ASSERT_TRUE(StopAndWaitStopped(api));
    EXPECT_EQ(api.SetCodeMemorySize(0, 0x7FFFF), SIM_OK);
}

// Between SimStop and the thread's end the thread is still active: SimStart
// and the configuration exports answer 1; a second SimStop changes nothing.
TEST_F(SimExports, StartIsRefusedUntilTheStoppedThreadHasEnded)
{
    LoadProgram(api, UndefinedLoop());
    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool open = false;
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    recorder.onEvent = [&](int32_t, size_t) {
        std::unique_lock<std::mutex> lock(gateMutex);
        gateCv.wait(lock, [&] { return open; });
    };
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(1));

    EXPECT_EQ(api.SimStop(), SIM_OK);
    EXPECT_EQ(api.SimStop(), SIM_OK);
    EXPECT_EQ(api.SimStart(), SIM_BUSY);
    EXPECT_EQ(api.SetWait(5), SIM_BUSY);
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateCv.notify_all();
    ASSERT_TRUE(StopAndWaitStopped(api));
    EXPECT_EQ(recorder.Codes().size(), 1u) << "the thread ends at the pass after the stop";
}

// An undefined instruction calls back with 3 every time it runs; a callback
// that calls SimStop ends the thread at its next pass.
TEST_F(SimExports, UndefinedInstructionCallsBackEveryTimeAndACallbackMayStop)
{
    LoadProgram(api, UndefinedLoop());
    const UINT start = Count(); // the counter survives resets
    std::vector<UINT> pcs;
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    recorder.onEvent = [&](int32_t, size_t index) {
        UINT pc = 0;
        EXPECT_EQ(api.ReadReg(16, &pc), SIM_OK);
        pcs.push_back(pc);
        if (index == 49) {
            EXPECT_EQ(api.SimStop(), SIM_OK);
        }
    };
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(50));
    ASSERT_TRUE(StopAndWaitStopped(api));

    const std::vector<int32_t> codes = recorder.Codes();
    ASSERT_EQ(codes.size(), 50u);
    for (int32_t code : codes)
        EXPECT_EQ(code, SIMRUN_UNDEFINED);
    for (UINT pc : pcs)
        EXPECT_EQ(pc, kOrigin + 2) << "the callback comes after the instruction";
    // 50 undefined instructions and the 49 branches between them, no more.
    EXPECT_EQ(Count() - start, 99u);
}

// A refused data access calls back with 4 every time and leaves PC on the
// instruction, so the same instruction runs again.
TEST_F(SimExports, RefusedAccessCallsBackEveryTimeWithPcUnchanged)
{
    ASSERT_EQ(api.SetRomWindowSize(0, 0), SIM_OK);
    LoadProgram(api, RefusedLoad());
    std::vector<UINT> pcs;
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    recorder.onEvent = [&](int32_t, size_t index) {
        UINT pc = 0;
        EXPECT_EQ(api.ReadReg(16, &pc), SIM_OK);
        pcs.push_back(pc);
        if (index == 19)
            api.SimStop();
    };
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(20));
    ASSERT_TRUE(StopAndWaitStopped(api));

    const std::vector<int32_t> codes = recorder.Codes();
    ASSERT_EQ(codes.size(), 20u);
    for (size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(codes[i], SIMRUN_ERROR);
        EXPECT_EQ(pcs[i], kOrigin);
    }
}

// The instruction that enters HALT calls back once; the passes spent in HALT
// call back never; an enabled request wakes the core and it goes on.
TEST_F(SimExports, HaltCallsBackOnceAndAnInterruptRequestWakesIt)
{
    InstallWakeSource(api);
    LoadProgram(api, HaltProgram());
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(1));
    EXPECT_EQ(recorder.Codes(), std::vector<int32_t>{SIMRUN_HALT});

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(recorder.Codes().size(), 1u);
    const UINT parked = Count();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Count(), parked) << "nothing executes in HALT";

    EXPECT_EQ(api.WriteBitDataMemory(kIrqReg, kKeyBit, 1), SIM_OK);
    ASSERT_TRUE(recorder.WaitForCount(2));
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{SIMRUN_HALT, SIMRUN_UNDEFINED}));
}

// The host answers a STOP callback from inside it with WriteBitDataMemory; the
// core wakes on the next pass.
TEST_F(SimExports, StopIsAnsweredFromInsideTheCallback)
{
    InstallWakeSource(api);
    LoadProgram(api, StopProgram());
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    recorder.onEvent = [&](int32_t code, size_t) {
        if (code == SIMRUN_STOP) {
            EXPECT_EQ(api.WriteBitDataMemory(kIrqReg, kKeyBit, 1), SIM_OK);
        } else {
            api.SimStop();
        }
    };
    StartWith(recorder);
    ASSERT_TRUE(recorder.WaitForCount(2));
    ASSERT_TRUE(StopAndWaitStopped(api));
    EXPECT_EQ(recorder.Codes(), (std::vector<int32_t>{SIMRUN_STOP, SIMRUN_UNDEFINED}));
}

// Stopping does not touch the core: a new SimStart goes on where it stopped.
TEST_F(SimExports, StartAfterStopContinuesTheCore)
{
    LoadProgram(api, TightLoop());
    const UINT start = Count(); // the counter survives resets
    // After n instructions of the loop R0 holds ceil(n / 2) mod 256.
    auto checkR0 = [&](UINT count) {
        const UINT n = count - start;
        UINT r0 = 0;
        EXPECT_EQ(api.ReadReg(0, &r0), SIM_OK);
        EXPECT_EQ(r0, ((n + 1) / 2) & 0xFF) << "after " << n << " instructions";
    };

    ASSERT_EQ(api.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitForCount(start + 1000));
    ASSERT_TRUE(StopAndWaitStopped(api));
    const UINT first = Count();
    checkR0(first);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(Count(), first) << "nothing runs after the thread has ended";

    ASSERT_EQ(api.SimStart(), SIM_OK);
    ASSERT_TRUE(WaitForCount(first + 1000));
    ASSERT_TRUE(StopAndWaitStopped(api));
    const UINT second = Count();
    EXPECT_GT(second, first);
    checkR0(second);
}

// The thread prints its two lines when the log state was not 0 at SimStart,
// and never when logging began only after SimStart.
TEST_F(SimExports, DebugLinesFollowTheLogStateAtStart)
{
    LoadProgram(api, UndefinedLoop());
    Recorder recorder;
    StopOnExit<ExportApi> stopFirst{api};
    recorder.onEvent = [&](int32_t, size_t) { api.SimStop(); };
    ASSERT_EQ(api.SetCallbackFunc(&Recorder::Callback, recorder.User()), SIM_OK);
    ASSERT_EQ(api.SetWait(0x20), SIM_OK);
    ASSERT_EQ(api.LogStart(), SIM_OK);
    std::cout << std::dec;

    ::testing::internal::CaptureStdout();
    ASSERT_EQ(api.SimStart(), SIM_OK);
    ASSERT_TRUE(recorder.WaitForCount(1));
    ASSERT_TRUE(StopAndWaitStopped(api));
    const std::string withCallback = ::testing::internal::GetCapturedStdout();
    std::ostringstream pointer;
    pointer << std::hex << reinterpret_cast<void*>(&Recorder::Callback);
    // The base stays hexadecimal after the pointer, so the wait reads 20.
    EXPECT_EQ(withCallback, " Callback Func: " + pointer.str() + "\n Wait Time: 20\n");

    std::cout << std::dec;
    ASSERT_EQ(api.SetCallbackFunc(nullptr, 0), SIM_OK);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(api.SimStart(), SIM_OK);
    ASSERT_TRUE(StopAndWaitStopped(api));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Callback Func: NULL\n Wait Time: 32\n");

    ASSERT_EQ(api.LogStop(), SIM_OK);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(api.SimStart(), SIM_OK);
    ASSERT_EQ(api.LogStart(), SIM_OK); // too late for this thread
    ASSERT_TRUE(StopAndWaitStopped(api));
    ASSERT_EQ(api.LogStop(), SIM_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Two host threads read and write memory and registers while the run thread
// executes a tight loop that stores to memory. Every host call lands between
// two instructions; the loop keeps going. Meant for ThreadSanitizer as well.
TEST_F(SimExports, HostThreadsAndTheRunThreadShareTheCore)
{
    // R0 += 1; [0x9000] = R0; back to the start.
    LoadProgram(api, {AddR0(1), kStoreR0, 0x9000, BranchAlways(-4)});
    ASSERT_EQ(api.SimStart(), SIM_OK);
    const UINT before = Count() + 100;
    ASSERT_TRUE(WaitForCount(before));

    std::atomic<int> failures{0};
    auto host = [&](UINT area, BYTE seed) {
        UINT lastCount = 0;
        for (int i = 0; i < 3000; ++i) {
            BYTE out[4] = {static_cast<BYTE>(seed + i), static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), seed};
            BYTE in[4] = {};
            if (api.WriteDataMemory(area, 4, out) != SIM_OK || api.ReadDataMemory(area, 4, in) != SIM_OK ||
                std::memcmp(in, out, 4) != 0)
                ++failures;
            BYTE loopByte = 0;
            UINT r0 = 0, count = 0;
            if (api.ReadDataMemory(0x9000, 1, &loopByte) != SIM_OK || api.ReadReg(0, &r0) != SIM_OK ||
                api.GetCount(&count) != SIM_OK || count < lastCount)
                ++failures;
            lastCount = count;
        }
    };
    std::thread a(host, kScratch, 0x11);
    std::thread b(host, kScratch + 0x10, 0x77);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(Count(), before) << "the loop went on while the hosts called in";
    ASSERT_TRUE(StopAndWaitStopped(api));
}

} // namespace
