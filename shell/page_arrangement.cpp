/*
 * Arranges the tool pages as tabs in floating frames and keeps that arrangement in the settings
 * store. PageManager holds one record per page and a list of frames. Each frame's pages vector is
 * the source of truth, and relink copies its order into the records' frame ids, head flags, next
 * links and tab positions, so every change to a frame's pages must be followed by relink.
 * createFrames rebuilds the frames from stored head flags and next links. loadFrameState and the
 * save functions exchange each frame's rectangle and selection in a section named after its first
 * page. Free functions do tab hit tests, work-area placement, column stacking, tool grid cells and
 * information values.
 */
#include "shell/page_arrangement.h"

#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pnix {

// One row per page, in page order: the title string id loaded by the constructor, the command id
// searched by pageForCommand, and the two flags the constructor copies into each record.
const std::array<PageRow, kPageCount> kPageRows = { {
    { str::kPageTools, 32818, false, false },
    { str::kPageToolOptions, 32819, false, false },
    { str::kPageAllColours, 32822, false, false },
    { str::kPageIntermediateColours, 32823, false, false },
    { str::kPagePenEditor, 32821, false, false },
    { str::kPagePenList, 32820, true, true },
    { str::kPageShading, 32824, false, false },
    { str::kPageInfo, 32851, false, false },
    { str::kPageTextureList, 32914, true, true },
    { str::kPageColourAdjust, 32950, false, false },
    { str::kPagePalette, 32951, true, false },
} };

namespace {

constexpr std::string_view kSection = "PageMan";

// The first start: three frames (詳細 + 陰影付けの設定 + 情報, 全色 + 中間色 + 色調整 + パレット,
// 筆の編集 + 筆の選択 + 模様の選択); 効果 is left over and gets a hidden frame of its own.
constexpr std::array<int, kPageCount> kDefaultNext = { -1, 6, 3, 9, 5, 8, 7, -1, -1, 10, -1 };

// Used with kDefaultNext, whose entry i is the page after i in its frame, with -1 ending the
// frame; from index 1 the chain runs 1, 6, 7.
bool defaultHeads(int page)
{
    return page == PAGE_TOOL_OPTIONS || page == PAGE_ALL_COLOURS || page == PAGE_PEN_EDITOR;
}

std::string name(const char* base, int i)
{
    return base + std::to_string(i);
}

// Frame settings are keyed by the frame's first page, so once that page moves away the frame saves
// under a different section.
std::string frameSection(int firstPage)
{
    return std::string(kSection) + "\\Frame" + std::to_string(firstPage);
}

} // namespace

// A linear search; -1 means the command opens no page.
int pageForCommand(int commandId)
{
    for (int i = 0; i < kPageCount; ++i) {
        if (kPageRows[size_t(i)].commandId == commandId)
            return i;
    }
    return -1;
}

// Tabs start at 0, and each one follows the previous tab's width plus kTabGap: widths {40, 30}
// give {0, 40 + kTabGap}. An empty list gives an empty result.
std::vector<int> tabPositions(const std::vector<int>& tabWidths)
{
    std::vector<int> x(tabWidths.size());
    for (size_t i = 1; i < tabWidths.size(); ++i)
        x[i] = x[i - 1] + tabWidths[i - 1] + kTabGap;
    return x;
}

bool tabContains(int tabX, int w, int x, int y)
{
    // Only the band 2 <= y < 15 counts. Example with tabX 0 and w 40: at y = 2 the test 13x < 559
    // holds up to x = 42, and at y = 14 the test 13x < 667 holds up to x = 51. The 64-bit products
    // keep large coordinates from overflowing int.
    if (y < 2 || y >= 15 || x < tabX)
        return false;
    // The right edge slants from x + w + 3 at y = 2 to x + w + 12 at y = 15: compare
    // 13 (x - tabX) < 13 (w + 3) + 9 (y - 2) to stay in integers.
    return 13 * (int64_t(x) - tabX) < 13 * (int64_t(w) + 3) + 9 * (int64_t(y) - 2);
}

int tabAt(const std::vector<int>& tabWidths, int x, int y)
{
    // Tabs are tested in order, so where two tabs' slanted areas overlap, the earlier tab wins.
    const std::vector<int> xs = tabPositions(tabWidths);
    for (size_t i = 0; i < tabWidths.size(); ++i) {
        if (tabContains(xs[i], tabWidths[i], x, y))
            return int(i);
    }
    return -1;
}

