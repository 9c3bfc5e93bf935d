// Core object: memories, register file, configuration, lazy defaults and the
// memory and register access methods.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Corvexcore.h"

namespace {

struct Range {
    UINT start, end;
    // The defaulted == lets EXPECT_EQ compare ranges directly.
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Range& r)
{
    // std::dec is restored after the hex output, so later values in the same stream print in
    // decimal.
    return os << std::hex << "0x" << r.start << "..0x" << r.end << std::dec;
}

Range RangeOf(const CT6Memory& m) { return {m.m_start, m.m_end}; }

// The core is large (its extended memory may reach 16 MB): keep it on the heap.
std::unique_ptr<CCorvexcore> NewCore() { return std::make_unique<CCorvexcore>(); }

// The emulator's configuration.
std::unique_ptr<CCorvexcore> EmulatorCore(bool dataFirst = false)
{
    auto core = NewCore();
    // The flag swaps the order of the two size calls, so tests can show the result does not depend
    // on which range is set first.
    if (dataFirst) {
        EXPECT_EQ(core->m_SetDataMemorySize(0x9000, 0x18FFFF), 0);
        EXPECT_EQ(core->m_SetCodeMemorySize(0x0, 0x7FFFF), 0);
    } else {
        EXPECT_EQ(core->m_SetCodeMemorySize(0x0, 0x7FFFF), 0);
        EXPECT_EQ(core->m_SetDataMemorySize(0x9000, 0x18FFFF), 0);
    }
    // The ROM window covers 0..0x8FFF, just below the data range start of 0x9000.
    EXPECT_EQ(core->m_SetRomWindowSize(0x0, 0x8FFF), 0);
    return core;
}

// ---------------------------------------------------------------------------
// CT6Memory

TEST(T6Memory, NewMemoryHasBytesButAcceptsNoIndex)
{
    CT6Memory m;
    // A fresh memory holds 0x10000 bytes, but its range start 0x10000 lies above its end 0, so
    // every index is refused.
    EXPECT_EQ(m.size(), 0x10000u);
    UINT s = 0, e = 0;
    m.GetRange(&s, &e);
    EXPECT_EQ(s, 0x10000u);
    EXPECT_EQ(e, 0u);
    BYTE b = 0x5A;
    EXPECT_EQ(m.ReadByte(0, &b), -1);
    EXPECT_EQ(b, 0x5A) << "a refused read leaves the output untouched";
    // Even 0xFFFF, which is inside the byte storage, is refused because the range excludes it.
    EXPECT_EQ(m.WriteByte(0xFFFF, 1), -1);
}

TEST(T6Memory, SetRangeResizesAndKeepsBytesBelow)
{
    CT6Memory m;
    ASSERT_EQ(m.SetRange(0, 0xFF), 0);
    // The size follows end + 1: 0xFF gives 0x100, and 0x1FF gives 0x200.
    EXPECT_EQ(m.size(), 0x100u);
    ASSERT_EQ(m.WriteWord(0x10, 0xBEEF), 0);
    // Raising the start to 8 only narrows the accepted indexes. The word at 0x10 survives the
    // resize.
    ASSERT_EQ(m.SetRange(0x8, 0x1FF), 0);
    EXPECT_EQ(m.size(), 0x200u);
    WORD w = 0;
    EXPECT_EQ(m.ReadWord(0x10, &w), 0);
    EXPECT_EQ(w, 0xBEEF);
    BYTE b = 0xAA;
    EXPECT_EQ(m.ReadByte(0x1FF, &b), 0);
    EXPECT_EQ(b, 0) << "new bytes are 0";
    EXPECT_EQ(m.ReadByte(0x7, &b), -1) << "below the range start";
    EXPECT_EQ(m.ReadByte(0x200, &b), -1) << "beyond the range end";
}

TEST(T6Memory, WordNeedsBothBytesInRangeLittleEndian)
{
    CT6Memory m;
    ASSERT_EQ(m.SetRange(0, 0xF), 0);
    // The word at 0xE fills bytes 0xE and 0xF, low byte first.
    EXPECT_EQ(m.WriteWord(0xE, 0x1234), 0);
    BYTE lo = 0, hi = 0;
    m.ReadByte(0xE, &lo);
    m.ReadByte(0xF, &hi);
    EXPECT_EQ(lo, 0x34);
    EXPECT_EQ(hi, 0x12);
    WORD w = 0;
    EXPECT_EQ(m.ReadWord(0xF, &w), -1) << "high byte beyond the end";
    EXPECT_EQ(m.WriteWord(0xF, 0), -1);
    EXPECT_EQ(m.ReadWord(0xFFFFFFFFu, &w), -1) << "index + 1 must not wrap to 0";
}

TEST(T6Memory, RangeZeroZeroHoldsNoBytesAndRefusesIndexZero)
{
    CT6Memory m;
    ASSERT_EQ(m.SetRange(0, 0), 0);
    // Unlike the end + 1 rule above, the range 0..0 holds no bytes at all, so index 0 is refused
    // too.
    EXPECT_EQ(m.size(), 0u);
    BYTE b = 0;
    WORD w = 0;
    EXPECT_EQ(m.ReadByte(0, &b), -1);
    EXPECT_EQ(m.WriteByte(0, 1), -1);
    EXPECT_EQ(m.ReadWord(0, &w), -1);
    EXPECT_EQ(m.WriteWord(0, 1), -1);
}

// ---------------------------------------------------------------------------
// CRegister

TEST(Register, WidthsByNumber)
{
    struct Case {
        BYTE number;
        UINT expected; // after SetReg(number, 0xFFFFFFFF)
    };
    // The widths by number are: 0..15 8 bits, 16..20 16 bits, 21..25 4 bits, 26..29 8 bits, and
    // 30..31 16 bits.
    const Case cases[] = {
        {0, 0xFF},   {15, 0xFF},  {16, 0xFFFF}, {17, 0xFFFF}, {20, 0xFFFF}, {21, 0xF},
        {22, 0xF},   {25, 0xF},   {26, 0xFF},   {27, 0xFF},   {29, 0xFF},   {30, 0xFFFF},
        {31, 0xFFFF},
    };
    for (const Case& c : cases) {
        CRegister r;
        EXPECT_EQ(r.SetReg(c.number, 0xFFFFFFFFu), 0) << int(c.number);
        EXPECT_EQ(r.GetReg(c.number), c.expected) << int(c.number);
    }
    CRegister r;
    // Numbers from 32 are refused, and GetReg returns 0xFFFFFFFF for them.
    EXPECT_EQ(r.SetReg(32, 1), -1);
    EXPECT_EQ(r.GetReg(32), 0xFFFFFFFFu);
}

TEST(Register, NumbersMapOntoFields)
{
    CRegister r;
    // Each number n is written as 0x100 + n, so the truncated value shows which field that number
    // reached.
    for (BYTE n = 0; n < 32; ++n) r.SetReg(n, 0x100u + n);
    // Register 3 keeps only its low 8 bits of 0x103.
    EXPECT_EQ(r.m_r[3], 0x03);
    // Number 16 is PC and numbers 17..20 are LR 0..3, kept at 16 bits.
    EXPECT_EQ(r.m_pc, 0x110);
    EXPECT_EQ(r.m_lr[0], 0x111);
    EXPECT_EQ(r.m_lr[3], 0x114);
    EXPECT_EQ(r.m_csr, 0x5);   // 0x115 & 0xF
    // Numbers 22..25 are LCSR 0..3, each masked to 4 bits: 0x116 gives 0x6.
    EXPECT_EQ(r.m_lcsr[0], 0x6);
    EXPECT_EQ(r.m_lcsr[3], 0x9);
    // Number 26 is PSW, and numbers 27..29 map to EPSW 1..3.
    EXPECT_EQ(r.m_psw, 0x1A);
    EXPECT_EQ(r.m_epsw[0], 0) << "EPSW index 0 is never written";
    EXPECT_EQ(r.m_epsw[1], 0x1B);
    EXPECT_EQ(r.m_epsw[3], 0x1D);
    // Number 30 is SP and number 31 is EA.
    EXPECT_EQ(r.m_sp, 0x11E);
    EXPECT_EQ(r.m_ea, 0x11F);
    r.Clear();
    // Clear zeroes every numbered register.
    for (BYTE n = 0; n < 32; ++n) EXPECT_EQ(r.GetReg(n), 0u) << int(n);
}

TEST(Register, PswPseudoBits)
{
    CRegister r;
    // Pseudo numbers 32..37 address PSW bits 7 down to 2, one bit each.
    const BYTE bitOf[] = {7, 6, 5, 4, 3, 2}; // pseudo 32..37
    for (int k = 0; k < 6; ++k) {
        r.m_psw = 0;
        r.SetPswBit(BYTE(32 + k), 3); // only bit 0 of the value counts
        EXPECT_EQ(r.m_psw, 1u << bitOf[k]) << 32 + k;
        EXPECT_EQ(r.GetPswBit(BYTE(32 + k)), 1);
        r.SetPswBit(BYTE(32 + k), 0);
        EXPECT_EQ(r.m_psw, 0);
    }
    r.m_psw = 0xFC;
    // Numbers 38 and 39 treat the low two PSW bits as one field. 0xFC with 2 gives 0xFE; reading
    // 39 then gives 2, and writing 7 gives 0xFF.
    r.SetPswBit(38, 2);
    EXPECT_EQ(r.m_psw, 0xFE);
    EXPECT_EQ(r.GetPswBit(39), 2);
    r.SetPswBit(39, 7);
    EXPECT_EQ(r.m_psw, 0xFF);
    r.SetPswBit(31, 0);
    r.SetPswBit(40, 0);
    EXPECT_EQ(r.m_psw, 0xFF) << "other pseudo numbers change nothing";
    EXPECT_EQ(r.GetPswBit(40), 0);
}

// ---------------------------------------------------------------------------
// Construction and configuration

TEST(CoreConfig, ConstructionState)
{
    auto core = NewCore();
    // Unsized memories keep start 0x10000 above end 0, so they refuse every index.
    EXPECT_EQ(RangeOf(core->m_CMem), (Range{0x10000, 0}));
    EXPECT_EQ(RangeOf(core->m_DMem), (Range{0x10000, 0}));
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0x10000, 0}));
    EXPECT_EQ(core->m_nDefaultCode, -1);
    EXPECT_EQ(core->m_byMemoryModel, 1);
    EXPECT_EQ(core->m_bInitialised, 0);
    // A start of 1 above an end of 0 marks a range as not configured yet.
    EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), (Range{1, 0}));
    EXPECT_EQ((Range{core->m_nDataStart, core->m_nDataEnd}), (Range{1, 0}));
    EXPECT_EQ((Range{core->m_nRomWinStart, core->m_nRomWinEnd}), (Range{1, 0}));
    EXPECT_EQ(core->m_byDSR, 0);
    EXPECT_EQ(core->m_bPcWritten, 0);
    EXPECT_EQ(core->m_bySimRun, SIMRUN_EXECUTE);
    EXPECT_EQ(core->m_traceFile, nullptr);
    EXPECT_EQ(core->m_bcd.m_enable, 1);
}

