#include "colour/colour_models.h"
#include "colour/ui/colour_cursors.h"
#include "colour/ui/colour_windows.h"
#include "platform/settings_store.h"
#include "widgets/slider_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace pnix {
namespace {

using namespace colour_control;

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// Counts the colour changes the drawing colours announce.
class CountingObserver final : public DrawingColoursObserver {
public:
    void drawingColoursChanged(int, DrawingChange what) override
    {
        if (what == DrawingChange::Colour)
            ++colourChanges;
    }
    void drawingToolRefreshed(int) override { }
    int colourChanges = 0;
};

void clickPicture(ColourPictureArea* area, QPoint picturePoint, bool ctrl = false)
{
    QTest::mouseClick(area, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
        ColourPictureArea::widgetPoint(picturePoint));
}

uint32_t drawing(const DrawingColours& colours)
{
    return uint32_t(colours.drawingColour());
}

class ColourWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { colours.subscribe(&observer); }
    void TearDown() override { colours.unsubscribe(&observer); }

    DrawingColours colours; // paint is the current tool: white on black, foreground chosen
    SettingsStore store;
    CountingObserver observer;
};

// --- 全色 ---------------------------------------------------------------------------------------

TEST_F(ColourWindowsTest, AllColoursClickPicksThePixelAndCtrlMixes)
{
    store.setInt("ColorTable", "Slider", 40);
    AllColoursWindow window(&colours, &store);
    ColourPictureArea* area = window.pictureArea();
    const BgrPicture& picture = area->picture();
    // The picture fills the area inside its one-pixel edge.
    ASSERT_EQ(picture.width, area->width() - 2);
    ASSERT_EQ(picture.height, area->height() - 2);

    // "赤緑": red down, green across, blue from the slider.
    const QPoint at(picture.width / 3, picture.height - 1);
    clickPicture(area, at);
    const uint32_t expected = uint32_t(at.y() * 255 / picture.height)
        | uint32_t(at.x() * 255 / picture.width) << 8 | uint32_t(40) << 16;
    EXPECT_EQ(drawing(colours), expected);
    EXPECT_EQ(observer.colourChanges, 1);
    // The same colour again changes nothing, with or without Ctrl.
    clickPicture(area, at);
    clickPicture(area, at, true);
    EXPECT_EQ(observer.colourChanges, 1);

    // "色相・彩度" with slider 0: the centre of the wheel is white. Ctrl from black moves a tenth.
    window.slider()->setValue(0);
    window.typeButton(ALL_COLOURS_HUE_SATURATION)->click();
    EXPECT_EQ(window.state().type, ALL_COLOURS_HUE_SATURATION);
    const QPoint centre(picture.width / 2, picture.height / 2);
    ASSERT_EQ(picture.colourAt(centre.x(), centre.y()), kWhite);
    colours.setDrawingColour(kBlack, false);
    clickPicture(area, centre, true);
    EXPECT_EQ(drawing(colours), 0x191919u);
    clickPicture(area, centre);
    EXPECT_EQ(drawing(colours), kWhite);

    // Clicks on the edge around the picture pick nothing.
    colours.setDrawingColour(0x123456, false);
    // (QTest takes the point (0, 0) for "the centre".)
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 0));
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(area->width() - 1, area->height() - 1));
    EXPECT_EQ(drawing(colours), 0x123456u);
}

TEST_F(ColourWindowsTest, AllColoursRedrawsWhenTypeOrSliderChange)
{
    AllColoursWindow window(&colours, &store);
    const BgrPicture& picture = window.pictureArea()->picture();
    // "赤緑" with slider 0: black at the top left, red at the bottom left.
    EXPECT_EQ(picture.colourAt(0, 0), kBlack);
    EXPECT_EQ(picture.colourAt(0, picture.height - 1), uint32_t((picture.height - 1) * 255 / picture.height));

    // "緑青" takes red from the slider.
    window.typeButton(ALL_COLOURS_GREEN_BLUE)->click();
    window.slider()->setValue(200);
    EXPECT_EQ(picture.colourAt(0, 0), 200u);
    // "色相・明度": the centre is black at slider 0, whitened by the slider.
    window.typeButton(ALL_COLOURS_HUE_BRIGHTNESS)->click();
    window.slider()->setValue(0);
    EXPECT_EQ(picture.colourAt(picture.width / 2, picture.height / 2), kBlack);
}