bool menuButtonContains(int stripWidth, int x, int y)
{
    // A square of kMenuButtonBox pixels in the strip's top-right corner; its right and bottom
    // edges are excluded.
    return x >= stripWidth - kMenuButtonBox && x < stripWidth && y >= 0 && y < kMenuButtonBox;
}

Rect moveOntoArea(Rect r, const Rect& area)
{
    // Shifts without resizing. Left and top are fixed before right and bottom, so a rect wider
    // than the area ends with its right edge on area.right and its left edge outside the area.
    // placeOnWorkAreas shrinks the rect to the area first.
    if (r.left < area.left)
        r = r.translated(area.left - r.left, 0);
    if (r.top < area.top)
        r = r.translated(0, area.top - r.top);
    if (r.right > area.right)
        r = r.translated(area.right - r.right, 0);
    if (r.bottom > area.bottom)
        r = r.translated(0, area.bottom - r.bottom);
    return r;
}

Rect limitStoredRect(const Rect& r)
{
    // The position and the size are limited, so a small window stored near a limit stays small.
    auto limit = [](int64_t v) {
        // Clamps in 64 bits, so a width taken from two ints at opposite extremes cannot overflow.
        // A left edge 100 past the limit with width 50 becomes left = limit and right = limit +
        // 50.
        return int(std::clamp<int64_t>(v, -kStoredCoordinateLimit, kStoredCoordinateLimit));
    };
    const int left = limit(r.left), top = limit(r.top);
    return { left, top, left + limit(int64_t(r.right) - r.left), top + limit(int64_t(r.bottom) - r.top) };
}

Rect placeOnWorkAreas(const Rect& stored, const std::vector<Rect>& workAreas)
{
    Rect r = limitStoredRect(stored).normalized();
    // With no work areas, the limited and normalized rect is returned as it is.
    if (workAreas.empty())
        return r;
    const Rect area = chooseWorkArea(r, workAreas);
    // A negative area width counts as 0. A 300-wide rect on a 200-wide area becomes 200 wide,
    // keeping its left edge, before it is moved onto the area.
    r.right = r.left + std::min(r.width(), std::max(area.width(), 0));
    r.bottom = r.top + std::min(r.height(), std::max(area.height(), 0));
    return moveOntoArea(r, area);
}

Rect chooseWorkArea(const Rect& r, const std::vector<Rect>& workAreas)
{
    if (workAreas.empty())
        return {};
    // Starts at the first area with a best overlap of 0, and only a strictly larger overlap
    // replaces it. So a rect that touches no area, or ties between areas, picks the earliest area.
    const Rect* best = &workAreas.front();
    int64_t bestArea = 0;
    for (const Rect& area : workAreas) {
        const Rect common = r.normalized().intersected(area);
        // The product is taken in 64 bits so large areas cannot overflow.
        const int64_t size = int64_t(common.width()) * common.height();
        if (size > bestArea) {
            bestArea = size;
            best = &area;
        }
    }
    return *best;
}

int PageFrame::positionOf(int page) const
{
    auto found = std::find(pages.begin(), pages.end(), page);
    // -1 when the page is not in this frame.
    return found == pages.end() ? -1 : int(found - pages.begin());
}

PageManager::PageManager()
{
    // Records are filled from kPageRows. Frame, links and visibility keep their defaults until
    // createFrames sets them.
    for (int i = 0; i < kPageCount; ++i) {
        PageRecord& p = m_pages[size_t(i)];
        p.index = i;
        p.title = std::string(loadString(kPageRows[size_t(i)].titleId));
        p.resizable = kPageRows[size_t(i)].resizable;
        p.menuButton = kPageRows[size_t(i)].menuButton;
    }
}

const PageFrame* PageManager::frame(int id) const
{
    for (const PageFrame& f : m_frames) {
        if (f.id == id)
            return &f;
    }
    return nullptr;
}

PageFrame* PageManager::mutableFrame(int id)
{
    // Reuses the const lookup; the frames belong to this non-const object, so the frame found may
    // be changed.
    return const_cast<PageFrame*>(frame(id));
}

const PageFrame* PageManager::frameOfPage(int page) const
{
    // Out-of-range pages give nullptr before the record is indexed.
    if (page < 0 || page >= kPageCount)
        return nullptr;
    return frame(m_pages[size_t(page)].frame);
}