TEST(CoreConfig, CodeMemorySizeResults)
{
    struct Case {
        UINT start, end;
        int result;
        Range code, cmem, gmem;
    };
    // Starts round down and ends round up: 1..0x7FFFE becomes 0..0x7FFFF. CMem covers the start up
    // to 0xFFFF, and GMem ends at the code end minus 0x10000, so 0x7FFFF gives 0x6FFFF. An end
    // above 0xFFFFF fails with 5, and a start above the end fails with 2.
    const Case cases[] = {
        {1, 0x7FFFE, 0, {0, 0x7FFFF}, {0, 0xFFFF}, {0, 0x6FFFF}},
        {0, 0x100, 0, {0, 0xFFFF}, {0, 0xFFFF}, {0, 0}},
        {0x20000, 0x2FFFF, 0, {0x20000, 0x2FFFF}, {0x20000, 0xFFFF}, {0, 0x1FFFF}},
        {0, 0xFFFFF, 0, {0, 0xFFFFF}, {0, 0xFFFF}, {0, 0xEFFFF}},
        {0, 0x100000, 5, {0, 0}, {0, 0}, {0, 0}},
        {0x100000, 0x100001, 5, {0, 0}, {0, 0}, {0, 0}},
        {0x10, 0x5, 2, {0, 0}, {0, 0}, {0, 0}},
        {0x100001, 0x100000, 2, {0, 0}, {0, 0}, {0, 0}}, // 2 is tested last and wins
    };
    for (const Case& c : cases) {
        auto core = NewCore();
        SCOPED_TRACE(testing::Message() << std::hex << c.start << ".." << c.end);
        EXPECT_EQ(core->m_SetCodeMemorySize(c.start, c.end), c.result);
        EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), c.code);
        EXPECT_EQ(RangeOf(core->m_CMem), c.cmem);
        EXPECT_EQ(RangeOf(core->m_GMem), c.gmem);
        // Any failure empties every memory and both ranges to 0..0, not only the code range.
        if (c.result != 0) {
            EXPECT_EQ(RangeOf(core->m_DMem), (Range{0, 0}));
            EXPECT_EQ((Range{core->m_nDataStart, core->m_nDataEnd}), (Range{0, 0}));
            EXPECT_EQ(core->m_GMem.size(), 0u) << "no bytes left";
        }
    }
}

