/*
 * Tests the texture settings dialog and the path from the texture list and the tool options page
 * into DrawingColours. The dialog cases open or set images of each channel mask and check which
 * radios and checks it enables and what record "登録" produces, including a missing file that keeps
 * the dialog open. The later cases build Paint's colours, options window and texture preparation
 * together, then check that list clicks and page clicks change the sources and the prepared
 * images. Each image is written by the fixture through a raw codec for ".tst" files, so any mask
 * can be made with known bytes.
 */
#include "core/image_files.h"
#include "paint/drawing_colours.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "paint/texture_test_util.h"
#include "paint/ui/texture_pages.h"
#include "paint/ui/tool_options_page.h"
#include "platform/recording_services.h"
#include "platform/settings_store.h"
#include "platform/test_environment.h"
#include "resources/string_ids.h"
#include "shading/light_settings.h"
#include "widgets/colour_button.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace pnix {
namespace {

namespace fs = std::filesystem;
using namespace texture_control;

class TexturePagesTest : public ::testing::Test {
protected:
    // The codec is registered for each test and cleared again in the destructor, so every ".tst"
    // path written or read during a test goes through the raw codec.
    TexturePagesTest() { registerImageCodec(test::rawCodec({ ".tst" })); }
    ~TexturePagesTest() override { clearImageCodecs(); }

    // A w x h image of the mask filled with `value` in every byte.
    std::string write(const std::string& name, int w, int h, int mask, int value = 255)
    {
        // The image is allocated with the asked mask and saved under the environment's root, so
        // the file name alone tells the dialog which channels it holds.
        ChannelImage image;
        EXPECT_TRUE(image.allocate(w, h, mask));
        // Every byte gets the same value, so all channels of every pixel are equal; value 0 with
        // MASK_FULL gives transparent black, which the fill test relies on.
        std::fill_n(image.mutableBits(), image.byteCount(), uint8_t(value));
        const std::string path = (env.root() / name).string();
        EXPECT_TRUE(saveImageFile(image, path));
        return path;
    }

