#pragma once
// The surface gradients of the height field, tile by tile: the lit picture and the normal map are
// both made from them, so that the two agree pixel for pixel.
//
// Inside the image a pixel's gradient is the integer 3 x 3 sum over its neighbourhood (UL, U, UR /
// L, ., R / BL, D, BR):
//   gx = (UL + L + BL) - (UR + R + BR), gy = (UL + U + UR) - (BL + D + BR),
// and its surface gradients are A = k gx, B = k gy, k the apparent height per height step (the
// apparent height of 255 / 1530: a 3 x 3 sum spans two pixels three times over). A pixel on the
// image border takes 3 x the central difference, A = k 3 (hLeft - hRight), B = k 3 (hUp - hDown),
// where a neighbour beyond the image is the pixel's own height, or with wrapped edges the pixel at
// the same row or column of the opposite edge. The surface normal is (A, B, 1) with x right,
// y down and z out of the picture.
#include "core/plane_view.h"
#include "core/rect.h"
#include "shading/renderer.h"

#include <cstdint>

namespace pnix {

// Heights of a tile and its neighbours inside the image: entry [r][c] is image pixel
// (tile.left - 1 + c, tile.top - 1 + r). Entries outside the image are never read.
struct TileHeights {
    static constexpr int kSide = kShadeTileSize + 2;
    int32_t at[kSide][kSide];
};

// Where neighbours beyond the image border come from when edges wrap: the whole image.
struct EdgeHeights {
    ConstPlaneView plane;
    int offset; // byte of the height in a pixel
    int at(int x, int y) const { return plane.pixel(x, y)[offset]; }
};

// Reads the heights of `tile` (image coordinates, at most kShadeTileSize a side) of a W x H image
// and of its neighbours inside the image from `view`, whose pixel (0, 0) is image pixel `origin`
// and which must hold them; the height is byte `heightOffset` of a pixel.
void loadTileHeights(
    ConstPlaneView view, Point origin, int heightOffset, const Rect& tile, int W, int H, TileHeights& out);

// Gradients of n interior pixels: gx, gy as above. The rows of heights start at the pixel left of
// the first one.
void interiorGradients(
    const int32_t* up, const int32_t* mid, const int32_t* down, int n, int32_t* gx, int32_t* gy);

// The gradients of image row y of a tile: pixels [inner, innerEnd) (indices from the tile's left)
// lie inside the image and get their integer sums in gx, gy; the others lie on the border and get
// their surface gradients in A, B (with the apparent height per step `k`). inner == innerEnd == n
// when the whole row is on the border.
struct GradientSplit {
    int inner, innerEnd;
};
GradientSplit tileRowGradients(const TileHeights& heights, const Rect& tile, int y, int W, int H, bool wrap,
    const EdgeHeights& edges, double k, int32_t* gx, int32_t* gy, double* A, double* B);

} // namespace pnix
