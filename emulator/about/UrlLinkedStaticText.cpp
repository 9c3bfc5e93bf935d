/*
 * Draws the label's text itself as an underlined link and sends clicks on the text to the platform
 * URL service. The underlined font is made from the parent's font at the first paint. The text
 * extent is measured lazily from that font and cached until SetText or PreSubclassWindow clears
 * it. HitTest uses the extent for both the cursor and clicks. m_bTracking makes the first move
 * after entering only start tracking, and leaveEvent ends it.
 */
#include "about/UrlLinkedStaticText.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/Services.h"

CUrlLinkedStaticText::CUrlLinkedStaticText(QWidget* parent) : QLabel(parent) {
    PreSubclassWindow();
}

void CUrlLinkedStaticText::PreSubclassWindow() {
    // Mouse moves without a button are needed for the cursor.
    setMouseTracking(true);
    m_strText = text();
    m_bSizeKnown = 0;
}

void CUrlLinkedStaticText::SetText(const QString& text) {
    m_strText = text;
    m_bSizeKnown = 0;
    // Clearing m_bSizeKnown makes the next HitTest measure the new text; update schedules a
    // repaint.
    update();
}

void CUrlLinkedStaticText::CreateUnderlinedFont() {
    if (m_bFontCreated)
        return;
    // Without a parent the text keeps the label's own font.
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Once made, the font is never refreshed, so a later change to the parent's font does not
    // reach the link.
    m_font = parent->font();
    m_font.setUnderline(true);
    m_bFontCreated = 1;
}

void CUrlLinkedStaticText::MeasureText() {
    // With no font yet there is no extent, and HitTest reports a miss for every point.
    if (m_bSizeKnown || !m_bFontCreated)
        return;
    const QFontMetrics metrics(m_font);
    m_sizeText = QSize(metrics.horizontalAdvance(m_strText), metrics.height());
    m_bSizeKnown = 1;
}

bool CUrlLinkedStaticText::HitTest(const QPoint& point) {
    MeasureText();
    // The hit area is the text's box from the label's top-left corner: advance width by font
    // height, with the far edges excluded.
    return m_bSizeKnown && point.x() >= 0 && point.x() < m_sizeText.width() && point.y() >= 0 &&
           point.y() < m_sizeText.height();
}

void CUrlLinkedStaticText::paintEvent(QPaintEvent*) {
    CreateUnderlinedFont();
    QPainter painter(this);
    painter.setFont(m_bFontCreated ? m_font : font());
    painter.setPen(m_crText);
    // Putting the baseline at the ascent puts the text's top at y 0, so the drawn text matches the
    // box HitTest uses.
    painter.drawText(QPoint(0, painter.fontMetrics().ascent()), m_strText);
}

void CUrlLinkedStaticText::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    if (!m_bTracking) {
        // Leaving is reported from now on; this move changes nothing else.
        m_bTracking = 1;
        return;
    }
    setCursor(HitTest(event->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CUrlLinkedStaticText::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    m_bTracking = 0;
    setCursor(Qt::ArrowCursor);
}

void CUrlLinkedStaticText::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && HitTest(event->position().toPoint())) {
        // With no URL service registered the click opens nothing; either way the event still
        // reaches QLabel.
        if (platform::UrlService* urls = platform::CurrentServices().urls)
            urls->OpenWebUrl(m_strUrl);
    }
    QLabel::mousePressEvent(event);
}
