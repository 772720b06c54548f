/*
 * Tests TIFF writing and reading at three levels: the writer's files byte by byte, the reader
 * against small files assembled here entry by entry, and both against libtiff's tools and
 * ImageMagick when they are installed. TestTiff::build turns a list of directory entries and
 * strips into a file, and the LZW, modified-Huffman and Deflate helpers supply compressed strips
 * for it. decode runs decodeTiff under recording services, so each test sees which messages were
 * shown and in what text. readCases and refusalCases feed several tests: the exact-pixel and
 * refusal checks, the comparison of the streamed reader with the whole reader, and the
 * random-damage runs. Streaming, band writing and the pixel exchange routines are each checked
 * against the whole-image path they must reproduce.
 */
#include "core/allocator.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "formats/format_test_util.h"
#include "formats/image_stream.h"
#include "formats/row_band_test_util.h"
#include "formats/tiff_pixels.h"
#include "formats/tiff_reader.h"
#include "formats/tiff_writer.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace pnix {
namespace {

using Bytes = std::vector<uint8_t>;

// --- pictures ---------------------------------------------------------------------------------

// A deterministic picture whose bytes differ from channel to channel and pixel to pixel.
ChannelImage makeImage(int width, int height, int mask, int seed = 0)
{
    ChannelImage image;
    EXPECT_TRUE(image.allocate(width, height, mask));
    uint8_t* bits = image.mutableBits();
    // Byte c of pixel (x, y) is x·37 + y·91 + c·53 + seed·17 + (x·y mod 7), cut to 8 bits; e.g.
    // seed 0, pixel (1, 1), channel 0 gives 37 + 91 + 1 = 129. Addressing goes through the stride,
    // so any row padding is left as allocate made it.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < image.bytesPerPixel(); ++c)
                bits[int64_t(y) * image.stride() + x * image.bytesPerPixel() + c]
                    = uint8_t(x * 37 + y * 91 + c * 53 + seed * 17 + (x * y) % 7);
    return image;
}

// The pixel bytes without the row padding.
Bytes pixelBytes(const ChannelImage& image)
{
    Bytes out;
    // Only the pixels of a row are counted, so two images with equal pixels compare equal whatever
    // their strides.
    const int rowBytes = image.width() * image.bytesPerPixel();
    for (int y = 0; y < image.height(); ++y)
        out.insert(out.end(), image.pixel(0, y), image.pixel(0, y) + rowBytes);
    return out;
}

// What the reader gives back for an image the writer wrote: grey becomes three equal colour
// channels (mask 8 reads as 7, mask 24 as 23); other masks come back as they were.
Bytes readBack(const ChannelImage& image, int& mask)
{
    // Any mask lacking blue, green or red counts as grey here; its first byte per pixel is the
    // level and, with opacity, the second is opacity, as the loop below reads them.
    const bool grey = !image.hasChannels(MASK_BGR);
    // Grey comes back as blue-green-red, plus opacity when present; colour masks keep their mask
    // and their bytes are compared unchanged.
    mask = grey ? (image.hasChannels(CHANNEL_ALPHA) ? MASK_BGRA : MASK_BGR) : image.mask();
    if (!grey)
        return pixelBytes(image);
    Bytes out;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const uint8_t* p = image.pixel(x, y);
            // The one grey byte fills blue, green and red alike, the way the reader spreads one
            // sample over three channels.
            out.insert(out.end(), { p[0], p[0], p[0] });
            if (image.hasChannels(CHANNEL_ALPHA))
                out.push_back(p[1]);
        }
    }
    return out;
}

// Copies the encoded block into a vector so files can be compared, patched and decoded by value; a
// failed encode counts as a test failure and the block's bytes are returned as they are.
Bytes encode(const ChannelImage& image)
{
    MemoryBlock block;
    EXPECT_TRUE(encodeTiff(image, block));
    return Bytes(block.bits(), block.bits() + block.size());
}

// --- hand-made files --------------------------------------------------------------------------

enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SSHORT = 8, SLONG = 9 };

// One directory entry for TestTiff::build; count and offset let a test write a count or a value
// offset that disagrees with the values, which is how damaged directories are made.
struct Entry {
    uint16_t tag;
    uint16_t type;
    std::vector<int64_t> values;
    std::optional<uint32_t> count = {}; // written instead of the number of values
    std::optional<uint32_t> offset = {}; // written instead of the values' real place
};

// Bytes of one value: RATIONAL counts 8 because it is one numerator-denominator pair, while BYTE,
// ASCII and any other code count 1. build halves the RATIONAL size because its values vector holds
// the two halves as separate numbers.
int typeBytes(uint16_t type)
{
    return type == SHORT || type == SSHORT ? 2 : type == LONG || type == SLONG ? 4 : type == RATIONAL ? 8 : 1;
}

// A TIFF with one directory at offset 8, its out-of-line values after it and the strips last.
// StripOffsets and StripByteCounts (LONG) are added for the strips unless the entries hold them.
struct TestTiff {
    // Selects 'MM' and most-significant-byte-first numbers for everything put writes; strip bytes
    // are copied as they are in either order.
    bool bigEndian = false;
    std::vector<Entry> entries;
    // Written in order after all the out-of-line values; their sizes and places become the
    // automatic StripByteCounts and StripOffsets.
    std::vector<Bytes> strips;
    std::vector<uint16_t> omit; // tags never added

    Bytes build() const
    {
        // Works on a copy, so the same TestTiff can be built more than once, e.g. once big-endian
        // and once little-endian.
        std::vector<Entry> all = entries;
        // A tag counts as present when an entry carries it or omit names it, so a test that omits
        // 273 or 279 gets a file without that entry at all.
        auto has = [&](uint16_t tag) {
            return std::any_of(all.begin(), all.end(), [&](const Entry& e) { return e.tag == tag; })
                || std::find(omit.begin(), omit.end(), tag) != omit.end();
        };
        // The automatic offsets start as zeros: only their count matters until the layout is
        // known, because the size of the offset array decides where the strips land.
        const bool autoOffsets = !strips.empty() && !has(273);
        if (autoOffsets)
            all.push_back({ 273, LONG, std::vector<int64_t>(strips.size(), 0) });
        if (!strips.empty() && !has(279)) {
            std::vector<int64_t> sizes;
            for (const Bytes& s : strips)
                sizes.push_back(int64_t(s.size()));
            all.push_back({ 279, LONG, sizes });
        }
        // Entries go out in ascending tag order, as a TIFF directory is ordered, whatever order
        // the test listed them in.
        std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

        // Header 8 bytes, entry count 2, 12 per entry and the 4-byte next-directory offset: seven
        // entries put the first out-of-line value at 8 + 2 + 84 + 4 = 98.
        const uint64_t dataStart = 8 + 2 + 12 * all.size() + 4;
        uint64_t at = dataStart;
        std::vector<uint64_t> places;
        for (const Entry& e : all) {
            // Size of the values in bytes; e.g. three SHORT bits-per-sample values take 6 bytes
            // and go out of line, while one SHORT or LONG fits the entry's 4-byte field and gets
            // place 0.
            uint64_t size = e.values.size() * uint64_t(typeBytes(e.type)) / (e.type == RATIONAL ? 2 : 1);
            places.push_back(size <= 4 ? 0 : at);
            if (size > 4)
                at += (size + 1) & ~uint64_t(1);
        }
        // Only now is the end of the values known: strip i starts at `at` plus the sizes of strips
        // 0..i−1, e.g. strips of 4 and 2 bytes after values ending at 122 sit at 122 and 126.
        if (autoOffsets) {
            for (Entry& e : all) {
                if (e.tag != 273)
                    continue;
                uint64_t s = at;
                for (size_t i = 0; i < strips.size(); ++i) {
                    e.values[i] = int64_t(s);
                    s += strips[i].size();
                }
            }
        }

        // Zero-filled to the end of the values; the strips are appended afterwards, so the offsets
        // computed from `at` match where insert puts them.
        Bytes out(at);
        // Writes the low n bytes of v at pos, least significant first or, for big-endian files,
        // most significant first; the 4-byte value 8 becomes 08 00 00 00 or 00 00 00 08.
        auto put = [&](uint64_t pos, uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                out[pos + uint64_t(i)] = uint8_t(v >> (8 * (bigEndian ? n - 1 - i : i)));
        };
        // Byte order mark, then 42 and the first directory's offset 8, both in the file's order;
        // these are the 8 bytes the header refusal cases patch.
        out[0] = out[1] = bigEndian ? 'M' : 'I';
        put(2, 42, 2);
        put(4, 8, 4);
        put(8, all.size(), 2);
        for (size_t i = 0; i < all.size(); ++i) {
            const Entry& e = all[i];
            uint64_t pos = 10 + 12 * i;
            put(pos, e.tag, 2);
            put(pos + 2, e.type, 2);
            // The number of values, halved for RATIONAL pairs, unless the entry overrides it; an
            // override leaves the values themselves unchanged.
            put(pos + 4, e.count.value_or(uint32_t(e.values.size() / (e.type == RATIONAL ? 2 : 1))), 4);
            // Values of 4 bytes or less go into the entry's own value field at pos + 8,
            // left-justified; larger ones go to their reserved place.
            uint64_t valuesAt = places[i] ? places[i] : pos + 8;
            // The offset field is written when the values are out of line, or when a forced offset
            // replaces in-line values; a forced offset then points elsewhere while out-of-line
            // values still sit at their real place.
            if (places[i] || e.offset)
                put(pos + 8, e.offset.value_or(uint32_t(places[i])), 4);
            // Values are skipped only when they would be in line and a forced offset already fills
            // that field, so the override is never overwritten.
            if (places[i] || !e.offset) {
                // RATIONAL values are written as 4-byte halves, so {72, 1} becomes numerator 72
                // followed by denominator 1.
                int size = e.type == RATIONAL ? 4 : typeBytes(e.type);
                for (size_t k = 0; k < e.values.size(); ++k)
                    put(valuesAt + k * uint64_t(size), uint64_t(e.values[k]), size);
            }
        }
        // Strips follow the values back to back in the listed order, with no padding between them.
        for (const Bytes& s : strips)
            out.insert(out.end(), s.begin(), s.end());
        return out;
    }
};

// Values are the entry's numbers as written, one per value, e.g. shortEntry(259, { 5 }) sets
// compression 5.
Entry shortEntry(uint16_t tag, std::vector<int64_t> values)
{
    return { tag, SHORT, std::move(values) };
}

Entry longEntry(uint16_t tag, std::vector<int64_t> values)
{
    return { tag, LONG, std::move(values) };
}

// The usual entries of a strip image: size, bits, photometric and samples per pixel.
std::vector<Entry> basics(int width, int height, int bits, int photometric, int samples)
{
    // Width and height go as LONG and BitsPerSample repeats `bits` once per sample, so three
    // samples give a 6-byte out-of-line array. No compression entry is added; the uncompressed
    // read cases are built this way.
    return { longEntry(256, { width }), longEntry(257, { height }),
        shortEntry(258, std::vector<int64_t>(size_t(samples), bits)), shortEntry(262, { photometric }),
        shortEntry(277, { samples }) };
}

TestTiff stripImage(int width, int height, int bits, int photometric, int samples, std::vector<Bytes> strips,
    std::vector<Entry> more = {})
{
    // Entries in `more` are appended after the basics, not merged, and build does not remove
    // duplicates, so the callers pass only tags the basics lack.
    TestTiff t;
    t.entries = basics(width, height, bits, photometric, samples);
    t.entries.insert(t.entries.end(), more.begin(), more.end());
    t.strips = std::move(strips);
    return t;
}

// Rows of modified-Huffman codes, each row starting at a byte boundary.
Bytes huffmanRows(const std::vector<std::vector<std::string>>& rows)
{
    // Each code word is a string of '0' and '1'; a row's words are joined, padded with zeros to a
    // whole byte and packed first bit into the most significant bit, e.g. "1000", "11", "1100"
    // make 1000111100 plus six zero bits: bytes 0x8F 0x00.
    Bytes out;
    for (const auto& row : rows) {
        std::string bits;
        for (const std::string& code : row)
            bits += code;
        while (bits.size() % 8)
            bits += '0';
        for (size_t i = 0; i < bits.size(); i += 8)
            out.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    }
    return out;
}

Bytes deflateBytes(const Bytes& raw)
{
    // compressBound gives the most compress can need, so one call suffices; compress writes zlib's
    // wrapped format (header and checksum around the deflate data), and the buffer is cut to the
    // size it reports.
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// LZW codes of the given widths, most significant bit first.
Bytes lzwCodes(const std::vector<std::pair<int, int>>& codes)
{
    // Each code goes into acc below the earlier bits; whole bytes leave from the top and the last
    // partial byte is padded with zero bits on the right. Nine-bit codes 256 and 'A' (65) give
    // 100000000 001000001: bytes 0x80, 0x10, then 01 waiting.
    Bytes out;
    uint32_t acc = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        acc = acc << width | uint32_t(code);
        count += width;
        while (count >= 8) {
            out.push_back(uint8_t(acc >> (count - 8)));
            count -= 8;
        }
    }
    if (count > 0)
        out.push_back(uint8_t(acc << (8 - count)));
    return out;
}

