/*
 * Edits the curves with a widget. Each press hit-tests the selected curve's PathEditor in the
 * current mode and may start a drag, recorded in m_drag and m_hit; each move applies the drag and
 * tells the host, and release ends it. The selected group's three curves are painted through the
 * editors' shared mapping frame, which updateFrames refreshes on construction, resize and load.
 * markSelectedSubPaths keeps the sub-paths' selection flags in step with m_selected after anything
 * replaces or copies paths.
 */
#include "shading/ui/angle_curve_graph.h"

#include "shading/ui/light_direction_control.h"
#include "widgets/control_host.h"
#include "widgets/control_pictures.h"
#include "widgets/path_drawing.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace pnix {

uint32_t curveColour(int curve, bool selected)
{
    // Colours are 0x00BBGGRR, so index 0 is red, 1 is green and 2 is blue.
    static constexpr uint32_t kDim[3] = { 0x071346, 0x04460F, 0x460B03 };
    static constexpr uint32_t kBright[3] = { 0x0000FF, 0x00FF00, 0xFF0000 };
    // Out-of-range curve numbers are clamped first: 7 becomes curve 5, which is channel 2. Curves
    // 0 and 3 share channel 0.
    const int channel = std::clamp(curve, 0, kCurveCount - 1) % 3;
    return selected ? kBright[channel] : kDim[channel];
}

namespace {

bool isEndPoint(const PathSet& set, int subPath, int point)
{
    if (subPath < 0 || subPath >= int(set.subPaths.size()))
        return false;
    // An out-of-range sub-path has no end points; point 0 and the last point count as ends.
    const int last = int(set.subPaths[size_t(subPath)].points.size()) - 1;
    return point == 0 || point == last;
}

PathPoint* pointOf(PathSet& set, int subPath, int point)
{
    if (subPath < 0 || subPath >= int(set.subPaths.size()))
        return nullptr;
    SubPath& sub = set.subPaths[size_t(subPath)];
    // Returns null for any index outside the sub-path, so callers can test the result before using
    // it.
    return point >= 0 && point < int(sub.points.size()) ? &sub.points[size_t(point)] : nullptr;
}

// Makes `point` the only selected point of its sub-path.
void selectOnly(SubPath& sub, int point)
{
    for (int i = 0; i < int(sub.points.size()); ++i)
        sub.points[size_t(i)].setSelected(i == point);
}

void shiftPoint(PathPoint& p, double dx, double dy)
{
    // The anchor and both handles move together, so the shape of the point's handles is kept.
    for (PointD* q : { &p.anchor, &p.control1, &p.control2 }) {
        q->x += dx;
        q->y += dy;
    }
}

} // namespace

AngleCurveGraph::AngleCurveGraph(QWidget* parent)
    : QWidget(parent)
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    // The editors get their bounds before the first paint or hit test.
    updateFrames();
}

MapRect AngleCurveGraph::mappingFrame() const
{
    const double w = width(), h = height();
    // The frame depends on the widget's size, so updateFrames reapplies it on every resize.
    return { w - 2, h - 2, 2, 2 };
}

void AngleCurveGraph::updateFrames()
{
    const MapRect frame = mappingFrame();
    for (PathEditor& e : m_editors)
        e.setBounds(frame);
}

void AngleCurveGraph::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateFrames();
}

void AngleCurveGraph::loadCurves(const LightSettings& light)
{
    // Any drag in progress is dropped, because its hit indices would point into replaced paths.
    m_drag = Drag::Idle;
    m_hit = PathHit {};
    updateFrames();
    for (int i = 0; i < kCurveCount; ++i) {
        PathEditor& e = m_editors[size_t(i)];
        e.clear();
        const MemoryBlock& records = light.angleCurves[size_t(i)];
        if (records.size() > 0)
            e.loadRecords(records);
    }
    // Loading leaves the sub-paths' selection flags as they were loaded; this sets them from
    // m_selected.
    markSelectedSubPaths();
    update();
}

void AngleCurveGraph::markSelectedSubPaths()
{
    // Only the selected curve shows its points, and only its points can be hit.
    for (int i = 0; i < kCurveCount; ++i)
        for (SubPath& sub : m_editors[size_t(i)].paths().subPaths)
            sub.selected = i == m_selected;
}

void AngleCurveGraph::selectCurve(int curve)
{
    curve = std::clamp(curve, 0, kCurveCount - 1);
    // Reselecting the current curve keeps any drag alive and skips the repaint.
    if (curve == m_selected)
        return;
    m_selected = curve;
    // The drag stops when the selection changes, because m_hit refers to the old curve's paths.
    m_drag = Drag::Idle;
    markSelectedSubPaths();
    update();
}

