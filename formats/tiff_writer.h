#pragma once
// TIFF export: one uncompressed little-endian image of 8-bit chunky samples in strips of about
// 8 KB. Height and opacity become extra samples, and their names go into a Photoshop
// image-resource block (resource 1006) so that programs that keep extra channels show them.
#include "core/byte_io.h"
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "formats/row_bands.h"

#include <memory>
#include <vector>

namespace pnix {

// Encodes a whole file into `out`. Takes the masks 7 (colour), 15 (colour, height), 23 (colour,
// opacity), 31 (all five), 8 (height alone, as grey) and 24 (height as grey with opacity). Samples
// are red, green, blue, opacity, height in that order where present; opacity is declared as
// unassociated alpha (ExtraSamples 2). Refuses other masks with kTiffWriteBug, and a file that
// would be larger than kMaxBlockBytes with the system's "file too large" text.
bool encodeTiff(const ChannelImage& image, MemoryBlock& out);

// encodeTiff's file written to `out` as the rows come, band by band: the same bytes. begin()
// refuses, without encodeTiff's messages, what encodeTiff refuses. With `widen` the file is that
// of the document's image: encodeTiff of the picture widened by expandToFull (core/channel_convert.h),
// for every mask expandToFull takes.
class TiffBandWriter final : public RowBandSink {
public:
    explicit TiffBandWriter(ByteWriter& out, bool widen = false);
    ~TiffBandWriter() override;
    bool begin(int width, int height, int mask) override;
    bool takeBand(const uint8_t* rows, int64_t stride, int count) override;
    // Prepared rows are the file's: samples in order, without padding.
    int64_t preparedBytesPerRow() const override;
    void prepareRows(const uint8_t* rows, int64_t stride, int count, uint8_t* out) const override;
    bool takePrepared(const uint8_t* bytes, int count) override;
    // True once every row has been written.
    bool complete() const { return m_plan && m_rowsWritten == m_height; }

private:
    struct Plan;
    ByteWriter& m_out;
    bool m_widen;
    std::unique_ptr<Plan> m_plan;
    int m_sourceMask = 0;
    int m_width = 0, m_height = 0, m_rowsWritten = 0;
    std::vector<uint8_t> m_buffer;
};

} // namespace pnix
