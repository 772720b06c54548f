/*
 * Holds and edits the path model: each point has an anchor and two controls whose handle state
 * decides which of them shape the neighbouring segments, sub-paths are open or closed runs of
 * points, and a path set holds sub-paths plus nested groups that are path sets themselves. Segment
 * i runs from point i to point i + 1, wrapping to point 0 for the closing segment of a closed
 * sub-path. Point operations keep the handle state consistent with the controls that were set,
 * sub-path operations split, join, reverse or insert points, and set operations select, group,
 * move, remap and measure. Recursive helpers reach every group depth; other operations touch only
 * the set's own level.
 */
#include "paths/path_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pnix {
namespace {

PointD lerp(PointD a, PointD b, double t)
{
    // t = 0 gives a, t = 1 gives b; insertPointAt uses it for every de Casteljau step.
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}
PointD shifted(PointD p, PointD d)
{
    return { p.x + d.x, p.y + d.y };
}

void movePoint(PathPoint& point, PointD delta)
{
    // All three positions move, including controls not in effect, so a control resting on its
    // anchor stays there.
    point.anchor = shifted(point.anchor, delta);
    point.control1 = shifted(point.control1, delta);
    point.control2 = shifted(point.control2, delta);
}

template <class Fn> void forEachPoint(PathSet& set, Fn&& fn)
{
    // A group is passed back in as a PathSet, so the walk covers every nesting depth, outer
    // sub-paths first.
    for (SubPath& sub : set.subPaths)
        for (PathPoint& point : sub.points)
            fn(point);
    for (PathGroup& group : set.groups)
        forEachPoint(group, fn);
}

template <class Fn> void forEachPoint(const PathSet& set, Fn&& fn)
{
    for (const SubPath& sub : set.subPaths)
        for (const PathPoint& point : sub.points)
            fn(point);
    for (const PathGroup& group : set.groups)
        forEachPoint(group, fn);
}

bool validSubPath(const PathSet& set, int subPath)
{
    // Valid indexes are 0 to size − 1; the sign is checked before the unsigned comparison.
    return subPath >= 0 && size_t(subPath) < set.subPaths.size();
}

void selectAllIn(PathSet& set)
{
    // Marks every sub-path, point and group selected at every depth.
    for (SubPath& sub : set.subPaths) {
        sub.selected = true;
        for (PathPoint& point : sub.points)
            point.setSelected(true);
    }
    for (PathGroup& group : set.groups) {
        group.selected = true;
        selectAllIn(group);
    }
}

// Selects the points inside the box at every level below `set`; true when any was inside.
bool selectInsideIn(PathSet& set, const BoxD& box)
{
    bool any = false;
    for (SubPath& sub : set.subPaths) {
        for (PathPoint& point : sub.points) {
            const PointD& a = point.anchor;
            // The box is inclusive on its edges and tested against anchors only. Points outside it
            // keep their current selection, so repeated calls add to the selection.
            if (a.x >= box.left && a.x <= box.right && a.y >= box.top && a.y <= box.bottom) {
                point.setSelected(true);
                sub.selected = true;
                any = true;
            }
        }
    }
    for (PathGroup& group : set.groups) {
        // A group is marked selected when anything at any depth inside it was in the box.
        if (selectInsideIn(group, box)) {
            group.selected = true;
            any = true;
        }
    }
    return any;
}

} // namespace

bool PathPoint::control1InEffect() const
{
    // Control 1 is the outgoing side: it counts for smooth, outgoing-only and cusp points, never
    // for a corner.
    return handleState == HANDLE_SMOOTH || handleState == HANDLE_OUT_ONLY || handleState == HANDLE_CUSP;
}

bool PathPoint::control2InEffect() const
{
    // Control 2 is the incoming side: it counts for smooth, incoming-only and cusp points, never
    // for a corner.
    return handleState == HANDLE_SMOOTH || handleState == HANDLE_IN_ONLY || handleState == HANDLE_CUSP;
}

PathPoint cornerPoint(PointD p)
{
    PathPoint point;
    // All three positions coincide, so a later move or remap keeps the controls on the anchor.
    point.anchor = point.control1 = point.control2 = p;
    return point;
}

int SubPath::segmentCount() const
{
    int n = int(points.size());
    if (n == 0)
        return 0;
    // n points give n − 1 segments open and n closed, the extra one joining the last point back to
    // the first; a closed single point has one segment onto itself.
    return closed ? n : n - 1;
}