void AngleCurveGraph::setEditMode(int mode)
{
    // Out-of-range modes are clamped; mode 3 goes to the default branch of the press switch.
    m_mode = std::clamp(mode, 0, 3);
}

void AngleCurveGraph::copyToGroup()
{
    // Curves below HighlightRed form the diffuse group, and each group is three consecutive curves
    // from its first. For example, with the second highlight curve selected, HighlightRed and
    // HighlightRed + 2 are overwritten.
    const int first = m_selected < HighlightRed ? DiffuseRed : HighlightRed;
    for (int i = first; i < first + 3; ++i)
        if (i != m_selected)
            m_editors[size_t(i)].paths() = m_editors[size_t(m_selected)].paths();
    // The copies carry the selected curve's sub-path flags, which are true; this clears them on
    // the two other curves.
    markSelectedSubPaths();
    update();
    changed();
}

void AngleCurveGraph::changed()
{
    notifyHost(this, notify_code::kCommandNotify);
}

void AngleCurveGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    drawEtchedFrame(p, rect(), palette());
    const QRect inner = rect().adjusted(2, 2, -2, -2);
    const int w = inner.width(), h = inner.height();
    if (isEnabled())
        p.fillRect(inner, Qt::white);
    p.setPen(QPen(QColor(100, 100, 100), 1));
    // Fifteen vertical and seven horizontal lines split the inner area into 16 x 8 cells, offset
    // by the 2-pixel frame.
    for (int k = 1; k <= 15; ++k) {
        const int x = k * w / 16 + 2;
        p.drawLine(x, inner.top(), x, inner.bottom());
    }
    for (int k = 1; k <= 7; ++k) {
        const int y = k * h / 8 + 2;
        p.drawLine(inner.left(), y, inner.right(), y);
    }
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    // These draw the two centre axes, each 2 pixels wide.
    p.drawLine(QPointF(w / 2 + 2, inner.top()), QPointF(w / 2 + 2, inner.bottom() + 1));
    p.drawLine(QPointF(inner.left(), h / 2 + 2), QPointF(inner.right() + 1, h / 2 + 2));
    // A disabled graph shows only the grid on the window colour, with no curves.
    if (!isEnabled())
        return;
    p.setClipRect(inner);
    const int first = m_selected < HighlightRed ? DiffuseRed : HighlightRed;
    // The selected curve last, so that it lies over the other two.
    int order[3] = { first, first + 1, first + 2 };
    // This moves the selected curve to the end and keeps the other two in order: with first + 1
    // selected, the order is first, first + 2, first + 1.
    std::stable_partition(std::begin(order), std::end(order), [&](int c) { return c != m_selected; });
    for (int curve : order) {
        const PathEditor& e = m_editors[size_t(curve)];
        // A width of 0 gives Qt's cosmetic pen, one pixel wide under any transform.
        p.setPen(QPen(colourFromRef(curveColour(curve, curve == m_selected)), 0));
        p.setBrush(Qt::NoBrush);
        drawPathSet(p, e.paths(), [&](PointD pt) {
            const PointD d = e.toDevice(pt);
            return QPointF(d.x, d.y);
        });
    }
}

PointD AngleCurveGraph::clampedCurvePoint(QPointF device) const
{
    // Every editor shares one frame, so the selected editor's mapping serves for all of them.
    const PointD c = m_editors[size_t(m_selected)].toPath({ device.x(), device.y() });
    return { std::clamp(c.x, 0.0, 1.0), std::clamp(c.y, 0.0, 1.0) };
}

void AngleCurveGraph::pressMove(const PathHit& hit)
{
    PathSet& set = current().paths();
    if (hit.code == HIT_ANCHOR) {
        SubPath& sub = set.subPaths[size_t(hit.subPath)];
        // Pressing an anchor that is already selected keeps a multi-point selection, so the whole
        // selection moves.
        if (!sub.points[size_t(hit.point)].selected())
            selectOnly(sub, hit.point);
        // End points drag only vertically; pressing any other anchor moves the whole selection.
        m_drag = isEndPoint(set, hit.subPath, hit.point) ? Drag::EndPoint : Drag::MoveSelection;
    } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
        m_drag = hit.code == HIT_CONTROL1 ? Drag::Control1 : Drag::Control2;
    } else if (hit.code == HIT_SEGMENT) {
        // A segment hit only selects its sub-path; no drag starts.
        set.subPaths[size_t(hit.subPath)].selected = true;
    }
}

