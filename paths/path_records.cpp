/*
 * Converts a PathSet tree to and from a flat block of 56-byte little-endian records, and compares
 * two blocks while ignoring selection bits. Writing recurses through appendLevel, which emits each
 * level's sub-paths and then its groups, with each group wrapped in begin and end markers.
 * pathRecordCount predicts the output size, so appendPathRecords can reserve the buffer once
 * before writing. Reading goes through RecordParser, whose single cursor is shared by all
 * recursion levels. The parser fills a temporary set, and the caller's set is replaced only when
 * the whole read succeeds.
 */
#include "paths/path_records.h"

#include "core/byte_io.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace pnix {
namespace {

// Stores the lowest byte first, so the layout is the same on any host byte order.
void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void putDouble(uint8_t* p, double v)
{
    // For example, 1.0 becomes the bytes 00 00 00 00 00 00 F0 3F, as the layout test expects.
    uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

// Inverse of putDouble: reassembles the eight bytes, lowest first, into the IEEE bit pattern.
double getDouble(const uint8_t* p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= uint64_t(p[i]) << (8 * i);
    return std::bit_cast<double>(bits);
}

void appendRecord(std::vector<uint8_t>& out, const PathPoint& point)
{
    size_t at = out.size();
    out.resize(at + kPathRecordBytes);
    // The pointer is taken only after the resize, because a resize may move the vector's storage.
    uint8_t* p = out.data() + at;
    // The order matches the byte layout: anchor, then control 1, then control 2, each as x then y,
    // at offsets 0 to 47.
    const double values[6] = { point.anchor.x, point.anchor.y, point.control1.x, point.control1.y,
        point.control2.x, point.control2.y };
    for (int i = 0; i < 6; ++i)
        putDouble(p + 8 * i, values[i]);
    putU32(p + 48, uint32_t(point.flags));
    putU32(p + 52, uint32_t(point.handleState));
}

void appendMarker(std::vector<uint8_t>& out, int32_t kind, int32_t flags)
{
    size_t at = out.size();
    // Marker coordinates are zero-filled; readLevel never reads coordinates for marker kinds.
    out.resize(at + kPathRecordBytes, 0);
    putU32(out.data() + at + 48, uint32_t(flags));
    putU32(out.data() + at + 52, uint32_t(kind));
}

void appendLevel(const PathSet& set, std::vector<uint8_t>& out)
{
    for (const SubPath& sub : set.subPaths) {
        for (const PathPoint& point : sub.points)
            appendRecord(out, point);
        // A closed, selected sub-path gets flags 3 (bit 1 plus bit 0).
        appendMarker(out, RECORD_END_OF_SUBPATH, (sub.closed ? RECORD_CLOSED : 0) | (sub.selected ? 1 : 0));
    }
    // All sub-paths come before any group, so a round trip keeps each level's order.
    for (const PathGroup& group : set.groups) {
        appendMarker(out, RECORD_GROUP_BEGIN, group.selected ? 1 : 0);
        appendLevel(group, out);
        appendMarker(out, RECORD_GROUP_END, 0);
    }
}

// m_next is the shared cursor. A nested readLevel continues from the record after the group begin,
// and when it returns, its caller resumes after the group end.
class RecordParser {
public:
    RecordParser(const uint8_t* data, uint64_t count)
        : m_data(data)
        , m_count(count)
    {
    }

    // Reads one level up to its group-end or end-of-paths record.
    bool readLevel(PathSet& set, int depth)
    {
        SubPath current;
        while (m_next < m_count) {
            const uint8_t* r = m_data + m_next * kPathRecordBytes;
            ++m_next;
            int32_t flags = int32_t(loadLE32(r + 48));
            int32_t kind = int32_t(loadLE32(r + 52));
            // Kinds 0 through kLastPointHandleState are points, and the kind itself becomes the
            // point's handle state.
            if (kind >= HANDLE_CORNER && kind <= kLastPointHandleState) {
                PathPoint point;
                double v[6];
                for (int i = 0; i < 6; ++i) {
                    v[i] = getDouble(r + 8 * i);
                    // A single NaN or infinite coordinate refuses the whole block.
                    if (!std::isfinite(v[i]))
                        return false;
                }
                point.anchor = { v[0], v[1] };
                point.control1 = { v[2], v[3] };
                point.control2 = { v[4], v[5] };
                point.flags = flags;
                point.handleState = kind;
                current.points.push_back(point);
                continue;
            }
            if (kind == RECORD_END_OF_SUBPATH) {
                // An end of sub-path with no pending points is skipped, not stored as an empty
                // sub-path.
                if (!current.points.empty()) {
                    current.closed = (flags & RECORD_CLOSED) != 0;
                    current.selected = (flags & 1) != 0;
                    set.subPaths.push_back(std::move(current));
                    // Resets the moved-from value so the next sub-path starts empty.
                    current = SubPath {};
                }
                continue;
            }
            // Every other kind needs the points before it closed by an end of sub-path.
            if (!current.points.empty())
                return false;
            if (kind == RECORD_GROUP_BEGIN) {
                // Depth 0 is the outer level, so exactly kMaxGroupDepth nested groups are
                // accepted; this also bounds the recursion.
                if (depth + 1 > kMaxGroupDepth)
                    return false;
                PathGroup group;
                group.selected = (flags & 1) != 0;
                if (!readLevel(group, depth + 1))
                    return false;
                set.groups.push_back(std::move(group));
                continue;
            }
            // Either end kind closes whatever level is open. At the outer level, any records left
            // after it are never read.
            if (kind == RECORD_GROUP_END || kind == RECORD_END_OF_PATHS)
                return true;
            return false; // unknown kind
        }
        return false; // the data ended inside the level
    }

private:
    const uint8_t* m_data;
    uint64_t m_count;
    uint64_t m_next = 0;
};

} // namespace

uint64_t pathRecordCount(const PathSet& set)
{
    // Mirrors appendLevel: each sub-path adds its points plus one end marker, and each group adds
    // two markers plus its content. For example, one sub-path with one point gives 2, plus 1 for
    // the end of paths, making 3.
    struct Counter {
        static uint64_t level(const PathSet& s)
        {
            uint64_t n = 0;
            for (const SubPath& sub : s.subPaths)
                n += sub.points.size() + 1;
            for (const PathGroup& group : s.groups)
                n += 2 + level(group);
            return n;
        }
    };
    return Counter::level(set) + 1;
}

void appendPathRecords(const PathSet& set, std::vector<uint8_t>& out)
{
    // Reserving the exact size once keeps appendLevel's many resizes from reallocating.
    out.reserve(out.size() + pathRecordCount(set) * kPathRecordBytes);
    appendLevel(set, out);
    appendMarker(out, RECORD_END_OF_PATHS, 0);
}

std::vector<uint8_t> pathRecords(const PathSet& set)
{
    std::vector<uint8_t> out;
    appendPathRecords(set, out);
    return out;
}

bool pathRecords(const PathSet& set, MemoryBlock& out)
{
    std::vector<uint8_t> bytes = pathRecords(set);
    if (!out.allocate(bytes.size()))
        return false;
    std::memcpy(out.mutableBits(), bytes.data(), bytes.size());
    return true;
}

bool readPathRecords(std::span<const uint8_t> bytes, PathSet& out)
{
    // A trailing partial record refuses the block.
    if (bytes.size() % kPathRecordBytes != 0)
        return false;
    return readPathRecords(bytes, bytes.size() / kPathRecordBytes, out);
}

bool readPathRecords(std::span<const uint8_t> bytes, uint64_t recordCount, PathSet& out)
{
    // Dividing the byte size, instead of multiplying the count, keeps a huge stored count from
    // overflowing.
    if (recordCount > bytes.size() / kPathRecordBytes)
        return false;
    // Zero records is the empty set, even though writing always produces at least the end-of-paths
    // record.
    if (recordCount == 0) {
        out = PathSet {};
        return true;
    }
    // Parsing into a local set leaves `out` untouched on failure.
    PathSet read;
    RecordParser parser(bytes.data(), recordCount);
    if (!parser.readLevel(read, 0))
        return false;
    out = std::move(read);
    return true;
}

bool differOnlyInSelection(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    if (a.size() != b.size() || a.size() % kPathRecordBytes != 0)
        return false;
    for (size_t at = 0; at < a.size(); at += kPathRecordBytes) {
        const uint8_t* ra = a.data() + at;
        const uint8_t* rb = b.data() + at;
        // Coordinates and kind must match; a different kind changes the paths' shape anyway.
        if (std::memcmp(ra, rb, 48) != 0 || std::memcmp(ra + 52, rb + 52, 4) != 0)
            return false;
        const int32_t kind = int32_t(loadLE32(ra + 52));
        const bool selectable = (kind >= HANDLE_CORNER && kind <= kLastPointHandleState)
            || kind == RECORD_END_OF_SUBPATH || kind == RECORD_GROUP_BEGIN;
        // Only bit 0, and only on kinds that carry a selection, may differ; bit 0 of a group end
        // or end of paths must still match.
        const uint32_t ignored = selectable ? 1u : 0u;
        if ((loadLE32(ra + 48) & ~ignored) != (loadLE32(rb + 48) & ~ignored))
            return false;
    }
    return true;
}

} // namespace pnix
