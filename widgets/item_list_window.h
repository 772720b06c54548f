#pragma once
// ItemListWindow: a scrolling grid of item pictures over a settings-file list, with selection,
// click gestures (Shift pastes, Ctrl cuts, a click after the last item appends), a context menu
// (change settings, copy, cut, paste, open) and the list of recently opened files. The brush
// list, texture list and palette windows are its instances.
#include "paint/item_grid.h"
#include "shell/recent_files.h"
#include "widgets/scroll_pane.h"

#include <QMenu>
#include <memory>
#include <string>

namespace pnix {

class SettingsStore;

struct ItemListConfig {
    bool hasContextMenu = true;
    bool hasFileCommands = true; // "open" and the recent files
    int contextMenu = 218; // 218 (brushes) or 234 (textures, with "設定変更...")
    std::string recentSection; // empty: no recent list
    std::string subFolder; // the list's folder beside the program
    int fileDialogSlot = 0;
    int fileTypeText = 0; // filter of the open dialog (string id)
    int openTitle = 0; // title of the open dialog (string id)
    ItemGrid grid; // columns <= 0 become 6, a margin < 0 becomes 3
    int initialRows = 4;
    bool doubleClickEdits = false; // the texture list: a double click acts as "設定変更..."
};

// The brush list ("筆の選択") and texture list ("模様の選択") configurations.
ItemListConfig penListConfig();
ItemListConfig textureListConfig();

class ItemListWindow : public ScrollPane {
    Q_OBJECT
public:
    // `list` is not owned and must outlive the window. The recent list is read from `store` now
    // and written back when the window is destroyed; a null store keeps it in memory only.
    ItemListWindow(
        ItemListSource* list, ItemListConfig config, SettingsStore* store, QWidget* parent = nullptr);
    ~ItemListWindow() override;

    ItemListSource* list() const { return m_list; }
    const ItemGrid& grid() const { return m_grid; }
    const ItemListConfig& config() const { return m_config; }
    RecentFileList* recentFiles() const { return m_recent.get(); }

    // The list operations the window goes through; an instance may replace them.
    virtual int currentIndex() const;
    virtual bool canPaste() const;
    virtual void selectItem(int index);
    virtual void appendNew();
    virtual int itemCount() const;
    virtual void drawItem(QPainter& painter, const QRect& cell, int index);

    // Content size and line step from the list, scroll bars, and a repaint of everything.
    void refresh();
    // Repaints cell `index`; index < 0 repaints the whole window.
    void invalidateItem(int index);

    // The cell under a point of the client area (see ItemGrid::hitTest).
    int hitTest(const QPoint& clientPoint) const;
    QRect cellRect(int index) const;
    // The window size for `rows` rows, and the frame's limits.
    QSize initialSize(int rows) const;
    int fixedWidth() const;
    int maximumHeight() const;
    QSize sizeHint() const override;

    // The context menu as it would open now (states not yet updated); null without one.
    std::unique_ptr<QMenu> buildContextMenu();
    // Opens the context menu at a screen point (right click, menu key, the strip's menu button).
    void showContextMenu(const QPoint& globalPoint);
    bool commandState(int id, CommandState& state) override;
    void runCommand(int id) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateCursor(const QPoint& clientPoint, Qt::KeyboardModifiers modifiers);
    void openFile();
    void openRecent(int k);

    ItemListSource* m_list;
    ItemListConfig m_config;
    ItemGrid m_grid;
    SettingsStore* m_store;
    std::unique_ptr<RecentFileList> m_recent;
};

} // namespace pnix
