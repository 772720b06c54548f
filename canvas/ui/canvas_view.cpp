#include "canvas/ui/canvas_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "document/document.h"
#include "paint/drawing_colours.h"
#include "paint/effects.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"
#include "shell/app_settings.h"
#include "shell/file_dialog_rules.h"
#include "widgets/file_dialogs.h"

namespace pnix {
namespace {

namespace id {
constexpr int ClearHistory = 32886;
constexpr int ExportColour = 32792;
constexpr int ExportHeight = 32857;
constexpr int ExportSelection = 32891;
constexpr int ExportShaded = 32794;
constexpr int ExportSeamless = 32894;
}  // namespace id

// Commands of the canvas whose subsystems (clipboard, selection, floating image, image commands,
// path editing, imports) come later: known here so that they show disabled.
constexpr int kLaterCommands[] = {
    32887, 57634, 57635, 57637, 32806, 32853, 32854, 32813, 32776, 32777, 32778,
    32803, 32804, 57642, 57632, 32772, 32815, 32863, 32864, 32811,
    32812, 32810, 32893, 32898, 32899, 32900, 32949, 32889, 32872, 32873, 32878, 32879, 32877,
    32880, 32881, 32948, 32874, 32855, 32892, id::ExportSelection};

PointD device(Point p) { return {double(p.x), double(p.y)}; }

Polyline toPolyline(const std::vector<Point>& points)
{
    Polyline out;
    out.reserve(points.size());
    for (const Point& p : points)
        out.push_back({double(p.x), double(p.y)});
    return out;
}

// The cache as a device of the renderer: 24-bit blocks land in the 32-bit picture.
class CacheDevice final : public ShadeDevice {
public:
    explicit CacheDevice(QImage& image) : m_image(image) {}
    bool isVisible(const Rect& r) const override
    {
        return !r.intersected({0, 0, m_image.width(), m_image.height()}).isEmpty();
    }
    void blit24(Point topLeft, int width, int height, const uint8_t* rows, int stride) override
    {
        const int x0 = std::max(0, topLeft.x), x1 = std::min(m_image.width(), topLeft.x + width);
        const int y0 = std::max(0, topLeft.y), y1 = std::min(m_image.height(), topLeft.y + height);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = rows + int64_t(y - topLeft.y) * stride + int64_t(x0 - topLeft.x) * 3;
            auto* d = reinterpret_cast<QRgb*>(m_image.scanLine(y)) + x0;
            for (int x = x0; x < x1; ++x, s += 3)
                *d++ = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
        }
    }

private:
    QImage& m_image;
};

// A small cursor: cross hairs with the tool's letter beside them.
QCursor toolCursor(QChar letter)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int pass = 0; pass < 2; ++pass) {
        painter.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        painter.drawLine(8, 1, 8, 15);
        painter.drawLine(1, 8, 15, 8);
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(15, 15, 17, 17), Qt::AlignCenter, QString(letter));
    painter.setPen(Qt::black);
    painter.drawText(QRect(14, 14, 17, 17), Qt::AlignCenter, QString(letter));
    painter.end();
    return QCursor(pixmap, 8, 8);
}

}  // namespace

int toolCommandId(int tool)
{
    return tool >= 0 && tool < kToolTableSize ? kToolRows[size_t(tool)].commandId : 0;
}

int toolOfCommand(int id)
{
    for (int tool = 0; tool < kToolTableSize; ++tool)
        if (kToolRows[size_t(tool)].commandId == id)
            return tool;
    return -1;
}

CPnixView::CPnixView(CPnixDoc& doc, History& history, ApplicationState& state, SettingsStore& store,
                     QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_history(history), m_state(state), m_store(store),
      m_pipeline(doc, history)
{
    StrokePipeline::Listener listener;
    listener.redraw = [this](const Rect& r) { updateImageArea(r); };
    listener.documentModified = [this] { setDocumentModified(true); };
    m_pipeline.setListener(std::move(listener));
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_history.setViewReplayer(this);
    m_history.setDragQuery([this] { return m_mode != DRAG_IDLE; });
    m_history.setReplayer(TAG_PATH, [this](bool undo, HistoryEntry& entry) { return replayPaths(undo, entry); });
    m_centre = state.settings.centerViewMode;
}

CPnixView::~CPnixView()
{
    m_history.setViewReplayer(nullptr);
    m_history.setDragQuery({});
    m_history.setReplayer(TAG_PATH, {});
}

int CPnixView::currentTool() const
{
    return std::clamp(m_state.command, 0, kToolTableSize - 1);
}

int CPnixView::currentShape() const
{
    return m_options ? m_options(currentTool()).shape : SHAPE_FREEHAND;
}

bool CPnixView::toolEditsImage(int tool) const
{
    return toolRow(tool).editTarget == TARGET_IMAGE;
}

void CPnixView::OnInitialUpdate()
{
    m_noImage = m_doc.hasNoImage();
    m_mode = DRAG_IDLE;
    m_polyline.clear();
    if (m_noImage)
        m_history.clearAll();
    else
        m_history.reset();
    m_centre = m_state.settings.centerViewMode;
    m_paths.document.clear();
    m_paths.work.clear();
    m_pathEdit = false;
    m_pathLine = -1;
    if (!m_noImage) {
        m_paths.setImageBounds(m_doc.image().width(), m_doc.image().height());
        if (!m_doc.pathBlock().isEmpty())
            m_paths.document.loadRecords(m_doc.pathBlock());
        // New planes: strokeBase is copied afresh from whatever the tool edits.
        m_pipeline.prepareStrokeBase(TARGET_NONE, false);
        prepareStrokeBase(4, false);
    }
    updateScrollRange();
    renderAll();
    viewport()->update();
    updateCursor();
}

void CPnixView::setCentring(bool centre)
{
    m_centre = centre;
    renderAll();
    viewport()->update();
}

Point CPnixView::origin() const
{
    Point o{-horizontalScrollBar()->value(), -verticalScrollBar()->value()};
    if (m_noImage)
        return o;
    const QSize v = viewport()->size();
    const int w = m_doc.image().width(), h = m_doc.image().height();
    if (m_centre && v.width() > w)
        o.x = (v.width() - w) / 2;
    if (m_centre && v.height() > h)
        o.y = (v.height() - h) / 2;
    return o;
}

Point CPnixView::imagePoint(QPoint p) const
{
    const Point o = origin();
    return {p.x() - o.x, p.y() - o.y};
}

QPoint CPnixView::viewportPoint(Point p) const
{
    const Point o = origin();
    return {p.x + o.x, p.y + o.y};
}

QRect CPnixView::viewportRect(const Rect& r) const
{
    return QRect(viewportPoint({r.left, r.top}), QSize(r.width(), r.height()));
}

void CPnixView::updateScrollRange()
{
    const int w = m_noImage ? 1 : m_doc.image().width();
    const int h = m_noImage ? 1 : m_doc.image().height();
    const QSize v = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, w - v.width()));
    horizontalScrollBar()->setPageStep(v.width());
    horizontalScrollBar()->setSingleStep(16);
    verticalScrollBar()->setRange(0, std::max(0, h - v.height()));
    verticalScrollBar()->setPageStep(v.height());
    verticalScrollBar()->setSingleStep(16);
}

