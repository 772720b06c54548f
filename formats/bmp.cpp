#include "formats/bmp.h"

#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "core/plane_fill.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pnix {
namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kInfoHeaderBytes = 40;
constexpr uint64_t kGreyPaletteBytes = 256 * 4;

enum Compression : uint32_t {
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6,
};

// One colour channel of a bit-field pixel: (word & mask) >> shift gives `bits` bits, which are
// moved to the top of a byte (5 bits: v * 8, so 31 reads as 248) or cut to their top 8 bits.
struct FieldChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    uint8_t extract(uint32_t word) const
    {
        uint32_t v = (word & mask) >> shift;
        return uint8_t(bits >= 8 ? v >> (bits - 8) : v << (8 - bits));
    }
};

// A mask must be one run of set bits (or empty: the channel reads 0).
bool makeField(uint32_t mask, FieldChannel& out)
{
    out = {};
    if (mask == 0)
        return true;
    int shift = std::countr_zero(mask);
    uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0)
        return false;
    out = { mask, shift, std::popcount(run) };
    return true;
}

struct DibInfo {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0; // rows, always positive
    bool topDown = false;
    int bits = 0;
    uint32_t compression = BI_RGB;
    uint32_t coloursUsed = 0;
    uint32_t masks[3] = {}; // red, green, blue
    bool masksInHeader = false;
};

enum class Verdict { Ok, BadFormat, TooLarge };

// Header fields; every length is checked against `size - start` before it is read.
Verdict parseHeader(const uint8_t* data, uint64_t size, uint64_t start, DibInfo& info)
{
    if (start > size || size - start < 4)
        return Verdict::BadFormat;
    const uint8_t* h = data + start;
    info.headerSize = loadLE32(h);
    const uint32_t hs = info.headerSize;
    if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
        return Verdict::BadFormat;
    if (size - start < hs)
        return Verdict::BadFormat;
    if (hs == 12) {
        info.width = loadLE16(h + 4);
        info.height = loadLE16(h + 6); // unsigned: core bitmaps are always bottom-up
        info.bits = int(loadLE16(h + 10));
    } else {
        int32_t w = int32_t(loadLE32(h + 4));
        int32_t ht = int32_t(loadLE32(h + 8));
        if (ht == INT32_MIN)
            return Verdict::BadFormat;
        info.width = w;
        info.topDown = ht < 0;
        info.height = ht < 0 ? -int64_t(ht) : int64_t(ht);
        info.bits = int(loadLE16(h + 14));
        info.compression = loadLE32(h + 16);
        info.coloursUsed = loadLE32(h + 32);
        if (hs >= 52) {
            info.masksInHeader = true;
            for (int i = 0; i < 3; ++i)
                info.masks[i] = loadLE32(h + 40 + 4 * i);
        }
    }
    if (info.width <= 0 || info.height <= 0)
        return Verdict::BadFormat;
    const int b = info.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return Verdict::BadFormat;
    // Every other pairing (also a palette depth with bit fields) would leave pixels undecoded.
    switch (info.compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
        if (b != 8)
            return Verdict::BadFormat;
        break;
    case BI_RLE4:
        if (b != 4)
            return Verdict::BadFormat;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (b != 16 && b != 32)
            return Verdict::BadFormat;
        break;
    default:
        return Verdict::BadFormat;
    }
    if (b <= 8 && info.coloursUsed > (1u << b))
        return Verdict::BadFormat;
    if (!ChannelLayout::compute(info.width, info.height, MASK_BGR).fits)
        return Verdict::TooLarge;
    return Verdict::Ok;
}

using Palette = uint8_t[256][3]; // blue, green, red; indices beyond the table read as black

// Rows of one palette depth, most significant bits first, each row starting on a byte.
void decodeIndexed(
    const uint8_t* src, uint64_t srcStride, int bits, const Palette& pal, ChannelImage& img, bool topDown)
{
    const int w = img.width(), h = img.height();
    const int stride = img.stride();
    uint8_t* base = img.mutableBits();
    for (int r = 0; r < h; ++r) {
        uint8_t* d = base + int64_t(topDown ? r : h - 1 - r) * stride;
        const uint8_t* s = src + uint64_t(r) * srcStride;
        if (bits == 8) {
            for (int x = 0; x < w; ++x, d += 3) {
                const uint8_t* c = pal[s[x]];
                d[0] = c[0], d[1] = c[1], d[2] = c[2];
            }
        } else {
            const int perByte = 8 / bits;
            const unsigned valueMask = (1u << bits) - 1;
            for (int x = 0; x < w; ++x, d += 3) {
                int shift = 8 - bits * (x % perByte + 1);
                const uint8_t* c = pal[(s[x / perByte] >> shift) & valueMask];
                d[0] = c[0], d[1] = c[1], d[2] = c[2];
            }
        }
    }
}