// Our own LZW encoder, of either coding: since TIFF 6.0 codes go most significant bit first and
// widen one code early; old-style codes go least significant bit first and widen when the
// decoder's table fills the width. Starts with a clear code, clears again before the table is
// full, ends with code 257.
// With clearWhenFull false the table fills to its last entry and the codes go on without a clear.
Bytes lzwEncode(const Bytes& data, bool oldStyle, bool clearWhenFull = true)
{
    Bytes out;
    uint32_t acc = 0;
    int count = 0, width = 9;
    // Old style fills acc from its low end and sends the low byte first; the current coding
    // appends below, as lzwCodes does, and sends the high byte first. Either way count, the number
    // of pending bits, is under 8 after each call.
    auto put = [&](uint32_t code) {
        if (oldStyle) {
            acc |= code << count;
            for (count += width; count >= 8; count -= 8, acc >>= 8)
                out.push_back(uint8_t(acc));
        } else {
            acc = acc << width | code;
            for (count += width; count >= 8; count -= 8)
                out.push_back(uint8_t(acc >> (count - 8)));
        }
    };
    // Maps (code of a string, next byte) to the code of the longer string; single bytes are codes
    // 0..255 and need no entry.
    std::map<std::pair<uint32_t, uint8_t>, uint32_t> table;
    uint32_t next = 258; // our next entry
    uint32_t decoderNext = 258; // the decoder's, one code behind ours
    // True until the first code after a clear has been sent: that code adds no decoder entry,
    // since the decoder has no previous string to extend.
    bool first = true;
    // The clear code goes out at the width in use before the reset to 9, as a decoder reads it at
    // the old width.
    auto clear = [&] {
        put(256);
        width = 9;
        table.clear();
        next = decoderNext = 258;
        first = true;
    };
    // The decoder adds an entry for every code but the first after a clear, then widens.
    auto emit = [&](uint32_t code) {
        put(code);
        // The current coding widens when the decoder's next entry reaches 2^width − 1, one code
        // early; the old coding at 2^width. From 9 bits the current coding moves to 10 once entry
        // 511 is due, the old one at 512. Width stops at 12.
        if (!first && ++decoderNext == (1u << width) - (oldStyle ? 0 : 1) && width < 12)
            ++width;
        first = false;
    };
    clear();
    // w is the code of the longest string matched so far; for empty data nothing is started and
    // only the clear and end codes are written.
    uint32_t w = data.empty() ? 0 : data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        auto found = table.find({ w, data[i] });
        if (found != table.end()) {
            w = found->second;
            continue;
        }
        // The match ends at data[i]: w is sent, and w followed by data[i] becomes a new entry
        // unless the table is at its limit.
        emit(w);
        // With clearing, entries stop at 4092 and the next unmatched byte triggers a clear;
        // without it, entries go up to 4095 and the table then stays fixed while codes go on at 12
        // bits.
        if (next < (clearWhenFull ? 4093u : 4096u))
            table[{ w, data[i] }] = next++;
        else if (clearWhenFull)
            clear();
        // The unmatched byte starts the next string; right after a clear it is sent as a literal,
        // which the decoder reads without a table entry.
        w = data[i];
    }
    // Sends the last string; with empty data nothing is pending.
    if (!data.empty())
        emit(w);
    // End of information, written at the current width.
    put(257);
    if (count > 0)
        out.push_back(uint8_t(oldStyle ? acc : acc << (8 - count)));
    return out;
}

// Samples of 16 levels in a fixed random order: LZW finds strings in them, and a few thousand of
// them take every code width.
Bytes randomSamples(size_t n, unsigned seed)
{
    // Values step by 17 from 0 to 255, and the fixed seed gives the same bytes on every run.
    std::mt19937 random(seed);
    Bytes out(n);
    for (uint8_t& b : out)
        b = uint8_t(random() % 16 * 17);
    return out;
}

// What the reader makes of 8-bit grey (1) or RGB (3) samples: blue, green, red.
Bytes samplesAsBgr(const Bytes& samples, int perPixel)
{
    Bytes out;
    // For perPixel 1 all three outputs are s[0]; for 3 they are s[2], s[1], s[0], the RGB order
    // reversed. A trailing partial pixel is dropped by the loop bound.
    for (size_t i = 0; i + size_t(perPixel) <= samples.size(); i += size_t(perPixel)) {
        const uint8_t* s = &samples[i];
        out.insert(out.end(), { s[perPixel - 1], s[perPixel / 2], s[0] });
    }
    return out;
}

// The outcome of one decodeTiff call: its result, the image, the string id of every message shown
// in order, and the full text of the first, in which tests look for the file name.
struct Decoded {
    bool ok = false;
    ChannelImage image;
    std::vector<int> messages;
    std::string firstText;
};

Decoded decode(const Bytes& file, std::string_view name = "test.tif")
{
    // Messages are captured for this call only instead of being shown; the name is passed on so
    // tests can find it in a message's text.
    platform::ScopedRecordingServices services;
    Decoded d;
    d.ok = decodeTiff(file, d.image, name);
    for (const auto& m : services.messages.shown)
        d.messages.push_back(m.stringId);
    if (!services.messages.shown.empty())
        d.firstText = services.messages.shown[0].text;
    return d;
}

// ---------------------------------------------------------------------------------------------
// Writer layout

void le16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void le32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// One 12-byte entry whose value field is a 32-bit number, as for LONG values and offsets; SHORT
// values kept in the entry need shortEntryInPlace instead.
void entry(Bytes& b, uint16_t tag, uint16_t type, uint32_t count, uint32_t value)
{
    le16(b, tag);
    le16(b, type);
    le32(b, count);
    le32(b, value);
}
// A SHORT entry whose values sit in the value field as two 16-bit halves, left-justified, the
// second 0 when the count is 1.
void shortEntryInPlace(Bytes& b, uint16_t tag, uint32_t count, uint16_t first, uint16_t second = 0)
{
    le16(b, tag);
    le16(b, SHORT);
    le32(b, count);
    le16(b, first);
    le16(b, second);
}
void softwareString(Bytes& b)
{
    // sizeof includes the terminating zero, so the text appended here is the 36 bytes the Software
    // entries count.
    const char text[] = "Written by Pnix(unreliable writer).";
    b.insert(b.end(), text, text + sizeof text);
}

TEST(TiffWriter, GreyPixelIsByteExact)
{
    // 1 x 1 height image: 15 entries, BitsPerSample 8 in place, photometric 1, one strip of 1 byte.
    ChannelImage image;
    ASSERT_TRUE(image.allocate(1, 1, MASK_GREY));
    image.mutableBits()[0] = 0x5A;

    // Header of a little-endian file whose only directory starts at 8.
    Bytes want = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    le16(want, 15);
    entry(want, 254, LONG, 1, 0);
    entry(want, 256, LONG, 1, 1);
    entry(want, 257, LONG, 1, 1);
    shortEntryInPlace(want, 258, 1, 8);
    shortEntryInPlace(want, 259, 1, 1);
    shortEntryInPlace(want, 262, 1, 1);
    // The strip starts at 248, after the directory and its out-of-line values, as the size checks
    // below confirm.
    entry(want, 273, LONG, 1, 248);
    shortEntryInPlace(want, 277, 1, 1);
    entry(want, 278, LONG, 1, 1);
    entry(want, 279, LONG, 1, 1);
    // Resolutions are out of line: 8 + 2 + 15·12 + 4 = 194, plus the two-byte gap, puts the first
    // at 196, the second at 204 and the 36-byte software text at 212, ending at 248.
    entry(want, 282, RATIONAL, 1, 196);
    entry(want, 283, RATIONAL, 1, 204);
    shortEntryInPlace(want, 284, 1, 1);
    shortEntryInPlace(want, 296, 1, 2);
    entry(want, 305, ASCII, 36, 212);
    le32(want, 0); // next directory
    le16(want, 0); // gap
    ASSERT_EQ(want.size(), 196u);
    // Both resolutions are 72 over 1, in the order of entries 282 and 283.
    for (int i = 0; i < 2; ++i) {
        le32(want, 72);
        le32(want, 1);
    }
    softwareString(want);
    ASSERT_EQ(want.size(), 248u);
    // The single pixel byte is the whole strip, written unchanged.
    want.push_back(0x5A);

    EXPECT_EQ(encode(image), want);
}

TEST(TiffWriter, ColourWithOpacityIsByteExact)
{
    // 2 x 2 of mask 23: samples R, G, B, A; opacity declared as unassociated alpha (2); the
    // resource block names the one extra channel.
    ChannelImage image = makeImage(2, 2, MASK_BGRA);

    // With 17 entries, 8 + 2 + 204 + 4 = 218, plus the gap, puts BitsPerSample's four SHORTs at
    // 220, the resolutions at 228 and 236, the software text at 244 and the 23-byte resource block
    // at 280, ending at 303.
    Bytes want = { 'I', 'I', 42, 0, 8, 0, 0, 0 };
    le16(want, 17);
    entry(want, 254, LONG, 1, 0);
    entry(want, 256, LONG, 1, 2);
    entry(want, 257, LONG, 1, 2);
    entry(want, 258, SHORT, 4, 220);
    shortEntryInPlace(want, 259, 1, 1);
    shortEntryInPlace(want, 262, 1, 2);
    entry(want, 273, LONG, 1, 304);
    shortEntryInPlace(want, 277, 1, 4);
    entry(want, 278, LONG, 1, 2);
    entry(want, 279, LONG, 1, 16);
    entry(want, 282, RATIONAL, 1, 228);
    entry(want, 283, RATIONAL, 1, 236);
    shortEntryInPlace(want, 284, 1, 1);
    shortEntryInPlace(want, 296, 1, 2);
    entry(want, 305, ASCII, 36, 244);
    shortEntryInPlace(want, 338, 1, 2);
    entry(want, 34377, BYTE, 23, 280);
    le32(want, 0);
    le16(want, 0);
    ASSERT_EQ(want.size(), 220u);
    // BitsPerSample 8 for each of the four samples; four SHORTs no longer fit in the entry, hence
    // offset 220.
    for (int i = 0; i < 4; ++i)
        le16(want, 8);
    for (int i = 0; i < 2; ++i) {
        le32(want, 72);
        le32(want, 1);
    }
    softwareString(want);
    ASSERT_EQ(want.size(), 280u);
    const uint8_t block[] = { '8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0, 0, 0, 0, 8, // data size 8
        6, 0x83, 0x7D, 0x83, 0x58, 0x83, 0x4E, // "マスク"
        0, 0, 0, 0 };
    want.insert(want.end(), std::begin(block), std::end(block));
    want.push_back(0); // up to a multiple of 4
    ASSERT_EQ(want.size(), 304u);
    // The file wants red, green, blue, opacity: the in-memory blue, green, red, opacity with blue
    // and red exchanged.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const uint8_t* p = image.pixel(x, y);
            want.insert(want.end(), { p[2], p[1], p[0], p[3] });
        }

    EXPECT_EQ(encode(image), want);
}

TEST(TiffWriter, FullImagePlacesStripsAndNamesAsLaidOut)
{
    // 100 x 50 of mask 31: 17 entries, next-directory offset at 214, zero gap at 218, BitsPerSample
    // at 220, resolutions at 230 and 238, software at 246, resource block at 284 (28 bytes),
    // 17 rows a strip in 3 strips (arrays at 312 and 324), pixels at 336.
    ChannelImage image = makeImage(100, 50, MASK_FULL, 3);
    Bytes file = encode(image);
    ASSERT_EQ(file.size(), 336u + 100 * 50 * 5);
    // Readers of little-endian 16- and 32-bit values at a file offset, since the writer's files
    // start with 'II'.
    auto u16 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };

    struct Want {
        uint16_t tag, type;
        uint32_t count, value;
    };
    const Want entries[] = {
        { 254, LONG, 1, 0 },
        { 256, LONG, 1, 100 },
        { 257, LONG, 1, 50 },
        { 258, SHORT, 5, 220 },
        { 259, SHORT, 1, 1 },
        { 262, SHORT, 1, 2 },
        { 273, LONG, 3, 312 },
        { 277, SHORT, 1, 5 },
        { 278, LONG, 1, 17 },
        { 279, LONG, 3, 324 },
        { 282, RATIONAL, 1, 230 },
        { 283, RATIONAL, 1, 238 },
        { 284, SHORT, 1, 1 },
        { 296, SHORT, 1, 2 },
        { 305, ASCII, 36, 246 },
        { 338, SHORT, 2, 2 | 0 << 16 }, // opacity as unassociated alpha, then height unspecified
        { 34377, BYTE, 28, 284 },
    };
    ASSERT_EQ(u16(8), 17u);
    // Each entry is checked by tag, type, count and value field; for SHORTs in place the value
    // field holds the first SHORT in its low half, which is why ExtraSamples reads 2 | 0 << 16.
    for (size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(entries[i].tag);
        size_t at = 10 + 12 * i;
        EXPECT_EQ(u16(at), entries[i].tag);
        EXPECT_EQ(u16(at + 2), entries[i].type);
        EXPECT_EQ(u32(at + 4), entries[i].count);
        EXPECT_EQ(u32(at + 8), entries[i].value);
    }
    EXPECT_EQ(u32(214), 0u);
    EXPECT_EQ(u16(218), 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(u16(220 + 2 * size_t(i)), 8u);
    EXPECT_EQ(u32(230), 72u);
    EXPECT_EQ(u32(234), 1u);
    EXPECT_EQ(u32(238), 72u);
    EXPECT_EQ(u32(242), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[246])), "Written by Pnix(unreliable writer).");
    // The software text ends at 282; the two zero bytes after it bring the resource block to 284.
    EXPECT_EQ(u16(282), 0u);
    const Bytes block = { '8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0, 0, 0, 0, 14, // data size 14
        6, 0x83, 0x7D, 0x83, 0x58, 0x83, 0x4E, // "マスク"
        4, 0x8D, 0x82, 0x82, 0xB3, // "高さ"
        0, 0, 0, 0 };
    EXPECT_EQ(Bytes(file.begin() + 284, file.begin() + 312), block);
    // Rows of 100·5 = 500 bytes, 17 to a strip: 8500, 8500, and the last 16 rows 8000, back to
    // back from 336.
    const uint32_t offsets[] = { 336, 336 + 8500, 336 + 17000 }, counts[] = { 8500, 8500, 8000 };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(u32(312 + 4 * i), offsets[i]);
        EXPECT_EQ(u32(324 + 4 * i), counts[i]);
    }
    // Samples red, green, blue, opacity, height; rows without padding.
    for (auto [x, y] :
        { std::pair { 0, 0 }, std::pair { 99, 0 }, std::pair { 0, 17 }, std::pair { 99, 49 } }) {
        // Corners and the first row of the second strip (y = 17); the five bytes of pixel (x, y)
        // are at 336 + (y·100 + x)·5.
        const uint8_t* p = image.pixel(x, y);
        // Memory holds blue, green, red, height, opacity; the file order exchanges red and blue
        // and puts opacity before height.
        const Bytes want = { p[2], p[1], p[0], p[4], p[3] };
        size_t at = 336 + (size_t(y) * 100 + size_t(x)) * 5;
        EXPECT_EQ(Bytes(file.begin() + long(at), file.begin() + long(at) + 5), want) << x << "," << y;
    }
}

