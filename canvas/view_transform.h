#pragma once
// ViewTransform: where the image lies in the canvas window. One place converts between image
// positions and viewport positions, for drawing, pointer input, overlays and cursors alike.
//
// Units: the zoom is device pixels per image pixel (1 shows one image pixel per device pixel on
// any screen). The scroll position and the origin are in device pixels; viewport positions as
// the window system gives them are logical pixels, device pixels / the device pixel ratio. Image
// positions are continuous: pixel (x, y) covers [x, x + 1) x [y, y + 1).
#include "canvas/stroke_pipeline.h"
#include "core/rect.h"

#include <array>

namespace pnix {

struct ZoomStep {
    int num = 1;
    int den = 1;
    constexpr double value() const { return double(num) / den; }
};

// The zoom steps that + and - walk, from 1/16 to 32 times.
inline constexpr std::array<ZoomStep, 17> kZoomSteps { { { 1, 16 }, { 1, 8 }, { 1, 6 }, { 1, 4 }, { 1, 3 },
    { 1, 2 }, { 2, 3 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 6, 1 }, { 8, 1 }, { 12, 1 }, { 16, 1 },
    { 24, 1 }, { 32, 1 } } };
inline constexpr double kMinZoom = 1.0 / 16;
inline constexpr double kMaxZoom = 32.0;

struct ViewPointF {
    double x = 0;
    double y = 0;
};

class ViewTransform {
public:
    void setImageSize(int width, int height);
    // The viewport's size in device pixels.
    void setViewportSize(int width, int height);
    void setDevicePixelRatio(double ratio);
    // Whether an image smaller than the viewport is centred (else it starts at the top left).
    void setCentred(bool centred);

    int imageWidth() const { return m_imageW; }
    int imageHeight() const { return m_imageH; }
    int viewportWidth() const { return m_viewW; }
    int viewportHeight() const { return m_viewH; }
    double devicePixelRatio() const { return m_ratio; }
    double zoom() const { return m_zoom; }
    // Sets the zoom (clamped to 1/16..32) keeping the scroll position's image point at the top
    // left; zoomAbout keeps the image point under a viewport position instead.
    void setZoom(double zoom);
    void zoomAbout(double zoom, ViewPointF viewportPosition);
    // The next step above or below the zoom (the zoom itself at either end).
    double zoomInStep() const;
    double zoomOutStep() const;
    // The largest zoom at which the whole image fits the viewport, within 1/16..32.
    double fitZoom() const;

    // The image's size on the device, in device pixels (rounded up).
    int contentWidth() const;
    int contentHeight() const;
    // The scroll position: how far the viewport's left and top edges lie into the content, in
    // device pixels, within 0..scrollMax.
    Point scroll() const;
    Point scrollMax() const;
    void setScroll(Point scroll) { setExactScroll({ double(scroll.x), double(scroll.y) }); }
    // Device position of the image's top-left corner in the viewport.
    Point origin() const;

    // Image position <-> device position in the viewport.
    ViewPointF imageToDevice(ViewPointF image) const;
    ViewPointF deviceToImage(ViewPointF device) const;
    // Image position <-> logical viewport position.
    ViewPointF imageToViewport(ViewPointF image) const;
    ViewPointF viewportToImage(ViewPointF viewport) const;
    // The quarter-pixel image position of a pointer at a logical viewport position. A pointer
    // position names the device pixel it lies in and stands for that pixel's centre, so at zoom 1
    // a pointer on a pixel gives the pixel's centre and at higher zooms the position within it.
    QuarterPoint quarterAt(ViewPointF viewport) const;
    // The image pixels that show, at least in part, in the viewport.
    Rect visibleImageRect() const;
    // The device rectangle covering the image rectangle's pixels.
    Rect deviceRect(const Rect& image) const;

private:
    // Zooming keeps the scroll exact, so that steps about one point do not drift; the origin
    // rounds it to whole device pixels.
    void setExactScroll(ViewPointF scroll);

    int m_imageW = 1, m_imageH = 1;
    int m_viewW = 1, m_viewH = 1;
    double m_ratio = 1;
    double m_zoom = 1;
    bool m_centred = true;
    ViewPointF m_scroll;
};

} // namespace pnix
