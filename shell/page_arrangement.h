#pragma once
// The tool windows as a model without windows: the eleven pages, the floating frames that hold
// them as tabs, and the arrangement remembered between runs in "PageMan" and
// "PageMan\Frame<first page>". The windows (shell/ui/page_frame.h) mirror this model; every
// decision about which page lives where, which tab is selected and what is shown is taken here.
//
// Invariant once frames exist: every page is in exactly one frame, and a frame has at least one
// page (a frame that loses its last page is removed from the model).
#include "core/rect.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pnix {

class SettingsStore;

inline constexpr int kPageCount = 11;

enum PageIndex : int {
    PAGE_TOOLS = 0, // 効果: the tool grid
    PAGE_TOOL_OPTIONS = 1, // 詳細
    PAGE_ALL_COLOURS = 2, // 全色
    PAGE_INTERMEDIATE = 3, // 中間色
    PAGE_PEN_EDITOR = 4, // 筆の編集
    PAGE_PEN_LIST = 5, // 筆の選択
    PAGE_SHADING = 6, // 陰影付けの設定
    PAGE_INFO = 7, // 情報
    PAGE_TEXTURE_LIST = 8, // 模様の選択
    PAGE_COLOUR_ADJUST = 9, // 色調整
    PAGE_PALETTE = 10, // パレット
};

// One row of the page table.
struct PageRow {
    int titleId; // tab text
    int commandId; // 表示 menu and window tool bar command
    bool resizable; // the frame may be resized and the page follows it
    bool menuButton; // the tab strip shows a menu button while this page is selected
};
extern const std::array<PageRow, kPageCount> kPageRows;

// The page whose command is `commandId`, or -1.
int pageForCommand(int commandId);

// The command that shows and hides every tool window at once ("ウインドウを隠す").
inline constexpr int kHideWindowsCommand = 32923;

// --- tab strip geometry -------------------------------------------------------------------------

inline constexpr int kTabStripHeight = 16;
inline constexpr int kTabGap = 2;
inline constexpr int kMenuButtonBox = 16;

// Tab x positions: the first at 0, each next at previous x + previous width + 2.
std::vector<int> tabPositions(const std::vector<int>& tabWidths);
// Whether (x, y) lies in the tab with left x `tabX` and title width `w`: the quadrilateral
// (x, 2), (x, 15), (x + w + 12, 15), (x + w + 3, 2), bottom and right edges excluded.
bool tabContains(int tabX, int w, int x, int y);
// The first tab (in list order) under (x, y), or -1.
int tabAt(const std::vector<int>& tabWidths, int x, int y);
// Whether (x, y) hits the menu button box at the strip's top right for a strip `stripWidth` wide.
bool menuButtonContains(int stripWidth, int x, int y);

// Stored window coordinates far beyond any desktop come from a damaged or hostile store. Limiting
// them as they are read keeps every later sum and product far from the integer limits.
constexpr int kStoredCoordinateLimit = 1 << 20;
Rect limitStoredRect(const Rect& r);
// A stored main-window rectangle put back where it can be seen: limited, normalised, shrunk to
// the work area it overlaps most where it is larger, and moved onto it. No work areas: only
// limited and normalised.
Rect placeOnWorkAreas(const Rect& stored, const std::vector<Rect>& workAreas);

// A rectangle moved (never resized) onto `area`: right when left of it, down when above it, then
// left when it sticks out on the right and up when it sticks out below.
Rect moveOntoArea(Rect r, const Rect& area);
// The work area a stored rectangle belongs to: the one it overlaps most, else the first. An
// empty list gives an empty rectangle.
Rect chooseWorkArea(const Rect& r, const std::vector<Rect>& workAreas);