void AngleCurveGraph::pressDelete(const PathHit& hit)
{
    PathSet& set = current().paths();
    if (hit.code == HIT_ANCHOR) {
        // End points cannot be deleted, so the curve keeps both of its ends.
        if (isEndPoint(set, hit.subPath, hit.point))
            return;
        deletePoint(set, hit.subPath, hit.point);
        changed();
    } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
        if (PathPoint* p = pointOf(set, hit.subPath, hit.point))
            removeHandle(*p, hit.code);
        changed();
    } else if (hit.code == HIT_SEGMENT) {
        set.subPaths[size_t(hit.subPath)].selected = true;
    }
}

void AngleCurveGraph::pressHandles(const PathHit& hit)
{
    PathSet& set = current().paths();
    PathPoint* p = pointOf(set, hit.subPath, hit.point);
    if (!p)
        return;
    if (hit.code == HIT_ANCHOR) {
        // A press on a selected anchor resets its handles and starts pulling new ones; a press on
        // an unselected anchor only selects it.
        if (p->selected()) {
            resetHandles(*p);
            m_drag = Drag::PullHandles;
        } else {
            selectOnly(set.subPaths[size_t(hit.subPath)], hit.point);
        }
    } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
        makeIndependent(*p);
        m_drag = hit.code == HIT_CONTROL1 ? Drag::Control1 : Drag::Control2;
    }
}

void AngleCurveGraph::mousePressEvent(QMouseEvent* event)
{
    // A press with another button, or a press during a drag, is ignored.
    if (event->button() != Qt::LeftButton || m_drag != Drag::Idle)
        return;
    const PointD device { event->position().x(), event->position().y() };
    PathEditor& e = current();
    switch (m_mode) {
    case MODE_MOVE:
        m_hit = e.hitTest(device, HIT_MODE_MOVE);
        pressMove(m_hit);
        break;
    case MODE_ADD:
        m_hit = e.hitTest(device, HIT_MODE_SEGMENTS);
        if (m_hit.code == HIT_SEGMENT) {
            e.paths().subPaths[size_t(m_hit.subPath)].selected = true;
            e.insertAtHit(m_hit);
            changed();
        }
        break;
    case MODE_DELETE:
        m_hit = e.hitTest(device, HIT_MODE_DELETE);
        pressDelete(m_hit);
        break;
    // This branch handles MODE_HANDLES.
    default:
        m_hit = e.hitTest(device, HIT_MODE_DELETE);
        pressHandles(m_hit);
        break;
    }
    // The position is recorded in every mode; MoveSelection measures its first step from here.
    m_lastCurvePoint = clampedCurvePoint(event->position());
    update();
}

void AngleCurveGraph::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag == Drag::Idle)
        return;
    PathEditor& e = current();
    PathSet& set = e.paths();
    const PointD device { event->position().x(), event->position().y() };
    const PointD at = clampedCurvePoint(event->position());
    switch (m_drag) {
    case Drag::MoveSelection: {
        // The step is measured from the previous clamped position, not from the press.
        const double dx = at.x - m_lastCurvePoint.x, dy = at.y - m_lastCurvePoint.y;
        // The ends keep their angle, so that the curve always spans the whole axis.
        for (SubPath& sub : set.subPaths) {
            if (!sub.selected)
                continue;
            for (size_t i = 0; i < sub.points.size(); ++i) {
                PathPoint& p = sub.points[i];
                if (p.selected())
                    shiftPoint(p, i == 0 || i + 1 == sub.points.size() ? 0.0 : dx, dy);
            }
        }
        break;
    }
    case Drag::EndPoint:
        // The anchor keeps its x and moves only to the pointer's clamped y.
        if (PathPoint* p = pointOf(set, m_hit.subPath, m_hit.point))
            moveAnchor(*p, { p->anchor.x, at.y });
        break;
    case Drag::Control1:
    case Drag::Control2:
        // Handles are given the raw device point rather than the clamped curve point.
        e.setControlAt(m_hit.subPath, m_hit.point, m_drag == Drag::Control1 ? 1 : 2, device);
        break;
    case Drag::PullHandles:
        e.pullSmoothHandleAt(m_hit.subPath, m_hit.point, device);
        break;
    case Drag::Idle:
        break;
    }
    m_lastCurvePoint = at;
    update();
    // The host is told on every move, whether or not anything changed.
    changed();
}

void AngleCurveGraph::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::Idle)
        return;
    // changed follows even if the pointer never moved, so the host learns that the drag has ended.
    m_drag = Drag::Idle;
    update();
    changed();
}

} // namespace pnix
