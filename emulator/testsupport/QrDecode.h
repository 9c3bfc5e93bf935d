// QR codes read back with libzbar, as a phone would read them off the
// screen: from an 8-bit grey picture, or from a picture the program made
// (turned grey first).
#pragma once

#include <zbar.h>

#include <QImage>

#include <cstdint>
#include <string>

namespace qrtest {

// The text of the QR code in a w x h grey picture (one byte a pixel, rows
// without padding); empty when libzbar finds none.
inline std::string DecodeQrGrey(const uint8_t* grey, int w, int h) {
    using namespace zbar;  // the C interface, which the C++ header puts there
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(w), unsigned(h));
    zbar_image_set_data(image, grey, size_t(w) * size_t(h), nullptr);
    std::string out;
    if (zbar_scan_image(scanner, image) > 0)
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
            if (zbar_symbol_get_type(s) == ZBAR_QRCODE) out = zbar_symbol_get_data(s);
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

// The text of the QR code in picture, with quiet white pixels added round
// it (a picture of the code alone has none of its own).
inline std::string DecodeQrImage(const QImage& picture, int quiet = 0) {
    QImage grey(picture.width() + 2 * quiet, picture.height() + 2 * quiet, QImage::Format_Grayscale8);
    grey.fill(255);
    const QImage source = picture.convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y)
        std::copy(source.constScanLine(y), source.constScanLine(y) + source.width(), grey.scanLine(y + quiet) + quiet);
    // Rows without padding, as libzbar reads them.
    std::string packed;
    packed.reserve(size_t(grey.width()) * size_t(grey.height()));
    for (int y = 0; y < grey.height(); ++y)
        packed.append(reinterpret_cast<const char*>(grey.constScanLine(y)), size_t(grey.width()));
    return DecodeQrGrey(reinterpret_cast<const uint8_t*>(packed.data()), grey.width(), grey.height());
}

}  // namespace qrtest
