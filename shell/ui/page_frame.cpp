/*
 * Shows tool pages in floating frame windows that carry a tab strip, mirroring a page-frame model.
 * PageWindows owns the model, the page widgets and one CPageFrameWnd for each model frame. A
 * change is made in the model first and then sync() runs, which creates missing windows, reparents
 * and shows page widgets, and deletes windows whose frames have left the model. A frame window
 * paints its tabs, turns a click into selectTab and a drag into dropTab, and reports its moves and
 * resizes through frameMoved. Frames without a stored place stand in a screen column until the
 * user moves them, and a hide mode can hide them while the application is inactive.
 */
#include "shell/ui/page_frame.h"

#include "platform/services.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "widgets/ui_rect.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace pnix {

namespace {

// Room kept for the frames at the right of the screen, and their distance from its top.
constexpr int kDefaultFrameColumnWidth = 400;
constexpr int kDefaultFramesTop = 60;
// Space between frames laid out on a first start, and between them and the screen's edges.
constexpr int kColumnGap = 4;

// A page that belongs to another window's work and is not built yet.
constexpr QSize kEmptyPageSize(180, 120);
// The fill of a tab while the mouse button is held on it. It is drawn with white text.
constexpr QColor kPressedTab(0, 0, 128); // COLORREF 8388608: navy
// Tabs overlap their right neighbours (each is drawn over the next): a title starts this far into
// its tab, past the slanted edge of the tab before it, and the measured width includes the room.
constexpr int kTabTextLeft = 8;
constexpr int kTabTextPadding = 10;

// A tab of title width w that starts at x and spans y 2 to 15. The bottom edge runs 12 past w and
// the top edge 3, so the right side slants. For example, x 0 and w 40 give (0,2), (0,15), (52,15)
// and (43,2).
QPolygon tabShape(int x, int w)
{
    return QPolygon({ QPoint(x, 2), QPoint(x, 15), QPoint(x + w + 12, 15), QPoint(x + w + 3, 2) });
}

} // namespace

// --- CPageFrameWnd --------------------------------------------------------------------------------

CPageFrameWnd::CPageFrameWnd(PageWindows* windows, int frameId, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_windows(windows)
    , m_frameId(frameId)
{
    // Closing only hides the window. It is deleted by PageWindows, never by the close itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFont(tabFont());
    setObjectName(QStringLiteral("PageFrame%1").arg(frameId));
}

QFont CPageFrameWnd::tabFont()
{
    QFont font = QApplication::font();
    // The same font is used for painting tabs and for measuring their widths in createFrames, so
    // the two agree.
    font.setPixelSize(10);
    return font;
}

const PageFrame* CPageFrameWnd::model() const
{
    // Looked up afresh each time. It is null once the model no longer has this frame, and every
    // caller checks for that.
    return m_windows->model().frame(m_frameId);
}

void CPageFrameWnd::fitToPage()
{
    const PageFrame* f = model();
    if (!f)
        return;
    QWidget* page = m_windows->pageWidget(f->selectedPage());
    if (!page)
        return;
    // m_fitting keeps resizeEvent from laying out the page while this method changes the frame's
    // size. layoutPage runs once at the end instead.
    m_fitting = true;
    const bool resizable = m_windows->model().page(f->selectedPage()).resizable;
    const QSize strip(0, kTabStripHeight);
    if (resizable) {
        // The frame's limits are the page's plus the strip. The maximum height is bounded first so
        // that adding the strip cannot exceed QWIDGETSIZE_MAX.
        setMinimumSize(page->minimumSize().expandedTo(QSize(1, 1)) + strip);
        setMaximumSize(
            page->maximumSize().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX - kTabStripHeight)) + strip);
        QSize size = page->size();
        // A page with an empty size, or one never resized explicitly, takes its size hint.
        if (size.isEmpty() || !page->testAttribute(Qt::WA_Resized))
            size = page->sizeHint();
        resize(size.expandedTo(page->minimumSize()).boundedTo(page->maximumSize()) + strip);
    } else {
        QSize size = page->sizeHint().expandedTo(page->minimumSizeHint());
        if (!size.isValid() || size.isEmpty())
            size = kEmptyPageSize;
        page->resize(size);
        // Wide enough for every tab of the strip.
        int tabs = 0;
        if (!f->pages.empty()) {
            const PageRecord& last = m_windows->model().page(f->pages.back());
            // The last tab in strip order ends furthest right. Its slanted corner lies at tabX +
            // tabWidth + 12, and 13 reaches one pixel past it.
            tabs = last.tabX + last.tabWidth + 13;
        }
        // A page that is not resizable locks the frame to the page plus the strip, and the frame
        // is at least as wide as the tabs.
        setFixedSize(QSize(std::max(size.width(), tabs), size.height()) + strip);
    }
    m_fitting = false;
    layoutPage();
}

