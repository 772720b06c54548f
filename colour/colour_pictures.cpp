/*
 * Fills BgrPicture buffers for the colour windows. renderAllColours clamps its type and slider,
 * then draws either a channel plane or a hue wheel, and the wheels take every pixel from
 * hueWheelColour. renderGradation blends the four corner colours into edge bands and an interior,
 * then paints the corner swatches last. Every pixel is written B, G, R through row(), which trusts
 * stride, so both renderers first check usable(). Colours are packed 0x00BBGGRR.
 */
#include "colour/colour_pictures.h"

#include <algorithm>
#include <cmath>

namespace pnix {
namespace {

// Turns atan2's -pi..pi into the 1536 hue steps: 1536 / (2 pi).
constexpr double kHueStepsPerRadian = 244.46199258915124;
constexpr double kPi = 3.14159265358979323846;

int redOf(uint32_t c)
{
    return int(c & 0xFF);
}
int greenOf(uint32_t c)
{
    return int((c >> 8) & 0xFF);
}
int blueOf(uint32_t c)
{
    return int((c >> 16) & 0xFF);
}

uint32_t rgb(int r, int g, int b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Takes r, g, b but stores them in the buffer's B, G, R byte order.
void put(uint8_t* p, int r, int g, int b)
{
    p[0] = uint8_t(b);
    p[1] = uint8_t(g);
    p[2] = uint8_t(r);
}

void putColour(uint8_t* p, uint32_t c)
{
    put(p, redOf(c), greenOf(c), blueOf(c));
}

// A picture whose fields were set by hand may not hold what its size says; such a one is left alone.
bool usable(const BgrPicture& picture)
{
    // The floor of size / height can only reach stride when size >= stride * height, so every row
    // that row() hands out fits in bytes.
    if (picture.width <= 0 || picture.height <= 0)
        return false;
    return picture.stride >= size_t(picture.width) * 3
        && picture.bytes.size() / size_t(picture.height) >= picture.stride;
}

uint8_t* row(BgrPicture& picture, int y)
{
    return picture.bytes.data() + size_t(y) * picture.stride;
}

// Clamping to the picture keeps 15-pixel swatches inside pictures smaller than a swatch; a
// rectangle that is empty after clamping writes nothing.
void fillRect(BgrPicture& picture, int left, int top, int right, int bottom, uint32_t colour)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, picture.width);
    bottom = std::min(bottom, picture.height);
    for (int y = top; y < bottom; ++y) {
        uint8_t* p = row(picture, y) + size_t(left) * 3;
        for (int x = left; x < right; ++x, p += 3)
            putColour(p, colour);
    }
}

// u = x * 255 / W across, v = y * 255 / H down; the slider gives the third channel.
void renderPlane(BgrPicture& picture, int type, int s)
{
    const int w = picture.width;
    const int h = picture.height;
    for (int y = 0; y < h; ++y) {
        // Since y < h, v never reaches 255: with h = 100, row 99 gives 252.
        const int v = y * 255 / h;
        uint8_t* p = row(picture, y);
        for (int x = 0; x < w; ++x, p += 3) {
            const int u = x * 255 / w;
            switch (type) {
            case ALL_COLOURS_RED_GREEN:
                put(p, v, u, s);
                break;
            case ALL_COLOURS_RED_BLUE:
                put(p, v, s, u);
                break;
            default: // ALL_COLOURS_GREEN_BLUE
                put(p, s, v, u);
                break;
            }
        }
    }
}

// Hue from the angle about the centre, distance d = |offset| * 276 / (W / 2) (0..255): the rim
// sits a little inside the picture's half width, so the corners show the outermost ring.
void renderWheel(BgrPicture& picture, int type, int s)
{
    const int w = picture.width;
    const int h = picture.height;
    // A 1-pixel-wide picture gives radius 0, and returning here avoids the division below.
    const int radius = w / 2;
    if (radius <= 0)
        return;
    const int cx = w / 2;
    const int cy = h / 2;
    for (int y = 0; y < h; ++y) {
        const double dy = y - cy;
        uint8_t* p = row(picture, y);
        for (int x = 0; x < w; ++x, p += 3) {
            const double dx = x - cx;
            // The swapped arguments measure the angle from the downward axis, and +pi shifts it to
            // 0..2 pi. A pixel straight above the centre has atan2(+0, negative) = pi, giving 1536
            // steps, which is limited to 1535.
            const int hue = std::min(int((std::atan2(dx, dy) + kPi) * kHueStepsPerRadian), 1535);
            // d reaches 255 at 255/276 of the radius: with radius 100, that is about 92.4 pixels
            // out.
            const int d = int(std::min(std::sqrt(dx * dx + dy * dy) * 276 / radius, 255.0));
            // For hue/saturation, whiteness 255 - d makes the centre white and the rim pure, and
            // brightness 255 - s darkens with the slider. For hue/brightness, d as the brightness
            // makes the centre black, and s whitens.
            const uint32_t c = type == ALL_COLOURS_HUE_SATURATION ? hueWheelColour(hue, 255 - d, 255 - s)
                                                                  : hueWheelColour(hue, s, d);
            putColour(p, c);
        }
    }
}

// One channel of a gradation band, blending its two corners over the run between the
// swatches: (a * (L - t - 15) + b * (t - 15)) / (L - 30) for t in 15..L-16.
int bandValue(int a, int b, int t, int length)
{
    // The two weights always sum to length - 30, so t = 15 gives a and t = length - 15 would give
    // b. With length 100 and t = 50, it is (35 a + 35 b) / 70, the midpoint.
    return (a * (length - t - kGradationSwatch) + b * (t - kGradationSwatch))
        / (length - 2 * kGradationSwatch);
}

} // namespace

