/*
 * Turns a PathSet into a flat byte vector of 26-byte big-endian records: one fill-rule record,
 * then for each sub-path a length record followed by one knot record per point. appendLevel writes
 * a level's own sub-paths before it recurses into that level's groups, depth first.
 * photoshopPathRecords wipes the output when any sub-path is refused, so a caller gets either the
 * full stream or nothing.
 */
#include "paths/photoshop_paths.h"

#include <algorithm>
#include <cmath>

namespace pnix {
namespace {

void putBE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void putBE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (24 - 8 * i));
}

// Appends one zeroed record with its selector in bytes 0..1. The returned pointer is valid only
// until the next append resizes `out`.
uint8_t* newRecord(std::vector<uint8_t>& out, uint16_t selector)
{
    size_t at = out.size();
    out.resize(at + kPhotoshopPathRecordBytes, 0);
    putBE16(out.data() + at, selector);
    return out.data() + at;
}

void putPoint(uint8_t* p, PointD point)
{
    putBE32(p, uint32_t(toPhotoshopFixed(point.y)));
    putBE32(p + 4, uint32_t(toPhotoshopFixed(point.x)));
}

bool appendLevel(const PathSet& set, std::vector<uint8_t>& out)
{
    for (const SubPath& sub : set.subPaths) {
        if (sub.points.size() > kMaxPhotoshopKnots)
            return false;
        // The knot count goes in before any knot is appended, because an append may move the
        // buffer and leave this pointer dangling.
        uint8_t* length = newRecord(out, sub.closed ? 0 : 3);
        putBE16(length + 2, uint16_t(sub.points.size()));
        for (const PathPoint& point : sub.points) {
            bool unlinked = point.handleState == HANDLE_CUSP;
            uint16_t selector = sub.closed ? (unlinked ? 2 : 1) : (unlinked ? 5 : 4);
            uint8_t* knot = newRecord(out, selector);
            // Offsets 2, 10 and 18 place the three 8-byte (y, x) pairs so that they end exactly at
            // byte 26.
            putPoint(knot + 2, point.incoming());
            putPoint(knot + 10, point.anchor);
            putPoint(knot + 18, point.outgoing());
        }
    }
    for (const PathGroup& group : set.groups)
        if (!appendLevel(group, out))
            return false;
    return true;
}

} // namespace

int32_t toPhotoshopFixed(double value)
{
    if (std::isnan(value))
        return 0;
    // Scaling by 2^24 is exact; clamping first keeps llround in range.
    double scaled = std::clamp(value, -16.0, 16.0) * 16777216.0;
    // Example: 16 scales to 2^28, one past the top of the range, so it lands on 0x0FFFFFFF. An
    // input of -16 gives -2^28, which is kept as it is.
    return int32_t(std::clamp<long long>(std::llround(scaled), kMinPhotoshopFixed, kMaxPhotoshopFixed));
}

bool photoshopPathRecords(const PathSet& set, std::vector<uint8_t>& out)
{
    out.clear();
    newRecord(out, 6);
    if (!appendLevel(set, out)) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace pnix
