/*
 * Exercises the page model with no windows present. Each test builds a fresh SettingsStore and
 * PageManager, calls createFrames with one work area and checks the frames, selections and flags
 * that result. It also covers the free functions: tab-strip hit testing, stored-rectangle
 * placement, first-start frame columns, the tool grid and the info panel fields. Frame queries
 * such as frameOfPage only make sense after createFrames, so every arrangement test calls it
 * first.
 */
#include "platform/settings_store.h"
#include "shell/page_arrangement.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace pnix {
namespace {

// The single work area for the model tests. Every frame rectangle built from it must end up inside
// 0..1280 by 0..1000.
const std::vector<Rect> kScreen = { { 0, 0, 1280, 1000 } };

// Collects each frame's tab list in the order of m.frames(), so that a whole arrangement can be
// compared with one expectation, including the order in which frames were built.
std::vector<std::vector<int>> framePages(const PageManager& m)
{
    std::vector<std::vector<int>> out;
    for (const PageFrame& f : m.frames())
        out.push_back(f.pages);
    return out;
}

// An empty store gives the built-in arrangement. Pages 1, 2 and 4 head chains, page 0 is left in a
// frame of its own, and each frame selects its first tab.
TEST(PageArrangement, DefaultsGiveThreeShownFramesAndAHiddenToolGrid)
{
    SettingsStore store;
    PageManager m;
    m.createFrames(store, kScreen);
    ASSERT_TRUE(m.consistent());
    EXPECT_EQ(
        framePages(m), (std::vector<std::vector<int>> { { 1, 6, 7 }, { 2, 3, 9, 10 }, { 4, 5, 8 }, { 0 } }));
    for (const PageFrame& f : m.frames()) {
        EXPECT_EQ(f.selection, 0);
        // Only the frame holding the tool grid starts not shown. The streamed page index names the
        // frame in a failure message.
        EXPECT_EQ(f.shown, f.firstPage() != PAGE_TOOLS) << f.firstPage();
    }
    // Cascaded by 20 from 10, each 50 x 50 before it fits its page.
    EXPECT_EQ(m.frames()[0].rect, (Rect { 10, 10, 60, 60 }));
    // The fourth frame is cascade step 3: 10 + 3 * 20 = 70 on both axes, plus the 50-pixel size
    // gives 120.
    EXPECT_EQ(m.frames()[3].rect, (Rect { 70, 70, 120, 120 }));
    EXPECT_TRUE(m.pageWindowVisible(PAGE_TOOL_OPTIONS));
    // Shading sits at position 1 of a shown frame whose selection is 0, so its window is not on
    // screen.
    EXPECT_FALSE(m.pageWindowVisible(PAGE_SHADING));
    EXPECT_FALSE(m.pageWindowVisible(PAGE_TOOLS));

    // Command 32818 shows the tool grid's frame.
    m.togglePage(pageForCommand(32818));
    EXPECT_TRUE(m.pageWindowVisible(PAGE_TOOLS));
}

// Frames 0 and 2 have no stored rectangle and cascade from the origin (880, 40). Frame 1 keeps its
// stored rectangle but still uses up a cascade step: page 4's frame is step 2, so 880 + 10 + 2 *
// 20 = 930 and 40 + 10 + 40 = 90.
TEST(PageArrangement, UnstoredFramesCascadeFromTheDefaultOrigin)
{
    SettingsStore store;
    store.setInt("PageMan\\Frame2", "Left", 100);
    store.setInt("PageMan\\Frame2", "Top", 200);
    store.setInt("PageMan\\Frame2", "Right", 300);
    store.setInt("PageMan\\Frame2", "Bottom", 400);
    PageManager m;
    m.setDefaultOrigin(880, 40);
    m.createFrames(store, kScreen);
    EXPECT_EQ(m.frameOfPage(1)->rect, (Rect { 890, 50, 940, 100 }));
    EXPECT_EQ(m.frameOfPage(2)->rect, (Rect { 100, 200, 300, 400 })); // stored: kept
    EXPECT_EQ(m.frameOfPage(4)->rect, (Rect { 930, 90, 980, 140 }));
    // Still moved onto the screen when the origin lies too far right.
    PageManager far;
    far.setDefaultOrigin(1270, 0);
    far.createFrames(SettingsStore {}, kScreen);
    // The cascade puts the first frame at 1280..1330. Moving it left by its 50-pixel width onto
    // the screen gives 1230..1280, while its top of 10 already fits.
    EXPECT_EQ(far.frameOfPage(1)->rect, (Rect { 1230, 10, 1280, 60 }));
}

TEST(PageArrangement, DamagedArrangementsStillPlaceEveryPageOnce)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> values;
        std::vector<std::vector<int>> frames;
    };
    // How the expectations are formed: heads are taken in index order, and each pulls in its chain
    // until a link is -1, out of 0..10 or already placed. Leftover pages then get single frames in
    // index order. In "two chains into one page", page 4 links to 3, which page 2's chain already
    // took, so page 4 ends up alone and pages 5 and 8 are left over.
    const Case cases[] = {
        { "no page heads a frame", { { "Toppage1", 0 }, { "Toppage2", 0 }, { "Toppage4", 0 } },
            { { 0 }, { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 6 }, { 7 }, { 8 }, { 9 }, { 10 } } },
        { "a cycle", { { "Toppage0", 1 }, { "NextPage0", 1 }, { "Toppage1", 0 }, { "NextPage7", 0 } },
            { { 0, 1, 6, 7 }, { 2, 3, 9, 10 }, { 4, 5, 8 } } },
        { "a link out of range", { { "NextPage1", 11 }, { "NextPage2", -7 } },
            { { 1 }, { 2 }, { 4, 5, 8 }, { 0 }, { 3 }, { 6 }, { 7 }, { 9 }, { 10 } } },
        { "two chains into one page", { { "NextPage4", 3 } },
            { { 1, 6, 7 }, { 2, 3, 9, 10 }, { 4 }, { 0 }, { 5 }, { 8 } } },
        { "every page heads",
            { { "Toppage0", 1 }, { "Toppage3", 1 }, { "Toppage5", 1 }, { "Toppage6", 1 }, { "Toppage7", 1 },
                { "Toppage8", 1 }, { "Toppage9", 1 }, { "Toppage10", 1 } },
            { { 0 }, { 1, 6, 7 }, { 2, 3, 9, 10 }, { 4, 5, 8 } } },
    };
    for (const Case& c : cases) {
        SettingsStore store;
        for (const auto& [name, value] : c.values)
            store.setInt("PageMan", name, value);
        PageManager m;
        m.createFrames(store, kScreen);
        EXPECT_TRUE(m.consistent()) << c.what;
        EXPECT_EQ(framePages(m), c.frames) << c.what;
    }

    // Random stores: whatever is stored, the model holds.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> value(-3, 13);
    for (int round = 0; round < 300; ++round) {
        SettingsStore store;
        for (int i = 0; i < kPageCount; ++i) {
            store.setInt("PageMan", "Toppage" + std::to_string(i), value(random) % 2);
            store.setInt("PageMan", "NextPage" + std::to_string(i), value(random));
            store.setInt("PageMan", "Visible" + std::to_string(i), value(random));
            // Writing Select under Frame0 to Frame10 covers every possible first page, so
            // whichever frames form, each reads some stored selection.
            store.setInt("PageMan\\Frame" + std::to_string(i), "Select", value(random));
        }
        PageManager m;
        m.createFrames(store, kScreen);
        ASSERT_TRUE(m.consistent()) << "round " << round;
    }
}

