#pragma once
// Pens (brushes): the stored record, its tip profile and sixteen quarter-pixel phase tips, and
// stamping a tip into the stroke mask. A Pen is only the stored record; the tip buffers belong
// to whoever keeps the current pen (the pen list), and per-stroke state (dab count, fade) is
// passed in by the stroke pipeline.
#include "core/channel_image.h"
#include "core/plane_view.h"
#include "paint/mode_row.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pnix {

class ByteReader;
class ByteWriter;
struct LightSettings;

enum class EdgeShape : int32_t { Hemisphere = 0, Cone = 1, Pointed = 2, Gentle = 3, Diamond = 4, Square = 5 };
enum class OverlapMode : int32_t { Compare = 0, Increase = 1, Add = 2, Smooth = 3 };

// Combo rows in value order.
using EdgeShapeRow = ModeRow<EdgeShape>;
using OverlapModeRow = ModeRow<OverlapMode>;
extern const std::array<EdgeShapeRow, 6> kEdgeShapes;
extern const std::array<OverlapModeRow, 4> kOverlapModes;

inline constexpr int kMaxPenSize = 64;
inline constexpr int kMaxProfileSide = 4 * kMaxPenSize + 3; // 259
inline constexpr int kPenPreviewSide = 64;
inline constexpr int kPenThumbnailSide = 32;

// Field limits. A bitmap pen computes its size from its image (0..64).
inline constexpr int kMinPatternPenSize = 2;
inline constexpr int kMaxSpacing = 2000; // 1/20 pixel
inline constexpr int kMaxFadeCount = 500;

// The tip buffers of one pen, sized for the largest tip so that no stroke allocates.
struct PenTips {
    int32_t size = 0; // side of every phase tip, 0..64 (0: dabs stamp nothing)
    int32_t profileSide = 0; // N = 4 size + 3
    // N x N supersampled profile, row-major, 255 = full coverage.
    std::array<uint8_t, kMaxProfileSide * kMaxProfileSide> profile {};
    // Sixteen size x size tips one after another; tip 4 py + px is for quarter-pixel phase (px, py).
    std::array<uint8_t, 16 * kMaxPenSize * kMaxPenSize> phaseTips {};

    const uint8_t* tip(int phaseX, int phaseY) const
    {
        return phaseTips.data() + (4 * phaseY + phaseX) * size * size;
    }
    // One tip as a one-byte plane (stride = size).
    ConstPlaneView tipView(int phaseX, int phaseY) const
    {
        return { size, size, tip(phaseX, phaseY), size, 1, MASK_GREY };
    }
};

struct Pen {
    ChannelImage thumbnail; // 32 x 32 MASK_BGR picture for the pen selection window
    std::string fileName; // bitmap of a bitmap pen
    // Every integer field is -1 ("unset") until applyDefaults.
    int32_t size = -1; // pixels: 2..64, a bitmap pen 0..64; default 32
    int32_t density = -1; // largest tip value 1..255; default 255
    int32_t edgeShape = -1; // EdgeShape; default hemisphere
    int32_t edgeRatio = -1; // percent of the radius that is ramp, 0..100; default 100
    int32_t spacing = -1; // between dab centres in 1/20 pixel, 1..2000; default 20
    int32_t fadeCount = -1; // dabs until faded out, 1..500; default 2
    int32_t overlapMode = -1; // OverlapMode; default compare
    int32_t type = -1; // 0 pattern pen, 1 bitmap pen; default 0
    int32_t fade = -1; // 1: the stroke fades out over fadeCount dabs; default 0

    // Every unset field gets its default, then every field is limited (limitFields).
    void applyDefaults();
    // Brings every set field into its range, so that no tip buffer overflows and no spacing of 0
    // stalls a stroke: numbers are clamped, an edge shape, overlap mode or type outside its table
    // takes its default, fade becomes 0 or 1. Unset fields stay unset.
    void limitFields();

