#include "formats/tiff_writer.h"

#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "formats/tiff_pixels.h"
#include "formats/tiff_tags.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace pnix {
namespace {

// Opacity goes out as unassociated alpha: our colour is not premultiplied by it. (Older files of
// ours said associated alpha, 1; the reader takes both as opacity as it is.)
enum : uint16_t { EXTRA_UNSPECIFIED = 0, EXTRA_UNASSOCIATED_ALPHA = 2 };

constexpr char kSoftware[] = "Written by Pnix(unreliable writer)."; // 36 bytes with its zero
constexpr uint32_t kSoftwareBytes = sizeof kSoftware;
constexpr uint32_t kTargetStripBytes = 8192;

// The channel names of the resource block in Shift-JIS (code page 932), the code page the
// Photoshop readers of these files expect; the same texts as kMaskChannelName and
// kHeightChannelName.
constexpr std::string_view kMaskNameCp932 = "\x83\x7D\x83\x58\x83\x4E";
constexpr std::string_view kHeightNameCp932 = "\x8D\x82\x82\xB3";

// Samples and placement of one file. Offsets are bytes from the start of the file.
struct Layout {
    int samples = 0;
    uint16_t photometric = 0;
    int extraCount = 0;
    uint16_t extra[2] = {};
    std::string_view names[2]; // channel names of the resource block
    int nameCount = 0;
    uint16_t entries = 0;

