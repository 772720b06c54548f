/*
 * Turns pointer input, keys and menu commands on the canvas into edits of the document; it owns
 * the stroke pipeline, the selection and the floating image, and forwards their notifications to
 * its own listener. Pointer handling is a state machine on m_drag.mode: a left press picks a mode
 * from the tool and its shape, moves update the stroke, rubber band or polyline, and a release or
 * second click paints through the pipeline. Freehand strokes advance only when idle() is called.
 * Path edits sit between takePathSnapshot and recordPathChange, which add one undo entry.
 */
#include "canvas/canvas_model.h"

#include "canvas/image_commands.h"
#include "core/channel_convert.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "formats/formats.h"
#include "paint/drawing_colours.h"
#include "paint/effects.h"
#include "paths/path_records.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "shading/renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace pnix {
namespace {

// Integer pixels as doubles, with no scaling: the path editor's hit tests and toPath take
// positions in this form.
PointD device(Point p)
{
    return { double(p.x), double(p.y) };
}

Polyline toPolyline(std::span<const Point> points)
{
    Polyline out;
    out.reserve(points.size());
    for (const Point& p : points)
        out.push_back({ double(p.x), double(p.y) });
    return out;
}

// Shift before Ctrl before Alt: 1, 2, 3, or 0 with none of them.
int modifierKey(Modifiers modifiers)
{
    // Only the first key held in that order counts: Shift with Ctrl still gives 1.
    return (modifiers & MODIFIER_SHIFT) ? 1
        : (modifiers & MODIFIER_CTRL)   ? 2
        : (modifiers & MODIFIER_ALT)    ? 3
                                        : 0;
}

// The selection tool's combine mode with the keys held: Shift adds (excludes when already
// adding), Ctrl excludes from a new selection and starts anew otherwise. Inverting keeps its mode.
int32_t selectionModeWith(int32_t mode, Modifiers modifiers)
{
    const int key = modifierKey(modifiers);
    if (mode > 2 || key == 0 || key == 3)
        return mode;
    if (mode == 0)
        return key == 1 ? 1 : 2;
    // Worked: with Shift, new (0) becomes add (1), add becomes exclude (2) and exclude becomes
    // add; with Ctrl, new becomes exclude while add and exclude both become new. Modes above 2,
    // and Alt, leave the mode as it is.
    return key == 1 ? (mode == 1 ? 2 : 1) : 0;
}

// Clears every point's selection at the outer level, then selects one point and its sub-path.
void selectOnly(PathSet& set, int subPath, int point)
{
    deselectAll(set);
    for (SubPath& sub : set.subPaths)
        for (PathPoint& pt : sub.points)
            pt.setSelected(false);
    // subPath and point must index an existing sub-path and point; the callers pass them from a
    // hit test.
    SubPath& sub = set.subPaths[size_t(subPath)];
    sub.selected = true;
    sub.points[size_t(point)].setSelected(true);
}

} // namespace

// Only drags that show a rectangle give a band. A pressed rectangle or ellipse has none until the
// pointer passes the drag distance or the button comes up once; the flag is true for ellipses.
std::optional<RubberBand> rubberBandOf(const DragState& drag)
{
    switch (drag.mode) {
    case DRAG_PATH_BAND:
        return RubberBand { Rect { drag.start.x, drag.start.y, drag.current.x, drag.current.y }.normalized(),
            false };
    case DRAG_RECT_WAITING:
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_WAITING:
    case DRAG_ELLIPSE_DRAGGED:
        return RubberBand { shapeRectangle(drag.start, drag.current, drag.centred, drag.square),
            drag.mode == DRAG_ELLIPSE_WAITING || drag.mode == DRAG_ELLIPSE_DRAGGED };
    default:
        return std::nullopt;
    }
}

// The initialiser list hands earlier members to later ones (the pipeline to the selection, both to
// the floating image), so the members must stay declared in that order for each to receive a
// constructed object.
CanvasModel::CanvasModel(CPnixDoc& doc, History& history)
    : m_doc(doc)
    , m_history(history)
    , m_pipeline(doc, history)
    , m_selection(doc, history, m_pipeline)
    , m_floating(doc, history, m_pipeline, m_selection)
{
    // The pipeline's redraws go straight to the canvas's imageChanged; each modification marks the
    // document through setDocumentModified, which also tells the listener.
    StrokePipeline::Listener listener;
    listener.redraw = [this](const Rect& r) {
        if (m_listener.imageChanged)
            m_listener.imageChanged(r);
    };
    listener.documentModified = [this] { setDocumentModified(true); };
    // Between a selection stroke's batches only the display follows; what the selection's state
    // brings about is done once, when the action ends inside its group.
    listener.selectionChanged = [this](const Rect& r) { m_selection.planeChanged(r); };
    listener.actionEnding = [this] {
        m_selection.finishAction();
        // Inside the action's group, so that one undo brings back both.
        if (m_discardFloatAtEnd && !m_selection.active())
            m_floating.discard();
        // Cleared at every action end, whether or not the picture was discarded, so a deferred
        // discard never carries into the next action.
        m_discardFloatAtEnd = false;
    };
    m_pipeline.setListener(std::move(listener));
    CanvasSelection::Listener selectionListener;
    selectionListener.activeChanged = [this](bool active) {
        // A floating image lives only inside its stencil. In the middle of an action the
        // selection may come back before the action ends.
        if (!active && m_floating.exists()) {
            // With no action under way, or during a history replay, the picture is discarded at
            // once; otherwise only the flag is set, and actionEnding discards it if the selection
            // is still gone then.
            if (m_pipeline.actionActive() && !m_history.isReplaying())
                m_discardFloatAtEnd = true;
            else
                m_floating.discard();
        }
        followCursor();
    };
    // A move of the selection moves the floating picture by the same offset.
    selectionListener.moved = [this](int dx, int dy) { m_floating.followSelection(dx, dy); };
    selectionListener.changed = [this](const Rect& r) {
        if (m_listener.selectionChanged)
            m_listener.selectionChanged(r);
        // The selection is the floating picture's coverage: what is shown composed changes too.
        if (m_floating.exists() && m_listener.imageChanged && !r.isEmpty())
            m_listener.imageChanged(r.grown(1));
    };
    m_selection.setListener(std::move(selectionListener));
    FloatingImage::Listener floatingListener;
    floatingListener.redraw = [this](const Rect& r) {
        // Shading sees the neighbours' heights: the pixels around the picture change too.
        if (m_listener.imageChanged && !r.isEmpty())
            m_listener.imageChanged(r.grown(1));
    };
    m_floating.setListener(std::move(floatingListener));
    // Each hook installed here calls back into this object; the destructor removes every one of
    // them.
    m_history.setViewReplayer(this);
    // Tells the history whether a pointer drag is under way.
    m_history.setDragQuery([this] { return m_drag.mode != DRAG_IDLE; });
    m_history.setReplayer(
        TAG_PATH, [this](bool undo, HistoryEntry& entry) { return replayPaths(undo, entry); });
    m_history.setReplayer(
        TAG_SELE, [this](bool undo, HistoryEntry& entry) { return m_selection.replayEntry(undo, entry); });
    m_history.setReplayer(
        TAG_FLOA, [this](bool undo, HistoryEntry& entry) { return replayFloating(undo, entry); });
}

// Removes every hook the constructor set on m_history, so none of its callbacks refer to this
// object once it is gone.
CanvasModel::~CanvasModel()
{
    m_history.setViewReplayer(nullptr);
    m_history.setDragQuery({});
    for (HistoryTag tag : { TAG_PATH, TAG_SELE, TAG_FLOA })
        m_history.setReplayer(tag, {});
}

// --- document and tools ---------------------------------------------------------------------

void CanvasModel::initialUpdate()
{
    // Brings the model to a freshly loaded document: the drag, floating picture, history, paths,
    // path snapshot and path line state are all reset before anything is read from the document.
    m_noImage = m_doc.hasNoImage();
    m_drag = DragState {};
    // A new document starts without a floating image, and nothing records its going.
    m_floating.forget();
    m_discardFloatAtEnd = false;
    if (m_noImage)
        m_history.clearAll();
    else
        m_history.reset();
    m_paths.document.clear();
    m_paths.work.clear();
    m_pathEdit = false;
    m_pathSnapshot.release();
    m_pathLine = -1;
    m_lineStart.reset();
    m_lineEnd.reset();
    if (!m_noImage) {
        // The paths' image bounds are set before the document's path records are loaded into the
        // editor.
        m_paths.setImageBounds(m_doc.image().width(), m_doc.image().height());
        if (!m_doc.pathBlock().isEmpty())
            m_paths.document.loadRecords(m_doc.pathBlock());
        // New planes: strokeBase is copied afresh from whatever the tool edits.
        m_pipeline.prepareStrokeBase(TARGET_NONE, false);
    }
    // Every document starts without a selection: files carry none.
    m_selection.resetSelection();
    // Kind 4 stands for the current tool's edit target, which prepareStrokeBase looks up.
    if (!m_noImage)
        prepareStrokeBase(4, false);
}

