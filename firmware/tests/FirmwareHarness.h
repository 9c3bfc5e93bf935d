// A headless host for the demo firmware: one core set up as the emulator
// sets it up, the firmware image written into it, and a small mailbox
// service in place of the emulator's: key requests are answered from a
// queue through the key interrupt, every other request through the answer
// interrupt, and the display planes are captured into a 256 x 64 pixel
// buffer (values 0-3) at every screen update and key request.
//
// The core runs one instruction at a time as the simulator's run thread
// does: after an instruction that leaves it stopped, the request is served
// and the core is woken with m_CheckInterrupt.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Corvexcore.h"
#include "FirmwareImage.h"
#include "LcdText.h"


namespace fwtest {

inline constexpr uint32_t kMailbox = 0x88DFF;
inline constexpr uint32_t kRequest = 0x88E00;
inline constexpr uint32_t kAnswerKi = 0x88E01;
inline constexpr uint32_t kAnswerKo = 0x88E02;
inline constexpr uint32_t kIrq = 0xF014;
inline constexpr uint32_t kPlane0 = 0xF800;
inline constexpr uint32_t kPlane1 = 0x89000;
inline constexpr int kWidth = 256;
inline constexpr int kHeight = 64;

using Pixels = std::array<uint8_t, kWidth * kHeight>;

struct Key {
    uint8_t ki;
    uint8_t ko;
};

class FirmwareHost {
public:
    enum class Stop { Idle, Budget, Halt, Undefined, Failed, NotWoken };

    FirmwareHost()
    {
        m_core.m_SetMemoryModel(1);
        m_core.m_SetCodeMemorySize(0x0, 0x7FFFF);
        m_core.m_SetDataMemorySize(0x9000, 0x18FFFF);
        m_core.m_SetRomWindowSize(0x0, 0x8FFF);
        m_core.m_SetPeriBCD(1);
        m_core.m_SetCodeMemoryDefaultCode(0x0000);
        InstallInterruptTable();
        std::vector<BYTE> zeros(256, 0);
        m_core.m_WriteDataMemory(kMailbox, 256, zeros.data());
        ForEachFirmwareWrite([this](uint32_t address, const uint8_t* bytes, size_t count) {
            std::vector<BYTE> copy(bytes, bytes + count);
            m_writeResults.push_back(m_core.m_WriteCodeMemory(address, UINT(count), copy.data()));
        });
        BYTE zero = 0;
        m_core.m_WriteDataMemory(0xF050, 1, &zero);
        Reset();
    }

    // The host-side reset of the emulator: answers and planes cleared, core reset.
    void Reset()
    {
        BYTE zero = 0;
        m_core.m_WriteDataMemory(kAnswerKi, 1, &zero);
        m_core.m_WriteDataMemory(kAnswerKo, 1, &zero);
        std::vector<BYTE> zeros(2048, 0);
        m_core.m_WriteDataMemory(kPlane0, 2048, zeros.data());
        m_core.m_WriteDataMemory(kPlane1, 2048, zeros.data());
        m_pixels.fill(0);
        m_core.m_SimReset();
        m_pendingKeyRequest = false;
    }

    void PushKey(Key key) { m_keys.push_back(key); }

    // Runs until the firmware waits for a key while the queue is empty
    // (Idle; that key request stays unanswered), or until something is
    // wrong. Every other request is served on the way.
    Stop RunUntilIdle(uint64_t budget = 5'000'000)
    {
        if (m_pendingKeyRequest) {
            if (m_keys.empty()) return Stop::Idle;
            if (!AnswerKey()) return Stop::NotWoken;
        }
        for (uint64_t n = 0; n < budget; ++n) {
            if (m_core.m_Execute() != 0) return Stop::Failed;
            ++m_executed;
            switch (m_core.m_bySimRun) {
            case SIMRUN_EXECUTE: continue;
            case SIMRUN_HALT: return Stop::Halt;
            case SIMRUN_UNDEFINED: return Stop::Undefined;
            case SIMRUN_STOP: break;
            }
            BYTE code = 0;
            m_core.m_ReadDataMemory(kRequest, 1, &code);
            m_requests.push_back(code);
            if (code == 1) {
                Capture();
                m_pendingKeyRequest = true;
                if (m_keys.empty()) return Stop::Idle;
                if (!AnswerKey()) return Stop::NotWoken;
                continue;
            }
            if (code == 4) {
                Capture();
                ++m_screenUpdates;
                if (m_firstScreenAt == 0) m_firstScreenAt = m_executed;
            }
            if (!Answer(0, 0, 5)) return Stop::NotWoken;
        }
        return Stop::Budget;
    }

