/*
 * Tests the texture code: converting image files by type, preparing tinted, filled and raised
 * textures for DrawingColours, coalesced rebuilds, the file cache, thumbnails, the .gte reader and
 * writer, TextureList and the generated default files. The fixture registers a raw codec for .tst
 * and .tif and writes images into a scoped test root, so every case runs on real files. .gte byte
 * cases are assembled word by word with Words and read through readBytes. Shown messages and
 * folders are observed through the recording services and the test environment.
 */
#include "core/byte_io.h"
#include "core/image_files.h"
#include "paint/default_textures.h"
#include "paint/paint_test_util.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "paint/texture_test_util.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shading/light_settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>

namespace pnix {
namespace {

namespace fs = std::filesystem;
using test::bytesOf;
using test::image;
using test::pixelOf;
using test::randomImage;
using test::rawCodec;

// Tool indices for DrawingColours: paint has textures, while kBlur serves where a tool without
// them is needed.
constexpr int kPaint = 0;
constexpr int kBlur = 3;

// The whole file as bytes, for exact comparison of generated or copied files.
std::vector<uint8_t> fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

class TextureTest : public ::testing::Test {
protected:
    // Registering the raw codec lets saveImageFile and the texture loader handle .tst and .tif;
    // the destructor clears it so one test's codecs do not carry into the next.
    TextureTest() { registerImageCodec(rawCodec({ ".tst", ".tif" })); }
    ~TextureTest() override { clearImageCodecs(); }

    // EXPECT rather than ASSERT: a failed save is reported, the path is still returned, and the
    // later load then fails visibly.
    std::string write(const std::string& name, const ChannelImage& image)
    {
        const fs::path path = env.root() / name;
        EXPECT_TRUE(saveImageFile(image, path.string()));
        return path.string();
    }

