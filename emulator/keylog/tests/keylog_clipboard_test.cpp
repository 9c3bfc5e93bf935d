// The key log's copy as bytes: the growable byte string, the three forms
// (plain text, rich text, HTML fragment) for tables of characters, the
// clipboard HTML document with its offsets read back from its header, and
// the forms as the Linux clipboard takes them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "binding/ModelLibrary.h"
#include "keylog/CChars.h"
#include "keylog/KeylogClipboard.h"

using keylog::BuildHtmlClipboard;
using keylog::BuildKeylogForms;
using keylog::KeylogForms;
using keylog::KeylogModel;
using keylog::LogCharacter;

namespace {

// A model of a few keys: glyph -> key-log name; face in bytes.
KeylogModel FakeModel(std::map<char16_t, std::u16string> names, QByteArray face = "Key Face") {
    KeylogModel model;
    // The callback answers for one glyph: 0 when the glyph has no name, otherwise the name's full
    // length, whether or not all of it fit into the buffer. A null buffer or a zero count only
    // asks for that length.
    model.keylogString = [names](int32_t glyph, char16_t* buffer, int32_t count) -> int32_t {
        // Only the glyph's low 16 bits are looked up, so a value above 0xFFFF finds the name of
        // its low half.
        const auto it = names.find(static_cast<char16_t>(glyph & 0xFFFF));
        if (it == names.end())
            return 0;
        if (buffer && count > 0) {
            // At most count - 1 code units are copied, so the terminating zero always fits. With
            // count 3 and the name "[k]", the buffer gets "[k" and a zero, yet 3 is returned.
            const size_t n = std::min<size_t>(it->second.size(), static_cast<size_t>(count) - 1);
            std::memcpy(buffer, it->second.data(), n * sizeof(char16_t));
            buffer[n] = 0;
        }
        return static_cast<int32_t>(it->second.size());
    };
    model.faceAnsi = face;
    return model;
}

// Each code becomes one log character at points * 20, so 24 points gives 480, the value the size
// tests expect. The third field is always true here.
std::vector<LogCharacter> At(int points, const std::u16string& codes) {
    std::vector<LogCharacter> chars;
    for (char16_t c : codes)
        chars.push_back(LogCharacter{c, points * 20, true});
    return chars;
}

// Every rich text form starts with this head when the face is FakeModel's default "Key Face".
const QByteArray kRtfHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fbidi\\fcharset0 Key Face}}";

}  // namespace

// ---------------------------------------------------------------------------
// CChars

TEST(CChars, GrowsInStepsAndKeepsAZeroAfterItsBytes) {
    // A default-constructed string owns no block, yet Data() still gives an empty C string.
    const CChars none;
    EXPECT_EQ(none.Capacity(), 0u);
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_STREQ(none.Data(), "");

    // Constructing from two bytes already takes one whole growth step.
    CChars s("ab");
    EXPECT_EQ(s.Capacity(), CChars::kGrowStep);
    EXPECT_EQ(s.View(), "ab");

    // {bytes appended, length after, capacity after}: the block grows while
    // the bytes and the zero after them would not fit.
    struct Step {
        size_t count;
        size_t length;
        size_t capacity;
    };
    // Traced: "ab" plus 4093 bytes is 4095, and with its zero that is 4096, which still fits. One
    // more byte needs 4097, so the block grows to 8192. Appending nothing changes nothing. 8192
    // more bytes give 12288, whose zero needs 12289, so the block grows to 16384 in one call. 4095
    // more bytes reach 16383, whose zero exactly fills 16384.
    const Step steps[] = {{4093, 4095, 4096}, {1, 4096, 8192}, {0, 4096, 8192}, {8192, 12288, 16384}, {4095, 16383, 16384}};
    std::string expected = "ab";
    char fill = 'c';
    for (const Step& step : steps) {
        const std::string bytes(step.count, fill++);
        s.Append(bytes.data(), bytes.size());
        expected += bytes;
        EXPECT_EQ(s.Length(), step.length);
        EXPECT_EQ(s.Capacity(), step.capacity);
        // The zero after the last byte is checked at every step, including when the length is one
        // short of the capacity.
        EXPECT_EQ(s.Data()[s.Length()], 0);
        EXPECT_EQ(s.View(), expected);
    }
}

