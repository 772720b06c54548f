/*
 * Checks hit testing and flattening against independent math: a direct cubic evaluator and a
 * point-to-polyline distance. Path sets are built from small helpers in path coordinates, and each
 * MapRect frame { left, top, right, bottom } maps path (0, 0) to (left, top) and (1, 1) to (right,
 * bottom). Overflow tests wrap the calls in ScopedRecordingServices so the shown messages can be
 * counted. The last test runs the same conversions through PathEditor and PathLists.
 */
#include "paths/path_editor.h"
#include "paths/path_geometry.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pnix {
namespace {

PathPoint pt(
    double x, double y, int state = HANDLE_CORNER, PointD c1 = {}, PointD c2 = {}, bool selected = true)
{
    // Controls start on the anchor and are overwritten only for non-corner states, so a corner
    // point ignores c1 and c2 whatever is passed.
    PathPoint p = cornerPoint({ x, y });
    if (state != HANDLE_CORNER) {
        p.control1 = c1;
        p.control2 = c2;
    }
    p.handleState = state;
    p.setSelected(selected);
    return p;
}

// Sub-paths default to open and selected; hitFixture relies on the selected flag to decide whose
// points can be hit as anchors.
SubPath sub(std::vector<PathPoint> points, bool closed = false, bool selected = true)
{
    SubPath s;
    s.points = std::move(points);
    s.closed = closed;
    s.selected = selected;
    return s;
}

PointD bezier(const CubicSegment& s, double t)
{
    double u = 1 - t;
    // Bernstein weights of the cubic: t = 0 gives p0, t = 1 gives p3, and t = 0.5 gives weights
    // 1/8, 3/8, 3/8, 1/8.
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return { a * s.p0.x + b * s.p1.x + c * s.p2.x + d * s.p3.x,
        a * s.p0.y + b * s.p1.y + c * s.p2.y + d * s.p3.y };
}

double distanceToPolyline(PointD p, const Polyline& line)
{
    // Starts at infinity, so a polyline of fewer than two points reports an infinite distance.
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        PointD a = line[i], b = line[i + 1];
        double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // Projects p onto the piece and clamps to [0, 1] so the foot stays on it; a zero-length
        // piece measures from its start. For p (5, 3) on piece (0, 0)–(10, 0), t = 0.5 and the
        // distance is 3.
        double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        best = std::min(best, std::sqrt(ex * ex + ey * ey));
    }
    return best;
}

CubicSegment frameSegment(const PathSet& set, const MapRect& frame, const PathHit& hit)
{
    // Rebuilds the hit segment in device space so hit.t can be evaluated with bezier. The index
    // comes straight from hit.subPath, so this only suits outer-level hits.
    CubicSegment s = segmentOf(set.subPaths[size_t(hit.subPath)], hit.point);
    return { frame.toDevice(s.p0), frame.toDevice(s.p1), frame.toDevice(s.p2), frame.toDevice(s.p3) };
}

// In device pixels on a 100 × 100 frame: a selected open sub-path A (10, 10) corner, B (50, 10)
// smooth with handles (60, 20) / (40, 0), C (90, 10) an unselected corner; an unselected straight
// line at y = 50; a closed triangle; and a group holding a line at y = 90.
PathSet hitFixture()
{
    // Turns device pixels of the 100 × 100 frame into path coordinates; the handles are given this
    // way, the anchors directly as fractions.
    auto p = [](double x, double y) { return PointD { x / 100, y / 100 }; };
    PathSet set;
    PathPoint a = pt(0.1, 0.1);
    PathPoint b = pt(0.5, 0.1, HANDLE_SMOOTH, p(60, 20), p(40, 0));
    PathPoint c = pt(0.9, 0.1, HANDLE_CORNER, {}, {}, false);
    set.subPaths.push_back(sub({ a, b, c }));
    set.subPaths.push_back(sub({ pt(0.1, 0.5), pt(0.9, 0.5) }, false, false));
    set.subPaths.push_back(sub({ pt(0.2, 0.6), pt(0.4, 0.6), pt(0.3, 0.7) }, true, false));
    PathGroup g;
    g.subPaths.push_back(sub({ pt(0.1, 0.9), pt(0.9, 0.9) }));
    set.groups.push_back(g);
    return set;
}

