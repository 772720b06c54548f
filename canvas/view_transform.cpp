/*
 * Converts between image, device and logical viewport positions. It holds the image and viewport
 * sizes, the device pixel ratio, the zoom and a fractional scroll. Every setter that changes a
 * size or the zoom passes the scroll through setExactScroll, which clamps it to 0..scrollMax for
 * the current content size. origin() rounds that scroll, or centres content smaller than the
 * viewport, and each conversion and rectangle is derived from origin() and the zoom.
 */
#include "canvas/view_transform.h"

#include <cmath>

namespace pnix {
namespace {

// Zooms closer than this count as equal, so that a zoom made from a step's fraction finds it.
constexpr double kSameZoom = 1e-9;

int32_t floorToInt(double v)
{
    return int32_t(std::floor(v));
}

} // namespace

void ViewTransform::setImageSize(int width, int height)
{
    // Sizes of at least 1 keep the divisions in fitZoom finite.
    m_imageW = std::max(1, width);
    m_imageH = std::max(1, height);
    // scrollMax depends on the sizes, so the kept scroll is clamped again.
    setExactScroll(m_scroll);
}

void ViewTransform::setViewportSize(int width, int height)
{
    m_viewW = std::max(1, width);
    m_viewH = std::max(1, height);
    setExactScroll(m_scroll);
}

void ViewTransform::setDevicePixelRatio(double ratio)
{
    // The ratio is a divisor in imageToViewport, so a zero or negative ratio becomes 1.
    m_ratio = ratio > 0 ? ratio : 1;
}

void ViewTransform::setCentred(bool centred)
{
    m_centred = centred;
}

void ViewTransform::setZoom(double zoom)
{
    // The image point at the viewport's top left, taken before the zoom changes. A centred image
    // gives a negative corner, which becomes scroll 0. For example, zoom 2 with scroll 100 has
    // corner 50, so zoom 4 sets scroll 200.
    const ViewPointF corner = deviceToImage({ 0, 0 });
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    setExactScroll({ std::max(0.0, corner.x) * m_zoom, std::max(0.0, corner.y) * m_zoom });
}

void ViewTransform::zoomAbout(double zoom, ViewPointF viewportPosition)
{
    const ViewPointF device { viewportPosition.x * m_ratio, viewportPosition.y * m_ratio };
    // From the exact scroll, so that zooming in and out about one point does not drift.
    const Point o = origin();
    // A centred image that fits takes its origin from centring. Otherwise the unrounded scroll is
    // used, so repeated zooms about one point do not pile up rounding.
    const double ox = m_centred && m_viewW > contentWidth() ? o.x : -m_scroll.x;
    const double oy = m_centred && m_viewH > contentHeight() ? o.y : -m_scroll.y;
    const ViewPointF image { (device.x - ox) / m_zoom, (device.y - oy) / m_zoom };
    m_zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    // The scroll that puts `image` at `device` again.
    setExactScroll({ image.x * m_zoom - device.x, image.y * m_zoom - device.y });
}

double ViewTransform::zoomInStep() const
{
    // The margin skips a step the zoom already equals. From 0.7 this gives 1, and from exactly 1
    // it gives 2.
    for (const ZoomStep& step : kZoomSteps)
        if (step.value() > m_zoom + kSameZoom)
            return step.value();
    return kMaxZoom;
}

double ViewTransform::zoomOutStep() const
{
    for (auto step = kZoomSteps.rbegin(); step != kZoomSteps.rend(); ++step)
        if (step->value() < m_zoom - kSameZoom)
            return step->value();
    return kMinZoom;
}

double ViewTransform::fitZoom() const
{
    const double fit = std::min(double(m_viewW) / m_imageW, double(m_viewH) / m_imageH);
    return std::clamp(fit, kMinZoom, kMaxZoom);
}

int ViewTransform::contentWidth() const
{
    // The margin keeps a product just above a whole number from rounding up a pixel. 300 x
    // (160/300) may come out a hair over 160, and without the margin it would give 161.
    return int(std::ceil(m_imageW * m_zoom - kSameZoom));
}

int ViewTransform::contentHeight() const
{
    return int(std::ceil(m_imageH * m_zoom - kSameZoom));
}

Point ViewTransform::scrollMax() const
{
    return { std::max(0, contentWidth() - m_viewW), std::max(0, contentHeight() - m_viewH) };
}

Point ViewTransform::scroll() const
{
    // Rounds the exact scroll to the nearest device pixel.
    return { int(std::lround(m_scroll.x)), int(std::lround(m_scroll.y)) };
}

void ViewTransform::setExactScroll(ViewPointF scroll)
{
    const Point most = scrollMax();
    m_scroll = { std::clamp(scroll.x, 0.0, double(most.x)), std::clamp(scroll.y, 0.0, double(most.y)) };
}

Point ViewTransform::origin() const
{
    const Point s = scroll();
    Point o { -s.x, -s.y };
    // Integer halving: a viewport of 120 with content 107 gives origin 6.
    if (m_centred && m_viewW > contentWidth())
        o.x = (m_viewW - contentWidth()) / 2;
    if (m_centred && m_viewH > contentHeight())
        o.y = (m_viewH - contentHeight()) / 2;
    return o;
}

ViewPointF ViewTransform::imageToDevice(ViewPointF image) const
{
    const Point o = origin();
    return { o.x + image.x * m_zoom, o.y + image.y * m_zoom };
}

ViewPointF ViewTransform::deviceToImage(ViewPointF device) const
{
    const Point o = origin();
    return { (device.x - o.x) / m_zoom, (device.y - o.y) / m_zoom };
}

ViewPointF ViewTransform::imageToViewport(ViewPointF image) const
{
    const ViewPointF d = imageToDevice(image);
    return { d.x / m_ratio, d.y / m_ratio };
}

ViewPointF ViewTransform::viewportToImage(ViewPointF viewport) const
{
    return deviceToImage({ viewport.x * m_ratio, viewport.y * m_ratio });
}

QuarterPoint ViewTransform::quarterAt(ViewPointF viewport) const
{
    // The floor names the device pixel the pointer lies in, and + 0.5 takes its centre. The margin
    // keeps a logical position times the ratio that lands just below a whole number in the right
    // pixel.
    const ViewPointF device { std::floor(viewport.x * m_ratio + kSameZoom) + 0.5,
        std::floor(viewport.y * m_ratio + kSameZoom) + 0.5 };
    const ViewPointF image = deviceToImage(device);
    // Quarter-pixel units, floored. At zoom 1 with origin -40, pointer 5 gives device 5.5, image
    // 45.5 and quarter 182.
    return { floorToInt(image.x * 4), floorToInt(image.y * 4) };
}

Rect ViewTransform::visibleImageRect() const
{
    const ViewPointF a = deviceToImage({ 0, 0 });
    const ViewPointF b = deviceToImage({ double(m_viewW), double(m_viewH) });
    // Floor and ceiling include pixels that show only in part; the result is then limited to the
    // image.
    return Rect { floorToInt(a.x), floorToInt(a.y), int(std::ceil(b.x)), int(std::ceil(b.y)) }.intersected(
        { 0, 0, m_imageW, m_imageH });
}

Rect ViewTransform::deviceRect(const Rect& image) const
{
    const ViewPointF a = imageToDevice({ double(image.left), double(image.top) });
    const ViewPointF b = imageToDevice({ double(image.right), double(image.bottom) });
    // At zoom 4 with origin -1040, image columns 261..262 give device columns 4..8.
    return { floorToInt(a.x), floorToInt(a.y), int(std::ceil(b.x)), int(std::ceil(b.y)) };
}

} // namespace pnix
