/*
 * Tests prepareFloatPicture, FloatSettings::defaultsFor and FloatingImage through a CanvasModel
 * over a 40 x 30 random document. Table-driven tests check the picture and mask each paste kind
 * makes, where a pasted picture lands and the selection it gets, and that composing equals a
 * hand-built compositeStroke. Others check that each recorded action undoes and redoes back to the
 * same State snapshot. Further tests cover how tools react to a floating picture and check that
 * shading through the model's FloatComposer matches shading the composed image. Cases within one
 * test share the fixture, so each starts from whatever the earlier cases left.
 */
#include "canvas/canvas_model.h"
#include "canvas/canvas_test_util.h"
#include "canvas/floating_image.h"
#include "core/channel_image_test_util.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "paint/composite.h"
#include "platform/recording_services.h"
#include "resources/string_ids.h"
#include "shading/renderer.h"

#include <array>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace pnix {
namespace {

using test::bytesOf;
using test::randomImage;

// A 40 x 30 document of random pixels under a canvas model with default tools; no selection.
class FloatingImageTest : public testing::Test {
protected:
    static constexpr int kWidth = 40;
    static constexpr int kHeight = 30;

    FloatingImageTest()
    {
        // The tests change `options` after useTools and expect the model to follow those changes.
        options = test::defaultToolTable();
        test::makeFivePixelPen(pen, *tips);
        EXPECT_TRUE(doc.allocatePlanes(kWidth, kHeight));
        doc.leaveNoImageState();
        doc.image() = randomImage(kWidth, kHeight, MASK_FULL, 11);
        test::useTools(model, options, pen, *tips);
        model.initialUpdate();
    }

    FloatingImage& floating() { return model.floating(); }

    // A soft selection of its own size that is fully selected in its middle.
    static ChannelImage softMask(int w, int h, uint32_t seed)
    {
        // Border pixels keep their random values; interior pixels where (x + y) % 3 == 0 are set
        // to 255, so a pasted stencil always has fully selected pixels and an active selection.
        ChannelImage mask = randomImage(w, h, MASK_GREY, seed);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x > 0 && y > 0 && x < w - 1 && y < h - 1 && (x + y) % 3 == 0)
                    mask.mutableBits()[int64_t(y) * mask.stride() + x] = 255;
        return mask;
    }

    PastedPicture pnixImage(int w, int h, int mask, int x, int y, uint32_t seed)
    {
        PastedPicture p;
        p.picture = randomImage(w, h, mask, seed);
        // The mask uses seed + 1, so it does not repeat the picture's bytes.
        p.mask = softMask(w, h, seed + 1);
        p.x = x;
        p.y = y;
        return p;
    }

    // Everything a floating-image action may change.
    struct State {
        std::vector<uint8_t> image, selection, picture;
        int pictureMask = 0;
        Point position;
        FloatSettings settings;
        bool operator==(const State&) const = default;
    };
    State state()
    {
        State s { bytesOf(doc.image()), bytesOf(doc.selection()), {}, 0, {}, {} };
        if (floating().exists()) {
            s.picture = bytesOf(floating().image());
            s.pictureMask = floating().image().mask();
            s.position = floating().position();
            s.settings = floating().settings();
        }
        return s;
    }

    platform::ScopedRecordingServices services;
    History history;
    CPnixDoc doc;
    std::array<ToolOptions, kToolTableSize> options;
    Pen pen;
    std::unique_ptr<PenTips> tips = std::make_unique<PenTips>();
    CanvasModel model { doc, history };
};