bool PathSet::isEmpty() const
{
    return subPaths.empty() && groups.empty();
}

bool PathSet::operator==(const PathSet& other) const
{
    return subPaths == other.subPaths && groups == other.groups;
}

bool PathGroup::operator==(const PathGroup& other) const
{
    // Group equality adds the group's selected flag to the sub-path and group comparison.
    return selected == other.selected && PathSet::operator==(other);
}

int groupDepth(const PathSet& set)
{
    int depth = 0;
    // Zero for a set without groups; a group inside a group gives 2.
    for (const PathGroup& group : set.groups)
        depth = std::max(depth, 1 + groupDepth(group));
    return depth;
}

CubicSegment segmentOf(const PathPoint& p, const PathPoint& q)
{
    return { p.anchor, p.outgoing(), q.incoming(), q.anchor };
}

CubicSegment segmentOf(const SubPath& sub, int index)
{
    const PathPoint& p = sub.points[size_t(index)];
    // The modulo turns the last index of a closed sub-path into the segment back to point 0; the
    // index must be below the point count.
    const PathPoint& q = sub.points[(size_t(index) + 1) % sub.points.size()];
    return segmentOf(p, q);
}

bool isStraightSegment(const PathPoint& p, const PathPoint& q)
{
    // Only handle states decide straightness; the control positions are not looked at.
    return !p.control1InEffect() && !q.control2InEffect();
}

// --- point operations -------------------------------------------------------------------------

void setControl(PathPoint& point, int which, PointD position)
{
    // `which` equal to 1 picks control 1, any other value control 2.
    PointD& mine = which == 1 ? point.control1 : point.control2;
    PointD& other = which == 1 ? point.control2 : point.control1;
    switch (point.handleState) {
    case HANDLE_CORNER:
        // A corner gains only the handle being set, and the other control is put back on the
        // anchor.
        point.handleState = which == 1 ? HANDLE_OUT_ONLY : HANDLE_IN_ONLY;
        other = point.anchor;
        break;
    case HANDLE_SMOOTH: {
        // The opposite control is mirrored through the anchor, keeping its own length. Anchor (0,
        // 0), other at (0, −2), new position (3, 4): length 5, scale 2/5, other becomes (−1.2,
        // −1.6). A zero-length pull puts the other control on the anchor.
        double dx = position.x - point.anchor.x, dy = position.y - point.anchor.y;
        double newLength = std::sqrt(dx * dx + dy * dy);
        if (newLength == 0) {
            other = point.anchor;
        } else {
            double ox = other.x - point.anchor.x, oy = other.y - point.anchor.y;
            double scale = std::sqrt(ox * ox + oy * oy) / newLength;
            other = { point.anchor.x - dx * scale, point.anchor.y - dy * scale };
        }
        break;
    }
    case HANDLE_OUT_ONLY:
        // Setting the missing side of a one-sided point gives it both handles, unlinked, as a
        // cusp.
        if (which == 2)
            point.handleState = HANDLE_CUSP;
        break;
    case HANDLE_IN_ONLY:
        if (which == 1)
            point.handleState = HANDLE_CUSP;
        break;
    default:
        break;
    }
    mine = position;
}

// Control 2 is the reflection of control 1 through the anchor: anchor (40, 0) pulled to (50, 0)
// gives (30, 0). The state becomes smooth whatever it was.
void pullSmoothHandle(PathPoint& point, PointD position)
{
    point.control1 = position;
    point.control2 = { 2 * point.anchor.x - position.x, 2 * point.anchor.y - position.y };
    point.handleState = HANDLE_SMOOTH;
}

void moveAnchor(PathPoint& point, PointD position)
{
    // The controls travel with the anchor by the same delta.
    movePoint(point, { position.x - point.anchor.x, position.y - point.anchor.y });
}

void resetHandles(PathPoint& point)
{
    point.control1 = point.control2 = point.anchor;
    point.handleState = HANDLE_CORNER;
}

void makeIndependent(PathPoint& point)
{
    // Controls that were not in effect go onto the anchor first, so stale positions do not start
    // shaping segments once the point is a cusp.
    if (!point.control1InEffect())
        point.control1 = point.anchor;
    if (!point.control2InEffect())
        point.control2 = point.anchor;
    point.handleState = HANDLE_CUSP;
}

