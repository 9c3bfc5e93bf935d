// The decimal arithmetic unit: commands, the multiply/divide/shift
// sequencers, the status byte and the zero-digit counts.
#include "CorvexBcd.h"

namespace {

// Operation codes (command byte bits 7-4, or set by the sequencers).
enum : int {
    OP_NONE = 0,
    OP_ADD = 1,
    OP_SUB = 2,
    OP_SHIFT_UP = 8,
    OP_SHIFT_DOWN = 9,
    OP_SET = 10,
    OP_COPY = 11,
    OP_SHIFT_UP_FILL = 12,
    OP_SHIFT_DOWN_FILL = 13,
};

// Shift widths in digits, by the source field.
constexpr int kShiftDigits[4] = {1, 2, 4, 8};

} // namespace

CT6Bcd::CT6Bcd()
    : m_enable(1), m_op(0), m_target(0), m_source(0), m_pMem(nullptr), m_active(0),
      m_activePrev(0), m_activePrev2(0), m_divideFill(0), m_divide(0), m_multiply(0),
      m_shiftRepeat(0), m_length(0), m_progress(0), m_macro(0), m_state(0), m_loop(0),
      m_again(0), m_passes(0)
{
}

CT6Bcd::~CT6Bcd() = default;

// ---- memory access: a refused read sees 0, a refused write has no effect ----

BYTE CT6Bcd::Rd(UINT address) const
{
    BYTE b = 0;
    if (m_pMem != nullptr && m_pMem->ReadByte(address, &b) != 0)
        b = 0;
    return b;
}

void CT6Bcd::Wr(UINT address, BYTE value)
{
    if (m_pMem != nullptr)
        m_pMem->WriteByte(address, value);
}

WORD CT6Bcd::RdWord(UINT address) const
{
    return static_cast<WORD>(Rd(address) | (Rd(address + 1) << 8));
}

void CT6Bcd::WrWord(UINT address, WORD value)
{
    Wr(address, static_cast<BYTE>(value & 0xFF));
    Wr(address + 1, static_cast<BYTE>(value >> 8));
}

void CT6Bcd::ReadDigits(int r, BYTE digits[24]) const
{
    for (int i = 0; i < kRegBytes; ++i) {
        BYTE b = Rd(kRegBase + 0x20 * r + i);
        digits[2 * i] = b & 0xF;
        digits[2 * i + 1] = b >> 4;
    }
}

void CT6Bcd::WriteDigits(int r, const BYTE digits[24])
{
    for (int i = 0; i < kRegBytes; ++i)
        Wr(kRegBase + 0x20 * r + i, static_cast<BYTE>(digits[2 * i] | (digits[2 * i + 1] << 4)));
}

int CT6Bcd::ShiftDigits() const
{
    return kShiftDigits[m_source & 3];
}

// ---- reports ----

int CT6Bcd::OnControlByte(UINT address)
{
    switch (address) {
    case kLengthAddr: {
        BYTE n = Rd(kLengthAddr) & 0xF;
        Wr(kLengthAddr, n > kMaxLength ? kMaxLength : (n == 0 ? 1 : n));
        break;
    }
    case kLoopAddr:
        Wr(kLoopAddr, Rd(kLoopAddr) & 0x1F);
        break;
    case kCommandAddr:
    case kMacroAddr:
        LatchCommand();
        RunPasses();
        break;
    default:
        break;
    }
    return 0;
}

void CT6Bcd::RunPasses()
{
    m_passes = 0;
    do {
        if (m_passes >= kMaxPasses) {
            AbandonRun();
            return;
        }
        ++m_passes;
        m_again = (m_active != 0 || m_state != kStateReady) ? 1 : 0;
        Step();
        m_activePrev2 = m_activePrev;
        m_activePrev = m_active;
        Execute();
    } while (m_again != 0);
}

// A run that hit the pass bound is dropped: no operation or macro is left
// pending, so the next report starts from a ready unit.
void CT6Bcd::AbandonRun()
{
    m_active = 0;
    m_multiply = 0;
    m_divide = 0;
    m_divideFill = 0;
    m_shiftRepeat = 0;
    m_loop = 0;
    m_state = kStateReady;
    m_again = 0;
    Wr(kMacroAddr, Rd(kMacroAddr) & 0x7F);
}

