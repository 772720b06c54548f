#pragma once
// CanvasModel: everything the canvas does to one document, without a window. It owns the stroke
// pipeline, the history's replayers, the live path lists and the edit target; it builds each
// action's StrokeSetup from the tool options, the drawing colours and the pen; and it turns
// pointer gestures (freehand, shapes, path edits, colour picks, slides) and canvas commands
// (apply to all, path commands, undo, exports) into changes of the document.
//
// Input positions are image positions in quarter pixels: (4x + 2, 4y + 2) is the centre of pixel
// (x, y). Freehand strokes follow them as given; shapes, path edits and picks act on the pixel a
// position lies in. The model knows nothing of viewports or scrolling; a view converts its pointer
// positions once and draws the overlays from dragState() and pathLists(). Everything the model
// changes is told through the Listener.
//
// Typical use by a view:
//   model.initialUpdate();                 // after New, Open, Close and Revert
//   model.press(PointerButton::Left, q, modifiers);
//   model.move(q);  ...  model.release(PointerButton::Left, q);
//   while (model.idle()) {}                // from the application's idle processing
// and by a script: model.drawShape(points) and model.applyToAll().
#include "canvas/canvas_selection.h"
#include "canvas/floating_image.h"
#include "canvas/stroke_pipeline.h"
#include "core/rect.h"
#include "document/history.h"
#include "paint/tool_options.h"
#include "paths/path_editor.h"
#include "shading/light_settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pnix {

class CPnixDoc;
class DrawingColours;

enum class PointerButton { Left, Right };

// Modifier keys held with a pointer event (bits).
enum ModifierKey : uint32_t {
    MODIFIER_SHIFT = 1,
    MODIFIER_CTRL = 2,
    MODIFIER_ALT = 4,
};
using Modifiers = uint32_t;

// Drag modes: what the pointer is doing on the canvas.
enum DragMode : int {
    DRAG_IDLE = 0,
    DRAG_FREEHAND = 1,
    DRAG_DRAINING = 2,
    DRAG_LASSO = 3,
    DRAG_SEGMENT_PRESSED = 4,
    DRAG_POLYLINE_WAITING = 5,
    DRAG_SEGMENT_DRAGGED = 6,
    DRAG_PATH_ANCHOR = 7,
    DRAG_PATH_HANDLE = 8,
    DRAG_CHANGE_HANDLE = 9,
    DRAG_PATH_OTHER_HANDLE = 10,
    DRAG_PATH_GROUP = 11,
    DRAG_PATH_SUBPATH = 12,
    DRAG_RECT_PRESSED = 13,
    DRAG_RECT_WAITING = 14,
    DRAG_RECT_DRAGGED = 15,
    DRAG_ELLIPSE_PRESSED = 16,
    DRAG_ELLIPSE_WAITING = 17,
    DRAG_ELLIPSE_DRAGGED = 18,
    DRAG_MOVE_SELECTION = 19,
    DRAG_PATH_BAND = 20,
    DRAG_MOVE_FLOAT = 21, // the floating picture follows the pointer under its stencil
    DRAG_SLIDE = 22,
};

// The drag state a view draws its overlays from (pixels of the image).
struct DragState {
    int mode = DRAG_IDLE;
    Point start;
    Point current;
    bool centred = false; // the shape is given from its centre
    bool square = false; // the shape is square
    std::vector<Point> polyline; // lasso, polygon and line points; the last one moves
};

// The rubber band of a drag state: its image rectangle (right and bottom inclusive, as drawn) and
// whether it is drawn as an ellipse; nothing outside the band modes.
struct RubberBand {
    Rect rect;
    bool ellipse = false;
};
std::optional<RubberBand> rubberBandOf(const DragState& drag);