// Frame 1 has three pages, so Select 7 is out of range and so is -1 for frame 4; both fall back to
// position 0. Frame 2's Select 2 picks page 9 from {2, 3, 9, 10}, which is why page 9 is visible
// and page 2 is not.
TEST(PageArrangement, StoredSelectionAndRectangles)
{
    SettingsStore store;
    store.setInt("PageMan\\Frame1", "Select", 7); // three pages: the first is selected
    store.setInt("PageMan\\Frame2", "Select", 2);
    store.setInt("PageMan\\Frame4", "Select", -1);
    // Off the left and bottom of the screen: moved back, size kept.
    store.setInt("PageMan\\Frame2", "Left", -300);
    store.setInt("PageMan\\Frame2", "Top", 950);
    store.setInt("PageMan\\Frame2", "Right", -100);
    store.setInt("PageMan\\Frame2", "Bottom", 1150);
    PageManager m;
    m.createFrames(store, kScreen);
    EXPECT_EQ(m.frameOfPage(1)->selection, 0);
    EXPECT_EQ(m.frameOfPage(2)->selection, 2);
    EXPECT_EQ(m.frameOfPage(4)->selection, 0);
    // The stored 200 x 200 rectangle lies left of the screen and reaches 150 below it. It is moved
    // right to x 0 and up so that its bottom is 1000.
    EXPECT_EQ(m.frameOfPage(2)->rect, (Rect { 0, 800, 200, 1000 }));
    EXPECT_TRUE(m.page(9).visible);
    EXPECT_FALSE(m.page(2).visible);

    // A second screen to the right keeps a frame that lies on it.
    EXPECT_EQ(moveOntoArea({ 1500, 10, 1600, 60 },
                  chooseWorkArea({ 1500, 10, 1600, 60 }, { { 0, 0, 1280, 1000 }, { 1280, 0, 2560, 1000 } })),
        (Rect { 1500, 10, 1600, 60 }));
}

