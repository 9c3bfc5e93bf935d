// A dialog's layout in dialog units: a horizontal unit is a quarter of the
// dialog font's average character width (taken over the 52 letters, as
// dialog layouts measure it), a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font) {
        const QFontMetrics metrics(font);
        const int letters =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        m_baseX = std::max(1, (letters / 26 + 1) / 2);
        m_baseY = std::max(1, metrics.height());
    }
    int X(int du) const { return du * m_baseX / 4; }
    int Y(int du) const { return du * m_baseY / 8; }
    QSize Size(int w, int h) const { return QSize(X(w), Y(h)); }
    QRect Rect(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }
    // The same, rounded to the nearest pixel rather than cut (the log
    // player's layout is placed so).
    QRect MapRounded(const QRect& du) const {
        return QRect(Round(du.x(), m_baseX, 4), Round(du.y(), m_baseY, 8), Round(du.width(), m_baseX, 4),
                     Round(du.height(), m_baseY, 8));
    }
    QSize MapRounded(const QSize& du) const {
        return QSize(Round(du.width(), m_baseX, 4), Round(du.height(), m_baseY, 8));
    }

private:
    static int Round(int value, int unit, int divisor) { return (value * unit + divisor / 2) / divisor; }

    int m_baseX = 1;
    int m_baseY = 1;
};
