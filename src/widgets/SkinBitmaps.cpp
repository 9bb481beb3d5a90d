/*
 * Turns a black-and-white mask into a window region and makes a colour-keyed picture see-through.
 * Both functions work on 32-bit copies read through scan lines, and they mask off the alpha byte
 * so that only red, green and blue decide.
 */
#include "SkinBitmaps.h"

namespace SkinBitmaps {

QRegion MaskRegion(const QImage &mask)
{
    if (mask.isNull())
        return {};
    // RGB32 stores every pixel as one QRgb word, whatever format the mask came in, so the
    // scan-line cast below is valid.
    const QImage image = mask.convertToFormat(QImage::Format_RGB32);
    QRegion region;
    const int width = image.width();
    // One rectangle per horizontal run of black pixels; a run equal to the one
    // of the line above extends that rectangle instead of adding a new one.
    QList<QRect> open;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QList<QRect> runs;
        int x = 0;
        while (x < width) {
            while (x < width && (line[x] & 0x00FFFFFF) != 0)
                ++x;
            const int start = x;
            while (x < width && (line[x] & 0x00FFFFFF) == 0)
                ++x;
            if (x > start)
                runs.append(QRect(start, y, x - start, 1));
        }
        QList<QRect> next;
        for (const QRect &run : runs) {
            bool extended = false;
            // A run joins an open rectangle only when the left edge and the width match exactly.
            // For example, runs over columns 2 to 5 on rows 0 and 1 become one 4 x 2 rectangle,
            // while a run over columns 2 to 6 on row 2 starts a new one. takeAt stops a rectangle
            // from being extended twice on one row.
            for (qsizetype i = 0; i < open.size(); ++i) {
                if (open[i].left() == run.left() && open[i].width() == run.width()) {
                    QRect r = open.takeAt(i);
                    r.setBottom(y);
                    next.append(r);
                    extended = true;
                    break;
                }
            }
            if (!extended)
                next.append(run);
        }
        // Rectangles that no run of this row continued are finished and added to the region; the
        // ones still open after the last row are added after the loop.
        for (const QRect &done : open)
            region += done;
        open = next;
    }
    for (const QRect &done : open)
        region += done;
    return region;
}

QPixmap TransparentPicture(const QImage &picture)
{
    if (picture.isNull())
        return {};
    QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    // The key is taken from the bottom-left pixel, and every pixel of that colour becomes 0, which
    // is fully transparent.
    const QRgb key = image.pixel(0, image.height() - 1) & 0x00FFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == key)
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

}  // namespace SkinBitmaps
