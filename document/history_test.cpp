/*
 * Tests the undo history from the entry's byte stream up to whole groups. HistoryEntry items,
 * images and blocks must read back in order, and the stored compressed form must be the block's
 * length followed by exactly what one zlib compress2 call yields; corrupt forms must be refused
 * with the message. The HistoryTest fixture then drives History with "SELE" entries whose replayer
 * adds or subtracts an integer, covering grouping, undo and redo order, modified counting, limits
 * and low-memory dropping. Finally, "VIEW" difference entries are replayed through small
 * ViewReplayer canvases and compared byte for byte.
 */
#include "core/channel_convert.h"
#include "core/plane_difference.h"
#include "core/plane_fill.h"
#include "document/history.h"
#include "platform/memory.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

namespace pnix {
namespace {

// Copies `bytes` into a freshly allocated block. A failed allocation is reported through EXPECT,
// but the block is still returned. The memcpy is skipped for empty input because an empty vector's
// data pointer need not point anywhere.
MemoryBlock blockOf(std::vector<uint8_t> bytes)
{
    MemoryBlock block;
    EXPECT_TRUE(block.allocate(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.mutableBits(), bytes.data(), bytes.size());
    return block;
}

// Copies a block's bytes out into a vector so that EXPECT_EQ can compare them and print them on
// failure.
std::vector<uint8_t> bytesOf(const MemoryBlock& block)
{
    return { block.bits(), block.bits() + block.size() };
}

// Stroke-like content: mostly zeros with a few noisy runs.
std::vector<uint8_t> sparseBytes(size_t n, uint32_t seed)
{
    // A fixed seed makes every run produce the same bytes, so sizes and failures repeat from run
    // to run.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n, 0);
    // A run of 13 random bytes starts every 97 bytes, clipped at n. For example, n = 100 gives
    // noise at 0..12 and 97..99 and zeros everywhere else, so compression has some work but
    // shrinks the block a lot.
    for (size_t i = 0; i < n; i += 97)
        for (size_t j = i; j < std::min(n, i + 13); ++j)
            bytes[j] = uint8_t(random());
    return bytes;
}

// Every item kind is written once, then read back in order. Each getter must fail without
// consuming when the next item is of another kind, and must also fail once the stream is used up.
TEST(HistoryEntry, ItemsReadBackInOrderAndMismatchesDoNotMove)
{
    HistoryEntry entry(TAG_VIEW, 2, true);
    entry.putInt(-7);
    entry.putRect({ 1, 2, 3, 4 });
    entry.putPoint({ -5, 6 });
    entry.putSize(640, 480);
    ASSERT_TRUE(entry.putBlock(blockOf({ 1, 2, 3 }), 6));

    Rect r;
    // The first item is the integer. The getInt that follows still succeeds, which shows the
    // failed getRect left the read position where it was.
    EXPECT_FALSE(entry.getRect(r)) << "next item is an integer";
    int32_t value = 0;
    ASSERT_TRUE(entry.getInt(value));
    EXPECT_EQ(value, -7);
    ASSERT_TRUE(entry.getRect(r));
    EXPECT_EQ(r, (Rect { 1, 2, 3, 4 }));
    Point p;
    ASSERT_TRUE(entry.getPoint(p));
    EXPECT_EQ(p, (Point { -5, 6 }));
    int w = 0, h = 0;
    ASSERT_TRUE(entry.getSize(w, h));
    EXPECT_EQ(w, 640);
    MemoryBlock block;
    ASSERT_TRUE(entry.getBlock(block));
    EXPECT_EQ(bytesOf(block), (std::vector<uint8_t> { 1, 2, 3 }));
    EXPECT_FALSE(entry.getInt(value)) << "nothing left";
    // rewind only resets the read position; the written items stay, so the first integer can be
    // read again.
    entry.rewind();
    EXPECT_TRUE(entry.getInt(value));
}

TEST(HistoryEntry, ImagesAdoptTheirBlock)
{
    ChannelImage image;
    ASSERT_TRUE(image.allocate(3, 2, MASK_BGRA));
    for (int i = 0; i < image.byteCount(); ++i)
        image.mutableBits()[i] = uint8_t(i);
    // Level 0 takes the plain path and levels 1 and 9 take the compressed path. Size, mask and
    // pixels must survive each of them.
    for (int level : { 0, 1, 9 }) {
        HistoryEntry entry(TAG_SELE, 0, false);
        ASSERT_TRUE(entry.putImage(image, level));
        ChannelImage back;
        ASSERT_TRUE(entry.getImage(back));
        EXPECT_EQ(back.size(), image.size());
        EXPECT_EQ(back.mask(), MASK_BGRA);
        EXPECT_EQ(std::memcmp(back.bits(), image.bits(), image.byteCount()), 0) << "level " << level;
    }
}

// One putBlock scenario. `plain` is the expected answer of sharesWith, meaning the entry keeps the
// caller's block as it is rather than a compressed copy.
struct BlockCase {
    size_t bytes;
    int level;
    bool plain;
    bool deferred = false; // read before any history took the entry: compressed on the spot
};

TEST(HistoryEntry, SmallBlocksAndLevelZeroAreSharedOthersCompressed)
{
    // The cases sit on both sides of the 49/50-byte threshold, at level 0 and above. Each case is
    // repeated deferred. Those deferred entries are never added to a history, so their first read
    // does the compression on the spot, and the expected sharing is the same as for immediate
    // compression.
    const BlockCase cases[] = { { 40, 1, true }, { 49, 9, true }, { 50, 1, false }, { 50, 0, true },
        { 100000, 0, true }, { 100000, 6, false }, { 40, 1, true, true }, { 50, 1, false, true },
        { 100000, 0, true, true }, { 100000, 6, false, true } };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.bytes << " bytes at level " << c.level << (c.deferred ? " deferred" : ""));
        MemoryBlock source = blockOf(sparseBytes(c.bytes, 7));
        HistoryEntry entry(TAG_VIEW, 2, true);
        ASSERT_TRUE(entry.putBlock(source, c.level, c.deferred));
        // blocks() settles deferred compression before returning, so the sharing check sees the
        // block's final stored form.
        ASSERT_EQ(entry.blocks().size(), 1u);
        EXPECT_EQ(entry.blocks()[0].sharesWith(source), c.plain);
        MemoryBlock back;
        ASSERT_TRUE(entry.getBlock(back));
        EXPECT_EQ(bytesOf(back), bytesOf(source));
    }
}

// The stored form must match the zlib output byte for byte. The sizes are 50, 5000 and 512*512*5 =
// 1,310,720 bytes, and the seed varies with size and level. The helper-thread variant must yield
// the identical bytes.
TEST(HistoryCompression, StoresTheLengthThenExactlyZlibsOneCallStream)
{
    for (size_t size : { size_t(50), size_t(5000), size_t(512 * 512 * 5) }) {
        for (int level : { 1, 6, 9 }) {
            SCOPED_TRACE(testing::Message() << size << " bytes at level " << level);
            std::vector<uint8_t> bytes = sparseBytes(size, uint32_t(size + level));
            MemoryBlock stored;
            ASSERT_TRUE(compressHistoryBlock(blockOf(bytes), level, stored));
            // compressBound is zlib's worst-case output size. compress2 then shrinks `length` to
            // the size actually written.
            std::vector<uint8_t> expected(compressBound(bytes.size()));
            uLongf length = expected.size();
            ASSERT_EQ(compress2(expected.data(), &length, bytes.data(), bytes.size(), level), Z_OK);
            ASSERT_EQ(stored.size(), 4 + length);
            int32_t storedLength;
            // The length is read with memcpy in native byte order, so the test requires it to be
            // stored in that order.
            std::memcpy(&storedLength, stored.bits(), 4);
            EXPECT_EQ(storedLength, int32_t(size));
            EXPECT_EQ(std::memcmp(stored.bits() + 4, expected.data(), length), 0);
            EXPECT_EQ(compressHistoryBytes(bytes.data(), bytes.size(), level), bytesOf(stored))
                << "the helper threads' form is the same";
        }
    }
}

// Each malformed form must fail, leave `out` empty, and show exactly one message: the
// decompression one.
TEST(HistoryCompression, CorruptBlocksAreRefusedWithTheMessage)
{
    std::vector<uint8_t> good = sparseBytes(1000, 3);
    MemoryBlock stored;
    ASSERT_TRUE(compressHistoryBlock(blockOf(good), 6, stored));
    std::vector<uint8_t> valid = bytesOf(stored);

    // Overwrites only the leading stored length and keeps the zlib stream intact. The values 999
    // and 1001 are one off the true 1000-byte length.
    auto withLength = [&](int32_t length) {
        std::vector<uint8_t> bytes = valid;
        std::memcpy(bytes.data(), &length, 4);
        return bytes;
    };
    std::vector<uint8_t> flipped = valid;
    // XOR at the midpoint damages bytes inside the zlib data, well past the 4-byte length.
    flipped[valid.size() / 2] ^= 0x55;
    std::vector<uint8_t> truncated(valid.begin(), valid.begin() + valid.size() / 2);
    // "absurd length" is just under kMaxHistoryBlockBytes, so it passes that bound yet does not
    // match the data. "no length" is two bytes, shorter than the 4-byte length field.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        { "length too small", withLength(999) },
        { "length too large", withLength(1001) },
        { "negative length", withLength(-1) },
        { "absurd length", withLength(0x7FFFFFF0) },
        { "damaged stream", flipped },
        { "cut stream", truncated },
        { "no length", { 1, 2 } },
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        // A fresh recorder is created for each case, so the single expected message belongs to
        // that case alone.
        platform::ScopedRecordingServices services;
        MemoryBlock out;
        EXPECT_FALSE(decompressHistoryBlock(blockOf(bytes), out));
        EXPECT_TRUE(out.isEmpty());
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, str::kHistoryInflateFailed);
    }
}