TEST(PathHitTest, TableOfPositionsAndModes)
{
    const PathSet set = hitFixture();
    const MapRect frame { 0, 0, 100, 100 };
    struct Case {
        const char* what;
        int mode;
        PointD at;
        int code, subPath, point, group;
        PointD nearest; // for segment hits: the curve point closest to `at`
    };
    // Worked bounds: (7, 7) is 3 pixels from A on both axes, inside kHitBox, while (6, 7) is 4 off
    // in x and 5 from the first segment, beyond kHitDistance. 3.5 pixels from the y = 50 line
    // hits, 5 does not. (25, 65) lies on the triangle's closing segment from (30, 70) back to (20,
    // 60), which is segment 2.
    const Case cases[] = {
        { "anchor, corner of the 7 × 7 box", 0, { 7, 7 }, HIT_ANCHOR, 0, 0, -1, {} },
        { "just outside the box, away from the curve", 0, { 6, 7 }, HIT_NOTHING, -1, -1, -1, {} },
        { "control 1 of a selected point", 0, { 61, 21 }, HIT_CONTROL1, 0, 1, -1, {} },
        { "control 2 of a selected point", 1, { 40, 2 }, HIT_CONTROL2, 0, 1, -1, {} },
        { "anchor of an unselected point of a selected sub-path", 0, { 90, 12 }, HIT_ANCHOR, 0, 2, -1, {} },
        { "unselected sub-path: its anchor is only a segment", 0, { 10, 51 }, HIT_SEGMENT, 1, 0, -1, {} },
        { "segment at a quarter", 0, { 30, 53 }, HIT_SEGMENT, 1, 0, -1, { 30, 50 } },
        { "segment 3.5 pixels away", 1, { 70, 53.5 }, HIT_SEGMENT, 1, 0, -1, { 70, 50 } },
        { "5 pixels from a segment", 0, { 70, 55 }, HIT_NOTHING, -1, -1, -1, {} },
        { "closing segment of a closed sub-path", 0, { 25, 65 }, HIT_SEGMENT, 2, 2, -1, { 25, 65 } },
        { "segments only: an anchor position hits the segment", 2, { 10, 10 }, HIT_SEGMENT, 0, 0, -1, {} },
        { "segments only: a handle is not hit", 2, { 61, 21 }, HIT_NOTHING, -1, -1, -1, {} },
        { "open ends: 3 pixels from the first point", 3, { 7, 10 }, HIT_ANCHOR, 0, 0, -1, {} },
        { "open ends: 4 pixels away", 3, { 6, 10 }, HIT_NOTHING, -1, -1, -1, {} },
        { "open ends: the last point", 3, { 90, 10 }, HIT_ANCHOR, 0, 2, -1, {} },
        { "open ends: an inner point is no end", 3, { 50, 10 }, HIT_NOTHING, -1, -1, -1, {} },
        { "open ends: closed sub-paths have none", 3, { 20, 60 }, HIT_NOTHING, -1, -1, -1, {} },
        { "open ends of an unselected sub-path", 3, { 90, 50 }, HIT_ANCHOR, 1, 1, -1, {} },
        { "inside a group", 0, { 50, 91 }, HIT_GROUP, -1, -1, 0, {} },
        { "an open end inside a group is the group", 3, { 10, 90 }, HIT_GROUP, -1, -1, 0, {} },
        { "nothing", 0, { 50, 75 }, HIT_NOTHING, -1, -1, -1, {} },
    };
    // Each field is checked separately and tagged with the case name, so a wrong sub-path or group
    // index shows which case broke.
    for (const Case& c : cases) {
        PathHit hit = hitTest(set, frame, c.at, c.mode);
        EXPECT_EQ(hit.code, c.code) << c.what;
        EXPECT_EQ(hit.subPath, c.subPath) << c.what;
        EXPECT_EQ(hit.point, c.point) << c.what;
        EXPECT_EQ(hit.group, c.group) << c.what;
        // t is the centre of the closest flat piece: its curve point is within a piece's
        // length (at most √2) of the true closest point.
        if (c.code == HIT_SEGMENT && c.nearest != PointD {}) {
            PointD onCurve = bezier(frameSegment(set, frame, hit), hit.t);
            EXPECT_LE(std::hypot(onCurve.x - c.nearest.x, onCurve.y - c.nearest.y), std::sqrt(2.0)) << c.what;
        }
    }
}

