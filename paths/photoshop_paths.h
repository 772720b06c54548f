#pragma once
// Paths as the Photoshop filter interface's path resource: 26-byte big-endian records. Points
// are 8.24 signed fixed point (value · 2^24 in 32 bits), vertical component first, in the
// normalised path coordinates themselves.
//
//   fill rule    selector 6, 24 zero bytes (always first)
//   sub-path     selector 0 closed / 3 open, bytes 2..3 the number of knots, rest zero
//   knot         selector 1 / 2 (closed, linked / unlinked) or 4 / 5 (open), then control 2,
//                anchor and control 1 as (y, x) pairs; unlinked = a cusp point
#include "paths/path_model.h"

#include <cstdint>
#include <vector>

namespace pnix {

inline constexpr size_t kPhotoshopPathRecordBytes = 26;
// A sub-path may hold at most this many knots: the count field is 16 bits, and readers differ
// on its sign, so the positive range of a signed short is all that is used.
inline constexpr size_t kMaxPhotoshopKnots = 32767;
// Coordinates are clamped to −16 ... 16 − 2^-24 (the raw range −2^28 ... 2^28 − 1).
inline constexpr int32_t kMinPhotoshopFixed = -(1 << 28);
inline constexpr int32_t kMaxPhotoshopFixed = (1 << 28) - 1;

// value · 2^24 rounded to the nearest (halves away from zero), clamped to the range above.
int32_t toPhotoshopFixed(double value);

// The fill-rule record, then for every sub-path of the set and, recursively, of its groups (not
// marked) the length record and one knot per point; controls not in effect read as the anchor.
// Refused (false, `out` empty) when a sub-path has more than kMaxPhotoshopKnots points: a count
// that wrapped would make a filter read the records wrongly.
bool photoshopPathRecords(const PathSet& set, std::vector<uint8_t>& out);

} // namespace pnix
