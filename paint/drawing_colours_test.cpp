/*
 * Drives DrawingColours through its public calls only, with an in-memory SettingsStore and a test
 * environment whose data home fixes where the default texture files are expected. A Recorder
 * observer turns each notification into a short text, so a test can compare the exact order of
 * colour, height and refresh events. The tests cover defaults on an empty store, the choice of
 * current tool on load, the save and load round trip and what save writes, limits applied on load,
 * colour mixing and height stepping, following tools, observer handling, source setters and which
 * textures a change makes stale. Every test except the save-before-load check calls load first,
 * because changes and save have no effect before it.
 */
#include "paint/drawing_colours.h"
#include "platform/test_environment.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace pnix {
namespace {

// Tool indices as the object numbers them: paint, the plug-in filter and warp have colours; blur
// has neither capability, so the object never follows it.
constexpr int kPaint = 0;
constexpr int kBlur = 3;
constexpr int kFilter = 7;
constexpr int kWarp = 8;

// Records notifications as short texts: "colour 0", "height 8", "refresh 7".
class Recorder : public DrawingColoursObserver {
public:
    // Records the event and then runs onChange, so a test can act from inside a notification, as
    // the observer test does to unsubscribe another observer while both are being told.
    void drawingColoursChanged(int tool, DrawingChange what) override
    {
        events.push_back((what == DrawingChange::Colour ? "colour " : "height ") + std::to_string(tool));
        if (onChange)
            onChange();
    }
    void drawingToolRefreshed(int tool) override { events.push_back("refresh " + std::to_string(tool)); }

    // Returns the events so far and empties the list, so each check sees only what happened since
    // the previous take.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::function<void()> onChange;
};

using Events = std::vector<std::string>;

// Compares all six stored fields of two texture records, the same fields that save writes for each
// texture.
void expectSameTexture(const TextureRecord& a, const TextureRecord& b)
{
    EXPECT_EQ(a.fileName, b.fileName);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.imageType, b.imageType);
    EXPECT_EQ(a.biasColour, b.biasColour);
    EXPECT_EQ(a.biasBump, b.biasBump);
    EXPECT_EQ(a.miniThumbnail, b.miniThumbnail);
}

// Compares every field of two tools' entries; the scoped traces name which of the two texture
// records differs when a check fails.
void expectSameEntries(const ToolDrawing& a, const ToolDrawing& b)
{
    EXPECT_EQ(a.foregroundColour, b.foregroundColour);
    EXPECT_EQ(a.backgroundColour, b.backgroundColour);
    EXPECT_EQ(a.foregroundChosen, b.foregroundChosen);
    EXPECT_EQ(a.drawingHeight, b.drawingHeight);
    EXPECT_EQ(a.colourSource, b.colourSource);
    EXPECT_EQ(a.heightSource, b.heightSource);
    {
        SCOPED_TRACE("colour texture");
        expectSameTexture(a.colourTexture, b.colourTexture);
    }
    {
        SCOPED_TRACE("height texture");
        expectSameTexture(a.heightTexture, b.heightTexture);
    }
}

// A fresh fixture per test: the environment fixes the data home, the store starts empty, the
// object is not loaded and the recorder is not subscribed.
class DrawingColoursTest : public ::testing::Test {
protected:
    // Absolute path of a file under the data home's pnix folder; default and chosen texture names
    // are held in this form, while save writes those under it relative (see the checks on the
    // saved FileName values).
    std::string dataFile(const std::string& name) const { return (env.dataHome() / "pnix" / name).string(); }

    test::ScopedTestEnvironment env;
    SettingsStore store; // in memory
    DrawingColours colours;
    Recorder recorder;
};

