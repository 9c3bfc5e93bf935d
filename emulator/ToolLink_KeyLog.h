// The tool link's part of the simulated calculator: over the key-log state it
// holds the key wait of play mode and takes the keys the evaluation tool
// sends. The reports and packets to the tool build on this class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "KeyWait.h"
#include "T6Control_KeyLog.h"
#include "platform/PlatformTypes.h"

class ToolLink_KeyLog : public T6Control_KeyLog {
public:
    ToolLink_KeyLog() = default;

    KeyWait& GetKeyWait() { return m_keyWait; }
    const KeyWait& GetKeyWait() const { return m_keyWait; }

    // A hex digit of a tool packet: '0'-'9' give 0-9, any other character
    // its upper-case value minus 55 (so 'A'-'F' and 'a'-'f' give 10-15).
    static int HexDigitValue(char c);

    // Copy-data from the evaluation tool, with its result:
    // - code 3 (a tool packet): bytes 1 and 2 are the key's index digits
    //   (hex, either case). "FF" queues nothing; indexes 1-8 queue the key
    //   (1 << (KI - 1), 1 << (KO - 1)) unless 32 keys wait; any other digit
    //   queues nothing. 1, or 0 (nothing queued) for fewer than three bytes.
    // - code 7 (a ping): 1.
    // - code 8 (a key packet): exactly five bytes go to ReceiveKeyPacket and
    //   give 5; any other count changes nothing and gives the count.
    // Any other code is none of the tool link's: nullopt.
    std::optional<LRESULT> ReceiveCopyData(uint32_t code, const uint8_t* bytes, size_t count);

protected:
    KeyWait m_keyWait;
};
