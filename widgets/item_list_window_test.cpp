/*
 * Checks ItemListWindow on a fake list through real mouse events on its viewport. It covers grid
 * geometry and hit testing, the click gestures and the cursors they show, context-menu states and
 * commands, the open dialog with the recent-file list and its round trip through the settings
 * store, and the size number on oversize items. Each test builds its window with makeWindow, which
 * replaces any earlier window over the same fixture list and store, so later assertions see only
 * the newest window. A separate test drives ScrollPane alone: its scroll arithmetic and
 * updateMenuStates.
 */
#include "paint/fake_item_list.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "widgets/control_host.h"
#include "widgets/control_pictures.h"
#include "widgets/control_test_util.h"
#include "widgets/item_list_window.h"

#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

using namespace item_command;

// Brush-list geometry: 6 columns of 32 x 32, margin 3.
class ItemListWindowTest : public ::testing::Test {
protected:
    // Sizes the window to the fixed width and four rows of 32 plus the two 3-pixel margins (3 +
    // 128 + 3 = 134); every grid gets this height, whatever its cell size.
    ItemListWindow& makeWindow(std::vector<int> items, ItemListConfig config = penListConfig())
    {
        list.items = std::move(items);
        // Assigning a new window destroys the previous one, which writes its recent list back to
        // the store.
        window = std::make_unique<ItemListWindow>(&list, std::move(config), &store);
        window->resize(window->fixedWidth(), 3 + 4 * 32 + 3);
        window->show();
        return *window;
    }
    QWidget* client() const { return window->viewport(); }
    // Clicks the middle of cell i.
    void clickCell(int i, Qt::KeyboardModifiers modifiers = {})
    {
        // cellRect is in client coordinates, so the click goes to the viewport rather than to the
        // scroll area itself.
        QTest::mouseClick(client(), Qt::LeftButton, modifiers, window->cellRect(i).center());
    }
    std::map<int, bool> menuStates()
    {
        // The states are set here because buildContextMenu returns them not yet updated;
        // separators carry no id and are skipped, so the map is keyed by command id.
        std::unique_ptr<QMenu> menu = window->buildContextMenu();
        window->updateMenuStates(menu.get());
        std::map<int, bool> states;
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator())
                states[a->data().toInt()] = a->isEnabled();
        }
        return states;
    }

    test::ScopedTestEnvironment env;
    SettingsStore store;
    test::FakeItemList list;
    std::unique_ptr<ItemListWindow> window;
};

TEST_F(ItemListWindowTest, GeometryOfTheGrid)
{
    ItemListWindow& w = makeWindow({ 1, 2, 3, 4, 5, 6 });
    const int scrollBar = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // 6 columns × 32 plus a 3-pixel margin on each side gives 198, and the vertical scroll bar's
    // extent is added on top.
    EXPECT_EQ(w.fixedWidth(), scrollBar + 6 * 32 + 6);
    EXPECT_EQ(client()->width(), 6 * 32 + 6) << "the client area holds the grid exactly";
    EXPECT_EQ(w.grid().rows(6), 2) << "six items in six columns: a second, empty row";
    EXPECT_EQ(w.maximumHeight(), 5 * 32 + 6);
    EXPECT_EQ(w.initialSize(4), QSize(6 + scrollBar + 192, 6 + 128));
    EXPECT_EQ(w.sizeHint(), w.initialSize(4));
    // Index 7 lies in row 1, column 1 of six columns: x = y = 3 + 1 × 32 = 35, so cells abut with
    // no gap.
    EXPECT_EQ(w.cellRect(7), QRect(35, 35, 32, 32));

    // x = 195 is one past the last column (3 + 192), x = 194 is column 5, x = 2 is inside the
    // margin, and (10, 40) is row (40 − 3) / 32 = 1, column 0, which is index 6.
    EXPECT_EQ(w.hitTest(QPoint(3 + 6 * 32, 10)), -1) << "the grid's right edge";
    EXPECT_EQ(w.hitTest(QPoint(3 + 6 * 32 - 1, 10)), 5);
    EXPECT_EQ(w.hitTest(QPoint(2, 10)), -1);
    EXPECT_EQ(w.hitTest(QPoint(10, 40)), 6);

    // A small palette-like window: 14 columns of 12 x 12, no context menu.
    ItemListConfig palette;
    palette.hasContextMenu = false;
    palette.hasFileCommands = false;
    // Columns, cell width, cell height and margin: 14 × 12 = 168 wide, and 10 rows of 12 plus two
    // margins give 120 + 6 = 126 high.
    palette.grid = { 14, 12, 12, 3 };
    palette.initialRows = 10;
    ItemListWindow& p = makeWindow({}, palette);
    EXPECT_EQ(p.initialSize(10), QSize(6 + scrollBar + 168, 126));
    EXPECT_EQ(p.buildContextMenu(), nullptr);

    ItemListConfig unset = penListConfig();
    // Zero columns and a negative margin fall back to the defaults the config documents.
    unset.grid = { 0, 32, 32, -5 };
    ItemListWindow& d = makeWindow({}, unset);
    EXPECT_EQ(d.grid().columns, 6);
    EXPECT_EQ(d.grid().margin, 3);
}

