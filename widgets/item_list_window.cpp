/*
 * Shows the items of an ItemListSource as a scrolling grid of thumbnails and turns clicks,
 * modifier keys, double clicks and the context menu into edits of that list. Painting, hit testing
 * and sizes all come from the config's grid. Gestures and cursors are chosen by itemGesture and
 * itemCursor from the hit index, the item count, Shift, Control and whether a paste is possible.
 * Menu actions carry command ids that commandState and runCommand dispatch. After any change to
 * the items, refresh() resizes the scroll content and repaints; with file commands, the
 * recent-file list is loaded from the store on construction and saved on destruction.
 */
#include "widgets/item_list_window.h"

#include "core/channel_image.h"
#include "platform/program_folders.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/file_dialog_rules.h"
#include "widgets/control_host.h"
#include "widgets/control_pictures.h"
#include "widgets/ui_rect.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <filesystem>

namespace pnix {
namespace {

// The context menu number that puts the change-settings command at the top of the menu.
constexpr int kChangeSettingsMenu = 234;

QAction* addCommand(QMenu& menu, int id)
{
    QAction* action = menu.addAction(uiText(id));
    // The command id is stored on the action, so a chosen action can be mapped back to its
    // command.
    action->setData(id);
    return action;
}

} // namespace

ItemListConfig penListConfig()
{
    ItemListConfig c;
    c.contextMenu = 218;
    c.recentSection = "RecentPenFile";
    c.subFolder = "Pen";
    c.fileDialogSlot = kSlotPenList;
    c.fileTypeText = str::kPenFileFilter;
    c.openTitle = str::kOpenPenFileTitle;
    c.grid = { 6, 32, 32, 3 };
    // The list is four rows tall at first, as sizeHint() asks for this many rows.
    c.initialRows = 4;
    return c;
}

ItemListConfig textureListConfig()
{
    // Starts from the pen config, so the grid and row count are shared; only the menu, file names,
    // slot and double-click behaviour differ.
    ItemListConfig c = penListConfig();
    c.contextMenu = kChangeSettingsMenu;
    c.recentSection = "RecentTextureFile";
    c.subFolder = "Texture";
    c.fileDialogSlot = kSlotTextureList;
    c.fileTypeText = str::kTextureFileFilter;
    c.openTitle = str::kOpenTextureFileTitle;
    c.doubleClickEdits = true;
    return c;
}

ItemListWindow::ItemListWindow(
    ItemListSource* list, ItemListConfig config, SettingsStore* store, QWidget* parent)
    : ScrollPane(parent)
    , m_list(list)
    , m_config(std::move(config))
    , m_grid(m_config.grid.withDefaults())
    , m_store(store)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Only the height depends on the item count, and one scroll line is one cell height.
    setContentSize(0, m_grid.contentHeight(itemCount()));
    setLineStep(0, m_grid.cellHeight);
    // The recent list exists only when there are file commands and a section name; without a store
    // it is not loaded.
    if (m_config.hasFileCommands && !m_config.recentSection.empty()) {
        m_recent = std::make_unique<RecentFileList>(m_config.recentSection);
        if (m_store)
            m_recent->load(*m_store);
    }
    updateScrollBars();
}

ItemListWindow::~ItemListWindow()
{
    // Saved only when the context menu that shows it is enabled, so a window without that menu
    // never writes the section.
    if (m_recent && m_store && m_config.hasContextMenu && m_config.hasFileCommands)
        m_recent->save(*m_store);
}

int ItemListWindow::currentIndex() const
{
    // Gives -1 when there is no list, the same value as no selection.
    return m_list ? m_list->currentIndex() : -1;
}

bool ItemListWindow::canPaste() const
{
    return m_list && m_list->canPaste();
}

void ItemListWindow::selectItem(int index)
{
    if (!m_list)
        return;
    // The old cell is repainted before the change and the new one after it, so both outlines
    // update.
    if (int old = currentIndex(); old >= 0)
        invalidateItem(old);
    m_list->selectItem(index);
    // The new index is repainted as given; a negative index repaints the whole viewport.
    invalidateItem(index);
}

void ItemListWindow::appendNew()
{
    if (!m_list)
        return;
    m_list->addNewItem();
    refresh();
}

int ItemListWindow::itemCount() const
{
    return m_list ? m_list->count() : 0;
}

