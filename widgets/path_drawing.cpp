/*
 * Draws each sub-path as a chain of cubic segments from its first anchor and, where the level
 * shows points, the anchor boxes and handles, then recurses into groups.
 */
#include "widgets/path_drawing.h"

#include <QPainter>
#include <QPainterPath>

namespace pnix {

namespace {

// showAll is false for the outer level and becomes each group's own selected flag below, so a
// group inside a selected group shows its points only if it or its sub-paths are selected.
void drawLevel(QPainter& painter, const PathSet& set, bool showAll, const std::function<QPointF(PointD)>& at)
{
    // Filled boxes use the pen colour read once here, so they match the outlines.
    const QColor fill = painter.pen().color();
    for (const SubPath& sub : set.subPaths) {
        if (sub.points.empty())
            continue;
        QPainterPath curve(at(sub.points.front().anchor));
        for (int i = 0; i < sub.segmentCount(); ++i) {
            const CubicSegment c = segmentOf(sub, i);
            curve.cubicTo(at(c.p1), at(c.p2), at(c.p3));
        }
        painter.drawPath(curve);
        if (!(showAll || sub.selected))
            continue;
        for (const PathPoint& point : sub.points) {
            const QPointF a = at(point.anchor);
            const QRectF box(a.x() - 2.5, a.y() - 2.5, 5, 5);
            if (point.selected()) {
                painter.fillRect(box, fill);
                for (int which = 1; which <= 2; ++which) {
                    if (which == 1 ? !point.control1InEffect() : !point.control2InEffect())
                        continue;
                    const QPointF h = at(which == 1 ? point.control1 : point.control2);
                    painter.drawLine(a, h);
                    painter.drawEllipse(h, 2.5, 2.5);
                }
            } else {
                painter.drawRect(box);
            }
        }
    }
    for (const PathGroup& group : set.groups)
        drawLevel(painter, group, group.selected, at);
}

} // namespace

void drawPathSet(QPainter& painter, const PathSet& set, const std::function<QPointF(PointD)>& at)
{
    drawLevel(painter, set, false, at);
}

} // namespace pnix