void CanvasModel::setTools(int current, int previous)
{
    // Both are clamped into the tool table, so toolRow and the options lookups always get an index
    // below kToolTableSize.
    m_tool = std::clamp(current, 0, kToolTableSize - 1);
    m_previousTool = std::clamp(previous, 0, kToolTableSize - 1);
}

int CanvasModel::currentShape() const
{
    // Options come from the application's m_options callback when it is set, otherwise from the
    // tool's defaults; cursor and beginAction choose the same way.
    return m_options ? m_options(m_tool).shape : defaultToolOptions(m_tool).shape;
}

void CanvasModel::selectTool(int tool)
{
    // Reselecting the current tool is ignored, so after a change made here m_previousTool holds a
    // tool other than the current one.
    if (tool < 0 || tool >= kToolTableSize || tool == m_tool)
        return;
    m_previousTool = m_tool;
    m_tool = tool;
    if (m_colours)
        m_colours->followTool(tool);
    if (m_listener.toolChanged)
        m_listener.toolChanged(tool);
    // The stroke base follows the new tool's edit target, and the cursor is emitted last so that
    // it reflects the new tool.
    prepareStrokeBase(4, false);
    emitCursor();
}

bool CanvasModel::toolEditsImage(int tool) const
{
    return toolRow(tool).editTarget == TARGET_IMAGE;
}

bool CanvasModel::toolRefused(int tool) const
{
    // The selection tool works only while selection editing is on; every other tool is accepted.
    return tool == TOOL_SELECT && !m_selectionEditing;
}

CanvasCursor CanvasModel::cursor(Modifiers held) const
{
    // The tests run in order and the first match wins: no image or the filter tool, the slide
    // tool, a selection or floating move in progress, the selection tool at rest, the whole shape
    // over a selection, the path tool's editing shapes, and last the tool's own cursor.
    if (m_noImage || m_tool == TOOL_FILTER)
        return { CursorKind::Arrow, m_tool };
    if (m_tool == TOOL_SLIDE)
        return { m_drag.mode == DRAG_SLIDE ? CursorKind::ClosedHand : CursorKind::OpenHand, m_tool };
    if (m_drag.mode == DRAG_MOVE_SELECTION || m_drag.mode == DRAG_MOVE_FLOAT)
        return { CursorKind::MoveAll, m_tool };
    const int shape = currentShape();
    const bool selected = m_selection.active();
    if (m_tool == TOOL_SELECT && m_drag.mode == DRAG_IDLE) {
        if (shape == SHAPE_MOVE)
            return { selected ? CursorKind::MoveAll : CursorKind::Tool, m_tool };
        if (shape <= SHAPE_RECTANGLE_FILL) {
            const ToolOptions& options = m_options ? m_options(m_tool) : defaultToolOptions(m_tool);
            // The combine mode is worked out with the keys held now, as a press would: in new mode
            // with Ctrl held it gives 2, shown as SelectExclude.
            switch (selectionModeWith(options.selectionMode, held)) {
            case 1:
                return { CursorKind::SelectAdd, m_tool };
            case 2:
                return { CursorKind::SelectExclude, m_tool };
            case 3:
                return { CursorKind::SelectInvert, m_tool };
            default:
                if (!selected)
                    return { CursorKind::Cross, m_tool };
                // In new mode over a selection the cursor shows what a press will do: inside the
                // selection it moves it (see selectionPress), outside it starts a new one.
                return { m_selection.display().hitTest(m_pointer.x, m_pointer.y) ? CursorKind::MoveAll
                                                                                 : CursorKind::SelectNew,
                    m_tool };
            }
        }
    }
    if (shape == SHAPE_WHOLE && selected && m_tool != TOOL_PATH && m_drag.mode == DRAG_IDLE)
        return { CursorKind::MoveAll, m_tool };
    if (m_tool == TOOL_PATH) {
        // The path tool's cursor follows the editing shape the keys held make of its shape.
        switch (pathShape(currentShape(), held)) {
        case SHAPE_MOVE:
            return { CursorKind::MoveAll, m_tool };
        case SHAPE_ADD_POINT:
            return { CursorKind::AddPoint, m_tool };
        case SHAPE_DELETE_POINT:
            return { CursorKind::DeletePoint, m_tool };
        case SHAPE_CHANGE_HANDLE:
            return { CursorKind::ChangeHandle, m_tool };
        case SHAPE_SPLIT_LINE:
            return { CursorKind::SplitLine, m_tool };
        default:
            break;
        }
    }
    // Shapes applied with "実行" are not drawn under the pointer.
    const int32_t flags = shapeFlags(shape);
    const bool outline
        = (toolRow(m_tool).flags & TOOL_PEN) && (flags & SHAPE_STROKED) && !(flags & SHAPE_EXECUTE);
    return { CursorKind::Tool, m_tool, outline };
}

void CanvasModel::emitCursor()
{
    // The cursor last told is kept so that followCursor emits only when the cursor differs.
    m_toldCursor = cursor(m_modifiers);
    if (m_listener.cursorChanged)
        m_listener.cursorChanged(m_toldCursor);
}

void CanvasModel::followCursor()
{
    if (!(cursor(m_modifiers) == m_toldCursor))
        emitCursor();
}

void CanvasModel::overlayChanged()
{
    if (m_listener.overlayChanged)
        m_listener.overlayChanged();
}

void CanvasModel::pathsChanged()
{
    if (m_listener.pathsChanged)
        m_listener.pathsChanged();
}

// --- actions ----------------------------------------------------------------------------------

void CanvasModel::takeActionCopies(int tool, int shape, Point p, Modifiers modifiers)
{
    // Copies taken at the press: the shape, the selection mode and the centred and square flags
    // stay fixed for the action, while beginAction reads the tool's other options when it runs.
    // Centred and square apply only where the shape's flags allow them and the options ask for
    // them; the selection mode takes the held keys except with the move shape.
    m_actionTool = tool;
    m_actionShape = shape;
    const ToolOptions& options = m_options ? m_options(tool) : defaultToolOptions(tool);
    m_drag.centred = (shapeFlags(shape) & SHAPE_CENTRE) && fromCentreOf(options);
    m_drag.square = (shapeFlags(shape) & SHAPE_SQUARE) && squareOf(options);
    m_actionSelectionMode = tool == TOOL_SELECT && shape != SHAPE_MOVE
        ? selectionModeWith(options.selectionMode, modifiers)
        : options.selectionMode;
    m_drag.start = m_drag.current = p;
}

// The current tool's drawing values and its prepared textures, brought up to date first.
ToolPaint toolPaintOf(DrawingColours& colours)
{
    colours.flushTextures();
    ToolPaint paint;
    paint.colour = uint32_t(colours.drawingColour());
    paint.height = colours.drawingHeight();
    paint.colourSource = colours.colourSource();
    paint.heightSource = colours.heightSource();
    const TextureImages& images = colours.textureImages();
    images.preparedColour.describe(paint.colourTexture);
    images.preparedHeight.describe(paint.heightTexture);
    paint.colourTexturePosition = colours.colourTexture().position;
    paint.heightTexturePosition = colours.heightTexture().position;
    return paint;
}

// Builds the stroke setup from the copies taken at the press, not from the live tool. It returns
// false, with a message, when a floating picture exists and the action's tool edits the image, and
// also when the pipeline refuses the setup.
bool CanvasModel::beginAction()
{
    // The image stays as it is under a floating picture until the picture is composed.
    if (m_floating.exists() && toolEditsImage(m_actionTool)) {
        platform::showMessage(str::kFloatBlocksPainting);
        return false;
    }
    StrokeSetup setup;
    setup.tool = m_actionTool;
    setup.options = m_options ? m_options(m_actionTool) : defaultToolOptions(m_actionTool);
    setup.options.shape = m_actionShape;
    setup.options.selectionMode = m_actionSelectionMode;
    setup.pen = m_pen;
    setup.tips = m_tips;
    ToolPaint paint;
    // The paint comes from the m_paint callback when set, then from the drawing colours, then from
    // the tool's built-in defaults.
    if (m_paint) {
        paint = m_paint(m_actionTool);
    } else if (m_colours) {
        paint = toolPaintOf(*m_colours);
    } else {
        const ToolDrawing defaults = DrawingColours::defaultsFor(m_actionTool);
        paint.colour = uint32_t(defaults.foregroundColour);
        paint.height = defaults.drawingHeight;
    }
    // Only the low 24 bits reach the stroke: 0xFF3366CC becomes 0x3366CC.
    setup.drawingColour = paint.colour & 0xFFFFFFu;
    setup.drawingHeight = paint.height;
    setup.colourSource = paint.colourSource;
    setup.heightSource = paint.heightSource;
    setup.colourTexture = paint.colourTexture;
    setup.heightTexture = paint.heightTexture;
    setup.colourTexturePosition = paint.colourTexturePosition;
    setup.heightTexturePosition = paint.heightTexturePosition;
    // Scattered textures start at a place of their own in every action.
    setup.random1 = paint.random1 >= 0 ? std::min(paint.random1, 0x7FFF) : std::rand() & 0x7FFF;
    setup.random2 = paint.random2 >= 0 ? std::min(paint.random2, 0x7FFF) : std::rand() & 0x7FFF;
    m_selection.sync();
    setup.useSelection = selectionExists();
    return m_pipeline.begin(setup);
}