TEST_F(DrawingColoursTest, EmptyStoreGivesEachToolItsDefaults)
{
    struct Case {
        int tool;
        int32_t foreground, background;
        int32_t height;
        int32_t colourSource;
    };
    // Blur has no capability, so load never reads it, yet its entries still hold the same defaults
    // as paint.
    const Case cases[] = {
        { 0, 0xFFFFFF, 0, 255, COLOUR_FROM_DRAWING }, { 7, 0xFFFFFF, 0, 255, COLOUR_FROM_DRAWING },
        { 8, 0xFFFFFF, 0, 200, COLOUR_FROM_TEXTURE }, // warp paints from its colour texture
        { 3, 0xFFFFFF, 0, 255, COLOUR_FROM_DRAWING }, // no capability: never read, keeps defaults
    };
    ASSERT_TRUE(colours.load(store, 0));
    // Load only reads: with defaults for every value the store is still empty afterwards.
    EXPECT_TRUE(store.sectionNames().empty()) << "loading writes nothing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const ToolDrawing& e = colours.entries(c.tool);
        EXPECT_EQ(e.foregroundColour, c.foreground);
        EXPECT_EQ(e.backgroundColour, c.background);
        EXPECT_TRUE(e.foregroundChosen);
        EXPECT_EQ(e.drawingHeight, c.height);
        EXPECT_EQ(e.colourSource, c.colourSource);
        EXPECT_EQ(e.heightSource, HEIGHT_FROM_DRAWING);
    }
    const TextureRecord& colourTexture = colours.entries(kPaint).colourTexture;
    // The default texture is the same file for the colour and the height record; only the image
    // type differs, BGR for colour and grey for height.
    EXPECT_EQ(colourTexture.fileName, dataFile("Preset/deftexture.tif"));
    EXPECT_EQ(colourTexture.imageType, MASK_BGR);
    EXPECT_EQ(colourTexture.biasColour, TEXTURE_TINT_WHITISH);
    EXPECT_EQ(colourTexture.position, TEXTURE_FIXED);
    EXPECT_FALSE(colourTexture.biasBump);
    EXPECT_TRUE(colourTexture.miniThumbnail);
    const TextureRecord& heightTexture = colours.entries(kWarp).heightTexture;
    EXPECT_EQ(heightTexture.fileName, dataFile("Preset/deftexture.tif"));
    EXPECT_EQ(heightTexture.imageType, MASK_GREY);
    EXPECT_EQ(heightTexture.biasColour, 0);

    // Paint: white, the foreground chosen, height 255.
    EXPECT_EQ(colours.currentTool(), kPaint);
    EXPECT_EQ(colours.drawingColour(), 0xFFFFFF);
    EXPECT_EQ(colours.toolColour(false), 0);
    EXPECT_TRUE(colours.colourChoice());
    EXPECT_EQ(colours.drawingHeight(), 255);
}

