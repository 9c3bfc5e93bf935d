// The interrupt scenario fixture: a core from CoreSetup.h with the host's
// request and enable writes, for tests of interrupts, standby modes and the
// trace.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "CoreSetup.h"
#include "CoreTestAccess.h"

namespace int_test {

using namespace core_test;

class IntCore : public core_test::CoreTest {
protected:
    void SetUp() override { SetUpCore(core); }

    // The host raises or lowers a request or enable bit, as the emulator does.
    void Request(BYTE bit, BYTE on = 1) { ASSERT_EQ(core.m_WriteBitDataMemory(kIRQ, bit, on), 0); }
    void Enable(BYTE bit, BYTE on = 1) { ASSERT_EQ(core.m_WriteBitDataMemory(kIE, bit, on), 0); }
    bool Requested(BYTE bit) { return (Peek(kIRQ) >> bit) & 1; }

    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) ASSERT_EQ(core.m_Execute(), 0) << "instruction " << i;
    }

};

} // namespace int_test
