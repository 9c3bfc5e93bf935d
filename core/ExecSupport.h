// What every instruction handler uses: PSW bits and the flag tables, the
// operand fields, the registers by number and by pair, the state of one
// instruction (Machine) with the ways it ends, and the data and fetch rules:
// the exact ones, written once here, and the direct view of plain data
// memory that the fast paths read and write.
//
// A handler runs one instruction: (Machine&, instruction word | second word
// << 16) -> Out. It changes the core's state exactly as the instruction does
// and leaves through one of the Machine's ends, which tell the cycle
// (core/Cycle.cpp) how much of the end of the cycle it must run. The group
// headers (ExecArith.h, ExecData.h, ExecFlow.h, ExecStack.h) hold the
// handlers; only the cycle includes them, so that every handler is inlined
// into its dispatch.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "CoreInternal.h"
#include "InstTable.h"

static_assert(std::endian::native == std::endian::little, "the fast paths read little-endian words");

#define T6_LIKELY(x) __builtin_expect(!!(x), 1)
#define T6_UNLIKELY(x) __builtin_expect(!!(x), 0)
#define T6_INLINE inline __attribute__((always_inline))
#define T6_NOINLINE __attribute__((noinline))

namespace t6exec {

// ---------------------------------------------------------------------------
// PSW and flags

constexpr unsigned kC = 0x80, kZ = 0x40, kS = 0x20, kOV = 0x10, kMIE = 0x08, kHC = 0x04, kELEVEL = 0x03;
constexpr unsigned kArith = kC | kZ | kS | kOV | kHC;

T6_INLINE void SetFlags(CRegister& R, unsigned mask, unsigned bits) { R.m_psw = BYTE((R.m_psw & ~mask) | bits); }

// Flags from the carries of an addition or subtraction. For r = a + b + c or
// r = a - b - c, x = a ^ b ^ r holds in each bit the carry (borrow) into it:
// bit 8 is C, bit 4 is HC, and OV is the carry into bit 7 differing from the
// carry out of it (x7 ^ x8). The same holds one byte up for 16-bit
// arithmetic (bits 16, 15 and 12). Z and S come from the result.
struct FlagTables {
    BYTE carry8[512];   // C, OV, HC by x & 0x1FF
    BYTE carry16[32];   // C, OV, HC by (x >> 12) & 0x1F
    BYTE zeroSign[256]; // Z, S by the 8-bit result
};

constexpr FlagTables BuildFlagTables()
{
    FlagTables t{};
    for (unsigned x = 0; x < 512; ++x)
        t.carry8[x] = BYTE(((x & 0x100) ? kC : 0) | ((((x >> 7) ^ (x >> 8)) & 1) ? kOV : 0) | ((x & 0x10) ? kHC : 0));
    for (unsigned y = 0; y < 32; ++y)
        t.carry16[y] = BYTE(((y & 0x10) ? kC : 0) | ((((y >> 3) ^ (y >> 4)) & 1) ? kOV : 0) | ((y & 1) ? kHC : 0));
    for (unsigned r = 0; r < 256; ++r) t.zeroSign[r] = BYTE((r == 0 ? kZ : 0) | ((r & 0x80) ? kS : 0));
    return t;
}

inline constexpr FlagTables kFlags = BuildFlagTables();

// Z and S of a loaded or computed byte, and of a word v <= 0xFFFF (the load
// flags; v - 1 has bit 31, and every bit down to 16, set only for v = 0).
T6_INLINE void ByteFlags(CRegister& R, unsigned v) { SetFlags(R, kZ | kS, kFlags.zeroSign[v & 0xFF]); }
T6_INLINE void WordFlags(CRegister& R, unsigned v) { SetFlags(R, kZ | kS, (((v - 1) >> 10) & kZ) | ((v >> 10) & kS)); }

// ---------------------------------------------------------------------------
// Operand fields of the instruction word (w holds the second word above it).

T6_INLINE unsigned FieldN(uint32_t w) { return (w >> 8) & 15u; }
T6_INLINE unsigned FieldM(uint32_t w) { return (w >> 4) & 15u; }
T6_INLINE unsigned Second(uint32_t w) { return w >> 16; }
T6_INLINE unsigned Disp6(uint32_t w) { return unsigned(int32_t(w << 26) >> 26); } // sign-extended

// ---------------------------------------------------------------------------
// Registers by number: 0-15 the byte registers, above them the numbering of
// the register file (16 PC, 17 LR, ...), each written with its own width.

T6_INLINE UINT GetR(const CRegister& R, unsigned n) { return T6_LIKELY(n < 16) ? R.m_r[n] : R.GetReg(BYTE(n)); }

T6_INLINE void SetR(CRegister& R, unsigned n, UINT v)
{
    if (T6_LIKELY(n < 16)) R.m_r[n] = BYTE(v);
    else R.SetReg(BYTE(n), v);
}

// ERn (n = 0-15): Rn low, R(n + 1) high. ER15 pairs R15 with register 16,
// PC: read as PC * 256 + R15, written as R15 = the low byte and PC = the
// high byte (which the end of the cycle overwrites unless PC was written).
T6_INLINE UINT GetER(const CRegister& R, unsigned n)
{
    if (T6_LIKELY(n < 15)) {
        uint16_t v;
        std::memcpy(&v, R.m_r + n, 2);
        return v;
    }
    return R.m_pc * 256u + R.m_r[15];
}

T6_INLINE void SetER(CRegister& R, unsigned n, UINT v)
{
    if (T6_LIKELY(n < 15)) {
        const uint16_t w = uint16_t(v);
        std::memcpy(R.m_r + n, &w, 2);
        return;
    }
    R.m_r[15] = BYTE(v);
    R.m_pc = WORD((v >> 8) & 0xFF);
}

// ---------------------------------------------------------------------------
// The exact data rules, byte by byte. Data offsets are 16-bit; segment 0 is
// the data bank with the ROM window, segment s >= 1 extended memory at
// (s - 1) * 0x10000 + offset.

T6_INLINE unsigned ExtIndex(unsigned seg, unsigned off) { return ((seg - 1) << 16) + off; }

struct Exact {
    static T6_INLINE bool Read(const CCorvexcore& c, unsigned seg, unsigned off, BYTE& v)
    {
        if (T6_LIKELY(seg == 0)) return BankRead(c, off, &v) == 0;
        return c.m_GMem.ReadByte(ExtIndex(seg, off), &v) == 0;
    }
    // A byte written by an instruction other than a store (bit operations,
    // increment and decrement at EA, the stack): not reported to the BCD unit.
    static T6_INLINE bool Write(CCorvexcore& c, unsigned seg, unsigned off, BYTE v)
    {
        if (T6_LIKELY(seg == 0)) return BankWrite(c, off, v) == 0;
        return c.m_GMem.WriteByte(ExtIndex(seg, off), v) == 0;
    }
    // A byte written by a store instruction: in segment 0 reported to the BCD
    // unit once written (a dropped ROM-window byte too).
    static T6_INLINE bool Store(CCorvexcore& c, unsigned seg, unsigned off, BYTE v)
    {
        if (!Write(c, seg, off, v)) return false;
        if (T6_LIKELY(seg == 0)) c.m_bcd.OnWrite(&c.m_DMem, off);
        return true;
    }

