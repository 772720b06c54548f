#pragma once
// The one allocator behind every large buffer (all MemoryBlock storage).
//
// Before the heap is asked for bytes, the make-room hook (the history) may drop old undo steps.
// When the heap refuses, the user is asked to close other programs and retry; Cancel reports
// "not enough memory" and the allocation fails. Callers only unwind: the user has been told.
#include <cstdint>
#include <functional>

namespace pnix {

// Largest block the allocator hands out. Image sizes are computed in 64 bits and anything larger
// is refused, so no size ever wraps into a short buffer.
inline constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;

// Called with the number of bytes about to be requested from the heap.
using MakeRoomHook = std::function<void(uint64_t bytes)>;
MakeRoomHook setMakeRoomHook(MakeRoomHook hook);

// Lets tests make the heap refuse: returns true when a request of that many bytes must fail.
using HeapRefusal = std::function<bool(uint64_t bytes)>;
HeapRefusal setHeapRefusal(HeapRefusal refusal);

// A fresh block of n bytes (contents undefined), or nullptr after telling the user.
uint8_t* allocateBytes(uint64_t n);
// Grows or shrinks a block keeping its leading bytes; on failure the old block is untouched and
// nullptr is returned. Only the growth is announced to the make-room hook.
uint8_t* reallocateBytes(uint8_t* data, uint64_t oldSize, uint64_t newSize);
void freeBytes(uint8_t* data);

// Tells the user that a requested size cannot be allocated (it exceeds kMaxBlockBytes).
void reportBlockTooLarge();

} // namespace pnix