void ItemListWindow::refresh()
{
    // Runs after every change to the item count, so the scroll range matches the new number of
    // rows.
    setContentSize(0, m_grid.contentHeight(itemCount()));
    setLineStep(0, m_grid.cellHeight);
    updateScrollBars();
    viewport()->update();
}

void ItemListWindow::invalidateItem(int index)
{
    // A negative index repaints everything. Otherwise the extra pixel on the right and bottom
    // covers the outline that reaches into the neighbouring cells.
    if (index < 0)
        viewport()->update();
    else
        viewport()->update(cellRect(index).adjusted(0, 0, 1, 1));
}

int ItemListWindow::hitTest(const QPoint& p) const
{
    // The scroll offset and viewport height are passed so that a viewport point maps to the item
    // under it.
    return m_grid.hitTest(p.x(), p.y(), itemCount(), scrollPosition().y(), viewport()->height());
}

QRect ItemListWindow::cellRect(int index) const
{
    return toQRect(m_grid.cellRect(index, scrollPosition().y()));
}

QSize ItemListWindow::initialSize(int rows) const
{
    // The vertical bar is always shown, so its width is added to the size.
    Rect r = m_grid.initialSize(rows, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return QSize(r.width(), r.height());
}

int ItemListWindow::fixedWidth() const
{
    return m_grid.fixedWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

int ItemListWindow::maximumHeight() const
{
    return m_grid.maximumHeight(itemCount());
}

QSize ItemListWindow::sizeHint() const
{
    return initialSize(m_config.initialRows);
}

void ItemListWindow::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect area = event->rect();
    p.fillRect(area, palette().color(QPalette::Button));
    const int n = itemCount();
    // Cells are visited in index order and their tops only grow, so the loop stops at the first
    // cell that lies below the damaged area.
    for (int i = 0; i < n; ++i) {
        QRect cell = cellRect(i);
        if (cell.top() > area.bottom() + 1)
            break; // cells only go down from here
        // The cell is widened by one pixel so that an outline spilling into the area is redrawn.
        if (cell.adjusted(0, 0, 1, 1).intersects(area))
            drawItem(p, cell, i);
    }
}

void ItemListWindow::drawItem(QPainter& p, const QRect& cell, int index)
{
    if (!m_list || index < 0 || index >= itemCount())
        return;
    const ChannelImage* thumbnail = m_list->thumbnail(index);
    const Point size = m_list->displaySize(index);
    // An item larger than the cell in either direction shows its larger side as a number; for
    // example, 40 x 20 in a cell 32 wide shows 40.
    const bool oversize = size.x > m_grid.cellWidth || size.y > m_grid.cellHeight;
    const int sizeNumber = size.x >= size.y ? size.x : size.y;
    const bool selected = index == currentIndex();

    p.save();
    // The clip keeps the picture and the size number inside the cell; it is dropped again by
    // restore() before the outline, which must reach past the cell.
    p.setClipRect(cell);
    // No thumbnail, or one that renderThumbnail cannot show, gives the empty thumbnail bitmap 240
    // instead.
    QImage picture = thumbnail ? renderThumbnail(*thumbnail) : QImage();
    if (picture.isNull())
        p.drawPixmap(cell.topLeft(), controlBitmap(240));
    else
        p.drawImage(cell.topLeft(), picture);
    if (oversize) {
        QFont font = QApplication::font();
        font.setPixelSize(10);
        p.setFont(font);
        p.setPen(QColor(255, 255, 0));
        p.drawText(cell.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
            QString::number(sizeNumber));
    }
    p.restore();

    // The outline covers the cell and the first pixel of its right and bottom neighbours.
    p.save();
    p.setBrush(Qt::NoBrush);
    if (selected) {
        // The 2-pixel pen is centred on lines one pixel in from the left and top, so the outline
        // fills the cell's two outer pixels there and reaches one pixel past the right and bottom.
        p.setPen(QPen(palette().color(QPalette::Shadow), 2));
        p.drawRect(
            QRectF(cell.left() + 1.0, cell.top() + 1.0, m_grid.cellWidth - 1.0, m_grid.cellHeight - 1.0));
    } else {
        p.setPen(QPen(palette().color(QPalette::Dark), 1, Qt::DotLine));
        // A rectangle drawn with a 1-pixel pen ends on column left + cellWidth, which is the next
        // cell's first column.
        p.drawRect(QRect(cell.left(), cell.top(), m_grid.cellWidth, m_grid.cellHeight));
    }
    p.restore();
}

void ItemListWindow::mousePressEvent(QMouseEvent* event)
{
    // Other buttons keep the base pane's handling.
    if (event->button() != Qt::LeftButton) {
        ScrollPane::mousePressEvent(event);
        return;
    }
    const int i = hitTest(event->position().toPoint());
    const Qt::KeyboardModifiers m = event->modifiers();
    // Shift and Control arrive as separate flags, and canPaste() is read before any change is
    // made.
    switch (itemGesture(i, itemCount(), m & Qt::ShiftModifier, m & Qt::ControlModifier, canPaste())) {
    case ItemGesture::Paste:
        m_list->pasteItem(i);
        refresh();
        break;
    case ItemGesture::AppendNew:
        appendNew();
        break;
    case ItemGesture::Cut:
        m_list->removeItem(i);
        refresh();
        break;
    case ItemGesture::Select:
        selectItem(i);
        break;
    case ItemGesture::None:
        break;
    }
    // The cursor is updated after the change, because the item count and paste state may now be
    // different.
    updateCursor(event->position().toPoint(), m);
}

void ItemListWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only configs with doubleClickEdits set, such as the texture list's, edit on a double click,
    // and only when no modifier is held.
    if (m_config.doubleClickEdits && event->button() == Qt::LeftButton
        && event->modifiers() == Qt::NoModifier) {
        int i = hitTest(event->position().toPoint());
        if (i >= 0 && i < itemCount()) {
            CommandState state;
            // Goes through commandState so that the edit runs only when the menu command would be
            // enabled.
            if (commandState(item_command::kChangeSettings, state) && state.enabled)
                runCommand(item_command::kChangeSettings);
            // A double click on an item never falls through to a press, even when the command is
            // disabled.
            return;
        }
    }
    mousePressEvent(event); // otherwise the second press acts as a press
}

