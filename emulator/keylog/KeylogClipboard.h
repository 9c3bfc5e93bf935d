// Copying the key log: the selected keys in three forms at once.
//
// - Plain text: the keys' key-log names one after the other
//   ("[SHIFT][1][+][2]"); a key without a name as its character in square
//   brackets.
// - Rich text: a font table with the key-log face, then each key's glyph
//   after "\f0\fs<half-points> ".
// - HTML: a fragment of the glyphs in font tags of the key-log face and a
//   size digit, wrapped into the clipboard HTML document whose header gives
//   the byte offsets of the HTML, the fragment and the selection.
//
// The builders are plain functions over the selected characters and the
// model library's names and face, so tests give them any input. Texts are
// built as bytes in the Japanese code page (CP932), as the glyph codes and
// names are single bytes in it; the HTML fragment is converted to UTF-8 for
// its document.
//
// The Linux clipboard gets one MIME object: text/plain (the plain text),
// text/rtf and application/rtf (the rich text), text/html (the HTML part of
// the document, from its StartHTML to its EndHTML offset).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Services.h"

class QTextEdit;
class QWidget;

namespace keylog {

// One selected character as the copy reads it: its text (one UTF-16 code
// unit: the key's glyph) and its font size in twips (1/20 point);
// uniformSize is false when the character is not of one size.
struct LogCharacter {
    char16_t code = 0;
    int twips = 0;
    bool uniformSize = true;
};

// What a copy asks of the model library.
struct KeylogModel {
    // The key-log name of a glyph (GetKeylogStringCW): its length in
    // characters, the name and its terminator copied when buffer is given;
    // 0 for a glyph without a name. Empty when the entry point is unbound.
    std::function<int32_t(int32_t glyph, char16_t* buffer, int32_t count)> keylogString;
    // The key-log font face in the Japanese code page (GetKeylogFontA);
    // empty when unbound.
    QByteArray faceAnsi;

    // The bound model library's.
    static KeylogModel FromLibrary();
};

// The three forms as bytes, without a terminating zero.
struct KeylogForms {
    QByteArray text;          // plain text (CP932)
    QByteArray htmlFragment;  // the HTML fragment (CP932)
    QByteArray rtf;           // rich text
};

// The forms of the characters, in order. A character whose first CP932 byte
// has no key-log name counts as a blank; one that is zero or not of one size
// contributes nothing.
KeylogForms BuildKeylogForms(const std::vector<LogCharacter>& chars, const KeylogModel& model);

// The size digit of the HTML font tag for a size in twips: 4 x (twips /
// 480), at least 1, and 7 from 960 twips (48 points) on.
int HtmlFontSizeDigit(int twips);

// CP932 bytes to UTF-8 into out; false, out untouched, when in converts to
// nothing.
bool ConvertAnsiToUtf8(QByteArray& out, const QByteArray& in);

// The clipboard HTML document around a UTF-8 fragment (without the zero
// byte that ends its clipboard block).
QByteArray BuildHtmlClipboard(const QByteArray& fragmentUtf8);

// The six offsets the document's header gives.
struct HtmlClipboardOffsets {
    long startHtml = 0;
    long endHtml = 0;
    long startFragment = 0;
    long endFragment = 0;
    long startSelection = 0;
    long endSelection = 0;
};
// The offsets of a document's header, read back; nullopt when the header is
// not the one BuildHtmlClipboard writes or an offset lies outside the
// document.
std::optional<HtmlClipboardOffsets> ReadHtmlClipboardOffsets(const QByteArray& document);

// The forms as the clipboard takes them: the text decoded, the rich text as
// it is, the HTML part of the clipboard document.
platform::ClipboardContent ClipboardContentOf(const KeylogForms& forms);

}  // namespace keylog

// Copies the selection of a key log view to the clipboard.
class KeylogClipboard {
public:
    // owner: the window whose copy this is (owner of a failure message).
    explicit KeylogClipboard(QWidget* owner);

    // Nothing when nothing is selected. Otherwise the three forms of the
    // selection replace the clipboard's content. Running out of memory
    // shows "Clipboard ERROR"; the clipboard then stays as it was.
    void Copy(const QTextEdit& edit);
    // The forms of edit's selection (shows the wait cursor meanwhile).
    keylog::KeylogForms Build(const QTextEdit& edit) const;
    // The selected characters of edit, in order.
    static std::vector<keylog::LogCharacter> SelectedCharacters(const QTextEdit& edit);

private:
    QWidget* m_owner;
};