    // Paint made current with a colour texture of `file`.
    void loadColours()
    {
        // An empty store gives every key its default, so the colour texture is the default colour
        // record.
        SettingsStore store;
        colours.load(store, kPaint);
    }

    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    DrawingColours colours;
};

TEST_F(TextureTest, LoadingConvertsEachFileForEachType)
{
    // Each case gives the file's mask, the record's type and the mask the loader must return. For
    // file 31 with type 7, 7 lacks the height bit 8, so colour and alpha remain: 7 | 16 = 23; type
    // 15 keeps all of 31, and type 8 yields 8 from every file.
    struct Case {
        int fileMask;
        int type;
        int want;
    };
    // Colour types keep everything when they contain 15, else colour and alpha; grey becomes
    // colour. Height takes the height channel of colour+height files, else the grey.
    const Case cases[] = {
        { 7, 7, 7 },
        { 7, 8, 8 },
        { 7, 15, 7 },
        { 7, 23, 7 },
        { 7, 31, 7 },
        { 8, 7, 7 },
        { 8, 8, 8 },
        { 8, 15, 7 },
        { 8, 23, 7 },
        { 8, 31, 7 },
        { 15, 7, 7 },
        { 15, 8, 8 },
        { 15, 15, 15 },
        { 15, 23, 7 },
        { 15, 31, 15 },
        { 23, 7, 23 },
        { 23, 8, 8 },
        { 23, 15, 23 },
        { 23, 23, 23 },
        { 23, 31, 23 },
        { 24, 7, 7 },
        { 24, 8, 8 },
        { 24, 15, 7 },
        { 24, 23, 7 },
        { 24, 31, 7 },
        { 31, 7, 23 },
        { 31, 8, 8 },
        { 31, 15, 31 },
        { 31, 23, 23 },
        { 31, 31, 31 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.fileMask << " type " << c.type);
        const ChannelImage source = randomImage(5, 3, c.fileMask, uint32_t(c.fileMask));
        TextureRecord record;
        // One file per mask serves all five of its types; the load writes the image's 5 x 3 size
        // back into the record.
        record.fileName = write("t" + std::to_string(c.fileMask) + ".tst", source);
        record.imageType = c.type;
        ChannelImage out;
        ASSERT_TRUE(loadTextureImage(record, out));
        EXPECT_EQ(out.mask(), c.want);
        EXPECT_EQ(record.width, 5);
        EXPECT_EQ(record.height, 3);
        // The height of a colour+height file is its own height byte, not a grey.
        if (c.type == 8 && (c.fileMask & 15) == 15) {
            EXPECT_EQ(pixelOf(out, 1, 1)[0], pixelOf(source, 1, 1)[3]);
        }
    }
    // A file that does not exist fails and leaves the output empty; an empty name fails too.
    TextureRecord missing;
    missing.fileName = (env.root() / "none.tst").string();
    ChannelImage out;
    EXPECT_FALSE(loadTextureImage(missing, out));
    EXPECT_TRUE(out.isEmpty());
    missing.fileName.clear();
    EXPECT_FALSE(loadTextureImage(missing, out));
}

TEST_F(TextureTest, PreparationTintsFillsAndRaisesAsTheExamplesSay)
{
    loadColours();
    struct Case {
        const char* name;
        ChannelImage texture;
        int32_t type, bias;
        bool bump;
        int32_t heightSource;
        std::vector<int> want; // the prepared pixel (0, 0), then (1, 0) when given
    };
    // Drawing colour R 30, G 20, B 10, background R 200, G 100, B 50, height 100 (pixels B, G, R).
    const Case cases[] = {
        { "white takes the drawing colour", image(1, 1, 7, { 255, 255, 255 }), 7, 1, false, 0,
            { 10, 20, 30 } },
        { "red stays red", image(1, 1, 7, { 0, 0, 255 }), 7, 1, false, 0, { 0, 0, 255 } },
        { "transparent filled and opaque", image(1, 1, 23, { 9, 9, 9, 0 }), 23, 2, false, 0,
            { 10, 20, 30, 255 } },
        { "both bits fill with the background", image(1, 1, 23, { 9, 9, 9, 0 }), 23, 3, false, 0,
            { 50, 100, 200, 255 } },
        { "highest 100 is lifted by 100", image(2, 1, 15, { 1, 2, 3, 100, 1, 2, 3, 0 }), 15, 0, true, 2,
            { 1, 2, 3, 200, 1, 2, 3, 100 } },
        { "highest 200 maps to 255, 0 to 100", image(2, 1, 15, { 1, 2, 3, 200, 1, 2, 3, 0 }), 15, 0, true, 2,
            { 1, 2, 3, 255, 1, 2, 3, 100 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Colours are 0xBBGGRR. Setting 0x0A141E and swapping moves it to the background; setting
        // 0x3264C8 and swapping again leaves drawing R 30, G 20, B 10 and background R 200, G 100,
        // B 50.
        colours.setDrawingColour(0x0A141E, false);
        colours.swapColours();
        colours.setDrawingColour(0x3264C8, false);
        colours.swapColours();
        colours.setDrawingHeight(100, false);
        colours.colourTexture().fileName = write("p.tst", c.texture);
        colours.colourTexture().imageType = c.type;
        colours.colourTexture().biasColour = c.bias;
        colours.colourTexture().biasBump = c.bump;
        colours.setColourSource(COLOUR_FROM_TEXTURE);
        colours.setHeightSource(c.heightSource);
        prepareTextures(colours);
        const ChannelImage& prepared = colours.textureImages().preparedColour;
        ASSERT_FALSE(prepared.isEmpty());
        std::vector<int> got = bytesOf(prepared);
        // Only the bytes a case lists are compared, so one-pixel cases check just pixel (0, 0).
        got.resize(c.want.size());
        EXPECT_EQ(got, c.want);
        // Preparation keeps the height source the case set, here 0 or 2 with a type 15 texture
        // holding heights.
        EXPECT_EQ(colours.heightSource(), c.heightSource);
        // The loaded image stays as read, for the next rebuild.
        EXPECT_EQ(bytesOf(colours.textureImages().loadedColour), bytesOf(c.texture));
    }

    // A height texture is raised the same way; with the switch off its images are dropped.
    colours.heightTexture().fileName = write("h.tst", image(2, 1, 8, { 200, 0 }));
    colours.heightTexture().imageType = 8;
    colours.heightTexture().biasBump = true;
    colours.setHeightSource(HEIGHT_FROM_TEXTURE);
    prepareTextures(colours);
    // As with the colour texture, the highest height 200 becomes 255 and 0 becomes the drawing
    // height 100.
    EXPECT_EQ(bytesOf(colours.textureImages().preparedHeight), (std::vector<int> { 255, 100 }));
    colours.setHeightSource(HEIGHT_FROM_DRAWING);
    prepareTextures(colours);
    // Taking height from the drawing drops both the loaded and the prepared height image.
    EXPECT_TRUE(colours.textureImages().preparedHeight.isEmpty());
    EXPECT_TRUE(colours.textureImages().loadedHeight.isEmpty());
}

TEST_F(TextureTest, AColourChangeRebuildsTheTintFromTheLoadedImage)
{
    loadColours();
    colours.colourTexture().fileName = write("w.tst", image(1, 1, 7, { 255, 255, 255 }));
    colours.colourTexture().imageType = 7;
    colours.colourTexture().biasColour = 1;
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    prepareTextures(colours);
    colours.setDrawingColour(0x0000FF, false);
    // With tint bit 1 set, a drawing-colour change marks the colour texture stale; the rebuild
    // tints the kept white pixel with 0x0000FF, R 255, giving B, G, R bytes 0, 0, 255.
    const TextureRebuild rebuild = colours.texturesToRebuild(DrawingChange::Colour);
    EXPECT_TRUE(rebuild.colourTexture);
    rebuildPreparedTextures(colours, rebuild);
    EXPECT_EQ(bytesOf(colours.textureImages().preparedColour), (std::vector<int> { 0, 0, 255 }));
}

// Sees the sources as the observers are told of a refresh.
class SourceWatcher : public DrawingColoursObserver {
public:
    explicit SourceWatcher(DrawingColours& c)
        : colours(c)
    {
    }
    void drawingColoursChanged(int, DrawingChange) override { }
    void drawingToolRefreshed(int) override { sources.push_back(colours.colourSource()); }
    DrawingColours& colours;
    std::vector<int> sources;
};

TEST_F(TextureTest, ChangesCoalesceIntoOneRebuildBeforeTheNextStroke)
{
    loadColours();
    SourceWatcher watcher(colours);
    colours.subscribe(&watcher); // the windows subscribe before the textures
    TexturePreparation preparation(colours);
    // wakes counts calls of the wake callback, prepared the finished preparations.
    int wakes = 0, prepared = 0;
    preparation.setWake([&wakes] { ++wakes; });
    preparation.setPrepared([&prepared] { ++prepared; });

    colours.colourTexture().fileName = write("w.tst", image(1, 1, 7, { 255, 255, 255 }));
    colours.colourTexture().imageType = 7;
    colours.colourTexture().biasColour = 1;
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    // A refresh prepares at once, so prepared is already 1 before any change.
    colours.refreshTextures();
    EXPECT_EQ(prepared, 1);
    for (int32_t c : { 0x000010, 0x000020, 0x0000FF })
        colours.setDrawingColour(c, false);
    colours.setDrawingHeight(3, false); // no added height: nothing stale
    // Three colour changes in a row woke preparation once; the single rebuild below shows only the
    // last colour.
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(preparation.pending());
    colours.flushTextures(); // what a stroke does first
    EXPECT_EQ(preparation.rebuilds(), 1);
    EXPECT_EQ(bytesOf(colours.textureImages().preparedColour), (std::vector<int> { 0, 0, 255 }));
    // The stroke's flush left nothing pending, so the idle flush returns false.
    EXPECT_FALSE(preparation.flush()); // the idle pass finds nothing left

    // A refresh prepares before any observer shows the sources.
    colours.colourTexture().fileName = (env.root() / "gone.tst").string();
    // The file is gone, so preparation turns the colour source off; the watcher, subscribed first,
    // already sees COLOUR_FROM_DRAWING, which shows preparation ran before any observer heard of
    // the refresh.
    colours.refreshTextures();
    ASSERT_FALSE(watcher.sources.empty());
    EXPECT_EQ(watcher.sources.back(), COLOUR_FROM_DRAWING);
    colours.unsubscribe(&watcher);
}

TEST_F(TextureTest, SwitchingToolsDoesNotReadAnUnchangedFileAgain)
{
    loadColours();
    TexturePreparation preparation(colours);
    const std::string file = write("s.tst", image(1, 1, 7, { 1, 2, 3 }));
    // Paint and tool 8 get the same file and type, so their records match.
    for (int tool : { kPaint, 8 }) {
        colours.followTool(tool);
        colours.colourTexture().fileName = file;
        colours.colourTexture().imageType = 7;
        colours.setColourSource(COLOUR_FROM_TEXTURE);
    }
    colours.refreshTextures();
    // Reads after the first refresh; switching tools back and forth must not raise the count,
    // since file and type are unchanged.
    const int reads = preparation.cache().reads();
    for (int tool : { kPaint, 8, kPaint, 8 })
        colours.followTool(tool);
    EXPECT_EQ(preparation.cache().reads(), reads);
    EXPECT_FALSE(colours.textureImages().preparedColour.isEmpty());
}

TEST_F(TextureTest, AFailedLoadClearsTheRecordAndTurnsItsSourcesOff)
{
    loadColours();
    TextureRecord& colour = colours.colourTexture();
    colour.fileName = (env.root() / "gone.tst").string();
    colour.imageType = 15;
    colour.position = 2;
    colour.biasColour = 3;
    colour.biasBump = true;
    colour.miniThumbnail = false;
    // Every field is moved from its default, so the checks below show the whole record reset: name
    // empty, width, position and bias colour 0, bump off, mini thumbnail on.
    colour.width = 9;
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    colours.setHeightSource(HEIGHT_FROM_COLOUR_TEXTURE);
    prepareTextures(colours);
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_DRAWING);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_DRAWING);
    EXPECT_TRUE(colour.fileName.empty());
    EXPECT_EQ(colour.width, 0);
    EXPECT_EQ(colour.position, 0);
    EXPECT_EQ(colour.biasColour, 0);
    EXPECT_FALSE(colour.biasBump);
    EXPECT_TRUE(colour.miniThumbnail);
    EXPECT_TRUE(colours.textureImages().preparedColour.isEmpty());
    EXPECT_FALSE(services.messages.shown.empty()); // the reader's own message

    colours.heightTexture().fileName = (env.root() / "gone.tst").string();
    colours.setHeightSource(HEIGHT_FROM_TEXTURE);
    prepareTextures(colours);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_DRAWING);
    EXPECT_TRUE(colours.heightTexture().fileName.empty());
}

TEST_F(TextureTest, HeightFromTheColourTextureNeedsAColourTextureWithHeights)
{
    loadColours();
    // Loaded without heights: source 2 would paint the drawing height with its slider disabled.
    colours.colourTexture().fileName = write("c.tst", image(1, 1, 7, { 1, 2, 3 }));
    colours.colourTexture().imageType = 15;
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    colours.setHeightSource(HEIGHT_FROM_COLOUR_TEXTURE);
    // By the load table a mask 7 file with type 15 loads as 7, without heights, so source 2 falls
    // back to the drawing.
    prepareTextures(colours);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_DRAWING);
    EXPECT_FALSE(colours.textureImages().preparedColour.isEmpty());

