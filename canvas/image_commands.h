#pragma once
// The commands of the 画像 menu and the floating image's menu: flips and the 180° turn of the
// image or of the floating image, the half shifts, canvas changes (the size dialog's rectangle
// and crop), background removal and the floating image's alpha channel, each one undo step.
//
// "VIEW" kinds written here: 0 a flip (image flag, left-right, up-down; a floating flip also
// keeps the picture's old position), 3 the floating image's alpha added, and 4, a marker on both
// sides of a canvas change's "DOCM" entry whose replay brings the canvas's state in step with
// the re-framed planes after undo and redo alike.
#include "core/rect.h"

#include <cstdint>

namespace pnix {

class CanvasModel;
class CPnixDoc;
class HistoryEntry;

inline constexpr int VIEW_KIND_FLIP = 0;
inline constexpr int VIEW_KIND_FLOAT_ALPHA = 3;
inline constexpr int VIEW_KIND_CANVAS_FRAMED = 4;

// Mirrors the whole image (all five channels), and the selection when no floating image exists.
// The entry counts as a modification: it flips the document's image.
bool flipImage(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown);
// Mirrors the floating picture whole and the selection inside its bounding box (x0, y0, w, h);
// the picture, tiled from its position, then shows the old one mirrored within the box: a
// picture of width fw at p moves to (2 x0 + w - fw - p) brought into 0 .. fw - 1 (vertically
// alike). Nothing without a floating image.
bool flipFloating(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown);
// Rolls the image right by width / 2 (or down by height / 2) with wrap-around, the selection
// too unless a floating image keeps it.
bool halfShift(CanvasModel& model, CPnixDoc& doc, bool across);
// Applies a canvas rectangle given in the old image's coordinates ((0, 0, width, height) changes
// nothing): the planes re-framed, the floating image moved by (-left, -top), the selection's
// display rebuilt, the paths remapped; one step. A canvas too large for one plane is refused
// with the allocator's message before anything changes.
bool applyCanvasRect(CanvasModel& model, CPnixDoc& doc, Rect r);
// The selection's bounding box as the canvas; only with a selection.
bool cropToSelection(CanvasModel& model, CPnixDoc& doc);
// Background removal with mode 0 (the colour becomes transparent), 1 (colour separated from a
// background of the colour by alpha) or 2 (the floating image only: where the tiled picture has
// exactly the colour, the selection is removed). `colour` is 0x00BBGGRR. Modes 0 and 1 need a
// target with alpha.
bool removeBackground(CanvasModel& model, CPnixDoc& doc, bool floating, int mode, uint32_t colour);
// Gives a floating picture with colour and no alpha an opaque alpha channel.
bool addFloatAlpha(CanvasModel& model);
// Whether addFloatAlpha has something to do.
bool floatAlphaAddable(const CanvasModel& model);

// The replay of "VIEW" kinds 0, 3 and 4.
bool replayImageEntry(CanvasModel& model, CPnixDoc& doc, bool undo, HistoryEntry& entry);

} // namespace pnix