    // Loads and stores of class 104: Rn.. from or to the bytes at `addr`,
    // 1 << size of them, stopping after offset 0xFFFF and after R15; a load
    // sets Z and S from the bytes loaded.
    static T6_NOINLINE bool Transfer(CCorvexcore& c, unsigned seg, bool store, unsigned n, unsigned addr,
                                     unsigned size)
    {
        CRegister& R = c.m_reg;
        unsigned count = 1u << size;
        if (count > 0x10000 - addr) count = 0x10000 - addr;
        if (count > 16 - n) count = 16 - n;
        if (store) {
            for (unsigned i = 0; i < count; ++i)
                if (!Store(c, seg, addr + i, R.m_r[n + i])) return false;
            return true;
        }
        unsigned any = 0;
        BYTE v = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!Read(c, seg, addr + i, v)) return false;
            R.m_r[n + i] = v;
            any |= v;
        }
        SetFlags(R, kZ | kS, (any == 0 ? kZ : 0) | ((v >> 2) & kS));
        return true;
    }
};

// ---------------------------------------------------------------------------
// The direct view of plain data memory: the data bank bytes lo .. 0xFFFF,
// when they all lie above the ROM window and inside data memory's range and
// storage, which loads read and stores write without the exact rules (a data
// memory that ends below 0xFFFF leaves the view empty: every access then
// takes the exact rules). Stores still report to the BCD unit and mark
// watched bytes (0xF000 up). It holds while the ranges and the ROM window
// stay as they are, which no instruction changes while the core is
// initialised.