TEST(TiffWriter, EntriesFollowTheMask)
{
    // mask, size -> entries, photometric, samples, extra samples (in the entry), resource block
    // length, rows per strip, strip count.
    struct Case {
        int mask, width, height;
        uint32_t entries, photometric, samples, extraCount, extraValues, resourceLength, rowsPerStrip, strips;
    };
    // Rows per strip in these cases are the fewest rows reaching 8192 bytes, capped by the height:
    // 1000-byte rows take 9 (9000 bytes, so 20 rows make strips of 9, 9 and 2), 8192-byte rows
    // take 1, and the 3 × 2 pictures keep both rows in one strip.
    const Case cases[] = {
        { MASK_BGR, 5, 1, 15, 2, 3, 0, 0, 0, 1, 1 }, { MASK_BGRH, 3, 2, 17, 2, 4, 1, 0, 21, 2, 1 },
        { MASK_BGRA, 3, 2, 17, 2, 4, 1, 2, 23, 2, 1 }, { MASK_FULL, 3, 2, 17, 2, 5, 2, 2, 28, 2, 1 },
        { MASK_GREY, 8192, 3, 15, 1, 1, 0, 0, 0, 1, 3 }, // a row of 8192 bytes: one row a strip
        { MASK_GREYA, 3, 2, 16, 1, 2, 1, 2, 0, 2, 1 }, // grey with one unassociated alpha sample
        { MASK_BGR, 4097, 2, 15, 2, 3, 0, 0, 0, 1, 2 }, // rows longer than 8192 bytes
        { MASK_GREY, 1000, 20, 15, 1, 1, 0, 0, 0, 9, 3 }, // 9000-byte strips, 2000 in the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " " << c.width << "x" << c.height);
        Bytes file = encode(makeImage(c.width, c.height, c.mask));
        auto u16 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
        auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
        ASSERT_EQ(u16(8), c.entries);
        std::optional<uint32_t> photometric, samples, rows, strips, extraCount, extraValues, resources;
        // Only the entries of interest are picked out by tag; their order is covered by the
        // byte-exact tests.
        for (uint32_t i = 0; i < c.entries; ++i) {
            size_t at = 10 + 12 * i;
            switch (u16(at)) {
            case 262:
                photometric = u16(at + 8);
                break;
            case 277:
                samples = u16(at + 8);
                break;
            case 278:
                rows = u32(at + 8);
                break;
            case 273:
                // For StripOffsets the count field, not the value, gives the number of strips.
                strips = u32(at + 4);
                break;
            case 338:
                // The count and first SHORT of ExtraSamples; with one extra sample the second half
                // of the field is unused.
                extraCount = u32(at + 4), extraValues = u16(at + 8);
                break;
            case 34377:
                resources = u32(at + 4);
                break;
            }
        }
        EXPECT_EQ(photometric, c.photometric);
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(rows, c.rowsPerStrip);
        EXPECT_EQ(strips, c.strips);
        // Absent entries count as 0, so cases without extra samples or resource block expect 0
        // there.
        EXPECT_EQ(extraCount.value_or(0), c.extraCount);
        EXPECT_EQ(extraValues.value_or(0), c.extraValues);
        EXPECT_EQ(resources.value_or(0), c.resourceLength);
    }
}

TEST(TiffWriter, RefusesMasksWithoutColourOrHeight)
{
    // Opacity alone, blue alone, red with green, and blue with height: none has all three colours,
    // and none is a grey mask.
    for (int mask :
        { CHANNEL_ALPHA, CHANNEL_BLUE, CHANNEL_RED | CHANNEL_GREEN, CHANNEL_BLUE | CHANNEL_HEIGHT }) {
        SCOPED_TRACE(mask);
        platform::ScopedRecordingServices services;
        MemoryBlock out;
        EXPECT_FALSE(encodeTiff(makeImage(2, 2, mask), out));
        EXPECT_TRUE(out.isEmpty());
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, str::kTiffWriteBug);
    }
    platform::ScopedRecordingServices services;
    MemoryBlock out;
    // An image never allocated is refused as well, with one message whose id is not checked.
    EXPECT_FALSE(encodeTiff(ChannelImage(), out));
    EXPECT_EQ(services.messages.shown.size(), 1u);
}