TEST(CChars, CharactersAndStrings) {
    CChars s;
    s.AppendChar('x');
    EXPECT_EQ(s.Capacity(), CChars::kGrowStep);
    s.AppendString("yz");
    // A null pointer appends nothing. A string view with an embedded zero is appended whole, all
    // three bytes.
    s.AppendString(static_cast<const char*>(nullptr));
    s.AppendString(std::string_view("!\0?", 3));
    EXPECT_EQ(s.Length(), 6u);
    EXPECT_EQ(s.View(), std::string_view("xyz!\0?", 6));
    EXPECT_EQ(s.Data()[6], 0);
}

// ---------------------------------------------------------------------------
// The three forms

TEST(KeylogForms, ShiftOnePlusTwoWithTheModelLibrary) {
    ModelLibrary library;
    // The built model library must lie in bin beside the test program; the expected forms come
    // from its names and face.
    ASSERT_TRUE(library.Load(kModelLibraryFileName, ModelLibrary::ProgramFolder() + "/../bin"));
    // At 24 points the HTML size digit is 4, and each rich text character carries \fs48, its size
    // in half-points.
    const KeylogForms forms = BuildKeylogForms(At(24, u"q1+2"), KeylogModel::FromLibrary());
    EXPECT_EQ(forms.text, QByteArray("[SHIFT][1][+][2]"));
    EXPECT_EQ(forms.htmlFragment, QByteArray("<font face=\"VARNE Tessaron CE\", size=4>q1+2</font>"));
    EXPECT_EQ(forms.rtf, QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fbidi\\fcharset0 VARNE Tessaron CE}}"
                                    "\\f0\\fs48 q\\f0\\fs48 1\\f0\\fs48 +\\f0\\fs48 2}"));
}

TEST(KeylogForms, SpecialCharactersAreEscaped) {
    struct Row {
        char16_t glyph;
        const char* html;
        const char* rtf;
    };
    // HTML escapes only <, >, " and &, while rich text escapes only the braces and the backslash.
    // Any other character passes as itself. The plain text always carries the name, here "[k]".
    const Row rows[] = {
        {u'<', "&lt;", "<"},  {u'>', "&gt;", ">"},     {u'"', "&quot;", "\""}, {u'&', "&amp;", "&"},
        {u'{', "{", "\\{"},   {u'}', "}", "\\}"},      {u'\\', "\\", "\\\\"},  {u'a', "a", "a"},
    };
    for (const Row& row : rows) {
        const KeylogModel model = FakeModel({{row.glyph, u"[k]"}});
        const KeylogForms forms = BuildKeylogForms(At(24, std::u16string(1, row.glyph)), model);
        SCOPED_TRACE(std::string(1, static_cast<char>(row.glyph)));
        EXPECT_EQ(forms.text, QByteArray("[k]"));
        EXPECT_EQ(forms.htmlFragment, QByteArray("<font face=\"Key Face\", size=4>") + row.html + "</font>");
        EXPECT_EQ(forms.rtf, kRtfHead + "\\f0\\fs48 " + row.rtf + "}");
    }
}

TEST(KeylogForms, SizeDigitAndHalfPointsAtEachSize) {
    // {points, HTML size digit}
    const std::pair<int, int> rows[] = {{6, 1}, {11, 1}, {12, 1}, {23, 1}, {24, 4}, {36, 4}, {47, 4}, {48, 7}, {60, 7}, {72, 7}};
    const KeylogModel model = FakeModel({{u'1', u"[1]"}});
    for (const auto& [points, digit] : rows) {
        SCOPED_TRACE(points);
        EXPECT_EQ(keylog::HtmlFontSizeDigit(points * 20), digit);
        const KeylogForms forms = BuildKeylogForms(At(points, u"1"), model);
        EXPECT_EQ(forms.htmlFragment,
                  QByteArray("<font face=\"Key Face\", size=") + QByteArray::number(digit) + ">1</font>");
        // \fs is points * 2, so 60 points gives \fs120.
        EXPECT_EQ(forms.rtf, kRtfHead + "\\f0\\fs" + QByteArray::number(points * 2) + " 1}");
    }
    // Zero and negative sizes fall into the lowest band, digit 1.
    EXPECT_EQ(keylog::HtmlFontSizeDigit(0), 1);
    EXPECT_EQ(keylog::HtmlFontSizeDigit(-480), 1);
}

