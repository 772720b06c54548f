/*
 * Keeps a virtual content size, line step and scroll position beside Qt's scroll bars.
 * updateScrollBars derives ranges and steps from content and client sizes; bar value changes reach
 * scrollContentsBy, which copies them into m_position and scrolls the viewport; resizeEvent
 * recomputes ranges and clamps the position. Popup menus get their item states from commandState
 * before execPopup shows them and hands the choice to runCommand.
 */
#include "widgets/scroll_pane.h"

#include <QMenu>
#include <QScrollBar>
#include <algorithm>

namespace pnix {
namespace {

// Ids from here on are the framework's own commands, which stay enabled without a handler.
constexpr int kFirstFrameworkCommand = 61440;

int actionId(const QAction* action)
{
    return action->data().toInt();
}

} // namespace

ScrollPane::ScrollPane(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void ScrollPane::setContentSize(int width, int height)
{
    m_content = QSize(std::max(0, width), std::max(0, height));
}

void ScrollPane::setLineStep(int x, int y)
{
    // A step of at least 1 makes every line request move.
    m_lineStep = QPoint(std::max(1, x), std::max(1, y));
}

void ScrollPane::updateScrollBars()
{
    const QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, scrollLimit(m_content.width(), client.width()));
    h->setSingleStep(m_lineStep.x());
    h->setPageStep(std::max(1, client.width()));
    v->setRange(0, scrollLimit(m_content.height(), client.height()));
    v->setSingleStep(m_lineStep.y());
    v->setPageStep(std::max(1, client.height()));
    // Must follow the setRange calls, since they can clamp the bar values.
    syncPosition();
}

void ScrollPane::scrollBy(Qt::Orientation axis, ScrollRequest request, int thumb)
{
    const bool horizontal = axis == Qt::Horizontal;
    QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
    const int client = horizontal ? viewport()->width() : viewport()->height();
    const int content = horizontal ? m_content.width() : m_content.height();
    const int position = horizontal ? m_position.x() : m_position.y();
    const int step = horizontal ? m_lineStep.x() : m_lineStep.y();
    // The value goes through the bar, so scrollContentsBy updates m_position and moves the
    // viewport.
    bar->setValue(scrolledPosition(request, position, step, client, scrollLimit(content, client), thumb));
}

void ScrollPane::scrollContentsBy(int dx, int dy)
{
    // Read from the bars rather than summed from dx and dy, so it always matches them.
    m_position = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->scroll(dx, dy);
}

void ScrollPane::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Ranges are updated first so the values set below lie within the new limits; a taller client
    // pulls the position back to content − client.
    updateScrollBars();
    const QSize client = viewport()->size();
    horizontalScrollBar()->setValue(positionAfterResize(m_position.x(), m_content.width(), client.width()));
    verticalScrollBar()->setValue(positionAfterResize(m_position.y(), m_content.height(), client.height()));
}

void ScrollPane::syncPosition()
{
    // A shrunk range may have moved the bars without a scroll.
    QPoint now(horizontalScrollBar()->value(), verticalScrollBar()->value());
    if (now != m_position) {
        m_position = now;
        viewport()->update();
    }
}

bool ScrollPane::commandState(int, CommandState&)
{
    return false;
}

void ScrollPane::runCommand(int)
{
}

void ScrollPane::updateMenuStates(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            // Sub-items are set first; the sub-menu's own action then follows a handled first
            // non-separator item and is otherwise left as it was.
            updateMenuStates(sub);
            const QList<QAction*> subActions = sub->actions();
            auto first = std::find_if(
                subActions.begin(), subActions.end(), [](QAction* a) { return !a->isSeparator(); });
            CommandState state;
            if (first != subActions.end() && commandState(actionId(*first), state))
                action->setEnabled(state.enabled);
            continue;
        }
        CommandState state;
        if (commandState(actionId(action), state)) {
            action->setEnabled(state.enabled);
            // Only actions already checkable or reported checked become checkable, so plain
            // commands gain no check mark.
            if (action->isCheckable() || state.checked) {
                action->setCheckable(true);
                action->setChecked(state.checked);
            }
        } else if (actionId(action) < kFirstFrameworkCommand) {
            action->setEnabled(false);
        }
    }
}

void ScrollPane::execPopup(QMenu* menu, const QPoint& globalPoint)
{
    updateMenuStates(menu);
    // A cancelled menu returns null, and only an enabled choice runs.
    if (QAction* chosen = menu->exec(globalPoint); chosen && chosen->isEnabled())
        runCommand(actionId(chosen));
}

} // namespace pnix