void decodeDirect(const uint8_t* src, uint64_t srcStride, int bits, const FieldChannel* fields,
    ChannelImage& img, bool topDown)
{
    const int w = img.width(), h = img.height();
    const int stride = img.stride();
    uint8_t* base = img.mutableBits();
    const bool plain32
        = bits == 32 && fields[0].mask == 0xFF0000 && fields[1].mask == 0xFF00 && fields[2].mask == 0xFF;
    for (int r = 0; r < h; ++r) {
        uint8_t* d = base + int64_t(topDown ? r : h - 1 - r) * stride;
        const uint8_t* s = src + uint64_t(r) * srcStride;
        if (bits == 24) {
            std::memcpy(d, s, size_t(w) * 3);
        } else if (plain32) {
            for (int x = 0; x < w; ++x, d += 3, s += 4)
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
        } else {
            const int step = bits / 8;
            for (int x = 0; x < w; ++x, d += 3, s += step) {
                uint32_t word = step == 2 ? loadLE16(s) : loadLE32(s);
                d[0] = fields[2].extract(word);
                d[1] = fields[1].extract(word);
                d[2] = fields[0].extract(word);
            }
        }
    }
}

// Run-length pixels; the image is first filled with palette entry 0, decoding starts at the left
// of the bottom row and works upwards. Runs are clipped to the row; a move or a row end that
// leaves the image, or data that ends early, ends the decoding with the rest left at entry 0.
void decodeRle(const uint8_t* p, const uint8_t* end, bool rle8, const Palette& pal, ChannelImage& img)
{
    fill(img.mutableView(), std::nullopt, pal[0][0], pal[0][1], pal[0][2], 0, 0);
    const int w = img.width(), h = img.height();
    const int stride = img.stride();
    uint8_t* base = img.mutableBits();
    int64_t x = 0, row = 0;
    auto put = [&](int64_t px, unsigned index) {
        uint8_t* d = base + (h - 1 - row) * int64_t(stride) + px * 3;
        const uint8_t* c = pal[index];
        d[0] = c[0], d[1] = c[1], d[2] = c[2];
    };
    while (end - p >= 2) {
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            int64_t n = std::min<int64_t>(count, w - x);
            for (int64_t i = 0; i < n; ++i)
                put(x + i, rle8 ? value : (i & 1) ? value & 15 : value >> 4);
            x += n;
        } else if (value == 0) {
            x = 0;
            if (++row >= h)
                return;
        } else if (value == 1) {
            return;
        } else if (value == 2) {
            if (end - p < 2)
                return;
            x = std::min<int64_t>(x + p[0], w);
            row += p[1];
            p += 2;
            if (row >= h)
                return;
        } else {
            const int64_t bytes = rle8 ? value : (value + 1) / 2;
            if (end - p < bytes)
                return;
            int64_t n = std::min<int64_t>(value, w - x);
            for (int64_t i = 0; i < n; ++i)
                put(x + i, rle8 ? p[i] : (i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4);
            x += n;
            p += std::min<int64_t>(end - p, (bytes + 1) & ~int64_t(1));
        }
    }
}

// True when the run-length codes prove the bottom row: they are whole and stay inside the picture
// until they end the row (a row end, a move upwards inside the picture) or fill it to its width.
// An end of bitmap, a code cut short or leaving the row before that proves nothing.
bool firstRowProved(const uint8_t* p, const uint8_t* end, bool rle8, int64_t w, int64_t h)
{
    int64_t x = 0;
    while (end - p >= 2) {
        const unsigned count = p[0], value = p[1];
        p += 2;
        if (count > 0 || value >= 3) {
            // A run, or a literal of `value` indices padded to a whole number of words.
            const int64_t n = count > 0 ? count : value;
            if (n > w - x)
                return false;
            if (count == 0) {
                const int64_t bytes = rle8 ? value : (value + 1) / 2;
                if (end - p < bytes)
                    return false;
                p += std::min<int64_t>(end - p, (bytes + 1) & ~int64_t(1));
            }
            x += n;
            if (x == w)
                return true;
        } else if (value == 0) {
            return true;
        } else if (value == 1) {
            return false;
        } else {
            if (end - p < 2 || p[0] > w - x || p[1] >= h)
                return false;
            if (p[1] > 0)
                return true;
            x += p[0];
            p += 2;
        }
    }
    return false;
}

