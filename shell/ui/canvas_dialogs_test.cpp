// The dialogs of the floating picture and the image menu on the real canvas: their fields drive
// what the engine does, cancelling changes nothing, undo brings back the state before, and the
// remembered sections open the next dialog as the last one closed.
#include "canvas/ui/background_dialog.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/float_settings_dialog.h"
#include "canvas/ui/image_size_dialog.h"
#include "core/channel_image_test_util.h"
#include "document/document.h"
#include "platform/recording_services.h"
#include "platform/test_environment.h"
#include "resources/commands.h"
#include "shading/light_settings.h"
#include "shell/ui/application.h"
#include "shell/ui/canvas_app_fixture.h"
#include "shell/ui/main_frame.h"
#include "widgets/colour_button.h"
#include "widgets/slider_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pnix {
namespace {

// The canvas size the fixture gives every test, 64 x 48, under short names for the pixel
// arithmetic below.
constexpr int kWidth = test::kCanvasAppWidth, kHeight = test::kCanvasAppHeight;
// Control ids that `click` passes to a dialog's host for its confirm and cancel buttons.
constexpr int kOk = 1, kCancel = 2;

// Looks the control up by id and clicks it with the left button. The ASSERT leaves this helper,
// not the test, when the id is unknown, so the following steps still run against an unclicked
// dialog.
void click(ControlHost& host, int id)
{
    QWidget* control = host.control(id);
    ASSERT_NE(control, nullptr) << id;
    // Near the left end: a radio button or check box is wider than what takes its clicks.
    QTest::mouseClick(
        control, Qt::LeftButton, {}, QPoint(std::min(8, control->width() / 2), control->height() / 2));
}

// Sets a spin box through setValue, so the dialog reacts through its valueChanged connections just
// as it would to typing, without any keyboard focus being needed.
void setSpin(ControlHost& host, int id, int value)
{
    auto* spin = host.control<QSpinBox>(id);
    ASSERT_NE(spin, nullptr) << id;
    spin->setValue(value);
}

// A drag with the left button held from `from` to `to` in `widget`.
void drag(QWidget* widget, QPoint from, QPoint to)
{
    // The event's own button is always the left one; `buttons` is the set still held, which is
    // empty on the release.
    auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, {});
        QApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move halfway along comes before the one to `to`, so the widget tracks the drag through an
    // intermediate position rather than a single jump.
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Adds helpers that write pixels, open modal dialogs from commands, read the shaded view and
// capture the document state before and after each step.
class CanvasDialogsTest : public test::CanvasAppFixture {
protected:
    // Writes the image (and the stroke base, as a stroke would have left it) pixel by pixel.
    void paint(const std::function<void(int x, int y, uint8_t* pixel)>& pixel)
    {
        // Both the image and the stroke base get the same bytes, and a plane is skipped unless it
        // matches the canvas size with a full mask. That mask is what makes the five-byte pixel
        // step (x * 5) correct, and the row offset is widened to 64 bits before the stride
        // multiplication.
        for (ChannelImage* plane : { &app->document().image(), &app->document().strokeBase() }) {
            if (plane->width() != kWidth || plane->height() != kHeight || !plane->maskIs(MASK_FULL))
                continue;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixel(x, y, plane->mutableBits() + int64_t(y) * plane->stride() + x * 5);
        }
        // The bytes were written straight into the planes, so the view is asked to render
        // everything again before anything reads it.
        view->renderAll();
    }
    void randomImage()
    {
        // A generated full-mask picture of the canvas size, copied five bytes per pixel into both
        // planes by `paint`.
        const ChannelImage random = test::randomImage(kWidth, kHeight, MASK_FULL, 7);
        paint([&](int x, int y, uint8_t* p) { std::copy_n(random.pixel(x, y), 5, p); });
    }
    // A picture floating at (11, 9) under a rectangular stencil of its size.
    void floatPicture(ChannelImage picture, int kind = PASTE_IMAGE)
    {
        PastedPicture pasted;
        const int w = picture.width(), h = picture.height();
        pasted.picture = std::move(picture);
        // A grey mask of the picture's size filled with 255 on every row, so the whole picture
        // lies under the stencil.
        ASSERT_TRUE(pasted.mask.allocate(w, h, MASK_GREY));
        for (int y = 0; y < h; ++y)
            std::fill_n(pasted.mask.mutableBits() + int64_t(y) * pasted.mask.stride(), w, uint8_t(255));
        // Tests below depend on this offset: the picture covers canvas columns 11 to 11 + width -
        // 1 and rows from 9.
        pasted.x = 11;
        pasted.y = 9;
        ASSERT_TRUE(view->model().floating().paste(kind, std::move(pasted), false));
        ASSERT_TRUE(view->model().floating().exists());
    }
    // Runs `command`, whose modal dialog of type D `act` fills in and closes.
    template <class D> void withDialog(int command, const std::function<void(D&)>& act)
    {
        // Calls viewIdle until it reports nothing left, so the dialog opens on a view with no
        // pending work.
        while (view->viewIdle()) { }
        bool ran = false;
        // The zero-delay timer fires from inside the event loop of the modal dialog that
        // runCommand opens. When the active modal widget is of some other type, it is closed so
        // runCommand can return, and `ran` stays false so the test fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            ran = dialog != nullptr;
            if (!dialog) {
                if (QWidget* other = QApplication::activeModalWidget())
                    other->close();
                return;
            }
            act(*dialog);
            // `act` must close the dialog itself. If it does not, the test fails and the dialog is
            // rejected so runCommand still returns.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        });
        // A disabled command would open no dialog, so this is checked before running it.
        ASSERT_TRUE(view->commandState(command).enabled) << command;
        app->mainFrame()->runCommand(command);
        EXPECT_TRUE(ran) << "no dialog for " << command;
    }
    // The shaded picture as the view keeps it, brought up to date.
    QImage shown()
    {
        // Work is drained and cachedPicture is called to bring the shaded levels up to date. The
        // QImage::copy detaches the result, so later renders cannot change what the caller
        // compares.
        while (view->viewIdle()) { }
        view->cachedPicture();
        return view->shadedLevel(0).copy();
    }
    void undo()
    {
        // Drains pending view work first, so the undo step applies to a settled state.
        while (view->viewIdle()) { }
        app->mainFrame()->runCommand(cmd::EditUndo);
    }
    // Everything a dialog could change: the image size and bytes, the selection, and the floating
    // picture's bytes, position and settings. The defaulted == compares all of them member by
    // member.
    struct Snapshot {
        int width = 0, height = 0;
        std::vector<uint8_t> image, selection, floating;
        Point position;
        FloatSettings settings;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot()
    {
        while (view->viewIdle()) { }
        const FloatingImage& floating = view->model().floating();
        const ChannelImage& image = app->document().image();
        // When nothing floats, the floating fields are empty or default. A snapshot with a paste
        // therefore never equals one without, even when the image bytes match.
        return { image.width(), image.height(), test::bytesOf(image),
            test::bytesOf(app->document().selection()),
            floating.exists() ? test::bytesOf(floating.image()) : std::vector<uint8_t> {},
            floating.exists() ? floating.position() : Point {},
            floating.exists() ? floating.settings() : FloatSettings {} };
    }
};

TEST_F(CanvasDialogsTest, FloatSettingsAreRecordedOnceAndUndone)
{
    using D = CFloatSettingsDialog;
    // With nothing floating, the command is disabled, so withDialog would stop at its assertion.
    EXPECT_FALSE(view->commandState(cmd::FloatSettings).enabled) << "nothing floats";
    randomImage();
    floatPicture(test::randomImage(20, 14, MASK_FULL, 8));
    FloatingImage& floating = view->model().floating();
    const Snapshot floated = snapshot();
    const QImage floatedShown = shown();
    // A freshly pasted full-mask picture starts with the defaults for MASK_FULL, and each dialog
    // is expected to open with these.
    ASSERT_EQ(floated.settings, FloatSettings::defaultsFor(MASK_FULL));

    struct Row {
        const char* name;
        FloatSettings wanted;
    };
    const Row rows[] = {
        { "colour lighter at half strength", { 2, 0, 64, 128, false } },
        { "height added weakly, transparency kept", { 0, 6, 128, 32, true } },
        { "neither", { 1, 1, 0, 0, false } },
        { "the last modes", { 10, 14, 1, 127, true } },
    };
    // Each row sets all five controls, confirms, checks the settings, then undoes, so every row
    // starts from the same `floated` state.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        withDialog<D>(cmd::FloatSettings, [&](D& dialog) {
            EXPECT_EQ(dialog.settings(), floated.settings) << "opens with the picture's settings";
            dialog.control<QComboBox>(D::kColourModeId)->setCurrentIndex(row.wanted.colourCalc);
            dialog.control<SliderEdit>(D::kColourDensityId)->setValue(row.wanted.colourDensity);
            dialog.control<QComboBox>(D::kHeightModeId)->setCurrentIndex(row.wanted.heightCalc);
            dialog.control<SliderEdit>(D::kHeightDensityId)->setValue(row.wanted.heightDensity);
            dialog.control<QCheckBox>(D::kProtectId)->setChecked(row.wanted.protectTransparency);
            click(dialog, kOk);
        });
        EXPECT_EQ(floating.settings(), row.wanted);
        // Only the settings may differ. They are copied over from `floated` so that == checks
        // every other field: the selection, the floating bytes and the position.
        Snapshot after = snapshot();
        EXPECT_EQ(after.image, floated.image) << "nothing is composed";
        after.settings = floated.settings;
        EXPECT_TRUE(after == floated);
        // The picture on screen is composed with the new settings, as a whole render shows it.
        const QImage shownAfter = shown();
        // The new settings must change the on-screen picture, and a full renderAll must reproduce
        // exactly what the incremental update showed.
        EXPECT_NE(shownAfter, floatedShown);
        view->renderAll();
        EXPECT_EQ(shown(), shownAfter);
        // One undo must restore the whole snapshot, which shows the change was recorded as a
        // single step.
        undo();
        EXPECT_TRUE(snapshot() == floated);
    }

    // Cancelled, or confirmed unchanged: no step is recorded, so undo takes the paste back.
    withDialog<D>(cmd::FloatSettings, [&](D& dialog) {
        // Changes made in the dialog and then cancelled must leave the snapshot untouched.
        dialog.control<QComboBox>(D::kColourModeId)->setCurrentIndex(3);
        dialog.control<QCheckBox>(D::kProtectId)->setChecked(true);
        click(dialog, kCancel);
    });
    EXPECT_TRUE(snapshot() == floated);
    // OK with nothing changed records no step either. The next undo therefore takes back the paste
    // itself, and nothing floats afterwards.
    withDialog<D>(cmd::FloatSettings, [&](D& dialog) { click(dialog, kOk); });
    EXPECT_TRUE(snapshot() == floated);
    undo();
    EXPECT_FALSE(floating.exists());
}

