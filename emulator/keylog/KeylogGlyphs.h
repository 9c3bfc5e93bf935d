// How the key log holds and shows its keys.
//
// Every key in the log is one character of the rich text view's document: the
// object replacement character, whose format carries the key's glyph code
// (the model library's key-log glyph, GetKeylogCharcterW) and the log's font
// size and face. So the log counts one character per key, a selection is a
// run of keys, and the copy reads each key's glyph and size from its format.
//
// The key-log font draws each glyph code as the picture of a key. Where a
// font of its face is installed, the glyph is drawn in it; where it is not
// (the usual case on Linux), the glyph is drawn as a key cap labelled with
// the key's own text ("SHIFT" for "[SHIFT]") in the view's font, at the
// log's size.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <optional>

class QTextEdit;

namespace keylog {

// The object type of a key in the document and the format property that
// holds its glyph code.
inline constexpr int kGlyphObjectType = QTextFormat::UserObject + 1;
inline constexpr int kGlyphProperty = QTextFormat::UserProperty + 1;

// The character format of a key with glyph: base (size and face) with the
// glyph's object type and code.
QTextCharFormat GlyphFormat(char16_t glyph, const QTextCharFormat& base);
// The glyph code of a document character c with format: the code its format
// carries for a key, the character itself otherwise.
char16_t GlyphOf(QChar c, const QTextCharFormat& format);

// The key-log font face of the model library (GetKeylogFontW), fetched only
// when it fits the 32-character face field of a character format with its
// terminator; nullopt when it does not fit or the model gives none.
std::optional<QString> KeylogFontFace();
// Whether a font family of that name is installed (the font database).
bool IsFontInstalled(const QString& family);
// The key's text for glyph (GetKeylogStringCW) without its square brackets;
// the glyph itself when the model has no name for it.
QString KeyLabel(char16_t glyph);

// Draws the keys of one view's document (registered with its layout for
// kGlyphObjectType). A key selected in the view is drawn in the view's
// highlight colours.
class GlyphRenderer final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit GlyphRenderer(QTextEdit* view);

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

    // True when a key of this format is drawn in its font (the face is
    // installed), false when it is drawn as a labelled key cap.
    bool DrawsWithFont(const QTextFormat& format) const;

private:
    QFont FontOf(const QTextCharFormat& format, QTextDocument* doc) const;
    bool IsSelected(int posInDocument) const;
    const QString& LabelOf(char16_t glyph);

    QTextEdit* m_view;
    mutable QHash<QString, bool> m_installed;
    QHash<char16_t, QString> m_labels;
    // Sizes already measured, by glyph, point size and face: the whole log
    // is laid out again at every key.
    QHash<QString, QSizeF> m_sizes;
    QString m_sizeKey;
};

}  // namespace keylog
