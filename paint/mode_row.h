#pragma once
// ModeRow: one row of a mode combo's table.

namespace pnix {

// Combo rows in value order: value and text id.
template <class Mode> struct ModeRow {
    Mode value;
    int textId;
};

} // namespace pnix