    uint64_t rowBytes = 0, rowsPerStrip = 0, strips = 0;
    uint64_t bitsPerSampleAt = 0, xResolutionAt = 0, yResolutionAt = 0, softwareAt = 0;
    uint64_t resourcesAt = 0, resourcesLength = 0, resourceDataSize = 0;
    uint64_t stripOffsetsAt = 0, stripByteCountsAt = 0, pixelsAt = 0, fileSize = 0;
};

uint64_t roundUp4(uint64_t n)
{
    return (n + 3) & ~uint64_t(3);
}

// Works out the samples from the mask and where everything goes. False for a mask without colour
// and height, or with only part of the colour.
bool planLayout(int imageWidth, int imageHeight, int imageMask, Layout& l)
{
    const int mask = imageMask & MASK_FULL;
    const int colour = mask & MASK_BGR;
    const bool height = mask & CHANNEL_HEIGHT, alpha = mask & CHANNEL_ALPHA;
    if ((colour != 0 && colour != MASK_BGR) || (colour == 0 && !height))
        return false;

    // Samples red, green, blue, opacity, height where present.
    l.samples = ChannelLayout::compute(1, 1, mask).channelCount;
    if (colour) {
        l.photometric = 2;
        if (alpha) {
            l.extra[l.extraCount++] = EXTRA_UNASSOCIATED_ALPHA;
            l.names[l.nameCount++] = kMaskNameCp932;
        }
        if (height) {
            l.extra[l.extraCount++] = EXTRA_UNSPECIFIED;
            l.names[l.nameCount++] = kHeightNameCp932;
        }
    } else {
        // Height as a grey picture; with opacity, one unassociated alpha sample after it.
        l.photometric = 1;
        if (alpha)
            l.extra[l.extraCount++] = EXTRA_UNASSOCIATED_ALPHA;
    }
    l.entries = uint16_t(15 + (l.extraCount > 0 ? 1 : 0) + (l.nameCount > 0 ? 1 : 0));

    // Strips of at least 8192 bytes (one row when a row is longer), the last one shorter.
    const uint64_t width = uint64_t(imageWidth), rows = uint64_t(imageHeight);
    l.rowBytes = width * uint64_t(l.samples);
    l.rowsPerStrip = std::min<uint64_t>((l.rowBytes + kTargetStripBytes - 1) / l.rowBytes, rows);
    l.strips = (rows + l.rowsPerStrip - 1) / l.rowsPerStrip;

    // Header, directory, next-directory offset and two zero bytes, then the out-of-line values.
    uint64_t at = 8 + 2 + 12 * uint64_t(l.entries) + 4 + 2;
    if (l.samples > 2) {
        l.bitsPerSampleAt = at;
        at += 2 * uint64_t(l.samples);
    }
    l.xResolutionAt = at;
    l.yResolutionAt = at + 8;
    l.softwareAt = at + 16;
    at = roundUp4(l.softwareAt + kSoftwareBytes);
    if (l.nameCount > 0) {
        // "8BIM", id 1006, empty name, data size, the names as counted strings, four zero bytes.
        // The data size counts two bytes besides each name's characters, as the files this
        // program has always written do.
        l.resourcesAt = at;
        l.resourcesLength = 12 + 4;
        for (int i = 0; i < l.nameCount; ++i) {
            l.resourcesLength += 1 + l.names[i].size();
            l.resourceDataSize += 2 + l.names[i].size();
        }
        at = roundUp4(at + l.resourcesLength);
    }
    if (l.strips > 1) {
        l.stripOffsetsAt = at;
        l.stripByteCountsAt = at + 4 * l.strips;
        at += 8 * l.strips;
    }
    l.pixelsAt = at;
    l.fileSize = at + l.rowBytes * rows;
    return true;
}

class LittleEndianOut {
public:
    explicit LittleEndianOut(uint8_t* data)
        : m_data(data)
    {
    }
    void u16(uint64_t at, uint32_t v) { storeLE16(m_data + at, v); }
    // The low 32 bits of v.
    void u32(uint64_t at, uint64_t v) { storeLE32(m_data + at, uint32_t(v)); }
    void bytes(uint64_t at, const void* p, uint64_t n) { std::memcpy(m_data + at, p, n); }

private:
    uint8_t* m_data;
};

// Everything in front of the pixel data: the bytes [0, l.pixelsAt) of the file.
void writeHeader(const Layout& l, uint64_t width, uint64_t height, uint8_t* data)
{
    std::memset(data, 0, l.pixelsAt);
    LittleEndianOut w(data);

    w.bytes(0, "II", 2);
    w.u16(2, 42);
    w.u32(4, 8);
    w.u16(8, l.entries);
    uint64_t entry = 10;
    // `value` is the value itself when it fits the entry's four bytes, else the offset of the
    // values. Two SHORTs go in as shorts(first, second): written as a LONG they land in order.
    auto put = [&](uint16_t tag, uint16_t type, uint64_t count, uint64_t value) {
        w.u16(entry, tag);
        w.u16(entry + 2, type);
        w.u32(entry + 4, count);
        if (type == TYPE_SHORT && count == 1)
            w.u16(entry + 8, uint32_t(value));
        else
            w.u32(entry + 8, value);
        entry += 12;
    };
    auto shorts = [](uint16_t first, uint16_t second) { return uint64_t(first) | uint64_t(second) << 16; };
    put(TAG_NEW_SUBFILE_TYPE, TYPE_LONG, 1, 0);
    put(TAG_IMAGE_WIDTH, TYPE_LONG, 1, width);
    put(TAG_IMAGE_LENGTH, TYPE_LONG, 1, height);
    put(TAG_BITS_PER_SAMPLE, TYPE_SHORT, uint64_t(l.samples),
        l.samples > 2 ? l.bitsPerSampleAt : shorts(8, 8));
    put(TAG_COMPRESSION, TYPE_SHORT, 1, 1); // no compression
    put(TAG_PHOTOMETRIC, TYPE_SHORT, 1, l.photometric);
    put(TAG_STRIP_OFFSETS, TYPE_LONG, l.strips, l.strips > 1 ? l.stripOffsetsAt : l.pixelsAt);
    put(TAG_SAMPLES_PER_PIXEL, TYPE_SHORT, 1, uint64_t(l.samples));
    put(TAG_ROWS_PER_STRIP, TYPE_LONG, 1, l.rowsPerStrip);
    put(TAG_STRIP_BYTE_COUNTS, TYPE_LONG, l.strips, l.strips > 1 ? l.stripByteCountsAt : l.rowBytes * height);
    put(TAG_X_RESOLUTION, TYPE_RATIONAL, 1, l.xResolutionAt);
    put(TAG_Y_RESOLUTION, TYPE_RATIONAL, 1, l.yResolutionAt);
    put(TAG_PLANAR_CONFIGURATION, TYPE_SHORT, 1, 1); // chunky samples
    put(TAG_RESOLUTION_UNIT, TYPE_SHORT, 1, 2); // inches
    put(TAG_SOFTWARE, TYPE_ASCII, kSoftwareBytes, l.softwareAt);
    if (l.extraCount > 0)
        put(TAG_EXTRA_SAMPLES, TYPE_SHORT, uint64_t(l.extraCount), shorts(l.extra[0], l.extra[1]));
    if (l.nameCount > 0)
        put(TAG_PHOTOSHOP_RESOURCES, TYPE_BYTE, l.resourcesLength, l.resourcesAt);
    w.u32(entry, 0); // no next directory

    for (int i = 0; i < l.samples && l.samples > 2; ++i)
        w.u16(l.bitsPerSampleAt + 2 * uint64_t(i), 8);
    for (uint64_t at : { l.xResolutionAt, l.yResolutionAt }) {
        w.u32(at, 72); // 72 pixels per inch
        w.u32(at + 4, 1);
    }
    w.bytes(l.softwareAt, kSoftware, kSoftwareBytes);
    if (l.nameCount > 0) {
        uint64_t at = l.resourcesAt;
        w.bytes(at, "8BIM\x03\xEE\x00\x00", 8); // resource 1006 (alpha channel names), empty name
        storeBE32(data + at + 8, uint32_t(l.resourceDataSize)); // big-endian, as Photoshop's blocks are
        at += 12;
        for (int i = 0; i < l.nameCount; ++i) {
            data[at++] = uint8_t(l.names[i].size());
            w.bytes(at, l.names[i].data(), l.names[i].size());
            at += l.names[i].size();
        }
    }
    if (l.strips > 1) {
        const uint64_t stripBytes = l.rowsPerStrip * l.rowBytes;
        for (uint64_t s = 0; s < l.strips; ++s) {
            uint64_t rows = std::min(l.rowsPerStrip, height - s * l.rowsPerStrip);
            w.u32(l.stripOffsetsAt + 4 * s, l.pixelsAt + s * stripBytes);
            w.u32(l.stripByteCountsAt + 4 * s, rows * l.rowBytes);
        }
    }
}

// Every mask taken keeps all its channels: colour pixels go out in the exchanged order
// (tiff_pixels.h), grey ones (with opacity) as they are, both without the row padding.
void writePixelRows(const Layout& l, const uint8_t* rows, int64_t stride, int count, int width, uint8_t* dst)
{
    for (int y = 0; y < count; ++y, rows += stride, dst += l.rowBytes) {
        if (l.samples >= 3)
            exchangeFileOrder(rows, dst, width, l.samples);
        else
            std::memcpy(dst, rows, l.rowBytes);
    }
}

} // namespace