// Where frames without a stored rectangle go: a column down the right of `area`, each frame
// under the one before with `gap` pixels around it, in the order of `sizes` (width, height). A
// frame that no longer fits below the column's last one starts a new column left of it. Columns
// that reach over `keepClear` horizontally (the main window's menu bar) start below it. A frame
// taller than the area keeps its size, alone at the top of its column.
std::vector<Rect> placeFrameColumns(
    const Rect& area, const Rect& keepClear, const std::vector<Point>& sizes, int gap);

// --- pages and frames ---------------------------------------------------------------------------

struct PageRecord {
    int index = 0;
    int next = -1; // the next page in the same frame, -1 for none
    std::string title;
    int tabWidth = 0; // of the title in the tab font
    int tabX = 0; // left x of the tab within its strip
    bool resizable = false;
    bool headsFrame = true; // stored as Toppage%d
    bool visible = true; // selected in a shown frame; stored as Visible%d
    bool menuButton = false;
    int frame = -1; // id of the frame holding the page, -1 before frames exist
};

struct PageFrame {
    int id = 0; // stable while the frame exists; never reused in a run
    std::vector<int> pages; // tab order
    int selection = -1; // position in `pages`, -1 when none
    bool shown = false; // the frame shows its selected page
    Rect rect; // window rectangle, screen coordinates
    bool storedRect = false; // the rectangle came from the settings store

    int firstPage() const { return pages.empty() ? -1 : pages.front(); }
    int selectedPage() const
    {
        return selection >= 0 && selection < int(pages.size()) ? pages[size_t(selection)] : -1;
    }
    int positionOf(int page) const;
};

// What a change did to the frames, for the windows to follow.
struct PageMove {
    int from = -1; // frame the page left
    int to = -1; // frame the page joined
    bool fromRemoved = false; // the source frame lost its last page and is gone
    bool toCreated = false; // the target frame is new
};

class PageManager {
public:
    // Initialised: titles loaded, flags of the page table set, every page heading its own frame
    // and visible, no frames.
    PageManager();

    const PageRecord& page(int i) const { return m_pages[size_t(i)]; }
    const std::vector<PageFrame>& frames() const { return m_frames; }
    const PageFrame* frame(int id) const;
    const PageFrame* frameOfPage(int page) const;
    bool hidden() const { return m_hidden; }

    // Tab widths measured in the tab font (before createFrames).
    void setTabWidths(const std::array<int, kPageCount>& widths);

    // Loads the arrangement and builds the frames: each page that heads a frame starts one and
    // pulls in its NextPage chain (stopping at -1, an index outside 0..10 or a page already
    // placed); pages left over get frames of their own. Each frame then takes its rectangle
    // (moved onto the work area) and Select from PageMan\Frame<first page>; a stored selection
    // outside its pages selects the first page; the frame is shown when any of its pages is
    // stored visible. Frames existing before are dropped.
    void createFrames(const SettingsStore& store, const std::vector<Rect>& workAreas);
    // Where frames without a stored rectangle start their cascade (before createFrames). The
    // origin (0, 0) cascades from the screen's corner, over the main window's menus; the windows
    // put it at the right of the screen instead, where paint programs keep their panels.
    void setDefaultOrigin(int x, int y)
    {
        m_originX = x;
        m_originY = y;
    }
    // Writes Toppage%d, NextPage%d and Visible%d of every page.
    void saveArrangement(SettingsStore& store) const;
    // Writes one frame's rectangle and selection under PageMan\Frame<first page>.
    void saveFrame(const PageFrame& frame, SettingsStore& store) const;
    // Every frame's section, then the arrangement (the shut-down order).
    void saveAll(SettingsStore& store) const;

    // Selects position `position` of frame `frameId`: the visible flags become "selected and the
    // frame shown". False when there is no such frame or position.
    bool selectPosition(int frameId, int position);
    // Moves `page` to frame `targetId`. Moving onto its own frame selects it instead. The source
    // frame, when emptied, is removed; otherwise its selection moves back when it was at or
    // after the page's position, and the selection is applied again so that the frame shows a
    // page. The moved page is appended as the target's last tab, not selected.
    PageMove movePage(int page, int targetId);
    // Puts `page` into a new frame at `rect` (shown, the page selected). A page that is alone in
    // its frame moves the frame instead (the result then names the same frame as from and to).
    PageMove movePageToNewFrame(int page, const Rect& rect);
    // Moves a frame's rectangle (the user dragged or resized it).
    void setFrameRect(int frameId, const Rect& rect);