    // "ct" off with source 2.
    colours.colourTexture().fileName = write("ch.tst", image(1, 1, 15, { 1, 2, 3, 4 }));
    colours.setHeightSource(HEIGHT_FROM_COLOUR_TEXTURE);
    prepareTextures(colours);
    // A mask 15 file loads with heights, so source 2 survives; turning the colour source off then
    // drops it and the prepared colour image.
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_COLOUR_TEXTURE);
    colours.setColourSource(COLOUR_FROM_DRAWING);
    prepareTextures(colours);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_DRAWING);
    EXPECT_TRUE(colours.textureImages().preparedColour.isEmpty());
}

TEST_F(TextureTest, AToolWithoutTexturesGetsNothing)
{
    SettingsStore store;
    colours.load(store, kBlur); // blur has neither capability: paint stays current
    colours.followTool(7); // the plug-in filter: colours but no textures
    TextureRecord record;
    record.fileName = write("x.tst", image(1, 1, 7, { 1, 2, 3 }));
    // giveTexture refuses while the followed tool has no textures, and preparation loads nothing.
    EXPECT_FALSE(giveTexture(colours, record));
    prepareTextures(colours);
    EXPECT_TRUE(colours.textureImages().loadedColour.isEmpty());
}

TEST_F(TextureTest, AListChoiceSetsTheSources)
{
    loadColours();
    struct Case {
        int32_t type;
        int32_t colourBefore, heightBefore;
        int32_t colourAfter, heightAfter;
        bool asColour;
    };
    // Columns: type, colour and height source before, both after, and whether the record goes to
    // the colour texture. 15 and 31 set height source 2; 7 and 23 clear a source 2 but keep 1;
    // type 8 sets height source 1, and turns colour source 1 off only when height had come from
    // the colour texture.
    const Case cases[] = {
        { 7, 0, 0, 1, 0, true },
        { 7, 0, 2, 1, 0, true },
        { 7, 1, 1, 1, 1, true },
        { 23, 0, 2, 1, 0, true },
        { 15, 0, 0, 1, 2, true },
        { 31, 0, 1, 1, 2, true },
        { 8, 1, 0, 1, 1, false },
        { 8, 1, 2, 0, 1, false },
        { 8, 0, 1, 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.colourBefore << c.heightBefore);
        colours.setColourSource(c.colourBefore);
        colours.setHeightSource(c.heightBefore);
        TextureRecord record;
        // No such file exists; giveTexture succeeds on the record alone.
        record.fileName = "/textures/" + std::to_string(c.type);
        record.imageType = c.type;
        ASSERT_TRUE(giveTexture(colours, record));
        EXPECT_EQ(colours.colourSource(), c.colourAfter);
        EXPECT_EQ(colours.heightSource(), c.heightAfter);
        EXPECT_EQ((c.asColour ? colours.colourTexture() : colours.heightTexture()).fileName, record.fileName);
    }
}

