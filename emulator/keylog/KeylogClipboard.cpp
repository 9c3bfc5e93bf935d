/*
 * Turns the selected characters of a text edit into the three clipboard forms of a key log, and
 * puts them on the clipboard. Each character is reduced to its first CP932 byte and written as its
 * key-log name in plain text, as an escaped byte inside font tags in HTML, and with its half-point
 * size in RTF. The HTML fragment is converted to UTF-8 and wrapped in a clipboard header of byte
 * offsets. Those offsets are then read back to cut out the part that is handed to the clipboard
 * service. Copy runs all of this under a wait cursor and reports failures in a message box.
 */
#include "keylog/KeylogClipboard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cmath>
#include <exception>
#include <new>
#include <string>

#include "binding/ModelLibrary.h"
#include "calculator/T6Control.h"
#include "keylog/CChars.h"
#include "keylog/KeylogGlyphs.h"
#include "platform/Cp932.h"

namespace keylog {

namespace {

// Names this long or longer are written as the character in brackets.
constexpr int32_t kMaxNameChars = 64;

QByteArray BytesOf(const CChars& chars) {
    return QByteArray(chars.Data(), static_cast<qsizetype>(chars.Length()));
}

void AppendBytes(CChars& out, const QByteArray& bytes) {
    out.Append(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The first byte of the character in CP932: the character's own byte for
// ASCII, the lead byte of a double-byte character, '?' for a character the
// code page lacks.
unsigned char FirstAnsiByte(char16_t code) {
    // A zero code gives zero, which BuildKeylogForms treats as a character to skip.
    if (code == 0)
        return 0;
    const QByteArray bytes = platform::EncodeCp932(QString(QChar(code)));
    return bytes.isEmpty() ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(bytes.front());
}

int32_t NameLength(const KeylogModel& model, unsigned char c) {
    // The null buffer asks only for the name's length; a model without the entry point has no
    // names, so every character counts as nameless.
    return model.keylogString ? model.keylogString(c, nullptr, 0) : 0;
}

// One header field of the clipboard HTML document: the name, nine digits.
QByteArray HeaderField(const char* name, long value) {
    // For example, ("EndHTML", 123) gives "EndHTML:000000123\r\n"; the width stays fixed so the
    // header length does not depend on the values.
    return QByteArray(name) + ':' + QByteArray::number(static_cast<qlonglong>(value)).rightJustified(9, '0') +
           "\r\n";
}

// BuildHtmlClipboard writes the fields in this order and ReadHtmlClipboardOffsets expects the same
// order.
constexpr const char* kHeaderNames[6] = {"StartHTML",     "EndHTML",        "StartFragment",
                                         "EndFragment",   "StartSelection", "EndSelection"};

}  // namespace

KeylogModel KeylogModel::FromLibrary() {
    KeylogModel model;
    // keylogString stays empty when the library lacks the entry point, and NameLength then returns
    // 0.
    if (g_modelEntryPoints.pGetKeylogStringCW)
        model.keylogString = [](int32_t glyph, char16_t* buffer, int32_t count) {
            return Model::GetKeylogStringCW(glyph, buffer, count);
        };
    char face[32] = {};
    const int32_t length = Model::GetKeylogFontA(face);
    // The last byte is forced to zero so that QByteArray(face) stops inside the 32-byte buffer; a
    // length of zero or less leaves faceAnsi empty.
    face[sizeof face - 1] = 0;
    if (length > 0)
        model.faceAnsi = QByteArray(face);
    return model;
}

int HtmlFontSizeDigit(int twips) {
    // Each 480 twips (24 points) is one step: 240 twips gives step 0 and digit 1, 480 gives 4, and
    // 960 or more gives 7, so the result is always a single digit from 1 to 7.
    const int steps = twips / 480;
    int digit = 4 * steps;
    if (digit < 1)
        digit = 1;
    if (steps >= 2)
        digit = 7;
    return digit;
}

KeylogForms BuildKeylogForms(const std::vector<LogCharacter>& chars, const KeylogModel& model) {
    CChars text;
    CChars html;
    CChars rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fbidi");
    rtf.AppendString("\\fcharset0 ");
    AppendBytes(rtf, model.faceAnsi);
    rtf.AppendString("}}");

    int lastTwips = 0;
    QByteArray lastFace;
    bool tagWritten = false;
    for (const LogCharacter& ch : chars) {
        unsigned char c = FirstAnsiByte(ch.code);
        // A byte the model has no name for becomes a space before it is written in any of the
        // three forms.
        if (c != 0 && NameLength(model, c) == 0)
            c = ' ';
        if (!ch.uniformSize || c == 0)
            continue;

        // Plain text: the key-log name, or the character in brackets.
        const int32_t n = NameLength(model, c);
        // A length of zero, or one of 64 or more, falls back to the bracketed byte.
        if (n > 0 && n < kMaxNameChars) {
            // One extra element holds the terminating zero the model writes; resize then drops it.
            std::u16string name(static_cast<size_t>(n) + 1, u'\0');
            model.keylogString(c, name.data(), n + 1);
            name.resize(static_cast<size_t>(n));
            AppendBytes(text, platform::EncodeCp932(QString::fromStdU16String(name)));
        } else {
            text.AppendChar('[');
            text.AppendChar(static_cast<char>(c));
            text.AppendChar(']');
        }

        // HTML: a font tag wherever the size or the face changes.
        if (ch.twips != lastTwips || model.faceAnsi != lastFace) {
            html.AppendString(tagWritten ? "</font><font face=" : "<font face=");
            html.AppendChar('"');
            AppendBytes(html, model.faceAnsi);
            html.AppendChar('"');
            html.AppendString(", size=");
            html.AppendChar(static_cast<char>('0' + HtmlFontSizeDigit(ch.twips)));
            html.AppendChar('>');
            tagWritten = true;
            lastTwips = ch.twips;
            lastFace = model.faceAnsi;
        }
        switch (c) {
        case '>': html.AppendString("&gt;"); break;
        case '<': html.AppendString("&lt;"); break;
        case '"': html.AppendString("&quot;"); break;
        case '&': html.AppendString("&amp;"); break;
        default: html.AppendChar(static_cast<char>(c)); break;
        }

        // Rich text: the size in half-points before every character.
        rtf.AppendString("\\f0\\fs");
        // Twips become whole points before being doubled, so 230 twips gives 11 points and \fs22;
        // any half point is dropped.
        rtf.AppendString(std::to_string((ch.twips / 20) * 2));
        rtf.AppendChar(' ');
        // Braces and backslashes are RTF control characters and need a backslash before them.
        if (c == '{' || c == '}' || c == '\\')
            rtf.AppendChar('\\');
        rtf.AppendChar(static_cast<char>(c));
    }
    html.AppendString("</font>");
    rtf.AppendString("}");
    return KeylogForms{BytesOf(text), BytesOf(html), BytesOf(rtf)};
}

bool ConvertAnsiToUtf8(QByteArray& out, const QByteArray& in) {
    // An input that decodes to nothing, including empty input, leaves out unchanged and returns
    // false.
    const QString wide = platform::DecodeCp932(in);
    if (wide.isEmpty())
        return false;
    out = wide.toUtf8();
    return true;
}

QByteArray BuildHtmlClipboard(const QByteArray& fragmentUtf8) {
    // The parts after the header, in order; the fragment goes between the
    // third and the fourth from the end.
    const QByteArray head = QByteArray("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n") +
                            "\r\n";
    const QByteArray html = QByteArray("<HTML><HEAD><TITLE>KeyLog</TITLE></HEAD>\r\n") + "\r\n" +
                            "<BODY><!--StartFragment-->";
    const QByteArray before = "<div>";
    const QByteArray after = "</div>";
    const QByteArray tail = QByteArray("<!--EndFragment--></BODY>\r\n") + "</HTML>\r\n";

    const QByteArray version = "Version:1.0\r\n";
    // The fields are counted with zero values because their width is fixed: 13 bytes of version
    // plus 138 bytes of fields give a 151-byte header.
    long headerLength = version.size();
    for (const char* name : kHeaderNames)
        headerLength += HeaderField(name, 0).size();

    const long startHtml = headerLength + head.size();
    const long startFragment = startHtml + html.size();
    const long endFragment = startFragment + before.size() + fragmentUtf8.size() + after.size();
    const long endHtml = endFragment + tail.size();
    // The selection offsets repeat the fragment offsets.
    const long values[6] = {startHtml, endHtml, startFragment, endFragment, startFragment, endFragment};

    QByteArray document = version;
    for (int i = 0; i < 6; ++i)
        document += HeaderField(kHeaderNames[i], values[i]);
    document += head + html + before + fragmentUtf8 + after + tail;
    return document;
}

std::optional<HtmlClipboardOffsets> ReadHtmlClipboardOffsets(const QByteArray& document) {
    const QByteArray version = "Version:1.0\r\n";
    if (!document.startsWith(version))
        return std::nullopt;
    qsizetype at = version.size();
    long values[6] = {};
    for (int i = 0; i < 6; ++i) {
        const QByteArray field = QByteArray(kHeaderNames[i]) + ':';
        // Each field must be its name, a colon, exactly nine ASCII digits and CRLF, with no value
        // past the end of the document; otherwise there are no offsets.
        if (document.mid(at, field.size()) != field)
            return std::nullopt;
        at += field.size();
        const QByteArray digits = document.mid(at, 9);
        if (digits.size() != 9 || document.mid(at + 9, 2) != "\r\n")
            return std::nullopt;
        for (char d : digits)
            if (d < '0' || d > '9')
                return std::nullopt;
        values[i] = digits.toLong();
        if (values[i] > document.size())
            return std::nullopt;
        // Skips the nine digits and the CRLF.
        at += 11;
    }
    HtmlClipboardOffsets o{values[0], values[1], values[2], values[3], values[4], values[5]};
    // Each start must not lie after its end.
    if (o.startHtml > o.endHtml || o.startFragment > o.endFragment || o.startSelection > o.endSelection)
        return std::nullopt;
    return o;
}

platform::ClipboardContent ClipboardContentOf(const KeylogForms& forms) {
    platform::ClipboardContent content;
    content.text = platform::DecodeCp932(forms.text);
    content.rtf = forms.rtf;
    QByteArray fragment;
    // If conversion fails, the fragment stays empty and the document is still built around it.
    ConvertAnsiToUtf8(fragment, forms.htmlFragment);
    const QByteArray document = BuildHtmlClipboard(fragment);
    if (const std::optional<HtmlClipboardOffsets> o = ReadHtmlClipboardOffsets(document))
        content.html = document.mid(o->startHtml, o->endHtml - o->startHtml);
    return content;
}

}  // namespace keylog

// ---------------------------------------------------------------------------
// KeylogClipboard

namespace {

// The wait cursor while a copy is built (only in a program with a GUI).
class WaitCursor {
public:
    // The cursor is changed only in a GUI application, and m_on makes the destructor restore only
    // what was set.
    WaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (m_on)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_on;
};

}  // namespace

KeylogClipboard::KeylogClipboard(QWidget* owner) : m_owner(owner) {}

std::vector<keylog::LogCharacter> KeylogClipboard::SelectedCharacters(const QTextEdit& edit) {
    std::vector<keylog::LogCharacter> chars;
    const QTextCursor selection = edit.textCursor();
    if (!selection.hasSelection())
        return chars;
    QTextDocument* doc = edit.document();
    const qreal defaultPoints = doc->defaultFont().pointSizeF();
    QTextCursor at(doc);
    for (int p = selection.selectionStart(); p < selection.selectionEnd(); ++p) {
        // The format of the character before the cursor: the one at p.
        at.setPosition(p + 1);
        const QTextCharFormat format = at.charFormat();
        // A format without its own size uses the document's default; points times 20 gives twips,
        // so 10.5 points becomes 210.
        const qreal points = format.fontPointSize() > 0 ? format.fontPointSize() : defaultPoints;
        chars.push_back(keylog::LogCharacter{keylog::GlyphOf(doc->characterAt(p), format),
                                             static_cast<int>(std::lround(points * 20)), true});
    }
    return chars;
}

keylog::KeylogForms KeylogClipboard::Build(const QTextEdit& edit) const {
    // The wait cursor lasts through the build and is restored on return or on an exception.
    const WaitCursor wait;
    return keylog::BuildKeylogForms(SelectedCharacters(edit), keylog::KeylogModel::FromLibrary());
}

void KeylogClipboard::Copy(const QTextEdit& edit) {
    // Without a selection the clipboard is left unchanged.
    if (!edit.textCursor().hasSelection())
        return;
    const platform::Services& services = platform::CurrentServices();
    try {
        const platform::ClipboardContent content = keylog::ClipboardContentOf(Build(edit));
        // A clipboard that cannot be had drops the copy, as the capture does.
        if (services.clipboard)
            services.clipboard->SetContent(content);
    } catch (const std::bad_alloc&) {
        if (services.messageBox)
            services.messageBox->Show(m_owner, QStringLiteral("Clipboard ERROR"), T6Control::ApplicationTitle(),
                                      platform::MB_OK);
    } catch (const std::exception& e) {
        if (services.messageBox)
            services.messageBox->Show(m_owner, QString::fromLocal8Bit(e.what()), T6Control::ApplicationTitle(),
                                      platform::MB_OK | platform::MB_ICONWARNING);
    }
}
