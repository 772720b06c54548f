#pragma once
// ScrollPane: a child window with a virtual content size and scroll bars, the base of the list
// windows. Lines move by the line step, pages by the client extent; the position always stays
// within 0..max(0, content - client). Popup menus shown by the pane take their items' enabled
// and checked states from commandState() before they open.
#include "shell/control_rules.h"

#include <QAbstractScrollArea>
#include <QPoint>

class QMenu;

namespace pnix {

class ScrollPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ScrollPane(QWidget* parent = nullptr);

    void setContentSize(int width, int height);
    QSize contentSize() const { return m_content; }
    void setLineStep(int x, int y);
    QPoint scrollPosition() const { return m_position; }
    // Ranges 0..limit, line and page steps of both bars from the content and client sizes.
    void updateScrollBars();
    // Moves one axis as a scroll bar request would.
    void scrollBy(Qt::Orientation axis, ScrollRequest request, int thumb = 0);

    // Menu commands carry their id in QAction::data().
    struct CommandState {
        bool enabled = true;
        bool checked = false;
    };
    // The state of command `id`; false when the pane has no handler for it.
    virtual bool commandState(int id, CommandState& state);
    // A command chosen from one of the pane's popup menus.
    virtual void runCommand(int id);

    // Sets the states of `menu` (and its sub-menus): a handled item takes its handler's state; an
    // unhandled item with an id below 61440 is disabled; an item that opens a sub-menu takes the
    // state of the sub-menu's first item and is never disabled for lack of a handler.
    void updateMenuStates(QMenu* menu);
    // Updates the states, opens the menu at `globalPoint` and runs the chosen command.
    void execPopup(QMenu* menu, const QPoint& globalPoint);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPosition();

    QSize m_content;
    QPoint m_lineStep { 1, 1 };
    QPoint m_position;
};

} // namespace pnix
