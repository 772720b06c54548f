/*
 * Computes grid geometry, click gestures and command availability from arguments and ItemGrid
 * fields alone, keeping no window state. A click flows from hitTest (a cell index) to itemGesture
 * (the choice) to applyItemGesture (the change on an ItemListSource). itemCursor reuses
 * itemGesture, so the pointer always matches what a click would do.
 */
#include "paint/item_grid.h"

#include <algorithm>

namespace pnix {

ItemGrid ItemGrid::withDefaults() const
{
    ItemGrid g = *this;
    if (g.columns <= 0)
        g.columns = 6;
    if (g.margin < 0)
        g.margin = 3;
    return g;
}

int ItemGrid::rows(int count) const
{
    int c = std::max(columns, 1);
    // With 6 columns, count 5 gives 11 / 6 = 1 row and count 6 gives 12 / 6 = 2. A negative count
    // counts as 0, and the 64-bit sum cannot overflow.
    return int((int64_t(c) + std::max(count, 0)) / c);
}

int ItemGrid::contentHeight(int count) const
{
    return rows(count) * cellHeight + 2 * margin;
}

Rect ItemGrid::cellRect(int index, int scrollY) const
{
    int c = std::max(columns, 1);
    int left = (index % c) * cellWidth + margin;
    // With the default grid, cell 7 scrolled by 20 has top 1 * 32 + 3 - 20 = 15.
    int top = (index / c) * cellHeight + margin - scrollY;
    return { left, top, left + cellWidth, top + cellHeight };
}

int ItemGrid::hitTest(int x, int y, int count, int scrollY, int clientHeight) const
{
    if (columns <= 0 || cellWidth <= 0 || cellHeight <= 0)
        return -1;
    // With 6 columns of 32 and margin 3, x = 195 is rejected and x = 194 falls in column 5.
    if (x < margin || int64_t(x) >= int64_t(margin) + int64_t(columns) * cellWidth || y < margin)
        return -1;
    // Rejects only when y is below both the grid bottom and the client area less the margin. For 6
    // items, 2 rows end at 67, so y = 100 still hits with clientHeight 200 but misses with 100.
    if (int64_t(y) > int64_t(rows(count)) * cellHeight + margin && y > clientHeight - margin)
        return -1;
    int64_t row = (int64_t(y) + scrollY - margin) / cellHeight;
    int64_t index = row * columns + (x - margin) / cellWidth;
    return int(std::clamp<int64_t>(index, -1, INT32_MAX));
}

int ItemGrid::fixedWidth(int scrollBarWidth) const
{
    return scrollBarWidth + columns * cellWidth + 2 * margin;
}

int ItemGrid::maximumHeight(int count) const
{
    return std::max(rows(count), 5) * cellHeight + 2 * margin;
}

Rect ItemGrid::initialSize(int rowCount, int scrollBarWidth) const
{
    return { 0, 0, 2 * margin + scrollBarWidth + columns * cellWidth, 2 * margin + rowCount * cellHeight };
}

ItemGesture itemGesture(int index, int count, bool shift, bool ctrl, bool canPaste)
{
    if (index < 0)
        return ItemGesture::None;
    // Tested before the past-end check, so a Shift-click after the last item pastes (appends)
    // instead of adding a new item.
    if (shift && canPaste)
        return ItemGesture::Paste;
    if (index >= count)
        return ItemGesture::AppendNew;
    if (ctrl)
        return ItemGesture::Cut;
    return ItemGesture::Select;
}

ItemCursor itemCursor(int index, int count, bool shift, bool ctrl, bool canPaste)
{
    switch (itemGesture(index, count, shift, ctrl, canPaste)) {
    case ItemGesture::Paste:
        return ItemCursor::Paste;
    case ItemGesture::AppendNew:
        return ItemCursor::NewItem;
    case ItemGesture::Cut:
        return ItemCursor::Cut;
    case ItemGesture::None:
    case ItemGesture::Select:
        break;
    }
    return ItemCursor::Default;
}

bool applyItemGesture(ItemListSource& list, ItemGesture gesture, int index)
{
    switch (gesture) {
    case ItemGesture::Paste:
        list.pasteItem(index);
        return true;
    case ItemGesture::AppendNew:
        list.addNewItem();
        return true;
    case ItemGesture::Cut:
        list.removeItem(index);
        return true;
    case ItemGesture::Select:
        list.selectItem(index);
        // Selection leaves the count unchanged, so the content size need not refresh.
        return false;
    case ItemGesture::None:
        break;
    }
    return false;
}

bool itemCommandEnabled(int command, int count, int currentIndex, bool canPaste)
{
    using namespace item_command;
    switch (command) {
    case kChangeSettings:
    case kCopy:
    case kCut:
        // Recent-file ids fall through to the default case and report unavailable.
        return count > 0 && currentIndex >= 0;
    case kPaste:
        return canPaste;
    case kOpenFile:
        return true;
    default:
        return false;
    }
}

} // namespace pnix