// What each kind of paste makes of each kind of picture.
TEST(PrepareFloatPicture, MakesThePictureAndMaskOfEachKind)
{
    struct Case {
        int kind, sourceMask;
        bool withMask;
        // In each row the picture layout expected after preparation and whether a mask comes out.
        int pictureMask; // 0: no picture (the mask is the result)
        bool maskOut;
    };
    // Grey becomes MASK_BGR and grey with alpha becomes MASK_BGRA. A height paste keeps only grey
    // and produces a mask only when one came with it or the picture had alpha. A selection paste
    // always yields a mask and no picture.
    const Case cases[] = {
        { PASTE_IMAGE, MASK_FULL, true, MASK_FULL, true },
        { PASTE_IMAGE, MASK_BGR, false, MASK_BGR, false }, // a bitmap
        { PASTE_IMAGE, MASK_BGRA, false, MASK_BGRA, false }, // a PNG with alpha
        { PASTE_IMAGE, MASK_BGRH, true, MASK_BGRH, true },
        { PASTE_IMAGE, MASK_GREY, false, MASK_BGR, false },
        { PASTE_IMAGE, MASK_GREYA, false, MASK_BGRA, false },
        { PASTE_HEIGHT, MASK_FULL, true, MASK_GREY, true },
        { PASTE_HEIGHT, MASK_BGR, false, MASK_GREY, false },
        { PASTE_HEIGHT, MASK_BGRA, false, MASK_GREY, true }, // its alpha becomes the mask
        { PASTE_HEIGHT, MASK_GREYA, false, MASK_GREY, true },
        { PASTE_SELECTION, MASK_BGR, false, 0, true },
        { PASTE_SELECTION, MASK_FULL, true, 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.sourceMask << " " << c.withMask);
        PastedPicture p;
        p.picture = randomImage(5, 3, c.sourceMask, 3);
        if (c.withMask)
            p.mask = randomImage(5, 3, MASK_GREY, 4);
        ASSERT_TRUE(prepareFloatPicture(c.kind, p, false));
        EXPECT_EQ(p.picture.mask(), c.pictureMask);
        EXPECT_EQ(!p.mask.isEmpty(), c.maskOut);
        if (c.maskOut) {
            // Every mask that comes out is grey and the picture's 5 x 3 size.
            EXPECT_TRUE(p.mask.maskIs(MASK_GREY) && p.mask.width() == 5 && p.mask.height() == 3);
        }
    }
}

TEST(PrepareFloatPicture, PixelRules)
{
    // Grey with alpha as an image: grey into blue, green and red, alpha kept.
    PastedPicture greyAlpha;
    ASSERT_TRUE(greyAlpha.picture.allocate(1, 1, MASK_GREYA));
    greyAlpha.picture.mutableBits()[0] = 77;
    greyAlpha.picture.mutableBits()[1] = 128;
    ASSERT_TRUE(prepareFloatPicture(PASTE_IMAGE, greyAlpha, false));
    EXPECT_EQ(test::bytesOf(greyAlpha.picture), (std::vector<uint8_t> { 77, 77, 77, 128 }));

    // As a height, the alpha multiplies the mask that came with it.
    PastedPicture height;
    ASSERT_TRUE(height.picture.allocate(1, 1, MASK_BGRA));
    const uint8_t red[] = { 0, 0, 255, 128 };
    std::copy(red, red + 4, height.picture.mutableBits());
    ASSERT_TRUE(height.mask.allocate(1, 1, MASK_GREY));
    height.mask.mutableBits()[0] = 200;
    ASSERT_TRUE(prepareFloatPicture(PASTE_HEIGHT, height, false));
    EXPECT_EQ(height.picture.bits()[0], 76);
    // The alpha 128 multiplies the mask 200, floored: 100.
    EXPECT_EQ(height.mask.bits()[0], 200 * 128 / 255);

    // As a selection under PasteSelectMode black is selected, white not; the mask multiplies.
    for (bool inverted : { false, true }) {
        PastedPicture sel;
        ASSERT_TRUE(sel.picture.allocate(2, 1, MASK_BGR));
        const uint8_t blackWhite[] = { 0, 0, 0, 255, 255, 255 };
        std::copy(blackWhite, blackWhite + 6, sel.picture.mutableBits());
        ASSERT_TRUE(prepareFloatPicture(PASTE_SELECTION, sel, inverted));
        // Black and white give 0 and 255 without inversion, and the reverse with it.
        EXPECT_EQ(test::bytesOf(sel.mask),
            inverted ? (std::vector<uint8_t> { 255, 0 }) : (std::vector<uint8_t> { 0, 255 }));
    }

    // A mask of another size is refused.
    PastedPicture wrong;
    wrong.picture = randomImage(3, 3, MASK_BGR, 1);
    wrong.mask = randomImage(3, 2, MASK_GREY, 1);
    // A 3 x 2 mask under a 3 x 3 picture is refused.
    EXPECT_FALSE(prepareFloatPicture(PASTE_IMAGE, wrong, false));
}

TEST(FloatSettings, DefaultsFollowTheChannels)
{
    // A colour channel that is missing gets calc 1 at density 0, and likewise for height.
    EXPECT_EQ(FloatSettings::defaultsFor(MASK_FULL), (FloatSettings { 0, 0, 128, 128, false }));
    EXPECT_EQ(FloatSettings::defaultsFor(MASK_BGRA), (FloatSettings { 0, 1, 128, 0, false }));
    EXPECT_EQ(FloatSettings::defaultsFor(MASK_GREY), (FloatSettings { 1, 0, 0, 128, false }));
}