// What the pointer shows over the canvas. Tool cursors are told with their tool.
enum class CursorKind {
    Arrow,
    OpenHand,
    ClosedHand,
    MoveAll,
    Tool,
    AddPoint,
    DeletePoint,
    ChangeHandle,
    SplitLine,
    // The selection tool: no selection yet (a cross), outside the selection in mode new, and the
    // modes add, exclude and invert. Inside the selection, with its move shape or with the whole
    // shape of another tool it shows MoveAll.
    Cross,
    SelectNew,
    SelectAdd,
    SelectExclude,
    SelectInvert,
};
struct CanvasCursor {
    CursorKind kind = CursorKind::Arrow;
    int tool = 0;
    // The pointer shows the pen's outline: a tool cursor of a tool with a pen whose shape is
    // stroked with it under the pointer.
    bool penOutline = false;
    bool operator==(const CanvasCursor&) const = default;
};

// The information panel's layout for the drag in progress.
enum class InfoLayout { Position = 0, Line = 1, Shape = 2, StartOnly = 3 };
struct CanvasInfo {
    InfoLayout layout = InfoLayout::Position;
    Point position;
    Point start;
    Point end;
    bool square = false;
    bool fromCentre = false;
    int red = 0, green = 0, blue = 0, height = 0, alpha = 0; // the pixel under the position (0 off the image)
};

// What a tool paints with besides its options, read at the start of every action.
struct ToolPaint {
    uint32_t colour = 0xFFFFFF; // 0x00BBGGRR
    int32_t height = 255; // 0..255
    int32_t colourSource = 0; // StrokeSetup's sources and texture positions
    int32_t heightSource = 0;
    ConstPlaneView colourTexture;
    ConstPlaneView heightTexture;
    int32_t colourTexturePosition = 0;
    int32_t heightTexturePosition = 0;
    // The two random numbers of scattered textures, 0..32767; negative: drawn for each action.
    int32_t random1 = -1;
    int32_t random2 = -1;
};
// The current tool's drawing colour and height, sources, prepared textures and positions, after
// the textures' pending rebuild.
ToolPaint toolPaintOf(DrawingColours& colours);

enum class PathCommand { SelectAll, Deselect, Group, Ungroup, Open, Close };
enum class ExportKind { Colour, Height, Shaded, SeamlessShaded, Selection };

class CanvasModel final : public ViewReplayer {
public:
    // Told what changed; every member may be left empty.
    struct Listener {
        // Shade and draw this image rectangle again.
        std::function<void(const Rect&)> imageChanged;
        // Shade and draw the whole picture again.
        std::function<void()> everythingChanged;
        // The rubber band or the polyline changed: draw the drag overlay again.
        std::function<void()> overlayChanged;
        // The paths changed: draw them again (the picture under them is unchanged).
        std::function<void()> pathsChanged;
        // The selection changed inside this image rectangle: draw its outlines there again (the
        // picture under them is unchanged). selection().display() has the masks.
        std::function<void(const Rect&)> selectionChanged;
        std::function<void(CanvasCursor)> cursorChanged;
        // The pixel under the pointer, the drag's start and its options for the information panel.
        std::function<void(const CanvasInfo&)> info;
        // The pointer's image position as the status bar shows it ("%4d,%4d").
        std::function<void(const std::string&)> position;
        std::function<void(bool)> modified;
        std::function<void(int tool)> toolChanged;
        // Deferred work waits: call idle() until it returns false.
        std::function<void()> idleWork;
    };
    using OptionsQuery = std::function<const ToolOptions&(int tool)>;
    using PaintQuery = std::function<ToolPaint(int tool)>;

    // Registers the model with `history` as its "VIEW", "PATH", "SELE" and "FLOA" replayer and
    // its drag query; the destructor takes them back. Both must outlive the model.
    CanvasModel(CPnixDoc& doc, History& history);
    ~CanvasModel() override;
    CanvasModel(const CanvasModel&) = delete;
    CanvasModel& operator=(const CanvasModel&) = delete;