TEST(CoreConfig, DataMemorySizeResults)
{
    struct Case {
        UINT start, end;
        int result;
        Range data, dmem, gmem;
    };
    // 0x9001..0xFFFE widens to 0x9000..0xFFFF. A data range inside the bank needs no extended
    // memory, so GMem is 0..0. The data end limit is 0xFFFFFF, and 0x1000000 fails with 5.
    const Case cases[] = {
        {0x9000, 0x18FFFF, 0, {0x9000, 0x18FFFF}, {0x9000, 0xFFFF}, {0, 0x17FFFF}},
        {0x9001, 0xFFFE, 0, {0x9000, 0xFFFF}, {0x9000, 0xFFFF}, {0, 0}},
        {0, 0xFFFFFF, 0, {0, 0xFFFFFF}, {0, 0xFFFF}, {0, 0xFEFFFF}},
        {0x10, 0x1000000, 5, {0, 0}, {0, 0}, {0, 0}},
        {0x200, 0x100, 2, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        auto core = NewCore();
        SCOPED_TRACE(testing::Message() << std::hex << c.start << ".." << c.end);
        EXPECT_EQ(core->m_SetDataMemorySize(c.start, c.end), c.result);
        EXPECT_EQ((Range{core->m_nDataStart, core->m_nDataEnd}), c.data);
        EXPECT_EQ(RangeOf(core->m_DMem), c.dmem);
        EXPECT_EQ(RangeOf(core->m_GMem), c.gmem);
        if (c.result != 0) {
            EXPECT_EQ(RangeOf(core->m_CMem), (Range{0, 0}));
            EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), (Range{0, 0}));
        }
    }
}

TEST(CoreConfig, ExtendedMemoryFollowsTheLargerEnd)
{
    // Shrinking the code range below the data range cuts extended memory back
    // to what the data range needs.
    auto core = NewCore();
    ASSERT_EQ(core->m_SetDataMemorySize(0, 0x2FFFF), 0);
    ASSERT_EQ(core->m_SetCodeMemorySize(0, 0x7FFFF), 0);
    // GMem ends at 0x6FFFF, the code end 0x7FFFF minus 0x10000, because the code end is the larger
    // of the two.
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x6FFFF}));
    ASSERT_EQ(core->m_SetCodeMemorySize(0, 0xFFFF), 0);
    // With the code range shrunk to the bank, the data end 0x2FFFF decides and GMem shrinks to
    // 0x1FFFF.
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x1FFFF}));
    // The code range grows but stays below the data end: unchanged.
    ASSERT_EQ(core->m_SetCodeMemorySize(0, 0x1FFFF), 0);
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x1FFFF}));

    // Data range within the bank: the code end stays the measure.
    auto core2 = NewCore();
    ASSERT_EQ(core2->m_SetCodeMemorySize(0, 0x7FFFF), 0);
    ASSERT_EQ(core2->m_SetDataMemorySize(0, 0xFFFF), 0);
    EXPECT_EQ(RangeOf(core2->m_GMem), (Range{0, 0x6FFFF}));
}