TEST_F(FloatingImageTest, PastePlacesThePictureAndItsStencil)
{
    struct Case {
        int x, y; // as copied
        int w, h;
        Point placed;
    };
    // The cases show the fitting rule per axis: 31 + 10 passes the width of 40, so x becomes 0; 30
    // + 10 ends exactly at the edge and stays; -2 is negative and 23 + 8 passes the height of 30,
    // so both become 0.
    const Case cases[] = {
        { 4, 5, 10, 8, { 4, 5 } },
        { 31, 5, 10, 8, { 0, 5 } }, // does not fit across
        { 30, 22, 10, 8, { 30, 22 } }, // ends exactly at the corner
        { -2, 23, 10, 8, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        PastedPicture p = pnixImage(c.w, c.h, MASK_FULL, c.x, c.y, 21);
        const ChannelImage mask = p.mask;
        const ChannelImage picture = p.picture;
        ASSERT_TRUE(floating().paste(PASTE_IMAGE, std::move(p), false));
        ASSERT_TRUE(floating().exists());
        EXPECT_EQ(floating().position(), c.placed);
        EXPECT_EQ(bytesOf(floating().image()), bytesOf(picture));
        EXPECT_EQ(floating().settings(), FloatSettings::defaultsFor(MASK_FULL));
        // Inside the placed rectangle the selection equals the pasted mask; everywhere else it is
        // 0, because the paste cleared the old selection.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const bool inside
                    = x >= c.placed.x && y >= c.placed.y && x < c.placed.x + c.w && y < c.placed.y + c.h;
                ASSERT_EQ(
                    *doc.selection().pixel(x, y), inside ? *mask.pixel(x - c.placed.x, y - c.placed.y) : 0)
                    << x << "," << y;
            }
        // Discarding and deselecting makes the next paste start with no float, so nothing gets
        // composed into the image.
        floating().discard();
        model.selection().deselect();
    }

    // A bitmap floats at (0, 0) with a rectangular selection of its size.
    PastedPicture bitmap;
    bitmap.picture = randomImage(6, 4, MASK_BGR, 8);
    // A bitmap arrives without a mask.
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, std::move(bitmap), false));
    EXPECT_EQ(floating().position(), (Point { 0, 0 }));
    EXPECT_EQ(model.selection().display().bounds(), (Rect { 0, 0, 6, 4 }));
    EXPECT_EQ(floating().settings(), FloatSettings::defaultsFor(MASK_BGR));
}

TEST_F(FloatingImageTest, ARefusedPasteChangesNothing)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(8, 6, MASK_FULL, 3, 3, 2), false));
    const State before = state();
    const bool couldRedo = model.canRedo();
    PastedPicture bad = pnixImage(8, 6, MASK_FULL, 3, 3, 2);
    // The mask is 7 wide under an 8-wide picture.
    bad.mask = randomImage(7, 6, MASK_GREY, 1);
    EXPECT_FALSE(floating().paste(PASTE_IMAGE, std::move(bad), false));
    PastedPicture alphaOnly;
    // An alpha-only picture has no layout that an image paste accepts.
    ASSERT_TRUE(alphaOnly.picture.allocate(2, 2, CHANNEL_ALPHA));
    EXPECT_FALSE(floating().paste(PASTE_IMAGE, std::move(alphaOnly), false));
    EXPECT_EQ(state(), before);
    // An unchanged canRedo is further evidence that no history step was added.
    EXPECT_EQ(model.canRedo(), couldRedo);
    ASSERT_TRUE(model.undo()); // the first paste, not a refused one
    EXPECT_FALSE(floating().exists());
}

