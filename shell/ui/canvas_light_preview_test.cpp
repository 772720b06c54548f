// The canvas's preview light in the real main window: what shows while a light is tried out is
// what applying it gives, at every zoom and scroll, strokes included, while saves and exports keep
// the document's light.
#include "canvas/ui/canvas_view.h"
#include "core/channel_image_test_util.h"
#include "core/image_files.h"
#include "document/document.h"
#include "formats/formats.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "shading/light_file.h"
#include "shading/renderer.h"
#include "shell/ui/application.h"
#include "shell/ui/main_frame.h"

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace pnix {
namespace {

// The real application is started by hand, so each test picks its own document size through
// start().
class CanvasLightPreviewTest : public ::testing::Test {
protected:
    // A new document of the size with a relief of crossing slopes and coloured bands.
    void start(int width, int height)
    {
        // The settings file is written before startUp reads it, so the new document gets the given
        // width and height.
        const std::filesystem::path settings = env.configHome() / "ZOFIR" / "pnix.conf";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << "[Settings]\nNewDocType=dword:1\nNewDocWidth=dword:" << width
                                << "\nNewDocHeight=dword:" << height << "\nRegVersion=\"4\"\n";
        ASSERT_TRUE(app.startUp({}));
        view = app.view();
        ASSERT_NE(view, nullptr);
        app.mainFrame()->resize(700, 520);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainFrame()));
        ChannelImage& image = app.document().image();
        // Each pixel has five bytes. The first three ramp with x, y and x^y. The fourth slopes,
        // with a step of 4 on alternating 40-pixel squares. The fifth is 128 in every fifth
        // 64-column band and 255 elsewhere.
        for (int y = 0; y < height; ++y) {
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride();
            for (int x = 0; x < width; ++x, p += 5) {
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
                p[3] = uint8_t((x * 7 + y * 3) % 251 + ((x / 40 + y / 40) & 1) * 4);
                p[4] = uint8_t((x / 64) % 5 == 4 ? 128 : 255);
            }
        }
        view->redrawAll();
        QCoreApplication::processEvents();
        // The tried light starts from the document's light, so only the five fields set here
        // differ. It is normalised before use.
        tried = app.document().lightSettings();
        tried.positionX = -100;
        tried.positionY = 45;
        tried.lightBrightness = 140;
        tried.highlightSize = 300;
        tried.maxApparentHeight = 9;
        normaliseLight(tried);
    }
    void TearDown() override { app.shutDown(); }

    void finishIdle()
    {
        while (view->viewIdle()) { }
    }
    // The viewport as painted.
    QImage shown()
    {
        // A synchronous repaint comes before the grab. Converting to RGB32 makes comparisons
        // independent of the grab's format.
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::vector<QImage> levels() const
    {
        std::vector<QImage> all;
        for (int level = 0; level < view->shadedLevelCount(); ++level)
            all.push_back(view->shadedLevel(level).copy());
        return all;
    }
    // Views that together show the parts of the image that the test looks at.
    struct Place {
        double zoom;
        Point scroll;
    };
    std::vector<QImage> shownAt(const std::vector<Place>& places)
    {
        std::vector<QImage> pictures;
        for (const Place& place : places) {
            view->setZoom(place.zoom);
            view->setScroll(place.scroll);
            pictures.push_back(shown());
        }
        return pictures;
    }
    // A rectangle filled with the paint tool, dragged in the viewport.
    void paintRectangle(const Rect& r)
    {
        app.toolOptions(TOOL_PAINT).shape = SHAPE_RECTANGLE_FILL;
        QWidget* target = view->viewport();
        // The drag goes from the rectangle's top-left to its bottom-right, given in image
        // coordinates.
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ r.left, r.top }));
        QTest::mouseMove(target, view->viewportPoint({ r.right, r.bottom }));
        QTest::mouseRelease(
            target, Qt::LeftButton, Qt::NoModifier, view->viewportPoint({ r.right, r.bottom }));
        finishIdle();
    }

    test::ScopedTestEnvironment env;
    PnixApplication app;
    platform::ScopedRecordingServices services;
    CPnixView* view = nullptr;
    LightSettings tried;
};

TEST_F(CanvasLightPreviewTest, TheCacheShowsThePreviewLikeTheAppliedLightAndDropsItBack)
{
    start(200, 150);
    // At 1:1 the picture, then at 1/16 every halving as well.
    const auto picture = [&] {
        view->setZoom(1);
        std::vector<QImage> all { shown(), view->shadedLevel(0).copy() };
        view->setZoom(1.0 / 16);
        all.push_back(shown());
        for (const QImage& level : levels())
            all.push_back(level);
        return all;
    };
    const std::vector<QImage> documentLit = picture();

    // Lights come faster than paints: each only marks the picture stale, and the paint shades.
    view->setPreviewLight(&tried);
    // The same light is set twice in a row. Neither call shades, so level 0 still equals the
    // document-lit level 0 until a paint.
    view->setPreviewLight(&tried);
    EXPECT_EQ(encodeLight(view->model().displayLight()), encodeLight(tried));
    EXPECT_EQ(view->shadedLevel(0), documentLit[1]) << "nothing shaded before the paint";
    const std::vector<QImage> previewed = picture();
    EXPECT_NE(previewed[0], documentLit[0]);

    view->setPreviewLight(nullptr);
    // Removing the preview must give back every picture and level exactly.
    EXPECT_EQ(picture(), documentLit) << "back at the document's light";

    view->applyLight(tried);
    // Applying the tried light must reproduce every preview picture byte for byte.
    EXPECT_EQ(picture(), previewed) << "the preview was exactly the applied light";
}

