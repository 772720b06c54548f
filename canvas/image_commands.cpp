/*
 * Implements flips, half shifts, canvas reframing, background removal and adding alpha to the
 * floating picture, each wrapped in one HistoryGroup on the model's history. The do* helpers
 * change the planes, and the public commands call them and then record a "VIEW" entry.
 * replayImageEntry later reads that entry back and calls the same helpers. Flip entries are
 * written and read in a fixed order: image flag, left-right, up-down, then the old position for a
 * floating flip. Any reordering on one side must be matched on the other.
 */
#include "canvas/image_commands.h"

#include "canvas/canvas_model.h"
#include "core/allocator.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "core/plane_geometry.h"
#include "document/document.h"
#include "document/history.h"
#include "paint/composite.h"
#include "platform/report.h"
#include "resources/string_ids.h"

#include <memory>

namespace pnix {

namespace {

bool mirror(PlaneView plane, bool leftRight, bool upDown, std::optional<Rect> rect = std::nullopt)
{
    // Short-circuits, so a failed horizontal mirror skips the vertical one; with both flags false
    // it returns true without touching the plane.
    return (!leftRight || mirrorHorizontal(plane, rect)) && (!upDown || mirrorVertical(plane, rect));
}

// The non-negative remainder of v / m (m > 0).
int32_t wrapInto(int64_t v, int64_t m)
{
    // C++ % keeps the sign of v, hence the second add-and-mod: v = -3, m = 8 gives -3, then 5,
    // then 5.
    return int32_t(((v % m) + m) % m);
}

void addEntry(CanvasModel& model, std::unique_ptr<HistoryEntry> entry)
{
    History& history = model.history();
    // The entry is added inside a HistoryGroup of its own, which nests within any group the caller
    // already holds.
    HistoryGroup group(history);
    history.add(std::move(entry));
}

// The document's image mirrored, and the selection with it unless a floating image keeps it.
bool doFlipImage(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown)
{
    if (!mirror(doc.image().mutableView(), leftRight, upDown))
        return false;
    // The selection is mirrored only when no floating image exists and its mask is MASK_GREY; the
    // selection display is then refreshed.
    if (!model.floating().exists() && doc.selection().maskIs(MASK_GREY)) {
        mirror(doc.selection().mutableView(), leftRight, upDown);
        model.selection().refreshSelection();
    }
    StrokePipeline& pipeline = model.pipeline();
    // The current work target's stroke base is rebuilt from the flipped planes before the whole
    // image is invalidated.
    pipeline.prepareStrokeBase(pipeline.workTarget(), true);
    model.invalidateImageRect();
    return true;
}

bool doFlipFloating(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown, const Point* position)
{
    FloatingImage& floating = model.floating();
    if (!floating.exists())
        return false;
    const Rect box = model.selection().display().bounds();
    ChannelImage picture;
    // The mirroring writes to this shared copy, not to the floating image, which is swapped in
    // only by replace below.
    picture.shareFrom(floating.image()); // written copy on write: a clipboard copy stays
    if (!mirror(picture.mutableView(), leftRight, upDown))
        return false;
    Point p = floating.position();
    const int64_t fw = picture.width(), fh = picture.height();
    if (leftRight)
        p.x = wrapInto(2 * int64_t(box.left) + box.width() - fw - p.x, fw);
    if (upDown)
        p.y = wrapInto(2 * int64_t(box.top) + box.height() - fh - p.y, fh);
    if (position)
        p = *position;
    floating.replace(std::move(picture), p);
    // Unlike a whole-image flip, the selection is mirrored only inside the floating picture's box.
    mirror(doc.selection().mutableView(), leftRight, upDown, box);
    model.selection().planeChanged(box);
    model.pipeline().prepareStrokeBase(model.pipeline().workTarget(), true, box);
    model.invalidateImageRect(box);
    return true;
}

bool flipEntry(CanvasModel& model, bool image, bool leftRight, bool upDown, Point oldPosition)
{
    auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, VIEW_KIND_FLIP, image);
    // The three ints, and the point for a floating flip, are read back in this order by
    // replayImageEntry.
    entry->putInt(image ? 1 : 0);
    entry->putInt(leftRight ? 1 : 0);
    entry->putInt(upDown ? 1 : 0);
    if (!image)
        entry->putPoint(oldPosition);
    addEntry(model, std::move(entry));
    return true;
}

void canvasMarker(CanvasModel& model)
{
    addEntry(model, std::make_unique<HistoryEntry>(TAG_VIEW, VIEW_KIND_CANVAS_FRAMED, false));
}

// Copies every channel of source except alpha, serving as the undo of addAlpha.
bool withoutAlpha(ChannelImage& target, const ChannelImage& source)
{
    return extract(target, source, source.mask() & ~CHANNEL_ALPHA, source.bounds());
}

} // namespace

