/*
 * Draws and handles two small widgets. MenuButton is a bevelled push button with a small bitmap at
 * its right edge; it notifies the host and emits pressed on the left-button press itself.
 * PathLabel keeps a path of at most kMaxLength characters and shortens it to the widget's width
 * when painting.
 */
#include "widgets/small_controls.h"

#include "widgets/control_host.h"
#include "widgets/control_pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace pnix {

MenuButton::MenuButton(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    // Minimum horizontally lets the button grow beyond its text width, while the height stays at
    // the hint.
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void MenuButton::setText(const QString& text)
{
    m_text = text;
    // The text width feeds sizeHint, so the layout is told about the change before the repaint.
    updateGeometry();
    update();
}

QPoint MenuButton::menuPoint() const
{
    // One pixel below the bottom edge, so a menu opened there does not cover the button.
    return mapToGlobal(rect().bottomLeft() + QPoint(0, 1));
}

QSize MenuButton::sizeHint() const
{
    QFontMetrics fm = fontMetrics();
    // The 24 extra pixels leave room around the text, including for the bitmap drawn 7 pixels from
    // the right edge.
    return QSize(fm.horizontalAdvance(m_text) + 24, fm.height() + 10);
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    option.state |= QStyle::State_Raised; // never drawn pushed
    // Clearing the focus flag keeps the bevel free of a focus frame.
    option.state &= ~QStyle::State_HasFocus;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    p.drawPixmap(width() - 7, height() / 2 - 4, controlBitmap(204, !isEnabled()));
}

void MenuButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Acts on the press rather than the release, so the owner can open its menu while the button
    // is still held.
    notifyHost(this, notify_code::kCommandNotify);
    emit pressed();
}

PathLabel::PathLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PathLabel::setText(const QString& path)
{
    m_text = path.left(kMaxLength);
    // The tooltip holds the whole stored path, since the painted text may be shortened.
    setToolTip(m_text);
    update();
}

QString PathLabel::shownText(int width) const
{
    QFontMetrics fm = fontMetrics();
    if (fm.horizontalAdvance(m_text) <= width)
        return m_text;
    const QString ellipsis(QChar(0x2026));
    int slash = int(m_text.lastIndexOf(QLatin1Char('/')));
    if (slash >= 0) {
        const QString tail = m_text.mid(slash); // "/name"
        // The longest start that leaves room for the ellipsis and the name.
        for (int keep = slash; keep >= 0; --keep) {
            // For "/a/bb/c.txt" the loop tries "/a/bb…/c.txt", then "/a/b…/c.txt", down to
            // "…/c.txt" when keep reaches 0.
            QString candidate = m_text.left(keep) + ellipsis + tail;
            if (fm.horizontalAdvance(candidate) <= width)
                return candidate;
        }
    }
    // Reached when the text has no slash, or when even the ellipsis and the name do not fit.
    return fm.elidedText(m_text, Qt::ElideMiddle, width);
}

QSize PathLabel::sizeHint() const
{
    QFontMetrics fm = fontMetrics();
    // Long paths ask for at most 300 pixels; shownText shortens them to whatever width is actually
    // given.
    return QSize(std::min(fm.horizontalAdvance(m_text), 300) + 2, fm.height() + 2);
}

QSize PathLabel::minimumSizeHint() const
{
    return QSize(20, fontMetrics().height() + 2);
}

void PathLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText(width()));
}

} // namespace pnix
