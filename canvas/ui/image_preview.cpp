/*
 * Builds a small RGB32 picture of a channel image. The image is scaled to fit the box, then turned
 * into a BGRA picture by one of three routes: shading its height with the light, adding alpha to
 * plain BGR, or taking BGRA as it is. The result is composited onto a background and its bytes are
 * copied into a QImage. A failure at any step, or an unsupported channel mask, returns a null
 * image.
 */
#include "canvas/ui/image_preview.h"

#include "core/channel_convert.h"
#include "core/texture_prep.h"
#include "shading/renderer.h"

namespace pnix {

QImage reducedPreview(const ChannelImage& picture, const LightSettings& light, int maxWidth, int maxHeight)
{
    if (picture.isEmpty() || maxWidth < 1 || maxHeight < 1)
        return {};
    ChannelImage reduced;
    double scale = 1.0;
    if (!scaleToFit(reduced, picture, maxWidth, maxHeight, true, &scale))
        return {};
    // Colour and opacity: shaded where there is height, else as it is.
    ChannelImage coloured;
    if (reduced.hasChannels(CHANNEL_HEIGHT)) {
        if (!renderToImage(reduced, coloured, 0, light, scale))
            return {};
    } else if (reduced.maskIs(MASK_BGR)) {
        if (!addAlpha(coloured, reduced))
            return {};
    } else if (reduced.maskIs(MASK_BGRA)) {
        coloured = reduced;
    } else {
        return {};
    }
    ChannelImage shown;
    if (!compositeOnBackground(shown, coloured, -1))
        return {};
    QImage out(shown.width(), shown.height(), QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); ++y) {
        const uint8_t* s = shown.pixel(0, y);
        auto* d = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < shown.width(); ++x, s += shown.bytesPerPixel())
            d[x] = qRgb(s[2], s[1], s[0]);
    }
    return out;
}

} // namespace pnix
