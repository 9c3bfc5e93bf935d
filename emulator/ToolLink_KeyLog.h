// The tool link's part of the simulated calculator: over the key-log state it
// holds the key wait of play mode. The link to the evaluation tool itself
// (reports, packets, incoming keys) builds on this class.
#pragma once

#include "KeyWait.h"
#include "T6Control_KeyLog.h"

class ToolLink_KeyLog : public T6Control_KeyLog {
public:
    ToolLink_KeyLog() = default;

    KeyWait& GetKeyWait() { return m_keyWait; }
    const KeyWait& GetKeyWait() const { return m_keyWait; }

protected:
    KeyWait m_keyWait;
};
