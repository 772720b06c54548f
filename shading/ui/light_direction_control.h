#pragma once
// LightDirectionControl: the light position on the direction disk. 256 units span the control's
// width and height, so the disk of radius 128 fills it. A press inside the disk puts the light
// there; moving with the button held keeps moving it, never off the disk. Every press, move and
// release tells the host (kCommandNotify).
#include <QPalette>
#include <QWidget>

class QPainter;

namespace pnix {

class LightDirectionControl : public QWidget {
    Q_OBJECT
public:
    explicit LightDirectionControl(QWidget* parent = nullptr);

    int positionX() const { return m_x; }
    int positionY() const { return m_y; }
    // Repaints when it changes; tells the host nothing.
    void setPosition(int x, int y);

    // The position under a client point: ((px - W/2) * 256 / W, (py - H/2) * 256 / H), truncated
    // towards zero.
    QPoint positionAt(QPoint client) const;
    // Whether a client point lies inside the ellipse inscribed in the client rectangle.
    bool insideDisk(QPoint client) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveTo(QPoint position);

    int m_x = 0;
    int m_y = 0;
    bool m_dragging = false;
};

// Draws the etched edge the owner-drawn controls have around their client rectangle.
void drawEtchedFrame(QPainter& painter, const QRect& rect, const QPalette& palette);

} // namespace pnix
