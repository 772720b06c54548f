#pragma once
// The paths clipboard stream, "application/x-pnix-paths": copied sub-paths and groups with the
// size of the image they were copied from, so that a paste into an image of another size puts
// every point on the same pixel. Integers are 32-bit little-endian:
//
//   source width, source height, then the copied set as path records (path_records.h), closed
//   by its end-of-paths record.
//
// The stream may come from another program, so the reader trusts none of it.
#include "paths/path_model.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pnix {

// The MIME type under which the stream is offered and looked for.
inline constexpr const char* kPathsMime = "application/x-pnix-paths";

// The selected sub-paths and groups of the outer level (a selected group whole), in order.
PathSet selectedPaths(const PathSet& set);
// Whether the outer level has a selected sub-path or group.
bool anyPathSelected(const PathSet& set);

// Appends the stream of `set`, copied from a `width` x `height` image. False (nothing appended)
// for a size that is not positive.
bool writePathClip(const PathSet& set, int32_t width, int32_t height, std::vector<uint8_t>& out);

// Reads a stream and re-expresses its paths for a `width` x `height` image so that every point
// keeps its pixel position, without rounding. Refused (false, `out` untouched): a stream shorter
// than its two sizes, a source or target size that is not positive, records that
// readPathRecords refuses, and points that the change of size would carry out of the doubles.
bool readPathClip(std::span<const uint8_t> bytes, int32_t width, int32_t height, PathSet& out);

} // namespace pnix
