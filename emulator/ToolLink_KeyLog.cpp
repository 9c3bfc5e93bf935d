/*
 * Decodes the evaluation tool's copy-data messages into queued keys. Tool packets carry the key's
 * KI and KO indexes as hex digits, key packets are handed to ReceiveKeyPacket, and pings are
 * simply acknowledged. Any other code gives nullopt.
 */
#include "ToolLink_KeyLog.h"

#include "platform/AppMessages.h"

int ToolLink_KeyLog::HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const int upper = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
    // Subtracting 55 maps 'A' (65) to 10; 'f' becomes 'F' (70) and gives 15.
    return upper - 55;
}

std::optional<LRESULT> ToolLink_KeyLog::ReceiveCopyData(uint32_t code, const uint8_t* bytes, size_t count)
{
    switch (code) {
    case COPYDATA_TOOL_PACKET: {
        if (count < 3)
            return 0;
        const int ki = HexDigitValue(static_cast<char>(bytes[1]));
        const int ko = HexDigitValue(static_cast<char>(bytes[2]));
        if (ki == 15 && ko == 15)
            return 1;  // "FF": no key
        // A shift by digit - 1 gives a key only for the indexes 1-8.
        if (ki >= 1 && ki <= 8 && ko >= 1 && ko <= 8)
            PushKey(1u << (ki - 1), 1u << (ko - 1));
        return 1;
    }
    case COPYDATA_TOOL_PING:
        return 1;
    case COPYDATA_KEY_PACKET:
        if (count != 5)
            return static_cast<LRESULT>(count);
        ReceiveKeyPacket(bytes);
        return 5;
    default:
        return std::nullopt;
    }
}
