#include "formats/tiff_reader.h"

#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/helper_threads.h"
#include "formats/tiff_pixels.h"
#include "formats/tiff_tags.h"
#include "formats/tiff_writer.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

namespace pnix {
namespace {

// The tags the reader looks at.
constexpr uint16_t kKnownTags[] = {
    TAG_IMAGE_WIDTH,
    TAG_IMAGE_LENGTH,
    TAG_BITS_PER_SAMPLE,
    TAG_COMPRESSION,
    TAG_PHOTOMETRIC,
    TAG_FILL_ORDER,
    TAG_STRIP_OFFSETS,
    TAG_SAMPLES_PER_PIXEL,
    TAG_ROWS_PER_STRIP,
    TAG_STRIP_BYTE_COUNTS,
    TAG_PLANAR_CONFIGURATION,
    TAG_PREDICTOR,
    TAG_COLOR_MAP,
    TAG_TILE_WIDTH,
    TAG_TILE_LENGTH,
    TAG_TILE_OFFSETS,
    TAG_TILE_BYTE_COUNTS,
    TAG_EXTRA_SAMPLES,
    TAG_SAMPLE_FORMAT,
};
constexpr int kKnownTagCount = int(sizeof kKnownTags / sizeof kKnownTags[0]);

enum : int {
    COMPRESSION_NONE = 1,
    COMPRESSION_CCITT_RLE = 2,
    COMPRESSION_LZW = 5,
    COMPRESSION_DEFLATE = 8,
    COMPRESSION_PACKBITS = 32773,
    COMPRESSION_DEFLATE_OLD = 32946,
};

constexpr int64_t kMaxSamples = 64;

// Streamed reading holds two bands of about this many bytes of picture rows (at least a strip
// each), and leaves files whose compressed strips would need more room than this each to the
// whole-picture reader.
constexpr uint64_t kStreamBandBytes = 4u << 20;
constexpr uint64_t kMaxStreamedStripBytes = 64u << 20;

enum : int { WHITE_IS_ZERO = 0, BLACK_IS_ZERO = 1, PHOTOMETRIC_RGB = 2, PHOTOMETRIC_PALETTE = 3 };

// One directory entry of a known tag. Only SHORT, LONG, SSHORT and SLONG values are read; an
// entry of another type is present but yields no values.
struct Field {
    bool present = false;
    bool readable = false;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t dataPos = 0; // where the values start: in the entry itself or at its offset
};

int typeSize(uint16_t type)
{
    switch (type) {
    case TYPE_SHORT:
    case TYPE_SSHORT:
        return 2;
    case TYPE_LONG:
    case TYPE_SLONG:
        return 4;
    default:
        return 0;
    }
}

class TiffData {
public:
    explicit TiffData(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
        , m_little(bytes.size() >= 2 && bytes[0] == 'I' && bytes[1] == 'I')
    {
    }

    uint64_t size() const { return m_bytes.size(); }
    bool little() const { return m_little; }
    // True when n bytes from pos lie inside the file (64-bit, no wrap).
    bool has(uint64_t pos, uint64_t n) const { return pos <= size() && n <= size() - pos; }
    const uint8_t* at(uint64_t pos) const { return m_bytes.data() + pos; }
    // The caller has checked the bytes with has().
    uint16_t u16(uint64_t pos) const { return m_little ? loadLE16(at(pos)) : loadBE16(at(pos)); }
    uint32_t u32(uint64_t pos) const { return m_little ? loadLE32(at(pos)) : loadBE32(at(pos)); }

    // Value i of a field; none when the field is absent, of another type or shorter.
    std::optional<int64_t> value(const Field& f, uint32_t i = 0) const
    {
        if (!f.readable || i >= f.count)
            return std::nullopt;
        switch (f.type) {
        case TYPE_SHORT:
            return u16(f.dataPos + 2 * uint64_t(i));
        case TYPE_SSHORT:
            return int16_t(u16(f.dataPos + 2 * uint64_t(i)));
        case TYPE_LONG:
            return u32(f.dataPos + 4 * uint64_t(i));
        case TYPE_SLONG:
            return int32_t(u32(f.dataPos + 4 * uint64_t(i)));
        default:
            return std::nullopt;
        }
    }

private:
    std::span<const uint8_t> m_bytes;
    bool m_little;
};

struct Directory {
    Field fields[kKnownTagCount];

