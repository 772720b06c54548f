/*
 * Turns a tool's input into a change of one plane (the image, the selection or a floating plane)
 * through a grey stroke mask. Each change goes into the history as a difference against
 * strokeBase, a copy of that plane kept in step with it. begin() checks the tool and the pen,
 * copies the target into strokeBase and fills the stroke context. Freehand input then flows
 * through pressAt, queuePointer, idleStep and releaseAt: the walker spaces dabs along the pointer
 * samples, and each dab stamps the mask and leaves rectangles that are merged into batches for the
 * tool's kernel. Shapes, polylines and paths instead fill or stroke the mask in one go. Changed
 * rectangles are also marked in a grid of cells, so finishStroke runs the end kernel, clears the
 * mask and commits over the touched parts rather than their bounding box.
 */
#include "canvas/stroke_pipeline.h"

#include "core/plane_difference.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "paint/composite.h"
#include "paths/fill_region.h"
#include "paths/path_editor.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pnix {
namespace {

// Rounds a quarter-pixel position to the nearest quarter pixel. Floor rather than truncation,
// so that positions left of or above the image are not pulled toward it.
int32_t roundQuarter(double v)
{
    constexpr double kLimit = 1 << 28; // far outside any image; keeps the int conversion defined
    // Example: -0.7 gives floor(-0.2) = -1, where truncation would give 0.
    return int32_t(std::floor(std::clamp(v, -kLimit, kLimit) + 0.5));
}

// The first line of a string-table text (tool names carry a tool tip after it).
std::string firstLine(std::string_view text)
{
    // With no newline, find gives npos and the whole text is kept.
    return std::string(text.substr(0, text.find('\n')));
}

// Sets every pixel of a one-pixel-wide line between two pixels to 255, clipped to the plane.
void frameLine(PlaneView mask, Point a, Point b, Rect& touched)
{
    // Bresenham's line with dy negated, where err weighs both axes at once. From (0,0) to (3,1) it
    // sets (0,0), (1,0), (2,1) and (3,1).
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (Point p = a;;) {
        // The clipping is per pixel, so a line that runs off the plane still draws its visible
        // part. touched grows only by pixels actually set.
        if (p.x >= 0 && p.y >= 0 && p.x < mask.width && p.y < mask.height) {
            *mask.pixel(p.x, p.y) = 255;
            touched = touched.united(Rect { p.x, p.y, p.x + 1, p.y + 1 });
        }
        // The end pixel b is drawn before the loop stops, so a line from a point to itself sets
        // one pixel.
        if (p == b)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.y += sy;
        }
    }
}

// A shape rectangle as it is filled: widened by one pixel right and bottom (its far corner is
// a pixel of the shape).
Rect widenedShape(Rect shape)
{
    // Example: {2,3,5,7} becomes {2,3,6,8}, so the pixel at (5,7) is filled.
    return { shape.left, shape.top, shape.right + 1, shape.bottom + 1 };
}

Point pixelOf(const PointD& p)
{
    // Rounds to the nearest whole pixel the way roundQuarter does, clamped to the fill's
    // coordinate limit so the int conversion stays defined.
    constexpr double kLimit = kFillCoordinateLimit;
    return { int(std::floor(std::clamp(p.x, -kLimit, kLimit) + 0.5)),
        int(std::floor(std::clamp(p.y, -kLimit, kLimit) + 0.5)) };
}

} // namespace

Point textureOrigin(int32_t position, int textureWidth, int textureHeight, int imageWidth, int imageHeight,
    Point centre, int32_t random1, int32_t random2)
{
    // Position 1 centres the texture on the given point, position 2 places it from the two random
    // values, and any other value centres it on the image.
    switch (position) {
    case 1:
        return { centre.x - textureWidth / 2, centre.y - textureHeight / 2 };
    case 2:
        // The randoms are clamped to 0..32767 and scaled to 0..size-1. Width 100 with random1
        // 16384 gives 99 * 16384 / 32767 = 49, using 64-bit products.
        return { int((int64_t(textureWidth) - 1) * std::clamp(random1, 0, 32767) / 32767),
            int((int64_t(textureHeight) - 1) * std::clamp(random2, 0, 32767) / 32767) };
    default:
        // When the texture is larger than the image, the origin is negative and the image sits
        // inside the texture.
        return { (imageWidth - textureWidth) / 2, (imageHeight - textureHeight) / 2 };
    }
}

Rect shapeRectangle(Point s, Point c, bool fromCentre, bool square)
{
    // s is where the drag started and c where it is now.
    Rect r;
    if (fromCentre) {
        // From the centre, the far edge is s mirrored through c: s.x = 10 and c.x = 14 give left 6
        // and right 14.
        r.left = 2 * s.x - c.x;
        r.right = c.x;
        if (square) {
            // A square takes its height from the horizontal distance alone. s = (10,10) and c =
            // (14,20) give top 6 and bottom 14.
            r.top = s.y - (c.x - s.x);
            r.bottom = s.y + (c.x - s.x);
        } else {
            r.top = 2 * s.y - c.y;
            r.bottom = c.y;
        }
    } else {
        // A square from a corner goes down when c is right of s and up when it is left, whatever
        // c.y is.
        r = { s.x, s.y, c.x, square ? s.y + (c.x - s.x) : c.y };
    }
    // Normalizing swaps inverted edges, so dragging left or up still gives a rectangle with
    // positive size.
    return r.normalized();
}

StrokePipeline::StrokePipeline(CPnixDoc& doc, History& history)
    : m_doc(doc)
    , m_history(history)
    , m_tips(std::make_unique<PenTips>())
{
}

StrokePipeline::~StrokePipeline() = default;

// --- edit target ------------------------------------------------------------------------------

ChannelImage* StrokePipeline::targetPlane(int32_t kind)
{
    switch (kind) {
    case TARGET_IMAGE:
        return &m_doc.image();
    case TARGET_SELECTION:
        return &m_doc.selection();
    case TARGET_FLOATING:
        // m_floating may be null; every caller tests the result.
        return m_floating;
    default:
        return nullptr;
    }
}

