/*
 * Turns a pasted picture into a floating picture, keeps it over the document image inside the
 * selection, and composes it into the image or onto render tiles. A paste flows through
 * prepareFloatPicture, then composes any existing float (or clears the selection), then calls
 * createFloat, which sets the selection from the mask and records a created entry. Both compose
 * paths build one StrokeContext with composeContext and pass it to compositeStroke. One path
 * writes through the StrokePipeline into the image; the other writes into a caller's separate
 * buffer. Every change to picture, position or settings outside replay records a "FLOA" entry, and
 * replayEntry reads each kind back in the same field order.
 */
#include "canvas/floating_image.h"

#include "canvas/canvas_selection.h"
#include "canvas/pnix_image_stream.h"
#include "canvas/stroke_pipeline.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "paint/composite.h"
#include "paint/tool_options.h"
#include "platform/report.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <memory>

namespace pnix {

FloatSettings FloatSettings::defaultsFor(int mask)
{
    // Colour needs all three bits of MASK_BGR and height needs CHANNEL_HEIGHT. A channel the
    // picture has gets calc 0 at density 128; a missing one gets calc 1 at density 0. So MASK_BGRA
    // gives {0, 1, 128, 0} and MASK_GREY gives {1, 0, 0, 128}.
    FloatSettings s;
    const bool colour = (mask & MASK_BGR) == MASK_BGR;
    const bool height = (mask & CHANNEL_HEIGHT) != 0;
    s.colourCalc = colour ? 0 : 1;
    s.colourDensity = colour ? 128 : 0;
    s.heightCalc = height ? 0 : 1;
    s.heightDensity = height ? 128 : 0;
    return s;
}

namespace {

// Grey with alpha as colour with alpha: grey into blue, green and red.
bool greyAlphaToColour(ChannelImage& target, const ChannelImage& source)
{
    // Only two-channel grey-with-alpha input is accepted. The source steps 2 bytes per pixel and
    // the target 4; the row offset is widened to int64_t before multiplying by the stride. For
    // example, (77, 128) becomes (77, 77, 77, 128).
    if (!source.maskIs(MASK_GREYA) || !target.allocate(source.width(), source.height(), MASK_BGRA))
        return false;
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* s = source.pixel(0, y);
        uint8_t* d = target.mutableBits() + int64_t(y) * target.stride();
        for (int x = 0; x < w; ++x, s += 2, d += 4) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = s[1];
        }
    }
    return true;
}

bool sameSize(const ChannelImage& a, const ChannelImage& b)
{
    return a.width() == b.width() && a.height() == b.height();
}

} // namespace

bool prepareFloatPicture(int kind, PastedPicture& pasted, bool invertSelection)
{
    const ChannelImage& source = pasted.picture;
    // An empty picture is refused. A mask, when present, must be grey and exactly the picture's
    // size, so a 3 x 2 mask under a 3 x 3 picture is refused.
    if (source.isEmpty()
        || (!pasted.mask.isEmpty() && (!pasted.mask.maskIs(MASK_GREY) || !sameSize(pasted.mask, source))))
        return false;
    // Results are built in locals, and pasted.picture and pasted.mask are assigned only at the
    // end, so every early false return leaves both as they came.
    ChannelImage picture;
    ChannelImage mask = pasted.mask;
    switch (kind) {
    case PASTE_IMAGE:
        if (source.maskIs(MASK_GREY)) {
            if (!greyToColour(picture, source))
                return false;
        } else if (source.maskIs(MASK_GREYA)) {
            if (!greyAlphaToColour(picture, source))
                return false;
        } else if (pnixImageMaskAccepted(source.mask())) {
            picture.shareFrom(source);
        } else {
            return false;
        }
        break;
    case PASTE_HEIGHT: {
        ChannelImage alpha;
        // toGrey also hands back the picture's alpha, when it has one, in a separate plane.
        if (!toGrey(picture, source, &alpha))
            return false;
        if (!alpha.isEmpty()) {
            // The alpha limits the selection that came with it, or is the selection.
            if (mask.isEmpty())
                mask = alpha;
            else if (!applyMask(mask.mutableView(), alpha.view()))
                return false;
        }
        break;
    }
    case PASTE_SELECTION: {
        ChannelImage grey;
        // For a selection the picture is only a source of grey values; the local picture stays
        // empty, so pasted.picture is left empty.
        if (!toGrey(grey, source))
            return false;
        // Without inversion black gives 0 and white 255; with it black becomes fully selected.
        if (invertSelection && !invert(grey.mutableView()))
            return false;
        if (!mask.isEmpty() && !applyMask(grey.mutableView(), mask.view()))
            return false;
        mask = grey;
        break;
    }
    default:
        return false;
    }
    pasted.picture = std::move(picture);
    pasted.mask = std::move(mask);
    return true;
}

