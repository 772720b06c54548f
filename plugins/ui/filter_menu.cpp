/*
 * Builds the Qt filter popup from a FilterMenu and maps the chosen action back to an entry index.
 * fillFilterMenu adds the first part's submenus, then a separator when contents.separated() asks
 * for one, then the second part's submenus. Each action stores its command id as data;
 * filterCommandOf reads that id back, and chooseFilter subtracts kFilterCommandBase to get the
 * entry index.
 */
#include "plugins/ui/filter_menu.h"

namespace pnix {

namespace {

void addPart(QMenu& menu, const std::vector<FilterSubmenu>& part)
{
    for (const FilterSubmenu& sub : part) {
        QMenu* submenu = menu.addMenu(QString::fromStdString(sub.text));
        submenu->setEnabled(sub.enabled);
        for (const FilterMenuItem& item : sub.items) {
            QAction* action = submenu->addAction(QString::fromStdString(item.text));
            action->setData(item.id);
            action->setEnabled(item.enabled);
        }
    }
}

} // namespace

void fillFilterMenu(QMenu& menu, const FilterMenu& contents)
{
    menu.clear();
    addPart(menu, contents.photoshop);
    if (contents.separated())
        menu.addSeparator();
    addPart(menu, contents.pixia);
}

int filterCommandOf(const QAction* action)
{
    bool ok = false;
    const int id = action ? action->data().toInt(&ok) : 0;
    // Gives -1 for a null action (the menu was dismissed), for data that is not an integer, and
    // for any id below the base.
    return ok && id >= kFilterCommandBase ? id : -1;
}

int chooseFilter(const FilterMenu& contents, const QPoint& at, QWidget* parent)
{
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("FilterMenu"));
    fillFilterMenu(menu, contents);
    const int id = filterCommandOf(menu.exec(at));
    // For example, the base plus 3 gives entry 3.
    return id < 0 ? -1 : id - kFilterCommandBase;
}

} // namespace pnix