    // The environment supplies the root directory for every written file, and the recording
    // services keep the messages that the missing-file case inspects.
    test::ScopedTestEnvironment env;
    platform::ScopedRecordingServices services;
    // One LightSettings outlives each dialog built in the tests, as the dialog's constructor
    // requires.
    LightSettings light;
};

TEST_F(TexturePagesTest, TheDialogEnablesWhatEachImageCanUse)
{
    struct Case {
        int mask, w;
        int checked; // kColourAndHeight, kColour or kHeight
        bool radios, tint, fill, addHeight, mini;
        int registeredType;
    };
    // Each row gives the mask, the image width, the radio that opening checks, whether the channel
    // radios and the four checks are enabled, and the image type that registering stores; the
    // width varies so the registered width shows it came from the image.
    const Case cases[] = {
        { MASK_BGR, 40, kColour, false, true, false, false, true, 7 },
        { MASK_BGRA, 20, kColour, false, true, true, false, false, 23 },
        { MASK_GREY, 20, kHeight, false, false, false, true, false, 8 },
        // Grey with alpha (what the PNG reader gives for a grey picture) is a height texture.
        { MASK_GREYA, 20, kHeight, false, false, false, true, false, 8 },
        { MASK_BGRH, 33, kColourAndHeight, true, true, false, true, true, 15 },
        { MASK_FULL, 20, kColourAndHeight, true, true, true, true, false, 31 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        CTextureDialog dialog(&light);
        // Opening the file chooses the checked radio from the image's mask, before anything is
        // clicked.
        ASSERT_TRUE(dialog.openImage(write("d.tst", c.w, 10, c.mask)));
        EXPECT_TRUE(dialog.control<QRadioButton>(c.checked)->isChecked());
        EXPECT_EQ(dialog.control<QRadioButton>(kColour)->isEnabled(), c.radios);
        EXPECT_EQ(dialog.control<QCheckBox>(kTintWhitish)->isEnabled(), c.tint);
        EXPECT_EQ(dialog.control<QCheckBox>(kFillTransparent)->isEnabled(), c.fill);
        EXPECT_EQ(dialog.control<QCheckBox>(kAddHeight)->isEnabled(), c.addHeight);
        EXPECT_EQ(dialog.control<QCheckBox>(kMiniThumbnail)->isEnabled(), c.mini);
        EXPECT_TRUE(dialog.control<QRadioButton>(kScattered)->isEnabled());
        EXPECT_FALSE(dialog.previewImage().isNull());
        // Scattered placement is enabled for every mask; choosing it and then clicking control 1
        // registers, so the record's position shows the radios were read.
        dialog.control<QRadioButton>(kScattered)->click();
        dialog.control<QPushButton>(1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.record().imageType, c.registeredType);
        EXPECT_EQ(dialog.record().position, TEXTURE_SCATTERED);
        EXPECT_EQ(dialog.record().width, c.w);
    }

    // Colour and height registered as colour only: the height is dropped, "高さを加える" too.
    CTextureDialog dialog(&light);
    // A full image is registered as colour only; the add-height check is checked first to show
    // that disabling it also drops its value.
    ASSERT_TRUE(dialog.openImage(write("ch.tst", 8, 8, MASK_FULL)));
    dialog.control<QCheckBox>(kAddHeight)->setChecked(true);
    dialog.control<QRadioButton>(kColour)->click();
    EXPECT_FALSE(dialog.control<QCheckBox>(kAddHeight)->isEnabled());
    dialog.control<QCheckBox>(kTintWhitish)->setChecked(true);
    dialog.control<QCheckBox>(kFillTransparent)->setChecked(true);
    dialog.control<QPushButton>(1)->click();
    EXPECT_EQ(dialog.record().imageType, MASK_BGRA);
    // Both colour checks are set, so the registered colour bias must carry both of them.
    EXPECT_EQ(dialog.record().biasColour, 3);
    EXPECT_FALSE(dialog.record().biasBump);
}

TEST_F(TexturePagesTest, ARegisteredHeightTextureKeepsItsChannel)
{
    // A grey picture that reads as colour (as grey TIFF files do) registered as height.
    TextureRecord record;
    // The file holds colour bytes but the record says grey, so the dialog must follow the record's
    // type rather than re-deriving it from the file.
    record.fileName = write("grey.tst", 8, 8, MASK_BGR, 90);
    record.imageType = MASK_GREY;
    record.biasColour = 0;
    record.biasBump = true;
    CTextureDialog dialog(&light);
    dialog.setRecord(record);
    EXPECT_TRUE(dialog.control<QRadioButton>(kHeight)->isChecked());
    EXPECT_TRUE(dialog.control<QCheckBox>(kAddHeight)->isEnabled());
    EXPECT_FALSE(dialog.control<QCheckBox>(kTintWhitish)->isEnabled());
    dialog.control<QPushButton>(1)->click();
    EXPECT_EQ(dialog.record().imageType, MASK_GREY);
    EXPECT_TRUE(dialog.record().biasBump);
}

TEST_F(TexturePagesTest, RegisteringWithoutAFileSaysSoAndStaysOpen)
{
    CTextureDialog dialog(&light);
    TextureRecord gone;
    gone.fileName = (env.root() / "gone.tst").string();
    dialog.setRecord(gone);
    EXPECT_FALSE(dialog.hasImage());
    EXPECT_FALSE(dialog.control<QRadioButton>(kFixed)->isEnabled());
    // The button is disabled, so accept() is called directly; it must show the no-file message and
    // leave the result not Accepted.
    dialog.accept(); // "登録" is disabled; Enter or a script still reaches it
    ASSERT_FALSE(services.messages.shown.empty());
    EXPECT_EQ(services.messages.shown.back().stringId, str::kNoTextureImageFile);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// Paint's drawing colours with its options window listening, then its textures prepared.
struct PaintOptions {
    // The order matters: colours are loaded before the window reads them, the page exists before
    // it subscribes to colour changes, and the preparation is built last over the subscribed
    // colours.
    PaintOptions()
    {
        colours.load(store, TOOL_PAINT);
        ToolOptionsServices services;
        services.store = &store;
        services.colours = &colours;
        options.emplace(services);
        options->setTool(TOOL_PAINT);
        colours.subscribe(&*options);
        preparation.emplace(colours);
    }
    // The options window is unsubscribed before the members go, so colours never notify a
    // destroyed window.
    ~PaintOptions() { colours.unsubscribe(&*options); }

    SettingsStore store;
    DrawingColours colours;
    std::optional<ToolOptionsWindow> options;
    std::optional<TexturePreparation> preparation;
};

TEST_F(TexturePagesTest, AClickInTheListGivesPaintTheTextureAndTheSwitchShowsIt)
{
    PaintOptions paint;
    DrawingColours& colours = paint.colours;
    TextureList list(nullptr, &light, &colours);
    // Choosing a texture in the list refreshes the prepared textures, which is what gives Paint
    // the clicked texture.
    list.setChosen([&colours] { colours.refreshTextures(); });
    // The list starts from an empty file under the test root; the two records then added are a
    // colour-with-height and a grey height texture.
    ASSERT_TRUE(list.createEmpty((env.root() / "l.gte").string()));
    TextureRecord record;
    record.fileName = write("c.tst", 4, 4, MASK_BGRH, 100);
    record.imageType = MASK_BGRH;
    record.biasColour = 0;
    list.addItem(std::make_unique<TextureRecord>(record));
    record.fileName = write("h.tst", 4, 4, MASK_GREY, 50);
    record.imageType = MASK_GREY;
    list.addItem(std::make_unique<TextureRecord>(record));

    // With no store and no parent the window is a top-level widget, shown and exposed before it is
    // clicked.
    std::unique_ptr<TextureListWindow> window(makeTextureListWindow(&list, nullptr, nullptr));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, window->cellRect(0).center());
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    // A BGRH texture carries height, so choosing it as the colour texture also makes it the height
    // source.
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_COLOUR_TEXTURE);
    EXPECT_EQ(colours.textureImages().preparedColour.mask(), MASK_BGRH);
    auto* ct = paint.options->page()->control<ColourButton>(option_control::kColourTexture);
    ASSERT_NE(ct, nullptr);
    EXPECT_TRUE(ct->isPushedIn());

    // The height texture: height source 1, and the colour source goes off as it was 2.
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, window->cellRect(1).center());
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_TEXTURE);
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_DRAWING);
    EXPECT_FALSE(ct->isPushedIn());
    EXPECT_EQ(colours.textureImages().preparedHeight.mask(), MASK_GREY);
}