    // The position of a known tag in kKnownTags, or -1.
    static int indexOf(uint16_t tag)
    {
        for (int i = 0; i < kKnownTagCount; ++i)
            if (kKnownTags[i] == tag)
                return i;
        return -1;
    }
    Field* find(uint16_t tag)
    {
        const int i = indexOf(tag);
        return i < 0 ? nullptr : &fields[i];
    }
    const Field& operator[](uint16_t tag) const
    {
        static const Field absent;
        const int i = indexOf(tag);
        return i < 0 ? absent : fields[i];
    }
};

// Reads the header and the first directory. Every value range of a known tag must lie inside the
// file. Returns 0, or the id of the message that refuses the file.
int readDirectory(const TiffData& data, Directory& dir)
{
    if (data.size() < 8)
        return str::kTiffCorrupt;
    const uint8_t* header = data.at(0);
    if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M')))
        return str::kTiffUnsupportedFormat;
    // 43 is BigTIFF, whose offsets are 8 bytes wide.
    if (data.u16(2) != 42)
        return str::kTiffUnsupportedFormat;
    uint64_t pos = data.u32(4);
    if (!data.has(pos, 2))
        return str::kTiffCorrupt;
    uint32_t entries = data.u16(pos);
    pos += 2;
    if (!data.has(pos, uint64_t(entries) * 12))
        return str::kTiffCorrupt;
    for (uint32_t i = 0; i < entries; ++i) {
        uint64_t entry = pos + uint64_t(i) * 12;
        Field* f = dir.find(data.u16(entry));
        if (!f || f->present)
            continue; // the first entry of a tag counts
        f->present = true;
        f->type = data.u16(entry + 2);
        f->count = data.u32(entry + 4);
        int size = typeSize(f->type);
        if (size == 0)
            continue;
        uint64_t bytes = uint64_t(f->count) * uint64_t(size);
        f->dataPos = bytes <= 4 ? entry + 8 : data.u32(entry + 8);
        if (!data.has(f->dataPos, bytes))
            return str::kTiffCorrupt;
        f->readable = true;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Row conversion: one source row (after decompression and prediction) into one image row.

struct RowFormat {
    int64_t width = 0;
    int64_t pixelStep = 0; // source bytes per pixel (8 and 16 bits)
    int offset[5] = {}; // source byte of each output byte, in a pixel
    const uint8_t* lut[5] = {}; // value map of each output byte, or none
    uint8_t levels[3][16] = {}; // 1 and 4 bits: blue, green, red of each index
};

using ConvertRow = void (*)(const RowFormat& f, const uint8_t* src, uint8_t* dst);

const uint8_t* identityTable()
{
    static const auto table = [] {
        std::vector<uint8_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = uint8_t(i);
        return t;
    }();
    return table.data();
}

// 8 and 16 bits: each output byte takes one source byte (the high byte of a 16-bit sample),
// through its map when Mapped.
template <int N, bool Mapped> void convertSamples(const RowFormat& f, const uint8_t* src, uint8_t* dst)
{
    int o[5];
    const uint8_t* m[5];
    for (int i = 0; i < 5; ++i) {
        o[i] = f.offset[i];
        m[i] = f.lut[i] ? f.lut[i] : identityTable();
    }
    const int64_t step = f.pixelStep;
    for (int64_t x = 0; x < f.width; ++x, src += step, dst += N) {
        if constexpr (Mapped) {
            for (int i = 0; i < N; ++i)
                dst[i] = m[i][src[o[i]]];
        } else {
            for (int i = 0; i < N; ++i)
                dst[i] = src[o[i]];
        }
    }
}

// 8 bits in the order our writer uses (red, green, blue, then opacity before height, nothing
// else in the pixel): the vector exchange of tiff_pixels.h.
template <int N> void convertFileOrder(const RowFormat& f, const uint8_t* src, uint8_t* dst)
{
    exchangeFileOrder(src, dst, f.width, N);
}

// 1 or 4 bits: 8 / Bits pixels a byte, the most significant bits first; a row starts at a byte
// boundary.
template <int Bits> void convertBits(const RowFormat& f, const uint8_t* src, uint8_t* dst)
{
    constexpr int perByte = 8 / Bits;
    constexpr int valueMask = (1 << Bits) - 1;
    for (int64_t x = 0; x < f.width; ++x, dst += 3) {
        int index = (src[x / perByte] >> (8 - Bits * (x % perByte + 1))) & valueMask;
        dst[0] = f.levels[0][index];
        dst[1] = f.levels[1][index];
        dst[2] = f.levels[2][index];
    }
}

// ---------------------------------------------------------------------------------------------
// Strip decoding. Decoders hand their bytes to a RowCollector, which gathers whole source rows and
// passes each to a sink (prediction, then conversion into the image).

class RowSink {
public:
    virtual ~RowSink() = default;
    // `row` holds one whole source row and may be changed.
    virtual void takeRow(uint8_t* row) = 0;
};

class RowCollector {
public:
    // Rows go one by one to `sink` through the one-row `buffer`.
    RowCollector(RowSink& sink, uint8_t* buffer, int64_t rowBytes, int64_t rows)
        : m_sink(&sink)
        , m_buffer(buffer)
        , m_rowBytes(rowBytes)
        , m_rows(rows)
    {
    }
    // Rows stay in `buffer`, which holds `rows` of them one after the other.
    RowCollector(uint8_t* buffer, int64_t rowBytes, int64_t rows)
        : m_buffer(buffer)
        , m_rowBytes(rowBytes)
        , m_rows(rows)
    {
    }

    bool full() const { return m_done >= m_rows; }
    int64_t rowsDone() const { return m_done; }

    // Appends decoded bytes; what comes after the strip's last row is dropped.
    void append(const uint8_t* p, uint64_t n)
    {
        while (n > 0 && !full()) {
            uint64_t take = std::min<uint64_t>(n, uint64_t(m_rowBytes - m_filled));
            std::memcpy(m_buffer + m_filled, p, take);
            commit(take);
            p += take;
            n -= take;
        }
    }
    void fill(uint8_t value, uint64_t n)
    {
        while (n > 0 && !full()) {
            uint64_t take = std::min<uint64_t>(n, uint64_t(m_rowBytes - m_filled));
            std::memset(m_buffer + m_filled, value, take);
            commit(take);
            n -= take;
        }
    }
    // Room left in the current row, for decoders that write in place.
    uint8_t* space(uint64_t& room)
    {
        room = uint64_t(m_rowBytes - m_filled);
        return m_buffer + m_filled;
    }
    void commit(uint64_t n)
    {
        m_filled += int64_t(n);
        if (m_filled == m_rowBytes) {
            if (m_sink)
                m_sink->takeRow(m_buffer);
            else
                m_buffer += m_rowBytes;
            m_filled = 0;
            ++m_done;
        }
    }

private:
    RowSink* m_sink = nullptr;
    uint8_t* m_buffer;
    int64_t m_rowBytes;
    int64_t m_rows;
    int64_t m_filled = 0;
    int64_t m_done = 0;
};

// PackBits. False when the strip ends inside a run.
bool unpackBits(const uint8_t* p, uint64_t n, RowCollector& rows)
{
    uint64_t i = 0;
    while (i < n && !rows.full()) {
        int c = int8_t(p[i++]);
        if (c >= 0) {
            uint64_t length = uint64_t(c) + 1;
            if (length > n - i)
                return false;
            rows.append(p + i, length);
            i += length;
        } else if (c != -128) {
            if (i >= n)
                return false;
            rows.fill(p[i++], uint64_t(1 - c));
        }
    }
    return true;
}

// LZW as TIFF writes it: codes of 9 to 12 bits, 256 clears the table, 257 ends the strip. Since
// TIFF 6.0 codes are packed most significant bit first and the code width grows one code early;
// older writers packed them least significant bit first and grew the width when the table filled
// its width.
//
// Every table entry spells bytes that already lie in the strip's output: the previous code's
// string followed by the first byte of the next one, which is written right after it. So an entry
// is an offset and a length into the output, and a code is decoded by one copy, with no walk
// along prefixes. The single bytes 0..255 sit in a head in front of the output so that they are
// entries like the others.
class LzwDecoder {
public:
    static constexpr uint64_t kHead = 256;
    // Copies move 8 bytes at a time and may run up to 7 bytes past a string's end.
    static constexpr uint64_t kSlack = 16;

    // The bytes a buffer needs for `capacity` bytes of output; the output starts at kHead.
    static uint64_t bufferBytes(uint64_t capacity) { return kHead + capacity + kSlack; }
    // Writes the head; once per buffer.
    static void prepare(uint8_t* buffer)
    {
        for (int i = 0; i < 256; ++i)
            buffer[i] = uint8_t(i);
    }

    LzwDecoder()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            m_offset[i] = i;
            m_length[i] = 1;
        }
    }

    // Decodes a strip into buffer + kHead, stopping after `capacity` bytes. Returns the bytes
    // written, or -1 for a code that names no table entry. The coding is told per strip, as libtiff
    // does: an old strip starts with a clear code packed least significant bit first (bytes 0x00,
    // then an odd byte); in the current coding a clear code starts with 0x80.
    int64_t decode(const uint8_t* p, uint64_t n, uint8_t* buffer, uint64_t capacity)
    {
        const bool old = n >= 2 && p[0] == 0 && (p[1] & 1) != 0;
        return old ? decodeCodes<true>(p, n, buffer, capacity) : decodeCodes<false>(p, n, buffer, capacity);
    }

private:
    static uint64_t load64(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }

    // The code of `width` bits at bit `bitPos`; false when the strip ends first.
    template <bool Old>
    static bool nextCode(const uint8_t* p, uint64_t n, uint64_t& bitPos, int width, uint32_t& code)
    {
        const uint64_t at = bitPos >> 3;
        const int shift = int(bitPos & 7);
        uint64_t v;
        if (n >= 8 && at <= n - 8) {
            v = load64(p + at);
        } else {
            if (bitPos + uint64_t(width) > n * 8)
                return false;
            uint8_t tail[8] = {};
            std::memcpy(tail, p + at, size_t(n - at));
            v = load64(tail);
        }
        if constexpr (Old) {
            code = uint32_t(v >> shift) & ((1u << width) - 1);
        } else {
            v = __builtin_bswap64(v);
            code = uint32_t((v << shift) >> (64 - width));
        }
        bitPos += uint64_t(width);
        return true;
    }

    template <bool Old> int64_t decodeCodes(const uint8_t* p, uint64_t n, uint8_t* base, uint64_t capacity)
    {
        const uint64_t limit = kHead + capacity;
        uint64_t pos = kHead, bitPos = 0;
        int width = 9;
        uint32_t next = 258;
        uint64_t prevOffset = 0;
        uint32_t prevLength = 0; // 0: no previous code since the last clear
        uint32_t code = 0;
        while (pos < limit && nextCode<Old>(p, n, bitPos, width, code)) {
            if (code == 256) {
                width = 9;
                next = 258;
                prevLength = 0;
                continue;
            }
            if (code == 257)
                break;
            uint64_t offset;
            uint32_t length;
            if (code < next) {
                offset = m_offset[code];
                length = m_length[code];
            } else if (code == next && prevLength != 0) {
                // The entry this code defines: the previous string and its own first byte.
                offset = prevOffset;
                length = prevLength + 1;
            } else {
                return -1;
            }
            uint8_t* dst = base + pos;
            const uint8_t* src = base + offset;
            const uint64_t distance = pos - offset;
            if (length > limit - pos) {
                // The strip's rows are full: the rest of the string is dropped.
                for (uint64_t k = 0; k < limit - pos; ++k)
                    dst[k] = src[k];
                pos = limit;
                break;
            }
            if (length <= 8 && distance >= length) {
                const uint64_t v = load64(src);
                std::memcpy(dst, &v, 8);
            } else if (distance >= 8) {
                // Each step reads bytes that are final: before pos, or written by an earlier step.
                for (uint32_t k = 0; k < length; k += 8)
                    std::memcpy(dst + k, src + k, 8);
            } else {
                for (uint32_t k = 0; k < length; ++k)
                    dst[k] = src[k];
            }
            if (prevLength != 0 && next < 4096) {
                m_offset[next] = uint32_t(prevOffset);
                m_length[next] = uint16_t(prevLength + 1);
                ++next;
                if (next == (1u << width) - (Old ? 0 : 1) && width < 12)
                    ++width;
            }
            prevOffset = pos;
            prevLength = length;
            pos += length;
        }
        return int64_t(pos - kHead);
    }

    uint32_t m_offset[4096];
    uint16_t m_length[4096];
};

// Deflate (a zlib stream). False on damaged data; a stream that stops early only ends the strip.
bool inflateStrip(const uint8_t* p, uint64_t n, RowCollector& rows)
{
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = const_cast<Bytef*>(p);
    zs.avail_in = uInt(std::min<uint64_t>(n, UINT32_MAX)); // files are at most kMaxBlockBytes long
    bool ok = true;
    while (!rows.full()) {
        uint64_t room = 0;
        uint8_t* out = rows.space(room);
        zs.next_out = out;
        zs.avail_out = uInt(room);
        int rc = inflate(&zs, Z_NO_FLUSH);
        rows.commit(room - zs.avail_out);
        if (rc == Z_STREAM_END || rc == Z_BUF_ERROR)
            break;
        if (rc != Z_OK) {
            ok = false;
            break;
        }
    }
    inflateEnd(&zs);
    return ok;
}

// Modified Huffman (CCITT Group 3 one-dimensional codes without end-of-line codes). Each colour has
// terminating codes for runs 0..63 and make-up codes for multiples of 64; both share the extended
// make-up codes 1792..2560.
struct HuffmanCode {
    int run;
    const char* bits;
};

constexpr HuffmanCode kWhiteCodes[] = {
    { 0, "00110101" },
    { 1, "000111" },
    { 2, "0111" },
    { 3, "1000" },
    { 4, "1011" },
    { 5, "1100" },
    { 6, "1110" },
    { 7, "1111" },
    { 8, "10011" },
    { 9, "10100" },
    { 10, "00111" },
    { 11, "01000" },
    { 12, "001000" },
    { 13, "000011" },
    { 14, "110100" },
    { 15, "110101" },
    { 16, "101010" },
    { 17, "101011" },
    { 18, "0100111" },
    { 19, "0001100" },
    { 20, "0001000" },
    { 21, "0010111" },
    { 22, "0000011" },
    { 23, "0000100" },
    { 24, "0101000" },
    { 25, "0101011" },
    { 26, "0010011" },
    { 27, "0100100" },
    { 28, "0011000" },
    { 29, "00000010" },
    { 30, "00000011" },
    { 31, "00011010" },
    { 32, "00011011" },
    { 33, "00010010" },
    { 34, "00010011" },
    { 35, "00010100" },
    { 36, "00010101" },
    { 37, "00010110" },
    { 38, "00010111" },
    { 39, "00101000" },
    { 40, "00101001" },
    { 41, "00101010" },
    { 42, "00101011" },
    { 43, "00101100" },
    { 44, "00101101" },
    { 45, "00000100" },
    { 46, "00000101" },
    { 47, "00001010" },
    { 48, "00001011" },
    { 49, "01010010" },
    { 50, "01010011" },
    { 51, "01010100" },
    { 52, "01010101" },
    { 53, "00100100" },
    { 54, "00100101" },
    { 55, "01011000" },
    { 56, "01011001" },
    { 57, "01011010" },
    { 58, "01011011" },
    { 59, "01001010" },
    { 60, "01001011" },
    { 61, "00110010" },
    { 62, "00110011" },
    { 63, "00110100" },
    { 64, "11011" },
    { 128, "10010" },
    { 192, "010111" },
    { 256, "0110111" },
    { 320, "00110110" },
    { 384, "00110111" },
    { 448, "01100100" },
    { 512, "01100101" },
    { 576, "01101000" },
    { 640, "01100111" },
    { 704, "011001100" },
    { 768, "011001101" },
    { 832, "011010010" },
    { 896, "011010011" },
    { 960, "011010100" },
    { 1024, "011010101" },
    { 1088, "011010110" },
    { 1152, "011010111" },
    { 1216, "011011000" },
    { 1280, "011011001" },
    { 1344, "011011010" },
    { 1408, "011011011" },
    { 1472, "010011000" },
    { 1536, "010011001" },
    { 1600, "010011010" },
    { 1664, "011000" },
    { 1728, "010011011" },
};

constexpr HuffmanCode kBlackCodes[] = {
    { 0, "0000110111" },
    { 1, "010" },
    { 2, "11" },
    { 3, "10" },
    { 4, "011" },
    { 5, "0011" },
    { 6, "0010" },
    { 7, "00011" },
    { 8, "000101" },
    { 9, "000100" },
    { 10, "0000100" },
    { 11, "0000101" },
    { 12, "0000111" },
    { 13, "00000100" },
    { 14, "00000111" },
    { 15, "000011000" },
    { 16, "0000010111" },
    { 17, "0000011000" },
    { 18, "0000001000" },
    { 19, "00001100111" },
    { 20, "00001101000" },
    { 21, "00001101100" },
    { 22, "00000110111" },
    { 23, "00000101000" },
    { 24, "00000010111" },
    { 25, "00000011000" },
    { 26, "000011001010" },
    { 27, "000011001011" },
    { 28, "000011001100" },
    { 29, "000011001101" },
    { 30, "000001101000" },
    { 31, "000001101001" },
    { 32, "000001101010" },
    { 33, "000001101011" },
    { 34, "000011010010" },
    { 35, "000011010011" },
    { 36, "000011010100" },
    { 37, "000011010101" },
    { 38, "000011010110" },
    { 39, "000011010111" },
    { 40, "000001101100" },
    { 41, "000001101101" },
    { 42, "000011011010" },
    { 43, "000011011011" },
    { 44, "000001010100" },
    { 45, "000001010101" },
    { 46, "000001010110" },
    { 47, "000001010111" },
    { 48, "000001100100" },
    { 49, "000001100101" },
    { 50, "000001010010" },
    { 51, "000001010011" },
    { 52, "000000100100" },
    { 53, "000000110111" },
    { 54, "000000111000" },
    { 55, "000000100111" },
    { 56, "000000101000" },
    { 57, "000001011000" },
    { 58, "000001011001" },
    { 59, "000000101011" },
    { 60, "000000101100" },
    { 61, "000001011010" },
    { 62, "000001100110" },
    { 63, "000001100111" },
    { 64, "0000001111" },
    { 128, "000011001000" },
    { 192, "000011001001" },
    { 256, "000001011011" },
    { 320, "000000110011" },
    { 384, "000000110100" },
    { 448, "000000110101" },
    { 512, "0000001101100" },
    { 576, "0000001101101" },
    { 640, "0000001001010" },
    { 704, "0000001001011" },
    { 768, "0000001001100" },
    { 832, "0000001001101" },
    { 896, "0000001110010" },
    { 960, "0000001110011" },
    { 1024, "0000001110100" },
    { 1088, "0000001110101" },
    { 1152, "0000001110110" },
    { 1216, "0000001110111" },
    { 1280, "0000001010010" },
    { 1344, "0000001010011" },
    { 1408, "0000001010100" },
    { 1472, "0000001010101" },
    { 1536, "0000001011010" },
    { 1600, "0000001011011" },
    { 1664, "0000001100100" },
    { 1728, "0000001100101" },
};

constexpr HuffmanCode kExtendedMakeUpCodes[] = {
    { 1792, "00000001000" },
    { 1856, "00000001100" },
    { 1920, "00000001101" },
    { 1984, "000000010010" },
    { 2048, "000000010011" },
    { 2112, "000000010100" },
    { 2176, "000000010101" },
    { 2240, "000000010110" },
    { 2304, "000000010111" },
    { 2368, "000000011100" },
    { 2432, "000000011101" },
    { 2496, "000000011110" },
    { 2560, "000000011111" },
};

// A binary code tree: node 0 is the root; a child 0 is no code, a positive child the next node,
// a negative child −(run + 1), the end of a code.
class HuffmanTree {
public:
    template <size_t N> explicit HuffmanTree(const HuffmanCode (&codes)[N])
    {
        m_nodes.push_back({ 0, 0 });
        for (const HuffmanCode& c : codes)
            add(c);
        for (const HuffmanCode& c : kExtendedMakeUpCodes)
            add(c);
    }