bool StrokePipeline::prepareStrokeBase(int32_t kind, bool refresh, std::optional<Rect> rect)
{
    // With nothing to edit, a fresh preparation forgets the work target, and a refresh does
    // nothing.
    if (kind == TARGET_NONE) {
        if (!refresh)
            m_workTarget = TARGET_NONE;
        return true;
    }
    ChannelImage& base = m_doc.strokeBase();
    ChannelImage* target = targetPlane(kind);
    // shaped means the base already has the target's size and mask layout, so it can take a copy
    // without reallocating.
    const bool shaped = target && !target->isEmpty() && base.width() == target->width()
        && base.height() == target->height() && base.mask() == target->mask();
    if (refresh) {
        // A refresh copies only into a base that mirrors this kind of plane; copying another plane
        // into it would corrupt the next difference.
        if (kind != m_workTarget)
            return true;
    } else if (kind == m_workTarget && shaped) {
        // Also when the target was replaced (a new document) the shape check makes us copy.
        return true;
    }
    // With no plane to edit, the base falls back to mirroring the image for a floating target, but
    // the call still reports failure.
    if (!target || target->isEmpty()) {
        if (kind == TARGET_FLOATING && !m_doc.image().isEmpty())
            prepareStrokeBase(TARGET_IMAGE, false);
        return false;
    }
    if (!shaped) {
        // If the reshape fails, no plane is mirrored, so the work target is cleared; the base is
        // then rebuilt from the image when the image can serve.
        if (!base.reshape(target->width(), target->height(), target->mask(), kind == TARGET_IMAGE)) {
            m_workTarget = TARGET_NONE;
            if (kind != TARGET_IMAGE && !m_doc.image().isEmpty())
                prepareStrokeBase(TARGET_IMAGE, false);
            return false;
        }
        rect.reset(); // a reshaped base holds nothing yet
    }
    // From here the base mirrors this plane, and commitTargetChange accepts changes to it.
    m_workTarget = kind;
    // Copies the target into the base, only over rect when one was given and the base was not
    // reshaped.
    return rect ? blit(base.mutableView(), target->view(), rect->left, rect->top, *rect)
                : blit(base.mutableView(), target->view(), 0, 0);
}

bool StrokePipeline::commitTargetChange(int32_t kind, Rect rect)
{
    // Without parts, the whole rectangle is one piece of the difference.
    return commitTargetChange(kind, rect, {});
}

bool StrokePipeline::commitTargetChange(int32_t kind, Rect rect, std::span<const Rect> parts)
{
    ChannelImage* target = targetPlane(kind);
    // The difference is taken against strokeBase, which must be a copy of this target.
    if (!target || kind != m_workTarget)
        return false;
    // Only the part inside the target counts; when nothing is left, there is nothing to record and
    // the call succeeds.
    const Rect r = rect.intersected(target->bounds());
    if (r.isEmpty())
        return true;
    std::vector<Rect> pieces;
    int64_t area = 0;
    // Parts are clipped to r and their areas summed. The sum equals r's area only when they cover
    // r, since touchedParts gives parts that do not overlap.
    for (const Rect& part : parts) {
        const Rect piece = part.intersected(r);
        if (!piece.isEmpty()) {
            pieces.push_back(piece);
            area += piece.area();
        }
    }
    // Parts that cover the whole rectangle are stored as the rectangle.
    if (area == r.area())
        pieces.clear();
    // strokeBase catches up with the target in the same pass that takes the difference.
    MemoryBlock difference;
    // The difference covers either the single rectangle or the pieces, in the order they are
    // stored in the entry.
    const std::span<const Rect> rects
        = pieces.empty() ? std::span<const Rect>(&r, 1) : std::span<const Rect>(pieces);
    // Fails when the difference cannot be taken; strokeBase may then be only partly caught up.
    const bool taken = differenceAndCopy(difference, target->view(), m_doc.strokeBase().mutableView(), rects);
    bool recorded = false;
    if (taken) {
        // The group keeps the room-making and the added entry together as one history step.
        HistoryGroup group(m_history);
        // Room is made for the uncompressed size before the entry is built.
        m_history.makeRoom(difference.size());
        auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, kind == TARGET_IMAGE);
        // The entry holds the kind and r, then the piece count and each piece only when pieces
        // exist; a reader tells the two layouts apart by what follows r.
        entry->putInt(kind);
        entry->putRect(r);
        if (!pieces.empty()) {
            entry->putInt(int32_t(pieces.size()));
            for (const Rect& piece : pieces)
                entry->putRect(piece);
        }
        // Compressed on a helper thread once the history has the entry: the next stroke need not
        // wait for zlib.
        if (entry->putBlock(difference, m_history.limits().compressLevel, true)) {
            // The entry is added only when the block was stored; otherwise the change stays on the
            // plane without an undo step.
            m_history.add(std::move(entry));
            recorded = true;
        }
    }
    // A changed image marks the document modified even when no history entry could be recorded.
    if (kind == TARGET_IMAGE) {
        m_doc.setModified(true);
        if (m_listener.documentModified)
            m_listener.documentModified();
    }
    if (!taken) {
        // Without a taken difference, strokeBase is copied again from the target over each
        // rectangle, so the next difference starts from the current plane.
        for (const Rect& part : rects)
            prepareStrokeBase(kind, true, part);
    }
    // False for a failed record as well as for a wrong target; an empty rectangle returned true
    // above.
    return recorded;
}

ChannelImage* StrokePipeline::differenceTarget(DifferenceTarget target)
{
    ChannelImage* plane = targetPlane(int32_t(target));
    // An empty plane counts as no target, so a difference is never applied to it.
    return plane && !plane->isEmpty() ? plane : nullptr;
}

void StrokePipeline::differenceApplied(DifferenceTarget target, const Rect& r)
{
    // After a difference has changed the plane, strokeBase copies the same rectangle, but only
    // while this plane is the work target.
    prepareStrokeBase(int32_t(target), true, r);
    if (target == DifferenceTarget::Selection && m_listener.selectionChanged)
        m_listener.selectionChanged(r.intersected(m_doc.selection().bounds()));
    emitRedraw(r);
}

// --- strokes ----------------------------------------------------------------------------------

bool StrokePipeline::needsPen() const
{
    return (shapeFlags(m_setup.options.shape) & SHAPE_STROKED) != 0;
}

// Finger always, and blur on a freehand stroke unless the height mode dilates or erodes, run
// their kernel on the live image once per dab instead of compositing from the mask.
bool StrokePipeline::perDabKernel() const
{
    // Kernels that read the live image per dab take the tip itself as their mask and never stamp
    // the stroke mask.
    return m_setup.tool == TOOL_FINGER
        || (m_setup.tool == TOOL_SMOOTH && m_setup.options.shape == SHAPE_FREEHAND && m_ctx.heightMode != 4
            && m_ctx.heightMode != 5);
}

