/*
 * A numeric slider field: a bar whose filled width shows the value between minimum and maximum, a
 * label on the left, the value text on the right, and a strip of up/down arrow buttons at its
 * right edge. Mouse presses and drags, arrow keys and the arrow strip all go through setValue,
 * which clamps, repaints, notifies the host and emits valueChanged only when the value changes.
 * The value text comes either from a format string with a numerator/denominator scale or, with
 * custom text, from the control host.
 */
#include "widgets/slider_edit.h"

#include "resources/strings.h"
#include "shell/control_rules.h"
#include "widgets/control_host.h"
#include "widgets/control_pictures.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace pnix {
namespace {

constexpr int kArrowButtonsId = 50;
constexpr int kTextInset = 5;

} // namespace

SliderEdit::SliderEdit(QWidget* parent)
    : QWidget(parent)
    , m_arrows(new SliderArrows(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole bar and the arrow strip covers the rest, so Qt needn't clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SliderEdit::configure(
    int labelId, int formatId, int minimum, int maximum, bool customText, int numerator, int denominator)
{
    // An id of 0 keeps the current label or format.
    if (labelId != 0)
        m_label = uiText(labelId);
    if (formatId != 0)
        m_format = std::string(loadString(formatId));
    m_minimum = minimum;
    // A maximum below the minimum collapses the range to the single value minimum.
    m_maximum = std::max(minimum, maximum);
    m_customText = customText;
    m_numerator = numerator;
    m_denominator = denominator;
    update();
}

void SliderEdit::setLabelText(const QString& label)
{
    m_label = label;
    update();
}

void SliderEdit::setFormatText(const std::string& format)
{
    m_format = format;
    update();
}

int SliderEdit::value() const
{
    // Clamped on read because configure can narrow the range without touching m_position.
    return clampSliderValue(m_position, m_minimum, m_maximum);
}

void SliderEdit::setValue(int v)
{
    int next = clampSliderValue(v, m_minimum, m_maximum);
    // An unchanged value sends no notification, so dragging within one value repeats nothing.
    if (next == m_position)
        return;
    m_position = next;
    update();
    notifyHost(this, notify_code::kTextChanged);
    emit valueChanged(next);
}

void SliderEdit::repaintAll()
{
    // Repaints every SliderEdit in the application, since all of them read the same slider colours
    // when painting.
    const QList<QWidget*> widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        if (auto* slider = qobject_cast<SliderEdit*>(w))
            slider->update();
    }
}

QRect SliderEdit::barRect() const
{
    // The arrow strip's width comes off the right; a widget narrower than the strip gets an empty
    // bar.
    return QRect(0, 0, std::max(0, width() - SliderArrows::kWidth), height());
}

QWidget* SliderEdit::arrowButtons() const
{
    return m_arrows;
}

QString SliderEdit::valueText() const
{
    if (m_customText) {
        SliderTextRequest request;
        request.controlId = controlId(this);
        request.value = value();
        request.maximum = m_maximum;
        request.minimum = m_minimum;
        request.numerator = m_numerator;
        request.denominator = m_denominator;
        // Without a host, or when the host declines, the value text is empty; an over-long answer
        // is cut to kSliderTextMax.
        if (ControlHost* host = findControlHost(this); host && host->sliderText(request)) {
            if (request.text.size() > kSliderTextMax)
                request.text.resize(kSliderTextMax);
            return uiText(request.text);
        }
        return {};
    }
    // The value is scaled by numerator/denominator before formatting.
    return uiText(formatSliderNumber(m_format, sliderDisplayNumber(value(), m_numerator, m_denominator)));
}

QSize SliderEdit::sizeHint() const
{
    QFontMetrics fm = fontMetrics();
    int text
        = fm.horizontalAdvance(m_label) + fm.horizontalAdvance(QStringLiteral("0000000")) + 2 * kTextInset;
    return QSize(std::max(150, text) + SliderArrows::kWidth, fm.height() + 8);
}

QSize SliderEdit::minimumSizeHint() const
{
    QFontMetrics fm = fontMetrics();
    return QSize(fm.horizontalAdvance(m_label) + fm.horizontalAdvance(QStringLiteral("000")) + 2 * kTextInset
            + SliderArrows::kWidth,
        fm.height() + 8);
}

void SliderEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect bar = barRect();
    if (isEnabled()) {
        // The bar is filled up to the value and the rest is drawn in the background colour; a
        // disabled slider gets a flat button colour and no value bar.
        int w = sliderBarWidth(value(), m_minimum, m_maximum, bar.width());
        p.fillRect(QRect(bar.left(), bar.top(), w, bar.height()), colourFromRef(sliderColours().bar));
        p.fillRect(QRect(bar.left() + w, bar.top(), bar.width() - w, bar.height()),
            colourFromRef(sliderColours().back));
    } else {
        p.fillRect(bar, palette().color(QPalette::Button));
    }
    QRect text = bar.adjusted(kTextInset, 0, -kTextInset, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, valueText());
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = bar.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    }
}