// A model for group tests: "SELE" entries carry a number added to `value` on redo and
// subtracted on undo.
class HistoryTest : public ::testing::Test {
protected:
    // The replayer reads one integer and applies it with its sign chosen by direction. `replayed`
    // logs the deltas in the order entries are replayed.
    HistoryTest()
    {
        history.setReplayer(TAG_SELE, [this](bool undo, HistoryEntry& entry) {
            int32_t delta = 0;
            // A mismatched entry yields false, which tells the history this entry could not be
            // applied.
            if (!entry.getInt(delta))
                return false;
            value += undo ? -delta : delta;
            replayed.push_back(delta);
            return true;
        });
        // Keeps the last flag the history reported, so tests can see whether the listener was
        // called.
        history.setModifiedListener([this](bool m) { modified = m; });
    }

    // Applies the change to `value` before adding the entry, the way a real edit does. Outside a
    // group the history discards the entry, but `value` still changes.
    void record(int delta, bool modifies = true)
    {
        auto entry = std::make_unique<HistoryEntry>(TAG_SELE, 0, modifies);
        entry->putInt(delta);
        value += delta;
        history.add(std::move(entry));
    }
    // One user action of several entries.
    void action(std::initializer_list<int> deltas, bool modifies = true)
    {
        HistoryGroup group(history);
        for (int d : deltas)
            record(d, modifies);
    }
    // Counts successful undos and stops when nothing is left or an undo is refused.
    int undoAll()
    {
        int steps = 0;
        while (history.canUndo() && history.undo())
            ++steps;
        return steps;
    }

