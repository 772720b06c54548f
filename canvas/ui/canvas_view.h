#pragma once
// CPnixView: the document's one canvas. Shows the image at 1:1 through the shading renderer,
// turns pointer input into tool actions by drag mode, and answers the canvas commands (undo,
// redo, exports, tools, light direction).
//
// Drawing keeps a shaded copy of the visible part of the image (the cache); a change re-shades
// only its own rectangle into the cache, and the paint event copies the cache and draws the
// overlays (rubber bands, polylines, paths) over it, so nothing is redrawn whole while painting.
#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "document/history.h"
#include "canvas/stroke_pipeline.h"
#include "core/rect.h"
#include "paint/tool_options.h"
#include "paths/path_editor.h"
#include "shading/renderer.h"
#include "shell/page_arrangement.h"
#include "resources/commands.h"

namespace pnix {

class CPnixDoc;
class DrawingColours;
class SettingsStore;
struct ApplicationState;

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
    DRAG_PATH_BAND = 20,
    DRAG_SLIDE = 22,
};

// The command ids of the tool bar's tools, by tool index.
int toolCommandId(int tool);
// The tool of a command id, or -1.
int toolOfCommand(int id);

class CPnixView : public QAbstractScrollArea, public ViewReplayer, public CommandHandler {
    Q_OBJECT
public:
    CPnixView(CPnixDoc& doc, History& history, ApplicationState& state, SettingsStore& store,
              QWidget* parent = nullptr);
    ~CPnixView() override;

    // The pen strokes are painted with (and its built tips); none refuses stroked shapes.
    void setPen(const Pen* pen, const PenTips* tips)
    {
        m_pen = pen;
        m_tips = tips;
    }
    StrokePipeline& pipeline() { return m_pipeline; }
    void setDrawingColours(DrawingColours* colours) { m_colours = colours; }
    // The tool options of a tool (shape, modes, centre and square options).
    using OptionsQuery = std::function<const ToolOptions&(int tool)>;
    void setOptionsQuery(OptionsQuery query) { m_options = std::move(query); }
    // Called when the view has deferred work (the application then runs viewIdle).
    void setIdleRequest(std::function<void()> request) { m_requestIdle = std::move(request); }
    // Told the pointer position text ("%4d,%4d"), the modified flag and tool changes.
    void setPositionListener(std::function<void(const QString&)> listener) { m_position = std::move(listener); }
    void setModifiedListener(std::function<void(bool)> listener) { m_modified = std::move(listener); }
    void setToolListener(std::function<void(int tool)> listener) { m_toolChanged = std::move(listener); }
    // Told the numbers of the information panel: the pixel under the pointer (under the current
    // point while a freehand stroke is drawn, and again after an action changed it), the position
    // and the operation's start. Whether the panel is on screen is the listener's business.
    void setInfoListener(std::function<void(const InfoInput&)> listener) { m_info = std::move(listener); }

    // After New, Open, Close and Revert.
    void OnInitialUpdate();
    // One unit of the idle work; true while more remains.
    bool viewIdle();
    bool hasNoImage() const { return m_noImage; }
    int dragMode() const { return m_mode; }
    int currentTool() const;
    int currentShape() const;
    void setCentring(bool centre);
    // Redraws an image rectangle (grown by one pixel) or, without one, everything.
    void invalidateImageRect(std::optional<Rect> r = std::nullopt);
    void redrawAll() { invalidateImageRect(); }
    void setDocumentModified(bool modified);
    // Makes `tool` current (tool bar, Ctrl+D); indexes outside 0..9 or the current one are ignored.
    void selectTool(int tool);
    // Copies the edit target into strokeBase (kind 4: the current tool's target).
    bool prepareStrokeBase(int kind, bool refresh, std::optional<Rect> r = std::nullopt);
    // Records a change made outside a stroke as one undoable difference and refreshes strokeBase.
    void commitTargetChange(int kind, const Rect& r);
    // The cursor for the tool, shape and modifiers now held.
    void updateCursor();
    // Image position of a viewport point, and the viewport point (or rectangle) of an image one.
    Point imagePoint(QPoint viewportPoint) const;
    QPoint viewportPoint(Point imagePoint) const;
    QRect viewportRect(const Rect& imageRect) const;
    // The tool options' "描画を実行する": strokes or fills the document's paths, or fills the
    // whole image, by the current shape.
    void applyToAll();
    // The document's paths and the work list.
    PathLists& pathLists() { return m_paths; }
    // Exports (colour, height, shaded, seamless shaded) to a named file without the dialog.
    bool exportTo(int commandId, const std::string& path);