TEST_F(TextureTest, TheCacheReadsAFileAgainOnlyWhenItChanged)
{
    TextureFileCache cache;
    TextureRecord record;
    record.fileName = write("c.tst", image(1, 1, 7, { 1, 2, 3 }));
    record.imageType = 7;
    ChannelImage out;
    ASSERT_TRUE(cache.load(record, out));
    // The unchanged record is served from the cache: still one read.
    ASSERT_TRUE(cache.load(record, out));
    EXPECT_EQ(cache.reads(), 1);
    record.imageType = 8; // another conversion of the same file
    ASSERT_TRUE(cache.load(record, out));
    // The other conversion needed its own read, now two.
    EXPECT_EQ(out.mask(), 8);
    EXPECT_EQ(cache.reads(), 2);
    record.imageType = 7;
    write("c.tst", image(2, 1, 7, { 1, 2, 3, 4, 5, 6 })); // a new size
    ASSERT_TRUE(cache.load(record, out));
    // The rewritten file is read again and its new width 2 reaches the record.
    EXPECT_EQ(cache.reads(), 3);
    EXPECT_EQ(record.width, 2);
}

TEST_F(TextureTest, ThumbnailsAreThirtyTwoSquareOverTheirBackground)
{
    const LightSettings light;
    struct Case {
        int mask;
        bool mini;
    };
    // A 70 x 20 image, neither square nor 32 wide, in grey, colour, full and colour-with-alpha
    // masks, in both thumbnail modes.
    for (const Case c : { Case { 7, true }, Case { 8, true }, Case { 31, false }, Case { 23, true } }) {
        SCOPED_TRACE(c.mask);
        TextureRecord record;
        record.fileName = write("th.tst", randomImage(70, 20, c.mask, 3));
        record.imageType = c.mask == 8 ? 8 : c.mask;
        record.miniThumbnail = c.mini;
        ASSERT_TRUE(buildTextureThumbnail(record, light));
        EXPECT_EQ(record.thumbnail.size(), (Point { 32, 32 }));
        EXPECT_EQ(record.thumbnail.mask(), MASK_BGR);
    }
    // A record without a file builds no thumbnail and stays empty.
    TextureRecord none;
    EXPECT_FALSE(buildTextureThumbnail(none, light));
    EXPECT_TRUE(none.thumbnail.isEmpty());
}