    History history;
    int value = 0;
    bool modified = false;
    std::vector<int> replayed;
};

// Two groups, {1, 2} and {10}. Undo takes the newest group first and walks entries backwards
// (replayed 10, then 2, then 1), so value goes 13 → 3 → 0. Redo rebuilds 3, then 13.
TEST_F(HistoryTest, UndoAndRedoReplayWholeGroupsInOrder)
{
    action({ 1, 2 });
    action({ 10 });
    EXPECT_EQ(value, 13);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(value, 0);
    EXPECT_EQ(replayed, (std::vector<int> { 10, 2, 1 }));
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(value, 3);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(value, 13);
    EXPECT_FALSE(history.canRedo());
}

// The inner group joins the outer one, so both entries share group number 1. The empty bracket
// takes no number, and one undo removes both entries.
TEST_F(HistoryTest, NestedGroupsAreOneActionAndEmptyActionsUseNoNumber)
{
    {
        HistoryGroup outer(history);
        record(1);
        {
            HistoryGroup inner(history);
            record(2);
        }
    }
    {
        HistoryGroup nothing(history);
    }
    EXPECT_EQ(history.group(), 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(value, 0);
}

TEST_F(HistoryTest, EntriesOutsideAGroupOrDuringReplayAreDiscarded)
{
    // No group is open, so the entry is dropped: entryCount stays 0 although `value` became 5.
    record(5);
    EXPECT_EQ(history.entryCount(), 0u);
    // During the undo this replayer opens a group and records. The history is replaying, so that
    // entry must be discarded and entryCount stays 1.
    history.setReplayer(TAG_PATH, [this](bool, HistoryEntry&) {
        HistoryGroup group(history);
        record(100); // a replayer that records must not add to the history
        return true;
    });
    {
        HistoryGroup group(history);
        history.add(std::make_unique<HistoryEntry>(TAG_PATH, 0, false));
    }
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(history.entryCount(), 1u);
    EXPECT_FALSE(history.isReplaying());
}

// resetModCount marks the saved state as 0. Undo moves to -1, which is modified, and redo returns
// to 0, which is not.
TEST_F(HistoryTest, ModifiedFlagFollowsTheSavedState)
{
    action({ 1 });
    history.resetModCount(); // saved
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(modified);
    ASSERT_TRUE(history.redo());
    EXPECT_FALSE(modified);

    // Save, undo, change: the saved state can never come back.
    ASSERT_TRUE(history.undo());
    // The action comes after undoing past the save. modCount jumps to kModCountPastSave (61000),
    // so even after the next undo (60999) the document stays modified.
    action({ 2 });
    EXPECT_EQ(history.modCount(), History::kModCountPastSave);
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(modified);
    EXPECT_EQ(history.modCount(), History::kModCountPastSave - 1);
}

TEST_F(HistoryTest, NonModifyingEntriesLeaveTheFlag)
{
    // `modified` is forced to true first, so any listener call reporting false would show up. A
    // non-modifying entry must neither call the listener nor change modCount.
    action({ 1 }, false);
    modified = true;
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(modified) << "the listener is not called for non-modifying entries";
    EXPECT_EQ(history.modCount(), 0);
}

TEST_F(HistoryTest, HistoryMaxKeepsWholeGroups)
{
    // With room for 3 groups, the fourth action pushes out group 1. Three undos then leave value
    // at 1, the oldest kept change undone down to group 1's delta.
    history.setMax(3);
    for (int i = 1; i <= 4; ++i)
        action({ i });
    EXPECT_EQ(undoAll(), 3);
    EXPECT_EQ(value, 1);

    // Four groups of three entries each, with a limit of 3 groups. Exactly 9 entries remain,
    // showing the oldest group left whole rather than entry by entry. The replayer is only
    // registered; nothing is replayed.
    History multi;
    multi.setMax(3);
    multi.setReplayer(TAG_SELE, [](bool, HistoryEntry&) { return true; });
    for (int i = 0; i < 4; ++i) {
        HistoryGroup group(multi);
        for (int j = 0; j < 3; ++j)
            multi.add(std::make_unique<HistoryEntry>(TAG_SELE, 0, false));
    }
    EXPECT_EQ(multi.entryCount(), 9u) << "the oldest group went whole";
}

TEST_F(HistoryTest, SetMaxDropsRedoGroupsFirstThenOldOnes)
{
    // After five actions and two undos, groups 4 and 5 are redo groups. setMax(2) removes them
    // first, then group 1, which leaves groups 2 and 3. Undoing both from value 6 leaves 1.
    for (int i = 1; i <= 5; ++i)
        action({ i });
    ASSERT_TRUE(history.undo());
    ASSERT_TRUE(history.undo()); // groups 4 and 5 are redo groups
    history.setMax(2);
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(undoAll(), 2);
    EXPECT_EQ(value, 1) << "groups 2 and 3 were kept";

    // Values above kHistoryMaxCap are clamped to 60000. A limit of 0 empties the history and keeps
    // later actions from being recorded.
    history.setMax(70000);
    EXPECT_EQ(history.limits().historyMax, History::kHistoryMaxCap);
    history.setMax(0);
    EXPECT_EQ(history.entryCount(), 0u);
    action({ 9 });
    EXPECT_FALSE(history.canUndo()) << "HistoryMax 0 records nothing";
}

TEST_F(HistoryTest, ClearAllEmptiesWithoutTouchingTheModifiedFlag)
{
    // Two actions and one undo leave modCount at 1. clearAll must keep that count and must not
    // call the listener. Only reset returns the count to 0.
    action({ 1 });
    action({ 2 });
    ASSERT_TRUE(history.undo());
    modified = true;
    history.clearAll();
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(modified);
    EXPECT_EQ(history.modCount(), 1);
    history.reset();
    EXPECT_EQ(history.modCount(), 0);
}

TEST_F(HistoryTest, UndoIsRefusedDuringADrag)
{
    action({ 1 });
    bool dragging = true;
    // The query is read on every call. While it answers true, both undo and redo refuse and
    // `value` stays untouched.
    history.setDragQuery([&] { return dragging; });
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(value, 1);
    dragging = false;
    EXPECT_TRUE(history.undo());
    dragging = true;
    EXPECT_FALSE(history.redo());
}

TEST_F(HistoryTest, ANewActionCutsTheRedoBranch)
{
    // Groups 1 and 2 are recorded, group 2 is undone, then group 4 is recorded. Group 2 is gone,
    // so two undos take value from 5 back to 0.
    action({ 1 });
    action({ 2 });
    ASSERT_TRUE(history.undo());
    action({ 4 });
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(undoAll(), 2);
    EXPECT_EQ(value, 0);
}

TEST_F(HistoryTest, AMismatchedEntryStopsAloneAndTheGroupGoesOn)
{
    {
        // The middle entry holds a point where the replayer expects an integer. Its failure must
        // not stop the group: entries 2 and 1 still replay and value returns to 0.
        HistoryGroup group(history);
        record(1);
        auto broken = std::make_unique<HistoryEntry>(TAG_SELE, 0, true);
        broken->putPoint({ 1, 1 }); // the replayer expects an integer
        history.add(std::move(broken));
        record(2);
    }
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(value, 0);
    EXPECT_EQ(replayed, (std::vector<int> { 2, 1 }));
}

class LowMemoryTest : public HistoryTest {
protected:
    // The probe reports `freeMiB` MiB as free memory. The reserve is set to 30 MiB, and the
    // destructor puts the previous probe back so that other tests see the real memory.
    LowMemoryTest()
    {
        previous = platform::setMemoryProbe([this] { return freeMiB * 1048576; });
        history.setMinLeftMemory(30);
    }
    ~LowMemoryTest() override { platform::setMemoryProbe(previous); }

    platform::MemoryProbe previous;
    uint64_t freeMiB = 1000;
};

TEST_F(LowMemoryTest, MakeRoomDropsOldGroupsButKeepsTheCurrentOne)
{
    for (int i = 1; i <= 4; ++i)
        action({ i });
    // Exactly at the reserve counts as too little. makeRoom drops old groups but keeps the newest,
    // so one undo takes value from 10 to 6.
    freeMiB = 30; // not above the reserve
    history.makeRoom(0);
    EXPECT_EQ(undoAll(), 1) << "only the newest group stays";
    EXPECT_EQ(value, 6);
}

TEST_F(LowMemoryTest, MakeRoomPrefersTheNewestOfSeveralRedoGroups)
{
    for (int i = 1; i <= 5; ++i)
        action({ i });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(history.undo()); // groups 3, 4, 5 are redo groups
    int calls = 0;
    // The probe reports low memory for its first two calls and plenty afterwards. The expectations
    // require the two drops to take redo groups 5 and then 4, newest first, leaving group 3
    // redoable and groups 1 to 3 undoable.
    platform::setMemoryProbe([&] { return uint64_t(++calls <= 2 ? 30 : 1000) * 1048576; });
    history.makeRoom(0); // drops two groups: 5, then 4
    ASSERT_TRUE(history.redo());
    EXPECT_FALSE(history.canRedo()) << "group 3, just undone, stays redoable";
    EXPECT_EQ(undoAll(), 3);
}

TEST_F(LowMemoryTest, AllocationsLoseOldStepsInsteadOfFailing)
{
    for (int i = 1; i <= 3; ++i)
        action({ i });
    // 40 MiB free less the 20 MiB asked for leaves 20 MiB, under the 30 MiB reserve. Groups are
    // dropped until only the newest remains.
    freeMiB = 40; // 40 - 20 MiB requested leaves 20, below the reserve
    history.makeRoom(20 * 1048576);
    EXPECT_EQ(undoAll(), 1);
}

TEST_F(LowMemoryTest, MakeRoomPutsCompressedBlocksInPlaceBeforeGivingUpSteps)
{
    // Blocks held plain while compressing are what uses the memory here: settling them is
    // enough, and no undo step is lost.
    for (int i = 1; i <= 3; ++i) {
        HistoryGroup group(history);
        auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 3, false);
        // Each group holds one deferred 2 MiB (2 << 20 = 2,097,152 bytes) block at level 1, so it
        // stays plain until its compression is put in place.
        ASSERT_TRUE(entry->putBlock(blockOf(sparseBytes(2 << 20, uint32_t(i))), 1, true));
        history.add(std::move(entry));
    }
    // The probe reports low memory only while compression is still pending. Settling is therefore
    // the only way makeRoom can reach enough memory, and all three steps must survive.
    platform::setMemoryProbe([this] { return uint64_t(history.compressionRunning() ? 20 : 1000) * 1048576; });
    history.makeRoom(0);
    EXPECT_FALSE(history.compressionRunning());
    // The normal probe is restored before undoing, so the replays do not run against the
    // low-memory answer.
    platform::setMemoryProbe([this] { return freeMiB * 1048576; });
    EXPECT_EQ(undoAll(), 3);
}