TEST(CoreConfig, EmulatorMappingEitherOrder)
{
    for (bool dataFirst : {false, true}) {
        SCOPED_TRACE(dataFirst ? "data first" : "code first");
        auto core = EmulatorCore(dataFirst);
        EXPECT_EQ(RangeOf(core->m_CMem), (Range{0, 0xFFFF}));
        EXPECT_EQ(RangeOf(core->m_DMem), (Range{0x9000, 0xFFFF}));
        EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x17FFFF}));
        EXPECT_EQ((Range{core->m_nRomWinStart, core->m_nRomWinEnd}), (Range{0, 0x8FFF}));

        // The lazy defaults keep the configuration, including the extended
        // memory the data range needs.
        BYTE b = 0;
        // This first data access applies the lazy defaults. Reading the last data byte shows the
        // configured range survived them.
        ASSERT_EQ(core->m_ReadDataMemory(0x18FFFF, 1, &b), 0);
        EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x17FFFF}));
        EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), (Range{0, 0x7FFFF}));
        EXPECT_EQ((Range{core->m_nDataStart, core->m_nDataEnd}), (Range{0x9000, 0x18FFFF}));
        EXPECT_EQ(b, 0xFF) << "default code fills extended memory, data part too";
        ASSERT_EQ(core->m_ReadDataMemory(0x190000, 1, &b), SIM_ERR_RANGE);
        // 0x8FFF lies inside the ROM window, yet this data read is refused with SIM_ERR_RANGE
        // because the data range starts at 0x9000.
        ASSERT_EQ(core->m_ReadDataMemory(0x8FFF, 1, &b), SIM_ERR_RANGE) << "below the data range";
    }
}

TEST(CoreConfig, DataConfiguredAloneKeepsItsExtendedMemoryAfterDefaults)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetDataMemorySize(0x9000, 0x18FFFF), 0);
    BYTE data[2] = {0x12, 0x34};
    // The first access applies the code default; extended memory must still
    // reach the end of the configured data range.
    ASSERT_EQ(core->m_WriteDataMemory(0x18FFFE, 2, data), 0);
    // The code end defaults to 0xFFFFF, which alone would need only 0xEFFFF of extended memory.
    // The data end 0x18FFFF keeps GMem at 0x17FFFF.
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x17FFFF}));
    EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), (Range{0, 0xFFFFF}));
    BYTE back[2] = {};
    ASSERT_EQ(core->m_ReadDataMemory(0x18FFFE, 2, back), 0);
    EXPECT_EQ(back[0], 0x12);
    EXPECT_EQ(back[1], 0x34);
}

TEST(CoreConfig, DefaultCodeOnUnsizedCodeKeepsTheDataRangesExtendedMemory)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetDataMemorySize(0x9000, 0x18FFFF), 0);
    ASSERT_EQ(core->m_SetCodeMemoryDefaultCode(0x00FF), 0);
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0x17FFFF}));
    // The default code word 0x00FF lands low byte first, so even indexes hold 0xFF and odd ones
    // 0x00.
    EXPECT_EQ(core->m_GMem.data()[0x17FFFE], 0xFF);
    EXPECT_EQ(core->m_GMem.data()[0x17FFFF], 0x00);

    // Without a data range beyond the code space, the code space decides.
    auto small = NewCore();
    ASSERT_EQ(small->m_SetDataMemorySize(0, 0x3FFFF), 0);
    ASSERT_EQ(small->m_SetCodeMemoryDefaultCode(0x00FF), 0);
    // Here the default code end 0xFFFFF exceeds the data end 0x3FFFF, so GMem is 0xFFFFF minus
    // 0x10000.
    EXPECT_EQ(RangeOf(small->m_GMem), (Range{0, 0xEFFFF}));
}