// --- .gte files -----------------------------------------------------------------------------

struct Words {
    std::vector<uint8_t> bytes;
    // Four little-endian bytes, as .gte stores every integer; -1 becomes FF FF FF FF.
    Words& operator<<(int32_t v)
    {
        for (int k = 0; k < 4; ++k)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
        return *this;
    }
    // A tag 6 name: tag, byte count with the terminator, the bytes and a zero, for "a" 6, 2, 'a',
    // 0, with no padding to four bytes.
    Words& text(const std::string& s)
    {
        *this << 6 << int32_t(s.size() + 1);
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return *this;
    }
};

TextureListStatus readBytes(const std::vector<uint8_t>& bytes, TextureListContents& out)
{
    MemoryReader in(bytes);
    // No name conversion is given; the round-trip test shows names coming back as stored.
    return readTextureList(in, out, {});
}

TEST(TextureFile, WriteReadWriteGivesTheSameBytes)
{
    TextureListContents contents;
    // Three records with differing fields, a non-ASCII name in a subfolder, and a thumbnail only
    // on the first.
    contents.selected = 1;
    for (int i = 0; i < 3; ++i) {
        TextureRecord r;
        r.fileName = i == 2 ? "sub/模様.tif" : "t" + std::to_string(i) + ".tif";
        r.width = 10 + i;
        r.height = 20 + i;
        r.position = i;
        r.imageType = i == 1 ? 8 : 31;
        r.biasColour = i;
        r.biasBump = i == 1;
        r.miniThumbnail = i != 2;
        if (i == 0)
            r.thumbnail = randomImage(32, 32, MASK_BGR, 4);
        contents.textures.push_back(std::move(r));
    }
    VectorWriter first;
    // Without a relative function the names are written as they are.
    ASSERT_TRUE(writeTextureList(first, contents, {}, true));
    TextureListContents read;
    ASSERT_EQ(readBytes(first.bytes, read), TextureListStatus::Ok);
    ASSERT_EQ(read.textures.size(), 3u);
    EXPECT_EQ(read.selected, 1);
    EXPECT_EQ(read.textures[2].fileName, "sub/模様.tif");
    EXPECT_EQ(bytesOf(read.textures[0].thumbnail), bytesOf(contents.textures[0].thumbnail));
    VectorWriter second;
    ASSERT_TRUE(writeTextureList(second, read, {}, true));
    // Rewriting what was read gives identical bytes, so the reader keeps every field the writer
    // writes, thumbnails included.
    EXPECT_EQ(second.bytes, first.bytes);
}

