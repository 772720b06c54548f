/*
 * Keeps the undo history. A HistoryEntry is a stream of typed items (a 2-byte code and 32-bit
 * values) plus side blocks, each stored plain or as a zlib stream behind a 4-byte length, and
 * compressed either at once or later on background threads that settle() collects. History numbers
 * entries by action group, keeps m_current on the last done entry, and on undo or redo walks one
 * group, rewinding each entry and handing it to the view or to the replayer registered for its
 * tag. It also counts modifying entries and drops groups when the group limit or the free-memory
 * margin is crossed. Items must be read in the order they were written, since each get accepts
 * only the code that comes next.
 */
#include "document/history.h"

#include "core/allocator.h"
#include "core/plane_difference.h"
#include "platform/memory.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <zlib.h>

namespace pnix {
namespace {

// Blocks of at most this many bytes are kept uncompressed whatever the level.
constexpr uint32_t kPlainBlockMaxBytes = 49;
// Extra capacity reserved when the item stream grows, so a run of small items does not reallocate
// at each one.
constexpr size_t kStreamSlack = 64;
constexpr uint64_t kDeflateChunk = 8192;
constexpr uint64_t kDeflateLowWater = 4096;
// deflate never shrinks data by more than about 1032:1.
constexpr uint64_t kMaxInflateRatio = 1032;

// Shared failure path of decompressHistoryBlock: out is left released and the inflate failure
// message is shown.
bool failDecompression(MemoryBlock& out)
{
    out.release();
    platform::showMessage(str::kHistoryInflateFailed);
    return false;
}

} // namespace

// --- compression -----------------------------------------------------------------------------

// The output block starts at 4 + 8192 bytes and grows by 8192 whenever less than 4096 bytes of
// room are left, so a stroke difference that compresses to almost nothing never needs a large
// temporary; past that it grows by half of what is written, so that a large output is not copied
// once per 8 KB (a canvas change's strips of tens of megabytes). The stream equals zlib's one-call
// compress2 at the same level.
bool compressHistoryBlock(const MemoryBlock& source, int level, MemoryBlock& out)
{
    out.release();
    // An empty source gives no block, and out stays released.
    if (source.isEmpty() || !out.allocate(4 + kDeflateChunk))
        return false;
    z_stream z {};
    if (deflateInit(&z, level) != Z_OK) {
        out.release();
        return false;
    }
    z.next_in = const_cast<Bytef*>(source.bits());
    z.avail_in = source.size();
    uint64_t written = 0;
    int result = Z_OK;
    for (;;) {
        // Room left after the 4-byte length header and the bytes already written.
        uint64_t room = out.size() - 4 - written;
        if (room < kDeflateLowWater) {
            // Never past the largest block while 8 KB more would still fit.
            const uint64_t below = kMaxBlockBytes > out.size() ? kMaxBlockBytes - out.size() : 0;
            // Example: with 200000 bytes written and far from the limit the block grows by 100000;
            // near kMaxBlockBytes it grows by what is left below it, but at least 8192.
            const uint64_t grow = std::max<uint64_t>(kDeflateChunk, std::min<uint64_t>(written / 2, below));
            if (!out.resize(out.size() + grow)) {
                result = Z_MEM_ERROR;
                break;
            }
            room += grow;
        }
        uint8_t* data = out.mutableBits();
        z.next_out = data + 4 + written;
        z.avail_out = static_cast<uInt>(room);
        // Z_FINISH is passed only once deflate has taken all input; until then Z_NO_FLUSH lets it
        // buffer.
        int flush = z.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH;
        result = deflate(&z, flush);
        written += room - z.avail_out;
        // Z_BUF_ERROR only means no progress for lack of room, so the loop grows the block and
        // calls again; any other error ends it.
        if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR))
            break;
    }
    deflateEnd(&z);
    // Trims the block to the bytes actually written.
    if (result != Z_STREAM_END || !out.resize(4 + written)) {
        out.release();
        return false;
    }
    int32_t length = static_cast<int32_t>(source.size());
    // The header holds the uncompressed size in native byte order, read back the same way by
    // decompressHistoryBlock.
    std::memcpy(out.mutableBits(), &length, 4);
    return true;
}

