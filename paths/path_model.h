#pragma once
// The path model: points with two Bézier controls, sub-paths, path sets with nested groups, and
// every editing operation on them. All coordinates here are normalised path coordinates
// (0..1 across the reference rectangle); PathEditor (path_editor.h) converts to device pixels.
//
// Items are addressed by index in the outer level of a set: a sub-path index, a point index in
// it, or a group index. Operations that cannot apply (bad index, wrong kind of end) return false
// and change nothing.
#include <cstdint>
#include <optional>
#include <vector>

namespace pnix {

struct PointD {
    double x = 0;
    double y = 0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// Which controls of a point are in effect. Stored as an int32 in the point record.
enum HandleState : int32_t {
    HANDLE_CORNER = 0, // no handles
    HANDLE_SMOOTH = 1, // both; moving one turns the other to the opposite direction
    HANDLE_OUT_ONLY = 2, // control 1 only
    HANDLE_IN_ONLY = 3, // control 2 only
    HANDLE_CUSP = 4, // both, independent
};
inline constexpr int32_t kLastPointHandleState = HANDLE_CUSP;

inline constexpr int32_t POINT_SELECTED = 1; // bit 0 of PathPoint::flags

// One point; the same fields, in the same order, as the 56-byte point record.
struct PathPoint {
    PointD anchor;
    PointD control1; // outgoing, towards the next point
    PointD control2; // incoming, from the previous point
    int32_t flags = POINT_SELECTED;
    int32_t handleState = HANDLE_CORNER;

    bool selected() const { return (flags & POINT_SELECTED) != 0; }
    void setSelected(bool on) { flags = on ? (flags | POINT_SELECTED) : (flags & ~POINT_SELECTED); }
    bool control1InEffect() const;
    bool control2InEffect() const;
    // The controls as the curve uses them: a control not in effect reads as the anchor.
    PointD outgoing() const { return control1InEffect() ? control1 : anchor; }
    PointD incoming() const { return control2InEffect() ? control2 : anchor; }

    friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

// A corner point with all three pairs at p (selected, like every new point).
PathPoint cornerPoint(PointD p);

struct SubPath {
    std::vector<PathPoint> points;
    bool closed = false;
    bool selected = true;

    // Segments run from point i to point i + 1; a closed sub-path also has the segment from the
    // last point back to the first.
    int segmentCount() const;

    friend bool operator==(const SubPath&, const SubPath&) = default;
};

struct PathGroup;

// Sub-paths and groups; a group is itself a set with a selected flag.
struct PathSet {
    std::vector<SubPath> subPaths;
    std::vector<PathGroup> groups;