void CPageFrameWnd::layoutPage()
{
    const PageFrame* f = model();
    if (!f)
        return;
    // Every page sits under the strip. Only the selected page, if it is resizable, follows the
    // frame's size.
    for (int page : f->pages) {
        QWidget* w = m_windows->pageWidget(page);
        if (!w)
            continue;
        w->move(0, kTabStripHeight);
        if (page == f->selectedPage() && m_windows->model().page(page).resizable)
            w->resize(width(), height() - kTabStripHeight);
    }
}

void CPageFrameWnd::paintEvent(QPaintEvent*)
{
    const PageFrame* f = model();
    if (!f)
        return;
    QPainter p(this);
    const QRect strip(0, 0, width(), kTabStripHeight);
    p.fillRect(strip, palette().button());
    // Raised edge around the strip.
    p.setPen(palette().light().color());
    p.drawLine(strip.topLeft(), strip.topRight());
    p.drawLine(strip.topLeft(), strip.bottomLeft());
    p.setPen(palette().dark().color());
    p.drawLine(strip.bottomLeft(), strip.bottomRight());
    p.drawLine(strip.topRight(), strip.bottomRight());

    p.setFont(tabFont());
    p.setRenderHint(QPainter::Antialiasing, false);
    // k is a position in the strip, not a page id.
    auto drawTab = [&](int k, const QColor& fill, const QColor& text) {
        const PageRecord& record = m_windows->model().page(f->pages[size_t(k)]);
        p.setPen(Qt::black);
        p.setBrush(fill);
        p.drawPolygon(tabShape(record.tabX, record.tabWidth));
        p.setPen(text);
        // The title starts kTabTextLeft into the tab and is 13 high from y 2, the same span as
        // tabShape.
        p.drawText(QRect(record.tabX + kTabTextLeft, 2, record.tabWidth, 13),
            Qt::AlignVCenter | Qt::AlignLeft, uiText(record.title));
    };
    // Unselected tabs from the last to the first, so each overlaps the one after it; the
    // selected tab last, on top.
    for (int k = int(f->pages.size()) - 1; k >= 0; --k) {
        if (k == f->selection)
            continue;
        if (k == m_pressedTab)
            drawTab(k, kPressedTab, Qt::white);
        else
            drawTab(k, QColor(192, 192, 192), Qt::black);
    }
    // A selection of -1 means no tab is selected, and none is drawn on top.
    if (f->selection >= 0)
        drawTab(f->selection, m_pressedTab == f->selection ? kPressedTab : QColor(Qt::white),
            m_pressedTab == f->selection ? QColor(Qt::white) : QColor(Qt::black));

    // The menu button (14 x 14) at the strip's right end while the selected page has one.
    if (f->selectedPage() >= 0 && m_windows->model().page(f->selectedPage()).menuButton) {
        // The box sits 2 pixels in from the right edge and is 14 pixels wide.
        const QRect box(width() - 16, 2, 14, 14);
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = box;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPoint c = box.center();
        // A small downward triangle, centred in the box.
        p.drawPolygon(QPolygon(
            { QPoint(c.x() - 3, c.y() - 1), QPoint(c.x() + 4, c.y() - 1), QPoint(c.x(), c.y() + 3) }));
    }
}

