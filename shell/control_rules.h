#pragma once
// The arithmetic of the custom controls, kept apart from the windows so that it can be tested
// without them: the numeric slider's value mapping and value text, the colour button's areas and
// a scroll pane axis. Every function is total: empty areas and empty ranges give a defined result
// instead of a division by zero.
#include "core/rect.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pnix {

// --- SliderEdit ---------------------------------------------------------------------------------

// `value` raised to `minimum` and then lowered to `maximum`.
int32_t clampSliderValue(int64_t value, int32_t minimum, int32_t maximum);

// The value for a pointer at `x` over a bar from `left` to `right` (right exclusive):
// minimum + (maximum - minimum) * (x - left) / (right - left), truncated towards zero and then
// clamped into the range. A bar without width or a range without extent gives the minimum.
int32_t sliderValueAt(int x, int left, int right, int32_t minimum, int32_t maximum);

// Width in pixels of the filled part: (value - minimum) * width / (maximum - minimum), truncated,
// kept within 0..width. A range without extent (maximum <= minimum) shows an empty bar.
int sliderBarWidth(int32_t value, int32_t minimum, int32_t maximum, int width);

// The number the value text shows: value * numerator / denominator in 64-bit integer arithmetic,
// truncated towards zero. A denominator of 0 counts as 1.
int64_t sliderDisplayNumber(int32_t value, int32_t numerator, int32_t denominator);

// Formats one integer with a printf-style format. Only "%d" conversions (with the flags '-', '0',
// '+', ' ' and a width) and "%%" are understood; any other conversion is copied as it stands, so
// that a format from a table can never read an argument that was not passed.
std::string formatSliderNumber(std::string_view format, int64_t number);

// --- ColourButton -------------------------------------------------------------------------------

// The parts of a colour-pair button: 1 the foreground square, 2 the background square, 3 the swap
// mark in the top right corner, 0 none.
enum class ColourButtonArea { None = 0, Foreground = 1, Background = 2, Swap = 3 };

// The rectangle of an area for a client rectangle (Rect{} for None).
Rect colourButtonAreaRect(const Rect& client, ColourButtonArea area);

// Tests the areas 1, 2 and 3 in that order (right and bottom edges excluded); the first that
// holds the point wins.
ColourButtonArea colourButtonAreaAt(const Rect& client, int x, int y);

// --- ScrollPane ---------------------------------------------------------------------------------

enum class ScrollRequest {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Top,
    Bottom,
    ThumbPosition,
    ThumbTrack,
    EndScroll
};

// How far one axis can scroll: max(0, content - client).
int scrollLimit(int content, int client);

// The new position after a request: lines move by `lineStep`, pages by the client extent, the
// thumb requests go to `thumb`; other requests keep the position. The result is within 0..limit.
int scrolledPosition(ScrollRequest request, int position, int lineStep, int client, int limit, int thumb);

// After a size change: when the content ends before position + client, the position moves back
// to content - client; always within 0..limit.
int positionAfterResize(int position, int content, int client);

} // namespace pnix