TEST(CoreConfig, RomWindowResults)
{
    struct Case {
        UINT start, end;
        int result;
        Range window;
    };
    // Accepted windows are widened outward, for example 1..0x8FFE becomes 0..0x8FFF. An end of
    // 0x10000 or more, or a start above the end, fails with 2 and leaves the window at 0..0. The
    // window 0..0 is accepted.
    const Case cases[] = {
        {1, 0x8FFE, 0, {0, 0x8FFF}},     {0x100, 0x8FFF, 0, {0x100, 0x8FFF}},
        {0, 0, 0, {0, 0}},               {0x8001, 0x8000, 2, {0, 0}},
        {0, 0x10000, 2, {0, 0}},         {0x10000, 0x10000, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        auto core = NewCore();
        core->m_SetRomWindowSize(0x10, 0x20); // a previous window is replaced
        SCOPED_TRACE(testing::Message() << std::hex << c.start << ".." << c.end);
        EXPECT_EQ(core->m_SetRomWindowSize(c.start, c.end), c.result);
        EXPECT_EQ((Range{core->m_nRomWinStart, core->m_nRomWinEnd}), c.window);
    }
}

TEST(CoreConfig, ModelAndBcdSwitch)
{
    auto core = NewCore();
    EXPECT_EQ(core->m_SetMemoryModel(0), 0);
    EXPECT_EQ(core->m_byMemoryModel, 0);
    EXPECT_EQ(core->m_SetMemoryModel(2), SIM_ERR_MODEL);
    // A refused model value leaves the earlier setting in place, and so does a refused BCD value
    // below.
    EXPECT_EQ(core->m_byMemoryModel, 0);
    EXPECT_EQ(core->m_SetMemoryModel(1), 0);
    EXPECT_EQ(core->m_byMemoryModel, 1);

    EXPECT_EQ(core->m_SetPeriBCD(0), 0);
    EXPECT_EQ(core->m_bcd.m_enable, 0);
    EXPECT_EQ(core->m_SetPeriBCD(2), SIM_ERR_PERI);
    EXPECT_EQ(core->m_bcd.m_enable, 0);
    EXPECT_EQ(core->m_SetPeriBCD(1), 0);
    EXPECT_EQ(core->m_bcd.m_enable, 1);
}

// ---------------------------------------------------------------------------
// Lazy defaults and default code

TEST(CoreDefaults, FirstAccessAppliesDefaults)
{
    auto core = NewCore();
    BYTE b = 0;
    ASSERT_EQ(core->m_ReadDataMemory(0x9000, 1, &b), 0);
    EXPECT_EQ(core->m_bInitialised, 1);
    EXPECT_EQ(RangeOf(core->m_CMem), (Range{0, 0xFFFF}));
    EXPECT_EQ(RangeOf(core->m_DMem), (Range{0, 0xFFFF}));
    // GMem ends at 0xFEFFFF, the default data end 0xFFFFFF minus 0x10000.
    EXPECT_EQ(RangeOf(core->m_GMem), (Range{0, 0xFEFFFF}));
    EXPECT_EQ((Range{core->m_nCodeStart, core->m_nCodeEnd}), (Range{0, 0xFFFFF}));
    EXPECT_EQ((Range{core->m_nDataStart, core->m_nDataEnd}), (Range{0, 0xFFFFFF}));
    // When no window was set, the default ROM window is 0..0x7FFF.
    EXPECT_EQ((Range{core->m_nRomWinStart, core->m_nRomWinEnd}), (Range{0, 0x7FFF}));
    EXPECT_EQ(core->m_nDefaultCode, 0xFFFF);
    BYTE code[4] = {};
    ASSERT_EQ(core->m_ReadCodeMemory(0xFFFE, 4, code), 0);
    // The four bytes cross from the code bank into extended memory, and all hold the default 0xFF.
    for (BYTE c : code) EXPECT_EQ(c, 0xFF);
    EXPECT_EQ(b, 0) << "data memory is not filled";
}

TEST(CoreDefaults, EachInitMethodAppliesThem)
{
    using Call = int (*)(CCorvexcore&);
    const Call calls[] = {
        [](CCorvexcore& c) { BYTE b; return c.m_ReadCodeMemory(0, 1, &b); },
        [](CCorvexcore& c) { BYTE b = 1; return c.m_WriteCodeMemory(0, 1, &b); },
        [](CCorvexcore& c) { BYTE b; return c.m_ReadDataMemory(0, 1, &b); },
        [](CCorvexcore& c) { BYTE b = 1; return c.m_WriteDataMemory(0x9000, 1, &b); },
        [](CCorvexcore& c) { return c.m_WriteBitDataMemory(0x9000, 0, 1); },
        [](CCorvexcore& c) { UINT r; return c.m_ReadReg(0, &r); },
        [](CCorvexcore& c) { return c.m_WriteReg(0, 1); },
        [](CCorvexcore& c) { BYTE b; return c.m_ReadCodeMemory(0, 0, &b); }, // even a count of 0
    };
    for (Call call : calls) {
        auto core = NewCore();
        // Each call succeeds and leaves the defaults applied, shown by the code bank range.
        EXPECT_EQ(call(*core), 0);
        EXPECT_EQ(core->m_bInitialised, 1);
        EXPECT_EQ(RangeOf(core->m_CMem), (Range{0, 0xFFFF}));
    }
}

TEST(CoreDefaults, ConfigurationWinsAndWindowZeroStays)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetRomWindowSize(0, 0), 0); // no window, on purpose
    ASSERT_EQ(core->m_SetCodeMemoryDefaultCode(0xA55A), 0);
    // InitSetting is called directly, the same step the first access would take.
    core->InitSetting();
    EXPECT_EQ((Range{core->m_nRomWinStart, core->m_nRomWinEnd}), (Range{0, 0}));
    // A 0..0 window contains no address, not even 0.
    EXPECT_FALSE(core->IsRomWinRange(0));
    EXPECT_EQ(core->m_nDefaultCode, 0xA55A);
    BYTE code[2] = {};
    ASSERT_EQ(core->m_ReadCodeMemory(0x1000, 2, code), 0);
    EXPECT_EQ(code[0], 0x5A);
    EXPECT_EQ(code[1], 0xA5);
    // Set once: later configuration is not defaulted again.
    ASSERT_EQ(core->m_SetDataMemorySize(0x9000, 0xFFFF), 0);
    BYTE b = 0;
    // The data range set after initialisation is not defaulted again, so 0x100 lies outside it.
    EXPECT_EQ(core->m_ReadDataMemory(0x100, 1, &b), SIM_ERR_RANGE);
}