TEST_F(DrawingColoursTest, LoadMakesTheStoredToolCurrentOnlyWhenItHasColoursOrTextures)
{
    struct Case {
        int32_t command;
        int current;
    };
    // Commands 3 and 6 and 9 have no capability, and 12 and -1 lie outside 0..9; each of these
    // falls back to paint.
    const Case cases[] = { { 0, 0 }, { 3, 0 }, { 6, 0 }, { 7, 7 }, { 8, 8 }, { 9, 0 }, { 12, 0 }, { -1, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh object per case, because only the first load of an object takes effect.
        DrawingColours fresh;
        Recorder seen;
        fresh.subscribe(&seen);
        ASSERT_TRUE(fresh.load(store, c.command));
        EXPECT_EQ(fresh.currentTool(), c.current);
        // Load refreshes once, for the tool it made current, and sends no colour or height events.
        EXPECT_EQ(seen.take(), Events { "refresh " + std::to_string(c.current) });
        fresh.unsubscribe(&seen);
    }
}

TEST_F(DrawingColoursTest, SavedValuesLoadBackUnchangedForEveryTool)
{
    ASSERT_TRUE(colours.load(store, 0));
    // Every value of the tools that have any, away from its default.
    struct Case {
        int tool;
        int32_t foreground, background;
        bool foregroundChosen;
        int32_t height;
        int32_t colourSource, heightSource;
    };
    const Case cases[] = {
        { kPaint, 0x123456, 0xABCDEF, false, 0, COLOUR_FROM_TEXTURE, HEIGHT_FROM_COLOUR_TEXTURE },
        { kFilter, 0x000001, 0xFFFFFF, true, 17, COLOUR_FROM_DRAWING, HEIGHT_FROM_DRAWING },
        { kWarp, 0xFF0000, 0x00FF00, false, 254, COLOUR_FROM_DRAWING, HEIGHT_FROM_TEXTURE },
    };
    for (const Case& c : cases) {
        // The colours are set through the public calls only. The background value is written into
        // the chosen foreground and swapped away, then the foreground is written. For filter,
        // setting 0xFFFFFF does nothing because it already is the drawing colour, so the swap
        // moves 0xFFFFFF to the background and brings the default black to the foreground, which
        // 0x000001 then replaces.
        colours.followTool(c.tool);
        ASSERT_EQ(colours.currentTool(), c.tool);
        colours.setColourChoice(true);
        colours.setDrawingColour(c.background, false);
        colours.swapColours();
        colours.setDrawingColour(c.foreground, false);
        colours.setColourChoice(c.foregroundChosen);
        colours.setDrawingHeight(c.height, false);
        // Only paint and warp have texture records to change; the filter keeps its defaults, which
        // the round trip must also preserve.
        if (DrawingColours::hasTextures(c.tool)) {
            TextureRecord& colourTexture = colours.colourTexture();
            colourTexture.fileName = dataFile("Texture/stone.tif"); // stored relative
            colourTexture.imageType = MASK_FULL;
            colourTexture.position = TEXTURE_SCATTERED;
            colourTexture.biasColour = TEXTURE_TINT_WHITISH | TEXTURE_FILL_TRANSPARENT;
            colourTexture.biasBump = true;
            colourTexture.miniThumbnail = false;
            TextureRecord& heightTexture = colours.heightTexture();
            // A path outside the data home is stored as it is; warp's empty name stands for no
            // height texture.
            heightTexture.fileName = c.tool == kPaint ? "/elsewhere/bumps.bmp" : "";
            heightTexture.position = TEXTURE_AT_START;
            heightTexture.biasBump = true;
        }
        // Sources are set after the records. Paint keeps height source 2 through the reload, so
        // the colour texture type set above passes the height-channel check on load.
        colours.setColourSource(c.colourSource);
        colours.setHeightSource(c.heightSource);
    }
    ASSERT_TRUE(colours.save(store));
    EXPECT_EQ(store.getText("Option\\Paint\\TextureColor", "FileName"), "Texture/stone.tif");
    EXPECT_EQ(store.getText("Option\\Paint\\TextureBump", "FileName"), "/elsewhere/bumps.bmp");

    DrawingColours reloaded;
    // Loading with warp as the command, then comparing every tool, including those that are never
    // written or read.
    ASSERT_TRUE(reloaded.load(store, kWarp));
    for (int tool = 0; tool < kToolCount; ++tool) {
        SCOPED_TRACE(tool);
        expectSameEntries(reloaded.entries(tool), colours.entries(tool));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const ToolDrawing& e = reloaded.entries(c.tool);
        EXPECT_EQ(e.foregroundColour, c.foreground);
        EXPECT_EQ(e.backgroundColour, c.background);
        EXPECT_EQ(e.foregroundChosen, c.foregroundChosen);
        EXPECT_EQ(e.drawingHeight, c.height);
        EXPECT_EQ(e.colourSource, c.colourSource);
        EXPECT_EQ(e.heightSource, c.heightSource);
    }
}

TEST_F(DrawingColoursTest, SaveWritesOnlyWhatEachToolHasInTheOrderItIsRead)
{
    ASSERT_TRUE(colours.load(store, 0));
    ASSERT_TRUE(colours.save(store));
    // The value names in the order save writes them, which is also the order load reads them.
    const std::vector<std::string> withColours
        = { "ForeColor", "BackColor", "ForeOrBack", "Bump", "PaintTypeColor", "PaintTypeBump" };
    const std::vector<std::string> texture
        = { "FileName", "ImageType", "BiasColor", "BiasBump", "MiniThumbnail", "Position" };
    // Only tools with a capability get a section, in tool order; blur and the other tools without
    // one are not written at all.
    EXPECT_EQ(store.sectionNames("Option"), (std::vector<std::string> { "Paint", "Filter", "Warp" }));
    for (const char* key : { "Paint", "Filter", "Warp" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store.valueNames(std::string("Option\\") + key), withColours);
    }
    for (const char* key : { "Paint", "Warp" }) {
        SCOPED_TRACE(key);
        const std::string section = std::string("Option\\") + key;
        EXPECT_EQ(store.sectionNames(section), (std::vector<std::string> { "TextureColor", "TextureBump" }));
        EXPECT_EQ(store.valueNames(section + "\\TextureColor"), texture);
        EXPECT_EQ(store.valueNames(section + "\\TextureBump"), texture);
    }
    // The filter has colours but no textures, so it gets no texture subsections.
    EXPECT_TRUE(store.sectionNames("Option\\Filter").empty());
    EXPECT_EQ(store.getInt("Option\\Warp", "Bump"), 200);
    EXPECT_EQ(store.getInt("Option\\Warp", "PaintTypeColor"), 1);
    // Colours are stored as plain integers: white 0xFFFFFF appears as 16777215.
    EXPECT_EQ(store.getInt("Option\\Paint", "ForeColor"), 16777215);
    EXPECT_EQ(store.getText("Option\\Paint\\TextureColor", "FileName"), "Preset/deftexture.tif");
}

TEST_F(DrawingColoursTest, SaveBeforeLoadWritesNothingAndASecondLoadIsIgnored)
{
    EXPECT_FALSE(colours.save(store));
    EXPECT_TRUE(store.sectionNames().empty());

    ASSERT_TRUE(colours.load(store, 0));
    colours.setDrawingHeight(10, false);
    // The stored height changes after the first load, and the second load ignores it: the current
    // tool stays paint and the height stays at the 10 set in memory.
    store.setInt("Option\\Paint", "Bump", 99);
    EXPECT_FALSE(colours.load(store, 8));
    EXPECT_EQ(colours.currentTool(), kPaint);
    EXPECT_EQ(colours.drawingHeight(), 10);
}

TEST_F(DrawingColoursTest, OutOfRangeStoredValuesAreLimitedOnLoad)
{
    struct Case {
        const char* section;
        const char* name;
        int32_t stored;
        int tool;
        // Pointer to the ToolDrawing field that should hold the limited value.
        int32_t ToolDrawing::*field; // or null: check a texture field below
        int32_t expected;
    };
    // Each case stores a single value in its own fresh store. Heights are clamped (300 to 255, -1
    // and INT32_MIN to 0), colours keep their low 24 bits (-1 becomes 0xFFFFFF, 0x02123456 becomes
    // 0x123456), and unknown or unusable sources fall back to 0.
    const Case cases[] = {
        { "Option\\Paint", "Bump", 300, kPaint, &ToolDrawing::drawingHeight, 255 },
        { "Option\\Paint", "Bump", -1, kPaint, &ToolDrawing::drawingHeight, 0 },
        { "Option\\Filter", "Bump", INT32_MIN, kFilter, &ToolDrawing::drawingHeight, 0 },
        { "Option\\Paint", "ForeColor", -1, kPaint, &ToolDrawing::foregroundColour, 0xFFFFFF },
        { "Option\\Warp", "BackColor", 0x02123456, kWarp, &ToolDrawing::backgroundColour, 0x123456 },
        { "Option\\Paint", "PaintTypeColor", 2, kPaint, &ToolDrawing::colourSource, COLOUR_FROM_DRAWING },
        { "Option\\Warp", "PaintTypeColor", -1, kWarp, &ToolDrawing::colourSource, COLOUR_FROM_DRAWING },
        { "Option\\Paint", "PaintTypeBump", 3, kPaint, &ToolDrawing::heightSource, HEIGHT_FROM_DRAWING },
        // The default colour texture (type 7) has no height channel to take heights from.
        { "Option\\Paint", "PaintTypeBump", 2, kPaint, &ToolDrawing::heightSource, HEIGHT_FROM_DRAWING },
        // The plug-in filter has no textures, so no texture can be its source.
        { "Option\\Filter", "PaintTypeColor", 1, kFilter, &ToolDrawing::colourSource, COLOUR_FROM_DRAWING },
        { "Option\\Filter", "PaintTypeBump", 1, kFilter, &ToolDrawing::heightSource, HEIGHT_FROM_DRAWING },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.name + " = " + std::to_string(c.stored));
        SettingsStore stored;
        stored.setInt(c.section, c.name, c.stored);
        DrawingColours loaded;
        ASSERT_TRUE(loaded.load(stored, 0));
        EXPECT_EQ(loaded.entries(c.tool).*c.field, c.expected);
    }

    struct TextureCase {
        const char* section;
        const char* name;
        int32_t stored;
        int32_t TextureRecord::*field;
        int32_t expected;
    };
    // Positions outside the known ones fall back to fixed. A colour texture typed grey or 0
    // becomes BGR while BGRA is kept, a height texture typed BGRH becomes grey, and tint flags 7
    // and -1 both come out as 3.
    const TextureCase textureCases[] = {
        { "Option\\Paint\\TextureColor", "Position", 3, &TextureRecord::position, TEXTURE_FIXED },
        { "Option\\Paint\\TextureColor", "Position", -1, &TextureRecord::position, TEXTURE_FIXED },
        { "Option\\Paint\\TextureColor", "ImageType", MASK_GREY, &TextureRecord::imageType, MASK_BGR },
        { "Option\\Paint\\TextureColor", "ImageType", 0, &TextureRecord::imageType, MASK_BGR },
        { "Option\\Paint\\TextureColor", "ImageType", MASK_BGRA, &TextureRecord::imageType, MASK_BGRA },
        { "Option\\Paint\\TextureBump", "ImageType", MASK_BGRH, &TextureRecord::imageType, MASK_GREY },
        { "Option\\Paint\\TextureColor", "BiasColor", 7, &TextureRecord::biasColour, 3 },
        { "Option\\Paint\\TextureColor", "BiasColor", -1, &TextureRecord::biasColour, 3 },
    };
    for (const TextureCase& c : textureCases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.name + " = " + std::to_string(c.stored));
        SettingsStore stored;
        stored.setInt(c.section, c.name, c.stored);
        DrawingColours loaded;
        ASSERT_TRUE(loaded.load(stored, 0));
        // Chooses the paint record to check by the section the value was stored under.
        const bool colourTexture = std::string(c.section).ends_with("TextureColor");
        const ToolDrawing& paint = loaded.entries(kPaint);
        EXPECT_EQ((colourTexture ? paint.colourTexture : paint.heightTexture).*c.field, c.expected);
    }

    // A colour texture with heights may supply them; any non-zero flag reads as set.
    SettingsStore stored;
    // A colour texture typed BGRH has a height channel, so warp keeps height source 2 here, unlike
    // paint with its default BGR texture in the cases above.
    stored.setInt("Option\\Warp\\TextureColor", "ImageType", MASK_BGRH);
    stored.setInt("Option\\Warp", "PaintTypeBump", HEIGHT_FROM_COLOUR_TEXTURE);
    // Any non-zero value reads as the foreground being chosen.
    stored.setInt("Option\\Warp", "ForeOrBack", 5);
    stored.setText("Option\\Warp\\TextureBump", "FileName", "");
    DrawingColours loaded;
    ASSERT_TRUE(loaded.load(stored, kWarp));
    EXPECT_EQ(loaded.heightSource(), HEIGHT_FROM_COLOUR_TEXTURE);
    EXPECT_TRUE(loaded.colourChoice());
    // An empty stored file name stays empty and is not replaced by the default texture.
    EXPECT_EQ(loaded.heightTexture().fileName, ""); // no texture stays no texture
}