void CPnixView::renderAll()
{
    const QSize size = viewport()->size();
    if (m_cache.size() != size)
        m_cache = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_cache.fill(palette().color(QPalette::Button));
    if (m_noImage)
        return;
    const Point o = origin();
    {
        // A one-pixel frame around the image.
        QPainter painter(&m_cache);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(o.x - 1, o.y - 1, m_doc.image().width() + 1, m_doc.image().height() + 1);
    }
    renderRect(m_doc.image().bounds());
}

void CPnixView::renderRect(const Rect& imageRect)
{
    if (m_noImage || m_doc.image().isEmpty() || m_cache.isNull())
        return;
    const Point o = origin();
    const Rect visible{-o.x, -o.y, -o.x + m_cache.width(), -o.y + m_cache.height()};
    const Rect r = imageRect.intersected(m_doc.image().bounds()).intersected(visible);
    if (r.isEmpty())
        return;
    CacheDevice device(m_cache);
    ShadeRequest request;
    if (!m_doc.image().describe(request.source))
        return;
    request.device = &device;
    request.sourceRect = r;
    request.destination = {r.left + o.x, r.top + o.y};
    request.light = &m_doc.lightSettings();
    renderShading(request);
}

void CPnixView::updateImageArea(const Rect& imageRect)
{
    renderRect(imageRect);
    viewport()->update(viewportRect(imageRect));
}

void CPnixView::invalidateImageRect(std::optional<Rect> r)
{
    if (!r) {
        renderAll();
        viewport()->update();
        return;
    }
    updateImageArea(r->grown(1));
}

void CPnixView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    renderAll();
}

void CPnixView::scrollContentsBy(int, int)
{
    renderAll();
    viewport()->update();
}

QRect CPnixView::overlayBounds() const
{
    Rect r;
    switch (m_mode) {
    case DRAG_PATH_BAND:
        r = Rect{m_start.x, m_start.y, m_current.x, m_current.y}.normalized();
        r.right += 1;
        r.bottom += 1;
        break;
    case DRAG_RECT_WAITING:
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_WAITING:
    case DRAG_ELLIPSE_DRAGGED: {
        r = shapeRectangle(m_start, m_current, m_centred, m_square);
        r.right += 1;
        r.bottom += 1;
        break;
    }
    case DRAG_LASSO:
    case DRAG_SEGMENT_PRESSED:
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED:
        for (const Point& p : m_polyline)
            r = r.united({p.x, p.y, p.x + 1, p.y + 1});
        break;
    default:
        return {};
    }
    return viewportRect(r).adjusted(-2, -2, 2, 2);
}

void CPnixView::updateOverlay()
{
    const QRect now = overlayBounds();
    viewport()->update(m_overlayShown.united(now));
    m_overlayShown = now;
}

void CPnixView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.drawImage(event->rect(), m_cache, event->rect());
    if (m_noImage)
        return;
    // Overlays invert what lies under them, so they show on any picture.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const Point o = origin();
    drawPaths(painter, m_paths.document);
    switch (m_mode) {
    case DRAG_PATH_BAND: {
        const Rect r = Rect{m_start.x, m_start.y, m_current.x, m_current.y}.normalized();
        painter.drawRect(viewportRect(r));
        break;
    }
    case DRAG_RECT_WAITING:
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_WAITING:
    case DRAG_ELLIPSE_DRAGGED: {
        const Rect r = shapeRectangle(m_start, m_current, m_centred, m_square);
        const QRect band = viewportRect(r);
        if (m_mode == DRAG_RECT_WAITING || m_mode == DRAG_RECT_DRAGGED)
            painter.drawRect(band);
        else
            painter.drawEllipse(band);
        break;
    }
    case DRAG_LASSO:
    case DRAG_SEGMENT_PRESSED:
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED: {
        QPolygon polygon;
        for (const Point& p : m_polyline)
            polygon << QPoint(p.x + o.x, p.y + o.y);
        painter.drawPolyline(polygon);
        break;
    }
    default:
        break;
    }
}

// --- pointer ------------------------------------------------------------------------------------

void CPnixView::mousePressEvent(QMouseEvent* event)
{
    const Point p = imagePoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        leftPress(p, event->modifiers());
    else if (event->button() == Qt::RightButton)
        rightPress(p, event->modifiers());
}

