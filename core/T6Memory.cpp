#include "CorvexMemory.h"

#include <exception>

CT6Memory::CT6Memory() : m_start(0x10000), m_end(0), m_bytes(0x10000, 0) {}

CT6Memory::~CT6Memory() = default;

void CT6Memory::GetRange(UINT* start, UINT* end) const
{
    *start = m_start;
    *end = m_end;
}

int CT6Memory::SetRange(UINT start, UINT end)
{
    // The range 0..0 leaves no bytes at all; otherwise the storage reaches
    // the last accepted index, keeping the bytes below (new bytes are 0).
    const size_t bytes = (start == 0 && end == 0) ? 0 : size_t(end) + 1;
    try {
        m_bytes.resize(bytes, 0);
    } catch (const std::exception&) {
        return -1; // out of memory: storage and range unchanged
    }
    m_start = start;
    m_end = end;
    return 0;
}