bool StrokePipeline::refreshViews()
{
    ChannelImage& image = m_doc.image();
    // There is no stroke without an image; the mask and cell grid take its size.
    if (image.isEmpty())
        return false;
    ChannelImage& mask = m_doc.strokeMask();
    // The stroke mask is remade whenever it is not a grey plane of the image's size.
    if (mask.width() != image.width() || mask.height() != image.height() || !mask.maskIs(MASK_GREY)) {
        if (!m_doc.createStrokeMask(image.width(), image.height()))
            return false;
    }
    if (!mask.describeMutable(m_maskView))
        return false;
    ChannelImage* target = targetPlane(m_workTarget);
    PlaneView targetView, selectionView, baseView;
    // The target, the mask and strokeBase must all give mutable views, or the context cannot be
    // filled.
    if (!target || !target->describeMutable(targetView) || !m_doc.strokeBase().describeMutable(baseView))
        return false;
    ChannelImage& selection = m_doc.selection();
    // A selection of another size or layout is left out, as if there were none.
    const bool haveSelection = selection.width() == image.width() && selection.height() == image.height()
        && selection.maskIs(MASK_GREY) && selection.describeMutable(selectionView);
    m_ctx.before = baseView;
    m_ctx.mask = m_maskView;
    // Painting the selection writes through the context's selection view, so there is no output
    // plane and the selection cannot limit itself.
    if (m_workTarget == TARGET_SELECTION) {
        m_ctx.output = {};
        m_ctx.selection = targetView;
        m_ctx.useSelection = false;
    } else {
        m_ctx.output = targetView;
        m_ctx.selection = haveSelection ? selectionView : PlaneView {};
        // The selection limits a stroke only when the setup asks for it, one exists, and the image
        // is the target; a floating plane ignores it.
        m_ctx.useSelection = m_setup.useSelection && haveSelection && m_workTarget == TARGET_IMAGE;
    }
    return true;
}

bool StrokePipeline::begin(const StrokeSetup& setup)
{
    // A stroke still running is finished and committed before the new setup replaces its state.
    if (m_active)
        finishStroke();
    const ToolRow& row = toolRow(setup.tool);
    if (setup.tool < 0 || setup.tool >= kToolTableSize || row.editTarget == TARGET_NONE
        || !(row.flags & TOOL_SHAPES) || m_doc.image().isEmpty())
        return false;
    m_setup = setup;
    if (needsPen()) {
        // A size-0 pen (a bitmap of at most 3 x 3 pixels) is a pen: its dabs stamp nothing.
        if (!setup.pen || !setup.tips || setup.tips->size < 0) {
            // A shaped tool needs a pen and its tips; without them the user is told and nothing
            // starts.
            platform::showMessage(str::kNoPen);
            return false;
        }
    }
    // strokeBase must mirror the target before the stroke, or the difference taken at its end
    // would be wrong.
    if (!prepareStrokeBase(row.editTarget, false))
        return false;

    // The pen's fields, copied so that editing the pen mid-stroke changes nothing.
    if (setup.pen && setup.tips) {
        // The size is clamped before the copy, so at most 16 phase tips of kMaxPenSize squared
        // bytes are copied; size 5 copies 16 * 25 = 400 bytes.
        m_tips->size = std::clamp(setup.tips->size, 0, kMaxPenSize);
        std::memcpy(
            m_tips->phaseTips.data(), setup.tips->phaseTips.data(), size_t(16) * m_tips->size * m_tips->size);
        m_overlapMode = setup.pen->overlapMode;
        // Fading counts dabs only when the pen's fade field is 1, and the count is at least 1, so
        // a fading stroke stamps at least one dab.
        m_fadeCount = setup.pen->fade == 1 ? std::clamp(setup.pen->fadeCount, 1, kMaxFadeCount) : 0;
        // A spacing below the field's range would stall the walker.
        m_penSpacing = std::clamp(setup.pen->spacing, 1, kMaxSpacing) * 0.2;
        const Pen& pen = *setup.pen;
        Pen& kept = m_sizedTipsPen;
        // Tips resized by pressure are cached per size; they are discarded when any field that
        // shapes them differs from the kept copy.
        if (pen.type != kept.type || pen.size != kept.size || pen.density != kept.density
            || pen.edgeShape != kept.edgeShape || pen.edgeRatio != kept.edgeRatio) {
            kept.copyFrom(pen);
            for (auto& tips : m_sizedTips)
                tips.clear();
            m_sizedTipsBuilt = 0;
        }
    } else {
        m_tips->size = 0;
        m_fadeCount = 0;
        // Four quarter pixels is one dab per pixel. A pen's spacing field is scaled by 0.2 into
        // quarter pixels, so a field of 20 gives the same.
        m_penSpacing = 4;
    }

    // The context is rebuilt whole, so nothing from the last stroke's tool carries over.
    m_ctx = StrokeContext {};
    fillStrokeContext(setup.tool, setup.options, setup.drawingColour, setup.drawingHeight, m_ctx);
    const int32_t pressureUse = pressureUseOf(setup.tool, setup.options);
    m_pressureCurve = pressureCurveOf(setup.tool, setup.options);
    // Density follows pressure only for stroked shapes that have a pen.
    m_densityByPressure = needsPen() && (pressureUse == PRESSURE_DENSITY || pressureUse == PRESSURE_BOTH);
    // A bitmap pen's tip is its picture: pressure changes its density only.
    m_sizeByPressure = needsPen() && setup.pen && setup.pen->type == 0 && m_tips->size >= 2
        && (pressureUse == PRESSURE_SIZE || pressureUse == PRESSURE_BOTH);
    // Warping by the mask's gradient reads the mask one pixel around each pixel: a dab changes
    // the result one pixel beyond its rectangle, so its rectangle is counted one pixel larger.
    m_dabMargin = setup.tool == TOOL_WARP && m_ctx.warpType >= 2 ? 1 : 0;
    // Texture sources are set only for tools whose row has textures; for others they stay at the
    // reset context's values.
    if (row.flags & TOOL_TEXTURES) {
        const bool colourTexture
            = setup.colourTexture.data && setup.colourTexture.width > 0 && setup.colourTexture.height > 0;
        const bool heightTexture
            = setup.heightTexture.data && setup.heightTexture.width > 0 && setup.heightTexture.height > 0;
        // A texture source is chosen only when its texture has data and a positive size; otherwise
        // source 0 is used.
        m_ctx.colourSource = setup.colourSource == 1 && colourTexture ? 1 : 0;
        // Height source 2 reads heights from the colour texture, and only when that texture's mask
        // has bit value 8 set.
        m_ctx.heightSource = setup.heightSource == 1 && heightTexture                    ? 1
            : setup.heightSource == 2 && colourTexture && (setup.colourTexture.mask & 8) ? 2
                                                                                         : 0;
        m_ctx.colourTexture = colourTexture ? setup.colourTexture : ConstPlaneView {};
        m_ctx.heightTexture = heightTexture ? setup.heightTexture : ConstPlaneView {};
    }
    // refreshViews needs m_setup, the work target and m_ctx set above, so it runs last of the
    // setup steps.
    if (!refreshViews())
        return false;

    // The cell grid rounds up, so partial cells at the right and bottom edges count. A 100-pixel
    // image with 64-pixel cells would need 2 columns.
    const int columns = (m_doc.image().width() + kCellWidth - 1) / kCellWidth;
    const int rows = (m_doc.image().height() + kCellHeight - 1) / kCellHeight;
    m_cellColumns = columns;
    // Every cell starts empty (left not below right); markCells lists each cell the first time it
    // is marked.
    m_cells.assign(size_t(columns) * size_t(rows), CellSpan {});
    m_markedCells.clear();
    m_active = true;
    m_freehand = false;
    m_maskUsed = false;
    m_touched = {};
    m_previousDab = {};
    m_dabCount = 0;
    m_firstDab = true;
    // The last dab starts far outside the image, so the first real dab is not taken for a repeat
    // of it.
    m_lastDab = { -1000, -1000 };
    m_carried = 0;
    m_spacing = m_penSpacing;
    m_finger = {};
    // No dabs, samples or rectangles from the last stroke may remain queued.
    resetQueues();
    return true;
}