void CPageFrameWnd::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const PageFrame* f = model();
    // Other buttons, clicks below the strip, or a frame missing from the model get the default
    // handling.
    if (!f || event->button() != Qt::LeftButton || pos.y() >= kTabStripHeight) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int selected = f->selectedPage();
    if (selected >= 0 && m_windows->model().page(selected).menuButton
        && menuButtonContains(width(), pos.x(), pos.y())) {
        m_windows->menuRequest(selected, mapToGlobal(pos));
        return;
    }
    // The first tab in strip order under the pointer.
    int tab = -1;
    // The scan stops at the first hit. Where tabs overlap, the earlier tab wins, and among
    // unselected tabs that is the one painted on top.
    for (size_t k = 0; k < f->pages.size() && tab < 0; ++k) {
        const PageRecord& record = m_windows->model().page(f->pages[k]);
        if (tabContains(record.tabX, record.tabWidth, pos.x(), pos.y()))
            tab = int(k);
    }
    if (tab < 0)
        return;
    m_pressedTab = tab;
    m_state = DragState::Pressed;
    // The offset from the pointer to the frame's top-left, so that a new frame made at the drop
    // keeps the pointer at the same spot.
    m_grabOffset = frameGeometry().topLeft() - event->globalPosition().toPoint();
    update();
}

void CPageFrameWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (m_state == DragState::Idle) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The first move after a press turns it into a drag, and later moves keep it one.
    if (m_state == DragState::Pressed)
        setCursor(Qt::DragMoveCursor);
    m_state = DragState::Dragging;
}

void CPageFrameWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_state == DragState::Idle || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The state is copied and reset before calling PageWindows, because those calls can change the
    // model and schedule this window for deletion.
    const DragState state = m_state;
    const int tab = m_pressedTab;
    m_state = DragState::Idle;
    m_pressedTab = -1;
    unsetCursor();
    const PageFrame* f = model();
    // The position is checked again against the current model before it is used.
    if (f && tab >= 0 && tab < int(f->pages.size())) {
        const int page = f->pages[size_t(tab)];
        // Either call may leave this frame without pages: it is then closed and deleted later,
        // never inside its own handler.
        if (state == DragState::Pressed)
            m_windows->selectTab(this, tab);
        else
            m_windows->dropTab(this, page, event->globalPosition().toPoint(), m_grabOffset);
    }
    update();
}

void CPageFrameWnd::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Each move is passed to PageWindows, which records the frame's rectangle in the model.
    m_windows->frameMoved(this);
}

void CPageFrameWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // During fitToPage this is skipped, and fitToPage lays out the page itself.
    if (!m_fitting)
        layoutPage();
    m_windows->frameMoved(this);
}

// --- PageWindows ----------------------------------------------------------------------------------

PageWindows::PageWindows(SettingsStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
}

PageWindows::~PageWindows()
{
    // A window already destroyed leaves a null pointer here, and deleting null does nothing.
    for (auto& [id, frame] : m_frames)
        delete frame.data();
}

void PageWindows::setPageFactory(int page, PageFactory factory)
{
    // Page ids outside 0..kPageCount-1 are ignored, here and in setMenuRequest.
    if (page >= 0 && page < kPageCount)
        m_factories[size_t(page)] = std::move(factory);
}

void PageWindows::setMenuRequest(int page, std::function<void(const QPoint&)> request)
{
    if (page >= 0 && page < kPageCount)
        m_menus[size_t(page)] = std::move(request);
}

void PageWindows::addIdleWork(std::function<void()> work)
{
    m_idle.push_back(std::move(work));
}

void PageWindows::runIdleWork()
{
    // Runs the registered work in the order it was added.
    for (const auto& work : m_idle)
        work();
}