TEST_F(TexturePagesTest, TheSwitchesAndTheFourChecksPrepareAgain)
{
    PaintOptions paint;
    DrawingColours& colours = paint.colours;
    // Colour 0x0000FF and height 100 are what the fill and raise steps below turn up in the
    // prepared pixels.
    colours.setDrawingColour(0x0000FF, false);
    colours.setDrawingHeight(100, false);
    // A 2 x 1 full image of zeros is transparent black, with no tint or fill flags and no raised
    // height.
    colours.colourTexture().fileName = write("w.tst", 2, 1, MASK_FULL, 0);
    colours.colourTexture().imageType = MASK_FULL;
    colours.colourTexture().biasColour = 0;
    colours.colourTexture().biasBump = false;
    colours.heightTexture().fileName = write("g.tst", 2, 1, MASK_GREY, 100);
    colours.heightTexture().biasBump = false;
    auto* page = paint.options->page();
    // Clicking the switch sets the colour source to the texture and prepares it through the page's
    // notification.
    page->control<ColourButton>(option_control::kColourTexture)->click();
    const TextureImages& images = colours.textureImages();
    ASSERT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    ASSERT_FALSE(images.preparedColour.isEmpty());
    auto firstPixel = [](const ChannelImage& image) {
        return std::vector<int>(image.pixel(0, 0), image.pixel(0, 0) + image.bytesPerPixel());
    };
    // A full pixel has five bytes and all are zero before any check is on.
    EXPECT_EQ(firstPixel(images.preparedColour), (std::vector<int> { 0, 0, 0, 0, 0 }));
    // 透明度: the transparent black becomes the drawing colour, opaque.
    page->control<QCheckBox>(option_control::kFillTransparent)->click();
    EXPECT_EQ(firstPixel(images.preparedColour), (std::vector<int> { 0, 0, 255, 0, 255 }));
    // Fill is turned off again so the tint step starts from unfilled black.
    page->control<QCheckBox>(option_control::kFillTransparent)->click();
    // 白み on black changes nothing; the height stays until it is taken from the texture.
    page->control<QCheckBox>(option_control::kTintWhitish)->click();
    EXPECT_EQ(colours.colourTexture().biasColour, TEXTURE_TINT_WHITISH);
    // The height texture with its height raised.
    page->control<ColourButton>(option_control::kHeightTexture)->click();
    ASSERT_EQ(colours.heightSource(), HEIGHT_FROM_TEXTURE);
    EXPECT_EQ(firstPixel(images.preparedHeight), (std::vector<int> { 100 }));
    page->control<QCheckBox>(option_control::kHeightTextureHeight)->click();
    // The drawing height of 100 set above plus the texture's 100 gives 200 once the height
    // texture's height check raises it.
    EXPECT_EQ(firstPixel(images.preparedHeight), (std::vector<int> { 200 }));
}

} // namespace
} // namespace pnix