bool CanvasModel::press(PointerButton button, QuarterPoint at, Modifiers modifiers)
{
    // Modifiers and pointer are stored first so that the cursor and the selection mode read the
    // keys held at this press.
    m_modifiers = modifiers;
    m_pointer = at.pixel();
    if (button == PointerButton::Right) {
        rightPress(at.pixel(), modifiers);
        return false;
    }
    // True when the left press started or advanced a drag or gesture.
    return leftPress(at, modifiers);
}

bool CanvasModel::leftPress(QuarterPoint at, Modifiers modifiers)
{
    const Point p = at.pixel();
    if (m_noImage)
        return false;
    const int tool = m_tool;
    // Tools that neither draw shapes nor slide ignore the left button.
    if (!(toolRow(tool).flags & (TOOL_SHAPES | TOOL_SLIDE_DRAG)))
        return false;
    // A press during a multi-click drag continues it instead of starting an action; any other drag
    // mode refuses the press.
    switch (m_drag.mode) {
    case DRAG_IDLE:
        break;
    case DRAG_POLYLINE_WAITING:
        if (m_pathLine >= 0) {
            // The floating point is fixed here and a new one floats from it.
            SubPath& sub = m_paths.document.paths().subPaths[size_t(m_pathLine)];
            const PointD at = m_paths.document.toPath(device(p));
            sub.points.back() = cornerPoint(at);
            sub.points.push_back(cornerPoint(at));
            setMode(DRAG_SEGMENT_PRESSED);
            pathsChanged();
            return true;
        }
        // Worked: a polyline [a, moving] clicked at p becomes [a, p]; the release then fixes p and
        // pushes a new moving end.
        m_drag.polyline.back() = p;
        m_drag.current = p;
        setMode(DRAG_SEGMENT_PRESSED);
        overlayChanged();
        return true;
    case DRAG_RECT_WAITING:
    case DRAG_ELLIPSE_WAITING:
        m_drag.current = p;
        applyRubberShape();
        // A centred shape stays waiting after it is applied, ready to be placed again; any other
        // shape ends its drag here.
        if (!m_drag.centred)
            endDrag();
        overlayChanged();
        return true;
    default:
        return false;
    }

    if (toolRefused(tool))
        return false;
    // The slide tool always uses the move shape; the copies keep the press point as the drag's
    // start, from which the release measures the slide.
    takeActionCopies(tool, tool == TOOL_SLIDE ? SHAPE_MOVE : currentShape(), p, modifiers);
    if (tool == TOOL_SLIDE) {
        prepareStrokeBase(TARGET_IMAGE, false);
        setMode(DRAG_SLIDE);
        emitCursor();
        return true;
    }
    // The held keys remap the path tool's shape once, at the press, so the whole gesture keeps the
    // shape chosen here.
    if (tool == TOOL_PATH)
        m_actionShape = pathShape(m_actionShape, modifiers);
    // Ctrl with the selection tool's move shape moves the floating picture under its stencil.
    if (m_actionTool == TOOL_SELECT && m_actionShape == SHAPE_MOVE && (modifiers & MODIFIER_CTRL)
        && m_floating.exists()) {
        setMode(DRAG_MOVE_FLOAT);
        emitCursor();
        return true;
    }
    bool moving = false;
    // A true result means the selection used the press; only a selection move continues as a drag,
    // while a press that cleared the selection returns false with no drag.
    if (selectionPress(p, moving)) {
        if (!moving)
            return false;
        setMode(DRAG_MOVE_SELECTION);
        emitCursor();
        overlayChanged();
        return true;
    }
    // Path gestures: every shape of the path tool but the frames, and move, path stroke and
    // path fill with the other tools.
    const bool frame = m_actionShape == SHAPE_RECTANGLE_FRAME || m_actionShape == SHAPE_ELLIPSE_FRAME;
    // Frame shapes of the path tool fall through to the rubber-band drag below.
    if ((tool == TOOL_PATH && !frame) || m_actionShape == SHAPE_MOVE
        || (shapeFlags(m_actionShape) & SHAPE_ON_PATHS)) {
        const bool started = pathPress(p, m_actionShape, modifiers);
        if (started)
            overlayChanged();
        return started;
    }
    // Shapes numbered after SHAPE_MOVE, and SHAPE_WHOLE, are not drawn with a pointer drag;
    // SHAPE_WHOLE is run by applyToAll.
    if (m_actionShape > SHAPE_MOVE || m_actionShape == SHAPE_WHOLE)
        return false;
    if (tool == TOOL_PATH) {
        // Frames drawn with the path tool become paths.
        takePathSnapshot();
        // The snapshot just taken lets applyRubberShape record the frame through recordPathChange.
        setMode(m_actionShape == SHAPE_RECTANGLE_FRAME ? DRAG_RECT_PRESSED : DRAG_ELLIPSE_PRESSED);
        overlayChanged();
        return true;
    }
    // A refused action, such as a floating picture under an image-editing tool, leaves the drag
    // idle.
    if (!beginAction())
        return false;
    startByShape(at);
    return true;
}

void CanvasModel::startByShape(QuarterPoint at)
{
    // Freehand hands the quarter-pixel position to the pipeline; the other shapes keep whole
    // pixels in m_drag.
    const Point p = at.pixel();
    switch (m_actionShape) {
    case SHAPE_FREEHAND:
        // Freehand strokes follow the positions as given, within their pixels too.
        m_pipeline.pressAt(at);
        setMode(DRAG_FREEHAND);
        // Raised after the press is queued, as after each freehand move, to tell the listener
        // there is stroke work for idle() to step.
        if (m_listener.idleWork)
            m_listener.idleWork();
        break;
    case SHAPE_LASSO:
        m_drag.polyline.assign(1, p);
        setMode(DRAG_LASSO);
        break;
    case SHAPE_LINE:
    case SHAPE_POLYGON_FILL:
        m_drag.polyline = { p, p }; // the fixed start and the moving end
        setMode(DRAG_SEGMENT_PRESSED);
        break;
    case SHAPE_ELLIPSE_FRAME:
    case SHAPE_ELLIPSE_FILL:
        // Rectangles and ellipses start pressed: move turns them into drags past the drag
        // distance, and a release without one waits for a second click.
        setMode(DRAG_ELLIPSE_PRESSED);
        break;
    case SHAPE_RECTANGLE_FRAME:
    case SHAPE_RECTANGLE_FILL:
        setMode(DRAG_RECT_PRESSED);
        break;
    default:
        break;
    }
    overlayChanged();
}

void CanvasModel::move(QuarterPoint at, bool followed)
{
    const Point p = at.pixel();
    // The pointer is stored in every mode; the selection tool's cursor hit-tests it.
    m_pointer = p;
    // The selection tool's cursor changes where the pointer crosses the selection's edge.
    if (m_drag.mode == DRAG_IDLE && !m_noImage)
        followCursor();
    if (!m_noImage && m_listener.position) {
        char text[32];
        // Each coordinate is right-aligned in four places, so the text keeps its width for numbers
        // up to four digits.
        std::snprintf(text, sizeof text, "%4d,%4d", p.x, p.y);
        m_listener.position(text);
    }
    // While a freehand stroke is drawn the idle work reports its current point instead.
    if (m_drag.mode != DRAG_FREEHAND && followed)
        reportInfo(p);
    switch (m_drag.mode) {
    case DRAG_FREEHAND:
        m_drag.current = p;
        m_pipeline.moveAt(at);
        if (m_listener.idleWork)
            m_listener.idleWork();
        return;
    case DRAG_LASSO:
        // A pointer that reports the same pixel again adds no lasso point.
        if (m_drag.polyline.empty() || !(m_drag.polyline.back() == p))
            m_drag.polyline.push_back(p);
        break;
    case DRAG_SEGMENT_PRESSED:
        // The first move after a segment press makes it a drag; on a path line a drag pulls the
        // last fixed point's handles, while a waiting line moves its floating point.
        setMode(DRAG_SEGMENT_DRAGGED);
        [[fallthrough]];
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED:
        if (m_pathLine >= 0) {
            pathLineMove(p);
            return;
        }
        m_drag.polyline.back() = p;
        break;
    case DRAG_RECT_PRESSED:
    case DRAG_ELLIPSE_PRESSED:
        // Worked: with m_dragDistance at 4 and the press at (10, 10), a move to (13, 12) stays
        // pressed and one to (14, 10) becomes a drag.
        if (std::abs(p.x - m_drag.start.x) >= m_dragDistance
            || std::abs(p.y - m_drag.start.y) >= m_dragDistance) {
            setMode(m_drag.mode == DRAG_RECT_PRESSED ? DRAG_RECT_DRAGGED : DRAG_ELLIPSE_DRAGGED);
            m_drag.current = p;
        }
        break;
    case DRAG_IDLE:
    // Nothing to draw here, so the overlay is not told to change.
    case DRAG_DRAINING:
        return;
    case DRAG_MOVE_FLOAT:
        dragFloatTo(p);
        return;
    case DRAG_PATH_ANCHOR:
    case DRAG_PATH_HANDLE:
    case DRAG_CHANGE_HANDLE:
    case DRAG_PATH_OTHER_HANDLE:
    case DRAG_PATH_GROUP:
    case DRAG_PATH_SUBPATH:
        pathMove(p);
        return;
    // Other drags (the slide, selection moves, the band) only track the current point for the
    // overlay.
    default:
        m_drag.current = p;
        break;
    }
    overlayChanged();
}

