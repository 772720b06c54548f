#pragma once
// The menus of the main window as tables: the full menu (an image is open) and the reduced menu
// (no image), in display order.
#include <span>

namespace pnix {

enum class MenuEntryKind { Menu, Submenu, EndSubmenu, Item, Separator };

struct MenuEntry {
    MenuEntryKind kind;
    int id = 0; // command id of an item
    const char* text = ""; // menu text with its & mnemonic
    const char* keys = ""; // shortcuts, ';'-separated, in Qt's portable text
};

std::span<const MenuEntry> fullMenu();
std::span<const MenuEntry> reducedMenu();

// Accelerators that have no menu item (Ctrl+D: previous tool).
std::span<const MenuEntry> extraAccelerators();

} // namespace pnix
