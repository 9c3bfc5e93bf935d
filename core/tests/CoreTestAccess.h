// The host's view of a core under test: register numbers, and code words,
// registers and data bytes written and read through the core's own access
// methods. The executor and interrupt fixtures build on it.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "CoreSetup.h"
#include "Corvexcore.h"

namespace core_test {

class CoreTest : public ::testing::Test {
protected:
    void Code(UINT address, std::initializer_list<WORD> words) { Code(address, std::vector<WORD>(words)); }
    void Code(UINT address, const std::vector<WORD>& words)
    {
        std::vector<BYTE> bytes;
        for (WORD w : words) {
            bytes.push_back(BYTE(w));
            bytes.push_back(BYTE(w >> 8));
        }
        ASSERT_EQ(core.m_WriteCodeMemory(address, UINT(bytes.size()), bytes.data()), 0);
    }

    void Set(int reg, UINT value) { ASSERT_EQ(core.m_WriteReg(BYTE(reg), value), 0); }
    UINT Get(int reg)
    {
        UINT v = 0;
        EXPECT_EQ(core.m_ReadReg(BYTE(reg), &v), 0);
        return v;
    }
    void Poke(UINT address, BYTE value) { ASSERT_EQ(core.m_WriteDataMemory(address, 1, &value), 0); }
    BYTE Peek(UINT address)
    {
        BYTE v = 0;
        EXPECT_EQ(core.m_ReadDataMemory(address, 1, &v), 0);
        return v;
    }

    CCorvexcore core;
};

} // namespace core_test
