/*
 * Implements the growable string's storage: each append reserves room for its bytes plus the
 * terminating zero, growing one zero-filled step at a time, and any failure to grow frees the
 * block and empties the string before the exception leaves.
 */
#include "keylog/CChars.h"

#include <cstring>
#include <limits>
#include <new>

CChars::CChars(const char* initial) {
    if (initial)
        AppendString(initial);
}

CChars::~CChars() = default;

void CChars::Grow() {
    if (m_nCapacity > std::numeric_limits<size_t>::max() - kGrowStep) {
        m_pBlock.reset();
        m_nCapacity = m_nLength = 0;
        throw std::bad_alloc();
    }
    const size_t capacity = m_nCapacity + kGrowStep;
    std::unique_ptr<char[]> block;
    try {
        block.reset(new char[capacity]());
    } catch (const std::bad_alloc&) {
        m_pBlock.reset();
        m_nCapacity = m_nLength = 0;
        throw;
    }
    if (m_pBlock)
        std::memcpy(block.get(), m_pBlock.get(), m_nLength);
    m_pBlock = std::move(block);
    m_nCapacity = capacity;
}

void CChars::Reserve(size_t extra) {
    if (extra > std::numeric_limits<size_t>::max() - m_nLength - 1) {
        m_pBlock.reset();
        m_nCapacity = m_nLength = 0;
        throw std::bad_alloc();
    }
    // The loop keeps m_nLength + extra below the capacity so the zero fits; for example, length
    // 4095 plus one byte gives 4096 >= 4096, so one step grows the block to 8192.
    while (m_nLength + extra >= m_nCapacity)
        Grow();
}

void CChars::Append(const void* data, size_t count) {
    Reserve(count);
    if (count != 0)
        std::memcpy(m_pBlock.get() + m_nLength, data, count);
    m_nLength += count;
    m_pBlock[m_nLength] = 0;
}

void CChars::AppendChar(char c) {
    Append(&c, 1);
}

void CChars::AppendString(const char* s) {
    if (s)
        Append(s, std::strlen(s));
}