void CPnixView::leftPress(Point p, Qt::KeyboardModifiers modifiers)
{
    if (m_noImage)
        return;
    const int tool = currentTool();
    const ToolRow& row = toolRow(tool);
    if (!(row.flags & (TOOL_SHAPES | TOOL_SLIDE_DRAG)))
        return;
    switch (m_mode) {
    case DRAG_IDLE:
        break;
    case DRAG_POLYLINE_WAITING:
        if (m_pathLine >= 0) {
            // The floating point is fixed here and a new one floats from it.
            SubPath& sub = m_paths.document.paths().subPaths[size_t(m_pathLine)];
            const PointD at = m_paths.document.toPath(device(p));
            sub.points.back() = cornerPoint(at);
            sub.points.push_back(cornerPoint(at));
            m_mode = DRAG_SEGMENT_PRESSED;
            viewport()->update();
            return;
        }
        m_polyline.back() = p;
        m_current = p;
        m_mode = DRAG_SEGMENT_PRESSED;
        updateOverlay();
        return;
    case DRAG_RECT_WAITING:
    case DRAG_ELLIPSE_WAITING:
        m_current = p;
        applyRubberShape();
        if (!m_centred)
            endDrag();
        updateOverlay();
        return;
    default:
        return;
    }

    m_actionTool = tool;
    m_actionShape = tool == TOOL_SLIDE ? SHAPE_MOVE : currentShape();
    const ToolOptions options = m_options ? m_options(tool) : defaultToolOptions(tool);
    m_centred = (shapeFlags(m_actionShape) & SHAPE_CENTRE) && fromCentreOf(options);
    m_square = (shapeFlags(m_actionShape) & SHAPE_SQUARE) && squareOf(options);
    m_start = m_current = p;
    if (tool == TOOL_SLIDE) {
        prepareStrokeBase(TARGET_IMAGE, false);
        m_mode = DRAG_SLIDE;
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    // The selection and the floating image are not part of this canvas yet.
    if (tool == TOOL_SELECT)
        return;
    if (tool == TOOL_PATH)
        m_actionShape = pathShape(m_actionShape, modifiers);
    // Path gestures: every shape of the path tool but the frames, and move, path stroke and
    // path fill with the other tools.
    const bool frame = m_actionShape == SHAPE_RECTANGLE_FRAME || m_actionShape == SHAPE_ELLIPSE_FRAME;
    if ((tool == TOOL_PATH && !frame) || m_actionShape == SHAPE_MOVE || (shapeFlags(m_actionShape) & SHAPE_ON_PATHS)) {
        if (pathPress(p, m_actionShape, modifiers))
            updateOverlay();
        return;
    }
    if (m_actionShape > SHAPE_MOVE || m_actionShape == SHAPE_WHOLE)
        return;
    if (tool == TOOL_PATH) {
        // Frames drawn with the path tool become paths.
        takePathSnapshot();
        m_mode = m_actionShape == SHAPE_RECTANGLE_FRAME ? DRAG_RECT_PRESSED : DRAG_ELLIPSE_PRESSED;
        updateOverlay();
        return;
    }
    if (!beginAction())
        return;
    startByShape(p);
}

bool CPnixView::beginAction()
{
    StrokeSetup setup;
    setup.tool = m_actionTool;
    setup.options = m_options ? m_options(m_actionTool) : defaultToolOptions(m_actionTool);
    setup.options.shape = m_actionShape;
    setup.pen = m_pen;
    setup.tips = m_tips;
    if (m_colours) {
        setup.drawingColour = uint32_t(m_colours->drawingColour()) & 0xFFFFFFu;
        setup.drawingHeight = m_colours->drawingHeight();
    } else {
        const ToolDrawing defaults = DrawingColours::defaultsFor(m_actionTool);
        setup.drawingColour = uint32_t(defaults.foregroundColour) & 0xFFFFFFu;
        setup.drawingHeight = defaults.drawingHeight;
    }
    // Textures come with the texture list; until then strokes take the drawing values.
    setup.random1 = std::rand() & 0x7FFF;
    setup.random2 = std::rand() & 0x7FFF;
    return m_pipeline.begin(setup);
}

void CPnixView::startByShape(Point p)
{
    switch (m_actionShape) {
    case SHAPE_FREEHAND:
        m_pipeline.press(p);
        m_mode = DRAG_FREEHAND;
        if (m_requestIdle)
            m_requestIdle();
        break;
    case SHAPE_LASSO:
        m_polyline.assign(1, p);
        m_mode = DRAG_LASSO;
        break;
    case SHAPE_LINE:
    case SHAPE_POLYGON_FILL:
        m_polyline = {p, p};  // the fixed start and the moving end
        m_mode = DRAG_SEGMENT_PRESSED;
        break;
    case SHAPE_ELLIPSE_FRAME:
    case SHAPE_ELLIPSE_FILL:
        m_mode = DRAG_ELLIPSE_PRESSED;
        break;
    case SHAPE_RECTANGLE_FRAME:
    case SHAPE_RECTANGLE_FILL:
        m_mode = DRAG_RECT_PRESSED;
        break;
    default:
        break;
    }
    updateOverlay();
}

void CPnixView::mouseMoveEvent(QMouseEvent* event)
{
    const Point p = imagePoint(event->position().toPoint());
    if (!m_noImage && m_position)
        m_position(QString::asprintf("%4d,%4d", p.x, p.y));
    // While a freehand stroke is drawn the idle work reports its current point instead.
    if (m_mode != DRAG_FREEHAND && QGuiApplication::applicationState() == Qt::ApplicationActive)
        reportInfo(p);
    switch (m_mode) {
    case DRAG_FREEHAND:
        m_current = p;
        m_pipeline.move(p);
        if (m_requestIdle)
            m_requestIdle();
        return;
    case DRAG_LASSO:
        if (m_polyline.empty() || !(m_polyline.back() == p))
            m_polyline.push_back(p);
        break;
    case DRAG_SEGMENT_PRESSED:
        m_mode = DRAG_SEGMENT_DRAGGED;
        [[fallthrough]];
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED:
        if (m_pathLine >= 0) {
            pathLineMove(p);
            return;
        }
        m_polyline.back() = p;
        break;
    case DRAG_RECT_PRESSED:
    case DRAG_ELLIPSE_PRESSED:
        if (std::abs(p.x - m_start.x) >= QApplication::startDragDistance() ||
            std::abs(p.y - m_start.y) >= QApplication::startDragDistance()) {
            m_mode = m_mode == DRAG_RECT_PRESSED ? DRAG_RECT_DRAGGED : DRAG_ELLIPSE_DRAGGED;
            m_current = p;
        }
        break;
    case DRAG_IDLE:
    case DRAG_DRAINING:
        return;
    case DRAG_PATH_ANCHOR:
    case DRAG_PATH_HANDLE:
    case DRAG_CHANGE_HANDLE:
    case DRAG_PATH_OTHER_HANDLE:
    case DRAG_PATH_GROUP:
    case DRAG_PATH_SUBPATH:
        pathMove(p);
        return;
    default:
        m_current = p;
        break;
    }
    updateOverlay();
}

void CPnixView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Point p = imagePoint(event->position().toPoint());
    switch (m_mode) {
    case DRAG_FREEHAND:
        m_mode = DRAG_DRAINING;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            m_pipeline.release(p);
            QApplication::restoreOverrideCursor();
        }
        endDrag();
        break;
    case DRAG_LASSO:
        if (!(m_polyline.back() == p))
            m_polyline.push_back(p);
        updateOverlay();
        endDrag();
        if (m_polyline.size() >= 2)
            fillPolygon(m_polyline);
        m_polyline.clear();
        break;
    case DRAG_SEGMENT_PRESSED:
    case DRAG_SEGMENT_DRAGGED: {
        if (m_pathLine >= 0) {
            pathLineRelease(p);
            break;
        }
        // The moving end becomes a fixed point (unless it repeats the one before).
        m_polyline.back() = p;
        if (m_polyline.size() >= 2 && m_polyline[m_polyline.size() - 2] == p)
            m_polyline.pop_back();
        const size_t fixed = m_polyline.size();
        bool complete = false;
        if (m_actionShape == SHAPE_LINE) {
            complete = fixed >= 2;
        } else if (fixed >= 4) {
            const Point first = m_polyline.front();
            if (std::abs(p.x - first.x) <= 2 && std::abs(p.y - first.y) <= 2) {
                m_polyline.back() = first;
                complete = true;
            }
        }
        if (complete) {
            finishPolyline();
        } else {
            m_polyline.push_back(p);
            m_mode = DRAG_POLYLINE_WAITING;
            updateOverlay();
        }
        break;
    }
    case DRAG_RECT_PRESSED:
    case DRAG_ELLIPSE_PRESSED:
        m_mode = m_mode == DRAG_RECT_PRESSED ? DRAG_RECT_WAITING : DRAG_ELLIPSE_WAITING;
        m_current = p;
        updateOverlay();
        break;
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_DRAGGED:
        m_current = p;
        applyRubberShape();
        endDrag();
        updateOverlay();
        break;
    case DRAG_PATH_BAND:
        m_paths.document.selectInsideDevice({double(m_start.x), double(m_start.y)}, {double(p.x), double(p.y)});
        [[fallthrough]];
    case DRAG_PATH_ANCHOR:
    case DRAG_PATH_HANDLE:
    case DRAG_CHANGE_HANDLE:
    case DRAG_PATH_OTHER_HANDLE:
    case DRAG_PATH_GROUP:
    case DRAG_PATH_SUBPATH:
        endDrag();
        updateOverlay();
        recordPathChange();
        break;
    case DRAG_SLIDE: {
        endDrag();
        const int dx = p.x - m_start.x, dy = p.y - m_start.y;
        if ((dx || dy) && slideImage(m_doc.image(), nullptr, dx, dy)) {
            commitTargetChange(TARGET_IMAGE, m_doc.image().bounds());
            invalidateImageRect();
        }
        break;
    }
    default:
        break;
    }
    // The action may have changed the pixel under the pointer.
    reportInfo(p);
}