int CT6Bcd::SetEnable(BYTE on)
{
    m_enable = on;
    return 0;
}

int CT6Bcd::RegAddr(int r, int i)
{
    return static_cast<int>(kRegBase) + 0x20 * r + i;
}

int CT6Bcd::PrevReg(int r)
{
    return (r + 3) % 4;
}

int CT6Bcd::NextReg(int r)
{
    return (r + 1) % 4;
}

// Four BCD digits of a and b, least significant first. A subtraction adds
// the nines' complement of b with the incoming borrow inverted; bit 16 of the
// result is the carry out, or the borrow out for a subtraction.
UINT CT6Bcd::AddSub4(bool subtract, WORD a, WORD b, int carryIn)
{
    int c = subtract ? 1 - carryIn : carryIn;
    UINT result = 0;
    for (int i = 0; i < 4; ++i) {
        int da = (a >> (4 * i)) & 0xF;
        int db = (b >> (4 * i)) & 0xF;
        if (subtract)
            db = (9 - db) & 0xF;
        int t = da + db + c;
        c = t >= 10 ? 1 : 0;
        result |= static_cast<UINT>((t - 10 * c) & 0xF) << (4 * i);
    }
    UINT out = subtract ? static_cast<UINT>(1 - c) : static_cast<UINT>(c);
    return result | ((out & 1) << 16);
}

// Digits of the target move toward the most significant end; the vacated low
// digits take the top digits of the register below it (fill) or 0.
void CT6Bcd::ShiftUp(bool fill)
{
    const int n = ShiftDigits();
    BYTE reg[24];
    BYTE from[24];
    ReadDigits(m_target, reg);
    ReadDigits(PrevReg(m_target), from);
    BYTE out[24];
    for (int d = 23; d >= n; --d)
        out[d] = reg[d - n];
    for (int d = 0; d < n; ++d)
        out[d] = fill ? from[24 - n + d] : 0;
    WriteDigits(m_target, out);
}

// Digits of the target move toward the least significant end; the vacated
// high digits take the bottom digits of the register above it (fill) or 0.
void CT6Bcd::ShiftDown(bool fill)
{
    const int n = ShiftDigits();
    BYTE reg[24];
    BYTE from[24];
    ReadDigits(m_target, reg);
    ReadDigits(NextReg(m_target), from);
    BYTE out[24];
    for (int d = 0; d < 24 - n; ++d)
        out[d] = reg[d + n];
    for (int d = 24 - n; d < 24; ++d)
        out[d] = fill ? from[d - (24 - n)] : 0;
    WriteDigits(m_target, out);
}

int CT6Bcd::LatchCommand()
{
    const BYTE c = Rd(kCommandAddr);
    if (c != 0xFF) {
        SetOperation(c >> 4, (c >> 2) & 3, c & 3, m_state);
        m_progress = 0;
        if (m_op != OP_NONE) {
            m_active = 1;
        } else {
            m_active = 0;
            m_activePrev = 1;
        }
        Wr(kCommandAddr, 0xFF);
    }
    // A length byte written without a report can hold up to 0xFF; the
    // registers have six words, so nothing longer is ever processed.
    m_length = Rd(kLengthAddr);
    if (m_length > kMaxLength)
        m_length = kMaxLength;
    const BYTE m = Rd(kMacroAddr);
    if ((m & 0x7F) != 0) {
        m_macro = m;
        m_loop = Rd(kLoopAddr);
        Wr(kMacroAddr, 0);
        m_state = kStateMacro;
    }
    return 0;
}

int CT6Bcd::SetOperation(int op, int source, int target, int nextState)
{
    m_op = op;
    m_source = source;
    m_target = target;
    m_state = nextState;
    return 0;
}

int CT6Bcd::Step()
{
    if (m_state == kStateMacro && m_active == 0) {
        StartMacro();
    } else if ((m_multiply || m_divide || m_divideFill || m_shiftRepeat) && m_active == 0) {
        if (m_multiply)
            MultiplyStep();
        else if (m_divide || m_divideFill)
            DivideStep();
        else
            ShiftRepeatStep();
        if (m_multiply || m_divide || m_divideFill)
            m_active = (m_op != 0 || m_source != 0 || m_target != 0) ? 1 : 0;
        m_progress = 0;
    }
    const bool busy = m_multiply || m_divide || m_divideFill || m_shiftRepeat;
    Wr(kMacroAddr, static_cast<BYTE>((Rd(kMacroAddr) & 0x7F) | (busy ? 0x80 : 0)));
    return 0;
}

