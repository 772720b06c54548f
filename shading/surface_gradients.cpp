/*
 * Turns the heights of one tile into gradients. loadTileHeights copies the tile and its one-pixel
 * ring, clipped to the image, into TileHeights. Then tileRowGradients, row by row, sends interior
 * pixels to interiorGradients for integer sums, and computes the border pixels' surface gradients
 * from central differences.
 */
#include "shading/surface_gradients.h"

namespace pnix {

void loadTileHeights(
    ConstPlaneView view, Point origin, int heightOffset, const Rect& tile, int W, int H, TileHeights& out)
{
    const int step = view.bytesPerPixel;
    // The ring beyond the image is never loaded: a tile at left 0 starts at column 1 of out.at,
    // and column 0 is left unread.
    const Rect known = tile.grown(1).intersected({ 0, 0, W, H });
    for (int y = known.top; y < known.bottom; ++y) {
        const uint8_t* p = view.pixel(known.left - origin.x, y - origin.y) + heightOffset;
        int32_t* row = &out.at[y - tile.top + 1][known.left - tile.left + 1];
        for (int x = 0; x < known.width(); ++x)
            row[x] = p[x * step];
    }
}

__attribute__((target_clones("avx2", "default"))) void interiorGradients(const int32_t* __restrict up,
    const int32_t* __restrict mid, const int32_t* __restrict down, int n, int32_t* __restrict gx,
    int32_t* __restrict gy)
{
    // The row pointers start one pixel to the left, so pixel i is at column i + 1 and its
    // neighbours are at columns i and i + 2.
    for (int i = 0; i < n; ++i) {
        gx[i] = (up[i] + mid[i] + down[i]) - (up[i + 2] + mid[i + 2] + down[i + 2]);
        gy[i] = (up[i] + up[i + 1] + up[i + 2]) - (down[i] + down[i + 1] + down[i + 2]);
    }
}

GradientSplit tileRowGradients(const TileHeights& heights, const Rect& tile, int y, int W, int H, bool wrap,
    const EdgeHeights& edges, double k, int32_t* gx, int32_t* gy, double* A, double* B)
{
    const bool touchesBorder = tile.left == 0 || tile.top == 0 || tile.right == W || tile.bottom == H;
    const int n = tile.width();
    const int row = y - tile.top;
    const int32_t* up = heights.at[row];
    const int32_t* mid = heights.at[row + 1];
    const int32_t* down = heights.at[row + 2];

    // Pixels [inner, innerEnd) of the row are inside the image; those before and after lie on its
    // left or right border, as does a whole top or bottom row.
    const bool edgeRow = touchesBorder && (y == 0 || y == H - 1);
    // In a tile touching the left image edge, pixel 0 is on the border; a top or bottom image row
    // is border from end to end.
    int inner = edgeRow || tile.left > 0 ? 0 : 1;
    int innerEnd = edgeRow ? 0 : tile.right < W ? n : n - 1;
    // With no interior pixels (for example a one-pixel-wide image: inner 1, innerEnd 0), both
    // become n, so the loop below never skips a pixel.
    if (inner >= innerEnd)
        inner = innerEnd = n;
    if (innerEnd > inner)
        interiorGradients(up + inner, mid + inner, down + inner, innerEnd - inner, gx + inner, gy + inner);
    for (int i = 0, x = tile.left; i < n; ++i, ++x) {
        if (i == inner) {
            // This jumps over the interior span, and after ++i the loop resumes at innerEnd. For
            // example, with n = W = 8 from left 0, inner is 1 and innerEnd is 7, so only pixels 0
            // and 7 are handled here.
            i = innerEnd - 1;
            x = tile.left + i;
            continue;
        }
        const int h = mid[i + 1];
        // Beyond the image a neighbour is the pixel itself, which makes that difference 0, or it
        // is the opposite edge's pixel when edges wrap.
        const int hl = x > 0 ? mid[i] : wrap ? edges.at(W - 1, y) : h;
        const int hr = x < W - 1 ? mid[i + 2] : wrap ? edges.at(0, y) : h;
        const int hu = y > 0 ? up[i + 1] : wrap ? edges.at(x, H - 1) : h;
        const int hd = y < H - 1 ? down[i + 1] : wrap ? edges.at(x, 0) : h;
        A[i] = k * 3 * double(hl - hr);
        B[i] = k * 3 * double(hu - hd);
    }
    return { inner, innerEnd };
}

} // namespace pnix