bool flipImage(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown)
{
    // Returns false when there is no image or neither direction is asked for, so no empty step is
    // opened.
    if (model.hasNoImage() || (!leftRight && !upDown))
        return false;
    HistoryGroup group(model.history());
    if (!doFlipImage(model, doc, leftRight, upDown))
        return false;
    flipEntry(model, true, leftRight, upDown, {});
    model.setDocumentModified(true);
    return true;
}

bool flipFloating(CanvasModel& model, CPnixDoc& doc, bool leftRight, bool upDown)
{
    if (model.hasNoImage() || !model.floating().exists() || (!leftRight && !upDown))
        return false;
    HistoryGroup group(model.history());
    // Taken before the flip, because doFlipFloating replaces the position.
    const Point old = model.floating().position();
    if (!doFlipFloating(model, doc, leftRight, upDown, nullptr))
        return false;
    return flipEntry(model, false, leftRight, upDown, old);
}

bool halfShift(CanvasModel& model, CPnixDoc& doc, bool across)
{
    if (model.hasNoImage())
        return false;
    // An image 7 pixels wide shifts by 3; a width or height of 1 gives 0, and the shift is
    // refused.
    const int dx = across ? doc.image().width() / 2 : 0;
    const int dy = across ? 0 : doc.image().height() / 2;
    if (dx == 0 && dy == 0)
        return false;
    model.slide(dx, dy);
    return true;
}

bool applyCanvasRect(CanvasModel& model, CPnixDoc& doc, Rect r)
{
    r = r.normalized();
    const int oldWidth = doc.image().width(), oldHeight = doc.image().height();
    // The normalized rectangle must differ from the full old image, or nothing is done.
    if (model.hasNoImage() || r.isEmpty() || r == Rect { 0, 0, oldWidth, oldHeight })
        return false;
    // A plane that cannot be one block is refused before the document lets anything go.
    if (!ChannelLayout::compute(r.width(), r.height(), MASK_FULL).fits) {
        reportBlockTooLarge();
        return false;
    }
    // Refused before the step opens, so that a refusal leaves no undo step behind.
    if (!doc.checkMemoryFor(r.width(), r.height())) {
        ReportSystemError(systemCodeNotEnoughMemory());
        return false;
    }
    BusyStatus busy(str::kResizingImage);
    HistoryGroup group(model.history());
    // One marker sits before the canvas change and one after it, so canvasReframed is replayed on
    // both sides of it.
    canvasMarker(model);
    if (!doc.changeCanvas(r))
        return false;
    canvasMarker(model);
    model.canvasReframed();
    // The new canvas origin is the old point (left, top), so the floating image moves by its
    // negation.
    model.floating().move(-r.left, -r.top);
    model.remapPaths(r, oldWidth, oldHeight);
    model.setDocumentModified(true);
    return true;
}

bool cropToSelection(CanvasModel& model, CPnixDoc& doc)
{
    if (model.hasNoImage() || !model.selectionExists())
        return false;
    return applyCanvasRect(model, doc, model.selection().display().bounds());
}

