// A growable byte string for building clipboard texts: bytes are appended at
// the end, the block grows in steps of 4,096 zero-filled bytes, and the byte
// after the last one is always zero, so Data() is a C string whenever no
// zero byte was appended.
//
// When a step cannot be had, the block is freed (the string is empty again)
// and std::bad_alloc is thrown.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class CChars {
public:
    static constexpr size_t kGrowStep = 4096;

    // No block until the first growth; a non-null initial string is copied in.
    explicit CChars(const char* initial = nullptr);
    virtual ~CChars();
    CChars(const CChars&) = delete;
    CChars& operator=(const CChars&) = delete;

    // Copies count bytes at the end, growing until they and the terminating
    // zero fit.
    void Append(const void* data, size_t count);
    void AppendChar(char c);
    // The bytes of s up to its terminating zero (nothing for null).
    void AppendString(const char* s);
    void AppendString(std::string_view s) { Append(s.data(), s.size()); }
    // One growth step.
    void Grow();

    // The bytes and the zero after them ("" while there is no block).
    const char* Data() const { return m_pBlock ? m_pBlock.get() : ""; }
    size_t Length() const { return m_nLength; }
    size_t Capacity() const { return m_nCapacity; }
    std::string_view View() const { return std::string_view(Data(), m_nLength); }

private:
    // Grows until extra more bytes and the terminating zero fit.
    void Reserve(size_t extra);

    std::unique_ptr<char[]> m_pBlock;
    size_t m_nCapacity = 0;
    size_t m_nLength = 0;
};
