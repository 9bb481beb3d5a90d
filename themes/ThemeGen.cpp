// Draws the theme packages shipped with the program and packs them:
//   zw-themegen <output folder>
// writes <output folder>/Default.ztm and <output folder>/Night.ztm (zip
// archives with Theme.ini and the room window's bitmaps at the top level).
// Everything is drawn from code, so the packages are the same on every build.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QPoint>
#include <QRadialGradient>
#include <QSize>
#include <QString>
#include <QtMath>

#include <zip.h>

#include <cstdio>
#include <ctime>

namespace {

// Button bitmaps use the colour of their bottom-left pixel as transparent.
const QColor kKey(255, 0, 255);

// Positions and sizes of the room window's controls, in pixels from the window's top-left corner.
// themeIni writes every field except window, which sets the size of the background bitmap and of
// the mask.
struct Layout {
    QSize window;
    QPoint roomNamePos;
    QSize roomNameSize;
    QPoint configButtonPos;
    QPoint closeButtonPos;
    QPoint chatViewPos;
    QSize chatViewSize;
    QPoint commentPos;
    QSize commentSize;
    QPoint commentCheckPos;
    QPoint memberListPos;
    QSize memberListSize;
};

// skin becomes [Skin] Name. The colours go to [Chat] and [RoomView] as #RRGGBB, so any alpha they
// carry is dropped.
struct Colors {
    QString skin;
    QColor self, other, back, roomColor, upper, lower, selected, text;
};

using Files = QList<QPair<QString, QByteArray>>;

// Pads each channel to two hex digits and then upper-cases the whole string, e.g. QColor(0xA6,
// 0xCA, 0xF0) gives "#A6CAF0"; the '#' is not affected by toUpper.
QString hex(const QColor &c)
{
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// A point as "x,y", e.g. QPoint(16, 32) gives "16,32".
QString pair(const QPoint &p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }
// A size as "width,height", in the same form as a point.
QString pair(const QSize &s) { return QStringLiteral("%1,%2").arg(s.width()).arg(s.height()); }

// Builds four INI sections, each followed by an empty string that becomes a blank line. Lines are
// joined with CRLF. toLatin1 turns any skin name character outside Latin-1 into '?'.
QByteArray themeIni(const Colors &c, const Layout &l)
{
    QStringList lines;
    lines << QStringLiteral("[Skin]") << QStringLiteral("Name=") + c.skin << QString();
    lines << QStringLiteral("[Chat]") << QStringLiteral("Self=") + hex(c.self)
          << QStringLiteral("Other=") + hex(c.other) << QStringLiteral("Back=") + hex(c.back) << QString();
    lines << QStringLiteral("[RoomView]") << QStringLiteral("Color=") + hex(c.roomColor)
          << QStringLiteral("UpperField=") + hex(c.upper) << QStringLiteral("LowerField=") + hex(c.lower)
          << QStringLiteral("Selected=") + hex(c.selected) << QStringLiteral("TextColor=") + hex(c.text) << QString();
    lines << QStringLiteral("[RoomSkin]")
          << QStringLiteral("RoomNamePos=") + pair(l.roomNamePos)
          << QStringLiteral("RoomNameSize=") + pair(l.roomNameSize)
          << QStringLiteral("ConfigButtonPos=") + pair(l.configButtonPos)
          << QStringLiteral("CloseButtonPos=") + pair(l.closeButtonPos)
          << QStringLiteral("ChatViewPos=") + pair(l.chatViewPos)
          << QStringLiteral("ChatViewSize=") + pair(l.chatViewSize)
          << QStringLiteral("MemberListPos=") + pair(l.memberListPos)
          << QStringLiteral("MemberListSize=") + pair(l.memberListSize)
          << QStringLiteral("CommentPos=") + pair(l.commentPos)
          << QStringLiteral("CommentSize=") + pair(l.commentSize)
          << QStringLiteral("CommentCheckPos=") + pair(l.commentCheckPos);
    // The extra CRLF also ends the last [RoomSkin] line, since join only puts separators between
    // lines.
    return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n";
}

// Encodes into memory rather than to a file, so the packages are built without temporary files.
// Converting to RGB888 first gives a 24-bit BMP with no alpha channel.
QByteArray bmp(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

// An opaque 32-bit image filled with one colour; the button bitmaps start from this with the key
// colour as fill.
QImage blank(const QSize &size, const QColor &fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// A mask: black inside the shape, white outside, no blended edge pixels.
QImage mask(const QSize &size, const QPainterPath &shape)
{
    // Starts all white, so every pixel the path does not cover stays outside the shape.
    QImage image = blank(size, Qt::white);
    QPainter p(&image);
    // With antialiasing off, each pixel is either pure black or pure white, which is what the
    // comment above the function requires.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(shape, Qt::black);
    return image;
}

// A sunken frame around a control's place.
void frame(QPainter &p, const QPoint &pos, const QSize &size, const QColor &dark, const QColor &light)
{
    // The frame sits 2 px outside the control on every side. For the default chat view at (14,80),
    // 378x262, r runs from (12,78) to (393,343).
    const QRect r(pos - QPoint(2, 2), size + QSize(4, 4));
    // Dark top and left edges with light bottom and right edges make the area look sunken.
    p.setPen(QPen(dark, 1));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QPen(light, 1));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// Builds a toothed outline with teeth*4 vertices spaced evenly around the centre, then cuts a
// round hole. For example, 8 teeth give 32 vertices 11.25 degrees apart.
QPainterPath gear(const QPointF &centre, qreal outer, qreal inner, int teeth)
{
    QPainterPath path;
    const int points = teeth * 4;
    for (int i = 0; i < points; ++i) {
        const qreal angle = 2 * M_PI * i / points;
        // In each group of four vertices, the first two lie at the outer radius and the next two
        // at the inner radius. This gives each tooth a flat top and a flat gap.
        const qreal r = (i % 4 < 2) ? outer : inner;
        const QPointF pt(centre.x() + r * qCos(angle), centre.y() + r * qSin(angle));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    QPainterPath hole;
    // The hole radius is 0.45 of the inner radius, e.g. 2.7 px when inner is 6.
    hole.addEllipse(centre, inner * 0.45, inner * 0.45);
    // Subtracting makes the hole part of the path itself, so filling the gear leaves the button
    // colour showing through the middle.
    return path.subtracted(hole);
}

// The three states of a button: normal, mouse over, pressed.
enum State { Up, Active, Down };
// Indexed by State, so the order must match the enum. The names become file suffixes such as
// RoomClose-Up.bmp.
const char *const kStateNames[] = {"Up", "Active", "Down"};

// ---------------------------------------------------------------------------
// Default: the designed look. Light panels, a blue title band, the default
// colours and control places.

Layout defaultLayout()
{
    // The buttons fit inside the 548 px width: the close bitmap spans x 512..539 and the option
    // bitmap spans x 400..499.
    Layout l;
    l.window = QSize(548, 384);
    l.roomNamePos = QPoint(16, 32);
    l.roomNameSize = QSize(321, 24);
    l.configButtonPos = QPoint(400, 32);
    l.closeButtonPos = QPoint(512, 8);
    l.chatViewPos = QPoint(14, 80);
    l.chatViewSize = QSize(378, 262);
    l.commentPos = QPoint(13, 353);
    l.commentSize = QSize(499, 20);
    l.commentCheckPos = QPoint(514, 352);
    l.memberListPos = QPoint(398, 80);
    l.memberListSize = QSize(136, 261);
    return l;
}

QImage defaultCloseButton(State state)
{
    // One fill per state, indexed by State: Up, Active, Down.
    const QColor fills[] = {QColor(0xC0, 0x4A, 0x4A), QColor(0xE0, 0x62, 0x62), QColor(0x98, 0x34, 0x34)};
    // The image starts in the key colour, so everything around the rounded shape counts as
    // transparent.
    QImage image = blank(QSize(28, 20), kKey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(fills[state].darker(150), 1));
    p.setBrush(fills[state]);
    // With its 1 px pen, the rect covers x 1..26 and y 0..18. That leaves column 0 and row 19 in
    // the key colour, so the bottom-left pixel (0,19) stays kKey.
    p.drawRoundedRect(QRect(1, 0, 25, 18), 4, 4);
    p.setPen(QPen(Qt::white, 2));
    // When pressed, the cross moves one pixel right and down.
    const int d = state == Down ? 1 : 0;
    p.drawLine(QPoint(9 + d, 5 + d), QPoint(18 + d, 13 + d));
    p.drawLine(QPoint(18 + d, 5 + d), QPoint(9 + d, 13 + d));
    return image;
}

QImage defaultOptionButton(State state)
{
    // Top and bottom gradient colours per state. In Down the top is darker than the bottom, which
    // reverses the shading of Up.
    const QColor tops[] = {QColor(0xF4, 0xF8, 0xFC), QColor(0xFF, 0xFF, 0xFF), QColor(0xC8, 0xD4, 0xE4)};
    const QColor bottoms[] = {QColor(0xC8, 0xD6, 0xE8), QColor(0xDC, 0xE8, 0xF6), QColor(0xE4, 0xEC, 0xF6)};
    QImage image = blank(QSize(100, 24), kKey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, tops[state]);
    g.setColorAt(1, bottoms[state]);
    p.setPen(QPen(QColor(0x5A, 0x78, 0xA0), 1));
    p.setBrush(g);
    // QRect(1,0,97,22) leaves column 0 and row 23 in the key colour, keeping the bottom-left pixel
    // transparent.
    p.drawRoundedRect(QRect(1, 0, 97, 22), 5, 5);
    // Antialiasing is turned on only for the gear. The gear spans x 42..58 and y 3.5..19.5, inside
    // the button, so its blended edges mix with the button fill and never with the key colour.
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal d = state == Down ? 1 : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3A, 0x5A, 0x86));
    p.drawPath(gear(QPointF(50 + d, 11.5 + d), 8, 6, 8));
    return image;
}

QImage defaultBackground(const Layout &l)
{
    // The gradient below covers the whole image, so this fill colour does not show in the result.
    QImage image = blank(l.window, QColor(0xDC, 0xE4, 0xEE));
    QPainter p(&image);
    QLinearGradient body(0, 0, 0, l.window.height());
    body.setColorAt(0, QColor(0xEE, 0xF2, 0xF8));
    body.setColorAt(1, QColor(0xD0, 0xDA, 0xE8));
    p.fillRect(image.rect(), body);
    QLinearGradient band(0, 0, 0, 68);
    band.setColorAt(0, QColor(0x2E, 0x5E, 0x98));
    band.setColorAt(1, QColor(0x6C, 0x9C, 0xD2));
    // The blue band covers rows 0..67, and the next line adds a 2 px rule on rows 68..69 below it.
    p.fillRect(QRect(0, 0, l.window.width(), 68), band);
    p.fillRect(QRect(0, 68, l.window.width(), 2), QColor(0x24, 0x4C, 0x7E));
    p.setPen(QPen(QColor(0x24, 0x4C, 0x7E), 1));
    p.setBrush(Qt::NoBrush);
    // The 0.5 offsets put the 1 px outline on pixel centres. Radius 10 matches the mask shape in
    // defaultTheme, so the outline follows the window's cut edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, l.window.width() - 1, l.window.height() - 1), 10, 10);
    const QColor dark(0x7A, 0x8C, 0xA4);
    const QColor light(0xFF, 0xFF, 0xFF);
    // The room name frame spans y 30..57, inside the blue band, so it uses darker and lighter
    // blues instead of the panel's grey pair.
    frame(p, l.roomNamePos, l.roomNameSize, QColor(0x1C, 0x3C, 0x64), QColor(0xA8, 0xC8, 0xEC));
    frame(p, l.chatViewPos, l.chatViewSize, dark, light);
    frame(p, l.memberListPos, l.memberListSize, dark, light);
    frame(p, l.commentPos, l.commentSize, dark, light);
    return image;
}

// Default has no RoomBack.bmp. Theme.ini comes first, then the mask, the background and one close
// and one option bitmap per state.
Files defaultTheme()
{
    const Layout l = defaultLayout();
    Colors c;
    c.skin = QStringLiteral("Default");
    c.self = QColor(0xFF, 0x00, 0x00);
    c.other = QColor(0x00, 0x00, 0x00);
    c.back = QColor(0xFF, 0xFF, 0xFF);
    c.roomColor = QColor(0xC4, 0xFF, 0xFF);
    c.upper = QColor(0xC4, 0xFF, 0xFF);
    c.lower = QColor(0xFF, 0xFF, 0xFF);
    c.selected = QColor(0xA6, 0xCA, 0xF0);
    c.text = QColor(0x00, 0x00, 0x00);

    QPainterPath shape;
    // Same size and radius as the outline drawn in defaultBackground.
    shape.addRoundedRect(QRectF(QPointF(0, 0), l.window), 10, 10);

    Files files;
    files.append({QStringLiteral("Theme.ini"), themeIni(c, l)});
    files.append({QStringLiteral("RoomFormMask.bmp"), bmp(mask(l.window, shape))});
    files.append({QStringLiteral("RoomForm.bmp"), bmp(defaultBackground(l))});
    for (State s : {Up, Active, Down}) {
        files.append({QStringLiteral("RoomClose-%1.bmp").arg(QLatin1String(kStateNames[s])), bmp(defaultCloseButton(s))});
        files.append({QStringLiteral("RoomOption-%1.bmp").arg(QLatin1String(kStateNames[s])), bmp(defaultOptionButton(s))});
    }
    return files;
}

// ---------------------------------------------------------------------------
// Night: dark colours, a room window shaped as a tab over a rounded body with
// a round close button, and a starry picture behind the room list.

Layout nightLayout()
{
    Layout l;
    l.window = QSize(560, 400);
    l.roomNamePos = QPoint(30, 14);
    l.roomNameSize = QSize(300, 24);
    l.configButtonPos = QPoint(420, 40);
    l.closeButtonPos = QPoint(514, 6);
    l.chatViewPos = QPoint(20, 80);
    l.chatViewSize = QSize(360, 262);
    l.commentPos = QPoint(20, 356);
    l.commentSize = QSize(480, 22);
    l.commentCheckPos = QPoint(512, 354);
    l.memberListPos = QPoint(392, 80);
    l.memberListSize = QSize(148, 262);
    return l;
}

// The window outline is a body starting at y 28, a tab spanning x 12..352 and y 0..60 that holds
// the room name, and a circle for the close button. The circle's centre (530,22) is the centre of
// the 32x32 close bitmap placed at (514,6).
QPainterPath nightShape(const Layout &l)
{
    QPainterPath body;
    body.addRoundedRect(QRectF(0, 28, l.window.width(), l.window.height() - 28), 24, 24);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(12, 0, 340, 60), 16, 16);
    QPainterPath knob;
    knob.addEllipse(QPointF(530, 22), 21, 21);
    // Uniting merges the three outlines into one path, so the fill and the 2 px border have no
    // seams where the pieces overlap.
    return body.united(tab).united(knob);
}

QImage nightBackground(const Layout &l)
{
    // The flat fill shows only outside the shape; inside, it is replaced by the sky gradient.
    QImage image = blank(l.window, QColor(0x18, 0x1C, 0x30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, l.window.height());
    sky.setColorAt(0, QColor(0x24, 0x2C, 0x58));
    sky.setColorAt(1, QColor(0x0C, 0x10, 0x22));
    // nightShape is rebuilt for the fill and again for the border; both calls return the same path
    // for the same layout.
    p.fillPath(nightShape(l), sky);
    p.setPen(QPen(QColor(0x8C, 0x9C, 0xE0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(nightShape(l));
    const QColor dark(0x06, 0x08, 0x12);
    const QColor light(0x5A, 0x66, 0xA8);
    frame(p, l.roomNamePos, l.roomNameSize, dark, light);
    frame(p, l.chatViewPos, l.chatViewSize, dark, light);
    frame(p, l.memberListPos, l.memberListSize, dark, light);
    frame(p, l.commentPos, l.commentSize, dark, light);
    return image;
}

QImage nightCloseButton(State state)
{
    const QColor fills[] = {QColor(0x4A, 0x38, 0x8C), QColor(0x70, 0x58, 0xC8), QColor(0x2C, 0x20, 0x5C)};
    // The ellipse with its 2 px pen stays clear of row 31, so the bottom-left pixel (0,31) keeps
    // the key colour.
    QImage image = blank(QSize(32, 32), kKey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0xC8, 0xB8, 0xFF), 2));
    p.setBrush(fills[state]);
    p.drawEllipse(QRect(2, 2, 27, 27));
    const int d = state == Down ? 1 : 0;
    p.setPen(QPen(QColor(0xF0, 0xE8, 0xFF), 3));
    p.drawLine(QPoint(11 + d, 11 + d), QPoint(20 + d, 20 + d));
    p.drawLine(QPoint(20 + d, 11 + d), QPoint(11 + d, 20 + d));
    return image;
}

QImage nightOptionButton(State state)
{
    const QColor fills[] = {QColor(0x2C, 0x34, 0x6A), QColor(0x3E, 0x4A, 0x94), QColor(0x1A, 0x20, 0x44)};
    QImage image = blank(QSize(80, 26), kKey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x8C, 0x9C, 0xE0), 1));
    p.setBrush(fills[state]);
    // A corner radius of 11 on a 23 px high rect gives the button almost fully round ends.
    p.drawRoundedRect(QRect(1, 1, 77, 23), 11, 11);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal d = state == Down ? 1 : 0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xD8, 0x6A));
    // The centre x of 40 is the middle of the 80 px bitmap.
    p.drawPath(gear(QPointF(40 + d, 13 + d), 8, 6, 8));
    return image;
}

