#include "paint/fake_item_list.h"
#include "paint/item_grid.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

// The brush list's grid: 6 columns of 32 x 32 with a margin of 3.
constexpr ItemGrid kGrid { 6, 32, 32, 3 };

TEST(ItemGridGeometry, RowsAlwaysLeaveRoomAfterTheLastItem)
{
    struct Case {
        int count, rows, contentHeight, maximumHeight;
    };
    const Case cases[] = {
        { 0, 1, 38, 166 }, // an empty list still has one row of empty cells
        { 5, 1, 38, 166 },
        { 6, 2, 70, 166 }, // a full row: the second row is empty; at most 5 rows high
        { 7, 2, 70, 166 },
        { 29, 5, 166, 166 },
        { 30, 6, 198, 198 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(kGrid.rows(c.count), c.rows);
        EXPECT_EQ(kGrid.contentHeight(c.count), c.contentHeight);
        EXPECT_EQ(kGrid.maximumHeight(c.count), c.maximumHeight);
    }
    EXPECT_EQ(kGrid.fixedWidth(15), 15 + 6 * 32 + 6);
    EXPECT_EQ(kGrid.initialSize(4, 15), (Rect { 0, 0, 6 + 15 + 192, 6 + 128 }));
    EXPECT_EQ((ItemGrid { 14, 12, 12, 3 }.initialSize(10, 15)), (Rect { 0, 0, 6 + 15 + 168, 6 + 120 }));

    EXPECT_EQ(kGrid.cellRect(0, 0), (Rect { 3, 3, 35, 35 }));
    EXPECT_EQ(kGrid.cellRect(7, 0), (Rect { 35, 35, 67, 67 }));
    EXPECT_EQ(kGrid.cellRect(7, 20), (Rect { 35, 15, 67, 47 })) << "scrolled 20 down";

    ItemGrid unset { 0, 32, 32, -1 };
    EXPECT_EQ(unset.withDefaults().columns, 6);
    EXPECT_EQ(unset.withDefaults().margin, 3);
}

TEST(ItemGridGeometry, HitTest)
{
    struct Case {
        int x, y, count, scrollY, clientHeight;
        int expected;
    };
    const Case cases[] = {
        { 3, 3, 10, 0, 200, 0 }, { 2, 10, 10, 0, 200, -1 }, // in the left margin
        { 10, 2, 10, 0, 200, -1 }, // in the top margin
        { 3 + 6 * 32, 10, 10, 0, 200, -1 }, // exactly on the right edge of the grid
        { 3 + 6 * 32 - 1, 10, 10, 0, 200, 5 }, // its last pixel column
        { 40, 40, 10, 0, 200, 7 },
        { 40, 40, 10, 32, 200, 13 }, // scrolled one row: beyond the items, still a cell
        { 10, 10, 0, 0, 200, 0 }, // empty list: the first (empty) cell
        { 10, 100, 6, 0, 200, 18 }, // below the two rows but above client height - margin
        { 10, 100, 6, 0, 100, -1 }, // below the rows and below client height - margin
        { 10, 67, 6, 0, 50, 12 }, // y = rows * H + m is still inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " n=" << c.count << " sy=" << c.scrollY);
        EXPECT_EQ(kGrid.hitTest(c.x, c.y, c.count, c.scrollY, c.clientHeight), c.expected);
    }
    EXPECT_EQ((ItemGrid { 6, 0, 32, 3 }.hitTest(10, 10, 3, 0, 100)), -1) << "zero-width cells hit nothing";
    EXPECT_EQ((ItemGrid { 6, 32, 0, 3 }.hitTest(10, 10, 3, 0, 100)), -1);
    EXPECT_EQ((ItemGrid { 0, 32, 32, 3 }.hitTest(10, 10, 3, 0, 100)), -1);
}

TEST(ItemGridGestures, ChoiceOfClickAndCursor)
{
    struct Case {
        int index, count;
        bool shift, ctrl, canPaste;
        ItemGesture gesture;
        ItemCursor cursor;
    };
    const Case cases[] = {
        { -1, 3, true, true, true, ItemGesture::None, ItemCursor::Default },
        { 1, 3, false, false, false, ItemGesture::Select, ItemCursor::Default },
        { 1, 3, false, true, false, ItemGesture::Cut, ItemCursor::Cut },
        { 1, 3, true, true, true, ItemGesture::Paste, ItemCursor::Paste }, // Shift wins over Ctrl
        { 1, 3, true, false, false, ItemGesture::Select, ItemCursor::Default }, // nothing to paste
        { 3, 3, false, false, false, ItemGesture::AppendNew, ItemCursor::NewItem },
        { 3, 3, false, true, false, ItemGesture::AppendNew, ItemCursor::NewItem }, // no item to cut
        { 4, 3, true, false, true, ItemGesture::Paste, ItemCursor::Paste },
        { 0, 0, false, false, false, ItemGesture::AppendNew, ItemCursor::NewItem },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << "index " << c.index << " shift " << c.shift << " ctrl " << c.ctrl << " paste " << c.canPaste);
        EXPECT_EQ(itemGesture(c.index, c.count, c.shift, c.ctrl, c.canPaste), c.gesture);
        EXPECT_EQ(itemCursor(c.index, c.count, c.shift, c.ctrl, c.canPaste), c.cursor);
    }
}

// Ctrl+click cuts an item; Shift+click on another inserts a copy before it; Shift+click after the
// last item appends another copy.
TEST(ItemGridGestures, CutAndPasteAgainstAList)
{
    test::FakeItemList list({ 10, 11, 12, 13 });
    auto click = [&](int index, bool shift, bool ctrl) {
        return applyItemGesture(list, itemGesture(index, list.count(), shift, ctrl, list.canPaste()), index);
    };
    EXPECT_FALSE(click(2, false, false));
    EXPECT_EQ(list.current, 2);
    EXPECT_TRUE(click(1, false, true));
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 13 }));
    EXPECT_EQ(list.cut, 11);
    EXPECT_TRUE(click(2, true, false));
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 11, 13 }));
    EXPECT_TRUE(click(4, true, false));
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 11, 13, 11 }));
    EXPECT_TRUE(click(5, false, false)) << "after the last item: a new one";
    EXPECT_EQ(list.items.back(), 100);
    EXPECT_FALSE(click(-1, true, true));
    EXPECT_EQ(list.count(), 6);
}

TEST(ItemGridGestures, ContextCommandsFollowTheList)
{
    using namespace item_command;
    struct Case {
        int count, current;
        bool canPaste;
        bool itemCommands, paste;
    };
    const Case cases[] = {
        { 0, -1, false, false, false },
        { 0, -1, true, false, true },
        { 3, -1, false, false, false },
        { 3, 0, false, true, false },
        { 3, 2, true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " items, current " << c.current);
        for (int command : { kChangeSettings, kCopy, kCut })
            EXPECT_EQ(itemCommandEnabled(command, c.count, c.current, c.canPaste), c.itemCommands) << command;
        EXPECT_EQ(itemCommandEnabled(kPaste, c.count, c.current, c.canPaste), c.paste);
        EXPECT_TRUE(itemCommandEnabled(kOpenFile, c.count, c.current, c.canPaste));
    }
    EXPECT_FALSE(itemCommandEnabled(12345, 3, 0, true));
}

} // namespace
} // namespace pnix