TEST_F(CanvasLightPreviewTest, PartsShownLaterAndStrokesDuringThePreviewUseItAtEveryZoom)
{
    start(3000, 2000);
    // The places include the area around the stroke, the top-left corner, a scroll at zoom 3 and
    // the whole image at 1/16.
    const std::vector<Place> places { { 1, { 1200, 800 } }, { 1, { 1152, 768 } }, { 1, { 0, 0 } },
        { 0.5, { 500, 300 } }, { 3, { 5000, 3000 } }, { 1.0 / 16, { 0, 0 } } };
    view->setZoom(1);
    view->setScroll({ 1200, 800 });
    shown();
    // Lights tried in quick succession: only the last one shows.
    LightSettings first = tried;
    first.positionX = 100;
    normaliseLight(first);
    view->setPreviewLight(&first);
    view->setPreviewLight(&tried);
    // The stroke is painted while the preview is active, so it must be shaded with the preview
    // light too.
    paintRectangle({ 1300, 900, 1420, 980 });
    const std::vector<QImage> previewed = shownAt(places);

    view->setPreviewLight(nullptr);
    view->applyLight(tried);
    const std::vector<QImage> applied = shownAt(places);
    ASSERT_EQ(previewed.size(), applied.size());
    for (size_t i = 0; i < applied.size(); ++i)
        EXPECT_EQ(previewed[i], applied[i]) << "place " << i;
}

TEST_F(CanvasLightPreviewTest, EveryHalvingIsTheRoundedMeanOfTheLevelBelow)
{
    // Odd sizes at every level, so that the edge pixels stand in for missing neighbours.
    start(203, 151);
    view->setPreviewLight(&tried);
    view->setZoom(1.0 / 16);
    shown();
    for (int level = 1; level < view->shadedLevelCount(); ++level) {
        const QImage& finer = view->shadedLevel(level - 1);
        const QImage& halved = view->shadedLevel(level);
        ASSERT_EQ(halved.size(), QSize((finer.width() + 1) / 2, (finer.height() + 1) / 2));
        for (int y = 0; y < halved.height(); ++y) {
            for (int x = 0; x < halved.width(); ++x) {
                // At an odd edge the index is clamped. For width 203 and x=101, both columns are
                // 202, so the edge pixel counts twice.
                const int x1 = std::min(2 * x + 1, finer.width() - 1),
                          y1 = std::min(2 * y + 1, finer.height() - 1);
                const QRgb p[4] = { finer.pixel(2 * x, 2 * y), finer.pixel(x1, 2 * y), finer.pixel(2 * x, y1),
                    finer.pixel(x1, y1) };
                const auto mean = [&](int (*channel)(QRgb)) {
                    // Adding 2 before dividing by 4 rounds halves up. For example, a sum of 6
                    // gives 8/4 = 2.
                    return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
                };
                ASSERT_EQ(halved.pixel(x, y), qRgb(mean(qRed), mean(qGreen), mean(qBlue)))
                    << "level " << level << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(CanvasLightPreviewTest, SavesAndExportsKeepTheDocumentsLight)
{
    start(120, 90);
    // The formats are registered before the export and before loading the exported file back.
    registerImageFormats();
    const std::vector<uint8_t> documentLight = encodeLight(app.document().lightSettings());
    view->setPreviewLight(&tried);
    shown();

    const std::string exported = (env.root() / "shaded.tif").string();
    // Even with a preview active, the export must equal a render with the document's own light.
    ASSERT_TRUE(view->exportTo(32794, exported));
    ChannelImage back, expected;
    ASSERT_TRUE(loadImageFile(back, exported));
    ASSERT_TRUE(renderToImage(app.document().image(), expected, 0, app.document().lightSettings()));
    EXPECT_EQ(test::bytesOf(back), test::bytesOf(expected));

    const QString saved = QString::fromStdString((env.root() / "saved.pnx").string());
    // Both the saved file and the open document must keep the document's light, not the preview.
    ASSERT_TRUE(app.saveDocumentAs(saved));
    CPnixDoc reread;
    ASSERT_TRUE(readNativeDocument(saved.toStdString(), reread));
    EXPECT_EQ(encodeLight(reread.lightSettings()), documentLight);
    EXPECT_EQ(encodeLight(app.document().lightSettings()), documentLight);
}

} // namespace
} // namespace pnix