void StrokePipeline::setTextureOrigins(Point centre)
{
    const int w = m_doc.image().width(), h = m_doc.image().height();
    if (m_ctx.colourTexture.data)
        m_ctx.colourTextureOrigin = textureOrigin(m_setup.colourTexturePosition, m_ctx.colourTexture.width,
            m_ctx.colourTexture.height, w, h, centre, m_setup.random1, m_setup.random2);
    if (m_ctx.heightTexture.data)
        m_ctx.heightTextureOrigin = textureOrigin(m_setup.heightTexturePosition, m_ctx.heightTexture.width,
            m_ctx.heightTexture.height, w, h, centre, m_setup.random1, m_setup.random2);
}

void StrokePipeline::touch(Rect r)
{
    // m_touched is the bounding box used at the end; the cells record what inside it was really
    // reached.
    m_touched = m_touched.united(r);
    markCells(r);
}

void StrokePipeline::markCells(Rect r)
{
    // Only pixels inside the image count, and nothing is marked before begin has sized the grid.
    const Rect clipped = r.intersected(m_doc.image().bounds());
    if (clipped.isEmpty() || m_cellColumns == 0)
        return;
    // Every cell the rectangle meets is visited, from its first to its last row and column of
    // cells.
    for (int cy = clipped.top / kCellHeight; cy <= (clipped.bottom - 1) / kCellHeight; ++cy) {
        for (int cx = clipped.left / kCellWidth; cx <= (clipped.right - 1) / kCellWidth; ++cx) {
            const size_t index = size_t(cy) * size_t(m_cellColumns) + size_t(cx);
            // An index past the grid is skipped rather than written.
            if (index >= m_cells.size())
                continue;
            const int x0 = cx * kCellWidth;
            // A cell keeps only the columns reached, in cell-local coordinates; its rows count as
            // whole. A rectangle starting 5 columns into a cell and running past it gives the span
            // [5, kCellWidth).
            const auto left = uint8_t(std::max(clipped.left - x0, 0));
            const auto right = uint8_t(std::min(clipped.right - x0, kCellWidth));
            CellSpan& cell = m_cells[index];
            // An empty cell takes the span and is listed once, so clearCells visits only marked
            // cells.
            if (cell.left >= cell.right) {
                cell = { left, right };
                m_markedCells.push_back(int32_t(index));
            } else {
                cell.left = std::min(cell.left, left);
                cell.right = std::max(cell.right, right);
            }
        }
    }
}

void StrokePipeline::clearCells()
{
    for (int32_t index : m_markedCells)
        m_cells[size_t(index)] = {};
    m_markedCells.clear();
}

std::vector<Rect> StrokePipeline::touchedParts(Rect r) const
{
    // Sorting the indexes gives row-major order: a band's cells come together, from left to right.
    std::vector<int32_t> cells = m_markedCells;
    std::sort(cells.begin(), cells.end());
    std::vector<Rect> parts;
    // Parts reaching down to the band above, which a part of the same columns lengthens, and
    // those reaching this band's bottom.
    std::vector<size_t> above, reaching;
    // The first cell always starts a new band, and no part lies above it.
    int band = -1;
    for (size_t i = 0; i < cells.size();) {
        const int cy = cells[i] / m_cellColumns;
        if (cy != band) {
            above.clear();
            // Parts of the previous band can be lengthened only when this band lies directly below
            // it.
            if (cy == band + 1)
                above.swap(reaching);
            reaching.clear();
            band = cy;
        }
        // Cells of this band whose spans meet at the cell edges make one part.
        const int cx = cells[i] % m_cellColumns;
        const CellSpan first = m_cells[size_t(cells[i])];
        // A part covers the full height of its band before it is clipped to r.
        Rect part { cx * kCellWidth + first.left, cy * kCellHeight, cx * kCellWidth + first.right,
            (cy + 1) * kCellHeight };
        size_t j = i + 1;
        // The next cell joins the part only when it is the next column of the same band and the
        // spans meet across the cell edge. Spans [10, kCellWidth) and [0, 20) of columns 2 and 3
        // join into one part from 2 * kCellWidth + 10 to 3 * kCellWidth + 20.
        while (j < cells.size() && cells[j] == cells[j - 1] + 1 && cells[j] % m_cellColumns != 0
            && m_cells[size_t(cells[j - 1])].right == kCellWidth && m_cells[size_t(cells[j])].left == 0) {
            part.right = (cells[j] % m_cellColumns) * kCellWidth + m_cells[size_t(cells[j])].right;
            ++j;
        }
        i = j;
        // Clipping to r keeps parts inside the committed rectangle; a part clipped away is
        // dropped.
        part = part.intersected(r);
        if (part.isEmpty())
            continue;
        // A part with the same columns as one ending right above it lengthens that one.
        auto joined = std::find_if(above.begin(), above.end(), [&](size_t k) {
            return parts[k].left == part.left && parts[k].right == part.right && parts[k].bottom == part.top;
        });
        if (joined != above.end()) {
            // The joined part now reaches this band's bottom, so the band below may lengthen it
            // again.
            parts[*joined].bottom = part.bottom;
            reaching.push_back(*joined);
        } else {
            reaching.push_back(parts.size());
            parts.push_back(part);
        }
    }
    return parts;
}

void StrokePipeline::resetQueues()
{
    m_rawPoints.clear();
    m_dabs.clear();
    m_rects[0].clear();
    m_rects[1].clear();
}

void StrokePipeline::setPointerPressure(double pressure)
{
    // A pressure of NaN, 0 or below gives 0, and values above 1 give 1.
    m_pointerPressure = pressure > 0 ? std::min(pressure, 1.0) : 0.0;
}

void StrokePipeline::pressAt(QuarterPoint at)
{
    if (!m_active)
        return;
    // A freehand stroke anchors its textures at the pixel where it was pressed.
    setTextureOrigins(at.pixel());
    beginFreehand(at, m_pointerPressure);
}