void ItemListWindow::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position().toPoint(), event->modifiers());
}

void ItemListWindow::keyPressEvent(QKeyEvent* event)
{
    // Shift and Control change the gesture, so the cursor follows them while the pointer stays
    // still.
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        updateCursor(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
    ScrollPane::keyPressEvent(event);
}

void ItemListWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control)
        updateCursor(viewport()->mapFromGlobal(QCursor::pos()), event->modifiers());
    ScrollPane::keyReleaseEvent(event);
}

void ItemListWindow::updateCursor(const QPoint& clientPoint, Qt::KeyboardModifiers m)
{
    // A point outside the viewport, such as a pointer position off the window, leaves the cursor
    // as it is.
    if (!viewport()->rect().contains(clientPoint))
        return;
    const int i = hitTest(clientPoint);
    switch (itemCursor(i, itemCount(), m & Qt::ShiftModifier, m & Qt::ControlModifier, canPaste())) {
    case ItemCursor::Paste:
        viewport()->setCursor(controlCursor(249));
        break;
    case ItemCursor::NewItem:
        viewport()->setCursor(controlCursor(250));
        break;
    case ItemCursor::Cut:
        viewport()->setCursor(controlCursor(152));
        break;
    case ItemCursor::Default:
        // With no special gesture, the viewport goes back to its normal cursor.
        viewport()->unsetCursor();
        break;
    }
}

void ItemListWindow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_config.hasContextMenu)
        return;
    showContextMenu(event->globalPos());
}

std::unique_ptr<QMenu> ItemListWindow::buildContextMenu()
{
    if (!m_config.hasContextMenu)
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    // Only the texture menu number adds the change-settings command.
    if (m_config.contextMenu == kChangeSettingsMenu) {
        addCommand(*menu, item_command::kChangeSettings);
        menu->addSeparator();
    }
    addCommand(*menu, item_command::kCopy);
    addCommand(*menu, item_command::kCut);
    addCommand(*menu, item_command::kPaste);
    menu->addSeparator();
    addCommand(*menu, item_command::kOpenFile);
    menu->addSeparator();
    // Each recent file gets an "&n name" action with a 1-based mnemonic and the id
    // kFirstRecentFile + k; for example, the second entry is "&2 name" with the id
    // kFirstRecentFile + 1.
    if (m_config.hasFileCommands && m_recent && m_recent->size() > 0) {
        for (int k = 0; k < m_recent->size(); ++k) {
            std::string name = m_recent->displayName(k);
            QAction* a
                = menu->addAction(QStringLiteral("&%1 %2").arg(k + 1).arg(QString::fromUtf8(name.c_str())));
            a->setData(item_command::kFirstRecentFile + k);
        }
    } else {
        // commandState gives no state for this id while the recent list is empty.
        addCommand(*menu, item_command::kFirstRecentFile); // the greyed placeholder
    }
    return menu;
}