TEST(PathHitTest, ExcludedPointAndMirroredFrame)
{
    const PathSet set = hitFixture();
    const MapRect frame { 0, 0, 100, 100 };
    // Excluding point 0 of sub-path 0 makes its first end unhittable while the last end, point 2,
    // still answers.
    EXPECT_EQ(hitTest(set, frame, { 10, 10 }, HIT_MODE_OPEN_ENDS, PointRef { 0, 0 }).code, HIT_NOTHING);
    EXPECT_EQ(hitTest(set, frame, { 90, 10 }, HIT_MODE_OPEN_ENDS, PointRef { 0, 0 }).point, 2);

    // A light-curve graph: x = 0 at the right, y = 0 at the bottom.
    PathSet curve;
    curve.subPaths.push_back(sub({ pt(0, 0), pt(1, 1) }));
    // A mirrored frame: path (0, 0) lands at device (98, 98) and (1, 1) at (2, 2). (96, 97) is 2
    // and 1 pixels from the first anchor, and (50, 50) sits on the diagonal line between the two.
    const MapRect mirrored { 98, 98, 2, 2 };
    PathHit hit = hitTest(curve, mirrored, { 96, 97 }, HIT_MODE_MOVE);
    EXPECT_EQ(hit.code, HIT_ANCHOR);
    EXPECT_EQ(hit.point, 0);
    EXPECT_EQ(hitTest(curve, mirrored, { 50, 50 }, HIT_MODE_SEGMENTS).code, HIT_SEGMENT);
}

TEST(PathHitTest, SubdivisionOverflowShowsTheMessageAndFails)
{
    // Records shown messages instead of displaying them, so the test can count them.
    platform::ScopedRecordingServices services;
    PathSet set;
    set.subPaths.push_back(sub({ pt(0, 0), pt(1e12, 0) }));
    // Halfway along, 5·10^11 pixels from either end, the pieces stay in reach for 40 halvings.
    PathHit hit = hitTest(set, { 0, 0, 1, 1 }, { 5e11, 0 }, HIT_MODE_SEGMENTS);
    EXPECT_EQ(hit.code, HIT_NOTHING);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kCurveBufferOverflow);
    // Far from such a curve the pruned pieces never pile up.
    EXPECT_EQ(hitTest(set, { 0, 0, 1, 1 }, { 5, 100 }, HIT_MODE_SEGMENTS).code, HIT_NOTHING);
    EXPECT_EQ(services.messages.shown.size(), 1u);
}

TEST(PathHitTest, CoordinatesBeyondTheDeviceRangeFailAtOnce)
{
    // Found by fuzzing: a control at -5.4e307 becomes -inf in device pixels, and an infinite
    // box kept every piece of the subdivision alive (2^31 pieces).
    platform::ScopedRecordingServices services;
    PathSet set;
    set.subPaths.push_back(
        sub({ pt(0.1, 0.2, HANDLE_OUT_ONLY, { -5.393079404586948e307, 0.1 }, {}), pt(0.5, 0.5) }));
    // On this frame path x = 1e299 becomes 64 × 1e299 = 6.4e300 device pixels, past the ±1e300
    // limit.
    const MapRect frame { 0, 0, 64, 48 };
    for (int mode : { HIT_MODE_MOVE, HIT_MODE_SEGMENTS })
        EXPECT_EQ(hitTest(set, frame, { 10, 40 }, mode).code, HIT_NOTHING);
    std::vector<Polyline> lines;
    // The same `lines` is reused across calls; each failing call is expected to leave it cleared.
    EXPECT_FALSE(flattenForStroke(set, frame, lines));
    PathSet straight;
    straight.subPaths.push_back(sub({ pt(0, 0), pt(1e299, 0) }));
    EXPECT_FALSE(flattenForStroke(straight, frame, lines)) << "a straight segment's end beyond the range";
    EXPECT_FALSE(fillOutlines(straight, frame, lines));
    // Five messages: two hit tests, two stroke flattenings and one fill outline, each failing
    // once.
    EXPECT_EQ(services.messages.shown.size(), 5u);
    for (const auto& shown : services.messages.shown)
        EXPECT_EQ(shown.stringId, str::kCurveBufferOverflow);
}

