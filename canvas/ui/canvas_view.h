#pragma once
// CPnixView: the document's one canvas window. Shows the image through the shading renderer at
// zooms from 1/16 to 32 times, scrolls, turns pointer events into image positions for the canvas
// model (which does every gesture and command) and draws the model's drag state over the picture.
// One ViewTransform places the image for drawing, input and overlays.
//
// The lit picture is defined per image pixel, so it is shaded at 1:1 into an image-sized cache,
// with a pyramid of halvings for reduced zooms; a change re-shades only its own rectangle into
// the cache and the pyramid. The paint event samples them (magnified: nearest pixel; reduced: an
// area average from the next finer level) and draws the overlays (rubber bands, polylines, paths)
// over them, so scrolling and zooming never shade and nothing is shaded whole while painting.
// A light tried out (the preview light) only marks the cache stale: each paint shades the stale
// tiles it shows, so the picture follows a dragged light at the cost of what shows.
#include "canvas/canvas_model.h"
#include "canvas/ui/selection_outline.h"
#include "canvas/view_transform.h"
#include "core/rect.h"
#include "paint/tool_options.h"
#include "paths/path_editor.h"
#include "resources/commands.h"
#include "shell/page_arrangement.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <functional>
#include <optional>

class QTabletEvent;

namespace pnix {

class Clipboard;

class CPnixDoc;
class DrawingColours;
class SettingsStore;
struct ApplicationState;

// The command ids of the tool bar's tools, by tool index.
int toolCommandId(int tool);
// The tool of a command id, or -1.
int toolOfCommand(int id);

class CPnixView : public QAbstractScrollArea, public CommandHandler {
    Q_OBJECT
public:
    CPnixView(CPnixDoc& doc, History& history, ApplicationState& state, SettingsStore& store,
        QWidget* parent = nullptr);
    ~CPnixView() override;

    CanvasModel& model() { return m_model; }
    const CanvasModel& model() const { return m_model; }
    // The pen strokes are painted with (and its built tips); none refuses stroked shapes. The
    // pointer shows its outline.
    void setPen(const Pen* pen, const PenTips* tips);
    StrokePipeline& pipeline() { return m_model.pipeline(); }
    void setDrawingColours(DrawingColours* colours) { m_model.setDrawingColours(colours); }
    // The tool options of a tool (shape, modes, centre and square options).
    using OptionsQuery = CanvasModel::OptionsQuery;
    void setOptionsQuery(OptionsQuery query) { m_model.setOptionsQuery(std::move(query)); }
    // Called when the view has deferred work (the application then runs viewIdle).
    void setIdleRequest(std::function<void()> request) { m_requestIdle = std::move(request); }
    // The clipboard that copy, cut and paste use (none: they stay disabled); it must outlive
    // the view.
    void setClipboard(Clipboard* clipboard) { m_clipboard = clipboard; }
    // Told the pointer position text ("%4d,%4d"), the modified flag and tool changes.
    void setPositionListener(std::function<void(const QString&)> listener)
    {
        m_position = std::move(listener);
    }
    void setModifiedListener(std::function<void(bool)> listener) { m_modified = std::move(listener); }
    void setToolListener(std::function<void(int tool)> listener) { m_toolChanged = std::move(listener); }
    // Told the zoom as the status bar shows it ("200%").
    void setZoomListener(std::function<void(const QString&)> listener);
    // Told the numbers of the information panel: the pixel under the pointer (under the current
    // point while a freehand stroke is drawn, and again after an action changed it), the position
    // and the operation's start. Whether the panel is on screen is the listener's business.
    void setInfoListener(std::function<void(const InfoInput&)> listener) { m_info = std::move(listener); }