// The room list's background: a night sky with stars and a crescent moon.
QImage nightRoomBack()
{
    // The image is not pre-filled because the sky gradient covers every pixel.
    QImage image(QSize(640, 480), QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, QColor(0x1C, 0x22, 0x48));
    sky.setColorAt(1, QColor(0x0A, 0x0E, 0x1E));
    p.fillRect(image.rect(), sky);
    // Changing the seed, the number of stars or the order of next() calls changes the whole sky.
    quint32 seed = 20240601u;   // fixed: the same sky on every build
    auto next = [&seed] {
        // Unsigned 32-bit arithmetic wraps, so this linear congruential step works modulo 2^32.
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits returns a 24-bit value.
        return seed >> 8;
    };
    // Each star draws four values, in this order: x, y, brightness and size.
    for (int i = 0; i < 160; ++i) {
        const int x = int(next() % 640);
        const int y = int(next() % 480);
        // Brightness runs from 110 to 219, and the blue channel is 30 higher (140..249), which
        // tints the stars slightly blue.
        const int level = 110 + int(next() % 110);
        // About one star in ten gets the larger radius of 1.4.
        const qreal r = (next() % 10 == 0) ? 1.4 : 0.7;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(level, level, qMin(255, level + 30)));
        p.drawEllipse(QPointF(x, y), r, r);
    }
    QPainterPath moon;
    moon.addEllipse(QPointF(540, 90), 42, 42);
    QPainterPath bite;
    bite.addEllipse(QPointF(560, 76), 40, 40);
    QRadialGradient glow(QPointF(540, 90), 90);
    glow.setColorAt(0, QColor(0x40, 0x48, 0x78));
    glow.setColorAt(1, QColor(0x40, 0x48, 0x78, 0));
    // The pen is still NoPen from the star loop, so the glow disc has no outline. It fades to zero
    // alpha at radius 90.
    p.setBrush(glow);
    p.drawEllipse(QPointF(540, 90), 90, 90);
    // The glow is drawn first so it sits behind the moon. The crescent is the moon disc minus a
    // disc shifted 20 right and 14 up.
    p.fillPath(moon.subtracted(bite), QColor(0xF2, 0xE6, 0xB0));
    return image;
}

