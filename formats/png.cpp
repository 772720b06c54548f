#include "formats/png.h"

#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cstring>
#include <png.h>
#include <vector>

// libpng reports errors by longjmp. The functions that call libpng keep only plain data in their
// frames (no destructors are skipped); images and buffers live in the job records outside them.

namespace pnix {
namespace {

// Larger sides are refused before anything is allocated (reading) or written.
constexpr png_uint_32 kMaxPngSide = 1u << 20;
// Ancillary chunks (text, profiles) may not inflate to more than this.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
constexpr png_uint_32 kMaxCachedChunks = 1000;
// Deflate cannot expand one byte into more than 1032: image data that would need a higher ratio
// cannot be in the file, so such a file is refused before its image is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;
// Streamed reading holds two bands of about this many bytes of picture rows.
constexpr uint64_t kStreamBandBytes = 4u << 20;

enum class Failure { None, Damaged, TooLarge, NoMemory };

[[noreturn]] void pngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp)
{
}

struct ReadJob {
    std::span<const uint8_t> file;
    size_t pos = 0;
    ChannelImage* out = nullptr;
    Failure failure = Failure::None;
    // Streamed reading: the sink's hand-off and the two bands it alternates between.
    BandHandOff* handOff = nullptr;
    RowBandSink* sink = nullptr;
    MemoryBlock bands[2];
    bool sinkStopped = false;
};

void readBytes(png_structp png, png_bytep out, size_t n)
{
    auto* job = static_cast<ReadJob*>(png_get_io_ptr(png));
    if (n > job->file.size() - job->pos)
        png_error(png, "truncated");
    std::memcpy(out, job->file.data() + job->pos, n);
    job->pos += n;
}

// Our image mask for 1 to 4 bytes a pixel (grey, grey + alpha, colour, colour + alpha).
int maskForChannels(int channels)
{
    return channels == 1 ? MASK_GREY : channels == 2 ? MASK_GREYA : channels == 3 ? MASK_BGR : MASK_BGRA;
}

int samplesOf(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette indices
    }
}

// Allocates the target; not inlined into the libpng frame so its temporaries end here.
[[gnu::noinline]] bool allocateTarget(ReadJob* job, png_uint_32 width, png_uint_32 height, int mask)
{
    if (!ChannelLayout::compute(width, height, mask).fits) {
        job->failure = Failure::TooLarge;
        return false;
    }
    if (!job->out->allocate(int(width), int(height), mask) || !job->out->mutableBits()) {
        job->out->release();
        job->failure = Failure::NoMemory;
        return false;
    }
    return true;
}

// Reads the header, checks the size and sets the transforms that give our layout. Called under
// the caller's setjmp: errors jump there.
void prepareRead(png_structp png, png_infop info, ReadJob* job, png_uint_32& width, png_uint_32& height,
    int& mask, int& passes)
{
    png_set_read_fn(png, job, readBytes);
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_read_info(png, info);

    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The image's size is checked before its data: first against what one block holds (with the
    // channels the transforms below give), then against what the file can inflate to.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const int finalChannels = colourType == PNG_COLOR_TYPE_GRAY ? 1 + trns
        : colourType == PNG_COLOR_TYPE_GRAY_ALPHA               ? 2
        : colourType == PNG_COLOR_TYPE_RGB_ALPHA                ? 4
                                                                : 3 + trns;
    const int finalMask = maskForChannels(finalChannels);
    if (!ChannelLayout::compute(width, height, finalMask).fits) {
        job->failure = Failure::TooLarge;
        png_error(png, "too large");
    }
    const uint64_t rawRow = (uint64_t(width) * uint64_t(samplesOf(colourType)) * uint64_t(depth) + 7) / 8 + 1;
    if (rawRow * height / kMaxInflateRatio > job->file.size())
        png_error(png, "image data larger than the file can hold");

    // Palettes to RGB, grey below 8 bits to 8 bits, tRNS to alpha; 16-bit samples keep their high
    // byte; colour in the channel order of our images.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_bgr(png);
    passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    mask = maskForChannels(channels);
    if (channels < 1 || channels > 4 || png_get_bit_depth(png, info) != 8)
        png_error(png, "unexpected layout");
}

