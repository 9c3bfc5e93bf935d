/*
 * Queues calculator key codes first in, first out. Each entry is a KI mask and a KO mask stored at
 * the same index of two parallel arrays. Every access takes the one mutex, so pushing and popping
 * may run on different threads. PopKey takes the oldest entry, and ReceiveKeyPacket turns a
 * packet's two index digits into masks before pushing.
 */
#include "KeyCodeES.h"

#include <algorithm>

KeyCodeES::KeyCodeES()
    : m_pKI(new uint32_t[kCapacity]()), m_pKO(new uint32_t[kCapacity]())
{
}

bool KeyCodeES::PushKey(uint32_t bKI, uint32_t bKO)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nCount >= m_nCapacity)
        return false;
    m_pKI[m_nCount] = bKI;
    m_pKO[m_nCount] = bKO;
    ++m_nCount;
    return true;
}

bool KeyCodeES::PopKey(uint32_t& bKI, uint32_t& bKO)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_nCount <= 0) {
        bKI = 0;
        bKO = 0;
        return false;
    }
    bKI = m_pKI[0];
    bKO = m_pKO[0];
    // Shifting the remaining entries down one place keeps the oldest at index 0, so each pop costs
    // one move per waiting key.
    std::copy(m_pKI.get() + 1, m_pKI.get() + m_nCount, m_pKI.get());
    std::copy(m_pKO.get() + 1, m_pKO.get() + m_nCount, m_pKO.get());
    --m_nCount;
    return true;
}

void KeyCodeES::ClearKeys()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_nCount = 0;
}

int32_t KeyCodeES::GetKeyCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nCount;
}

bool KeyCodeES::ReceiveKeyPacket(const uint8_t* packet)
{
    constexpr uint8_t kKeyPacketType = 0x02;
    if (packet == nullptr || packet[0] != kKeyPacketType)
        return false;
    const auto isIndex = [](uint8_t c) { return c >= '1' && c <= '8'; };
    if (!isIndex(packet[1]) || !isIndex(packet[2]))
        return false;
    // A digit becomes a single-bit mask: '3' gives 1 << 2 = 4. The result only tells whether the
    // packet was well formed, so it is true even when PushKey finds no room.
    PushKey(1u << (packet[1] - '1'), 1u << (packet[2] - '1'));
    return true;
}
