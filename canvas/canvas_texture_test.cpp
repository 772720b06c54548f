// Textured strokes through the canvas model: the current tool's prepared textures reach the
// kernels tiled from the origin of their position, and tinting follows the drawing colour.
#include "canvas/canvas_model.h"
#include "canvas/canvas_test_util.h"
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "core/texture_prep.h"
#include "document/document.h"
#include "formats/formats.h"
#include "paint/drawing_colours.h"
#include "paint/texture.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;

// The fixed-position case centres the 7 x 5 texture in this image at ((64 - 7) / 2, (48 - 5) / 2)
// = (28, 21).
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// One document of the same random pixels under a model with a 5-pixel pen.
struct Canvas {
    // Seeding with 7 gives every Canvas the same starting bytes, so a freshly built Canvas stands
    // for the untouched image in the comparisons.
    Canvas(const Pen& pen, const PenTips& tips)
    {
        options = test::defaultToolTable();
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        std::mt19937 random(7);
        for (int i = 0; i < doc.image().byteCount(); ++i)
            doc.image().mutableBits()[i] = uint8_t(random());
        test::useTools(model, options, pen, tips);
        model.initialUpdate();
    }
    // Needs at least one point. The paint tool is set to freehand first. After each move, idle()
    // is called until it returns false, so the stroke's pending work has run before the next
    // point.
    void drag(std::initializer_list<Point> points)
    {
        options[TOOL_PAINT].shape = SHAPE_FREEHAND;
        auto it = points.begin();
        model.press(PointerButton::Left, pixelCentre(*it), 0);
        for (++it; it != points.end(); ++it) {
            model.move(pixelCentre(*it));
            while (model.idle()) { }
        }
        model.release(PointerButton::Left, pixelCentre(*(points.end() - 1)));
    }

    // Members are built in this order. History and doc exist before model, which is constructed
    // from both. Options must live as long as model, whose options query reads it by reference.
    History history;
    CPnixDoc doc;
    std::array<ToolOptions, kToolTableSize> options;
    CanvasModel model { doc, history };
};

class CanvasTextureTest : public testing::Test {
protected:
    // The texture is a random 7 x 5 colour image saved as t.tif under the test environment's root
    // and named as the colour texture. Only the textured canvas is given the drawing colours; the
    // reference canvas gets its paint through the query set in paintReference.
    CanvasTextureTest()
    {
        registerImageFormats();
        test::makeFivePixelPen(pen, *tips);
        SettingsStore store;
        colours.load(store, TOOL_PAINT);
        texture = test::randomImage(7, 5, MASK_BGR, 3);
        colours.colourTexture().fileName = (env.root() / "t.tif").string();
        EXPECT_TRUE(saveImageFile(texture, colours.colourTexture().fileName));
        colours.colourTexture().imageType = MASK_BGR;
        colours.colourTexture().biasColour = 0;
        colours.setColourSource(COLOUR_FROM_TEXTURE);
        textured.model.setDrawingColours(&colours);
    }
    ~CanvasTextureTest() override { clearImageCodecs(); }

    // The reference: the same action with an image-sized texture tiled so that its pixel (x, y)
    // is what the kernel reads at (x, y) from `origin`, given at the fixed position.
    void paintReference(Point origin, const std::function<void(Canvas&)>& action)
    {
        // Tiling at offset -origin puts the texture's (0, 0) at origin in big; for example, a
        // freehand stroke starting at (10, 12) places it at (7, 10).
        ASSERT_TRUE(tile(big, texture, kWidth, kHeight, Point { -origin.x, -origin.y }));
        // The reference's paint is assembled by hand around big, so it does not pass through the
        // drawing colours' texture preparation.
        reference.model.setPaintQuery([this](int) {
            ToolPaint paint;
            paint.colour = uint32_t(colours.drawingColour());
            paint.height = colours.drawingHeight();
            paint.colourSource = COLOUR_FROM_TEXTURE;
            big.describe(paint.colourTexture);
            return paint;
        });
        action(reference);
    }

    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    Pen pen;
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();
    DrawingColours colours;
    TexturePreparation preparation { colours };
    ChannelImage texture, big;
    // Both canvases are declared after tips, so *tips already exists when they are built.
    Canvas textured { pen, *tips };
    Canvas reference { pen, *tips };
};

