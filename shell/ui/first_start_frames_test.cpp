/*
 * Starts the application with no stored settings and checks that the visible tool frames never
 * overlap each other or the main window's menu bar. It checks the first layout, then each of ten
 * tool commands that swap in an options page, then a page grown by hand, and last the hidden tool
 * grid once it is shown. shownFrames collects the on-screen rectangle of each visible frame, keyed
 * by frame id. expectApart compares every pair of frames and each frame against the menu
 * rectangle. Each check runs after processEvents, so pending layout changes have landed first.
 */
#include "canvas/ui/canvas_view.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_windows.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace pnix {
namespace {

// The tool frames of a first start (no settings) against each other and the main window's menus.
class FirstStartFramesTest : public ::testing::Test {
protected:
    // Frames that have no window, or that the model marks hidden, are left out, so only frames
    // actually on screen are compared; frameGeometry includes the window decoration.
    std::map<int, QRect> shownFrames(PageWindows& pages) const
    {
        std::map<int, QRect> out;
        for (const PageFrame& f : pages.model().frames()) {
            if (CPageFrameWnd* w = pages.frameWindow(f.id); w && pages.model().frameVisible(f))
                out[f.id] = w->frameGeometry();
        }
        return out;
    }
    void expectApart(const std::map<int, QRect>& frames, const QRect& menus, const char* when) const
    {
        SCOPED_TRACE(when);
        // Each unordered pair is tested once because b starts just after a: with frames A, B and C
        // the pairs are A-B, A-C and B-C.
        for (auto a = frames.begin(); a != frames.end(); ++a) {
            EXPECT_FALSE(a->second.intersects(menus)) << "frame " << a->first << " over the menus";
            for (auto b = std::next(a); b != frames.end(); ++b)
                EXPECT_FALSE(a->second.intersects(b->second)) << "frames " << a->first << " and " << b->first;
        }
    }

    test::ScopedTestEnvironment env;
};

TEST_F(FirstStartFramesTest, FramesStayClearOfEachOtherAndTheMenusWhileTheirPagesChangeSize)
{
    PnixApplication app;
    platform::ScopedRecordingServices services;
    ASSERT_TRUE(app.startUp({}));
    CMainFrame* main = app.mainFrame();
    ASSERT_TRUE(main->menuWidget());
    // The menu bar's rectangle in global coordinates, so it can be compared with the frames'
    // screen geometry.
    const QRect menus(main->menuWidget()->mapToGlobal(QPoint(0, 0)), main->menuWidget()->size());
    PageWindows& pages = app.toolWindows()->pages();

    const std::map<int, QRect> first = shownFrames(pages);
    EXPECT_GE(first.size(), 3u);
    expectApart(first, menus, "first start");

    // Every tool shows its own options page, some taller than others: the frames below make way.
    bool anyResized = false;
    for (int tool = 0; tool < 10; ++tool) {
        main->runCommand(toolCommandId(tool));
        QCoreApplication::processEvents();
        const std::map<int, QRect> now = shownFrames(pages);
        for (const auto& [id, rect] : now) {
            // Only frames shown at first start count towards anyResized; frames that appear later
            // are still checked for overlap.
            if (first.count(id) && first.at(id).size() != rect.size())
                anyResized = true;
        }
        expectApart(now, menus, ("tool " + std::to_string(tool)).c_str());
    }
    EXPECT_TRUE(anyResized) << "no page changed size, so growth went untested";

    // A resizable page grown by hand (the palette, in the second frame of the column) pushes the
    // frames below it down.
    const PageFrame* colours = pages.model().frameOfPage(PAGE_PALETTE);
    ASSERT_TRUE(colours);
    const int id = colours->id;
    CPageFrameWnd* frame = pages.frameWindow(id);
    ASSERT_TRUE(frame);
    pages.selectTab(frame, colours->positionOf(PAGE_PALETTE));
    QCoreApplication::processEvents();
    const QRect before = frame->frameGeometry();
    QWidget* page = pages.pageWidget(PAGE_PALETTE);
    ASSERT_TRUE(page);
    // Raising the minimum height by 200 and refitting must grow the frame downward: its top-left
    // corner stays put and its height rises by at least 200.
    page->setMinimumHeight(page->height() + 200);
    frame->fitToPage();
    QCoreApplication::processEvents();
    const std::map<int, QRect> grown = shownFrames(pages);
    EXPECT_EQ(grown.at(id).topLeft(), before.topLeft());
    EXPECT_GE(grown.at(id).height(), before.height() + 200);
    expectApart(grown, menus, "grown by hand");

    // Every window shown, the hidden tool grid too, still apart.
    ASSERT_FALSE(pages.model().pageWindowVisible(PAGE_TOOLS));
    // Runs the tool grid's own window command, the same path a menu click would take.
    main->runCommand(kPageRows[PAGE_TOOLS].commandId);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pages.model().pageWindowVisible(PAGE_TOOLS));
    expectApart(shownFrames(pages), menus, "tool grid shown");
}

} // namespace
} // namespace pnix