TEST(TiffWriter, ChannelNamesAreTheStringTableTextsInShiftJis)
{
    // The resource block carries the names in code page 932; iconv tells whether those bytes are
    // the string table's texts.
    if (std::system("command -v iconv >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "iconv is missing";
    Bytes file = encode(makeImage(2, 2, MASK_FULL));
    // The names follow the resource block's 12-byte header at 284; each is a length byte and then
    // its bytes, so the first name's bytes are 1..6 and the second's length byte is at 7.
    const std::string names(reinterpret_cast<const char*>(&file[284 + 12]), 12);
    auto toUtf8 = [](const std::string& cp932) {
        // iconv converts a file, so the bytes go through a temporary file named by process id,
        // removed afterwards.
        std::string path = (std::filesystem::temp_directory_path()
            / ("pnix-tiff-name-" + std::to_string(::getpid()) + ".txt"))
                               .string();
        std::ofstream(path, std::ios::binary) << cp932;
        std::string text;
        // A failed popen leaves text empty, and the comparisons below then fail.
        if (FILE* pipe = popen(("iconv -f CP932 -t UTF-8 " + path).c_str(), "r")) {
            char buffer[64];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                text.append(buffer, n);
            pclose(pipe);
        }
        std::filesystem::remove(path);
        return text;
    };
    EXPECT_EQ(toUtf8(names.substr(1, 6)), loadString(str::kMaskChannelName));
    EXPECT_EQ(toUtf8(names.substr(8, 4)), loadString(str::kHeightChannelName));
}

TEST(TiffPixels, ExchangeMatchesTheScalarOrder)
{
    // The vector loops against the orders written out: red and blue change places, and of five
    // bytes the last two; every length covers the vector steps and the scalar tail.
    const std::vector<int> orders[] = { { 2, 1, 0 }, { 2, 1, 0, 3 }, { 2, 1, 0, 4, 3 } };
    // The test skips when iconv is absent; here every order runs with every count.
    for (const std::vector<int>& order : orders) {
        const int n = int(order.size());
        // Counts 0 to 40 cover an empty row, rows shorter than one vector step, and every
        // remainder after whole steps.
        for (int count = 0; count <= 40; ++count) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << count << " pixels");
            // The source has 32 more bytes than the pixels need, and dst and want start as 0xEE,
            // so any write past count·n bytes shows as a difference.
            Bytes src(size_t(count * n) + 32), dst(src.size(), 0xEE), want(src.size(), 0xEE);
            // i·13 + 1 takes each value once in 256 (13 is odd) and buffers stay under 232 bytes,
            // so no two source bytes are equal and a byte taken from the wrong place shows.
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = uint8_t(i * 13 + 1);
            // Byte i of pixel x is source byte order[i] of the same pixel; for 5 bytes the order
            // is 2, 1, 0, 4, 3.
            for (int x = 0; x < count; ++x)
                for (int i = 0; i < n; ++i)
                    want[size_t(x * n + i)] = src[size_t(x * n + order[size_t(i)])];
            exchangeFileOrder(src.data(), dst.data(), count, n);
            EXPECT_EQ(dst, want); // nothing written after the last pixel
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

TEST(TiffRoundTrip, EveryMaskTheWriterTakesComesBack)
{
    const int masks[] = { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL };
    // A single pixel, odd sizes, rows of 4097 pixels (over 8192 bytes at two or more bytes a
    // pixel) and 1300 rows of 7, which take many strips.
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 3, 2 }, { 100, 50 }, { 4097, 3 }, { 7, 1300 } };
    for (int mask : masks) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " " << w << "x" << h);
            // The mask doubles as the seed, so each mask gets different bytes.
            ChannelImage image = makeImage(w, h, mask, mask);
            Decoded d = decode(encode(image));
            ASSERT_TRUE(d.ok);
            EXPECT_TRUE(d.messages.empty());
            int wantMask = 0;
            // readBack gives both the mask and the bytes expected: grey masks come back as colour.
            Bytes want = readBack(image, wantMask);
            EXPECT_EQ(d.image.mask(), wantMask);
            EXPECT_EQ(d.image.size(), image.size());
            EXPECT_TRUE(pixelBytes(d.image) == want);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reader: what the pixels become

struct ReadCase {
    const char* name;
    // A complete file from TestTiff::build, reused as an original by the streaming and damage
    // tests.
    Bytes file;
    int mask;
    int width, height;
    Bytes pixels; // unpadded, in channel order (blue, green, red, then height and/or opacity)
};

std::vector<ReadCase> readCases()
{
    std::vector<ReadCase> cases;
    // Each file is built once, when its case is added.
    auto add = [&](const char* name, const TestTiff& t, int mask, int w, int h, Bytes pixels) {
        cases.push_back({ name, t.build(), mask, w, h, std::move(pixels) });
    };
    // Each level repeated for blue, green and red, the reader's form of one grey sample.
    auto grey = [](const std::vector<int>& values) {
        Bytes out;
        for (int v : values)
            out.insert(out.end(), { uint8_t(v), uint8_t(v), uint8_t(v) });
        return out;
    };

    // Bilevel, 10 wide: each row takes 2 bytes and the six unused bits (set here) are skipped.
    const Bytes bilevel = { 0b10100000, 0b01111111, 0xFF, 0xC0 };
    // White-is-zero: bit 1 is black (0) and bit 0 white (255); row 1's bits 1010000001 give 0,
    // 255, 0, six times 255, then 0, and row 2 is ten 1 bits.
    add("1 bit white-is-zero", stripImage(10, 2, 1, 0, 1, { bilevel }), MASK_BGR, 10, 2,
        grey({ 0, 255, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Black-is-zero inverts the same bits: 1 is white.
    add("1 bit black-is-zero", stripImage(10, 2, 1, 1, 1, { bilevel }), MASK_BGR, 10, 2,
        grey({ 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 }));
    // Four-bit levels scale by 17: nibbles 0, F, 7 give 0, 255, 119, and the fourth nibble only
    // fills out the first row's second byte.
    add("4 bit grey, odd width", stripImage(3, 2, 4, 1, 1, { { 0x0F, 0x7A, 0x21, 0x30 } }), MASK_BGR, 3, 2,
        grey({ 0, 255, 119, 34, 17, 51 }));
    // White-is-zero inverts the scaled level: 0 → 255, F → 0, 7 → 255 − 119 = 136.
    add("4 bit white-is-zero", stripImage(3, 1, 4, 0, 1, { { 0x0F, 0x70 } }), MASK_BGR, 3, 1,
        grey({ 255, 0, 136 }));

    // Palette entry i: red i, green 16 i, blue 255 - i (high bytes of the map).
    auto colourMap = [](int entries) {
        // A ColorMap holds all reds, then all greens, then all blues, 16 bits each; the low bytes
        // differ from the high ones so that taking anything but the high byte would show.
        std::vector<int64_t> map;
        for (int i = 0; i < entries; ++i)
            map.push_back(i << 8 | 0x7F);
        for (int i = 0; i < entries; ++i)
            map.push_back((i * 16 & 255) << 8);
        for (int i = 0; i < entries; ++i)
            map.push_back((255 - i) << 8 | 0xFF);
        return map;
    };
    // Expected blue, green, red of index i from the high bytes of colourMap: 255 − i, 16·i mod
    // 256, i.
    auto paletteBgr = [](std::initializer_list<int> indices) {
        Bytes out;
        for (int i : indices)
            out.insert(out.end(), { uint8_t(255 - i), uint8_t(i * 16), uint8_t(i) });
        return out;
    };
    // Byte 0x12 holds indices 1 and 2 and byte 0x3F indices 3 and 15, high nibble first.
    add("4 bit palette: both nibbles index the map",
        stripImage(4, 1, 4, 3, 1, { { 0x12, 0x3F } }, { shortEntry(320, colourMap(16)) }), MASK_BGR, 4, 1,
        paletteBgr({ 1, 2, 3, 15 }));
    // One bit an index: the bits 010 pick entries 0, 1, 0 of a two-entry map.
    add("1 bit palette", stripImage(3, 1, 1, 3, 1, { { 0b01000000 } }, { shortEntry(320, colourMap(2)) }),
        MASK_BGR, 3, 1, paletteBgr({ 0, 1, 0 }));
    {
        // Opacity 0x44 and 0x99 follow each pixel's colour; index 200 maps to green 200·16 mod 256
        // = 128.
        Bytes want = paletteBgr({ 200, 7 });
        want.insert(want.begin() + 3, 0x44);
        want.push_back(0x99);
        add("8 bit palette with opacity",
            stripImage(2, 1, 8, 3, 2, { { 200, 0x44, 7, 0x99 } },
                { shortEntry(320, colourMap(256)), shortEntry(338, { 2 }) }),
            MASK_BGRA, 2, 1, want);
    }

    // 16 bits: the high-order byte of each sample in the file's byte order.
    {
        // Read big-endian the samples are 0x11AA, 0x22BB, 0x33CC, ...; the same bytes read
        // little-endian are 0xAA11, 0xBB22, ..., so the two cases expect opposite bytes of each
        // pair.
        TestTiff big = stripImage(
            2, 1, 16, 2, 3, { { 0x11, 0xAA, 0x22, 0xBB, 0x33, 0xCC, 0x44, 0xDD, 0x55, 0xEE, 0x66, 0xFF } });
        big.bigEndian = true;
        add("16 bit RGB big-endian", big, MASK_BGR, 2, 1, { 0x33, 0x22, 0x11, 0x66, 0x55, 0x44 });
        TestTiff little = big;
        little.bigEndian = false;
        add("16 bit RGB little-endian", little, MASK_BGR, 2, 1, { 0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0xDD });
    }
    // Little-endian 0x1000 and 0xF0FF have high bytes 0x10 and 0xF0, which white-is-zero inverts
    // to 0xEF and 0x0F.
    add("16 bit grey white-is-zero", stripImage(2, 1, 16, 0, 1, { { 0x00, 0x10, 0xFF, 0xF0 } }), MASK_BGR, 2,
        1, grey({ 0xEF, 0x0F }));

    // Extra samples.
    const Bytes rgbx = { 10, 20, 30, 40 };
    // Samples 10, 20, 30 are red, green, blue; the fourth (40) is the one each case's ExtraSamples
    // decides.
    add("RGBA without ExtraSamples: the fourth sample is height", stripImage(1, 1, 8, 2, 4, { rgbx }),
        MASK_BGRH, 1, 1, { 30, 20, 10, 40 });
    add("ExtraSamples 2 is opacity, read as it is",
        stripImage(1, 1, 8, 2, 4, { rgbx }, { shortEntry(338, { 2 }) }), MASK_BGRA, 1, 1, { 30, 20, 10, 40 });
    add("ExtraSamples 1 (older files of ours) is opacity as it is",
        stripImage(1, 1, 8, 2, 4, { rgbx }, { shortEntry(338, { 1 }) }), MASK_BGRA, 1, 1, { 30, 20, 10, 40 });
    add("ExtraSamples 0 is height", stripImage(1, 1, 8, 2, 4, { rgbx }, { shortEntry(338, { 0 }) }),
        MASK_BGRH, 1, 1, { 30, 20, 10, 40 });
    // Value 3 is none of 0, 1 or 2, so the sample is read as height, as with no entry.
    add("an unknown ExtraSamples value chooses no opacity",
        stripImage(1, 1, 8, 2, 4, { rgbx }, { shortEntry(338, { 3 }) }), MASK_BGRH, 1, 1, { 30, 20, 10, 40 });
    const Bytes rgbxy = { 10, 20, 30, 40, 50 };
    // With two extras and no entry, 40 is opacity and 50 height; memory puts height before
    // opacity, hence 50, 40.
    add("five samples without ExtraSamples: opacity then height", stripImage(1, 1, 8, 2, 5, { rgbxy }),
        MASK_FULL, 1, 1, { 30, 20, 10, 50, 40 });
    add("five samples as we write them (2, 0)",
        stripImage(1, 1, 8, 2, 5, { rgbxy }, { shortEntry(338, { 2, 0 }) }), MASK_FULL, 1, 1,
        { 30, 20, 10, 50, 40 });
    // The declared order decides: 40 is unspecified, so height, and 50 is opacity.
    add("opacity declared second (0, 2)", stripImage(1, 1, 8, 2, 5, { rgbxy }, { shortEntry(338, { 0, 2 }) }),
        MASK_FULL, 1, 1, { 30, 20, 10, 40, 50 });
    // Of three extras the first unspecified one (40) becomes height and the opacity sample (60) is
    // kept; the second unspecified one (50) has no channel left and is dropped.
    add("three extras, opacity third (0, 0, 1)",
        stripImage(1, 1, 8, 2, 6, { { 10, 20, 30, 40, 50, 60 } }, { shortEntry(338, { 0, 0, 1 }) }),
        MASK_FULL, 1, 1, { 30, 20, 10, 40, 60 });
    // The grey level fills three channels and opacity follows as read.
    add("grey with alpha", stripImage(2, 1, 8, 1, 2, { { 7, 200, 9, 0 } }, { shortEntry(338, { 2 }) }),
        MASK_BGRA, 2, 1, { 7, 7, 7, 200, 9, 9, 9, 0 });
    // 7 becomes 255 − 7 = 248 while opacity 200 keeps its value.
    add("white-is-zero inverts the colour only",
        stripImage(1, 1, 8, 0, 2, { { 7, 200 } }, { shortEntry(338, { 2 }) }), MASK_BGRA, 1, 1,
        { 248, 248, 248, 200 });

    // Strips and compressions.
    add("strips placed by RowsPerStrip",
        stripImage(2, 3, 8, 1, 1, { { 1, 2, 3, 4 }, { 5, 6 } }, { longEntry(278, { 2 }) }), MASK_BGR, 2, 3,
        grey({ 1, 2, 3, 4, 5, 6 }));
    // The first strip decodes to 1, 2, 3 for two 2-byte rows: row 0 is complete, row 1 has one
    // byte only and stays 0, and no message is shown.
    add("a short strip leaves its missing rows 0",
        stripImage(2, 3, 8, 1, 1, { { 2, 1, 2, 3 }, { 1, 5, 6 } },
            { longEntry(278, { 2 }), shortEntry(259, { 32773 }) }),
        MASK_BGR, 2, 3, grey({ 1, 2, 0, 0, 5, 6 }));
    // PackBits: literal of 3, run of 4, a no-op, literal of 1, run of 4 over a row boundary.
    add("PackBits",
        stripImage(
            6, 2, 8, 1, 1, { { 2, 1, 2, 3, 0xFD, 9, 0x80, 0, 4, 0xFD, 8 } }, { shortEntry(259, { 32773 }) }),
        MASK_BGR, 6, 2, grey({ 1, 2, 3, 9, 9, 9, 9, 4, 8, 8, 8, 8 }));

    // Modified Huffman, 10 wide, white-is-zero: white 255, black 0; each row starts white at a
    // byte boundary. Rows: white 3, black 2, white 5; white 0, black 10; white 2, black 8.
    {
        // Existing code words are only joined and packed by huffmanRows; each row's runs add up to
        // the width.
        Bytes strip
            = huffmanRows({ { "1000", "11", "1100" }, { "00110101", "0000100" }, { "0111", "000101" } });
        add("modified Huffman", stripImage(10, 3, 1, 0, 1, { strip }, { shortEntry(259, { 2 }) }), MASK_BGR,
            10, 3,
            grey({ 255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0,
                0, 0, 0, 0, 0, 0 }));
        // Under black-is-zero the colours of the codes map the other way: white-coded pixels read
        // 0 and black-coded ones 255.
        Bytes wide = huffmanRows({ { "11011", "00110101" }, { "00110101", "0000001111", "0000110111" } });
        Bytes want;
        for (int i = 0; i < 64; ++i)
            want.insert(want.end(), { 0, 0, 0 });
        for (int i = 0; i < 64; ++i)
            want.insert(want.end(), { 255, 255, 255 });
        add("modified Huffman make-up codes, black-is-zero",
            stripImage(64, 2, 1, 1, 1, { wide }, { shortEntry(259, { 2 }) }), MASK_BGR, 64, 2, want);
    }

    // Deflate and LZW with the horizontal predictor.
    {
        // Predictor 2 stores each sample as the difference from the same sample one pixel to the
        // left, row by row; the first pixel of a row stays as it is.
        const Bytes raw = { 10, 20, 30, 11, 22, 33, 250, 5, 1, 100, 100, 100 }; // 2 x 2 RGB
        Bytes diff = raw;
        // Row 0: 11 − 10 = 1, 22 − 20 = 2, 33 − 30 = 3; row 1 wraps modulo 256: 100 − 250 = 106.
        // The reader adds the left pixel back with the same wrap.
        for (int row = 0; row < 2; ++row)
            for (int i = 5; i >= 3; --i)
                diff[size_t(row * 6 + i)] = uint8_t(raw[size_t(row * 6 + i)] - raw[size_t(row * 6 + i - 3)]);
        const Bytes bgr = { 30, 20, 10, 33, 22, 11, 1, 5, 250, 100, 100, 100 };
        add("Deflate with predictor",
            stripImage(
                2, 2, 8, 2, 3, { deflateBytes(diff) }, { shortEntry(259, { 8 }), shortEntry(317, { 2 }) }),
            MASK_BGR, 2, 2, bgr);
        // Compression 32946 is read like 8; without a predictor the raw samples themselves are
        // compressed.
        add("old Deflate code 32946",
            stripImage(2, 2, 8, 2, 3, { deflateBytes(raw) }, { shortEntry(259, { 32946 }) }), MASK_BGR, 2, 2,
            bgr);
        // 16-bit little-endian grey, two pixels: 0x0110, then +0x00F0 -> 0x0200 (carry into the
        // high byte).
        add("Deflate with predictor, 16 bits",
            stripImage(2, 1, 16, 1, 1, { deflateBytes({ 0x10, 0x01, 0xF0, 0x00 }) },
                { shortEntry(259, { 8 }), shortEntry(317, { 2 }) }),
            MASK_BGR, 2, 1, grey({ 1, 2 }));
    }
    // LZW: clear, "A", "B", code 258 ("AB"), code 260 (the entry being defined by this very
    // code: "AB" + "A"), end: ABABABA for a 7 x 1 grey picture.
    add("LZW",
        stripImage(7, 1, 8, 1, 1,
            { lzwCodes({ { 256, 9 }, { 'A', 9 }, { 'B', 9 }, { 258, 9 }, { 260, 9 }, { 257, 9 } }) },
            { shortEntry(259, { 5 }) }),
        MASK_BGR, 7, 1, grey({ 'A', 'B', 'A', 'B', 'A', 'B', 'A' }));

    // LZW from our encoder: every code width and a clear when the table is full, in the current
    // coding and in the old one (before TIFF 6.0), which is told per strip.
    for (bool big : { false, true }) {
        // LZW codes are a byte stream, so the strips are the same in both byte orders and only the
        // directory's numbers change.
        const Bytes grey = randomSamples(64 * 64, 1), rgb = randomSamples(61 * 37 * 3, 2);
        for (bool old : { false, true }) {
            // The grey strip is one strip of 64 rows; old chooses the coding of this file's strip.
            TestTiff g = stripImage(64, 64, 8, 1, 1, { lzwEncode(grey, old) }, { shortEntry(259, { 5 }) });
            g.bigEndian = big;
            add(old ? (big ? "old-style LZW grey, big-endian" : "old-style LZW grey")
                    : (big ? "LZW grey, big-endian" : "LZW grey"),
                g, MASK_BGR, 64, 64, samplesAsBgr(grey, 1));
        }
        // The first strip holds rows 0..19 of 61 RGB pixels (61·20·3 bytes), the second the other
        // 17; each is encoded separately and starts with its own clear.
        const size_t half = 61 * 20 * 3;
        TestTiff c = stripImage(61, 37, 8, 2, 3,
            { lzwEncode(Bytes(rgb.begin(), rgb.begin() + half), true),
                lzwEncode(Bytes(rgb.begin() + half, rgb.end()), true) },
            { shortEntry(259, { 5 }), longEntry(278, { 20 }) });
        c.bigEndian = big;
        add(big ? "old-style LZW RGB in two strips, big-endian" : "old-style LZW RGB in two strips", c,
            MASK_BGR, 61, 37, samplesAsBgr(rgb, 3));
    }

    // Strips at their compression's best ratio are not taken for damaged ones.
    add("PackBits at its best", stripImage(128, 1, 8, 1, 1, { { 0x81, 7 } }, { shortEntry(259, { 32773 }) }),
        MASK_BGR, 128, 1, grey(std::vector<int>(128, 7)));
    // 100000 equal bytes grow the longest strings LZW makes, about as many pixels per code as it
    // gets; the size check must still let this through.
    add("LZW of one value",
        stripImage(1000, 100, 8, 1, 1, { lzwEncode(Bytes(100000, 9), false) }, { shortEntry(259, { 5 }) }),
        MASK_BGR, 1000, 100, grey(std::vector<int>(100000, 9)));
    // All zeros give Deflate its best ratio; the reader's bound for Deflate must still let this
    // through.
    add("Deflate of one value",
        stripImage(512, 512, 8, 1, 1, { deflateBytes(Bytes(512 * 512, 0)) }, { shortEntry(259, { 8 }) }),
        MASK_BGR, 512, 512, Bytes(512 * 512 * 3, 0));
    {
        // White 1664 is the longest run a code of 6 bits paints.
        std::vector<std::string> row(60, "011000");
        row.insert(row.end(), { "10010", "00011011" }); // 128 + 32: 100000 in all
        // 60·1664 = 99840, plus 160 gives 100000 pixels from 373 bits, 47 bytes once padded.
        add("modified Huffman of a long white row",
            stripImage(100000, 1, 1, 0, 1, { huffmanRows({ row }) }, { shortEntry(259, { 2 }) }), MASK_BGR,
            100000, 1, Bytes(300000, 255));
    }

    // Value types: SSHORT and SLONG sizes, SHORT strip offsets.
    {
        // Entries 0 and 1 of basics are width and height; they are replaced by SSHORT and SLONG
        // versions.
        TestTiff t = stripImage(2, 1, 8, 1, 1, { { 3, 4 } });
        t.entries[0] = { 256, SSHORT, { 2 } };
        t.entries[1] = { 257, SLONG, { 1 } };
        add("signed types", t, MASK_BGR, 2, 1, grey({ 3, 4 }));
    }
    return cases;
}

TEST(TiffReader, DecodesEveryLayout)
{
    // Every case must decode without any message and with the exact mask, size and unpadded bytes;
    // a warning fails the case.
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        Decoded d = decode(c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.messages.empty());
        EXPECT_EQ(d.image.mask(), c.mask);
        EXPECT_EQ(d.image.width(), c.width);
        EXPECT_EQ(d.image.height(), c.height);
        EXPECT_EQ(pixelBytes(d.image), c.pixels);
    }
}

TEST(TiffReader, DamagedStripIsReportedOnceAndLeftBlank)
{
    // Three strips of one row; the PackBits strips 2 and 3 end inside a run. Their rows are 0
    // (never left undefined), the first strip is read and the image is still returned.
    TestTiff t = stripImage(3, 3, 8, 1, 1, { { 2, 1, 2, 3 }, { 2, 7, 7 }, { 0xFE } },
        { shortEntry(259, { 32773 }), longEntry(278, { 1 }) });
    Decoded d = decode(t.build());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.messages, std::vector<int> { str::kTiffCorrupt });
    // The name passed to decode appears in the message's text in place of %s.
    EXPECT_NE(d.firstText.find("test.tif"), std::string::npos);
    EXPECT_EQ(pixelBytes(d.image),
        Bytes({ 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));

    // An LZW code beyond the table and damaged Deflate data are treated alike: the good first
    // strip is kept.
    struct {
        // The good strips decode to 5, 6; the bad LZW strip sends code 300 right after a literal,
        // when the next code to be defined is 258.
        int compression;
        Bytes good, bad;
    } const others[] = {
        { 5, lzwCodes({ { 256, 9 }, { 5, 9 }, { 6, 9 }, { 257, 9 } }),
            lzwCodes({ { 256, 9 }, { 'A', 9 }, { 300, 9 } }) },
        { 8, deflateBytes({ 5, 6 }), { 0x78, 0x9C, 0xFF, 0xFF, 0xFF } },
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.compression);
        TestTiff bad = stripImage(
            2, 2, 8, 1, 1, { c.good, c.bad }, { shortEntry(259, { c.compression }), longEntry(278, { 1 }) });
        Decoded b = decode(bad.build());
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.messages, std::vector<int> { str::kTiffCorrupt });
        // Row 0 comes from the good strip, as grey; row 1 is left 0.
        EXPECT_EQ(pixelBytes(b.image), Bytes({ 5, 5, 5, 6, 6, 6, 0, 0, 0, 0, 0, 0 }));
    }
}

// ---------------------------------------------------------------------------------------------
// LZW strings and streamed reading and writing

TEST(TiffReader, LzwGivesBackWhatWasEncoded)
{
    // Long runs (strings up to the table's longest), 16 levels (every width, many clears), all 256
    // values (short strings, the literal head), in both codings, with a table that clears or fills
    // up; each strip claims fewer rows than it holds (the last string is cut), exactly its rows,
    // or more (missing rows are 0).
    const int width = 97, rows = 60;
    // 97 × 60 = 5820 bytes a kind; 97 wide so strings cross row ends at no regular power-of-two
    // place.
    Bytes noise(size_t(width * rows));
    std::mt19937 random(26);
    for (uint8_t& b : noise)
        b = uint8_t(random());
    Bytes runs(size_t(width * rows));
    // i / 2500 · 40 gives level 0 for bytes 0..2499, 40 for 2500..4999 and 80 for the rest.
    for (size_t i = 0; i < runs.size(); ++i)
        runs[i] = uint8_t(i / 2500 * 40);
    const std::pair<const char*, Bytes> kinds[] = {
        { "runs", runs },
        { "16 levels", randomSamples(size_t(width * rows), 5) },
        { "noise", noise },
    };
    for (const auto& [kind, data] : kinds) {
        for (bool old : { false, true }) {
            for (bool clearWhenFull : { true, false }) {
                const Bytes strip = lzwEncode(data, old, clearWhenFull);
                // The strip holds 60 rows; claiming 53 cuts the data, claiming 65 leaves 5 rows
                // without data, which stay 0 and give no message.
                for (int claimed : { rows - 7, rows, rows + 5 }) {
                    SCOPED_TRACE(std::string(kind) + (old ? " old-style" : "")
                        + (clearWhenFull ? "" : " full table") + " rows " + std::to_string(claimed));
                    Decoded d = decode(
                        stripImage(width, claimed, 8, 1, 1, { strip }, { shortEntry(259, { 5 }) }).build());
                    ASSERT_TRUE(d.ok);
                    EXPECT_TRUE(d.messages.empty());
                    // Expected bytes are the first min(claimed, 60) rows of the data,
                    // zero-extended to the claimed height.
                    Bytes want(data.begin(), data.begin() + std::min(claimed, rows) * width);
                    want.resize(size_t(claimed * width), 0);
                    EXPECT_TRUE(pixelBytes(d.image) == samplesAsBgr(want, 1));
                }
            }
        }
    }
}

// Every file of the reader's own cases, and random damage to them and to written files: where
// the whole-picture reader reads a file without a word, streaming gives the same picture; where it
// refuses or warns, streaming gives up without a message.
TEST(TiffStreaming, ReadsWhatTheWholeReaderReadsAndNothingElse)
{
    // Every ReadCase file is an original that must stream to the end.
    std::vector<Bytes> files;
    for (const ReadCase& c : readCases())
        files.push_back(c.file);
    files.push_back(encode(makeImage(40, 30, MASK_FULL)));
    files.push_back(encode(makeImage(3000, 7, MASK_BGRA))); // rows longer than a strip's 8 KB
    const Bytes grey = randomSamples(64 * 64, 7);
    // One strip in the old LZW coding and one in the current, so the coding is decided per strip
    // when streaming as well.
    files.push_back(stripImage(64, 64, 8, 1, 1,
        { lzwEncode(Bytes(grey.begin(), grey.begin() + 64 * 32), true),
            lzwEncode(Bytes(grey.begin() + 64 * 32, grey.end()), false) },
        { shortEntry(259, { 5 }), longEntry(278, { 32 }) })
                        .build());
    std::mt19937 random(99);
    const size_t originals = files.size();
    // Forty copies of each original with three random bytes replaced, anywhere in the directory or
    // the strips.
    for (size_t i = 0; i < originals; ++i) {
        for (int round = 0; round < 40; ++round) {
            Bytes file = files[i];
            for (int k = 0; k < 3; ++k)
                file[random() % file.size()] = uint8_t(random());
            files.push_back(file);
        }
    }
    int streamed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        int64_t w = 0, h = 0;
        // Pictures the damage makes large are skipped: over 4096 on a side or over 2^20 pixels
        // would cost time without adding cases. A file whose size can't be read is still tried.
        if (readTiffSize(files[i], w, h) && (w > 4096 || h > 4096 || w * h > (int64_t(1) << 20)))
            continue;
        Decoded whole = decode(files[i]);
        test::CollectedRows rows;
        // Recording covers streamTiff alone, so its silence is checked apart from decode's
        // messages.
        platform::ScopedRecordingServices services;
        const StreamResult result = streamTiff(files[i], rows);
        EXPECT_TRUE(services.messages.shown.empty());
        // Only a successful decode without messages obliges streaming to finish with the same
        // mask, width and bytes; anything else must give NotStreamed.
        if (whole.ok && whole.messages.empty()) {
            ASSERT_EQ(result, StreamResult::Done);
            EXPECT_EQ(rows.mask, whole.image.mask());
            EXPECT_EQ(rows.width, whole.image.width());
            EXPECT_TRUE(rows.pixels == pixelBytes(whole.image));
            ++streamed;
        } else {
            EXPECT_EQ(result, StreamResult::NotStreamed);
        }
        // Each undamaged original must stream to the end.
        if (i < originals) {
            EXPECT_EQ(result, StreamResult::Done);
        }
    }
    EXPECT_GE(streamed, int(originals));
}

