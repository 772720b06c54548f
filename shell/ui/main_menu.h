#pragma once
// The structure of the main window's menus: the full menu (an image is open) and the reduced menu
// (no image), in display order. Items name commands by id; labels and shortcuts come from the
// command table.
#include <span>

namespace pnix {

enum class MenuEntryKind { Menu, Submenu, EndSubmenu, Item, Separator };

struct MenuEntry {
    MenuEntryKind kind;
    int id = 0; // command id of an item
    const char* text = ""; // a menu's title, or an item's text where it differs from its command's label
};

std::span<const MenuEntry> fullMenu();
std::span<const MenuEntry> reducedMenu();

// Accelerators that have no menu item (Ctrl+D: previous tool).
std::span<const MenuEntry> extraAccelerators();

// An entry's text: a menu's title or an item's label. An item's shortcuts (';'-separated, Qt's
// portable text) are its command's.
const char* itemText(const MenuEntry& entry);
const char* itemKeys(const MenuEntry& entry);

} // namespace pnix