Files nightTheme()
{
    // Unlike Default, Night also ships RoomBack.bmp.
    const Layout l = nightLayout();
    Colors c;
    c.skin = QStringLiteral("Nexos2");
    c.self = QColor(0xFF, 0xB8, 0x4A);
    c.other = QColor(0xE4, 0xE8, 0xF4);
    c.back = QColor(0x1A, 0x1E, 0x30);
    c.roomColor = QColor(0x10, 0x14, 0x28);
    c.upper = QColor(0x1E, 0x26, 0x44);
    c.lower = QColor(0x16, 0x1C, 0x34);
    c.selected = QColor(0x46, 0x5E, 0xA8);
    c.text = QColor(0xE8, 0xEA, 0xF6);

    Files files;
    files.append({QStringLiteral("Theme.ini"), themeIni(c, l)});
    files.append({QStringLiteral("RoomFormMask.bmp"), bmp(mask(l.window, nightShape(l)))});
    files.append({QStringLiteral("RoomForm.bmp"), bmp(nightBackground(l))});
    files.append({QStringLiteral("RoomBack.bmp"), bmp(nightRoomBack())});
    for (State s : {Up, Active, Down}) {
        files.append({QStringLiteral("RoomClose-%1.bmp").arg(QLatin1String(kStateNames[s])), bmp(nightCloseButton(s))});
        files.append({QStringLiteral("RoomOption-%1.bmp").arg(QLatin1String(kStateNames[s])), bmp(nightOptionButton(s))});
    }
    return files;
}