TEST(TiffStreaming, SinkThatStopsEndsTheReading)
{
    // Rows of 30000 bytes: several bands, of which the sink takes one.
    test::CollectedRows rows;
    // The collecting sink refuses after its first band; streamTiff must stop there and say so.
    rows.stopAfter = 1;
    // 10000·3 = 30000-byte rows, 400 of them: 12 MB, more than one band of a few megabytes.
    EXPECT_EQ(streamTiff(encode(makeImage(10000, 400, MASK_BGR)), rows), StreamResult::SinkStopped);
    EXPECT_EQ(rows.bands, 1);
}

TEST(TiffPixels, WideningMatchesExpandingThenExchanging)
{
    std::mt19937 random(5);
    for (int mask : { MASK_BGR, MASK_BGRH, MASK_BGRA }) {
        // n is the mask's bytes per pixel, the packed size of the source rows.
        const int n = ChannelLayout::compute(1, 1, mask).channelCount;
        for (int count = 0; count <= 41; ++count) {
            SCOPED_TRACE(std::to_string(mask) + " x " + std::to_string(count));
            Bytes src(size_t(count * n));
            for (uint8_t& b : src)
                b = uint8_t(random());
            // full holds five bytes per pixel; want and got are one byte longer and start as 0xEE,
            // so a write past the last pixel is seen.
            Bytes full(size_t(count * 5)), want(size_t(count * 5) + 1, 0xEE), got = want;
            // The two-step path: expand to all five channels, then put them in file order;
            // widenToFileOrder must do both in one pass.
            ASSERT_TRUE(expandRowToFull(full.data(), src.data(), count, mask));
            exchangeFileOrder(full.data(), want.data(), count, 5);
            ASSERT_TRUE(widenToFileOrder(src.data(), got.data(), count, mask));
            EXPECT_TRUE(got == want); // the byte after the last pixel is left alone
        }
    }
    // A one-channel mask is refused outright, given a single pixel of buffer.
    uint8_t none[5] = {};
    EXPECT_FALSE(widenToFileOrder(none, none, 1, MASK_GREY));
}

TEST(TiffWriter, BandsGiveTheBytesOfTheWholeWriter)
{
    // Bands of uneven sizes; several strips, one strip, rows longer than a strip. Widening gives
    // the file of the image expandToFull makes.
    const struct {
        int width, height, mask;
    } cases[] = { { 100, 50, MASK_FULL }, { 1, 1, MASK_GREY }, { 37, 23, MASK_BGR }, { 33, 80, MASK_BGRH },
        { 21, 19, MASK_BGRA }, { 17, 9, MASK_GREYA }, { 3000, 5, MASK_BGRA } };
    for (const auto& c : cases) {
        const ChannelImage image = makeImage(c.width, c.height, c.mask, 3);
        for (bool widen : { false, true }) {
            SCOPED_TRACE(std::to_string(c.mask) + (widen ? " widened" : ""));
            ChannelImage expected;
            // The reference is encodeTiff of the image itself, or of its five-channel expansion
            // when the writer widens.
            ASSERT_TRUE(widen ? expandToFull(expected, image) : expected.shareFrom(image));
            VectorWriter out;
            TiffBandWriter writer(out, widen);
            ASSERT_TRUE(writer.begin(c.width, c.height, c.mask));
            // Band heights 1, 3, 7, 15, ..., each 2n + 1 of the last, the final band cut to the
            // rows left: 50 rows go as 1, 3, 7, 15 and 24.
            for (int top = 0, step = 1; top < c.height; top += step, step = step * 2 + 1) {
                const int count = std::min(step, c.height - top);
                // complete() stays false until the last row has been taken.
                EXPECT_FALSE(writer.complete());
                ASSERT_TRUE(writer.takeBand(image.pixel(0, top), image.stride(), count));
            }
            EXPECT_TRUE(writer.complete());
            EXPECT_TRUE(out.bytes == encode(expected));
            EXPECT_FALSE(writer.takeBand(image.bits(), image.stride(), 1)); // no row beyond the picture
        }
    }
    VectorWriter out;
    TiffBandWriter writer(out);
    // Opacity alone is refused as encodeTiff refuses it, and with widening a mask carrying the
    // extra bit 32 is refused too.
    EXPECT_FALSE(writer.begin(4, 4, CHANNEL_ALPHA));
    EXPECT_FALSE(TiffBandWriter(out, true).begin(4, 4, MASK_BGR | CHANNEL_ALPHA | 32));
}

