// The QR window's plain parts: the code's dots taken from the LCD pixel
// buffer, what a click on the code may open, and the size arithmetic (zoom
// from a size, the zoom after a drag, the fit into a work area, the largest
// window, the place beside the main window).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <string>

#include "qr/QrCode.h"

namespace {

using Pixels = std::array<uint8_t, 256 * 64>;

uint8_t& Dot(Pixels& p, int column, int row) {
    return p[size_t(row) * 256 + size_t(column)];
}

int BlackCount(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(0, 0, 0);
    return n;
}

TEST(QrCode, TheSquareOfEachTypeTakesEveryNonZeroDotAsBlack) {
    const struct {
        int type;
        int n;
    } cases[] = {{3, 58}, {11, 61}, {0, 61}, {5, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(qr::CodeSize(c.type), c.n);
        Pixels p{};
        // The square's corners in the three greys and black; the dots just
        // outside it on every side.
        const int last = 63 + c.n, bottom = 1 + c.n;
        Dot(p, 64, 2) = 1;
        Dot(p, last, 2) = 2;
        Dot(p, 64, bottom) = 3;
        Dot(p, last, bottom) = 1;
        Dot(p, 90, 30) = 2;
        Dot(p, 63, 2) = 3;
        Dot(p, last + 1, 2) = 3;
        Dot(p, 64, 1) = 3;
        if (bottom + 1 < 64)
            Dot(p, 64, bottom + 1) = 3;
        Dot(p, 64, 0) = 3;  // the status row
        const QImage code = qr::CodeImage(p.data(), c.n);
        ASSERT_EQ(code.size(), QSize(c.n, c.n));
        EXPECT_EQ(BlackCount(code), 5);
        for (const QPoint at : {QPoint(0, 0), QPoint(c.n - 1, 0), QPoint(0, c.n - 1), QPoint(c.n - 1, c.n - 1),
                                QPoint(26, 28)})
            EXPECT_EQ(code.pixel(at), qRgb(0, 0, 0)) << at.x() << "," << at.y();
        EXPECT_EQ(code.pixel(1, 0), qRgb(255, 255, 255));
    }
}

TEST(QrCode, OnlyAWebAddressIsOpened) {
    const std::string longAddress = "https://example.com/t6demo/qr3?pad=" + std::string(5000 - 35, '7');
    const struct {
        std::string bytes;
        const char* opens;  // null: nothing is opened
    } cases[] = {
        {"https://example.com/t6demo/qr3", "https://example.com/t6demo/qr3"},
        {"http://example.com/t6demo/qr11", "http://example.com/t6demo/qr11"},
        {"HTTPS://EXAMPLE.COM/A?b=1#c", "HTTPS://EXAMPLE.COM/A?b=1#c"},
        {longAddress, longAddress.c_str()},
        // CP932: a backslash at 0x5C, pi at 0x83 0xCE.
        {"https://example.com/\x83\xCE", "https://example.com/\u03C0"},
        {"https://example.com/a\\b", nullptr},
        // The bytes up to the first NUL are the text.
        {std::string("https://example.com/x\0 --evil", 29), "https://example.com/x"},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"ftp://example.com/", nullptr},
        {"example.com/t6demo/qr3", nullptr},
        {"/t6demo/qr3", nullptr},
        {"https://example.com/ --new-window", nullptr},
        {"https://example.com/x --incognito", nullptr},
        {" https://example.com/", nullptr},
        {"https://example.com/\n", nullptr},
        // An ideographic space (CP932 81 40) inside the host.
        {"https://exa\x81\x40mple.com/", nullptr},
        {"https://", nullptr},
        {"", nullptr},
        // Not CP932: a lead byte without its second byte.
        {"https://example.com/\x83", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 60));
        const std::optional<QString> text = qr::DecodeText(c.bytes.data(), c.bytes.size());
        const std::optional<QString> address = qr::AddressToOpen(text);
        ASSERT_EQ(address.has_value(), c.opens != nullptr);
        if (c.opens) {
            EXPECT_EQ(*address, QString::fromUtf8(c.opens));
        }
    }
    EXPECT_FALSE(qr::DecodeText(nullptr, 4).has_value());
    EXPECT_FALSE(qr::AddressToOpen(std::nullopt).has_value());
}

