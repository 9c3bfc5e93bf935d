// The program's built-in firmware image as a FirmwareSource.
#include "calculator/FirmwareSource.h"

#if __has_include("FirmwareImage.h")
#include "FirmwareImage.h"
// Set only when the image header exists; without it, ForEachWrite never calls write at all, not
// even for the identification block.
#define TESS_HAS_FIRMWARE_IMAGE 1
#endif

namespace {

class BuiltinImage final : public FirmwareSource {
public:
    void ForEachWrite(const Write& write) const override
    {
#if defined(TESS_HAS_FIRMWARE_IMAGE)
        ForEachFirmwareWrite([&](uint32_t address, const uint8_t* bytes, size_t count) {
            write(address, bytes, count);
        });
#else
        (void)write;
#endif
    }
};

} // namespace

const FirmwareSource& BuiltinFirmware()
{
    // Constructed on the first call and kept until the program ends, so the returned reference
    // stays valid.
    static const BuiltinImage image;
    return image;
}