void BgrPicture::resize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    // Also reallocates when bytes no longer matches stride * height, which mends a buffer whose
    // fields were set by hand.
    if (w == width && h == height && bytes.size() == stride * size_t(h))
        return;
    width = w;
    height = h;
    // Rounds 3 w up to a multiple of 4: w = 5 gives 15 + 3 = 18, masked to 16.
    stride = (size_t(w) * 3 + 3) & ~size_t(3);
    bytes.assign(stride * size_t(h), 0);
}

uint32_t BgrPicture::colourAt(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    const size_t at = size_t(y) * stride + size_t(x) * 3;
    // Guards pictures whose bytes are shorter than their fields claim.
    if (at + 3 > bytes.size())
        return 0;
    // Blue is stored first, so red is read from at + 2.
    return rgb(bytes[at + 2], bytes[at + 1], bytes[at]);
}

uint32_t hueWheelColour(int hue, int whiteness, int brightness)
{
    const int n = std::clamp(hue, 0, 1535);
    const int w = std::clamp(whiteness, 0, 255);
    const int k = std::clamp(brightness, 0, 255);
    int c[3]; // r, g, b
    if (n < 256) {
        c[0] = 0, c[1] = n, c[2] = 255;
    } else if (n < 512) {
        c[0] = 0, c[1] = 255, c[2] = 511 - n;
    } else if (n < 768) {
        c[0] = n - 512, c[1] = 255, c[2] = 0;
    } else if (n < 1024) {
        c[0] = 255, c[1] = 1023 - n, c[2] = 0;
    } else if (n < 1280) {
        c[0] = 255, c[1] = 0, c[2] = n - 1024;
    } else {
        c[0] = 1535 - n, c[1] = 0, c[2] = 255;
    }
    for (int& v : c)
        v = k * (255 * v + (255 - v) * w) / 65025;
    return rgb(c[0], c[1], c[2]);
}

void renderAllColours(BgrPicture& picture, int type, int slider)
{
    if (!usable(picture))
        return;
    type = std::clamp(type, 0, kAllColoursTypeCount - 1);
    slider = std::clamp(slider, 0, 255);
    // Types 3 and 4 are the wheels; 0..2 are planes.
    if (type >= ALL_COLOURS_HUE_SATURATION)
        renderWheel(picture, type, slider);
    else
        renderPlane(picture, type, slider);
}

void renderGradation(BgrPicture& picture, const std::array<uint32_t, 4>& corners)
{
    if (!usable(picture) || picture.width < 2 || picture.height < 2)
        return;
    const int w = picture.width;
    const int h = picture.height;
    constexpr int S = kGradationSwatch;

    // Below 31 pixels there is no pixel between the swatches to blend, so only the swatches are
    // drawn.
    if (w > 2 * S && h > 2 * S) {
        // Per channel: index 0 red, 1 green, 2 blue of each corner.
        int c[4][3];
        for (int i = 0; i < 4; ++i) {
            c[i][0] = redOf(corners[i]);
            c[i][1] = greenOf(corners[i]);
            c[i][2] = blueOf(corners[i]);
        }
        // For every interior pixel, back + across = w - 30 and (y - 15) + (h - y - 15) = h - 30,
        // so the four weights sum to area and the division stays within the corner range.
        const int64_t area = int64_t(h - 2 * S) * (w - 2 * S);
        for (int y = 0; y < h; ++y) {
            uint8_t* p = row(picture, y);
            const bool top = y < S;
            const bool bottom = y >= h - S;
            for (int x = 0; x < w; ++x, p += 3) {
                const bool left = x < S;
                const bool right = x >= w - S;
                if ((top || bottom) && (left || right))
                    continue; // swatch, filled below
                int v[3];
                for (int ch = 0; ch < 3; ++ch) {
                    if (top)
                        v[ch] = bandValue(c[0][ch], c[1][ch], x, w);
                    else if (bottom)
                        v[ch] = bandValue(c[2][ch], c[3][ch], x, w);
                    else if (left)
                        v[ch] = bandValue(c[0][ch], c[2][ch], y, h);
                    else if (right)
                        v[ch] = bandValue(c[1][ch], c[3][ch], y, h);
                    else {
                        const int64_t across = x - S; // weight of the right-hand corners
                        const int64_t back = w - x - S; // weight of the left-hand ones
                        // Bilinear blend: the bottom corners weigh y - S, the distance from the
                        // top band, and the top corners weigh h - y - S.
                        const int64_t sum = (c[2][ch] * back + c[3][ch] * across) * (y - S)
                            + (c[1][ch] * across + c[0][ch] * back) * (h - y - S);
                        v[ch] = int(sum / area);
                    }
                }
                put(p, v[0], v[1], v[2]);
            }
        }
    }
    // Drawn after the blend and in corner order, so where clamped swatches overlap in a small
    // picture the later corner wins.
    fillRect(picture, 0, 0, S, S, corners[0]);
    fillRect(picture, w - S, 0, w, S, corners[1]);
    fillRect(picture, 0, h - S, S, h, corners[2]);
    fillRect(picture, w - S, h - S, w, h, corners[3]);
}

} // namespace pnix