FloatingImage::FloatingImage(
    CPnixDoc& doc, History& history, StrokePipeline& pipeline, CanvasSelection& selection)
    : m_doc(doc)
    , m_history(history)
    , m_pipeline(pipeline)
    , m_selection(selection)
{
    // The pipeline keeps a pointer to m_image as its floating target; the destructor clears that
    // pointer, so the pipeline is left with none once this object is gone.
    m_pipeline.setFloatingImage(&m_image);
}

FloatingImage::~FloatingImage()
{
    m_pipeline.setFloatingImage(nullptr);
}

Rect FloatingImage::area() const
{
    // The selection's bounds clipped to the image; compose, redraw and changedArea all use this
    // rectangle.
    return m_selection.display().bounds().intersected(m_doc.image().bounds());
}

void FloatingImage::redraw()
{
    if (m_listener.redraw)
        m_listener.redraw(area());
}

bool FloatingImage::paste(int kind, PastedPicture picture, bool invertSelection)
{
    // The picture is prepared before any group or change, so a refused picture leaves the image,
    // the selection and the history untouched.
    if (m_doc.hasNoImage() || !prepareFloatPicture(kind, picture, invertSelection))
        return false;
    // Composing the old float, clearing the selection and creating the new float form one undo
    // step.
    HistoryGroup group(m_history);
    if (exists())
        compose();
    else
        m_selection.clearSelection();
    return createFloat(kind, std::move(picture));
}

bool FloatingImage::createFloat(int kind, PastedPicture pasted)
{
    const ChannelImage& image = m_doc.image();
    // A selection paste needs a mask; the other kinds need a picture.
    if (m_doc.hasNoImage() || (kind == PASTE_SELECTION ? pasted.mask.isEmpty() : pasted.picture.isEmpty()))
        return false;
    HistoryGroup group(m_history);
    Point at;
    if (pasted.mask.isEmpty()) {
        // Without a mask the position stays at its default; the tests expect (0, 0).
        m_selection.selectRect(Rect { 0, 0, pasted.picture.width(), pasted.picture.height() });
    } else {
        // A position that does not fit is moved along that axis only. The tests show it: x = 31
        // with width 10 in a width of 40 becomes 0, while x = 30 stays because the mask ends
        // exactly at the edge.
        at = { fitPastePosition(pasted.x, pasted.mask.width(), image.width()),
            fitPastePosition(pasted.y, pasted.mask.height(), image.height()) };
        m_selection.pasteSelection(pasted.mask, at.x, at.y, true);
    }
    // A picture needs its stencil: an empty pasted selection leaves nothing to float in.
    if (kind == PASTE_SELECTION || !m_selection.active())
        return true;
    if (exists())
        drop();
    m_image = std::move(pasted.picture);
    m_position = at;
    m_settings = FloatSettings::defaultsFor(m_image.mask());
    // Kind 0 stores the picture, position and settings just set, so replay can restore them.
    record(0);
    redraw();
    if (m_listener.existsChanged)
        m_listener.existsChanged(true);
    return true;
}

bool FloatingImage::composeContext(StrokeContext& ctx, const Rect& rect) const
{
    // Starts from a default context so no field from an earlier use survives. MASK_BGR and
    // MASK_BGRA feed colour only, MASK_GREY feeds height only, and MASK_BGRH and MASK_FULL feed
    // colour from the texture with heightSource 2.
    ctx = StrokeContext {};
    const ConstPlaneView picture = m_image.view();
    switch (m_image.mask()) {
    case MASK_BGR:
    case MASK_BGRA:
        ctx.colourSource = 1;
        ctx.colourTexture = picture;
        break;
    case MASK_GREY:
        ctx.heightSource = 1;
        ctx.heightTexture = picture;
        break;
    case MASK_BGRH:
    case MASK_FULL:
        ctx.colourSource = 1;
        ctx.heightSource = 2;
        ctx.colourTexture = picture;
        break;
    default:
        return false;
    }
    // Both textures are anchored at the picture's position, which may be negative or off the
    // image.
    ctx.colourTextureOrigin = m_position;
    ctx.heightTextureOrigin = m_position;
    ctx.mask = m_doc.selection().view();
    ctx.rect = rect;
    ctx.colourMode = m_settings.colourCalc;
    ctx.heightMode = m_settings.heightCalc;
    ctx.colourDensity = m_settings.colourDensity;
    ctx.heightDensity = m_settings.heightDensity;
    ctx.protectTransparency = m_settings.protectTransparency;
    // The selection reaches compositeStroke only as ctx.mask, so coverage is applied once.
    ctx.useSelection = false;
    return true;
}