int CT6Bcd::StartMacro()
{
    if (m_multiply) {
        SetOperation(OP_SHIFT_DOWN_FILL, 0, 0, MultiplierDigitState());
    } else if (m_divide) {
        SetOperation(OP_SHIFT_UP, 0, 1, 24);
    } else if (m_divideFill) {
        SetOperation(OP_SHIFT_UP_FILL, 0, 1, 24);
    } else {
        const int selector = (m_macro >> 1) & 0xF;
        const bool resume = (m_macro & 1) != 0;
        switch (selector) {
        case 1:
            if (resume)
                SetOperation(OP_SHIFT_DOWN_FILL, 0, 0, MultiplierDigitState());
            else
                SetOperation(OP_COPY, 1, 3, 24);
            m_multiply = 1;
            break;
        case 2:
            if (resume)
                SetOperation(OP_SHIFT_UP, 0, 1, 24);
            else
                SetOperation(OP_COPY, 1, 3, 16);
            m_divide = 1;
            break;
        case 3:
            if (resume)
                SetOperation(OP_SHIFT_UP_FILL, 0, 1, 24);
            else
                SetOperation(OP_COPY, 1, 3, 32);
            m_divideFill = 1;
            break;
        case 4:
        case 5:
        case 6:
        case 7: {
            // Shift by loop byte + 1 digits, in chunks of 8, 4, 2 and 1.
            m_loop += 1;
            const int w = m_loop >= 8 ? 3 : (m_loop >= 4 ? 2 : (m_loop >= 2 ? 1 : 0));
            SetOperation((m_macro & 4) == 0 ? OP_SHIFT_UP : OP_SHIFT_DOWN, w, m_macro & 3, 0);
            m_loop -= 1 << w;
            if (m_loop <= 0) {
                m_shiftRepeat = 0;
                m_state = kStateReady;
            } else {
                m_shiftRepeat = 1;
            }
            break;
        }
        default:
            // Selectors 0 and 8-15 name no macro: nothing runs and the unit
            // is ready at once (otherwise the sequencer would wait forever).
            m_state = kStateReady;
            m_active = 0;
            m_progress = 0;
            m_macro = 0;
            return 0;
        }
    }
    m_active = 1;
    m_progress = 0;
    m_macro = 0;
    return 0;
}

// Multiplication: register 1 holds the multiplicand and register 0 the
// multiplier; register 3 gets 1x and register 2 4x the multiplicand. Each
// multiplier digit d adds d x multiplicand to register 1 while the product's
// low digits move into register 0 from its top.
int CT6Bcd::MultiplyStep()
{
    switch (m_state) {
    case 24: SetOperation(OP_COPY, 1, 2, 25); break;
    case 25: SetOperation(OP_ADD, 2, 2, 26); break;
    case 26: SetOperation(OP_ADD, 2, 2, 27); break;
    case 27: SetOperation(OP_SET, 0, 1, 28); break;
    case 28: SetOperation(OP_SHIFT_DOWN_FILL, 0, 0, MultiplierDigitState()); break;
    case 32: SetOperation(OP_SHIFT_DOWN, 0, 1, kStateReady); break;
    case 33: case 34: case 35: case 36: case 37:
    case 38: case 39: case 40: case 41:
        SetOperation(OP_SHIFT_DOWN, 0, 1, PlusSixteen(m_state));
        break;
    case 49: SetOperation(OP_ADD, 3, 1, kStateReady); break;
    case 50: SetOperation(OP_ADD, 3, 1, 49); break;
    case 51: SetOperation(OP_SUB, 3, 1, 52); break;
    case 52: SetOperation(OP_ADD, 2, 1, kStateReady); break;
    case 53: SetOperation(OP_ADD, 2, 1, 49); break;
    case 54: SetOperation(OP_ADD, 2, 1, 50); break;
    case 55: SetOperation(OP_ADD, 2, 1, 51); break;
    case 56: SetOperation(OP_ADD, 2, 1, 52); break;
    case 57: SetOperation(OP_ADD, 2, 1, 53); break;
    default:
        SetOperation(OP_NONE, 0, 0, kStateReady);
        m_multiply = m_loop != 0 ? 1 : 0;
        break;
    }
    if (m_state == kStateReady && m_loop != 0) {
        m_loop -= 1;
        m_state = kStateMacro;
    }
    return 0;
}