TEST(KeylogForms, NamesTooLongOrMissingGiveTheCharacterInBrackets) {
    // name63 is 63 code units ('[' + 61 + ']') and goes into the text as it is. name64 is one unit
    // longer and is replaced by the glyph in brackets.
    const std::u16string name63 = u"[" + std::u16string(61, u'n') + u"]";
    const std::u16string name64 = u"[" + std::u16string(62, u'n') + u"]";
    const KeylogModel model = FakeModel({{u'a', name63}, {u'b', name64}});
    struct Row {
        char16_t glyph;
        QByteArray text;
        char shown;  // the character in the HTML and the rich text
    };
    const Row rows[] = {
        {u'a', QString::fromStdU16String(name63).toLatin1(), 'a'},
        {u'b', "[b]", 'b'},
        // No name: a blank.
        {u'c', "[ ]", ' '},
        // A double-byte character: its lead byte has no name, so a blank.
        {u'\u3042', "[ ]", ' '},
        // Not in the code page ('?' has no name either).
        {u'\uFFFC', "[ ]", ' '},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.glyph));
        const KeylogForms forms = BuildKeylogForms(At(24, std::u16string(1, row.glyph)), model);
        EXPECT_EQ(forms.text, row.text);
        EXPECT_EQ(forms.htmlFragment, QByteArray("<font face=\"Key Face\", size=4>") + row.shown + "</font>");
        EXPECT_EQ(forms.rtf, kRtfHead + "\\f0\\fs48 " + row.shown + "}");
    }
}

TEST(KeylogForms, WithoutTheModelEveryKeyIsABlankAndTheFaceIsEmpty) {
    // A default model has no names and no face, so each key is "[ ]" and the HTML shows a blank.
    // At 12 points the digit is 1 and the rich text size is \fs24.
    const KeylogForms forms = BuildKeylogForms(At(12, u"q1"), KeylogModel{});
    EXPECT_EQ(forms.text, QByteArray("[ ][ ]"));
    EXPECT_EQ(forms.htmlFragment, QByteArray("<font face=\"\", size=1>  </font>"));
    EXPECT_EQ(forms.rtf, QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fbidi\\fcharset0 }}\\f0\\fs24  \\f0\\fs24  }"));
}

TEST(KeylogForms, SizeChangesAndSkippedCharacters) {
    const KeylogModel model = FakeModel({{u'a', u"[A]"}, {u'b', u"[B]"}, {u'c', u"[C]"}});
    // A zero character and one not of one size contribute nothing; the
    // first tag written opens the fragment, a change of size closes the tag
    // before it.
    std::vector<LogCharacter> chars = {{0, 480, true}, {u'a', 480, false}, {u'a', 480, true},
                                       {u'b', 480, true}, {u'c', 960, true}, {u'a', 960, true}};
    // Traced: the zero character and the false one are dropped. 'a' and 'b' at 480 share one tag
    // with digit 4, and 'c' at 960 closes it and opens a digit-7 tag. The rich text repeats
    // \f0\fsNN before every character, whether the size changed or not.
    const KeylogForms forms = BuildKeylogForms(chars, model);
    EXPECT_EQ(forms.text, QByteArray("[A][B][C][A]"));
    EXPECT_EQ(forms.htmlFragment, QByteArray("<font face=\"Key Face\", size=4>ab</font>"
                                             "<font face=\"Key Face\", size=7>ca</font>"));
    EXPECT_EQ(forms.rtf, kRtfHead + "\\f0\\fs48 a\\f0\\fs48 b\\f0\\fs96 c\\f0\\fs96 a}");

    // Nothing at all: the closing tag alone.
    const KeylogForms empty = BuildKeylogForms({}, model);
    EXPECT_EQ(empty.text, QByteArray());
    EXPECT_EQ(empty.htmlFragment, QByteArray("</font>"));
    EXPECT_EQ(empty.rtf, kRtfHead + "}");
}

// ---------------------------------------------------------------------------
// The clipboard HTML document

