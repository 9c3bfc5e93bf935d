#include "precision/DataMemory.h"

#include "Corvex.h"

namespace precision {

bool SimulatorMemory::Read(uint32_t address, uint8_t* out, uint32_t count) {
    return ReadDataMemory(address, count, out) == SIM_OK;
}

bool SimulatorMemory::Write(uint32_t address, const uint8_t* data, uint32_t count) {
    // The library's interface takes a writable pointer; it only reads it.
    return WriteDataMemory(address, count, const_cast<uint8_t*>(data)) == SIM_OK;
}

bool SimulatorMemory::WriteBit(uint32_t address, uint8_t bit, uint8_t value) {
    return WriteBitDataMemory(address, bit, value) == SIM_OK;
}

}  // namespace precision