// A canvas with one image plane for "VIEW" difference entries.
class ImageView final : public ViewReplayer {
public:
    // Only the image plane exists. Selection and floating-image entries find no target.
    ChannelImage* differenceTarget(DifferenceTarget target) override
    {
        return target == DifferenceTarget::Image ? &image : nullptr;
    }
    // Records each refreshed rectangle, so tests can check what was redrawn and in which order.
    void differenceApplied(DifferenceTarget, const Rect& r) override { refreshed.push_back(r); }
    // This canvas has no other "VIEW" kinds, so any non-difference entry is refused.
    bool replayView(bool, HistoryEntry&) override { return false; }

    ChannelImage image;
    std::vector<Rect> refreshed;
};

TEST(HistoryView, StrokeDifferencesUndoAndRedoByteForByte)
{
    ImageView view;
    History history;
    history.setViewReplayer(&view);
    ASSERT_TRUE(view.image.allocate(40, 30, MASK_FULL));
    std::vector<uint8_t> noise = sparseBytes(size_t(view.image.byteCount()), 11);
    std::memcpy(view.image.mutableBits(), noise.data(), noise.size());
    ChannelImage before;
    // A full copy of the plane before the stroke, used for comparing after undo.
    extract(before, view.image, MASK_FULL, view.image.bounds());

    // A "stroke" over a rectangle, recorded as its difference.
    Rect r { 5, 4, 33, 21 };
    fill(view.image.mutableView(), Rect { 8, 6, 20, 18 }, 250, 251, 252, 253, 254);
    ChannelImage after;
    extract(after, view.image, MASK_FULL, view.image.bounds());
    {
        HistoryGroup group(history);
        MemoryBlock difference;
        // The difference covers the whole rectangle r, which is larger than the filled area inside
        // it. Replay must restore both the changed and the unchanged bytes of r exactly.
        ASSERT_TRUE(pnix::difference(difference, view.image.view(), before.view(), r));
        auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, true);
        entry->putInt(int32_t(DifferenceTarget::Image));
        entry->putRect(r);
        ASSERT_TRUE(entry->putBlock(difference, 1));
        history.add(std::move(entry));
    }
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(std::memcmp(view.image.bits(), before.bits(), before.byteCount()), 0);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(std::memcmp(view.image.bits(), after.bits(), after.byteCount()), 0);
    // One undo and one redo each refresh the entry's rectangle once.
    EXPECT_EQ(view.refreshed, (std::vector<Rect> { r, r }));
}

