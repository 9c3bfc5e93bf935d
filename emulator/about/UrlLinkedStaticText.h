// A text label that is a web link: its text drawn underlined in blue in its
// parent's font, the hand cursor over the text, and a click on the text opens
// the address in the user's browser (absolute http and https addresses only,
// through the URL-opening seam).
//
// The text's extent is measured with the underlined font, which exists from
// the first paint on; before that no point hits the text. The first mouse
// move over the label only starts watching for the pointer leaving it; the
// cursor follows the text from the next move on, and leaving the label sets
// the arrow again.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QSize>
#include <QString>

class CUrlLinkedStaticText : public QLabel {
    Q_OBJECT

public:
    explicit CUrlLinkedStaticText(QWidget* parent = nullptr);

    // Takes the label's current text as the text to draw; run when the label
    // becomes a link (by the constructor, and again after a text is set
    // through QLabel).
    void PreSubclassWindow();

    // The address a click opens and the text drawn.
    void SetUrl(const QString& url) { m_strUrl = url; }
    void SetText(const QString& text);
    const QString& Url() const { return m_strUrl; }
    const QString& Text() const { return m_strText; }
    QColor TextColor() const { return m_crText; }

    bool IsTracking() const { return m_bTracking != 0; }
    bool IsSizeKnown() const { return m_bSizeKnown != 0; }
    QSize TextSize() const { return m_sizeText; }
    // True when point (client coordinates) lies on the drawn text; measures
    // it first when the font exists and it has not been measured yet.
    bool HitTest(const QPoint& point);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void CreateUnderlinedFont();
    void MeasureText();

    QString m_strUrl;
    QString m_strText;
    QFont m_font;
    QSize m_sizeText{0, 0};
    int m_bFontCreated = 0;
    int m_bTracking = 0;
    int m_bSizeKnown = 0;
    QColor m_crText{0, 0, 255};
};