void removeHandle(PathPoint& point, int which)
{
    bool inEffect = which == 1 ? point.control1InEffect() : point.control2InEffect();
    if (!inEffect)
        return;
    // Removing one side of a two-handle point leaves the other side; removing the only handle
    // leaves a corner. The control's position is left where it was.
    if (point.handleState == HANDLE_SMOOTH || point.handleState == HANDLE_CUSP)
        point.handleState = which == 1 ? HANDLE_IN_ONLY : HANDLE_OUT_ONLY;
    else
        point.handleState = HANDLE_CORNER;
}

void swapControls(PathPoint& point)
{
    // Reversal turns outgoing into incoming, so the controls swap and the one-sided states swap
    // with them; corner, smooth and cusp read the same either way.
    std::swap(point.control1, point.control2);
    if (point.handleState == HANDLE_OUT_ONLY)
        point.handleState = HANDLE_IN_ONLY;
    else if (point.handleState == HANDLE_IN_ONLY)
        point.handleState = HANDLE_OUT_ONLY;
}

// --- sub-path operations ----------------------------------------------------------------------

void appendPoint(SubPath& sub, PointD p)
{
    sub.points.push_back(cornerPoint(p));
}

int insertPointAt(SubPath& sub, int segment, double t)
{
    // Only existing segments, including a closed sub-path's closing one, can take a point; t
    // itself is not range-checked.
    if (segment < 0 || segment >= sub.segmentCount())
        return -1;
    size_t n = sub.points.size();
    PathPoint& p = sub.points[size_t(segment)];
    PathPoint& q = sub.points[(size_t(segment) + 1) % n];
    CubicSegment s = segmentOf(p, q);
    // De Casteljau split at t. On a straight segment only the new anchor is used: (0, 0) to (10,
    // 0) at t = 0.25 gives a corner at (2.5, 0).
    PointD m1 = lerp(s.p0, s.p1, t), m2 = lerp(s.p1, s.p2, t), m3 = lerp(s.p2, s.p3, t);
    PointD n1 = lerp(m1, m2, t), n2 = lerp(m2, m3, t);
    PathPoint added = cornerPoint(lerp(n1, n2, t));
    if (!isStraightSegment(p, q)) {
        // On a curve the neighbours' inner controls shrink to the split halves and the new point
        // takes n1 as incoming and n2 as outgoing, so the shape is unchanged.
        setControl(p, 1, m1);
        setControl(q, 2, m3);
        added.control2 = n1;
        added.control1 = n2;
        added.handleState = HANDLE_SMOOTH;
    }
    size_t at = size_t(segment) + 1; // == n for the closing segment: appended
    sub.points.insert(sub.points.begin() + std::ptrdiff_t(at), added);
    return int(at);
}

void reverseSubPath(SubPath& sub)
{
    // The closed flag is left as it is.
    std::reverse(sub.points.begin(), sub.points.end());
    for (PathPoint& point : sub.points)
        swapControls(point);
}

// --- set operations ---------------------------------------------------------------------------

void deselectAll(PathSet& set)
{
    // Clears only the flags of this level's sub-paths and groups; point flags and inner levels
    // keep theirs.
    for (SubPath& sub : set.subPaths)
        sub.selected = false;
    for (PathGroup& group : set.groups)
        group.selected = false;
}

void selectAll(PathSet& set)
{
    selectAllIn(set);
}

void setSelectedClosed(PathSet& set, bool closed)
{
    // Acts on this level's selected sub-paths only, not on those inside groups.
    for (SubPath& sub : set.subPaths)
        if (sub.selected)
            sub.closed = closed;
}

bool groupSelected(PathSet& set)
{
    size_t count = 0;
    int depth = 0;
    for (const SubPath& sub : set.subPaths)
        count += sub.selected;
    for (const PathGroup& group : set.groups) {
        if (group.selected) {
            ++count;
            depth = std::max(depth, 1 + groupDepth(group));
        }
    }
    // Needs at least two selected items, counting sub-paths and groups, and the new group may not
    // push nesting past kMaxGroupDepth. Selecting a group of depth 1 makes depth 2, and wrapping
    // it adds one level: 3.
    if (count < 2 || depth + 1 > kMaxGroupDepth)
        return false;
    PathGroup added;
    std::vector<SubPath> keptSubPaths;
    // Selected items move into the new group in their current order; the rest are kept and the new
    // group is appended last.
    for (SubPath& sub : set.subPaths)
        (sub.selected ? added.subPaths : keptSubPaths).push_back(std::move(sub));
    std::vector<PathGroup> keptGroups;
    for (PathGroup& group : set.groups)
        (group.selected ? added.groups : keptGroups).push_back(std::move(group));
    set.subPaths = std::move(keptSubPaths);
    set.groups = std::move(keptGroups);
    set.groups.push_back(std::move(added));
    return true;
}