// A canvas with an image, a selection and, while one exists, a floating image.
class CanvasPlanes final : public ViewReplayer {
public:
    ChannelImage* differenceTarget(DifferenceTarget target) override
    {
        switch (target) {
        case DifferenceTarget::Image:
            return &image;
        case DifferenceTarget::Selection:
            return &selection;
        case DifferenceTarget::FloatingImage:
            // The floating plane counts as present only while it is allocated. Once it is
            // released, its entries have no target.
            return floating.isEmpty() ? nullptr : &floating;
        }
        return nullptr;
    }
    void differenceApplied(DifferenceTarget target, const Rect& r) override
    {
        applied.push_back({ target, r });
    }
    bool replayView(bool, HistoryEntry&) override { return false; }

    ChannelImage image, selection, floating;
    std::vector<std::pair<DifferenceTarget, Rect>> applied;
};

// Changes `plane` with `change` and records the difference over `r` as a "VIEW" kind-2 entry of
// target number `target`.
void recordDifference(History& history, ChannelImage& plane, int32_t target, const Rect& r, bool modifies,
    const std::function<void()>& change)
{
    // A fatal ASSERT here returns from this helper only, not from the calling test. The caller
    // must have a group open, or the entry is discarded.
    ChannelImage before;
    ASSERT_TRUE(extract(before, plane, plane.mask()));
    change();
    MemoryBlock difference;
    // The difference spans all of r, while `change` may touch only part of it.
    ASSERT_TRUE(pnix::difference(difference, plane.view(), before.view(), r));
    auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, modifies);
    entry->putInt(target);
    entry->putRect(r);
    ASSERT_TRUE(entry->putBlock(difference, 1));
    history.add(std::move(entry));
}