TEST(CoreDefaults, DefaultCodeFillsCodeAndWholeExtendedMemory)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetCodeMemorySize(0, 0x1FFFF), 0);
    ASSERT_EQ(core->m_SetDataMemorySize(0, 0x3FFFF), 0);
    ASSERT_EQ(core->m_SetCodeMemoryDefaultCode(0x1234), 0);
    // These addresses cover both ends of the code bank and of its extended part.
    const std::vector<UINT> codeAddresses = {0x0, 0xFFFE, 0x10000, 0x1FFFE};
    for (UINT a : codeAddresses) {
        BYTE w[2] = {};
        ASSERT_EQ(core->m_ReadCodeMemory(a, 2, w), 0) << std::hex << a;
        EXPECT_EQ(w[0], 0x34);
        EXPECT_EQ(w[1], 0x12);
    }
    BYTE w[2] = {};
    ASSERT_EQ(core->m_ReadDataMemory(0x3FFFE, 2, w), 0);
    EXPECT_EQ(w[0], 0x34) << "the data part of extended memory is filled too";
    EXPECT_EQ(w[1], 0x12);
    ASSERT_EQ(core->m_ReadDataMemory(0x9100, 1, w), 0);
    EXPECT_EQ(w[0], 0) << "the data bank is not filled";
}

// ---------------------------------------------------------------------------
// Address mapping and access

TEST(CoreAccess, RomWindowReadsCodeAndDropsWrites)
{
    auto core = NewCore();
    // With the default data range starting at 0, the window 0..0x8FFF lies inside the data range.
    ASSERT_EQ(core->m_SetRomWindowSize(0, 0x8FFF), 0); // data range by default 0..0xFFFFFF
    BYTE code[2] = {0xC0, 0xDE};
    ASSERT_EQ(core->m_WriteCodeMemory(0x8000, 2, code), 0);
    BYTE value = 0x77;
    // The write into the window returns 0 even though no byte changes.
    EXPECT_EQ(core->m_WriteDataMemory(0x8000, 1, &value), 0);
    EXPECT_EQ(core->m_DMem.data()[0x8000], 0) << "the write was dropped";
    BYTE back[2] = {};
    // Reads inside the window return code bytes, both byte by byte and as a little-endian word.
    EXPECT_EQ(core->m_ReadDataMemory(0x8000, 2, back), 0);
    EXPECT_EQ(back[0], 0xC0);
    EXPECT_EQ(back[1], 0xDE);
    WORD w = 0;
    EXPECT_EQ(core->ReadWordDMemory(0x8000, &w), 0);
    EXPECT_EQ(w, 0xDEC0);
    // Just above the window: the data bank.
    EXPECT_EQ(core->m_WriteDataMemory(0x9000, 1, &value), 0);
    EXPECT_EQ(core->m_ReadDataMemory(0x9000, 1, back), 0);
    EXPECT_EQ(back[0], 0x77);
    EXPECT_TRUE(core->IsRomWinRange(0x8FFF));
    EXPECT_FALSE(core->IsRomWinRange(0x9000));
}

TEST(CoreAccess, WordDataAccessesGoByteByByteAcrossTheWindowEdge)
{
    auto core = EmulatorCore();
    // InitSetting is called first so the default code 0xFFFF fills code memory before the word
    // access.
    core->InitSetting();
    // The word at 0x8FFF straddles the window end. Each byte is routed on its own: the low byte is
    // dropped and the high byte 0xAB goes to 0x9000.
    ASSERT_EQ(core->WriteWordDMemory(0x8FFF, 0xABCD), 0);
    EXPECT_EQ(core->m_DMem.data()[0x8FFF], 0) << "low byte inside the window: dropped";
    EXPECT_EQ(core->m_DMem.data()[0x9000], 0xAB);
    WORD w = 0;
    ASSERT_EQ(core->ReadWordDMemory(0x8FFF, &w), 0);
    EXPECT_EQ(w, 0xABFF) << "low byte from code memory (default code), high from data";
}

TEST(CoreAccess, ExtendedByteSharedByCodeAndData)
{
    auto core = EmulatorCore();
    BYTE v = 0x5C;
    ASSERT_EQ(core->m_WriteDataMemory(0x12345, 1, &v), 0);
    BYTE back = 0;
    ASSERT_EQ(core->m_ReadCodeMemory(0x12345, 1, &back), 0);
    EXPECT_EQ(back, 0x5C);
    // Addresses from 0x10000 map to GMem index address minus 0x10000, which code and data reads
    // share.
    EXPECT_EQ(core->m_GMem.data()[0x2345], 0x5C);
    // Below 0x10000 the banks are separate.
    ASSERT_EQ(core->m_WriteDataMemory(0x9345, 1, &v), 0);
    ASSERT_EQ(core->m_ReadCodeMemory(0x9345, 1, &back), 0);
    // Below 0x10000, a data write is not seen by code reads, which return the default 0xFF.
    EXPECT_EQ(back, 0xFF);
}

TEST(CoreAccess, CodeWriteAcrossTheBankEnd)
{
    auto core = EmulatorCore();
    BYTE bytes[4] = {1, 2, 3, 4};
    // The four bytes straddle 0x10000: two go to CMem and two to GMem indexes 0 and 1.
    ASSERT_EQ(core->m_WriteCodeMemory(0xFFFE, 4, bytes), 0);
    EXPECT_EQ(core->m_CMem.data()[0xFFFE], 1);
    EXPECT_EQ(core->m_CMem.data()[0xFFFF], 2);
    EXPECT_EQ(core->m_GMem.data()[0], 3);
    EXPECT_EQ(core->m_GMem.data()[1], 4);
    BYTE back[4] = {};
    ASSERT_EQ(core->m_ReadCodeMemory(0xFFFE, 4, back), 0);
    EXPECT_EQ(0, memcmp(back, bytes, 4));
}