void PageManager::setTabWidths(const std::array<int, kPageCount>& widths)
{
    // Negative widths are clamped to 0; relink then recomputes every tabX from the new widths.
    for (int i = 0; i < kPageCount; ++i)
        m_pages[size_t(i)].tabWidth = std::max(0, widths[size_t(i)]);
    relink();
}

PageFrame& PageManager::newFrame()
{
    PageFrame f;
    // Ids come only from this counter, and createFrames does not reset it, so a removed frame's id
    // is not handed out again. The returned reference points into m_frames and is invalidated by a
    // later push_back or erase.
    f.id = m_nextFrameId++;
    m_frames.push_back(f);
    return m_frames.back();
}

void PageManager::attach(PageFrame& frame, int page)
{
    frame.pages.push_back(page);
    m_pages[size_t(page)].frame = frame.id;
    // The first page added to a frame makes the frame shown and selects that page.
    if (frame.pages.size() == 1) {
        frame.shown = true;
        frame.selection = 0;
    }
    relink();
}

// Brings next links, heads-frame flags and tab positions into line with the frames.
void PageManager::relink()
{
    // Pages outside every frame keep their old links; createFrames attaches every page before its
    // final relink.
    for (const PageFrame& f : m_frames) {
        std::vector<int> widths;
        for (size_t k = 0; k < f.pages.size(); ++k) {
            PageRecord& p = m_pages[size_t(f.pages[k])];
            p.headsFrame = k == 0;
            p.next = k + 1 < f.pages.size() ? f.pages[k + 1] : -1;
            p.frame = f.id;
            widths.push_back(p.tabWidth);
        }
        const std::vector<int> xs = tabPositions(widths);
        for (size_t k = 0; k < f.pages.size(); ++k)
            m_pages[size_t(f.pages[k])].tabX = xs[k];
    }
}

void PageManager::applySelection(PageFrame& frame)
{
    // Only the selected page of a shown frame is visible; every other page of the frame is hidden.
    for (size_t k = 0; k < frame.pages.size(); ++k)
        m_pages[size_t(frame.pages[k])].visible = int(k) == frame.selection && frame.shown;
}

std::vector<Rect> placeFrameColumns(
    const Rect& area, const Rect& keepClear, const std::vector<Point>& sizes, int gap)
{
    std::vector<Rect> out;
    out.reserve(sizes.size());
    // Columns fill from the area's right edge leftwards. Each frame is right-aligned to its column
    // and placed below the previous one, with gap between them.
    int columnRight = area.right - gap;
    int columnLeft = columnRight; // leftmost edge of the column so far
    int y = 0;
    bool columnEmpty = true;
    const auto columnTop = [&](int left, int right) {
        // A column starts below keepClear only if its horizontal span overlaps keepClear and
        // keepClear reaches below area.top.
        const bool underBar = !keepClear.isEmpty() && left < keepClear.right && right > keepClear.left
            && keepClear.bottom > area.top;
        return (underBar ? std::max(area.top, keepClear.bottom) : area.top) + gap;
    };
    for (const Point& size : sizes) {
        const int w = std::max(size.x, 1);
        const int h = std::max(size.y, 1);
        if (columnEmpty) {
            y = columnTop(columnRight - w, columnRight);
        } else if (y + h > area.bottom - gap) {
            columnRight = columnLeft - gap;
            columnLeft = columnRight;
            y = columnTop(columnRight - w, columnRight);
        } else if (columnRight - w < columnLeft) {
            // A wider frame reaching further left may come under the menu bar.
            y = std::max(y, columnTop(columnRight - w, columnRight));
        }
        const Rect r { columnRight - w, y, columnRight, y + h };
        out.push_back(r);
        columnLeft = std::min(columnLeft, r.left);
        y = r.bottom + gap;
        columnEmpty = false;
    }
    return out;
}

