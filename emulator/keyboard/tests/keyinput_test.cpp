// The key input's window-free parts: Qt key events as key messages (Ctrl from
// the modifiers, X11 auto-repeat), the key rectangles at a scale, the
// pressed-key frame pixel by pixel, the inversion and the face resize.
#include <gtest/gtest.h>

#include <QPainter>

#include <string>
#include <vector>

#include "keyboard/KeyInput.h"

using namespace keyinput;

namespace {

struct KeyEventCase {
    const char* name;
    bool press;
    int qtKey;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    int keyDown;
    const char* characters;
    bool keyUp;
    int keyUpVk;
    bool ctrl;
};

const KeyEventCase kKeyEvents[] = {
    {"digit press", true, Qt::Key_5, "5", Qt::NoModifier, false, '5', "5", false, 0, false},
    // X11 auto-repeat: a release/press pair per repeat. The press repeats the
    // key; the release must not release it.
    {"auto-repeat press", true, Qt::Key_5, "5", Qt::NoModifier, true, '5', "5", false, 0, false},
    {"auto-repeat release", false, Qt::Key_5, "5", Qt::NoModifier, true, 0, "", false, 0, false},
    {"real release", false, Qt::Key_5, "5", Qt::NoModifier, false, 0, "", true, '5', false},
    {"punctuation has no virtual key", true, Qt::Key_AsciiCircum, "^", Qt::ShiftModifier, false, 0, "^", false, 0,
     false},
    {"its release still releases", false, Qt::Key_AsciiCircum, "^", Qt::ShiftModifier, false, 0, "", true, 0,
     false},
    {"cursor key", true, Qt::Key_Down, "", Qt::NoModifier, false, VK_DOWN, "", false, 0, false},
    {"home", true, Qt::Key_Home, "", Qt::NoModifier, false, VK_HOME, "", false, 0, false},
    {"function key", true, Qt::Key_F4, "", Qt::NoModifier, false, 0x73, "", false, 0, false},
    {"keypad enter", true, Qt::Key_Enter, "\r", Qt::KeypadModifier, false, VK_RETURN, "\r", false, 0, false},
    {"ctrl pressed", true, Qt::Key_Control, "", Qt::NoModifier, false, VK_CONTROL, "", false, 0, true},
    {"ctrl+c", true, Qt::Key_C, "\x03", Qt::ControlModifier, false, 'C', "\x03", false, 0, true},
    // A key let go while Ctrl stays down keeps Ctrl held: the next C captures
    // again.
    {"c released, ctrl held", false, Qt::Key_C, "", Qt::ControlModifier, false, 0, "", true, 'C', true},
    {"ctrl released", false, Qt::Key_Control, "", Qt::ControlModifier, false, 0, "", true, VK_CONTROL, false},
    {"insert", true, Qt::Key_Insert, "", Qt::ControlModifier, false, VK_INSERT, "", false, 0, true},
};

TEST(KeyInput, KeyEventsBecomeKeyMessages) {
    for (const KeyEventCase& c : kKeyEvents) {
        SCOPED_TRACE(c.name);
        const KeyMessages m =
            TranslateKeyEvent(c.press, c.qtKey, QString::fromLatin1(c.text), c.modifiers, c.autoRepeat);
        EXPECT_EQ(m.keyDown, c.keyDown);
        EXPECT_EQ(m.characters, QString::fromLatin1(c.characters));
        EXPECT_EQ(m.keyUp, c.keyUp);
        EXPECT_EQ(m.keyUpVk, c.keyUpVk);
        EXPECT_EQ(m.ctrl, c.ctrl);
    }
}

TEST(KeyInput, VirtualKeysOfTheModelsTable) {
    // Every virtual key the model's PC-keyboard table names comes from a Qt key.
    const std::pair<int, int> keys[] = {
        {Qt::Key_F1, 0x70},      {Qt::Key_F3, 0x72},     {Qt::Key_F4, 0x73},    {Qt::Key_F5, 0x74},
        {Qt::Key_Home, 0x24},    {Qt::Key_Left, 0x25},   {Qt::Key_Up, 0x26},    {Qt::Key_Right, 0x27},
        {Qt::Key_Down, 0x28},    {Qt::Key_Delete, 0x2E}, {Qt::Key_Backspace, 0x08}, {Qt::Key_Return, 0x0D},
        {Qt::Key_Tab, 0x09},     {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_Insert, 0x2D},
        {Qt::Key_A, 'A'},        {Qt::Key_Z, 'Z'},       {Qt::Key_0, '0'},      {Qt::Key_9, '9'},
        {Qt::Key_Plus, 0},       {Qt::Key_ParenLeft, 0},
    };
    for (auto [qt, vk] : keys) EXPECT_EQ(VirtualKeyOf(qt), vk) << std::hex << qt;
}

TEST(KeyInput, KeySequenceIsTheTwelveFixedKeys) {
    const std::vector<std::pair<int, int>> expected = {
        {'b', 0}, {0, 0x24}, {0, 0x24}, {'o', 0}, {'e', 0}, {0, 0x28},
        {0, 0x28}, {'o', 0}, {0, 0x28}, {0, 0x28}, {'o', 0}, {'o', 0},
    };
    ASSERT_EQ(kKeySequenceLength, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(kKeySequence[i].character, expected[size_t(i)].first) << i;
        EXPECT_EQ(kKeySequence[i].virtualKey, expected[size_t(i)].second) << i;
    }
}

TEST(KeyInput, HitRectTruncatesAndIncludesItsBorders) {
    // [7] at half size below a 30-pixel bar: 58 x 0.5 = 29, 763 x 0.5 = 381.5,
    // 71 x 0.5 = 35.5.
    const KeyInfo seven{4, 1, 58, 763, 71, 71};
    const QRect r = KeyHitRect(seven, 0.5, 0.5, 30);
    EXPECT_EQ(r.left(), 29);
    EXPECT_EQ(r.top(), 30 + 381);
    EXPECT_EQ(r.right(), 29 + 35);
    EXPECT_EQ(r.bottom(), 411 + 35);
    EXPECT_TRUE(r.contains(QPoint(64, 446)));   // the border pixel (x = right) hits
    EXPECT_TRUE(r.contains(QPoint(29, 411)));
    EXPECT_FALSE(r.contains(QPoint(65, 446)));
    EXPECT_FALSE(r.contains(QPoint(64, 447)));
    EXPECT_FALSE(r.contains(QPoint(28, 420)));
}

TEST(KeyInput, DrawRectRoundsHalvesAwayFromZero) {
    const KeyInfo seven{4, 1, 58, 763, 71, 71};
    const QRect r = KeyDrawRect(seven, 0.5, 0.5, 30);
    EXPECT_EQ(r, QRect(29, 30 + 382, 36, 36));
    // At a scale of 1 the rectangle is the key's own.
    EXPECT_EQ(KeyDrawRect(seven, 1.0, 1.0, 0), QRect(58, 763, 71, 71));
}

// The frame of an 8 x 8 key with corners (3, 3) and (10, 10): two pixels
// outside the key on every side, bevelled at the corners.
const char* const kFrameArt[14] = {
    "..............",
    ".....####.....",
    "...########...",
    "..####..####..",
    "..##......##..",
    ".###......###.",
    ".##........##.",
    ".##........##.",
    ".###......###.",
    "..##......##..",
    "..####..####..",
    "...########...",
    ".....####.....",
    "..............",
};

TEST(KeyInput, FrameSetsExactlyItsPixels) {
    QImage image(14, 14, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter dc(&image);
        DrawKeyFrame(dc, 3, 3, 10, 10, ColorOfRef(0xFF00FF));
    }
    const QRgb magenta = qRgb(0xFF, 0x00, 0xFF);
    for (int y = 0; y < 14; ++y) {
        std::string row;
        for (int x = 0; x < 14; ++x) {
            const QRgb p = image.pixel(x, y);
            row += p == magenta ? '#' : p == qRgb(255, 255, 255) ? '.' : '?';
        }
        EXPECT_EQ(row, kFrameArt[y]) << "row " << y;
    }
}

TEST(KeyInput, ColourRefIsBlueGreenRed) {
    EXPECT_EQ(ColorOfRef(0xABABAB), QColor(0xAB, 0xAB, 0xAB));
    EXPECT_EQ(ColorOfRef(0x00FF8040), QColor(0x40, 0x80, 0xFF));
}

TEST(KeyInput, InvertFlipsEveryColourBitInsideOnly) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(0x12, 0x34, 0x56));
    {
        QPainter dc(&image);
        InvertRect(dc, QRect(1, 1, 3, 2));
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            const QRgb want = inside ? qRgb(0xED, 0xCB, 0xA9) : qRgb(0x12, 0x34, 0x56);
            EXPECT_EQ(image.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(KeyInput, FaceShrinksByAreaAndGrowsSmoothly) {
    // Columns alternating black and white: halving by area averages each
    // pair into a mid grey everywhere.
    QImage stripes(8, 8, QImage::Format_ARGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage half = ResizeFace(stripes, 4, 4);
    ASSERT_EQ(half.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_NEAR(qRed(half.pixel(x, y)), 128, 1) << x << "," << y;

    // Growing keeps a flat picture flat and makes a soft edge between two
    // flat halves.
    QImage halves(4, 2, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) halves.setPixel(x, y, x < 2 ? qRgb(0, 0, 0) : qRgb(200, 200, 200));
    const QImage big = ResizeFace(halves, 16, 8);
    ASSERT_EQ(big.size(), QSize(16, 8));
    EXPECT_EQ(qRed(big.pixel(0, 4)), 0);
    EXPECT_EQ(qRed(big.pixel(15, 4)), 200);
    const int middle = qRed(big.pixel(8, 4));
    EXPECT_GT(middle, 0);
    EXPECT_LT(middle, 200);

    EXPECT_TRUE(ResizeFace(QImage(), 4, 4).isNull());
    EXPECT_TRUE(ResizeFace(stripes, 0, 4).isNull());
}

}  // namespace