// Composing is compositeStroke over the selection's bounds with the selection as coverage and
// the picture as texture from its position; protect transparency keeps the image's alpha.
TEST_F(FloatingImageTest, ComposeEqualsCompositeStrokeWithTheFloatContext)
{
    struct Case {
        int mask;
        FloatSettings settings;
    };
    const Case cases[] = {
        { MASK_FULL, { 0, 0, 128, 128, false } },
        { MASK_FULL, { 2, 6, 90, 40, true } },
        { MASK_BGRA, { 9, 1, 77, 0, false } },
        { MASK_BGR, { 3, 1, 128, 0, true } },
        { MASK_GREY, { 1, 7, 0, 100, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // Paste at (7, 6) fits, since 7 + 12 <= 40 and 6 + 9 <= 30, so the stencil's bounds start
        // there.
        ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(12, 9, MASK_FULL, 7, 6, 40 + c.mask), false));
        // Another picture slides under the stencil: the texture is tiled from its position.
        PastedPicture p;
        p.picture = randomImage(5, 4, c.mask, 99);
        // The stencil stays where it was while a smaller picture of the case's layout is swapped
        // in at (5, 3).
        floating().replace(std::move(p.picture), { 5, 3 });
        // The first case's settings equal the defaults for MASK_FULL, so this call returns false
        // and records nothing; its result is not checked.
        floating().changeSettings(c.settings);
        // (5, 3) moved by (-9, 2) gives (-4, 5), the texture origin used below.
        ASSERT_TRUE(floating().move(-9, 2));

        const ChannelImage before = [&] {
            ChannelImage copy;
            copy.allocate(kWidth, kHeight, MASK_FULL);
            std::copy(doc.image().bits(), doc.image().bits() + doc.image().byteCount(), copy.mutableBits());
            return copy;
        }();
        ChannelImage expected;
        expected.allocate(kWidth, kHeight, MASK_FULL);
        std::copy(before.bits(), before.bits() + before.byteCount(), expected.mutableBits());
        StrokeContext ctx;
        ctx.before = before.view();
        ctx.output = expected.mutableView();
        ctx.mask = doc.selection().view();
        // The stencil lies inside the image, so its bounds equal the clipped area that compose
        // uses.
        ctx.rect = model.selection().display().bounds();
        ctx.colourMode = c.settings.colourCalc;
        ctx.heightMode = c.settings.heightCalc;
        ctx.colourDensity = c.settings.colourDensity;
        ctx.heightDensity = c.settings.heightDensity;
        ctx.protectTransparency = c.settings.protectTransparency;
        const ConstPlaneView pic = floating().image().view();
        ctx.colourSource = c.mask == MASK_GREY ? 0 : 1;
        // Mirrors composeContext: grey feeds height only, a layout with height takes heightSource
        // 2, and colour without height takes heightSource 0.
        ctx.heightSource = c.mask == MASK_GREY ? 1 : (c.mask & CHANNEL_HEIGHT) ? 2 : 0;
        (c.mask == MASK_GREY ? ctx.heightTexture : ctx.colourTexture) = pic;
        ctx.colourTextureOrigin = ctx.heightTextureOrigin = { -4, 5 };
        compositeStroke(ctx);

        ASSERT_TRUE(floating().compose());
        EXPECT_FALSE(floating().exists());
        EXPECT_FALSE(model.selection().active());
        EXPECT_EQ(bytesOf(doc.image()), bytesOf(expected));
        // Ensures the comparison is not trivially met by a compose that changed nothing.
        EXPECT_NE(bytesOf(doc.image()), bytesOf(before));
        if (c.settings.protectTransparency) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    ASSERT_EQ(doc.image().pixel(x, y)[4], before.pixel(x, y)[4]);
        }
    }
}

// Every "FLOA" kind and composing: snapshot, action, undo gives the snapshot back, redo the
// result, over the image, the selection and the floating image with its settings.
TEST_F(FloatingImageTest, EveryKindIsUndoneAndRedone)
{
    struct Case {
        const char* name;
        std::function<void()> action;
    };
    // The actions run in sequence: the second paste composes the first, the move and the settings
    // change act on that height float, and deselect discards the bitmap float. The last action
    // makes only a selection.
    const Case cases[] = {
        { "paste", [&] { floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_BGRA, 20, 10, 5), false); } },
        { "paste again",
            [&] { floating().paste(PASTE_HEIGHT, pnixImage(6, 6, MASK_FULL, 1, 2, 6), false); } },
        { "move", [&] { floating().move(3, -4); } },
        { "settings",
            [&] {
                floating().changeSettings({ 2, 3, 50, 60, true });
            } },
        { "compose", [&] { floating().compose(); } },
        { "paste a bitmap",
            [&] {
                PastedPicture p;
                p.picture = randomImage(10, 10, MASK_BGR, 7);
                floating().paste(PASTE_IMAGE, std::move(p), false);
            } },
        { "move the selection", [&] { model.selection().move(-3, 2); } },
        { "deselect", [&] { model.selection().deselect(); } },
        { "paste as selection",
            [&] { floating().paste(PASTE_SELECTION, pnixImage(5, 5, MASK_BGR, 2, 2, 8), true); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State before = state();
        c.action();
        const State after = state();
        // Each action must change something, or the undo and redo checks would prove nothing.
        EXPECT_NE(after, before);
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(model.redo());
        EXPECT_EQ(state(), after);
    }
}