TEST(TiffStreaming, ConvertedFileIsTheDocumentsSave)
{
    // Opening as a document widens to five channels; saving writes encodeTiff's file.
    test::TempFolder folder;
    using test::readBytes, test::writeBytes;
    const Bytes grey = randomSamples(70 * 50, 11);
    const std::pair<const char*, Bytes> inputs[] = {
        { "colour", encode(makeImage(70, 50, MASK_BGR)) },
        { "colour and height", encode(makeImage(70, 50, MASK_BGRH)) },
        { "colour and opacity", encode(makeImage(3000, 6, MASK_BGRA)) },
        { "five channels", encode(makeImage(9, 700, MASK_FULL)) },
        { "grey with opacity", encode(makeImage(31, 17, MASK_GREYA)) },
        { "LZW grey, short strip",
            stripImage(70, 50, 8, 1, 1, { lzwEncode(Bytes(grey.begin(), grey.begin() + 70 * 45), false) },
                { shortEntry(259, { 5 }) })
                .build() },
    };
    for (const auto& [name, file] : inputs) {
        SCOPED_TRACE(name);
        // Every input goes to the same in.tif, so the folder holds only in.tif and the output.
        writeBytes(folder / "in.tif", file);
        ChannelImage read, full;
        // The expected output is the decoded picture expanded to five channels and encoded whole;
        // the streamed conversion must match it byte for byte.
        ASSERT_TRUE(decodeTiff(file, read));
        ASSERT_TRUE(expandToFull(full, read));
        platform::ScopedRecordingServices services;
        // The target's extension is in upper case and is still written as TIFF.
        ASSERT_TRUE(convertImageFileStreamed(folder / "in.tif", folder / "out.TIFF"));
        EXPECT_TRUE(services.messages.shown.empty());
        EXPECT_TRUE(readBytes(folder / "out.TIFF") == encode(full));
    }
    EXPECT_EQ(folder.entries().size(), 2u); // no temporary file left

    // What is not streamed leaves the target as it was, silently.
    writeBytes(folder / "out.tif", { 1, 2, 3 });
    // The LZW case with a short strip, cut by 200 bytes and ended with two 0xFF bytes.
    Bytes damaged = inputs[5].second;
    damaged.resize(damaged.size() - 200);
    damaged.push_back(0xFF); // a code beyond the table
    damaged.push_back(0xFF);
    writeBytes(folder / "damaged.tif", damaged);
    // A two-byte file with a BMP signature, refused like the others.
    writeBytes(folder / "in.bmp", { 'B', 'M' });
    // Refused in turn: a damaged source, a missing source, a non-TIFF source, a non-TIFF target
    // and a target in a missing folder; each must fail silently and leave out.tif's three bytes.
    const std::pair<std::string, std::string> refused[] = {
        { folder / "damaged.tif", folder / "out.tif" },
        { folder / "missing.tif", folder / "out.tif" },
        { folder / "in.bmp", folder / "out.tif" },
        { folder / "in.tif", folder / "out.bmp" },
        { folder / "in.tif", folder / "no folder/out.tif" },
    };
    for (const auto& [in, out] : refused) {
        SCOPED_TRACE(in + " to " + out);
        platform::ScopedRecordingServices services;
        EXPECT_FALSE(convertImageFileStreamed(in, out));
        EXPECT_TRUE(services.messages.shown.empty());
        EXPECT_TRUE(readBytes(folder / "out.tif") == Bytes({ 1, 2, 3 }));
    }
    // in.tif, out.TIFF, out.tif, damaged.tif and in.bmp: the refused conversions create nothing.
    EXPECT_EQ(folder.entries().size(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Reader: files that are refused

struct RefusalCase {
    const char* name;
    Bytes file;
    int message; // 0: the system's "file too large" text
};

// A copy of file with bytes overwritten from `at`; callers keep the patch inside the file.
Bytes patched(Bytes file, size_t at, std::initializer_list<uint8_t> bytes)
{
    std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
    return file;
}

std::vector<RefusalCase> refusalCases()
{
    std::vector<RefusalCase> cases;
    // A 2 × 2 grey file with seven entries, no out-of-line values and its strip at 98: 102 bytes,
    // which the header cases patch.
    const TestTiff grey = stripImage(2, 2, 8, 1, 1, { { 1, 2, 3, 4 } });
    const Bytes good = grey.build();
    // Replaces entries whose tags appear in `more`, removes `drop` and tells build to omit those
    // tags, so dropping 273 or 279 leaves no automatic entry either.
    auto with = [&](std::vector<Entry> more, std::initializer_list<uint16_t> drop = {}) {
        TestTiff t = grey;
        std::erase_if(t.entries, [&](const Entry& e) {
            return std::find(drop.begin(), drop.end(), e.tag) != drop.end()
                || std::any_of(more.begin(), more.end(), [&](const Entry& m) { return m.tag == e.tag; });
        });
        t.entries.insert(t.entries.end(), more.begin(), more.end());
        t.omit = drop;
        return t.build();
    };
    auto add = [&](const char* name, Bytes file, int message) {
        cases.push_back({ name, std::move(file), message });
    };

    // Header and directory.
    add("empty file", {}, str::kTiffCorrupt);
    // Neither an empty file nor these 5 bytes hold the 8-byte header.
    add("truncated header", Bytes(good.begin(), good.begin() + 5), str::kTiffCorrupt);
    add("not a TIFF", patched(good, 0, { 'X', 'Y' }), str::kTiffUnsupportedFormat);
    // Version 43, BigTIFF's, in place of 42.
    add("BigTIFF", patched(good, 2, { 43 }), str::kTiffUnsupportedFormat);
    add("directory past the end", patched(good, 4, { 0xF0, 0xFF, 0xFF, 0xFF }), str::kTiffCorrupt);
    // The file has 102 bytes, so directory offset 101 leaves room for one byte of it.
    add("directory offset just past the end", patched(good, 4, { uint8_t(good.size() - 1), 0, 0, 0 }),
        str::kTiffCorrupt);
    // 65535 entries of 12 bytes run far past the end.
    add("entry count past the end", patched(good, 8, { 0xFF, 0xFF }), str::kTiffCorrupt);
    // 40 bytes end inside the third entry, which spans bytes 34..45.
    add("directory cut short", Bytes(good.begin(), good.begin() + 40), str::kTiffCorrupt);

    // Missing or unusable parameters.
    add("no width", with({}, { 256 }), str::kTiffMissingParameters);
    // Each required entry is dropped in turn, StripOffsets and StripByteCounts included, since
    // with() also tells build to omit them.
    add("no photometric", with({}, { 262 }), str::kTiffMissingParameters);
    add("no strip offsets", with({}, { 273 }), str::kTiffMissingParameters);
    add("no strip byte counts", with({}, { 279 }), str::kTiffMissingParameters);
    // Zero sizes count as missing, as do a width given as negative SLONG or as RATIONAL, a type
    // whose sizes are not read.
    add("width 0", with({ longEntry(256, { 0 }) }), str::kTiffMissingParameters);
    add("height 0", with({ longEntry(257, { 0 }) }), str::kTiffMissingParameters);
    add("negative width", with({ { 256, SLONG, { -5 } } }), str::kTiffMissingParameters);
    add("width of a type not read", with({ { 256, RATIONAL, { 2, 1 } } }), str::kTiffMissingParameters);

    // Formats not read.
    add("photometric 4", with({ shortEntry(262, { 4 }) }), str::kTiffUnsupportedFormat);
    // Photometric 4 and CMYK (5) are outside the four photometrics read.
    add("CMYK", with({ shortEntry(262, { 5 }) }), str::kTiffUnsupportedFormat);
    // Depths other than 1, 4, 8 and 16, and mixes the reader does not take: 4-bit RGB, RGB with
    // two samples, 65 samples, bilevel with an extra sample.
    add("2 bits", with({ shortEntry(258, { 2 }) }), str::kTiffUnsupportedFormat);
    add("32 bits", with({ shortEntry(258, { 32 }) }), str::kTiffUnsupportedFormat);
    add("4-bit RGB", with({ shortEntry(262, { 2 }), shortEntry(277, { 3 }), shortEntry(258, { 4, 4, 4 }) }),
        str::kTiffUnsupportedFormat);
    add("RGB with two samples", with({ shortEntry(262, { 2 }), shortEntry(277, { 2 }) }),
        str::kTiffUnsupportedFormat);
    add("65 samples a pixel", with({ shortEntry(277, { 65 }) }), str::kTiffUnsupportedFormat);
    add("1 bit with two samples", with({ shortEntry(258, { 1, 1 }), shortEntry(277, { 2 }) }),
        str::kTiffUnsupportedFormat);
    // A second value of PlanarConfiguration or FillOrder, tiles, SampleFormat 3, a 16-bit palette
    // and predictor 3 are all outside what the reader takes.
    add("planar configuration 2", with({ shortEntry(284, { 2 }) }), str::kTiffUnsupportedFormat);
    add("fill order 2", with({ shortEntry(266, { 2 }) }), str::kTiffUnsupportedFormat);
    add("tiles", with({ longEntry(322, { 16 }), longEntry(323, { 16 }) }), str::kTiffUnsupportedFormat);
    add("floating-point samples", with({ shortEntry(339, { 3 }) }), str::kTiffUnsupportedFormat);
    add("16-bit palette", with({ shortEntry(262, { 3 }), shortEntry(258, { 16 }) }),
        str::kTiffUnsupportedFormat);
    add("floating-point predictor", with({ shortEntry(259, { 5 }), shortEntry(317, { 3 }) }),
        str::kTiffUnsupportedFormat);
    // Compression 2 on the 8-bit grey base file: modified Huffman is read only at 1 bit a sample.
    add("modified Huffman over 8 bits", with({ shortEntry(259, { 2 }) }), str::kTiffUnsupportedFormat);
    // JPEG (7) and group 3 fax (3) get the separate message for compressions not read.
    add("JPEG", with({ shortEntry(259, { 7 }) }), str::kTiffCompressed);
    add("CCITT group 3", with({ shortEntry(259, { 3 }) }), str::kTiffCompressed);

    // Palettes.
    add("palette without colour map", with({ shortEntry(262, { 3 }) }), str::kTiffNoPalette);
    // Sixteen entries per colour serve only 4-bit indices; the base file's samples are 8 bits and
    // need 256.
    add("colour map shorter than the indices need",
        with({ shortEntry(262, { 3 }), shortEntry(320, std::vector<int64_t>(3 * 16, 0)) }),
        str::kTiffNoPalette);
    // A count of 768 at an offset near 2^31: the map can't lie in the file, which is damage rather
    // than a missing palette.
    add("colour map out of the file", with({ shortEntry(262, { 3 }), { 320, SHORT, {}, 768, 0x7FFFFFF0 } }),
        str::kTiffCorrupt);

    // Strips.
    add("huge strip count", with({ { 273, LONG, {}, 0x40000000, 8 } }), str::kTiffCorrupt);
    // Offsets and counts are checked against the file: 2^30 strips, a strip at 100000, an end past
    // 2^32, a count of 0xFFFFFFFF, one count for two strips and a negative offset are all damage.
    add("strip past the end", with({ longEntry(273, { 100000 }) }), str::kTiffCorrupt);
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, inside the file, so the end must be computed
    // wider.
    add("strip whose end wraps 32 bits", with({ longEntry(273, { 0xFFFFFFF0 }), longEntry(279, { 0x20 }) }),
        str::kTiffCorrupt);
    add("strip longer than the file", with({ longEntry(279, { 0xFFFFFFFF }) }), str::kTiffCorrupt);
    // Two strip offsets but one byte count: the second strip has no size.
    add("fewer byte counts than strips", with({ longEntry(273, { 8, 8 }), longEntry(279, { 2 }) }),
        str::kTiffCorrupt);
    // SLONG −4 is a negative offset, not a large unsigned one.
    add("negative strip offset", with({ { 273, SLONG, { -4 } } }), str::kTiffCorrupt);

    // Modified Huffman: the end-of-line code is refused.
    add("end-of-line code",
        stripImage(10, 1, 1, 0, 1, { huffmanRows({ { "000000000001", "1000", "11", "1100" } }) },
            { shortEntry(259, { 2 }) })
            .build(),
        str::kTiffCorrupt);
    // A strip of zero bits only, refused as damage.
    add("invalid code", stripImage(10, 1, 1, 0, 1, { { 0, 0, 0, 0 } }, { shortEntry(259, { 2 }) }).build(),
        str::kTiffCorrupt);

    // No strip gives a row: nothing was read, whatever the strips' damage.
    auto only = [](int compression, Bytes strip) {
        // A 2 × 1 grey picture with one strip; when that strip gives no row the file is refused
        // outright, unlike the damaged strips that only leave rows 0.
        return stripImage(2, 1, 8, 1, 1, { std::move(strip) }, { shortEntry(259, { compression }) }).build();
    };
    add("only strip an LZW code beyond the table", only(5, lzwCodes({ { 256, 9 }, { 'A', 9 }, { 300, 9 } })),
        str::kTiffCorrupt);
    add("only strip garbage", only(5, { 0xFF, 0xFF, 0xFF, 0xFF }), str::kTiffCorrupt);
    add("only strip damaged Deflate", only(8, { 0x78, 0x9C, 0xFF, 0xFF, 0xFF }), str::kTiffCorrupt);
    add("only strip PackBits ending inside a run", only(32773, { 0xFE }), str::kTiffCorrupt);
    // A clear and the end code: valid LZW, yet not one row.
    add("only strip LZW of no rows", only(5, lzwCodes({ { 256, 9 }, { 257, 9 } })), str::kTiffCorrupt);

    // Strips that could not hold their rows even at their compression's best ratio: the directory
    // claims more picture than the file has.
    add("uncompressed strip short of its rows", with({ longEntry(279, { 3 }) }), str::kTiffCorrupt);
    // With one row a strip and one strip given, rows 1 and 2 have no strip; an uncompressed strip
    // must cover its rows.
    add("rows no strip reaches", stripImage(2, 3, 8, 1, 1, { { 1, 2 } }, { longEntry(278, { 1 }) }).build(),
        str::kTiffCorrupt);
    // 26000·27000 = 702 million grey bytes (2.1 GB as colour) claimed by 12 uncompressed bytes;
    // refused before the picture is allocated.
    add("2 GB picture from one 12-byte strip",
        stripImage(26000, 27000, 8, 1, 1, { Bytes(12, 7) }, { longEntry(278, { 27000 }) }).build(),
        str::kTiffCorrupt);
    // Four bytes hold three 9-bit codes, at most 1 + 2 + 3 = 6 bytes of picture, against 289
    // million claimed.
    add("17000 x 17000 from a 4-byte LZW strip",
        stripImage(17000, 17000, 8, 1, 1, { { 0x80, 0x01, 0x60, 0x20 } }, { shortEntry(259, { 5 }) }).build(),
        str::kTiffCorrupt);
    // Two bytes give at most 128 by PackBits, as the case at its best shows; 257 asks for more.
    add("PackBits beyond 128:1",
        stripImage(257, 1, 8, 1, 1, { { 0x81, 7 } }, { shortEntry(259, { 32773 }) }).build(),
        str::kTiffCorrupt);
    // 10 bytes · 1032 = 10320, one short of the 10321 claimed.
    add("Deflate beyond 1032:1",
        stripImage(10321, 1, 8, 1, 1, { Bytes(10, 0) }, { shortEntry(259, { 8 }) }).build(),
        str::kTiffCorrupt);
    // Six bytes hold five 9-bit codes; each code's string is at most one byte longer than any
    // before it, so five codes give at most 1 + 2 + 3 + 4 + 5 = 15 bytes, short of 16.
    add("LZW beyond its codes",
        stripImage(16, 1, 8, 1, 1, { Bytes(6, 0) }, { shortEntry(259, { 5 }) }).build(), str::kTiffCorrupt);
    // Each modified-Huffman row starts at a byte boundary, so 5 rows need at least 5 bytes; the
    // strip has 4.
    add("modified Huffman with more rows than bytes",
        stripImage(8, 5, 1, 0, 1, { Bytes(4, 0xFF) }, { shortEntry(259, { 2 }) }).build(), str::kTiffCorrupt);

    // Larger than one block of memory may be: refused before anything is allocated.
    add("image over 2 GB", with({ longEntry(256, { 100000 }), longEntry(257, { 100000 }) }), 0);
    return cases;
}

TEST(TiffReader, RefusesWithTheReadersMessagesAndKeepsTheTarget)
{
    // Huge pictures claimed by a few bytes must be refused before they are allocated.
    uint64_t largest = 0;
    // The heap hook records the largest request and refuses any of 1 MiB or more, so an attempt to
    // allocate a claimed picture fails at once; the previous hook is put back at the end.
    HeapRefusal previous = setHeapRefusal([&](uint64_t bytes) {
        largest = std::max(largest, bytes);
        return bytes >= uint64_t(1) << 20;
    });
    for (const RefusalCase& c : refusalCases()) {
        SCOPED_TRACE(c.name);
        // The target starts as a 2 × 2 picture with height and known bytes; each refusal must
        // leave mask and bytes unchanged.
        ChannelImage target = makeImage(2, 2, MASK_BGRH);
        const Bytes before = pixelBytes(target);
        platform::ScopedRecordingServices services;
        EXPECT_FALSE(decodeTiff(c.file, target, "bad.tif"));
        ASSERT_EQ(services.messages.shown.size(), 1u);
        EXPECT_EQ(services.messages.shown[0].stringId, c.message);
        EXPECT_NE(services.messages.shown[0].text.find("bad.tif"), std::string::npos);
        EXPECT_EQ(target.mask(), MASK_BGRH);
        EXPECT_EQ(pixelBytes(target), before);
    }
    setHeapRefusal(previous);
    // No case may even have asked for 1 MiB: refusals must come before allocation, not from the
    // hook.
    EXPECT_LT(largest, uint64_t(1) << 20);
}

TEST(TiffReader, SurvivesDamagedFiles)
{
    // Random byte changes of valid files of every kind (fixed seed): never a crash, never an
    // image of another size than the directory says.
    std::vector<Bytes> seeds;
    for (const ReadCase& c : readCases())
        seeds.push_back(c.file);
    seeds.push_back(encode(makeImage(40, 30, MASK_FULL)));
    seeds.push_back(encode(makeImage(9, 1000, MASK_GREYA)));
    // Fixed seed, so every run damages the files the same way.
    std::mt19937 random(1234);
    platform::ScopedRecordingServices services;
    for (const Bytes& seed : seeds) {
        for (int round = 0; round < 150; ++round) {
            Bytes file = seed;
            // One to four changes, a third of them 0xFF, which turns counts and offsets into large
            // numbers; one file in eight is also cut to a random length.
            const int changes = 1 + int(random() % 4);
            for (int k = 0; k < changes; ++k) {
                size_t at = random() % file.size();
                file[at] = random() % 3 == 0 ? uint8_t(0xFF) : uint8_t(random());
            }
            if (random() % 8 == 0)
                file.resize(random() % file.size());
            // Pictures the changed directory makes huge would only cost time here.
            int64_t w = 0, h = 0;
            if (readTiffSize(file, w, h) && (w > 4096 || h > 4096 || w * h > (int64_t(1) << 20)))
                continue;
            ChannelImage image;
            // Success must give exactly the size readTiffSize reads from the same directory;
            // failure is allowed, and messages are recorded and ignored.
            if (decodeTiff(file, image)) {
                EXPECT_EQ(image.width(), w);
                EXPECT_EQ(image.height(), h);
            }
        }
    }
}

TEST(TiffCodec, ServesBothExtensions)
{
    ImageCodec codec = tiffCodec();
    EXPECT_EQ(codec.extensions, (std::vector<std::string> { ".tif", ".tiff" }));
    ChannelImage image = makeImage(5, 4, MASK_FULL);
    MemoryBlock block;
    ASSERT_TRUE(codec.encode(image, block));
    ChannelImage back;
    // The codec's decode takes a byte span and a name like decodeTiff; all five channels come back
    // unchanged.
    ASSERT_TRUE(codec.decode({ block.bits(), block.size() }, back, "x.tif"));
    EXPECT_EQ(pixelBytes(back), pixelBytes(image));
}

// ---------------------------------------------------------------------------------------------
// Outside tools as judges: libtiff's tiffinfo, tiffdump and tiffcp, and ImageMagick. The files
// are made here, in a temporary folder; a missing tool skips the test.

bool haveTool(const char* tool)
{
    // The shell lookup succeeds with status 0 only when the tool is on the path.
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

class TiffTools : public testing::Test {
protected:
    void SetUp() override
    {
        // All five tools are needed, so one missing tool skips the test before the folder is made,
        // and TearDown then has nothing to remove.
        for (const char* tool : { "tiffinfo", "tiffdump", "tiffcp", "convert", "identify" })
            if (!haveTool(tool))
                GTEST_SKIP() << tool << " is missing (libtiff-tools, imagemagick)";
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "pnix-tiff-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }

    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    static void save(const std::string& file, const Bytes& bytes)
    {
        // Bytes are written as they are, replacing any earlier file of that name.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    static Bytes load(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs a shell command; returns its exit status and keeps what it wrote to standard error.
    int run(const std::string& command)
    {
        const std::string errors = path("stderr.txt");
        // Standard output and error go to fixed files in the folder, overwritten by each call;
        // output() reads the last command's standard output.
        int status = std::system((command + " >" + path("stdout.txt") + " 2>" + errors).c_str());
        Bytes text = load(errors);
        m_errors.assign(text.begin(), text.end());
        // A command that did not exit normally, e.g. one killed by a signal, gives −1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& errors() const { return m_errors; }
    std::string output() const
    {
        Bytes text = load(path("stdout.txt"));
        return std::string(text.begin(), text.end());
    }

    // ImageMagick's reading of a file as 8-bit red, green, blue, alpha.
    Bytes imageMagickRgba(const std::string& file)
    {
        // The raw output has 4 bytes a pixel, red, green, blue, alpha, row by row, with no header.
        const std::string out = path("judge.rgba");
        EXPECT_EQ(run("convert '" + file + "' -depth 8 rgba:'" + out + "'"), 0) << errors();
        return load(out);
    }

    // Our reading against ImageMagick's: colour where ImageMagick's alpha is 255, and the fourth
    // sample's raw bytes (opacity or height) everywhere. We take the high byte of 16-bit samples
    // and colour-map entries, ImageMagick rounds (v / 257): `tolerance` 1 allows for that.
    static void expectSamePixels(
        const ChannelImage& ours, const Bytes& rgba, std::optional<int> fourthChannel, int tolerance = 0)
    {
        // tolerance 1 lets a high byte and a rounded value differ by one, e.g. 16-bit 0x80FF gives
        // 0x80 here and 129 there.
        auto differ = [&](int a, int b) { return std::abs(a - b) > tolerance; };
        ASSERT_EQ(rgba.size(), size_t(ours.width()) * size_t(ours.height()) * 4);
        // fourth is the byte index in our pixel of the channel compared with ImageMagick's alpha,
        // or −1 to compare that alpha with 255.
        const int fourth = fourthChannel ? ours.channelIndex(std::countr_zero(unsigned(*fourthChannel))) : -1;
        int colourMismatches = 0, alphaMismatches = 0, opaque = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const uint8_t* p = ours.pixel(x, y);
                const uint8_t* q = &rgba[(size_t(y) * size_t(ours.width()) + size_t(x)) * 4];
                // Only pixels ImageMagick reads as fully opaque are counted and colour-checked; at
                // least one must exist, or no colour was compared.
                if (q[3] == 255) {
                    ++opaque;
                    // Our blue is p[0] and red p[2]; theirs are q[2] and q[0].
                    colourMismatches += differ(p[2], q[0]) || differ(p[1], q[1]) || differ(p[0], q[2]);
                }
                alphaMismatches += differ(fourth >= 0 ? p[fourth] : 255, q[3]);
            }
        }
        EXPECT_GT(opaque, 0);
        EXPECT_EQ(colourMismatches, 0);
        EXPECT_EQ(alphaMismatches, 0);
    }

    // A picture whose opacity and height are 255 on half the pixels, so that colours are judged.
    static ChannelImage judgedImage(int width, int height, int mask)
    {
        // Seed-5 bytes, then opacity and height set to 255 on a checkerboard: x starts at 0 on
        // even rows and 1 on odd ones.
        ChannelImage image = makeImage(width, height, mask, 5);
        for (int bit : { CHANNEL_HEIGHT, CHANNEL_ALPHA }) {
            // A channel absent from the mask has index −1 and is left alone.
            int at = image.channelIndex(std::countr_zero(unsigned(bit)));
            if (at < 0)
                continue;
            for (int y = 0; y < height; ++y)
                for (int x = (y & 1); x < width; x += 2)
                    image.mutableBits()[int64_t(y) * image.stride() + x * image.bytesPerPixel() + at] = 255;
        }
        return image;
    }

private:
    std::filesystem::path m_dir;
    std::string m_errors;
};

TEST_F(TiffTools, FilesWeWriteAreAcceptedWithTheSamePixels)
{
    const int masks[] = { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL };
    const std::pair<int, int> sizes[] = { { 5, 3 }, { 300, 200 }, { 4097, 3 } };
    for (int mask : masks) {
        for (auto [w, h] : sizes) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << " " << w << "x" << h);
            ChannelImage image = judgedImage(w, h, mask);
            const std::string file = path("ours.tif");
            save(file, encode(image));
            // tiffinfo -D also reads the strips, so a fault in the pixel data would show on
            // standard error.
            EXPECT_EQ(run("tiffinfo -D '" + file + "'"), 0);
            EXPECT_EQ(errors(), "");
            EXPECT_EQ(run("tiffdump '" + file + "'"), 0);
            EXPECT_EQ(errors(), "");
            // Copying makes libtiff read every strip and write it anew; its standard error must
            // stay empty.
            EXPECT_EQ(run("tiffcp '" + file + "' '" + path("copy.tif") + "'"), 0);
            EXPECT_EQ(errors(), "");
            EXPECT_EQ(run("identify '" + file + "'"), 0);
            // identify prints the size as width x height, found anywhere in its output.
            EXPECT_NE(output().find(std::to_string(w) + "x" + std::to_string(h)), std::string::npos)
                << output();

            // ImageMagick takes the first extra sample as alpha whatever its declaration, so the
            // fourth sample is opacity (masks 23, 24, 31) or height (15).
            int readMask = 0;
            readBack(image, readMask);
            ChannelImage ours;
            ASSERT_TRUE(decodeTiff(load(file), ours));
            // For grey and colour without extras there is no fourth channel, so ImageMagick's
            // alpha must be 255 everywhere.
            std::optional<int> fourth;
            if (image.hasChannels(CHANNEL_ALPHA))
                fourth = CHANNEL_ALPHA;
            else if (mask == MASK_BGRH)
                fourth = CHANNEL_HEIGHT;
            expectSamePixels(ours, imageMagickRgba(file), fourth);
        }
    }
}

// Pictures ImageMagick writes from raw input made here: (name, options, 12-colour source?, mask
// we read, tolerance). The 12-colour source makes ImageMagick write 4-bit indices. Colour maps
// and 16-bit samples of ImageMagick's own colours may differ by 1 in the last bit (see above).
struct MagickCase {
    const char* name;
    const char* options;
    bool fewColours;
    int mask;
    int tolerance;
};

const MagickCase kMagickCases[] = {
    { "RGB", "-alpha off", false, MASK_BGR, 0 },
    { "RGBA (unassociated)", "", false, MASK_BGRA, 0 },
    { "RGBA (associated)", "-define tiff:alpha=associated", false, MASK_BGRA, 0 },
    { "grey", "-colorspace Gray -alpha off", false, MASK_BGR, 0 },
    { "grey with alpha", "-colorspace Gray", false, MASK_BGRA, 0 },
    { "4-bit grey", "-colorspace Gray -alpha off -depth 4", false, MASK_BGR, 0 },
    { "bilevel black-is-zero", "-colorspace Gray -alpha off -depth 1", false, MASK_BGR, 0 },
    { "bilevel white-is-zero", "-alpha off -monochrome -depth 1 -define quantum:polarity=min-is-white", false,
        MASK_BGR, 0 },
    { "4-bit palette", "-alpha off -type Palette", true, MASK_BGR, 1 },
    { "8-bit palette", "-alpha off -type Palette", false, MASK_BGR, 1 },
    { "1-bit palette", "-alpha off -colors 2 -type Palette", false, MASK_BGR, 1 },
    { "16-bit RGB", "-alpha off -depth 16", false, MASK_BGR, 0 },
    { "16-bit RGBA big-endian", "-depth 16 -define tiff:endian=msb", false, MASK_BGRA, 0 },
    { "16-bit grey", "-colorspace Gray -alpha off -depth 16", false, MASK_BGR, 1 },
    { "LZW with predictor", "-compress LZW", false, MASK_BGRA, 0 },
    { "LZW 16-bit big-endian", "-depth 16 -compress LZW -define tiff:endian=msb", false, MASK_BGRA, 0 },
    { "Deflate", "-compress Zip", false, MASK_BGRA, 0 },
    { "PackBits", "-compress RLE", false, MASK_BGRA, 0 },
};

// Raw 8-bit RGBA input for ImageMagick: half the pixels opaque; or 12 opaque colours.
Bytes magickSource(int width, int height, bool fewColours)
{
    Bytes out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (fewColours) {
                // The 12 colours repeat along each row, shifted by 3 per row, all opaque.
                int i = (x + 3 * y) % 12;
                out.insert(out.end(), { uint8_t(i * 20), uint8_t(255 - i * 20), uint8_t(i * i * 7), 255 });
            } else {
                // Where x + y is odd alpha is x·29 + y·3 mod 256; where it is even the pixel is
                // opaque, so half the pixels are colour-checked.
                out.insert(out.end(),
                    { uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 71), uint8_t(x * x + y),
                        uint8_t((x + y) % 2 ? x * 29 + y * 3 : 255) });
            }
        }
    }
    return out;
}