// Copies a plane's bytes so that whole planes can be compared with EXPECT_EQ.
std::vector<uint8_t> planeBytes(const ChannelImage& plane)
{
    return { plane.bits(), plane.bits() + plane.byteCount() };
}

TEST(HistoryView, SelectionDifferencesReplayOnTheSelectionPlaneWithoutModifying)
{
    CanvasPlanes view;
    History history;
    history.setViewReplayer(&view);
    ASSERT_TRUE(view.image.allocate(40, 30, MASK_FULL));
    ASSERT_TRUE(fill(view.image.mutableView(), std::nullopt, 1, 2, 3, 4, 5));
    ASSERT_TRUE(view.selection.allocate(40, 30, MASK_GREY));
    ASSERT_TRUE(fill(view.selection.mutableView(), std::nullopt, 0, 0, 0, 0, 0));
    const std::vector<uint8_t> image0 = planeBytes(view.image), selection0 = planeBytes(view.selection);

    // One action: a selection is made (which does not modify the document), then the selected
    // part is filled.
    const Rect selected { 3, 2, 25, 19 }, filled { 5, 4, 20, 15 };
    {
        HistoryGroup group(history);
        // The fill covers a smaller rectangle inside `selected`, and the difference is taken over
        // all of `selected`.
        recordDifference(history, view.selection, int32_t(DifferenceTarget::Selection), selected, false, [&] {
            fill(view.selection.mutableView(), Rect { 5, 4, 20, 15 }, 255, 0, 0, 0, 0);
        });
        recordDifference(history, view.image, int32_t(DifferenceTarget::Image), filled, true,
            [&] { fill(view.image.mutableView(), filled, 90, 91, 92, 93, 94); });
    }
    const std::vector<uint8_t> image1 = planeBytes(view.image), selection1 = planeBytes(view.selection);
    // Only the image entry modifies the document, so one group gives modCount 1.
    EXPECT_EQ(history.modCount(), 1);

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(planeBytes(view.image), image0);
    EXPECT_EQ(planeBytes(view.selection), selection0);
    EXPECT_EQ(history.modCount(), 0) << "only the image entry counts";
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(planeBytes(view.image), image1);
    EXPECT_EQ(planeBytes(view.selection), selection1);
    EXPECT_EQ(history.modCount(), 1);
    using T = DifferenceTarget;
    // Undo refreshes image then selection, the reverse of recording order. Redo goes forwards.
    // Each entry refreshes its own plane and rectangle.
    EXPECT_EQ(view.applied,
        (std::vector<std::pair<T, Rect>> { { T::Image, filled }, { T::Selection, selected },
            { T::Selection, selected }, { T::Image, filled } }))
        << "undo runs backwards, redo forwards; each refreshes its own plane";
}

