#include "colour/colour_models.h"

#include <algorithm>
#include <cmath>

namespace pnix {
namespace {

// Limits to 0..limit, then truncates towards zero. NaN fails `v >= 0` and so becomes 0, which
// also keeps the conversion to an integer defined.
int16_t component(double v, int limit)
{
    if (!(v >= 0))
        return 0;
    if (v > limit)
        return static_cast<int16_t>(limit);
    return static_cast<int16_t>(v);
}

int16_t channel(double v)
{
    return component(v, 255);
}
int16_t hue(double degrees)
{
    return component(degrees, 359);
}

// --- HSB: the classic hexcone. Hue 0..1 internally, degrees in the components. ---------------

WorkingRgb rgbFromHsb(const ColourComponents& c)
{
    const double h = c.c0 / 360.0;
    const double s = c.c1 / 255.0;
    const double v = c.c2 / 255.0;
    if (s == 0)
        return { v * 255, v * 255, v * 255 };
    const double a = 6 * (h - std::floor(h)); // hue 360 and -360 fold onto 0
    const int i = std::min(static_cast<int>(std::floor(a)), 5);
    const double f = a - i;
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    double r, g, b;
    switch (i) {
    case 0:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    default:
        r = v, g = p, b = q;
        break;
    }
    return { r * 255, g * 255, b * 255 };
}

ColourComponents hsbFromRgb(const WorkingRgb& rgb)
{
    const double r = rgb.r / 255, g = rgb.g / 255, b = rgb.b / 255;
    const double v = std::max({ r, g, b });
    const double delta = v - std::min({ r, g, b });
    const double s = v == 0 ? 0 : delta / v;
    double h = 0;
    if (s != 0) {
        const double rc = (v - r) / delta, gc = (v - g) / delta, bc = (v - b) / delta;
        if (r == v)
            h = bc - gc;
        else if (g == v)
            h = 2 + rc - bc;
        else
            h = 4 + gc - rc;
        h /= 6;
        if (h < 0)
            h += 1;
    }
    return { hue(h * 360), channel(s * 255), channel(v * 255), 0 };
}

// --- CMYK as this program forms it: c3 is the brightest channel, c0..c2 the channels rescaled
// so that the brightest one reads 255. -----------------------------------------------------

WorkingRgb rgbFromCmyk(const ColourComponents& c)
{
    // Integer divisions, truncating towards zero; int16 x int16 cannot overflow int.
    const int k = c.c3;
    return { static_cast<double>(c.c0 * k / 255), static_cast<double>(c.c1 * k / 255),
        static_cast<double>(c.c2 * k / 255) };
}

ColourComponents cmykFromRgb(const WorkingRgb& rgb)
{
    const double k = std::max({ rgb.r, rgb.g, rgb.b });
    // Black has no hue to scale. A brightest channel below zero (working RGB out of range)
    // counts as black too rather than dividing by a negative or vanishing number.
    if (!(k > 0))
        return {};
    return { channel(rgb.r * 255 / k), channel(rgb.g * 255 / k), channel(rgb.b * 255 / k), channel(k) };
}

// --- Grey: the luminance weights of the whole program, but in real arithmetic. -----------------

ColourComponents greyFromRgb(const WorkingRgb& rgb)
{
    return { channel((299 * rgb.r + 587 * rgb.g + 114 * rgb.b) / 1000), 0, 0, 0 };
}

// --- HLS: the double hexcone; the hue stays in degrees throughout. ---------------------------

double hlsValue(double m1, double m2, double x)
{
    x = std::fmod(x, 360);
    if (x < 0)
        x += 360;
    if (x < 60)
        return m1 + (m2 - m1) * x / 60;
    if (x < 180)
        return m2;
    if (x < 240)
        return m1 + (m2 - m1) * (240 - x) / 60;
    return m1;
}

} // namespace

WorkingRgb rgbFromHls(const ColourComponents& c)
{
    const double h = c.c0;
    const double s = c.c1 / 255.0;
    const double l = c.c2 / 255.0;
    const double m2 = l > 0.5 ? l + s - l * s : l * (1 + s);
    const double m1 = 2 * l - m2;
    return { hlsValue(m1, m2, h + 120) * 255, hlsValue(m1, m2, h) * 255, hlsValue(m1, m2, h - 120) * 255 };
}

ColourComponents hlsFromRgb(const WorkingRgb& rgb)
{
    const double r = rgb.r / 255, g = rgb.g / 255, b = rgb.b / 255;
    const double mx = std::max({ r, g, b });
    const double mn = std::min({ r, g, b });
    const double l = (mx + mn) / 2;
    const double delta = mx - mn;
    double s = 0;
    double h = 0;
    if (delta != 0) {
        // Out-of-range working RGB can make a denominator 0; the infinite result is limited
        // to 255 like any other oversized component.
        s = l <= 0.5 ? delta / (mx + mn) : delta / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / delta;
        else if (g == mx)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        h *= 60;
        if (h < 0)
            h += 360;
    }
    return { hue(h), channel(s * 255), channel(l * 255), 0 };
}

namespace {

// --- XYZ: NTSC primaries. The reverse matrix is the rounded inverse, so a trip there and back
// is not exact even before truncation. --------------------------------------------------------

WorkingRgb xyzFromRgbReal(const WorkingRgb& c)
{
    return { 0.607 * c.r + 0.174 * c.g + 0.200 * c.b, 0.299 * c.r + 0.587 * c.g + 0.114 * c.b,
        0.066 * c.g + 1.112 * c.b };
}

WorkingRgb rgbFromXyzReal(double x, double y, double z)
{
    return { 1.9104 * x - 0.5338 * y - 0.2891 * z, -0.9844 * x + 1.9985 * y - 0.0279 * z,
        0.0585 * x - 0.1187 * y + 0.9017 * z };
}

// --- L*a*b* through the real (unlimited) XYZ. Components: L = L* x 255 / 100, a = a* + 128,
// b = b* + 128. ------------------------------------------------------------------------------

constexpr double kLabEpsilon = 0.008856; // t below this takes the linear piece
constexpr double kLabSlope = 7.787;
constexpr double kLabOffset = 16.0 / 116;
constexpr double kLabKappa = 903.3; // L* per unit of t on the linear piece

const WorkingRgb& whitePoint()
{
    static const WorkingRgb white = xyzFromRgbReal({ 1, 1, 1 });
    return white;
}

double labF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kLabOffset;
}

// The inverse of labF; the pieces meet where the cube piece leaves off at t = kLabEpsilon.
double labFInverse(double f)
{
    static const double fEpsilon = std::cbrt(kLabEpsilon);
    return f > fEpsilon ? f * f * f : (f - kLabOffset) / kLabSlope;
}

ColourComponents labFromRgb(const WorkingRgb& rgb)
{
    const WorkingRgb xyz = xyzFromRgbReal(rgb);
    const WorkingRgb& white = whitePoint();
    const double tx = xyz.r / 255 / white.r;
    const double ty = xyz.g / 255 / white.g;
    const double tz = xyz.b / 255 / white.b;
    const double fx = labF(tx), fy = labF(ty), fz = labF(tz);
    const double lStar = ty > kLabEpsilon ? 116 * fy - 16 : kLabKappa * ty;
    const double aStar = 500 * (fx - fy);
    const double bStar = 200 * (fy - fz);
    return { channel(lStar * 255 / 100), channel(aStar + 128), channel(bStar + 128), 0 };
}

WorkingRgb rgbFromLab(const ColourComponents& c)
{
    const double lStar = c.c0 * 100 / 255.0;
    const double aStar = c.c1 - 128;
    const double bStar = c.c2 - 128;
    // Y first, by the piece that produced this L*; f_y then follows from it exactly as in the
    // forward direction, so a* and b* undo their own differences.
    const double ty = lStar > kLabKappa * kLabEpsilon ? std::pow((lStar + 16) / 116, 3) : lStar / kLabKappa;
    const double fy = labF(ty);
    const double tx = labFInverse(fy + aStar / 500);
    const double tz = labFInverse(fy - bStar / 200);
    const WorkingRgb& white = whitePoint();
    return rgbFromXyzReal(tx * white.r * 255, ty * white.g * 255, tz * white.b * 255);
}

} // namespace

