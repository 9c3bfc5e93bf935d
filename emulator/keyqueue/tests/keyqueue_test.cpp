// The key queue between the user-interface thread and the run thread.
#include "keyqueue/KeyCodeES.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Key = std::pair<uint32_t, uint32_t>;

// Pops until PopKey reports empty, so the result is the waiting keys oldest first and the queue is
// left empty.
std::vector<Key> Drain(KeyCodeES& q)
{
    std::vector<Key> keys;
    uint32_t ki = 0, ko = 0;
    while (q.PopKey(ki, ko))
        keys.emplace_back(ki, ko);
    return keys;
}

// Key i of a test sequence: a distinct pair for every i below 2^16.
Key Nth(uint32_t i)
{
    // The low byte becomes ki and the next byte ko, so for example Nth(258) is (2, 1).
    return {i & 0xFF, (i >> 8) & 0xFF};
}

TEST(KeyQueue, OldestFirst)
{
    KeyCodeES q;
    EXPECT_TRUE(q.PushKey(4, 16));
    EXPECT_TRUE(q.PushKey(1, 64));
    EXPECT_TRUE(q.PushKey(128, 128));
    EXPECT_EQ(q.GetKeyCount(), 3);
    EXPECT_EQ(Drain(q), (std::vector<Key>{{4, 16}, {1, 64}, {128, 128}}));
    EXPECT_EQ(q.GetKeyCount(), 0);
}

// The queue holds 32 keys: a push into a full queue returns false and keeps the count at 32, and
// one pop frees exactly one place.
TEST(KeyQueue, ThirtyThirdPushIsRefusedUntilOneIsTaken)
{
    KeyCodeES q;
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_TRUE(q.PushKey(Nth(i).first, Nth(i).second)) << i;
    EXPECT_FALSE(q.PushKey(99, 99));
    EXPECT_EQ(q.GetKeyCount(), 32);

    uint32_t ki = 0, ko = 0;
    ASSERT_TRUE(q.PopKey(ki, ko));
    EXPECT_EQ(Key(ki, ko), Nth(0));
    EXPECT_EQ(q.GetKeyCount(), 31);
    // The freed place takes Nth(32), after which the queue is full again.
    EXPECT_TRUE(q.PushKey(Nth(32).first, Nth(32).second));
    EXPECT_FALSE(q.PushKey(99, 99));

    // The 31 left kept their order, the refused keys are nowhere.
    std::vector<Key> expected;
    for (uint32_t i = 1; i <= 32; ++i)
        expected.push_back(Nth(i));
    EXPECT_EQ(Drain(q), expected);
}

TEST(KeyQueue, EmptyPopGivesZeros)
{
    KeyCodeES q;
    // Starting at 7 shows that an empty PopKey writes zeros into both outputs, both on a new queue
    // and on one emptied by a pop.
    uint32_t ki = 7, ko = 7;
    EXPECT_FALSE(q.PopKey(ki, ko));
    EXPECT_EQ(ki, 0u);
    EXPECT_EQ(ko, 0u);

    ASSERT_TRUE(q.PushKey(2, 2));
    ASSERT_TRUE(q.PopKey(ki, ko));
    ki = ko = 7;
    EXPECT_FALSE(q.PopKey(ki, ko));
    EXPECT_EQ(Key(ki, ko), Key(0, 0));
}

TEST(KeyQueue, ClearWhileKeysWait)
{
    KeyCodeES q;
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_TRUE(q.PushKey(1, 1));
    // ClearKeys drops all 32 waiting keys and the queue takes pushes again afterwards.
    q.ClearKeys();
    EXPECT_EQ(q.GetKeyCount(), 0);
    uint32_t ki = 7, ko = 7;
    EXPECT_FALSE(q.PopKey(ki, ko));
    EXPECT_TRUE(q.PushKey(4, 16));
    EXPECT_EQ(Drain(q), (std::vector<Key>{{4, 16}}));
}

// One thread pushes (retrying while the queue is full), another pops; every
// key arrives once, in order. Run under ThreadSanitizer as well.
TEST(KeyQueue, TwoThreadStress)
{
    constexpr uint32_t kKeys = 20000;
    KeyCodeES q;
    std::atomic<bool> done{false};

    std::thread producer([&] {
        for (uint32_t i = 0; i < kKeys; ++i) {
            const Key k = Nth(i);
            while (!q.PushKey(k.first, k.second))
                std::this_thread::yield();
        }
    });
    // Reads the count while the other two threads change it; it must stay within 0 to 32
    // throughout.
    std::thread observer([&] {
        while (!done.load()) {
            const int32_t n = q.GetKeyCount();
            ASSERT_GE(n, 0);
            ASSERT_LE(n, 32);
            std::this_thread::yield();
        }
    });

    std::vector<Key> received;
    received.reserve(kKeys);
    uint32_t ki = 0, ko = 0;
    while (received.size() < kKeys) {
        if (q.PopKey(ki, ko))
            received.emplace_back(ki, ko);
        else
            std::this_thread::yield();
    }
    producer.join();
    // Set only after the producer has joined, so the observer runs for the whole push phase.
    done = true;
    observer.join();

    for (uint32_t i = 0; i < kKeys; ++i)
        ASSERT_EQ(received[i], Nth(i)) << "key " << i;
    // Every key pushed was taken once, so nothing is left.
    EXPECT_FALSE(q.PopKey(ki, ko));
}

} // namespace