struct DataView {
    BYTE* base = nullptr;
    unsigned lo = 0x10000; // the empty view passes no offset

    // The byte at a, the word at a and a + 1 (a <= 0xFFFF, may be odd).
    T6_INLINE bool HoldsByte(unsigned a) const { return a >= lo; }
    T6_INLINE bool HoldsWord(unsigned a) const { return a >= lo && a != 0xFFFF; }

    // The bytes a .. a + bytes - 1 (a <= 0xFFFF) when they are plain (above
    // the ROM window, inside data memory's range and storage), tested against
    // the memories directly, or null. The view that Of sets up holds no byte
    // that fails this test.
    static T6_INLINE BYTE* At(CCorvexcore& c, unsigned a, unsigned bytes)
    {
        CT6Memory& d = c.m_DMem;
        const unsigned last = a + bytes - 1;
        if (a > c.m_nRomWinEnd && a >= d.m_start && last <= d.m_end && last <= 0xFFFF && last < d.size())
            return d.data() + a;
        return nullptr;
    }

    static T6_INLINE DataView Of(CCorvexcore& c)
    {
        DataView v;
        CT6Memory& d = c.m_DMem;
        const uint64_t size = d.size();
        const uint64_t lo = std::max<uint64_t>(uint64_t(c.m_nRomWinEnd) + 1, d.m_start);
        if (size <= 0xFFFF || d.m_end < 0xFFFF || lo > 0xFFFF) return v;
        v.base = d.data();
        v.lo = unsigned(lo);
        return v;
    }
};

// ---------------------------------------------------------------------------
// The fetch rules: the instruction word and the word after it (always both)
// at code segment csr (CSR in the LARGE model, 0 in the SMALL one) and pc;
// the second word wraps within the segment. Segment 0 is code memory,
// segment s >= 1 extended memory at (s - 1) * 0x10000 + pc.

T6_INLINE unsigned FetchSegment(const CCorvexcore& c, unsigned csrReg)
{
    const unsigned csr = csrReg & 0xFu;
    return csr != 0 && c.m_byMemoryModel == 1 ? csr : 0u; // CSR first: mostly 0
}

// False when either word is refused.
inline T6_NOINLINE bool FetchExact(const CCorvexcore& c, unsigned csr, unsigned pc, uint32_t& words)
{
    const CT6Memory& mem = csr ? c.m_GMem : c.m_CMem;
    const unsigned base = csr ? (csr - 1) << 16 : 0;
    WORD first, second;
    if (mem.ReadWord(base + pc, &first) != 0 || mem.ReadWord(base + ((pc + 2) & 0xFFFF), &second) != 0) return false;
    words = first | (uint32_t(second) << 16);
    return true;
}

