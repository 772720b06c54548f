/*
 * Draws a brush cursor's shape into a transparent image in device pixels, with an outlined ring
 * for the pen and an optional crosshair. brushCursor then gets the shape for a pen size, zoom and
 * screen ratio, and wraps the image in a QCursor scaled for that ratio.
 */
#include "canvas/ui/brush_cursor_picture.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

namespace pnix {

QImage brushCursorImage(const BrushCursorShape& shape)
{
    QImage image(shape.side, shape.side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Pixel (h, h) covers [h, h + 1): its centre is the ring's.
    const QPointF centre(shape.hotspot + 0.5, shape.hotspot + 0.5);
    if (shape.radius > 0) {
        painter.setBrush(Qt::NoBrush);
        // The three-pixel black ring is stroked first and the one-pixel white ring is stroked over
        // its middle. This leaves white with black on each side.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(centre, shape.radius, shape.radius);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(centre, shape.radius, shape.radius);
    }
    if (shape.crosshair) {
        const int h = shape.hotspot;
        const int arm = shape.armLength;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The white bars are 3 pixels thick and 2 * arm + 1 long, centred on the hotspot. The
        // black bars on top of them are 1 pixel thick and one pixel shorter at each end. For
        // example, arm 5 gives white bars 11 long and black bars 9 long.
        painter.drawRect(h - 1, h - arm, 3, 2 * arm + 1);
        painter.drawRect(h - arm, h - 1, 2 * arm + 1, 3);
        painter.setBrush(Qt::black);
        painter.drawRect(h, h - arm + 1, 1, 2 * arm - 1);
        painter.drawRect(h - arm + 1, h, 2 * arm - 1, 1);
    }
    painter.end();
    return image;
}

QCursor brushCursor(int penSize, double zoom, double ratio)
{
    const BrushCursorShape shape = brushCursorShape(penSize, zoom, ratio);
    QPixmap pixmap = QPixmap::fromImage(brushCursorImage(shape));
    // Ratios below 1 are treated as 1, so the cursor picture is never shown larger than its device
    // pixels.
    const double r = ratio >= 1 ? ratio : 1;
    pixmap.setDevicePixelRatio(r);
    // A picture with a device pixel ratio takes its hotspot in logical pixels.
    const int hot = int(std::lround(shape.hotspot / r));
    return QCursor(pixmap, hot, hot);
}

} // namespace pnix
