#pragma once
// The undo history: one list of entries, each a small tagged byte stream plus the blocks it
// refers to, collected into numbered groups so that one user action is undone as a whole.
//
// Recorders bracket a change in a HistoryGroup and add entries; while an undo or redo replays,
// the history ignores brackets and discards added entries, so recorders need not check.
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "core/rect.h"

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace pnix {

// A four-character entry tag: "DOCM", "FLOA", "PATH", "SELE" or "VIEW".
using HistoryTag = std::array<char, 4>;
constexpr HistoryTag makeTag(const char (&text)[5])
{
    return { text[0], text[1], text[2], text[3] };
}
inline constexpr HistoryTag TAG_DOCM = makeTag("DOCM");
inline constexpr HistoryTag TAG_FLOA = makeTag("FLOA");
inline constexpr HistoryTag TAG_PATH = makeTag("PATH");
inline constexpr HistoryTag TAG_SELE = makeTag("SELE");
inline constexpr HistoryTag TAG_VIEW = makeTag("VIEW");

// Largest uncompressed block a stored length may claim; anything above is corrupt.
inline constexpr uint64_t kMaxHistoryBlockBytes = 0x7FFFFFFF;

class HistoryEntry {
public:
    HistoryEntry(HistoryTag tag, int32_t kind, bool modifies)
        : m_tag(tag)
        , m_kind(kind)
        , m_modifies(modifies)
    {
    }
    // Waits for compression still running on a helper thread (it reads the entry's block).
    ~HistoryEntry();
    HistoryEntry(const HistoryEntry&) = delete;
    HistoryEntry& operator=(const HistoryEntry&) = delete;

    HistoryTag tag() const { return m_tag; }
    int32_t kind() const { return m_kind; }
    bool modifies() const { return m_modifies; }
    int32_t group() const { return m_group; }

    // Items are a 16-bit code and their 32-bit payload.
    void putRect(const Rect& r);
    void putPoint(Point p);
    void putSize(int width, int height);
    void putInt(int32_t value);
    // Blocks of at most 49 bytes, or all blocks at level 0, are shared as they are; larger ones
    // are stored as their length and one zlib stream at `compressLevel`. False when compression
    // or its allocation fails (nothing is written then).
    //
    // Deferred: the block is recorded as compressed but kept plain until compression, started on
    // a helper thread when the history takes the entry (or done on the spot at the first read),
    // has finished; reads and the destructor wait for it. Should compression fail then, the
    // block stays recorded plain.
    bool putBlock(const MemoryBlock& block, int compressLevel, bool deferred = false);
    // Size, mask and pixel block of an image.
    bool putImage(const ChannelImage& image, int compressLevel);

    // Readers fail without moving the read position when the next item is of another kind or
    // the stream ends early.
    bool getRect(Rect& r);
    bool getPoint(Point& p);
    bool getSize(int& width, int& height);
    bool getInt(int32_t& value);
    // Yields the block as recorded (decompressed when stored compressed). A corrupt block shows
    // the decompression message, empties `block` and fails.
    bool getBlock(MemoryBlock& block);
    bool getImage(ChannelImage& image);

    void rewind() { m_readPos = 0; }
    // Bytes held by the stream and blocks (for tests and the memory estimate); blocks() waits
    // for deferred compression first.
    size_t streamSize() const { return m_stream.size(); }
    const std::vector<MemoryBlock>& blocks()
    {
        settle();
        return m_blocks;
    }

    // Deferred compression: starts what is not running yet on helper threads; whether any block
    // still waits for its compressed form; whether all of it could be settled without waiting;
    // and putting the finished compressed blocks in place (waiting for them).
    void startCompression();
    bool compressionPending() const { return !m_pending.empty(); }
    bool compressionFinished() const;
    void settle();

private:
    friend class History;
    enum ItemCode : uint16_t {
        End = 0,
        RectItem = 1,
        PointItem = 2,
        SizeItem = 3,
        IntItem = 4,
        BlockItem = 6
    };
    void putItem(ItemCode code, std::initializer_list<int32_t> values);
    bool getItem(ItemCode code, int32_t* values, int count);

    // A block recorded as compressed that still holds its plain bytes in m_blocks[slot]. The
    // helper thread reads those bytes only; nothing else touches the slot until it is settled.
    struct PendingBlock {
        size_t slot = 0;
        size_t flagOffset = 0; // the block item's stored-plain flag in the stream
        int level = 1;
        std::future<std::vector<uint8_t>> packed; // invalid until started
    };

    HistoryTag m_tag;
    int32_t m_kind;
    bool m_modifies;
    int32_t m_group = 0;
    std::vector<uint8_t> m_stream;
    size_t m_readPos = 0;
    std::vector<MemoryBlock> m_blocks;
    std::vector<PendingBlock> m_pending;
};

// Compresses `source` into the stored form: its length as int32, then one zlib stream at
// `level` (1..9). False on failure, `out` then empty.
bool compressHistoryBlock(const MemoryBlock& source, int level, MemoryBlock& out);
// The same stored form as plain bytes, for helper threads (no MemoryBlock, no allocator hook).
// Empty on failure.
std::vector<uint8_t> compressHistoryBytes(const uint8_t* data, size_t size, int level);
// Reverses compressHistoryBlock. Shows the decompression message (or the memory message) and
// fails with `out` empty on corrupt data.
bool decompressHistoryBlock(const MemoryBlock& stored, MemoryBlock& out);

// What a "VIEW" entry changes: the image, the selection or the floating image, reached through
// the canvas that owns them. A kind-2 entry holds the target, the rectangle, optionally the count
// of the disjoint parts of it that changed followed by those parts, and the difference block of
// the rectangle or of the parts one after another.
enum class DifferenceTarget : int32_t { Image = 1, Selection = 2, FloatingImage = 3 };

class ViewReplayer {
public:
    virtual ~ViewReplayer() = default;
    // The plane a difference entry applies to, or nullptr when it does not exist now.
    virtual ChannelImage* differenceTarget(DifferenceTarget target) = 0;
    // After a difference was applied: refresh the stroke base, outlines and screen over `r`.
    virtual void differenceApplied(DifferenceTarget target, const Rect& r) = 0;
    // "VIEW" kinds other than 2 (flips, slides, the floating image's alpha).
    virtual bool replayView(bool undo, HistoryEntry& entry) = 0;
};

struct HistoryLimits {
    int historyMax = 1000; // groups kept (already capped at kHistoryMaxCap)
    int compressLevel = 1; // 0 stores blocks plainly
    int minLeftMemory = 30; // MiB the history leaves free
};

class History {
public:
    static constexpr int kHistoryMaxCap = 60000;
    // A change made after undoing past the saved state can never be undone back to it.
    static constexpr int kModCountPastSave = 61000;

    // Replays one entry of a tag; false when the entry could not be applied.
    using Replayer = std::function<bool(bool undo, HistoryEntry& entry)>;

    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    void setReplayer(HistoryTag tag, Replayer replayer);
    void setViewReplayer(ViewReplayer* view) { m_view = view; }
    // Told the document's modified flag after each replayed modifying entry.
    void setModifiedListener(std::function<void(bool modified)> listener)
    {
        m_modifiedListener = std::move(listener);
    }
    // Undo and redo are refused while this answers true (a drag on the canvas).
    void setDragQuery(std::function<bool()> query) { m_dragQuery = std::move(query); }

    const HistoryLimits& limits() const { return m_limits; }
    void setCompressLevel(int level) { m_limits.compressLevel = level; }
    void setMinLeftMemory(int megabytes) { m_limits.minLeftMemory = megabytes; }

    void beginGroup();
    void endGroup();
    void add(std::unique_ptr<HistoryEntry> entry);
    bool isReplaying() const { return m_replaying; }
    bool canUndo() const { return m_current != m_entries.end(); }
    bool canRedo() const
    {
        return !m_entries.empty()
            && (m_current == m_entries.end() || std::next(m_current) != m_entries.end());
    }
    bool undo();
    bool redo();
    void clearAll();
    void reset();
    void resetModCount() { m_modCount = 0; }
    void setMax(int n);
    // Drops old groups while the available memory less `bytes` leaves no more than
    // minLeftMemory MiB free; blocks still held plain for compression are settled first.
    void makeRoom(uint64_t bytes);
    // Puts every finished compressed block in place; with `wait`, also those still running.
    void settleCompression(bool wait);
    // Some entry still holds a block plain until its compression is put in place.
    bool compressionRunning() const;

    int modCount() const { return m_modCount; }
    int group() const { return m_group; }
    size_t entryCount() const { return m_entries.size(); }

private:
    using EntryList = std::list<std::unique_ptr<HistoryEntry>>;
    void replay(bool undo, HistoryEntry& entry);
    bool replayView(bool undo, HistoryEntry& entry);
    void countReplayed(const HistoryEntry& entry, int delta);
    bool dropOneGroup();
    void eraseGroupAtFront();
    void eraseGroupAtBack();

    // Compressions running at once; adding past this waits for the oldest.
    static constexpr int kMaxCompressing = 2;

    EntryList m_entries;
    EntryList::iterator m_current = m_entries.end();
    bool m_settling = false;
    int m_modCount = 0;
    int m_group = 0;
    int m_depth = 0;
    bool m_replaying = false;
    HistoryLimits m_limits;
    std::map<HistoryTag, Replayer> m_replayers;
    ViewReplayer* m_view = nullptr;
    std::function<void(bool)> m_modifiedListener;
    std::function<bool()> m_dragQuery;
};

// Brackets one user action; nested groups join the outer one. Closes on every way out of scope.
class HistoryGroup {
public:
    explicit HistoryGroup(History& history)
        : m_history(history)
    {
        m_history.beginGroup();
    }
    ~HistoryGroup() { m_history.endGroup(); }
    HistoryGroup(const HistoryGroup&) = delete;
    HistoryGroup& operator=(const HistoryGroup&) = delete;

private:
    History& m_history;
};

} // namespace pnix
