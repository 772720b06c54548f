/*
 * Turns path sets into device-space work: hit testing, and flattening curves into polylines for
 * stroking and filling. Both rest on subdivide, which halves cubic segments until each piece's
 * control box fits in one pixel, keeping pending halves on a fixed stack. A stack overflow, a
 * coordinate beyond kMaxDeviceCoordinate or a spent point budget ends the whole call. The call
 * then shows the curve-buffer overflow message and yields an empty hit or empty output. Each
 * level's sub-paths are visited before its groups, recursively.
 */
#include "paths/path_geometry.h"

#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cmath>

namespace pnix {
namespace {

// A sub-segment together with the t range it covers on the original segment, so a hit can report t
// on the whole segment.
struct Piece {
    CubicSegment c;
    double t0, t1;
};

PointD mid(PointD a, PointD b)
{
    return { (a.x + b.x) / 2, (a.y + b.y) / 2 };
}

// Splits at the piece's midpoint by repeated averaging. Both halves are exact cubics and the
// centre lies on the curve; a range of 0..1 gives 0..0.5 and 0.5..1.
void halve(const Piece& piece, Piece& first, Piece& second)
{
    const CubicSegment& c = piece.c;
    PointD m1 = mid(c.p0, c.p1), m2 = mid(c.p1, c.p2), m3 = mid(c.p2, c.p3);
    PointD n1 = mid(m1, m2), n2 = mid(m2, m3);
    PointD centre = mid(n1, n2);
    double tm = (piece.t0 + piece.t1) / 2;
    first = { { c.p0, m1, n1, centre }, piece.t0, tm };
    second = { { centre, n2, m3, c.p3 }, tm, piece.t1 };
}

struct Box {
    double left, top, right, bottom;
};

Box controlBox(const CubicSegment& c)
{
    return { std::min({ c.p0.x, c.p1.x, c.p2.x, c.p3.x }), std::min({ c.p0.y, c.p1.y, c.p2.y, c.p3.y }),
        std::max({ c.p0.x, c.p1.x, c.p2.x, c.p3.x }), std::max({ c.p0.y, c.p1.y, c.p2.y, c.p3.y }) };
}

// Flat: the control points fit in a 1 × 1 pixel box. NaN never counts as flat.
bool isFlat(const Box& b)
{
    // NaN fails both comparisons and would never end subdivision, so usable rejects such segments
    // first.
    return b.right - b.left <= 1 && b.bottom - b.top <= 1;
}

// Walks the flat pieces of `segment` in order of t. `keep(box)` may drop a piece (and all of it);
// `flat(piece)` sees each flat piece and returns false to stop. Halves wait on a stack of
// kSubdivisionStack entries; false when it overflows.
// Coordinates past this (or not finite) cannot be subdivided: halving could overflow, and an
// infinite box would keep every piece of a hit test alive.
constexpr double kMaxDeviceCoordinate = 1e300;

bool usable(PointD p)
{
    // NaN fails this comparison too, so it is unusable along with infinities and values past
    // 1e300.
    return std::abs(p.x) <= kMaxDeviceCoordinate && std::abs(p.y) <= kMaxDeviceCoordinate;
}

bool usable(const CubicSegment& c)
{
    return usable(c.p0) && usable(c.p1) && usable(c.p2) && usable(c.p3);
}

template <class Keep, class Flat> bool subdivide(const CubicSegment& segment, Keep&& keep, Flat&& flat)
{
    if (!usable(segment))
        return false;
    Piece stack[kSubdivisionStack];
    int depth = 0;
    stack[depth++] = { segment, 0.0, 1.0 };
    while (depth > 0) {
        // Pieces come off in increasing t, because the first half is pushed on top.
        Piece piece = stack[--depth];
        Box box = controlBox(piece.c);
        if (!keep(box))
            continue;
        if (isFlat(box)) {
            if (!flat(piece))
                return true;
            continue;
        }
        // Both halves need a slot; stopping here reports an overflow instead of writing past the
        // array.
        if (depth + 2 > kSubdivisionStack)
            return false;
        halve(piece, stack[depth + 1], stack[depth]); // the first half is taken next
        depth += 2;
    }
    return true;
}

CubicSegment toDevice(const CubicSegment& c, const MapRect& frame)
{
    return { frame.toDevice(c.p0), frame.toDevice(c.p1), frame.toDevice(c.p2), frame.toDevice(c.p3) };
}

bool nearPoint(PointD a, PointD device)
{
    return std::abs(a.x - device.x) <= kHitBox && std::abs(a.y - device.y) <= kHitBox;
}

enum class Scan { Hit, Miss, Overflow };

// The closest flat piece of a device segment within kHitDistance of the position.
Scan hitSegment(const CubicSegment& deviceSegment, PointD device, double& t)
{
    // Starts at the squared hit distance, so only pieces whose centre lies within kHitDistance can
    // win.
    double best = kHitDistance * kHitDistance;
    bool found = false;
    // Drops any piece whose control box, widened by kHitDistance, misses the position. The curve
    // lies inside its control box, so no nearer point is lost.
    auto keep = [&](const Box& b) {
        return device.x >= b.left - kHitDistance && device.x <= b.right + kHitDistance
            && device.y >= b.top - kHitDistance && device.y <= b.bottom + kHitDistance;
    };
    auto flat = [&](const Piece& piece) {
        const CubicSegment& c = piece.c;
        // The curve point at the piece's centre.
        double cx = (c.p0.x + 3 * c.p1.x + 3 * c.p2.x + c.p3.x) / 8;
        double cy = (c.p0.y + 3 * c.p1.y + 3 * c.p2.y + c.p3.y) / 8;
        double d2 = (cx - device.x) * (cx - device.x) + (cy - device.y) * (cy - device.y);
        // A strictly nearer piece replaces the best; on an exact tie the earlier piece, with lower
        // t, is kept.
        if (d2 <= best && (!found || d2 < best)) {
            best = d2;
            t = (piece.t0 + piece.t1) / 2;
            found = true;
        }
        return true;
    };
    if (!subdivide(deviceSegment, keep, flat))
        return Scan::Overflow;
    return found ? Scan::Hit : Scan::Miss;
}

// Tests one level; `code` answers as for the outer level.
Scan hitLevel(const PathSet& set, const MapRect& frame, PointD device, int mode,
    std::optional<PointRef> exclude, PathHit& hit)
{
    for (size_t s = 0; s < set.subPaths.size(); ++s) {
        const SubPath& sub = set.subPaths[s];
        int n = int(sub.points.size());
        // Open-ends mode looks only at the first and last anchors of open sub-paths and skips the
        // excluded point.
        if (mode == HIT_MODE_OPEN_ENDS) {
            if (sub.closed || n == 0)
                continue;
            for (int i : { 0, n - 1 }) {
                if (exclude && exclude->subPath == int(s) && exclude->point == i)
                    continue;
                if (nearPoint(frame.toDevice(sub.points[size_t(i)].anchor), device)) {
                    hit = { HIT_ANCHOR, int(s), i, -1, 0 };
                    return Scan::Hit;
                }
            }
            continue;
        }
        // Handles are tested before anchors, and only on selected points of selected sub-paths, so
        // a handle lying over an anchor wins.
        if ((mode == HIT_MODE_MOVE || mode == HIT_MODE_DELETE) && sub.selected) {
            for (int i = 0; i < n; ++i) {
                const PathPoint& point = sub.points[size_t(i)];
                if (point.selected()) {
                    if (point.control1InEffect() && nearPoint(frame.toDevice(point.control1), device)) {
                        hit = { HIT_CONTROL1, int(s), i, -1, 0 };
                        return Scan::Hit;
                    }
                    if (point.control2InEffect() && nearPoint(frame.toDevice(point.control2), device)) {
                        hit = { HIT_CONTROL2, int(s), i, -1, 0 };
                        return Scan::Hit;
                    }
                }
                if (nearPoint(frame.toDevice(point.anchor), device)) {
                    hit = { HIT_ANCHOR, int(s), i, -1, 0 };
                    return Scan::Hit;
                }
            }
        }
        // Segments come after points, so a press near an anchor is reported as the anchor.
        for (int i = 0; i < sub.segmentCount(); ++i) {
            double t = 0;
            Scan scan = hitSegment(toDevice(segmentOf(sub, i), frame), device, t);
            if (scan == Scan::Overflow)
                return scan;
            if (scan == Scan::Hit) {
                hit = { HIT_SEGMENT, int(s), i, -1, t };
                return scan;
            }
        }
    }
    for (size_t g = 0; g < set.groups.size(); ++g) {
        PathHit inner;
        // Inside a group only the group index is reported. exclude refers to outer-level indices,
        // so it is not passed down.
        Scan scan = hitLevel(set.groups[g], frame, device, mode, std::nullopt, inner);
        if (scan == Scan::Overflow)
            return scan;
        if (scan == Scan::Hit) {
            hit = { HIT_GROUP, -1, -1, int(g), 0 };
            return scan;
        }
    }
    return Scan::Miss;
}

void reportOverflow()
{
    platform::showMessage(str::kCurveBufferOverflow);
}

class Flattener {
public:
    explicit Flattener(const MapRect& frame)
        : m_frame(frame)
    {
    }