void StrokePipeline::releaseAt(QuarterPoint at)
{
    // The release point is queued before the drain in finishStroke, so the stroke reaches it.
    queuePointer(at, m_pointerPressure);
    finishStroke();
}

void StrokePipeline::beginFreehand(QuarterPoint at, double pressure)
{
    if (!m_active)
        return;
    // Queues from an earlier press are dropped; the new stroke starts from the press alone.
    resetQueues();
    m_freehand = true;
    m_walkX = at.x;
    m_walkY = at.y;
    m_walkPressure = pressure > 0 ? std::min(pressure, 1.0) : 0.0;
    // The press itself is queued as the first dab, without the walker, so a click without motion
    // still stamps.
    m_dabs.push({ at.x, at.y, float(m_walkPressure) });
    m_lastQueued = { at, float(m_walkPressure) };
    m_firstDab = true;
    m_carried = 0;
    // Spacing and carried distance restart, so the first walked dab falls one full spacing from
    // the press.
    m_lastDab = { -1000, -1000 };
    m_spacing = m_penSpacing;
}

void StrokePipeline::queuePointer(QuarterPoint p, double pressure)
{
    if (!m_freehand)
        return;
    const PointerSample sample { p, float(pressure > 0 ? std::min(pressure, 1.0) : 0.0) };
    // A sample at the last queued position adds nothing unless its pressure differs.
    if (p == m_lastQueued.at) {
        // Standing still: only a new pressure matters, for the way on from here.
        if (sample.pressure == m_lastQueued.pressure)
            return;
        // A new pressure at a position still waiting replaces that sample's pressure instead of
        // queueing the same point twice.
        if (!m_rawPoints.empty() && m_rawPoints.back().at == p) {
            m_rawPoints.back().pressure = sample.pressure;
            m_lastQueued = sample;
            return;
        }
    }
    const int waiting = m_rawPoints.count();
    if (waiting >= 2) {
        // Three points on one horizontal or vertical line with equal pressures keep only the
        // newest, so a straight run waits as one sample.
        const PointerSample a = m_rawPoints.at(waiting - 2), b = m_rawPoints.back();
        // A straight horizontal or vertical run keeps only its latest point (its pressure
        // would otherwise be lost: only while the pressure stays).
        if (((a.at.x == b.at.x && b.at.x == p.x) || (a.at.y == b.at.y && b.at.y == p.y))
            && a.pressure == b.pressure && b.pressure == sample.pressure) {
            m_rawPoints.back() = sample;
            m_lastQueued = sample;
            return;
        }
    }
    // When the ring is full the sample is dropped and m_lastQueued keeps the previous one.
    if (m_rawPoints.full())
        return; // dropped: the walker joins the positions it gets
    m_rawPoints.push(sample);
    m_lastQueued = sample;
}

void StrokePipeline::beginAt(double x, double y, bool dab)
{
    if (!m_active)
        return;
    // Pixel positions become quarter-pixel centres: pixel (3,5) becomes (14,22).
    m_walkX = 4 * x + 2;
    m_walkY = 4 * y + 2;
    m_walkPressure = 1;
    if (dab) {
        // The start dab is placed directly, and the carried distance restarts so the next dab lies
        // one full spacing along.
        placeDab(roundQuarter(m_walkX), roundQuarter(m_walkY));
        m_carried = 0;
    }
}

void StrokePipeline::walkTo(double targetX, double targetY, double pressure)
{
    if (!m_active)
        return;
    // Dabs along this segment take their pressure by linear interpolation from the walker's
    // previous pressure.
    const double fromPressure = m_walkPressure;
    m_walkPressure = pressure;
    // A move to the same point only updates the pressure.
    if (targetX == m_walkX && targetY == m_walkY)
        return;
    // Once faded out, the walker stops without moving.
    if (m_fadeCount > 0 && m_dabCount >= m_fadeCount)
        return;
    const double dx = targetX - m_walkX, dy = targetY - m_walkY;
    const double d = std::hypot(dx, dy);
    const double ox = m_walkX, oy = m_walkY;
    m_walkX = targetX;
    m_walkY = targetY;
    const double c = m_carried, p = m_spacing;
    // The comparison is written negated so a NaN distance also takes this branch. There the
    // carried distance is reset; otherwise the distance is added to it and no dab is placed.
    if (!(d + c >= p) || !std::isfinite(d)) {
        m_carried = std::isfinite(d) ? d + c : 0;
        return;
    }
    const double ux = dx / d, uy = dy / d;
    // Dabs lie at t = first + k p for k = 0 .. kLast.
    const double first = c > 0 ? p - c : p;
    // With d = 10, first = 3 and p = 4: kLast = floor(7 / 4) = 1, so dabs fall at t = 3 and t = 7.
    const double kLast = std::max(0.0, std::floor((d - first) / p));
    double kFrom = 0, kTo = kLast;
    if (m_fadeCount == 0) {
        // Dabs that cannot reach the image change nothing (without fading they are not even
        // counted): only the part of the segment near the image is walked, so a far-away path
        // costs no time. The positions of the dabs walked are the same.
        const double margin = 4.0 * (m_tips->size + 2);
        double tMin = 0, tMax = d;
        // Cuts the segment's t range to the slab between low and high on one axis. A segment
        // parallel to the axis keeps all of it or, when outside the slab, none.
        auto clip = [&](double direction, double origin, double low, double high) {
            if (direction == 0) {
                if (origin < low || origin > high)
                    tMax = -1;
                return;
            }
            double a = (low - origin) / direction, b = (high - origin) / direction;
            if (a > b)
                std::swap(a, b);
            tMin = std::max(tMin, a);
            tMax = std::min(tMax, b);
        };
        clip(ux, ox, -margin, 4.0 * m_doc.image().width() + margin);
        clip(uy, oy, -margin, 4.0 * m_doc.image().height() + margin);
        // A segment that misses the grown image walks no dab, but the carried distance below still
        // advances as if it had.
        if (tMax < tMin) {
            kFrom = 1;
            kTo = 0;
        } else {
            // Only the indexes k whose dab position lies within the clipped t range are walked.
            kFrom = std::max(0.0, std::ceil((tMin - first) / p));
            kTo = std::min(kLast, std::floor((tMax - first) / p));
        }
    }
    for (double k = kFrom; k <= kTo; ++k) {
        const double t = first + k * p;
        const int32_t qx = roundQuarter(ox + ux * t), qy = roundQuarter(oy + uy * t);
        // The pressure at t is the fraction t / d of the way between the two pressures.
        const auto dabPressure = float(fromPressure + (pressure - fromPressure) * (t / d));
        if (m_freehand) {
            // When the dab ring is full, the oldest dab is stamped first, so the queue never drops
            // one.
            if (m_dabs.full())
                stampNextDab();
            m_dabs.push({ qx, qy, dabPressure });
        } else {
            placeDab(qx, qy, dabPressure);
        }
        if (m_fadeCount > 0 && m_dabCount >= m_fadeCount)
            break; // faded out: the rest would stamp nothing
    }
    // The distance past the last dab on the full segment, walked or not. In the example above it
    // is 10 - 7 = 3.
    m_carried = std::max(0.0, d - (first + kLast * p));
}