TEST_F(TiffTools, ReadsWhatImageMagickWrites)
{
    // 67 × 45: an odd width, so bit-packed rows end inside a byte.
    const int w = 67, h = 45;
    // The two raw sources are written once and shared by all cases.
    for (bool few : { false, true })
        save(path(few ? "few.rgba" : "many.rgba"), magickSource(w, h, few));
    for (const MagickCase& c : kMagickCases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("magick.tif");
        // ImageMagick reads the raw RGBA at the given size and depth and writes the TIFF with the
        // case's options.
        ASSERT_EQ(run("convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 rgba:'"
                      + path(c.fewColours ? "few.rgba" : "many.rgba") + "' " + c.options + " '" + file + "'"),
            0)
            << errors();
        Decoded d = decode(load(file));
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.messages.empty());
        EXPECT_EQ(d.image.mask(), c.mask);
        // Opacity, when our reader gives one, is compared with ImageMagick's alpha; otherwise that
        // alpha must be 255.
        expectSamePixels(d.image, imageMagickRgba(file),
            d.image.hasChannels(CHANNEL_ALPHA) ? std::optional<int>(CHANNEL_ALPHA) : std::nullopt,
            c.tolerance);
    }
}

TEST_F(TiffTools, ReadsWhatTiffcpWrites)
{
    // Sources: our files of every mask, and ImageMagick's bit-packed and 16-bit files; each copied
    // by tiffcp with another byte order, compression or strip height must read as the source.
    struct Source {
        std::string name;
        Bytes file;
        bool packedBits; // no predictor for samples under 8 bits
    };
    std::vector<Source> sources;
    // Our files of every mask, 61 × 150, each seeded by its mask.
    for (int mask : { MASK_BGR, MASK_GREY, MASK_BGRH, MASK_BGRA, MASK_GREYA, MASK_FULL })
        sources.push_back(
            { "ours, mask " + std::to_string(mask), encode(makeImage(61, 150, mask, mask)), false });
    save(path("many.rgba"), magickSource(61, 150, false));
    save(path("few.rgba"), magickSource(61, 150, true));
    const std::pair<const char*, const char*> magick[] = {
        { "many.rgba", "-alpha off -monochrome -depth 1 -define quantum:polarity=min-is-white" },
        { "few.rgba", "-alpha off -type Palette" },
        { "many.rgba", "-depth 16" },
    };
    for (auto [input, options] : magick) {
        const std::string file = path("source.tif");
        ASSERT_EQ(
            run("convert -size 61x150 -depth 8 rgba:'" + path(input) + "' " + options + " '" + file + "'"),
            0);
        // Sources made with -depth 1 or Palette are flagged, and their predictor copies are
        // skipped below.
        sources.push_back({ std::string("ImageMagick ") + options, load(file),
            std::string(options).find("-depth 1") != std::string::npos
                || std::string(options).find("Palette") != std::string::npos });
    }
    // tiffcp options: byte order (-B, -L), compression with optional predictor 2 (:2), rows per
    // strip (-r), and mixes of them.
    const char* const copies[] = { "-B", "-L", "-c packbits", "-c lzw", "-c lzw:2", "-c zip", "-c zip:2",
        "-r 1", "-B -c lzw:2 -r 7", "-B -c zip:2", "-L -c packbits -r 3" };
    for (const Source& source : sources) {
        // The source's own decoding is the reference; each copy must match its mask and bytes
        // exactly, without messages.
        Decoded want = decode(source.file);
        ASSERT_TRUE(want.ok) << source.name;
        save(path("source.tif"), source.file);
        for (const char* options : copies) {
            SCOPED_TRACE(source.name + " / tiffcp " + options);
            if (source.packedBits && std::string(options).find(":2") != std::string::npos)
                continue;
            ASSERT_EQ(run(std::string("tiffcp ") + options + " '" + path("source.tif") + "' '"
                          + path("copy.tif") + "'"),
                0)
                << errors();
            Decoded got = decode(load(path("copy.tif")));
            ASSERT_TRUE(got.ok);
            EXPECT_TRUE(got.messages.empty());
            EXPECT_EQ(got.image.mask(), want.image.mask());
            EXPECT_TRUE(pixelBytes(got.image) == pixelBytes(want.image));
        }
    }
}

