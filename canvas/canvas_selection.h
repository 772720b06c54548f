#pragma once
// CanvasSelection: the operations on the document's soft selection (clear, select a rectangle,
// invert, take a channel, move, paste, reset, refresh), their "SELE" history entries and replay,
// the menu commands built from them, and the display state that follows the plane.
//
// Every operation changes the plane inside its smallest rectangle, then updates the display over
// that rectangle, refreshes strokeBase there when the selection is the edit target, and tells the
// listener. Recording is skipped by the history itself while it replays.
//
// A selection that no shown outline can show (soft values with only the full outline shown) is
// cleared by finishAction(), which the canvas calls once when an action ends, inside the action's
// group, so that the clear is undone with the action. Never while replaying: undo and redo must
// give back exactly the planes that were recorded.
//
// "SELE" kinds: 0 move (dx, dy); 1 the values a clear removed (point, image); 2 invert
// (rectangle); 3 paste (point, image); 4 select a rectangle; 5 a channel taken (byte position).
#include "canvas/selection_display.h"
#include "core/channel_image.h"
#include "core/rect.h"
#include "platform/profile.h"

#include <functional>
#include <optional>

namespace pnix {

class CPnixDoc;
class History;
class HistoryEntry;
class StrokePipeline;

// Byte positions of the image's channels that selectFromChannel takes.
inline constexpr int SELECT_FROM_HEIGHT = 3;
inline constexpr int SELECT_FROM_ALPHA = 4;

class CanvasSelection {
public:
    struct Listener {
        // The selection (and so its outlines) changed inside this image rectangle.
        std::function<void(const Rect&)> changed;
        // The selection became empty (false) or not (true). A floating image, once there is one,
        // is dropped when it turns false outside a replay.
        std::function<void(bool active)> activeChanged;
        // The values moved by (dx, dy), also in undo and redo: a floating image moves with them.
        std::function<void(int dx, int dy)> moved;
    };

    // The document, history and pipeline must outlive the selection.
    CanvasSelection(CPnixDoc& doc, History& history, StrokePipeline& pipeline);
    void setListener(Listener listener) { m_listener = std::move(listener); }
    const SelectionDisplay& display() const { return m_display; }
    bool active() const { return m_display.active(); }

    // --- operations -------------------------------------------------------------------------------
    // Values inside rect ∩ bounds (bounds alone without rect) become 0; the old values are
    // recorded (kind 1).
    void clearSelection(std::optional<Rect> rect = std::nullopt);
    // Every value inside rect ∩ image becomes 255 (kind 4). Opens no group of its own.
    void selectRect(std::optional<Rect> rect = std::nullopt);
    // 255 - v inside rect ∩ image, or without rect inside the bounds (boxOnly) or the whole image
    // (kind 2).
    void invertSelection(bool boxOnly, std::optional<Rect> rect = std::nullopt);
    // The selection becomes the image's byte at `position` (SELECT_FROM_HEIGHT or _ALPHA); the
    // old selection is cleared first (kinds 1 and 5).
    void selectFromChannel(int position);
    // Moves the values by (dx, dy). Offsets are first limited to the image size (moving by the
    // size or more clears everything); what would leave the image is cleared first, so that undo
    // gives it back (kinds 1 and 0).
    void moveSelection(int dx, int dy);
    // Copies a MASK_GREY image into the plane with its top-left corner at (x, y), replacing the
    // values under it; with record, those values are cleared first (kind 1) and the paste is
    // kind 3. False for an image of another mask.
    bool pasteSelection(const ChannelImage& grey, int x, int y, bool record);
    // A newly shown image: the plane cleared without recording, the display emptied.
    void resetSelection();
    // The plane was re-framed (a canvas change or its undo): the display is built again from it.
    void refreshSelection();
    // The plane changed inside r by other means (a selection stroke's batch, a stroke's undo):
    // the display follows; strokeBase is the caller's.
    void planeChanged(const Rect& r);
    // The end of an action, inside its group: clears a selection no shown outline can show.
    void finishAction();
    // Builds the display again when the plane was re-framed without refreshSelection (every
    // operation does this first).
    void sync();

    // --- display options ---------------------------------------------------------------------------
    // The outline toggles (32811 the full outline, 32812 the selected outline): the masks are
    // built again. The invisible-selection rule applies from the next action on.
    void setOutlines(bool full, bool selected);
    // One step of the outlines' animation (the canvas's timer).
    void tickOutlines() { m_display.tick(); }

    // --- menu commands, one undo group each (nothing without an image) ---------------------------
    void selectAll(); // 57642
    void deselect(); // 57632
    void invert(bool boxOnly); // 32772, 32815
    void selectHeight(); // 32863
    void selectAlpha(); // 32864
    void move(int dx, int dy); // the end of a selection drag
    // Loads a grey image as the selection: the old one is cleared, then the image is pasted at
    // (0, 0), inverted first with `invert` (PasteSelectMode). One group.
    bool loadAsSelection(const ChannelImage& grey, bool invert);

    // The history's "SELE" replayer.
    bool replayEntry(bool undo, HistoryEntry& entry);

private:
    bool hasPlane();
    Rect imageRect() const;
    // After the plane changed inside r (clipped): display, strokeBase, listener.
    void changed(Rect r, bool refreshBase = true);
    void recordRect(int kind, const Rect& r);

    CPnixDoc& m_doc;
    History& m_history;
    StrokePipeline& m_pipeline;
    Listener m_listener;
    SelectionDisplay m_display;
};

// The outline options as remembered: "ShowHiSelect" (the full outline) and "ShowLowSelect" (the
// selected outline) in "Settings", both shown when not stored. Load sets them (setOutlines).
void exchangeOutlineOptions(SettingsStore& store, Direction direction, CanvasSelection& selection);

} // namespace pnix
