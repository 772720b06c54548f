#pragma once
// StrokePipeline: turns pointer positions and shapes into dabs of the current pen, the dabs into
// changed pixels of the edit target, and a finished stroke into one undo group.
//
// Every kernel computes its target from strokeBase plus the accumulated strokeMask, so any
// rectangle may be recomputed at any time: a freehand stroke only queues pointer positions, and
// idleStep() does the stamping, compositing and screen work in small units. Finished rectangles
// are handed to Listener::redraw (grown by one pixel, within the image) for shading and drawing.
//
// Typical use by the canvas view:
//   pipeline.begin(setup);          // at the press; false: nothing to do (message shown)
//   pipeline.press(p);              // freehand: then move(p) per pointer message,
//   while (pipeline.idleStep()) {}  //   idle work from the application's idle loop,
//   pipeline.release(p);            //   and release(p) to drain and commit.
//   pipeline.fillRectangleShape(r); // shapes: one call paints and commits.
//
// Coordinates: pixels (x, y); quarter pixels (4x + 2, 4y + 2) is the centre of pixel (x, y).
#include "core/channel_image.h"
#include "core/rect.h"
#include "document/history.h"
#include "paint/effects.h"
#include "paint/pen.h"
#include "paint/stroke_context.h"
#include "paint/tool_options.h"
#include "paths/path_geometry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pnix {

class CPnixDoc;
class PathEditor;

// An image position in quarter pixels: (4x + 2, 4y + 2) is the centre of pixel (x, y).
struct QuarterPoint {
    int32_t x = 0;
    int32_t y = 0;

    // The pixel the position lies in (floor division).
    Point pixel() const { return { floorQuarter(x), floorQuarter(y) }; }
    bool operator==(const QuarterPoint&) const = default;

private:
    static int32_t floorQuarter(int32_t v) { return v >= 0 ? v / 4 : -((3 - v) / 4); }
};

// The centre of pixel p.
constexpr QuarterPoint pixelCentre(Point p)
{
    return { 4 * p.x + 2, 4 * p.y + 2 };
}

// A pointer position with the pen's pressure there (0..1; a mouse gives 1).
struct PointerSample {
    QuarterPoint at;
    float pressure = 1;
};

// A placed dab as tests observe it: centre in quarter pixels, tip size and density scale
// (kFullDensityScale at full strength).
struct DabShape {
    Point centre;
    int32_t size = 0;
    int32_t densityScale = kFullDensityScale;
    bool operator==(const DabShape&) const = default;
};

// Everything a stroke is painted with, copied at its start (editing the pen or the options
// during a stroke has no effect on it).
struct StrokeSetup {
    int32_t tool = TOOL_PAINT;
    ToolOptions options; // options.shape is the shape of this stroke
    const Pen* pen = nullptr; // needed for freehand and stroked shapes (size, spacing, ...)
    const PenTips* tips = nullptr; // the pen's built tips
    uint32_t drawingColour = 0; // 0x00BBGGRR
    int32_t drawingHeight = 0; // 0..255
    // Textures: sources as in StrokeContext; a texture view with its position (0 fixed, 1 at the
    // stroke start or shape centre, 2 scattered by the two random numbers 0..32767).
    int32_t colourSource = 0;
    int32_t heightSource = 0;
    ConstPlaneView colourTexture;
    ConstPlaneView heightTexture;
    int32_t colourTexturePosition = 0;
    int32_t heightTexturePosition = 0;
    int32_t random1 = 0;
    int32_t random2 = 0;
    // Coverage is multiplied by the selection (an active selection while editing the image).
    bool useSelection = false;
};

// Where a texture of `position` starts for a stroke: centred on the image (0), centred on
// `centre`, the stroke start or shape centre (1), or scattered by the two random numbers (2).
Point textureOrigin(int32_t position, int textureWidth, int textureHeight, int imageWidth, int imageHeight,
    Point centre, int32_t random1, int32_t random2);

// The shape rectangle from start s and current point c with the centre and square options
// (normalised; right and bottom are the far corner itself, not yet widened).
Rect shapeRectangle(Point s, Point c, bool fromCentre, bool square);

