#pragma once
// Little-endian byte streams over a file or a memory span, for the program's own file formats.
// Readers know how many bytes are left, so every stored length can be checked before it is used.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace pnix {

// Fixed-width integers at p, which must hold enough bytes.
inline uint16_t loadLE16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint16_t loadBE16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t loadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t loadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
// The low 16 bits of v.
inline void storeLE16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void storeLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void storeBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads exactly n bytes or fails (the position is then undefined).
    virtual bool read(void* out, uint64_t n) = 0;
    virtual bool skip(uint64_t n) = 0;
    virtual uint64_t remaining() const = 0;

    bool readU32(uint32_t& value);
    bool readI32(int32_t& value);
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    virtual bool write(const void* data, uint64_t n) = 0;

    bool writeU32(uint32_t value);
    bool writeI32(int32_t value) { return writeU32(static_cast<uint32_t>(value)); }
};

class MemoryReader final : public ByteReader {
public:
    explicit MemoryReader(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    bool read(void* out, uint64_t n) override;
    bool skip(uint64_t n) override;
    uint64_t remaining() const override { return m_bytes.size() - m_pos; }
    uint64_t position() const { return m_pos; }

private:
    std::span<const uint8_t> m_bytes;
    uint64_t m_pos = 0;
};

// Appends everything written to `bytes`; never fails.
class VectorWriter final : public ByteWriter {
public:
    bool write(const void* data, uint64_t n) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
        return true;
    }
    std::vector<uint8_t> bytes;
};

// Reads an open file from its current position; the file stays owned by the caller.
class FileReader final : public ByteReader {
public:
    explicit FileReader(std::FILE* file);
    bool read(void* out, uint64_t n) override;
    bool skip(uint64_t n) override;
    uint64_t remaining() const override { return m_size > m_pos ? m_size - m_pos : 0; }

private:
    std::FILE* m_file;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
};

class FileWriter final : public ByteWriter {
public:
    explicit FileWriter(std::FILE* file)
        : m_file(file)
    {
    }
    bool write(const void* data, uint64_t n) override;

private:
    std::FILE* m_file;
};

} // namespace pnix