TEST_F(ItemListWindowTest, EmptyListAppendsOnTheFirstCell)
{
    makeWindow({});
    // The move lets the window pick the cursor for the cell under the pointer; with an empty list,
    // cell 0 is the new-item cell.
    QTest::mouseMove(client(), window->cellRect(0).center());
    EXPECT_EQ(client()->cursor().shape(), Qt::BitmapCursor) << "cursor 250 over a new-item cell";
    EXPECT_EQ(client()->cursor().pixmap().toImage(), controlCursor(250).pixmap().toImage());
    clickCell(0);
    EXPECT_EQ(list.items, (std::vector<int> { 100 }));
    // One item in six columns needs one row: 3 + 32 + 3.
    EXPECT_EQ(window->contentSize().height(), 3 + 32 + 3);
    QTest::mouseMove(client(), QPoint(1, 1));
    EXPECT_EQ(client()->cursor().shape(), Qt::ArrowCursor) << "outside the grid: the default cursor";
}

TEST_F(ItemListWindowTest, ShiftAndCtrlGestures)
{
    makeWindow({ 10, 11, 12, 13, 14, 15 });
    clickCell(2);
    EXPECT_EQ(list.current, 2);
    // The plain move comes first so the Ctrl click can update the cursor; the cut removes item 11
    // at index 1 and keeps it in list.cut.
    QTest::mouseMove(client(), window->cellRect(1).center());
    QTest::mouseClick(client(), Qt::LeftButton, Qt::ControlModifier, window->cellRect(1).center());
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 13, 14, 15 }));
    EXPECT_EQ(list.cut, 11);
    EXPECT_EQ(client()->cursor().pixmap().toImage(), controlCursor(152).pixmap().toImage()) << "scissors";

    // Shift pastes the cut item before cell 3 of the shortened list {10, 12, 13, 14, 15}, so 11
    // lands at index 3.
    clickCell(3, Qt::ShiftModifier);
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 13, 11, 14, 15 }));
    EXPECT_EQ(client()->cursor().pixmap().toImage(), controlCursor(249).pixmap().toImage())
        << "page with a plus";
    // Cell 6 equals the count, one past the last item, so the paste appends; seven items in six
    // columns make two rows, 3 + 64 + 3 high.
    clickCell(6, Qt::ShiftModifier);
    EXPECT_EQ(list.items, (std::vector<int> { 10, 12, 13, 11, 14, 15, 11 }))
        << "after the last item: appended";
    EXPECT_EQ(window->contentSize().height(), 3 + 2 * 32 + 3);

    // Cell 8 lies beyond the seven items, so a plain click appends a new item, which shows as 100
    // in the fake list.
    clickCell(8); // an empty position of the second row
    EXPECT_EQ(list.items.back(), 100);
    QTest::mouseClick(client(), Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(list.count(), 8) << "the margin is no cell";
}