void CanvasModel::release(PointerButton button, QuarterPoint at)
{
    // Only the left button ends drags; right clicks are handled at the press.
    if (button != PointerButton::Left)
        return;
    const Point p = at.pixel();
    std::vector<Point>& polyline = m_drag.polyline;
    switch (m_drag.mode) {
    case DRAG_FREEHAND: {
        // DRAINING keeps later moves away from the stroke, while idle() may still step the
        // pipeline.
        setMode(DRAG_DRAINING);
        // The queued work is drained now, under the wait cursor.
        platform::status().setWaitCursor(true);
        m_pipeline.releaseAt(at);
        platform::status().setWaitCursor(false);
        endDrag();
        break;
    }
    case DRAG_LASSO: {
        if (!(polyline.back() == p))
            polyline.push_back(p);
        // The points leave m_drag before the overlay update and endDrag, and are painted after
        // them; fewer than two points paint nothing.
        std::vector<Point> outline = std::move(polyline);
        polyline.clear();
        overlayChanged();
        endDrag();
        if (outline.size() >= 2)
            paintShape(outline);
        break;
    }
    case DRAG_SEGMENT_PRESSED:
    case DRAG_SEGMENT_DRAGGED: {
        if (m_pathLine >= 0) {
            pathLineRelease(p);
            break;
        }
        // The moving end becomes a fixed point (unless it repeats the one before).
        polyline.back() = p;
        // Worked: a line [a, p] released back on a pops to [a], is not complete with one point,
        // and waits as [a, a].
        if (polyline.size() >= 2 && polyline[polyline.size() - 2] == p)
            polyline.pop_back();
        const size_t fixed = polyline.size();
        bool complete = false;
        if (m_actionShape == SHAPE_LINE) {
            complete = fixed >= 2;
        } else if (fixed >= 4) {
            // A polygon closes on a click near its first corner.
            const Point first = polyline.front();
            // Only with four or more points (three corners and the end) can the polygon close; a
            // release within 2 pixels of the first corner on both axes snaps the end onto it: with
            // the first corner at (10, 10), a release at (12, 9) closes and one at (13, 10) does
            // not.
            if (std::abs(p.x - first.x) <= 2 && std::abs(p.y - first.y) <= 2) {
                polyline.back() = first;
                complete = true;
            }
        }
        if (complete) {
            finishPolyline();
        } else {
            // Otherwise the release point is fixed and a new moving end starts at the same place.
            polyline.push_back(p);
            setMode(DRAG_POLYLINE_WAITING);
            overlayChanged();
        }
        break;
    }
    case DRAG_RECT_PRESSED:
    case DRAG_ELLIPSE_PRESSED:
        // A click without a drag leaves the first corner set and waits for a second click, which
        // leftPress applies.
        setMode(m_drag.mode == DRAG_RECT_PRESSED ? DRAG_RECT_WAITING : DRAG_ELLIPSE_WAITING);
        m_drag.current = p;
        overlayChanged();
        break;
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_DRAGGED:
        m_drag.current = p;
        applyRubberShape();
        endDrag();
        overlayChanged();
        break;
    case DRAG_PATH_BAND:
        m_paths.document.selectInsideDevice(device(m_drag.start), device(p));
        [[fallthrough]];
    case DRAG_PATH_ANCHOR:
    case DRAG_PATH_HANDLE:
    case DRAG_CHANGE_HANDLE:
    case DRAG_PATH_OTHER_HANDLE:
    case DRAG_PATH_GROUP:
    case DRAG_PATH_SUBPATH:
        endDrag();
        overlayChanged();
        recordPathChange();
        pathsChanged();
        break;
    case DRAG_SLIDE:
        endDrag();
        // The image slides once, by the whole offset from the press; during the drag, move only
        // tracks the point.
        slideBy(p.x - m_drag.start.x, p.y - m_drag.start.y);
        break;
    case DRAG_MOVE_SELECTION:
        endDrag();
        overlayChanged();
        // A release back at the start moves nothing and records nothing.
        if (!(p == m_drag.start))
            m_selection.move(p.x - m_drag.start.x, p.y - m_drag.start.y);
        break;
    case DRAG_MOVE_FLOAT: {
        // Back where the drag started, then one recorded move to the release.
        const Point start = m_drag.start;
        dragFloatTo(start);
        endDrag();
        m_floating.move(p.x - start.x, p.y - start.y);
        break;
    }
    default:
        break;
    }
    // The action may have changed the pixel under the pointer.
    reportInfo(p);
}

void CanvasModel::doubleClick(PointerButton button, QuarterPoint at, Modifiers modifiers)
{
    // A double click finishes a waiting polyline without adding a corner; otherwise it counts as a
    // press.
    if (button == PointerButton::Left && m_drag.mode == DRAG_POLYLINE_WAITING) {
        m_modifiers = modifiers;
        finishPolyline();
        return;
    }
    press(button, at, modifiers);
}

bool CanvasModel::finishKey()
{
    // True only when a waiting polyline was finished.
    if (m_drag.mode != DRAG_POLYLINE_WAITING)
        return false;
    finishPolyline();
    return true;
}

void CanvasModel::finishPolyline()
{
    if (m_pathLine >= 0) {
        finishPathLine();
        return;
    }
    // The last point of a waiting polyline is the moving end, not one of its corners.
    if (m_drag.mode == DRAG_POLYLINE_WAITING && !m_drag.polyline.empty())
        m_drag.polyline.pop_back();
    std::vector<Point> points = std::move(m_drag.polyline);
    m_drag.polyline.clear();
    setMode(DRAG_IDLE);
    overlayChanged();
    endDrag();
    // Lines need two corners and polygons three: a polygon left as [a, b] once the moving end is
    // dropped paints nothing.
    if (points.size() >= (m_actionShape == SHAPE_LINE ? 2u : 3u))
        paintShape(points);
}

void CanvasModel::paintShape(std::span<const Point> outline)
{
    // Lines and polygons use every point; rectangles and ellipses use only the first and last
    // points as corners, with the centred and square flags copied at the press, so outline must
    // not be empty.
    switch (m_actionShape) {
    case SHAPE_LINE: {
        const std::vector<Polyline> lines { toPolyline(outline) };
        m_pipeline.strokePolylines(lines);
        return;
    }
    case SHAPE_LASSO:
    case SHAPE_POLYGON_FILL: {
        const std::vector<Polyline> polygons { toPolyline(outline) };
        m_pipeline.fillPolygonShape(polygons);
        return;
    }
    default:
        break;
    }
    const Rect shape = shapeRectangle(outline.front(), outline.back(), m_drag.centred, m_drag.square);
    switch (m_actionShape) {
    case SHAPE_RECTANGLE_FILL:
        m_pipeline.fillRectangleShape(shape);
        break;
    case SHAPE_ELLIPSE_FILL:
        m_pipeline.fillEllipseShape(shape);
        break;
    case SHAPE_RECTANGLE_FRAME:
        m_pipeline.strokeRectangleFrame(shape);
        break;
    case SHAPE_ELLIPSE_FRAME:
        m_pipeline.strokeEllipseFrame(shape);
        break;
    default:
        break;
    }
}

void CanvasModel::applyRubberShape()
{
    // The path tool adds the frame as a path and records it against the snapshot taken at the
    // press.
    if (m_actionTool == TOOL_PATH) {
        const Rect shape = shapeRectangle(m_drag.start, m_drag.current, m_drag.centred, m_drag.square);
        if (m_actionShape == SHAPE_RECTANGLE_FRAME)
            m_paths.document.addRectangle(shape);
        else
            m_paths.document.addEllipse(shape);
        recordPathChange();
        pathsChanged();
        // A centred frame applied while waiting, not at a drag's release, stays waiting, so a new
        // snapshot is taken for the next placement.
        if (m_drag.centred && m_drag.mode != DRAG_RECT_DRAGGED && m_drag.mode != DRAG_ELLIPSE_DRAGGED)
            takePathSnapshot();
        return;
    }
    const Point corners[] = { m_drag.start, m_drag.current };
    paintShape(corners);
    // A centred shape waiting for its second click may be placed again from the same centre.
    if (m_drag.centred && (m_drag.mode == DRAG_RECT_WAITING || m_drag.mode == DRAG_ELLIPSE_WAITING))
        beginAction();
}