void PageManager::loadFrameState(
    PageFrame& frame, const SettingsStore& store, const std::vector<Rect>& workAreas)
{
    const std::string section = frameSection(frame.firstPage());
    // Each call moves the default 20 pixels further along the diagonal, so frames with no stored
    // rect open as 50×50 squares stepped from the origin.
    const int p = m_cascade;
    m_cascade += 20;
    // storedRect checks only Left and Bottom; a missing Top or Right still falls back to the
    // cascaded value.
    frame.storedRect
        = store.getInt(section, "Left").has_value() && store.getInt(section, "Bottom").has_value();
    const Rect cascaded { m_originX + p, m_originY + p, m_originX + p + 50, m_originY + p + 50 };
    Rect r { store.getInt(section, "Left", cascaded.left), store.getInt(section, "Top", cascaded.top),
        store.getInt(section, "Right", cascaded.right), store.getInt(section, "Bottom", cascaded.bottom) };
    r = limitStoredRect(r).normalized();
    // Sizes beyond any screen come from a damaged store; the window fits itself to its page.
    if (r.width() > 30000 || r.height() > 30000)
        r = cascaded;
    // Moved onto the work area it overlaps most but, unlike placeOnWorkAreas, never shrunk.
    if (!workAreas.empty())
        r = moveOntoArea(r, chooseWorkArea(r, workAreas));
    frame.rect = r;

    bool anyVisible = false;
    // The frame is shown if any of its pages was stored visible; applySelection then leaves only
    // the selected page visible. For example, pages {a,b,c} with only c stored visible and Select
    // 0 give a shown frame with a visible.
    for (int page : frame.pages)
        anyVisible = anyVisible || m_pages[size_t(page)].visible;
    frame.shown = anyVisible;
    const int select = store.getInt(section, "Select", 0);
    // An out-of-range stored Select falls back to the first tab.
    frame.selection = select >= 0 && select < int(frame.pages.size()) ? select : 0;
    applySelection(frame);
}

void PageManager::createFrames(const SettingsStore& store, const std::vector<Rect>& workAreas)
{
    m_frames.clear();
    for (int i = 0; i < kPageCount; ++i) {
        PageRecord& p = m_pages[size_t(i)];
        // With an empty store, the three default head pages are visible and all other pages are
        // hidden, linked as kDefaultNext says.
        p.headsFrame = store.getInt(kSection, name("Toppage", i), defaultHeads(i) ? 1 : 0) != 0;
        p.next = store.getInt(kSection, name("NextPage", i), kDefaultNext[size_t(i)]);
        p.visible = store.getInt(kSection, name("Visible", i), defaultHeads(i) ? 1 : 0) != 0;
        p.frame = -1;
    }
    // The stored links are read before attach() rewrites them.
    std::array<int, kPageCount> storedNext {};
    for (int i = 0; i < kPageCount; ++i)
        storedNext[size_t(i)] = m_pages[size_t(i)].next;

    std::vector<int> created;
    for (int i = 0; i < kPageCount; ++i) {
        // First pass: each head page not yet placed starts a frame and gathers the pages its
        // stored chain names.
        if (!m_pages[size_t(i)].headsFrame || m_pages[size_t(i)].frame >= 0)
            continue;
        PageFrame& f = newFrame();
        attach(f, i);
        // The chain stops at an out-of-range link or at a page already in a frame, so a cycle, or
        // two heads naming the same page, cannot put a page in two frames.
        for (int next = storedNext[size_t(i)];
             next >= 0 && next < kPageCount && m_pages[size_t(next)].frame < 0;
             next = storedNext[size_t(next)])
            attach(f, next);
        created.push_back(f.id);
    }
    // Every page reached by no head gets a frame of its own, so after this loop each page is in
    // exactly one frame.
    for (int i = 0; i < kPageCount; ++i) {
        if (m_pages[size_t(i)].frame >= 0)
            continue;
        PageFrame& f = newFrame();
        attach(f, i);
        created.push_back(f.id);
    }
    // Frames are looked up by id because the references newFrame returned may have been
    // invalidated by later push_backs.
    for (int id : created)
        loadFrameState(*mutableFrame(id), store, workAreas);
    relink();
}

void PageManager::saveArrangement(SettingsStore& store) const
{
    for (int i = 0; i < kPageCount; ++i) {
        const PageRecord& p = m_pages[size_t(i)];
        // The per-page flags and links in the main section let createFrames rebuild the same
        // frames.
        store.setInt(kSection, name("Toppage", i), p.headsFrame ? 1 : 0);
        store.setInt(kSection, name("NextPage", i), p.next);
        store.setInt(kSection, name("Visible", i), p.visible ? 1 : 0);
    }
}

void PageManager::saveFrame(const PageFrame& frame, SettingsStore& store) const
{
    // An empty frame has no first page to name its section.
    if (frame.pages.empty())
        return;
    const std::string section = frameSection(frame.firstPage());
    store.setInt(section, "Left", frame.rect.left);
    store.setInt(section, "Top", frame.rect.top);
    store.setInt(section, "Right", frame.rect.right);
    store.setInt(section, "Bottom", frame.rect.bottom);
    store.setInt(section, "Select", frame.selection);
}