TEST(TextureFile, ListEndsAndFaults)
{
    // A complete record: width 4, height 4, type 7, the name, then tag 1 with value 0 ending it.
    const auto record = [](Words& w, const std::string& name) {
        w << 2 << 4 << 3 << 4 << 5 << 7;
        w.text(name);
        w << 1 << 0;
    };
    struct Case {
        const char* name;
        Words words;
        TextureListStatus status;
        size_t kept;
    };
    std::vector<Case> cases;
    {
        // Count 3, the second record ends with tag 0: one texture.
        Words w;
        w << 4 << 0 << 3;
        record(w, "a");
        // Width 4, then tag 0: the record being read is dropped, and "c" after it is never
        // reached.
        w << 2 << 4 << 0 << 0;
        record(w, "c");
        cases.push_back({ "tag 0", w, TextureListStatus::Ok, 1 });
    }
    {
        Words w;
        // Version 3 is refused before anything else is read.
        w << 3 << 0 << 0;
        cases.push_back({ "version 3", w, TextureListStatus::BadVersion, 0 });
    }
    {
        Words w;
        w << 4 << 0 << 2;
        record(w, "a");
        // Tag 11 is unknown, so the second record is damaged while "a" stays.
        w << 11 << 0 << 1 << 0;
        cases.push_back({ "bad tag keeps earlier records", w, TextureListStatus::Damaged, 1 });
    }
    {
        Words w;
        w << 4 << 0 << 2;
        record(w, "a");
        // The file ends after tag 3, which has no value.
        w << 2 << 4 << 3;
        cases.push_back({ "end inside a record", w, TextureListStatus::Damaged, 1 });
    }
    {
        Words w;
        // A count of 1000 cannot fit in the bytes left, so the list is refused before even "a" is
        // kept.
        w << 4 << 0 << 1000;
        record(w, "a");
        cases.push_back({ "count beyond the file", w, TextureListStatus::Damaged, 0 });
    }
    {
        Words w;
        w << 4 << 0 << -1;
        cases.push_back({ "negative count", w, TextureListStatus::Damaged, 0 });
    }
    {
        Words w;
        // The name claims 100 bytes when only three words, 12 bytes, follow.
        w << 4 << 0 << 1 << 6 << 100 << 0x41414141 << 1 << 0;
        cases.push_back({ "name longer than what is left", w, TextureListStatus::Damaged, 0 });
    }
    {
        Words w;
        w << 4 << 0 << 1 << 6 << -5 << 1 << 0;
        cases.push_back({ "negative name length", w, TextureListStatus::Damaged, 0 });
    }
    {
        Words w;
        w << 4 << 0 << 1;
        // 260 characters exceed the limit of 259; text writes 261 bytes with the terminator.
        w.text(std::string(260, 'x'));
        w << 1 << 0;
        cases.push_back({ "name of 260 characters", w, TextureListStatus::Damaged, 0 });
    }
    {
        Words w;
        w << 4 << 0 << 1 << 10 << 0 << 0 << 1000 << 1 << 1 << 1;
        cases.push_back({ "thumbnail chunk beyond the file", w, TextureListStatus::Damaged, 0 });
    }
    {
        // Only the version word: selected index and count are missing.
        Words w;
        w << 4;
        cases.push_back({ "short header", w, TextureListStatus::Damaged, 0 });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureListContents out;
        EXPECT_EQ(readBytes(c.words.bytes, out), c.status);
        EXPECT_EQ(out.textures.size(), c.kept);
    }
}