TEST_F(DrawingColoursTest, SwappingAndChoosingPickTheDrawingColour)
{
    ASSERT_TRUE(colours.load(store, 0));
    // After load the foreground is chosen, so the pick lands in the foreground slot.
    colours.setDrawingColour(0x0000FF, false); // red into the chosen foreground
    EXPECT_EQ(colours.toolColour(true), 0x0000FF);
    EXPECT_EQ(colours.toolColour(false), 0x000000);

    colours.setColourChoice(false);
    EXPECT_EQ(colours.drawingColour(), 0x000000);
    colours.setDrawingColour(0x00FF00, false); // now into the background
    EXPECT_EQ(colours.toolColour(false), 0x00FF00);
    EXPECT_EQ(colours.toolColour(true), 0x0000FF);

    // With the background chosen, one swap makes the former foreground the drawing colour.
    colours.swapColours();
    EXPECT_FALSE(colours.colourChoice());
    EXPECT_EQ(colours.drawingColour(), 0x0000FF);
    EXPECT_EQ(colours.toolColour(true), 0x00FF00);
    colours.swapColours();
    EXPECT_EQ(colours.toolColour(true), 0x0000FF);
    EXPECT_EQ(colours.toolColour(false), 0x00FF00);

    // Another tool keeps its own colours.
    colours.followTool(kFilter);
    EXPECT_EQ(colours.drawingColour(), 0xFFFFFF);
    EXPECT_EQ(colours.toolColour(false), 0x000000);
}