void CanvasModel::rightPress(Point p, Modifiers modifiers)
{
    if (m_noImage)
        return;
    // At rest, a right click inside the image takes its colour and its height byte (index 3 of the
    // pixel) as the drawing colour and height, passing Ctrl on to the drawing colours.
    switch (m_drag.mode) {
    case DRAG_IDLE:
        if (m_colours && m_doc.image().bounds().contains(p.x, p.y)) {
            const bool ctrl = modifiers & MODIFIER_CTRL;
            m_colours->setDrawingColour(pixelColour(m_doc.image().view(), p.x, p.y), ctrl);
            m_colours->setDrawingHeight(m_doc.image().pixel(p.x, p.y)[3], ctrl);
        }
        return;
    case DRAG_POLYLINE_WAITING:
        if (m_pathLine >= 0) {
            pathLineBack();
            return;
        }
        // Drop the last corner and continue from the one before.
        if (m_drag.polyline.size() >= 2)
            m_drag.polyline.erase(m_drag.polyline.end() - 2);
        // Worked: [a, b, moving] loses b and continues as [a, moving]; a second right click leaves
        // [moving], fewer than two points, and the polyline is dropped.
        if (m_drag.polyline.size() < 2) {
            m_drag.polyline.clear();
            endDrag();
        }
        overlayChanged();
        return;
    case DRAG_RECT_WAITING:
    case DRAG_ELLIPSE_WAITING:
        // Ends the wait without painting the pending shape.
        setMode(DRAG_IDLE);
        overlayChanged();
        endDrag();
        return;
    default:
        return;
    }
}

void CanvasModel::endDrag()
{
    // The cursor depends on the drag mode, so it is emitted again at every return to idle.
    setMode(DRAG_IDLE);
    emitCursor();
}

bool CanvasModel::idle()
{
    // Only a freehand stroke and its draining queue work here: one pipeline step per call, true
    // while more remain, so callers loop until false as drawShape does.
    if (m_noImage || (m_drag.mode != DRAG_FREEHAND && m_drag.mode != DRAG_DRAINING))
        return false;
    const bool more = m_pipeline.idleStep();
    // The info line follows the stroke's latest point, which move skips while a freehand stroke is
    // drawn.
    if (m_drag.mode == DRAG_FREEHAND)
        reportInfo(m_drag.current);
    return more;
}

void CanvasModel::reportInfo(Point p)
{
    if (!m_listener.info || m_noImage)
        return;
    CanvasInfo info;
    // The layout follows the drag mode: lines, shapes (and the path band), moves measured from
    // their start, or just the position.
    switch (m_drag.mode) {
    case DRAG_SEGMENT_PRESSED:
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED:
        info.layout = InfoLayout::Line;
        break;
    case DRAG_RECT_PRESSED:
    case DRAG_RECT_WAITING:
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_PRESSED:
    case DRAG_ELLIPSE_WAITING:
    case DRAG_ELLIPSE_DRAGGED:
    case DRAG_PATH_BAND:
        info.layout = InfoLayout::Shape;
        break;
    case DRAG_SLIDE:
    case DRAG_MOVE_SELECTION:
    case DRAG_MOVE_FLOAT:
        info.layout = InfoLayout::StartOnly;
        break;
    default:
        info.layout = InfoLayout::Position;
        break;
    }
    info.position = p;
    info.end = p;
    // A polyline's line runs from its last fixed corner (the moving end is the last point).
    const std::vector<Point>& polyline = m_drag.polyline;
    // Worked: [a, b, moving] reports its line from b.
    info.start = info.layout == InfoLayout::Line && polyline.size() >= 2 ? polyline[polyline.size() - 2]
                                                                         : m_drag.start;
    info.square = m_drag.square;
    info.fromCentre = m_drag.centred;
    const ChannelImage& image = m_doc.image();
    if (image.bounds().contains(p.x, p.y)) {
        const uint8_t* pixel = image.pixel(p.x, p.y);
        // A channel the image does not have (a negative index) reads as 0; outside the image the
        // colour fields are not filled in.
        auto channel = [&](int bitNumber) {
            const int at = image.channelIndex(bitNumber);
            return at < 0 ? 0 : int(pixel[at]);
        };
        info.blue = channel(0);
        info.green = channel(1);
        info.red = channel(2);
        info.height = channel(3);
        info.alpha = channel(4);
    }
    m_listener.info(info);
}

// --- actions given at once ----------------------------------------------------------------------

bool CanvasModel::drawShape(std::span<const Point> points, std::span<const double> pressures)
{
    // Plays a shape given as points the way the pointer would; false during a drag, without an
    // image or with no points.
    if (m_noImage || m_drag.mode != DRAG_IDLE || points.empty())
        return false;
    const int shape = currentShape();
    if (!toolRefused(m_tool) && (toolRow(m_tool).flags & TOOL_SHAPES)) {
        // A press that moves or clears the selection, as the pointer's would.
        takeActionCopies(m_tool, shape, points.front(), 0);
        bool moving = false;
        // A selection press is one step here: a move goes straight from the first point to the
        // last, and any press the selection uses returns without drawing.
        if (selectionPress(points.front(), moving)) {
            if (moving && !(points.back() == points.front()))
                m_selection.move(points.back().x - points.front().x, points.back().y - points.front().y);
            return true;
        }
    }
    if (shape == SHAPE_FREEHAND) {
        // As pointer messages with the application's idle work between them.
        auto pressureAt = [&](size_t i) {
            // Pressures are used only when there is one per point, otherwise every point gets 1.0;
            // the pressure is put back to 1 at the end.
            m_pipeline.setPointerPressure(pressures.size() == points.size() ? pressures[i] : 1.0);
        };
        pressureAt(0);
        // press repeats the action copies and the selection check with the same first point.
        if (!press(PointerButton::Left, pixelCentre(points.front()), 0))
            return false;
        for (size_t i = 1; i + 1 < points.size(); ++i) {
            pressureAt(i);
            move(pixelCentre(points[i]));
            while (idle()) { }
        }
        pressureAt(points.size() - 1);
        release(PointerButton::Left, pixelCentre(points.back()));
        m_pipeline.setPointerPressure(1);
        return true;
    }
    // Other shapes are painted at once from the points, after the same tool checks a press makes.
    if (shape > SHAPE_RECTANGLE_FILL || toolRefused(m_tool) || !(toolRow(m_tool).flags & TOOL_SHAPES))
        return false;
    takeActionCopies(m_tool, shape, points.front(), 0);
    if (!beginAction())
        return false;
    paintShape(points);
    return true;
}

bool CanvasModel::applyToAll()
{
    if (m_noImage || m_drag.mode != DRAG_IDLE)
        return false;
    const int tool = m_tool;
    // The path tool, a refused tool and tools without shapes do nothing here.
    if (tool == TOOL_PATH || toolRefused(tool) || !(toolRow(tool).flags & TOOL_SHAPES))
        return false;
    // A default Point stands for the press position, which whole-image shapes do not have.
    takeActionCopies(tool, currentShape(), {}, 0);
    // The selection tool in mode new replaces the selection: a floating image is composed first
    // (which ends the selection), or else the selection is cleared, in the same step.
    std::optional<HistoryGroup> group;
    if (tool == TOOL_SELECT && m_actionSelectionMode == 0 && m_selection.active()) {
        // The group stays open until the function returns, so the compose or clear and the work
        // below undo as one step.
        group.emplace(m_history);
        if (m_floating.exists())
            m_floating.compose();
        else
            m_selection.clearSelection();
    }
    PathEditor& paths = m_paths.document;
    switch (m_actionShape) {
    case SHAPE_PATH:
        return beginAction() && m_pipeline.strokePaths(paths.paths(), paths.bounds());
    // An empty path set counts as done, without beginning an action.
    case SHAPE_PATH_FILL:
        // No paths, nothing to fill.
        return paths.paths().isEmpty()
            || (beginAction() && m_pipeline.fillPathShape(paths.paths(), paths.bounds()));
    case SHAPE_WHOLE:
        if (!beginAction())
            return false;
        m_pipeline.fillWhole();
        return true;
    default:
        return false;
    }
}

// --- commands ---------------------------------------------------------------------------------

bool CanvasModel::undo()
{
    // Refused while a drag is in progress or with nothing to undo; BusyStatus shows its text while
    // the history replays.
    if (m_noImage || m_drag.mode != DRAG_IDLE || !m_history.canUndo())
        return false;
    BusyStatus busy(str::kUndoing);
    return m_history.undo();
}

bool CanvasModel::redo()
{
    if (m_noImage || m_drag.mode != DRAG_IDLE || !m_history.canRedo())
        return false;
    BusyStatus busy(str::kRedoing);
    return m_history.redo();
}

void CanvasModel::setLightDirection(int preset)
{
    if (m_noImage)
        return;
    LightSettings& light = m_doc.lightSettings();
    // The preset is stored, the light recomputed from it and the whole image redrawn.
    light.directionPreset = preset;
    updateLightDirection(light);
    invalidateImageRect();
}

int CanvasModel::lightDirection() const
{
    return m_noImage ? -1 : m_doc.lightSettings().directionPreset;
}

void CanvasModel::applyLight(const LightSettings& light)
{
    m_doc.applyLight(light);
    if (!m_noImage)
        invalidateImageRect();
}

void CanvasModel::setPreviewLight(const LightSettings* light)
{
    // The preview is copied, and null drops it; no redraw is asked for here.
    if (light)
        m_previewLight = *light;
    else
        m_previewLight.reset();
}

const LightSettings& CanvasModel::displayLight() const
{
    // The preview, when set, is shown in place of the document's light.
    return m_previewLight ? *m_previewLight : m_doc.lightSettings();
}

