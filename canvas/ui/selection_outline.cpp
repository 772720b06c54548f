#include "canvas/ui/selection_outline.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace pnix {
namespace {

// The colours of one outline's pattern, by (x + y) mod 8 of the pattern position, at a phase.
using PatternColours = std::array<QRgb, 8>;

PatternColours patternOf(bool full, int phase)
{
    PatternColours colours {};
    for (int i = 0; i < 8; ++i)
        colours[size_t(i)] = full ? 0xFF000000u | fullOutlineColour(i, 0, phase)
                                  : (selectedOutlineBlack(i, 0, phase) ? 0xFF000000u : 0xFFFFFFFFu);
    return colours;
}

struct Outline {
    OutlineMask mask;
    bool full;
    PatternColours colours;
};

// Whether a pixel lies inside the area an outline surrounds (false outside the image).
bool insideArea(const SelectionDisplay& display, bool full, int x, int y)
{
    return full ? display.inFull(x, y) : display.inSelected(x, y);
}

// Whether any bit of a mask row is set in columns [c0, c1].
bool anyBit(const uint8_t* row, int c0, int c1)
{
    for (int c = c0; c <= c1;) {
        const uint8_t b = row[c >> 3];
        if (b == 0) {
            c = (c | 7) + 1;
            continue;
        }
        if ((b >> (7 - (c & 7))) & 1)
            return true;
        ++c;
    }
    return false;
}

// The image pixels under device pixels along one axis: magnified (and at 1:1) the pixel under
// each device pixel's centre, with whether the device pixel lies on the pixel's low or high
// edge; reduced, the first and last pixel under it. `shift` moves the outline's pixels.
struct AxisMap {
    std::vector<int> first, last;
    std::vector<uint8_t> low, high;
};

int floorToInt(double v)
{
    return int(std::floor(v));
}

void mapAxis(AxisMap& map, int from, int to, int originAt, double zoom, int shift)
{
    const size_t n = size_t(std::max(0, to - from));
    map.first.resize(n);
    map.last.resize(n);
    map.low.resize(n);
    map.high.resize(n);
    const auto centre = [&](int d) { return floorToInt((d + 0.5 - originAt) / zoom) - shift; };
    for (int d = from; d < to; ++d) {
        const size_t i = size_t(d - from);
        if (zoom >= 1) {
            const int at = centre(d);
            map.first[i] = map.last[i] = at;
            map.low[i] = centre(d - 1) != at;
            map.high[i] = centre(d + 1) != at;
        } else {
            const int first = floorToInt((d - originAt) / zoom + 1e-9);
            map.first[i] = first - shift;
            map.last[i] = std::max(first, floorToInt((d + 1 - originAt) / zoom + 1e-9) - 1) - shift;
            map.low[i] = map.high[i] = 1;
        }
    }
}

} // namespace

