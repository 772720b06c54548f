/*
 * Draws and edits the light's direction as a point on a disk. positionAt maps client coordinates
 * onto a square of 256 steps centred on the widget. A press inside the disk starts a drag, each
 * move pulls the point back onto the disk of radius kLightDiskRadius, and the press, every move
 * and the release all notify the host. drawEtchedFrame also draws the border of the curve graph.
 */
#include "shading/ui/light_direction_control.h"

#include "shading/light_settings.h"
#include "widgets/control_host.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace pnix {

void drawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette)
{
    // Two outlines one pixel apart, dark then light, give the frame its etched look.
    const QRect r = rect.adjusted(0, 0, -1, -1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(palette.color(QPalette::Mid));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(palette.color(QPalette::Light));
    painter.drawRect(r.adjusted(1, 1, 0, 0));
}

LightDirectionControl::LightDirectionControl(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
}

void LightDirectionControl::setPosition(int x, int y)
{
    // Setting the same position skips the repaint; unlike moveTo, this never notifies the host.
    if (x == m_x && y == m_y)
        return;
    m_x = x;
    m_y = y;
    update();
}

QPoint LightDirectionControl::positionAt(QPoint client) const
{
    // Width and height are at least 1, so the division cannot be by zero. Example: width 200 and x
    // = 150 give (150 - 100) * 256 / 200 = 64, with integer division truncating toward zero.
    const int w = std::max(1, width()), h = std::max(1, height());
    return { (client.x() - w / 2) * 256 / w, (client.y() - h / 2) * 256 / h };
}

bool LightDirectionControl::insideDisk(QPoint client) const
{
    // In doubles about the centre of the client rectangle, so that both axes count alike.
    const double rx = width() / 2.0, ry = height() / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    // Distances are measured from pixel centres and scaled on each axis, so a widget that is not
    // square gives an ellipse.
    const double dx = (client.x() + 0.5 - rx) / rx, dy = (client.y() + 0.5 - ry) / ry;
    return dx * dx + dy * dy <= 1.0;
}

void LightDirectionControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    drawEtchedFrame(p, rect(), palette());
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int cx = inner.left() + inner.width() / 2, cy = inner.top() + inner.height() / 2;
    if (isEnabled()) {
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawEllipse(inner.adjusted(0, 0, -1, -1));
    }
    p.setPen(Qt::black);
    p.drawLine(cx, inner.top(), cx, inner.bottom());
    p.drawLine(inner.left(), cy, inner.right(), cy);
    if (isEnabled()) {
        // This reverses positionAt: 64 on a 200-pixel width lands 50 pixels right of the centre.
        const int mx = cx + m_x * width() / 256, my = cy + m_y * height() / 256;
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRect(mx - 2, my - 2, 4, 4));
    }
}

void LightDirectionControl::moveTo(QPoint position)
{
    int x = position.x(), y = position.y();
    const double r = std::hypot(double(x), double(y));
    // For example, (300, 400) has r = 500, so each coordinate is scaled by kLightDiskRadius / 500
    // and truncated toward zero; truncation cannot lengthen the vector.
    if (r > kLightDiskRadius) {
        // Onto the rim, truncated so that the point stays on the disk.
        x = int(x * kLightDiskRadius / r);
        y = int(y * kLightDiskRadius / r);
    }
    setPosition(x, y);
    notifyHost(this, notify_code::kCommandNotify);
}

void LightDirectionControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !insideDisk(event->position().toPoint()))
        return;
    m_dragging = true;
    const QPoint at = positionAt(event->position().toPoint());
    // The press position is used as it is, without the rim clamp that moveTo applies.
    m_x = at.x();
    m_y = at.y();
    update();
    notifyHost(this, notify_code::kCommandNotify);
}

void LightDirectionControl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        moveTo(positionAt(event->position().toPoint()));
}

void LightDirectionControl::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends a drag.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    notifyHost(this, notify_code::kCommandNotify);
}

} // namespace pnix
