// The key wait of the key-log play mode: while it is enabled, the key request
// hands the firmware a key only every few requests, one request for every
// 500 ms of the configured range, so replayed keys arrive at a human pace.
//
// The bounds and the enabled flag are set on the user-interface thread and
// read on the simulator's run thread; the countdown is the run thread's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

class KeyWait {
public:
    // Gives a random number for each new countdown.
    using Random = std::function<uint32_t()>;

    KeyWait() = default;
    KeyWait(const KeyWait&) = delete;
    KeyWait& operator=(const KeyWait&) = delete;

    // With a countdown above 0: counts it down by one and returns false (the
    // caller gives no key this time). At 0: draws a new countdown and returns
    // true.
    bool Tick();
    // Draws a new countdown and returns it: lower / 500 plus a random number
    // of 0 to (upper - lower) / 500 key requests, or 1 when the range is
    // narrower than 500 ms.
    int Reload();
    // The generator of the countdowns (before the run thread starts); empty:
    // one seeded with the current time at each draw.
    void SetRandom(Random random) { m_random = std::move(random); }

    void Enable(int on) { m_bEnabled.store(on != 0 ? 1 : 0); }
    bool IsEnabled() const { return m_bEnabled.load() != 0; }
    // lower = the smaller, upper = the larger bound; a first bound below 500
    // switches the wait off (enabled, lower and upper all 0).
    void SetRange(int first, int second);
    int Lower() const { return m_nLower.load(); }
    int Upper() const { return m_nUpper.load(); }
    int Countdown() const { return m_nCountdown; }

private:
    std::atomic<int> m_bEnabled{0};
    std::atomic<int> m_nLower{0};
    std::atomic<int> m_nUpper{0};
    int m_nCountdown = 0; // in key requests; run thread only
    Random m_random;
};
