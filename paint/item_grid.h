#pragma once
// The item list windows (brushes, textures, palette) as a model without a window: the grid's
// geometry and hit test, the click gestures and pointer shapes, and the list operations the
// window needs from a settings-file list.
#include "core/rect.h"

#include <cstdint>
#include <string>

namespace pnix {

class ChannelImage;

// What an item list window asks of the list it shows. The brush, texture and palette lists
// implement it; indices are 0-based, `currentIndex` is -1 when nothing is current.
class ItemListSource {
public:
    virtual ~ItemListSource() = default;
    virtual int count() const = 0;
    virtual int currentIndex() const = 0;
    virtual void selectItem(int index) = 0;
    // A new item appended at the end (and made current).
    virtual void addNewItem() = 0;
    // Whether the cut buffer holds an item.
    virtual bool canPaste() const = 0;
    // A copy of the cut buffer inserted before `index`, appended when index >= count.
    virtual void pasteItem(int index) = 0;
    // Item `index` moved into the cut buffer.
    virtual void removeItem(int index) = 0;
    // A copy of the current item put into the cut buffer.
    virtual void copyItem() = 0;
    // The list's own "change settings" step for the current item (the texture list opens its
    // settings dialog); nothing by default.
    virtual void editCurrentItem() { }
    // The picture of item `index` (null or empty when it has none) and its size for display.
    virtual const ChannelImage* thumbnail(int index) const = 0;
    virtual Point displaySize(int index) const = 0;
    // Loads a list file (the list reports its own errors); false leaves the list as it was.
    virtual bool load(const std::string& path) = 0;
    // Empties the list and creates an empty list file of that name; false on failure.
    virtual bool createEmpty(const std::string& path) = 0;
};

// The grid: `columns` cells of `cellWidth` x `cellHeight` per row with `margin` around them.
struct ItemGrid {
    int columns = 6;
    int cellWidth = 32;
    int cellHeight = 32;
    int margin = 3;

    // A column count <= 0 becomes 6 and a negative margin 3, as when a window is created.
    ItemGrid withDefaults() const;

    // (columns + count) / columns: one row more than the full rows, so that there is always a
    // cell for the position after the last item.
    int rows(int count) const;
    // rows * cell height + 2 * margin.
    int contentHeight(int count) const;
    // Cell i in client coordinates for the vertical scroll position `scrollY`.
    Rect cellRect(int index, int scrollY) const;
    // The cell index under (x, y), which may be >= count (the empty positions after the last
    // item), or -1 left of, right of or above the grid, or below both the grid and the client
    // area less the margin. A grid with empty cells hits nothing.
    int hitTest(int x, int y, int count, int scrollY, int clientHeight) const;

    // The frame's size limits: the width is fixed at scrollBarWidth + columns * cell width +
    // 2 * margin; the height runs from 0 to max(rows, 5) * cell height + 2 * margin.
    int fixedWidth(int scrollBarWidth) const;
    int maximumHeight(int count) const;
    // The window rectangle for `rows` rows at the origin.
    Rect initialSize(int rows, int scrollBarWidth) const;
};

// What a left click does, decided in this order: Shift with something to paste pastes before the
// cell; a cell after the last item appends a new item; Ctrl cuts the item; otherwise the item
// becomes current. A click outside the grid (index < 0) does nothing.
enum class ItemGesture { None, Paste, AppendNew, Cut, Select };
ItemGesture itemGesture(int index, int count, bool shift, bool ctrl, bool canPaste);

// The pointer over the grid, following the same order as the click.
enum class ItemCursor { Default, Paste /* cursor 249 */, NewItem /* cursor 250 */, Cut /* cursor 152 */ };
ItemCursor itemCursor(int index, int count, bool shift, bool ctrl, bool canPaste);

// Carries a gesture out on the list. Returns true when the list changed shape (the window then
// refreshes its content size); selecting only changes the current item.
bool applyItemGesture(ItemListSource& list, ItemGesture gesture, int index);

// The context menu commands of the list windows.
namespace item_command {
constexpr int kChangeSettings = 32913;
constexpr int kCopy = 32907;
constexpr int kCut = 32906;
constexpr int kPaste = 32908;
constexpr int kOpenFile = 32910;
constexpr int kFirstRecentFile = 57616; // 57616..57623: the recent files 0..7
constexpr int kRecentFileCount = 8;
} // namespace item_command

// Whether a context command is available: the item commands need a current item in a non-empty
// list, paste needs the cut buffer, opening a file always works. Unknown ids are unavailable.
bool itemCommandEnabled(int command, int count, int currentIndex, bool canPaste);

} // namespace pnix
