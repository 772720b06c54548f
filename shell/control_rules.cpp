/*
 * Implements the arithmetic of the custom controls using 64-bit intermediates, which are clamped
 * back into `int` or `int32_t`. The slider functions map a pointer position to a value, a value to
 * a filled width and a value to the number shown, which `formatSliderNumber` turns into text. The
 * colour button functions derive three areas from the client rectangle and hit-test them in a
 * fixed order. The scroll functions compute an axis limit and clamp each new position into it.
 */
#include "shell/control_rules.h"

#include <algorithm>

namespace pnix {

int32_t clampSliderValue(int64_t value, int32_t minimum, int32_t maximum)
{
    // Raised first, then lowered: a reversed range ends at the maximum, like the arrow buttons.
    value = std::max<int64_t>(value, minimum);
    value = std::min<int64_t>(value, maximum);
    // After both steps the value lies between the smaller bound and `maximum`, so the narrowing
    // never truncates.
    return int32_t(value);
}

// Example: x 60 on a bar from 10 to 110 with the range 0..100 gives 0 + 100 × 50 / 100 = 50. A
// pointer left of the bar gives a negative offset, which is raised to the minimum; a pointer past
// the bar is lowered to the maximum.
int32_t sliderValueAt(int x, int left, int right, int32_t minimum, int32_t maximum)
{
    if (right <= left || maximum <= minimum)
        return minimum;
    int64_t value
        = int64_t(minimum) + (int64_t(maximum) - minimum) * (int64_t(x) - left) / (int64_t(right) - left);
    return clampSliderValue(value, minimum, maximum);
}

// Example: 128 in 1..255 over 73 pixels gives 127 × 73 / 254 = 36. A value below the range gives a
// negative width and one above it a width past the bar; the clamp limits both.
int sliderBarWidth(int32_t value, int32_t minimum, int32_t maximum, int width)
{
    if (maximum <= minimum || width <= 0)
        return 0;
    int64_t w = (int64_t(value) - minimum) * width / (int64_t(maximum) - minimum);
    return int(std::clamp<int64_t>(w, 0, width));
}

// Example: 128 with 100/255 gives 12800 / 255 = 50. For -7 with 1/2, integer division gives -3.
int64_t sliderDisplayNumber(int32_t value, int32_t numerator, int32_t denominator)
{
    if (denominator == 0)
        denominator = 1;
    return int64_t(value) * numerator / denominator;
}

// Walks the format once: it copies ordinary characters, turns "%%" into "%" and replaces each
// %[flags][width]d or %i with the same number, so repeated conversions all show it. A '%' without
// a complete d or i conversion is copied on its own and the scan resumes at the next character, so
// the rest is copied as text.
std::string formatSliderNumber(std::string_view format, int64_t number)
{
    std::string out;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // %[flags][width]d
        size_t j = i + 1;
        bool leftAlign = false, zeroPad = false, plus = false, space = false;
        for (; j < format.size(); ++j) {
            char f = format[j];
            if (f == '-')
                leftAlign = true;
            else if (f == '0')
                zeroPad = true;
            else if (f == '+')
                plus = true;
            else if (f == ' ')
                space = true;
            else
                break;
        }
        size_t width = 0;
        for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j)
            width = std::min<size_t>(width * 10 + size_t(format[j] - '0'), 256);
        if (j >= format.size() || (format[j] != 'd' && format[j] != 'i')) {
            out += c; // not a conversion this formatter knows: shown as written
            ++i;
            continue;
        }
        // Taken in unsigned arithmetic, so the most negative `int64_t`, whose negation does not
        // fit, still gives its digits.
        uint64_t magnitude = number < 0 ? uint64_t(0) - uint64_t(number) : uint64_t(number);
        std::string digits = std::to_string(magnitude);
        // A minus sign takes precedence over '+', and '+' over ' '.
        std::string sign = number < 0 ? "-" : plus ? "+" : space ? " " : "";
        size_t length = sign.size() + digits.size();
        // '-' pads with spaces after the digits; otherwise '0' puts zeros between the sign and the
        // digits; otherwise spaces go before the sign. Example: "%04d" with -5 pads 2 zeros,
        // giving "-005".
        if (length < width) {
            size_t pad = width - length;
            if (leftAlign)
                digits += std::string(pad, ' ');
            else if (zeroPad)
                digits.insert(0, pad, '0');
            else
                sign.insert(0, pad, ' ');
        }
        out += sign + digits;
        // Resumes after the conversion letter.
        i = j + 1;
    }
    return out;
}

// Foreground and background each cover two thirds of each side, overlapping in the middle; the
// swap mark is an 11-pixel square at the top right. For 48×48 the foreground is (0,0)-(32,32), the
// background (16,16)-(48,48) and the swap mark (37,0)-(48,11).
Rect colourButtonAreaRect(const Rect& client, ColourButtonArea area)
{
    int w = client.width(), h = client.height();
    switch (area) {
    case ColourButtonArea::Foreground:
        return { client.left, client.top, client.right - w / 3, client.bottom - h / 3 };
    case ColourButtonArea::Background:
        return { client.left + w / 3, client.top + h / 3, client.right, client.bottom };
    case ColourButtonArea::Swap:
        return { client.right - 11, client.top, client.right, client.top + 11 };
    case ColourButtonArea::None:
        break;
    }
    return {};
}

// Foreground is tested first, so it takes the overlap with the background and the part of the swap
// mark that lies over it.
ColourButtonArea colourButtonAreaAt(const Rect& client, int x, int y)
{
    for (ColourButtonArea area :
        { ColourButtonArea::Foreground, ColourButtonArea::Background, ColourButtonArea::Swap }) {
        if (colourButtonAreaRect(client, area).contains(x, y))
            return area;
    }
    return ColourButtonArea::None;
}

int scrollLimit(int content, int client)
{
    return std::max(0, content - client);
}

// Uses 64 bits, so position plus a page cannot overflow before the clamp; a negative limit counts
// as 0. Example with limit 300 and client 200: PageDown from 150 gives 350, which is clamped to
// 300.
int scrolledPosition(ScrollRequest request, int position, int lineStep, int client, int limit, int thumb)
{
    int64_t next = position;
    switch (request) {
    case ScrollRequest::LineUp:
        next -= lineStep;
        break;
    case ScrollRequest::LineDown:
        next += lineStep;
        break;
    case ScrollRequest::PageUp:
        next -= client;
        break;
    case ScrollRequest::PageDown:
        next += client;
        break;
    case ScrollRequest::Top:
        next = 0;
        break;
    case ScrollRequest::Bottom:
        next = limit;
        break;
    case ScrollRequest::ThumbPosition:
    case ScrollRequest::ThumbTrack:
        next = thumb;
        break;
    case ScrollRequest::EndScroll:
        break;
    }
    return int(std::clamp<int64_t>(next, 0, std::max(0, limit)));
}

// Example: position 300, content 500, client grown to 300. The content would end before 600, so
// the position moves back to 200, the new limit. When the content is smaller than the client, the
// clamp gives 0.
int positionAfterResize(int position, int content, int client)
{
    int limit = scrollLimit(content, client);
    if (int64_t(content) < int64_t(position) + client)
        position = content - client;
    return std::clamp(position, 0, limit);
}

} // namespace pnix
