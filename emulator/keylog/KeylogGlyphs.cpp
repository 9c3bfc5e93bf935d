/*
 * Stores each key as an object replacement character whose format carries the glyph code:
 * GlyphFormat writes it and GlyphOf reads it back. GlyphRenderer is registered with one view's
 * document layout and measures and paints each such object. It draws in the key-log font when that
 * face is installed, and otherwise as a rounded key cap labelled by KeyLabel. Because layout asks
 * again and again, it caches installation per family, labels per glyph and sizes per glyph, point
 * size and face. KeylogFontFace and KeyLabel query the model library through Model, first for a
 * length and then for the text.
 */
#include "keylog/KeylogGlyphs.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <vector>

#include "binding/ModelLibrary.h"

namespace keylog {

namespace {

// The face field of a character format holds 32 characters with the
// terminator.
constexpr int32_t kFaceFieldChars = 32;
// Longer key names are not asked for.
constexpr int32_t kMaxLabelChars = 256;

// The key cap's label: bold, a little under half the cap's size.
QFont LabelFont(const QFont& cap) {
    QFont label = cap;
    // Example: a 24-point cap gives a 10.08-point bold label; it never drops below 1 point.
    label.setPointSizeF(std::max(1.0, cap.pointSizeF() * 0.42));
    label.setBold(true);
    return label;
}

QFontMetricsF MetricsOf(const QFont& font, QTextDocument* doc) {
    // Measured on the layout's paint device when there is one, so sizes match what is drawn;
    // otherwise with the default metrics.
    QPaintDevice* device = doc && doc->documentLayout() ? doc->documentLayout()->paintDevice() : nullptr;
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

// The room round a key cap, so that neighbouring caps stay apart.
qreal CapGap(qreal height) {
    // Six percent of the height, at least 1; a height of 40 gives 2.4.
    return std::max<qreal>(1.0, height * 0.06);
}

}  // namespace

QTextCharFormat GlyphFormat(char16_t glyph, const QTextCharFormat& base) {
    QTextCharFormat format = base;
    format.setObjectType(kGlyphObjectType);
    // The glyph is stored as an int; GlyphOf casts it back to a 16-bit code.
    format.setProperty(kGlyphProperty, static_cast<int>(glyph));
    return format;
}

char16_t GlyphOf(QChar c, const QTextCharFormat& format) {
    // Only object characters of the key type carry a code; any other character gives its own code.
    if (c == QChar::ObjectReplacementCharacter && format.objectType() == kGlyphObjectType)
        return static_cast<char16_t>(format.intProperty(kGlyphProperty));
    return c.unicode();
}

std::optional<QString> KeylogFontFace() {
    if (!g_modelEntryPoints.pGetKeylogFontW)
        return std::nullopt;
    // The call with no buffer asks for the length, which must be 1 to 31 so that the face and its
    // terminator fit the 32-character field.
    const int32_t length = Model::GetKeylogFontW(nullptr, 0);
    if (length <= 0 || length >= kFaceFieldChars)
        return std::nullopt;
    char16_t face[kFaceFieldChars] = {};
    Model::GetKeylogFontW(face, static_cast<int32_t>(sizeof face));
    // The last element is forced to zero so the string ends inside the buffer whatever the call
    // wrote.
    face[kFaceFieldChars - 1] = 0;
    return QString::fromUtf16(face);
}

bool IsFontInstalled(const QString& family) {
    // An empty name is never installed, and names match without regard to case. DrawsWithFont
    // caches the result because the font database is asked on each call.
    return !family.isEmpty() && QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString KeyLabel(char16_t glyph) {
    const QString self(QChar(static_cast<char16_t>(glyph)));
    const int32_t n = Model::GetKeylogStringCW(glyph, nullptr, 0);
    // A length of 0 or less, or above 256, falls back to the glyph itself.
    if (n <= 0 || n > kMaxLabelChars)
        return self;
    // One more element than the name for its terminator, which is forced to zero after the call.
    std::vector<char16_t> buffer(static_cast<size_t>(n) + 1, 0);
    Model::GetKeylogStringCW(glyph, buffer.data(), n + 1);
    buffer[static_cast<size_t>(n)] = 0;
    QString name = QString::fromUtf16(buffer.data());
    // "[SHIFT]" becomes "SHIFT"; "[]" has only two characters and stays as it is.
    if (name.size() > 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    return name.isEmpty() ? self : name;
}

// ---------------------------------------------------------------------------
// GlyphRenderer

GlyphRenderer::GlyphRenderer(QTextEdit* view) : QObject(view), m_view(view) {
    view->document()->documentLayout()->registerHandler(kGlyphObjectType, this);
}

QFont GlyphRenderer::FontOf(const QTextCharFormat& format, QTextDocument* doc) const {
    // Starts from the document's default font, or from the view's font without a document. The
    // format's families and any positive point size replace those of the base font.
    QFont font = doc ? doc->defaultFont() : m_view->font();
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    if (format.fontPointSize() > 0)
        font.setPointSizeF(format.fontPointSize());
    return font;
}

bool GlyphRenderer::DrawsWithFont(const QTextFormat& format) const {
    const QStringList families = format.toCharFormat().fontFamilies().toStringList();
    if (families.isEmpty())
        return false;
    const QString& family = families.front();
    // Cached by the first family only; the hash is mutable so this const method can fill it.
    auto it = m_installed.find(family);
    if (it == m_installed.end())
        it = m_installed.insert(family, IsFontInstalled(family));
    return it.value();
}

bool GlyphRenderer::IsSelected(int posInDocument) const {
    const QTextCursor cursor = m_view->textCursor();
    // selectionEnd is exclusive, so the key just after the selection is not highlighted.
    return cursor.hasSelection() && posInDocument >= cursor.selectionStart() && posInDocument < cursor.selectionEnd();
}

const QString& GlyphRenderer::LabelOf(char16_t glyph) {
    auto it = m_labels.find(glyph);
    if (it == m_labels.end())
        it = m_labels.insert(glyph, KeyLabel(glyph));
    return it.value();
}

QSizeF GlyphRenderer::intrinsicSize(QTextDocument* doc, int, const QTextFormat& format) {
    // The key: glyph, point size and the face list, as the format holds them.
    const QString families = format.property(QTextFormat::FontFamilies).toStringList().join(QLatin1Char(','));
    // m_sizeKey is reused between calls. The key is the glyph character, the point size as text
    // and the comma-joined families.
    m_sizeKey.resize(0);
    m_sizeKey.append(QChar(static_cast<char16_t>(format.intProperty(kGlyphProperty))));
    m_sizeKey.append(QString::number(format.doubleProperty(QTextFormat::FontPointSize)));
    m_sizeKey.append(families);
    if (const auto known = m_sizes.constFind(m_sizeKey); known != m_sizes.constEnd())
        return known.value();
    const QString key = m_sizeKey;
    const QTextCharFormat f = format.toCharFormat();
    const char16_t glyph = GlyphOf(QChar::ObjectReplacementCharacter, f);
    const QFont font = FontOf(f, doc);
    QSizeF size;
    // In the font, the size is the glyph's advance by the line height.
    if (DrawsWithFont(f)) {
        const QFontMetricsF metrics = MetricsOf(font, doc);
        size = QSizeF(metrics.horizontalAdvance(QChar(glyph)), metrics.height());
    } else {
        // A key cap as high as a line of the view's font at the log's size,
        // at least nearly square, wide enough for its label.
        QFont cap = m_view->font();
        cap.setPointSizeF(font.pointSizeF());
        const qreal height = MetricsOf(cap, doc).height();
        const qreal label = MetricsOf(LabelFont(cap), doc).horizontalAdvance(LabelOf(glyph));
        // Example: height 30, label 20: max(27, 32) is 32, plus two gaps of 1.8 makes 35.6 wide
        // and 30 high.
        const qreal width = std::max(height * 0.9, label + height * 0.4);
        size = QSizeF(width + 2 * CapGap(height), height);
    }
    m_sizes.insert(key, size);
    return size;
}

void GlyphRenderer::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                               const QTextFormat& format) {
    const QTextCharFormat f = format.toCharFormat();
    const char16_t glyph = GlyphOf(QChar::ObjectReplacementCharacter, f);
    const bool selected = IsSelected(posInDocument);
    const QPalette& palette = m_view->palette();
    // A selected key is filled with Highlight and drawn in HighlightedText.
    const QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    painter->save();
    if (selected)
        painter->fillRect(rect, palette.brush(QPalette::Highlight));
    if (DrawsWithFont(f)) {
        painter->setFont(FontOf(f, doc));
        painter->setPen(ink);
        painter->drawText(rect, Qt::AlignCenter, QString(QChar(glyph)));
        painter->restore();
        return;
    }
    const qreal gap = CapGap(rect.height());
    // The cap is inset by the gap on every side, matching the horizontal room that intrinsicSize
    // added.
    const QRectF cap = rect.adjusted(gap, gap, -gap, -gap);
    QFont capFont = m_view->font();
    capFont.setPointSizeF(FontOf(f, doc).pointSizeF());
    painter->setRenderHint(QPainter::Antialiasing);
    QPen edge(selected ? ink : QColor(0x50, 0x50, 0x50));
    // The edge is 1/28 of the height, at least 1.
    edge.setWidthF(std::max<qreal>(1.0, rect.height() / 28));
    painter->setPen(edge);
    // A selected cap has no fill, so the highlight shows through it.
    painter->setBrush(selected ? QBrush(Qt::NoBrush) : QBrush(QColor(0xF2, 0xF2, 0xF2)));
    const qreal radius = cap.height() * 0.16;
    painter->drawRoundedRect(cap, radius, radius);
    painter->setFont(LabelFont(capFont));
    painter->setPen(selected ? ink : QColor(0x20, 0x20, 0x20));
    painter->drawText(cap, Qt::AlignCenter, LabelOf(glyph));
    painter->restore();
}

}  // namespace keylog