class StrokePipeline {
public:
    // Told what changed; every member may be left empty.
    struct Listener {
        // Shade and draw this image rectangle (already grown by one pixel and clipped).
        std::function<void(const Rect&)> redraw;
        // The selection changed over this rectangle: update its display and outline.
        std::function<void(const Rect&)> selectionChanged;
        // A stroke on the image was committed: the document is modified.
        std::function<void()> documentModified;
        // The action's change was recorded and its history group is still open: what the end of
        // an action brings about (an invisible selection cleared) joins the same undo step.
        std::function<void()> actionEnding;
    };

    // Ring sizes (one slot of each always stays free).
    static constexpr int kRawPointRing = 100;
    static constexpr int kDabRing = 1000;
    static constexpr int kRectangleRing = 30;
    // Batches merge while they waste at most this many pixels and stay within 64 x 64.
    static constexpr int kMaxWastedPixels = 28;
    static constexpr int kMaxBatchSide = 64;
    // A stroke's end works on what its dabs and kernels reached, kept per cell of 64 x 8
    // pixels as the columns the cell's rows were reached in.
    static constexpr int kCellWidth = 64;
    static constexpr int kCellHeight = 8;

    // The document's planes (image, selection, strokeBase, strokeMask) and the history must
    // outlive the pipeline.
    StrokePipeline(CPnixDoc& doc, History& history);
    ~StrokePipeline();
    StrokePipeline(const StrokePipeline&) = delete;
    StrokePipeline& operator=(const StrokePipeline&) = delete;

    void setListener(Listener listener) { m_listener = std::move(listener); }
    // The view's floating image (edit target 3), or none.
    void setFloatingImage(ChannelImage* floating) { m_floating = floating; }

    // --- edit target --------------------------------------------------------------------------
    // Makes strokeBase copy `kind` (TARGET_IMAGE, _SELECTION, _FLOATING; TARGET_NONE copies
    // nothing). Without refresh: when kind differs from the work target, strokeBase is reshaped
    // for it and copied whole (within `rect` when given). With refresh, and kind equal to the work
    // target, the target's pixels within `rect` (all when none) are copied again. False when the
    // floating image is missing or strokeBase cannot be reshaped (it then goes back to the image).
    bool prepareStrokeBase(int32_t kind, bool refresh, std::optional<Rect> rect = std::nullopt);
    int32_t workTarget() const { return m_workTarget; }
    // Records a "VIEW" kind-2 entry for a change made to target `kind` outside a stroke (its
    // difference to strokeBase over `rect`) in its own group, then refreshes strokeBase there.
    bool commitTargetChange(int32_t kind, Rect rect);
    // The same for a change confined to `parts` (disjoint rectangles within `rect`): only their
    // difference is stored, so the cost follows the area changed, not its bounding rectangle.
    bool commitTargetChange(int32_t kind, Rect rect, std::span<const Rect> parts);

    // The history's "VIEW" kind-2 replay, for the view's ViewReplayer: the target's plane, and
    // the refresh of strokeBase (and the listener) after a difference was applied.
    ChannelImage* differenceTarget(DifferenceTarget target);
    void differenceApplied(DifferenceTarget target, const Rect& r);

    // --- strokes ------------------------------------------------------------------------------
    // Starts an action with `setup`: copies the pen, prepares strokeBase for the tool's target and
    // fills the StrokeContext. False (and nothing started) for a tool without an edit target, an
    // empty document, or a stroked shape without a pen ("筆が設定されていません" shown).
    bool begin(const StrokeSetup& setup);

    // Freehand: the press starts the stroke at a position, moves queue positions, the release
    // queues the last position and finishes the stroke (drains the queues and commits). Pixels
    // stand for their centres. Each position carries the pointer pressure last set (1 after
    // every stroke's end, so a mouse never needs to set it).
    void setPointerPressure(double pressure);
    double pointerPressure() const { return m_pointerPressure; }
    void pressAt(QuarterPoint at);
    void moveAt(QuarterPoint at) { queuePointer(at, m_pointerPressure); }
    void releaseAt(QuarterPoint at);
    void press(Point p) { pressAt(pixelCentre(p)); }
    void move(Point p) { moveAt(pixelCentre(p)); }
    void release(Point p) { releaseAt(pixelCentre(p)); }
    // One unit of deferred work; true when it did something. Only while a freehand stroke is
    // drawn or drained.
    bool idleStep();
    bool freehandActive() const { return m_freehand; }
    // An action has begun and not yet finished.
    bool actionActive() const { return m_active; }