TEST(QrCode, ZoomFromSize) {
    const struct {
        int cw, ch;
        bool useSmaller;
        int zoom;  // 0: none
    } cases[] = {
        {61, 61, true, 1},     {122, 122, true, 2},  {183, 122, true, 2},  {183, 122, false, 3},
        {122, 183, true, 2},   {122, 183, false, 3}, {0, 183, true, 3},    {183, 0, false, 3},
        {121, 121, true, 1},   {60, 200, true, 0},   {200, 60, false, 0},  {0, 60, true, 0},
        {0, 0, true, 0},       {-1, 122, true, 0},   {122, -1, false, 0},  {610, 61, true, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr::ZoomFromSize(c.cw, c.ch, 61, c.useSmaller), c.zoom)
            << c.cw << " x " << c.ch << (c.useSmaller ? " smaller" : " larger");
}

TEST(QrCode, TheZoomADragLeadsTo) {
    // The code is 58 dots; the window was at zoom 2 (116 x 116).
    const struct {
        int cw, ch;
        int zoom;
    } cases[] = {
        {116, 116, 2},  // unchanged
        {300, 116, 5},  // one side enlarged: the larger fit decides
        {116, 200, 3},
        {200, 200, 3},  // both enlarged
        {60, 116, 1},   // one side made smaller: the smaller fit decides
        {116, 60, 1},
        {300, 60, 1},   // one larger, one smaller: the smaller
        {174, 174, 3},
        {40, 40, 1},    // below one code: zoom 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr::ZoomAfterDrag(c.cw, c.ch, 58, 2), c.zoom) << c.cw << " x " << c.ch;
}

TEST(QrCode, TheZoomOfAResizedWindow) {
    const struct {
        int cw, ch, zoom, result;
    } cases[] = {
        {122, 122, 2, 2}, {122, 60, 2, 1}, {244, 200, 1, 3}, {61, 61, 4, 1}, {300, 300, 1, 4}, {10, 10, 3, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr::ZoomOfWindow(c.cw, c.ch, 61, c.zoom), c.result) << c.cw << " x " << c.ch << " at " << c.zoom;
}

TEST(QrCode, FitZoomIsTheLargestThatTheWorkAreaHolds) {
    const struct {
        QSize work;
        int n, top;
        QMargins frame;
        int zoom;
    } cases[] = {
        // 1920 x 1040: the height decides, (1040 - 80 - 30) / 61 = 15.
        {QSize(1920, 1040), 61, 30, QMargins(), 15},
        {QSize(1920, 1040), 58, 30, QMargins(), 16},
        // The frame counts: (1040 - 80 - 30 - 24) / 61 = 14.
        {QSize(1920, 1040), 61, 30, QMargins(1, 20, 1, 4), 14},
        // A narrow area: the width decides, (500 - 80 - 2) / 58 = 7.
        {QSize(500, 1040), 58, 30, QMargins(1, 0, 1, 0), 7},
        // Not even zoom 1 fits: the zoom stays.
        {QSize(120, 120), 61, 30, QMargins(), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qr::FitZoom(c.work, c.n, c.top, c.frame, 2), c.zoom)
            << c.work.width() << " x " << c.work.height() << " N " << c.n;
}

TEST(QrCode, TheLargestWindowStaysSquareRoundTheCode) {
    // extraW 80, extraH 110 (a 30-pixel tool bar).
    EXPECT_EQ(qr::MaxTrackSize(QSize(1920, 1080), 61, 80, 110), QSize(15 * 61 + 80, 1080));
    EXPECT_EQ(qr::MaxTrackSize(QSize(600, 1080), 58, 80, 110), QSize(600, 8 * 58 + 110));
}

TEST(QrCode, BesideTheOwnerOnTheSideWithMoreRoom) {
    const QSize window(138, 150);
    const struct {
        RECT owner;
        int screenWidth;
        QMargins frame;
        RECT expected;
    } cases[] = {
        // More room on the right: one pixel right of the owner, tops level.
        {RECT{100, 50, 377, 610}, 1920, QMargins(), RECT{378, 50, 516, 200}},
        // More room on the left.
        {RECT{1500, 50, 1777, 610}, 1920, QMargins(), RECT{1361, 50, 1499, 200}},
        // Equal room: the right.
        {RECT{800, 0, 1120, 300}, 1920, QMargins(), RECT{1121, 0, 1259, 150}},
        // With a frame round the new window: its frame is what lies beside.
        {RECT{100, 50, 377, 610}, 1920, QMargins(2, 24, 3, 5), RECT{380, 74, 518, 224}},
        {RECT{1500, 50, 1777, 610}, 1920, QMargins(2, 24, 3, 5), RECT{1358, 74, 1496, 224}},
        // A screen of 10 pixels or less counts 20 wider (else: the left).
        {RECT{5, 0, 20, 10}, 10, QMargins(), RECT{21, 0, 159, 150}},
    };
    for (const auto& c : cases) {
        const RECT r = qr::BesideOwnerRect(c.owner, c.screenWidth, window, c.frame);
        EXPECT_EQ(r.left, c.expected.left) << c.owner.left;
        EXPECT_EQ(r.top, c.expected.top) << c.owner.left;
        EXPECT_EQ(r.right, c.expected.right) << c.owner.left;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.owner.left;
    }
}

}  // namespace
