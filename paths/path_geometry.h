#pragma once
// Device-space geometry of a path set under a mapping frame: hit tests and flattening. Curves
// are subdivided by halving until a piece's four control points fit in a 1 × 1 pixel box; the
// pending halves live on a stack of kSubdivisionStack entries, and running out of it shows
// message 61264 and fails the operation (a curve far larger than any image). A curve whose device
// coordinates exceed ±1e300 or are not finite fails the same way before any subdivision.
#include "paths/path_model.h"

#include <optional>
#include <vector>

namespace pnix {

inline constexpr int kSubdivisionStack = 32;
// A flattening that would produce more points than this fails like a stack overflow, so hostile
// coordinates cannot exhaust memory.
inline constexpr size_t kMaxFlattenPoints = size_t(1) << 22;

// Point and handle hits are within ±kHitBox device pixels in both axes (a 7 × 7 box); segment
// hits within kHitDistance pixels of the curve.
inline constexpr double kHitBox = 3;
inline constexpr double kHitDistance = 4;

enum PathHitMode : int {
    HIT_MODE_MOVE = 0, // selected sub-paths' points (active handles, then anchor), then segments
    HIT_MODE_DELETE = 1, // the same
    HIT_MODE_SEGMENTS = 2, // segments only
    HIT_MODE_OPEN_ENDS = 3, // first and last anchors of open sub-paths
};

enum PathHitCode : int {
    HIT_ANCHOR = 0,
    HIT_CONTROL1 = 1, // control 1 of a selected point
    HIT_CONTROL2 = 2, // control 2 of a selected point
    HIT_SEGMENT = 3, // `point` is the segment's start, `t` the position on it
    HIT_GROUP = 4, // something inside outer group `group`
    HIT_NOTHING = 6,
};

struct PathHit {
    int code = HIT_NOTHING;
    int subPath = -1;
    int point = -1;
    int group = -1;
    double t = 0;
};

struct PointRef {
    int subPath;
    int point;
};

// Tests sub-paths in order, then groups (a hit inside a group answers HIT_GROUP). Mode 3 may
// exclude one point (the one being drawn). A subdivision overflow shows 61264 and answers
// HIT_NOTHING.
PathHit hitTest(const PathSet& set, const MapRect& frame, PointD device, int mode,
    std::optional<PointRef> exclude = std::nullopt);

using Polyline = std::vector<PointD>;

// The device-space polylines of every sub-path (outer level, then groups) for the path stroke.
// A straight segment adds its end anchor, a curved one the end of each flat piece. A polyline
// ends at every corner or cusp point and the next starts there; a closed sub-path starts at its
// first corner or cusp (or its first point) and runs once around. False, with `out` empty, after
// a subdivision overflow (61264 shown).
bool flattenForStroke(const PathSet& set, const MapRect& frame, std::vector<Polyline>& out);

// One closed polygon per sub-path at every level, every segment flattened (the closing segment
// of a closed sub-path too; an open one is closed by a straight edge). False, with `out` empty,
// after a subdivision overflow (61264 shown).
bool fillOutlines(const PathSet& set, const MapRect& frame, std::vector<Polyline>& out);

// Flattens one segment in device space: appends the end point of every flat piece to `out`.
// False after a subdivision overflow or when it would add more than `maxPoints` points (no
// message; callers report).
bool flattenSegment(const CubicSegment& deviceSegment, Polyline& out, size_t maxPoints = kMaxFlattenPoints);

} // namespace pnix