void CPnixView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_mode == DRAG_POLYLINE_WAITING) {
        finishPolyline();
        return;
    }
    mousePressEvent(event);
}

void CPnixView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_mode == DRAG_POLYLINE_WAITING) {
        finishPolyline();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void CPnixView::finishPolyline()
{
    if (m_pathLine >= 0) {
        finishPathLine();
        return;
    }
    // The last point of a waiting polyline is the moving end, not one of its corners.
    if (m_mode == DRAG_POLYLINE_WAITING && !m_polyline.empty())
        m_polyline.pop_back();
    std::vector<Point> points = std::move(m_polyline);
    m_polyline.clear();
    m_mode = DRAG_IDLE;
    updateOverlay();
    endDrag();
    if (m_actionShape == SHAPE_LINE) {
        if (points.size() >= 2)
            m_pipeline.strokePolylines(std::span<const Polyline>(std::vector<Polyline>{toPolyline(points)}));
    } else if (points.size() >= 3) {
        fillPolygon(points);
    }
}

void CPnixView::applyRubberShape()
{
    const Rect shape = shapeRectangle(m_start, m_current, m_centred, m_square);
    if (m_actionTool == TOOL_PATH) {
        if (m_actionShape == SHAPE_RECTANGLE_FRAME)
            m_paths.document.addRectangle(shape);
        else
            m_paths.document.addEllipse(shape);
        recordPathChange();
        viewport()->update();
        if (m_centred)
            takePathSnapshot();
        return;
    }
    switch (m_actionShape) {
    case SHAPE_RECTANGLE_FILL: m_pipeline.fillRectangleShape(shape); break;
    case SHAPE_ELLIPSE_FILL: m_pipeline.fillEllipseShape(shape); break;
    case SHAPE_RECTANGLE_FRAME: m_pipeline.strokeRectangleFrame(shape); break;
    case SHAPE_ELLIPSE_FRAME: m_pipeline.strokeEllipseFrame(shape); break;
    default: break;
    }
    // A centred shape may be placed again from the same centre.
    if (m_centred)
        beginAction();
}

void CPnixView::fillPolygon(const std::vector<Point>& points)
{
    const std::vector<Polyline> polygons{toPolyline(points)};
    m_pipeline.fillPolygonShape(polygons);
}

void CPnixView::rightPress(Point p, Qt::KeyboardModifiers modifiers)
{
    if (m_noImage)
        return;
    switch (m_mode) {
    case DRAG_IDLE:
        if (m_colours && m_doc.image().bounds().contains(p.x, p.y)) {
            const bool ctrl = modifiers & Qt::ControlModifier;
            m_colours->setDrawingColour(m_doc.image().pixelColour(p.x, p.y), ctrl);
            m_colours->setDrawingHeight(m_doc.image().pixel(p.x, p.y)[3], ctrl);
        }
        return;
    case DRAG_POLYLINE_WAITING:
        if (m_pathLine >= 0) {
            pathLineBack();
            return;
        }
        // Drop the last corner and continue from the one before.
        if (m_polyline.size() >= 2)
            m_polyline.erase(m_polyline.end() - 2);
        if (m_polyline.size() < 2) {
            m_polyline.clear();
            m_mode = DRAG_IDLE;
            endDrag();
        }
        updateOverlay();
        return;
    case DRAG_RECT_WAITING:
    case DRAG_ELLIPSE_WAITING:
        m_mode = DRAG_IDLE;
        updateOverlay();
        endDrag();
        return;
    default:
        return;
    }
}

void CPnixView::endDrag()
{
    m_mode = DRAG_IDLE;
    updateCursor();
}

bool CPnixView::viewIdle()
{
    if (m_noImage || (m_mode != DRAG_FREEHAND && m_mode != DRAG_DRAINING))
        return false;
    const bool more = m_pipeline.idleStep();
    if (m_mode == DRAG_FREEHAND)
        reportInfo(m_current);
    return more;
}

void CPnixView::reportInfo(Point p)
{
    if (!m_info || m_noImage)
        return;
    InfoInput info;
    switch (m_mode) {
    case DRAG_SEGMENT_PRESSED:
    case DRAG_POLYLINE_WAITING:
    case DRAG_SEGMENT_DRAGGED:
        info.kind = InfoKind::Line;
        break;
    case DRAG_RECT_PRESSED:
    case DRAG_RECT_WAITING:
    case DRAG_RECT_DRAGGED:
    case DRAG_ELLIPSE_PRESSED:
    case DRAG_ELLIPSE_WAITING:
    case DRAG_ELLIPSE_DRAGGED:
    case DRAG_PATH_BAND:
        info.kind = InfoKind::Shape;
        break;
    case DRAG_SLIDE:
        info.kind = InfoKind::StartOnly;
        break;
    default:
        info.kind = InfoKind::Position;
        break;
    }
    info.position = p;
    info.end = p;
    // A polyline's line runs from its last fixed corner (the moving end is the last point).
    info.start = info.kind == InfoKind::Line && m_polyline.size() >= 2 ? m_polyline[m_polyline.size() - 2] : m_start;
    info.square = m_square;
    info.fromCentre = m_centred;
    const ChannelImage& image = m_doc.image();
    if (image.bounds().contains(p.x, p.y)) {
        const uint8_t* pixel = image.pixel(p.x, p.y);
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
    m_info(info);
}

// --- targets and history ------------------------------------------------------------------------

bool CPnixView::prepareStrokeBase(int kind, bool refresh, std::optional<Rect> r)
{
    if (m_noImage)
        return false;
    if (kind == 4)
        kind = toolRow(currentTool()).editTarget;
    return m_pipeline.prepareStrokeBase(kind, refresh, r);
}

void CPnixView::commitTargetChange(int kind, const Rect& r)
{
    // An image change reports the modified document through the pipeline's listener.
    m_pipeline.commitTargetChange(kind, r);
}

void CPnixView::setDocumentModified(bool modified)
{
    m_doc.setModified(modified);
    if (m_modified)
        m_modified(modified);
}

ChannelImage* CPnixView::differenceTarget(DifferenceTarget target)
{
    return m_noImage ? nullptr : m_pipeline.differenceTarget(target);
}

void CPnixView::differenceApplied(DifferenceTarget target, const Rect& r)
{
    // The pipeline refreshes strokeBase and redraws the rectangle.
    m_pipeline.differenceApplied(target, r);
}

bool CPnixView::replayView(bool, HistoryEntry&)
{
    // Flips, slides of the selection and the floating image's alpha arrive with their commands.
    return false;
}

void CPnixView::undoRedo(bool undo)
{
    if (m_noImage || m_mode != DRAG_IDLE)
        return;
    BusyStatus busy(undo ? str::kUndoing : str::kRedoing);
    if (undo)
        m_history.undo();
    else
        m_history.redo();
}

// --- tools and cursor ---------------------------------------------------------------------------

void CPnixView::selectTool(int tool)
{
    if (tool < 0 || tool >= kToolTableSize || tool == m_state.command)
        return;
    m_state.previousCommand = m_state.command;
    m_state.command = tool;
    m_state.settings.command = tool;
    if (m_colours)
        m_colours->followTool(tool);
    if (m_toolChanged)
        m_toolChanged(tool);
    prepareStrokeBase(4, false);
    updateCursor();
}

void CPnixView::updateCursor()
{
    if (m_noImage) {
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    const int tool = currentTool();
    if (tool == TOOL_SLIDE) {
        viewport()->setCursor(m_mode == DRAG_SLIDE ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    if (tool == TOOL_FILTER) {
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_state.settings.useCrossCursor) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    // One cursor per tool; the path tool's follow its editing shape (with the modifiers held).
    QChar letter = QChar(u"PSLBEFN W "[tool]);
    if (tool == TOOL_PATH) {
        switch (pathShape(currentShape(), QApplication::queryKeyboardModifiers())) {
        case SHAPE_MOVE: viewport()->setCursor(Qt::SizeAllCursor); return;
        case SHAPE_ADD_POINT: letter = '+'; break;
        case SHAPE_DELETE_POINT: letter = '-'; break;
        case SHAPE_CHANGE_HANDLE: letter = 'H'; break;
        case SHAPE_SPLIT_LINE: letter = 'X'; break;
        default: break;
        }
    }
    static std::map<char16_t, QCursor> cursors;
    auto found = cursors.find(letter.unicode());
    if (found == cursors.end())
        found = cursors.emplace(letter.unicode(), toolCursor(letter)).first;
    viewport()->setCursor(found->second);
}

// --- paths --------------------------------------------------------------------------------------

namespace {

// Clears every point's selection at the outer level, then selects one point and its sub-path.
void selectOnly(PathSet& set, int subPath, int point)
{
    deselectAll(set);
    for (SubPath& sub : set.subPaths)
        for (PathPoint& pt : sub.points)
            pt.setSelected(false);
    SubPath& sub = set.subPaths[size_t(subPath)];
    sub.selected = true;
    sub.points[size_t(point)].setSelected(true);
}

}  // namespace

int CPnixView::pathShape(int shape, Qt::KeyboardModifiers modifiers) const
{
    // Shift before Ctrl before Alt.
    const int key = (modifiers & Qt::ShiftModifier) ? 1 : (modifiers & Qt::ControlModifier) ? 2 : (modifiers & Qt::AltModifier) ? 3 : 0;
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

bool CPnixView::pathPress(Point p, int shape, Qt::KeyboardModifiers modifiers)
{
    PathEditor& editor = m_paths.document;
    PathSet& set = editor.paths();
    const bool ctrl = modifiers & Qt::ControlModifier;
    takePathSnapshot();
    m_pathLast = device(p);
    m_start = m_current = p;
    auto done = [this] {
        recordPathChange();
        viewport()->update();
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
            if (ctrl)
                point.setSelected(!point.selected());
            else if (!point.selected())
                selectOnly(set, hit.subPath, hit.point);
            m_mode = DRAG_PATH_ANCHOR;
            break;
        }
        case HIT_CONTROL1:
        case HIT_CONTROL2:
            m_mode = hit.code == HIT_CONTROL1 ? DRAG_PATH_HANDLE : DRAG_PATH_OTHER_HANDLE;
            break;
        case HIT_SEGMENT: {
            SubPath& sub = set.subPaths[size_t(hit.subPath)];
            sub.selected = ctrl ? !sub.selected : true;
            m_mode = DRAG_PATH_SUBPATH;
            break;
        }
        case HIT_GROUP: {
            PathGroup& group = set.groups[size_t(hit.group)];
            group.selected = ctrl ? !group.selected : true;
            m_mode = DRAG_PATH_GROUP;
            break;
        }
        default:
            if (!ctrl)
                deselectAll(set);
            m_mode = DRAG_PATH_BAND;
            break;
        }
        viewport()->update();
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
            if (!point.selected()) {
                selectOnly(set, hit.subPath, hit.point);
                return done();
            }
            resetHandles(point);
            m_mode = DRAG_CHANGE_HANDLE;
        } else if (hit.code == HIT_CONTROL1 || hit.code == HIT_CONTROL2) {
            makeIndependent(set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)]);
            m_mode = hit.code == HIT_CONTROL1 ? DRAG_PATH_HANDLE : DRAG_PATH_OTHER_HANDLE;
        } else {
            return done();
        }
        viewport()->update();
        return true;
    }
    case SHAPE_SPLIT_LINE: {
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_SEGMENTS);
        if (hit.code == HIT_SEGMENT) {
            SubPath& sub = set.subPaths[size_t(hit.subPath)];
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
        m_pathSnapshot.release();
        m_pathEdit = false;
        return false;
    }
}

void CPnixView::startPathLine(Point p)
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
    sub.points = {cornerPoint(at), cornerPoint(at)};
    set.subPaths.push_back(std::move(sub));
    m_pathLine = int(set.subPaths.size()) - 1;
    m_mode = DRAG_SEGMENT_PRESSED;
    viewport()->update();
}