// A bitmap whose information header starts at `start`. `dataOffset`, when not 0, is the file
// header's offset of the pixels; it counts when it lies after the colour table.
bool readDib(std::span<const uint8_t> bytes, uint64_t start, uint64_t dataOffset, ChannelImage& out,
    const std::string& name)
{
    out.release();
    const uint8_t* data = bytes.data();
    const uint64_t size = bytes.size();
    DibInfo info;
    Verdict verdict = parseHeader(data, size, start, info);
    if (verdict == Verdict::TooLarge) {
        ReportFormattedError(str::kImageSizeInvalid, name);
        return false;
    }
    auto bad = [&] {
        out.release();
        ShowFormattedMessage(str::kDibBadFormat, name); // the text's %s is the name
        return false;
    };
    if (verdict != Verdict::Ok)
        return bad();

    // Bit-field masks after a 40-byte header; the larger headers hold them.
    uint64_t pos = start + info.headerSize;
    const bool fields = info.compression == BI_BITFIELDS || info.compression == BI_ALPHABITFIELDS;
    if (fields && !info.masksInHeader) {
        uint64_t maskBytes = info.compression == BI_ALPHABITFIELDS ? 16 : 12;
        if (size - pos < maskBytes)
            return bad();
        for (int i = 0; i < 3; ++i)
            info.masks[i] = loadLE32(data + pos + 4 * i);
        pos += maskBytes;
    }

    // The colour table: colours-used entries, or 2^bits when that is 0; depths above 8 may carry
    // an unused table that is only skipped.
    const uint64_t entryBytes = info.headerSize == 12 ? 3 : 4;
    const uint64_t entries
        = info.bits <= 8 && info.coloursUsed == 0 ? (uint64_t(1) << info.bits) : info.coloursUsed;
    if ((size - pos) / entryBytes < entries)
        return bad();
    Palette palette = {};
    if (info.bits <= 8) {
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* e = data + pos + i * entryBytes;
            palette[i][0] = e[0], palette[i][1] = e[1], palette[i][2] = e[2];
        }
    }
    pos += entries * entryBytes;
    if (dataOffset > pos)
        pos = dataOffset;
    if (pos > size)
        return bad();
    const uint64_t left = size - pos;

    FieldChannel channel[3];
    if (info.bits == 16 || info.bits == 32) {
        uint32_t defaults16[3] = { 0x7C00, 0x03E0, 0x001F };
        uint32_t defaults32[3] = { 0xFF0000, 0x00FF00, 0x0000FF };
        const uint32_t* m = fields ? info.masks : info.bits == 16 ? defaults16 : defaults32;
        for (int i = 0; i < 3; ++i) {
            if (!makeField(m[i], channel[i]) || (info.bits == 16 && m[i] > 0xFFFF))
                return bad();
        }
    }

    const uint64_t rowBits = uint64_t(info.width) * uint64_t(info.bits);
    const uint64_t srcStride = (rowBits + 31) / 32 * 4;
    const bool rle = info.compression == BI_RLE8 || info.compression == BI_RLE4;
    // The last row may lack its padding; anything shorter is refused.
    if (!rle
        && (left < (rowBits + 7) / 8 || (left - (rowBits + 7) / 8) / srcStride < uint64_t(info.height - 1)))
        return bad();
    // Run-length codes may end the bitmap early, leaving a large picture to palette entry 0, so a
    // few bytes may legally stand for many pixels. Beyond what the codes' runs could paint (255
    // pixels a code), the picture is allocated only once its bottom row proves the codes are the
    // picture the header claims.
    if (rle && uint64_t(info.width) * uint64_t(info.height) > 255 * (left / 2 + 1)
        && !firstRowProved(data + pos, data + size, info.compression == BI_RLE8, info.width, info.height))
        return bad();

    if (!out.allocate(int(info.width), int(info.height), MASK_BGR) || !out.mutableBits()) {
        out.release();
        return false;
    }
    const uint8_t* src = data + pos;
    if (rle)
        decodeRle(src, src + left, info.compression == BI_RLE8, palette, out);
    else if (info.bits <= 8)
        decodeIndexed(src, srcStride, info.bits, palette, out, info.topDown);
    else
        decodeDirect(src, srcStride, info.bits, channel, out, info.topDown);
    return true;
}

