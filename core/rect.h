#pragma once
// Rectangles in image pixels: left/top inclusive, right/bottom exclusive, origin at the top left,
// y downwards.
#include <algorithm>
#include <cstdint>

namespace pnix {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    // Swaps reversed edges so that left <= right and top <= bottom.
    Rect normalized() const
    {
        return { std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom) };
    }
    // The common part; an empty rectangle when they do not overlap.
    Rect intersected(const Rect& other) const
    {
        Rect r { std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
            std::min(bottom, other.bottom) };
        return r.isEmpty() ? Rect {} : r;
    }
    // The smallest rectangle holding both; an empty one adds nothing.
    Rect united(const Rect& other) const
    {
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        return { std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom) };
    }
    // Every edge moved outwards by `by` pixels (inwards when negative).
    Rect grown(int by) const { return { left - by, top - by, right + by, bottom + by }; }
    // The pixel count, 0 when empty; 64 bits since width * height may not fit an int.
    int64_t area() const { return isEmpty() ? 0 : int64_t(width()) * height(); }
    Rect translated(int dx, int dy) const { return { left + dx, top + dy, right + dx, bottom + dy }; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace pnix