// The PCs of one code segment whose two words lie inside the segment
// memory's range and storage without wrapping: pc - first <= span, read at
// base + pc, a pointer into the memory's live storage (so a store into
// extended memory that holds code is seen by the next fetch). The storage
// moves only when a memory's range is set, which no instruction does while
// the core is initialised.
struct FetchWindow {
    const BYTE* base = nullptr;
    unsigned first = 0x10000; // no PC passes the empty window
    unsigned span = 0;

    T6_INLINE bool Holds(unsigned pc) const { return pc - first <= span; }

    static FetchWindow Of(const CCorvexcore& c, unsigned csrReg)
    {
        FetchWindow w;
        const unsigned csr = FetchSegment(c, csrReg);
        const CT6Memory& mem = csr ? c.m_GMem : c.m_CMem;
        const uint64_t seg = csr ? uint64_t(csr - 1) << 16 : 0;
        if (mem.size() == 0 || mem.m_start > mem.m_end) return w;
        const uint64_t last = std::min<uint64_t>(mem.m_end, mem.size() - 1); // last readable index
        if (last < seg + 3) return w;
        const uint64_t lo = mem.m_start > seg ? mem.m_start - seg : 0;
        const uint64_t hi = std::min<uint64_t>(last - 3 - seg, 0xFFFC);
        if (lo > hi) return w;
        w.base = mem.data() + seg;
        w.first = unsigned(lo);
        w.span = unsigned(hi - lo);
        return w;
    }
};

// ---------------------------------------------------------------------------
// How an instruction ends.

enum class Out : uint8_t {
    Next,  // PC moves on to Machine::next; nothing the end of the cycle looks
           // at has changed
    Jump,  // the instruction wrote PC (m_pc, m_bPcWritten; in the quiet
           // run Machine::jumpTo); likewise
    Prefix, // a DSR prefix instruction (m_byDsrPrefix is 2): PC moves on
            // to Machine::next and the prefix is counted down
    Check,  // the end of the cycle must look: the end-of-instruction steps
            // may be due, or the run state or the code segment may have
            // changed
    Fail,   // an access was refused: the cycle returns -1 and PC stays
};

// After writing the data bank in a way that may have made the
// end-of-instruction steps due: Check when it did, else Next.
T6_INLINE Out AfterWrite(const CCorvexcore& c) { return CoreEngine::In(c).endStepsDue ? Out::Check : Out::Next; }

// One instruction: the core, the instruction's PC and data segment, the
// plain data view, and where it goes on in sequence (set by its end).
struct Machine {
    CCorvexcore& c;
    CRegister& R;
    size_t pc;     // the instruction's PC (a full register, as the run keeps it)
    unsigned seg;  // the data segment of its accesses (DSR under the prefix)
    unsigned next; // the PC after the instruction in sequence (may be 0x10000)
    DataView data;
    // A single instruction tests its data addresses against the memories
    // themselves (DataView::At) rather than set up the view; a batch sets up
    // the view once.
    bool noView = false;
    // The batch's quiet run keeps PC itself: a jump that ends with Jump
    // leaves its target in jumpTo rather than in m_pc and m_bPcWritten.
    bool quiet = false;
    unsigned jumpTo = 0;

    T6_INLINE bool Large() const { return c.m_byMemoryModel == 1; }

    // Ends of an instruction that did not write PC ...
    T6_INLINE Out Seq(unsigned nextPC)
    {
        next = nextPC;
        return Out::Next;
    }
    T6_INLINE Out SeqCheck(unsigned nextPC)
    {
        next = nextPC;
        return Out::Check;
    }
    T6_INLINE Out SeqPrefix(unsigned nextPC)
    {
        c.m_byDsrPrefix = 2;
        next = nextPC;
        return Out::Prefix;
    }
    // ... after writing the data bank in a way that may have made the
    // end-of-instruction steps due ...
    T6_INLINE Out SeqAfterWrite(unsigned nextPC)
    {
        next = nextPC;
        return AfterWrite(c);
    }
    // ... the same with the Out of an out-of-line step (which did not write
    // PC unless it says Jump or Check) ...
    T6_INLINE Out Then(Out o, unsigned nextPC)
    {
        next = nextPC;
        return o;
    }
    // ... and of one that wrote PC with `target`; with a check when it also
    // changed the code segment.
    T6_INLINE Out Jumped(unsigned target, unsigned nextPC)
    {
        jumpTo = WORD(target);
        if (!quiet) {
            R.m_pc = WORD(target);
            c.m_bPcWritten = 1;
        }
        next = nextPC;
        return Out::Jump;
    }
    T6_INLINE Out JumpedSegment(unsigned csrBefore, unsigned target, unsigned nextPC)
    {
        if (R.m_csr == csrBefore) return Jumped(target, nextPC);
        R.m_pc = WORD(target);
        c.m_bPcWritten = 1;
        next = nextPC;
        return Out::Check;
    }

