/*
 * Drives a shown palette window with real clicks and pointer moves and checks the results in the
 * palette, the drawing colour, the cursor and the window's pixels. The fixture builds a
 * three-colour palette, then checks picking, storing, cutting and appending. It also checks the
 * cursor picture for each cell and key combination, the grid's layout and outlines, and how the
 * window follows palette changes made outside it.
 */
#include "colour/ui/colour_cursors.h"
#include "colour/ui/palette_window.h"
#include "paint/drawing_colours.h"
#include "platform/recording_services.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pnix {
namespace {

// Packed the way `drawItem` unpacks them, with red in the low byte.
constexpr uint32_t RED = 0x0000FF, GREEN = 0x00FF00, BLUE = 0xFF0000, WHITE = 0xFFFFFF;

// A palette of red, green and blue in a shown window, with the paint tool's drawing colours
// (white foreground chosen).
class PaletteWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t c : { RED, GREEN, BLUE })
            palette.appendColour(c);
        window.reset(makePaletteWindow(&palette, &colours, nullptr));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    QPoint centre(int index) const { return window->cellRect(index).center(); }
    void click(int index, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(window->viewport(), Qt::LeftButton, m, centre(index));
    }
    // A pointer move with keys held, as the window receives it.
    void moveOver(QPoint at, Qt::KeyboardModifiers m)
    {
        // Built by hand rather than with `QTest::mouseMove` so that the held modifiers travel in
        // the event.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), window->viewport()->mapToGlobal(QPointF(at)),
            Qt::NoButton, Qt::NoButton, m);
        QApplication::sendEvent(window->viewport(), &move);
    }

    platform::ScopedRecordingServices services;
    DrawingColours colours;
    PaletteList palette;
    // Declared last, so it is destroyed before the palette and colours it points to.
    std::unique_ptr<PaletteWindow> window;
};

TEST_F(PaletteWindowTest, ClicksPickReplaceCutAndAppend)
{
    struct Step {
        const char* what;
        int cell;
        Qt::KeyboardModifiers keys;
        std::vector<uint32_t> palette;
        int32_t drawing;
    };
    // Traced from {R,G,B}: picking cell 1 sets green, Shift on cell 2 stores green over blue, and
    // two Ctrl clicks on cell 0 cut red and then one green. With one item left, cell 3 lies past
    // the end and appends green. With two items, cell 5 also lies past the end and appends even
    // with Shift and Ctrl held.
    const Step steps[] = {
        { "pick green", 1, Qt::NoModifier, { RED, GREEN, BLUE }, int32_t(GREEN) },
        { "Shift stores the drawing colour", 2, Qt::ShiftModifier, { RED, GREEN, GREEN }, int32_t(GREEN) },
        { "Ctrl cuts", 0, Qt::ControlModifier, { GREEN, GREEN }, int32_t(GREEN) },
        { "Ctrl cuts again", 0, Qt::ControlModifier, { GREEN }, int32_t(GREEN) },
        { "after the last appends", 3, Qt::NoModifier, { GREEN, GREEN }, int32_t(GREEN) },
        { "with keys too", 5, Qt::ShiftModifier | Qt::ControlModifier, { GREEN, GREEN, GREEN },
            int32_t(GREEN) },
    };
    for (const Step& s : steps) {
        click(s.cell, s.keys);
        EXPECT_EQ(palette.colours(), s.palette) << s.what;
        EXPECT_EQ(colours.drawingColour(), s.drawing) << s.what;
    }
    // The second cut removed a green item, so the cut buffer holds green.
    EXPECT_EQ(palette.cutBuffer()->colour, GREEN);
    EXPECT_EQ(window->itemCount(), 3);

    // White from the colour's own slot: a later append stores it.
    colours.setDrawingColour(int32_t(WHITE), false);
    // With three items, cell 3 is the first free cell, so this click appends.
    click(3);
    EXPECT_EQ(palette.colours(), (std::vector<uint32_t> { GREEN, GREEN, GREEN, WHITE }));
    // Outside the grid (the margin) nothing happens.
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(palette.count(), 4);
    EXPECT_EQ(colours.drawingColour(), int32_t(WHITE));
}