void PageManager::saveAll(SettingsStore& store) const
{
    for (const PageFrame& f : m_frames)
        saveFrame(f, store);
    saveArrangement(store);
}

bool PageManager::selectPosition(int frameId, int position)
{
    PageFrame* f = mutableFrame(frameId);
    // Fails for an unknown frame id or a position outside the frame's tabs.
    if (!f || position < 0 || position >= int(f->pages.size()))
        return false;
    f->selection = position;
    applySelection(*f);
    return true;
}

PageMove PageManager::movePage(int page, int targetId)
{
    PageMove move;
    if (page < 0 || page >= kPageCount)
        return move;
    PageFrame* target = mutableFrame(targetId);
    PageFrame* source = mutableFrame(m_pages[size_t(page)].frame);
    if (!target || !source)
        return move;
    move.from = source->id;
    move.to = target->id;
    const int position = source->positionOf(page);
    // Moving a page into its own frame only selects it.
    if (source == target) {
        selectPosition(source->id, position);
        return move;
    }
    source->pages.erase(source->pages.begin() + position);
    // The page is hidden and the target's selection is left alone, so the moved page appears as an
    // unselected tab.
    m_pages[size_t(page)].visible = false;
    target->pages.push_back(page);
    m_pages[size_t(page)].frame = target->id;

    if (source->pages.empty()) {
        const int sourceId = source->id;
        // A source frame with no pages left is removed from the list.
        std::erase_if(m_frames, [sourceId](const PageFrame& f) { return f.id == sourceId; });
        move.fromRemoved = true;
    } else {
        // Example: pages {a,b,c} with c selected (2); moving b (1) makes the selection 1, which is
        // still c. If b itself was selected, the selection falls to a.
        if (source->selection >= position)
            source->selection = std::max(0, source->selection - 1);
        // The page that now holds the selection is shown, so the frame never shows an empty page.
        applySelection(*source);
    }
    relink();
    return move;
}

PageMove PageManager::movePageToNewFrame(int page, const Rect& rect)
{
    PageMove move;
    const PageFrame* source = frameOfPage(page);
    if (!source)
        return move;
    // A page alone in its frame is moved by moving its frame's rect; from and to are both that
    // frame.
    if (source->pages.size() < 2) {
        PageFrame* f = mutableFrame(source->id);
        f->rect = rect;
        move.from = move.to = f->id;
        return move;
    }
    PageFrame& created = newFrame();
    created.rect = rect;
    created.shown = true;
    // The source keeps at least one page, so movePage does not remove it here.
    const int createdId = created.id;
    // The new frame is empty until the page arrives; movePage appends it as its only tab.
    move = movePage(page, createdId);
    move.toCreated = true;
    PageFrame* f = mutableFrame(createdId);
    // The moved page is the new frame's only tab, so it is selected and shown.
    f->selection = 0;
    f->shown = true;
    applySelection(*f);
    return move;
}

void PageManager::setFrameRect(int frameId, const Rect& rect)
{
    if (PageFrame* f = mutableFrame(frameId))
        f->rect = rect;
}

bool PageManager::pageWindowVisible(int page) const
{
    const PageFrame* f = frameOfPage(page);
    // The global hidden flag hides every page window without changing any frame's state.
    return f && !m_hidden && f->shown && f->selectedPage() == page;
}

void PageManager::togglePage(int page)
{
    const PageFrame* found = frameOfPage(page);
    if (!found)
        return;
    PageFrame* f = mutableFrame(found->id);
    // Hiding a visible page hides its whole frame; showing a page shows its frame and selects that
    // page. While the global hidden flag is set, the page always counts as not visible, so this
    // call always shows it.
    if (pageWindowVisible(page)) {
        f->shown = false;
        m_pages[size_t(page)].visible = false;
        return;
    }
    f->shown = true;
    f->selection = f->positionOf(page);
    applySelection(*f);
}

void PageManager::toggleHidden()
{
    // Only the flag changes, so toggling back brings back exactly the windows that were showing
    // before.
    m_hidden = !m_hidden;
}

