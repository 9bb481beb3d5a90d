/*
 * Builds the application icon from bundled PNG resources and draws the login and logout door
 * pictures with QPainter at three sizes. The resource is registered before any file is read from
 * it.
 */
#include "ZWIcons.h"

#include <QPainter>
#include <QPainterPath>

static void initResources()
{
    // The static flag makes the resource registration happen only on the first call.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(zawameki);
        done = true;
    }
}

QIcon AppIcon()
{
    initResources();
    QIcon icon;
    // Each file is added with its size, so QIcon can choose the nearest one when AppIconPixmap
    // asks for one size.
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/zawameki/icons/zawameki-%1.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap AppIconPixmap(int size)
{
    return AppIcon().pixmap(size, size);
}

namespace {
// A door frame with an arrow going in (login) or out (logout).
QIcon doorIcon(bool in)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Everything is drawn in 16-unit coordinates and scaled, so the 24 and 32 pictures are the
        // 16 one enlarged 1.5 and 2 times.
        p.scale(size / 16.0, size / 16.0);
        // The door.
        p.setPen(QPen(QColor(80, 80, 80), 1.2));
        p.setBrush(QColor(222, 184, 135));
        p.drawRect(QRectF(8.5, 1.5, 6, 13));
        p.setBrush(QColor(80, 80, 80));
        p.drawEllipse(QPointF(10, 8), 0.8, 0.8);
        // The arrow.
        const QColor colour = in ? QColor(43, 138, 62) : QColor(201, 42, 42);
        QPainterPath arrow;
        // The two arrows mirror each other. The login arrow runs from x 1 to its tip at 9 inside
        // the door; the logout arrow starts at 9 and points to x 1.
        if (in) {
            arrow.moveTo(1, 6.5); arrow.lineTo(5, 6.5); arrow.lineTo(5, 4); arrow.lineTo(9, 8);
            arrow.lineTo(5, 12); arrow.lineTo(5, 9.5); arrow.lineTo(1, 9.5);
        } else {
            arrow.moveTo(9, 6.5); arrow.lineTo(5, 6.5); arrow.lineTo(5, 4); arrow.lineTo(1, 8);
            arrow.lineTo(5, 12); arrow.lineTo(5, 9.5); arrow.lineTo(9, 9.5);
        }
        arrow.closeSubpath();
        p.setPen(QPen(colour.darker(140), 0.8));
        p.setBrush(colour);
        p.drawPath(arrow);
        icon.addPixmap(pm);
    }
    return icon;
}
}  // namespace

QIcon LoginIcon()
{
    return doorIcon(true);
}

QIcon LogoutIcon()
{
    return doorIcon(false);
}