TEST_F(ItemListWindowTest, ContextMenuStatesAndCommands)
{
    makeWindow({});
    std::map<int, bool> states = menuStates();
    EXPECT_EQ(states,
        (std::map<int, bool> { { kCopy, false }, { kCut, false }, { kPaste, false }, { kOpenFile, true },
            { kFirstRecentFile, false } }))
        << "an empty list: only opening a file; the recent placeholder is greyed";

    // The list changes behind the window, so refresh recomputes the content before the states are
    // read; copy turns on with a current item, and paste stays off before any cut.
    list.items = { 1, 2, 3 };
    list.current = 1;
    window->refresh();
    states = menuStates();
    EXPECT_TRUE(states[kCopy]);
    EXPECT_FALSE(states[kPaste]);
    // Cut takes the current item, 2; the two pastes that follow show that one cut feeds any number
    // of pastes.
    window->runCommand(kCut);
    EXPECT_EQ(list.items, (std::vector<int> { 1, 3 }));
    list.current = 0;
    window->runCommand(kPaste);
    EXPECT_EQ(list.items, (std::vector<int> { 2, 1, 3 })) << "pasted before the current item";
    list.current = -1;
    window->runCommand(kPaste);
    EXPECT_EQ(list.items, (std::vector<int> { 2, 1, 3, 2 })) << "appended without a current item";

    // makeWindow replaces the items but not list.current, which is set here so change settings has
    // an item to act on.
    ItemListWindow& textures = makeWindow({ 5 }, textureListConfig());
    list.current = 0;
    states = menuStates();
    EXPECT_TRUE(states.count(kChangeSettings));
    EXPECT_TRUE(states[kChangeSettings]);
    // A full click, then the double click and its release, in the order a user produces them; only
    // the double click should count as an edit.
    QTest::mouseClick(textures.viewport(), Qt::LeftButton, {}, textures.cellRect(0).center());
    QTest::mouseDClick(textures.viewport(), Qt::LeftButton, {}, textures.cellRect(0).center());
    QTest::mouseRelease(textures.viewport(), Qt::LeftButton, {}, textures.cellRect(0).center());
    EXPECT_EQ(list.edits, 1) << "a double click on a texture opens its settings";

    ItemListConfig noFiles = penListConfig();
    noFiles.hasFileCommands = false;
    makeWindow({ 1 }, noFiles);
    states = menuStates();
    EXPECT_FALSE(states[kOpenFile]) << "without file commands nothing handles open";
}

TEST_F(ItemListWindowTest, OpenAndRecentFiles)
{
    // existing is written so the window loads it, fresh does not exist so opening it creates a
    // list file, and deleted.pen is seeded as the only recent entry but never created.
    const std::string existing = (env.root() / "brushes.pen").string();
    const std::string fresh = (env.root() / "new.pen").string();
    std::ofstream(existing) << "x";
    store.setText("RecentPenFile", "Recent1", (env.root() / "deleted.pen").string());
    std::vector<std::string> answers = { existing, fresh };
    std::vector<std::string> initialFolders;
    // Replaces the file dialog with a hook that checks the ids the brush config passes and answers
    // with the queued paths in order.
    controlServices().openFile = [&](int titleId, int filterId, int slot, const std::string& initial,
                                     QWidget*) -> std::optional<std::string> {
        EXPECT_EQ(titleId, 61307);
        EXPECT_EQ(filterId, 61244);
        EXPECT_EQ(slot, 6);
        initialFolders.push_back(initial);
        std::string next = answers.front();
        answers.erase(answers.begin());
        return next;
    };

    makeWindow({ 1 });
    ASSERT_EQ(window->recentFiles()->size(), 1);
    window->runCommand(kOpenFile);
    EXPECT_EQ(list.loads, (std::vector<std::string> { existing })) << "an existing file is loaded";
    window->runCommand(kOpenFile);
    EXPECT_EQ(list.created, (std::vector<std::string> { fresh })) << "a new name makes an empty list file";
    // The dialog starts in the list's sub-folder of the data home.
    EXPECT_EQ(initialFolders.front(), (env.dataHome() / "pnix" / "Pen" / "").string());
    // Newest first: each open goes to the top, ahead of the entry read from the store.
    EXPECT_EQ(window->recentFiles()->entries(),
        (std::vector<std::string> { fresh, existing, (env.root() / "deleted.pen").string() }));

    list.loadSucceeds = false;
    // Index 2 is deleted.pen; the failed load drops it, and its menu id disappears with it.
    window->runCommand(kFirstRecentFile + 2);
    EXPECT_EQ(window->recentFiles()->size(), 2) << "an entry that no longer loads leaves the menu";
    std::map<int, bool> states = menuStates();
    EXPECT_TRUE(states[kFirstRecentFile + 1]);
    EXPECT_EQ(states.count(kFirstRecentFile + 2), 0u);

    list.loadSucceeds = true;
    // After the removal, index 1 is existing.
    window->runCommand(kFirstRecentFile + 1);
    EXPECT_EQ(window->recentFiles()->entries().front(), existing) << "a reopened file moves to the top";

    // Destroying the window writes the list back as Recent1, Recent2, and so on, with no key past
    // the last entry.
    window.reset();
    EXPECT_EQ(store.getText("RecentPenFile", "Recent1", ""), existing);
    EXPECT_EQ(store.getText("RecentPenFile", "Recent2", ""), fresh);
    EXPECT_FALSE(store.getText("RecentPenFile", "Recent3").has_value());
    // Clears the shared hook so later tests get the default dialog.
    controlServices().openFile = nullptr;
}