    // The run of the next code, -1 for an invalid code (also the end-of-line code), -2 when the
    // bits run out first.
    int decode(const uint8_t* p, uint64_t bitLimit, uint64_t& bitPos) const
    {
        int node = 0;
        for (;;) {
            if (bitPos >= bitLimit)
                return -2;
            int bit = (p[bitPos >> 3] >> (7 - (bitPos & 7))) & 1;
            ++bitPos;
            int child = m_nodes[size_t(node)][size_t(bit)];
            if (child == 0)
                return -1;
            if (child < 0)
                return -child - 1;
            node = child;
        }
    }

private:
    void add(const HuffmanCode& code)
    {
        int node = 0;
        for (const char* b = code.bits; *b; ++b) {
            int bit = *b - '0';
            if (b[1] == 0) {
                m_nodes[size_t(node)][size_t(bit)] = -(code.run + 1);
                break;
            }
            int child = m_nodes[size_t(node)][size_t(bit)];
            if (child <= 0) {
                child = int(m_nodes.size());
                m_nodes[size_t(node)][size_t(bit)] = child;
                m_nodes.push_back({ 0, 0 });
            }
            node = child;
        }
    }

    std::vector<std::array<int, 2>> m_nodes;
};

// Decodes the rows of one strip into packed bits (white 0, black 1, as TIFF stores bilevel
// pixels). Every row starts with a white run at a byte boundary; a run ends with its terminating
// code, which switches the colour. False on an invalid code.
bool decodeModifiedHuffman(const uint8_t* p, uint64_t n, int64_t width, RowCollector& rows)
{
    static const HuffmanTree white(kWhiteCodes);
    static const HuffmanTree black(kBlackCodes);
    const uint64_t bitLimit = n * 8;
    uint64_t bitPos = 0;
    while (!rows.full()) {
        uint64_t room = 0;
        uint8_t* row = rows.space(room);
        std::memset(row, 0, room);
        int64_t x = 0;
        bool isBlack = false;
        for (;;) {
            int run = (isBlack ? black : white).decode(p, bitLimit, bitPos);
            if (run == -2)
                return true; // the strip's bytes are used up; the unfinished row is dropped
            if (run < 0)
                return false;
            if (isBlack) {
                for (int64_t i = x, end = std::min<int64_t>(width, x + run); i < end; ++i)
                    row[i >> 3] |= uint8_t(0x80 >> (i & 7));
            }
            x += run;
            if (run < 64) {
                isBlack = !isBlack;
                if (x >= width)
                    break;
            }
        }
        rows.commit(room);
        bitPos = (bitPos + 7) & ~uint64_t(7);
    }
    return true;
}

// The most source bytes a strip of n bytes can decode to (rows of rowBytes bytes, width pixels),
// so that a few bytes cannot stand for a huge picture. Generous bounds: a real strip stays below.
uint64_t largestStripOutput(int64_t compression, uint64_t n, int64_t width, int64_t rowBytes)
{
    switch (compression) {
    case COMPRESSION_PACKBITS:
        // A count byte and a value byte repeat the value at most 128 times; counting 128 for every
        // byte leaves a strip cut inside its last run a damaged strip rather than a missing one.
        return n * 128;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_DEFLATE_OLD:
        return n * 1032; // the deflate format's limit
    case COMPRESSION_LZW: {
        // Codes take 9 bits or more; after a clear the k-th code spells at most k bytes (each
        // table entry is one byte longer than an earlier one), and no entry is longer than the table.
        constexpr uint64_t longest = 4096;
        const uint64_t codes = n * 8 / 9;
        if (codes <= longest)
            return codes * (codes + 1) / 2;
        return longest * (longest + 1) / 2 + (codes - longest) * longest;
    }
    case COMPRESSION_CCITT_RLE: {
        // Every row takes a byte at least, and no code paints more than 1664 pixels in 6 bits.
        const uint64_t rowMin = std::max<uint64_t>(1, uint64_t(width) * 6 / (1664 * 8));
        return n / rowMin * uint64_t(rowBytes);
    }
    default:
        return n;
    }
}

// ---------------------------------------------------------------------------------------------

class TiffReader final : public RowSink {
public:
    TiffReader(std::span<const uint8_t> file, std::string_view name)
        : m_data(file)
        , m_name(name)
    {
    }