bool FloatingImage::compose(bool keepSelection)
{
    if (!exists() || m_doc.hasNoImage())
        return false;
    // The area is taken before the selection is cleared, because clearing empties it and the
    // redraw below needs the old rectangle.
    const Rect r = area();
    StrokeContext ctx;
    if (!composeContext(ctx, r)) {
        ShowFormattedMessage(str::kImageModeBug);
        return false;
    }
    BusyStatus busy(str::kComposingFloat);
    HistoryGroup group(m_history);
    // The pipeline's current work target is saved so it can be prepared again after the float is
    // gone.
    const int32_t target = m_pipeline.workTarget();
    if (m_pipeline.prepareStrokeBase(TARGET_IMAGE, false)) {
        ctx.before = m_doc.strokeBase().view();
        // The stroke base is the image before composing, and the output is written into the image
        // itself.
        ctx.output = m_doc.image().mutableView();
        compositeStroke(ctx);
        m_pipeline.commitTargetChange(TARGET_IMAGE, r);
    }
    // Clearing the selection may already discard the float; the check below discards it if it is
    // still there, so the float is gone on every path past this point.
    if (keepSelection)
        discard();
    else
        m_selection.clearSelection();
    if (exists())
        discard();
    // The floating target is never restored, because the picture no longer exists.
    if (target != TARGET_FLOATING)
        m_pipeline.prepareStrokeBase(target, false);
    if (m_listener.redraw)
        m_listener.redraw(r);
    return true;
}

void FloatingImage::compose(const Rect& region, PlaneView buffer)
{
    if (!exists() || buffer.isEmpty())
        return;
    // Only the part of `region` inside the float's area is composed. If the two do not meet, the
    // buffer is left as it was.
    const Rect r = region.intersected(area());
    StrokeContext ctx;
    if (r.isEmpty() || !composeContext(ctx, r))
        return;
    // The buffer holds `region`; the kernel writes the rectangle from its top-left pixel.
    PlaneView out = buffer;
    // The output view starts at r's top-left inside the buffer. For example, region (10, 10) and r
    // (12, 15) start it 2 pixels across and 5 rows down.
    out.data = buffer.pixel(r.left - region.left, r.top - region.top);
    out.width = r.width();
    out.height = r.height();
    // Reads from the document image instead of the stroke base, and separateOutput tells the
    // kernel that input and output differ.
    ctx.before = m_doc.image().view();
    ctx.output = out;
    ctx.separateOutput = true;
    compositeStroke(ctx);
}

void FloatingImage::record(int kind)
{
    // Replay re-applies entries that already exist, so nothing is recorded while it runs.
    if (m_history.isReplaying())
        return;
    auto entry = std::make_unique<HistoryEntry>(TAG_FLOA, kind, false);
    // If the image cannot be stored, no entry is added at all.
    if (!entry->putImage(m_image, m_history.limits().compressLevel))
        return;
    entry->putPoint(m_position);
    entry->putInt(m_settings.colourCalc);
    entry->putInt(m_settings.heightCalc);
    entry->putInt(m_settings.colourDensity);
    entry->putInt(m_settings.heightDensity);
    entry->putInt(m_settings.protectTransparency ? 1 : 0);
    HistoryGroup group(m_history);
    m_history.add(std::move(entry));
}

bool FloatingImage::restoreFrom(HistoryEntry& entry)
{
    ChannelImage image;
    Point at;
    int32_t values[5];
    if (!entry.getImage(image) || !entry.getPoint(at))
        return false;
    // The five settings are read in the order record wrote them: colour calc, height calc, the two
    // densities, protect transparency.
    for (int32_t& v : values)
        if (!entry.getInt(v))
            return false;
    replace(std::move(image), at);
    m_settings = { values[0], values[1], values[2], values[3], values[4] != 0 };
    redraw();
    if (m_listener.existsChanged)
        m_listener.existsChanged(true);
    return true;
}

