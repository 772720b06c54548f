/*
 * Tests for the tool options window and its pages, driven the way the user would drive them:
 * picking tools, setting controls and pressing shape buttons. Most tests share one settings store
 * with a window whose other services are left empty, so those services are skipped. Each tool
 * change destroys the old page, which writes its values under "Option\<key>", and builds the new
 * one from the store. That makes the store the way to check what a page saved and what the next
 * page read back. The last tests build their own window to watch the optionsChanged callback and
 * changes to the drawing colours.
 */
#include "paint/ui/tool_options_page.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "widgets/slider_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace pnix {
namespace {

using namespace option_control;

class ToolOptionsPageTest : public ::testing::Test {
protected:
    // Only the store is set, so image checks, execution, plug-in filters and optionsChanged are
    // all absent in the fixture's window.
    static ToolOptionsServices services(SettingsStore* store)
    {
        ToolOptionsServices s;
        s.store = store;
        return s;
    }
    // Looks the id up on the current page, so the pointer is only good until the next setTool. It
    // is null when the page has no such control, as the pressure test relies on.
    template <class T> T* control(int id) { return window.page()->control<T>(id); }

    SettingsStore store;
    // Declared after the store so that the store is built before the window and outlives it. The
    // window's last page can then still write back into it on destruction.
    ToolOptionsWindow window { services(&store) };
};

// Paint's values must survive a round trip through another tool's page, because they are kept only
// in the store between pages.
TEST_F(ToolOptionsPageTest, SwitchingToBlurAndBackRestoresPaint)
{
    window.setTool(TOOL_PAINT);
    control<QComboBox>(kColourCombo)->setCurrentIndex(3);
    control<QComboBox>(kHeightCombo)->setCurrentIndex(9);
    control<SliderEdit>(kColourDensity)->setValue(50);
    control<SliderEdit>(kHeightDensity)->setValue(77);
    control<QCheckBox>(kProtect)->click();
    window.page()->chooseShape(SHAPE_ELLIPSE_FRAME);
    const ToolOptions paint = window.page()->options();
    EXPECT_EQ(paint.shape, SHAPE_ELLIPSE_FRAME);
    EXPECT_EQ(paint.colourMode, 3);
    EXPECT_EQ(paint.heightDensity, 77);

    window.setTool(TOOL_SMOOTH);
    EXPECT_EQ(window.page()->tool(), TOOL_SMOOTH);
    // The store holds nothing for the blur yet, so its new page shows that tool's defaults.
    EXPECT_EQ(window.page()->options(), defaultToolOptions(TOOL_SMOOTH));
    control<QComboBox>(kHeightCombo)->setCurrentIndex(2);
    control<SliderEdit>(kColourDensity)->setValue(10);
    window.page()->chooseShape(SHAPE_LINE);

    window.setTool(TOOL_PAINT);
    EXPECT_EQ(window.page()->options(), paint);
    // The rebuilt paint page must also show the restored shape on its button, not only report it
    // in options().
    EXPECT_TRUE(control<QToolButton>(1054)->isChecked());
    // Both pages wrote their own key: the paint page on the switch to blur, and the blur page on
    // the switch back.
    EXPECT_EQ(store.getInt("Option\\Paint", "ColorCalc", -1), 3);
    EXPECT_EQ(store.getInt("Option\\Smooth", "BumpCalc", -1), 2);
    // The paint page has no blur strength: it is neither written nor read.
    EXPECT_FALSE(store.getInt("Option\\Paint", "SmoothSize").has_value());
}

// The "なし" mode at index 1 disables the density slider and sends the canvas a density of zero. The
// slider keeps its value, so going back to index 0 yields 100 again.
TEST_F(ToolOptionsPageTest, NoneDisablesTheDensityAndTheCanvasGetsZero)
{
    for (int tool : { TOOL_PAINT, TOOL_SMOOTH, TOOL_FINGER }) {
        window.setTool(tool);
        auto* density = control<SliderEdit>(kColourDensity);
        density->setValue(100);
        EXPECT_TRUE(density->isEnabled()) << tool;
        control<QComboBox>(kColourCombo)->setCurrentIndex(1); // なし
        EXPECT_FALSE(density->isEnabled()) << tool;
        StrokeContext ctx;
        window.page()->fillStrokeContext(ctx, 0x123456, 99);
        EXPECT_EQ(ctx.colourDensity, 0) << tool;
        // Only the colour mode was set to none, so the height density is still the tool's default.
        EXPECT_EQ(ctx.heightDensity, defaultToolOptions(tool).heightDensity) << tool;
        EXPECT_EQ(ctx.drawingColour, 0x123456u);

        control<QComboBox>(kHeightCombo)->setCurrentIndex(1);
        EXPECT_FALSE(control<SliderEdit>(kHeightDensity)->isEnabled()) << tool;
        window.page()->fillStrokeContext(ctx, 0, 0);
        EXPECT_EQ(ctx.heightDensity, 0) << tool;
        control<QComboBox>(kColourCombo)->setCurrentIndex(0);
        EXPECT_TRUE(density->isEnabled()) << tool;
        window.page()->fillStrokeContext(ctx, 0, 0);
        EXPECT_EQ(ctx.colourDensity, 100) << tool;
    }
}

// For the blur, the strength follows the shape, but height mode 4 turns it on even for freehand.
// Seamless follows only the shape.
TEST_F(ToolOptionsPageTest, BlurStrengthAndSeamlessFollowShapeAndHeightMode)
{
    window.setTool(TOOL_SMOOTH);
    auto* strength = control<QComboBox>(kBlurStrength);
    auto* seamless = control<QCheckBox>(kSeamless);
    // The blur starts on the rectangle fill: both enabled.
    EXPECT_TRUE(strength->isEnabled());
    EXPECT_TRUE(seamless->isEnabled());
    window.page()->chooseShape(SHAPE_FREEHAND);
    EXPECT_FALSE(strength->isEnabled());
    EXPECT_FALSE(seamless->isEnabled());
    control<QComboBox>(kHeightCombo)->setCurrentIndex(4); // 膨張
    EXPECT_TRUE(strength->isEnabled());
    EXPECT_FALSE(seamless->isEnabled());
    control<QComboBox>(kHeightCombo)->setCurrentIndex(3); // 低く
    EXPECT_FALSE(strength->isEnabled());
    // A disabled strength is still read: index 4 reaches the canvas as a radius of 5.
    strength->setCurrentIndex(4);
    StrokeContext ctx;
    window.page()->fillStrokeContext(ctx, 0, 0);
    EXPECT_EQ(ctx.blurRadius, 5);
}

// Each stored shape is one its tool lacks. The page falls back to the tool's first shape:
// rectangle fill for the blur and the selection, move for the slide.
TEST_F(ToolOptionsPageTest, StoredValuesOutOfRange)
{
    store.setInt("Option\\Smooth", "Shape", 20);
    store.setInt("Option\\Select", "Shape", -3);
    store.setInt("Option\\Slide", "Shape", 2);
    window.setTool(TOOL_SMOOTH);
    EXPECT_EQ(window.page()->options().shape, SHAPE_RECTANGLE_FILL);
    EXPECT_TRUE(control<QToolButton>(1059)->isChecked());
    window.setTool(TOOL_SELECT);
    EXPECT_EQ(window.page()->options().shape, SHAPE_RECTANGLE_FILL);
    window.setTool(TOOL_SLIDE);
    EXPECT_EQ(window.page()->options().shape, SHAPE_MOVE);
    window.setTool(TOOL_PAINT);
    // Written back when the page went: the repaired shape, and nothing for the slide.
    EXPECT_EQ(store.getInt("Option\\Smooth", "Shape", -1), 7);
    EXPECT_EQ(store.getInt("Option\\Slide", "Shape", -1), 2);
}

// The pressure combos: on every page of a tool with a pen, with the choices in value order,
// stored with the tool's values and shown from them; a stored value outside the table shows none.
TEST_F(ToolOptionsPageTest, PressureCombosAreStoredPerTool)
{
    // Pressure 9 lies outside the four-entry table, so the erase page must show PRESSURE_NONE. The
    // curve value is valid and shown as stored.
    store.setInt("Option\\Erase", "Pressure", 9);
    store.setInt("Option\\Erase", "PressureCurve", CURVE_HARD);
    for (int tool : { TOOL_PAINT, TOOL_SELECT, TOOL_SMOOTH, TOOL_ERASE, TOOL_FINGER, TOOL_WARP, TOOL_BUMP }) {
        SCOPED_TRACE(tool);
        window.setTool(tool);
        auto* pressure = control<QComboBox>(kPressure);
        auto* curve = control<QComboBox>(kPressureCurve);
        // The bump page has no pressure combos, and control() returns null for them.
        ASSERT_EQ(pressure != nullptr, tool != TOOL_BUMP);
        ASSERT_EQ(curve != nullptr, tool != TOOL_BUMP);
        if (!pressure)
            continue;
        ASSERT_EQ(pressure->count(), 4);
        EXPECT_EQ(pressure->itemText(0), QString::fromUtf8("なし"));
        EXPECT_EQ(pressure->itemText(3), QString::fromUtf8("両方"));
        ASSERT_EQ(curve->count(), 3);
        EXPECT_EQ(curve->itemText(1), QString::fromUtf8("柔らかい"));
        EXPECT_EQ(pressure->toolTip(), QString::fromUtf8("筆圧"));
        if (tool == TOOL_ERASE) {
            EXPECT_EQ(pressure->currentIndex(), PRESSURE_NONE);
            EXPECT_EQ(curve->currentIndex(), CURVE_HARD);
            EXPECT_EQ(window.page()->options().pressureCurve, CURVE_HARD);
        }
    }
    // The paint page had nothing stored, so its pressure starts at none. The changes below must
    // come back after the page is rebuilt.
    window.setTool(TOOL_PAINT);
    EXPECT_EQ(window.page()->options().pressure, PRESSURE_NONE);
    control<QComboBox>(kPressure)->setCurrentIndex(PRESSURE_SIZE);
    control<QComboBox>(kPressureCurve)->setCurrentIndex(CURVE_SOFT);
    EXPECT_EQ(window.page()->options().pressure, PRESSURE_SIZE);
    EXPECT_EQ(window.page()->options().pressureCurve, CURVE_SOFT);
    window.setTool(TOOL_ERASE);
    EXPECT_EQ(store.getInt("Option\\Paint", "Pressure", -1), PRESSURE_SIZE);
    EXPECT_EQ(store.getInt("Option\\Paint", "PressureCurve", -1), CURVE_SOFT);
    window.setTool(TOOL_PAINT);
    EXPECT_EQ(control<QComboBox>(kPressure)->currentIndex(), PRESSURE_SIZE);
    EXPECT_EQ(control<QComboBox>(kPressureCurve)->currentIndex(), CURVE_SOFT);
}

TEST_F(ToolOptionsPageTest, ShapeButtonsShowTheirOptions)
{
    window.setTool(TOOL_PAINT);
    // isVisible() is only true once the window is shown, so the visibility checks need it.
    window.show();
    struct Case {
        int shape;
        bool execute, square;
    };
    for (const Case& c : { Case { SHAPE_FREEHAND, false, false }, Case { SHAPE_ELLIPSE_FILL, false, true },
             Case { SHAPE_PATH, true, false }, Case { SHAPE_WHOLE, true, false } }) {
        window.page()->chooseShape(c.shape);
        EXPECT_EQ(control<QWidget>(kExecute)->isVisible(), c.execute) << c.shape;
        EXPECT_EQ(control<QWidget>(kSquare)->isVisible(), c.square) << c.shape;
        EXPECT_EQ(control<QWidget>(kCentre)->isVisible(), c.square) << c.shape;
    }
    // Square and centre count only while the shape allows them.
    window.page()->chooseShape(SHAPE_RECTANGLE_FILL);
    control<QCheckBox>(kSquare)->click();
    // The square check counts while the rectangle fill allows it. Switching to the line hides it,
    // and squareOf is then false even though the box stays clicked.
    EXPECT_TRUE(squareOf(window.page()->options()));
    window.page()->chooseShape(SHAPE_LINE);
    EXPECT_FALSE(squareOf(window.page()->options()));
}

// The colour check stands for red, green and blue together, and the height check excludes all of
// them. Protect is enabled only while a colour channel is chosen.
TEST_F(ToolOptionsPageTest, PluginChannelChecks)
{
    // Records shown messages instead of showing them, so the run button's reply can be checked
    // without a dialog.
    platform::ScopedRecordingServices recorded;
    window.setTool(TOOL_FILTER);
    auto check = [this](int id) { return control<QCheckBox>(id); };
    EXPECT_TRUE(check(kProtect)->isEnabled());
    check(kChannelHeight)->click();
    EXPECT_FALSE(check(kChannelColour)->isChecked());
    EXPECT_FALSE(check(kChannelRed)->isChecked());
    EXPECT_FALSE(check(kChannelBlue)->isChecked());
    EXPECT_FALSE(check(kProtect)->isEnabled());
    // Height alone gives channel mask 8.
    EXPECT_EQ(filterChannelMask(window.page()->options()), 8);
    check(kChannelGreen)->click();
    EXPECT_FALSE(check(kChannelHeight)->isChecked());
    EXPECT_FALSE(check(kChannelColour)->isChecked());
    check(kChannelRed)->click();
    check(kChannelBlue)->click();
    // With red, green and blue all checked, the colour check turns on by itself.
    EXPECT_TRUE(check(kChannelColour)->isChecked());
    EXPECT_TRUE(check(kProtect)->isEnabled());
    check(kChannelColour)->click();
    EXPECT_TRUE(check(kChannelHeight)->isChecked());
    EXPECT_FALSE(check(kChannelRed)->isChecked());

    // Without filters "実行" asks the user to search for them.
    QTest::mouseClick(control<QWidget>(kFilterRun), Qt::LeftButton);
    ASSERT_EQ(recorded.messages.shown.size(), 1u);
    EXPECT_EQ(recorded.messages.shown[0].stringId, str::kSearchPluginsFirst);
    EXPECT_FALSE(control<QWidget>(kFilterRepeat)->isEnabled());
}

namespace pnix {
namespace {

// optionsChanged fires once when the page is built, with the stored density, and again after every
// user change.
TEST(ToolOptionsRecord, TheProgramsRecordFollowsThePage)
{
    SettingsStore store;
    store.setInt("Option\\Paint", "ColorTransparent", 90);
    std::array<ToolOptions, kToolTableSize> record {};
    ToolOptionsServices services;
    services.store = &store;
    services.optionsChanged = [&record](int tool, const ToolOptions& o) { record[size_t(tool)] = o; };
    ToolOptionsWindow window(services);
    window.setTool(TOOL_PAINT);
    EXPECT_EQ(record[TOOL_PAINT].colourDensity, 90);
    window.page()->control<QComboBox>(option_control::kHeightCombo)->setCurrentIndex(6);
    window.page()->chooseShape(SHAPE_LINE);
    EXPECT_EQ(record[TOOL_PAINT].heightMode, 6);
    EXPECT_EQ(record[TOOL_PAINT].shape, SHAPE_LINE);
    window.page()->control<SliderEdit>(option_control::kColourDensity)->setValue(12);
    EXPECT_EQ(record[TOOL_PAINT].colourDensity, 12);
}

} // namespace
} // namespace pnix

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    // Returns false so the paint event still reaches the button; the counter only observes.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Subscribed to the drawing colours, the window shows a pick made elsewhere (the canvas's right
// click): the colour button is redrawn at once and the height slider takes the new height.
TEST(ToolOptionsColours, ThePageFollowsColourAndHeightChangesMadeElsewhere)
{
    DrawingColours colours;
    SettingsStore store;
    ToolOptionsServices services;
    services.store = &store;
    services.colours = &colours;
    DrawingColourSource source(colours);
    {
        // Held by pointer so that the window is destroyed at the end of the inner block, before
        // the colours it is subscribed to.
        auto window = std::make_unique<ToolOptionsWindow>(services);
        window->setTool(TOOL_PAINT);
        colours.subscribe(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* button = window->page()->control<ColourButton>(kDrawingColour);
        auto* height = window->page()->control<SliderEdit>(kDrawingHeight);
        // The button reads the colours through this source instead of any default installed
        // elsewhere.
        button->setSource(&source);
        PaintCounter counter;
        button->installEventFilter(&counter);

        colours.setDrawingColour(0x123456, true);
        colours.setDrawingHeight(40, false);
        // Counted before any event loop runs, so the redraw must happen inside drawingChanged and
        // not through a queued update.
        EXPECT_GT(counter.paints, 0) << "redrawn without waiting for the event loop";
        EXPECT_EQ(height->value(), 40);
        // Showing a height on the slider must not send it back to the colours, or every change
        // made elsewhere would echo.
        EXPECT_EQ(colours.drawingHeight(), 40) << "showing the height does not set it again";

        // The user's own slider change still reaches the drawing colours.
        height->setValue(90);
        EXPECT_EQ(colours.drawingHeight(), 90);
        // A new tool's page is refreshed with that tool's height.
        colours.followTool(TOOL_WARP);
        window->setTool(TOOL_WARP);
        // After followTool, the warp's own drawing height of 200 is expected on the rebuilt page's
        // slider.
        EXPECT_EQ(window->page()->control<SliderEdit>(kDrawingHeight)->value(), 200);
    }
    // Destroyed: it unsubscribed, so a change reaches nobody.
    colours.setDrawingHeight(10, false);
}

} // namespace
} // namespace pnix