bool CanvasModel::importSelection(const std::string& path, bool invert)
{
    ChannelImage read, grey;
    if (m_noImage || !readImportImage(path, read) || !toGrey(grey, read))
        return false;
    // One group, so composing a floating picture and loading the new selection undo together.
    HistoryGroup group(m_history);
    if (m_floating.exists())
        m_floating.compose();
    return m_selection.loadAsSelection(grey, invert);
}

bool CanvasModel::importImage(const std::string& path, int kind, bool invert)
{
    PastedPicture picture;
    // Only image and height pastes are taken.
    if (m_noImage || (kind != PASTE_IMAGE && kind != PASTE_HEIGHT) || !readImportImage(path, picture.picture))
        return false;
    return m_floating.paste(kind, std::move(picture), invert);
}

bool CanvasModel::editPaths(const std::function<bool(PathSet&)>& edit)
{
    if (m_noImage)
        return false;
    takePathSnapshot();
    // Without the snapshot the change could not be undone: refused (the allocator told the user).
    if (!m_pathEdit)
        return false;
    // An edit that reports no change drops the snapshot and records nothing.
    if (!edit(m_paths.document.paths())) {
        m_pathEdit = false;
        m_pathSnapshot.release();
        return false;
    }
    recordPathChange();
    pathsChanged();
    return true;
}

bool CanvasModel::exportTo(ExportKind kind, const std::string& path) const
{
    if (m_noImage)
        return false;
    ChannelImage out;
    const ChannelImage& image = m_doc.image();
    // Colour and height are extracted as BGRA and grey; the selection plane is saved as it is;
    // shaded exports render with the document's light, not a preview, and the seamless one wraps
    // at the edges.
    switch (kind) {
    case ExportKind::Colour: {
        BusyStatus busy(str::kConvertingImage);
        if (!extract(out, image, MASK_BGRA))
            return false;
        break;
    }
    case ExportKind::Height: {
        BusyStatus busy(str::kConvertingImage);
        if (!extract(out, image, MASK_GREY))
            return false;
        break;
    }
    case ExportKind::Selection:
        return saveImageFile(m_doc.selection(), path);
    case ExportKind::Shaded:
    case ExportKind::SeamlessShaded:
        if (!renderToImage(
                image, out, kind == ExportKind::SeamlessShaded ? SHADE_WRAP_EDGES : 0, m_doc.lightSettings()))
            return false;
        break;
    }
    return saveImageFile(out, path);
}

void CanvasModel::runPathCommand(PathCommand command)
{
    if (m_noImage)
        return;
    PathSet& set = m_paths.document.paths();
    // The snapshot before and recordPathChange after make each command one undo entry, or none
    // when nothing changed.
    takePathSnapshot();
    switch (command) {
    case PathCommand::SelectAll:
        selectAll(set);
        break;
    case PathCommand::Deselect:
        deselectAll(set);
        break;
    case PathCommand::Group:
        groupSelected(set);
        break;
    case PathCommand::Ungroup:
        ungroupSelected(set);
        break;
    case PathCommand::Open:
        setSelectedClosed(set, false);
        break;
    case PathCommand::Close:
        setSelectedClosed(set, true);
        break;
    }
    recordPathChange();
    pathsChanged();
}

bool CanvasModel::pathCommandEnabled(PathCommand command) const
{
    if (m_noImage)
        return false;
    const PathSet& set = m_paths.document.paths();
    // Counts selected sub-paths and groups. Worked: one selected sub-path and one selected group
    // make two items, which enables Group.
    int selectedItems = 0;
    bool closedSelected = false, openSelected = false, groupSelected = false;
    for (const SubPath& sub : set.subPaths) {
        if (!sub.selected)
            continue;
        ++selectedItems;
        (sub.closed ? closedSelected : openSelected) = true;
    }
    for (const PathGroup& group : set.groups) {
        if (group.selected) {
            ++selectedItems;
            groupSelected = true;
        }
    }
    switch (command) {
    case PathCommand::SelectAll:
        return !set.isEmpty();
    case PathCommand::Deselect:
        return selectedItems > 0;
    case PathCommand::Group:
        return selectedItems >= 2;
    case PathCommand::Ungroup:
        return groupSelected;
    case PathCommand::Open:
        return closedSelected;
    case PathCommand::Close:
        return openSelected;
    }
    return false;
}

// --- edit target and history ----------------------------------------------------------------------

bool CanvasModel::prepareStrokeBase(int kind, bool refresh, std::optional<Rect> r)
{
    if (m_noImage)
        return false;
    // Kind 4 means the edit target of the current tool.
    if (kind == 4)
        kind = toolRow(m_tool).editTarget;
    return m_pipeline.prepareStrokeBase(kind, refresh, r);
}

void CanvasModel::commitTargetChange(int kind, const Rect& r)
{
    // An image change reports the modified document through the pipeline's listener.
    m_pipeline.commitTargetChange(kind, r);
}

void CanvasModel::setDocumentModified(bool modified)
{
    m_doc.setModified(modified);
    if (m_listener.modified)
        m_listener.modified(modified);
}

void CanvasModel::invalidateImageRect(std::optional<Rect> r)
{
    // No rectangle means everything; a rectangle is grown by one pixel, because shading reads the
    // neighbouring heights.
    if (!r) {
        if (m_listener.everythingChanged)
            m_listener.everythingChanged();
        return;
    }
    if (m_listener.imageChanged)
        m_listener.imageChanged(r->grown(1));
}

ChannelImage* CanvasModel::differenceTarget(DifferenceTarget target)
{
    return m_noImage ? nullptr : m_pipeline.differenceTarget(target);
}

void CanvasModel::differenceApplied(DifferenceTarget target, const Rect& r)
{
    // The pipeline refreshes strokeBase and redraws the rectangle.
    m_pipeline.differenceApplied(target, r);
}

bool CanvasModel::replayView(bool undo, HistoryEntry& entry)
{
    if (m_noImage)
        return false;
    // Flips, the floating image's alpha and canvas changes are the image commands'.
    if (entry.kind() != 1)
        return replayImageEntry(*this, m_doc, undo, entry);
    // Kind 1 is a slide, as slideBy records it; its offset is read back from the entry.
    Point d;
    if (!entry.getPoint(d))
        return false;
    // Recorded offsets are below the image size, so their negation cannot overflow.
    const int w = std::max(m_doc.image().width(), 1), h = std::max(m_doc.image().height(), 1);
    // Reduced modulo the current size, then negated for undo: undoing (30, -5) slides by (-30, 5).
    d = { d.x % w, d.y % h };
    return slideAndRefresh(undo ? -d.x : d.x, undo ? -d.y : d.y);
}

// Worked: on a 100-pixel width, dx 250 becomes 50 and dx -250 becomes -50, since the remainder
// keeps the sign; a whole multiple of the size becomes 0.
void CanvasModel::slideBy(int dx, int dy)
{
    if (m_noImage)
        return;
    // A whole turn is no move; what is left is kept small so that undo can negate it.
    dx %= std::max(m_doc.image().width(), 1);
    dy %= std::max(m_doc.image().height(), 1);
    // No move, no entry.
    if (dx == 0 && dy == 0)
        return;
    // The group holds the slide and its entry; a failed slide records nothing.
    HistoryGroup group(m_history);
    if (!slideAndRefresh(dx, dy))
        return;
    auto entry = std::make_unique<HistoryEntry>(TAG_VIEW, 1, true);
    entry->putPoint({ dx, dy });
    m_history.add(std::move(entry));
    setDocumentModified(true);
}

bool CanvasModel::slideAndRefresh(int dx, int dy)
{
    // The selection moves with the image, unless a floating image keeps it still as its stencil.
    ChannelImage& selection = m_doc.selection();
    // A floating picture keeps its stencil in place; otherwise a grey selection plane slides with
    // the image.
    ChannelImage* withSelection = selection.maskIs(MASK_GREY) && !m_floating.exists() ? &selection : nullptr;
    if (!slideImage(m_doc.image(), withSelection, dx, dy))
        return false;
    // The stroke base is refreshed for the current target, then the selection's display, then the
    // whole image is redrawn.
    m_pipeline.prepareStrokeBase(m_pipeline.workTarget(), true);
    m_selection.refreshSelection();
    invalidateImageRect();
    return true;
}

void CanvasModel::canvasReframed()
{
    if (m_noImage)
        return;
    const ChannelImage& image = m_doc.image();
    m_paths.setImageBounds(image.width(), image.height());
    // strokeBase was dropped with the old frame: copied afresh for the current target.
    const int32_t target = m_pipeline.workTarget();
    // Dropped first, then prepared for the target in use or, with none, the tool's.
    m_pipeline.prepareStrokeBase(TARGET_NONE, false);
    m_pipeline.prepareStrokeBase(target == TARGET_NONE ? toolRow(m_tool).editTarget : target, false);
    m_selection.refreshSelection();
    invalidateImageRect();
    pathsChanged();
}