TEST(HistoryView, DifferencesWithoutTheirPlaneAreSkippedAndTheGroupGoesOn)
{
    // Entries whose plane is gone (the floating image was put down) or whose target number is
    // unknown apply nothing and refresh nothing; the other entries of the group are replayed,
    // and undo and redo still move through the whole group.
    CanvasPlanes view;
    History history;
    history.setViewReplayer(&view);
    ASSERT_TRUE(view.image.allocate(30, 20, MASK_FULL));
    ASSERT_TRUE(fill(view.image.mutableView(), std::nullopt, 9, 9, 9, 9, 9));
    ASSERT_TRUE(view.selection.allocate(30, 20, MASK_GREY));
    ASSERT_TRUE(fill(view.selection.mutableView(), std::nullopt, 0, 0, 0, 0, 0));
    ASSERT_TRUE(view.floating.allocate(10, 10, MASK_FULL));
    ASSERT_TRUE(fill(view.floating.mutableView(), std::nullopt, 0, 0, 0, 0, 0));
    const std::vector<uint8_t> image0 = planeBytes(view.image), selection0 = planeBytes(view.selection);

    const Rect r { 2, 2, 8, 8 };
    {
        HistoryGroup group(history);
        recordDifference(history, view.image, int32_t(DifferenceTarget::Image), r, true,
            [&] { fill(view.image.mutableView(), r, 1, 2, 3, 4, 5); });
        recordDifference(history, view.floating, int32_t(DifferenceTarget::FloatingImage), r, false,
            [&] { fill(view.floating.mutableView(), r, 7, 7, 7, 7, 7); });
        // Target number 9 is none of the DifferenceTarget values, so replay finds no plane for
        // this entry.
        recordDifference(history, view.floating, 9, r, false,
            [&] { fill(view.floating.mutableView(), r, 8, 8, 8, 8, 8); });
        recordDifference(history, view.selection, int32_t(DifferenceTarget::Selection), r, false,
            [&] { fill(view.selection.mutableView(), r, 100, 0, 0, 0, 0); });
    }
    const std::vector<uint8_t> image1 = planeBytes(view.image), selection1 = planeBytes(view.selection);
    // Releasing the floating plane makes differenceTarget return nullptr for the floating entry
    // during replay.
    view.floating.release();

    using T = DifferenceTarget;
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(planeBytes(view.image), image0);
    EXPECT_EQ(planeBytes(view.selection), selection0);
    EXPECT_TRUE(view.floating.isEmpty());
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    // Only the two entries whose plane exists refresh anything. Undo is in reverse order and the
    // skipped entries leave no trace.
    EXPECT_EQ(view.applied, (std::vector<std::pair<T, Rect>> { { T::Selection, r }, { T::Image, r } }));
    EXPECT_EQ(history.modCount(), 0);

    view.applied.clear();
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(planeBytes(view.image), image1);
    EXPECT_EQ(planeBytes(view.selection), selection1);
    EXPECT_TRUE(view.floating.isEmpty());
    EXPECT_FALSE(history.canRedo());
    EXPECT_EQ(view.applied, (std::vector<std::pair<T, Rect>> { { T::Image, r }, { T::Selection, r } }));
    EXPECT_EQ(history.modCount(), 1);
}

