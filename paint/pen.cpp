#include "paint/pen.h"

#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "core/image_chunk.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shading/renderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace pnix {

const std::array<EdgeShapeRow, 6> kEdgeShapes = { {
    { EdgeShape::Hemisphere, str::kEdgeHemisphere },
    { EdgeShape::Cone, str::kEdgeCone },
    { EdgeShape::Pointed, str::kEdgePointed },
    { EdgeShape::Gentle, str::kEdgeGentle },
    { EdgeShape::Diamond, str::kEdgeDiamond },
    { EdgeShape::Square, str::kEdgeSquare },
} };

const std::array<OverlapModeRow, 4> kOverlapModes = { {
    { OverlapMode::Compare, str::kOverlapCompare },
    { OverlapMode::Increase, str::kOverlapIncrease },
    { OverlapMode::Add, str::kCalcAdd },
    { OverlapMode::Smooth, str::kOverlapSmooth },
} };

namespace {

constexpr int kMaxBitmapSide = kMaxProfileSide;

// Record tags of pen list files.
enum PenTag : int32_t {
    TagListEnd = 0,
    TagEnd = 1,
    TagSize = 2,
    TagDensity = 3,
    TagEdgeShape = 4,
    TagEdgeRatio = 5,
    TagSpacing = 6,
    TagType = 7,
    TagFade = 8,
    TagFadeCount = 9,
    TagOverlapMode = 10,
    TagFileName = 11,
    TagThumbnail = 12,
};

void defaultIfUnset(int32_t& field, int32_t value)
{
    if (field == -1)
        field = value;
}

void clampIfSet(int32_t& field, int32_t low, int32_t high)
{
    if (field != -1)
        field = std::clamp(field, low, high);
}

// An enumeration outside its table takes its default.
void tableIfSet(int32_t& field, int32_t count, int32_t def)
{
    if (field != -1 && (field < 0 || field >= count))
        field = def;
}

// Pattern profile, diamond and square: integer arithmetic over the city-block or chessboard
// distance d from the centre cell h = N / 2; inner = (100 - ratio) h / 100.
// 0 beyond h, 255 inside inner (or everywhere when inner = h), else (h - d) 255 / (h - inner).
void polygonProfile(uint8_t* out, int n, int ratio, bool square)
{
    const int h = n / 2;
    const int inner = (100 - ratio) * h / 100;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j, ++out) {
            const int dx = std::abs(j - h), dy = std::abs(i - h);
            const int d = square ? std::max(dx, dy) : dx + dy;
            if (d > h)
                *out = 0;
            else if (d < inner || inner == h)
                *out = 255;
            else
                *out = uint8_t((h - d) * 255 / (h - inner));
        }
    }
}

// 1 + 255 v, at most 255, truncated.
uint8_t gentleValue(double r, int n, double c)
{
    const double g = 2 * (r + 3) / n;
    if (g > 1)
        return 0;
    // Square root then squared, as the profile has always been computed.
    auto p = [](double t) { return std::pow(std::sqrt(1 - t * t), 2); };
    const double v = g <= c ? 1 - c + c * p(g / c) : (1 - c) * (1 - p((1 - g) / (1 - c)));
    return uint8_t(std::min(255.0, 1 + 255 * v));
}

// Pattern profile, round shapes: r is the distance of the cell from the real centre 2s + 1.5
// (in supersamples). Hemisphere, cone and pointed have a solid core of
// ((100 - ratio) R) 0.01 and a ramp of length l = (R ratio) 0.01 with R = 2s - 2; the gentle
// shape is a parabola pair over the whole radius. Values are limited to 0..255 and truncated.
void roundProfile(uint8_t* out, int size, int ratio, EdgeShape shape)
{
    const int n = 4 * size + 3;
    const double centre = 2 * size + 1.5;
    const int radius = (4 * size - 4) / 2;
    const double core = ((100 - ratio) * radius) * 0.01;
    const double l = (radius * ratio) * 0.01;
    const double c = 1 - ratio * 0.01;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j, ++out) {
            const double r = std::sqrt((j - centre) * (j - centre) + (i - centre) * (i - centre));
            if (shape == EdgeShape::Gentle) {
                *out = gentleValue(r, n, c);
                continue;
            }
            if (r < core) {
                *out = 255;
                continue;
            }
            const double f = r - core;
            // l = 0 (ratio 0) is a hard disc; r never equals the core radius exactly.
            if (f > l || l <= 0) {
                *out = 0;
                continue;
            }
            double v = 0;
            switch (shape) {
            case EdgeShape::Hemisphere:
                v = 1 + 255 * std::sqrt(l * l - f * f) / l;
                break;
            case EdgeShape::Cone:
                v = 1 + 255 * (l - f) / l;
                break;
            default: // pointed
                v = 1 + 255 * (l - std::sqrt(l * l - (l - f) * (l - f))) / l;
                break;
            }
            *out = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    }
}