void CPnixView::pathLineMove(Point p)
{
    PathEditor& editor = m_paths.document;
    SubPath& sub = editor.paths().subPaths[size_t(m_pathLine)];
    const int floating = int(sub.points.size()) - 1;
    if (m_mode == DRAG_SEGMENT_DRAGGED) {
        // With the button held the last fixed point's handles are pulled.
        editor.pullSmoothHandleAt(m_pathLine, floating - 1, device(p));
    } else {
        // The floating point follows the pointer and snaps to an open end under it.
        PointD at = editor.toPath(device(p));
        const PathHit hit = editor.hitTest(device(p), HIT_MODE_OPEN_ENDS, PointRef{m_pathLine, floating});
        if (hit.code == HIT_ANCHOR)
            at = editor.paths().subPaths[size_t(hit.subPath)].points[size_t(hit.point)].anchor;
        sub.points.back() = cornerPoint(at);
    }
    viewport()->update();
}

void CPnixView::pathLineRelease(Point p)
{
    PathEditor& editor = m_paths.document;
    SubPath& sub = editor.paths().subPaths[size_t(m_pathLine)];
    const int floating = int(sub.points.size()) - 1;
    const PathHit hit = editor.hitTest(device(p), HIT_MODE_OPEN_ENDS, PointRef{m_pathLine, floating});
    if (floating >= 2 && hit.code == HIT_ANCHOR) {
        // Released on an open end: the line is joined there and ends.
        m_lineEnd = hit;
        finishPathLine();
        return;
    }
    sub.points.back() = cornerPoint(editor.toPath(device(p)));
    m_mode = DRAG_POLYLINE_WAITING;
    viewport()->update();
}

