// The firmware image that the simulator set-up writes into code memory: blocks
// of a code address and 1 to 16 bytes, each address once, then the 18-byte
// identification block at 0x71FEE. The program passes its built-in image;
// tests pass small programs of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class FirmwareSource {
public:
    static constexpr uint32_t kIdAddress = 0x71FEE;
    static constexpr size_t kIdSize = 18;
    static constexpr size_t kMaxBlock = 16;

    using Write = std::function<void(uint32_t address, const uint8_t* bytes, size_t count)>;

    virtual ~FirmwareSource() = default;
    // Calls write for every block in order, the identification block last.
    virtual void ForEachWrite(const Write& write) const = 0;
};

// An image held in memory.
class FirmwareBlocks final : public FirmwareSource {
public:
    FirmwareBlocks() = default;
    // Cuts the bytes into blocks of 1-16 contiguous bytes that never cross a
    // 16-byte boundary. Bytes of the identification block's addresses go to
    // the identification block instead.
    explicit FirmwareBlocks(const std::map<uint32_t, uint8_t>& bytes);

    // Appends one block (1-16 bytes; longer runs are cut into several).
    void AddBlock(uint32_t address, std::vector<uint8_t> bytes);
    void SetIdBlock(const std::array<uint8_t, kIdSize>& id) { m_id = id; }

    void ForEachWrite(const Write& write) const override;

    size_t BlockCount() const { return m_blocks.size(); }

private:
    struct Block {
        uint32_t address;
        std::vector<uint8_t> bytes;
    };
    std::vector<Block> m_blocks;
    std::array<uint8_t, kIdSize> m_id{};
};

// The program's own firmware image (the demo firmware assembled at build
// time); an image without blocks when the program was built without it.
const FirmwareSource& BuiltinFirmware();
