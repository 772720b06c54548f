#pragma once
// The filter menu as a Qt popup: one submenu per category, a separator between the two kinds,
// items carrying their command id (32768 + entry index) and greyed as the engine marked them.
#include "plugins/plugin_list.h"

#include <QMenu>
#include <QPoint>

namespace pnix {

// Fills `menu` (cleared first) from `contents`.
void fillFilterMenu(QMenu& menu, const FilterMenu& contents);
// The command id an action of such a menu carries, or -1.
int filterCommandOf(const QAction* action);
// Shows the menu at `at` (global) and returns the chosen entry index, or -1.
int chooseFilter(const FilterMenu& contents, const QPoint& at, QWidget* parent);

} // namespace pnix