// Phase tips: tip (px, py) pixel (x, y) sums the 4 x 4 profile cells from row (3 - py) + 4y and
// column (3 - px) + 4x; value (density sum + 2040) / 4080, i.e. rounded half up, at most density.
void buildPhaseTips(PenTips& tips, int density)
{
    const int s = tips.size, n = tips.profileSide;
    for (int py = 0; py < 4; ++py) {
        for (int px = 0; px < 4; ++px) {
            uint8_t* d = tips.phaseTips.data() + (4 * py + px) * s * s;
            for (int y = 0; y < s; ++y) {
                const uint8_t* rows = tips.profile.data() + ((3 - py) + 4 * y) * n + (3 - px);
                for (int x = 0; x < s; ++x, ++d) {
                    const uint8_t* cell = rows + 4 * x;
                    uint32_t sum = 0;
                    for (int k = 0; k < 4; ++k, cell += n)
                        sum += uint32_t(cell[0]) + cell[1] + cell[2] + cell[3];
                    *d = uint8_t((uint32_t(density) * sum + 2040) / 4080);
                }
            }
        }
    }
}

bool readBytes(ByteReader& in, std::string& text, int32_t count)
{
    if (count < 0 || uint64_t(count) > in.remaining())
        return false;
    text.assign(size_t(count), '\0');
    if (count > 0 && !in.read(text.data(), uint64_t(count)))
        return false;
    // Stored with its terminating zero.
    text.resize(std::min(text.size(), text.find('\0')));
    return true;
}

} // namespace

void Pen::applyDefaults()
{
    defaultIfUnset(size, 32);
    defaultIfUnset(density, 255);
    defaultIfUnset(edgeShape, int32_t(EdgeShape::Hemisphere));
    defaultIfUnset(edgeRatio, 100);
    defaultIfUnset(spacing, 20);
    defaultIfUnset(fadeCount, 2);
    defaultIfUnset(overlapMode, int32_t(OverlapMode::Compare));
    defaultIfUnset(type, 0);
    defaultIfUnset(fade, 0);
    limitFields();
}

void Pen::limitFields()
{
    tableIfSet(type, 2, 0);
    tableIfSet(edgeShape, int32_t(kEdgeShapes.size()), 0);
    tableIfSet(overlapMode, int32_t(kOverlapModes.size()), 0);
    clampIfSet(size, type == 1 ? 0 : kMinPatternPenSize, kMaxPenSize);
    clampIfSet(density, 1, 255);
    clampIfSet(edgeRatio, 0, 100);
    clampIfSet(spacing, 1, kMaxSpacing);
    clampIfSet(fadeCount, 1, kMaxFadeCount);
    clampIfSet(fade, 0, 1);
}

bool Pen::buildProfile(PenTips& tips)
{
    applyDefaults();
    if (type == 0) {
        const int n = 4 * size + 3;
        const auto shape = EdgeShape(edgeShape);
        if (shape == EdgeShape::Diamond || shape == EdgeShape::Square)
            polygonProfile(tips.profile.data(), n, edgeRatio, shape == EdgeShape::Square);
        else
            roundProfile(tips.profile.data(), size, edgeRatio, shape);
        tips.size = size;
        tips.profileSide = n;
        return true;
    }

    // Bitmap pen: white is full coverage. The smallest size whose profile holds the image.
    ChannelImage image, grey;
    if (!loadImageFile(image, fileName))
        return false;
    {
        BusyStatus busy(str::kConvertingImage);
        if (!toGrey(grey, image))
            return false;
    }
    const int w = grey.width(), h = grey.height();
    if (w <= 0 || h <= 0 || w > kMaxBitmapSide || h > kMaxBitmapSide) {
        ShowFormattedMessage(str::kPenImageTooLarge, int64_t { kMaxBitmapSide }, int64_t { kMaxBitmapSide });
        return false;
    }
    const int s = std::max(w, h) / 4; // smallest s with 4 s + 3 >= max(w, h)
    const int n = 4 * s + 3;
    std::fill_n(tips.profile.begin(), n * n, uint8_t(0));
    const int top = (n - h) / 2, left = (n - w) / 2;
    for (int y = 0; y < h; ++y)
        std::copy_n(grey.pixel(0, y), w, tips.profile.data() + (top + y) * n + left);
    tips.size = s;
    tips.profileSide = n;
    size = s;
    return true;
}

bool Pen::buildTips(PenTips& tips, ChannelImage* preview)
{
    if (!buildProfile(tips))
        return false;
    buildPhaseTips(tips, density);
    if (preview) {
        if (!preview->maskIs(MASK_GREY) || preview->width() != kPenPreviewSide
            || preview->height() != kPenPreviewSide) {
            if (!preview->allocate(kPenPreviewSide, kPenPreviewSide, MASK_GREY))
                return true;
        }
        clear(preview->mutableView());
        uint8_t* bits = preview->mutableBits();
        if (!bits)
            return true;
        const int s = tips.size, offset = (kPenPreviewSide - s) / 2;
        const uint8_t* tip = tips.tip(2, 2);
        for (int y = 0; y < s; ++y)
            std::copy_n(tip + y * s, s, bits + (offset + y) * preview->stride() + offset);
    }
    return true;
}

