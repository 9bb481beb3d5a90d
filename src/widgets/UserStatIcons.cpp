/*
 * Draws the five user-status pictures with QPainter on demand and keeps each one in a
 * function-local cache after its first use. It also maps a status byte to its text. UserStatPixmap
 * checks the range before it touches the cache, so draw only ever receives 0 to 4, and
 * UserStatIcon wraps that same pixmap. All drawing uses 16-unit coordinates that match
 * kUserStatIconSize.
 */
#include "UserStatIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace {
// A standing figure: round head, rounded body; outlined in a darker shade so
// it reads on the dark list background as well as on a light one.
void drawFigure(QPainter &p, const QColor &colour, qreal dx = 0)
{
    const QColor edge = colour.darker(190);
    p.setPen(QPen(edge, 0.9));
    p.setBrush(colour);
    // The head is centred at x 6 and the body spans x 2.2 to 9.8, so with dx 0 the figure sits in
    // the left part of the square. The body path rises from the bottom, rounds over the shoulders
    // at y 6.8 and comes back down to y 15.2.
    p.drawEllipse(QPointF(6.0 + dx, 3.6), 2.5, 2.5);
    QPainterPath body;
    body.moveTo(2.2 + dx, 15.2);
    body.lineTo(2.2 + dx, 10.0);
    body.quadTo(2.2 + dx, 6.8, 6.0 + dx, 6.8);
    body.quadTo(9.8 + dx, 6.8, 9.8 + dx, 10.0);
    body.lineTo(9.8 + dx, 15.2);
    body.closeSubpath();
    p.drawPath(body);
    // A light stroke down the middle gives the body some shape.
    p.setPen(QPen(colour.lighter(135), 0.8));
    p.drawLine(QPointF(6.0 + dx, 8.4), QPointF(6.0 + dx, 14.4));
}

QPixmap draw(int index)
{
    QPixmap pm(kUserStatIconSize, kUserStatIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0:
        drawFigure(p, QColor(0, 220, 255));
        break;
    case 1: {
        // The figure is moved 1 unit left so the letter fits in the box on the right. The letter
        // is drawn twice: dark brown shifted 0.6 down and right as a shadow, then orange on top.
        drawFigure(p, QColor(0, 220, 255), -1.0);
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        const QRectF box(8.0, 6.5, 8.0, 9.5);
        p.setPen(QColor(90, 40, 0));
        p.drawText(box.translated(0.6, 0.6), Qt::AlignCenter, QStringLiteral("G"));
        p.setPen(QColor(255, 140, 0));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("G"));
        break;
    }
    case 2:
        drawFigure(p, QColor(60, 200, 60));
        break;
    case 3: {
        // A shift of 1.5 left keeps the top-right corner clear for the bubble.
        drawFigure(p, QColor(165, 100, 45), -1.5);
        // The thought bubble with its two small dots leading to it.
        p.setPen(QPen(QColor(90, 90, 90), 0.8));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(9.2, 0.6, 6.2, 4.6));
        p.drawEllipse(QPointF(8.9, 6.3), 0.9, 0.9);
        p.drawEllipse(QPointF(7.9, 7.8), 0.6, 0.6);
        break;
    }
    case 4:
        drawFigure(p, QColor(250, 240, 160));
        break;
    default:
        // Any other index yields a null pixmap.
        return {};
    }
    return pm;
}
}  // namespace

QPixmap UserStatPixmap(int index)
{
    if (index < 0 || index >= kUserStatCount)
        return {};
    // Built once per process. An empty slot is drawn on its first request, and later calls return
    // the stored pixmap.
    static std::array<QPixmap, kUserStatCount> cache;
    if (cache[size_t(index)].isNull())
        cache[size_t(index)] = draw(index);
    return cache[size_t(index)];
}

QIcon UserStatIcon(int index)
{
    const QPixmap pm = UserStatPixmap(index);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QString UserStatText(int stat)
{
    // Masking with 0x7F clears the top bit, so 0x81 gives the same text as 1 (ゲーム中). Values 5 to
    // 127 give an empty string.
    switch (stat & 0x7F) {
    case 0: return QStringLiteral("使用中");
    case 1: return QStringLiteral("ゲーム中");
    case 2: return QStringLiteral("休憩中");
    case 3: return QStringLiteral("また～り中");
    case 4: return QStringLiteral("退席中");
    default: return {};
    }
}
