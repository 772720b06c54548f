/*
 * Keeps the document's grey selection plane, a display of it and the edit history in step. Each
 * edit changes the plane, then calls changed() so the display (and, if asked, the stroke base)
 * follows over the touched rectangle and listeners hear of it. It then adds a TAG_SELE history
 * entry whose kind says what happened: 0 a move, 1 values cleared, 2 an inversion, 3 a paste, 4 a
 * filled rectangle, 5 a copy from an image channel. The public commands wrap these steps in a
 * HistoryGroup and most end with finishAction(), and replayEntry() reads the same kinds back
 * through the same edit methods.
 */
#include "canvas/canvas_selection.h"

#include "canvas/stroke_pipeline.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "core/plane_geometry.h"
#include "document/document.h"
#include "document/history.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pnix {
namespace {

// The rectangle of a w x h image placed at (x, y), cut to the image (64-bit, so that no far-away
// position wraps).
Rect placedRect(int64_t x, int64_t y, int64_t w, int64_t h, const Rect& image)
{
    // Example: x = -10, w = 30 on an image spanning 0..100 gives left 0 and right 20. x = 200
    // gives left = right = 100, an empty rectangle, so the default Rect is returned.
    auto clampTo = [](int64_t v, int lo, int hi) { return int(std::clamp<int64_t>(v, lo, hi)); };
    const Rect r { clampTo(x, image.left, image.right), clampTo(y, image.top, image.bottom),
        clampTo(x + w, image.left, image.right), clampTo(y + h, image.top, image.bottom) };
    return r.isEmpty() ? Rect {} : r;
}

} // namespace

CanvasSelection::CanvasSelection(CPnixDoc& doc, History& history, StrokePipeline& pipeline)
    : m_doc(doc)
    , m_history(history)
    , m_pipeline(pipeline)
{
}

// sync() runs first, so a plane whose size no longer matches the display has the display rebuilt
// before the sizes are compared. The result is false when there is no image or the plane is not
// grey.
bool CanvasSelection::hasPlane()
{
    sync();
    const ChannelImage& plane = m_doc.selection();
    return !m_doc.hasNoImage() && plane.maskIs(MASK_GREY) && plane.width() == m_display.width()
        && plane.height() == m_display.height();
}

// Only a size mismatch triggers the full rebuild in refreshSelection(); a matching size leaves the
// display as it is.
void CanvasSelection::sync()
{
    const ChannelImage& plane = m_doc.selection();
    if (!m_doc.hasNoImage() && plane.maskIs(MASK_GREY)
        && (plane.width() != m_display.width() || plane.height() != m_display.height()))
        refreshSelection();
}

Rect CanvasSelection::imageRect() const
{
    return m_doc.selection().bounds();
}

// The rectangle is cut to the plane first, so callers may pass rectangles that reach past it; an
// empty cut returns before any listener hears. activeChanged fires only when the update flips the
// display's active state.
void CanvasSelection::changed(Rect r, bool refreshBase)
{
    r = r.intersected(imageRect());
    if (r.isEmpty())
        return;
    const bool wasActive = m_display.active();
    m_display.updateRect(m_doc.selection().view(), r);
    if (refreshBase)
        m_pipeline.prepareStrokeBase(TARGET_SELECTION, true, r);
    if (m_listener.changed)
        m_listener.changed(r);
    if (wasActive != m_display.active() && m_listener.activeChanged)
        m_listener.activeChanged(m_display.active());
}

// For plane edits made elsewhere: the display and listeners follow, but the stroke base is not
// prepared again.
void CanvasSelection::planeChanged(const Rect& r)
{
    if (hasPlane())
        changed(r, false);
}

// Stores only a kind and a rectangle, which is all that kinds 2 and 4 need to be replayed.
void CanvasSelection::recordRect(int kind, const Rect& r)
{
    auto entry = std::make_unique<HistoryEntry>(TAG_SELE, kind, false);
    entry->putRect(r);
    m_history.add(std::move(entry));
}