    // Appends the segment from p to q (device space) to `line`.
    bool addSegment(const PathPoint& p, const PathPoint& q, Polyline& line)
    {
        // The budget counts points across every polyline of one flatten call, since a single
        // Flattener serves the whole set.
        if (m_points >= kMaxFlattenPoints)
            return false;
        size_t before = line.size();
        CubicSegment device = toDevice(segmentOf(p, q), m_frame);
        // A straight segment adds only its end point; a curve gets the rest of the budget as its
        // limit.
        if (isStraightSegment(p, q)) {
            if (!usable(device.p3))
                return false;
            line.push_back(device.p3);
        } else if (!flattenSegment(device, line, kMaxFlattenPoints - m_points)) {
            return false;
        }
        m_points += line.size() - before;
        return true;
    }

    // A polyline starting at p's anchor; false when that lies beyond the usable range.
    bool start(const PathPoint& p, Polyline& line)
    {
        ++m_points;
        line = { m_frame.toDevice(p.anchor) };
        return usable(line[0]);
    }

private:
    const MapRect& m_frame;
    size_t m_points = 0;
};

bool breaksStroke(const PathPoint& p)
{
    // The stroke is split into separate polylines at corner and cusp points.
    return p.handleState == HANDLE_CORNER || p.handleState == HANDLE_CUSP;
}

bool strokeLevel(const PathSet& set, Flattener& flattener, std::vector<Polyline>& out)
{
    for (const SubPath& sub : set.subPaths) {
        const std::vector<PathPoint>& pts = sub.points;
        size_t n = pts.size();
        if (n == 0)
            continue;
        size_t first = 0;
        if (sub.closed) {
            // A closed sub-path starts at its first corner or cusp, so its wrap-around join is
            // also a break. With none, it starts at 0 and stays a single polyline.
            auto it = std::find_if(pts.begin(), pts.end(), breaksStroke);
            first = it == pts.end() ? 0 : size_t(it - pts.begin());
        }
        size_t segments = size_t(sub.segmentCount());
        Polyline line;
        if (!flattener.start(pts[first], line))
            return false;
        for (size_t k = 0; k < segments; ++k) {
            size_t i = (first + k) % n, j = (i + 1) % n;
            if (!flattener.addSegment(pts[i], pts[j], line))
                return false;
            // There is no split after the last segment, which would only start a one-point
            // polyline.
            if (k + 1 < segments && breaksStroke(pts[j])) {
                out.push_back(std::move(line));
                if (!flattener.start(pts[j], line))
                    return false;
            }
        }
        out.push_back(std::move(line));
    }
    for (const PathGroup& group : set.groups)
        if (!strokeLevel(group, flattener, out))
            return false;
    return true;
}

bool outlineLevel(const PathSet& set, Flattener& flattener, std::vector<Polyline>& out)
{
    for (const SubPath& sub : set.subPaths) {
        if (sub.points.empty())
            continue;
        Polyline line;
        if (!flattener.start(sub.points[0], line))
            return false;
        for (int i = 0; i < sub.segmentCount(); ++i) {
            const PathPoint& p = sub.points[size_t(i)];
            const PathPoint& q = sub.points[(size_t(i) + 1) % sub.points.size()];
            // Every segment is traced as a curve here; a straight one flattens to its end point.
            if (!flattener.addSegment(p, q, line))
                return false;
        }
        out.push_back(std::move(line));
    }
    for (const PathGroup& group : set.groups)
        if (!outlineLevel(group, flattener, out))
            return false;
    return true;
}

} // namespace

PathHit hitTest(
    const PathSet& set, const MapRect& frame, PointD device, int mode, std::optional<PointRef> exclude)
{
    PathHit hit;
    // An overflow shows the message once for the whole test and returns an empty hit, as a miss
    // does.
    switch (hitLevel(set, frame, device, mode, exclude, hit)) {
    case Scan::Hit:
        return hit;
    case Scan::Overflow:
        reportOverflow();
        return {};
    case Scan::Miss:
        break;
    }
    return {};
}

bool flattenSegment(const CubicSegment& deviceSegment, Polyline& out, size_t maxPoints)
{
    size_t added = 0;
    bool full = false;
    auto keepAll = [](const Box&) { return true; };
    // Only each flat piece's end is appended. The caller already has the start, so consecutive
    // segments share points.
    auto flat = [&](const Piece& piece) {
        if (added >= maxPoints) {
            full = true;
            return false;
        }
        out.push_back(piece.c.p3);
        ++added;
        return true;
    };
    // False when subdivision overflowed or the point limit cut it short.
    return subdivide(deviceSegment, keepAll, flat) && !full;
}

bool flattenForStroke(const PathSet& set, const MapRect& frame, std::vector<Polyline>& out)
{
    out.clear();
    Flattener flattener(frame);
    if (!strokeLevel(set, flattener, out)) {
        // Partial output is discarded, so callers get either every polyline or none.
        out.clear();
        reportOverflow();
        return false;
    }
    return true;
}

bool fillOutlines(const PathSet& set, const MapRect& frame, std::vector<Polyline>& out)
{
    out.clear();
    Flattener flattener(frame);
    if (!outlineLevel(set, flattener, out)) {
        out.clear();
        reportOverflow();
        return false;
    }
    return true;
}

} // namespace pnix
