/*
 * Checks the main window's built menu bar against the menu structures and the command table. The
 * bar is flattened into two parallel lists, one of actions and one of kinds, so that it lines up
 * index for index with fullMenu() or reducedMenu(). Each item's text, shortcuts and, where the
 * table's rule decides, enabled state are then compared. One test starts without an image and
 * looks at the reduced menu. The other starts with an image, then draws a stroke and undoes it,
 * and checks the menu after each step.
 */
#include "canvas/ui/canvas_view.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/command_table.h"
#include "resources/commands.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/main_menu.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

// Splits the table's ';'-separated portable-text keys into key sequences. Empty pieces are
// skipped, so an empty keys string gives an empty list, which is what an action without shortcuts
// returns. For example, "A;B" gives two sequences.
QList<QKeySequence> tableKeys(const CommandRow& row)
{
    QList<QKeySequence> keys;
    for (const QString& key : QString::fromUtf8(row.keys).split(';', Qt::SkipEmptyParts))
        keys << QKeySequence(key, QKeySequence::PortableText);
    return keys;
}

// The built menu bar flattened into entries, to compare with the menu's structure.
void flatten(const QList<QAction*>& actions, std::vector<QAction*>& out, std::vector<MenuEntryKind>& kinds)
{
    // Walks depth first, so a submenu's entries follow its Submenu entry and an EndSubmenu closes
    // them. This mirrors the order in which MenuEntry lists are written.
    for (QAction* action : actions) {
        if (action->isSeparator()) {
            out.push_back(action);
            kinds.push_back(MenuEntryKind::Separator);
        } else if (QMenu* sub = action->menu()) {
            out.push_back(action);
            kinds.push_back(MenuEntryKind::Submenu);
            flatten(sub->actions(), out, kinds);
            // The null keeps both vectors the same length. It is never dereferenced, because
            // EndSubmenu entries are skipped in the comparison.
            out.push_back(nullptr);
            kinds.push_back(MenuEntryKind::EndSubmenu);
        } else {
            out.push_back(action);
            kinds.push_back(MenuEntryKind::Item);
        }
    }
}

// Checks the built menu against its structure and the command table: each item's text, its
// command's shortcuts, and its enabled state wherever the table's rule decides.
void expectMenuFollowsTable(CMainFrame& frame, const CommandFacts& facts)
{
    // Refreshes the enabled states first, so the comparison sees the states that the given facts
    // imply rather than stale ones.
    frame.updateCommandStates();
    std::vector<QAction*> built;
    std::vector<MenuEntryKind> kinds;
    // Each top-level action becomes a Menu entry, and its menu() is dereferenced without a check.
    for (QAction* top : frame.menuBar()->actions()) {
        built.push_back(top);
        kinds.push_back(MenuEntryKind::Menu);
        flatten(top->menu()->actions(), built, kinds);
    }
    std::span<const MenuEntry> menu = facts.hasImage ? fullMenu() : reducedMenu();
    ASSERT_EQ(frame.hasFullMenu(), facts.hasImage);
    // A length mismatch stops the test here, before any indexed read could run past either list.
    ASSERT_EQ(built.size(), menu.size());
    for (size_t i = 0; i < menu.size(); ++i) {
        const MenuEntry& entry = menu[i];
        SCOPED_TRACE(std::string("entry ") + std::to_string(i) + " " + itemText(entry));
        // Menus and submenus both come back as submenu actions, menus at the top.
        MenuEntryKind expected = entry.kind == MenuEntryKind::Menu ? MenuEntryKind::Menu : entry.kind;
        ASSERT_EQ(kinds[i], expected);
        // Only menus and submenus carry a title. Separators and EndSubmenu entries have nothing
        // further to check.
        if (entry.kind == MenuEntryKind::Menu || entry.kind == MenuEntryKind::Submenu) {
            EXPECT_EQ(built[i]->text().toStdString(), entry.text);
            continue;
        }
        if (entry.kind != MenuEntryKind::Item)
            continue;
        QAction* action = built[i];
        const CommandRow* row = findCommand(entry.id);
        ASSERT_NE(row, nullptr) << entry.id;
        // An entry with an empty text shows its command's label.
        EXPECT_EQ(action->text().toStdString(), *entry.text ? entry.text : row->label);
        // The first recent-file slot is checked only for its text and its disabled state. The
        // action-identity, shortcut and rule checks below skip it.
        if (entry.id == cmd::RecentFileFirst) {
            EXPECT_FALSE(action->isEnabled()) << "the placeholder of an empty recent-file list";
            continue;
        }
        // The menu item must be the frame's own action for that id, not a second action, so that
        // shortcuts and enabled state live in one place.
        EXPECT_EQ(action, frame.action(entry.id));
        EXPECT_EQ(action->shortcuts(), tableKeys(*row));
        // ruleEnables gives no value when the rule cannot be decided from these facts, and the
        // enabled state is then left unchecked.
        if (std::optional<bool> enabled = ruleEnables(row->enabledWhen, facts)) {
            EXPECT_EQ(action->isEnabled(), *enabled) << row->name;
        }
    }
    // Accelerators without a menu item come from the table too.
    for (const MenuEntry& extra : extraAccelerators()) {
        const CommandRow* row = findCommand(extra.id);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(frame.action(extra.id), nullptr);
        EXPECT_EQ(frame.action(extra.id)->shortcuts(), tableKeys(*row));
    }
}

