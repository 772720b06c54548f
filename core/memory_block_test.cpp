/*
 * Tests the copy-on-write handle and, through a fixture with recorded message answers, the
 * allocator's room hook and heap refusal hook. The fixture checks which message boxes appear, how
 * often room is asked for, and that a refused private copy leaves sharing intact.
 */
#include "core/allocator.h"
#include "core/memory_block.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"

#include <cstring>
#include <gtest/gtest.h>

namespace pnix {
namespace {

TEST(MemoryBlock, CopiesShareUntilOneWrites)
{
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(16));
    std::memset(a.mutableBits(), 7, 16);
    MemoryBlock b(a);
    EXPECT_TRUE(b.sharesWith(a));
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(b.bits(), a.bits()) << "reading never copies";

    b.mutableBits()[0] = 9;
    EXPECT_FALSE(b.sharesWith(a));
    EXPECT_EQ(a.bits()[0], 7);
    EXPECT_EQ(b.bits()[0], 9);
    // Byte 15 was never written through b, so reading 7 there shows the copy took all 16 bytes of
    // a, not only the one written.
    EXPECT_EQ(b.bits()[15], 7);
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(b.useCount(), 1);
}

TEST(MemoryBlock, ResizeOfSharedBlockKeepsTheOtherWhole)
{
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(4));
    std::memcpy(a.mutableBits(), "abcd", 4);
    MemoryBlock b = a;
    ASSERT_TRUE(b.resize(6));
    EXPECT_EQ(a.size(), 4u);
    EXPECT_EQ(b.size(), 6u);
    EXPECT_EQ(std::memcmp(b.bits(), "abcd", 4), 0);
    ASSERT_TRUE(b.resize(2));
    EXPECT_EQ(std::memcmp(b.bits(), "ab", 2), 0);
    EXPECT_EQ(std::memcmp(a.bits(), "abcd", 4), 0);
}

TEST(MemoryBlock, ResizeAcrossTheLargeBlockSizeKeepsTheBytes)
{
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(1 << 20));
    for (uint32_t i = 0; i < a.size(); ++i)
        a.mutableBits()[i] = uint8_t(i * 13);
    // Sizes grow from 1 MiB to 9 MiB and then shrink to 5, 1.5 and 1 MiB; after each step a sample
    // of the first MiB, written as i * 13 mod 256, must be unchanged.
    for (uint64_t size : { uint64_t(9) << 20, uint64_t(5) << 20, uint64_t(3) << 19, uint64_t(1) << 20 }) {
        ASSERT_TRUE(a.resize(size));
        for (uint32_t i = 0; i < (1u << 20); i += 4099)
            ASSERT_EQ(a.bits()[i], uint8_t(i * 13)) << size << " at " << i;
    }
}

TEST(MemoryBlock, SelfShareAndReleaseAreHarmless)
{
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(1));
    a.shareFrom(a);
    EXPECT_EQ(a.useCount(), 1);
    a.release();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.bits(), nullptr);
    EXPECT_EQ(a.mutableBits(), nullptr);
    EXPECT_EQ(a.size(), 0u);
}

class AllocatorTest : public ::testing::Test {
protected:
    // Both hooks are cleared after each test so that a refusal set in one cannot reach later
    // tests.
    ~AllocatorTest() override
    {
        setHeapRefusal({});
        setMakeRoomHook({});
    }
    platform::ScopedRecordingServices services;
};

TEST_F(AllocatorTest, HistoryIsAskedForRoomBeforeTheHeap)
{
    std::vector<uint64_t> asked;
    setMakeRoomHook([&](uint64_t n) { asked.push_back(n); });
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(100));
    ASSERT_TRUE(a.resize(250));
    ASSERT_TRUE(a.resize(10));
    // Growing from 100 to 250 announces the 150 extra bytes, not the new total of 250.
    EXPECT_EQ(asked, (std::vector<uint64_t> { 100, 150 })) << "only growth is announced";
}

TEST_F(AllocatorTest, RetryAsksTheHeapAgainWithoutTrimmingAgain)
{
    int refusals = 1, trims = 0;
    setMakeRoomHook([&](uint64_t) { ++trims; });
    // Only the first heap request is refused, so the allocation succeeds once the user answers
    // Retry.
    setHeapRefusal([&](uint64_t) { return refusals-- > 0; });
    services.messages.answers = { platform::Answer::Retry };
    MemoryBlock a;
    EXPECT_TRUE(a.allocate(64));
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kNotEnoughMemoryRetry);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::Buttons::RetryCancel);
    // The room hook ran once although the heap was asked twice.
    EXPECT_EQ(trims, 1);
}

TEST_F(AllocatorTest, CancelFailsAfterTheOneMessage)
{
    setHeapRefusal([](uint64_t) { return true; });
    services.messages.answers = { platform::Answer::Cancel };
    MemoryBlock a;
    EXPECT_FALSE(a.allocate(64));
    EXPECT_TRUE(a.isEmpty());
    ASSERT_EQ(services.messages.shown.size(), 1u) << "no second box with the system's text";
    EXPECT_EQ(services.messages.shown[0].stringId, str::kNotEnoughMemoryRetry);
}

TEST_F(AllocatorTest, FailedPrivateCopyLeavesBothHandlesIntact)
{
    MemoryBlock a;
    ASSERT_TRUE(a.allocate(8));
    std::memset(a.mutableBits(), 1, 8);
    MemoryBlock b = a;
    setHeapRefusal([](uint64_t) { return true; });
    // Every heap request is refused now, so b's private copy fails; b must still share a's block
    // rather than become empty.
    EXPECT_EQ(b.mutableBits(), nullptr);
    EXPECT_TRUE(b.sharesWith(a));
    EXPECT_EQ(a.bits()[7], 1);
}

TEST_F(AllocatorTest, BlocksAboveTheLimitAreRefusedWithoutAskingTheHeap)
{
    bool heapAsked = false;
    setHeapRefusal([&](uint64_t) {
        heapAsked = true;
        return false;
    });
    MemoryBlock a;
    EXPECT_FALSE(a.allocate(kMaxBlockBytes + 1));
    // The request over kMaxBlockBytes fails before the refusal hook would run, and its one message
    // offers only Ok, with no retry.
    EXPECT_FALSE(heapAsked);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].buttons, platform::Buttons::Ok);
}

} // namespace
} // namespace pnix