// Division: register 3 holds the divisor and register 2 three times it. Each
// quotient digit is found by subtracting 3x, 6x, 9x the divisor and adding
// single divisors back, reading the carry/borrow of the status byte.
int CT6Bcd::DivideStep()
{
    const bool c = (Rd(kStatusAddr) & 0x80) != 0;
    const int start = m_state;
    bool done = false;
    auto finish = [&] {
        SetOperation(OP_NONE, 0, 0, kStateReady);
        done = true;
    };
    switch (m_state) {
    case 16: SetOperation(OP_COPY, 1, 2, 17); break;
    case 17: SetOperation(OP_ADD, 1, 2, 18); break;
    case 18: SetOperation(OP_ADD, 1, 2, 19); break;
    case 19: SetOperation(OP_COPY, 0, 1, 20); break;
    case 20: SetOperation(OP_SET, 0, 0, 24); break;
    case 32: SetOperation(OP_COPY, 1, 2, 33); break;
    case 33: SetOperation(OP_ADD, 1, 2, 34); break;
    case 34: SetOperation(OP_ADD, 1, 2, 35); break;
    case 35: SetOperation(OP_SHIFT_UP_FILL, 3, 1, 36); break;
    case 36: SetOperation(OP_SHIFT_UP, 3, 0, 25); break;
    case 24: SetOperation(OP_SHIFT_UP, 0, 0, 25); break;
    case 25: SetOperation(OP_SUB, 2, 1, 26); break;
    case 26:
        if (c)
            SetOperation(OP_ADD, 3, 1, 2);
        else
            SetOperation(OP_SUB, 2, 1, 27);
        break;
    case 27:
        if (c)
            SetOperation(OP_ADD, 3, 1, 5);
        else
            SetOperation(OP_SUB, 2, 1, 9);
        break;
    case 9:
        if (c)
            SetOperation(OP_ADD, 3, 1, 8);
        else
            finish();
        break;
    case 8: case 7: case 5: case 4: case 2: case 1:
        if (!c)
            SetOperation(OP_ADD, 3, 1, m_state - 1);
        else
            finish();
        break;
    case 0: case 3: case 6:
        finish();
        break;
    default:
        break;
    }
    if (done) {
        // The quotient digit is the state in which the finishing row began.
        const UINT low = static_cast<UINT>(RegAddr(0, 0));
        Wr(low, static_cast<BYTE>((Rd(low) & 0xF0) | (start & 0xF)));
        if (m_loop != 0) {
            m_loop -= 1;
            SetOperation(m_divide ? OP_SHIFT_UP : OP_SHIFT_UP_FILL, 0, 1, 24);
        } else {
            m_divide = 0;
            m_divideFill = 0;
        }
    }
    return 0;
}

int CT6Bcd::ShiftRepeatStep()
{
    const int w = m_loop >= 8 ? 3 : (m_loop >= 4 ? 2 : (m_loop >= 2 ? 1 : 0));
    SetOperation(m_op, w, m_target, 0);
    m_active = 1;
    m_loop -= 1 << w;
    if (m_loop <= 0) {
        m_shiftRepeat = 0;
        m_state = kStateReady;
    }
    return 0;
}

int CT6Bcd::MultiplierDigitState()
{
    return 0x20 + (Rd(static_cast<UINT>(RegAddr(0, 0))) & 0xF);
}

int CT6Bcd::PlusSixteen(int s)
{
    return s + 16;
}

