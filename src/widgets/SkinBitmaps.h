#pragma once
// Helpers of skinned windows: the window shape read from a mask bitmap and
// pictures whose bottom-left pixel colour is see-through.
#include <QImage>
#include <QPixmap>
#include <QRegion>

namespace SkinBitmaps {
// The area of the mask's black pixels (red, green and blue all 0), with the
// mask's top-left pixel at 0,0. Every other pixel is outside.
QRegion MaskRegion(const QImage &mask);
// The picture with every pixel of its bottom-left pixel's colour made fully
// transparent. A null image gives a null pixmap.
QPixmap TransparentPicture(const QImage &picture);
}