void ItemListWindow::showContextMenu(const QPoint& globalPoint)
{
    std::unique_ptr<QMenu> menu = buildContextMenu();
    if (!menu)
        return;
    // The canvas outline would otherwise draw over the menu while it is open.
    if (controlServices().outlineTimer)
        controlServices().outlineTimer(false);
    // The timer is turned back on once execPopup returns.
    execPopup(menu.get(), globalPoint);
    if (controlServices().outlineTimer)
        controlServices().outlineTimer(true);
}

bool ItemListWindow::commandState(int id, CommandState& state)
{
    using namespace item_command;
    const int n = itemCount();
    switch (id) {
    case kChangeSettings:
    case kCopy:
    case kCut:
    case kPaste:
        // The four item commands share one rule over the item count, the selection and the paste
        // state.
        state.enabled = itemCommandEnabled(id, n, currentIndex(), canPaste());
        return true;
    case kOpenFile:
        if (!m_config.hasFileCommands)
            return false;
        state.enabled = true;
        return true;
    default:
        // A recent-file id counts only if its entry exists; with two entries, for example,
        // kFirstRecentFile + 2 is not handled.
        if (id >= kFirstRecentFile && id < kFirstRecentFile + kRecentFileCount && m_config.hasFileCommands
            && m_recent && id - kFirstRecentFile < m_recent->size()) {
            state.enabled = true;
            return true;
        }
        return false;
    }
}

void ItemListWindow::runCommand(int id)
{
    using namespace item_command;
    if (!m_list)
        return;
    switch (id) {
    case kChangeSettings:
        m_list->editCurrentItem();
        // Only the current cell is repainted, since an edit does not change the item count.
        invalidateItem(currentIndex());
        return;
    case kCopy:
        m_list->copyItem();
        refresh();
        return;
    case kCut:
        m_list->removeItem(currentIndex());
        refresh();
        return;
    case kPaste: {
        int current = currentIndex();
        // With nothing selected, the paste goes after the last item, at index itemCount().
        m_list->pasteItem(current < 0 ? itemCount() : current);
        refresh();
        return;
    }
    case kOpenFile:
        if (m_config.hasFileCommands)
            openFile();
        return;
    default:
        // An id past the current entries is rejected again in openRecent.
        if (id >= kFirstRecentFile && id < kFirstRecentFile + kRecentFileCount && m_config.hasFileCommands)
            openRecent(id - kFirstRecentFile);
        return;
    }
}

void ItemListWindow::openFile()
{
    if (!controlServices().openFile)
        return;
    // Built from the list's subfolder name, such as Pen or Texture.
    const std::string initial = ResolveBesideProgram("", m_config.subFolder).string();
    std::optional<std::string> chosen = controlServices().openFile(
        m_config.openTitle, m_config.fileTypeText, m_config.fileDialogSlot, initial, this);
    if (!chosen)
        return;
    std::error_code ec;
    // An existing file is loaded, and a new name creates an empty list at that path.
    bool ok = std::filesystem::exists(*chosen, ec) ? m_list->load(*chosen) : m_list->createEmpty(*chosen);
    // Only a successful load or create adds the file to the recent list.
    if (ok && m_recent)
        m_recent->add(*chosen);
    refresh();
}

void ItemListWindow::openRecent(int k)
{
    if (!m_recent || k < 0 || k >= m_recent->size())
        return;
    // The path is copied before add() changes the list.
    const std::string path = m_recent->entries()[size_t(k)];
    if (m_list->load(path)) {
        m_recent->add(path);
        refresh();
    } else {
        // A file that fails to load is dropped from the recent list.
        m_recent->remove(k); // the list has reported why
    }
}

} // namespace pnix