void drawSelectionOutlines(QImage& screen, const Rect& area, const ViewTransform& view,
    const SelectionDisplay& display, OutlineStyle style)
{
    if (!display.active() || screen.isNull())
        return;
    const int w = display.width(), h = display.height();
    const int phase = display.phase();
    std::array<Outline, 2> outlines { Outline { display.selectedOutline(), false, patternOf(false, phase) },
        Outline { display.fullOutline(), true, patternOf(true, phase) } };
    const Point o = view.origin();
    // The device pixels the outlined image (moved by the offset) covers.
    const Rect shown
        = view.deviceRect({ style.offset.x, style.offset.y, style.offset.x + w, style.offset.y + h });
    const Rect r = area.intersected({ 0, 0, screen.width(), screen.height() }).intersected(shown);
    if (r.isEmpty() || w <= 0 || h <= 0)
        return;
    uint8_t* const bits = screen.bits();
    const qsizetype stride = screen.bytesPerLine();
    const auto rowOf = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    // The pattern position of a device pixel: counted from the image's corner, so that scrolling
    // keeps the stripes where they are.
    const auto paint = [&](QRgb& pixel, const Outline& outline, int x, int y) {
        pixel = style.inverted ? pixel ^ 0x00FFFFFFu : outline.colours[size_t((x - o.x + y - o.y) & 7)];
    };

    if (view.zoom() == 1.0) {
        // One device pixel per image pixel: the masks' bits are the outline's pixels.
        const int dx = o.x + style.offset.x, dy = o.y + style.offset.y;
        const int c0 = r.left - dx, c1 = r.right - dx; // image columns [c0, c1)
        for (int y = r.top; y < r.bottom; ++y) {
            QRgb* out = rowOf(y);
            const int iy = y - dy;
            for (const Outline& outline : outlines) {
                if (outline.mask.isEmpty())
                    continue;
                const uint8_t* row = outline.mask.bits + int64_t(iy) * outline.mask.stride;
                for (int byte = c0 >> 3; byte <= (c1 - 1) >> 3; ++byte) {
                    unsigned b = row[byte];
                    if (b == 0)
                        continue;
                    // Only the columns inside [c0, c1).
                    const int start = byte * 8;
                    if (start < c0)
                        b &= 0xFFu >> (c0 - start);
                    if (start + 8 > c1)
                        b &= (0xFFu << (start + 8 - c1)) & 0xFFu;
                    while (b != 0) {
                        const int bit = std::countl_zero(uint8_t(b));
                        b &= ~(0x80u >> bit);
                        const int x = start + bit + dx;
                        paint(out[x], outline, x, y);
                    }
                }
            }
        }
        return;
    }

    const double zoom = view.zoom();
    thread_local AxisMap columns, rows;
    mapAxis(columns, r.left, r.right, o.x, zoom, style.offset.x);
    mapAxis(rows, r.top, r.bottom, o.y, zoom, style.offset.y);
    if (zoom > 1) {
        // Inside each outlined pixel, the device pixels along its edges with pixels outside the
        // outlined area.
        for (int y = r.top; y < r.bottom; ++y) {
            const size_t j = size_t(y - r.top);
            const int iy = rows.first[j];
            if (iy < 0 || iy >= h)
                continue;
            QRgb* out = rowOf(y);
            for (const Outline& outline : outlines) {
                if (outline.mask.isEmpty())
                    continue;
                for (int x = r.left; x < r.right; ++x) {
                    const size_t i = size_t(x - r.left);
                    const int ix = columns.first[i];
                    if (ix < 0 || ix >= w || !outline.mask.bit(ix, iy))
                        continue;
                    const bool full = outline.full;
                    if ((columns.low[i] && !insideArea(display, full, ix - 1, iy))
                        || (columns.high[i] && !insideArea(display, full, ix + 1, iy))
                        || (rows.low[j] && !insideArea(display, full, ix, iy - 1))
                        || (rows.high[j] && !insideArea(display, full, ix, iy + 1)))
                        paint(out[x], outline, x, y);
                }
            }
        }
        return;
    }
    // Reduced: a device pixel shows an outline where any pixel under it is on one. The mask rows
    // under a device row are first put together.
    const int firstColumn = std::max(0, columns.first.front());
    const int lastColumn = std::min(w - 1, columns.last.back());
    if (firstColumn > lastColumn)
        return;
    thread_local std::vector<uint8_t> merged;
    const int byte0 = firstColumn >> 3, byte1 = (lastColumn >> 3) + 1;
    merged.resize(size_t(byte1));
    for (int y = r.top; y < r.bottom; ++y) {
        const size_t j = size_t(y - r.top);
        const int iy0 = std::max(0, rows.first[j]), iy1 = std::min(h - 1, rows.last[j]);
        if (iy0 > iy1)
            continue;
        QRgb* out = rowOf(y);
        for (const Outline& outline : outlines) {
            if (outline.mask.isEmpty())
                continue;
            std::fill(merged.begin() + byte0, merged.end(), uint8_t(0));
            bool any = false;
            for (int iy = iy0; iy <= iy1; ++iy) {
                const uint8_t* row = outline.mask.bits + int64_t(iy) * outline.mask.stride;
                for (int b = byte0; b < byte1; ++b) {
                    merged[size_t(b)] |= row[b];
                    any |= row[b] != 0;
                }
            }
            if (!any)
                continue;
            for (int x = r.left; x < r.right; ++x) {
                const size_t i = size_t(x - r.left);
                const int c0 = std::max(firstColumn, columns.first[i]),
                          c1 = std::min(lastColumn, columns.last[i]);
                if (c0 <= c1 && anyBit(merged.data(), c0, c1))
                    paint(out[x], outline, x, y);
            }
        }
    }
}

const std::vector<Rect>& OutlineTiles::tiles(const ViewTransform& view, const SelectionDisplay& display)
{
    const Key key { view.origin(), view.zoom(), view.viewportWidth(), view.viewportHeight() };
    if (m_valid && key == m_key)
        return m_tiles;
    m_valid = true;
    m_key = key;
    m_tiles.clear();
    if (!display.active())
        return m_tiles;
    const OutlineMask masks[] = { display.selectedOutline(), display.fullOutline() };
    const int w = display.width(), h = display.height();
    for (int ty = 0; ty < key.height; ty += kTile) {
        for (int tx = 0; tx < key.width; tx += kTile) {
            const Rect tile { tx, ty, std::min(tx + kTile, key.width), std::min(ty + kTile, key.height) };
            // The pixels drawn into the tile, with one more on each side for rounding.
            const ViewPointF a = view.deviceToImage({ double(tile.left), double(tile.top) });
            const ViewPointF b = view.deviceToImage({ double(tile.right), double(tile.bottom) });
            const Rect under = Rect { floorToInt(a.x) - 1, floorToInt(a.y) - 1, int(std::ceil(b.x)) + 1,
                int(std::ceil(b.y)) + 1 }
                                   .intersected({ 0, 0, w, h });
            if (under.isEmpty())
                continue;
            bool hit = false;
            for (const OutlineMask& mask : masks) {
                for (int y = under.top; !hit && !mask.isEmpty() && y < under.bottom; ++y)
                    hit = anyBit(mask.bits + int64_t(y) * mask.stride, under.left, under.right - 1);
                if (hit)
                    break;
            }
            if (!hit)
                continue;
            // Neighbouring tiles of a row join into one rectangle.
            if (!m_tiles.empty() && m_tiles.back().top == tile.top && m_tiles.back().right == tile.left)
                m_tiles.back().right = tile.right;
            else
                m_tiles.push_back(tile);
        }
    }
    return m_tiles;
}

} // namespace pnix