void CT6Bcd::CountZeroDigits()
{
    BYTE reg[kRegBytes];
    for (int i = 0; i < kRegBytes; ++i)
        reg[i] = Rd(static_cast<UINT>(RegAddr(m_target, i)));
    // Bytes past the processed length count as two zero digits.
    const int limit = 2 * m_length;

    int high = 0;
    for (int i = kRegBytes - 1; i >= 0; --i) {
        if (i >= limit) {
            high += 2;
            continue;
        }
        if ((reg[i] >> 4) != 0)
            break;
        ++high;
        if ((reg[i] & 0xF) != 0)
            break;
        ++high;
    }
    int low = 0;
    for (int i = 0; i < kRegBytes; ++i) {
        if (i >= limit) {
            low += 2;
            continue;
        }
        if ((reg[i] & 0xF) != 0)
            break;
        ++low;
        if ((reg[i] >> 4) != 0)
            break;
        ++low;
    }
    Wr(kLowZerosAddr, static_cast<BYTE>(low));
    Wr(kHighZerosAddr, static_cast<BYTE>(high));
}

int CT6Bcd::Execute()
{
    const bool addSub = m_op == OP_ADD || m_op == OP_SUB;

    // 1. The arithmetic pass: runs once per operation, stored only for add
    //    and subtract; every operation rewrites the status byte with it.
    if (m_active == 1 && m_progress == 0 && m_length > 0) {
        const bool subtract = m_op == OP_SUB;
        int z = 1;
        int carry = 0;
        for (int k = 1; k - 1 < m_length; k += 2) {
            const int j = 2 * (k - 1);
            const UINT t0 = static_cast<UINT>(RegAddr(m_target, j));
            const UINT s0 = static_cast<UINT>(RegAddr(m_source, j));
            const UINT r = AddSub4(subtract, RdWord(t0), RdWord(s0), carry);
            carry = (r >> 16) & 1;
            z = z && (r & 0xFFFF) == 0;
            if (addSub)
                WrWord(t0, static_cast<WORD>(r & 0xFFFF));
            const UINT t2 = static_cast<UINT>(RegAddr(m_target, j + 2));
            const UINT s2 = static_cast<UINT>(RegAddr(m_source, j + 2));
            const UINT r2 = AddSub4(subtract, RdWord(t2), RdWord(s2), carry);
            if (k != m_length) {
                carry = (r2 >> 16) & 1;
                z = z && (r2 & 0xFFFF) == 0;
            }
            Wr(kStatusAddr, static_cast<BYTE>(carry * 0x80 + z * 0x40));
            if (addSub)
                WrWord(t2, k == m_length ? 0 : static_cast<WORD>(r2 & 0xFFFF));
        }
    }

    // 2. Add and subtract finish once the progress reached or passed the
    //    length (an odd length is passed, never met).
    if (addSub && (m_activePrev == 1 || m_activePrev2 == 1)) {
        m_progress += 2;
        if (m_progress >= m_length)
            m_active = 0;
    }

    // 3. Register operations.
    if (m_active != 0) {
        switch (m_op) {
        case OP_SHIFT_UP: ShiftUp(false); break;
        case OP_SHIFT_DOWN: ShiftDown(false); break;
        case OP_SHIFT_UP_FILL: ShiftUp(true); break;
        case OP_SHIFT_DOWN_FILL: ShiftDown(true); break;
        case OP_SET: {
            const UINT base = static_cast<UINT>(RegAddr(m_target, 0));
            for (int i = 1; i < kRegBytes; ++i)
                Wr(base + i, 0);
            Wr(base, static_cast<BYTE>(m_source == 3 ? 5 : m_source));
            break;
        }
        case OP_COPY: {
            BYTE bytes[kRegBytes];
            for (int i = 0; i < kRegBytes; ++i)
                bytes[i] = Rd(static_cast<UINT>(RegAddr(m_source, i)));
            for (int i = 0; i < kRegBytes; ++i)
                Wr(static_cast<UINT>(RegAddr(m_target, i)), bytes[i]);
            break;
        }
        default:
            break;
        }
    }

    // 4. Digit counts, when a command of operation 0 stands in the command
    //    byte or the activity just fell.
    if ((Rd(kCommandAddr) & 0xF0) == 0 || (m_activePrev2 == 1 && m_activePrev != 1))
        CountZeroDigits();

    // 5. Everything but add and subtract is done in one pass; operations
    //    3-7 have no function and end like the other "none" codes.
    if (!addSub) {
        m_active = 0;
        m_progress = 6;
    }
    return 0;
}
