/*
 * Draws each player-button icon from vector shapes on a 24 x 24 grid, painted antialiased with no
 * outline into a transparent 48 x 48 pixmap. Stop is filled dark red and the others dark grey; an
 * unknown id gives a null icon.
 */
#include "player/PlayerPictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace player {

namespace {

// Shapes on a 24 x 24 grid, drawn at twice that size for sharp scaling.
constexpr int kGrid = 24;
constexpr int kScale = 2;

// The apex sits halfway down. For example, (8, 5, 19, 19, true) gives the points (8, 5), (19, 12)
// and (8, 19).
QPolygonF Triangle(qreal left, qreal top, qreal right, qreal bottom, bool pointsRight) {
    const qreal middle = (top + bottom) / 2;
    if (pointsRight)
        return QPolygonF({QPointF(left, top), QPointF(right, middle), QPointF(left, bottom)});
    return QPolygonF({QPointF(right, top), QPointF(left, middle), QPointF(right, bottom)});
}

}  // namespace

QIcon PlayerPicture(int id) {
    QPainterPath shape;
    switch (id) {
    case IDB_PLAY:
        shape.addPolygon(Triangle(8, 5, 19, 19, true));
        break;
    case IDB_PAUSE:
        shape.addRect(6.5, 5, 4, 14);
        shape.addRect(13.5, 5, 4, 14);
        break;
    case IDB_STOP:
        shape.addRect(6, 6, 12, 12);
        break;
    case IDB_NEXT_KEY:
        shape.addPolygon(Triangle(6, 5, 15, 19, true));
        shape.addRect(15.5, 5, 3, 14);
        break;
    case IDB_NEXT_LOG:
        shape.addPolygon(Triangle(3, 6, 10, 18, true));
        shape.addPolygon(Triangle(10, 6, 17, 18, true));
        shape.addRect(17.5, 6, 3, 12);
        break;
    case IDB_PREVIOUS_LOG:
        shape.addRect(3.5, 6, 3, 12);
        shape.addPolygon(Triangle(7, 6, 14, 18, false));
        shape.addPolygon(Triangle(14, 6, 21, 18, false));
        break;
    default:
        return {};
    }
    // With winding fill, any area where shapes overlap stays filled, instead of being cut out as
    // the odd-even rule would do.
    shape.setFillRule(Qt::WindingFill);

    QPixmap pixmap(kGrid * kScale, kGrid * kScale);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(kScale, kScale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(id == IDB_STOP ? QColor(0x9a, 0x22, 0x22) : QColor(0x30, 0x30, 0x30));
        painter.drawPath(shape);
    }
    return QIcon(pixmap);
}

}  // namespace player
