/*
 * Draws the controls' cursors, small bitmaps and texture thumbnails with QPainter, and converts
 * between QColor and the COLORREF layout the controls pass around. Cursors and bitmaps are chosen
 * by numeric id; an unknown id gives the arrow cursor or a null pixmap. renderThumbnail first
 * tries to shade the thumbnail under a normalised default light, then falls back to copying its
 * colour channels.
 */
#include "widgets/control_pictures.h"

#include "core/channel_image.h"
#include "shading/light_settings.h"
#include "shading/renderer.h"

#include <QPainter>
#include <QPainterPath>

namespace pnix {
namespace {

const LightSettings& defaultLight()
{
    // Built and normalised once, on first use, so every thumbnail render shares the same light.
    static const LightSettings light = [] {
        LightSettings l;
        normaliseLight(l);
        return l;
    }();
    return light;
}

QPixmap transparentPixmap(int w, int h)
{
    QPixmap p(w, h);
    // A new QPixmap's contents are uninitialised, so it is cleared to transparent before anything
    // is drawn on it.
    p.fill(Qt::transparent);
    return p;
}

// A page with a folded corner, the base of cursors 249 and 250.
void drawPage(QPainter& p)
{
    QPolygon page({ QPoint(2, 1), QPoint(14, 1), QPoint(19, 6), QPoint(19, 24), QPoint(2, 24) });
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPolygon(page);
    // The polyline draws the crease of the corner folded between (14,1) and (19,6).
    p.drawPolyline(QPolygon({ QPoint(14, 1), QPoint(14, 6), QPoint(19, 6) }));
}

QPixmap cursorPicture(int id)
{
    QPixmap pixmap = transparentPixmap(32, 32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (id) {
    case 134: { // pen: tip at the bottom left
        p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 28, 22, 9);
        p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 28, 22, 9);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(0, 31, 3, 28);
        break;
    }
    case 152: { // scissors: pivot in the middle, blades pointing up
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(Qt::white);
        p.drawLine(8, 2, 20, 20);
        p.drawLine(24, 2, 12, 20);
        p.drawEllipse(QPoint(10, 24), 4, 4);
        p.drawEllipse(QPoint(22, 24), 4, 4);
        break;
    }
    case 167: { // dropper: tip at the bottom left
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        QPolygon body({ QPoint(1, 30), QPoint(4, 23), QPoint(17, 10), QPoint(21, 14), QPoint(8, 27) });
        p.drawPolygon(body);
        p.setBrush(Qt::black);
        p.drawEllipse(QPoint(23, 8), 5, 5);
        break;
    }
    case 249:
    case 250: {
        drawPage(p);
        if (id == 249) {
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(10, 11, 10, 21);
            p.drawLine(5, 16, 15, 16);
        }
        break;
    }
    default:
        break;
    }
    return pixmap;
}

} // namespace

QColor colourFromRef(uint32_t c)
{
    // Red comes from the low byte, so 0x0000FF gives (255,0,0) and 0xFF0000 gives (0,0,255).
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

uint32_t colourRefFrom(const QColor& colour)
{
    // Alpha is dropped; only the three colour bytes are packed.
    return uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
}

QCursor controlCursor(int id)
{
    switch (id) {
    case 134:
    case 167:
        // The hot spot (0,31) is the bottom-left tip where the pen's drawing ends, and near where
        // the dropper body starts at (1,30).
        return QCursor(cursorPicture(id), 0, 31);
    case 152:
        return QCursor(cursorPicture(id), 16, 12);
    case 249:
    case 250:
        // The hot spot (2,1) is the page polygon's top-left corner.
        return QCursor(cursorPicture(id), 2, 1);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

QPixmap controlBitmap(int id, bool disabled)
{
    // Disabled pictures use grey ink in place of black.
    const QColor ink = disabled ? QColor(128, 128, 128) : QColor(Qt::black);
    QPixmap pixmap;
    switch (id) {
    case 203: { // swap mark: a bent arrow with heads at both ends
        pixmap = transparentPixmap(11, 11);
        QPainter p(&pixmap);
        p.setPen(ink);
        p.drawLine(2, 2, 8, 2);
        p.drawLine(8, 2, 8, 8);
        p.setBrush(ink);
        p.drawPolygon(QPolygon({ QPoint(0, 2), QPoint(3, 0), QPoint(3, 4) }));
        p.drawPolygon(QPolygon({ QPoint(8, 10), QPoint(6, 7), QPoint(10, 7) }));
        break;
    }
    case 204: { // menu arrow: a small triangle pointing right
        pixmap = transparentPixmap(4, 7);
        QPainter p(&pixmap);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPolygon(QPolygon({ QPoint(0, 0), QPoint(4, 3), QPoint(4, 4), QPoint(0, 7) }));
        break;
    }
    case 226: { // colour mark: red, green and blue stripes
        pixmap = transparentPixmap(12, 8);
        QPainter p(&pixmap);
        p.fillRect(0, 0, 4, 8, disabled ? ink : QColor(255, 0, 0));
        // When disabled, the middle stripe is a lighter grey, so the three stripes stay apart.
        p.fillRect(4, 0, 4, 8, disabled ? ink.lighter() : QColor(0, 192, 0));
        p.fillRect(8, 0, 4, 8, disabled ? ink : QColor(0, 0, 255));
        break;
    }
    case 227: { // height mark: a grey hill
        pixmap = transparentPixmap(12, 8);
        QPainter p(&pixmap);
        p.setPen(Qt::NoPen);
        p.setBrush(disabled ? ink : QColor(96, 96, 96));
        p.drawPolygon(QPolygon({ QPoint(0, 8), QPoint(6, 0), QPoint(12, 8) }));
        break;
    }
    case 240: { // empty thumbnail: a crossed frame
        pixmap = transparentPixmap(32, 32);
        QPainter p(&pixmap);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawRect(4, 4, 23, 23);
        p.drawLine(4, 4, 27, 27);
        p.drawLine(27, 4, 4, 27);
        break;
    }
    default:
        break;
    }
    return pixmap;
}

QImage renderThumbnail(const ChannelImage& thumbnail)
{
    // An empty thumbnail gives a null QImage.
    if (thumbnail.isEmpty())
        return {};
    const int w = thumbnail.width(), h = thumbnail.height();
    QImage out(w, h, QImage::Format_RGB32);
    // Reads each pixel as blue, green, red bytes (s[2] is red), and steps by bytesPerPixel so that
    // any extra bytes per pixel are skipped.
    auto copyRows = [&](const ChannelImage& image, int bytesPerPixel) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = image.pixel(0, y);
            auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < w; ++x, s += bytesPerPixel)
                d[x] = qRgb(s[2], s[1], s[0]);
        }
    };
    ChannelImage shaded;
    // When shading succeeds, its rows are 4 bytes per pixel, and the raw-colour path below is not
    // reached.
    if (renderToImage(thumbnail, shaded, 0, defaultLight(), 1.0)) {
        copyRows(shaded, 4);
        return out;
    }
    // Colour without height (masks 7 and 23) is shown as it is.
    if (!thumbnail.hasChannels(MASK_BGR))
        return {};
    // Steps by the thumbnail's own pixel size, so any channels after the three colour bytes are
    // ignored.
    copyRows(thumbnail, thumbnail.bytesPerPixel());
    return out;
}

} // namespace pnix
