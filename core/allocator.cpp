#include "core/allocator.h"

#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace pnix {
namespace {

MakeRoomHook g_makeRoom;
HeapRefusal g_refusal;

// Large blocks are aligned to huge pages and offered to the kernel as such: touching a fresh
// 80 MB plane then costs a few dozen page faults instead of twenty thousand.
constexpr uint64_t kHugePage = uint64_t(2) << 20;
constexpr uint64_t kHugeBlockMin = uint64_t(4) << 20;

void* askHeap(void* old, uint64_t oldSize, uint64_t n)
{
    if (g_refusal && g_refusal(n))
        return nullptr;
    // A zero-byte block still needs an address of its own.
    size_t bytes = n == 0 ? 1 : static_cast<size_t>(n);
    if (n < kHugeBlockMin && (!old || oldSize < kHugeBlockMin))
        return old ? std::realloc(old, bytes) : std::malloc(bytes);
    void* fresh = bytes >= kHugeBlockMin
        ? std::aligned_alloc(kHugePage, (bytes + kHugePage - 1) & ~(kHugePage - 1))
        : std::malloc(bytes);
    if (!fresh)
        return nullptr;
    if (bytes >= kHugeBlockMin)
        ::madvise(fresh, (bytes + kHugePage - 1) & ~(kHugePage - 1), MADV_HUGEPAGE);
    if (old) {
        std::memcpy(fresh, old, std::min<uint64_t>(oldSize, n));
        std::free(old);
    }
    return fresh;
}

// Asks the heap, then the user, until the heap gives or the user cancels.
void* obtain(void* old, uint64_t oldSize, uint64_t n, uint64_t growth)
{
    if (n > kMaxBlockBytes) {
        reportBlockTooLarge();
        return nullptr;
    }
    if (growth > 0 && g_makeRoom)
        g_makeRoom(growth);
    for (;;) {
        if (void* p = askHeap(old, oldSize, n))
            return p;
        // The user has just read why; a second box with the system's text would only repeat it.
        if (platform::showMessage(str::kNotEnoughMemoryRetry, platform::Buttons::RetryCancel)
            != platform::Answer::Retry)
            return nullptr;
    }
}

} // namespace

MakeRoomHook setMakeRoomHook(MakeRoomHook hook)
{
    MakeRoomHook previous = std::move(g_makeRoom);
    g_makeRoom = std::move(hook);
    return previous;
}

HeapRefusal setHeapRefusal(HeapRefusal refusal)
{
    HeapRefusal previous = std::move(g_refusal);
    g_refusal = std::move(refusal);
    return previous;
}

uint8_t* allocateBytes(uint64_t n)
{
    return static_cast<uint8_t*>(obtain(nullptr, 0, n, n));
}

uint8_t* reallocateBytes(uint8_t* data, uint64_t oldSize, uint64_t newSize)
{
    uint64_t growth = newSize > oldSize ? newSize - oldSize : 0;
    return static_cast<uint8_t*>(obtain(data, oldSize, newSize, growth));
}

void reportBlockTooLarge()
{
    ReportSystemError(systemCodeNotEnoughMemory());
}

void freeBytes(uint8_t* data)
{
    std::free(data);
}

} // namespace pnix
