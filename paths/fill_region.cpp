#include "paths/fill_region.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace pnix {
namespace {

constexpr int64_t kHalf = kFillSubpixel / 2;

// Ceiling of a / b for b > 0.
int64_t ceilDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t toFixed(double v)
{
    if (std::isnan(v))
        v = 0;
    v = std::clamp(v, -kFillCoordinateLimit, kFillCoordinateLimit);
    return std::llround(v * kFillSubpixel);
}

// Collects the bounding box of filled spans.
class SpanWriter {
public:
    explicit SpanWriter(PlaneView mask)
        : m_mask(mask)
    {
    }

    // Fills [x0, x1) of row y, clipped to the mask's width.
    void fill(int y, int64_t x0, int64_t x1)
    {
        x0 = std::max<int64_t>(x0, 0);
        x1 = std::min<int64_t>(x1, m_mask.width);
        if (x0 >= x1)
            return;
        std::memset(m_mask.row(y) + x0, 255, size_t(x1 - x0));
        m_box.left = std::min(m_box.left, int(x0));
        m_box.right = std::max(m_box.right, int(x1));
        m_box.top = std::min(m_box.top, y);
        m_box.bottom = std::max(m_box.bottom, y + 1);
    }

    Rect filled() const { return m_box.isEmpty() ? Rect {} : m_box; }

private:
    PlaneView m_mask;
    Rect m_box { INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN };
};

bool usable(const PlaneView& mask)
{
    return mask.data && mask.width > 0 && mask.height > 0 && mask.bytesPerPixel == 1;
}

struct Edge {
    int64_t xTop, yTop, xBottom, yBottom; // fixed point, yTop < yBottom
    int dir; // +1 when the polygon runs downwards along it
    int64_t firstRow, endRow; // rows whose centres it crosses, endRow exclusive
};

// 64-bit halves of a 128-bit product, for the ellipse's exact comparisons.
struct U128 {
    uint64_t hi, lo;
};

U128 multiply(uint64_t a, uint64_t b)
{
    uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return { p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu) };
}

bool lessOrEqual(U128 a, U128 b)
{
    return a.hi < b.hi || (a.hi == b.hi && a.lo <= b.lo);
}

} // namespace

Rect fillPolygons(PlaneView mask, std::span<const Polyline> polygons, FillRule rule)
{
    if (!usable(mask))
        return {};
    std::vector<Edge> edges;
    for (const Polyline& polygon : polygons) {
        size_t n = polygon.size();
        if (n < 2)
            continue;
        for (size_t i = 0; i < n; ++i) {
            const PointD& a = polygon[i];
            const PointD& b = polygon[(i + 1) % n];
            int64_t ax = toFixed(a.x), ay = toFixed(a.y), bx = toFixed(b.x), by = toFixed(b.y);
            if (ay == by)
                continue; // horizontal edges cross no row centre
            Edge e = ay < by ? Edge { ax, ay, bx, by, +1, 0, 0 } : Edge { bx, by, ax, ay, -1, 0, 0 };
            // Row y's centre is at y·256 + 128; the edge covers yTop <= centre < yBottom.
            e.firstRow = std::max<int64_t>(ceilDiv(e.yTop - kHalf, kFillSubpixel), 0);
            e.endRow = std::min<int64_t>(ceilDiv(e.yBottom - kHalf, kFillSubpixel), mask.height);
            if (e.firstRow < e.endRow)
                edges.push_back(e);
        }
    }
    SpanWriter writer(mask);
    if (edges.empty())
        return {};
    std::sort(
        edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.firstRow < b.firstRow; });
    int64_t lastRow = 0;
    for (const Edge& e : edges)
        lastRow = std::max(lastRow, e.endRow);

    std::vector<const Edge*> active;
    std::vector<std::pair<int64_t, int>> crossings;
    size_t nextEdge = 0;
    for (int64_t y = edges.front().firstRow; y < lastRow; ++y) {
        while (nextEdge < edges.size() && edges[nextEdge].firstRow == y)
            active.push_back(&edges[nextEdge++]);
        std::erase_if(active, [y](const Edge* e) { return e->endRow <= y; });
        if (active.empty())
            continue;
        // Each crossing becomes the first pixel whose centre lies at or right of it:
        // ceil((x − 128) / 256) with x = xTop + (xBottom − xTop)(Yc − yTop) / (yBottom − yTop).
        // Coordinates are within ±2^28, so every product stays below 2^59.
        int64_t centre = y * kFillSubpixel + kHalf;
        crossings.clear();
        for (const Edge* e : active) {
            int64_t dy = e->yBottom - e->yTop;
            int64_t numerator = (e->xTop - kHalf) * dy + (e->xBottom - e->xTop) * (centre - e->yTop);
            crossings.emplace_back(ceilDiv(numerator, dy * kFillSubpixel), e->dir);
        }
        std::sort(crossings.begin(), crossings.end());
        int winding = 0;
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding = rule == FillRule::EvenOdd ? (winding ^ 1) : winding + crossings[i].second;
            if (winding != 0)
                writer.fill(int(y), crossings[i].first, crossings[i + 1].first);
        }
    }
    return writer.filled();
}