bool writeDib(const ChannelImage& image, MemoryBlock& out, bool fileHeader)
{
    out.release();
    ChannelImage src;
    int channels;
    if (image.hasChannels(MASK_BGR)) {
        channels = 3;
        if (!extract(src, image, MASK_BGR))
            return false;
    } else if (image.hasChannels(CHANNEL_HEIGHT) || image.bytesPerPixel() == 1) {
        channels = 1;
        if (image.bytesPerPixel() == 1 ? !src.shareFrom(image) : !extract(src, image, MASK_GREY))
            return false;
    } else {
        return false;
    }
    const int w = src.width(), h = src.height();
    const uint64_t rowBytes = (uint64_t(w) * channels + 3) & ~uint64_t(3);
    const uint64_t paletteBytes = channels == 1 ? kGreyPaletteBytes : 0;
    const uint64_t headerBytes = (fileHeader ? kFileHeaderBytes : 0) + kInfoHeaderBytes + paletteBytes;
    const uint64_t imageBytes = rowBytes * uint64_t(h);
    const uint64_t total = headerBytes + imageBytes;
    if (total > kMaxBlockBytes) {
        platform::showMessage(str::kImageSizeInvalid);
        return false;
    }
    if (!out.allocate(total))
        return false;
    uint8_t* p = out.mutableBits();
    if (!p)
        return false;
    std::memset(p, 0, size_t(headerBytes));
    if (fileHeader) {
        p[0] = 'B';
        p[1] = 'M';
        storeLE32(p + 2, uint32_t(total));
        storeLE32(p + 10, uint32_t(headerBytes));
        p += kFileHeaderBytes;
    }
    storeLE32(p, uint32_t(kInfoHeaderBytes));
    storeLE32(p + 4, uint32_t(w));
    storeLE32(p + 8, uint32_t(h));
    storeLE16(p + 12, 1);
    storeLE16(p + 14, uint32_t(8 * channels));
    storeLE32(p + 20, uint32_t(imageBytes));
    p += kInfoHeaderBytes;
    if (channels == 1) {
        for (int i = 0; i < 256; ++i, p += 4)
            p[0] = p[1] = p[2] = uint8_t(i);
    }
    const size_t pixelBytes = size_t(w) * channels;
    const size_t pad = size_t(rowBytes) - pixelBytes;
    for (int y = h - 1; y >= 0; --y, p += rowBytes) {
        std::memcpy(p, src.pixel(0, y), pixelBytes);
        std::memset(p + pixelBytes, 0, pad);
    }
    return true;
}

} // namespace

bool readBitmapFile(std::span<const uint8_t> file, ChannelImage& out, const std::string& name)
{
    out.release();
    if (file.size() < kFileHeaderBytes || file[0] != 'B' || file[1] != 'M') {
        ShowFormattedMessage(str::kNotBitmapFile, name); // the text's %s is the name
        return false;
    }
    return readDib(file, kFileHeaderBytes, loadLE32(file.data() + 10), out, name);
}

bool readBitmap(std::span<const uint8_t> dib, ChannelImage& out, const std::string& name)
{
    return readDib(dib, 0, 0, out, name);
}

bool writeBitmapFile(const ChannelImage& image, MemoryBlock& out)
{
    return writeDib(image, out, true);
}

bool writeBitmap(const ChannelImage& image, MemoryBlock& out)
{
    return writeDib(image, out, false);
}

bool toDib(const ChannelImage& image, MemoryBlock& dib)
{
    return writeBitmap(image, dib);
}

bool fromDib(ChannelImage& image, const MemoryBlock& dib, const std::string& name)
{
    ChannelImage decoded;
    if (!readBitmap({ dib.bits(), dib.size() }, decoded, name))
        return false;
    return image.shareFrom(decoded);
}

ImageCodec bmpCodec()
{
    return { { ".bmp", ".dib" },
        [](std::span<const uint8_t> file, ChannelImage& out, const std::string& name) {
            return readBitmapFile(file, out, name);
        },
        [](const ChannelImage& image, MemoryBlock& out) { return writeBitmapFile(image, out); } };
}

} // namespace pnix