    // The page's command: a page whose window is visible hides its frame (frame not shown, page
    // not visible); otherwise its frame becomes shown and the page selected.
    void togglePage(int page);
    // "ウインドウを隠す".
    void toggleHidden();
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Whether the page's window is on screen: selected in a shown frame while not hidden. This is
    // the check mark of its command.
    bool pageWindowVisible(int page) const;
    // Whether a frame's window is on screen.
    bool frameVisible(const PageFrame& frame) const { return frame.shown && !m_hidden; }

    // Every page in exactly one frame, every frame non-empty with a valid selection, and the
    // records' frame, next and heads-frame fields agreeing with the frames.
    bool consistent() const;

private:
    PageFrame& newFrame();
    PageFrame* mutableFrame(int id);
    void attach(PageFrame& frame, int page);
    void relink();
    void applySelection(PageFrame& frame);
    void loadFrameState(PageFrame& frame, const SettingsStore& store, const std::vector<Rect>& workAreas);

    std::array<PageRecord, kPageCount> m_pages;
    std::vector<PageFrame> m_frames;
    int m_nextFrameId = 1;
    int m_cascade = 10;
    int m_originX = 0;
    int m_originY = 0;
    bool m_hidden = false;
};

// --- the two shell pages ------------------------------------------------------------------------

// The tool grid (効果): ten cells in two columns, 100 x 19 pixels, the first row 2 pixels down.
inline constexpr int kToolGridWidth = 201;
inline constexpr int kToolGridHeight = 99;
inline constexpr int kToolCellWidth = 100;
inline constexpr int kToolCellHeight = 19;
Rect toolGridCell(int tool);
// The tool under a click, or -1: only the two columns and the five rows of cells count.
int toolAtGridPoint(int x, int y);

// The information panel (情報): what the canvas reports for its current operation.
enum class InfoKind { Position = 0, Line = 1, Shape = 2, StartOnly = 3 };

struct InfoInput {
    InfoKind kind = InfoKind::Position;
    Point position;
    Point start;
    Point end;
    bool square = false; // "縦横同じ"
    bool fromCentre = false; // "中心から"
    int red = 0, green = 0, blue = 0, height = 0, alpha = 0; // the pixel under the pointer
};

// The panel's fields in control order; a field without a value is blank.
enum InfoField : int {
    INFO_X,
    INFO_Y,
    INFO_START_X,
    INFO_START_Y,
    INFO_END_X,
    INFO_END_Y,
    INFO_CENTRE_X,
    INFO_CENTRE_Y,
    INFO_WIDTH,
    INFO_HEIGHT,
    INFO_LENGTH,
    INFO_RED,
    INFO_GREEN,
    INFO_BLUE,
    INFO_PIXEL_HEIGHT,
    INFO_ALPHA,
    INFO_FIELD_COUNT
};
// Control ids of the fields, in InfoField order.
extern const std::array<int, INFO_FIELD_COUNT> kInfoControlIds;

struct InfoValues {
    std::array<bool, INFO_FIELD_COUNT> shown {};
    std::array<int64_t, INFO_FIELD_COUNT> value {};
};
// Position and pixel are shown for every kind. Line: start, the size |position - start| + 1 and
// the length from start to position (truncated). Shape: start, end, centre (integer mean) and
// size; with square the end's y is start y + |end x - start x|, with fromCentre start and end
// lie mirrored around the start point. StartOnly: the start.
InfoValues computeInfo(const InfoInput& input);

} // namespace pnix