Rect fillRectangle(PlaneView mask, Rect r)
{
    if (!usable(mask))
        return {};
    SpanWriter writer(mask);
    Rect clipped = r.intersected({ 0, 0, mask.width, mask.height });
    for (int y = clipped.top; y < clipped.bottom; ++y)
        writer.fill(y, clipped.left, clipped.right);
    return writer.filled();
}

Rect fillEllipse(PlaneView mask, Rect r)
{
    if (!usable(mask))
        return {};
    const int64_t limit = int64_t(kFillCoordinateLimit);
    auto clampEdge = [&](int v) { return std::clamp<int64_t>(v, -limit, limit); };
    int64_t l = clampEdge(r.left), t = clampEdge(r.top), rr = clampEdge(r.right), b = clampEdge(r.bottom);
    int64_t w = rr - l, h = b - t;
    SpanWriter writer(mask);
    if (w <= 0 || h <= 0)
        return {};
    // With X = 2x + 1 − (l + r) and Y = 2y + 1 − (t + b) a pixel is inside when
    // X²h² ≤ w²(h² − Y²); per row the widest |X| is the largest k with (k·h)² ≤ w²(h² − Y²).
    // Every operand is below 2^42, the products are compared in 128 bits.
    uint64_t w2 = uint64_t(w * w), h2 = uint64_t(h * h);
    int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, mask.height);
    for (int64_t y = y0; y < y1; ++y) {
        int64_t Y = 2 * y + 1 - (t + b); // |Y| < h inside the rectangle's rows
        uint64_t rest = h2 - uint64_t(Y * Y);
        U128 limitValue = multiply(w2, rest);
        auto fits = [&](int64_t k) {
            uint64_t kh = uint64_t(k) * uint64_t(h);
            return lessOrEqual(multiply(kh, kh), limitValue);
        };
        int64_t k = int64_t(std::floor(double(w) * std::sqrt(double(rest) / double(h2))));
        k = std::clamp<int64_t>(k, 0, w);
        while (k < w && fits(k + 1))
            ++k;
        while (k > 0 && !fits(k))
            --k;
        // |2x + 1 − (l + r)| <= k
        int64_t x0 = ceilDiv(l + rr - 1 - k, 2), x1 = floorDiv(l + rr - 1 + k, 2);
        if (fits(k) && x0 <= x1)
            writer.fill(int(y), x0, x1 + 1);
    }
    return writer.filled();
}

bool fillPathRegion(PathSet& set, const MapRect& frame, PlaneView mask, Rect* filled)
{
    closeLastSubPath(set);
    std::vector<Polyline> outlines;
    if (filled)
        *filled = {};
    if (!fillOutlines(set, frame, outlines))
        return false;
    Rect r = fillPolygons(mask, outlines, FillRule::EvenOdd);
    if (filled)
        *filled = r;
    return true;
}

} // namespace pnix