// The fixture's scoped environment supplies the config home in which writeSettings places the
// settings file.
class MenuTableTest : public ::testing::Test {
protected:
    void writeSettings(const std::string& text)
    {
        // Tests call this before constructing and starting the application.
        std::filesystem::path file = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    test::ScopedTestEnvironment env;
};

TEST_F(MenuTableTest, AFreshStartWithoutAnImageShowsTheReducedMenuFromTheTable)
{
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    ASSERT_TRUE(app.document().hasNoImage());
    // Empty facts mean no image and nothing to undo or redo.
    expectMenuFollowsTable(*app.mainFrame(), {});
    // Commands of the full menu keep their actions without an image; the table's rules hold there.
    for (const CommandRow& row : commandTable()) {
        QAction* action = app.mainFrame()->action(row.id);
        // Actions that exist only for the full menu are still checked against their rules.
        if (action && row.id != cmd::RecentFileFirst)
            if (std::optional<bool> enabled = ruleEnables(row.enabledWhen, {})) {
                EXPECT_EQ(action->isEnabled(), *enabled) << row.name;
            }
    }
    app.shutDown();
}

TEST_F(MenuTableTest, AnImageShowsTheFullMenuAndAStrokeEnablesUndo)
{
    // With these stored settings, start-up opens with an image, as the next check requires.
    writeSettings(
        "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:96\nNewDocHeight=dword:64\nRegVersion=\"4\"\n");
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    // Waits until the window is exposed, so the view has real geometry before mouse events are
    // sent to its viewport.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
    expectMenuFollowsTable(*app.mainFrame(), { .hasImage = true });

    CPnixView* view = app.view();
    ASSERT_NE(view, nullptr);
    QWidget* target = view->viewport();
    // A press, a move and a release, from (10, 10) to (40, 30) through viewportPoint, make one
    // stroke, which is what enables Undo.
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 10, 10 }));
    QTest::mouseMove(target, view->viewportPoint({ 40, 30 }));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 40, 30 }));
    expectMenuFollowsTable(*app.mainFrame(), { .hasImage = true, .canUndo = true });

    // Undoing the stroke leaves nothing to undo and one step to redo.
    app.mainFrame()->runCommand(cmd::EditUndo);
    expectMenuFollowsTable(*app.mainFrame(), { .hasImage = true, .canRedo = true });
    app.shutDown();
}

} // namespace
} // namespace pnix