void CanvasModel::remapPaths(const Rect& r, int oldWidth, int oldHeight)
{
    if (m_noImage || r.isEmpty())
        return;
    takePathSnapshot();
    // Paths are mapped from the old image's rectangle onto r; a failed remap records nothing.
    const MapRect from { 0, 0, double(oldWidth), double(oldHeight) };
    const MapRect to { double(r.left), double(r.top), double(r.right), double(r.bottom) };
    if (remap(m_paths.document.paths(), from, to))
        recordPathChange();
    else
        m_pathEdit = false;
    pathsChanged();
}

bool CanvasModel::selectionPress(Point p, bool& moving)
{
    // True when the selection uses up the press; moving then says whether a move drag follows.
    moving = false;
    const bool active = m_selection.active();
    if (m_actionTool == TOOL_SELECT) {
        // The move shape only ever moves the selection (nothing, without one).
        if (m_actionShape == SHAPE_MOVE) {
            // Worked: with no selection, the move shape still uses the press but moves nothing.
            moving = active;
            return true;
        }
        // Add, exclude and invert modes, and new mode without a selection, draw as usual.
        if (m_actionSelectionMode != 0 || !active)
            return false;
        if (m_selection.display().hitTest(p.x, p.y)) {
            moving = true;
            return true;
        }
        // A press outside the selection in mode new clears it and paints nothing; a floating
        // picture is composed, which clears it too.
        HistoryGroup group(m_history);
        if (m_floating.exists())
            m_floating.compose();
        else
            m_selection.clearSelection();
        // Finished inside the group, since this press begins no stroke.
        m_selection.finishAction();
        return true;
    }
    // A whole-shape tool pressed with a selection in new mode moves the selection instead of
    // filling; the path and slide tools are left out.
    if (m_actionShape == SHAPE_WHOLE && active && m_actionSelectionMode == 0 && m_actionTool != TOOL_PATH
        && m_actionTool != TOOL_SLIDE) {
        moving = true;
        return true;
    }
    return false;
}

void CanvasModel::dragFloatTo(Point p)
{
    // The offset is from the previous point, so each call moves the picture only by the step since
    // the last one.
    const int dx = p.x - m_drag.current.x, dy = p.y - m_drag.current.y;
    m_drag.current = p;
    if ((dx == 0 && dy == 0) || !m_floating.exists())
        return;
    m_floating.followSelection(dx, dy);
    // The stencil stays: the picture changes only inside it (and the shading around it).
    const Rect area = m_selection.display().bounds().intersected(m_doc.image().bounds());
    if (m_listener.imageChanged && !area.isEmpty())
        m_listener.imageChanged(area.grown(1));
}

bool CanvasModel::replayFloating(bool undo, HistoryEntry& entry)
{
    return !m_noImage && m_floating.replayEntry(undo, entry);
}

// --- paths ------------------------------------------------------------------------------------------

int CanvasModel::pathShape(int shape, Modifiers modifiers) const
{
    // Worked: line or frame shapes with Shift, Ctrl or Alt give add point, delete point or move;
    // move with Alt gives change handle; add point with Shift gives change handle; delete point
    // with Ctrl gives add point.
    const int key = modifierKey(modifiers);
    if (key == 0)
        return shape;
    switch (shape) {
    case SHAPE_LINE:
    case SHAPE_ELLIPSE_FRAME:
    case SHAPE_RECTANGLE_FRAME:
        return key == 1 ? SHAPE_ADD_POINT : key == 2 ? SHAPE_DELETE_POINT : SHAPE_MOVE;
    case SHAPE_MOVE:
        return key == 3 ? SHAPE_CHANGE_HANDLE : shape;
    case SHAPE_ADD_POINT:
        return key == 1 ? SHAPE_CHANGE_HANDLE : key == 2 ? SHAPE_DELETE_POINT : SHAPE_MOVE;
    case SHAPE_DELETE_POINT:
        return key == 1 ? SHAPE_CHANGE_HANDLE : key == 2 ? SHAPE_ADD_POINT : SHAPE_MOVE;
    default:
        return shape;
    }
}

bool CanvasModel::pathPress(Point p, int shape, Modifiers modifiers)
{
    PathEditor& editor = m_paths.document;
    PathSet& set = editor.paths();
    const bool ctrl = modifiers & MODIFIER_CTRL;
    // The snapshot is taken before anything changes; gestures done at the press record at once,
    // and drags record at the release.
    takePathSnapshot();
    m_pathLast = device(p);
    m_drag.start = m_drag.current = p;
    // A gesture done at the press: recorded at once, no drag follows.
    auto done = [this] {
        recordPathChange();
        pathsChanged();
        return false;
    };
    switch (shape) {
    case SHAPE_MOVE:
    case SHAPE_PATH:
    case SHAPE_PATH_FILL: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_MOVE);
        editor.hit = hit;
        switch (hit.code) {
        case HIT_ANCHOR: {
            PathPoint& point = set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)];
            // Ctrl toggles one anchor; a press on an unselected anchor selects it alone, while one
            // already selected keeps the selection, so all selected points drag together.
            if (ctrl)
                point.setSelected(!point.selected());
            else if (!point.selected())
                selectOnly(set, hit.subPath, hit.point);
            setMode(DRAG_PATH_ANCHOR);
            break;
        }
        case HIT_CONTROL1:
        case HIT_CONTROL2:
            setMode(hit.code == HIT_CONTROL1 ? DRAG_PATH_HANDLE : DRAG_PATH_OTHER_HANDLE);
            break;
        case HIT_SEGMENT: {
            SubPath& sub = set.subPaths[size_t(hit.subPath)];
            sub.selected = ctrl ? !sub.selected : true;
            setMode(DRAG_PATH_SUBPATH);
            break;
        }
        case HIT_GROUP: {
            PathGroup& group = set.groups[size_t(hit.group)];
            group.selected = ctrl ? !group.selected : true;
            setMode(DRAG_PATH_GROUP);
            break;
        }
        default:
            // A press on nothing starts a band; without Ctrl the old selection is cleared first.
            if (!ctrl)
                deselectAll(set);
            setMode(DRAG_PATH_BAND);
            break;
        }
        pathsChanged();
        return true;
    }
    case SHAPE_ADD_POINT: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_SEGMENTS);
        if (hit.code == HIT_SEGMENT) {
            set.subPaths[size_t(hit.subPath)].selected = true;
            editor.insertAtHit(hit);
        }
        return done();
    }
    case SHAPE_DELETE_POINT: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_DELETE);
        if (hit.code == HIT_ANCHOR) {
            // Open ends of a path are not deleted.
            if (!isOpenEnd(set, hit.subPath, hit.point))
                deletePoint(set, hit.subPath, hit.point);
        } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
            removeHandle(set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)], hit.code);
        } else if (hit.code == HIT_SEGMENT) {
            set.subPaths[size_t(hit.subPath)].selected = true;
        }
        return done();
    }
    case SHAPE_CHANGE_HANDLE: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_DELETE);
        editor.hit = hit;
        if (hit.code == HIT_ANCHOR) {
            PathPoint& point = set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)];
            // A first press on an unselected anchor only selects it; a press on a selected anchor
            // resets its handles and drags them out smoothly.
            if (!point.selected()) {
                selectOnly(set, hit.subPath, hit.point);
                return done();
            }
            resetHandles(point);
            setMode(DRAG_CHANGE_HANDLE);
        } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
            // A handle hit makes the point's handles independent, then drags that handle alone.
            makeIndependent(set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)]);
            setMode(hit.code == HIT_CONTROL1 ? DRAG_PATH_HANDLE : DRAG_PATH_OTHER_HANDLE);
        } else {
            return done();
        }
        pathsChanged();
        return true;
    }
    case SHAPE_SPLIT_LINE: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_SEGMENTS);
        if (hit.code == HIT_SEGMENT) {
            SubPath& sub = set.subPaths[size_t(hit.subPath)];
            // The first press selects the sub-path; a press on a segment of a selected one cuts it
            // there.
            if (sub.selected)
                cutAtSegment(set, hit.subPath, hit.point);
            else
                sub.selected = true;
        }
        return done();
    }
    case SHAPE_LINE:
        startPathLine(p);
        return true;
    default:
        // Other shapes make no path gesture: the snapshot is dropped, so nothing is recorded.
        m_pathSnapshot.release();
        m_pathEdit = false;
        return false;
    }
}

// A line starts as one new sub-path of two corner points at the same place, the fixed start and
// the floating point that follows the pointer; m_pathLine indexes it, and m_lineStart keeps an
// open end it began on, for joining at the finish.
void CanvasModel::startPathLine(Point p)
{
    PathEditor& editor = m_paths.document;
    PathSet& set = editor.paths();
    // A press on an open end continues that path.
    const PathHit end = editor.hitTest(device(p), HIT_MODE_OPEN_ENDS);
    m_lineStart.reset();
    m_lineEnd.reset();
    PointD at = editor.toPath(device(p));
    if (end.code == HIT_ANCHOR) {
        m_lineStart = end;
        at = set.subPaths[size_t(end.subPath)].points[size_t(end.point)].anchor;
    }
    deselectAll(set);
    SubPath sub;
    sub.points = { cornerPoint(at), cornerPoint(at) };
    set.subPaths.push_back(std::move(sub));
    m_pathLine = int(set.subPaths.size()) - 1;
    setMode(DRAG_SEGMENT_PRESSED);
    pathsChanged();
}

