/*
 * Checks SliderEdit through a recording page that logs each host notification as an (id, code)
 * pair and answers custom-text requests. The fixture's makeSlider places a slider on the page and
 * sizes it so its bar has an exact pixel width, and changes() counts the slider's kTextChanged
 * notes. Table-driven tests cover clicks and drags over several ranges and widths, key steps, the
 * arrow buttons, the value text from the format or the host, and the bar's painted colours.
 */
#include "resources/string_ids.h"
#include "widgets/control_pictures.h"
#include "widgets/control_test_util.h"
#include "widgets/slider_edit.h"

#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

constexpr int kSliderId = 1353;
constexpr int kChanged = notify_code::kTextChanged;

class SliderEditTest : public ::testing::Test {
protected:
    // A slider whose bar is `barWidth` pixels wide, shown on a recording page.
    SliderEdit* makeSlider(int minimum, int maximum, int barWidth)
    {
        SliderEdit* slider = page.place(kSliderId, new SliderEdit(&page));
        slider->configure(str::kCompressionLabel, str::kIntegerFormat, minimum, maximum);
        // Adding the arrow width leaves the bar exactly barWidth pixels wide, which the click
        // table relies on and the first test asserts.
        slider->setGeometry(0, 0, barWidth + SliderArrows::kWidth, 20);
        // The page is shown and activated only on the first call; later calls just show the new
        // slider. The window must be active for a click to take the focus.
        if (!page.isVisible()) {
            page.show();
            page.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
        }
        slider->show();
        return slider;
    }
    int changes() const
    {
        // Counts only this slider's kTextChanged notes, so other notes on the page don't disturb
        // the checks.
        return int(std::count(page.notes.begin(), page.notes.end(), std::pair { kSliderId, kChanged }));
    }

    test::RecordingPage page;
};

TEST_F(SliderEditTest, ClicksAndDragsOnATableOfRangesAndSizes)
{
    struct Case {
        int minimum, maximum, barWidth;
        int clickX, afterClick;
        int dragX, afterDrag;
    };
    // Where the bar has width, the expected values fit minimum + x * (maximum - minimum) /
    // barWidth rounded down and clamped into the range: 1 + 100 * 254 / 200 = 128, and 299 * 32767
    // / 300 = 32657.77, so 32657.
    const Case cases[] = {
        { 0, 9, 100, 50, 4, 99, 8 }, { 0, 9, 100, 0, 0, 150, 9 }, // dragged past the right end
        { 1, 255, 200, 100, 128, -30, 1 }, // and past the left end
        { 0, 32767, 300, 150, 16383, 299, 32657 }, { 5, 5, 100, 50, 5, 80, 5 }, // minimum == maximum
        { 0, 100, 0, 0, 0, 10, 0 }, // a bar without width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << c.minimum << ".." << c.maximum << " over " << c.barWidth << " px");
        page.notes.clear();
        SliderEdit* slider = makeSlider(c.minimum, c.maximum, c.barWidth);
        ASSERT_EQ(slider->barRect().width(), c.barWidth);
        // Starting one above the minimum makes a click at the left end a real change. A range of
        // one value can only hold its minimum.
        slider->setValue(c.maximum == c.minimum ? c.minimum : c.minimum + 1);
        // Drops the note from setValue, so changes() sees only the click and the drag, at most one
        // each.
        page.notes.clear();
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(c.clickX, 10));
        EXPECT_EQ(slider->value(), c.afterClick);
        EXPECT_TRUE(slider->hasFocus()) << "a click takes the focus";
        QTest::mouseMove(slider, QPoint(c.dragX, 10));
        EXPECT_EQ(slider->value(), c.afterDrag);
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(c.dragX, 10));
        // With no button held after the release, the move must not drag.
        QTest::mouseMove(slider, QPoint(c.clickX, 12));
        EXPECT_EQ(slider->value(), c.afterDrag) << "after the release moves change nothing";
        EXPECT_LE(changes(), 2);
        EXPECT_FALSE(slider->grab().isNull()); // painting a degenerate slider is safe
        // Each case builds a fresh slider, and deleting it keeps the previous one from staying on
        // the page.
        delete slider;
    }
}

TEST_F(SliderEditTest, KeysStepByTheirRepeatCount)
{
    struct Case {
        int start;
        int key;
        int count;
        int expected;
    };
    const Case cases[] = {
        { 2, Qt::Key_Left, 3, 0 }, // clamped at the minimum
        { 2, Qt::Key_Left, 1, 1 },
        { 2, Qt::Key_Right, 2, 4 },
        { 8, Qt::Key_Right, 5, 9 },
        { 4, Qt::Key_Up, 3, 5 }, // the arrow buttons' step of one
        { 4, Qt::Key_Down, 3, 3 },
        { 0, Qt::Key_Down, 1, 0 },
        { 9, Qt::Key_Up, 1, 9 },
        { 4, Qt::Key_A, 1, 4 }, // other keys are ignored
        { 4, Qt::Key_Home, 1, 4 },
    };
    SliderEdit* slider = makeSlider(0, 9, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << c.key << " x" << c.count << " from " << c.start);
        slider->setValue(c.start);
        page.notes.clear();
        // Left or Right with a count of three moves by three but expects a single notification, so
        // the count arrives as one key press, not three.
        test::pressKey(slider, c.key, c.count);
        EXPECT_EQ(slider->value(), c.expected);
        EXPECT_EQ(changes(), c.expected != c.start ? 1 : 0) << "each change, and only a change, is notified";
    }
}

