/*
 * Builds firmware images in memory and replays them. The map constructor groups address-sorted
 * bytes into runs, AddBlock cuts given bytes into blocks, and ForEachWrite passes the blocks in
 * insertion order, then the identification bytes.
 */
#include "calculator/FirmwareSource.h"

#include <algorithm>

FirmwareBlocks::FirmwareBlocks(const std::map<uint32_t, uint8_t>& bytes)
{
    std::vector<uint8_t> run;
    uint32_t start = 0;
    auto flush = [&] {
        if (!run.empty())
            m_blocks.push_back(Block{start, run});
        run.clear();
    };
    for (const auto& [address, value] : bytes) {
        // These bytes never enter a run; identification bytes that the map does not set stay 0.
        if (address >= kIdAddress && address < kIdAddress + kIdSize) {
            m_id[address - kIdAddress] = value;
            continue;
        }
        // A gap or a 16-byte boundary starts a new block: addresses 0x0E, 0x0F and 0x10 give a
        // 2-byte block at 0x0E and a 1-byte block at 0x10.
        const bool continues = !run.empty() && address == start + run.size() && address % kMaxBlock != 0;
        if (!continues) {
            flush();
            start = address;
        }
        run.push_back(value);
    }
    flush();
}

void FirmwareBlocks::AddBlock(uint32_t address, std::vector<uint8_t> bytes)
{
    for (size_t at = 0; at < bytes.size(); at += kMaxBlock) {
        const size_t count = std::min(kMaxBlock, bytes.size() - at);
        m_blocks.push_back(Block{address + static_cast<uint32_t>(at),
                                 std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + count)});
    }
}

void FirmwareBlocks::ForEachWrite(const Write& write) const
{
    for (const Block& block : m_blocks)
        write(block.address, block.bytes.data(), block.bytes.size());
    // Written on every call, even when no identification bytes were set.
    write(kIdAddress, m_id.data(), m_id.size());
}