    bool read(ChannelImage& out)
    {
        if (int refusal = readDirectory(m_data, m_dir)) {
            tell(refusal);
            return false;
        }
        if (int refusal = plan()) {
            tell(refusal);
            return false;
        }
        if (m_tooLarge) {
            ReportSystemError(EFBIG, m_name);
            return false;
        }
        if (!m_image.allocate(int(m_width), int(m_height), m_mask))
            return false;
        if (!decodeStrips())
            return false;
        return out.shareFrom(m_image);
    }

    void takeRow(uint8_t* row) override
    {
        if (m_predictor)
            undoPrediction(row);
        m_convert(m_format, row, m_image.mutableBits() + m_y * m_image.stride());
        ++m_y;
    }

private:
    void tell(int id) const { ShowFormattedMessage(id, std::string(m_name)); }

    std::optional<int64_t> value(uint16_t tag, uint32_t i = 0) const { return m_data.value(m_dir[tag], i); }
    int64_t valueOr(uint16_t tag, int64_t fallback) const { return value(tag).value_or(fallback); }

    // Checks the parameters and works out the channel mapping. Returns 0 or a message id.
    int plan()
    {
        // Tiles replace strips: say that the layout is not read rather than that strips are missing.
        if (m_dir[TAG_TILE_WIDTH].present || m_dir[TAG_TILE_LENGTH].present || m_dir[TAG_TILE_OFFSETS].present
            || m_dir[TAG_TILE_BYTE_COUNTS].present)
            return str::kTiffUnsupportedFormat;
        auto width = value(TAG_IMAGE_WIDTH);
        auto height = value(TAG_IMAGE_LENGTH);
        auto photometric = value(TAG_PHOTOMETRIC);
        const Field& offsets = m_dir[TAG_STRIP_OFFSETS];
        const Field& counts = m_dir[TAG_STRIP_BYTE_COUNTS];
        if (!width || !height || !photometric || *width <= 0 || *height <= 0 || !offsets.readable
            || offsets.count == 0 || !counts.readable)
            return str::kTiffMissingParameters;
        if (*photometric < 0 || *photometric > 3)
            return str::kTiffUnsupportedFormat;
        m_width = *width;
        m_height = *height;
        m_photometric = int(*photometric);

        const int colourSamples = m_photometric == PHOTOMETRIC_RGB ? 3 : 1;
        m_bits = valueOr(TAG_BITS_PER_SAMPLE, 1);
        m_samples = valueOr(TAG_SAMPLES_PER_PIXEL, colourSamples);
        if (m_bits != 1 && m_bits != 4 && m_bits != 8 && m_bits != 16)
            return str::kTiffUnsupportedFormat;
        // More samples than any picture program keeps (Photoshop: 56 channels) would only make a
        // small file ask for huge row buffers.
        if (m_samples < colourSamples || m_samples > kMaxSamples)
            return str::kTiffUnsupportedFormat;
        // Bilevel and 4-bit pictures are read one sample a pixel (no 4-bit RGB).
        if (m_bits < 8 && m_samples != 1)
            return str::kTiffUnsupportedFormat;
        // A 16-bit palette index would need a map of 65536 entries.
        if (m_photometric == PHOTOMETRIC_PALETTE && m_bits == 16)
            return str::kTiffUnsupportedFormat;
        if (valueOr(TAG_PLANAR_CONFIGURATION, 1) != 1 || valueOr(TAG_FILL_ORDER, 1) != 1
            || valueOr(TAG_SAMPLE_FORMAT, 1) != 1)
            return str::kTiffUnsupportedFormat;

        m_compression = valueOr(TAG_COMPRESSION, COMPRESSION_NONE);
        switch (m_compression) {
        case COMPRESSION_NONE:
        case COMPRESSION_PACKBITS:
            break;
        case COMPRESSION_CCITT_RLE:
            if (m_bits != 1)
                return str::kTiffUnsupportedFormat;
            break;
        case COMPRESSION_LZW:
        case COMPRESSION_DEFLATE:
        case COMPRESSION_DEFLATE_OLD: {
            int64_t predictor = valueOr(TAG_PREDICTOR, 1);
            if (predictor == 2 && m_bits >= 8)
                m_predictor = true;
            else if (predictor != 1)
                return str::kTiffUnsupportedFormat;
            break;
        }
        default:
            return str::kTiffCompressed;
        }

        if (m_photometric == PHOTOMETRIC_PALETTE) {
            const Field& map = m_dir[TAG_COLOR_MAP];
            if (!map.readable || map.count / 3 < (uint32_t(1) << m_bits))
                return str::kTiffNoPalette;
        }

        // Strips: as many byte counts as offsets, each strip inside the file.
        if (counts.count != offsets.count)
            return str::kTiffCorrupt;
        m_strips = offsets.count;
        for (uint32_t i = 0; i < m_strips; ++i) {
            int64_t at = *m_data.value(offsets, i), size = *m_data.value(counts, i);
            if (at < 0 || size < 0 || !m_data.has(uint64_t(at), uint64_t(size)))
                return str::kTiffCorrupt;
        }
        m_rowsPerStrip = valueOr(TAG_ROWS_PER_STRIP, 0);
        if (m_rowsPerStrip <= 0)
            m_rowsPerStrip = (m_height + m_strips - 1) / m_strips;
        m_rowsPerStrip = std::min(m_rowsPerStrip, m_height);

        mapChannels(colourSamples);
        // Far inside 64 bits: width < 2^32, samples <= 64, bits <= 16.
        m_rowBytes = (m_width * m_samples * m_bits + 7) / 8;
        ChannelLayout layout = ChannelLayout::compute(m_width, m_height, m_mask);
        m_tooLarge = !layout.fits || uint64_t(m_rowBytes) > kMaxBlockBytes;
        if (!m_tooLarge && !stripsCanHoldRows())
            return str::kTiffCorrupt;
        return 0;
    }