void StrokePipeline::walkPolyline(std::span<const PointD> points)
{
    if (!m_active || points.empty())
        return;
    double length = 0;
    // The length is in quarter pixels, like the walker.
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y) * 4;
    m_spacing = m_penSpacing;
    if (length > 0 && std::isfinite(length))
        m_spacing = length / std::ceil(length / m_penSpacing);
    for (size_t i = 1; i < points.size(); ++i)
        walkTo(4 * points[i].x + 2, 4 * points[i].y + 2);
    // A leftover above half a spacing gets one more dab at the last point, so the line reaches its
    // end.
    if (m_carried > m_spacing / 2) {
        placeDab(roundQuarter(4 * points.back().x + 2), roundQuarter(4 * points.back().y + 2));
        m_carried = 0;
    }
    // The adjusted spacing applies only to this polyline.
    m_spacing = m_penSpacing;
}

const uint8_t* StrokePipeline::tipsOfSize(int32_t size)
{
    // The pen's own size uses the tips copied at begin.
    if (size == m_tips->size)
        return m_tips->phaseTips.data();
    // The cache is indexed by size; an empty vector means that size is not built yet.
    std::vector<uint8_t>& tips = m_sizedTips[size_t(size)];
    if (tips.empty()) {
        // Built once per size while the pen stays the same.
        if (!m_buildTips)
            m_buildTips = std::make_unique<PenTips>();
        Pen pen;
        pen.copyFrom(m_sizedTipsPen);
        pen.size = size;
        // A failed build or a tip of another size gives null, and placeDab then falls back to the
        // pen's own tips.
        if (!pen.buildTips(*m_buildTips) || m_buildTips->size != size)
            return nullptr;
        // 16 phase tips of size squared bytes each, in the same layout as the pen's own tips.
        tips.assign(m_buildTips->phaseTips.begin(), m_buildTips->phaseTips.begin() + 16 * size * size);
        ++m_sizedTipsBuilt;
    }
    return tips.data();
}

Rect StrokePipeline::placeDab(int32_t quarterX, int32_t quarterY, float pressure)
{
    // A dab at the same quarter position as the last one stamps nothing and is not counted.
    if (quarterX == m_lastDab.x && quarterY == m_lastDab.y)
        return {};
    if (m_fadeCount > 0 && m_dabCount >= m_fadeCount)
        return {};
    m_lastDab = { quarterX, quarterY };
    int32_t size = m_tips->size;
    const uint8_t* phaseTips = m_tips->phaseTips.data();
    if (m_sizeByPressure) {
        // The size follows pressure through the pressure curve, starting from the pen's size.
        size = pressureTipSize(m_pressureCurve, pressure, m_tips->size);
        phaseTips = tipsOfSize(size);
        if (!phaseTips) {
            size = m_tips->size;
            phaseTips = m_tips->phaseTips.data();
        }
    }
    const int32_t densityScale
        = m_densityByPressure ? pressureDensityScale(m_pressureCurve, pressure) : kFullDensityScale;
    // Splits the quarter position into a top-left pixel and a sub-pixel phase, which picks one of
    // the 16 tips.
    const DabPlacement at = ::pnix::placeDab(quarterX, quarterY, size);
    const Rect r { at.x, at.y, at.x + size, at.y + size };
    // A size-0 dab changes nothing, not even within the margin.
    const Rect changed = size > 0 ? r.grown(m_dabMargin) : Rect {};
    // The touched area and cells grow before any kernel runs, so the end of the stroke covers this
    // dab.
    touch(changed);
    if (size == 0) {
        // nothing to stamp, but the dab still counts towards the fade
    } else if (perDabKernel()) {
        m_ctx.rect = r;
        // Tips are stored by phase, 4 * phaseY + phaseX, each size * size bytes.
        const uint8_t* tip = phaseTips + (4 * at.phaseY + at.phaseX) * size * size;
        if (densityScale != kFullDensityScale) {
            const auto scale = uint32_t(densityScale);
            // Each tip value is scaled and rounded: 200 with scale 128 gives (25600 + 128) >> 8 =
            // 100.
            for (int i = 0; i < size * size; ++i)
                m_scaledTip[size_t(i)] = uint8_t((tip[i] * scale + 128) >> 8);
            tip = m_scaledTip.data();
        }
        // The kernel sees the tip as its mask; the stroke mask is put back right after.
        m_ctx.mask = { size, size, tip, size, 1, MASK_GREY };
        m_ctx.firstDab = m_firstDab;
        if (m_setup.tool == TOOL_FINGER)
            fingerSmudge(m_ctx, m_finger);
        else
            crossBlur(m_ctx);
        m_ctx.mask = m_maskView;
        m_ctx.firstDab = false;
    } else {
        // Other tools stamp the tip into the stroke mask, and the batched kernel composites from
        // it later.
        stampDab(m_maskView, phaseTips, size,
            DabStamp { at, m_overlapMode, m_fadeCount, m_dabCount, densityScale });
        m_maskUsed = true;
    }
    ++m_dabCount; // below the fade count: the early return above stops at it
    m_firstDab = false;
    if (m_dabLog)
        m_dabLog->push_back({ quarterX, quarterY });
    if (m_dabShapeLog)
        m_dabShapeLog->push_back({ { quarterX, quarterY }, size, densityScale });
    return changed;
}

void StrokePipeline::queueRect(int queue, Rect r)
{
    if (r.isEmpty())
        return;
    // A full queue is emptied by applying batches until the new rectangle fits.
    while (m_rects[queue].full())
        applyBatch(false);
    m_rects[queue].push(r);
}