void PageWindows::createFrames(QWidget* owner)
{
    m_owner = owner;
    const QFontMetrics metrics(CPageFrameWnd::tabFont());
    std::array<int, kPageCount> widths {};
    for (int i = 0; i < kPageCount; ++i)
        widths[size_t(i)] = metrics.horizontalAdvance(uiText(m_model.page(i).title)) + kTabTextPadding;
    m_model.setTabWidths(widths);
    // Used when no store was given, so frames are then created from empty settings.
    static SettingsStore empty;
    // Where new frames appear before they are laid out in their column below.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The default origin is kDefaultFrameColumnWidth left of the screen's right edge and
        // kDefaultFramesTop below its top.
        m_model.setDefaultOrigin(area.right() - kDefaultFrameColumnWidth, area.top() + kDefaultFramesTop);
    }
    m_model.createFrames(m_store ? *m_store : empty, screenWorkAreas());
    sync();
    // Frames without a stored place, the shown ones first, stand in a column clear of each other.
    m_column.clear();
    m_columnPlaces.clear();
    // Two passes put shown frames before hidden ones in the column.
    for (bool shown : { true, false }) {
        for (const PageFrame& f : m_model.frames()) {
            if (!f.storedRect && f.shown == shown)
                m_column.push_back(f.id);
        }
    }
    placeColumn();
    // Activation changes drive the inactive hide mode.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
        [this](Qt::ApplicationState state) { applicationActivated(state == Qt::ApplicationActive); });
}

void PageWindows::saveAndDestroy()
{
    // Without a store nothing is saved, but the windows are still deleted.
    if (m_store)
        m_model.saveAll(*m_store);
    for (auto& [id, frame] : m_frames)
        delete frame.data();
    m_frames.clear();
}

QWidget* PageWindows::pageWidget(int page) const
{
    return page >= 0 && page < kPageCount ? m_pages[size_t(page)].data() : nullptr;
}

CPageFrameWnd* PageWindows::frameWindow(int frameId) const
{
    auto found = m_frames.find(frameId);
    return found == m_frames.end() ? nullptr : found->second.data();
}

CPageFrameWnd* PageWindows::frameWindowOfPage(int page) const
{
    const PageFrame* f = m_model.frameOfPage(page);
    return f ? frameWindow(f->id) : nullptr;
}

std::vector<CPageFrameWnd*> PageWindows::frameWindows() const
{
    std::vector<CPageFrameWnd*> out;
    for (const PageFrame& f : m_model.frames()) {
        if (CPageFrameWnd* w = frameWindow(f.id))
            out.push_back(w);
    }
    return out;
}

QWidget* PageWindows::ensurePageWidget(int page, QWidget* parent)
{
    // A page widget is built once and kept. syncFrame moves it to whichever frame holds the page.
    if (QWidget* existing = m_pages[size_t(page)].data())
        return existing;
    QWidget* widget = nullptr;
    if (m_factories[size_t(page)]) {
        widget = m_factories[size_t(page)](parent);
        // A factory that returns null brings a message. Both that case and a page without a
        // factory fall back to an empty fixed-size page.
        if (!widget)
            platform::showMessage(str::kChildWindowFailed);
    }
    // A page without content keeps its tab over an empty page.
    if (!widget) {
        widget = new QWidget(parent);
        widget->setFixedSize(kEmptyPageSize);
    }
    widget->setObjectName(QStringLiteral("Page%1").arg(page));
    m_pages[size_t(page)] = widget;
    return widget;
}

