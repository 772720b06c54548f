/*
 * Keeps the numbers of a canvas-size edit consistent: a size and percent per dimension, the growth
 * of each side beyond the start image, a 3 by 3 anchor and an optional kept ratio. Each size or
 * percent setter clamps its input and calls sizeChanged, which makes the other dimension follow
 * the ratio, updates the percents and spreads the size difference onto the sides according to the
 * anchor. Side setters work the other way, deriving the size from the sides first. canvasPartAt
 * tells which handle, or the inside, a point hits, and previewToImage scales a preview drag to
 * image pixels.
 */
#include "canvas/canvas_size_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace pnix {

namespace {

// Sizes are kept within 1..kMaxSize.
constexpr int64_t kMaxSize = 32767;

int32_t sizeIn(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 1, kMaxSize));
}

// Sides of images wider than the spinners reach beyond them; only 32 bits bound them.
int32_t sideIn(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Spreads a change d over two sides from the middle: the smaller side first takes up the
// difference to the larger (for a shrink the larger gives up its lead), the rest is split with
// `first` getting d / 2 and `second` the remainder.
void splitOnto(int64_t d, int32_t& first, int32_t& second)
{
    // Example: d = 5 with first 0 and second 2: the smaller side takes 2, the remaining 3 splits
    // as 1 and 2, ending at 3 and 4. A shrink of d = -3 with 4 and 1 is taken entirely from the
    // larger side, giving 1 and 1.
    int64_t a = first, b = second;
    if (d > 0) {
        int64_t& smaller = a <= b ? a : b;
        const int64_t take = std::min(d, std::abs(a - b));
        smaller += take;
        d -= take;
    } else if (d < 0) {
        int64_t& larger = a >= b ? a : b;
        const int64_t give = std::min(-d, std::abs(a - b));
        larger -= give;
        d += give;
    }
    // Truncating division keeps the two parts summing to d: d = -3 gives -1 to first and -2 to
    // second.
    a += d / 2;
    b += d - d / 2;
    first = sideIn(a);
    second = sideIn(b);
}

} // namespace

CanvasSizeState CanvasSizeState::opening(int width, int height, int anchor, bool keepRatio)
{
    CanvasSizeState s;
    s.startWidth = s.width = s.referenceWidth = std::max(width, 1);
    s.startHeight = s.height = s.referenceHeight = std::max(height, 1);
    // The anchor is row * 3 + column, 0..8.
    s.anchor = std::clamp(anchor, 0, 8);
    s.keepRatio = keepRatio;
    return s;
}

void CanvasSizeState::distribute(bool across)
{
    if (across) {
        // d is the part of the new width not yet placed on the sides. Example: start 100, width
        // 110, left = right = 0, anchor 4: d = 10 and each side gets 5.
        const int64_t d = int64_t(width) - (int64_t(startWidth) + left + right);
        // Column 0 pins the left edge, so the right side takes everything; column 2 pins the right
        // edge.
        const int column = anchor % 3;
        if (column == 0)
            right = sideIn(int64_t(right) + d);
        else if (column == 2)
            left = sideIn(int64_t(left) + d);
        else
            splitOnto(d, left, right);
    } else {
        const int64_t d = int64_t(height) - (int64_t(startHeight) + top + bottom);
        const int row = anchor / 3;
        if (row == 0)
            bottom = sideIn(int64_t(bottom) + d);
        else if (row == 2)
            top = sideIn(int64_t(top) + d);
        else
            splitOnto(d, top, bottom);
    }
}

void CanvasSizeState::sizeChanged(bool across, bool follow)
{
    // A reference of 0 would divide by 0: the other dimension is then left alone.
    if (follow && keepRatio) {
        // Example: with a reference of 100 by 60, a width of 150 gives a height of 150 * 60 / 100
        // = 90.
        if (across && referenceWidth > 0)
            height = sizeIn(int64_t(width) * referenceHeight / referenceWidth);
        else if (!across && referenceHeight > 0)
            width = sizeIn(int64_t(height) * referenceWidth / referenceHeight);
    }
    auto followPercent = [](int32_t size, int32_t start, int32_t& percent) {
        // The percent is recomputed only when the size differs from what it gives, so a typed
        // percent survives rounding: start 33 at 50 % gives width 16, and 33 * 50 / 100 = 16 keeps
        // 50 rather than 16 * 100 / 33 = 48. opening keeps start at least 1 for this division.
        if (int64_t(size) != int64_t(start) * percent / 100)
            percent = sizeIn(int64_t(size) * 100 / start);
    };
    followPercent(width, startWidth, widthPercent);
    followPercent(height, startHeight, heightPercent);
    distribute(true);
    distribute(false);
}

