#pragma once
// PNG files through libpng.
//
// Reading: every colour type and bit depth. Grey gives MASK_GREY, grey with alpha MASK_GREYA,
// RGB MASK_BGR and RGBA MASK_BGRA; palettes become RGB (RGBA when they carry transparency), a
// transparent colour (tRNS) becomes an alpha channel, 1, 2 and 4-bit samples are widened to 8
// bits and 16-bit samples keep their high byte. No gamma or colour-space conversion is applied.
//
// Writing, 8 or 16 bits per sample (16: each byte v becomes the sample v * 257, so that 255 is
// still the full scale): MASK_BGR → RGB, MASK_BGRA → RGBA, MASK_GREY → grey, MASK_GREYA →
// grey + alpha. MASK_FULL and MASK_BGRH write their colour (with the alpha when present) and drop
// the height, which PNG has no place for; other masks follow the same rule by the channels they
// hold (colour, else the height channel as grey, else a single channel as grey).
#include "core/byte_io.h"
#include "core/channel_image.h"
#include "core/image_files.h"
#include "core/memory_block.h"
#include "formats/row_bands.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pnix {

// Damaged or unreadable files are refused with the unsupported-format text after `name`, images
// too large for one block with the image-size text. On failure `out` is empty.
bool readPng(std::span<const uint8_t> file, ChannelImage& out, const std::string& name);

// False, with `out` empty, for an image with no channel to write, bits other than 8 and 16, or
// when memory runs out.
bool writePng(const ChannelImage& image, MemoryBlock& out, int bitsPerSample = 8);

// The picture readPng would give, handed to `sink` in bands of a few megabytes; the sink is called
// on a thread of its own while the next band is read. Shows no message: files readPng refuses,
// and interlaced files, give NotStreamed, possibly after some bands.
StreamResult streamPng(std::span<const uint8_t> file, RowBandSink& sink);

// writePng's file of a document's image, written to `out` as the rows come: the picture given
// to begin (any mask expandToFull takes) widened to five channels, whose colour and opacity go out
// as RGBA. finish() ends the file once every row has been written; begin() refuses, without
// writePng's messages, what writePng refuses.
class PngBandWriter final : public RowBandSink {
public:
    explicit PngBandWriter(ByteWriter& out);
    ~PngBandWriter() override;
    PngBandWriter(const PngBandWriter&) = delete;
    PngBandWriter& operator=(const PngBandWriter&) = delete;
    bool begin(int width, int height, int mask) override;
    bool takeBand(const uint8_t* rows, int64_t stride, int count) override;
    bool finish();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// ".png" for the codec table.
ImageCodec pngCodec();

} // namespace pnix