TEST(TextureFile, FieldsAndSelectionAreLimited)
{
    Words w;
    // Version 4, selected 5, count 1, then width -3, position 9, type 16, bias colour 12, bump 7,
    // mini thumbnail 0, and a name of exactly 259 characters.
    w << 4 << 5 << 1 << 2 << -3 << 4 << 9 << 5 << 16 << 7 << 12 << 8 << 7 << 9 << 0;
    w.text(std::string(259, 'n'));
    w << 1 << 0;
    TextureListContents out;
    ASSERT_EQ(readBytes(w.bytes, out), TextureListStatus::Ok);
    ASSERT_EQ(out.textures.size(), 1u);
    const TextureRecord& r = out.textures[0];
    // 5 is outside a one-item list, so -1; width -3 becomes 0, position 9 fixed, type 16 becomes
    // 7, bias 12 & 3 gives 0, bump 7 reads true, mini 0 false; 259 characters is the longest name
    // kept.
    EXPECT_EQ(out.selected, -1);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.imageType, 7);
    EXPECT_EQ(r.biasColour, 0);
    EXPECT_TRUE(r.biasBump);
    EXPECT_FALSE(r.miniThumbnail);
    EXPECT_EQ(r.fileName.size(), 259u);
}

// --- the list -------------------------------------------------------------------------------

TEST_F(TextureTest, TheListGivesItsItemsAndCopiesTheToolsTexture)
{
    loadColours();
    // No store and no preview light, so missing thumbnails stay empty; chosen items go to the
    // colours.
    TextureList list(nullptr, nullptr, &colours);
    int chosen = 0;
    list.setChosen([&chosen] { ++chosen; });
    const fs::path folder = env.root() / "lists";
    fs::create_directories(folder);
    // The empty list file comes first, giving addNewItem and save a current file.
    ASSERT_TRUE(list.createEmpty((folder / "a.gte").string()));

    // A new item copies the colour texture when the colour source is 1, else the height one.
    colours.colourTexture().fileName = (folder / "colour.tif").string();
    colours.heightTexture().fileName = (folder / "height.tif").string();
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    list.addNewItem();
    colours.setColourSource(COLOUR_FROM_DRAWING);
    list.addNewItem();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->fileName, colours.colourTexture().fileName);
    EXPECT_EQ(list.item(1)->fileName, colours.heightTexture().fileName);
    // Each new item becomes current, so after two additions the current index is 1.
    EXPECT_EQ(list.currentIndex(), 1);

    ASSERT_TRUE(list.save(list.currentFile()));
    TextureList back(nullptr, nullptr, &colours);
    ASSERT_TRUE(back.load(list.currentFile()));
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.item(0)->fileName, colours.colourTexture().fileName); // relative on disk, whole here
    EXPECT_EQ(back.currentIndex(), 1);

    colours.setColourSource(COLOUR_FROM_DRAWING);
    back.selectItem(0);
    EXPECT_EQ(chosen, 0); // only the list given the callback calls it
    list.selectItem(0);
    EXPECT_EQ(chosen, 1);
    // Item 0 copies the colour texture, type 7 by default, so choosing it sets colour source 1
    // again.
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    EXPECT_EQ(list.currentIndex(), 0);
    // After item 0 is removed, the remaining item sits at index 0 and is current.
    list.removeItem(0);
    EXPECT_EQ(list.currentIndex(), 0);
}

TEST_F(TextureTest, RegisteredSettingsOfTheChosenTextureReachTheTool)
{
    loadColours();
    TextureList list(nullptr, nullptr, &colours);
    int chosen = 0;
    list.setChosen([&chosen] { ++chosen; });
    ASSERT_TRUE(list.createEmpty((env.root() / "r.gte").string()));
    TextureRecord record;
    record.fileName = write("a.tst", image(1, 1, 7, { 1, 2, 3 }));
    list.addItem(std::make_unique<TextureRecord>(record));
    list.addItem(std::make_unique<TextureRecord>(record));
    // Choosing item 0 gives it to the tool once.
    list.selectItem(0);
    ASSERT_EQ(chosen, 1);
    record.position = TEXTURE_SCATTERED;
    list.changeItem(1, record); // not the chosen one: the tool keeps its texture
    EXPECT_EQ(colours.colourTexture().position, TEXTURE_FIXED);
    EXPECT_EQ(chosen, 1);
    // Changing the current item gives it to the tool again: its position reaches the colour
    // texture and chosen rises to 2.
    list.changeItem(0, record);
    EXPECT_EQ(colours.colourTexture().position, TEXTURE_SCATTERED);
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(list.item(0)->position, TEXTURE_SCATTERED);
}

