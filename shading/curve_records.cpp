// Light curves in their stored form: path records holding one open sub-path in the unit square.
#include "paths/path_model.h"
#include "paths/path_records.h"
#include "shading/light_settings.h"

namespace pnix {

// Only the first sub-path is returned. Empty data, records that do not read as a path, or a path
// with no sub-paths all give an empty list.
std::vector<CurvePoint> curvePoints(const MemoryBlock& records)
{
    std::vector<CurvePoint> points;
    PathSet curve;
    if (records.isEmpty() || !readPathRecords({ records.bits(), records.size() }, curve)
        || curve.subPaths.empty())
        return points;
    for (const PathPoint& p : curve.subPaths.front().points) {
        const PointD out = p.outgoing(), in = p.incoming();
        points.push_back({ { p.anchor.x, p.anchor.y }, { out.x, out.y }, { in.x, in.y } });
    }
    return points;
}

// Curves below HighlightRed fall from (0, 1) through (0.5, 0) to (1, 0); the others run straight
// from (0, 1) to (1, 0).
MemoryBlock defaultCurve(int curveIndex)
{
    static const PointD diffuse[] = { { 0, 1 }, { 0.5, 0 }, { 1, 0 } };
    static const PointD highlight[] = { { 0, 1 }, { 1, 0 } };
    PathSet curve;
    SubPath& sub = curve.subPaths.emplace_back();
    sub.selected = false;
    for (PointD p :
        curveIndex < HighlightRed ? std::span<const PointD>(diffuse) : std::span<const PointD>(highlight))
        appendPoint(sub, p);
    MemoryBlock block;
    pathRecords(curve, block);
    return block;
}

} // namespace pnix
