#pragma once
// The byte differences that the history stores (plane_ops.h has the conventions).
#include "core/memory_block.h"
#include "core/plane_view.h"
#include "core/rect.h"

#include <optional>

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

} // namespace pnix