bool removeBackground(CanvasModel& model, CPnixDoc& doc, bool floating, int mode, uint32_t colour)
{
    if (model.hasNoImage())
        return false;
    FloatingImage& picture = model.floating();
    StrokePipeline& pipeline = model.pipeline();
    const int32_t target = pipeline.workTarget();
    // Only the low 24 bits are compared; any high byte of the argument is dropped.
    colour &= 0xFFFFFF;
    if (mode == 2) {
        if (!floating || !picture.exists() || !picture.image().hasChannels(MASK_BGR))
            return false;
        // 255 where the tiled picture has exactly the colour, taken out of the selection.
        const Rect box = model.selection().display().bounds();
        ChannelImage& mask = doc.strokeMask();
        // The stroke mask must be a grey plane the size of the image, since it is indexed with
        // image coordinates.
        if (!mask.maskIs(MASK_GREY) || mask.width() != doc.image().width()
            || mask.height() != doc.image().height())
            return false;
        BusyStatus busy(str::kRemovingBackground);
        HistoryGroup group(model.history());
        if (!pipeline.prepareStrokeBase(TARGET_SELECTION, false))
            return false;
        const ChannelImage& pic = picture.image();
        const int fw = pic.width(), fh = pic.height();
        const Point p = picture.position();
        for (int y = box.top; y < box.bottom; ++y) {
            uint8_t* m = mask.mutableBits() + int64_t(y) * mask.stride();
            // The picture tiles from its position: with fh 40 and p.y 5, row y = 3 reads picture
            // row 38.
            const int py = wrapInto(int64_t(y) - p.y, fh);
            for (int x = box.left; x < box.right; ++x) {
                const uint8_t* s = pic.pixel(wrapInto(int64_t(x) - p.x, fw), py);
                // Packs the pixel's first three bytes high to low, {0x10, 0x20, 0x30} giving
                // 0x102030, and marks an exact match only.
                m[x] = (uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2]) == colour ? 255 : 0;
            }
        }
        StrokeContext ctx;
        ctx.before = doc.strokeBase().view();
        ctx.selection = doc.selection().mutableView();
        ctx.mask = mask.view();
        ctx.rect = box;
        // Exclude with the mask's 255 pixels removes the matching area from the selection,
        // starting from the stroke base.
        ctx.selectionMode = int32_t(SelectCalc::Exclude);
        ctx.selectionDensity = 128;
        compositeSelection(ctx);
        // The box area of the shared stroke mask is zeroed again once it has been used.
        for (int y = box.top; y < box.bottom; ++y)
            std::fill(mask.mutableBits() + int64_t(y) * mask.stride() + box.left,
                mask.mutableBits() + int64_t(y) * mask.stride() + box.right, uint8_t(0));
        model.selection().planeChanged(box);
        pipeline.commitTargetChange(TARGET_SELECTION, box);
        // The selection was made the work target for this step, so any other target gets its
        // stroke base rebuilt.
        if (target != TARGET_SELECTION)
            pipeline.prepareStrokeBase(target, false);
        model.invalidateImageRect(box);
        return true;
    }
    if (mode != 0 && mode != 1)
        return false;
    if (floating && !picture.exists())
        return false;
    // Mode 0 or 1 edits either the floating picture or the document image in place, and both need
    // BGRA.
    ChannelImage& edited = floating ? picture.mutableImage() : doc.image();
    if (!edited.hasChannels(MASK_BGRA))
        return false;
    BusyStatus busy(str::kRemovingBackground);
    HistoryGroup group(model.history());
    const int32_t kind = floating ? TARGET_FLOATING : TARGET_IMAGE;
    if (!pipeline.prepareStrokeBase(kind, false))
        return false;
    const bool done
        = mode == 0 ? clearColour(edited.mutableView(), colour) : unblend(edited.mutableView(), colour);
    if (!done)
        return false;
    pipeline.commitTargetChange(kind, edited.bounds());
    if (target != kind)
        pipeline.prepareStrokeBase(target, false);
    // A floating picture is shown only within the selection's box, so that box is redrawn instead
    // of the whole image.
    model.invalidateImageRect(floating ? model.selection().display().bounds() : doc.image().bounds());
    return true;
}

bool floatAlphaAddable(const CanvasModel& model)
{
    const FloatingImage& floating = model.floating();
    const ChannelImage& image = floating.image();
    // Needs a floating picture with the BGR channels and without alpha.
    return floating.exists() && image.hasChannels(MASK_BGR) && !image.hasChannels(CHANNEL_ALPHA);
}

bool addFloatAlpha(CanvasModel& model)
{
    FloatingImage& floating = model.floating();
    const ChannelImage& image = floating.image();
    if (!floatAlphaAddable(model))
        return false;
    ChannelImage withAlpha;
    // The picture with alpha is built before the group opens, so a failure here leaves no undo
    // step.
    if (!addAlpha(withAlpha, image))
        return false;
    HistoryGroup group(model.history());
    floating.replace(std::move(withAlpha), floating.position());
    addEntry(model, std::make_unique<HistoryEntry>(TAG_VIEW, VIEW_KIND_FLOAT_ALPHA, false));
    return true;
}

bool replayImageEntry(CanvasModel& model, CPnixDoc& doc, bool undo, HistoryEntry& entry)
{
    switch (entry.kind()) {
    case VIEW_KIND_FLIP: {
        int32_t image = 0, leftRight = 0, upDown = 0;
        if (!entry.getInt(image) || !entry.getInt(leftRight) || !entry.getInt(upDown))
            return false;
        if (image)
            return doFlipImage(model, doc, leftRight != 0, upDown != 0);
        Point old;
        if (!entry.getPoint(old))
            return false;
        // Undo restores the recorded position, while redo computes it again from the box as the
        // first flip did.
        return doFlipFloating(model, doc, leftRight != 0, upDown != 0, undo ? &old : nullptr);
    }
    case VIEW_KIND_FLOAT_ALPHA: {
        FloatingImage& floating = model.floating();
        if (!floating.exists())
            return false;
        ChannelImage changed;
        // Undo strips the alpha channel again, and redo adds it as addFloatAlpha did.
        if (!(undo ? withoutAlpha(changed, floating.image()) : addAlpha(changed, floating.image())))
            return false;
        floating.replace(std::move(changed), floating.position());
        return true;
    }
    case VIEW_KIND_CANVAS_FRAMED:
        // Only the canvas state is resynced here; the planes themselves change through the
        // surrounding canvas entry.
        model.canvasReframed();
        return true;
    default:
        // Any other kind is reported as not replayed.
        return false;
    }
}

} // namespace pnix