    // --- inputs -------------------------------------------------------------------------------
    void setListener(Listener listener) { m_listener = std::move(listener); }
    // The tools' options (shape, modes, densities, centre and square); without a query every
    // tool has its defaults.
    void setOptionsQuery(OptionsQuery query) { m_options = std::move(query); }
    // The drawing colours: what right clicks pick into, and, unless a paint query is set, the
    // drawing colour and height of strokes (without either, each tool's defaults).
    void setDrawingColours(DrawingColours* colours) { m_colours = colours; }
    void setPaintQuery(PaintQuery query) { m_paint = std::move(query); }
    // The pen strokes are painted with (and its built tips); none refuses stroked shapes.
    void setPen(const Pen* pen, const PenTips* tips)
    {
        m_pen = pen;
        m_tips = tips;
    }
    // How far (pixels, either axis) a press must move before a rectangle or ellipse is dragged
    // rather than clicked.
    void setDragDistance(int pixels) { m_dragDistance = pixels; }
    // Whether the selection tool edits the selection. Off while the canvas cannot show the
    // selection's outline, so that nobody paints a selection they cannot see.
    void setSelectionEditing(bool on) { m_selectionEditing = on; }

    // --- document -----------------------------------------------------------------------------
    // After New, Open, Close and Revert: takes the document's state, resets the history and the
    // selection, loads the document's paths and prepares strokeBase for the current tool.
    void initialUpdate();
    bool hasNoImage() const { return m_noImage; }
    StrokePipeline& pipeline() { return m_pipeline; }
    History& history() { return m_history; }
    // The document's paths and the work list (lasso, polygon, line and frame outlines).
    PathLists& pathLists() { return m_paths; }
    const PathLists& pathLists() const { return m_paths; }

    // --- tools --------------------------------------------------------------------------------
    // The tool and the one before it, as remembered between runs (no notification).
    void setTools(int current, int previous);
    int currentTool() const { return m_tool; }
    int previousTool() const { return m_previousTool; }
    int currentShape() const;
    // Makes `tool` current; indexes outside 0..9 or the current one are ignored.
    void selectTool(int tool);
    void selectPreviousTool() { selectTool(m_previousTool); }

    // --- pointer gestures -----------------------------------------------------------------------
    // False when the press was ignored (no image, a tool without shapes, an action that could not
    // start, such as a stroked shape without a pen) and for path edits done at the press itself.
    bool press(PointerButton button, QuarterPoint at, Modifiers modifiers);
    // `followed`: the information panel follows the pointer (the application is active).
    void move(QuarterPoint at, bool followed = true);
    void release(PointerButton button, QuarterPoint at);
    void doubleClick(PointerButton button, QuarterPoint at, Modifiers modifiers);
    // Enter: finishes a polyline waiting for its next point; false when there is none.
    bool finishKey();
    // One unit of a freehand stroke's deferred work; true while more remains.
    bool idle();
    const DragState& dragState() const { return m_drag; }
    int dragMode() const { return m_drag.mode; }
    // The cursor for the current tool, shape and drag with `held` modifier keys, over the pixel
    // the pointer was last moved to.
    CanvasCursor cursor(Modifiers held) const;

    // --- the same actions given at once (scripts) ------------------------------------------------
    // The current tool's current shape over `points`: freehand is a press at the first point,
    // moves through the others with the idle work between them and a release at the last; a line
    // strokes the points as one polyline; lasso and polygon fill fill them as corners; rectangle
    // and ellipse shapes span the first and last point. False for other shapes or when nothing
    // could start. `pressures`, one per point when given, are the pen pressure of a freehand
    // stroke's positions (1 without).
    bool drawShape(std::span<const Point> points, std::span<const double> pressures = {});
    // The tool options' "描画を実行する": strokes or fills the document's paths, or fills the
    // whole image, by the current shape. False when the action could not run.
    bool applyToAll();

