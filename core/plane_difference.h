#pragma once
// The byte differences that the history stores (plane_ops.h has the conventions).
#include "core/memory_block.h"
#include "core/plane_view.h"
#include "core/rect.h"

#include <optional>
#include <span>

namespace pnix {

// block = (plane - other) mod 256 for the bytes of the clipped rectangle's pixels, row after row,
// without row padding. The planes must agree in size and mask; on a mismatch the block is left
// as it was. An empty rectangle leaves the block empty and succeeds.
bool difference(
    MemoryBlock& block, ConstPlaneView plane, ConstPlaneView other, std::optional<Rect> rect = std::nullopt);
// Adds (or subtracts) a stored difference to the bytes of the clipped rectangle's pixels, in the
// order difference() wrote them, modulo 256: subtracting undoes adding exactly. A block shorter
// than the clipped rectangle fails before anything is written. The block may hold the plane's
// own bytes; it is then read as it was before the call.
bool applyDifference(PlaneView plane, bool subtract, const MemoryBlock& block, Rect rect);

// The differences of several rectangles (each clipped to the plane) in one block, one after
// another in the given order, each laid out as difference() lays out its one rectangle.
bool difference(MemoryBlock& block, ConstPlaneView plane, ConstPlaneView other, std::span<const Rect> rects);
// The same block, taken from `other` while `other` catches up with `plane` (other := plane over
// the rectangles) in the same pass.
bool differenceAndCopy(
    MemoryBlock& block, ConstPlaneView plane, PlaneView other, std::span<const Rect> rects);
// Reverses the block above over the same rectangles. A block shorter than all of them together
// fails before anything is written.
bool applyDifference(PlaneView plane, bool subtract, const MemoryBlock& block, std::span<const Rect> rects);

} // namespace pnix
