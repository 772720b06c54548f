#include "canvas/selection_display.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pnix {
namespace {

// The bits of a 64-bit word from position `from` (0..63) through `to` - 1 (1..64).
uint64_t bitRange(int from, int to)
{
    const uint64_t upTo = to >= 64 ? ~uint64_t(0) : (uint64_t(1) << to) - 1;
    return upTo & ~((uint64_t(1) << from) - 1);
}

// The first set bit of a region row in [from, to), or `to` when none.
int firstSetIn(const uint64_t* row, int from, int to)
{
    for (int w = from >> 6; w <= (to - 1) >> 6 && from < to; ++w) {
        const int lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 64);
        const uint64_t bits = row[w] & bitRange(lo, hi);
        if (bits)
            return w * 64 + std::countr_zero(bits);
    }
    return to;
}

// The last set bit of a region row in [from, to), or from - 1 when none.
int lastSetIn(const uint64_t* row, int from, int to)
{
    for (int w = (to - 1) >> 6; w >= (from >> 6) && from < to; --w) {
        const int lo = std::max(from - w * 64, 0), hi = std::min(to - w * 64, 64);
        const uint64_t bits = row[w] & bitRange(lo, hi);
        if (bits)
            return w * 64 + 63 - std::countl_zero(bits);
    }
    return from - 1;
}

// Eight 0/1 flags as the bits of a byte: the first flag in the lowest bit (LSB) or the highest
// (MSB). On little-endian machines one multiplication gathers them: flag k sits at bit 8k, and
// the multiplier's bytes move each to its place in the top byte without carries.
template <bool MostFirst> uint8_t pack8(const uint8_t* flags)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t v;
        std::memcpy(&v, flags, 8);
        return uint8_t((v * (MostFirst ? 0x8040201008040201ull : 0x0102040810204080ull)) >> 56);
    } else {
        uint8_t byte = 0;
        for (int k = 0; k < 8; ++k)
            byte = uint8_t(byte | (flags[k] << (MostFirst ? 7 - k : k)));
        return byte;
    }
}

// Sixteen bytes at a time in the loops below (GCC vector extensions; the compiler picks the
// instructions). Comparisons give lanes of all ones or zero, turned into 1 or 0 by & 1.
typedef uint8_t Lanes16 __attribute__((vector_size(16)));

Lanes16 load16(const uint8_t* p)
{
    Lanes16 v;
    std::memcpy(&v, p, 16);
    return v;
}

Lanes16 min16(Lanes16 a, Lanes16 b)
{
    return a < b ? a : b;
}

// Full outline bit: p = 255 and some neighbour (up, down, left, right) below 255. Selected
// outline bit: 0 < p < 255 and some neighbour 0. For x in [x0, x1), whose left and right
// neighbours lie in the row. The scalar tail is the rule as written.
void outlineFlags(const uint8_t* __restrict cur, const uint8_t* __restrict up, const uint8_t* __restrict down,
    uint8_t* __restrict full, uint8_t* __restrict selected, int x0, int x1)
{
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        const Lanes16 p = load16(cur + x);
        const Lanes16 m
            = min16(min16(load16(up + x), load16(down + x)), min16(load16(cur + x - 1), load16(cur + x + 1)));
        const Lanes16 f = Lanes16(p == 255) & Lanes16(m != 255) & 1;
        const Lanes16 s = Lanes16(p != 0) & Lanes16(p != 255) & Lanes16(m == 0) & 1;
        std::memcpy(full + x, &f, 16);
        std::memcpy(selected + x, &s, 16);
    }
    for (; x < x1; ++x) {
        const uint8_t p = cur[x];
        const uint8_t m = std::min(std::min(up[x], down[x]), std::min(cur[x - 1], cur[x + 1]));
        full[x] = uint8_t(p == 255) & uint8_t(m != 255);
        selected[x] = uint8_t(p != 0) & uint8_t(p != 255) & uint8_t(m == 0);
    }
}

// Region flags of the plane row over [x0, x1): above 0, and 255.
void regionFlags(
    const uint8_t* __restrict row, uint8_t* __restrict selected, uint8_t* __restrict full, int x0, int x1)
{
    int x = x0;
    for (; x + 16 <= x1; x += 16) {
        const Lanes16 v = load16(row + x);
        const Lanes16 s = Lanes16(v != 0) & 1, f = Lanes16(v == 255) & 1;
        std::memcpy(selected + x, &s, 16);
        std::memcpy(full + x, &f, 16);
    }
    for (; x < x1; ++x) {
        selected[x] = uint8_t(row[x] != 0);
        full[x] = uint8_t(row[x] == 255);
    }
}

