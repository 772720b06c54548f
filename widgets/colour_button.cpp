/*
 * ColourButton is a push button whose clicks and drawing depend on an integer kind. Some kinds
 * show or choose a single colour, kinds 2 and 6 show the tool's colour pair, and kinds 3 and 4
 * toggle a pressed state and show a texture thumbnail. The pair and texture kinds go through a
 * ToolColourSource, which is the button's own source if it has one and otherwise the default
 * shared by every button. Each click reaches onClicked through QAbstractButton::clicked. onClicked
 * uses the point recorded by mousePressEvent to find the area under the pointer, and then notifies
 * the host.
 */
#include "widgets/colour_button.h"

#include "core/channel_image.h"
#include "shell/control_rules.h"
#include "widgets/control_host.h"
#include "widgets/control_pictures.h"
#include "widgets/ui_rect.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

namespace pnix {
namespace {

// Shared by every button without a source of its own; it may be null, so each user checks it.
ToolColourSource* g_defaultSource = nullptr;

} // namespace

ColourButton::ColourButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // The host hears of clicks only through the 0x6000 notification.
    setProperty("pnixOwnNotify", true);
    // Keyboard presses also click the button; onClicked then falls back to the pointer's current
    // position.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &ColourButton::onClicked);
}

void ColourButton::setDefaultSource(ToolColourSource* source)
{
    g_defaultSource = source;
}

ToolColourSource* ColourButton::source() const
{
    return m_source ? m_source : g_defaultSource;
}

void ColourButton::setKind(int kind)
{
    m_kind = kind;
    // The cursor depends on the kind, so it is refreshed at once rather than on the next
    // enterEvent.
    updateCursor();
    update();
}

void ColourButton::setColour(uint32_t colour)
{
    // An equal colour skips the repaint.
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ColourButton::setCheckState(int state)
{
    // Any value other than 0 or 1 is ignored and leaves the state as it was.
    if (state != 0 && state != 1)
        return;
    m_checked = state == 1;
    update();
}

QSize ColourButton::sizeHint() const
{
    return QSize(48, 24);
}

// Only kinds 1, 5 and 6 get a cursor of their own; every other kind goes back to the parent's
// cursor.
void ColourButton::updateCursor()
{
    switch (m_kind) {
    case 1:
        setCursor(controlCursor(134));
        break;
    case 5:
    case 6:
        setCursor(controlCursor(167));
        break;
    default:
        unsetCursor();
        break;
    }
}

void ColourButton::enterEvent(QEnterEvent* event)
{
    updateCursor();
    QAbstractButton::enterEvent(event);
}

void ColourButton::mousePressEvent(QMouseEvent* event)
{
    // Kept for onClicked, which clears it after use.
    m_pressPoint = event->position().toPoint();
    m_hasPressPoint = true;
    QAbstractButton::mousePressEvent(event);
}

void ColourButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only kind 2 gives a double click its own meaning; for the other kinds it goes to Qt as a
    // second click.
    if (m_kind != 2) {
        QAbstractButton::mouseDoubleClickEvent(event); // a second click
        return;
    }
    ToolColourSource* s = source();
    // Nothing happens without a source, without a chooser service, or for a button other than the
    // left one.
    if (!s || event->button() != Qt::LeftButton || !controlServices().chooseColour)
        return;
    if (std::optional<uint32_t> chosen = controlServices().chooseColour(s->drawingColour(), this)) {
        s->setDrawingColour(*chosen);
        update();
    }
}

void ColourButton::onClicked()
{
    // The area under the pointer: where the button was pressed, or for a key press where the
    // pointer is now.
    QPoint at = m_hasPressPoint ? m_pressPoint : mapFromGlobal(QCursor::pos());
    // Cleared so that a later key press uses the pointer's position rather than this press's stale
    // point.
    m_hasPressPoint = false;
    const Rect client { 0, 0, width(), height() };
    ToolColourSource* s = source();
    switch (m_kind) {
    case 0:
        if (controlServices().chooseColour) {
            // The chooser starts from the current colour; an empty result leaves the colour
            // unchanged.
            if (std::optional<uint32_t> chosen = controlServices().chooseColour(m_colour, this))
                setColour(*chosen);
        }
        break;
    case 1:
        if (s)
            setColour(s->drawingColour());
        break;
    case 2:
        if (s) {
            // The area is computed against the whole client rectangle, the same one drawPair uses
            // to place the squares.
            switch (colourButtonAreaAt(client, at.x(), at.y())) {
            case ColourButtonArea::Foreground:
                s->setColourChoice(true);
                break;
            case ColourButtonArea::Background:
                s->setColourChoice(false);
                break;
            case ColourButtonArea::Swap:
                s->swapColours();
                break;
            case ColourButtonArea::None:
                break;
            }
            update();
        }
        break;
    case 3:
    case 4:
        // The checked state is the button's own flag rather than QAbstractButton's, and paintEvent
        // shows it sunken.
        m_checked = !m_checked;
        update();
        break;
    case 6:
        if (s) {
            ColourButtonArea area = colourButtonAreaAt(client, at.x(), at.y());
            if (area == ColourButtonArea::Foreground)
                setColour(s->toolColour(true));
            else if (area == ColourButtonArea::Background)
                setColour(s->toolColour(false));
        }
        break;
    default: // 5, 7: nothing of their own
        break;
    }
    // Reached for every kind, even when nothing changed or no source exists, so the host hears of
    // each click.
    notifyHost(this, notify_code::kCommandNotify);
}

void ColourButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    auto drawFrame = [&](bool flat) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = r;
        if (isDown() || m_checked)
            option.state |= QStyle::State_Sunken;
        else
            option.state |= QStyle::State_Raised;
        if (flat)
            option.features |= QStyleOptionButton::Flat;
        // The style's focus state is removed so that focus shows only as drawFocus's rectangle on
        // the inner area.
        option.state &= ~QStyle::State_HasFocus;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    };
    auto drawFocus = [&](const QRect& area) {
        if (!hasFocus())
            return;
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = area;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
    };
    // The 2-pixel inset keeps the bevel visible around the colour.
    const QRect inner = r.adjusted(2, 2, -2, -2);
    switch (m_kind) {
    case 0:
    case 1:
        drawFrame(false);
        if (isEnabled()) {
            p.fillRect(inner, colourFromRef(m_colour));
            drawFocus(inner);
        }
        break;
    case 5:
    case 7:
        drawFrame(true);
        if (isEnabled())
            p.fillRect(inner, colourFromRef(m_colour));
        break;
    case 2:
    case 6:
        // The pair kinds draw no frame at all; only kind 2 marks the current square.
        if (isEnabled())
            drawPair(p, m_kind == 2);
        break;
    case 3:
    case 4:
        drawFrame(false);
        if (isEnabled()) {
            drawTexture(p, m_kind == 4);
            drawFocus(inner);
        }
        break;
    default:
        drawFrame(false);
        break;
    }
}

void ColourButton::drawPair(QPainter& p, bool markDrawing)
{
    ToolColourSource* s = source();
    if (!s)
        return;
    const Rect client { 0, 0, width(), height() };
    auto square = [&](ColourButtonArea area, uint32_t colour, bool marked) {
        QRect box = toQRect(colourButtonAreaRect(client, area));
        if (box.isEmpty())
            return;
        // Each outline shrinks the box by one pixel on every side; for example, a 20 by 20 box
        // keeps a 14 by 14 fill.
        if (marked) {
            // Three 1-pixel outlines from the outside in: white, black, white.
            const QColor outlines[] = { Qt::white, Qt::black, Qt::white };
            for (const QColor& c : outlines) {
                p.setPen(c);
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0, 0, -1, -1));
                box.adjust(1, 1, -1, -1);
            }
        } else {
            // A 2-pixel sunken edge.
            const QColor dark = palette().color(QPalette::Dark), shadow = palette().color(QPalette::Shadow);
            const QColor light = palette().color(QPalette::Light), mid = palette().color(QPalette::Midlight);
            auto edge = [&](const QColor& topLeft, const QColor& bottomRight) {
                QRect e = box.adjusted(0, 0, -1, -1);
                p.setPen(topLeft);
                p.drawLine(e.topLeft(), e.topRight());
                p.drawLine(e.topLeft(), e.bottomLeft());
                p.setPen(bottomRight);
                p.drawLine(e.bottomLeft(), e.bottomRight());
                p.drawLine(e.topRight(), e.bottomRight());
                box.adjust(1, 1, -1, -1);
            };
            // Two edges shrink the box by two pixels on every side, so 20 by 20 leaves 16 by 16.
            edge(dark, light);
            edge(shadow, mid);
        }
        // A small area can be used up entirely by its edges, leaving nothing to fill.
        if (!box.isEmpty())
            p.fillRect(box, colourFromRef(colour));
    };
    bool choice = s->colourChoice();
    // The background square is drawn first, so the foreground lies on top wherever the two
    // rectangles share pixels.
    square(ColourButtonArea::Background, s->toolColour(false), markDrawing && !choice);
    square(ColourButtonArea::Foreground, s->toolColour(true), markDrawing && choice);
    if (markDrawing)
        p.drawPixmap(width() - 12, 0, controlBitmap(203));
}

void ColourButton::drawTexture(QPainter& p, bool height)
{
    ToolColourSource* s = source();
    if (!s)
        return;
    const ChannelImage* thumbnail = s->textureThumbnail(height);
    if (!thumbnail || thumbnail->isEmpty())
        return;
    // A 32 by 32 square centred in the button; for example, a 48 by 40 button puts it at 8, 4.
    const QRect square(width() / 2 - 16, this->height() / 2 - 16, 32, 32);
    QImage picture = renderThumbnail(*thumbnail);
    if (!picture.isNull())
        p.drawImage(square.topLeft(), picture, QRect(0, 0, 32, 32));
    const int type = s->textureImageType(height);
    const int bottom = square.top() + square.height();
    // With bit 8 also set, the first bitmap moves up 8 pixels so that the second one fits in the
    // bottom 8 rows below it.
    if (type & 7)
        p.drawPixmap(square.left(), (type & 8) ? bottom - 16 : bottom - 8, controlBitmap(226));
    if (type & 8)
        p.drawPixmap(square.left(), bottom - 8, controlBitmap(227));
}

} // namespace pnix