bool ungroupSelected(PathSet& set)
{
    bool any = false;
    std::vector<PathGroup> kept;
    std::vector<PathGroup> freed;
    // Inner groups are collected in `freed` and appended after the loop, since pushing into
    // set.groups while iterating it would invalidate the loop. Sub-paths go into a different
    // vector, so they are appended at once. Only one level is opened.
    for (PathGroup& group : set.groups) {
        if (!group.selected) {
            kept.push_back(std::move(group));
            continue;
        }
        any = true;
        for (SubPath& sub : group.subPaths)
            set.subPaths.push_back(std::move(sub));
        for (PathGroup& inner : group.groups)
            freed.push_back(std::move(inner));
    }
    for (PathGroup& inner : freed)
        kept.push_back(std::move(inner));
    set.groups = std::move(kept);
    return any;
}

void moveSelection(PathSet& set, PointD delta)
{
    // A point moves only when both it and its sub-path are selected; groups are not touched.
    for (SubPath& sub : set.subPaths)
        if (sub.selected)
            for (PathPoint& point : sub.points)
                if (point.selected())
                    movePoint(point, delta);
}

void moveAll(PathSet& set, PointD delta)
{
    forEachPoint(set, [&](PathPoint& point) { movePoint(point, delta); });
}

bool moveSubPath(PathSet& set, int subPath, PointD delta)
{
    if (!validSubPath(set, subPath))
        return false;
    for (PathPoint& point : set.subPaths[size_t(subPath)].points)
        movePoint(point, delta);
    return true;
}

bool moveGroup(PathSet& set, int group, PointD delta)
{
    // An out-of-range group index leaves the set unchanged and answers false.
    if (group < 0 || size_t(group) >= set.groups.size())
        return false;
    moveAll(set.groups[size_t(group)], delta);
    return true;
}

bool selectInside(PathSet& set, PointD corner1, PointD corner2)
{
    // Normalised so the box is the same whichever corner the drag started from.
    BoxD box { std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y), std::max(corner1.x, corner2.x),
        std::max(corner1.y, corner2.y) };
    return selectInsideIn(set, box);
}

void addRectanglePath(PathSet& set, double left, double top, double right, double bottom)
{
    // Existing sub-paths and groups are deselected first. Corners run left-top, left-bottom,
    // right-bottom, right-top.
    deselectAll(set);
    SubPath sub;
    sub.closed = true;
    appendPoint(sub, { left, top });
    appendPoint(sub, { left, bottom });
    appendPoint(sub, { right, bottom });
    appendPoint(sub, { right, top });
    set.subPaths.push_back(std::move(sub));
}

void addEllipsePath(PathSet& set, double left, double top, double right, double bottom)
{
    deselectAll(set);
    double cx = (left + right) / 2, cy = (top + bottom) / 2;
    // The handle length scales with the full width and height, not the radius.
    double kw = kEllipseHandle * (right - left), kh = kEllipseHandle * (bottom - top);
    struct {
        PointD anchor, out;
    } const corners[4] = {
        { { cx, top }, { cx - kw, top } },
        { { left, cy }, { left, cy + kh } },
        { { cx, bottom }, { cx + kw, bottom } },
        { { right, cy }, { right, cy - kh } },
    };
    SubPath sub;
    sub.closed = true;
    for (const auto& c : corners) {
        PathPoint point = cornerPoint(c.anchor);
        pullSmoothHandle(point, c.out);
        sub.points.push_back(point);
    }
    set.subPaths.push_back(std::move(sub));
}

bool MapRect::isDegenerate() const
{
    double w = right - left, h = bottom - top;
    // Zero or non-finite width or height; negative extents pass, so mirrored frames such as { 98,
    // 98, 2, 2 } are usable.
    return !(std::isfinite(w) && std::isfinite(h)) || w == 0 || h == 0;
}

bool remap(PathSet& set, const MapRect& from, const MapRect& to)
{
    // Either frame degenerate: nothing changes and the answer is false.
    if (from.isDegenerate() || to.isDegenerate())
        return false;
    // Each position goes through device space, from path coordinates of `from` to those of `to`,
    // controls not in effect too.
    auto convert = [&](PointD& p) { p = to.toPath(from.toDevice(p)); };
    forEachPoint(set, [&](PathPoint& point) {
        convert(point.anchor);
        convert(point.control1);
        convert(point.control2);
    });
    return true;
}