void CanvasModel::pathLineMove(Point p)
{
    PathEditor& editor = m_paths.document;
    SubPath& sub = editor.paths().subPaths[size_t(m_pathLine)];
    const int floating = int(sub.points.size()) - 1;
    if (m_drag.mode == DRAG_SEGMENT_DRAGGED) {
        // With the button held the last fixed point's handles are pulled.
        editor.pullSmoothHandleAt(m_pathLine, floating - 1, device(p));
    } else {
        // The floating point follows the pointer and snaps to an open end under it.
        PointD at = editor.toPath(device(p));
        // The floating point itself is left out of the hit test, so it cannot snap to itself.
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_OPEN_ENDS, PointRef { m_pathLine, floating });
        if (hit.code == HIT_ANCHOR)
            at = editor.paths().subPaths[size_t(hit.subPath)].points[size_t(hit.point)].anchor;
        sub.points.back() = cornerPoint(at);
    }
    pathsChanged();
}

void CanvasModel::pathLineRelease(Point p)
{
    PathEditor& editor = m_paths.document;
    SubPath& sub = editor.paths().subPaths[size_t(m_pathLine)];
    const int floating = int(sub.points.size()) - 1;
    const PathHit hit = editor.hitTest(device(p), HIT_MODE_OPEN_ENDS, PointRef { m_pathLine, floating });
    // Joining needs two points before the floating one: on the first segment, [start, floating], a
    // release on an open end does not join.
    if (floating >= 2 && hit.code == HIT_ANCHOR) {
        // Released on an open end: the line is joined there and ends.
        m_lineEnd = hit;
        finishPathLine();
        return;
    }
    // Otherwise the release position becomes the floating point's place and the line waits.
    sub.points.back() = cornerPoint(editor.toPath(device(p)));
    setMode(DRAG_POLYLINE_WAITING);
    pathsChanged();
}

void CanvasModel::finishPathLine()
{
    PathSet& set = m_paths.document.paths();
    const int line = m_pathLine;
    SubPath& sub = set.subPaths[size_t(line)];
    sub.points.pop_back(); // the floating point
    // Points that repeat the one before add nothing.
    for (size_t i = sub.points.size(); i-- > 1;)
        if (sub.points[i].anchor == sub.points[i - 1].anchor && sub.points[i].handleState == HANDLE_CORNER)
            sub.points.erase(sub.points.begin() + std::ptrdiff_t(i));
    const std::optional<PathHit> start = m_lineStart, end = m_lineEnd;
    m_pathLine = -1;
    m_lineStart.reset();
    m_lineEnd.reset();
    // A line left with fewer than two points is removed; startPathLine pushed it last, so no other
    // sub-path index moves.
    if (sub.points.size() < 2) {
        set.subPaths.erase(set.subPaths.begin() + line);
    } else {
        auto endAnchor = [&](const PathHit& hit) {
            return set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)].anchor;
        };
        // A closed path has no point repeating its first at its end.
        auto close = [](SubPath& path, bool lineAtLast) {
            path.closed = true;
            if (path.points.size() > 2 && path.points.front().anchor == path.points.back().anchor) {
                if (lineAtLast)
                    path.points.pop_back();
                else
                    path.points.erase(path.points.begin());
            }
        };
        // Worked: a line begun in free space that ends on its own first point closes, its repeated
        // last point dropped.
        if (end && end->subPath == line && !start) {
            close(sub, true); // a line ending on its own first point closes
        } else {
            int target = line;
            bool targetAtLast = true;
            // With a start end, the line's repeated first point is dropped and the line is joined
            // onto that path; the joined path and the end it grew at become the target for the
            // rest.
            if (start) {
                // The line continues the path it started on: it joins that end (which it repeats).
                SubPath& own = set.subPaths[size_t(line)];
                if (own.points.front().anchor == endAnchor(*start))
                    own.points.erase(own.points.begin());
                const bool startAtLast = start->point != 0;
                if (joinEnds(set, start->subPath, startAtLast, line, false)) {
                    target = start->subPath;
                    targetAtLast = startAtLast;
                }
            }
            // Both ends on one path close it; an end on another path is joined after the target's
            // repeated last or first point is dropped.
            if (end && start && end->subPath == start->subPath) {
                close(set.subPaths[size_t(target)], targetAtLast); // both ends of one path met
            } else if (end && end->subPath != line) {
                SubPath& own = set.subPaths[size_t(target)];
                const PointD meet = endAnchor(*end);
                if ((targetAtLast ? own.points.back() : own.points.front()).anchor == meet) {
                    if (targetAtLast)
                        own.points.pop_back();
                    else
                        own.points.erase(own.points.begin());
                }
                joinEnds(set, target, targetAtLast, end->subPath, end->point != 0);
            }
        }
    }
    endDrag();
    recordPathChange();
    pathsChanged();
}

void CanvasModel::pathLineBack()
{
    PathSet& set = m_paths.document.paths();
    SubPath& sub = set.subPaths[size_t(m_pathLine)];
    // Worked: [a, b, floating] becomes [a, floating]; [a, floating] becomes [floating], so the
    // line is dropped, the drag ends and recordPathChange compares with the snapshot.
    if (sub.points.size() >= 2)
        sub.points.erase(sub.points.end() - 2);
    if (sub.points.size() < 2) {
        set.subPaths.erase(set.subPaths.begin() + m_pathLine);
        m_pathLine = -1;
        m_lineStart.reset();
        m_lineEnd.reset();
        endDrag();
        recordPathChange();
    }
    pathsChanged();
}

// The clamp allows 0 up to the width and height inclusive, so a point can sit on the image's far
// edge.
void CanvasModel::pathMove(Point p)
{
    PathEditor& editor = m_paths.document;
    // The pointer is kept within the image while paths are dragged.
    const Point clamped { std::clamp(p.x, 0, m_doc.image().width()),
        std::clamp(p.y, 0, m_doc.image().height()) };
    const PointD now = device(clamped);
    // Anchors, sub-paths and groups move by the step since the last move; handles are set to the
    // pointer's position itself.
    const PointD delta { now.x - m_pathLast.x, now.y - m_pathLast.y };
    const PathHit& hit = editor.hit;
    switch (m_drag.mode) {
    case DRAG_PATH_ANCHOR:
        editor.moveSelectionBy(delta);
        break;
    case DRAG_PATH_HANDLE:
        editor.setControlAt(hit.subPath, hit.point, 1, now);
        break;
    case DRAG_PATH_OTHER_HANDLE:
        editor.setControlAt(hit.subPath, hit.point, 2, now);
        break;
    case DRAG_CHANGE_HANDLE:
        editor.pullSmoothHandleAt(hit.subPath, hit.point, now);
        break;
    case DRAG_PATH_SUBPATH:
        moveSubPath(editor.paths(), hit.subPath, editor.deltaToPath(delta));
        break;
    case DRAG_PATH_GROUP:
        moveGroup(editor.paths(), hit.group, editor.deltaToPath(delta));
        break;
    default:
        break;
    }
    m_pathLast = now;
    m_drag.current = clamped;
    pathsChanged();
}

void CanvasModel::takePathSnapshot()
{
    // m_pathEdit is true only when the snapshot could be saved; without it recordPathChange does
    // nothing.
    m_pathEdit = m_paths.document.saveRecords(m_pathSnapshot);
}

void CanvasModel::recordPathChange()
{
    if (!m_pathEdit)
        return;
    // Cleared first, so one snapshot gives at most one entry.
    m_pathEdit = false;
    MemoryBlock after;
    if (!m_paths.document.saveRecords(after)) {
        platform::showMessage(str::kPathHistoryFailed);
        m_pathSnapshot.release();
        return;
    }
    // Byte-equal records mean no change and no entry.
    const bool same = after.size() == m_pathSnapshot.size()
        && std::equal(after.bits(), after.bits() + after.size(), m_pathSnapshot.bits());
    if (!same) {
        // Documents keep their paths: any change but a new selection must be saved.
        const bool modifies = !differOnlyInSelection(
            { m_pathSnapshot.bits(), m_pathSnapshot.size() }, { after.bits(), after.size() });
        // Worked: selecting a point changes only selection records, so the entry is added with
        // modifies false and the document stays unmodified; moving the point sets modifies.
        m_doc.setPathBlock(after);
        HistoryGroup group(m_history);
        auto entry = std::make_unique<HistoryEntry>(TAG_PATH, 0, modifies);
        const int level = m_history.limits().compressLevel;
        // Blocks go in as before, then after; replayPaths reads them in that order.
        if (entry->putBlock(m_pathSnapshot, level) && entry->putBlock(after, level))
            m_history.add(std::move(entry));
        if (modifies)
            setDocumentModified(true);
    }
    m_pathSnapshot.release();
}

bool CanvasModel::replayPaths(bool undo, HistoryEntry& entry)
{
    MemoryBlock block;
    // Undo reads only the first block, the records before the change; redo reads past it into the
    // second, the records after.
    if (!entry.getBlock(block) || (!undo && !entry.getBlock(block)))
        return false;
    if (!m_paths.document.loadRecords(block))
        return false;
    m_doc.setPathBlock(block);
    pathsChanged();
    return true;
}

} // namespace pnix