    // Every row must lie in a strip that could hold it at its compression's best ratio; else the
    // directory claims more picture than the file has, and the picture is not allocated.
    // Called once the row and picture sizes are known to be below kMaxBlockBytes (no overflow).
    bool stripsCanHoldRows() const
    {
        const Field& counts = m_dir[TAG_STRIP_BYTE_COUNTS];
        if (int64_t(m_strips) * m_rowsPerStrip < m_height)
            return false;
        for (uint32_t s = 0; s < m_strips && int64_t(s) * m_rowsPerStrip < m_height; ++s) {
            const int64_t rows = std::min(m_rowsPerStrip, m_height - int64_t(s) * m_rowsPerStrip);
            const uint64_t n = uint64_t(*m_data.value(counts, s));
            if (largestStripOutput(m_compression, n, m_width, m_rowBytes) < uint64_t(rows * m_rowBytes))
                return false;
        }
        return true;
    }

    // The channel table: which sample feeds blue, green, red, the fourth and the fifth
    // output byte, and the value maps for white-is-zero and palette pictures.
    void mapChannels(int colourSamples)
    {
        const int64_t extra = m_samples - colourSamples;
        // The opacity sample: the first extra sample declared as associated (1) or unassociated
        // (2) alpha; none when any declaration is unknown. Both are opacity as it is: our colour
        // is not premultiplied, and older files of ours declared 1 for it.
        int64_t alpha = -1;
        const Field& declared = m_dir[TAG_EXTRA_SAMPLES];
        uint32_t declarations = uint32_t(std::min<int64_t>(extra, declared.readable ? declared.count : 0));
        for (uint32_t k = 0; k < declarations; ++k) {
            int64_t v = m_data.value(declared, k).value_or(-1);
            if (v < 0 || v > 2) {
                alpha = -1;
                break;
            }
            if (alpha < 0 && v != 0)
                alpha = k;
        }

        int sample[5] = { 0, 0, 0, 0, 0 }; // blue, green, red, fourth, fifth
        if (colourSamples == 3) {
            sample[0] = 2;
            sample[1] = 1;
        }
        if (extra >= 2) {
            // Opacity: the declared sample, else the first extra one (our older files); height:
            // the first extra sample that is not opacity.
            m_mask = MASK_FULL;
            sample[3] = colourSamples + int(alpha <= 0 ? 1 : 0);
            sample[4] = colourSamples + int(alpha >= 0 ? alpha : 0);
        } else if (extra == 1) {
            m_mask = alpha >= 0 ? MASK_BGRA : MASK_BGRH;
            sample[3] = colourSamples;
        } else {
            m_mask = MASK_BGR;
        }
        const int channels = ChannelLayout::compute(1, 1, m_mask).channelCount;

        for (int i = 0; i < 256; ++i)
            m_inverted[i] = uint8_t(255 - i);
        const bool palette = m_photometric == PHOTOMETRIC_PALETTE;
        if (palette) {
            // Entry i: red map[i], green map[n + i], blue map[2n + i], each its high byte.
            const Field& map = m_dir[TAG_COLOR_MAP];
            const uint32_t n = map.count / 3, entries = uint32_t(1) << m_bits;
            for (int c = 0; c < 3; ++c)
                for (uint32_t i = 0; i < entries; ++i)
                    m_palette[2 - c][i] = uint8_t(m_data.value(map, uint32_t(c) * n + i).value_or(0) >> 8);
        }

        m_format.width = m_width;
        if (m_bits >= 8) {
            const int sampleBytes = int(m_bits / 8);
            const int high = m_bits == 16 && m_data.little() ? 1 : 0;
            m_format.pixelStep = m_samples * sampleBytes;
            bool mapped = false;
            for (int i = 0; i < channels; ++i) {
                m_format.offset[i] = sample[i] * sampleBytes + high;
                if (i < 3 && palette)
                    m_format.lut[i] = m_palette[i];
                else if (i < 3 && m_photometric == WHITE_IS_ZERO)
                    m_format.lut[i] = m_inverted;
                mapped = mapped || m_format.lut[i];
            }
            bool fileOrder = !mapped && m_format.pixelStep == channels;
            for (int i = 0; i < channels; ++i)
                fileOrder = fileOrder && m_format.offset[i] == fileOrderSource(i, channels);
            if (fileOrder) {
                m_convert = channels == 3 ? convertFileOrder<3>
                    : channels == 4       ? convertFileOrder<4>
                                          : convertFileOrder<5>;
                return;
            }
            switch (channels * 2 + (mapped ? 1 : 0)) {
            case 6:
                m_convert = convertSamples<3, false>;
                break;
            case 7:
                m_convert = convertSamples<3, true>;
                break;
            case 8:
                m_convert = convertSamples<4, false>;
                break;
            case 9:
                m_convert = convertSamples<4, true>;
                break;
            case 10:
                m_convert = convertSamples<5, false>;
                break;
            default:
                m_convert = convertSamples<5, true>;
                break;
            }
        } else {
            const int levels = 1 << m_bits;
            for (int i = 0; i < levels; ++i) {
                for (int c = 0; c < 3; ++c) {
                    int v = palette ? m_palette[c][i] : i * 255 / (levels - 1);
                    if (m_photometric == WHITE_IS_ZERO)
                        v = 255 - v;
                    m_format.levels[c][i] = uint8_t(v);
                }
            }
            m_convert = m_bits == 1 ? convertBits<1> : convertBits<4>;
        }
    }