TEST(PageArrangement, StoredRectanglesNearTheIntegerLimitsOrOnAGoneMonitorLandOnScreen)
{
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    struct Case {
        Rect stored;
        Rect placed; // the main window's placement on kScreen
    };
    // Worked cases: the rectangle on the missing monitor is 800 wide and is moved left so its
    // right edge is 1280, giving a left of 480. The rectangle near kMax keeps its 10 x 10 size and
    // lands in the bottom right corner. The one at -32767 keeps its 767 width and moves right to x
    // 0.
    const Case cases[] = {
        { { 100, 50, 900, 650 }, { 100, 50, 900, 650 } }, // on screen: kept
        { { 3000, 100, 3800, 700 }, { 480, 100, 1280, 700 } }, // on a second monitor that is gone
        { { 900, 650, 100, 50 }, { 100, 50, 900, 650 } }, // reversed edges
        { { kMin, kMin, kMax, kMax }, { 0, 0, 1280, 1000 } }, // larger than the screen: shrunk
        { { kMax - 10, kMax - 10, kMax, kMax }, { 1270, 990, 1280, 1000 } },
        { { kMin, kMin, kMin + 200, kMin + 100 }, { 0, 0, 200, 100 } },
        { { -32767, 20, -32000, 400 }, { 0, 20, 767, 400 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.stored.left << "," << c.stored.top << "," << c.stored.right << "," << c.stored.bottom);
        EXPECT_EQ(placeOnWorkAreas(c.stored, kScreen), c.placed);
        // Tool frames keep their size unless it is beyond any screen, and land on the screen too.
        SettingsStore store;
        store.setInt("PageMan\\Frame1", "Left", c.stored.left);
        store.setInt("PageMan\\Frame1", "Top", c.stored.top);
        store.setInt("PageMan\\Frame1", "Right", c.stored.right);
        store.setInt("PageMan\\Frame1", "Bottom", c.stored.bottom);
        PageManager m;
        m.createFrames(store, kScreen);
        // No exact rectangle is expected for the tool frame. The test only requires that the frame
        // overlaps the screen and does not start left of or above it.
        const Rect frame = m.frameOfPage(1)->rect;
        EXPECT_FALSE(frame.intersected(kScreen[0]).isEmpty());
        EXPECT_GE(frame.left, 0);
        EXPECT_GE(frame.top, 0);
    }
}

TEST(PageArrangement, MovingPagesBetweenFrames)
{
    SettingsStore store;
    PageManager m;
    m.createFrames(store, kScreen);
    // With default frames: options holds {1, 6, 7}, colours {2, 3, 9, 10} and pens {4, 5, 8}.
    const int options = m.frameOfPage(1)->id, colours = m.frameOfPage(2)->id, pens = m.frameOfPage(4)->id;

    // Selected 情報 (position 2) moves away: the selection steps back to 陰影付けの設定 and shows it.
    ASSERT_TRUE(m.selectPosition(options, 2));
    PageMove move = m.movePage(PAGE_INFO, colours);
    EXPECT_FALSE(move.fromRemoved);
    EXPECT_EQ(m.frame(options)->pages, (std::vector<int> { 1, 6 }));
    // Page 7 left from position 2, the same position as the selection, so the selection steps back
    // to position 1, which is page 6.
    EXPECT_EQ(m.frame(options)->selection, 1);
    EXPECT_TRUE(m.page(PAGE_SHADING).visible);
    EXPECT_EQ(m.frame(colours)->pages, (std::vector<int> { 2, 3, 9, 10, 7 }));
    EXPECT_EQ(m.frame(colours)->selection, 0);
    EXPECT_TRUE(m.consistent());

    // Onto its own frame: only selected.
    move = m.movePage(PAGE_INTERMEDIATE, colours);
    // Page 3 is at position 1 of colours, so moving it onto its own frame only changes the
    // selection to 1 and the tab count stays at five.
    EXPECT_EQ(m.frame(colours)->selection, 1);
    EXPECT_EQ(m.frame(colours)->pages.size(), 5u);

    // The last page out of a frame removes the frame.
    const int tools = m.frameOfPage(PAGE_TOOLS)->id;
    move = m.movePage(PAGE_TOOLS, pens);
    EXPECT_TRUE(move.fromRemoved);
    // The tool grid's frame held page 0 alone. Once page 0 leaves, frame() cannot find that id any
    // more.
    EXPECT_EQ(m.frame(tools), nullptr);
    EXPECT_TRUE(m.consistent());

    // Onto empty screen: one of several tabs gets a new frame; a lone tab moves its frame.
    move = m.movePageToNewFrame(PAGE_PEN_LIST, { 500, 400, 600, 500 });
    EXPECT_TRUE(move.toCreated);
    const PageFrame* alone = m.frameOfPage(PAGE_PEN_LIST);
    EXPECT_EQ(alone->pages, std::vector<int> { PAGE_PEN_LIST });
    EXPECT_TRUE(m.pageWindowVisible(PAGE_PEN_LIST));
    const int aloneId = alone->id;
    // Page 5 is now alone in its frame, so the same call only moves that frame: the id stays the
    // same and toCreated is false.
    move = m.movePageToNewFrame(PAGE_PEN_LIST, { 700, 100, 800, 200 });
    EXPECT_FALSE(move.toCreated);
    EXPECT_EQ(move.to, aloneId);
    EXPECT_EQ(m.frame(aloneId)->rect, (Rect { 700, 100, 800, 200 }));
    EXPECT_TRUE(m.consistent());

    // The next start restores the new frame under PageMan\Frame5.
    SettingsStore saved;
    // saveAll writes every frame's section and then the chains. Reading them back into a fresh
    // manager must rebuild the same frames in the same order, and the options frame's selection of
    // 1 (page 6) must survive.
    m.saveAll(saved);
    EXPECT_EQ(saved.getInt("PageMan\\Frame5", "Left", 0), 700);
    PageManager again;
    again.createFrames(saved, kScreen);
    EXPECT_TRUE(again.consistent());
    EXPECT_EQ(framePages(again), framePages(m));
    EXPECT_EQ(again.frameOfPage(PAGE_PEN_LIST)->rect, (Rect { 700, 100, 800, 200 }));
    EXPECT_EQ(again.frameOfPage(PAGE_SHADING)->selection, 1);
    EXPECT_TRUE(again.pageWindowVisible(PAGE_SHADING));
}

TEST(PageArrangement, HiddenModeKeepsFlagsAndShowsNothing)
{
    SettingsStore store;
    PageManager m;
    m.createFrames(store, kScreen);
    // The hidden mode takes every window off screen but leaves the frames' shown flags and the
    // pages' visible flags as they were.
    m.toggleHidden();
    for (int i = 0; i < kPageCount; ++i)
        EXPECT_FALSE(m.pageWindowVisible(i));
    // Toggling a page while hidden sets its flags only.
    m.togglePage(PAGE_INFO);
    EXPECT_TRUE(m.page(PAGE_INFO).visible);
    EXPECT_FALSE(m.pageWindowVisible(PAGE_INFO));
    // The tool grid is likewise set to shown while hidden. Once the hidden mode ends, all four
    // frames appear, each with its selected page.
    m.togglePage(PAGE_TOOLS);
    m.toggleHidden();
    std::vector<int> onScreen;
    for (const PageFrame& f : m.frames()) {
        if (m.frameVisible(f))
            onScreen.push_back(f.selectedPage());
    }
    EXPECT_EQ(onScreen, (std::vector<int> { PAGE_INFO, PAGE_ALL_COLOURS, PAGE_PEN_EDITOR, PAGE_TOOLS }));

    // A visible page's command hides its frame.
    m.togglePage(PAGE_ALL_COLOURS);
    EXPECT_FALSE(m.frameOfPage(PAGE_ALL_COLOURS)->shown);
    EXPECT_FALSE(m.page(PAGE_ALL_COLOURS).visible);
}

TEST(PageArrangement, TabStripGeometry)
{
    // Each tab starts 2 pixels after the previous one: 0, then 0 + 30 + 2 = 32, then 32 + 24 + 2 =
    // 58.
    EXPECT_EQ(tabPositions({ 30, 24, 40 }), (std::vector<int> { 0, 32, 58 }));
    // Tab at x 0, width 30: (0,2) (0,15) (42,15) (33,2).
    struct Hit {
        int x, y;
        bool inside;
    };
    // Points on the slanted right edge from (33, 2) to (42, 15) are checked on both sides. Row 15
    // lies outside because the bottom edge is excluded, and row 1 lies above the tab.
    for (const Hit& h : std::initializer_list<Hit> { { 0, 2, true }, { 32, 2, true }, { 33, 2, false },
             { 41, 14, true }, { 42, 14, false }, { 10, 1, false }, { 10, 15, false }, { -1, 8, false } })
        EXPECT_EQ(tabContains(0, 30, h.x, h.y), h.inside) << h.x << "," << h.y;
    // Overlaps go to the earlier tab.
    EXPECT_EQ(tabAt({ 30, 24 }, 35, 14), 0);
    EXPECT_EQ(tabAt({ 30, 24 }, 35, 3), 1);
    EXPECT_EQ(tabAt({ 30, 24 }, 200, 8), -1);
    // For a strip 200 wide, the 16-pixel box starts at x 184. Row 16 is just below it.
    EXPECT_TRUE(menuButtonContains(200, 184, 0));
    EXPECT_FALSE(menuButtonContains(200, 183, 5));
    EXPECT_FALSE(menuButtonContains(200, 190, 16));
}

TEST(ToolGrid, CellsAndClicks)
{
    // Tools fill the grid row by row, two to a row. Tool 9 is in column 1, row 4: its top is 2 + 4
    // * 19 = 78 and its bottom is 97.
    EXPECT_EQ(toolGridCell(0), (Rect { 0, 2, 100, 21 }));
    EXPECT_EQ(toolGridCell(9), (Rect { 100, 78, 200, 97 }));
    struct Click {
        int x, y, tool;
    };
    // (5, 97) lies below the fifth row, x 200 lies past the second column and y 1 lies above the
    // first row, so all three miss.
    for (const Click& c : std::initializer_list<Click> { { 5, 5, 0 }, { 150, 5, 1 }, { 5, 21, 2 },
             { 199, 96, 9 }, { 5, 97, -1 }, { 200, 5, -1 }, { 5, 1, -1 }, { -1, 40, -1 } })
        EXPECT_EQ(toolAtGridPoint(c.x, c.y), c.tool) << c.x << "," << c.y;
}

TEST(InfoPanel, FieldsByKind)
{
    InfoInput in;
    in.position = { 30, 40 };
    in.start = { 10, 20 };
    in.end = { 4, 25 };
    in.red = 1;
    in.alpha = 5;
    auto shown = [](const InfoValues& v) {
        std::vector<int> fields;
        for (int f = 0; f < INFO_FIELD_COUNT; ++f) {
            if (v.shown[size_t(f)])
                fields.push_back(f);
        }
        return fields;
    };
    const std::vector<int> pixel = { INFO_RED, INFO_GREEN, INFO_BLUE, INFO_PIXEL_HEIGHT, INFO_ALPHA };

    // The Position kind shows only the pointer's coordinates and the five pixel fields.
    InfoValues v = computeInfo(in);
    std::vector<int> expected = { INFO_X, INFO_Y };
    expected.insert(expected.end(), pixel.begin(), pixel.end());
    EXPECT_EQ(shown(v), expected);

    in.kind = InfoKind::Line;
    v = computeInfo(in);
    // Line kind: |30 - 10| + 1 = 21 and |40 - 20| + 1 = 21. The length is taken from the 20-by-20
    // offset.
    EXPECT_EQ(v.value[INFO_WIDTH], 21);
    EXPECT_EQ(v.value[INFO_HEIGHT], 21);
    EXPECT_EQ(v.value[INFO_LENGTH], 28); // sqrt(800) = 28.28
    EXPECT_FALSE(v.shown[INFO_END_X]);

    in.kind = InfoKind::Shape;
    v = computeInfo(in);
    // Shape from start (10, 20) to end (4, 25): the centre is (10 + 4) / 2 = 7 and (20 + 25) / 2 =
    // 22 with the half dropped. The size is |4 - 10| + 1 = 7 by |25 - 20| + 1 = 6.
    EXPECT_EQ((std::vector<int64_t> { v.value[INFO_CENTRE_X], v.value[INFO_CENTRE_Y], v.value[INFO_WIDTH],
                  v.value[INFO_HEIGHT] }),
        (std::vector<int64_t> { 7, 22, 7, 6 }));
    EXPECT_FALSE(v.shown[INFO_LENGTH]);
    in.square = true;
    v = computeInfo(in);
    // With square, the end y becomes 20 + |4 - 10| = 26.
    EXPECT_EQ(v.value[INFO_END_Y], 26);
    in.square = false;
    in.fromCentre = true;
    v = computeInfo(in);
    // With fromCentre, mirroring the end (4, 25) around (10, 20) gives (16, 15). The fields report
    // the smaller coordinates (4, 15) as the start and the larger ones (16, 25) as the end.
    EXPECT_EQ((std::vector<int64_t> {
                  v.value[INFO_START_X], v.value[INFO_START_Y], v.value[INFO_END_X], v.value[INFO_END_Y] }),
        (std::vector<int64_t> { 4, 15, 16, 25 }));

    in.kind = InfoKind::StartOnly;
    v = computeInfo(in);
    EXPECT_TRUE(v.shown[INFO_START_X]);
    EXPECT_FALSE(v.shown[INFO_WIDTH]);
}

TEST(PageArrangement, FirstStartFramesFormColumnsClearOfEachOtherAndTheMenus)
{
    // Sizes close to the real pages: tool options, pens, colours, pen list, info.
    const std::vector<Point> five = { { 220, 330 }, { 260, 280 }, { 240, 250 }, { 200, 300 }, { 210, 150 } };
    struct Case {
        const char* name;
        Rect area;
        Rect menuBar;
        std::vector<Point> sizes;
        int columns; // columns expected
    };
    const Case cases[] = {
        { "small screen, main window full width", { 0, 0, 1024, 768 }, { 0, 20, 1024, 42 },
            { five.begin(), five.begin() + 3 }, 2 },
        { "small screen, five frames", { 0, 0, 1024, 768 }, { 0, 20, 1024, 42 }, five, 2 },
        { "full HD beside a narrower main window", { 0, 30, 1920, 1080 }, { 0, 50, 1500, 72 }, five, 2 },
        { "4K work area in device pixels", { 0, 0, 3840, 2160 }, { 0, 24, 3840, 60 },
            { { 440, 660 }, { 520, 560 }, { 480, 500 }, { 400, 600 } }, 2 },
        { "frame taller than the work area", { 0, 0, 1024, 768 }, { 0, 20, 1024, 42 },
            { { 220, 300 }, { 240, 900 }, { 200, 200 } }, 3 },
        { "work area of a second screen", { 1920, 0, 3200, 1024 }, {}, five, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Rect> r = placeFrameColumns(c.area, c.menuBar, c.sizes, 4);
        ASSERT_EQ(r.size(), c.sizes.size());
        std::vector<int> rights;
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(r[i].width(), c.sizes[i].x);
            EXPECT_EQ(r[i].height(), c.sizes[i].y);
            EXPECT_TRUE(r[i].intersected(c.menuBar).isEmpty()) << i;
            EXPECT_GE(r[i].left, c.area.left) << i;
            EXPECT_LE(r[i].right, c.area.right) << i;
            EXPECT_GE(r[i].top, c.area.top) << i;
            // Frames within 50 pixels of the area's height, or taller than it, are not required to
            // end inside the area.
            if (c.sizes[i].y < c.area.height() - 50) {
                EXPECT_LE(r[i].bottom, c.area.bottom) << i;
            }
            for (size_t j = 0; j < i; ++j)
                EXPECT_TRUE(r[i].intersected(r[j]).isEmpty()) << i << " over " << j;
            // Frames in one column share their right edge, so the number of distinct right edges
            // is the number of columns.
            if (std::find(rights.begin(), rights.end(), r[i].right) == rights.end())
                rights.push_back(r[i].right);
        }
        EXPECT_EQ(int(rights.size()), c.columns);
        // The first column hugs the right edge; its top is the area's, or below the menus over it.
        EXPECT_EQ(r[0].right, c.area.right - 4);
        // The first column starts at the area's top when there is no menu bar or the bar ends left
        // of the column; otherwise it starts below the bar.
        const bool besideMenus = c.menuBar.isEmpty() || c.menuBar.right <= r[0].left;
        EXPECT_EQ(r[0].top, (besideMenus ? c.area.top : c.menuBar.bottom) + 4);
    }
}

TEST(PageArrangement, FirstStartColumnsStackDownwardsThenLeftwards)
{
    // With a gap of 4: the first frame's right edge is 1024 - 4 = 1020 and its top is 42 + 4 = 46,
    // below the full-width bar. The second frame starts at 346 + 4 = 350. A third 300-high frame
    // would end at 954, past 768, so it starts a new column at 770 - 4 = 766.
    const std::vector<Rect> r = placeFrameColumns(
        { 0, 0, 1024, 768 }, { 0, 20, 1024, 42 }, { { 200, 300 }, { 250, 300 }, { 100, 300 } }, 4);
    EXPECT_EQ(r[0], (Rect { 820, 46, 1020, 346 }));
    EXPECT_EQ(r[1], (Rect { 770, 350, 1020, 650 }));
    // No room below: a new column left of the widest frame of the first.
    EXPECT_EQ(r[2], (Rect { 666, 46, 766, 346 }));
    // Clear of the menu bar only where the column lies under it.
    EXPECT_EQ(placeFrameColumns({ 0, 0, 1024, 768 }, { 0, 20, 500, 42 }, { { 200, 100 } }, 4)[0],
        (Rect { 820, 4, 1020, 104 }));
}

} // namespace
} // namespace pnix