// Writes 0/1 flags [x0, x1) into a mask row, most significant bit first.
void packFlags(const uint8_t* flags, uint8_t* row, int x0, int x1)
{
    auto setBit = [row](int x, uint8_t on) {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = on ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
    };
    int x = x0;
    for (; x < x1 && (x & 7); ++x)
        setBit(x, flags[x]);
    for (; x + 8 <= x1; x += 8)
        row[x >> 3] = pack8<true>(flags + x);
    for (; x < x1; ++x)
        setBit(x, flags[x]);
}

} // namespace

int outlinePatternIndex(int x, int y, int phase)
{
    return int((int64_t(x) - phase + y) & 7);
}

bool selectedOutlineBlack(int x, int y, int phase)
{
    return outlinePatternIndex(x, y, phase) < 4;
}

uint32_t fullOutlineColour(int x, int y, int phase)
{
    switch (outlinePatternIndex(x, y, phase)) {
    case 4:
    case 7:
        return 0x000080; // dark blue
    case 5:
    case 6:
        return 0x0000FF;
    default:
        return 0xFFFFFF;
    }
}

OutlineMask SelectionDisplay::maskOf(const std::vector<uint8_t>& mask) const
{
    if (mask.empty())
        return {};
    return { mask.data(), m_maskStride, m_width, m_height };
}

void SelectionDisplay::resize(int width, int height)
{
    if (width <= 0 || height <= 0)
        width = height = 0;
    m_width = width;
    m_height = height;
    m_words = (width + 63) / 64;
    m_maskStride = (width + 31) / 32 * 4;
    const size_t words = size_t(m_words) * size_t(height);
    m_selected.assign(words, 0);
    m_full.assign(words, 0);
    m_fullCount = 0;
    m_rowLeft.assign(size_t(height), width);
    m_rowRight.assign(size_t(height), 0);
    m_left = m_top = m_right = m_bottom = 0;
    const size_t maskBytes = size_t(m_maskStride) * size_t(height);
    m_fullMask.assign(m_showFull ? maskBytes : 0, 0);
    m_selectedMask.assign(m_showSelected ? maskBytes : 0, 0);
    m_zeroRow.assign(size_t(width), 0);
    m_fullFlags.assign(size_t(width), 0);
    m_selectedFlags.assign(size_t(width), 0);
    for (std::vector<uint8_t>* v :
        { &m_fullMask, &m_selectedMask, &m_zeroRow, &m_fullFlags, &m_selectedFlags })
        if (v->empty())
            v->shrink_to_fit();
}

void SelectionDisplay::setOutlines(bool full, bool selected, ConstPlaneView plane)
{
    m_showFull = full;
    m_showSelected = selected;
    const size_t maskBytes = size_t(m_maskStride) * size_t(m_height);
    m_fullMask.assign(full ? maskBytes : 0, 0);
    m_selectedMask.assign(selected ? maskBytes : 0, 0);
    if (!full)
        m_fullMask.shrink_to_fit();
    if (!selected)
        m_selectedMask.shrink_to_fit();
    if (!plane.isEmpty() && plane.width == m_width && plane.height == m_height)
        updateMasks(plane, { 0, 0, m_width, m_height });
}

void SelectionDisplay::clearRegions(int width, int height)
{
    resize(width, height);
}

void SelectionDisplay::rebuild(ConstPlaneView plane)
{
    if (plane.isEmpty() || plane.bytesPerPixel != 1) {
        resize(0, 0);
        return;
    }
    resize(plane.width, plane.height);
    updateRect(plane, plane.bounds());
}

void SelectionDisplay::updateRect(ConstPlaneView plane, Rect r)
{
    if (plane.isEmpty() || plane.bytesPerPixel != 1 || plane.width != m_width || plane.height != m_height)
        return;
    r = r.intersected({ 0, 0, m_width, m_height });
    if (r.isEmpty())
        return;
    updateRegions(plane, r);
    if (!m_fullMask.empty() || !m_selectedMask.empty())
        updateMasks(plane, r.grown(1).intersected({ 0, 0, m_width, m_height }));
}

