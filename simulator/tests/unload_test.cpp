// Unloading libCorvex.so (dlclose, or the end of the process) while its run
// thread is active: the library asks the thread to stop and waits a bounded
// time for it; nothing crashes.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Corvex.h"

using namespace std::chrono_literals;

namespace {

struct Library {
    void* handle = nullptr;
    PFN_SetCodeMemorySize SetCodeMemorySize = nullptr;
    PFN_SetDataMemorySize SetDataMemorySize = nullptr;
    PFN_WriteCodeMemory WriteCodeMemory = nullptr;
    PFN_SetCallbackFunc SetCallbackFunc = nullptr;
    PFN_SimStart SimStart = nullptr;
    PFN_SimReset SimReset = nullptr;
    PFN_GetCount GetCount = nullptr;

    bool Open()
    {
        handle = dlopen(CORVEX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return false;
        SetCodeMemorySize = reinterpret_cast<PFN_SetCodeMemorySize>(dlsym(handle, "SetCodeMemorySize"));
        SetDataMemorySize = reinterpret_cast<PFN_SetDataMemorySize>(dlsym(handle, "SetDataMemorySize"));
        WriteCodeMemory = reinterpret_cast<PFN_WriteCodeMemory>(dlsym(handle, "WriteCodeMemory"));
        SetCallbackFunc = reinterpret_cast<PFN_SetCallbackFunc>(dlsym(handle, "SetCallbackFunc"));
        SimStart = reinterpret_cast<PFN_SimStart>(dlsym(handle, "SimStart"));
        SimReset = reinterpret_cast<PFN_SimReset>(dlsym(handle, "SimReset"));
        GetCount = reinterpret_cast<PFN_GetCount>(dlsym(handle, "GetCount"));
        return SetCodeMemorySize && SetDataMemorySize && WriteCodeMemory && SetCallbackFunc && SimStart &&
               SimReset && GetCount;
    }

    // Starts the run thread on "R0 += 1; branch back" at 0x100, or on an
    // undefined instruction loop when a callback is given.
    bool StartLoop(SimCallback callback = nullptr, intptr_t user = 0)
    {
        BYTE vectors[4] = {0x00, 0xE0, 0x00, 0x01};
        BYTE loop[4] = {0x01, 0x10, 0xFE, 0xCE};
        BYTE undefined[4] = {0x00, 0xE7, 0xFE, 0xCE};
        return SetCodeMemorySize(0, 0x7FFFF) == 0 && SetDataMemorySize(0x9000, 0x18FFFF) == 0 &&
               WriteCodeMemory(0, 4, vectors) == 0 &&
               WriteCodeMemory(0x100, 4, callback ? undefined : loop) == 0 &&
               SetCallbackFunc(callback, user) == 0 && SimReset() == 0 && SimStart() == 0;
    }

    bool WaitRunning()
    {
        const auto end = std::chrono::steady_clock::now() + 10s;
        UINT count = 0;
        while (GetCount(&count) == 0 && count == 0) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return count > 0;
    }
};

TEST(SimUnload, DlcloseWhileTheThreadRunsThenLoadAgain)
{
    for (int round = 0; round < 2; ++round) {
        Library lib;
        ASSERT_TRUE(lib.Open()) << dlerror();
        ASSERT_TRUE(lib.StartLoop());
        ASSERT_TRUE(lib.WaitRunning());
        EXPECT_EQ(dlclose(lib.handle), 0);
    }
    // Still alive; give a thread that survived the unload time to crash.
    std::this_thread::sleep_for(50ms);
}

TEST(SimUnloadDeathTest, ProcessExitWhileTheThreadRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Library lib;
            if (!lib.Open() || !lib.StartLoop() || !lib.WaitRunning())
                std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A callback that never returns: the exit waits its bounded time, then lets
// the thread be and ends normally.
TEST(SimUnloadDeathTest, ProcessExitWhileTheCallbackDoesNotReturn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Never destroyed: the blocked thread still waits on them at exit.
            static std::mutex& m = *new std::mutex;
            static std::condition_variable& cv = *new std::condition_variable;
            static bool entered = false;
            auto never = [](int32_t, intptr_t) {
                std::unique_lock<std::mutex> lock(m);
                entered = true;
                cv.notify_all();
                for (;;)
                    cv.wait(lock);
            };
            Library lib;
            if (!lib.Open() || !lib.StartLoop(never))
                std::exit(3);
            {
                std::unique_lock<std::mutex> lock(m);
                if (!cv.wait_for(lock, 10s, [] { return entered; }))
                    std::exit(4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