bool runRead(ReadJob* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!png) {
        job->failure = Failure::NoMemory;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->failure = Failure::NoMemory;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (job->failure == Failure::None)
            job->failure = Failure::Damaged;
        return false;
    }
    png_uint_32 width = 0, height = 0;
    int mask = 0, passes = 0;
    prepareRead(png, info, job, width, height, mask, passes);
    if (!allocateTarget(job, width, height, mask)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (png_get_rowbytes(png, info) > size_t(job->out->stride()))
        png_error(png, "unexpected row size");
    uint8_t* base = job->out->mutableBits();
    const int64_t stride = job->out->stride();
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, base + int64_t(y) * stride, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Streamed reading: bands of rows go to the sink on its own thread while the next band is read.
// Interlaced files need the whole picture and are not streamed.
bool runStream(ReadJob* job)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_uint_32 width = 0, height = 0;
    int mask = 0, passes = 0;
    prepareRead(png, info, job, width, height, mask, passes);
    const int64_t stride = ChannelLayout::compute(int(width), 1, mask).stride;
    if (passes != 1 || png_get_rowbytes(png, info) > uint64_t(stride))
        png_error(png, "not streamed");
    const int64_t bandRows
        = std::min<int64_t>(height, std::max<int64_t>(1, int64_t(kStreamBandBytes) / stride));
    for (MemoryBlock& band : job->bands)
        if (!band.allocate(uint64_t(bandRows * stride)))
            png_error(png, "no memory");
    if (!job->sink->begin(int(width), int(height), mask)) {
        job->sinkStopped = true;
        png_error(png, "stopped");
    }
    for (int64_t top = 0, k = 0; top < int64_t(height); top += bandRows, ++k) {
        const int64_t count = std::min<int64_t>(bandRows, int64_t(height) - top);
        uint8_t* band = job->bands[k & 1].mutableBits();
        for (int64_t y = 0; y < count; ++y)
            png_read_row(png, band + y * stride, nullptr);
        if (!job->handOff->start(band, stride, int(count))) {
            job->sinkStopped = true;
            png_error(png, "stopped");
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct WriteJob {
    const ChannelImage* image = nullptr;
    MemoryBlock* out = nullptr;
    uint64_t used = 0;
    int colourType = 0;
    int samples = 0;
    int picks[4] = {}; // byte position in a source pixel of each PNG sample
    bool direct = false; // the source rows are already the PNG rows
    bool bgr = false;
    int bitDepth = 8; // 16: each byte v goes out as the sample v * 257
    MemoryBlock row;
    Failure failure = Failure::None;
};

void writeBytes(png_structp png, png_bytep data, size_t n)
{
    auto* job = static_cast<WriteJob*>(png_get_io_ptr(png));
    const uint64_t needed = job->used + n;
    if (needed > job->out->size()) {
        if (needed > kMaxBlockBytes) {
            platform::showMessage(str::kImageSizeInvalid);
            job->failure = Failure::NoMemory;
            png_error(png, "too large");
        }
        uint64_t grown = std::min<uint64_t>(
            std::max<uint64_t>({ needed, uint64_t(job->out->size()) * 2, 65536 }), kMaxBlockBytes);
        if (!job->out->resize(grown)) {
            job->failure = Failure::NoMemory;
            png_error(png, "out of memory");
        }
    }
    std::memcpy(job->out->mutableBits() + job->used, data, n);
    job->used = needed;
}

void flushBytes(png_structp)
{
}

// Row y in PNG sample order.
[[gnu::noinline]] const uint8_t* packRow(WriteJob* job, int y)
{
    const uint8_t* s = job->image->pixel(0, y);
    if (job->direct)
        return s;
    uint8_t* d = job->row.mutableBits();
    const int bpp = job->image->bytesPerPixel();
    const int w = job->image->width(), n = job->samples;
    const int* picks = job->picks;
    if (job->bitDepth == 16) {
        // Big-endian v * 257 is the byte v twice.
        for (int x = 0; x < w; ++x, s += bpp, d += 2 * n) {
            for (int i = 0; i < n; ++i)
                d[2 * i] = d[2 * i + 1] = s[picks[i]];
        }
        return job->row.bits();
    }
    for (int x = 0; x < w; ++x, s += bpp, d += n) {
        for (int i = 0; i < n; ++i)
            d[i] = s[picks[i]];
    }
    return job->row.bits();
}

bool runWrite(WriteJob* job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!png) {
        job->failure = Failure::NoMemory;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        job->failure = Failure::NoMemory;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (job->failure == Failure::None)
            job->failure = Failure::Damaged;
        return false;
    }
    png_set_write_fn(png, job, writeBytes, flushBytes);
    const int width = job->image->width(), height = job->image->height();
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), job->bitDepth, job->colourType,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (job->bgr)
        png_set_bgr(png);
    for (int y = 0; y < height; ++y)
        png_write_row(png, packRow(job, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// True when every chunk's declared length fits the bytes that follow it. libpng allocates a text
// chunk's buffer from the declared length before it reads the data, so a damaged length would
// cost gigabytes before the read fails.
bool chunkLengthsFit(std::span<const uint8_t> file)
{
    constexpr uint64_t kSignatureBytes = 8, kChunkOverhead = 12; // length, type, CRC
    uint64_t pos = kSignatureBytes;
    while (pos + 8 <= file.size()) {
        const uint8_t* p = file.data() + pos;
        const uint64_t length = loadBE32(p);
        if (length > file.size() - pos - 8 || file.size() - pos - 8 - length < 4)
            return false;
        if (std::memcmp(p + 4, "IEND", 4) == 0)
            break;
        pos += kChunkOverhead + length;
    }
    return true;
}

} // namespace

StreamResult streamPng(std::span<const uint8_t> file, RowBandSink& sink)
{
    if (!chunkLengthsFit(file))
        return StreamResult::NotStreamed;
    ReadJob job;
    job.file = file;
    job.sink = &sink;
    // Declared after the job, so that a band still with the sink is finished before the job's
    // bands are freed.
    BandHandOff handOff(sink);
    job.handOff = &handOff;
    const bool read = runStream(&job);
    const bool sinkOk = handOff.wait();
    if (job.sinkStopped || !sinkOk)
        return StreamResult::SinkStopped;
    return read ? StreamResult::Done : StreamResult::NotStreamed;
}
struct PngBandWriter::State {
    ByteWriter* out = nullptr;
    uint64_t written = 0;
    bool writeFailed = false;
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width = 0, height = 0, rows = 0, mask = 0;
    std::vector<uint8_t> full; // one row widened to five channels
    std::vector<uint8_t> row; // one row of blue, green, red, opacity
};

namespace {

void streamBytes(png_structp png, png_bytep data, size_t n)
{
    auto* state = static_cast<PngBandWriter::State*>(png_get_io_ptr(png));
    state->written += n;
    // writePng refuses files larger than one block; so does this (its caller then lets it say so).
    if (state->written > kMaxBlockBytes || !state->out->write(data, n)) {
        state->writeFailed = true;
        png_error(png, "not written");
    }
}

} // namespace

PngBandWriter::PngBandWriter(ByteWriter& out)
    : m_state(std::make_unique<State>())
{
    m_state->out = &out;
}

PngBandWriter::~PngBandWriter()
{
    if (m_state->png)
        png_destroy_write_struct(&m_state->png, &m_state->info);
}

bool PngBandWriter::begin(int width, int height, int mask)
{
    State* st = m_state.get();
    if (st->png || width <= 0 || height <= 0 || uint32_t(width) > kMaxPngSide
        || uint32_t(height) > kMaxPngSide)
        return false;
    if (mask != MASK_FULL && mask != MASK_BGR && mask != MASK_GREY && mask != MASK_BGRH && mask != MASK_BGRA
        && mask != MASK_GREYA)
        return false;
    st->width = width;
    st->height = height;
    st->mask = mask;
    st->full.resize(size_t(width) * 5);
    st->row.resize(size_t(width) * 4);
    st->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, st, pngError, pngWarning);
    if (!st->png)
        return false;
    st->info = png_create_info_struct(st->png);
    if (!st->info)
        return false;
    if (setjmp(png_jmpbuf(st->png)))
        return false;
    // What writePng does with a five-channel image: colour and opacity as RGBA, the height dropped.
    png_set_write_fn(st->png, st, streamBytes, flushBytes);
    png_set_IHDR(st->png, st->info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(st->png, st->info);
    png_set_bgr(st->png);
    return true;
}

bool PngBandWriter::takeBand(const uint8_t* rows, int64_t stride, int count)
{
    State* st = m_state.get();
    if (!st->png || count < 0 || count > st->height - st->rows)
        return false;
    if (setjmp(png_jmpbuf(st->png)))
        return false;
    for (int y = 0; y < count; ++y) {
        const uint8_t* s = rows + y * stride;
        if (st->mask != MASK_FULL) {
            expandRowToFull(st->full.data(), s, st->width, st->mask);
            s = st->full.data();
        }
        uint8_t* d = st->row.data();
        for (int x = 0; x < st->width; ++x, s += 5, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = s[4];
        }
        png_write_row(st->png, st->row.data());
        ++st->rows;
    }
    return true;
}

bool PngBandWriter::finish()
{
    State* st = m_state.get();
    if (!st->png || st->rows != st->height)
        return false;
    if (setjmp(png_jmpbuf(st->png)))
        return false;
    png_write_end(st->png, st->info);
    return true;
}

bool readPng(std::span<const uint8_t> file, ChannelImage& out, const std::string& name)
{
    out.release();
    if (!chunkLengthsFit(file)) {
        ReportFormattedError(str::kUnsupportedImageFormat, name);
        return false;
    }
    ReadJob job;
    job.file = file;
    job.out = &out;
    if (runRead(&job))
        return true;
    out.release();
    switch (job.failure) {
    case Failure::TooLarge:
        ReportFormattedError(str::kImageSizeInvalid, name);
        break;
    case Failure::NoMemory:
        break; // the allocator has told the user
    default:
        ReportFormattedError(str::kUnsupportedImageFormat, name);
        break;
    }
    return false;
}

bool writePng(const ChannelImage& image, MemoryBlock& out, int bitsPerSample)
{
    out.release();
    if (bitsPerSample != 8 && bitsPerSample != 16)
        return false;
    WriteJob job;
    job.image = &image;
    job.out = &out;
    job.bitDepth = bitsPerSample;
    auto pick = [&](int bitNumber) { job.picks[job.samples++] = image.channelIndex(bitNumber); };
    const bool alpha = image.hasChannels(CHANNEL_ALPHA);
    if (image.hasChannels(MASK_BGR)) {
        // Samples in our byte order (blue first); libpng's BGR mode writes them as RGB.
        job.colourType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        job.bgr = true;
        pick(0), pick(1), pick(2);
    } else if (image.hasChannels(CHANNEL_HEIGHT)) {
        job.colourType = alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
        pick(3);
    } else if (image.bytesPerPixel() == 1) {
        job.colourType = PNG_COLOR_TYPE_GRAY;
        job.picks[job.samples++] = 0;
    } else {
        return false;
    }
    if (alpha && job.colourType != PNG_COLOR_TYPE_GRAY)
        pick(4);
    if (uint32_t(image.width()) > kMaxPngSide || uint32_t(image.height()) > kMaxPngSide) {
        platform::showMessage(str::kImageSizeInvalid);
        return false;
    }
    // Rows go out as they are when the image holds exactly the PNG samples in that order.
    job.direct = job.bitDepth == 8 && job.samples == image.bytesPerPixel();
    for (int i = 0; i < job.samples; ++i)
        job.direct = job.direct && job.picks[i] == i;
    if (!job.direct && !job.row.allocate(uint64_t(image.width()) * job.samples * uint64_t(job.bitDepth / 8)))
        return false;
    if (!runWrite(&job)) {
        out.release();
        return false;
    }
    return out.resize(job.used);
}

ImageCodec pngCodec()
{
    return { { ".png" },
        [](std::span<const uint8_t> file, ChannelImage& out, const std::string& name) {
            return readPng(file, out, name);
        },
        [](const ChannelImage& image, MemoryBlock& out) { return writePng(image, out); } };
}

} // namespace pnix