// ---------------------------------------------------------------------------

bool writePackage(const QString &path, const Files &files)
{
    // Removing the old file first, together with ZIP_TRUNCATE, keeps entries from an earlier
    // package out of the new one.
    QFile::remove(path);
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "zw-themegen: cannot create %s\n", qPrintable(path));
        return false;
    }
    // Fixed time stamps keep the packages identical from build to build.
    const time_t mtime = time_t(1704110400);   // 2024-01-01 12:00 UTC
    for (const auto &[name, data] : files) {
        // With a last argument of 0, the source only points at the QByteArray's data, and libzip
        // reads it at zip_close. Each entry in files must therefore stay alive until this function
        // returns.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (!source) {
            // zip_discard closes the archive without writing anything.
            zip_discard(archive);
            return false;
        }
        // ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry instead of failing.
        const zip_int64_t index = zip_file_add(archive, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // If the add fails, the source still belongs to the caller and must be freed here.
            // Once an add succeeds, the archive owns the source.
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        // Each entry gets the same fixed time stamp.
        zip_file_set_mtime(archive, zip_uint64_t(index), mtime, 0);
    }
    // The archive is actually written here. On failure the handle is still open, so zip_strerror
    // can describe the error and zip_discard then releases the handle.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "zw-themegen: cannot write %s: %s\n", qPrintable(path), zip_strerror(archive));
        zip_discard(archive);
        return false;
    }
    return true;
}

}  // namespace

// Exit status is 2 for wrong usage, 1 for any failure and 0 when both packages are written.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zw-themegen OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "zw-themegen: cannot create %s\n", argv[1]);
        return 1;
    }
    // The buffers must live until the archive is written.
    const Files defaults = defaultTheme();
    const Files night = nightTheme();
    if (!writePackage(out.filePath(QStringLiteral("Default.ztm")), defaults))
        return 1;
    // Night.ztm is written only after Default.ztm has succeeded.
    if (!writePackage(out.filePath(QStringLiteral("Night.ztm")), night))
        return 1;
    return 0;
}