TEST_F(ItemListWindowTest, OversizeItemsShowTheirSize)
{
    makeWindow({ 1, 2 });
    // The sizes are set after show, and grab paints anew, so they take effect; the first item, 64
    // wide, exceeds the 32-pixel cell.
    list.sizes = { { 64, 20 }, { 16, 16 } };
    QImage image = client()->grab().toImage();
    auto yellowIn = [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (QColor(image.pixel(x, y)) == QColor(255, 255, 0))
                    return true;
        return false;
    };
    QRect first = window->cellRect(0), second = window->cellRect(1);
    // The number is looked for as yellow pixels in the lower-right quarter, and it must stay clear
    // of the top-left corner.
    EXPECT_TRUE(yellowIn(QRect(first.center(), first.bottomRight()))) << "\"64\" at the bottom right";
    EXPECT_FALSE(yellowIn(QRect(first.topLeft(), QSize(16, 12))));
    EXPECT_FALSE(yellowIn(second)) << "an item that fits shows no number";
}

TEST(ScrollPaneTest, ScrollingAndMenuStates)
{
    class Pane final : public ScrollPane {
    public:
        bool commandState(int id, CommandState& state) override
        {
            if (id == 100 || id == 200) {
                state.enabled = id == 100;
                state.checked = id == 100;
                return true;
            }
            return false;
        }
    } pane;
    // With both bars off, the viewport is the whole 200 × 100 pane, so the arithmetic below is
    // exact.
    pane.resize(200, 100);
    pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane.show();
    pane.setContentSize(0, 500);
    pane.setLineStep(0, 32);
    pane.updateScrollBars();
    // The limit is content − client = 500 − 100.
    EXPECT_EQ(pane.verticalScrollBar()->maximum(), 400);
    pane.scrollBy(Qt::Vertical, ScrollRequest::LineDown);
    EXPECT_EQ(pane.scrollPosition().y(), 32);
    // A page is the client height, 100: 32 + 100 = 132.
    pane.scrollBy(Qt::Vertical, ScrollRequest::PageDown);
    EXPECT_EQ(pane.scrollPosition().y(), 132);
    pane.scrollBy(Qt::Vertical, ScrollRequest::Bottom);
    EXPECT_EQ(pane.scrollPosition().y(), 400);
    // A 300-pixel client lowers the limit to 500 − 300 = 200, and the position is pulled back to
    // it.
    pane.resize(200, 300);
    EXPECT_EQ(pane.scrollPosition().y(), 200) << "a taller pane shows the end of the content";
    // Empty content gives a 0..0 range, which moves the bar and, through the position sync, the
    // pane.
    pane.setContentSize(0, 0);
    pane.updateScrollBars();
    EXPECT_EQ(pane.scrollPosition().y(), 0);

    QMenu menu;
    auto add = [&](QMenu& m, int id) {
        QAction* a = m.addAction(QString::number(id));
        a->setData(id);
        return a;
    };
    QAction* handled = add(menu, 100);
    QAction* disabled = add(menu, 200);
    QAction* unhandled = add(menu, 300);
    // 61440 is the first id the pane leaves enabled without a handler.
    QAction* framework = add(menu, 61440);
    QMenu* sub = menu.addMenu(QStringLiteral("sub"));
    // The sub-menu's first item is command 200, which the pane disables.
    add(*sub, 200);
    QMenu* unhandledSub = menu.addMenu(QStringLiteral("other"));
    add(*unhandledSub, 400);
    pane.updateMenuStates(&menu);
    EXPECT_TRUE(handled->isEnabled());
    EXPECT_TRUE(handled->isChecked());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_FALSE(unhandled->isEnabled()) << "no handler below 61440: disabled";
    EXPECT_TRUE(framework->isEnabled());
    EXPECT_FALSE(sub->menuAction()->isEnabled()) << "a sub-menu takes its first item's state";
    EXPECT_TRUE(unhandledSub->menuAction()->isEnabled()) << "never disabled for lack of a handler";
}

} // namespace
} // namespace pnix