bool Pen::buildThumbnail(const LightSettings& previewLight)
{
    BusyStatus busy(str::kBuildingPenThumbnail);
    auto tips = std::make_unique<PenTips>();
    if (!buildProfile(*tips))
        return false;
    // The profile sampled into an a x a block (a = min(size, 32)) centred in 32 x 32: cell
    // (y N / a, x N / a) times density / 255, then shaded as a height field with the height
    // scale size / a so that a reduced tip looks as steep as the full one.
    const int a = std::min<int>(size, kPenThumbnailSide), n = tips->profileSide;
    ChannelImage relief;
    if (!relief.allocate(kPenThumbnailSide, kPenThumbnailSide, MASK_GREY) || !clear(relief.mutableView()))
        return false;
    uint8_t* bits = relief.mutableBits();
    if (!bits)
        return false;
    const int offset = (kPenThumbnailSide - a) / 2;
    for (int y = 0; y < a; ++y) {
        uint8_t* d = bits + (offset + y) * relief.stride() + offset;
        const uint8_t* row = tips->profile.data() + (y * n / a) * n;
        for (int x = 0; x < a; ++x)
            d[x] = uint8_t(row[x * n / a] * density / 255);
    }
    // A bitmap pen of size 0 has nothing to show: its empty block is shaded at scale 1.
    const double scale = a > 0 ? double(size) / a : 1.0;
    ChannelImage lit, picture;
    if (!renderToImage(relief, lit, SHADE_PREVIEW_LIGHT | SHADE_GREY_AS_RELIEF, previewLight, scale)
        || !compositeOnBackground(picture, lit, -1))
        return false;
    return thumbnail.shareFrom(picture);
}

void Pen::copyFrom(const Pen& source, const LightSettings* thumbnailLight)
{
    fileName = source.fileName;
    size = source.size;
    density = source.density;
    edgeShape = source.edgeShape;
    edgeRatio = source.edgeRatio;
    spacing = source.spacing;
    fadeCount = source.fadeCount;
    overlapMode = source.overlapMode;
    type = source.type;
    fade = source.fade;
    if (thumbnailLight)
        buildThumbnail(*thumbnailLight);
}

PenRecordResult readPenRecord(ByteReader& in, Pen& pen)
{
    pen = Pen {};
    for (;;) {
        int32_t tag = 0, value = 0;
        if (!in.readI32(tag) || !in.readI32(value))
            return PenRecordResult::Damaged;
        switch (tag) {
        case TagListEnd:
            return PenRecordResult::ListEnd;
        case TagEnd:
            pen.applyDefaults();
            return PenRecordResult::Record;
        case TagSize:
            pen.size = value;
            break;
        case TagDensity:
            pen.density = value;
            break;
        case TagEdgeShape:
            pen.edgeShape = value;
            break;
        case TagEdgeRatio:
            pen.edgeRatio = value;
            break;
        case TagSpacing:
            pen.spacing = value;
            break;
        case TagType:
            pen.type = value;
            break;
        case TagFade:
            pen.fade = value;
            break;
        case TagFadeCount:
            pen.fadeCount = value;
            break;
        case TagOverlapMode:
            pen.overlapMode = value;
            break;
        case TagFileName:
            if (!readBytes(in, pen.fileName, value))
                return PenRecordResult::Damaged;
            break;
        case TagThumbnail:
            if (!readImageChunk(in, pen.thumbnail))
                return PenRecordResult::Damaged;
            break;
        default:
            return PenRecordResult::BadTag;
        }
    }
}

bool writePenRecord(ByteWriter& out, const Pen& pen, std::string_view storedName, bool withThumbnail)
{
    auto pair = [&out](int32_t tag, int32_t value) { return out.writeI32(tag) && out.writeI32(value); };
    bool ok = pair(TagSize, pen.size) && pair(TagDensity, pen.density) && pair(TagType, pen.type)
        && pair(TagSpacing, pen.spacing) && pair(TagFade, pen.fade) && pair(TagFadeCount, pen.fadeCount)
        && pair(TagOverlapMode, pen.overlapMode);
    if (pen.type == 1) {
        const std::string name(storedName);
        ok = ok && pair(TagFileName, int32_t(name.size() + 1)) && out.write(name.c_str(), name.size() + 1);
    } else {
        ok = ok && pair(TagEdgeShape, pen.edgeShape) && pair(TagEdgeRatio, pen.edgeRatio);
    }
    if (withThumbnail && !pen.thumbnail.isEmpty())
        ok = ok && pair(TagThumbnail, 0) && writeImageChunk(out, pen.thumbnail);
    return ok && pair(TagEnd, 0);
}

} // namespace pnix