TEST_F(CanvasDialogsTest, FloatSettingsShowOnlyTheChannelsThePictureHas)
{
    using D = CFloatSettingsDialog;
    // For each paste kind, which of the two channel groups the dialog should offer.
    struct Row {
        const char* name;
        int pictureMask, kind;
        bool colour, height;
    };
    const Row rows[] = {
        { "heights", MASK_BGR, PASTE_HEIGHT, false, true },
        { "colour with alpha", MASK_BGRA, PASTE_IMAGE, true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        floatPicture(test::randomImage(10, 8, row.pictureMask, 3), row.kind);
        withDialog<D>(cmd::FloatSettings, [&](D& dialog) {
            EXPECT_EQ(dialog.control(D::kColourModeId)->isEnabled(), row.colour);
            EXPECT_EQ(dialog.control(D::kColourDensityId)->isEnabled(), row.colour);
            EXPECT_EQ(dialog.control(D::kProtectId)->isEnabled(), row.colour);
            EXPECT_EQ(dialog.control(D::kHeightModeId)->isEnabled(), row.height);
            EXPECT_EQ(dialog.control(D::kHeightDensityId)->isEnabled(), row.height);
            // A disabled group's mode combo shows index 1, which the messages below call "none".
            if (!row.colour) {
                EXPECT_EQ(dialog.control<QComboBox>(D::kColourModeId)->currentIndex(), 1) << "none";
            }
            if (!row.height) {
                EXPECT_EQ(dialog.control<QComboBox>(D::kHeightModeId)->currentIndex(), 1) << "none";
            }
            click(dialog, kCancel);
        });
        // Discarded before the next row, so each row's paste is the only floating picture.
        view->model().floating().discard();
    }
}

TEST_F(CanvasDialogsTest, TheCanvasSizeDialogReframesTheImageInOneStep)
{
    using D = CImageSizeDialog;
    randomImage();
    const Snapshot before = snapshot();
    // `edit` returns the expected canvas as {left, top, right, bottom} in old image pixels. In the
    // first row, width 70 around the centre adds 6 columns, 3 on each side: {-3, 0, 67, 48}.
    struct Row {
        const char* name;
        // Fills in the dialog and gives the canvas it must then show.
        std::function<Rect(D&)> edit;
    };
    const Row rows[] = {
        { "a wider canvas around the middle",
            [](D& d) {
                // Anchor ids run from kFirstAnchorId in a 3 x 3 grid; + 4 is the centre, the
                // dialog's first default (see the anchor test below).
                click(d, D::kFirstAnchorId + 4);
                setSpin(d, D::kWidthId, 70);
                return Rect { -3, 0, 67, kHeight };
            } },
        { "half the height from the top",
            [](D& d) {
                click(d, D::kFirstAnchorId + 0);
                // With the top-left anchor, 50% of 48 is 24, and the top stays at 0.
                setSpin(d, D::kHeightPercentId, 50);
                return Rect { 0, 0, kWidth, 24 };
            } },
        { "ten pixels more on the right",
            [](D& d) {
                setSpin(d, D::kRightId, 10);
                return Rect { 0, 0, kWidth + 10, kHeight };
            } },
        { "the ratio kept toward the bottom right",
            [](D& d) {
                // Bottom-right anchor with the ratio kept: width 32 halves 64, so height becomes
                // 24 (48 / 2), and the canvas keeps the bottom-right corner, {32, 24, 64, 48}.
                click(d, D::kFirstAnchorId + 8);
                click(d, D::kKeepRatioId);
                setSpin(d, D::kWidthId, 32);
                EXPECT_EQ(d.control<QSpinBox>(D::kHeightId)->value(), 24);
                EXPECT_EQ(d.control<QSpinBox>(D::kHeightPercentId)->value(), 50);
                return Rect { 32, 24, kWidth, kHeight };
            } },
        { "the bottom-right corner dragged in the preview",
            [](D& d) {
                click(d, D::kFirstAnchorId + 0);
                // Keep-ratio may still be checked from the previous row, and a free corner drag
                // needs it off.
                if (d.control<QCheckBox>(D::kKeepRatioId)->isChecked())
                    click(d, D::kKeepRatioId);
                const QRect canvas = d.previewCanvasRect();
                // The canvas rect's right and bottom edges (left + width, top + height) form the
                // corner handle.
                const QPoint corner = canvas.topLeft() + QPoint(canvas.width(), canvas.height());
                drag(d.preview(), corner, corner + QPoint(-12, -6));
                const QRect image = d.previewImageRect();
                // Preview pixels scale to image pixels by kWidth / preview width. With a 128-wide
                // preview, for example, the 12-pixel drag takes 12 * 64 / 128 = 6 columns off the
                // right.
                return Rect { 0, 0, kWidth - 12 * kWidth / image.width(),
                    kHeight - 6 * kHeight / image.height() };
            } },
        { "the inside dragged moves the canvas",
            [](D& d) {
                const QRect canvas = d.previewCanvasRect();
                drag(d.preview(), canvas.center(), canvas.center() + QPoint(5, 0));
                // Dragging inside moves the whole canvas, so left and right shift by the same dx
                // and the size stays 64 x 48.
                const int dx = 5 * kWidth / d.previewImageRect().width();
                return Rect { dx, 0, kWidth + dx, kHeight };
            } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rect wanted;
        withDialog<D>(cmd::ImageResize, [&](D& dialog) {
            EXPECT_EQ(dialog.canvasRect(), (Rect { 0, 0, kWidth, kHeight })) << "opens unchanged";
            wanted = row.edit(dialog);
            EXPECT_EQ(dialog.canvasRect(), wanted);
            click(dialog, kOk);
        });
        const ChannelImage& image = app->document().image();
        ASSERT_EQ(image.width(), wanted.width());
        ASSERT_EQ(image.height(), wanted.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Maps each new pixel back to the old image through the canvas's left and top. In
                // the first row, x = 0 gives ox = -3, a new column that is skipped, while x = 3
                // gives ox = 0.
                const int ox = x + wanted.left, oy = y + wanted.top;
                if (ox < 0 || oy < 0 || ox >= kWidth || oy >= kHeight)
                    continue;
                // Each kept pixel must match the old bytes at (oy * 64 + ox) * 5, so the content
                // stays where the canvas rect puts it.
                ASSERT_TRUE(std::equal(
                    image.pixel(x, y), image.pixel(x, y) + 5, before.image.begin() + (oy * kWidth + ox) * 5))
                    << x << "," << y;
            }
        // The view's transform must report the new width as well as the document.
        EXPECT_EQ(view->transform().imageWidth(), wanted.width()) << "the view took the new size";
        // A single undo must restore size and content together, so the resize was one step.
        undo();
        EXPECT_TRUE(snapshot() == before);
    }

    // Cancelled, reverted, or confirmed at the old size: nothing happens and nothing is recorded.
    const std::function<void(D&)> untouched[] = {
        [](D& d) {
            setSpin(d, D::kWidthId, 10);
            click(d, kCancel);
        },
        [](D& d) {
            setSpin(d, D::kLeftId, 7);
            setSpin(d, D::kBottomId, -9);
            // Revert brings the fields back to the unchanged canvas, so the OK that follows
            // confirms the old size.
            click(d, D::kRevertId);
            EXPECT_EQ(d.control<QSpinBox>(D::kLeftId)->value(), 0);
            EXPECT_EQ(d.control<QSpinBox>(D::kHeightId)->value(), kHeight);
            click(d, kOk);
        },
    };
    for (const auto& act : untouched) {
        withDialog<D>(cmd::ImageResize, act);
        EXPECT_TRUE(snapshot() == before);
        // Each row above was undone, so an enabled undo here would mean these dialogs recorded a
        // step.
        EXPECT_FALSE(view->commandState(cmd::EditUndo).enabled);
    }
}

TEST_F(CanvasDialogsTest, TheCanvasSizeDialogRemembersAnchorAndRatio)
{
    using D = CImageSizeDialog;
    SettingsStore& store = app->settings();
    withDialog<D>(cmd::ImageResize, [](D& d) {
        EXPECT_TRUE(d.control<QRadioButton>(D::kFirstAnchorId + 4)->isChecked()) << "the centre at first";
        EXPECT_FALSE(d.control<QCheckBox>(D::kKeepRatioId)->isChecked());
        click(d, D::kFirstAnchorId + 2);
        click(d, D::kKeepRatioId);
        click(d, kCancel);
    });
    // Anchor and ratio are stored even though the dialog was cancelled.
    EXPECT_EQ(store.getInt("ImageSize", "FixPosition", -1), 2);
    EXPECT_EQ(store.getInt("ImageSize", "FixPer", -1), 1);
    withDialog<D>(cmd::ImageResize, [](D& d) {
        EXPECT_TRUE(d.control<QRadioButton>(D::kFirstAnchorId + 2)->isChecked());
        EXPECT_TRUE(d.control<QCheckBox>(D::kKeepRatioId)->isChecked());
        // The kept ratio and the top-right anchor act on the next edit.
        setSpin(d, D::kHeightId, 24);
        EXPECT_EQ(d.canvasRect(), (Rect { 32, 0, kWidth, 24 }));
        click(d, kCancel);
    });
}

// The left half opaque in one colour, the right half (200, 200, 200) at opacity 128.
constexpr uint8_t kLeft[5] = { 10, 20, 30, 99, 255 };
// Byte 4 is the opacity, 128 here; the colour bytes are 200 each.
constexpr uint8_t kRight[5] = { 200, 200, 200, 50, 128 };
// Packs the left half's colour bytes as 0xRRGGBB with the first byte, 10, at the top.
constexpr uint32_t kLeftColour = 10u << 16 | 20u << 8 | 30u;

TEST_F(CanvasDialogsTest, BackgroundRemovalOnTheImageFollowsModeAndColour)
{
    using D = CBackgroundDialog;
    paint([](int x, int, uint8_t* p) { std::copy_n(x < kWidth / 2 ? kLeft : kRight, 5, p); });
    const Snapshot before = snapshot();
    // The drawing colour is set to the left half's colour, for the row that takes it with
    // kDrawingColourId.
    app->drawingColours().setDrawingColour(int32_t(kLeftColour), false);
    using Pixel = std::array<uint8_t, 5>;
    struct Row {
        const char* name;
        std::function<void(D&)> edit;
        Pixel left, right; // afterwards
        int mode;
        uint32_t colour;
    };
    const Row rows[] = {
        { "the colour clicked in the preview made transparent",
            [](D& d) {
                click(d, D::kClearId);
                const QRect image = d.previewImageRect();
                QTest::mouseClick(d.preview(), Qt::LeftButton, {}, image.topLeft() + QPoint(3, 3));
            },
            { 10, 20, 30, 99, 0 }, { 200, 200, 200, 50, 128 }, 0, kLeftColour },
        // 255 + (200 - 255) * 255 / 128 = 146; opaque pixels keep their colour.
        { "separated from white",
            [](D& d) {
                click(d, D::kUnblendId);
                click(d, D::kWhiteId);
            },
            { 10, 20, 30, 99, 255 }, { 146, 146, 146, 50, 128 }, 1, 0xFFFFFF },
        { "the drawing colour taken",
            [](D& d) {
                click(d, D::kClearId);
                click(d, D::kDrawingColourId);
            },
            { 10, 20, 30, 99, 0 }, { 200, 200, 200, 50, 128 }, 0, kLeftColour },
        { "separated from black",
            [](D& d) {
                click(d, D::kUnblendId);
                click(d, D::kBlackId);
            },
            { 10, 20, 30, 99, 255 }, { 255, 255, 255, 50, 128 }, 1, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        withDialog<D>(cmd::ImageRemoveBackground, [&](D& d) {
            // The selection mode is disabled when the dialog works on the image rather than a
            // floating picture.
            EXPECT_FALSE(d.control(D::kFromSelectionId)->isEnabled()) << "for the floating picture only";
            row.edit(d);
            EXPECT_EQ(d.mode(), row.mode);
            EXPECT_EQ(d.colour(), row.colour);
            click(d, kOk);
        });
        const ChannelImage& image = app->document().image();
        // Samples row 5 at both ends and at columns 31 and 32, on either side of the boundary
        // between the halves.
        for (int x : { 0, kWidth / 2 - 1, kWidth / 2, kWidth - 1 }) {
            const uint8_t* p = image.pixel(x, 5);
            EXPECT_EQ(Pixel({ p[0], p[1], p[2], p[3], p[4] }), x < kWidth / 2 ? row.left : row.right) << x;
        }
        // Both mode and colour are stored on OK, keyed separately for the image.
        EXPECT_EQ(app->settings().getInt("DematDialog", "ModeImage", -1), row.mode);
        EXPECT_EQ(app->settings().getInt("DematDialog", "Color", -1), int32_t(row.colour));
        undo();
        EXPECT_TRUE(snapshot() == before);
        // The next dialog opens as this one closed.
        withDialog<D>(cmd::ImageRemoveBackground, [&](D& d) {
            EXPECT_EQ(d.mode(), row.mode);
            EXPECT_TRUE(d.control<QRadioButton>(row.mode == 0 ? D::kClearId : D::kUnblendId)->isChecked());
            EXPECT_EQ(d.control<ColourButton>(D::kSwatchId)->colour(), row.colour);
            click(d, kCancel);
        });
    }

    // Cancelled: nothing changes, nothing is remembered. The colour dialog's choice is taken.
    const auto chooser = controlServices().chooseColour;
    controlServices().chooseColour = [](uint32_t, QWidget*) -> std::optional<uint32_t> { return 0x00FF00; };
    withDialog<D>(cmd::ImageRemoveBackground, [&](D& d) {
        click(d, D::kClearId);
        click(d, D::kChooseColourId);
        EXPECT_EQ(d.colour(), 0x00FF00u);
        click(d, kCancel);
    });
    controlServices().chooseColour = chooser;
    EXPECT_TRUE(snapshot() == before);
    EXPECT_FALSE(view->commandState(cmd::EditUndo).enabled);
    // The stored mode is still 1 from the last row, not the 0 picked before this cancel.
    EXPECT_EQ(app->settings().getInt("DematDialog", "ModeImage", -1), 1);
}

TEST_F(CanvasDialogsTest, BackgroundRemovalOnTheFloatingPicture)
{
    using D = CBackgroundDialog;
    EXPECT_FALSE(view->commandState(cmd::FloatRemoveBackground).enabled) << "nothing floats";
    randomImage();
    // A picture white on its left half, with a soft selection under it.
    ChannelImage picture = test::randomImage(20, 14, MASK_FULL, 5);
    // Sets the first three bytes of columns 0 to 9 to 255 in every row, making the picture's left
    // half white.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 10; ++x)
            std::fill_n(picture.mutableBits() + int64_t(y) * picture.stride() + x * 5, 3, uint8_t(255));
    floatPicture(std::move(picture));
    const Snapshot floated = snapshot();

    // Opens in mode 2, the default for a floating picture, on white, the default colour.
    withDialog<D>(cmd::FloatRemoveBackground, [](D& d) {
        EXPECT_TRUE(d.control(D::kClearId)->isEnabled());
        EXPECT_TRUE(d.control<QRadioButton>(D::kFromSelectionId)->isChecked());
        EXPECT_EQ(d.mode(), 2);
        EXPECT_EQ(d.colour(), 0xFFFFFFu);
        click(d, kOk);
    });
    const Snapshot after = snapshot();
    EXPECT_EQ(after.image, floated.image);
    EXPECT_EQ(after.floating, floated.floating);
    // Mode 2 writes only the selection, under the picture at columns 11 to 30 and rows 9 to 22.
    // The white columns, 11 to 20 or x < 21, become 0, and the rest become 255.
    for (int y = 9; y < 9 + 14; ++y)
        for (int x = 11; x < 11 + 20; ++x)
            ASSERT_EQ(after.selection[size_t(y * kWidth + x)], x < 21 ? 0 : 255) << x << "," << y;
    // The floating picture's mode is stored under a key of its own.
    EXPECT_EQ(app->settings().getInt("DematDialog", "ModeFloat", -1), 2);
    undo();
    EXPECT_TRUE(snapshot() == floated);

    // Mode 0 on the picture: its white becomes transparent, the image stays.
    withDialog<D>(cmd::FloatRemoveBackground, [](D& d) {
        click(d, D::kClearId);
        click(d, kOk);
    });
    const ChannelImage& changed = view->model().floating().image();
    // Mode 0 clears opacity in the white half only. Pixel (15, 4) keeps the opacity it had in the
    // 20-wide picture, at byte (4 * 20 + 15) * 5 + 4.
    EXPECT_EQ(changed.pixel(3, 4)[4], 0);
    EXPECT_EQ(changed.pixel(15, 4)[4], floated.floating[size_t(4 * 20 + 15) * 5 + 4]);
    EXPECT_EQ(snapshot().image, floated.image);
    undo();
    EXPECT_TRUE(snapshot() == floated);

    // A picture without alpha offers only mode 2.
    view->model().floating().discard();
    // MASK_BGRH is used as the picture without alpha; only mode 2 is enabled for it.
    floatPicture(test::randomImage(6, 6, MASK_BGRH, 9));
    withDialog<D>(cmd::FloatRemoveBackground, [](D& d) {
        EXPECT_FALSE(d.control(D::kClearId)->isEnabled());
        EXPECT_FALSE(d.control(D::kUnblendId)->isEnabled());
        EXPECT_EQ(d.mode(), 2);
        click(d, kCancel);
    });
}

// The preview's parts under the pointer, seen as cursors, on a picture reduced to a third.
TEST(ImageSizePreview, CursorsShowThePartUnderThePointer)
{
    SettingsStore store;
    // A 900 x 600 picture is larger than the preview, so the preview shows it reduced.
    const ChannelImage image = test::randomImage(900, 600, MASK_FULL, 4);
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    CImageSizeDialog dialog(image, light, store);
    dialog.show();
    const QRect canvas = dialog.previewCanvasRect();
    ASSERT_LT(dialog.previewImageRect().width(), 900) << "reduced";
    // One past the canvas rect's right and bottom, where the right and bottom handles lie.
    const QPoint edges(canvas.left() + canvas.width(), canvas.top() + canvas.height());
    struct Row {
        QPoint at;
        Qt::CursorShape shape;
    };
    // Points a few pixels outside an edge or corner still hit its handle (-3, +2, +4), and a point
    // away from the canvas gives the arrow.
    const Row rows[] = {
        { canvas.topLeft(), Qt::SizeFDiagCursor },
        { edges, Qt::SizeFDiagCursor },
        { QPoint(edges.x(), canvas.top()), Qt::SizeBDiagCursor },
        { QPoint(canvas.left() - 3, edges.y() + 2), Qt::SizeBDiagCursor },
        { QPoint(canvas.center().x(), canvas.top() + 1), Qt::SizeVerCursor },
        { QPoint(canvas.center().x(), edges.y()), Qt::SizeVerCursor },
        { QPoint(canvas.left(), canvas.center().y()), Qt::SizeHorCursor },
        { QPoint(edges.x() + 4, canvas.center().y()), Qt::SizeHorCursor },
        { canvas.center(), Qt::SizeAllCursor },
        { QPoint(2, 2), Qt::ArrowCursor },
    };
    for (const Row& row : rows) {
        QTest::mouseMove(dialog.preview(), row.at);
        EXPECT_EQ(dialog.preview()->cursor().shape(), row.shape) << row.at.x() << "," << row.at.y();
    }
    // A drag of the right edge by preview pixels moves the right side by as many reduced pixels.
    drag(dialog.preview(), QPoint(edges.x(), canvas.center().y()),
        QPoint(edges.x() + 10, canvas.center().y()));
    // A 10-pixel drag scales by 900 / preview width. A 300-wide preview, for example, moves the
    // right side by 30.
    EXPECT_EQ(dialog.state().right, 10 * 900 / dialog.previewImageRect().width());
    // The width spin box is kept in step with the dialog's state after the drag.
    EXPECT_EQ(dialog.control<QSpinBox>(CImageSizeDialog::kWidthId)->value(), dialog.state().width);
}

// A click into the reduced preview takes the colour of the target pixel it shows.
TEST(BackgroundPreview, AClickTakesThePixelItShows)
{
    SettingsStore store;
    // Four vertical bands of colours on a wide picture, so that the preview is reduced.
    ChannelImage image;
    ASSERT_TRUE(image.allocate(1200, 90, MASK_BGRA));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 1200; ++x) {
            // BGRA pixels take four bytes. Byte 0 steps in bands of 300 columns (0, 60, 120, 180),
            // byte 1 is 7 and byte 2 is the row.
            uint8_t* p = image.mutableBits() + int64_t(y) * image.stride() + x * 4;
            p[0] = uint8_t(x / 300 * 60);
            p[1] = 7;
            p[2] = uint8_t(y);
            p[3] = 255;
        }
    LightSettings light;
    resetLight(light);
    normaliseLight(light);
    CBackgroundDialog dialog(image, true, light, store);
    dialog.show();
    const QRect shown = dialog.previewImageRect();
    ASSERT_LT(shown.width(), 1200) << "reduced";
    for (int band = 0; band < 4; ++band) {
        // Each click lands at the horizontal centre of its band: (2 * band + 1) / 8 of the width,
        // so band 0 is clicked at 1/8, around image column 150.
        const QPoint at(shown.left() + shown.width() * (2 * band + 1) / 8, shown.top() + shown.height() / 2);
        QTest::mouseClick(dialog.preview(), Qt::LeftButton, {}, at);
        // Maps the click's preview row back to the image row, which should be byte 2 of the picked
        // colour.
        const int row = (at.y() - shown.top()) * 90 / shown.height();
        EXPECT_EQ(dialog.colour(), uint32_t(band * 60) << 16 | 7u << 8 | uint32_t(row)) << band;
        EXPECT_EQ(dialog.control<ColourButton>(CBackgroundDialog::kSwatchId)->colour(), dialog.colour());
    }
    const uint32_t before = dialog.colour();
    // A point above and to the left of the picture picks nothing and leaves the colour as it was.
    EXPECT_FALSE(dialog.pickAt(shown.topLeft() - QPoint(2, 2))) << "outside the picture";
    EXPECT_EQ(dialog.colour(), before);
    EXPECT_EQ(dialog.preview()->cursor().shape(), Qt::CrossCursor);
}

} // namespace
} // namespace pnix
