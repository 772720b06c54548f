#pragma once
// Little-endian byte streams over a file or a memory span, for the program's own file formats.
// Readers know how many bytes are left, so every stored length can be checked before it is used.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace pnix {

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
    explicit MemoryReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool read(void* out, uint64_t n) override;
    bool skip(uint64_t n) override;
    uint64_t remaining() const override { return m_bytes.size() - m_pos; }
    uint64_t position() const { return m_pos; }

private:
    std::span<const uint8_t> m_bytes;
    uint64_t m_pos = 0;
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
    explicit FileWriter(std::FILE* file) : m_file(file) {}
    bool write(const void* data, uint64_t n) override;

private:
    std::FILE* m_file;
};

}  // namespace pnix