void CanvasSelection::clearSelection(std::optional<Rect> rect)
{
    // Nothing is selected outside the bounds, and nothing at all while inactive.
    if (!hasPlane() || !m_display.active())
        return;
    // Only the part inside the display's bounds is cleared, so a rect lying wholly outside them
    // clears nothing.
    const Rect r = rect ? m_display.bounds().intersected(*rect) : m_display.bounds();
    if (r.isEmpty())
        return;
    HistoryGroup group(m_history);
    ChannelImage& plane = m_doc.selection();
    // During replay no entry is recorded, so undoing or redoing a clear adds nothing to the
    // history.
    if (!m_history.isReplaying()) {
        ChannelImage old;
        m_history.makeRoom(uint64_t(r.area()));
        // If the old values cannot be copied out, no entry is added, but the rectangle is still
        // zeroed below.
        if (extract(old, plane, MASK_GREY, r)) {
            auto entry = std::make_unique<HistoryEntry>(TAG_SELE, 1, false);
            // The kind 1 entry holds the top-left corner and the old grey values; on undo, replay
            // pastes them back at that corner.
            entry->putPoint({ r.left, r.top });
            if (entry->putImage(old, m_history.limits().compressLevel))
                m_history.add(std::move(entry));
        }
    }
    fill(plane.mutableView(), r, 0, 0, 0, 0, 0);
    changed(r);
}

void CanvasSelection::selectRect(std::optional<Rect> rect)
{
    if (!hasPlane())
        return;
    const Rect r = rect ? imageRect().intersected(*rect) : imageRect();
    if (r.isEmpty())
        return;
    // Writes 255 over the whole rectangle whatever was there. Kind 4 undo clears the same
    // rectangle rather than restoring the earlier values.
    fill(m_doc.selection().mutableView(), r, 255, 0, 0, 0, 0);
    changed(r);
    recordRect(4, r);
}

void CanvasSelection::invertSelection(bool boxOnly, std::optional<Rect> rect)
{
    if (!hasPlane())
        return;
    // With no rect, boxOnly limits the inversion to the display's current bounds instead of the
    // whole plane.
    const Rect r = rect ? imageRect().intersected(*rect) : boxOnly ? m_display.bounds() : imageRect();
    if (r.isEmpty())
        return;
    HistoryGroup group(m_history);
    invertRect(m_doc.selection().mutableView(), r);
    changed(r);
    recordRect(2, r);
}

void CanvasSelection::selectFromChannel(int position)
{
    const ChannelImage& image = m_doc.image();
    // Only the height and alpha positions are accepted, and only if the image has more bytes per
    // pixel than the position and the same size as the display.
    if (!hasPlane() || (position != SELECT_FROM_HEIGHT && position != SELECT_FROM_ALPHA)
        || position >= image.bytesPerPixel() || image.width() != m_display.width()
        || image.height() != m_display.height())
        return;
    HistoryGroup group(m_history);
    // The copy overwrites every pixel, so the old selection is cleared first; that records its
    // values as a kind 1 entry in the same group.
    clearSelection();
    copyByte(m_doc.selection().mutableView(), 0, image.view(), position);
    changed(imageRect());
    auto entry = std::make_unique<HistoryEntry>(TAG_SELE, 5, false);
    entry->putInt(position);
    m_history.add(std::move(entry));
}

void CanvasSelection::moveSelection(int dx, int dy)
{
    if (!hasPlane())
        return;
    const int w = m_display.width(), h = m_display.height();
    // A move by the size or more leaves nothing; larger offsets would only risk overflow.
    dx = std::clamp(dx, -w, w);
    dy = std::clamp(dy, -h, h);
    // Moving nothing changes nothing, whatever the offset.
    if ((dx == 0 && dy == 0) || !m_display.active())
        return;
    HistoryGroup group(m_history);
    const Rect b0 = m_display.bounds();
    // What would leave the image is cleared through clearSelection, so that undo restores it.
    // Top and bottom strips span the bounds' width; the side strips only the rows left between.
    auto rows = [h](int64_t v) { return int(std::clamp<int64_t>(v, 0, h)); };
    auto cols = [w](int64_t v) { return int(std::clamp<int64_t>(v, 0, w)); };
    int top = b0.top, bottom = b0.bottom;
    // Example: top 5, dy = -20 means rows 5..20 would land above row 0, so top becomes 20 and
    // those rows are cleared. The side strips then start at row 20, so the corners are not cleared
    // twice.
    if (int64_t(b0.top) + dy < 0) {
        top = rows(-int64_t(dy));
        clearSelection(Rect { b0.left, b0.top, b0.right, top });
    }
    if (int64_t(b0.bottom) + dy > h) {
        bottom = rows(int64_t(h) - dy);
        clearSelection(Rect { b0.left, bottom, b0.right, b0.bottom });
    }
    // Example: bounds starting at column 10 with dx = -30 means columns 10..30 would land left of
    // column 0 and are cleared.
    if (int64_t(b0.left) + dx < 0)
        clearSelection(Rect { b0.left, top, cols(-int64_t(dx)), bottom });
    if (int64_t(b0.right) + dx > w)
        clearSelection(Rect { cols(int64_t(w) - dx), top, b0.right, bottom });
    scroll(m_doc.selection().mutableView(), dx, dy);
    if (m_listener.moved)
        m_listener.moved(dx, dy);
    // The union of the old bounds and their shifted copy covers both the vacated and the newly
    // filled area.
    changed(b0.united(b0.translated(dx, dy)));
    auto entry = std::make_unique<HistoryEntry>(TAG_SELE, 0, false);
    // The clamped offsets are stored, so replay negates values that lie within the image size.
    entry->putPoint({ dx, dy });
    m_history.add(std::move(entry));
}

