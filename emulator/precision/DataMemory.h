// The calculator's data memory as the precision check reaches it: three
// calls of the simulator library, behind an interface so the run can be
// driven by a stand-in firmware in tests.
#pragma once

#include <cstdint>

namespace precision {

class DataMemory {
public:
    virtual ~DataMemory() = default;
    // Each returns false when the access failed: the memory refused it, or
    // the simulator's lock could not be had in time (a failed read leaves
    // out undefined). The run ends at a failed call.
    virtual bool Read(uint32_t address, uint8_t* out, uint32_t count) = 0;
    virtual bool Write(uint32_t address, const uint8_t* data, uint32_t count) = 0;
    virtual bool WriteBit(uint32_t address, uint8_t bit, uint8_t value) = 0;
};

// The running core's data memory through the simulator library; each call
// takes the library's lock, so the firmware sees it between two
// instructions.
class SimulatorMemory final : public DataMemory {
public:
    bool Read(uint32_t address, uint8_t* out, uint32_t count) override;
    bool Write(uint32_t address, const uint8_t* data, uint32_t count) override;
    bool WriteBit(uint32_t address, uint8_t bit, uint8_t value) override;
};

}  // namespace precision