TEST_F(TextureTest, ADamagedListKeepsItsEarlierTexturesAndSaysSo)
{
    Words w;
    // Version 4, selected 0, count 2; the first record sets width 1, height 1, type 8 and the name
    // "a.tif".
    w << 4 << 0 << 2 << 2 << 1 << 3 << 1 << 5 << 8;
    w.text("a.tif");
    // Tag 1 with value 0 closes the first record; tag 99 opens the second and is unknown.
    w << 1 << 0 << 99 << 0;
    const fs::path path = env.root() / "bad.gte";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(w.bytes.data()), std::streamsize(w.bytes.size()));
    }
    TextureList list(nullptr, nullptr, nullptr);
    // The load still succeeds with the earlier record, and exactly one corrupt-file message is
    // shown.
    ASSERT_TRUE(list.load(path.string()));
    EXPECT_EQ(list.count(), 1);
    ASSERT_EQ(services.messages.shown.size(), 1u);
    EXPECT_EQ(services.messages.shown[0].stringId, str::kTextureFileCorrupt);
}

// --- the default textures ---------------------------------------------------------------------

TEST_F(TextureTest, TheGeneratorWritesTheSameFilesEveryTime)
{
    const LightSettings light;
    const fs::path a = env.root() / "a", b = env.root() / "b";
    // Two runs into separate roots; every file of the first must equal its twin byte for byte.
    ASSERT_TRUE(writeDefaultTextures(a / "Preset", a / "Texture", &light, true));
    ASSERT_TRUE(writeDefaultTextures(b / "Preset", b / "Texture", &light, true));
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const fs::path other = b / fs::relative(entry.path(), a);
        EXPECT_EQ(fileBytes(entry.path()), fileBytes(other)) << other;
    }
    EXPECT_GE(files, 12);

    // The list names its images relative to its folder, and every one loads with a thumbnail.
    const std::vector<uint8_t> bytes = fileBytes(a / "Texture" / "default.gte");
    TextureListContents contents;
    ASSERT_EQ(readBytes(bytes, contents), TextureListStatus::Ok);
    EXPECT_GE(contents.textures.size(), 12u);
    std::set<int> types;
    for (TextureRecord& r : contents.textures) {
        // No slash: each image lies in the list's own folder, and joining it with that folder
        // makes it loadable.
        EXPECT_EQ(r.fileName.find('/'), std::string::npos) << r.fileName;
        EXPECT_FALSE(r.thumbnail.isEmpty());
        types.insert(r.imageType);
        r.fileName = (a / "Texture" / r.fileName).string();
        ChannelImage out;
        EXPECT_TRUE(loadTextureImage(r, out)) << r.fileName;
    }
    // The defaults cover all five texture types.
    EXPECT_EQ(types, (std::set<int> { 7, 8, 15, 23, 31 }));
    // The default image serves both default records: colour and height.
    TextureRecord def;
    def.fileName = (a / "Preset" / "deftexture.tif").string();
    def.imageType = 8;
    ChannelImage out;
    ASSERT_TRUE(loadTextureImage(def, out));
    EXPECT_EQ(out.mask(), 8);
}

TEST_F(TextureTest, StartUpMakesTheMissingDefaultsBeforeTheColoursAreRead)
{
    const LightSettings light;
    // With nothing present, start-up generates the preset image and the default list under the
    // data home.
    ASSERT_TRUE(ensureDefaultTextureFiles(&light));
    const fs::path data = env.dataHome() / "pnix";
    EXPECT_TRUE(fs::exists(data / "Preset" / "deftexture.tif"));
    EXPECT_TRUE(fs::exists(data / "Texture" / "default.gte"));
    // The default records now prepare.
    loadColours();
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    prepareTextures(colours);
    // The default colour record now loads, so preparation keeps source 1 and gives a BGR texture.
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    EXPECT_EQ(colours.textureImages().preparedColour.mask(), MASK_BGR);

    // A shipped folder is copied rather than generated.
    const fs::path shared = env.root() / "share";
    fs::create_directories(shared / "Texture");
    fs::create_directories(shared / "Preset");
    {
        std::ofstream(shared / "Texture" / "default.gte") << "shipped";
    }
    {
        std::ofstream(shared / "Texture" / "extra.tif") << "img";
    }
    // Only the list is removed; with PNIX_SHARE_DIR naming the shared folder, its files are
    // copied, so the list holds the shipped bytes and extra.tif appears as well.
    fs::remove(data / "Texture" / "default.gte");
    ::setenv("PNIX_SHARE_DIR", shared.c_str(), 1);
    ASSERT_TRUE(ensureDefaultTextureFiles(&light));
    ::unsetenv("PNIX_SHARE_DIR");
    EXPECT_EQ(fileBytes(data / "Texture" / "default.gte"),
        (std::vector<uint8_t> { 's', 'h', 'i', 'p', 'p', 'e', 'd' }));
    EXPECT_TRUE(fs::exists(data / "Texture" / "extra.tif"));
}

} // namespace
} // namespace pnix