TEST_F(DrawingColoursTest, PickWithMixMovesATenthOfTheWayPerComponent)
{
    struct Case {
        int32_t current, picked, expected;
    };
    // The mix is (picked + 9 x current) / 10 per component. In the truncation cases the current
    // component is 100: picked 109 gives (109 + 900) / 10 = 100, no move, while picked 91 gives
    // (91 + 900) / 10 = 99.
    const Case cases[] = {
        { 0x000000, 0xFFFFFF, 0x191919 }, // 255 / 10 = 25
        { 0xFFFFFF, 0x000000, 0xE5E5E5 }, // 9 x 255 / 10 = 229.5
        // R 100 -> (0 + 900) / 10 = 90, G 200 -> (255 + 1800) / 10 = 205, B 0 -> 5
        { 0x00C864, 0x32FF00, 0x05CD5A },
        // Truncation: picked 9 above the current gives no move upwards, 9 below moves one down.
        { 0x000064, 0x00006D, 0x000064 },
        { 0x000064, 0x00005B, 0x000063 },
    };
    ASSERT_TRUE(colours.load(store, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picked);
        // Each case first sets its starting colour without mixing, so the mix starts from a known
        // value rather than from the previous case's result.
        colours.setDrawingColour(c.current, false);
        ASSERT_EQ(colours.drawingColour(), c.current);
        colours.setDrawingColour(c.picked, true);
        EXPECT_EQ(colours.drawingColour(), c.expected);
    }
}

