/*
 * Tests of the ".pnx" container: byte-exact files from writeNativeFile, round trips through the
 * file functions and the document host, refusals of damaged or foreign bytes with the expected
 * message, chunks that are tolerated, widening of fewer-channel images, and failed saves. Files
 * are built by hand with Bytes and imageChunk, so each header rule can be broken one at a time.
 * ScopedRecordingServices collects every message shown while it lives; the tests check how many
 * appear and their string ids. decodeNative is driven from memory through MemoryReader, the file
 * functions through a TempFolder.
 */
#include "document/document.h"
#include "formats/format_test_util.h"
#include "formats/formats.h"
#include "formats/native_document.h"
#include "paths/path_records.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pnix {
namespace {

using test::TempFolder;

// Little-endian words and raw bytes, for files written out in a test.
struct Bytes {
    std::vector<uint8_t> data;

    // Appends the low byte first: 0x01020304 becomes 04 03 02 01, the little-endian order of every
    // integer in the container. Returning *this lets a whole file be written as one chain of
    // calls.
    Bytes& u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& bytes)
    {
        data.insert(data.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes& magic() { return raw({ 'P', 'N', 'i', 'x' }); }
};

// An image chunk after its tag: encoding, length, width, height, mask, `pixels` bytes.
Bytes& imageChunk(Bytes& b, uint32_t length, int32_t width, int32_t height, int32_t mask, size_t pixels)
{
    // The length word is taken from the caller and not computed, so the refusal tests can make it
    // disagree with width, height and mask.
    b.u32(NATIVE_IMAGE).u32(0).u32(length).u32(uint32_t(width)).u32(uint32_t(height)).u32(uint32_t(mask));
    // The pixel count is separate from the length, so a test can cut the rows short or add bytes
    // beyond the layout; the bytes follow a simple varying pattern.
    for (size_t i = 0; i < pixels; ++i)
        b.data.push_back(uint8_t(i * 37 + 1));
    return b;
}

// A valid 1 x 1 document image chunk (stride 8).
Bytes& smallImage(Bytes& b)
{
    // Length 20 is the 12 bytes of width, height and mask plus the 8 bytes of the single padded
    // row.
    return imageChunk(b, 20, 1, 1, MASK_FULL, 8);
}

std::vector<uint8_t> blockBytes(const MemoryBlock& block)
{
    // Copies the block's bytes into a vector, so EXPECT_EQ compares contents and an empty block
    // compares equal to an empty vector.
    return { block.bits(), block.bits() + block.size() };
}

// One open sub-path with a smooth middle point, plus a group holding a closed triangle, encoded as
// path records. A failed encoding is recorded by EXPECT_TRUE, but the block is still returned.
MemoryBlock samplePaths()
{
    PathSet set;
    SubPath open;
    open.points = { cornerPoint({ 0.1, 0.2 }), cornerPoint({ 0.5, 0.25 }), cornerPoint({ 0.9, 0.75 }) };
    open.points[1].handleState = HANDLE_SMOOTH;
    open.points[1].control1 = { 0.6, 0.3 };
    open.points[1].control2 = { 0.4, 0.2 };
    SubPath closed;
    closed.points = { cornerPoint({ 0, 0 }), cornerPoint({ 1, 0 }), cornerPoint({ 1, 1 }) };
    closed.closed = true;
    set.subPaths = { open };
    PathGroup group;
    group.subPaths = { closed };
    set.groups = { group };
    MemoryBlock block;
    EXPECT_TRUE(pathRecords(set, block));
    return block;
}

// Differs from the reset light in positions, colours, brightnesses, highlight, height and the
// DiffuseGreen curve, so a light that is lost or left at its default shows in the encoded
// comparison. It is normalised last.
LightSettings sampleLight()
{
    LightSettings light;
    resetLight(light);
    light.positionX = 40;
    light.positionY = -30;
    light.ambientColour = 0x203040;
    light.ambientBrightness = 35;
    light.lightColour = 0xF0E0D0;
    light.lightBrightness = 80;
    light.highlightBrightness = 60;
    light.highlightSize = 300;
    light.maxApparentHeight = 24.5;
    PathSet curve;
    SubPath sub;
    sub.points = { cornerPoint({ 0, 1 }), cornerPoint({ 0.3, 0.2 }), cornerPoint({ 1, 0 }) };
    curve.subPaths = { sub };
    EXPECT_TRUE(pathRecords(curve, light.angleCurves[DiffuseGreen]));
    normaliseLight(light);
    return light;
}

TEST(NativeDocument, RoundTripsImagePathsAndLightByteForByte)
{
    TempFolder folder;
    struct Case {
        int width, height;
        bool paths;
    };
    // A 1 x 1 image, an odd width and a wider image without paths; the last checks that no paths
    // chunk is written when the block is empty.
    for (Case c : { Case { 1, 1, true }, Case { 7, 3, true }, Case { 64, 9, false } }) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        ChannelImage image = test::randomImage(c.width, c.height, MASK_FULL, uint32_t(c.width));
        MemoryBlock paths = c.paths ? samplePaths() : MemoryBlock();
        LightSettings light = sampleLight();
        std::string path = folder / "doc.pnx";
        platform::ScopedRecordingServices services;
        ASSERT_TRUE(writeNativeFile(path, image, paths, light));

        // Magic, version 1, then paths (only when there are any), light, image and the end tag.
        std::vector<uint8_t> file = test::readBytes(path);
        // The expected bytes are built independently of the writer, so any change to chunk order,
        // tags or lengths fails this comparison.
        const std::vector<uint8_t> lightBytes = encodeLight(light);
        Bytes expected;
        expected.magic().u32(1);
        if (c.paths)
            expected.u32(NATIVE_PATHS).u32(paths.size()).raw(blockBytes(paths));
        expected.u32(NATIVE_LIGHT).u32(uint32_t(lightBytes.size())).raw(lightBytes);
        // Image length is the row bytes plus 12 for the width, height and mask words; a 1 x 1
        // image with stride 8 gives 20.
        expected.u32(NATIVE_IMAGE).u32(0).u32(uint32_t(image.byteCount() + 12));
        expected.u32(uint32_t(c.width)).u32(uint32_t(c.height)).u32(MASK_FULL);
        expected.raw(blockBytes(image.storage())).u32(NATIVE_END);
        EXPECT_EQ(file, expected.data);

        NativeContent back;
        // The light passed in is what is kept when the file has none; here the file's light chunk
        // must replace it.
        resetLight(back.light);
        ASSERT_TRUE(readNativeFile(path, back));
        EXPECT_TRUE(test::sameBytes(back.image, image));
        EXPECT_EQ(blockBytes(back.paths), blockBytes(paths));
        EXPECT_EQ(encodeLight(back.light), lightBytes);
        EXPECT_TRUE(services.messages.shown.empty());
        // Only the target remains, so the temporary file used while writing has been renamed or
        // removed.
        EXPECT_EQ(folder.entries(), std::vector<std::string> { "doc.pnx" });
    }
}

TEST(NativeDocument, DocumentOpensAndSavesThroughTheHost)
{
    TempFolder folder;
    registerImageFormats();
    CPnixDoc::Host host;
    host.readNative = readNativeDocument;
    host.writeNative = writeNativeDocument;
    LightSettings preset;
    resetLight(preset);
    normaliseLight(preset);

    CPnixDoc source(host);
    // Both documents get the same preset light before they open or create anything.
    source.setPresetLight(&preset);
    ASSERT_TRUE(source.OnNewDocument({ 1, 5, 4 }));
    source.image().shareFrom(test::randomImage(5, 4, MASK_FULL, 3));
    source.setPathBlock(samplePaths());
    source.applyLight(sampleLight());
    std::string path = folder / "a.PNX";
    ASSERT_TRUE(source.OnSaveDocument(path));

    CPnixDoc opened(host);
    opened.setPresetLight(&preset);
    ASSERT_TRUE(opened.OnOpenDocument(path));
    ASSERT_FALSE(opened.hasNoImage());
    EXPECT_TRUE(test::sameBytes(opened.image(), source.image()));
    EXPECT_EQ(blockBytes(opened.pathBlock()), blockBytes(source.pathBlock()));
    EXPECT_EQ(encodeLight(opened.lightSettings()), encodeLight(source.lightSettings()));

    // A damaged file leaves the open document as it was.
    std::vector<uint8_t> file = test::readBytes(path);
    // Dropping 10 bytes removes the 4-byte end tag and the last 6 bytes of the rows, so reading
    // ends before the end tag.
    file.resize(file.size() - 10);
    test::writeBytes(folder / "cut.pnx", file);
    platform::ScopedRecordingServices services;
    // Decoding fills a separate NativeContent that is taken only on success, so the open document
    // keeps its image and light.
    EXPECT_FALSE(opened.OnOpenDocument(folder / "cut.pnx"));
    EXPECT_TRUE(test::sameBytes(opened.image(), source.image()));
    EXPECT_EQ(encodeLight(opened.lightSettings()), encodeLight(source.lightSettings()));
}

TEST(NativeDocument, DamagedAndForeignFilesAreRefused)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int message; // 0: refused without a message
    };
    auto header = [](uint32_t version) {
        Bytes b;
        b.magic().u32(version);
        return b;
    };
    auto withImage = [&](uint32_t length, int32_t w, int32_t h, int32_t mask, size_t pixels) {
        Bytes b = header(1);
        imageChunk(b, length, w, h, mask, pixels).u32(NATIVE_END);
        return b;
    };
    Bytes noEnd = header(1);
    smallImage(noEnd);
    Bytes noImage = header(1);
    noImage.u32(NATIVE_END);
    Bytes longPaths = header(1);
    // The declared count is far larger than the three bytes that follow, so the chunk cannot be
    // read.
    longPaths.u32(NATIVE_PATHS).u32(0xFFFFFFF0).raw({ 1, 2, 3 });
    Bytes longLight = header(1);
    longLight.u32(NATIVE_LIGHT).u32(1000).raw({ 1, 0, 0, 0 });
    Bytes otherEncoding = header(1);
    // Apart from the encoding word of 1, this is a valid 1 x 1 image chunk, so it is refused for
    // its encoding alone.
    otherEncoding.u32(NATIVE_IMAGE).u32(1).u32(20).u32(1).u32(1).u32(MASK_FULL).raw(std::vector<uint8_t>(8));
    otherEncoding.u32(NATIVE_END);
    // Only the wrong magic is refused silently. Both versions above 1, including 0xFFFFFFFF, get
    // the version text rather than the damaged text. Every other case, from a cut header to an
    // image whose layout cannot fit, gets the damaged text.
    const Case cases[] = {
        { "empty", Bytes {}, str::kDocumentDamaged },
        { "cut inside the magic", Bytes {}.raw({ 'P', 'N' }), str::kDocumentDamaged },
        { "wrong magic", Bytes {}.raw({ 'P', 'N', 'I', 'X' }).u32(1), 0 },
        { "version 2", header(2), str::kDocumentFileVersion },
        { "version 0xFFFFFFFF", header(0xFFFFFFFF), str::kDocumentFileVersion },
        { "no version", Bytes {}.magic(), str::kDocumentDamaged },
        { "no chunks", header(1), str::kDocumentDamaged },
        { "no end tag", noEnd, str::kDocumentDamaged },
        { "no image", noImage, str::kDocumentDamaged },
        { "path count beyond the file", longPaths, str::kDocumentDamaged },
        { "light count beyond the file", longLight, str::kDocumentDamaged },
        // The stored length must be the byte count of width, height and mask: a longer one would
        // have written past the image.
        { "image length longer than its layout", withImage(20 + 1000, 1, 1, MASK_FULL, 8 + 1000),
            str::kDocumentDamaged },
        { "image length shorter than its layout", withImage(12 + 4, 1, 1, MASK_FULL, 4),
            str::kDocumentDamaged },
        { "image length below 12", withImage(4, 1, 1, MASK_FULL, 0), str::kDocumentDamaged },
        { "image pixels cut short", withImage(20, 1, 1, MASK_FULL, 3), str::kDocumentDamaged },
        { "image width 0", withImage(12, 0, 1, MASK_FULL, 0), str::kDocumentDamaged },
        { "image height negative", withImage(12 + 8, 1, -1, MASK_FULL, 8), str::kDocumentDamaged },
        { "image over 2 GiB", withImage(12, 60000, 60000, MASK_FULL, 0), str::kDocumentDamaged },
        { "image of the largest sides", withImage(12, INT32_MAX, INT32_MAX, MASK_FULL, 0),
            str::kDocumentDamaged },
        { "image mask 0", withImage(12, 1, 1, 0, 0), str::kDocumentDamaged },
        { "image mask 32", withImage(12, 1, 1, 32, 0), str::kDocumentDamaged },
        { "image encoding 1", otherEncoding, str::kDocumentDamaged },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingServices services;
        // Decodes straight from the built bytes; no file is involved.
        MemoryReader in({ c.bytes.data.data(), c.bytes.data.size() });
        NativeContent content;
        EXPECT_FALSE(decodeNative(in, content, "/tmp/bad.pnx"));
        if (c.message == 0) {
            EXPECT_TRUE(services.messages.shown.empty());
        } else {
            ASSERT_EQ(services.messages.shown.size(), 1u);
            EXPECT_EQ(services.messages.shown[0].stringId, c.message);
            // Each message must carry the name given to decodeNative.
            EXPECT_NE(services.messages.shown[0].text.find("/tmp/bad.pnx"), std::string::npos);
        }
    }
}