// Same stream and header as compressHistoryBlock, but into a vector with no MemoryBlock and no
// message, so it can run on a background thread; an empty vector means failure.
std::vector<uint8_t> compressHistoryBytes(const uint8_t* data, size_t size, int level)
{
    std::vector<uint8_t> out;
    if (size == 0 || size > kMaxHistoryBlockBytes)
        return out;
    try {
        // A failed first reservation becomes an empty result instead of an exception.
        out.reserve(4 + kDeflateChunk);
    } catch (const std::bad_alloc&) {
        return out;
    }
    z_stream z {};
    if (deflateInit(&z, level) != Z_OK)
        return out;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    out.resize(4 + kDeflateChunk);
    size_t written = 0;
    int result = Z_OK;
    while (result == Z_OK || result == Z_BUF_ERROR) {
        try {
            if (out.size() - 4 - written < kDeflateLowWater)
                out.resize(out.size() + std::max<size_t>(kDeflateChunk, written / 2));
        } catch (const std::bad_alloc&) {
            result = Z_MEM_ERROR;
            break;
        }
        const size_t room = out.size() - 4 - written;
        z.next_out = out.data() + 4 + written;
        z.avail_out = uInt(room);
        result = deflate(&z, z.avail_in > 0 ? Z_NO_FLUSH : Z_FINISH);
        written += room - z.avail_out;
    }
    deflateEnd(&z);
    // Output too large for a history block with its header is dropped.
    if (result != Z_STREAM_END || written > kMaxHistoryBlockBytes - 4) {
        out.clear();
        return out;
    }
    out.resize(4 + written);
    const int32_t length = int32_t(size);
    std::memcpy(out.data(), &length, 4);
    return out;
}

// Reverses compressHistoryBlock into out; on every failure out is released.
bool decompressHistoryBlock(const MemoryBlock& stored, MemoryBlock& out)
{
    out.release();
    // An empty stored block counts as a failed allocation and is reported as a memory error, not
    // as a corrupt stream.
    if (stored.isEmpty()) {
        ReportSystemError(systemCodeNotEnoughMemory());
        return false;
    }
    if (stored.size() < 4)
        return failDecompression(out);
    int32_t length;
    std::memcpy(&length, stored.bits(), 4);
    uint64_t compressed = stored.size() - 4;
    // Checked before allocating: e.g. 10 compressed bytes allow at most 10 * 1032 + 64 = 10384
    // uncompressed, so a corrupt header cannot ask for a huge block.
    if (length < 0 || uint64_t(length) > kMaxHistoryBlockBytes - 12
        || uint64_t(length) > compressed * kMaxInflateRatio + 64)
        return failDecompression(out);
    // The output has 12 bytes more room than the header promises; only a stream that inflates to
    // exactly length is accepted.
    if (!out.allocate(uint64_t(length) + 12))
        return false;
    uLongf produced = uLongf(length) + 12;
    if (uncompress(out.mutableBits(), &produced, stored.bits() + 4, uLong(compressed)) != Z_OK
        || produced != uLongf(length))
        return failDecompression(out);
    // Drops the spare bytes.
    if (!out.resize(produced)) {
        out.release();
        return false;
    }
    return true;
}

// --- entry items -----------------------------------------------------------------------------

void HistoryEntry::putItem(ItemCode code, std::initializer_list<int32_t> values)
{
    // An item is the code's 2 bytes then 4 bytes per value, in native byte order; a rect takes 2 +
    // 16 = 18 bytes.
    size_t needed = m_stream.size() + 2 + 4 * values.size();
    if (m_stream.capacity() < needed)
        m_stream.reserve(needed + kStreamSlack);
    uint16_t c = code;
    const uint8_t* codeBytes = reinterpret_cast<const uint8_t*>(&c);
    m_stream.insert(m_stream.end(), codeBytes, codeBytes + 2);
    for (int32_t v : values) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&v);
        m_stream.insert(m_stream.end(), bytes, bytes + 4);
    }
}

bool HistoryEntry::getItem(ItemCode code, int32_t* values, int count)
{
    // A short stream or another code leaves m_readPos unchanged, so a caller can try a different
    // item at the same place.
    size_t itemBytes = 2 + 4 * size_t(count);
    if (m_readPos > m_stream.size() || m_stream.size() - m_readPos < itemBytes)
        return false;
    uint16_t c;
    std::memcpy(&c, m_stream.data() + m_readPos, 2);
    if (c != code)
        return false;
    std::memcpy(values, m_stream.data() + m_readPos + 2, 4 * size_t(count));
    m_readPos += itemBytes;
    return true;
}