    // After New, Open, Close and Revert.
    void OnInitialUpdate();
    // One unit of the idle work; true while more remains.
    bool viewIdle() { return m_model.idle(); }
    bool hasNoImage() const { return m_model.hasNoImage(); }
    int dragMode() const { return m_model.dragMode(); }
    int currentTool() const { return m_model.currentTool(); }
    int currentShape() const { return m_model.currentShape(); }
    void setCentring(bool centre);
    // Redraws an image rectangle (grown by one pixel) or, without one, everything.
    void invalidateImageRect(std::optional<Rect> r = std::nullopt) { m_model.invalidateImageRect(r); }
    void redrawAll() { invalidateImageRect(); }
    void setDocumentModified(bool modified) { m_model.setDocumentModified(modified); }
    // Makes `tool` current (tool bar, Ctrl+D); indexes outside 0..9 or the current one are ignored.
    void selectTool(int tool) { m_model.selectTool(tool); }
    // Copies the edit target into strokeBase (kind 4: the current tool's target).
    bool prepareStrokeBase(int kind, bool refresh, std::optional<Rect> r = std::nullopt)
    {
        return m_model.prepareStrokeBase(kind, refresh, r);
    }
    // Records a change made outside a stroke as one undoable difference and refreshes strokeBase.
    void commitTargetChange(int kind, const Rect& r) { m_model.commitTargetChange(kind, r); }
    // The cursor for the tool, shape and modifiers now held.
    void updateCursor();
    // Image pixel under a viewport point, the viewport point on an image pixel's centre and the
    // viewport rectangle covering image pixels.
    Point imagePoint(QPoint viewportPoint) const;
    QPoint viewportPoint(Point imagePoint) const;
    QRect viewportRect(const Rect& imageRect) const;
    const ViewTransform& transform() const { return m_transform; }
    // Device pixels per image pixel; setZoom keeps the viewport's centre, zoomAbout the image
    // point under a viewport position.
    double zoom() const { return m_transform.zoom(); }
    void setZoom(double zoom);
    void zoomAbout(double zoom, QPointF viewportPosition);
    void zoomIn() { setZoom(m_transform.zoomInStep()); }
    void zoomOut() { setZoom(m_transform.zoomOutStep()); }
    // Fits the image to the viewport and keeps it fitted as the window is resized, until another
    // zoom is chosen.
    void zoomToFit();
    bool fitting() const { return m_fitting; }
    // Scrolls so that the viewport's top-left device pixel is `scroll` into the zoomed image.
    void setScroll(Point scroll);
    // The tool options' "描画を実行する": strokes or fills the document's paths, or fills the
    // whole image, by the current shape.
    void applyToAll() { m_model.applyToAll(); }
    // The document's paths and the work list.
    PathLists& pathLists() { return m_model.pathLists(); }
    // Exports (colour, height, shaded, seamless shaded, selection) to a named file without the
    // dialog.
    bool exportTo(int commandId, const std::string& path);
    // Reads a file as the selection without the dialog, inverted under PasteSelectMode.
    bool importSelection(const std::string& path);
    // The path export and import and the picture imports (PASTE_IMAGE, PASTE_HEIGHT) without
    // the dialog.
    bool exportPaths(const std::string& path);
    bool importPaths(const std::string& path);
    bool importImage(const std::string& path, int kind);
    // The selection outlines' animation: one step now (what the 100 ms timer does), and whether
    // the timer runs: while nothing is dragged, something is selected, the main window or a tool
    // window is active and no tool window holds it (controlServices().outlineTimer).
    void outlineTick();
    bool outlineTimerRunning() const { return m_outlineTimer.isActive(); }
    // Shows the canvas lit by `light` instead of the document's light (copied; null goes back to
    // the document's). The picture is shaded again at the next paint, only as far as it shows, so
    // calls that come faster than paints cost nothing but the last. Saves and exports keep the
    // document's light.
    void setPreviewLight(const LightSettings* light);
    // Takes `light` into the document (the shading settings' apply) and redraws everything.
    void applyLight(const LightSettings& light) { m_model.applyLight(light); }

    // CommandHandler
    bool handlesCommand(int id) const override;
    void executeCommand(int id) override;
    CommandState commandState(int id) const override;

    // The viewport's picture without the overlays, in device pixels (tests and benchmarks).
    const QImage& cachedPicture();
    // The shaded image at 1:1 and its level-th halving (level 0 is the shaded image). Parts not
    // shown since the light last changed, and halvings while the zoom shows none, may still hold
    // the picture of an earlier light.
    const QImage& shadedLevel(int level) const;
    int shadedLevelCount() const { return 1 + int(m_levels.size()); }
    // Re-shades the whole image into the cache now.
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
    void wheelEvent(QWheelEvent* event) override;
    // The viewport's tablet events: a stroke with the pen's pressure, with the eraser end as the
    // eraser tool while it touches. Accepted, so that no mouse events are made from them.
    bool viewportEvent(QEvent* event) override;

private:
    void tabletInput(QTabletEvent* event);

