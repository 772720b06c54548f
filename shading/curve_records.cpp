// Light curves in their stored form: flat 56-byte path records holding one open sub-path.
#include <cstring>

#include "shading/light_settings.h"

namespace pnix {
namespace {

constexpr size_t kRecordBytes = 56;
constexpr int32_t kEndOfSubPath = 5;
constexpr int32_t kEndOfPaths = 8;
constexpr int32_t kSelected = 1;

struct Record {
    double anchor[2];
    double outgoing[2];
    double incoming[2];
    int32_t flags;
    int32_t handleState;
};
static_assert(sizeof(Record) == kRecordBytes);

Record recordAt(const uint8_t* bytes)
{
    Record r;
    std::memcpy(&r, bytes, kRecordBytes);
    return r;
}

}  // namespace

std::vector<CurvePoint> curvePoints(const MemoryBlock& records)
{
    std::vector<CurvePoint> points;
    for (size_t at = 0; at + kRecordBytes <= records.size(); at += kRecordBytes) {
        Record r = recordAt(records.bits() + at);
        if (r.handleState < 0 || r.handleState > 4)
            break;
        // Handle states: 1 and 4 both controls, 2 outgoing only, 3 incoming only.
        const bool out = r.handleState == 1 || r.handleState == 2 || r.handleState == 4;
        const bool in = r.handleState == 1 || r.handleState == 3 || r.handleState == 4;
        CurvePoint p;
        p.anchor = {r.anchor[0], r.anchor[1]};
        p.outgoing = out ? Vec2{r.outgoing[0], r.outgoing[1]} : p.anchor;
        p.incoming = in ? Vec2{r.incoming[0], r.incoming[1]} : p.anchor;
        points.push_back(p);
    }
    return points;
}

MemoryBlock defaultCurve(int curveIndex)
{
    static const Vec2 diffuse[] = {{0, 1}, {0.5, 0}, {1, 0}};
    static const Vec2 highlight[] = {{0, 1}, {1, 0}};
    const bool isDiffuse = curveIndex < HighlightRed;
    const Vec2* points = isDiffuse ? diffuse : highlight;
    const size_t count = isDiffuse ? 3 : 2;
    MemoryBlock block;
    if (!block.allocate((count + 2) * kRecordBytes))
        return block;
    uint8_t* out = block.mutableBits();
    for (size_t i = 0; i < count; ++i) {
        // A corner point: its controls sit on the anchor.
        Record r{{points[i].x, points[i].y}, {points[i].x, points[i].y}, {points[i].x, points[i].y}, kSelected, 0};
        std::memcpy(out + i * kRecordBytes, &r, kRecordBytes);
    }
    Record endOfSubPath{{0, 0}, {0, 0}, {0, 0}, 0, kEndOfSubPath};
    Record endOfPaths{{0, 0}, {0, 0}, {0, 0}, 0, kEndOfPaths};
    std::memcpy(out + count * kRecordBytes, &endOfSubPath, kRecordBytes);
    std::memcpy(out + (count + 1) * kRecordBytes, &endOfPaths, kRecordBytes);
    return block;
}

}  // namespace pnix
