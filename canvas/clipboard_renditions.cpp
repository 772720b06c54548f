/*
 * Builds the clipboard forms of a copied part of the document and reads a picture back for a
 * paste. copyPicture clips the box to the image and extracts the picture and the selection mask
 * over it. PictureSource holds that copy and renders the PNix stream, PNG or BMP on first request,
 * keeping the bytes. readClipboardPicture prefers the copy held by our own source, sharing its
 * pixels, and otherwise decodes the listed formats in order. The commands at the end run these
 * through a CanvasModel; cutSelected also erases the copied part within one history group.
 */
#include "canvas/clipboard_renditions.h"

#include "canvas/canvas_model.h"
#include "canvas/pnix_image_stream.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "formats/bmp.h"
#include "formats/png.h"
#include "paint/effects.h"
#include "shading/renderer.h"

namespace pnix {

namespace {

// Copies the block's bytes into a vector so they can be returned and kept in the cache.
std::vector<uint8_t> bytesOf(const MemoryBlock& block)
{
    return std::vector<uint8_t>(block.bits(), block.bits() + block.size());
}

} // namespace

// The copy is built in a local and moved into out only at the end, so every failure leaves out as
// it was. A box wholly outside the image gives an empty r and false.
bool copyPicture(const CPnixDoc& doc, const Rect& box, CopyKind kind, PastedPicture& out)
{
    const ChannelImage& image = doc.image();
    const Rect r = box.intersected(image.bounds());
    if (image.isEmpty() || r.isEmpty())
        return false;
    // A height copy extracts only MASK_GREY, a full copy MASK_FULL, and a shaded copy is rendered
    // from the light settings at scale 1.0.
    PastedPicture copy;
    if (kind == CopyKind::Shaded) {
        // The renderer shades any box exactly as within the whole image.
        if (!renderToImage(image, copy.picture, 0, doc.lightSettings(), 1.0, r))
            return false;
    } else if (!extract(copy.picture, image, kind == CopyKind::All ? MASK_FULL : MASK_GREY, r)) {
        return false;
    }
    // The mask is taken over the same clipped r, so it has the picture's size, as both renditions
    // require.
    if (!extract(copy.mask, doc.selection(), MASK_GREY, r))
        return false;
    // The clipped corner, not the requested one, is kept as the paste position.
    copy.x = r.left;
    copy.y = r.top;
    out = std::move(copy);
    return true;
}

bool renderPngRendition(const ChannelImage& picture, const ChannelImage& mask, MemoryBlock& out)
{
    if (picture.isEmpty() || !mask.maskIs(MASK_GREY) || mask.width() != picture.width()
        || mask.height() != picture.height())
        return false;
    // A negative channel index is taken as missing. Without channel 4 the alpha counts as 255, and
    // a picture with neither BGR nor channel 3 has nothing to render.
    const bool colour = picture.hasChannels(MASK_BGR);
    const int alphaAt = picture.channelIndex(4);
    const int greyAt = picture.channelIndex(3);
    if (!colour && greyAt < 0)
        return false;
    ChannelImage t;
    if (!t.allocate(picture.width(), picture.height(), colour ? MASK_BGRA : MASK_GREY))
        return false;
    const int bpp = picture.bytesPerPixel();
    for (int y = 0; y < picture.height(); ++y) {
        const uint8_t* s = picture.pixel(0, y);
        const uint8_t* m = mask.pixel(0, y);
        uint8_t* d = t.mutableBits() + int64_t(y) * t.stride();
        for (int x = 0; x < picture.width(); ++x, s += bpp, ++m) {
            if (colour) {
                const uint32_t a = alphaAt >= 0 ? s[alphaAt] : 255;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                // Example: alpha 200 under a selection value of 128 gives 200 x 128 / 255 = 100.4,
                // stored as 100; a selection value of 0 gives alpha 0.
                d[3] = uint8_t(a * *m / 255);
                d += 4;
            } else {
                *d++ = uint8_t(uint32_t(s[greyAt]) * *m / 255);
            }
        }
    }
    return writePng(t, out);
}

bool renderBitmapRendition(const ChannelImage& picture, const ChannelImage& mask, MemoryBlock& out)
{
    if (picture.isEmpty() || !mask.maskIs(MASK_GREY) || mask.width() != picture.width()
        || mask.height() != picture.height())
        return false;
    ChannelImage t;
    // Keeps BGR for colour and grey otherwise, dropping the remaining channels before the mask is
    // applied and the bitmap written.
    if (!extract(t, picture, picture.hasChannels(MASK_BGR) ? MASK_BGR : MASK_GREY, picture.bounds()))
        return false;
    return applyMask(t.mutableView(), mask.view()) && writeBitmapFile(t, out);
}

std::vector<std::string> PictureSource::formats() const
{
    return { kPnixImageMime, kPngMime, kBmpMime };
}

bool PictureSource::render(const std::string& format, std::vector<uint8_t>& out)
{
    // A format already rendered returns its kept bytes, so each format is encoded at most once per
    // source.
    if (auto it = m_rendered.find(format); it != m_rendered.end()) {
        out = it->second;
        return true;
    }
    std::vector<uint8_t> bytes;
    MemoryBlock block;
    bool made = false;
    if (format == kPnixImageMime) {
        made = writePnixImage(m_copy.picture, m_copy.mask, m_copy.x, m_copy.y, bytes);
    } else if (format == kPngMime) {
        made = renderPngRendition(m_copy.picture, m_copy.mask, block);
        bytes = bytesOf(block);
    } else if (format == kBmpMime) {
        made = renderBitmapRendition(m_copy.picture, m_copy.mask, block);
        bytes = bytesOf(block);
    }
    // An unknown format or a failed encoding returns false without caching, so a later request
    // tries again.
    if (!made)
        return false;
    out = bytes;
    m_rendered.emplace(format, std::move(bytes));
    return true;
}

bool readClipboardPicture(Clipboard& clipboard, PastedPicture& out)
{
    // While we own the clipboard the held copy is used directly, sharing its pixels instead of
    // decoding. An empty held picture gives false without trying the other formats.
    if (auto* own = dynamic_cast<PictureSource*>(clipboard.ownSource())) {
        PastedPicture shared;
        shared.picture.shareFrom(own->copy().picture);
        shared.mask.shareFrom(own->copy().mask);
        shared.x = own->copy().x;
        shared.y = own->copy().y;
        if (shared.picture.isEmpty())
            return false;
        out = std::move(shared);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (clipboard.read(kPnixImageMime, bytes)) {
        PnixImageData data;
        // A PNix stream that does not parse falls through to PNG and BMP.
        if (readPnixImage(bytes, data)) {
            out.picture = std::move(data.picture);
            out.mask = std::move(data.mask);
            out.x = data.x;
            out.y = data.y;
            return true;
        }
    }
    ChannelImage picture;
    // PNG is tried before BMP, and BMP under either MIME name; the first format that both reads
    // and decodes wins.
    if ((clipboard.read(kPngMime, bytes) && readPng(bytes, picture, "Clipboard"))
        || ((clipboard.read(kBmpMime, bytes) || clipboard.read(kBmpMimeOld, bytes))
            && readBitmapFile(bytes, picture, "Clipboard"))) {
        out.picture = std::move(picture);
        // Dropping any mask already in out makes a foreign picture paste unmasked at (0, 0).
        out.mask.release();
        out.x = out.y = 0;
        return true;
    }
    return false;
}

bool clipboardOffersPicture(const Clipboard& clipboard)
{
    // Owning the clipboard counts as offering a picture without looking at the format list.
    if (clipboard.ownSource())
        return true;
    for (const char* format : { kPnixImageMime, kPngMime, kBmpMime, kBmpMimeOld })
        if (clipboard.hasFormat(format))
            return true;
    return false;
}

bool copySelected(CanvasModel& model, const CPnixDoc& doc, CopyKind kind, Clipboard& clipboard)
{
    if (model.hasNoImage())
        return false;
    PastedPicture copy;
    if (!copyPicture(doc, model.selection().display().bounds(), kind, copy))
        return false;
    clipboard.offer(std::make_shared<PictureSource>(std::move(copy)));
    return true;
}

bool pasteFromClipboard(
    CanvasModel& model, const CPnixDoc& doc, int kind, Clipboard& clipboard, bool invertSelection)
{
    // The clipboard is read and decoded before the floating image is touched, so a failed read
    // changes nothing.
    if (model.hasNoImage() || doc.hasNoImage())
        return false;
    PastedPicture picture;
    if (!readClipboardPicture(clipboard, picture))
        return false;
    return model.floating().paste(kind, std::move(picture), invertSelection);
}

bool cutSelected(CanvasModel& model, CPnixDoc& doc, Clipboard& clipboard)
{
    if (model.hasNoImage() || !model.selectionExists())
        return false;
    History& history = model.history();
    HistoryGroup group(history);
    // The floating image is composed before the box is taken, so the box comes from the selection
    // as it stands after composing.
    if (model.floating().exists())
        model.floating().compose(true);
    const Rect box = model.selection().display().bounds();
    if (!copySelected(model, doc, CopyKind::All, clipboard))
        return false;
    // Erase through the selection values, as a stroke whose coverage is the selection.
    StrokePipeline& pipeline = model.pipeline();
    // The current work target is saved so its stroke base can be prepared again at the end, after
    // the erase has used the image target.
    const int32_t target = pipeline.workTarget();
    // The erase runs only when the image's stroke base could be prepared; the selection is cleared
    // and the box invalidated either way.
    if (pipeline.prepareStrokeBase(TARGET_IMAGE, false)) {
        StrokeContext ctx;
        ctx.before = doc.strokeBase().view();
        ctx.output = doc.image().mutableView();
        ctx.mask = doc.selection().view();
        ctx.rect = box;
        ctx.colourDensity = 128;
        ctx.heightMode = 0;
        eraseStroke(ctx);
        pipeline.commitTargetChange(TARGET_IMAGE, box);
    }
    model.selection().clearSelection();
    pipeline.prepareStrokeBase(target, false);
    model.invalidateImageRect(box);
    return true;
}

} // namespace pnix
