/*
 * Exercises the tool-window frames end to end through the public PageWindows API and real mouse
 * events: frames are created on a shown owner, tabs are pressed, dragged and dropped with QTest,
 * and the arrangement model, widget parents, visibility and geometry are checked afterwards.
 * Several tests save, build a second PageWindows on the same SettingsStore and check that the
 * arrangement, positions and sizes come back. A last test drives the tool grid and information
 * pages on their own, without frames.
 */
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_pages.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace pnix {
namespace {

class PageFrameTest : public ::testing::Test {
protected:
    PageFrameTest()
    {
        // The owner is shown before any frames are created, so frames it owns can become visible
        // and the isVisible checks mean something.
        owner.resize(400, 300);
        owner.show();
    }
    // Each test ends by saving and closing the frames; in tests that already called saveAndDestroy
    // themselves, it is called a second time here.
    ~PageFrameTest() override { windows.saveAndDestroy(); }

    // Presses tab `position` of the frame holding `page`, drags it and lets go at a screen point.
    void dragTab(int page, int position, const QPoint& globalDrop)
    {
        CPageFrameWnd* from = windows.frameWindowOfPage(page);
        const PageRecord& record
            = windows.model().page(windows.model().frameOfPage(page)->pages[size_t(position)]);
        // 8 pixels down lies inside the 16-pixel tab strip, and 6 pixels right of tabX falls
        // inside the tab at `position`, whose place is read from the model rather than hard-coded.
        const QPoint press(record.tabX + 6, 8);
        QTest::mousePress(from, Qt::LeftButton, Qt::NoModifier, press);
        // The 30-pixel move between press and release makes the release a drop; a press and
        // release without it is a click that only selects (see the 情報 click below).
        QTest::mouseMove(from, press + QPoint(30, 30));
        // The release goes to the pressing frame, which holds the mouse after the press, so the
        // screen drop point is mapped into that frame's coordinates.
        QTest::mouseRelease(from, Qt::LeftButton, Qt::NoModifier, from->mapFromGlobal(globalDrop));
    }

    platform::ScopedRecordingServices services;
    SettingsStore store;
    QWidget owner;
    // Declared after store, so it is destroyed first, which keeps the header's rule that the store
    // outlives the windows.
    PageWindows windows { &store };
};

TEST_F(PageFrameTest, FirstStartShowsThreeFramesAndTheToolGridOnCommand)
{
    windows.setPageFactory(PAGE_TOOLS, [](QWidget* parent) { return new ToolGridPage(parent); });
    windows.createFrames(&owner);
    // A first start has four frames, but only three are shown: the tools frame starts hidden.
    ASSERT_EQ(windows.frameWindows().size(), 4u);
    int shown = 0;
    for (CPageFrameWnd* w : windows.frameWindows())
        shown += w->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_FALSE(windows.frameWindowOfPage(PAGE_TOOLS)->isVisible());
    EXPECT_EQ(windows.frameWindowOfPage(PAGE_TOOL_OPTIONS)->windowTitle(), QStringLiteral("詳細"));

    // Only the tool grid has a factory here; the test expects this command to show the tools frame
    // and to report itself checked.
    windows.executeCommand(32818);
    CPageFrameWnd* tools = windows.frameWindowOfPage(PAGE_TOOLS);
    EXPECT_TRUE(tools->isVisible());
    EXPECT_TRUE(windows.commandState(32818).checked);
    // The frame fits its page under the 16-pixel strip.
    EXPECT_EQ(tools->size(), QSize(kToolGridWidth, kToolGridHeight + kTabStripHeight));
    // 16 is kTabStripHeight: the page sits directly under the strip at the full frame width.
    EXPECT_EQ(windows.pageWidget(PAGE_TOOLS)->geometry(), QRect(0, 16, kToolGridWidth, kToolGridHeight));

    // ウインドウを隠す hides every frame; a page command then only sets flags.
    windows.executeCommand(kHideWindowsCommand);
    EXPECT_TRUE(windows.commandState(kHideWindowsCommand).checked);
    for (CPageFrameWnd* w : windows.frameWindows())
        EXPECT_FALSE(w->isVisible());
    windows.executeCommand(32851); // 情報
    EXPECT_FALSE(windows.frameWindowOfPage(PAGE_INFO)->isVisible());
    // Un-hiding shows the 情報 frame with 情報 selected; the tool-options page shares that frame, so
    // it stays hidden behind the other tab.
    windows.executeCommand(kHideWindowsCommand);
    EXPECT_TRUE(windows.frameWindowOfPage(PAGE_INFO)->isVisible());
    EXPECT_TRUE(windows.pageWidget(PAGE_INFO)->isVisible());
    EXPECT_FALSE(windows.pageWidget(PAGE_TOOL_OPTIONS)->isVisible());
}

TEST_F(PageFrameTest, ATabDraggedOntoAnotherFrameMovesThePage)
{
    windows.createFrames(&owner);
    CPageFrameWnd* colours = windows.frameWindowOfPage(PAGE_ALL_COLOURS);
    CPageFrameWnd* options = windows.frameWindowOfPage(PAGE_TOOL_OPTIONS);
    // The colours frame is moved away so that the drop point cannot land on the 詳細 frame.
    colours->move(500, 300);
    QWidget* shading = windows.pageWidget(PAGE_SHADING);

    // 陰影付けの設定 is the second tab of the 詳細 frame.
    dragTab(PAGE_SHADING, 1, colours->mapToGlobal(QPoint(40, 40)));
    EXPECT_EQ(windows.frameWindowOfPage(PAGE_SHADING), colours);
    EXPECT_EQ(shading->parentWidget(), colours);
    // The moved page joins the end of the tab row, so its position there is 4, which the next drag
    // uses.
    EXPECT_EQ(windows.model().frameOfPage(PAGE_ALL_COLOURS)->pages, (std::vector<int> { 2, 3, 9, 10, 6 }));
    EXPECT_EQ(windows.model().frameOfPage(PAGE_TOOL_OPTIONS)->pages, (std::vector<int> { 1, 7 }));
    EXPECT_TRUE(windows.model().consistent());
    // The source frame must return to Idle after its release, even though the page has left it.
    EXPECT_EQ(options->dragState(), CPageFrameWnd::DragState::Idle);

    // Dropped back on its own frame: just selected there.
    dragTab(PAGE_SHADING, 4, colours->mapToGlobal(QPoint(60, 60)));
    EXPECT_EQ(windows.model().frameOfPage(PAGE_SHADING)->selectedPage(), PAGE_SHADING);
    EXPECT_TRUE(shading->isVisible());

    // A click on a tab without moving selects it.
    const PageRecord& info = windows.model().page(PAGE_INFO);
    QTest::mouseClick(options, Qt::LeftButton, Qt::NoModifier, QPoint(info.tabX + 6, 8));
    EXPECT_EQ(windows.model().frameOfPage(PAGE_INFO)->selectedPage(), PAGE_INFO);
    EXPECT_TRUE(windows.pageWidget(PAGE_INFO)->isVisible());
}

TEST_F(PageFrameTest, EmptyScreenGivesANewFrameAndAnEmptiedFrameGoesLater)
{
    windows.createFrames(&owner);
    CPageFrameWnd* pens = windows.frameWindowOfPage(PAGE_PEN_EDITOR);
    pens->move(100, 100);
    // Far from every frame: 筆の選択 gets a frame of its own at the drop point plus the grab offset.
    const QPoint drop(900, 700);
    // The pen list is the second tab of the pen editor's frame, hence position 1.
    dragTab(PAGE_PEN_LIST, 1, drop);
    CPageFrameWnd* alone = windows.frameWindowOfPage(PAGE_PEN_LIST);
    ASSERT_NE(alone, pens);
    EXPECT_TRUE(alone->isVisible());
    EXPECT_EQ(windows.model().frameOfPage(PAGE_PEN_LIST)->pages, std::vector<int> { PAGE_PEN_LIST });

    // Its only tab dropped on another frame: the page moves and the emptied frame is deleted
    // after its own mouse handling, not inside it.
    QPointer<CPageFrameWnd> emptied(alone);
    CPageFrameWnd* colours = windows.frameWindowOfPage(PAGE_ALL_COLOURS);
    colours->move(500, 100);
    dragTab(PAGE_PEN_LIST, 0, colours->mapToGlobal(QPoint(30, 30)));
    EXPECT_EQ(windows.frameWindowOfPage(PAGE_PEN_LIST), colours);
    // The emptied frame is hidden at once but only deleted when deferred deletes run, so the
    // guarded pointer is still set here.
    ASSERT_FALSE(emptied.isNull());
    EXPECT_FALSE(emptied->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(emptied.isNull());
    EXPECT_TRUE(windows.model().consistent());

    // The arrangement survives a restart.
    windows.saveAndDestroy();
    PageWindows again(&store);
    again.createFrames(&owner);
    // After the restart the pen list page is still appended to the colours frame's tabs.
    EXPECT_EQ(again.model().frameOfPage(PAGE_PEN_LIST)->pages, (std::vector<int> { 2, 3, 9, 10, 5 }));
    // The pen editor frame, moved by hand earlier, comes back at its stored position.
    EXPECT_EQ(again.frameWindowOfPage(PAGE_PEN_EDITOR)->pos(), QPoint(100, 100));
    again.saveAndDestroy();
}

TEST_F(PageFrameTest, AResizedFrameOfAResizablePageComesBackWithItsSize)
{
    auto listPage = [](QWidget* parent) {
        auto* page = new QWidget(parent);
        page->setMinimumSize(200, 0);
        page->setMaximumSize(200, 400);
        page->resize(200, 100);
        return page;
    };
    windows.setPageFactory(PAGE_PEN_LIST, listPage);
    windows.createFrames(&owner);
    CPageFrameWnd* pens = windows.frameWindowOfPage(PAGE_PEN_LIST);
    windows.selectTab(pens, 1);
    // 200 by 116 is the page's 200 by 100 plus the 16-pixel strip.
    EXPECT_EQ(pens->size(), QSize(200, 116));
    // Resizing the frame resizes the page: 316 minus the strip leaves 300.
    pens->resize(200, 316);
    EXPECT_EQ(windows.pageWidget(PAGE_PEN_LIST)->size(), QSize(200, 300));
    // Beyond the page's limits the frame does not go.
    pens->resize(200, 900);
    // The page's maximum height of 400 plus the 16-pixel strip caps the frame at 416.
    EXPECT_EQ(pens->height(), 416);
    pens->resize(200, 216);
    windows.saveAndDestroy();

    PageWindows again(&store);
    again.setPageFactory(PAGE_PEN_LIST, listPage);
    again.createFrames(&owner);
    // The stored frame height of 216 gives the page 200 once the strip is taken off.
    EXPECT_EQ(again.frameWindowOfPage(PAGE_PEN_LIST)->size(), QSize(200, 216));
    EXPECT_EQ(again.pageWidget(PAGE_PEN_LIST)->size(), QSize(200, 200));
    again.saveAndDestroy();
}

TEST_F(PageFrameTest, AFailingPageKeepsItsTabAndTheMenuButtonAsksThePage)
{
    // A factory that returns null is expected to report kChildWindowFailed once and still leave a
    // page widget in place.
    windows.setPageFactory(PAGE_PEN_LIST, [](QWidget*) { return nullptr; });
    std::vector<QPoint> requests;
    windows.setMenuRequest(PAGE_PEN_LIST, [&requests](const QPoint& at) { requests.push_back(at); });
    windows.createFrames(&owner);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kChildWindowFailed);
    EXPECT_NE(windows.pageWidget(PAGE_PEN_LIST), nullptr);

    CPageFrameWnd* pens = windows.frameWindowOfPage(PAGE_PEN_LIST);
    windows.selectTab(pens, 1);
    // 8 pixels from the right edge, inside the strip, is the menu button: the click goes to the
    // page's menu request and leaves the selection unchanged.
    QTest::mouseClick(pens, Qt::LeftButton, Qt::NoModifier, QPoint(pens->width() - 8, 6));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(windows.model().frameOfPage(PAGE_PEN_LIST)->selectedPage(), PAGE_PEN_LIST);
}

TEST_F(PageFrameTest, HidePageModeHidesWhileInactive)
{
    windows.createFrames(&owner);
    windows.applicationActivated(false);
    EXPECT_TRUE(windows.frameWindowOfPage(PAGE_TOOL_OPTIONS)->isVisible()); // mode off
    windows.setHidePageMode(true);
    windows.applicationActivated(false);
    EXPECT_FALSE(windows.frameWindowOfPage(PAGE_TOOL_OPTIONS)->isVisible());
    // Reactivation shows the frames again, but the tools frame, which was hidden before
    // deactivation, stays hidden.
    windows.applicationActivated(true);
    EXPECT_TRUE(windows.frameWindowOfPage(PAGE_TOOL_OPTIONS)->isVisible());
    EXPECT_FALSE(windows.frameWindowOfPage(PAGE_TOOLS)->isVisible());
}

TEST(ToolPages, GridClicksAndInformation)
{
    ToolGridPage grid;
    QSignalSpy chosen(&grid, &ToolGridPage::toolChosen);
    // Only the second click is expected to choose a tool; it chooses 9 and makes it the current
    // tool.
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, QPoint(20, 98));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 9);
    EXPECT_EQ(grid.currentTool(), 9);
    EXPECT_EQ(ToolGridPage::toolName(0), QStringLiteral("塗る"));

    InfoPage info;
    InfoInput in;
    in.kind = InfoKind::Line;
    in.position = { 3, 4 };
    in.red = 200;
    info.showInfo(in);
    EXPECT_EQ(info.fieldText(1244), QStringLiteral("5"));
    EXPECT_EQ(info.fieldText(1245), QStringLiteral("200"));
    // Fields that a Line record does not fill stay empty, and clear empties the rest.
    EXPECT_EQ(info.fieldText(1264), QString());
    info.clear();
    EXPECT_EQ(info.fieldText(1239), QString());
}

} // namespace
} // namespace pnix
