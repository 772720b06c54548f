#pragma once
// The height field as a tangent-space normal map, for game engines and 3D programs.
//
// Each pixel's normal is the shading's surface normal (A, B, 1) / sqrt(A^2 + B^2 + 1)
// (surface_gradients.h: the same 3 x 3 gradients, the same border rule, the same apparent height
// of the light), so that the map and the lit picture agree. Its components nx (right), ny, nz (out
// of the picture) become bytes round((n + 1) * 127.5): red nx, green ny with y toward the top of
// the image (NormalGreen::Up, as OpenGL-style engines read it) or toward the bottom
// (NormalGreen::Down, DirectX-style), blue nz. A flat field gives (128, 128, 255).
#include "core/channel_image.h"
#include "shading/light_settings.h"

namespace pnix {

enum class NormalGreen { Up, Down };

struct NormalMapOptions {
    NormalGreen green = NormalGreen::Up;
    bool wrapEdges = false; // neighbours beyond an edge come from the opposite edge (seamless)
};

// Renders the height of `image` (any mask with a height channel) into a new MASK_BGR image of its
// size, with `light`'s apparent height as the strength. False, with `out` empty, for an image
// without heights or when memory runs out.
bool renderNormalMap(const ChannelImage& image, ChannelImage& out, const LightSettings& light,
    const NormalMapOptions& options);

} // namespace pnix