// Damaged settings must not pick a picture or slider value outside the tables.
TEST_F(ColourWindowsTest, AllColoursSettingsAreLimitedWhenReadAndWrittenAtClose)
{
    struct Case {
        int32_t storedType, storedSlider;
        int32_t type, slider;
    };
    const Case cases[] = {
        { 7, 999, 4, 255 },
        { -1, -40, 0, 0 },
        { INT32_MIN, INT32_MAX, 0, 255 },
        { 3, 128, 3, 128 },
    };
    for (const Case& c : cases) {
        SettingsStore settings;
        settings.setInt("ColorTable", "Type", c.storedType);
        settings.setInt("ColorTable", "Slider", c.storedSlider);
        {
            AllColoursWindow window(&colours, &settings);
            EXPECT_EQ(window.state().type, c.type) << c.storedType;
            EXPECT_EQ(window.state().slider, c.slider) << c.storedSlider;
            EXPECT_TRUE(window.typeButton(c.type)->isChecked());
            EXPECT_EQ(window.slider()->value(), c.slider);
        }
        EXPECT_EQ(settings.getInt("ColorTable", "Type", -9), c.type);
        EXPECT_EQ(settings.getInt("ColorTable", "Slider", -9), c.slider);
    }

    {
        AllColoursWindow window(&colours, &store);
        window.typeButton(ALL_COLOURS_RED_BLUE)->click();
        window.slider()->setValue(77);
    }
    AllColoursWindow reopened(&colours, &store);
    EXPECT_EQ(reopened.state().type, ALL_COLOURS_RED_BLUE);
    EXPECT_EQ(reopened.state().slider, 77);
}