void PageWindows::sync()
{
    // Calls made while a sync is running return at once, and nothing happens before createFrames
    // sets the owner.
    if (m_syncing || !m_owner)
        return;
    m_syncing = true;
    for (const PageFrame& f : m_model.frames()) {
        bool created = false;
        // Taken before the new window's first move and resize report back into the model.
        const Rect stored = f.rect;
        if (!frameWindow(f.id)) {
            auto* w = new CPageFrameWnd(this, f.id, m_owner);
            m_frames[f.id] = w;
            // The new window is placed at the model's rectangle as read before its first move or
            // resize could report back.
            w->move(stored.left, stored.top);
            created = true;
        }
        syncFrame(f);
        // A restored frame of a resizable page takes its stored size again.
        QWidget* page = pageWidget(f.selectedPage());
        // Only a newly created frame with a stored rectangle taller than the strip restores its
        // page. A stored height of 150, for example, gives the page 150 minus kTabStripHeight.
        if (created && f.storedRect && page && m_model.page(f.selectedPage()).resizable
            && stored.height() > kTabStripHeight) {
            page->resize(stored.width(), stored.height() - kTabStripHeight);
            frameWindow(f.id)->fitToPage();
        }
    }
    // Windows whose frames the model dropped are hidden and deleted later, never inside their own
    // event handler.
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        if (!m_model.frame(it->first)) {
            if (CPageFrameWnd* w = it->second.data()) {
                w->hide();
                w->deleteLater();
            }
            it = m_frames.erase(it);
        } else {
            ++it;
        }
    }
    m_syncing = false;
    emit arrangementChanged();
}

void PageWindows::syncFrame(const PageFrame& f)
{
    CPageFrameWnd* w = frameWindow(f.id);
    for (size_t k = 0; k < f.pages.size(); ++k) {
        // Page widgets are created on demand and parented to this frame's window.
        QWidget* page = ensurePageWidget(f.pages[k], w);
        if (page->parentWidget() != w)
            page->setParent(w);
        page->move(0, kTabStripHeight);
        // Only the selected page of a shown frame is visible.
        page->setVisible(int(k) == f.selection && f.shown);
    }
    const int selected = f.selectedPage();
    w->setWindowTitle(selected >= 0 ? uiText(m_model.page(selected).title) : QString());
    w->fitToPage();
    // A frame the model shows stays hidden while inactive hiding is on.
    const bool visible = m_model.frameVisible(f) && !m_inactiveHidden;
    if (visible != w->isVisible())
        w->setVisible(visible);
    w->update();
}

void PageWindows::selectTab(CPageFrameWnd* frame, int position)
{
    m_model.selectPosition(frame->frameId(), position);
    sync();
}

void PageWindows::dropTab(CPageFrameWnd* from, int page, const QPoint& globalPoint, const QPoint& grabOffset)
{
    CPageFrameWnd* target = nullptr;
    if (QWidget* under = QApplication::widgetAt(globalPoint))
        target = qobject_cast<CPageFrameWnd*>(under->window());
    if (!target) {
        // Platforms that cannot tell the window under a point: our own frames by their rectangles.
        for (CPageFrameWnd* w : frameWindows()) {
            if (w->isVisible() && w->frameGeometry().contains(globalPoint))
                target = w;
        }
    }
    // Only a window that is still this frame's current window takes the page.
    if (target && frameWindow(target->frameId()) == target) {
        m_model.movePage(page, target->frameId());
        sync();
        return;
    }
    // When no frame is under the drop, a new frame is made with the source frame's size and its
    // top-left at the pointer plus the grab offset.
    const QPoint topLeft = globalPoint + grabOffset;
    const QSize size = from->frameGeometry().size();
    const PageMove move = m_model.movePageToNewFrame(
        page, { topLeft.x(), topLeft.y(), topLeft.x() + size.width(), topLeft.y() + size.height() });
    sync();
    if (CPageFrameWnd* moved = frameWindow(move.to)) {
        // Moved again to the drop point after sync creates it, and shown unless the model hides it
        // or frames are hidden while inactive.
        moved->move(topLeft);
        if (m_model.frameVisible(*m_model.frame(move.to)) && !m_inactiveHidden)
            moved->show();
    }
}

void PageWindows::menuRequest(int page, const QPoint& globalPoint)
{
    if (page >= 0 && page < kPageCount && m_menus[size_t(page)])
        m_menus[size_t(page)](globalPoint);
}