void CanvasSizeState::setWidth(int64_t value)
{
    // A negative entry becomes 1, the smallest size.
    width = sizeIn(value < 0 ? 1 : value);
    sizeChanged(true, true);
}

void CanvasSizeState::setHeight(int64_t value)
{
    height = sizeIn(value < 0 ? 1 : value);
    sizeChanged(false, true);
}

void CanvasSizeState::setWidthPercent(int64_t percent)
{
    widthPercent = sizeIn(percent);
    width = sizeIn(int64_t(startWidth) * widthPercent / 100);
    sizeChanged(true, true);
}

void CanvasSizeState::setHeightPercent(int64_t percent)
{
    heightPercent = sizeIn(percent);
    height = sizeIn(int64_t(startHeight) * heightPercent / 100);
    sizeChanged(false, true);
}

void CanvasSizeState::setSide(int side, int64_t value)
{
    const bool across = side == 0 || side == 2;
    int32_t& changed = side == 0 ? left : side == 1 ? top : side == 2 ? right : bottom;
    const int32_t other = side == 0 ? right : side == 1 ? bottom : side == 2 ? left : top;
    const int64_t start = across ? startWidth : startHeight;
    // The size start + this side + the other side stays at least 1.
    changed = sideIn(std::max<int64_t>(value, 1 - start - other));
    if (across)
        width = sizeIn(start + left + right);
    else
        height = sizeIn(start + top + bottom);
    sizeChanged(across, true);
}

void CanvasSizeState::setKeepRatio(bool on)
{
    keepRatio = on;
    // The ratio kept is the one in effect at the moment the option is switched on.
    if (on) {
        referenceWidth = width;
        referenceHeight = height;
    }
}

void CanvasSizeState::moveCanvas(int64_t dx, int64_t dy)
{
    // Moving shifts the two sides of a dimension in opposite directions, so the size stays the
    // same.
    left = sideIn(int64_t(left) - dx);
    right = sideIn(int64_t(right) + dx);
    top = sideIn(int64_t(top) - dy);
    bottom = sideIn(int64_t(bottom) + dy);
}

void CanvasSizeState::dragPart(int part, int64_t dx, int64_t dy)
{
    if (part < 0 || part > 8)
        return;
    if (part == CANVAS_PART_INSIDE) {
        moveCanvas(dx, dy);
        return;
    }
    // Parts are numbered row * 3 + column, with 4 the inside; a left-column handle dragged right
    // by dx shrinks left by dx.
    const int column = part % 3, row = part / 3;
    if (column == 0)
        setSide(0, int64_t(left) - dx);
    else if (column == 2)
        setSide(2, int64_t(right) + dx);
    // A corner under the kept ratio: the height already followed the width.
    if (column != 1 && keepRatio)
        return;
    if (row == 0)
        setSide(1, int64_t(top) - dy);
    else if (row == 2)
        setSide(3, int64_t(bottom) + dy);
}

Rect CanvasSizeState::canvasRect() const
{
    return { -left, -top, startWidth + right, startHeight + bottom };
}

int canvasPartAt(const Rect& r, Point p)
{
    auto near = [](int a, int b) { return std::abs(int64_t(a) - b) <= kCanvasPartReach; };
    auto within = [](int v, int low, int high) {
        return v >= int64_t(low) - kCanvasPartReach && v <= int64_t(high) + kCanvasPartReach;
    };
    // Corners are tested first, and an edge counts only within its span widened by the reach; the
    // 64-bit sums keep the widened limits from overflowing.
    const int column = near(p.x, r.left) ? 0 : near(p.x, r.right) ? 2 : 1;
    const int row = near(p.y, r.top) ? 0 : near(p.y, r.bottom) ? 2 : 1;
    if (column != 1 && row != 1)
        return row * 3 + column;
    if (column != 1 && within(p.y, r.top, r.bottom))
        return 3 + column;
    if (row != 1 && within(p.x, r.left, r.right))
        return row * 3 + 1;
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
        return CANVAS_PART_INSIDE;
    return CANVAS_PART_NONE;
}

int64_t previewToImage(int64_t delta, int start, int preview)
{
    // Example: a delta of 10 in a preview 200 wide of a 400-wide image gives 20; a preview of 0 or
    // less gives 0.
    return preview > 0 ? delta * start / preview : 0;
}

} // namespace pnix
