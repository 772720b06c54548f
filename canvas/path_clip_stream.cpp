/*
 * Writes and reads the paths clipboard stream: two little-endian 32-bit sizes, then path records.
 * Reading checks the header and parses the records into a local set. Only when the sizes differ
 * does it remap the points into the target frame, rejecting any that stop being finite. `out` is
 * assigned only at the end, so every refusal leaves it unchanged.
 */
#include "canvas/path_clip_stream.h"

#include "paths/path_records.h"

#include <cmath>

namespace pnix {
namespace {

// Lowest byte first: 64 is written as 40 00 00 00 in hex.
void putInt32(std::vector<uint8_t>& out, int32_t value)
{
    const auto v = uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(v >> shift));
}

int32_t getInt32(const uint8_t* p)
{
    // The uint32 casts keep p[3] << 24 out of an int's sign bit before the final conversion.
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

bool finite(PointD p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Recurses into groups, so a non-finite point at any depth refuses the set.
bool allFinite(const PathSet& set)
{
    for (const SubPath& sub : set.subPaths)
        for (const PathPoint& point : sub.points)
            if (!finite(point.anchor) || !finite(point.control1) || !finite(point.control2))
                return false;
    for (const PathGroup& group : set.groups)
        if (!allFinite(group))
            return false;
    return true;
}

} // namespace

PathSet selectedPaths(const PathSet& set)
{
    PathSet out;
    for (const SubPath& sub : set.subPaths)
        if (sub.selected)
            out.subPaths.push_back(sub);
    for (const PathGroup& group : set.groups)
        if (group.selected)
            out.groups.push_back(group);
    return out;
}

bool anyPathSelected(const PathSet& set)
{
    for (const SubPath& sub : set.subPaths)
        if (sub.selected)
            return true;
    for (const PathGroup& group : set.groups)
        if (group.selected)
            return true;
    return false;
}

bool writePathClip(const PathSet& set, int32_t width, int32_t height, std::vector<uint8_t>& out)
{
    // Checked before anything is appended, so a refusal leaves out as it was.
    if (width <= 0 || height <= 0)
        return false;
    putInt32(out, width);
    putInt32(out, height);
    appendPathRecords(set, out);
    return true;
}

bool readPathClip(std::span<const uint8_t> bytes, int32_t width, int32_t height, PathSet& out)
{
    if (bytes.size() < 8 || width <= 0 || height <= 0)
        return false;
    const int32_t sourceWidth = getInt32(bytes.data());
    const int32_t sourceHeight = getInt32(bytes.data() + 4);
    if (sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    PathSet set;
    if (!readPathRecords(bytes.subspan(8), set))
        return false;
    // Between equal sizes the records are taken bit for bit.
    if (sourceWidth != width || sourceHeight != height) {
        const MapRect from { 0, 0, double(sourceWidth), double(sourceHeight) };
        const MapRect to { 0, 0, double(width), double(height) };
        // Finite input can overflow when scaled, for example 1e300 times a huge width ratio;
        // allFinite catches the infinities.
        if (!remap(set, from, to) || !allFinite(set))
            return false;
    }
    out = std::move(set);
    return true;
}

} // namespace pnix