    // ViewReplayer
    ChannelImage* differenceTarget(DifferenceTarget target) override;
    void differenceApplied(DifferenceTarget target, const Rect& r) override;
    bool replayView(bool undo, HistoryEntry& entry) override;

    // CommandHandler
    bool handlesCommand(int id) const override;
    void executeCommand(int id) override;
    CommandState commandState(int id) const override;

    // The shaded picture of the visible part as last drawn (tests and benchmarks).
    const QImage& cachedPicture() const { return m_cache; }
    // Re-shades the whole visible part into the cache now.
    void renderAll();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Point origin() const;  // viewport position of image pixel (0, 0)
    void updateScrollRange();
    void renderRect(const Rect& imageRect);
    void updateImageArea(const Rect& imageRect);
    void updateOverlay();
    QRect overlayBounds() const;
    void leftPress(Point p, Qt::KeyboardModifiers modifiers);
    void startByShape(Point p);
    void applyRubberShape();
    void fillPolygon(const std::vector<Point>& points);
    void finishPolyline();
    void rightPress(Point p, Qt::KeyboardModifiers modifiers);
    void endDrag();
    // Tells the information listener about image point p in the current drag mode.
    void reportInfo(Point p);
    // Path editing: the shape a path gesture uses with the modifiers held, the press, and the
    // history record around each edit.
    int pathShape(int shape, Qt::KeyboardModifiers modifiers) const;
    bool pathPress(Point p, int shape, Qt::KeyboardModifiers modifiers);
    void pathMove(Point p);
    void takePathSnapshot();
    void recordPathChange();
    bool replayPaths(bool undo, HistoryEntry& entry);
    void pathCommand(int id);
    void drawPaths(QPainter& painter, const PathEditor& editor) const;
    // A line drawn with the path tool: a new open sub-path whose last point floats with the
    // pointer until the next click fixes it.
    void startPathLine(Point p);
    void pathLineMove(Point p);
    void pathLineRelease(Point p);
    void finishPathLine();
    void pathLineBack();
    void undoRedo(bool undo);
    void exportCommand(int id);
    bool beginAction();
    bool toolEditsImage(int tool) const;

    CPnixDoc& m_doc;
    History& m_history;
    ApplicationState& m_state;
    SettingsStore& m_store;
    StrokePipeline m_pipeline;
    const Pen* m_pen = nullptr;
    const PenTips* m_tips = nullptr;
    DrawingColours* m_colours = nullptr;
    OptionsQuery m_options;
    std::function<void()> m_requestIdle;
    std::function<void(const QString&)> m_position;
    std::function<void(bool)> m_modified;
    std::function<void(int)> m_toolChanged;
    std::function<void(const InfoInput&)> m_info;

    bool m_noImage = true;
    bool m_centre = true;
    int m_mode = DRAG_IDLE;
    int m_actionTool = 0;
    int m_actionShape = 0;
    bool m_centred = false;
    bool m_square = false;
    Point m_start;
    Point m_current;
    std::vector<Point> m_polyline;  // lasso, polygon and line points
    QImage m_cache;                 // shaded picture of the viewport
    QRect m_overlayShown;           // viewport area of the overlay last drawn
    PathLists m_paths;
    MemoryBlock m_pathSnapshot;     // the document's paths before the edit in progress
    bool m_pathEdit = false;        // a path gesture is in progress
    PointD m_pathLast;              // device position of the previous path drag step
    int m_pathLine = -1;            // sub-path of the path-tool line being drawn, or -1
    std::optional<PathHit> m_lineStart;  // the open end the line continues
    std::optional<PathHit> m_lineEnd;    // the open end the line was released on
};

}  // namespace pnix
