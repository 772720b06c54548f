#pragma once
// The reduced pictures of the image dialogs: a picture brought down to fit a box (nearest
// neighbour, proportions kept, never enlarged), shaded with a light at the reduction as height
// scale and laid over the 150/180 checkerboard where it is transparent.
#include "core/channel_image.h"
#include "shading/light_settings.h"

#include <QImage>

namespace pnix {

// A null image when the picture is empty or of a kind that cannot be shown.
QImage reducedPreview(const ChannelImage& picture, const LightSettings& light, int maxWidth, int maxHeight);

} // namespace pnix