void FloatingImage::drop()
{
    if (!exists())
        return;
    // The area is taken before release, so the listener redraws where the picture was.
    const Rect r = area();
    m_image.release();
    // If the pipeline was editing the float, it switches to the image, since the floating target
    // is now empty.
    if (m_pipeline.workTarget() == TARGET_FLOATING)
        m_pipeline.prepareStrokeBase(TARGET_IMAGE, false);
    if (m_listener.redraw)
        m_listener.redraw(r);
    if (m_listener.existsChanged)
        m_listener.existsChanged(false);
}

void FloatingImage::discard()
{
    if (!exists())
        return;
    // Kind 1 is recorded before drop, so the entry still holds the picture that an undo brings
    // back.
    record(1);
    drop();
}

void FloatingImage::replace(ChannelImage image, Point position)
{
    m_image = std::move(image);
    m_position = position;
    // If the pipeline is editing the float, its stroke base is prepared again for the new picture.
    if (m_pipeline.workTarget() == TARGET_FLOATING)
        m_pipeline.prepareStrokeBase(TARGET_FLOATING, true);
}

bool FloatingImage::move(int dx, int dy)
{
    if (!exists() || (dx == 0 && dy == 0))
        return false;
    const Point old = m_position;
    // The addition is done in uint32_t, so an overflow wraps instead of being signed-overflow
    // undefined behaviour. For example, (5, 3) moved by (-9, 2) gives (-4, 5).
    const Point moved { int32_t(uint32_t(old.x) + uint32_t(dx)), int32_t(uint32_t(old.y) + uint32_t(dy)) };
    if (!m_history.isReplaying()) {
        HistoryGroup group(m_history);
        auto entry = std::make_unique<HistoryEntry>(TAG_FLOA, 2, false);
        entry->putPoint(old);
        entry->putPoint(moved);
        m_history.add(std::move(entry));
    }
    m_position = moved;
    redraw();
    return true;
}

void FloatingImage::followSelection(int dx, int dy)
{
    if (!exists())
        return;
    // The same wrapping addition as move; nothing is recorded or redrawn here.
    m_position
        = { int32_t(uint32_t(m_position.x) + uint32_t(dx)), int32_t(uint32_t(m_position.y) + uint32_t(dy)) };
}

bool FloatingImage::changeSettings(FloatSettings s)
{
    if (!exists())
        return false;
    // Clamped ranges: colour calc 0..10, height calc 0..14, densities 0..128.
    s.colourCalc = std::clamp(s.colourCalc, 0, 10);
    s.heightCalc = std::clamp(s.heightCalc, 0, 14);
    s.colourDensity = std::clamp(s.colourDensity, 0, 128);
    s.heightDensity = std::clamp(s.heightDensity, 0, 128);
    // Settings that are equal after clamping make no entry and return false.
    if (s == m_settings)
        return false;
    if (!m_history.isReplaying()) {
        HistoryGroup group(m_history);
        auto entry = std::make_unique<HistoryEntry>(TAG_FLOA, 3, false);
        // The old five values are written, then the new five; replay picks the first or the second
        // half.
        for (const FloatSettings* f : { &m_settings, &s }) {
            entry->putInt(f->colourCalc);
            entry->putInt(f->heightCalc);
            entry->putInt(f->colourDensity);
            entry->putInt(f->heightDensity);
            entry->putInt(f->protectTransparency ? 1 : 0);
        }
        m_history.add(std::move(entry));
    }
    m_settings = s;
    redraw();
    return true;
}

bool FloatingImage::replayEntry(bool undo, HistoryEntry& entry)
{
    switch (entry.kind()) {
    case 0:
    case 1:
        // Created: undo drops it; discarded: undo brings it back.
        if (undo == (entry.kind() == 0)) {
            if (exists())
                drop();
            return true;
        }
        return restoreFrom(entry);
    case 2: {
        Point old, moved;
        // A move is replayed only onto an existing float.
        if (!entry.getPoint(old) || !entry.getPoint(moved) || !exists())
            return false;
        m_position = undo ? old : moved;
        redraw();
        return true;
    }
    case 3: {
        int32_t v[10];
        for (int32_t& value : v)
            if (!entry.getInt(value))
                return false;
        // v holds the old settings in v[0..4] and the new ones in v[5..9].
        const int32_t* s = undo ? v : v + 5;
        m_settings = { s[0], s[1], s[2], s[3], s[4] != 0 };
        redraw();
        return true;
    }
    default:
        return false;
    }
}

} // namespace pnix
