// The document's canvas changes and their undo: crop, extend, or both at once.
#include "core/allocator.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <memory>

namespace pnix {
namespace {

constexpr int32_t kCanvasEntryKind = 0;

// The strips of a w x h plane that lie outside the kept part k, in recording order: top, bottom,
// left, right. Each is given with its rectangle in the plane.
template <class Visit> void forEachCutStrip(int w, int h, const Rect& k, Visit visit)
{
    if (k.top > 0)
        visit(Rect { 0, 0, w, k.top });
    if (k.bottom < h)
        visit(Rect { 0, k.bottom, w, h });
    if (k.left > 0)
        visit(Rect { 0, k.top, k.left, k.bottom });
    if (k.right < w)
        visit(Rect { k.right, k.top, w, k.bottom });
}

} // namespace

void CPnixDoc::setHistory(History* history)
{
    if (m_history)
        m_history->setReplayer(TAG_DOCM, {});
    m_history = history;
    if (m_history)
        m_history->setReplayer(
            TAG_DOCM, [this](bool undo, HistoryEntry& entry) { return applyCanvasEntry(undo, entry); });
}

// Replaces `plane` by a cleared plane of r's size holding the part of the old plane inside r.
// With a record, first stores the old size, r and the parts cut away.
bool CPnixDoc::reframePlane(ChannelImage& plane, const Rect& r, HistoryEntry* record)
{
    if (plane.isEmpty())
        return false;
    int w = plane.width(), h = plane.height();
    Rect kept = plane.bounds().intersected(r);
    if (record) {
        int level = m_history->limits().compressLevel;
        record->putSize(w, h);
        record->putRect(r);
        if (kept.isEmpty()) {
            if (!record->putImage(plane, level))
                return false;
        } else {
            BusyStatus busy(str::kConvertingImage);
            bool ok = true;
            forEachCutStrip(w, h, kept, [&](const Rect& strip) {
                ChannelImage piece;
                ok = ok && extract(piece, plane, plane.mask(), strip) && record->putImage(piece, level);
            });
            if (!ok)
                return false;
        }
    }
    ChannelImage framed;
    if (!framed.allocate(r.width(), r.height(), plane.mask()) || !clear(framed.mutableView()))
        return false;
    if (!kept.isEmpty()
        && !blit(framed.mutableView(), plane.view(), kept.left - r.left, kept.top - r.top, kept))
        return false;
    return plane.shareFrom(framed);
}

bool CPnixDoc::reallocateStrokePlanes(int width, int height, const Rect& canvas)
{
    bool ok = m_strokeBase.allocate(width, height, MASK_FULL);
    ok = createStrokeMask(width, height) && ok;
    if (!ok) {
        platform::showMessage(str::kCanvasStuck);
        return false;
    }
    if (m_host.canvasChanged)
        m_host.canvasChanged(canvas);
    return true;
}

bool CPnixDoc::changeCanvas(Rect r)
{
    r = r.normalized();
    if (r.isEmpty() || m_image.isEmpty())
        return false;
    // A plane too large for one block would fail only after the stroke planes are gone.
    if (!ChannelLayout::compute(r.width(), r.height(), MASK_FULL).fits) {
        reportBlockTooLarge();
        return false;
    }
    if (!checkMemoryFor(r.width(), r.height())) {
        ReportSystemError(systemCodeNotEnoughMemory());
        return false;
    }
    m_strokeBase.release();
    m_strokeMask.release();
    bool framed;
    {
        std::unique_ptr<HistoryGroup> group;
        std::unique_ptr<HistoryEntry> entry;
        if (m_history) {
            group = std::make_unique<HistoryGroup>(*m_history);
            if (!m_history->isReplaying())
                entry = std::make_unique<HistoryEntry>(TAG_DOCM, kCanvasEntryKind, true);
        }
        framed = reframePlane(m_image, r, entry.get()) && reframePlane(m_selection, r, entry.get());
        if (framed && entry)
            m_history->add(std::move(entry));
    }
    if (framed && m_host.updateAllViews)
        m_host.updateAllViews();
    if (!framed) {
        platform::showMessage(str::kCanvasStuck);
        return false;
    }
    return reallocateStrokePlanes(r.width(), r.height(), r);
}

// Rebuilds into `restored` the plane of the old size: the kept part from the current plane, the
// cut strips from the entry.
bool CPnixDoc::restorePlane(const ChannelImage& plane, HistoryEntry& entry, ChannelImage& restored)
{
    int w0 = 0, h0 = 0;
    Rect r;
    if (plane.isEmpty() || !entry.getSize(w0, h0) || !entry.getRect(r))
        return false;
    Rect kept = r.intersected({ 0, 0, w0, h0 });
    if (!restored.allocate(w0, h0, plane.mask()) || !clear(restored.mutableView()))
        return false;
    if (!kept.isEmpty()
        && !blit(restored.mutableView(), plane.view(), kept.left, kept.top, kept.translated(-r.left, -r.top)))
        return false;
    bool ok = true;
    auto putBack = [&](int x, int y) {
        ChannelImage piece;
        ok = ok && entry.getImage(piece) && piece.maskIs(plane.mask())
            && blit(restored.mutableView(), piece.view(), x, y);
    };
    if (kept.isEmpty())
        putBack(0, 0);
    else
        forEachCutStrip(w0, h0, kept, [&](const Rect& strip) { putBack(strip.left, strip.top); });
    return ok;
}

bool CPnixDoc::restoreCanvas(HistoryEntry& entry)
{
    int w0 = 0, h0 = 0;
    Rect r;
    bool headerRead = entry.getSize(w0, h0) && entry.getRect(r);
    entry.rewind();
    if (!headerRead || w0 <= 0 || h0 <= 0)
        return false;
    if (!checkMemoryFor(w0, h0)) {
        ReportSystemError(systemCodeNotEnoughMemory());
        return false;
    }
    m_strokeBase.release();
    m_strokeMask.release();
    // Both planes change or neither: a mismatched entry leaves the document as it was.
    ChannelImage image, selection;
    bool restored = restorePlane(m_image, entry, image) && restorePlane(m_selection, entry, selection);
    if (restored) {
        m_image.shareFrom(image);
        m_selection.shareFrom(selection);
    }
    if (m_host.updateAllViews)
        m_host.updateAllViews();
    bool planes = reallocateStrokePlanes(
        m_image.width(), m_image.height(), { -r.left, -r.top, w0 - r.left, h0 - r.top });
    return restored && planes;
}

bool CPnixDoc::applyCanvasEntry(bool undo, HistoryEntry& entry)
{
    switch (entry.kind() + (undo ? 0 : 1)) {
    case 0:
        return restoreCanvas(entry);
    case 1: {
        int w0 = 0, h0 = 0;
        Rect r;
        bool read = entry.getSize(w0, h0) && entry.getRect(r);
        entry.rewind();
        return read && changeCanvas(r);
    }
    default:
        return true;
    }
}

} // namespace pnix