    // Shapes, each after begin() and each finishing (and committing) the stroke. Rectangles are
    // shape rectangles as shapeRectangle gives them; fills cover them widened by one pixel right
    // and bottom. Polygons are closed outlines in pixels.
    void fillRectangleShape(Rect shape);
    void fillEllipseShape(Rect shape);
    // Lasso and polygon fill: filled even-odd with the outline framed.
    void fillPolygonShape(std::span<const Polyline> polygons);
    // Path fill of a path set under its frame (the last outer sub-path is closed). False after a
    // flattening overflow (message shown, nothing painted).
    bool fillPathShape(PathSet& paths, const MapRect& frame);
    // The whole image.
    void fillWhole();
    // Rectangle and ellipse frames as the work list's path of the shape rectangle.
    bool strokeRectangleFrame(Rect shape);
    bool strokeEllipseFrame(Rect shape);
    // Lines and path strokes: every polyline walked with evenly spaced dabs, one stroke.
    void strokePolylines(std::span<const Polyline> polylines);
    // Path stroke of a whole path set under its frame. False after a flattening overflow.
    bool strokePaths(const PathSet& paths, const MapRect& frame);

    // --- the walking interface (paths, tests) -------------------------------------------------
    void beginFreehand(QuarterPoint at, double pressure = 1);
    void beginFreehand(int x, int y) { beginFreehand(pixelCentre({ x, y })); }
    // A pointer position of a freehand drag (quarter pixels; equal positions and straight runs
    // of equal pressure keep only their latest).
    void queuePointer(QuarterPoint at, double pressure = 1);
    void queuePointer(int x, int y) { queuePointer(pixelCentre({ x, y })); }
    // Pixel doubles: the walker starts at (4X + 2, 4Y + 2); with `dab` a dab is placed there.
    void beginAt(double x, double y, bool dab);
    // Quarter-pixel doubles; the pressure goes linearly from the walker's to `pressure`.
    void walkTo(double quarterX, double quarterY, double pressure = 1);
    // Pixel doubles; the spacing is adjusted so that the dabs divide the polyline evenly.
    void walkPolyline(std::span<const PointD> points);
    // Ends the action: drains a freehand stroke, runs the last kernel pass, clears the mask and
    // records the change. Safe to call when nothing was started.
    void finishStroke();

    // --- observations -------------------------------------------------------------------------
    int32_t dabCount() const { return m_dabCount; }
    // Dab centres in quarter pixels, in placing order (for tests); kept only when asked.
    void recordDabs(std::vector<Point>* out) { m_dabLog = out; }
    // The same with each dab's size and density scale.
    void recordDabShapes(std::vector<DabShape>* out) { m_dabShapeLog = out; }
    // Tip sizes built for size by pressure since the pen last changed (for tests).
    int32_t pressureTipsBuilt() const { return m_sizedTipsBuilt; }
    Rect touchedRect() const { return m_touched; }
    // What the stroke reached within `r`, as disjoint rectangles top to bottom: the reached span
    // of each cell, joined with its neighbours where they meet.
    std::vector<Rect> touchedParts(Rect r) const;
    double spacingQuarterPx() const { return m_spacing; }
    const StrokeContext& context() const { return m_ctx; }

private:
    template <class T, int N> struct Ring {
        std::array<T, N> items {};
        int read = 0;
        int write = 0;
        int count() const { return (write - read + N) % N; }
        bool empty() const { return read == write; }
        bool full() const { return count() == N - 1; }
        void clear() { read = write = 0; }
        void push(const T& v)
        {
            items[write] = v;
            write = (write + 1) % N;
        }
        T pop()
        {
            T v = items[read];
            read = (read + 1) % N;
            return v;
        }
        T& at(int i) { return items[(read + i) % N]; }
        T& back() { return items[(write - 1 + N) % N]; }
    };