TEST_F(DrawingColoursTest, PickOfTheCurrentValuesOrOfNoColourChangesNothing)
{
    ASSERT_TRUE(colours.load(store, 0));
    colours.setDrawingColour(0x336699, false);
    colours.setDrawingHeight(40, false);
    // Subscribed after the setup, so only the calls below could record anything.
    colours.subscribe(&recorder);

    // The equality check runs before mixing, so mixing in the colour that is already drawn is no
    // change and sends no event.
    colours.setDrawingColour(0x336699, true);
    colours.setDrawingColour(0x336699, false);
    // The test expects both -1 and 0x01000000 to be ignored as values outside 0..0xFFFFFF.
    colours.setDrawingColour(-1, false); // what a pick outside the image reports
    colours.setDrawingColour(0x01000000, false);
    colours.setDrawingHeight(40, true);
    colours.setDrawingHeight(40, false);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(colours.drawingColour(), 0x336699);
    EXPECT_EQ(colours.drawingHeight(), 40);
}

TEST_F(DrawingColoursTest, HeightPickSetsOrStepsOneUnitTowardsThePickedHeight)
{
    struct Case {
        int32_t current, picked;
        bool step;
        int32_t expected;
    };
    // A step moves one unit towards the pick, so 255 towards 0 gives 254 and 0 towards 255 gives
    // 1. Limits apply before anything else, so 300 sets 255, and 999 from 255 limits to the
    // current height and does nothing.
    const Case cases[] = {
        { 100, 30, false, 30 }, { 100, 130, true, 101 }, { 100, 30, true, 99 }, { 255, 0, true, 254 },
        { 0, 255, true, 1 }, { 254, 255, true, 255 }, { 1, 0, true, 0 },
        { 100, 300, false, 255 }, // limited to 0..255 first
        { 100, -5, false, 0 }, { 255, 999, true, 255 }, // limited to the current height: nothing to do
    };
    ASSERT_TRUE(colours.load(store, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " picked " + std::to_string(c.picked));
        colours.setDrawingHeight(c.current, false);
        ASSERT_EQ(colours.drawingHeight(), c.current);
        colours.setDrawingHeight(c.picked, c.step);
        EXPECT_EQ(colours.drawingHeight(), c.expected);
    }
}