TEST(CoreAccess, RangeRefusals)
{
    auto core = EmulatorCore();
    BYTE buf[8] = {};
    struct Case {
        const char* what;
        int result;
        int expected;
    };
    // Code reads reach the end of extended memory, 0x18FFFF, beyond the code range end 0x7FFFF.
    // Code writes stop at the code range end.
    const Case cases[] = {
        {"code write beyond code range", core->m_WriteCodeMemory(0x7FFFE, 4, buf), SIM_ERR_RANGE},
        {"code read beyond extended memory", core->m_ReadCodeMemory(0x18FFFE, 4, buf), SIM_ERR_RANGE},
        {"code read inside extended memory", core->m_ReadCodeMemory(0x18FFF8, 8, buf), 0},
        {"data write below data range", core->m_WriteDataMemory(0x8FF0, 1, buf), SIM_ERR_RANGE},
        {"data read beyond data range", core->m_ReadDataMemory(0x18FFFF, 2, buf), SIM_ERR_RANGE},
        {"bit write outside", core->m_WriteBitDataMemory(0x190000, 0, 1), SIM_ERR_RANGE},
        {"register 32", core->m_WriteReg(32, 0), SIM_ERR_REGISTER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    UINT out = 0xDEAD;
    EXPECT_EQ(core->m_ReadReg(32, &out), SIM_ERR_REGISTER);
    // A refused register read leaves the output untouched.
    EXPECT_EQ(out, 0xDEADu);
}

TEST(CoreAccess, PartialTransfersKeepWhatWasDone)
{
    auto core = EmulatorCore();
    BYTE bytes[4] = {9, 8, 7, 6};
    // Bytes up to the range end are written before the refusal, and the first two bytes read back
    // below show this.
    EXPECT_EQ(core->m_WriteCodeMemory(0x7FFFE, 4, bytes), SIM_ERR_RANGE);
    BYTE back[2] = {};
    ASSERT_EQ(core->m_ReadCodeMemory(0x7FFFE, 2, back), 0);
    EXPECT_EQ(back[0], 9);
    EXPECT_EQ(back[1], 8);
    BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(core->m_ReadCodeMemory(0x18FFFE, 4, out), SIM_ERR_RANGE);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    // The read fills the bytes still in range with 0xFF and stops, so out[2] keeps its old value.
    EXPECT_EQ(out[2], 0xAA);
}

TEST(CoreAccess, DataAboveTheBankRefusedWhenTheDataRangeEndsBelow)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetCodeMemorySize(0, 0x7FFFF), 0);
    ASSERT_EQ(core->m_SetDataMemorySize(0, 0xFFFF), 0);
    BYTE b = 0;
    // The data range ends at 0xFFFF, so the data read at 0x10000 is refused, while a code read of
    // the same address uses extended memory.
    EXPECT_EQ(core->m_ReadDataMemory(0x10000, 1, &b), SIM_ERR_RANGE);
    EXPECT_EQ(core->m_ReadCodeMemory(0x10000, 1, &b), 0);
}

TEST(CoreAccess, RomWindowReadOfUnheldCodeIsMinusOne)
{
    auto core = NewCore();
    ASSERT_EQ(core->m_SetCodeMemorySize(0x2000, 0x7FFFF), 0); // code bank from 0x2000
    ASSERT_EQ(core->m_SetDataMemorySize(0, 0x18FFFF), 0);
    ASSERT_EQ(core->m_SetRomWindowSize(0, 0x8FFF), 0);
    BYTE b = 0;
    // The window maps 0x1000 to a code address below the code bank start 0x2000. That read fails
    // with SIM_ERR_EXCEPTION rather than SIM_ERR_RANGE.
    EXPECT_EQ(core->m_ReadDataMemory(0x1000, 1, &b), SIM_ERR_EXCEPTION);
    EXPECT_EQ(core->m_ReadDataMemory(0x2000, 1, &b), 0);
}

TEST(CoreAccess, CountZeroTransfersNothing)
{
    auto core = EmulatorCore();
    // A null buffer proves no byte is touched.
    EXPECT_EQ(core->m_ReadCodeMemory(0x100, 0, nullptr), 0);
    EXPECT_EQ(core->m_WriteCodeMemory(0x100, 0, nullptr), 0);
    EXPECT_EQ(core->m_ReadDataMemory(0x9000, 0, nullptr), 0);
    EXPECT_EQ(core->m_WriteDataMemory(0x9000, 0, nullptr), 0);
    // Even at addresses no memory holds.
    EXPECT_EQ(core->m_ReadCodeMemory(0xFFFFFFFFu, 0, nullptr), 0);
    EXPECT_EQ(core->m_WriteDataMemory(0xFFFFFFFFu, 0, nullptr), 0);
}