TEST_F(SliderEditTest, ArrowButtonsRightButtonAndDoubleClick)
{
    SliderEdit* slider = makeSlider(0, 9, 100);
    slider->setValue(5);
    QWidget* arrows = slider->arrowButtons();
    // Control id 50 and this geometry put the arrow buttons right after the 100-pixel bar, 15
    // pixels wide and as tall as the slider.
    EXPECT_EQ(controlId(arrows), 50);
    EXPECT_EQ(arrows->geometry(), QRect(100, 0, SliderArrows::kWidth, 20))
        << "attached to the bar's right edge";
    // In the 20-pixel height, y = 3 lies in the upper half and steps up; y = 17 lies in the lower
    // half and steps down. So 5 becomes 6, then 4.
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(slider->value(), 6);
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, 17));
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(7, 17));
    EXPECT_EQ(slider->value(), 4);

    QTest::mouseClick(slider, Qt::RightButton, {}, QPoint(90, 10));
    EXPECT_EQ(slider->value(), 4) << "the right button does nothing";
    // A double click: press, release, then the double click in place of the second press.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(90, 10));
    // The left click at x = 90 sets 90 * 9 / 100 = 8.1, so 8. Had the double click at x = 10
    // acted, it would have set 0.
    QTest::mouseDClick(slider, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(slider->value(), 8) << "the double click itself sets nothing";

    slider->hide();
    EXPECT_FALSE(arrows->isVisible()) << "the arrows are shown and hidden with the bar";
}

TEST_F(SliderEditTest, ValueTextFromTheFormatOrTheHost)
{
    SliderEdit* slider = makeSlider(1, 255, 100);
    // A label id of 0 keeps the label. The number shown is value * 100 / 255, so 255 shows 100%
    // and 1 shows 0%, with the fraction dropped.
    slider->configure(0, str::kPercentFormat, 1, 255, false, 100, 255);
    slider->setValue(255);
    EXPECT_EQ(slider->valueText(), QStringLiteral("100%"));
    slider->setValue(1);
    EXPECT_EQ(slider->valueText(), QStringLiteral("0%"));
    slider->setValue(300);
    EXPECT_EQ(slider->value(), 255) << "values are clamped into the range";

    // With custom text, the host supplies the string instead of the format.
    slider->configure(0, 0, 0, 50, true, 3, 4);
    slider->setValue(20);
    page.answer = [](const SliderTextRequest& r) { return std::to_string(r.value) + "ﾄﾞｯﾄ"; };
    EXPECT_EQ(slider->valueText(), QStringLiteral("20ﾄﾞｯﾄ"));
    ASSERT_FALSE(page.requests.empty());
    const SliderTextRequest& r = page.requests.back();
    EXPECT_EQ(r.controlId, kSliderId);
    EXPECT_EQ(r.code, notify_code::kCustomTextRequest);
    // The request carries the raw value 20 together with the range and the scale, not the scaled
    // 20 * 3 / 4 = 15.
    EXPECT_EQ(std::tie(r.value, r.maximum, r.minimum, r.numerator, r.denominator),
        std::make_tuple(20, 50, 0, 3, 4));
    page.answer = [](const SliderTextRequest&) { return std::string(150, 'x'); };
    EXPECT_EQ(slider->valueText().size(), 99) << "the answer is cut to 99 characters";
}

TEST_F(SliderEditTest, BarPaintedInTheSliderColours)
{
    SliderEdit* slider = makeSlider(0, 9, 100);
    // Zero ids keep the fixture's label and format, so they are emptied next. This keeps any text
    // from covering the sampled pixels in row 10.
    slider->configure(0, 0, 0, 9);
    slider->setLabelText(QString());
    slider->setFormatText("");
    const QColor bar = colourFromRef(sliderColours().bar), back = colourFromRef(sliderColours().back);
    struct Case {
        int minimum, maximum, value;
        int filledUpTo; // first pixel column in the back colour
    };
    // A value of 4 in 0..9 fills 4 * 100 / 9 = 44.4, so the columns below 44. A range of one value
    // fills nothing.
    const Case cases[] = { { 0, 9, 9, 100 }, { 0, 9, 0, 0 }, { 0, 9, 4, 44 }, { 7, 7, 7, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.value << " of " << c.minimum << ".." << c.maximum);
        slider->configure(0, 0, c.minimum, c.maximum);
        slider->setValue(c.value);
        // Dropping the focus makes the grab show the unfocused bar.
        slider->clearFocus();
        QImage image = slider->grab().toImage();
        // Each boundary is checked from both sides, skipping any side that lies outside the
        // 100-pixel bar.
        if (c.filledUpTo > 0) {
            EXPECT_EQ(QColor(image.pixel(c.filledUpTo - 1, 10)), bar);
        }
        if (c.filledUpTo < 100) {
            EXPECT_EQ(QColor(image.pixel(c.filledUpTo, 10)), back);
        }
    }
    slider->setEnabled(false);
    QImage disabled = slider->grab().toImage();
    // Column 2 would be in the bar colour at value 9, so a disabled bar is drawn in the palette's
    // Button colour instead of the slider colours.
    EXPECT_EQ(QColor(disabled.pixel(2, 10)), slider->palette().color(QPalette::Button));
}

} // namespace
} // namespace pnix