int SliderEdit::valueAt(int x) const
{
    QRect bar = barRect();
    // Measured over the bar only; any result out of range is clamped by setValue at the latest.
    return sliderValueAt(x, bar.left(), bar.left() + bar.width(), m_minimum, m_maximum);
}

void SliderEdit::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return; // the other buttons do nothing
    // The value jumps to the press point before focus is taken, and m_dragging keeps
    // mouseMoveEvent following the pointer until the left button is released.
    setValue(valueAt(event->position().toPoint().x()));
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_dragging = true;
}

void SliderEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        setValue(valueAt(event->position().toPoint().x()));
}

void SliderEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void SliderEdit::mouseDoubleClickEvent(QMouseEvent*)
{
    // Ignored: the second press of a double click does not set the value again.
}

void SliderEdit::keyPressEvent(QKeyEvent* event)
{
    // Left and Right move by the event's repeat count (at least 1), so a count of 3 from 10 gives
    // 7; Up and Down always step by 1.
    int count = std::max(1, event->count());
    switch (event->key()) {
    case Qt::Key_Left:
        setValue(value() - count);
        break;
    case Qt::Key_Right:
        setValue(value() + count);
        break;
    case Qt::Key_Up:
        setValue(value() + 1);
        break;
    case Qt::Key_Down:
        setValue(value() - 1);
        break;
    default:
        // Escape, Return and the rest belong to the dialog.
        event->ignore();
        return;
    }
    event->accept();
}

void SliderEdit::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void SliderEdit::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void SliderEdit::resizeEvent(QResizeEvent*)
{
    // The arrow strip always sits flush right at full height.
    m_arrows->setGeometry(std::max(0, width() - SliderArrows::kWidth), 0, SliderArrows::kWidth, height());
}

SliderArrows::SliderArrows(SliderEdit* slider)
    : QWidget(slider)
    , m_slider(slider)
{
    setControlId(this, kArrowButtonsId);
    setObjectName(QStringLiteral("sliderArrows"));
    setFocusPolicy(Qt::NoFocus);
    // The timeout resets the interval because mousePressEvent restarts the timer with a 400 ms
    // delay: one step on press, the next after 400 ms, then one every 60 ms until release.
    m_repeat.setInterval(60);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        m_repeat.setInterval(60);
        step();
    });
}

void SliderArrows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const int half = r.height() / 2;
    QRect up(0, 0, r.width(), half), down(0, half, r.width(), r.height() - half);
    const QColor face = palette().color(QPalette::Button);
    for (const QRect& box : { up, down }) {
        // The half in the held direction is drawn darker.
        bool pressed = (box == up && m_direction > 0) || (box == down && m_direction < 0);
        p.fillRect(box, pressed ? face.darker(120) : face);
        p.setPen(palette().color(QPalette::Dark));
        p.drawRect(box.adjusted(0, 0, -1, -1));
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(
        palette().color(m_slider->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const double cx = r.width() / 2.0;
    // The triangle's half-width is a third of the half height, capped at 3: a 20-pixel strip gives
    // half 10 and a = 3, and a 6-pixel strip gives a = 1.
    const double a = std::min(3.0, half / 3.0);
    // dir 1 puts the base below the centre and the apex above it, an upward arrow; −1 flips it.
    auto triangle = [&](double cy, int dir) {
        QPolygonF t({ QPointF(cx - a, cy + dir * a / 2), QPointF(cx + a, cy + dir * a / 2),
            QPointF(cx, cy - dir * a / 2) });
        p.drawPolygon(t);
    };
    triangle(up.center().y() + 0.5, 1);
    triangle(down.center().y() + 0.5, -1);
}

void SliderArrows::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_slider->isEnabled())
        return;
    // The upper half steps up (+1) and the lower half down; presses on a disabled slider are
    // ignored.
    m_direction = event->position().y() < height() / 2.0 ? 1 : -1;
    step();
    m_repeat.start(400); // a held button repeats after a pause
    update();
}

void SliderArrows::mouseReleaseEvent(QMouseEvent*)
{
    // A release of any button stops the repeat.
    m_direction = 0;
    m_repeat.stop();
    update();
}

void SliderArrows::step()
{
    // A zero direction, with no button held, leaves the value alone.
    if (m_direction != 0)
        m_slider->setValue(m_slider->value() + m_direction);
}

} // namespace pnix