std::optional<WorkingRgb> toRgb(int model, const ColourComponents& c)
{
    switch (model) {
    case COLOUR_RGB:
        return WorkingRgb { double(c.c0), double(c.c1), double(c.c2) };
    case COLOUR_HSB:
        return rgbFromHsb(c);
    case COLOUR_CMYK:
        return rgbFromCmyk(c);
    case COLOUR_LAB:
        return rgbFromLab(c);
    case COLOUR_GREY:
        return WorkingRgb { double(c.c0), double(c.c0), double(c.c0) };
    case COLOUR_HLS:
        return rgbFromHls(c);
    case COLOUR_XYZ:
        return rgbFromXyzReal(c.c0, c.c1, c.c2);
    default:
        return std::nullopt;
    }
}

std::optional<ColourComponents> fromRgb(int model, const WorkingRgb& rgb)
{
    switch (model) {
    case -1:
    case COLOUR_RGB:
        return ColourComponents { channel(rgb.r), channel(rgb.g), channel(rgb.b), 0 };
    case COLOUR_HSB:
        return hsbFromRgb(rgb);
    case COLOUR_CMYK:
        return cmykFromRgb(rgb);
    case COLOUR_LAB:
        return labFromRgb(rgb);
    case COLOUR_GREY:
        return greyFromRgb(rgb);
    case COLOUR_HLS:
        return hlsFromRgb(rgb);
    case COLOUR_XYZ: {
        const WorkingRgb xyz = xyzFromRgbReal(rgb);
        return ColourComponents { channel(xyz.r), channel(xyz.g), channel(xyz.b), 0 };
    }
    default:
        return std::nullopt;
    }
}

} // namespace pnix