bool encodeTiff(const ChannelImage& image, MemoryBlock& out)
{
    Layout l;
    if (image.isEmpty() || !planLayout(image.width(), image.height(), image.mask(), l)) {
        platform::showMessage(str::kTiffWriteBug);
        return false;
    }
    if (l.fileSize > kMaxBlockBytes) {
        ReportSystemError(EFBIG);
        return false;
    }
    MemoryBlock block;
    if (!block.allocate(l.fileSize))
        return false;
    uint8_t* data = block.mutableBits();
    writeHeader(l, uint64_t(image.width()), uint64_t(image.height()), data);
    writePixelRows(l, image.bits(), image.stride(), image.height(), image.width(), data + l.pixelsAt);
    out = std::move(block);
    return true;
}

struct TiffBandWriter::Plan : Layout { };

TiffBandWriter::TiffBandWriter(ByteWriter& out, bool widen)
    : m_out(out)
    , m_widen(widen)
{
}

TiffBandWriter::~TiffBandWriter() = default;

bool TiffBandWriter::begin(int width, int height, int mask)
{
    m_plan = std::make_unique<Plan>();
    m_sourceMask = mask;
    if (m_widen) {
        // Masks that expandToFull takes; the file is that of the widened image.
        if (mask != MASK_FULL && mask != MASK_BGR && mask != MASK_GREY && mask != MASK_BGRH
            && mask != MASK_BGRA && mask != MASK_GREYA)
            return false;
        mask = MASK_FULL;
    }
    if (width <= 0 || height <= 0 || !planLayout(width, height, mask, *m_plan)
        || m_plan->fileSize > kMaxBlockBytes)
        return false;
    m_width = width;
    m_height = height;
    m_rowsWritten = 0;
    m_buffer.resize(m_plan->pixelsAt);
    writeHeader(*m_plan, uint64_t(width), uint64_t(height), m_buffer.data());
    return m_out.write(m_buffer.data(), m_buffer.size());
}

bool TiffBandWriter::takeBand(const uint8_t* rows, int64_t stride, int count)
{
    if (!m_plan || count < 0 || count > m_height - m_rowsWritten)
        return false;
    const uint64_t bytes = uint64_t(count) * m_plan->rowBytes;
    if (m_buffer.size() < bytes)
        m_buffer.resize(bytes);
    prepareRows(rows, stride, count, m_buffer.data());
    return takePrepared(m_buffer.data(), count);
}

int64_t TiffBandWriter::preparedBytesPerRow() const
{
    return m_plan ? int64_t(m_plan->rowBytes) : 0;
}

void TiffBandWriter::prepareRows(const uint8_t* rows, int64_t stride, int count, uint8_t* out) const
{
    if (!m_widen || m_sourceMask == MASK_FULL) {
        writePixelRows(*m_plan, rows, stride, count, m_width, out);
        return;
    }
    for (int y = 0; y < count; ++y, rows += stride, out += m_plan->rowBytes) {
        if (widenToFileOrder(rows, out, m_width, m_sourceMask))
            continue;
        // Grey: widened into our order a piece at a time, then exchanged.
        constexpr int kPiece = 256;
        uint8_t full[kPiece * 5];
        const int bytesPerPixel = ChannelLayout::compute(1, 1, m_sourceMask).channelCount;
        for (int x = 0; x < m_width; x += kPiece) {
            const int n = std::min(kPiece, m_width - x);
            expandRowToFull(full, rows + int64_t(x) * bytesPerPixel, n, m_sourceMask);
            exchangeFileOrder(full, out + int64_t(x) * 5, n, 5);
        }
    }
}

bool TiffBandWriter::takePrepared(const uint8_t* bytes, int count)
{
    if (!m_plan || count < 0 || count > m_height - m_rowsWritten)
        return false;
    m_rowsWritten += count;
    return m_out.write(bytes, uint64_t(count) * m_plan->rowBytes);
}

} // namespace pnix
