#include "colour/ui/colour_cursors.h"

#include <QImage>
#include <gtest/gtest.h>

namespace pnix {
namespace {

QImage pictureOf(ColourCursor which)
{
    return colourCursorPicture(which).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The picking cursors leave the picked pixel itself uncovered, and the three are told apart.
TEST(ColourCursors, PickingLeavesHotSpotVisibleAndCursorsDiffer)
{
    for (ColourCursor which : { ColourCursor::Pick, ColourCursor::PickMix }) {
        const QCursor cursor = colourCursor(which);
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        const QImage image = pictureOf(which);
        ASSERT_EQ(image.size(), QSize(32, 32));
        const QPoint hot = cursor.hotSpot();
        EXPECT_EQ(qAlpha(image.pixel(hot)), 0);
        // The arms reach towards the hot spot from all four sides.
        for (QPoint arm : { QPoint(0, -8), QPoint(0, 8), QPoint(-8, 0), QPoint(8, 0) })
            EXPECT_EQ(qAlpha(image.pixel(hot + arm)), 255) << arm.x() << "," << arm.y();
    }
    EXPECT_NE(pictureOf(ColourCursor::Pick), pictureOf(ColourCursor::PickMix));
    EXPECT_NE(pictureOf(ColourCursor::Pick), pictureOf(ColourCursor::Add));
    EXPECT_EQ(colourCursor(ColourCursor::Add).hotSpot(), QPoint(0, 0));

    EXPECT_EQ(pickingCursor(Qt::ControlModifier).pixmap().toImage(),
        colourCursorPicture(ColourCursor::PickMix).toImage());
    EXPECT_EQ(pickingCursor(Qt::ShiftModifier).pixmap().toImage(),
        colourCursorPicture(ColourCursor::Pick).toImage());
}

} // namespace
} // namespace pnix