bool PageManager::consistent() const
{
    std::array<int, kPageCount> seen {};
    for (const PageFrame& f : m_frames) {
        // Fails at the first frame that is empty, has a selection outside its tabs, or holds a
        // page whose record disagrees with the frame's order.
        if (f.pages.empty() || f.selection < 0 || f.selection >= int(f.pages.size()))
            return false;
        for (size_t k = 0; k < f.pages.size(); ++k) {
            const int page = f.pages[k];
            if (page < 0 || page >= kPageCount)
                return false;
            ++seen[size_t(page)];
            const PageRecord& p = m_pages[size_t(page)];
            if (p.frame != f.id || p.headsFrame != (k == 0)
                || p.next != (k + 1 < f.pages.size() ? f.pages[k + 1] : -1))
                return false;
        }
    }
    // Every page must belong to exactly one frame.
    return std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; });
}

// --- tool grid and information panel ------------------------------------------------------------

Rect toolGridCell(int tool)
{
    // Two columns of tools, with rows starting at y = 2: tool 3 is column 1, row 1, so x starts at
    // kToolCellWidth and y at kToolCellHeight + 2.
    const int x = (tool % 2) * kToolCellWidth, y = (tool / 2) * kToolCellHeight + 2;
    return { x, y, x + kToolCellWidth, y + kToolCellHeight };
}

int toolAtGridPoint(int x, int y)
{
    // A click right of the second column or above the first row would otherwise land on a cell
    // of another row.
    if (x < 0 || x >= 2 * kToolCellWidth || y < 2)
        return -1;
    // Inverse of toolGridCell: x = kToolCellWidth + 1 and y = kToolCellHeight + 2 give 1 + 1 × 2 =
    // 3. Cells past tool 9 give -1.
    const int tool = x / kToolCellWidth + (y - 2) / kToolCellHeight * 2;
    return tool >= 0 && tool <= 9 ? tool : -1;
}

const std::array<int, INFO_FIELD_COUNT> kInfoControlIds
    = { 1239, 1240, 1241, 1242, 1264, 1265, 1266, 1267, 1243, 1027, 1244, 1245, 1246, 1247, 1249, 1248 };

InfoValues computeInfo(const InfoInput& in)
{
    InfoValues out;
    auto set = [&out](int field, int64_t v) {
        out.shown[size_t(field)] = true;
        out.value[size_t(field)] = v;
    };
    set(INFO_X, in.position.x);
    set(INFO_Y, in.position.y);
    set(INFO_RED, in.red);
    set(INFO_GREEN, in.green);
    set(INFO_BLUE, in.blue);
    set(INFO_PIXEL_HEIGHT, in.height);
    set(INFO_ALPHA, in.alpha);
    // Sizes include both end pixels: from (0,0) to (3,4) the width is 4 and the height is 5.
    const auto setSize = [&set](Point a, Point b) {
        set(INFO_WIDTH, std::llabs(int64_t(b.x) - a.x) + 1);
        set(INFO_HEIGHT, std::llabs(int64_t(b.y) - a.y) + 1);
    };
    switch (in.kind) {
    case InfoKind::Position:
        break;
    case InfoKind::Line: {
        set(INFO_START_X, in.start.x);
        set(INFO_START_Y, in.start.y);
        setSize(in.start, in.position);
        const double dx = double(in.position.x) - in.start.x, dy = double(in.position.y) - in.start.y;
        set(INFO_LENGTH, int64_t(std::sqrt(dx * dx + dy * dy)));
        break;
    }
    case InfoKind::Shape: {
        int64_t sx = in.start.x, sy = in.start.y, ex = in.end.x, ey = in.end.y;
        // A square takes the horizontal extent and always extends it downwards from the start.
        if (in.square)
            ey = sy + std::llabs(ex - sx);
        // From the centre, the start is the centre and the shape extends equally both ways. Start
        // (10,10) and end (13,12) become start (7,8) and end (13,12), with centre (10,10), width 7
        // and height 5.
        if (in.fromCentre) {
            const int64_t dx = std::llabs(ex - sx), dy = std::llabs(ey - sy);
            ex = sx + dx;
            ey = sy + dy;
            sx -= dx;
            sy -= dy;
        }
        set(INFO_START_X, sx);
        set(INFO_START_Y, sy);
        set(INFO_END_X, ex);
        set(INFO_END_Y, ey);
        set(INFO_CENTRE_X, (sx + ex) / 2);
        set(INFO_CENTRE_Y, (sy + ey) / 2);
        set(INFO_WIDTH, std::llabs(ex - sx) + 1);
        set(INFO_HEIGHT, std::llabs(ey - sy) + 1);
        break;
    }
    case InfoKind::StartOnly:
        set(INFO_START_X, in.start.x);
        set(INFO_START_Y, in.start.y);
        break;
    }
    return out;
}

} // namespace pnix