    void resetQueues();
    // Unites `r` into the touched rectangle and marks it in the cells.
    void touch(Rect r);
    void markCells(Rect r);
    void clearCells();
    // Places and stamps a dab; the rectangle it changes (margin included), empty when none was
    // placed (a repeat, faded out) or the pen has size 0.
    Rect placeDab(int32_t quarterX, int32_t quarterY, float pressure = 1);
    // The sixteen phase tips of `size` for size by pressure, built on first use and kept.
    const uint8_t* tipsOfSize(int32_t size);
    bool stampNextDab();
    bool applyBatch(bool final);
    void queueRect(int queue, Rect r);
    void runKernel(Rect r);
    void adjustPoint(double& quarterX, double& quarterY);
    bool needsPen() const;
    bool perDabKernel() const;
    void setTextureOrigins(Point centre);
    void finishShape(Rect touched);
    // Fills `area` of the stroke mask with `fill`, then paints and commits it as the shape.
    using ShapeFill = Rect (*)(PlaneView mask, Rect r);
    void fillShape(ShapeFill fill, Rect area);
    // Strokes the frame `add` puts for `shape` into a work list spanning the image.
    bool strokeFrame(void (PathEditor::*add)(const Rect&), Rect shape);
    ChannelImage* targetPlane(int32_t kind);
    bool refreshViews();
    void emitRedraw(const Rect& r);

    CPnixDoc& m_doc;
    History& m_history;
    Listener m_listener;
    ChannelImage* m_floating = nullptr;
    int32_t m_workTarget = TARGET_NONE;

    StrokeSetup m_setup;
    bool m_active = false;
    bool m_freehand = false;
    bool m_maskUsed = false; // something was stamped or filled into strokeMask
    StrokeContext m_ctx;
    PlaneView m_maskView;
    std::unique_ptr<PenTips> m_tips;
    int32_t m_overlapMode = 0;
    int32_t m_fadeCount = 0;
    int32_t m_dabMargin = 0; // pixels around a dab rectangle that its dab changes too
    double m_penSpacing = 4; // quarter pixels, as the pen gives it
    FingerState m_finger;

    // A queued dab: centre in quarter pixels and pressure.
    struct QueuedDab {
        int32_t x = 0;
        int32_t y = 0;
        float pressure = 1;
    };
    Ring<PointerSample, kRawPointRing> m_rawPoints; // pointer positions in quarter pixels
    Ring<QueuedDab, kDabRing> m_dabs;
    std::array<Ring<Rect, kRectangleRing>, 2> m_rects;
    double m_walkX = 0, m_walkY = 0; // quarter pixels
    double m_walkPressure = 1;
    double m_pointerPressure = 1;
    // Pressure: what it changes for this stroke, the curve, and the tips of smaller sizes
    // (pattern pens only), kept while the pen's shape fields stay the same.
    bool m_sizeByPressure = false;
    bool m_densityByPressure = false;
    int32_t m_pressureCurve = CURVE_LINEAR;
    Pen m_sizedTipsPen;
    std::array<std::vector<uint8_t>, kMaxPenSize + 1> m_sizedTips;
    int32_t m_sizedTipsBuilt = 0;
    std::unique_ptr<PenTips> m_buildTips;
    std::array<uint8_t, kMaxPenSize * kMaxPenSize> m_scaledTip {}; // a per-dab kernel's pressured tip
    double m_carried = 0; // quarter pixels walked since the last dab
    double m_spacing = 4; // quarter pixels for this walk
    Point m_lastDab { -1000, -1000 };
    bool m_firstDab = true;
    int32_t m_dabCount = 0;
    Rect m_previousDab;
    Rect m_touched;
    // Per cell, row by row, the columns reached (left, right within the cell; empty when equal),
    // and the list of cells reached.
    struct CellSpan {
        uint8_t left = 0;
        uint8_t right = 0;
    };
    std::vector<CellSpan> m_cells;
    std::vector<int32_t> m_markedCells;
    int m_cellColumns = 0;
    PointerSample m_lastQueued;
    std::vector<Point>* m_dabLog = nullptr;
    std::vector<DabShape>* m_dabShapeLog = nullptr;
};

// Replays "VIEW" kind-2 entries through a pipeline for a history without a canvas model
// (the pipeline's own tests); other "VIEW" kinds are refused.
class DifferenceReplayer final : public ViewReplayer {
public:
    explicit DifferenceReplayer(StrokePipeline& pipeline)
        : m_pipeline(pipeline)
    {
    }
    ChannelImage* differenceTarget(DifferenceTarget target) override
    {
        return m_pipeline.differenceTarget(target);
    }
    void differenceApplied(DifferenceTarget target, const Rect& r) override
    {
        m_pipeline.differenceApplied(target, r);
    }
    bool replayView(bool, HistoryEntry&) override { return false; }

private:
    StrokePipeline& m_pipeline;
};

} // namespace pnix