    // Horizontal differencing: each sample was stored as its difference from the same sample of
    // the pixel before, modulo 2^bits; 16-bit samples in the file's byte order.
    void undoPrediction(uint8_t* row) const
    {
        const int64_t n = m_samples;
        if (m_bits == 8) {
            for (int64_t i = n; i < m_rowBytes; ++i)
                row[i] = uint8_t(row[i] + row[i - n]);
            return;
        }
        const int64_t values = m_rowBytes / 2;
        const bool little = m_data.little();
        auto get = [&](int64_t i) { return little ? loadLE16(row + 2 * i) : loadBE16(row + 2 * i); };
        for (int64_t i = n; i < values; ++i) {
            uint16_t v = uint16_t(get(i) + get(i - n));
            row[2 * i + (little ? 0 : 1)] = uint8_t(v);
            row[2 * i + (little ? 1 : 0)] = uint8_t(v >> 8);
        }
    }

    void clearRows(int64_t from, int64_t to)
    {
        if (from < to)
            std::memset(
                m_image.mutableBits() + from * m_image.stride(), 0, size_t((to - from) * m_image.stride()));
    }

    // One thread's room for decoding a compressed strip: the strip's source rows (behind the LZW
    // head, with its slack) and the LZW table.
    struct StripScratch {
        MemoryBlock raw;
        std::unique_ptr<LzwDecoder> lzw;
        uint8_t* rows() { return raw.mutableBits() + LzwDecoder::kHead; }
    };