TEST_F(PaletteWindowTest, CursorsFollowTheCellAndTheKeys)
{
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers keys;
        PaletteCursor expected;
    };
    // Cells 3 and 13 lie past the three items, so they show Add whatever keys are held. (1,1) lies
    // in the margin and shows the default cursor.
    const Case cases[] = {
        { centre(0), Qt::NoModifier, PaletteCursor::Pick },
        { centre(2), Qt::ControlModifier, PaletteCursor::PickCtrl },
        { centre(1), Qt::ShiftModifier, PaletteCursor::Add },
        { centre(3), Qt::NoModifier, PaletteCursor::Add },
        { centre(13), Qt::ControlModifier, PaletteCursor::Add },
        { QPoint(1, 1), Qt::NoModifier, PaletteCursor::Default },
    };
    for (const Case& c : cases) {
        moveOver(c.at, c.keys);
        const QCursor shown = window->viewport()->cursor();
        EXPECT_EQ(window->cursorAt(c.at, c.keys), c.expected);
        switch (c.expected) {
        case PaletteCursor::Default:
            // `unsetCursor` leaves the viewport showing the arrow.
            EXPECT_EQ(shown.shape(), Qt::ArrowCursor);
            break;
        default: {
            const ColourCursor which = c.expected == PaletteCursor::Pick ? ColourCursor::Pick
                : c.expected == PaletteCursor::PickCtrl                  ? ColourCursor::PickMix
                                                                         : ColourCursor::Add;
            EXPECT_EQ(shown.shape(), Qt::BitmapCursor);
            // The picture and the hot spot are both compared, because every colour cursor is a
            // bitmap cursor and the shape alone does not tell them apart.
            EXPECT_EQ(shown.pixmap().toImage(), colourCursorPicture(which).toImage())
                << c.at.x() << "," << c.at.y();
            EXPECT_EQ(shown.hotSpot(), colourCursor(which).hotSpot());
        }
        }
    }
}

TEST_F(PaletteWindowTest, ItemsAreOutlinedSquaresOfTheirColourInFourteenColumns)
{
    // A 12-pixel stride with 14 columns puts index 14 at the start of the second row.
    EXPECT_EQ(window->cellRect(1).topLeft() - window->cellRect(0).topLeft(), QPoint(12, 0));
    EXPECT_EQ(window->cellRect(14).topLeft() - window->cellRect(0).topLeft(), QPoint(0, 12));
    EXPECT_EQ(window->height(), window->initialSize(10).height());

    const QImage shown = window->viewport()->grab().toImage();
    const QRect cell = window->cellRect(2);
    // BLUE is 0xFF0000, which unpacks to red 0, green 0 and blue 255.
    EXPECT_EQ(shown.pixelColor(cell.center()), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(cell.topLeft() + QPoint(1, 1)), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(cell.topLeft()), QColor(Qt::black));
    // Offset 12 is the first pixel of cell 3, which cell 2's outline covers.
    EXPECT_EQ(shown.pixelColor(cell.topLeft() + QPoint(12, 5)), QColor(Qt::black)) << "shared right edge";
    EXPECT_EQ(shown.pixelColor(cell.topLeft() + QPoint(5, 12)), QColor(Qt::black)) << "bottom edge";
    // Cell 3 has no item, so nothing is drawn there.
    EXPECT_NE(shown.pixelColor(window->cellRect(3).center()), QColor(Qt::black)) << "no item after the last";

    // No context menu and no file commands.
    EXPECT_EQ(window->buildContextMenu(), nullptr);
    ScrollPane::CommandState state;
    EXPECT_FALSE(window->commandState(item_command::kOpenFile, state));
    EXPECT_EQ(window->recentFiles(), nullptr);
}

TEST_F(PaletteWindowTest, ChangesElsewhereRedrawAndResizeTheGrid)
{
    // Appended through the palette rather than by clicks, so only the window's listener can update
    // the window.
    for (int i = 0; i < 200; ++i)
        palette.appendColour(uint32_t(i));
    // 203 items: 15 rows, the last with room for appending.
    EXPECT_EQ(window->maximumHeight(), window->tallest());
    // 203 items in rows of 14 fill 14 rows and 7 cells of a 15th.
    EXPECT_EQ(window->tallest(), 15 * 12 + 6);
    EXPECT_EQ(window->contentSize().height(), 15 * 12 + 6);
}

} // namespace
} // namespace pnix