TEST_F(CanvasTextureTest, StrokesTileTheTextureFromTheOriginOfItsPosition)
{
    struct Case {
        const char* name;
        int32_t position;
        std::function<void(Canvas&)> action;
        Point origin; // for r1, r2 = the first two rand() after srand(5)
    };
    // After the mask r1 and r2 are at most 32767, so the scattered origin lies in 0 .. 6 across
    // and 0 .. 4 down.
    std::srand(5);
    const int r1 = std::rand() & 0x7FFF, r2 = std::rand() & 0x7FFF;
    const Case cases[] = {
        { "fixed fill: centred on the image", TEXTURE_FIXED,
            [](Canvas& c) {
                c.options[TOOL_PAINT].shape = SHAPE_WHOLE;
                EXPECT_TRUE(c.model.applyToAll());
            },
            { (kWidth - 7) / 2, (kHeight - 5) / 2 } },
        { "freehand centred on the start", TEXTURE_AT_START,
            [](Canvas& c) {
                c.drag({ { 10, 12 }, { 30, 20 }, { 40, 40 } });
            },
            { 10 - 3, 12 - 2 } },
        { "scattered", TEXTURE_SCATTERED,
            [](Canvas& c) {
                c.drag({ { 50, 5 }, { 20, 30 } });
            },
            { 6 * r1 / 32767, 4 * r2 / 32767 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        colours.colourTexture().position = c.position;
        colours.refreshTextures();
        ASSERT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
        // Reseeding makes the textured stroke draw the same two numbers that fixed the expected
        // origin.
        std::srand(5);
        c.action(textured);
        paintReference(c.origin, c.action);
        EXPECT_EQ(bytesOf(textured.doc.image()), bytesOf(reference.doc.image()));
        // The stroke must change the image, so the equality above cannot come from two untouched
        // images.
        EXPECT_NE(bytesOf(textured.doc.image()), bytesOf(Canvas(pen, *tips).doc.image()));
        // Undo gives back every byte.
        ASSERT_TRUE(textured.model.undo());
        // Both canvases undo, so the next case starts again from the seeded pixels on each side.
        ASSERT_TRUE(reference.model.undo());
        EXPECT_EQ(bytesOf(textured.doc.image()), bytesOf(Canvas(pen, *tips).doc.image()));
    }
}

// A plain white texture tinted whitish is expected to paint the drawing colour itself, so each
// pass shows whether the latest colour reached its stroke. The texture file is rewritten before
// refreshTextures is called.
TEST_F(CanvasTextureTest, WithTintingAColourChangeReachesTheNextStroke)
{
    ChannelImage white;
    ASSERT_TRUE(white.allocate(4, 4, MASK_BGR));
    std::fill_n(white.mutableBits(), white.byteCount(), uint8_t(255));
    ASSERT_TRUE(saveImageFile(white, colours.colourTexture().fileName));
    colours.colourTexture().biasColour = TEXTURE_TINT_WHITISH;
    colours.refreshTextures();
    textured.options[TOOL_PAINT].shape = SHAPE_WHOLE;
    for (int32_t colour : { 0x102030, 0x0000FF }) {
        colours.setDrawingColour(colour, false); // no idle pass between: the stroke flushes
        ASSERT_TRUE(textured.model.applyToAll());
        EXPECT_EQ(pixelColour(textured.doc.image().view(), 5, 5), colour);
    }
    EXPECT_EQ(preparation.rebuilds(), 2);
}

} // namespace
} // namespace pnix
