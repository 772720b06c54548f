#pragma once
// The flat record sequence in which documents, light curves, the history and the path buffers
// store paths: 56-byte little-endian `PathRecord`s.
//
//   bytes  0..15  anchor x, y        (IEEE doubles)
//   bytes 16..31  control 1 x, y
//   bytes 32..47  control 2 x, y
//   bytes 48..51  flags              (int32)
//   bytes 52..55  handle state/kind  (int32): 0..4 point, 5 end of sub-path (flags bit 1 closed,
//                 bit 0 selected), 6 group begin (flags bit 0 selected), 7 group end,
//                 8 end of paths
//
// A set is written as its sub-paths (points, then end of sub-path), then its groups (group begin,
// the group's content, group end), and at the outer level a final end of paths.
#include "core/memory_block.h"
#include "paths/path_model.h"

#include <cstdint>
#include <span>
#include <vector>

namespace pnix {

inline constexpr size_t kPathRecordBytes = 56;

enum PathRecordKind : int32_t {
    RECORD_END_OF_SUBPATH = 5,
    RECORD_GROUP_BEGIN = 6,
    RECORD_GROUP_END = 7,
    RECORD_END_OF_PATHS = 8,
};
inline constexpr int32_t RECORD_CLOSED = 2; // end-of-sub-path flags bit 1

// Σ(points + 1) over the sub-paths + Σ(2 + inner records) over the groups + 1.
uint64_t pathRecordCount(const PathSet& set);

// The records of `set`, appended to `out`.
void appendPathRecords(const PathSet& set, std::vector<uint8_t>& out);
std::vector<uint8_t> pathRecords(const PathSet& set);
// The same into a MemoryBlock (the document's pathBlock, history snapshots). False, with `out`
// empty, when the block cannot be allocated (the allocator has told the user).
bool pathRecords(const PathSet& set, MemoryBlock& out);

// Reads a record sequence into `out`, replacing its content. Refused (false, `out` untouched)
// when the length is not a multiple of 56, a record has an unknown kind or a coordinate that is
// not finite, the data ends before the end of paths, points are not closed by an end of
// sub-path, or groups nest deeper than kMaxGroupDepth. A group-end or end-of-paths record ends
// the current level (the outer level included); records after the end of the outer level are
// ignored, as are end-of-sub-path records that close no points. An empty input is an empty set.
bool readPathRecords(std::span<const uint8_t> bytes, PathSet& out);
// The same when the record count is stored apart from the bytes (light curves): refused when
// `recordCount` records do not fit in `bytes`; only those records are read.
bool readPathRecords(std::span<const uint8_t> bytes, uint64_t recordCount, PathSet& out);

// Whether two record sequences hold the same paths and differ at most in the selected bits (flags
// bit 0 of points, ends of sub-paths and group begins): a change of selection alone, which does
// not modify the document.
bool differOnlyInSelection(std::span<const uint8_t> a, std::span<const uint8_t> b);

} // namespace pnix