    bool allocateScratch(StripScratch& scratch) const
    {
        if (!scratch.raw.allocate(LzwDecoder::bufferBytes(uint64_t(m_rowsPerStrip * m_rowBytes))))
            return false;
        LzwDecoder::prepare(scratch.raw.mutableBits());
        if (m_compression == COMPRESSION_LZW)
            scratch.lzw = std::make_unique<LzwDecoder>();
        return true;
    }

    int64_t stripRows(uint32_t s) const
    {
        return std::min(m_rowsPerStrip, m_height - int64_t(s) * m_rowsPerStrip);
    }
    const uint8_t* stripBytes(uint32_t s) const
    {
        return m_data.at(uint64_t(*m_data.value(m_dir[TAG_STRIP_OFFSETS], s)));
    }
    uint64_t stripByteCount(uint32_t s) const
    {
        return uint64_t(*m_data.value(m_dir[TAG_STRIP_BYTE_COUNTS], s));
    }

    enum class StripState { Read, Damaged, Invalid };

    // Decodes compressed strip s into scratch.rows(); returns how many whole rows it gave. Invalid:
    // an invalid modified-Huffman code, which refuses the file.
    int64_t decodeStrip(uint32_t s, StripScratch& scratch, StripState& state) const
    {
        const uint8_t* p = stripBytes(s);
        const uint64_t n = stripByteCount(s);
        const int64_t rows = stripRows(s);
        state = StripState::Read;
        if (m_compression == COMPRESSION_LZW) {
            const int64_t bytes
                = scratch.lzw->decode(p, n, scratch.raw.mutableBits(), uint64_t(rows * m_rowBytes));
            if (bytes < 0) {
                state = StripState::Damaged;
                return 0;
            }
            return bytes / m_rowBytes;
        }
        RowCollector collector(scratch.rows(), m_rowBytes, rows);
        switch (m_compression) {
        case COMPRESSION_PACKBITS:
            if (!unpackBits(p, n, collector))
                state = StripState::Damaged;
            break;
        case COMPRESSION_CCITT_RLE:
            if (!decodeModifiedHuffman(p, n, m_width, collector))
                state = StripState::Invalid;
            break;
        default:
            if (!inflateStrip(p, n, collector))
                state = StripState::Damaged;
            break;
        }
        return collector.rowsDone();
    }