TEST_F(DrawingColoursTest, FollowsOnlyToolsWithColoursOrTextures)
{
    ASSERT_TRUE(colours.load(store, 0));
    colours.subscribe(&recorder);

    // Blur has neither: the object stays on paint, and a right-click pick changes paint.
    colours.followTool(kBlur);
    EXPECT_EQ(colours.currentTool(), kPaint);
    colours.setDrawingColour(0x010203, true);
    colours.setDrawingHeight(7, true);
    // Picked 0x010203 into white: the components 3, 2 and 1 each give (n + 9 x 255) / 10 = 229,
    // which is 0xE5.
    EXPECT_EQ(colours.entries(kPaint).foregroundColour, 0xE5E5E5); // (3 + 9 x 255) / 10 = 229
    // A stepped pick of 7 from height 255 moves one unit down, to 254.
    EXPECT_EQ(colours.entries(kPaint).drawingHeight, 254);
    EXPECT_EQ(recorder.take(), (Events { "colour 0", "height 0" }));

    colours.followTool(kWarp);
    EXPECT_EQ(colours.currentTool(), kWarp);
    EXPECT_EQ(colours.drawingHeight(), 200);
    // The current tool, an index past 9 and -1 each leave the object as it is and send no refresh.
    colours.followTool(kWarp); // already current
    colours.followTool(10); // no such tool
    colours.followTool(-1);
    colours.followTool(kFilter);
    EXPECT_EQ(colours.currentTool(), kFilter);
    EXPECT_EQ(recorder.take(), (Events { "refresh 8", "refresh 7" }));
}