void HistoryEntry::putRect(const Rect& r)
{
    putItem(RectItem, { r.left, r.top, r.right, r.bottom });
}

void HistoryEntry::putPoint(Point p)
{
    putItem(PointItem, { p.x, p.y });
}

void HistoryEntry::putSize(int width, int height)
{
    putItem(SizeItem, { width, height });
}

void HistoryEntry::putInt(int32_t value)
{
    putItem(IntItem, { value });
}

HistoryEntry::~HistoryEntry()
{
    // The background tasks read m_blocks' bytes through raw pointers; waiting here, before any
    // member is destroyed, keeps them from reading freed memory.
    for (PendingBlock& pending : m_pending)
        if (pending.packed.valid())
            pending.packed.wait();
}

bool HistoryEntry::putBlock(const MemoryBlock& block, int compressLevel, bool deferred)
{
    MemoryBlock stored;
    // Plain blocks get flag 1 in their item; compressed ones flag 0.
    bool plain = compressLevel <= 0 || block.size() <= kPlainBlockMaxBytes;
    if (!plain && deferred) {
        // Deferred: the block is kept plain for now under flag 0, and flagOffset points at that
        // flag, just past the 2-byte code, so settle() can rewrite it to 1 if compression fails.
        m_pending.push_back({ m_blocks.size(), m_stream.size() + 2, std::min(compressLevel, 9), {} });
        m_blocks.push_back(block);
        putItem(BlockItem, { 0, int32_t(m_blocks.size() - 1) });
        return true;
    }
    if (plain)
        stored = block;
    else if (!compressHistoryBlock(block, std::min(compressLevel, 9), stored))
        return false;
    m_blocks.push_back(std::move(stored));
    putItem(BlockItem, { plain ? 1 : 0, int32_t(m_blocks.size() - 1) });
    return true;
}

bool HistoryEntry::putImage(const ChannelImage& image, int compressLevel)
{
    if (image.isEmpty())
        return false;
    // On failure the size and mask items are cut off again, so the stream never holds half an
    // image.
    size_t mark = m_stream.size();
    putSize(image.width(), image.height());
    putInt(image.mask());
    if (!putBlock(image.storage(), compressLevel)) {
        m_stream.resize(mark);
        return false;
    }
    return true;
}

bool HistoryEntry::getRect(Rect& r)
{
    int32_t v[4];
    if (!getItem(RectItem, v, 4))
        return false;
    r = { v[0], v[1], v[2], v[3] };
    return true;
}

bool HistoryEntry::getPoint(Point& p)
{
    int32_t v[2];
    if (!getItem(PointItem, v, 2))
        return false;
    p = { v[0], v[1] };
    return true;
}

bool HistoryEntry::getSize(int& width, int& height)
{
    int32_t v[2];
    if (!getItem(SizeItem, v, 2))
        return false;
    width = v[0];
    height = v[1];
    return true;
}

bool HistoryEntry::getInt(int32_t& value)
{
    return getItem(IntItem, &value, 1);
}

void HistoryEntry::startCompression()
{
    // Starts one async task per pending block that has none; the task gets the block's pointer,
    // size and level, not the entry.
    for (PendingBlock& pending : m_pending) {
        if (pending.packed.valid())
            continue;
        const uint8_t* data = m_blocks[pending.slot].bits();
        const size_t size = m_blocks[pending.slot].size();
        const int level = pending.level;
        try {
            pending.packed = std::async(
                std::launch::async, [data, size, level] { return compressHistoryBytes(data, size, level); });
        } catch (const std::system_error&) {
            // No thread to be had: settle() compresses it here instead.
        }
    }
}