bool StrokePipeline::stampNextDab()
{
    // Room in both rectangle queues is made first, because one dab can queue up to four strips.
    while (m_rects[0].full() || m_rects[1].full())
        applyBatch(false);
    if (m_dabs.empty())
        return false;
    const QueuedDab q = m_dabs.pop();
    const Rect d = placeDab(q.x, q.y, q.pressure);
    // A dab that changed nothing still used up its queue entry, so the call reports progress.
    if (d.isEmpty())
        return true;
    Rect p = m_previousDab;
    if (!p.isEmpty()) {
        // Queue the part of the previous dab that this one does not cover (dabs of pressured
        // sizes differ in size): columns beside it, then rows above and below it.
        const int f = d.left - p.left, h = d.top - p.top;
        // A dab not overlapping the previous one leaves all of it behind, as one rectangle: into
        // queue 1 when h < f, otherwise into queue 0.
        if (d.left >= p.right || d.right <= p.left || d.top >= p.bottom || d.bottom <= p.top) {
            queueRect(h < f ? 1 : 0, p);
        } else {
            // Queue 1 takes full-height column strips; queue 0 takes the row strips between them.
            // With p = {0,0,10,10} and d = {3,2,13,12}, {0,0,3,10} goes to queue 1 and {3,0,10,2}
            // to queue 0.
            if (d.left > p.left) {
                queueRect(1, { p.left, p.top, d.left, p.bottom });
                p.left = d.left;
            }
            if (d.right < p.right) {
                queueRect(1, { d.right, p.top, p.right, p.bottom });
                p.right = d.right;
            }
            if (d.top > p.top)
                queueRect(0, { p.left, p.top, p.right, d.top });
            if (d.bottom < p.bottom)
                queueRect(0, { p.left, d.bottom, p.right, p.bottom });
        }
    }
    // The current dab waits uncomputed, since the next dab may still overlap it.
    m_previousDab = d;
    return true;
}

bool StrokePipeline::applyBatch(bool final)
{
    // Without a dab in hand nothing waits for the kernel.
    if (m_previousDab.isEmpty())
        return false;
    Rect r;
    int queue = -1;
    // With no rectangles queued, only the final call computes the last dab's own area, which ends
    // the batches of the stroke.
    if (m_rects[0].empty() && m_rects[1].empty()) {
        if (!final)
            return false;
        r = m_previousDab;
        m_previousDab = {};
    } else {
        // The fuller queue goes first, queue 1 on a tie, and its oldest rectangle starts the
        // batch.
        queue = m_rects[1].count() >= m_rects[0].count() ? 1 : 0;
        r = m_rects[queue].pop();
    }
    // Grow greedily, same queue first, while the merge wastes little and stays small.
    if (queue >= 0) {
        for (int which : { queue, 1 - queue }) {
            auto& ring = m_rects[which];
            while (!ring.empty()) {
                const Rect n = ring.at(0);
                const Rect u = r.united(n);
                // A neighbour joins while the union adds at most kMaxWastedPixels of area beyond
                // both rectangles and neither side passes kMaxBatchSide. Merging stops at the
                // first neighbour that fails.
                if (u.area() - r.area() - n.area() > kMaxWastedPixels || u.width() > kMaxBatchSide
                    || u.height() > kMaxBatchSide)
                    break;
                r = u;
                ring.pop();
            }
        }
    }
    // Rectangles still queued lose what this batch computes when a whole side lies inside it.
    for (auto& ring : m_rects) {
        const int n = ring.count();
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            Rect q = ring.at(i);
            auto inside = [&](int x, int y) { return r.contains(x, y); };
            // A queued rectangle with both corners of a side inside the batch loses the strip up
            // to the batch's far edge. With q = {0,0,10,10} and r = {0,0,4,20}, q becomes
            // {4,0,10,10}.
            if (inside(q.left, q.top) && inside(q.left, q.bottom - 1))
                q.left = r.right;
            if (inside(q.right - 1, q.top) && inside(q.right - 1, q.bottom - 1))
                q.right = r.left;
            if (inside(q.left, q.top) && inside(q.right - 1, q.top))
                q.top = r.bottom;
            if (inside(q.left, q.bottom - 1) && inside(q.right - 1, q.bottom - 1))
                q.bottom = r.top;
            if (!q.isEmpty())
                ring.at(kept++) = q;
        }
        // The trimmed rectangles were packed from the read position, so the write position follows
        // the kept count.
        ring.write = (ring.read + kept) % kRectangleRing;
    }
    // The kernel runs over the whole merged rectangle, spare pixels included.
    runKernel(r);
    emitRedraw(r);
    return true;
}

void StrokePipeline::runKernel(Rect r)
{
    // Whatever a kernel writes is within what the stroke reached, even a merged batch's spare
    // pixels.
    markCells(r);
    m_ctx.rect = r;
    switch (m_setup.tool) {
    case TOOL_PAINT:
        compositeStroke(m_ctx);
        break;
    case TOOL_SELECT:
        // Selection listeners hear of each batch, clipped to the selection plane.
        compositeSelection(m_ctx);
        if (m_listener.selectionChanged)
            m_listener.selectionChanged(r.intersected(m_doc.selection().bounds()));
        break;
    case TOOL_BUMP:
        luminanceToHeight(m_ctx);
        break;
    case TOOL_SMOOTH:
        // Blur that ran per dab has nothing left to do per batch.
        if (!perDabKernel())
            boxBlur(m_ctx);
        break;
    case TOOL_ERASE:
        eraseStroke(m_ctx);
        break;
    case TOOL_WARP:
        warpStroke(m_ctx);
        break;
    default: // the finger ran per dab
        break;
    }
}

void StrokePipeline::emitRedraw(const Rect& r)
{
    // Redraws reach one pixel beyond the change, clipped to the image.
    const Rect screen = r.grown(1).intersected(m_doc.image().bounds());
    if (!screen.isEmpty() && m_listener.redraw)
        m_listener.redraw(screen);
}

bool StrokePipeline::idleStep()
{
    if (!m_freehand)
        return false;
    // Each call does one step, in order: stamp a waiting dab or apply a batch, else walk the next
    // pointer sample, else compute the last dab. It returns false only when nothing is left.
    if (stampNextDab() || applyBatch(false))
        return true;
    if (!m_rawPoints.empty()) {
        const PointerSample p = m_rawPoints.pop();
        double x = p.at.x, y = p.at.y;
        // The sample is pulled toward the line to the sample after it before being walked.
        adjustPoint(x, y);
        walkTo(x, y, p.pressure);
        return true;
    }
    return applyBatch(true);
}

// Pulls a pointer position (quarter pixels) by at most half a pixel in each axis toward the line
// from the walker through the next waiting position, which evens out the pointer's one-pixel
// staircase on slanted strokes. Without a next position the point stays, so a stroke ends
// exactly where the pointer was released.
void StrokePipeline::adjustPoint(double& x, double& y)
{
    if (m_rawPoints.empty())
        return;
    const QuarterPoint next = m_rawPoints.at(0).at;
    const double dx = next.x - m_walkX, dy = next.y - m_walkY;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0)
        return;
    // t projects the point onto the line from the walker to the next sample. Walker (0,0), next
    // (8,8) and point (4,0) give t = 0.25, a projection of (2,2), and a result of (2,2), each axis
    // moved by at most 2.
    const double t = ((x - m_walkX) * dx + (y - m_walkY) * dy) / len2;
    const double px = m_walkX + t * dx, py = m_walkY + t * dy;
    x += std::clamp(px - x, -2.0, 2.0);
    y += std::clamp(py - y, -2.0, 2.0);
}