// Per row: the words over r get the plane's bits, the full count follows by popcounts, and the
// row's extent is found again from what it was and r alone (bits outside r did not change).
void SelectionDisplay::updateRegions(ConstPlaneView plane, Rect r)
{
    bool rescan = false;
    Rect grown = active() ? Rect { m_left, m_top, m_right, m_bottom } : Rect {};
    uint8_t* selectedFlags = m_selectedFlags.data();
    uint8_t* fullFlags = m_fullFlags.data();
    for (int y = r.top; y < r.bottom; ++y) {
        uint64_t* selected = m_selected.data() + size_t(y) * size_t(m_words);
        uint64_t* full = m_full.data() + size_t(y) * size_t(m_words);
        regionFlags(plane.row(y), selectedFlags, fullFlags, r.left, r.right);
        for (int w = r.left >> 6; w <= (r.right - 1) >> 6; ++w) {
            const int x0 = std::max(r.left, w * 64), x1 = std::min(r.right, w * 64 + 64);
            uint64_t s = 0, f = 0;
            if (x1 - x0 == 64) {
                for (int k = 0; k < 8; ++k) {
                    s |= uint64_t(pack8<false>(selectedFlags + x0 + 8 * k)) << (8 * k);
                    f |= uint64_t(pack8<false>(fullFlags + x0 + 8 * k)) << (8 * k);
                }
            } else {
                for (int x = x0; x < x1; ++x) {
                    s |= uint64_t(selectedFlags[x]) << (x & 63);
                    f |= uint64_t(fullFlags[x]) << (x & 63);
                }
            }
            const uint64_t keep = ~bitRange(x0 - w * 64, x1 - w * 64);
            const uint64_t newFull = (full[w] & keep) | f;
            m_fullCount += std::popcount(newFull) - std::popcount(full[w]);
            full[w] = newFull;
            selected[w] = (selected[w] & keep) | s;
        }
        const int oldLeft = m_rowLeft[size_t(y)], oldRight = m_rowRight[size_t(y)];
        const bool wasEmpty = oldLeft >= oldRight;
        int left, right;
        if (wasEmpty) {
            left = firstSetIn(selected, r.left, r.right);
            right = left < r.right ? lastSetIn(selected, left, r.right) + 1 : 0;
        } else {
            left = oldLeft < r.left ? oldLeft : firstSetIn(selected, r.left, std::max(oldRight, r.right));
            const int limit = std::min(oldLeft, r.left);
            right = oldRight > r.right ? oldRight : lastSetIn(selected, limit, r.right) + 1;
            if (right <= limit)
                right = 0;
        }
        if (right <= left) {
            left = m_width;
            right = 0;
        }
        m_rowLeft[size_t(y)] = left;
        m_rowRight[size_t(y)] = right;
        if (!wasEmpty && (left > oldLeft || right < oldRight)) {
            // The row lost pixels; only on the edge of the bounds can the bounds shrink.
            if (oldLeft == m_left || oldRight == m_right || y == m_top || y == m_bottom - 1)
                rescan = true;
        }
        if (left < right)
            grown = grown.united({ left, y, right, y + 1 });
    }
    if (rescan) {
        findBounds();
    } else {
        m_left = grown.left;
        m_top = grown.top;
        m_right = grown.right;
        m_bottom = grown.bottom;
    }
}

void SelectionDisplay::findBounds()
{
    m_left = m_width;
    m_right = 0;
    m_top = m_height;
    m_bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        const int left = m_rowLeft[size_t(y)], right = m_rowRight[size_t(y)];
        if (left >= right)
            continue;
        m_top = std::min(m_top, y);
        m_bottom = y + 1;
        m_left = std::min(m_left, left);
        m_right = std::max(m_right, right);
    }
    if (m_top >= m_bottom)
        m_left = m_top = m_right = m_bottom = 0;
}

// The outline bits of outlineFlags, with neighbours outside the image counted as 0. A 255 pixel is
// never on the selected outline: if a neighbour is 0 it is on the full one.
void SelectionDisplay::updateMasks(ConstPlaneView plane, Rect g)
{
    const int w = m_width;
    uint8_t* fullFlags = m_fullFlags.data();
    uint8_t* selectedFlags = m_selectedFlags.data();
    for (int y = g.top; y < g.bottom; ++y) {
        const uint8_t* cur = plane.row(y);
        const uint8_t* up = y > 0 ? plane.row(y - 1) : m_zeroRow.data();
        const uint8_t* down = y + 1 < m_height ? plane.row(y + 1) : m_zeroRow.data();
        auto one = [&](int x, uint8_t left, uint8_t right) {
            const uint8_t p = cur[x];
            const uint8_t m = std::min(std::min(up[x], down[x]), std::min(left, right));
            fullFlags[x] = uint8_t(p == 255 && m != 255);
            selectedFlags[x] = uint8_t(p != 0 && p != 255 && m == 0);
        };
        const int inner0 = std::max(g.left, 1), inner1 = std::min(g.right, w - 1);
        if (g.left == 0)
            one(0, 0, w > 1 ? cur[1] : 0);
        outlineFlags(cur, up, down, fullFlags, selectedFlags, inner0, inner1);
        if (g.right == w && w > 1)
            one(w - 1, cur[w - 2], 0);
        if (!m_fullMask.empty())
            packFlags(fullFlags, m_fullMask.data() + size_t(y) * size_t(m_maskStride), g.left, g.right);
        if (!m_selectedMask.empty())
            packFlags(
                selectedFlags, m_selectedMask.data() + size_t(y) * size_t(m_maskStride), g.left, g.right);
    }
}

bool SelectionDisplay::hitTest(int x, int y) const
{
    if (m_showSelected)
        return inSelected(x, y);
    if (m_showFull)
        return inFull(x, y);
    return false;
}

} // namespace pnix