TEST(HtmlClipboard, OffsetsPointAtTheirPartsForEveryFragment) {
    // The fragments are an empty one, an ASCII one and a UTF-8 one of multi-byte characters. The
    // offsets are byte counts, so n is the fragment's size in bytes.
    const QByteArray fragments[] = {QByteArray(), QByteArray("<font face=\"F\", size=4>q1+2</font>"),
                                    QString::fromUtf8("ｱ€あ\u00e9").toUtf8()};
    for (const QByteArray& fragment : fragments) {
        SCOPED_TRACE(fragment.toStdString());
        const QByteArray doc = BuildHtmlClipboard(fragment);
        const long n = fragment.size();
        const std::optional<keylog::HtmlClipboardOffsets> o = keylog::ReadHtmlClipboardOffsets(doc);
        ASSERT_TRUE(o.has_value());
        EXPECT_EQ(o->startHtml, 217);
        // Traced: startFragment 287 plus "<div>" (5), the fragment (n) and "</div>" (6) gives
        // endFragment 298 + n. After it, "<!--EndFragment-->", "</BODY>", "\r\n", "</HTML>" and
        // "\r\n" add 36 bytes, giving endHTML 334 + n, which is also the whole document's size.
        EXPECT_EQ(o->endHtml, 334 + n);
        EXPECT_EQ(o->startFragment, 287);
        EXPECT_EQ(o->endFragment, 298 + n);
        EXPECT_EQ(o->startSelection, o->startFragment);
        EXPECT_EQ(o->endSelection, o->endFragment);
        EXPECT_EQ(doc.size(), o->endHtml);
        EXPECT_TRUE(doc.mid(o->startHtml).startsWith("<HTML>"));
        // The 20 bytes before startFragment are the start marker, so that offset points just past
        // it, at "<div>".
        EXPECT_EQ(doc.mid(o->startFragment - 20, 20), QByteArray("<!--StartFragment-->"));
        EXPECT_TRUE(doc.mid(o->endFragment).startsWith("<!--EndFragment-->"));
        EXPECT_EQ(doc.mid(o->startFragment, o->endFragment - o->startFragment), "<div>" + fragment + "</div>");
        // Each number in the header is written as nine digits, so the header's length, and with it
        // startHTML and startFragment, stays the same for every fragment.
        EXPECT_TRUE(doc.startsWith("Version:1.0\r\nStartHTML:000000217\r\nEndHTML:"));
        EXPECT_TRUE(doc.endsWith("</div><!--EndFragment--></BODY>\r\n</HTML>\r\n"));
    }
}

TEST(HtmlClipboard, HeadersThatDoNotReadBack) {
    // With the fragment "x" (n = 1) endHTML is 335, so each replacement below matches text in the
    // written header.
    const QByteArray good = BuildHtmlClipboard("x");
    QByteArray notDigits = good;
    notDigits.replace("StartHTML:000000217", "StartHTML:00000021x");
    QByteArray beyond = good;
    beyond.replace("EndHTML:000000335", "EndHTML:000009999");
    QByteArray swapped = good;
    // Moving startFragment to 330 puts it after endFragment, which is 299 here.
    swapped.replace("StartFragment:000000287", "StartFragment:000000330");
    // Each of these is refused: empty input, a header missing its first byte, a non-digit in a
    // number, endHTML past the document's end, fragment offsets in the wrong order, and a document
    // cut off inside its header.
    for (const QByteArray& doc : {QByteArray(), good.mid(1), notDigits, beyond, swapped, good.left(60)})
        EXPECT_FALSE(keylog::ReadHtmlClipboardOffsets(doc).has_value()) << doc.toStdString();
    EXPECT_TRUE(keylog::ReadHtmlClipboardOffsets(good).has_value());
}

TEST(HtmlClipboard, AnsiToUtf8) {
    QByteArray out = "untouched";
    // Empty input returns false and leaves the output as it was.
    EXPECT_FALSE(keylog::ConvertAnsiToUtf8(out, QByteArray()));
    EXPECT_EQ(out, QByteArray("untouched"));
    // Non-empty input returns true and overwrites the output with its UTF-8 conversion.
    EXPECT_TRUE(keylog::ConvertAnsiToUtf8(out, QByteArray("a\x5C\x82\xA0\xB1")));
    EXPECT_EQ(QString::fromUtf8(out), QString::fromUtf8("a\\あｱ"));
}

TEST(HtmlClipboard, LinuxFormsAreTheTextTheRichTextAndTheHtmlPart) {
    KeylogForms forms;
    forms.text = "[SHIFT][\x82\xA0]";
    forms.htmlFragment = "<font face=\"F\", size=4>q\x82\xA0</font>";
    forms.rtf = "{\\rtf1 q}";
    // The text is converted from the code page to UTF-8, and the rich text passes unchanged. The
    // HTML is the clipboard document without its Version and offset header, with its bytes
    // converted like the text.
    const platform::ClipboardContent content = keylog::ClipboardContentOf(forms);
    ASSERT_TRUE(content.text && content.rtf && content.html);
    EXPECT_EQ(*content.text, QString::fromUtf8("[SHIFT][あ]"));
    EXPECT_EQ(*content.rtf, forms.rtf);
    EXPECT_EQ(*content.html, QString::fromUtf8("<HTML><HEAD><TITLE>KeyLog</TITLE></HEAD>\r\n\r\n"
                                               "<BODY><!--StartFragment--><div><font face=\"F\", size=4>qあ</font>"
                                               "</div><!--EndFragment--></BODY>\r\n</HTML>\r\n")
                                 .toUtf8());
    // No image form is offered.
    EXPECT_TRUE(content.image.isNull());
}