TEST(NativeDocument, ToleratedOddities)
{
    const LightSettings before = sampleLight();
    struct Case {
        const char* name;
        Bytes bytes;
        bool keepsPaths;
        int lightMessage; // the string id of the light chunk's own message, or 0
        std::vector<uint8_t> light; // the light afterwards, encoded
    };
    const std::vector<uint8_t> paths = blockBytes(samplePaths());
    LightSettings other = sampleLight();
    other.positionX = -12;
    std::vector<uint8_t> lightV1 = encodeLight(other);
    std::vector<uint8_t> lightV2 = lightV1;
    // Setting the first byte to 2 gives a light that the light decoder reports with its version
    // message, as the case below expects.
    lightV2[0] = 2;

    Bytes version0;
    // A well-formed paths chunk in a version 0 file, which must still be dropped.
    version0.magic().u32(0).u32(NATIVE_PATHS).u32(uint32_t(paths.size())).raw(paths);
    smallImage(version0).u32(NATIVE_END);
    Bytes unknownTags;
    // Tags 77 and 0xFFFFFFFF come before the paths and tag 9 after the image, each followed
    // directly by the next tag: an unknown tag takes one word and has no count.
    unknownTags.magic()
        .u32(1)
        .u32(77)
        .u32(0xFFFFFFFF)
        .u32(NATIVE_PATHS)
        .u32(uint32_t(paths.size()))
        .raw(paths);
    smallImage(unknownTags).u32(9).u32(NATIVE_END);
    Bytes newerLight;
    newerLight.magic().u32(1).u32(NATIVE_LIGHT).u32(uint32_t(lightV2.size())).raw(lightV2);
    smallImage(newerLight).u32(NATIVE_END);
    Bytes badPaths;
    // Ten bytes are not a whole number of 56-byte records, so the paths are dropped while the
    // image is still read.
    badPaths.magic().u32(1).u32(NATIVE_PATHS).u32(10).raw(std::vector<uint8_t>(10, 0xFF));
    smallImage(badPaths).u32(NATIVE_END);
    Bytes lightTaken;
    lightTaken.magic().u32(1).u32(NATIVE_LIGHT).u32(uint32_t(lightV1.size())).raw(lightV1);
    smallImage(lightTaken).u32(NATIVE_END);
    // Brightnesses have no upper limit in a file; the tables must still be computed safely.
    LightSettings bright = sampleLight();
    bright.ambientBrightness = INT32_MAX;
    bright.lightBrightness = INT32_MAX;
    std::vector<uint8_t> brightBytes = encodeLight(bright);
    // A curve reaching far beyond the unit square: its sampling gives up instead of hanging.
    LightSettings far = sampleLight();
    PathSet farCurve;
    SubPath farSub;
    // A curve point at x = 1e6 lies far outside the unit square.
    farSub.points = { cornerPoint({ 0, 1 }), cornerPoint({ 1e6, 0 }) };
    farCurve.subPaths = { farSub };
    EXPECT_TRUE(pathRecords(farCurve, far.angleCurves[DiffuseRed]));
    std::vector<uint8_t> farBytes = encodeLight(far);
    Bytes farLight;
    farLight.magic().u32(1).u32(NATIVE_LIGHT).u32(uint32_t(farBytes.size())).raw(farBytes);
    smallImage(farLight).u32(NATIVE_END);
    Bytes brightLight;
    brightLight.magic().u32(1).u32(NATIVE_LIGHT).u32(uint32_t(brightBytes.size())).raw(brightBytes);
    smallImage(brightLight).u32(NATIVE_END);

    // The light after reading is `before` when there is no light chunk or it is refused. It is the
    // file's light otherwise, including the far curve, whose overflow message is shown while its
    // light is still taken.
    const Case cases[] = {
        { "version 0 drops its paths", version0, false, 0, encodeLight(before) },
        { "unknown tags are single words", unknownTags, true, 0, encodeLight(before) },
        { "newer light: message, light kept", newerLight, false, str::kLightFileVersion,
            encodeLight(before) },
        { "unreadable path records are dropped", badPaths, false, 0, encodeLight(before) },
        { "a light chunk replaces the light", lightTaken, false, 0, lightV1 },
        { "a light of huge brightness", brightLight, false, 0, brightBytes },
        { "a light curve far outside the unit square", farLight, false, str::kCurveBufferOverflow, farBytes },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedRecordingServices services;
        MemoryReader in({ c.bytes.data.data(), c.bytes.data.size() });
        NativeContent content;
        content.light = before;
        ASSERT_TRUE(decodeNative(in, content, "/tmp/odd.pnx"));
        // Every tolerated file must still give an image with the full mask.
        ASSERT_TRUE(content.image.maskIs(MASK_FULL));
        EXPECT_EQ(blockBytes(content.paths), c.keepsPaths ? paths : std::vector<uint8_t> {});
        ASSERT_EQ(services.messages.shown.size(), c.lightMessage ? 1u : 0u);
        if (c.lightMessage) {
            EXPECT_EQ(services.messages.shown[0].stringId, c.lightMessage);
        }
        EXPECT_EQ(encodeLight(content.light), c.light);
    }
}

