/*
 * Draws the tool grid and builds the information panel. ToolGridPage paints ten button-like cells
 * from the tool table, tracks which one is pushed, and emits toolChosen when a click lands on a
 * cell. InfoPage lays out labelled read-only fields in a grid. It registers each field twice:
 * under its control id, so fieldText can find it, and by field index in m_fields, so showInfo and
 * clear can walk them in order.
 */
#include "shell/ui/tool_pages.h"

#include "paint/tool_options.h"
#include "shell/ui/page_frame.h"
#include "widgets/ui_rect.h"
#include "widgets/ui_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

namespace pnix {

ToolGridPage::ToolGridPage(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(kToolGridWidth, kToolGridHeight);
}

// Out-of-range tools give an empty name. Otherwise only the first line of the command text is
// kept, so a text "A\nB" names the tool "A".
QString ToolGridPage::toolName(int tool)
{
    if (tool < 0 || tool >= kToolTableSize)
        return {};
    const QString text = uiText(kToolRows[size_t(tool)].commandId);
    return text.section(QLatin1Char('\n'), 0, 0);
}

void ToolGridPage::setCurrentTool(int tool)
{
    // Only cells 0..9 are ever drawn, so anything else is ignored. The same tool is ignored too,
    // which avoids a repaint.
    if (tool < 0 || tool > 9 || tool == m_tool)
        return;
    m_tool = tool;
    update();
}

void ToolGridPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    p.setFont(CPageFrameWnd::tabFont());
    for (int tool = 0; tool < 10; ++tool) {
        const QRect cell = toQRect(toolGridCell(tool));
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = cell;
        // The current tool is drawn sunken and every other cell raised. This is the only visible
        // mark of the selection.
        option.state |= tool == m_tool ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, this);
        const QString name = toolName(tool);
        // The 17 x 15 icon: the tool's first character in a small framed square.
        const QRect icon(cell.left() + 1, cell.top() + 2, 17, 15);
        p.setPen(QColor(30, 30, 90));
        p.drawRect(icon.adjusted(1, 0, -2, -1));
        p.drawText(icon, Qt::AlignCenter, name.left(1));
        p.setPen(palette().buttonText().color());
        // A name longer than its cell is drawn narrower rather than cut.
        const QRect textRect(cell.left() + 20, cell.top(), cell.width() - 22, cell.height());
        QFont font = CPageFrameWnd::tabFont();
        const int width = QFontMetrics(font).horizontalAdvance(name);
        if (width > textRect.width()) {
            // The stretch is the ratio of room to text width in percent, floored at 50. With 60
            // pixels of room, a 120-pixel name gets 50 and an 80-pixel name gets 75. A name more
            // than twice too wide is still only halved.
            font.setStretch(std::max(50, textRect.width() * 100 / width));
            p.setFont(font);
        }
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        // The stretched font is dropped again, so the next cell's icon letter and name start from
        // the plain tab font.
        p.setFont(CPageFrameWnd::tabFont());
    }
}

void ToolGridPage::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int tool = toolAtGridPoint(pos.x(), pos.y());
    // toolAtGridPoint gives a negative value between or outside the cells; such clicks change
    // nothing and emit nothing.
    if (tool < 0)
        return;
    // The cell is pushed before the signal goes out, so the grid already shows the choice when
    // listeners react.
    setCurrentTool(tool);
    emit toolChosen(tool);
}

InfoPage::InfoPage(QWidget* parent)
    : ControlPage(parent)
{
    // Column 0 holds the row title, columns 1 and 3 the axis labels, and columns 2 and 4 the value
    // fields.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Each field goes into both lookups: the control id table through add, and m_fields by index.
    auto field = [this](int index) {
        auto* label = add(kInfoControlIds[size_t(index)], new QLabel(this));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(44);
        m_fields[size_t(index)] = label;
        return label;
    };
    auto pair = [&](int row, const char* title, int first, int second) {
        grid->addWidget(new QLabel(uiText(title), this), row, 0);
        grid->addWidget(new QLabel(uiText("横"), this), row, 1);
        grid->addWidget(field(first), row, 2);
        grid->addWidget(new QLabel(uiText("縦"), this), row, 3);
        grid->addWidget(field(second), row, 4);
    };
    pair(0, "位置", INFO_X, INFO_Y);
    pair(1, "始点", INFO_START_X, INFO_START_Y);
    pair(2, "終点", INFO_END_X, INFO_END_Y);
    pair(3, "中心", INFO_CENTRE_X, INFO_CENTRE_Y);
    pair(4, "幅", INFO_WIDTH, INFO_HEIGHT);
    // The last rows break the pair pattern. Row 5 has a single field. Row 7 continues the colour
    // row without a title of its own.
    grid->addWidget(new QLabel(uiText("長さ"), this), 5, 0);
    grid->addWidget(field(INFO_LENGTH), 5, 2);
    grid->addWidget(new QLabel(uiText("色"), this), 6, 0);
    grid->addWidget(new QLabel(uiText("赤"), this), 6, 1);
    grid->addWidget(field(INFO_RED), 6, 2);
    grid->addWidget(new QLabel(uiText("緑"), this), 6, 3);
    grid->addWidget(field(INFO_GREEN), 6, 4);
    grid->addWidget(new QLabel(uiText("青"), this), 7, 1);
    grid->addWidget(field(INFO_BLUE), 7, 2);
    grid->addWidget(new QLabel(uiText("高さ"), this), 8, 0);
    grid->addWidget(field(INFO_PIXEL_HEIGHT), 8, 2);
    grid->addWidget(new QLabel(uiText("透"), this), 8, 3);
    grid->addWidget(field(INFO_ALPHA), 8, 4);
}

void InfoPage::showInfo(const InfoInput& input)
{
    // computeInfo decides which fields apply. A field it does not mark as shown is blanked rather
    // than left with an older value.
    const InfoValues values = computeInfo(input);
    for (int f = 0; f < INFO_FIELD_COUNT; ++f)
        m_fields[size_t(f)]->setText(
            values.shown[size_t(f)] ? QString::number(values.value[size_t(f)]) : QString());
}

void InfoPage::clear()
{
    for (QLabel* label : m_fields)
        label->clear();
}

QString InfoPage::fieldText(int id) const
{
    // An id that names no label gives an empty string.
    const auto* label = control<QLabel>(id);
    return label ? label->text() : QString();
}

} // namespace pnix