// The Ctrl variant of the cursor follows the key wherever it is typed while the pointer is over
// the picture, and the modifiers of pointer moves.
TEST_F(ColourWindowsTest, PickingCursorFollowsCtrl)
{
    AllColoursWindow window(&colours, &store);
    ColourPictureArea* area = window.pictureArea();
    QWidget elsewhere;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(area, &enter);
    EXPECT_FALSE(area->ctrlCursor());
    QTest::keyPress(&elsewhere, Qt::Key_Control);
    EXPECT_TRUE(area->ctrlCursor());
    QTest::keyRelease(&elsewhere, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_FALSE(area->ctrlCursor());

    QMouseEvent move(
        QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(area, &move);
    EXPECT_TRUE(area->ctrlCursor());
    EXPECT_EQ(area->cursor().pixmap().toImage(), pickingCursor(Qt::ControlModifier).pixmap().toImage());

    // Once the pointer has left, keys typed elsewhere are not followed.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(area, &leave);
    QTest::keyRelease(&elsewhere, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(area->ctrlCursor());
}

// --- 中間色 -------------------------------------------------------------------------------------

TEST_F(ColourWindowsTest, GradationSwatchTakesTheDrawingColourAndSurvivesARestart)
{
    colours.setDrawingColour(0x123456, false);
    {
        GradationWindow window(&colours, &store);
        // The default area 0: black at the top left, blue at the bottom right.
        const BgrPicture& first = window.area(0)->picture();
        EXPECT_EQ(first.colourAt(0, 0), kBlack);
        EXPECT_EQ(first.colourAt(first.width - 1, first.height - 1), 0xFF0000u);

        // A click on the top-right swatch of area 1 puts the drawing colour there.
        ColourPictureArea* area = window.area(1);
        const BgrPicture& picture = area->picture();
        const int before = observer.colourChanges;
        clickPicture(area, QPoint(picture.width - 3, 3));
        EXPECT_EQ(window.corners()[1][1], 0x123456u);
        EXPECT_EQ(picture.colourAt(picture.width - 8, 8), 0x123456u);
        EXPECT_EQ(observer.colourChanges, before) << "a swatch click picks nothing";
        EXPECT_EQ(drawing(colours), 0x123456u);
    }
    EXPECT_EQ(store.getInt("ColorTable", "Gradation1_1", -1), 0x123456);
    GradationWindow reopened(&colours, &store);
    EXPECT_EQ(reopened.corners()[1][1], 0x123456u);
    const BgrPicture& picture = reopened.area(1)->picture();
    EXPECT_EQ(picture.colourAt(picture.width - 8, 8), 0x123456u);
    EXPECT_EQ(reopened.corners()[0], defaultGradationCorners()[0]);
}

TEST_F(ColourWindowsTest, GradationClickOutsideSwatchesPicksAndStoredCornersAreMasked)
{
    store.setInt("ColorTable", "Gradation0_0", int32_t(0x7F102030));
    store.setInt("ColorTable", "Gradation0_3", -1);
    GradationWindow window(&colours, &store);
    EXPECT_EQ(window.corners()[0][0], 0x102030u);
    EXPECT_EQ(window.corners()[0][3], kWhite);

    ColourPictureArea* area = window.area(0);
    const BgrPicture& picture = area->picture();
    const QPoint middle(picture.width / 2, picture.height / 2);
    const uint32_t colour = picture.colourAt(middle.x(), middle.y());
    colours.setDrawingColour(kBlack, false);
    clickPicture(area, middle, true);
    const uint32_t mixed
        = (colour & 0xFF) / 10 | ((colour >> 8) & 0xFF) / 10 << 8 | ((colour >> 16) & 0xFF) / 10 << 16;
    EXPECT_EQ(drawing(colours), mixed);
    clickPicture(area, middle);
    EXPECT_EQ(drawing(colours), colour);
}

TEST(GradationCorners, SwatchHitsInEachCorner)
{
    const QSize size(100, 60);
    struct Case {
        QPoint at;
        int corner;
    };
    const Case cases[] = { { { 0, 0 }, 0 }, { { 14, 14 }, 0 }, { { 15, 14 }, -1 }, { { 85, 0 }, 1 },
        { { 84, 0 }, -1 }, { { 0, 45 }, 2 }, { { 14, 44 }, -1 }, { { 99, 59 }, 3 }, { { 100, 59 }, -1 },
        { { 50, 30 }, -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(GradationWindow::cornerAt(size, c.at), c.corner) << c.at.x() << "," << c.at.y();
    // Too small for the swatches to stand apart: the later corner wins, as it is drawn last.
    EXPECT_EQ(GradationWindow::cornerAt(QSize(20, 20), QPoint(10, 10)), 3);
}

// --- 色調整 -------------------------------------------------------------------------------------

class ColourAdjustTest : public ColourWindowsTest {
protected:
    void SetUp() override
    {
        ColourWindowsTest::SetUp();
        window = std::make_unique<ColourAdjustWindow>(&colours);
        colours.subscribe(window.get());
    }
    int value(int id) const { return window->slider(id)->value(); }
    std::vector<int> values() const
    {
        std::vector<int> v;
        for (int id : { kRed, kGreen, kBlue, kHue, kSaturation, kLightness })
            v.push_back(value(id));
        return v;
    }

    std::unique_ptr<ColourAdjustWindow> window;
};

TEST_F(ColourAdjustTest, FollowsTheDrawingColourSetElsewhere)
{
    // White at the start.
    EXPECT_EQ(values(), (std::vector<int> { 255, 255, 255, 0, 0, 255 }));
    colours.setDrawingColour(0x0000FF, false);
    EXPECT_EQ(values(), (std::vector<int> { 255, 0, 0, 0, 255, 127 }));
    colours.swapColours();
    EXPECT_EQ(window->shownColour(), drawing(colours));
    // Black keeps the hue and saturation shown before.
    colours.setDrawingColour(0x00FF00, false);
    colours.setDrawingColour(kBlack, false);
    EXPECT_EQ(values(), (std::vector<int> { 0, 0, 0, 120, 255, 0 }));
    // The tool changes: the window shows the new tool's colour.
    colours.setDrawingColour(0x0000FF, false);
    colours.followTool(TOOL_WARP);
    EXPECT_EQ(window->shownColour(), drawing(colours));
    // Destroyed while subscribed: later changes reach nobody.
    window.reset();
    colours.setDrawingColour(0x345678, false);
}

TEST_F(ColourAdjustTest, RgbSlidersSetTheColourAndShowItsHls)
{
    window->slider(kGreen)->setValue(0);
    EXPECT_EQ(drawing(colours), 0xFF00FFu);
    EXPECT_EQ(values(), (std::vector<int> { 255, 0, 255, 300, 255, 127 }));
    window->slider(kRed)->setValue(0);
    EXPECT_EQ(values(), (std::vector<int> { 0, 0, 255, 240, 255, 127 }));
    window->slider(kBlue)->setValue(0);
    EXPECT_EQ(drawing(colours), kBlack);
    EXPECT_EQ(values(), (std::vector<int> { 0, 0, 0, 240, 255, 0 })) << "black keeps hue and saturation";
    // Raising the lightness again returns to the same hue.
    window->slider(kLightness)->setValue(127);
    const WorkingRgb rgb = rgbFromHls({ 240, 255, 127, 0 });
    const uint32_t expected = uint32_t(rgb.r) | uint32_t(rgb.g) << 8 | uint32_t(rgb.b) << 16;
    EXPECT_EQ(drawing(colours), expected);
    EXPECT_EQ(window->shownColour(), expected);
    EXPECT_EQ(value(kHue), 240) << "HLS changes leave the HLS sliders as set";
}

TEST_F(ColourAdjustTest, HlsSlidersSetTheTruncatedRgb)
{
    struct Case {
        int hue, saturation, lightness;
    };
    const Case cases[] = { { 0, 255, 127 }, { 120, 255, 127 }, { 200, 100, 60 }, { 359, 30, 240 } };
    for (const Case& c : cases) {
        window->slider(kHue)->setValue(c.hue);
        window->slider(kSaturation)->setValue(c.saturation);
        window->slider(kLightness)->setValue(c.lightness);
        const WorkingRgb rgb = rgbFromHls({ int16_t(c.hue), int16_t(c.saturation), int16_t(c.lightness), 0 });
        const uint32_t expected = uint32_t(rgb.r) | uint32_t(rgb.g) << 8 | uint32_t(rgb.b) << 16;
        EXPECT_EQ(drawing(colours), expected) << c.hue << " " << c.saturation << " " << c.lightness;
        EXPECT_EQ(window->shownColour(), expected);
        EXPECT_EQ(value(kHue), c.hue);
    }
    // Pure red from its HLS: 254, 0, 0 after truncation.
    window->slider(kHue)->setValue(0);
    window->slider(kSaturation)->setValue(255);
    window->slider(kLightness)->setValue(127);
    EXPECT_EQ(drawing(colours), 0x0000FEu);
}

} // namespace
} // namespace pnix