    // Answers the waiting key request with no key: (0, 0) through the answer
    // interrupt, as the emulator does when no key came in time.
    bool AnswerNoKey()
    {
        if (!m_pendingKeyRequest) return false;
        m_pendingKeyRequest = false;
        return Answer(0, 0, 5);
    }

    // Pixel buffer as the emulator builds it from the two planes.
    void Capture()
    {
        std::vector<BYTE> p0(2048), p1(2048);
        m_core.m_ReadDataMemory(kPlane0, 2048, p0.data());
        m_core.m_ReadDataMemory(kPlane1, 2048, p1.data());
        m_pixels.fill(0);
        for (int r = 0; r < 64; ++r)
            for (int b = 0; b < 24; ++b)
                for (int k = 7; k >= 0; --k) {
                    uint8_t v = 0;
                    if (p0[32 * r + b] >> k & 1) v |= 1;
                    if (p1[32 * r + b] >> k & 1) v |= 2;
                    m_pixels[r * kWidth + 8 * b + (7 - k)] = v;
                }
    }

    // Calls the firmware routine at address as a subroutine, with the
    // registers R0-R15 as given, the stack pointer at the top of the stack
    // and the link register at a return address that nothing else reaches.
    // Runs until the routine returns there; false when it does not within
    // budget instructions or an instruction fails. The registers after the
    // return go to regs.
    bool Call(uint32_t address, std::array<uint8_t, 16>& regs, uint64_t budget = 2'000'000)
    {
        constexpr uint32_t kReturn = 0x0006; // an unused vector word
        for (BYTE r = 0; r < 16; ++r) m_core.m_WriteReg(r, regs[r]);
        m_core.m_WriteReg(kRegSp, 0xF000);
        m_core.m_WriteReg(kRegLr, kReturn);
        m_core.m_WriteReg(kRegLcsr, 0);
        m_core.m_WriteReg(kRegCsr, 0);
        m_core.m_WriteReg(kRegPc, address);
        bool returned = false;
        for (uint64_t n = 0; n < budget; ++n) {
            if (m_core.m_Execute() != 0 || m_core.m_bySimRun != SIMRUN_EXECUTE) break;
            UINT pc = 0;
            m_core.m_ReadReg(kRegPc, &pc);
            if (pc == kReturn) {
                returned = true;
                break;
            }
        }
        for (BYTE r = 0; r < 16; ++r) {
            UINT v = 0;
            m_core.m_ReadReg(r, &v);
            regs[r] = uint8_t(v);
        }
        return returned;
    }