TEST_F(DrawingColoursTest, ObserversHearEveryChangeOfTheCurrentTool)
{
    ASSERT_TRUE(colours.load(store, kWarp));
    Recorder second;
    colours.subscribe(&recorder);
    // The second subscribe of the same observer adds nothing: it is still told once per change.
    colours.subscribe(&recorder); // once is enough
    colours.subscribe(&second);

    colours.setColourChoice(true); // already chosen: still redraws
    colours.setColourChoice(false);
    colours.swapColours();
    colours.setDrawingColour(0x112233, false);
    colours.setDrawingHeight(12, false);
    colours.refreshTextures();
    // Colour events come from both choice calls (the repeated one too), the swap and the new
    // colour; then one height event and one refresh, all for warp.
    const Events expected = { "colour 8", "colour 8", "colour 8", "colour 8", "height 8", "refresh 8" };
    EXPECT_EQ(recorder.take(), expected);
    EXPECT_EQ(second.take(), expected);

    // Sources and texture records change silently; their callers refresh.
    colours.setColourSource(COLOUR_FROM_DRAWING);
    colours.setHeightSource(HEIGHT_FROM_TEXTURE);
    EXPECT_TRUE(recorder.take().empty());

    // An observer removed by another while they are being told is not called afterwards.
    recorder.onChange = [&] { colours.unsubscribe(&second); };
    colours.swapColours();
    EXPECT_EQ(recorder.take(), Events { "colour 8" });
    EXPECT_TRUE(second.take().empty());

    colours.unsubscribe(&recorder);
    colours.swapColours();
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(DrawingColoursTest, SourcesAcceptOnlyTheirValuesAndOnlyOnToolsWithTextures)
{
    ASSERT_TRUE(colours.load(store, kPaint));
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    colours.setHeightSource(HEIGHT_FROM_COLOUR_TEXTURE);
    // Values outside their ranges are ignored, and the sources set just before stay.
    colours.setColourSource(2);
    colours.setHeightSource(3);
    colours.setHeightSource(-1);
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_COLOUR_TEXTURE);

    // The filter has no textures, so both setters are ignored and its defaults stay.
    colours.followTool(kFilter);
    colours.setColourSource(COLOUR_FROM_TEXTURE);
    colours.setHeightSource(HEIGHT_FROM_TEXTURE);
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_DRAWING);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_DRAWING);
}

TEST_F(DrawingColoursTest, ChangesMarkTheTexturesThatDependOnThem)
{
    struct Case {
        int32_t colourSource, heightSource;
        int32_t biasColour;
        bool colourBump, heightBump;
        DrawingChange what;
        TextureRebuild expected;
    };
    const DrawingChange colour = DrawingChange::Colour, height = DrawingChange::Height;
    // Each case sets paint's sources, colour tint flag and both bump flags, then asks which
    // prepared textures one kind of change makes stale. Tint 0 means no tinting, so a colour
    // change leaves the colour texture as it is.
    const Case cases[] = {
        // The colour texture supplies the heights: it follows both kinds of change.
        { 1, 2, 1, false, true, colour, { true, false } },
        { 1, 2, 0, false, true, colour, { false, false } }, // not tinted: nothing to redo
        { 1, 2, 1, true, false, height, { true, false } },
        { 1, 2, 1, false, true, height, { false, false } }, // its height is not raised
        // Otherwise each texture follows its own kind of change while it is the source.
        { 1, 1, 2, true, true, colour, { true, false } },
        { 0, 1, 3, true, true, colour, { false, false } },
        { 1, 1, 1, true, true, height, { false, true } },
        { 1, 1, 1, true, false, height, { false, false } },
        { 1, 0, 1, true, true, height, { false, false } },
    };
    ASSERT_TRUE(colours.load(store, kPaint));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.colourSource) + "/" + std::to_string(c.heightSource) + " tint "
            + std::to_string(c.biasColour) + (c.what == colour ? " colour" : " height"));
        // The setter accepts height source 2 even with paint's default BGR colour texture, which
        // load would reject for that source.
        colours.setColourSource(c.colourSource);
        colours.setHeightSource(c.heightSource);
        colours.colourTexture().biasColour = c.biasColour;
        colours.colourTexture().biasBump = c.colourBump;
        colours.heightTexture().biasBump = c.heightBump;
        EXPECT_EQ(colours.texturesToRebuild(c.what), c.expected);
    }
    // A tool without textures never has anything to rebuild.
    colours.followTool(kFilter);
    EXPECT_EQ(colours.texturesToRebuild(colour), TextureRebuild {});
}

} // namespace
} // namespace pnix