bool CanvasSelection::pasteSelection(const ChannelImage& grey, int x, int y, bool record)
{
    if (!hasPlane() || !grey.maskIs(MASK_GREY))
        return false;
    HistoryGroup group(m_history);
    // r is the pasted area cut to the plane; blit itself is given the uncut position.
    const Rect r = placedRect(x, y, grey.width(), grey.height(), imageRect());
    // The values pasted over are recorded first, so that undoing the group gives them back.
    if (record)
        clearSelection(r);
    blit(m_doc.selection().mutableView(), grey.view(), x, y);
    // The display follows over everything the paste wrote, not only the old bounds.
    changed(r);
    if (record) {
        auto entry = std::make_unique<HistoryEntry>(TAG_SELE, 3, false);
        entry->putPoint({ x, y });
        // If the image cannot be stored, no kind 3 entry is added, yet the paste stays in place
        // and true is still returned.
        if (entry->putImage(grey, m_history.limits().compressLevel))
            m_history.add(std::move(entry));
    }
    return true;
}

// Records no history. With no image or a non-grey plane, only the display is emptied to zero size.
// Otherwise the plane is zeroed and the display, stroke base and listeners are reset over the
// whole plane.
void CanvasSelection::resetSelection()
{
    ChannelImage& plane = m_doc.selection();
    if (m_doc.hasNoImage() || !plane.maskIs(MASK_GREY)) {
        m_display.clearRegions(0, 0);
        return;
    }
    const bool wasActive = m_display.active();
    clear(plane.mutableView());
    m_display.clearRegions(plane.width(), plane.height());
    m_pipeline.prepareStrokeBase(TARGET_SELECTION, true);
    if (m_listener.changed)
        m_listener.changed(imageRect());
    // A zeroed plane is treated as inactive, so activeChanged(false) goes out only if it was
    // active before.
    if (wasActive && m_listener.activeChanged)
        m_listener.activeChanged(false);
}

// Rebuilds the display from the whole plane, leaving the plane and the history untouched.
void CanvasSelection::refreshSelection()
{
    const bool wasActive = m_display.active();
    if (m_doc.hasNoImage())
        m_display.clearRegions(0, 0);
    else
        m_display.rebuild(m_doc.selection().view());
    if (m_listener.changed && !imageRect().isEmpty())
        m_listener.changed(imageRect());
    if (wasActive != m_display.active() && m_listener.activeChanged)
        m_listener.activeChanged(m_display.active());
}

void CanvasSelection::finishAction()
{
    // The selection is cleared only outside replay and only when the display reports invisible.
    // The clear then joins the history group of the command that called this.
    if (m_history.isReplaying() || !m_display.invisible())
        return;
    HistoryGroup group(m_history);
    clearSelection();
}

void CanvasSelection::setOutlines(bool full, bool selected)
{
    // Without a plane the display is given an empty view.
    m_display.setOutlines(full, selected, hasPlane() ? m_doc.selection().view() : ConstPlaneView {});
    if (m_listener.changed && hasPlane())
        m_listener.changed(imageRect());
}

// --- commands ---------------------------------------------------------------------------------

void CanvasSelection::selectAll()
{
    if (!hasPlane())
        return;
    HistoryGroup group(m_history);
    // Clearing first records the old values in this group, since selectRect's kind 4 entry alone
    // cannot restore them.
    clearSelection();
    selectRect();
    finishAction();
}