    bool isEmpty() const;
    bool operator==(const PathSet& other) const;
};

struct PathGroup : PathSet {
    bool selected = true;
    bool operator==(const PathGroup& other) const;
};

// Groups nest at most this deep (the outer set is level 0). Readers refuse deeper input and
// grouping refuses to go deeper, so whatever the model holds can be stored and read back.
inline constexpr int kMaxGroupDepth = 64;
// Levels of groups below the set (0 when it has no groups).
int groupDepth(const PathSet& set);

// The cubic segment from `p` to `q`: p.anchor, p.outgoing(), q.incoming(), q.anchor.
struct CubicSegment {
    PointD p0, p1, p2, p3;
};
CubicSegment segmentOf(const PathPoint& p, const PathPoint& q);
// The segment that starts at point `index` (the closing segment for the last point of a closed
// sub-path).
CubicSegment segmentOf(const SubPath& sub, int index);
// A segment is straight when neither p's outgoing nor q's incoming handle is in effect.
bool isStraightSegment(const PathPoint& p, const PathPoint& q);

// --- point operations -------------------------------------------------------------------------

// Sets control 1 or 2 (`which`) under the handle-state rules: a corner gains that handle only
// (the other is put on the anchor); a smooth point turns its other control to the opposite
// direction keeping that control's length (onto the anchor when the new control is on it); a
// one-handle point that gains its missing handle becomes a cusp.
void setControl(PathPoint& point, int which, PointD position);
// Control 1 := position, control 2 := its mirror image 2·anchor − position; smooth.
void pullSmoothHandle(PathPoint& point, PointD position);
// Moves the anchor to `position` and both controls by the same delta.
void moveAnchor(PathPoint& point, PointD position);
// Both controls onto the anchor, corner.
void resetHandles(PathPoint& point);
// Cusp; a control that was not in effect is first put on the anchor.
void makeIndependent(PathPoint& point);
// Takes handle `which` out of effect: smooth or cusp keep the other handle (state 3 or 2); a
// one-handle point losing that handle becomes a corner. Removing a handle that is not in effect
// changes nothing (so the other handle is never lost).
void removeHandle(PathPoint& point, int which);
// Swaps the controls (and the one-handle states), as needed when a sub-path is reversed.
void swapControls(PathPoint& point);

// --- sub-path operations ----------------------------------------------------------------------

// Appends a corner point at p.
void appendPoint(SubPath& sub, PointD p);
// Splits segment `segment` at t (0..1) by de Casteljau and inserts the new point after the
// segment's start (at the end for a closing segment). With a handle in effect on either side the
// neighbours' controls are shortened to the split and the new point is smooth; on a straight
// segment the new point is a corner and the neighbours are left alone. Returns the new point's
// index, or -1 for a bad segment.
int insertPointAt(SubPath& sub, int segment, double t);
// Reverses the point order and swaps every point's controls.
void reverseSubPath(SubPath& sub);

// --- set operations (outer level) -------------------------------------------------------------

// Clears the selected flag of every sub-path and group of the outer level (point flags stay).
void deselectAll(PathSet& set);
// Selects every point, sub-path and group at every level.
void selectAll(PathSet& set);
// Sets the closed flag of every selected sub-path.
void setSelectedClosed(PathSet& set, bool closed);
// Moves the selected sub-paths and groups, in their order, into a new selected group appended to
// the group list. Needs at least two selected items; refused when the new group would nest
// deeper than kMaxGroupDepth.
bool groupSelected(PathSet& set);
// Dissolves every selected group: its sub-paths and groups are appended to the outer level.
// Returns whether any group was dissolved.
bool ungroupSelected(PathSet& set);
// Moves every selected point of every selected sub-path by the delta.
void moveSelection(PathSet& set, PointD delta);
// Moves every point at every level.
void moveAll(PathSet& set, PointD delta);
bool moveSubPath(PathSet& set, int subPath, PointD delta);
bool moveGroup(PathSet& set, int group, PointD delta);
// Selects every point whose anchor lies in the box (inclusive; corners in any order), marks its
// sub-path selected and every group holding it selected. Returns whether any point was inside.
bool selectInside(PathSet& set, PointD corner1, PointD corner2);
// Deselects all, then appends a closed sub-path of four corners (l, t), (l, b), (r, b), (r, t).
void addRectanglePath(PathSet& set, double left, double top, double right, double bottom);
// The ellipse's handle length as a fraction of the full width or height.
inline constexpr double kEllipseHandle = 0.2761423749153968;
// Deselects all, then appends a closed sub-path of four smooth points at the edge midpoints
// (top, left, bottom, right) with handles kEllipseHandle · width or height long.
void addEllipsePath(PathSet& set, double left, double top, double right, double bottom);

// A frame: the reference rectangle that path coordinates 0..1 span (device pixels).
struct MapRect {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;

    bool isDegenerate() const;
    PointD toDevice(PointD p) const { return { left + (right - left) * p.x, top + (bottom - top) * p.y }; }
    PointD toPath(PointD d) const { return { (d.x - left) / (right - left), (d.y - top) / (bottom - top) }; }
    friend bool operator==(const MapRect&, const MapRect&) = default;
};
// Re-expresses every point, given in `from`, in `to` (same device position). Refused when
// either frame has no width or height.
bool remap(PathSet& set, const MapRect& from, const MapRect& to);

// Removes a point; a sub-path left with fewer than 2 points is removed.
bool deletePoint(PathSet& set, int subPath, int point);
// Cuts at the segment that starts at point `segment`. A closed sub-path becomes open, starting
// with the point after the segment and ending with the one before it. An open one keeps the
// points up to the segment; the rest move to a new sub-path appended to the set. A part with
// fewer than 2 points is removed.
bool cutAtSegment(PathSet& set, int subPath, int segment);
// True for the first or last point of an open sub-path.
bool isOpenEnd(const PathSet& set, int subPath, int point);
// Joins an end of open sub-path `a` to an end of open sub-path `b` (atLast: the last point, else
// the first). `b` is reversed where needed so that the ends meet, its points join `a` and `b` is
// removed; `a` keeps its place. With a == b the two different ends of one sub-path are joined:
// the last point (the duplicate) is deleted and the sub-path closed; that needs at least three
// points.
bool joinEnds(PathSet& set, int a, bool aAtLast, int b, bool bAtLast);
// Sets the closed flag of the last sub-path of the outer level (the path fill does this).
void closeLastSubPath(PathSet& set);

// The box spanned by every anchor and every control in effect at every level (the curves lie
// inside it), or nothing for a set without points.
struct BoxD {
    double left, top, right, bottom;
};
std::optional<BoxD> controlBounds(const PathSet& set);

} // namespace pnix
