#pragma once
// A handle to a reference-counted heap block with copy on write. Copying a handle shares the
// block; the first write through mutableBits() while it is shared makes a private copy.
// All storage comes from the one allocator (allocator.h).
#include <cstdint>

namespace pnix {

class MemoryBlock {
public:
    MemoryBlock() = default;
    MemoryBlock(const MemoryBlock& other) { shareFrom(other); }
    MemoryBlock(MemoryBlock&& other) noexcept
        : m_block(other.m_block)
    {
        other.m_block = nullptr;
    }
    MemoryBlock& operator=(const MemoryBlock& other)
    {
        shareFrom(other);
        return *this;
    }
    MemoryBlock& operator=(MemoryBlock&& other) noexcept;
    ~MemoryBlock() { release(); }

    // Releases, then holds a fresh private block of n bytes with undefined contents. On failure
    // the handle is empty.
    bool allocate(uint64_t n);
    // Makes the block private, then grows or shrinks it keeping the leading bytes. An empty
    // handle is allocated. On failure the handle keeps its old block.
    bool resize(uint64_t n);
    void release();
    void shareFrom(const MemoryBlock& other);

    bool isEmpty() const { return m_block == nullptr; }
    uint32_t size() const { return m_block ? m_block->size : 0; }
    const uint8_t* bits() const { return m_block ? m_block->data : nullptr; }
    // The writable bytes, after making the block private; nullptr when empty or when the
    // private copy could not be made.
    uint8_t* mutableBits();
    // How many handles share the block (0 when empty).
    int useCount() const { return m_block ? m_block->refs : 0; }
    bool sharesWith(const MemoryBlock& other) const { return m_block && m_block == other.m_block; }

private:
    struct Block {
        uint8_t* data;
        uint32_t size;
        int refs;
    };
    static Block* newBlock(uint64_t n);
    Block* m_block = nullptr;
};

} // namespace pnix