    // The one conversion of pointer positions: a viewport point to the model's image position.
    QuarterPoint imagePosition(QPointF viewportPoint) const;
    QPointF viewportPointF(double imageX, double imageY) const;
    // Takes the image and viewport sizes and the device pixel ratio into the transform.
    void updateTransform();
    void updateScrollRange();
    void zoomChanged();
    // Shades an image rectangle into the cache and, unless told not to, into its halvings.
    void renderRect(const Rect& imageRect, bool withHalvings = true);
    // Marks the whole cache as shaded with another light, for shadeShown to catch up.
    void markAllStale();
    // Shades the stale tiles of the cache that the viewport shows, and averages their halvings
    // when the zoom shows one.
    void shadeShown();
    // The pyramid level the zoom shows and, in `scale`, device pixels per pixel of that level.
    int shownLevel(double* scale) const;
    // Averages each level of the pyramid again over the image rectangle.
    void updateLevels(const Rect& imageRect);
    // Composes the device rectangle of the viewport's picture into m_screen.
    void composeScreen(const Rect& deviceRect) const;
    void updateImageArea(const Rect& imageRect);
    void updateOverlay();
    QRect overlayBounds() const;
    void showCursor(CanvasCursor cursor);
    // The pen's outline shown changes with the pen's size, the zoom and the screen.
    struct BrushCursorKey {
        int penSize = 0;
        double zoom = 0;
        double ratio = 0;
        bool operator==(const BrushCursorKey&) const = default;
    };
    BrushCursorKey brushCursorKey() const;
    // Redraws the pen's outline when it shows and is out of date (the pen editor changes the size
    // while the pointer is away).
    void followBrushCursor();
    void drawPaths(QPainter& painter, const PathEditor& editor) const;
    void exportCommand(int id);
    void importSelectionCommand();
    // Path cut, copy, paste, export and import, and the picture imports.
    void runExchangeCommand(int commandId);
    bool exchangeEnabled(int commandId) const;
    void clipboardCommand(int commandId);
    void imageCommand(int commandId);
    // The commands with a dialog: the floating picture's settings, the canvas size and the two
    // background removals.
    void imageDialog(int commandId);
    // The selection changed inside an image rectangle: its outlines there are drawn again.
    void selectionShown(const Rect& imageRect);
    void updateOutlineTimer();
    // Draws the outlines (and a dragged selection's) into the device rectangle of m_screen.
    void drawOutlines(const Rect& deviceRect) const;

    CanvasModel m_model;
    int m_toolBeforeEraser = -1; // the tool to go back to when the stylus's eraser end lifts
    ApplicationState& m_state;
    SettingsStore& m_store;
    CPnixDoc& m_doc;
    std::function<void()> m_requestIdle;
    Clipboard* m_clipboard = nullptr;
    std::function<void(const QString&)> m_position;
    std::function<void(bool)> m_modified;
    std::function<void(int)> m_toolChanged;
    std::function<void(const InfoInput&)> m_info;
    std::function<void(const QString&)> m_zoomText;

    ViewTransform m_transform;
    const Pen* m_pen = nullptr;
    std::optional<BrushCursorKey> m_brushShown; // the outline the pointer shows, if it shows one
    QImage m_cache; // the shaded image at 1:1
    std::vector<QImage> m_levels; // m_levels[i]: the shaded image halved i + 1 times
    // Per 64 x 64 tile of the image (rows of m_staleColumns): whether the cache and the halvings
    // over it show the light shown (kTileFresh, kTileUnshaded, kTileUnaveraged). Whole tiles keep
    // every level of the pyramid over them of one light.
    std::vector<uint8_t> m_staleTiles;
    int m_staleColumns = 0;
    bool m_anyStale = false;
    mutable QImage m_screen; // the viewport's picture in device pixels
    QRect m_overlayShown; // viewport area of the overlay last drawn
    bool m_syncingBars = false; // the scroll bars are being set from the transform
    bool m_fitting = false; // the zoom follows the viewport's size
    QTimer m_outlineTimer;
    OutlineTiles m_outlineTiles; // where an animation step repaints
    bool m_outlineHeld = false; // a tool window stopped the animation
};

} // namespace pnix
