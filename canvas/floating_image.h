#pragma once
// FloatingImage: a pasted or imported picture that lies over the document's image inside the
// selection (its stencil) until it is composed or discarded. It holds the picture, its position
// and its five compose settings, records and replays the "FLOA" entries, composes itself into
// the image, and composes itself onto the renderer's tiles (FloatComposer), so that the screen
// shows exactly the pixels composing would write.
//
// Composing takes the selection once, as coverage (no second weighting by the selection): the
// StrokeContext is the one of a stroke over the selection's bounds whose mask is the selection
// plane, with the picture as colour and/or height texture tiled from its position.
//
// "FLOA" kinds: 0 created, 1 discarded (both: image, position, the five settings), 2 moved (old
// and new position), 3 settings changed (old five, new five). None modifies the document.
#include "core/channel_image.h"
#include "core/rect.h"
#include "paint/stroke_context.h"
#include "shading/renderer.h"

#include <functional>

namespace pnix {

class CPnixDoc;
class CanvasSelection;
class History;
class HistoryEntry;
class StrokePipeline;

// What a paste or import makes of its picture.
enum PasteKind : int { PASTE_IMAGE = 31, PASTE_HEIGHT = 8, PASTE_SELECTION = 32 };

struct FloatSettings {
    int32_t colourCalc = 0; // ColorCalc
    int32_t heightCalc = 0; // BumpCalc
    int32_t colourDensity = 128; // 0..128
    int32_t heightDensity = 128; // 0..128
    bool protectTransparency = false;
    bool operator==(const FloatSettings&) const = default;

    // The settings a new floating picture of this mask starts with: normal at full strength for
    // the channels it has, "none" at 0 for the others, transparency not protected.
    static FloatSettings defaultsFor(int mask);
};

// A picture handed to paste or import, read and checked: the picture, the selection values that
// came with it (empty: none) and where it was copied from.
struct PastedPicture {
    ChannelImage picture;
    ChannelImage mask;
    int32_t x = 0;
    int32_t y = 0;
};

// The floating picture as paste kind `kind` makes it (createFloat's first step): for an image a
// grey picture becomes colour and a grey one with alpha becomes MASK_BGRA (grey into blue, green
// and red, alpha kept); for a height the picture's grey, its alpha split off and multiplied into
// the mask (or become the mask when none came); for a selection the grey over white, inverted
// under `invertSelection`, multiplied by the mask, becoming the mask. False when it cannot be
// made (a mask of another size, a failed allocation).
bool prepareFloatPicture(int kind, PastedPicture& picture, bool invertSelection);

class FloatingImage final : public FloatComposer {
public:
    struct Listener {
        // The picture or its settings changed inside this image rectangle: draw it again.
        std::function<void(const Rect&)> redraw;
        // A floating image came or went.
        std::function<void(bool exists)> existsChanged;
    };

    // All four must outlive the floating image. The pipeline's edit target 3 is this picture.
    FloatingImage(CPnixDoc& doc, History& history, StrokePipeline& pipeline, CanvasSelection& selection);
    ~FloatingImage() override;
    FloatingImage(const FloatingImage&) = delete;
    FloatingImage& operator=(const FloatingImage&) = delete;
    void setListener(Listener listener) { m_listener = std::move(listener); }

    bool exists() const { return !m_image.isEmpty(); }
    const ChannelImage& image() const { return m_image; }
    // The picture to change in place; the caller records the change (the pipeline's target 3).
    ChannelImage& mutableImage() { return m_image; }
    Point position() const { return m_position; }
    const FloatSettings& settings() const { return m_settings; }

    // Paste: `picture` was read and checked before anything changes. An existing floating image
    // is composed, else the selection cleared; then createFloat. One group. False (and nothing
    // changed) when the picture cannot be prepared.
    bool paste(int kind, PastedPicture picture, bool invertSelection);
    // Makes `picture` (prepared by prepareFloatPicture) the floating image (kinds PASTE_IMAGE and
    // PASTE_HEIGHT) or the selection (PASTE_SELECTION): without a mask the selection becomes
    // the picture's rectangle at (0, 0); with one the mask is pasted into the selection at the
    // position, which becomes 0 along an axis where the mask does not fit. One group.
    bool createFloat(int kind, PastedPicture picture);
    // Composes the picture into the image through the selection and clears the selection (which
    // discards it), one group. Nothing without a floating image. With `keepSelection` the
    // selection stays and the floating image is discarded alone (cut). False when the picture's
    // mask cannot be composed ("画像モードのバグ" shown, nothing changed).
    bool compose(bool keepSelection = false);
    // Drops the floating image, recording kind 1.
    void discard();
    // Drops it without recording (a newly shown document).
    void forget() { drop(); }
    // The selection became empty: the floating image goes (recorded unless replaying).
    void selectionGone() { discard(); }
    // Moves the picture under its stencil (kind 2). False for (0, 0) or without a picture.
    bool move(int dx, int dy);
    // The selection moved by (dx, dy) and the picture with it (recorded by the selection's move);
    // also the picture alone following a drag, before its recorded move. Nothing is redrawn.
    void followSelection(int dx, int dy);
    // New settings (kind 3 when any differs); values are clamped to their ranges.
    bool changeSettings(FloatSettings settings);
    // The history's "FLOA" replayer.
    bool replayEntry(bool undo, HistoryEntry& entry);

    // The compose context over `rect` with `before`, `output` and the selection as coverage;
    // false when the picture's mask cannot be composed.
    bool composeContext(StrokeContext& ctx, const Rect& rect) const;
    // FloatComposer: the region of the image in `buffer` with the picture composed on top. Only
    // the selection's bounds change, and regions may be composed on several threads at once.
    void compose(const Rect& region, PlaneView buffer) override;
    Rect changedArea() const override { return area(); }
    bool composesOnHelpers() const override { return true; }

    // Replaces the picture and position without recording (flips, background removal, the
    // alpha channel); the caller records.
    void replace(ChannelImage image, Point position);

private:
    void record(int kind);
    bool restoreFrom(HistoryEntry& entry);
    void drop();
    void redraw();
    Rect area() const;

    CPnixDoc& m_doc;
    History& m_history;
    StrokePipeline& m_pipeline;
    CanvasSelection& m_selection;
    Listener m_listener;
    ChannelImage m_image;
    Point m_position;
    FloatSettings m_settings;
};

} // namespace pnix