    void WriteData(uint32_t address, const std::vector<uint8_t>& bytes)
    {
        std::vector<BYTE> copy(bytes.begin(), bytes.end());
        m_core.m_WriteDataMemory(address, UINT(copy.size()), copy.data());
    }
    std::vector<uint8_t> ReadData(uint32_t address, size_t count)
    {
        std::vector<BYTE> out(count);
        m_core.m_ReadDataMemory(address, UINT(count), out.data());
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    // A NUL-terminated text of data memory (at most max bytes).
    std::string ReadText(uint32_t address, size_t max = 1024)
    {
        std::string out;
        for (uint8_t b : ReadData(address, max)) {
            if (b == 0) break;
            out += char(b);
        }
        return out;
    }

    static constexpr BYTE kRegPc = 16, kRegLr = 17, kRegCsr = 21, kRegLcsr = 22, kRegSp = 30;

    const Pixels& pixels() const { return m_pixels; }
    uint8_t Pixel(int x, int y) const { return m_pixels[y * kWidth + x]; }
    const std::vector<int>& requests() const { return m_requests; }
    int screenUpdates() const { return m_screenUpdates; }
    uint64_t firstScreenAt() const { return m_firstScreenAt; }
    uint64_t executed() const { return m_executed; }
    const std::vector<int>& writeResults() const { return m_writeResults; }
    CCorvexcore& core() { return m_core; }

    // The LCD as a picture (WriteLcdPicture).
    bool WritePicture(const std::string& path, int scale = 4) const { return WriteLcdPicture(m_pixels.data(), path, scale); }

private:
    bool AnswerKey()
    {
        const Key key = m_keys.front();
        m_keys.pop_front();
        m_pendingKeyRequest = false;
        return Answer(key.ki, key.ko, 1);
    }

    // Writes the answer, raises the interrupt request bit and wakes the core
    // as the run thread does while the core stands by.
    bool Answer(uint8_t ki, uint8_t ko, int bit)
    {
        m_core.m_WriteDataMemory(kAnswerKi, 1, &ki);
        m_core.m_WriteDataMemory(kAnswerKo, 1, &ko);
        m_core.m_WriteBitDataMemory(kIrq, BYTE(bit), 1);
        m_core.m_CheckInterrupt();
        return m_core.m_bySimRun == SIMRUN_EXECUTE;
    }

    void InstallInterruptTable()
    {
        struct Row {
            UINT vector, ie;
            BYTE ieBit;
            UINT irq;
            BYTE irqBit;
            const char* name;
        };
        const Row rows[18] = {
            {0x08, 0, 0, 0xF014, 0, "WDTINT"},          {0x0A, 0xF010, 1, 0xF014, 1, "XI0INT"},
            {0x0C, 0xF010, 2, 0xF014, 2, "XI1INT"},     {0x0E, 0xF010, 3, 0xF014, 3, "XI2INT"},
            {0x10, 0xF010, 4, 0xF014, 4, "XI3INT"},     {0x12, 0xF010, 5, 0xF014, 5, "TM0INT"},
            {0x14, 0xF010, 6, 0xF014, 6, "L256SINT"},   {0x16, 0xF010, 7, 0xF014, 7, "L1024SINT"},
            {0x18, 0xF011, 0, 0xF015, 0, "L4096SINT"},  {0x1A, 0xF011, 1, 0xF015, 1, "L16384SINT"},
            {0x1C, 0xF011, 2, 0xF015, 2, "SIO0INT"},    {0x1E, 0xF011, 3, 0xF015, 3, "I2C0INT"},
            {0x20, 0xF011, 4, 0xF015, 4, "I2C1INT"},    {0x22, 0xF011, 5, 0xF015, 5, "BENDINT"},
            {0x24, 0xF011, 6, 0xF015, 6, "BLOWINT"},    {0x26, 0xF011, 7, 0xF015, 7, "RTCINT"},
            {0x28, 0xF012, 0, 0xF016, 0, "AL0INT"},     {0x2A, 0xF012, 1, 0xF016, 1, "AL1INT"},
        };
        _CORVEX_INTERRUPT_TABLE table[18] = {};
        for (int i = 0; i < 18; ++i) {
            table[i].dwVector = rows[i].vector;
            table[i].dwIEAddr = rows[i].ie;
            table[i].bIEBit = rows[i].ieBit;
            table[i].dwIRQAddr = rows[i].irq;
            table[i].bIRQBit = rows[i].irqBit;
            std::snprintf(table[i].szName, sizeof table[i].szName, "%s", rows[i].name);
        }
        m_tableResult = m_core.m_SetInterruptTable(18, table);
    }

    CCorvexcore m_core;
    Pixels m_pixels{};
    std::deque<Key> m_keys;
    std::vector<int> m_requests;
    std::vector<int> m_writeResults;
    int m_screenUpdates = 0;
    int m_tableResult = 0;
    uint64_t m_firstScreenAt = 0;
    uint64_t m_executed = 0;
    bool m_pendingKeyRequest = false;
};

inline const char* StopName(FirmwareHost::Stop s)
{
    switch (s) {
    case FirmwareHost::Stop::Idle: return "idle";
    case FirmwareHost::Stop::Budget: return "instruction budget used up";
    case FirmwareHost::Stop::Halt: return "HALT";
    case FirmwareHost::Stop::Undefined: return "undefined instruction";
    case FirmwareHost::Stop::Failed: return "failed access";
    case FirmwareHost::Stop::NotWoken: return "answer did not wake the core";
    }
    return "?";
}

} // namespace fwtest
