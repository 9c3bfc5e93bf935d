/*
 * Keeps the key queue in two parallel arrays that are indexed together. A push writes both arrays
 * at slot m_nCount. A pop reads slot 0 and shifts the rest down, so slot 0 always holds the oldest
 * key.
 */
#include "keyqueue/KeyCodeES.h"

#include <algorithm>

#include "toollink/ToolPacket.h"

// The trailing () zero-fills both arrays, so slots that were never written read as 0.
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
    // With 3 keys queued, slots 1 and 2 move to 0 and 1; slot 2 keeps a stale copy, but it lies
    // outside the new count.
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
    const std::optional<toollink::ToolKey> key = toollink::DecodeKeyPacket(packet, 5);
    if (!key)
        return false;
    PushKey(key->bKI, key->bKO);
    return true;
}