void CanvasSelection::deselect()
{
    HistoryGroup group(m_history);
    clearSelection();
}

void CanvasSelection::invert(bool boxOnly)
{
    HistoryGroup group(m_history);
    invertSelection(boxOnly);
    finishAction();
}

void CanvasSelection::selectHeight()
{
    HistoryGroup group(m_history);
    selectFromChannel(SELECT_FROM_HEIGHT);
    finishAction();
}

void CanvasSelection::selectAlpha()
{
    HistoryGroup group(m_history);
    selectFromChannel(SELECT_FROM_ALPHA);
    finishAction();
}

void CanvasSelection::move(int dx, int dy)
{
    HistoryGroup group(m_history);
    moveSelection(dx, dy);
    finishAction();
}

bool CanvasSelection::loadAsSelection(const ChannelImage& grey, bool invertValues)
{
    if (!hasPlane() || !grey.maskIs(MASK_GREY))
        return false;
    ChannelImage pasted;
    // Inversion works on a copy made by extract, so the caller's image is left unchanged. A failed
    // copy or inversion returns false before anything is recorded.
    if (invertValues) {
        if (!extract(pasted, grey, MASK_GREY, grey.bounds()) || !pnix::invert(pasted.mutableView()))
            return false;
    } else {
        pasted.shareFrom(grey);
    }
    HistoryGroup group(m_history);
    clearSelection();
    pasteSelection(pasted, 0, 0, true);
    finishAction();
    // Returns true even when pasteSelection returned false.
    return true;
}

void exchangeOutlineOptions(SettingsStore& store, Direction direction, CanvasSelection& selection)
{
    // Both flags start from the display's current settings and are exchanged under the two keys
    // with default true. Only on Load are the results applied to the selection.
    bool full = selection.display().showFull();
    bool selected = selection.display().showSelected();
    ProfileExchange(store, direction, kSettingsSection, "ShowHiSelect", full, true);
    ProfileExchange(store, direction, kSettingsSection, "ShowLowSelect", selected, true);
    if (direction == Direction::Load)
        selection.setOutlines(full, selected);
}

// --- replay -------------------------------------------------------------------------------------

bool CanvasSelection::replayEntry(bool undo, HistoryEntry& entry)
{
    // Returns false when there is no plane, the entry's data cannot be read or are not grey, or
    // the kind is unknown.
    if (!hasPlane())
        return false;
    switch (entry.kind()) {
    case 0: {
        Point d;
        if (!entry.getPoint(d))
            return false;
        // Recorded offsets lie within the image size; a negation cannot overflow.
        const int w = m_display.width(), h = m_display.height();
        d = { std::clamp(d.x, -w, w), std::clamp(d.y, -h, h) };
        // Undo moves back by the negated offset, and moveSelection clears again whatever would
        // leave the image.
        moveSelection(undo ? -d.x : d.x, undo ? -d.y : d.y);
        return true;
    }
    case 1:
    case 3: {
        Point at;
        ChannelImage values;
        if (!entry.getPoint(at) || !entry.getImage(values) || !values.maskIs(MASK_GREY))
            return false;
        // Kind 1 took values away (undo puts them back); kind 3 put them there.
        if (undo == (entry.kind() == 1))
            return pasteSelection(values, at.x, at.y, true);
        // The other two cases, redo of kind 1 and undo of kind 3, clear the same area cut to the
        // plane.
        clearSelection(placedRect(at.x, at.y, values.width(), values.height(), imageRect()));
        return true;
    }
    case 2: {
        Rect r;
        if (!entry.getRect(r))
            return false;
        // The same call serves undo and redo, because inverting a rectangle twice restores its
        // values.
        invertSelection(false, r);
        return true;
    }
    case 4: {
        Rect r;
        if (!entry.getRect(r))
            return false;
        if (undo)
            clearSelection(r);
        else
            selectRect(r);
        return true;
    }
    case 5: {
        int32_t position = 0;
        if (!entry.getInt(position))
            return false;
        // Undo clears the whole selection. The values from before the copy are in the kind 1 entry
        // that selectFromChannel recorded in the same group.
        if (undo)
            clearSelection();
        else
            selectFromChannel(position);
        return true;
    }
    default:
        return false;
    }
}

} // namespace pnix
