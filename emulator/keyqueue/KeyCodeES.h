// The queue of calculator keys between the user-interface thread, which
// pushes the keys that are pressed, and the simulator's run thread, which
// takes them one at a time when the firmware asks for a key. Up to 32 keys,
// oldest first; every access to the keys and the count happens under the
// queue's lock, held only for the copy of one key or the shift.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class KeyCodeES {
public:
    static constexpr int32_t kCapacity = 32;

    KeyCodeES();
    KeyCodeES(const KeyCodeES&) = delete;
    KeyCodeES& operator=(const KeyCodeES&) = delete;

    // Appends a key (bKI, bKO); false, and the queue unchanged, when 32 keys
    // are queued.
    bool PushKey(uint32_t bKI, uint32_t bKO);
    // Takes the oldest key; false and (0, 0) when the queue is empty.
    bool PopKey(uint32_t& bKI, uint32_t& bKO);
    // Empties the queue (the ON key, and an AC taken while the firmware is
    // busy).
    void ClearKeys();
    // Number of keys waiting.
    int32_t GetKeyCount() const;
    // A five-byte key packet from the evaluation tool: type 0x02, then the
    // key's two index characters '1'-'8' (bKI, then bKO), then a checksum
    // that is not looked at. Another type, or an index character outside
    // '1'-'8', is refused (false) and queues nothing. A good packet's key is
    // queued unless 32 keys wait already (then it is dropped); true either
    // way.
    bool ReceiveKeyPacket(const uint8_t* packet);

protected:
    std::unique_ptr<uint32_t[]> m_pKI; // bKI masks of the queued keys, oldest first
    std::unique_ptr<uint32_t[]> m_pKO; // bKO masks, same order
    int32_t m_nCount = 0;
    int32_t m_nCapacity = kCapacity;
    // Display-off flag of the firmware service, written by one thread and read
    // by the other outside the queue's lock.
    std::atomic<uint8_t> m_bDisplayOff{0};
    mutable std::mutex m_lock;
};