TEST(NativeDocument, ImageOfFewerChannelsBecomesADocumentImage)
{
    Bytes b;
    b.magic().u32(1);
    // 2 x 1 colour: blue, green, red per pixel, 2 bytes of padding.
    b.u32(NATIVE_IMAGE).u32(0).u32(12 + 8).u32(2).u32(1).u32(MASK_BGR).raw({ 1, 2, 3, 4, 5, 6, 0, 0 });
    b.u32(NATIVE_END);
    MemoryReader in({ b.data.data(), b.data.size() });
    NativeContent content;
    ASSERT_TRUE(decodeNative(in, content, "x.pnx"));
    ASSERT_TRUE(content.image.maskIs(MASK_FULL));
    // Channels 0 to 2 keep the file's bytes; channels 3 and 4, which the file lacks, come out as 0
    // and 255.
    EXPECT_EQ(test::packedSamples(content.image, { 0, 1, 2, 3, 4 }),
        (std::vector<uint8_t> { 1, 2, 3, 0, 255, 4, 5, 6, 0, 255 }));
}

TEST(NativeDocument, FailedSavesLeaveTheOldFile)
{
    TempFolder folder;
    ChannelImage image = test::randomImage(3, 3, MASK_FULL, 1);
    LightSettings light = sampleLight();
    std::string path = folder / "keep.pnx";
    // An empty paths block, so this file has no paths chunk.
    ASSERT_TRUE(writeNativeFile(path, image, {}, light));
    const std::vector<uint8_t> old = test::readBytes(path);

    platform::ScopedRecordingServices services;
    // Nothing to encode: the temporary file goes, the old file stays.
    EXPECT_FALSE(writeNativeFile(path, ChannelImage(), {}, light));
    EXPECT_EQ(test::readBytes(path), old);
    EXPECT_EQ(folder.entries(), std::vector<std::string> { "keep.pnx" });
    // A folder that does not exist: the system's text after the path, nothing written.
    std::string missing = folder / "no/such/folder.pnx";
    EXPECT_FALSE(writeNativeFile(missing, image, {}, light));
    // Exactly one message after both failed saves: the empty-image save shows none, and only the
    // missing folder reports.
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_NE(services.messages.shown[0].text.find(missing), std::string::npos);
    // Reading a file that is not there names it too.
    NativeContent content;
    EXPECT_FALSE(readNativeFile(missing, content));
    ASSERT_EQ(services.messages.shown.size(), 2u);
    EXPECT_NE(services.messages.shown[1].text.find(missing), std::string::npos);
}

} // namespace
} // namespace pnix