TEST(PathFlatten, CurvesStayWithinTheFlatnessTolerance)
{
    struct Case {
        const char* what;
        CubicSegment c;
    };
    const Case cases[] = {
        { "S curve", { { 0, 0 }, { 100, -50 }, { 0, 150 }, { 100, 100 } } },
        { "loop", { { 0, 0 }, { 200, 100 }, { -100, 100 }, { 100, 0 } } },
        { "cusp-like", { { 0, 0 }, { 300, 0 }, { -200, 0 }, { 100, 0 } } },
        { "sub-pixel curve", { { 0.25, 0.5 }, { 0.5, 0.7 }, { 0.7, 0.3 }, { 0.9, 0.1 } } },
        { "long flat arc", { { -500, 3 }, { -100, 0 }, { 100, 0 }, { 500, 3 } } },
    };
    // Every flat piece's hull fits in a 1 × 1 box, so the curve is never more than √2 from the
    // chord that replaces it.
    const double tolerance = std::sqrt(2.0);
    for (const Case& c : cases) {
        PathSet set;
        // The start gets control1 = p1 with an outgoing handle only and the end control2 = p2 with
        // an incoming one, so the stored segment has the case's four control points.
        set.subPaths.push_back(sub({ pt(c.c.p0.x, c.c.p0.y, HANDLE_OUT_ONLY, c.c.p1, {}),
            pt(c.c.p3.x, c.c.p3.y, HANDLE_IN_ONLY, {}, c.c.p2) }));
        std::vector<Polyline> lines;
        ASSERT_TRUE(flattenForStroke(set, { 0, 0, 1, 1 }, lines)) << c.what;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const Polyline& line = lines[0];
        // Exact equality holds because each flat piece appends its own end point, so the first and
        // last points are the segment's anchors themselves.
        EXPECT_EQ(line.front(), c.c.p0) << c.what;
        EXPECT_EQ(line.back(), c.c.p3) << c.what;
        // A piece whose hull fits in 1 × 1 has a chord no longer than the box diagonal, √2.
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            double dx = line[i + 1].x - line[i].x, dy = line[i + 1].y - line[i].y;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), tolerance) << c.what << " piece " << i;
        }
        double worst = 0;
        // 4097 evenly spaced samples from t = 0 to 1 bound the worst deviation of the curve from
        // the polyline.
        for (int k = 0; k <= 4096; ++k)
            worst = std::max(worst, distanceToPolyline(bezier(c.c, k / 4096.0), line));
        EXPECT_LE(worst, tolerance) << c.what;
    }
}

