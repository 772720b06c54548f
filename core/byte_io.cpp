/*
 * Out-of-line parts of the byte streams. The 32-bit helpers are built on the virtual read and
 * write, and both readers check each request against remaining() before touching data, so a length
 * larger than what is left fails instead of reading past the end.
 */
#include "core/byte_io.h"

#include <cstring>

namespace pnix {

bool ByteReader::readU32(uint32_t& value)
{
    uint8_t b[4];
    if (!read(b, 4))
        return false;
    value = loadLE32(b);
    return true;
}

bool ByteReader::readI32(int32_t& value)
{
    uint32_t raw;
    if (!readU32(raw))
        return false;
    // Two's-complement reinterpretation: stored 0xFFFFFFFF reads as -1.
    value = static_cast<int32_t>(raw);
    return true;
}

bool ByteWriter::writeU32(uint32_t value)
{
    uint8_t b[4];
    storeLE32(b, value);
    return write(b, 4);
}

bool MemoryReader::read(void* out, uint64_t n)
{
    if (n > remaining())
        return false;
    // Skipped for n = 0, so a zero-length read never touches out.
    if (n)
        std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
}

bool MemoryReader::skip(uint64_t n)
{
    if (n > remaining())
        return false;
    m_pos += n;
    return true;
}

FileReader::FileReader(std::FILE* file)
    : m_file(file)
{
    // Size is measured by seeking to the end and back. If that fails, m_size stays 0, remaining()
    // is 0 and every non-empty read fails.
    long start = std::ftell(file);
    if (start >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
        long end = std::ftell(file);
        if (end >= start) {
            m_pos = static_cast<uint64_t>(start);
            m_size = static_cast<uint64_t>(end);
        }
        std::fseek(file, start, SEEK_SET);
    }
}

bool FileReader::read(void* out, uint64_t n)
{
    if (n > remaining())
        return false;
    if (n && std::fread(out, 1, n, m_file) != n)
        return false;
    m_pos += n;
    return true;
}

bool FileReader::skip(uint64_t n)
{
    if (n > remaining() || std::fseek(m_file, static_cast<long>(n), SEEK_CUR) != 0)
        return false;
    m_pos += n;
    return true;
}

bool FileWriter::write(const void* data, uint64_t n)
{
    // A zero-length write succeeds without calling fwrite.
    return n == 0 || std::fwrite(data, 1, n, m_file) == n;
}

} // namespace pnix