TEST(CoreAccess, AddressArithmeticNeverWraps)
{
    auto core = EmulatorCore();
    BYTE bytes[2] = {0x11, 0x22};
    // 0xFFFFFFFF + 2 - 1 wraps to 0 in 32 bits; nothing may reach address 0.
    EXPECT_EQ(core->m_WriteCodeMemory(0xFFFFFFFFu, 2, bytes), SIM_ERR_RANGE);
    EXPECT_EQ(core->m_WriteDataMemory(0xFFFFFFFFu, 2, bytes), SIM_ERR_RANGE);
    BYTE out[2] = {0xAA, 0xAA};
    EXPECT_EQ(core->m_ReadCodeMemory(0xFFFFFFFFu, 2, out), SIM_ERR_RANGE);
    EXPECT_EQ(core->m_ReadDataMemory(0xFFFFFFFFu, 2, out), SIM_ERR_RANGE);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xAA);
    BYTE code0 = 0;
    ASSERT_EQ(core->m_ReadCodeMemory(0, 1, &code0), 0);
    EXPECT_EQ(code0, 0xFF);
    // A count reaching past 2^32 from a valid start stops at the range end.
    std::vector<BYTE> big(0x20, 0);
    // From 0x18FFF0 only 0x10 bytes remain before the range end, so the 0x20-byte buffer is
    // enough.
    EXPECT_EQ(core->m_ReadCodeMemory(0x18FFF0, 0xFFFFFFFFu, big.data()), SIM_ERR_RANGE);
}

TEST(CoreAccess, EmptiedMemoriesRefuseInsteadOfThrowing)
{
    auto core = EmulatorCore();
    core->InitSetting();
    // A start above the end is refused, and the refusal empties every memory.
    ASSERT_EQ(core->m_SetCodeMemorySize(5, 1), SIM_ERR_RANGE); // empties every memory to 0..0
    EXPECT_EQ(core->m_CMem.size(), 0u);
    BYTE b = 0;
    WORD w = 0;
    EXPECT_NO_THROW({
        EXPECT_EQ(core->m_ReadCodeMemory(0, 1, &b), SIM_ERR_EXCEPTION);
        EXPECT_EQ(core->m_WriteCodeMemory(0, 1, &b), SIM_ERR_RANGE);
        EXPECT_EQ(core->m_ReadDataMemory(0, 1, &b), SIM_ERR_EXCEPTION); // ROM window on empty code
        EXPECT_EQ(core->m_WriteDataMemory(0, 1, &b), 0);                 // dropped in the window
        EXPECT_EQ(core->WriteDMemory(0, 1), 0);
        EXPECT_EQ(core->ReadWordDMemory(0, &w), SIM_ERR_EXCEPTION);
        EXPECT_EQ(core->m_ReadCodeMemory(0x10000, 1, &b), SIM_ERR_RANGE);
    });
    // With the window removed, data address 0 no longer routes to code memory, so reads and writes
    // both fail.
    ASSERT_EQ(core->m_SetRomWindowSize(0, 0), 0);
    EXPECT_NO_THROW({
        EXPECT_EQ(core->m_ReadDataMemory(0, 1, &b), SIM_ERR_EXCEPTION);
        EXPECT_EQ(core->m_WriteDataMemory(0, 1, &b), SIM_ERR_EXCEPTION);
        EXPECT_EQ(core->m_WriteBitDataMemory(0, 0, 1), SIM_ERR_RANGE);
    });
}

TEST(CoreAccess, WriteBitDataMemory)
{
    auto core = EmulatorCore();
    // The bit number is masked to 0..7, so 13 sets bit 5 and gives 0x20.
    EXPECT_EQ(core->m_WriteBitDataMemory(0xF014, 13, 1), 0); // bit 13 & 7 = 5
    BYTE b = 0;
    ASSERT_EQ(core->m_ReadDataMemory(0xF014, 1, &b), 0);
    EXPECT_EQ(b, 0x20);
    EXPECT_EQ(core->m_WriteBitDataMemory(0xF014, 0, 3), 0); // value & 1
    ASSERT_EQ(core->m_ReadDataMemory(0xF014, 1, &b), 0);
    EXPECT_EQ(b, 0x21);
    EXPECT_EQ(core->m_WriteBitDataMemory(0xF014, 5, 2), 0); // 2 & 1 = 0 clears
    ASSERT_EQ(core->m_ReadDataMemory(0xF014, 1, &b), 0);
    EXPECT_EQ(b, 0x01);
}

TEST(CoreAccess, RegistersByNumber)
{
    auto core = NewCore();
    EXPECT_EQ(core->m_WriteReg(21, 0x1F), 0);
    UINT v = 0;
    EXPECT_EQ(core->m_ReadReg(21, &v), 0);
    // Register 21 keeps 4 bits, so 0x1F reads back as 0xF.
    EXPECT_EQ(v, 0xFu);
    EXPECT_EQ(core->m_WriteReg(16, 0x12345), 0);
    EXPECT_EQ(core->m_ReadReg(16, &v), 0);
    // Register 16 keeps 16 bits, so 0x12345 reads back as 0x2345.
    EXPECT_EQ(v, 0x2345u);
    EXPECT_EQ(core->m_WriteReg(32, 0), SIM_ERR_REGISTER);
}

TEST(CoreAccess, PlainStateAccessors)
{
    auto core = NewCore();
    core->m_nCount = 42;
    UINT n = 0;
    EXPECT_EQ(core->m_GetCount(&n), 0);
    EXPECT_EQ(n, 42u);
    core->m_SetDSR(3);
    EXPECT_EQ(core->m_GetDSR(), 3);
    core->m_SetDsrPrefix(2);
    EXPECT_EQ(core->m_GetDsrPrefix(), 2);
    core->m_bySimRun = SIMRUN_HALT;
    EXPECT_EQ(core->GetSimRun(), SIMRUN_HALT);
    // m_LogState returns 0 on a new core.
    EXPECT_EQ(core->m_LogState(), 0);
}

} // namespace