void StrokePipeline::finishStroke()
{
    if (!m_active)
        return;
    if (m_freehand) {
        // A freehand stroke drains every queue first, so all its dabs and batches are done before
        // the commit.
        while (idleStep()) { }
    }
    const ToolRow& row = toolRow(m_setup.tool);
    // Shows the tool's name, its string's first line, while the end of the stroke is worked.
    BusyStatus busy(formatText(loadString(str::kToolWorking), firstLine(loadString(row.commandId))));
    // Only the touched area inside the image is committed.
    const Rect r = m_touched.intersected(m_doc.image().bounds());
    m_touched = {};
    if (!r.isEmpty()) {
        // The stroke's end costs what it touched, not its bounding rectangle.
        const std::vector<Rect> parts = touchedParts(r);
        // Shapes and polylines have run no kernel yet, so it runs here over the parts. Bump runs
        // it again here even after freehand batches.
        if (!m_freehand || m_setup.tool == TOOL_BUMP) {
            for (const Rect& part : parts)
                runKernel(part);
        }
        // The mask is zeroed over the parts only, so the next stroke starts from an empty mask.
        if (m_maskUsed) {
            for (const Rect& part : parts)
                for (int y = part.top; y < part.bottom; ++y)
                    std::memset(m_maskView.pixel(part.left, y), 0, size_t(part.width()));
        }
        // Selection listeners hear of each part rather than the bounding rectangle.
        if (m_setup.tool == TOOL_SELECT && m_listener.selectionChanged) {
            for (const Rect& part : parts)
                m_listener.selectionChanged(part);
        }
        // The commit and whatever actionEnding records fall into one history step.
        HistoryGroup group(m_history);
        commitTargetChange(m_workTarget, r, parts);
        if (m_listener.actionEnding)
            m_listener.actionEnding();
        // Freehand batches redrew as they ran; other strokes redraw their parts here.
        if (!m_freehand) {
            for (const Rect& part : parts)
                emitRedraw(part);
        }
    }
    // Resets the cells, flags, queues and pointer pressure, so a new begin starts clean.
    clearCells();
    m_active = false;
    m_freehand = false;
    m_maskUsed = false;
    m_previousDab = {};
    m_pointerPressure = 1;
    resetQueues();
}

// --- shapes -----------------------------------------------------------------------------------

void StrokePipeline::finishShape(Rect touched)
{
    touch(touched);
    // Shape textures are anchored at the shape's centre.
    setTextureOrigins({ touched.left + touched.width() / 2, touched.top + touched.height() / 2 });
    finishStroke();
}

void StrokePipeline::fillShape(ShapeFill fill, Rect area)
{
    if (!m_active)
        return;
    // The fill writes into the stroke mask only; the kernel and the commit run in finishShape.
    fill(m_maskView, area);
    m_maskUsed = true;
    finishShape(area);
}

void StrokePipeline::fillRectangleShape(Rect shape)
{
    fillShape(fillRectangle, widenedShape(shape));
}

void StrokePipeline::fillEllipseShape(Rect shape)
{
    fillShape(fillEllipse, widenedShape(shape));
}

void StrokePipeline::fillPolygonShape(std::span<const Polyline> polygons)
{
    if (!m_active)
        return;
    // Corners are pixel positions: the fill takes their centres, the frame their pixels.
    std::vector<Polyline> centred(polygons.begin(), polygons.end());
    // Corners are pixel positions; the fill takes their centres, by adding half a pixel.
    for (Polyline& polygon : centred)
        for (PointD& p : polygon)
            p = { p.x + 0.5, p.y + 0.5 };
    Rect touched = fillPolygons(m_maskView, centred, FillRule::EvenOdd);
    // Each edge is framed from pixel to pixel, the last corner back to the first, so edge pixels
    // are set whatever the fill covered. A one-point polygon sets that one pixel.
    for (const Polyline& polygon : polygons) {
        for (size_t i = 0; i < polygon.size(); ++i)
            frameLine(m_maskView, pixelOf(polygon[i]), pixelOf(polygon[(i + 1) % polygon.size()]), touched);
    }
    m_maskUsed = true;
    finishShape(touched);
}

bool StrokePipeline::fillPathShape(PathSet& paths, const MapRect& frame)
{
    if (!m_active)
        return false;
    Rect filled;
    // When the path cannot be filled, the stroke is dropped without finishing, and nothing is
    // committed.
    if (!fillPathRegion(paths, frame, m_maskView, &filled)) {
        m_active = false;
        return false;
    }
    m_maskUsed = true;
    finishShape(filled);
    return true;
}

void StrokePipeline::fillWhole()
{
    fillShape(fillRectangle, m_doc.image().bounds());
}

void StrokePipeline::strokePolylines(std::span<const Polyline> polylines)
{
    if (!m_active)
        return;
    bool started = false;
    for (const Polyline& line : polylines) {
        if (line.empty())
            continue;
        if (!started) {
            // Textures are anchored at the first point of the first polyline that has points.
            setTextureOrigins(pixelOf(line.front()));
            started = true;
        }
        // Each polyline starts with a dab at its first point, then walks its corners.
        beginAt(line.front().x, line.front().y, true);
        walkPolyline(line);
    }
    finishStroke();
}

bool StrokePipeline::strokePaths(const PathSet& paths, const MapRect& frame)
{
    if (!m_active)
        return false;
    std::vector<Polyline> lines;
    // When the paths cannot be flattened, the stroke is dropped without finishing, and nothing is
    // committed.
    if (!flattenForStroke(paths, frame, lines)) {
        m_active = false;
        return false;
    }
    strokePolylines(lines);
    return true;
}

bool StrokePipeline::strokeFrame(void (PathEditor::*add)(const Rect&), Rect shape)
{
    PathEditor work;
    // The editor's frame is the image, at least 1 x 1, so the shape's path is in image pixels.
    work.setBounds(MapRect {
        0, 0, double(std::max(m_doc.image().width(), 1)), double(std::max(m_doc.image().height(), 1)) });
    (work.*add)(shape);
    // The frame is stroked as a path, through the same flattening and walking as any path.
    return strokePaths(work.paths(), work.bounds());
}

bool StrokePipeline::strokeRectangleFrame(Rect shape)
{
    return strokeFrame(&PathEditor::addRectangle, shape);
}

bool StrokePipeline::strokeEllipseFrame(Rect shape)
{
    return strokeFrame(&PathEditor::addEllipse, shape);
}

} // namespace pnix