// The picture moves with its stencil, in undo and redo too.
TEST_F(FloatingImageTest, MovingTheSelectionMovesThePicture)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_FULL, 2, 3, 5), false));
    model.selection().move(4, -2);
    // (2, 3) moved by (4, -2) gives (6, 1).
    EXPECT_EQ(floating().position(), (Point { 6, 1 }));
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(floating().position(), (Point { 2, 3 }));
    ASSERT_TRUE(model.redo());
    EXPECT_EQ(floating().position(), (Point { 6, 1 }));
}

TEST_F(FloatingImageTest, PastingTwiceComposesTheFirst)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_FULL, 2, 3, 5), false));
    const State first = state();
    ASSERT_TRUE(floating().compose());
    const std::vector<uint8_t> composed = bytesOf(doc.image());
    ASSERT_TRUE(model.undo());
    ASSERT_EQ(state(), first);

    // 30 + 4 and 20 + 4 fit in 40 x 30, so the copied position (30, 20) is kept.
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(4, 4, MASK_BGR, 30, 20, 6), false));
    // The first float was composed into the image before the second one floated.
    EXPECT_EQ(bytesOf(doc.image()), composed);
    EXPECT_EQ(floating().position(), (Point { 30, 20 }));
    ASSERT_TRUE(model.undo());
    // One undo removes both the second float and the composing of the first.
    EXPECT_EQ(state(), first);
}

// Deselecting, or a selection stroke that removes the whole stencil, discards the floating image
// in the same step: one undo brings both back.
TEST_F(FloatingImageTest, LosingTheSelectionDiscardsItInTheSameStep)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_FULL, 2, 3, 5), false));
    const State pasted = state();

    model.selection().deselect();
    EXPECT_FALSE(floating().exists());
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(state(), pasted);

    model.selectTool(TOOL_SELECT);
    options[TOOL_SELECT].shape = SHAPE_RECTANGLE_FILL;
    options[TOOL_SELECT].selectionMode = int32_t(SelectCalc::Exclude);
    // An exclude rectangle from corner to corner removes every selected pixel, which leaves no
    // stencil.
    const Point everything[] = { { 0, 0 }, { kWidth - 1, kHeight - 1 } };
    ASSERT_TRUE(model.drawShape(everything));
    EXPECT_FALSE(model.selection().active());
    EXPECT_FALSE(floating().exists());
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(state(), pasted);
    ASSERT_TRUE(model.redo());
    EXPECT_FALSE(floating().exists());
}

// While a picture floats the image tools are refused with their message; the selection tool's
// press outside the selection in mode new composes the picture (one undo step).
TEST_F(FloatingImageTest, ImageToolsWaitAndAPressOutsideComposes)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_FULL, 2, 3, 5), false));
    const State pasted = state();
    options[TOOL_PAINT].shape = SHAPE_RECTANGLE_FILL;
    const Point box[] = { { 1, 1 }, { 20, 20 } };
    const size_t shown = services.messages.shown.size();
    // The refused paint shape adds exactly one message and changes nothing.
    EXPECT_FALSE(model.drawShape(box));
    ASSERT_EQ(services.messages.shown.size(), shown + 1);
    EXPECT_EQ(services.messages.shown.back().stringId, str::kFloatBlocksPainting);
    EXPECT_EQ(state(), pasted);

    // Composing directly records the expected result, which the undo below takes back.
    ASSERT_TRUE(floating().compose());
    const State composed = state();
    ASSERT_TRUE(model.undo());
    model.selectTool(TOOL_SELECT);
    options[TOOL_SELECT].shape = SHAPE_FREEHAND;
    // (35, 25) lies outside the stencil at (2, 3)-(11, 10). The press itself returns false, yet
    // the float is composed.
    EXPECT_FALSE(model.press(PointerButton::Left, pixelCentre({ 35, 25 }), 0));
    EXPECT_EQ(state(), composed);
    ASSERT_TRUE(model.undo());
    EXPECT_EQ(state(), pasted);
}

