// Checks the embedded face picture against the key table and LCD geometry:
// size, opacity, the flat glass under the painted LCD areas, and every key
// cap filling its rectangle inside a clear band of body colour.
#include "ModelData.h"
#include "TessaronModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>

namespace {

struct FreeDeleter {
    void operator()(TessaronBitmap* b) const { std::free(b); }
};
using BitmapPtr = std::unique_ptr<TessaronBitmap, FreeDeleter>;

uint32_t Pixel(const TessaronBitmap& b, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, b.pixels + size_t(y) * size_t(b.stride) + size_t(x) * 4, 4);
    return v; // 0xAARRGGBB
}

int Luma(uint32_t p)
{
    return (299 * int((p >> 16) & 0xFF) + 587 * int((p >> 8) & 0xFF) + 114 * int(p & 0xFF)) / 1000;
}

class FaceArtwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        HBITMAP raw = nullptr;
        ASSERT_EQ(LoadBitmapData(&raw), 0);
        ASSERT_NE(raw, nullptr);
        face.reset(raw);
    }
    BitmapPtr face;
};

TEST_F(FaceArtwork, SizeAndLayout)
{
    int32_t w = 0, h = 0;
    ASSERT_NE(GetFaceSize(&w, &h), 0);
    EXPECT_EQ(face->width, w);
    EXPECT_EQ(face->height, h);
    EXPECT_EQ(face->width, 554);
    EXPECT_EQ(face->height, 1120);
    EXPECT_EQ(face->stride, 4 * face->width);
}

TEST_F(FaceArtwork, EveryLoadIsANewCopy)
{
    HBITMAP second = nullptr;
    ASSERT_EQ(LoadBitmapData(&second), 0);
    BitmapPtr guard(second);
    EXPECT_NE(second, face.get());
    EXPECT_EQ(std::memcmp(second->pixels, face->pixels, size_t(face->stride) * size_t(face->height)), 0);
    EXPECT_NE(LoadBitmapData(nullptr), 0);
}

TEST_F(FaceArtwork, Opaque)
{
    for (int y = 0; y < face->height; ++y)
        for (int x = 0; x < face->width; ++x)
            ASSERT_EQ(Pixel(*face, x, y) >> 24, 0xFFu) << x << "," << y;
}

// The program paints the dots and the status symbols on the LCD background
// colour; the glass under them and between them must be that colour.
TEST_F(FaceArtwork, GlassUnderTheLcdAreas)
{
    using namespace tessmodel;
    const uint32_t glass = 0xFF000000u | (uint32_t(kLcdR) << 16) | (uint32_t(kLcdG) << 8) | kLcdB;
    const int left = std::min(kDisplayX, kSymbolX);
    const int right = std::max(kDisplayX + kDisplayWidth, kSymbolX + kSymbolWidth);
    for (int y = kSymbolY; y < kDisplayY + kDisplayHeight; ++y)
        for (int x = left; x < right; ++x)
            ASSERT_EQ(Pixel(*face, x, y), glass) << x << "," << y;
}

// Each cap fills exactly its rectangle (every edge pixel differs from the
// body) and is surrounded by a band of at least 3 pixels of one body colour,
// where the program draws the pressed-key frame.
TEST_F(FaceArtwork, KeyCapsWithClearBand)
{
    constexpr int kBand = 3;
    const KeyInfo first = GetKeyInfo(0);
    const uint32_t body = Pixel(*face, first.nX - 1, first.nY - 1);
    for (int i = 0; i < GetKeyCount(); ++i) {
        const KeyInfo k = GetKeyInfo(i);
        SCOPED_TRACE("key " + std::to_string(i));
        ASSERT_GE(k.nY, GetKeyPosition());
        ASSERT_GE(k.nX - kBand, 0);
        ASSERT_GE(k.nY - kBand, 0);
        ASSERT_LE(k.nX + k.nWidth + kBand, face->width);
        ASSERT_LE(k.nY + k.nHeight + kBand, face->height);
        for (int y = k.nY - kBand; y < k.nY + k.nHeight + kBand; ++y) {
            for (int x = k.nX - kBand; x < k.nX + k.nWidth + kBand; ++x) {
                const bool inside = x >= k.nX && x < k.nX + k.nWidth && y >= k.nY && y < k.nY + k.nHeight;
                const bool edge = inside && (x == k.nX || y == k.nY || x == k.nX + k.nWidth - 1 ||
                                             y == k.nY + k.nHeight - 1);
                if (!inside) {
                    ASSERT_EQ(Pixel(*face, x, y), body) << "band pixel " << x << "," << y;
                } else if (edge) {
                    ASSERT_NE(Pixel(*face, x, y), body) << "cap edge " << x << "," << y;
                }
            }
        }
        // A label: in the cap's middle some pixels stand out clearly from the
        // cap face at the same row.
        int differing = 0;
        for (int y = k.nY + k.nHeight / 4; y < k.nY + 3 * k.nHeight / 4; ++y) {
            const int reference = Luma(Pixel(*face, k.nX + 6, y));
            for (int x = k.nX + k.nWidth / 4; x < k.nX + 3 * k.nWidth / 4; ++x)
                differing += std::abs(Luma(Pixel(*face, x, y)) - reference) > 60 ? 1 : 0;
        }
        EXPECT_GT(differing, 10);
    }
}

} // namespace
