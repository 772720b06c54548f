// The texture list in the running program: the shipped list is there at first start, a click on
// a texture gives it to paint, its switch shows it and the next stroke paints it.
#include "canvas/ui/canvas_view.h"
#include "core/channel_image.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "shell/page_arrangement.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/page_frame.h"
#include "shell/ui/tool_windows.h"
#include "widgets/colour_button.h"

#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace pnix {
namespace {

class TextureWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:96\nNewDocHeight=dword:"
                                   "64\nRegVersion=\"4\"\n";
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
    }
    void TearDown() override { app.shutDown(); }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
};

TEST_F(TextureWindowsTest, AClickInTheListTexturesTheNextStroke)
{
    ToolWindows* tools = app.toolWindows();
    TextureList& list = tools->textureList();
    ASSERT_GE(list.count(), 12) << "the generated default list";
    const std::filesystem::path data = env.dataHome() / "pnix";
    EXPECT_TRUE(std::filesystem::exists(data / "Preset" / "deftexture.tif"));
    // Warp's default colour texture is the default image: it has its thumbnail and stays named.
    EXPECT_FALSE(app.drawingColours().entries(TOOL_WARP).colourTexture.fileName.empty());
    EXPECT_FALSE(app.drawingColours().entries(TOOL_WARP).colourTexture.thumbnail.isEmpty());

    QWidget* page = tools->pages().pageWidget(PAGE_TEXTURE_LIST);
    auto* window = qobject_cast<TextureListWindow*>(page);
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Texture 3 of the shipped list is colour with height.
    ASSERT_EQ(list.item(3)->imageType, MASK_BGRH);
    QTest::mouseClick(window->viewport(), Qt::LeftButton, Qt::NoModifier, window->cellRect(3).center());
    DrawingColours& colours = app.drawingColours();
    EXPECT_EQ(colours.colourSource(), COLOUR_FROM_TEXTURE);
    EXPECT_EQ(colours.heightSource(), HEIGHT_FROM_COLOUR_TEXTURE);
    if (ToolOptionsPage* options = tools->optionsPage()) {
        EXPECT_TRUE(options->control<ColourButton>(option_control::kColourTexture)->isPushedIn());
    }

    app.toolOptions(TOOL_PAINT).shape = SHAPE_RECTANGLE_FILL;
    QWidget* target = view->viewport();
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 0, 0 }));
    QTest::mouseMove(target, view->viewportPoint({ 95, 63 }));
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ 95, 63 }));
    TextureRecord brick = *list.item(3);
    ChannelImage texture;
    ASSERT_TRUE(loadTextureImage(brick, texture));
    const ChannelImage& image = app.document().image();
    const Point origin { (96 - texture.width()) / 2, (64 - texture.height()) / 2 };
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            const int tx = ((x - origin.x) % texture.width() + texture.width()) % texture.width();
            const int ty = ((y - origin.y) % texture.height() + texture.height()) % texture.height();
            wrong += !std::equal(image.pixel(x, y), image.pixel(x, y) + 4, texture.pixel(tx, ty));
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace pnix