// Apply to all with the selection tool in mode new replaces the stencil: the picture is composed
// first, in the same step; in mode add the picture stays and its stencil grows.
TEST_F(FloatingImageTest, ApplyToAllInModeNewComposesThePictureInTheSameStep)
{
    ASSERT_TRUE(floating().paste(PASTE_IMAGE, pnixImage(9, 7, MASK_FULL, 2, 3, 5), false));
    const State pasted = state();
    ASSERT_TRUE(floating().compose());
    const std::vector<uint8_t> composed = bytesOf(doc.image());
    ASSERT_TRUE(model.undo());
    ASSERT_EQ(state(), pasted);

    model.selectTool(TOOL_SELECT);
    options[TOOL_SELECT].shape = SHAPE_WHOLE;
    const std::vector<uint8_t> everything(size_t(kWidth) * kHeight, 255);
    struct Case {
        SelectCalc mode;
        bool composes;
    };
    for (const Case c : { Case { SelectCalc::New, true }, Case { SelectCalc::Add, false } }) {
        SCOPED_TRACE(int(c.mode));
        options[TOOL_SELECT].selectionMode = int32_t(c.mode);
        ASSERT_TRUE(model.applyToAll());
        // Mode new composes the float and replaces the stencil; mode add keeps the float and grows
        // the stencil. Both end with every pixel selected.
        EXPECT_EQ(floating().exists(), !c.composes);
        EXPECT_EQ(bytesOf(doc.image()), c.composes ? composed : pasted.image);
        EXPECT_EQ(bytesOf(doc.selection()), everything);
        ASSERT_TRUE(model.undo());
        EXPECT_EQ(state(), pasted) << "one step";
    }
}

// The screen's composition is exactly what composing writes: shading with the composer equals
// shading the composed image, for whole and partial renders.
TEST_F(FloatingImageTest, TheDisplayShowsWhatComposingWrites)
{
    std::mt19937 random(17);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The float's layout cycles through four masks; six rounds cover MASK_FULL and MASK_BGRA
        // twice.
        const int mask = std::array { MASK_FULL, MASK_BGRA, MASK_GREY, MASK_BGR }[size_t(round % 4)];
        PastedPicture p = pnixImage(int(5 + random() % 20), int(4 + random() % 15), MASK_FULL,
            int(random() % 30), int(random() % 25), uint32_t(round));
        ASSERT_TRUE(floating().paste(PASTE_IMAGE, std::move(p), false));
        // The picture is placed anywhere from -25 to 24 across and -20 to 19 down, so it may hang
        // off the image.
        floating().replace(
            randomImage(int(3 + random() % 9), int(2 + random() % 9), mask, uint32_t(round + 50)),
            { int(random() % 50) - 25, int(random() % 40) - 20 });
        // The random ranges 0..10, 0..14 and 0..128 match the clamps, so the settings are used
        // unchanged.
        floating().changeSettings({ int32_t(random() % 11), int32_t(random() % 15), int32_t(random() % 129),
            int32_t(random() % 129), bool(random() % 2) });

        auto shade = [&](FloatComposer* composer, Rect r) {
            ChannelImage out;
            EXPECT_TRUE(out.allocate(kWidth, kHeight, MASK_BGRA));
            ShadeRequest request;
            request.source = doc.image().view();
            request.output = out.mutableView();
            request.toMemory = true;
            // Only `r` of the output is written, so a partial render can be compared only inside
            // `r`.
            request.sourceRect = r;
            request.destination = { r.left, r.top };
            request.light = &doc.lightSettings();
            request.composeFloat = composer;
            renderShading(request);
            return out;
        };
        const Rect whole { 0, 0, kWidth, kHeight };
        const Rect part { 7, 5, 29, 23 };
        const ChannelImage shown = shade(model.floatComposer(), whole);
        const ChannelImage shownPart = shade(model.floatComposer(), part);
        ASSERT_TRUE(floating().compose());
        const ChannelImage composed = shade(nullptr, whole);
        EXPECT_EQ(bytesOf(shown), bytesOf(composed));
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x)
                ASSERT_EQ(std::vector<uint8_t>(shownPart.pixel(x, y), shownPart.pixel(x, y) + 4),
                    std::vector<uint8_t>(composed.pixel(x, y), composed.pixel(x, y) + 4))
                    << x << "," << y;
        // Undo takes back the compose and leaves the float from this round's paste; the next
        // round's paste composes that float first.
        ASSERT_TRUE(model.undo());
    }
}

} // namespace
} // namespace pnix
