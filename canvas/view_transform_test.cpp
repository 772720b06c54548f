/*
 * Tests ViewTransform on a 300 x 200 image in a 160 x 120 logical viewport, at device pixel ratios
 * 1 and 2. The tests cover position round trips and the pixels quarterAt reports, and that
 * zoomAbout keeps the point under the pointer. They also check stepping, clamping and fitting of
 * the zoom, scroll limits, and the visible and device rectangles.
 */
#include "canvas/view_transform.h"

#include <gtest/gtest.h>

namespace pnix {
namespace {

ViewTransform transformAt(double zoom, double ratio, Point scroll = {})
{
    ViewTransform t;
    t.setImageSize(300, 200);
    t.setDevicePixelRatio(ratio);
    // The viewport is set in device pixels, so it scales with the ratio.
    t.setViewportSize(int(160 * ratio), int(120 * ratio));
    // The zoom is set before the scroll because the scroll is clamped to the content size at the
    // current zoom.
    t.setZoom(zoom);
    t.setScroll(scroll);
    return t;
}

TEST(ViewTransform, ImageAndViewportPositionsRoundTripAtEveryStepAndRatio)
{
    for (double ratio : { 1.0, 2.0 }) {
        for (const ZoomStep& step : kZoomSteps) {
            // At zooms small enough for the image to fit, the scroll clamps to 0 and the image is
            // centred; the round trip must hold either way.
            const ViewTransform t = transformAt(step.value(), ratio, { 37, 23 });
            SCOPED_TRACE(testing::Message() << step.num << "/" << step.den << " ratio " << ratio);
            ASSERT_DOUBLE_EQ(t.zoom(), step.value());
            for (Point p : { Point { 0, 0 }, Point { 17, 3 }, Point { 150, 100 }, Point { 299, 199 } }) {
                const ViewPointF centre { p.x + 0.5, p.y + 0.5 };
                const ViewPointF shown = t.imageToViewport(centre);
                const ViewPointF back = t.viewportToImage(shown);
                EXPECT_NEAR(back.x, centre.x, 1e-9);
                EXPECT_NEAR(back.y, centre.y, 1e-9);
                const ViewPointF device = t.imageToDevice(centre);
                EXPECT_NEAR(device.x, shown.x * ratio, 1e-9);
                if (step.value() < 1)
                    continue; // a device pixel covers several image pixels
                // The device pixel under the pixel's centre gives a position inside that pixel.
                const QuarterPoint q = t.quarterAt(shown);
                // At zoom 1 or more, the device pixel holding the pixel's centre lies wholly
                // inside that pixel, so quarterAt names the same pixel.
                EXPECT_EQ(q.pixel(), p);
            }
        }
    }
}

TEST(ViewTransform, AtOneToOneAPointerGivesItsPixelsCentre)
{
    // Unchanged from the unzoomed canvas: pixel p - origin, at its centre.
    const ViewTransform t = transformAt(1, 1, { 40, 10 });
    const Point o = t.origin();
    // At 1:1 the content is wider and taller than the viewport, so the origin is the negated
    // scroll.
    EXPECT_EQ(o, (Point { -40, -10 }));
    // For example, pointer (5, 7) is taken at device (5.5, 7.5), which is image (45.5, 17.5), the
    // centre of pixel (45, 17).
    for (Point p : { Point { 0, 0 }, Point { 5, 7 }, Point { 159, 119 } })
        EXPECT_EQ(t.quarterAt({ double(p.x), double(p.y) }), pixelCentre({ p.x - o.x, p.y - o.y }));
}

TEST(ViewTransform, MagnifiedPointersLandOnQuarterPixels)
{
    // At 4 times each device pixel is one quarter pixel; at 2 times with ratio 2 as well.
    for (double ratio : { 1.0, 2.0 }) {
        const ViewTransform t = transformAt(4, ratio);
        const Point o = t.origin();
        // At 4 times the 1200 x 800 content overflows the viewport, so it is not centred and
        // scroll 0 puts the origin at 0.
        EXPECT_EQ(o, (Point { 0, 0 }));
        for (int d : { 0, 1, 2, 3, 4, 9 }) {
            // d / ratio is the logical position of device pixel d. Its centre d + 0.5 divided by
            // 4, times 4 and floored, gives d again; for d = 9, 9.5 gives quarter 9.
            const QuarterPoint q = t.quarterAt({ d / ratio, 2 / ratio });
            EXPECT_EQ(q.x, d) << "ratio " << ratio;
            EXPECT_EQ(q.y, 2);
        }
    }
}

TEST(ViewTransform, ZoomAboutKeepsTheImagePointUnderThePointer)
{
    for (double ratio : { 1.0, 2.0 }) {
        ViewTransform t = transformAt(1, ratio, { 50, 30 });
        const ViewPointF pointer { 70.25, 45.5 };
        const ViewPointF before = t.viewportToImage(pointer);
        // Walks zoomAbout through the steps 2, 3, 4 and 6, stopping below 8.
        for (double zoom = t.zoomInStep(); zoom < 8; zoom = t.zoomInStep()) {
            t.zoomAbout(zoom, pointer);
            const ViewPointF now = t.viewportToImage(pointer);
            // The tolerance is half a device pixel, because origin() rounds the exact scroll.
            EXPECT_NEAR(now.x, before.x, 0.5 / zoom + 1e-9) << zoom; // half a device pixel
            EXPECT_NEAR(now.y, before.y, 0.5 / zoom + 1e-9) << zoom;
        }
    }
}

TEST(ViewTransform, StepsFitAndScrollLimits)
{
    ViewTransform t = transformAt(1, 1);
    EXPECT_DOUBLE_EQ(t.zoomInStep(), 2);
    EXPECT_DOUBLE_EQ(t.zoomOutStep(), 2.0 / 3);
    t.setZoom(2.0 / 3);
    EXPECT_DOUBLE_EQ(t.zoomOutStep(), 0.5);
    // 0.7 lies between the steps 2/3 and 1.
    t.setZoom(0.7); // between steps, as after fitting
    EXPECT_DOUBLE_EQ(t.zoomInStep(), 1);
    EXPECT_DOUBLE_EQ(t.zoomOutStep(), 2.0 / 3);
    t.setZoom(100);
    EXPECT_DOUBLE_EQ(t.zoom(), kMaxZoom);
    // At the top step, zoomInStep returns the maximum itself.
    EXPECT_DOUBLE_EQ(t.zoomInStep(), kMaxZoom);
    t.setZoom(0);
    EXPECT_DOUBLE_EQ(t.zoom(), kMinZoom);

    // 300 x 200 in 160 x 120: the width decides; the fitted image is centred and cannot scroll.
    t.setZoom(t.fitZoom());
    // 160/300 is below 120/200, so the width decides.
    EXPECT_DOUBLE_EQ(t.zoom(), 160.0 / 300);
    EXPECT_EQ(t.scrollMax(), (Point { 0, 0 }));
    EXPECT_EQ(t.visibleImageRect(), (Rect { 0, 0, 300, 200 }));
    EXPECT_EQ(t.origin().x, 0);
    // The content height is ceil(106.67) = 107, so the origin is (120 - 107) / 2 = 6.
    EXPECT_EQ(t.origin().y, (120 - t.contentHeight()) / 2);

    t.setZoom(4);
    EXPECT_EQ(t.scrollMax(), (Point { 1200 - 160, 800 - 120 }));
    t.setScroll({ 5000, -3 });
    // x is clamped to scrollMax 1040 and y to 0.
    EXPECT_EQ(t.scroll(), (Point { 1040, 0 }));
    // With origin -1040, device x 0..160 covers image 260..300, and device y 0..120 covers image
    // 0..30.
    EXPECT_EQ(t.visibleImageRect(), (Rect { 260, 0, 300, 30 }));
    // Image x 261..262 is device 1044..1048 minus 1040, so 4..8; image y 1..3 is 4..12.
    EXPECT_EQ(t.deviceRect({ 261, 1, 262, 3 }), (Rect { 4, 4, 8, 12 }));
}

} // namespace
} // namespace pnix