TEST_F(TiffTools, RefusesLayoutsLibtiffCanWrite)
{
    save(path("colour.tif"), encode(makeImage(40, 30, MASK_BGRA)));
    save(path("rgb.tif"), encode(makeImage(40, 30, MASK_BGR)));
    save(path("bilevel.rgba"), magickSource(40, 30, false));
    // A 1-bit bilevel source for the fax compressions.
    ASSERT_EQ(run("convert -size 40x30 -depth 8 rgba:'" + path("bilevel.rgba")
                  + "' -alpha off -monochrome -depth 1 '" + path("bilevel.tif") + "'"),
        0);
    const struct {
        const char* source;
        const char* options;
        int message;
    } cases[] = {
        { "colour.tif", "-t -w 16 -l 16", str::kTiffUnsupportedFormat }, // tiles
        { "colour.tif", "-p separate", str::kTiffUnsupportedFormat }, // planar configuration 2
        { "colour.tif", "-f lsb2msb", str::kTiffUnsupportedFormat }, // fill order 2
        { "colour.tif", "-8", str::kTiffUnsupportedFormat }, // BigTIFF
        { "rgb.tif", "-c jpeg:r", str::kTiffCompressed },
        { "rgb.tif", "-c jpeg", str::kTiffUnsupportedFormat }, // YCbCr
        { "bilevel.tif", "-c g3", str::kTiffCompressed },
        { "bilevel.tif", "-c g4", str::kTiffCompressed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        // tiffcp must succeed; the layout it writes is then refused by our reader with the listed
        // message.
        ASSERT_EQ(
            run(std::string("tiffcp ") + c.options + " '" + path(c.source) + "' '" + path("copy.tif") + "'"),
            0)
            << errors();
        Decoded d = decode(load(path("copy.tif")));
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.messages, std::vector<int> { c.message });
    }
}

// Modified Huffman written here, judged by libtiff: runs of every length are encoded with the
// T.4 code words; ImageMagick (libtiff) and our reader must both see the intended pixels.
struct RunCodes {
    std::vector<std::string> terminating; // runs 0..63
    std::vector<std::string> makeUp; // runs 64, 128, ..., 1728
};

std::vector<std::string> words(const char* text)
{
    std::vector<std::string> out;
    std::string word;
    // Splits at spaces; several spaces in a row give no empty word, and the end of the text closes
    // the last word.
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == 0) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
            if (*p == 0)
                return out;
        } else {
            word += *p;
        }
    }
}

const RunCodes& whiteRunCodes()
{
    // The 64 terminating and 27 make-up words of one colour, built on first use; the size checks
    // in the test catch a word lost in the text.
    static const RunCodes codes {
        words("00110101 000111 0111 1000 1011 1100 1110 1111 10011 10100 00111 01000 001000 000011 110100 "
              "110101 "
              "101010 101011 0100111 0001100 0001000 0010111 0000011 0000100 0101000 0101011 0010011 0100100 "
              "0011000 00000010 00000011 00011010 00011011 00010010 00010011 00010100 00010101 00010110 "
              "00010111 "
              "00101000 00101001 00101010 00101011 00101100 00101101 00000100 00000101 00001010 00001011 "
              "01010010 "
              "01010011 01010100 01010101 00100100 00100101 01011000 01011001 01011010 01011011 01001010 "
              "01001011 "
              "00110010 00110011 00110100"),
        words("11011 10010 010111 0110111 00110110 00110111 01100100 01100101 01101000 01100111 011001100 "
              "011001101 "
              "011010010 011010011 011010100 011010101 011010110 011010111 011011000 011011001 011011010 "
              "011011011 "
              "010011000 010011001 010011010 011000 010011011")
    };
    return codes;
}

const RunCodes& blackRunCodes()
{
    static const RunCodes codes {
        words("0000110111 010 11 10 011 0011 0010 00011 000101 000100 0000100 0000101 0000111 00000100 "
              "00000111 "
              "000011000 0000010111 0000011000 0000001000 00001100111 00001101000 00001101100 00000110111 "
              "00000101000 00000010111 00000011000 000011001010 000011001011 000011001100 000011001101 "
              "000001101000 "
              "000001101001 000001101010 000001101011 000011010010 000011010011 000011010100 000011010101 "
              "000011010110 000011010111 000001101100 000001101101 000011011010 000011011011 000001010100 "
              "000001010101 000001010110 000001010111 000001100100 000001100101 000001010010 000001010011 "
              "000000100100 000000110111 000000111000 000000100111 000000101000 000001011000 000001011001 "
              "000000101011 000000101100 000001011010 000001100110 000001100111"),
        words("0000001111 000011001000 000011001001 000001011011 000000110011 000000110100 000000110101 "
              "0000001101100 0000001101101 0000001001010 0000001001011 0000001001100 0000001001101 "
              "0000001110010 "
              "0000001110011 0000001110100 0000001110101 0000001110110 0000001110111 0000001010010 "
              "0000001010011 "
              "0000001010100 0000001010101 0000001011010 0000001011011 0000001100100 0000001100101")
    };
    return codes;
}

const std::vector<std::string>& extendedMakeUpCodes() // runs 1792, 1856, ..., 2560
{
    // Shared by both colours, 13 words, built on first use.
    static const std::vector<std::string> codes
        = words("00000001000 00000001100 00000001101 000000010010 000000010011 000000010100 000000010101 "
                "000000010110 000000010111 000000011100 000000011101 000000011110 000000011111");
    return codes;
}

// The code words of one run: make-up codes (2560 at a time, then the largest that fits), then
// the terminating code.
void encodeRun(int run, bool black, std::vector<std::string>& row)
{
    const RunCodes& codes = black ? blackRunCodes() : whiteRunCodes();
    // One make-up word codes at most 2560, and one make-up plus a terminating word reaches 2560 +
    // 63 = 2623, so only runs of 2624 or more take 2560 first; e.g. 2700 → 2560, 128, 12.
    while (run >= 2624) {
        row.push_back(extendedMakeUpCodes().back());
        run -= 2560;
    }
    if (run >= 64) {
        // Largest multiple of 64 not above the run: 140 gives 128, 1800 gives 1792, the first of
        // the extended words.
        int makeUp = run / 64 * 64;
        row.push_back(makeUp >= 1792 ? extendedMakeUpCodes()[size_t((makeUp - 1792) / 64)]
                                     : codes.makeUp[size_t(makeUp / 64 - 1)]);
        run -= makeUp;
    }
    // The remainder, 0..63, always ends the run, even when it is 0.
    row.push_back(codes.terminating[size_t(run)]);
}

TEST_F(TiffTools, ModifiedHuffmanAgreesWithLibtiff)
{
    // The table sizes are checked first, since a lost word would shift every code after it.
    ASSERT_EQ(whiteRunCodes().terminating.size(), 64u);
    ASSERT_EQ(whiteRunCodes().makeUp.size(), 27u);
    ASSERT_EQ(blackRunCodes().terminating.size(), 64u);
    ASSERT_EQ(blackRunCodes().makeUp.size(), 27u);
    ASSERT_EQ(extendedMakeUpCodes().size(), 13u);

    // Rows of alternating runs; run lengths walk through 0..2700 so that every code is used.
    std::mt19937 random(77);
    for (int photometric : { 0, 1 }) {
        const int width = 2700, height = 40;
        std::vector<std::vector<std::string>> rows;
        Bytes want; // blue, green, red of each pixel
        int next = 0;
        for (int y = 0; y < height; ++y) {
            std::vector<std::string> row;
            bool black = false;
            int x = 0;
            while (x < width) { // each row starts white and ends with a complete run
                // Every fourth row walks run lengths 0, 1, 2, ... up to 2700 across the rows; the
                // others take random runs under 70. Each run is cut to the pixels left, so the row
                // ends exactly at 2700.
                int run = std::min(width - x, y % 4 == 3 ? next++ % 2701 : int(random() % 70));
                encodeRun(run, black, row);
                // A run's colour fixes its bit, photometric its shade: under white-is-zero (0)
                // white runs are 255, under black-is-zero (1) they are 0.
                uint8_t v = uint8_t((black != (photometric == 0)) ? 255 : 0);
                for (int i = 0; i < run; ++i)
                    want.insert(want.end(), { v, v, v });
                x += run;
                // Colours alternate run by run, starting white in every row; a run of 0 still
                // switches the colour.
                black = !black;
            }
            rows.push_back(row);
        }
        SCOPED_TRACE(photometric);
        // All 40 rows in one strip.
        TestTiff t = stripImage(width, height, 1, photometric, 1, { huffmanRows(rows) },
            { shortEntry(259, { 2 }), longEntry(278, { height }) });
        const std::string file = path("huffman.tif");
        save(file, t.build());
        Decoded d = decode(load(file));
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.messages.empty());
        EXPECT_TRUE(pixelBytes(d.image) == want);
        // The same file through libtiff via ImageMagick; with no extra samples its alpha must be
        // 255 everywhere.
        expectSamePixels(d.image, imageMagickRgba(file), std::nullopt);
    }
}

TEST_F(TiffTools, OldStyleLzwAgreesWithLibtiff)
{
    // Our encoder of both LZW codings against libtiff's decoders (through ImageMagick), so that the
    // reader is not only checked against our own idea of the old coding.
    const Bytes grey = randomSamples(64 * 64, 3), rgb = randomSamples(61 * 37 * 3, 4);
    for (bool old : { false, true }) {
        SCOPED_TRACE(old ? "old-style" : "current");
        // One grey and one RGB file per coding, each a single strip.
        const TestTiff files[] = {
            stripImage(64, 64, 8, 1, 1, { lzwEncode(grey, old) }, { shortEntry(259, { 5 }) }),
            stripImage(61, 37, 8, 2, 3, { lzwEncode(rgb, old) }, { shortEntry(259, { 5 }) }),
        };
        for (const TestTiff& t : files) {
            const std::string file = path("lzw.tif");
            save(file, t.build());
            Decoded d = decode(load(file));
            ASSERT_TRUE(d.ok);
            EXPECT_TRUE(d.messages.empty());
            expectSamePixels(d.image, imageMagickRgba(file), std::nullopt);
        }
    }
}

} // namespace
} // namespace pnix