bool deletePoint(PathSet& set, int subPath, int point)
{
    if (!validSubPath(set, subPath))
        return false;
    std::vector<PathPoint>& points = set.subPaths[size_t(subPath)].points;
    if (point < 0 || size_t(point) >= points.size())
        return false;
    points.erase(points.begin() + point);
    // A sub-path left with fewer than two points is removed whole, so later sub-path indexes drop
    // by one; the answer is still true.
    if (points.size() < 2)
        set.subPaths.erase(set.subPaths.begin() + subPath);
    return true;
}

bool cutAtSegment(PathSet& set, int subPath, int segment)
{
    if (!validSubPath(set, subPath))
        return false;
    SubPath& sub = set.subPaths[size_t(subPath)];
    if (segment < 0 || segment >= sub.segmentCount())
        return false;
    if (sub.closed) {
        // Rotating so point segment + 1 comes first turns the cut segment into the gap between
        // last and first. Four points, segment 1: order becomes 2, 3, 0, 1. Cutting the closing
        // segment rotates by zero and only opens.
        std::rotate(sub.points.begin(),
            sub.points.begin() + (segment + 1) % std::ptrdiff_t(sub.points.size()), sub.points.end());
        sub.closed = false;
        if (sub.points.size() < 2)
            set.subPaths.erase(set.subPaths.begin() + subPath);
        return true;
    }
    SubPath tail;
    tail.selected = sub.selected;
    // Points after the cut form the tail, which keeps the sub-path's selection and is appended at
    // the end of the set; a part with fewer than two points is dropped.
    tail.points.assign(sub.points.begin() + segment + 1, sub.points.end());
    sub.points.resize(size_t(segment) + 1);
    if (sub.points.size() < 2)
        set.subPaths.erase(set.subPaths.begin() + subPath);
    if (tail.points.size() >= 2)
        set.subPaths.push_back(std::move(tail));
    return true;
}

bool isOpenEnd(const PathSet& set, int subPath, int point)
{
    if (!validSubPath(set, subPath))
        return false;
    const SubPath& sub = set.subPaths[size_t(subPath)];
    // Only the first or last point of a non-empty open sub-path; a single point is both ends.
    return !sub.closed && !sub.points.empty() && (point == 0 || point == int(sub.points.size()) - 1);
}

bool joinEnds(PathSet& set, int a, bool aAtLast, int b, bool bAtLast)
{
    if (!validSubPath(set, a) || !validSubPath(set, b))
        return false;
    SubPath& first = set.subPaths[size_t(a)];
    if (first.closed || first.points.empty())
        return false;
    if (a == b) {
        // Joining a sub-path's own two ends needs three or more points; its last point is dropped
        // and the sub-path closes onto its first.
        if (aAtLast == bAtLast || first.points.size() < 3)
            return false;
        first.points.pop_back();
        first.closed = true;
        return true;
    }
    SubPath& second = set.subPaths[size_t(b)];
    if (second.closed || second.points.empty())
        return false;
    // a's last point is followed by b's meeting end; a's first point is preceded by it.
    if (aAtLast == bAtLast)
        reverseSubPath(second);
    if (aAtLast)
        first.points.insert(first.points.end(), second.points.begin(), second.points.end());
    else
        first.points.insert(first.points.begin(), second.points.begin(), second.points.end());
    // Erasing b shifts later indexes, including a's when a > b.
    set.subPaths.erase(set.subPaths.begin() + b);
    return true;
}

void closeLastSubPath(PathSet& set)
{
    if (!set.subPaths.empty())
        set.subPaths.back().closed = true;
}

std::optional<BoxD> controlBounds(const PathSet& set)
{
    std::optional<BoxD> box;
    auto add = [&](PointD p) {
        // The first point seeds the box; the min and max that follow leave it unchanged.
        if (!box)
            box = BoxD { p.x, p.y, p.x, p.y };
        box->left = std::min(box->left, p.x);
        box->top = std::min(box->top, p.y);
        box->right = std::max(box->right, p.x);
        box->bottom = std::max(box->bottom, p.y);
    };
    // Covers every depth and the effective controls, so curves stay inside the box; no points
    // anywhere gives no box.
    forEachPoint(set, [&](const PathPoint& point) {
        add(point.anchor);
        add(point.outgoing());
        add(point.incoming());
    });
    return box;
}

} // namespace pnix
