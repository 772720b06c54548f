/*
 * Implements the shared block handle, where each Block carries its data, size and a count of the
 * handles sharing it. Sharing raises the count, and release lowers it and frees the data and the
 * record at zero. Writing or resizing a shared block first makes a copy and drops this handle's
 * share, so the other holders keep their bytes.
 */
#include "core/memory_block.h"

#include "core/allocator.h"
#include "platform/report.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pnix {

MemoryBlock::Block* MemoryBlock::newBlock(uint64_t n)
{
    uint8_t* data = allocateBytes(n);
    if (!data)
        return nullptr;
    // The record starts with one reference, the handle that asked for it.
    Block* block = new (std::nothrow) Block { data, static_cast<uint32_t>(n), 1 };
    if (!block) {
        freeBytes(data);
        ReportSystemError(systemCodeNotEnoughMemory());
    }
    return block;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept
{
    if (this != &other) {
        release();
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

bool MemoryBlock::allocate(uint64_t n)
{
    release();
    m_block = newBlock(n);
    return m_block != nullptr;
}

bool MemoryBlock::resize(uint64_t n)
{
    if (!m_block)
        return allocate(n);
    if (m_block->refs > 1) {
        Block* copy = newBlock(n);
        if (!copy)
            return false;
        // Only the leading min(n, old size) bytes are copied: resizing a shared 4-byte block to 6
        // copies 4 and leaves the last 2 undefined.
        std::memcpy(copy->data, m_block->data, std::min<uint64_t>(n, m_block->size));
        --m_block->refs;
        m_block = copy;
        return true;
    }
    uint8_t* data = reallocateBytes(m_block->data, m_block->size, n);
    if (!data)
        return false;
    m_block->data = data;
    m_block->size = static_cast<uint32_t>(n);
    return true;
}

void MemoryBlock::release()
{
    if (!m_block)
        return;
    if (--m_block->refs == 0) {
        freeBytes(m_block->data);
        delete m_block;
    }
    m_block = nullptr;
}

void MemoryBlock::shareFrom(const MemoryBlock& other)
{
    if (other.m_block == m_block)
        return;
    Block* shared = other.m_block;
    if (shared)
        ++shared->refs;
    release();
    m_block = shared;
}

uint8_t* MemoryBlock::mutableBits()
{
    if (!m_block)
        return nullptr;
    // A failed copy returns nullptr with the share left as it was, so both handles still see the
    // same bytes.
    if (m_block->refs > 1) {
        Block* copy = newBlock(m_block->size);
        if (!copy)
            return nullptr;
        std::memcpy(copy->data, m_block->data, m_block->size);
        --m_block->refs;
        m_block = copy;
    }
    return m_block->data;
}

} // namespace pnix