    // --- commands -----------------------------------------------------------------------------
    bool undo();
    bool redo();
    void clearHistory() { m_history.clearAll(); }
    bool canUndo() const { return !m_noImage && m_history.canUndo(); }
    bool canRedo() const { return !m_noImage && m_history.canRedo(); }
    void runPathCommand(PathCommand command);
    bool pathCommandEnabled(PathCommand command) const;
    // Light direction preset 0..9 of the document's light.
    void setLightDirection(int preset);
    int lightDirection() const;
    // Takes `light` into the document's light (normalised) and redraws everything.
    void applyLight(const LightSettings& light);
    // A light the canvas shows instead of the document's while the shading settings are tried out
    // (copied; null drops it). Only the display uses it: saves, exports and scripts keep the
    // document's light. Nothing is redrawn here; the view decides when.
    void setPreviewLight(const LightSettings* light);
    bool hasPreviewLight() const { return m_previewLight.has_value(); }
    // The light the canvas is shaded with: the preview light when set, else the document's.
    const LightSettings& displayLight() const;
    // Renders or extracts the image and writes it to `path` (its extension picks the writer).
    bool exportTo(ExportKind kind, const std::string& path) const;
    // Reads an image file (readImportImage's kinds) as the selection: a floating image is
    // composed first and the old selection cleared, then the file's grey (inverted with `invert`,
    // PasteSelectMode) is pasted at (0, 0), all one undo step. False, after the reader's message,
    // when the file cannot be read; nothing changes then.
    bool importSelection(const std::string& path, bool invert);
    // Reads an image file (readImportImage's kinds) as a floating image (PASTE_IMAGE) or floating
    // heights (PASTE_HEIGHT) at (0, 0): as a paste, a floating image is composed first (else the
    // selection cleared), all one undo step. False, after the reader's message, when the file
    // cannot be read; nothing changes then.
    bool importImage(const std::string& path, int kind, bool invert);
    // Runs `edit` on the document's paths and records what it changed as one "PATH" entry. `edit`
    // returns false when it changed nothing (then it must have left the paths untouched).
    bool editPaths(const std::function<bool(PathSet&)>& edit);

    // --- edit target and history ----------------------------------------------------------------
    // Copies the edit target into strokeBase (kind 4: the current tool's target).
    bool prepareStrokeBase(int kind, bool refresh, std::optional<Rect> r = std::nullopt);
    // Records a change made outside a stroke as one undoable difference and refreshes strokeBase.
    void commitTargetChange(int kind, const Rect& r);
    void setDocumentModified(bool modified);
    // Redraws an image rectangle (grown by one pixel) or, without one, everything.
    void invalidateImageRect(std::optional<Rect> r = std::nullopt);
    // Any selected pixel (strokes on the image then paint through the selection).
    bool selectionExists() const { return m_selection.active(); }
    // The selection's operations, commands and display state (the view draws the outlines from
    // selection().display() and calls its commands; the model keeps it in step with the plane).
    CanvasSelection& selection() { return m_selection; }
    const CanvasSelection& selection() const { return m_selection; }
    // The floating image (paste, compose, move, settings); it lives inside the selection.
    FloatingImage& floating() { return m_floating; }
    const FloatingImage& floating() const { return m_floating; }
    // What the renderer composes onto the image's tiles (ShadeRequest::composeFloat): the
    // floating image while there is one, else null.
    FloatComposer* floatComposer() { return m_floating.exists() ? &m_floating : nullptr; }

    // --- image commands (image_commands.h) -------------------------------------------------------
    // The planes were re-framed (a canvas change, its undo or redo): strokeBase, the selection's
    // display and the paths' frame follow, and everything is drawn again.
    void canvasReframed();
    // Re-expresses the document's paths for the canvas `r`, given in the coordinates of the old
    // `oldWidth` x `oldHeight` image (same pixel positions), recorded as one "PATH" entry.
    void remapPaths(const Rect& r, int oldWidth, int oldHeight);
    // Moves image and selection by (dx, dy) with wrap-around as the slide tool does ("VIEW" 1).
    void slide(int dx, int dy) { slideBy(dx, dy); }