TEST(PathFlatten, PolylinesBreakAtCornersAndCusps)
{
    // A smooth point with handles one pixel off along the diagonal, so its segments bend only
    // slightly.
    auto smooth = [](double x, double y) {
        return pt(x, y, HANDLE_SMOOTH, { x + 1, y + 1 }, { x - 1, y - 1 });
    };
    struct Case {
        const char* what;
        SubPath s;
        std::vector<std::pair<PointD, PointD>> lines; // first and last point of each polyline
        std::vector<size_t> sizes; // polyline sizes, or empty to skip
    };
    // The "closed: starts at its first corner" case has its corner at index 2, (10, 10), so its
    // one polyline begins and ends there. One point gives a single polyline of size 1.
    const Case cases[] = {
        { "straight corners: each segment adds its end anchor only", sub({ pt(0, 0), pt(10, 0), pt(10, 10) }),
            { { { 0, 0 }, { 10, 0 } }, { { 10, 0 }, { 10, 10 } } }, { 2, 2 } },
        { "a smooth point does not break", sub({ pt(0, 0), smooth(10, 0), pt(20, 0) }),
            { { { 0, 0 }, { 20, 0 } } }, {} },
        { "a cusp breaks", sub({ pt(0, 0), pt(10, 0, HANDLE_CUSP, { 11, 1 }, { 9, 1 }), pt(20, 0) }),
            { { { 0, 0 }, { 10, 0 } }, { { 10, 0 }, { 20, 0 } } }, {} },
        { "closed, all smooth: once around from the first point",
            sub({ smooth(0, 0), smooth(10, 0), smooth(10, 10) }, true), { { { 0, 0 }, { 0, 0 } } }, {} },
        { "closed: starts at its first corner",
            sub({ smooth(0, 0), smooth(10, 0), pt(10, 10), smooth(0, 10) }, true),
            { { { 10, 10 }, { 10, 10 } } }, {} },
        { "closed square: four straight pieces", sub({ pt(0, 0), pt(4, 0), pt(4, 4), pt(0, 4) }, true),
            { { { 0, 0 }, { 4, 0 } }, { { 4, 0 }, { 4, 4 } }, { { 4, 4 }, { 0, 4 } },
                { { 0, 4 }, { 0, 0 } } },
            { 2, 2, 2, 2 } },
        { "one point", sub({ pt(3, 3) }), { { { 3, 3 }, { 3, 3 } } }, { 1 } },
    };
    for (const Case& c : cases) {
        PathSet set;
        set.subPaths.push_back(c.s);
        std::vector<Polyline> lines;
        ASSERT_TRUE(flattenForStroke(set, { 0, 0, 1, 1 }, lines)) << c.what;
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].front(), c.lines[i].first) << c.what << " line " << i;
            EXPECT_EQ(lines[i].back(), c.lines[i].second) << c.what << " line " << i;
            if (!c.sizes.empty()) {
                EXPECT_EQ(lines[i].size(), c.sizes[i]) << c.what << " line " << i;
            }
        }
    }
}

