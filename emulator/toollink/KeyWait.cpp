/*
 * Counts ticks down and, when the count is spent, draws a new countdown from the stored bounds,
 * taken in steps of 500. Tick returns true on each tick that reloads, and SetRange may change the
 * bounds between draws.
 */
#include "toollink/KeyWait.h"

#include <algorithm>
#include <chrono>
#include <random>

bool KeyWait::Tick()
{
    if (m_nCountdown > 0) {
        --m_nCountdown;
        return false;
    }
    Reload();
    return true;
}

int KeyWait::Reload()
{
    const int lower = m_nLower.load();
    const int upper = m_nUpper.load();
    // For example, lower 1000 and upper 2500 give range 3, so the countdown becomes 2 plus number
    // % 4, which is 2 to 5.
    const int range = (upper - lower) / 500;
    if (range != 0) {
        uint32_t number = 0;
        if (m_random) {
            number = m_random();
        } else {
            // Seeded with the current time at every draw.
            std::mt19937 random(static_cast<std::mt19937::result_type>(
                std::chrono::system_clock::now().time_since_epoch().count()));
            number = static_cast<uint32_t>(random());
        }
        m_nCountdown = lower / 500 + static_cast<int>(number % static_cast<unsigned>(range + 1));
    } else {
        // Equal bounds, or bounds less than 500 apart, give a countdown of 1.
        m_nCountdown = 1;
    }
    return m_nCountdown;
}

void KeyWait::SetRange(int first, int second)
{
    // A first value under 500 disables the wait and zeroes both bounds, whatever second is.
    if (first < 500) {
        m_bEnabled.store(0);
        m_nLower.store(0);
        m_nUpper.store(0);
        return;
    }
    m_nLower.store(std::min(first, second));
    m_nUpper.store(std::max(first, second));
}