void PageWindows::placeColumn()
{
    const QScreen* screen = m_owner ? m_owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (m_column.empty() || !screen)
        return;
    // The main window's title and menu bar stay uncovered; its client area may be overlapped
    // when it leaves no room beside it.
    Rect keepClear;
    if (const auto* main = qobject_cast<const QMainWindow*>(m_owner.data())) {
        const QRect outer = main->frameGeometry();
        int menuBottom = main->geometry().top();
        if (const QWidget* bar = main->menuWidget())
            menuBottom += bar->geometry().top() + std::max(bar->height(), bar->sizeHint().height());
        keepClear = { outer.left(), outer.top(), outer.left() + outer.width(), menuBottom };
    }
    std::vector<CPageFrameWnd*> windows;
    // Each Point holds a width and a height.
    std::vector<Point> sizes;
    for (int id : m_column) {
        if (CPageFrameWnd* w = frameWindow(id)) {
            windows.push_back(w);
            sizes.push_back({ w->frameGeometry().width(), w->frameGeometry().height() });
        }
    }
    // places is indexed in step with windows, one place for each size given.
    const std::vector<Rect> places
        = placeFrameColumns(toRect(screen->availableGeometry()), keepClear, sizes, kColumnGap);
    // m_placing keeps frameMoved from taking these moves for the user moving a frame out of the
    // column.
    m_placing = true;
    for (size_t i = 0; i < windows.size(); ++i) {
        windows[i]->move(places[i].left, places[i].top);
        // frameMoved compares each later move or resize with this remembered rectangle.
        m_columnPlaces[windows[i]->frameId()] = QRect(windows[i]->pos(), windows[i]->size());
    }
    m_placing = false;
}

void PageWindows::frameMoved(CPageFrameWnd* frame)
{
    // Windows no longer in m_frames, such as one waiting for deleteLater, are ignored.
    if (frameWindow(frame->frameId()) != frame)
        return;
    if (auto found = m_columnPlaces.find(frame->frameId()); found != m_columnPlaces.end() && !m_placing) {
        if (frame->pos() != found->second.topLeft()) {
            // Moved away: the frame keeps its own place from now on.
            m_columnPlaces.erase(found);
            m_column.erase(std::remove(m_column.begin(), m_column.end(), frame->frameId()), m_column.end());
        } else if (frame->size() != found->second.size()) {
            placeColumn();
        }
    }
    // The position of the window with its decoration, and the size of its client area: desktops
    // differ in their decorations, and the client size is what a restored page takes.
    const QPoint at = frame->pos();
    m_model.setFrameRect(
        frame->frameId(), { at.x(), at.y(), at.x() + frame->width(), at.y() + frame->height() });
}

void PageWindows::applicationActivated(bool active)
{
    const bool mode = m_hidePageMode && m_hidePageMode();
    // With the mode off and nothing hidden, there is nothing to change.
    if (!mode && !m_inactiveHidden)
        return;
    // A modal dialog takes the activation away without the user leaving the program.
    if (!active && QApplication::activeModalWidget())
        return;
    // Frames are hidden only while the mode is on and the application is inactive. Turning the
    // mode off shows them again at the next activation change.
    const bool hide = mode && !active;
    if (hide == m_inactiveHidden)
        return;
    m_inactiveHidden = hide;
    sync();
}

void PageWindows::redrawAll()
{
    for (const auto& page : m_pages) {
        if (page)
            page->repaint();
    }
}

bool PageWindows::handlesCommand(int id) const
{
    return id == kHideWindowsCommand || pageForCommand(id) >= 0;
}

void PageWindows::executeCommand(int id)
{
    // Each command toggles the model and then syncs. Unknown ids return without a sync.
    if (id == kHideWindowsCommand)
        m_model.toggleHidden();
    else if (int page = pageForCommand(id); page >= 0)
        m_model.togglePage(page);
    else
        return;
    sync();
}

CommandState PageWindows::commandState(int id) const
{
    // The hide command is always reported true, along with whether frames are hidden. A page
    // command reports whether its id maps to a page and whether that page's window is visible.
    if (id == kHideWindowsCommand)
        return { true, m_model.hidden() };
    const int page = pageForCommand(id);
    return { page >= 0, page >= 0 && m_model.pageWindowVisible(page) };
}

} // namespace pnix