// A block whose thread never started has no valid future and counts as unfinished, so only a
// settle() that compresses it here completes it.
bool HistoryEntry::compressionFinished() const
{
    return std::all_of(m_pending.begin(), m_pending.end(), [](const PendingBlock& pending) {
        return pending.packed.valid()
            && pending.packed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

void HistoryEntry::settle()
{
    // Each pending block leaves the list before anything is allocated, so an allocation that
    // makes room (and so settles other entries) never meets it again.
    while (!m_pending.empty()) {
        PendingBlock pending = std::move(m_pending.back());
        m_pending.pop_back();
        MemoryBlock& slot = m_blocks[pending.slot];
        // Takes the thread's result, or compresses now when no thread was started.
        const std::vector<uint8_t> packed = pending.packed.valid()
            ? pending.packed.get()
            : compressHistoryBytes(slot.bits(), slot.size(), pending.level);
        MemoryBlock stored;
        // The plain block in the slot is replaced by the compressed copy, which is what gives
        // memory back.
        if (!packed.empty() && stored.allocate(packed.size())) {
            std::memcpy(stored.mutableBits(), packed.data(), packed.size());
            slot = std::move(stored);
        } else {
            // Kept as it is: the item now says so.
            const int32_t plain = 1;
            std::memcpy(m_stream.data() + pending.flagOffset, &plain, 4);
        }
    }
}

bool HistoryEntry::getBlock(MemoryBlock& block)
{
    // Settling first makes the flag read below final.
    settle();
    size_t mark = m_readPos;
    int32_t v[2];
    if (!getItem(BlockItem, v, 2))
        return false;
    // A bad index or flag puts the read position back before the block item.
    if (v[1] < 0 || size_t(v[1]) >= m_blocks.size() || (v[0] != 0 && v[0] != 1)) {
        m_readPos = mark;
        return false;
    }
    const MemoryBlock& stored = m_blocks[size_t(v[1])];
    // Plain blocks are handed back as stored; compressed ones are inflated into block.
    if (v[0] == 1) {
        block = stored;
        return true;
    }
    return decompressHistoryBlock(stored, block);
}

bool HistoryEntry::getImage(ChannelImage& image)
{
    size_t mark = m_readPos;
    int width = 0, height = 0;
    int32_t mask = 0;
    MemoryBlock block;
    // Reads what putImage wrote: size, mask, then the block, which adoptBlock turns into the
    // plane.
    if (getSize(width, height) && getInt(mask) && getBlock(block)
        && image.adoptBlock(block, width, height, mask))
        return true;
    // On any failure the read position goes back to the image's first item and image is released.
    m_readPos = mark;
    image.release();
    return false;
}

// --- the history -----------------------------------------------------------------------------

void History::setReplayer(HistoryTag tag, Replayer replayer)
{
    // One replayer per tag; a later call replaces it, and an empty function leaves the tag's
    // entries unreplayed since replay checks it before calling.
    m_replayers[tag] = std::move(replayer);
}

void History::beginGroup()
{
    // Only the outermost of nested groups acts, and during replay groups are ignored so that
    // replaying records nothing.
    if (m_replaying || ++m_depth > 1)
        return;
    // A new action ends the redo branch.
    m_entries.erase(m_current == m_entries.end() ? m_entries.begin() : std::next(m_current), m_entries.end());
    ++m_group;
    m_current = m_entries.empty() ? m_entries.end() : std::prev(m_entries.end());
    // Example: historyMax 3, front group 5 and new group 8: 8 - 5 = 3, so group 5 goes and groups
    // 6, 7 and 8 remain.
    if (!m_entries.empty() && m_group - m_entries.front()->m_group >= m_limits.historyMax)
        eraseGroupAtFront();
}

void History::endGroup()
{
    // Only the outermost endGroup acts.
    if (m_replaying || m_depth == 0 || --m_depth > 0)
        return;
    // Empty actions use no group number.
    if (m_current == m_entries.end() || (*m_current)->m_group != m_group)
        --m_group;
    // After each action, groups are dropped while free memory is below the margin.
    makeRoom(0);
}

void History::add(std::unique_ptr<HistoryEntry> entry)
{
    if (!entry)
        return;
    // The End item is appended and the stream shrunk even when the entry is then dropped.
    entry->putItem(HistoryEntry::End, {});
    entry->m_stream.shrink_to_fit();
    // During replay, outside a group or with history off, the entry is freed here with its
    // unique_ptr.
    if (m_replaying || m_depth == 0 || m_limits.historyMax == 0)
        return;
    entry->m_group = m_group;
    if (entry->m_modifies)
        m_modCount = m_modCount < 0 ? kModCountPastSave : m_modCount + 1;
    if (entry->compressionPending()) {
        // Bounded: past a few compressions at once, the oldest are waited for.
        settleCompression(false);
        // Keeps makeRoom from acting on the allocations made while settling.
        m_settling = true;
        int running = 0;
        for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
            // Counting newest first, the kMaxCompressing-th pending entry and every older one are
            // settled, so with the new entry at most kMaxCompressing run at once.
            if ((*it)->compressionPending() && ++running >= kMaxCompressing)
                (*it)->settle();
        }
        m_settling = false;
        entry->startCompression();
    }
    m_entries.push_back(std::move(entry));
    m_current = std::prev(m_entries.end());
}

bool History::compressionRunning() const
{
    return std::any_of(
        m_entries.begin(), m_entries.end(), [](const auto& entry) { return entry->compressionPending(); });
}

// Settling allocates the compressed blocks, and allocating asks the history for room: while
// entries are being settled that request is ignored, so the list cannot change under the loop.
void History::settleCompression(bool wait)
{
    if (m_settling)
        return;
    m_settling = true;
    for (auto& entry : m_entries)
        if (entry->compressionPending() && (wait || entry->compressionFinished()))
            entry->settle();
    m_settling = false;
}

void History::countReplayed(const HistoryEntry& entry, int delta)
{
    // Only modifying entries count; the listener hears whether the count is now nonzero.
    if (!entry.m_modifies)
        return;
    m_modCount += delta;
    if (m_modifiedListener)
        m_modifiedListener(m_modCount != 0);
}

bool History::undo()
{
    // Refused while m_dragQuery reports true.
    if ((m_dragQuery && m_dragQuery()) || !canUndo())
        return false;
    m_replaying = true;
    // Example: groups 1, 1, 2, 2 with m_current on the last entry and m_group 2: m_group becomes
    // 1, both group-2 entries are undone newest first, and m_current stops on the last group-1
    // entry.
    --m_group;
    while (m_current != m_entries.end() && (*m_current)->m_group != m_group) {
        HistoryEntry& entry = **m_current;
        // m_current moves before the replay; end stands for "before the first entry".
        m_current = m_current == m_entries.begin() ? m_entries.end() : std::prev(m_current);
        countReplayed(entry, -1);
        // Rewound so the replayer reads from the first item again.
        entry.rewind();
        replay(true, entry);
    }
    m_replaying = false;
    return true;
}

bool History::redo()
{
    if ((m_dragQuery && m_dragQuery()) || !canRedo())
        return false;
    m_replaying = true;
    // Redo starts at the entry after m_current, or at the first when everything was undone.
    m_current = m_current == m_entries.end() ? m_entries.begin() : std::next(m_current);
    ++m_group;
    for (;;) {
        if (m_current == m_entries.end()) {
            m_current = std::prev(m_entries.end());
            break;
        }
        // Stops before the next group's first entry and leaves m_current on the last entry redone.
        if ((*m_current)->m_group == m_group + 1) {
            m_current = m_current == m_entries.begin() ? m_entries.end() : std::prev(m_current);
            break;
        }
        HistoryEntry& entry = **m_current;
        ++m_current;
        countReplayed(entry, +1);
        entry.rewind();
        replay(false, entry);
    }
    m_replaying = false;
    return true;
}

void History::replay(bool undo, HistoryEntry& entry)
{
    // Replay results are not checked; view entries go to replayView, the others to their tag's
    // replayer.
    if (entry.m_tag == TAG_VIEW) {
        replayView(undo, entry);
        return;
    }
    auto replayer = m_replayers.find(entry.m_tag);
    if (replayer != m_replayers.end() && replayer->second)
        replayer->second(undo, entry);
}

bool History::replayView(bool undo, HistoryEntry& entry)
{
    if (!m_view)
        return false;
    // Only kind 2 is handled here: target, rect, an optional list of parts, then the difference
    // block.
    if (entry.m_kind != 2)
        return m_view->replayView(undo, entry);
    int32_t target = 0;
    Rect r;
    if (!entry.getInt(target) || !entry.getRect(r))
        return false;
    // A stroke records the parts of its rectangle it touched: their count, then each of them.
    std::vector<Rect> parts;
    int32_t count = 0;
    // A missing count item leaves the read position alone, and the whole rect is then the one
    // part.
    if (entry.getInt(count)) {
        // Each rect item takes 18 bytes, so a count above streamSize / 18 cannot be real and is
        // refused before resize.
        if (count < 0 || uint64_t(count) > entry.streamSize() / 18)
            return false;
        parts.resize(size_t(count));
        for (Rect& part : parts)
            if (!entry.getRect(part))
                return false;
    } else {
        parts.push_back(r);
    }
    MemoryBlock difference;
    if (!entry.getBlock(difference))
        return false;
    auto which = static_cast<DifferenceTarget>(target);
    ChannelImage* plane = m_view->differenceTarget(which);
    if (!plane || !applyDifference(plane->mutableView(), undo, difference, std::span<const Rect>(parts)))
        return false;
    // The view hears of each part after the whole difference is applied.
    for (const Rect& part : parts)
        m_view->differenceApplied(which, part);
    return true;
}

void History::clearAll()
{
    // m_modCount is kept; reset zeroes it as well.
    m_entries.clear();
    m_current = m_entries.end();
    m_group = 0;
}

void History::reset()
{
    clearAll();
    m_modCount = 0;
}

void History::eraseGroupAtFront()
{
    // If m_current was in the erased group, it ends at end and nothing is left to undo.
    int32_t oldest = m_entries.front()->m_group;
    while (!m_entries.empty() && m_entries.front()->m_group == oldest) {
        if (m_current == m_entries.begin())
            m_current = m_entries.end();
        m_entries.pop_front();
    }
}

void History::eraseGroupAtBack()
{
    int32_t newest = m_entries.back()->m_group;
    while (!m_entries.empty() && m_entries.back()->m_group == newest) {
        if (m_current == std::prev(m_entries.end()))
            m_current = m_entries.end();
        m_entries.pop_back();
    }
}

void History::setMax(int n)
{
    // 0 drops every entry.
    n = std::clamp(n, 0, kHistoryMaxCap);
    m_limits.historyMax = n;
    if (m_entries.empty())
        return;
    if (n == 0) {
        clearAll();
        return;
    }
    // Counts group numbers from oldest to newest; they stay consecutive because endGroup gives
    // back unused numbers.
    auto stored = [this] { return m_entries.back()->m_group - m_entries.front()->m_group + 1; };
    // Redo groups go first, one entry at a time, but never the current entry.
    while (!m_entries.empty() && stored() > n && m_current != std::prev(m_entries.end()))
        m_entries.pop_back();
    while (!m_entries.empty() && stored() > n)
        eraseGroupAtFront();
}

bool History::dropOneGroup()
{
    if (m_entries.empty())
        return false;
    // The newest redo group, but only while another redo group stays: the group just undone
    // stays redoable.
    if (m_entries.back()->m_group >= m_group + 2) {
        eraseGroupAtBack();
        return true;
    }
    if (m_entries.front()->m_group < m_group) {
        eraseGroupAtFront();
        return true;
    }
    return false;
}

// bytes is what the caller is about to allocate; 0 only checks the margin.
void History::makeRoom(uint64_t bytes)
{
    if (m_settling)
        return;
    constexpr int64_t kMiB = 1048576;
    auto roomLeft = [&] {
        // Both values are clamped so the signed subtraction cannot overflow. Example: 300 MiB
        // available, 100 MiB asked and minLeftMemory 150: 200 > 150, so nothing is dropped.
        int64_t available = int64_t(std::min<uint64_t>(platform::availableMemoryBytes(), INT64_MAX / 2));
        return (available - int64_t(std::min<uint64_t>(bytes, INT64_MAX / 2))) / kMiB
            > m_limits.minLeftMemory;
    };
    // Finished compressions give back their plain blocks; when that is not enough, the running
    // ones are waited for before any undo step is given up.
    settleCompression(false);
    while (!m_entries.empty() && !roomLeft()) {
        // Waiting for running compressions frees their plain blocks; room is checked again before
        // any group is dropped.
        if (compressionRunning()) {
            settleCompression(true);
            continue;
        }
        // Stops when neither a redo group nor an older group can be dropped.
        if (!dropOneGroup())
            break;
    }
}

} // namespace pnix
