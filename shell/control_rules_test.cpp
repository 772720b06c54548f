#include "shell/control_rules.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(SliderRules, ValueFromPointerPosition)
{
    struct Case {
        int x, left, right;
        int32_t minimum, maximum;
        int32_t expected;
    };
    const Case cases[] = {
        { 50, 0, 100, 0, 9, 4 }, // 9 * 50 / 100 = 4.5, truncated
        { 99, 0, 100, 0, 9, 8 }, { 100, 0, 100, 0, 9, 9 }, // past the last pixel
        { 0, 0, 100, 1, 255, 1 }, { -20, 0, 100, 0, 9, 0 }, // dragged out on the left: clamped
        { 500, 0, 100, 0, 9, 9 }, // and on the right
        { 60, 10, 110, 0, 100, 50 }, // bar not starting at 0
        { 7, 0, 13, 0, 32767, 17643 }, // 32767 * 7 / 13
        { 5, 0, 10, 7, 7, 7 }, // minimum == maximum: the minimum
        { 5, 0, 0, 3, 9, 3 }, // zero-width bar: the minimum
        { 5, 10, 0, 3, 9, 3 }, // reversed bar edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x << " bar " << c.left << ".." << c.right << " range "
                                          << c.minimum << ".." << c.maximum);
        EXPECT_EQ(sliderValueAt(c.x, c.left, c.right, c.minimum, c.maximum), c.expected);
    }
}

TEST(SliderRules, BarWidthAndClamping)
{
    struct Case {
        int32_t value, minimum, maximum;
        int width;
        int expected;
    };
    const Case cases[] = {
        { 9, 0, 9, 100, 100 }, { 0, 0, 9, 100, 0 }, { 4, 0, 9, 100, 44 },
        { 128, 1, 255, 73, 36 }, // (127 * 73) / 254 = 36.5
        { 5, 5, 5, 100, 0 }, // empty range: empty bar
        { 7, 0, 9, 0, 0 }, // no width
        { 50, 0, 9, 100, 100 }, // a value above the range fills no more than the bar
        { 32767, 0, 32767, 65536, 65536 }, // no 32-bit overflow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " in " << c.minimum << ".." << c.maximum);
        EXPECT_EQ(sliderBarWidth(c.value, c.minimum, c.maximum, c.width), c.expected);
    }
    EXPECT_EQ(clampSliderValue(-3, 0, 9), 0);
    EXPECT_EQ(clampSliderValue(12, 0, 9), 9);
    EXPECT_EQ(clampSliderValue(int64_t(1) << 40, 0, 32767), 32767);
    EXPECT_EQ(clampSliderValue(5, 9, 0), 0) << "raised to the minimum, then lowered to the maximum";
}

TEST(SliderRules, ValueTextThroughTheFormat)
{
    struct Case {
        const char* format;
        int32_t value, numerator, denominator;
        const char* expected;
    };
    const Case cases[] = {
        { "%d%%", 255, 100, 255, "100%" },
        { "%d%%", 1, 100, 255, "0%" },
        { "%d%%", 128, 100, 255, "50%" },
        { "%d", 7, 1, 1, "7" },
        { "%d  ->高圧縮", 9, 1, 1, "9  ->高圧縮" },
        { "%d°", 45, 1, 1, "45°" },
        { "%4d|%-4d|%04d", -5, 1, 1, "  -5|-5  |-005" },
        { "%d", 3, 1, 0, "3" }, // a zero denominator counts as 1
        { "%d", -7, 1, 2, "-3" }, // truncated towards zero
        { "%.2fﾄﾞｯﾄ(%d%%)", 40, 1, 1, "%.2fﾄﾞｯﾄ(40%)" }, // only %d is filled in
        { "%s %n %", 1, 1, 1, "%s %n %" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatSliderNumber(c.format, sliderDisplayNumber(c.value, c.numerator, c.denominator)),
            c.expected);
    }
}

TEST(ColourButtonAreas, PointsOfA48PixelButton)
{
    const Rect client { 0, 0, 48, 48 };
    EXPECT_EQ(colourButtonAreaRect(client, ColourButtonArea::Foreground), (Rect { 0, 0, 32, 32 }));
    EXPECT_EQ(colourButtonAreaRect(client, ColourButtonArea::Background), (Rect { 16, 16, 48, 48 }));
    EXPECT_EQ(colourButtonAreaRect(client, ColourButtonArea::Swap), (Rect { 37, 0, 48, 11 }));
    struct Case {
        int x, y;
        ColourButtonArea expected;
    };
    const Case cases[] = {
        { 10, 10, ColourButtonArea::Foreground },
        { 40, 40, ColourButtonArea::Background },
        { 40, 5, ColourButtonArea::Swap },
        { 20, 20, ColourButtonArea::Foreground }, // overlap: the foreground wins
        { 31, 5, ColourButtonArea::Foreground }, // swap mark under the foreground square
        { 32, 5, ColourButtonArea::None }, // right edge of the foreground excluded
        { 37, 11, ColourButtonArea::None }, // bottom edge of the swap mark excluded
        { 5, 40, ColourButtonArea::None },
        { 48, 48, ColourButtonArea::None },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(colourButtonAreaAt(client, c.x, c.y), c.expected);
    }
    EXPECT_EQ(colourButtonAreaAt(Rect {}, 0, 0), ColourButtonArea::None) << "zero-sized button";
    EXPECT_EQ(colourButtonAreaAt(Rect { 10, 20, 58, 68 }, 50, 25), ColourButtonArea::Swap) << "offset client";
}

TEST(ScrollRules, RequestsStayWithinTheLimit)
{
    // Content 500, client 200: limit 300, line step 32.
    const int limit = scrollLimit(500, 200);
    ASSERT_EQ(limit, 300);
    EXPECT_EQ(scrollLimit(100, 200), 0);
    struct Case {
        ScrollRequest request;
        int position, thumb, expected;
    };
    const Case cases[] = {
        { ScrollRequest::LineDown, 0, 0, 32 },
        { ScrollRequest::LineUp, 10, 0, 0 },
        { ScrollRequest::PageDown, 150, 0, 300 },
        { ScrollRequest::PageUp, 250, 0, 50 },
        { ScrollRequest::Top, 250, 0, 0 },
        { ScrollRequest::Bottom, 0, 0, 300 },
        { ScrollRequest::ThumbTrack, 0, 123, 123 },
        { ScrollRequest::ThumbPosition, 0, 999, 300 },
        { ScrollRequest::EndScroll, 77, 5, 77 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.request));
        EXPECT_EQ(scrolledPosition(c.request, c.position, 32, 200, limit, c.thumb), c.expected);
    }
    EXPECT_EQ(scrolledPosition(ScrollRequest::LineDown, 0, 32, 200, 0, 0), 0) << "nothing to scroll";
    // Growing the client moves the content back so that its end stays at the bottom.
    EXPECT_EQ(positionAfterResize(300, 500, 300), 200);
    EXPECT_EQ(positionAfterResize(100, 500, 300), 100);
    EXPECT_EQ(positionAfterResize(100, 500, 600), 0);
    EXPECT_EQ(positionAfterResize(100, 0, 0), 0);
}

} // namespace
} // namespace pnix