void CPnixView::finishPathLine()
{
    PathSet& set = m_paths.document.paths();
    const int line = m_pathLine;
    SubPath& sub = set.subPaths[size_t(line)];
    sub.points.pop_back();  // the floating point
    // Points that repeat the one before add nothing.
    for (size_t i = sub.points.size(); i-- > 1;)
        if (sub.points[i].anchor == sub.points[i - 1].anchor && sub.points[i].handleState == HANDLE_CORNER)
            sub.points.erase(sub.points.begin() + std::ptrdiff_t(i));
    const std::optional<PathHit> start = m_lineStart, end = m_lineEnd;
    m_pathLine = -1;
    m_lineStart.reset();
    m_lineEnd.reset();
    if (sub.points.size() < 2) {
        set.subPaths.erase(set.subPaths.begin() + line);
    } else {
        auto endAnchor = [&](const PathHit& hit) { return set.subPaths[size_t(hit.subPath)].points[size_t(hit.point)].anchor; };
        // A line ending on its own first point closes.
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
        if (end && end->subPath == line && !start) {
            close(sub, true);
        } else {
            int target = line;
            bool targetAtLast = true;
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
            if (end && start && end->subPath == start->subPath) {
                close(set.subPaths[size_t(target)], targetAtLast);  // both ends of one path met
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
    viewport()->update();
}

void CPnixView::pathLineBack()
{
    SubPath& sub = m_paths.document.paths().subPaths[size_t(m_pathLine)];
    if (sub.points.size() >= 2)
        sub.points.erase(sub.points.end() - 2);
    if (sub.points.size() < 2) {
        m_paths.document.paths().subPaths.erase(m_paths.document.paths().subPaths.begin() + m_pathLine);
        m_pathLine = -1;
        m_lineStart.reset();
        m_lineEnd.reset();
        endDrag();
        recordPathChange();
    }
    viewport()->update();
}

void CPnixView::pathMove(Point p)
{
    PathEditor& editor = m_paths.document;
    // The pointer is kept within the image while paths are dragged.
    const Point clamped{std::clamp(p.x, 0, m_doc.image().width()), std::clamp(p.y, 0, m_doc.image().height())};
    const PointD now = device(clamped);
    const PointD delta{now.x - m_pathLast.x, now.y - m_pathLast.y};
    const PathHit& hit = editor.hit;
    switch (m_mode) {
    case DRAG_PATH_ANCHOR: editor.moveSelectionBy(delta); break;
    case DRAG_PATH_HANDLE: editor.setControlAt(hit.subPath, hit.point, 1, now); break;
    case DRAG_PATH_OTHER_HANDLE: editor.setControlAt(hit.subPath, hit.point, 2, now); break;
    case DRAG_CHANGE_HANDLE: editor.pullSmoothHandleAt(hit.subPath, hit.point, now); break;
    case DRAG_PATH_SUBPATH: moveSubPath(editor.paths(), hit.subPath, editor.deltaToPath(delta)); break;
    case DRAG_PATH_GROUP: moveGroup(editor.paths(), hit.group, editor.deltaToPath(delta)); break;
    default: break;
    }
    m_pathLast = now;
    m_current = clamped;
    viewport()->update();
}

void CPnixView::takePathSnapshot()
{
    m_pathEdit = m_paths.document.saveRecords(m_pathSnapshot);
}

void CPnixView::recordPathChange()
{
    if (!m_pathEdit)
        return;
    m_pathEdit = false;
    MemoryBlock after;
    if (!m_paths.document.saveRecords(after)) {
        platform::showMessage(str::kPathHistoryFailed);
        m_pathSnapshot.release();
        return;
    }
    const bool same = after.size() == m_pathSnapshot.size() &&
                      std::equal(after.bits(), after.bits() + after.size(), m_pathSnapshot.bits());
    if (!same) {
        m_doc.setPathBlock(after);
        HistoryGroup group(m_history);
        auto entry = std::make_unique<HistoryEntry>(TAG_PATH, 0, false);
        const int level = m_history.limits().compressLevel;
        if (entry->putBlock(m_pathSnapshot, level) && entry->putBlock(after, level))
            m_history.add(std::move(entry));
    }
    m_pathSnapshot.release();
}

bool CPnixView::replayPaths(bool undo, HistoryEntry& entry)
{
    MemoryBlock block;
    if (!entry.getBlock(block) || (!undo && !entry.getBlock(block)))
        return false;
    if (!m_paths.document.loadRecords(block))
        return false;
    m_doc.setPathBlock(block);
    viewport()->update();
    return true;
}

void CPnixView::pathCommand(int commandId)
{
    PathSet& set = m_paths.document.paths();
    takePathSnapshot();
    switch (commandId) {
    case cmd::PathSelectAll: selectAll(set); break;
    case cmd::PathDeselect: deselectAll(set); break;
    case cmd::PathGroup: groupSelected(set); break;
    case cmd::PathUngroup: ungroupSelected(set); break;
    case cmd::PathOpen: setSelectedClosed(set, false); break;
    case cmd::PathClose: setSelectedClosed(set, true); break;
    default: break;
    }
    recordPathChange();
    viewport()->update();
}

void CPnixView::drawPaths(QPainter& painter, const PathEditor& editor) const
{
    const Point o = origin();
    const MapRect& frame = editor.bounds();
    auto at = [&](PointD p) {
        const PointD d = frame.toDevice(p);
        return QPointF(d.x + o.x + 0.5, d.y + o.y + 0.5);
    };
    auto drawSet = [&](const PathSet& set, bool showAll, auto& self) -> void {
        for (const SubPath& sub : set.subPaths) {
            if (sub.points.empty())
                continue;
            QPainterPath curve(at(sub.points.front().anchor));
            for (int i = 0; i < sub.segmentCount(); ++i) {
                const CubicSegment c = segmentOf(sub, i);
                curve.cubicTo(at(c.p1), at(c.p2), at(c.p3));
            }
            painter.drawPath(curve);
            if (!(showAll || sub.selected))
                continue;
            for (const PathPoint& point : sub.points) {
                const QPointF a = at(point.anchor);
                const QRectF box(a.x() - 2.5, a.y() - 2.5, 5, 5);
                if (point.selected()) {
                    painter.fillRect(box, Qt::white);
                    for (int which = 1; which <= 2; ++which) {
                        if (which == 1 ? !point.control1InEffect() : !point.control2InEffect())
                            continue;
                        const QPointF h = at(which == 1 ? point.control1 : point.control2);
                        painter.drawLine(a, h);
                        painter.drawEllipse(h, 2.5, 2.5);
                    }
                } else {
                    painter.drawRect(box);
                }
            }
        }
        for (const PathGroup& group : set.groups)
            self(group, group.selected, self);
    };
    drawSet(editor.paths(), false, drawSet);
}

void CPnixView::applyToAll()
{
    if (m_noImage || m_mode != DRAG_IDLE)
        return;
    m_actionTool = currentTool();
    m_actionShape = currentShape();
    if (m_actionTool == TOOL_PATH || m_actionTool == TOOL_SELECT || !(toolRow(m_actionTool).flags & TOOL_SHAPES))
        return;
    const MapRect& frame = m_paths.document.bounds();
    switch (m_actionShape) {
    case SHAPE_PATH:
        if (beginAction())
            m_pipeline.strokePaths(m_paths.document.paths(), frame);
        break;
    case SHAPE_PATH_FILL:
        if (!m_paths.document.paths().isEmpty() && beginAction())
            m_pipeline.fillPathShape(m_paths.document.paths(), frame);
        break;
    case SHAPE_WHOLE:
        if (beginAction())
            m_pipeline.fillWhole();
        break;
    default:
        break;
    }
}

// --- exports ------------------------------------------------------------------------------------

bool CPnixView::exportTo(int commandId, const std::string& path)
{
    if (m_noImage)
        return false;
    ChannelImage out;
    const ChannelImage& image = m_doc.image();
    switch (commandId) {
    case id::ExportColour:
        if (!out.extract(image, MASK_BGRA))
            return false;
        break;
    case id::ExportHeight:
        if (!out.extract(image, MASK_GREY))
            return false;
        break;
    case id::ExportShaded:
    case id::ExportSeamless:
        if (!renderToImage(image, out, commandId == id::ExportSeamless ? SHADE_WRAP_EDGES : 0, m_doc.lightSettings()))
            return false;
        break;
    default:
        return false;
    }
    return out.saveFile(path);
}

void CPnixView::exportCommand(int commandId)
{
    int titleId = 0, slot = 0;
    const char* suffix = "";
    switch (commandId) {
    case id::ExportColour: titleId = str::kSaveColourChannelTitle; slot = kSlotColourExport; suffix = "_c"; break;
    case id::ExportHeight: titleId = str::kSaveHeightChannelTitle; slot = kSlotHeightExport; suffix = "_h"; break;
    case id::ExportShaded: titleId = str::kSaveShadedImageTitle; slot = kSlotShadedExport; suffix = "_s"; break;
    case id::ExportSeamless: titleId = str::kSaveSeamlessShadedImageTitle; slot = kSlotShadedExport; suffix = "_st"; break;
    default: return;
    }
    // The document's name with the export's suffix, in the folder the document came from.
    std::filesystem::path document(m_doc.pathName());
    std::string proposed = (document.has_stem() && document.has_parent_path() ? document.parent_path() / document.stem()
                                                                              : std::filesystem::path(m_doc.title()))
                               .string() +
                           suffix + ".tif";
    CMyFileDialog dialog(false, titleId, str::kExportImageFilterPng, slot, proposed, m_store, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    exportTo(commandId, dialog.path());
}

// --- commands -----------------------------------------------------------------------------------

bool CPnixView::handlesCommand(int commandId) const
{
    if (toolOfCommand(commandId) >= 0 ||
        (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast))
        return true;
    switch (commandId) {
    case cmd::PreviousTool:
    case cmd::EditUndo:
    case cmd::EditRedo:
    case id::ClearHistory:
    case id::ExportColour:
    case id::ExportHeight:
    case id::ExportShaded:
    case id::ExportSeamless:
    case cmd::PathSelectAll:
    case cmd::PathDeselect:
    case cmd::PathGroup:
    case cmd::PathUngroup:
    case cmd::PathOpen:
    case cmd::PathClose:
        return true;
    default:
        return std::find(std::begin(kLaterCommands), std::end(kLaterCommands), commandId) != std::end(kLaterCommands);
    }
}

void CPnixView::executeCommand(int commandId)
{
    if (int tool = toolOfCommand(commandId); tool >= 0) {
        selectTool(tool);
        return;
    }
    if (commandId == cmd::PreviousTool) {
        selectTool(m_state.previousCommand);
        return;
    }
    if (m_noImage)
        return;
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast) {
        LightSettings& light = m_doc.lightSettings();
        light.directionPreset = commandId - cmd::LightDirectionFirst;
        updateLightDirection(light);
        invalidateImageRect();
        return;
    }
    switch (commandId) {
    case cmd::EditUndo: undoRedo(true); break;
    case cmd::EditRedo: undoRedo(false); break;
    case id::ClearHistory: m_history.clearAll(); break;
    case id::ExportColour:
    case id::ExportHeight:
    case id::ExportShaded:
    case id::ExportSeamless: exportCommand(commandId); break;
    case cmd::PathSelectAll:
    case cmd::PathDeselect:
    case cmd::PathGroup:
    case cmd::PathUngroup:
    case cmd::PathOpen:
    case cmd::PathClose: pathCommand(commandId); break;
    default: break;
    }
}

CommandState CPnixView::commandState(int commandId) const
{
    if (int tool = toolOfCommand(commandId); tool >= 0)
        return {true, tool == currentTool()};
    if (commandId == cmd::PreviousTool)
        return {true, false};
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast)
        return {true,
                !m_noImage && m_doc.lightSettings().directionPreset == commandId - cmd::LightDirectionFirst};
    if (m_noImage)
        return {};
    switch (commandId) {
    case cmd::EditUndo: return {m_history.canUndo(), false};
    case cmd::EditRedo: return {m_history.canRedo(), false};
    case id::ClearHistory: return {m_history.canUndo() || m_history.canRedo(), false};
    case id::ExportColour:
    case id::ExportHeight:
    case id::ExportShaded:
    case id::ExportSeamless: return {true, false};
    default: break;
    }
    const PathSet& set = m_paths.document.paths();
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
    switch (commandId) {
    case cmd::PathSelectAll: return {!set.isEmpty(), false};
    case cmd::PathDeselect: return {selectedItems > 0, false};
    case cmd::PathGroup: return {selectedItems >= 2, false};
    case cmd::PathUngroup: return {groupSelected, false};
    case cmd::PathOpen: return {closedSelected, false};
    case cmd::PathClose: return {openSelected, false};
    default: return {};
    }
}

}  // namespace pnix