    // Fills the profile (and, for a bitmap pen, sets size) after applyDefaults. False, with the
    // tips and the size untouched, when the bitmap cannot be read (the reader told the user) or is
    // empty or larger than 259 x 259 (message 61265).
    bool buildProfile(PenTips& tips);
    // buildProfile, then the sixteen phase tips; draws the phase (2, 2) tip centred into
    // `preview` (64 x 64 MASK_GREY, cleared first) when one is given.
    bool buildTips(PenTips& tips, ChannelImage* preview = nullptr);
    // Rebuilds the thumbnail: the profile reduced to at most 32 x 32, shaded with `previewLight`
    // as a height field and composed over the grey checkerboard.
    bool buildThumbnail(const LightSettings& previewLight);
    // Copies the file name and the nine integer fields. With a light, the thumbnail is rebuilt
    // with it; without, the thumbnail is left as it is.
    void copyFrom(const Pen& source, const LightSettings* thumbnailLight = nullptr);
};

// Pen records in pen list files: (tag, value) pairs closed by tag 1; tag 0 ends the list.
enum class PenRecordResult {
    Record, // a record was read; defaults and limits are applied
    ListEnd, // tag 0: the record being read is discarded
    BadTag, // an unknown tag (the list shows its message and stops)
    Damaged, // the data ended early or a stored length does not fit
};
// The file name is returned as stored; the list makes it absolute. A stored thumbnail is read
// into pen.thumbnail; a missing one is left empty for the caller to rebuild.
PenRecordResult readPenRecord(ByteReader& in, Pen& pen);
// Writes tags 2, 3, 7, 6, 8, 9, 10, then 11 with `storedName` for a bitmap pen or 4 and 5 for a
// pattern pen, the thumbnail under tag 12 when asked and not empty, and the end tag.
bool writePenRecord(ByteWriter& out, const Pen& pen, std::string_view storedName, bool withThumbnail);

// --- stamping ---------------------------------------------------------------------------------

// Where a dab centred at quarter-pixel (X, Y) lands: the tip's top-left pixel and its phase.
// Floor division, so a centre a quarter pixel left of or above the image is not shifted by a
// pixel: x = floor(X / 4) - size / 2, phaseX = X mod 4 taken non-negative.
struct DabPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
};
DabPlacement placeDab(int32_t quarterX, int32_t quarterY, int32_t size);

struct DabStamp {
    DabPlacement at;
    int32_t overlapMode = 0; // OverlapMode
    int32_t fadeCount = 0; // F: the pen's fade count when fade is on, else 0
    int32_t dabsStamped = 0; // k: dabs already stamped in this stroke
    int32_t densityScale = 256; // s: tip values f become (f s + 128) >> 8 (pen pressure), 0..256
};

// Merges tip at.phase into `strokeMask` (one byte per pixel) with its top-left corner at
// (at.x, at.y), clipped to the mask. A density scale below 256 scales f first. With F > 0 the tip value f
// becomes (F - k) f / F first, and a dab with k >= F stamps nothing. Overlap: compare max(m, f); increase
// ((255 - f) m + 255 f + 127) / 255; add min(255, m + f); smooth smoothCombine(m, f). An
// overlap mode outside its table stamps nothing. No allocation.
void stampDab(PlaneView strokeMask, const PenTips& tips, const DabStamp& dab);
// The same for sixteen `size` x `size` phase tips laid out as in PenTips.
void stampDab(PlaneView strokeMask, const uint8_t* phaseTips, int32_t size, const DabStamp& dab);

// The smooth overlap: 0 with f gives f, m with 0 gives m, otherwise with
// X(v) = 16 - (65536 - (256 v / 255)^2)^(1/4) (256 v / 255 in double precision),
// Y = 16 - sqrt(X(m)^2 + X(f)^2), Y := Y < 0 ? 0 : Y^2, the result is
// truncate(sqrt(65536 - Y^2) * 255 / 256).
uint8_t smoothCombine(uint8_t m, uint8_t f);

} // namespace pnix
