#include "core/allocator.h"

#include <cstdlib>

#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

namespace pnix {
namespace {

MakeRoomHook g_makeRoom;
HeapRefusal g_refusal;

void* askHeap(void* old, uint64_t n)
{
    if (g_refusal && g_refusal(n))
        return nullptr;
    // A zero-byte block still needs an address of its own.
    size_t bytes = n == 0 ? 1 : static_cast<size_t>(n);
    return old ? std::realloc(old, bytes) : std::malloc(bytes);
}

// Asks the heap, then the user, until the heap gives or the user cancels.
void* obtain(void* old, uint64_t n, uint64_t growth)
{
    if (n > kMaxBlockBytes) {
        reportBlockTooLarge();
        return nullptr;
    }
    if (growth > 0 && g_makeRoom)
        g_makeRoom(growth);
    for (;;) {
        if (void* p = askHeap(old, n))
            return p;
        if (platform::showMessage(str::kNotEnoughMemoryRetry, platform::Buttons::RetryCancel) !=
            platform::Answer::Retry) {
            ReportSystemError(systemCodeNotEnoughMemory());
            return nullptr;
        }
    }
}

}  // namespace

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
    return static_cast<uint8_t*>(obtain(nullptr, n, n));
}

uint8_t* reallocateBytes(uint8_t* data, uint64_t oldSize, uint64_t newSize)
{
    uint64_t growth = newSize > oldSize ? newSize - oldSize : 0;
    return static_cast<uint8_t*>(obtain(data, newSize, growth));
}

void reportBlockTooLarge()
{
    ReportSystemError(systemCodeNotEnoughMemory());
}

void freeBytes(uint8_t* data)
{
    std::free(data);
}

}  // namespace pnix
