// Code page 932 through iconv: Japanese text round trips, 0x5C stays a
// backslash (also as the second byte of a double-byte character), and
// what cannot be converted is marked and reported.
#include <gtest/gtest.h>

#include "platform/Cp932.h"

using platform::DecodeCp932;
using platform::EncodeCp932;

namespace {

TEST(Cp932, JapaneseTextRoundTrips) {
    const char* texts[] = {
        "注意！：ONキーが押されました！",
        "ＯＦＦされました！",
        "キャンセル",
        "半角ｶﾀｶﾅ and ASCII 0-9 ~",
        "①②③ ～ ∑",  // characters only code page 932 has
        "",
    };
    for (const char* t : texts) {
        const QString text = QString::fromUtf8(t);
        bool ok = false;
        const QByteArray bytes = EncodeCp932(text, &ok);
        EXPECT_TRUE(ok) << t;
        EXPECT_EQ(DecodeCp932(bytes, &ok), text) << t;
        EXPECT_TRUE(ok) << t;
    }
}

TEST(Cp932, KnownBytes) {
    EXPECT_EQ(EncodeCp932(QString::fromUtf8("注意")), QByteArray("\x92\x8D\x88\xD3"));
    EXPECT_EQ(EncodeCp932(QString::fromUtf8("ｱ")), QByteArray("\xB1"));
    EXPECT_EQ(DecodeCp932(QByteArray("\x82\xA0")), QString::fromUtf8("あ"));
}

TEST(Cp932, ByteFiveCIsABackslash) {
    EXPECT_EQ(DecodeCp932(QByteArray("C:\\logs\\001-01.log")), QStringLiteral("C:\\logs\\001-01.log"));
    EXPECT_EQ(EncodeCp932(QStringLiteral("a\\b")), QByteArray("a\x5C" "b"));
    EXPECT_EQ(DecodeCp932(QByteArray("~")), QStringLiteral("~"));
    // 0x5C as the second byte of a character belongs to that character.
    EXPECT_EQ(DecodeCp932(QByteArray("\x83\x5C\x5C\x95\x5C")), QString::fromUtf8("ソ\\表"));
    EXPECT_EQ(EncodeCp932(QString::fromUtf8("ソ\\表")), QByteArray("\x83\x5C\x5C\x95\x5C"));
}

TEST(Cp932, WhatCannotBeConvertedIsMarked) {
    bool ok = true;
    // 0xA0 and 0xFD-0xFF are no characters; a lead byte at the very end is cut off.
    EXPECT_EQ(DecodeCp932(QByteArray("a\xFF" "b"), &ok), QString::fromUtf8("a\uFFFDb"));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(DecodeCp932(QByteArray("ab\x83"), &ok), QString::fromUtf8("ab\uFFFD"));
    EXPECT_FALSE(ok);

    ok = true;
    EXPECT_EQ(EncodeCp932(QString::fromUtf8("a😀b€"), &ok), QByteArray("a?b?"));
    EXPECT_FALSE(ok);
}

TEST(Cp932, PrefixNeverSplitsADoubleByteCharacter) {
    // "あ" is 82 A0; "ｱ" (B1) and 0xA0 are single bytes; 0x5C after a lead
    // byte is that character's second byte.
    struct Case {
        QByteArray bytes;
        qsizetype max;
        QByteArray expected;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a\x82\xA0", 2, "a"},
        {"a\x82\xA0", 3, "a\x82\xA0"},
        {"\x82\xA0\x82\xA0", 3, "\x82\xA0"},
        {"\xB1\xB1\x82\xA0", 3, "\xB1\xB1"},
        {"\x95\x5C\x5C", 2, "\x95\x5C"},
        {"\xA0\xE0\x40", 2, "\xA0"},
        {"\x82\xA0", 1, ""},
        {"", 0, ""},
        // A lead byte at the very end is kept when nothing is cut.
        {"ab\x83", 3, "ab\x83"},
        {"ab\x83", 2, "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::Cp932Prefix(c.bytes, c.max), c.expected) << c.bytes.toHex().constData() << " max " << c.max;

    // A line of 300 bytes: the first 255 bytes, or 254 where byte 254 opens
    // a character.
    const QByteArray ascii(300, 'x');
    EXPECT_EQ(platform::Cp932Prefix(ascii, 255).size(), 255);
    const QByteArray kanji = QByteArray("x") + QByteArray("\x82\xA0").repeated(150);
    EXPECT_EQ(platform::Cp932Prefix(kanji, 255).size(), 255);
    const QByteArray shifted = QByteArray("\x82\xA0").repeated(150);
    EXPECT_EQ(platform::Cp932Prefix(shifted, 255).size(), 254);
}

}  // namespace
