// The text the firmware leaves for the QR window, as any bytes of any length:
// the window decodes it as CP932 (up to a NUL) and a click opens it only when
// it is one absolute http or https address with a host. Nothing is read past
// the text, and whatever the gate lets through starts with its scheme, holds
// no blank or control character and passes the gate again unchanged.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "qr/QrCode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so a read past the text is caught.
    std::unique_ptr<char[]> text(new char[size ? size : 1]);
    std::memcpy(text.get(), data, size);
    const std::optional<QString> wide = qr::DecodeText(text.get(), size);
    const std::optional<QString> open = qr::AddressToOpen(wide);
    if (!open) return 0;
    FUZZ_CHECK(wide && *open == *wide, "the gate changed the text it let through");
    const QString lower = open->toLower();
    FUZZ_CHECK(lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")),
               "an address to open without an http or https scheme");
    for (const QChar c : *open)
        FUZZ_CHECK(c.unicode() > 0x20 && c.category() != QChar::Other_Control && !c.isSpace(),
                   "an address to open holding a blank or a control character");
    FUZZ_CHECK(qr::AddressToOpen(open) == open, "the gate is not stable on its own answer");
    return 0;
}