// Records a change of `image` confined to `parts` (within `r`) the way a stroke does: the parts'
// count and rectangles, then their differences in one block compressed after the history took it.
void recordParts(History& history, ChannelImage& image, const Rect& r, const std::vector<Rect>& parts,
    const std::function<void()>& change)
{
    ChannelImage before;
    ASSERT_TRUE(extract(before, image, image.mask()));
    change();
    MemoryBlock difference;
    // The block holds the differences of the parts one after another, over the span of part
    // rectangles rather than over r.
    ASSERT_TRUE(pnix::difference(difference, image.view(), before.view(), std::span<const Rect>(parts)));
    // The group opens only after the change and its difference. This makes sure the single add
    // happens inside it.
    HistoryGroup group(history);
    auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, true);
    entry->putInt(int32_t(DifferenceTarget::Image));
    entry->putRect(r);
    entry->putInt(int32_t(parts.size()));
    for (const Rect& part : parts)
        entry->putRect(part);
    // Deferred: the block is recorded as compressed, and its compression starts when the history
    // takes the entry.
    ASSERT_TRUE(entry->putBlock(difference, 1, true));
    history.add(std::move(entry));
}

TEST(HistoryView, PartsCompressedAfterRecordingUndoAndRedoAtOnceByteForByte)
{
    // Several steps in a row, each undone and redone while its compression may still run (more
    // steps than compress at once): every replay waits for or settles its own block.
    ImageView view;
    History history;
    history.setViewReplayer(&view);
    ASSERT_TRUE(view.image.allocate(512, 384, MASK_FULL));
    std::vector<uint8_t> noise = sparseBytes(size_t(view.image.byteCount()), 5);
    std::memcpy(view.image.mutableBits(), noise.data(), noise.size());
    // states[k] is the image after k steps, so undoing step k must give states[k-1].
    std::vector<std::vector<uint8_t>> states { planeBytes(view.image) };
    const Rect r { 0, 0, 512, 384 };
    // The three parts are disjoint, and each holds only a part of the 512x384 image.
    const std::vector<Rect> parts { { 0, 0, 128, 64 }, { 64, 64, 192, 128 }, { 448, 320, 512, 384 } };
    for (int step = 0; step < 5; ++step) {
        recordParts(history, view.image, r, parts, [&] {
            for (const Rect& part : parts)
                fill(view.image.mutableView(), part.grown(-step), uint8_t(step), 1, 2, 3, uint8_t(40 * step));
        });
        states.push_back(planeBytes(view.image));
    }
    for (int step = 5; step > 0; --step) {
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(planeBytes(view.image), states[size_t(step - 1)]) << "undo to state " << step - 1;
    }
    for (int step = 1; step <= 5; ++step) {
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(planeBytes(view.image), states[size_t(step)]) << "redo to state " << step;
    }
    // Five undos and five redos make 10 replays, each refreshing its three parts: 30 rectangles in
    // all.
    ASSERT_EQ(view.refreshed.size(), 30u);
    EXPECT_EQ(std::vector<Rect>(view.refreshed.begin(), view.refreshed.begin() + 3), parts)
        << "each part is refreshed, not the whole rectangle";

    // Dropped while compressing: the entries wait for their threads before letting go.
    recordParts(
        history, view.image, r, parts, [&] { fill(view.image.mutableView(), parts[0], 9, 9, 9, 9, 9); });
    // clearAll drops an entry right after it is added, possibly while its compression still runs.
    // The entry's destructor must wait for the helper thread.
    history.clearAll();
    EXPECT_FALSE(history.canUndo());
}

TEST(HistoryView, MalformedPartListsApplyNothing)
{
    // A part count the stream cannot hold, a negative count, or parts larger than the block:
    // the entry is refused before any byte is written.
    struct Case {
        const char* name;
        int32_t count;
        std::vector<Rect> parts;
    };
    // A negative count; a count of one million with a single part in the stream; and two parts
    // covering far more than the block's 80 bytes (4*4*5).
    const Case cases[]
        = { { "negative count", -1, {} }, { "count past the stream", 1000000, { { 0, 0, 2, 2 } } },
              { "parts past the block", 2, { { 0, 0, 4, 4 }, { 4, 4, 20, 20 } } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageView view;
        History history;
        history.setViewReplayer(&view);
        ASSERT_TRUE(view.image.allocate(20, 20, MASK_FULL));
        ASSERT_TRUE(fill(view.image.mutableView(), std::nullopt, 1, 2, 3, 4, 5));
        const std::vector<uint8_t> image0 = planeBytes(view.image);
        {
            HistoryGroup group(history);
            auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 2, true);
            entry->putInt(int32_t(DifferenceTarget::Image));
            entry->putRect({ 0, 0, 20, 20 });
            entry->putInt(c.count);
            for (const Rect& part : c.parts)
                entry->putRect(part);
            // The block's content does not matter, because every case must be refused before any
            // byte is applied.
            ASSERT_TRUE(entry->putBlock(blockOf(sparseBytes(4 * 4 * 5, 3)), 1, true));
            history.add(std::move(entry));
        }
        // Undo still succeeds and moves past the group, yet the image keeps its bytes and nothing
        // is refreshed.
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(planeBytes(view.image), image0);
        EXPECT_TRUE(view.refreshed.empty());
    }
}

} // namespace
} // namespace pnix