    // Segment 0 bytes through the exact rules.
    T6_INLINE bool Read0(unsigned a, BYTE& v) const { return Exact::Read(c, 0, a, v); }
    T6_INLINE bool Write0(unsigned a, BYTE v) const { return Exact::Write(c, 0, a, v); }

    // Plain bytes of extended memory at `off` of segment seg >= 1.
    T6_INLINE BYTE* Extended(unsigned seg1, unsigned off, unsigned bytes) const
    {
        CT6Memory& g = c.m_GMem;
        const unsigned index = ExtIndex(seg1, off);
        const unsigned last = index + bytes - 1;
        if (index >= g.m_start && last <= g.m_end && last < g.size()) return g.data() + index;
        return nullptr;
    }

    // A byte or word of the data bank written directly: watched bytes mark
    // the end-of-instruction steps due.
    T6_INLINE void NoteWrite(unsigned a, unsigned bytes) const
    {
        if (T6_UNLIKELY(a >= CoreInternals::kWatchBase)) {
            NoteBankWrite(c, a);
            if (bytes == 2) NoteBankWrite(c, a + 1);
        }
    }

    // Whether the data bytes of segment 0 at a (a word: a and a + 1) are
    // plain; then PlainAt(a) points at them. (A test apart from the pointer,
    // which is never null then, so that no second test follows.)
    T6_INLINE bool IsPlain(unsigned a, unsigned bytes) const
    {
        if (noView) return DataView::At(c, a, bytes) != nullptr;
        return bytes == 2 ? data.HoldsWord(a) : data.HoldsByte(a);
    }
    T6_INLINE BYTE* PlainAt(unsigned a) const { return (noView ? c.m_DMem.data() : data.base) + a; }

    // Stack bytes and words: segment 0, never reported to the BCD unit.
    T6_INLINE bool StackRead(unsigned a, BYTE& v) const
    {
        if (IsPlain(a, 1)) {
            v = *PlainAt(a);
            return true;
        }
        return Read0(a, v);
    }
    T6_INLINE bool StackWrite(unsigned a, BYTE v) const
    {
        if (IsPlain(a, 1)) {
            *PlainAt(a) = v;
            NoteWrite(a, 1);
            return true;
        }
        return Write0(a, v);
    }
    // A stack word: high byte at a + 1, not wrapped (a word at 0xFFFF fails).
    T6_INLINE bool StackReadWord(unsigned a, unsigned& v) const
    {
        if (IsPlain(a, 2)) {
            const BYTE* p = PlainAt(a);
            v = p[0] | (p[1] << 8);
            return true;
        }
        BYTE lo, hi;
        if (!Read0(a, lo) || !Read0(a + 1, hi)) return false;
        v = lo | (hi << 8);
        return true;
    }
    T6_INLINE bool StackWriteWord(unsigned a, unsigned v) const
    {
        if (IsPlain(a, 2)) {
            BYTE* p = PlainAt(a);
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            NoteWrite(a, 2);
            return true;
        }
        return Write0(a, BYTE(v)) && Write0(a + 1, BYTE(v >> 8));
    }
};

} // namespace t6exec