    // ViewReplayer: "VIEW" entries.
    ChannelImage* differenceTarget(DifferenceTarget target) override;
    void differenceApplied(DifferenceTarget target, const Rect& r) override;
    bool replayView(bool undo, HistoryEntry& entry) override;

private:
    bool leftPress(QuarterPoint at, Modifiers modifiers);
    void rightPress(Point p, Modifiers modifiers);
    void takeActionCopies(int tool, int shape, Point p, Modifiers modifiers);
    bool beginAction();
    void startByShape(QuarterPoint at);
    // Paints the action's shape over `outline` and commits it (see drawShape).
    void paintShape(std::span<const Point> outline);
    void applyRubberShape();
    void finishPolyline();
    void endDrag();
    void setMode(int mode) { m_drag.mode = mode; }
    void reportInfo(Point p);
    void emitCursor();
    // Tells the cursor only when it differs from the one told last (pointer moves).
    void followCursor();
    void overlayChanged();
    void pathsChanged();
    bool toolEditsImage(int tool) const;
    bool toolRefused(int tool) const;

    // Path editing: the shape a path gesture uses with the modifiers held, the press, and the
    // history record around each edit.
    int pathShape(int shape, Modifiers modifiers) const;
    bool pathPress(Point p, int shape, Modifiers modifiers);
    void pathMove(Point p);
    void takePathSnapshot();
    void recordPathChange();
    bool replayPaths(bool undo, HistoryEntry& entry);
    // A line drawn with the path tool: a new open sub-path whose last point floats with the
    // pointer until the next click fixes it.
    void startPathLine(Point p);
    void pathLineMove(Point p);
    void pathLineRelease(Point p);
    void finishPathLine();
    void pathLineBack();
    // The floating image's "FLOA" entries.
    bool replayFloating(bool undo, HistoryEntry& entry);
    // Mode new with a selection: a press inside it (or with the move shape) starts moving it, a
    // press outside clears it; the whole shape of other tools moves it too. True when the press
    // was taken so (`moving` tells which).
    bool selectionPress(Point p, bool& moving);
    // Shows the floating picture moved to follow the pointer at `p`, recording nothing.
    void dragFloatTo(Point p);
    // The slide tool's move of image and selection by (dx, dy), recorded as "VIEW" kind 1.
    void slideBy(int dx, int dy);
    bool slideAndRefresh(int dx, int dy);

    CPnixDoc& m_doc;
    History& m_history;
    StrokePipeline m_pipeline;
    CanvasSelection m_selection;
    FloatingImage m_floating;
    // The selection became empty during an action: the floating image goes when it ends.
    bool m_discardFloatAtEnd = false;
    Listener m_listener;
    OptionsQuery m_options;
    PaintQuery m_paint;
    DrawingColours* m_colours = nullptr;
    const Pen* m_pen = nullptr;
    const PenTips* m_tips = nullptr;
    int m_dragDistance = 4;
    bool m_selectionEditing = true;

    bool m_noImage = true;
    int m_tool = TOOL_PAINT;
    int m_previousTool = TOOL_PAINT;
    Modifiers m_modifiers = 0; // held at the last pointer event
    Point m_pointer { -1, -1 }; // the pixel of the last pointer event
    CanvasCursor m_toldCursor;

    // The action copies, taken at the press that starts an action.
    int m_actionTool = TOOL_PAINT;
    int m_actionShape = SHAPE_FREEHAND;
    int32_t m_actionSelectionMode = 0;
    DragState m_drag;

    PathLists m_paths;
    MemoryBlock m_pathSnapshot; // the document's paths before the edit in progress
    bool m_pathEdit = false; // a path gesture is in progress
    PointD m_pathLast; // device position of the previous path drag step
    int m_pathLine = -1; // sub-path of the path-tool line being drawn, or -1
    std::optional<PathHit> m_lineStart; // the open end the line continues
    std::optional<PathHit> m_lineEnd; // the open end the line was released on
    std::optional<LightSettings> m_previewLight;
};

} // namespace pnix