TEST(PathFlatten, GroupsFollowTheOuterLevelInDeviceSpace)
{
    PathSet set;
    set.subPaths.push_back(sub({ pt(0, 0), pt(1, 0) }));
    PathGroup g;
    g.subPaths.push_back(sub({ pt(0, 1), pt(1, 1) }));
    set.groups.push_back(g);
    std::vector<Polyline> lines;
    // Path (1, 0) maps to (30, 20) and (0, 1) to (10, 60) on this frame, so both levels come out
    // in device pixels in outer-then-group order.
    ASSERT_TRUE(flattenForStroke(set, { 10, 20, 30, 60 }, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (Polyline { { 10, 20 }, { 30, 20 } }));
    EXPECT_EQ(lines[1], (Polyline { { 10, 60 }, { 30, 60 } }));

    std::vector<Polyline> outlines;
    set.subPaths[0].closed = true;
    ASSERT_TRUE(fillOutlines(set, { 10, 20, 30, 60 }, outlines));
    ASSERT_EQ(outlines.size(), 2u);
    // The closed sub-path's outline repeats its start after the closing segment; the open one
    // stops at its last point.
    EXPECT_EQ(outlines[0], (Polyline { { 10, 20 }, { 30, 20 }, { 10, 20 } })) << "closed: back to the start";
    EXPECT_EQ(outlines[1], (Polyline { { 10, 60 }, { 30, 60 } })) << "open: closed by the fill";
}

TEST(PathFlatten, OverflowAndRunawayCurvesFailWithTheMessage)
{
    platform::ScopedRecordingServices services;
    struct Case {
        const char* what;
        double extent; // device pixels
    };
    // 2^40 pixels needs more halvings than the stack holds; 2^23 fits the stack but would give
    // more than kMaxFlattenPoints points.
    const Case cases[] = { { "stack overflow", 1099511627776.0 }, { "point budget", 8388608.0 } };
    for (const Case& c : cases) {
        PathSet set;
        set.subPaths.push_back(sub({ pt(0, 0, HANDLE_OUT_ONLY, { 0, c.extent }, {}),
            pt(c.extent, 0, HANDLE_IN_ONLY, {}, { c.extent, c.extent }) }));
        // Prefilled with one polyline so the test proves a failure empties `out` rather than
        // leaving old content.
        std::vector<Polyline> lines(1, Polyline { PointD { 1, 1 } });
        EXPECT_FALSE(flattenForStroke(set, { 0, 0, 1, 1 }, lines)) << c.what;
        EXPECT_TRUE(lines.empty()) << c.what;
    }
    // One message for each case; the point-budget case reports the same string as the stack
    // overflow.
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_EQ(services.messages.shown[1].stringId, str::kCurveBufferOverflow);
}

TEST(PathEditorTest, DeviceOperationsConvertThroughTheFrame)
{
    PathEditor editor;
    editor.setBounds({ 0, 0, 200, 100 });
    editor.addRectangle({ 20, 10, 60, 30 });
    ASSERT_EQ(editor.paths().subPaths.size(), 1u);
    // The rectangle's third point is its right-bottom corner: (60 / 200, 30 / 100) = (0.3, 0.3) on
    // a 200 × 100 frame.
    EXPECT_EQ(editor.paths().subPaths[0].points[2].anchor, (PointD { 0.3, 0.3 }));
    EXPECT_EQ(editor.deviceBounds(), (Rect { 20, 10, 60, 30 }));

    // (40, 31) is one pixel below the bottom edge, segment 1 from (20, 30) to (60, 30); inserting
    // there returns index 2, with the new anchor near x = 40.
    PathHit hit = editor.hitTest({ 40, 31 }, HIT_MODE_SEGMENTS);
    ASSERT_EQ(hit.code, HIT_SEGMENT);
    EXPECT_EQ(hit.point, 1);
    EXPECT_EQ(editor.insertAtHit(hit), 2);
    EXPECT_NEAR(editor.toDevice(editor.paths().subPaths[0].points[2].anchor).x, 40, 0.5);

    // Point 0 was at device (20, 10); after moving by (20, −10) it sits at (40, 0).
    editor.moveAllBy({ 20, -10 });
    PointD moved = editor.toDevice(editor.paths().subPaths[0].points[0].anchor);
    EXPECT_NEAR(moved.x, 40, 1e-9);
    EXPECT_NEAR(moved.y, 0, 1e-9);
    // Pulling the smooth handle to (50, 0) reflects control 2 through the anchor at x = 40, giving
    // 2 × 40 − 50 = 30.
    ASSERT_TRUE(editor.pullSmoothHandleAt(0, 0, { 50, 0 }));
    PointD mirrored = editor.toDevice(editor.paths().subPaths[0].points[0].control2);
    EXPECT_NEAR(mirrored.x, 30, 1e-9);
    EXPECT_NEAR(mirrored.y, 0, 1e-9);

    MemoryBlock block;
    // A save and load round trip must reproduce the paths exactly.
    ASSERT_TRUE(editor.saveRecords(block));
    PathEditor other;
    ASSERT_TRUE(other.loadRecords(block));
    EXPECT_EQ(other.paths(), editor.paths());

    PathLists lists;
    // Sets the work list's frame to the image size; active(true) picks the document list and
    // active(false) the work list.
    lists.setImageBounds(640, 480);
    EXPECT_EQ(&lists.active(true), &lists.document);
    EXPECT_EQ(&lists.active(false), &lists.work);
    EXPECT_EQ(lists.work.bounds(), (MapRect { 0, 0, 640, 480 }));
    EXPECT_EQ(openPolyline(lists.work.paths()), nullptr);
}

} // namespace
} // namespace pnix