    // Decodes every strip into its rows (strip i starts at row i × RowsPerStrip). Rows a strip does
    // not fill are cleared; a damaged strip is cleared whole. False for an invalid modified-Huffman
    // code, and when no strip gave a row: a picture of nothing but cleared rows is no reading.
    bool decodeStrips()
    {
        StripScratch scratch;
        if (m_compression != COMPRESSION_NONE && !allocateScratch(scratch))
            return false;
        bool damageReported = false;
        int64_t covered = 0, rowsRead = 0;
        for (uint32_t s = 0; s < m_strips; ++s) {
            const int64_t first = int64_t(s) * m_rowsPerStrip;
            if (first >= m_height)
                break;
            const int64_t rows = stripRows(s);
            m_y = first;
            int64_t done = 0;
            if (m_compression == COMPRESSION_NONE) {
                const uint8_t* p = stripBytes(s);
                done = std::min<int64_t>(rows, int64_t(stripByteCount(s) / uint64_t(m_rowBytes)));
                for (int64_t r = 0; r < done; ++r)
                    m_convert(
                        m_format, p + r * m_rowBytes, m_image.mutableBits() + (first + r) * m_image.stride());
            } else {
                StripState state;
                done = decodeStrip(s, scratch, state);
                if (state == StripState::Invalid) {
                    tell(str::kTiffCorrupt);
                    return false;
                }
                if (state == StripState::Damaged) {
                    if (!damageReported)
                        tell(str::kTiffCorrupt);
                    damageReported = true;
                    done = 0;
                }
                for (int64_t r = 0; r < done; ++r)
                    takeRow(scratch.rows() + r * m_rowBytes);
            }
            clearRows(first + done, first + rows);
            covered = first + rows;
            rowsRead += done;
        }
        if (rowsRead == 0) {
            if (!damageReported)
                tell(str::kTiffCorrupt);
            return false;
        }
        clearRows(covered, m_height);
        return true;
    }

public:
    // The rows decodeStrips would give, band by band; see streamTiff.
    StreamResult stream(RowBandSink& sink)
    {
        if (readDirectory(m_data, m_dir) != 0 || plan() != 0 || m_tooLarge)
            return StreamResult::NotStreamed;
        const bool uncompressed = m_compression == COMPRESSION_NONE;
        if (!uncompressed && uint64_t(m_rowsPerStrip * m_rowBytes) > kMaxStreamedStripBytes)
            return StreamResult::NotStreamed;
        const int64_t stride = ChannelLayout::compute(m_width, 1, m_mask).stride;
        // Bands of whole strips when strips must be decoded; work is shared out in strips, or in
        // runs of rows when they are read as they are.
        int64_t bandRows = std::max<int64_t>(1, int64_t(kStreamBandBytes) / stride);
        if (!uncompressed)
            bandRows = std::max<int64_t>(1, bandRows / m_rowsPerStrip) * m_rowsPerStrip;
        bandRows = std::min(bandRows, m_height);
        const int64_t unitRows = uncompressed ? std::max<int64_t>(1, bandRows / 16) : m_rowsPerStrip;

        if (!sink.begin(int(m_width), int(m_height), m_mask))
            return StreamResult::SinkStopped;
        // The sink's own row work, where it has some, is done on the helpers too: then each
        // thread decodes a run of rows into a buffer of its own and the sink's bands hold the
        // prepared bytes; else the bands hold the decoded rows.
        const int64_t preparedRow = sink.preparedBytesPerRow();
        const size_t slots = size_t(helperThreadCount());
        MemoryBlock bands[2];
        std::vector<MemoryBlock> runs(preparedRow > 0 ? slots : 0);
        std::vector<StripScratch> scratch(uncompressed ? 0 : slots);
        for (MemoryBlock& band : bands)
            if (!band.allocate(uint64_t(bandRows * (preparedRow > 0 ? preparedRow : stride))))
                return StreamResult::NotStreamed;
        for (MemoryBlock& run : runs)
            if (!run.allocate(uint64_t(unitRows * stride)))
                return StreamResult::NotStreamed;
        for (StripScratch& one : scratch)
            if (!allocateScratch(one))
                return StreamResult::NotStreamed;

        std::atomic<int64_t> rowsRead { 0 };
        std::atomic<bool> damaged { false };
        BandHandOff handOff(sink);
        for (int64_t top = 0, k = 0; top < m_height; top += bandRows, ++k) {
            const int64_t count = std::min(bandRows, m_height - top);
            uint8_t* band = bands[k & 1].mutableBits();
            const int64_t units = (count + unitRows - 1) / unitRows;
            std::atomic<int64_t> nextUnit { 0 };
            std::atomic<size_t> nextSlot { 0 };
            runOnHelpers([&] {
                const size_t slot = std::min(nextSlot++, slots - 1);
                for (int64_t u = nextUnit++; u < units && !damaged; u = nextUnit++) {
                    const int64_t from = top + u * unitRows, to = std::min(from + unitRows, top + count);
                    uint8_t* rows = preparedRow > 0 ? runs[slot].mutableBits() : band + (from - top) * stride;
                    const int64_t read = uncompressed ? readRows(from, to, rows, stride)
                                                      : decodeRows(from, to, scratch[slot], rows, stride);
                    if (read < 0) {
                        damaged = true;
                        continue;
                    }
                    rowsRead += read;
                    if (preparedRow > 0)
                        sink.prepareRows(rows, stride, int(to - from), band + (from - top) * preparedRow);
                }
            });
            if (damaged) {
                handOff.wait();
                return StreamResult::NotStreamed;
            }
            if (!handOff.start(band, preparedRow > 0 ? preparedRow : stride, int(count), preparedRow > 0))
                return StreamResult::SinkStopped;
        }
        if (!handOff.wait())
            return StreamResult::SinkStopped;
        return rowsRead > 0 ? StreamResult::Done : StreamResult::NotStreamed;
    }

private:
    // Uncompressed rows [from, to) into `out`; returns how many came from the file.
    int64_t readRows(int64_t from, int64_t to, uint8_t* out, int64_t stride) const
    {
        int64_t read = 0;
        for (int64_t y = from; y < to; ++y, out += stride) {
            const uint32_t s = uint32_t(y / m_rowsPerStrip);
            const int64_t r = y % m_rowsPerStrip;
            if (s < m_strips
                && r < std::min<int64_t>(stripRows(s), int64_t(stripByteCount(s) / uint64_t(m_rowBytes)))) {
                m_convert(m_format, stripBytes(s) + r * m_rowBytes, out);
                ++read;
            } else {
                std::memset(out, 0, size_t(stride));
            }
        }
        return read;
    }

    // The rows [from, to) of one compressed strip into `out`; returns how many it gave, -1 when the
    // strip is damaged (or the file refused).
    int64_t decodeRows(int64_t from, int64_t to, StripScratch& scratch, uint8_t* out, int64_t stride) const
    {
        const uint32_t s = uint32_t(from / m_rowsPerStrip);
        int64_t done = 0;
        if (s < m_strips) {
            StripState state;
            done = std::min(decodeStrip(s, scratch, state), to - from);
            if (state != StripState::Read)
                return -1;
        }
        for (int64_t r = 0; r < to - from; ++r, out += stride) {
            if (r < done) {
                uint8_t* row = scratch.rows() + r * m_rowBytes;
                if (m_predictor)
                    undoPrediction(row);
                m_convert(m_format, row, out);
            } else {
                std::memset(out, 0, size_t(stride));
            }
        }
        return done;
    }

    TiffData m_data;
    std::string_view m_name;
    Directory m_dir;

    int64_t m_width = 0, m_height = 0, m_bits = 1, m_samples = 1, m_compression = COMPRESSION_NONE;
    int m_photometric = 0;
    bool m_predictor = false;
    uint32_t m_strips = 0;
    int64_t m_rowsPerStrip = 0;
    int64_t m_rowBytes = 0;
    int m_mask = MASK_BGR;
    bool m_tooLarge = false;

    uint8_t m_inverted[256] = {};
    uint8_t m_palette[3][256] = {}; // blue, green, red
    RowFormat m_format;
    ConvertRow m_convert = nullptr;

    ChannelImage m_image;
    int64_t m_y = 0;
};

} // namespace

bool decodeTiff(std::span<const uint8_t> file, ChannelImage& out, std::string_view name)
{
    TiffReader reader(file, name);
    return reader.read(out);
}

StreamResult streamTiff(std::span<const uint8_t> file, RowBandSink& sink)
{
    TiffReader reader(file, {});
    return reader.stream(sink);
}

bool readTiffSize(std::span<const uint8_t> file, int64_t& width, int64_t& height)
{
    TiffData data(file);
    Directory dir;
    if (readDirectory(data, dir) != 0)
        return false;
    auto w = data.value(dir[TAG_IMAGE_WIDTH]);
    auto h = data.value(dir[TAG_IMAGE_LENGTH]);
    if (!w || !h)
        return false;
    width = *w;
    height = *h;
    return true;
}

ImageCodec tiffCodec()
{
    ImageCodec codec;
    codec.extensions = { ".tif", ".tiff" };
    codec.decode = [](std::span<const uint8_t> file, ChannelImage& out, const std::string& name) {
        return decodeTiff(file, out, name);
    };
    codec.encode = [](const ChannelImage& image, MemoryBlock& out) { return encodeTiff(image, out); };
    return codec;
}

} // namespace pnix
