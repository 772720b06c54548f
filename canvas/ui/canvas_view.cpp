#include "canvas/ui/canvas_view.h"

#include "document/document.h"
#include "resources/string_ids.h"
#include "shading/renderer.h"
#include "shell/app_settings.h"
#include "shell/file_dialog_rules.h"
#include "widgets/file_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <filesystem>
#include <map>

namespace pnix {
namespace {

namespace id {
constexpr int ClearHistory = 32886;
constexpr int ExportColour = 32792;
constexpr int ExportHeight = 32857;
constexpr int ExportSelection = 32891;
constexpr int ExportShaded = 32794;
constexpr int ExportSeamless = 32894;
} // namespace id

// Commands of the canvas whose subsystems (clipboard, selection, floating image, image commands,
// path editing, imports) come later: known here so that they show disabled.
constexpr int kLaterCommands[]
    = { 32887, 57634, 57635, 57637, 32806, 32853, 32854, 32813, 32776, 32777, 32778, 32803, 32804, 57642,
          57632, 32772, 32815, 32863, 32864, 32811, 32812, 32810, 32893, 32898, 32899, 32900, 32949, 32889,
          32872, 32873, 32878, 32879, 32877, 32880, 32881, 32948, 32874, 32855, 32892, id::ExportSelection };

Modifiers modifiersOf(Qt::KeyboardModifiers keys)
{
    return ((keys & Qt::ShiftModifier) ? MODIFIER_SHIFT : 0u)
        | ((keys & Qt::ControlModifier) ? MODIFIER_CTRL : 0u)
        | ((keys & Qt::AltModifier) ? MODIFIER_ALT : 0u);
}

std::optional<ExportKind> exportKindOf(int commandId)
{
    switch (commandId) {
    case id::ExportColour:
        return ExportKind::Colour;
    case id::ExportHeight:
        return ExportKind::Height;
    case id::ExportShaded:
        return ExportKind::Shaded;
    case id::ExportSeamless:
        return ExportKind::SeamlessShaded;
    default:
        return std::nullopt;
    }
}

std::optional<PathCommand> pathCommandOf(int commandId)
{
    switch (commandId) {
    case cmd::PathSelectAll:
        return PathCommand::SelectAll;
    case cmd::PathDeselect:
        return PathCommand::Deselect;
    case cmd::PathGroup:
        return PathCommand::Group;
    case cmd::PathUngroup:
        return PathCommand::Ungroup;
    case cmd::PathOpen:
        return PathCommand::Open;
    case cmd::PathClose:
        return PathCommand::Close;
    default:
        return std::nullopt;
    }
}

// The cache as a device of the renderer: 24-bit blocks land in the 32-bit picture.
class CacheDevice final : public ShadeDevice {
public:
    explicit CacheDevice(QImage& image)
        : m_image(image)
    {
    }
    bool isVisible(const Rect& r) const override
    {
        return !r.intersected({ 0, 0, m_image.width(), m_image.height() }).isEmpty();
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

} // namespace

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

CPnixView::CPnixView(
    CPnixDoc& doc, History& history, ApplicationState& state, SettingsStore& store, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(doc, history)
    , m_state(state)
    , m_store(store)
    , m_doc(doc)
{
    CanvasModel::Listener listener;
    listener.imageChanged = [this](const Rect& r) { updateImageArea(r); };
    listener.everythingChanged = [this] {
        renderAll();
        viewport()->update();
    };
    listener.overlayChanged = [this] { updateOverlay(); };
    listener.pathsChanged = [this] { viewport()->update(); };
    listener.cursorChanged = [this](CanvasCursor cursor) { showCursor(cursor); };
    listener.info = [this](const CanvasInfo& info) {
        if (m_info)
            m_info(InfoInput { InfoKind(int(info.layout)), info.position, info.start, info.end, info.square,
                info.fromCentre, info.red, info.green, info.blue, info.height, info.alpha });
    };
    listener.position = [this](const std::string& text) {
        if (m_position)
            m_position(QString::fromStdString(text));
    };
    listener.modified = [this](bool modified) {
        if (m_modified)
            m_modified(modified);
    };
    listener.toolChanged = [this](int tool) {
        m_state.previousCommand = m_model.previousTool();
        m_state.command = tool;
        m_state.settings.command = tool;
        if (m_toolChanged)
            m_toolChanged(tool);
    };
    listener.idleWork = [this] {
        if (m_requestIdle)
            m_requestIdle();
    };
    m_model.setListener(std::move(listener));
    m_model.setTools(state.command, state.previousCommand);
    m_model.setDragDistance(QApplication::startDragDistance());
    // The selection has no outline on this canvas yet: the selection tool leaves it alone.
    m_model.setSelectionEditing(false);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_centre = state.settings.centerViewMode;
}

CPnixView::~CPnixView() = default;

void CPnixView::OnInitialUpdate()
{
    m_model.initialUpdate();
    m_centre = m_state.settings.centerViewMode;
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
    Point o { -horizontalScrollBar()->value(), -verticalScrollBar()->value() };
    if (hasNoImage())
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
    return { p.x() - o.x, p.y() - o.y };
}

QuarterPoint CPnixView::imagePosition(QPointF viewportPoint) const
{
    // At 1:1 a viewport pixel is an image pixel, taken at its centre.
    return pixelCentre(imagePoint(viewportPoint.toPoint()));
}

QPoint CPnixView::viewportPoint(Point p) const
{
    const Point o = origin();
    return { p.x + o.x, p.y + o.y };
}

QRect CPnixView::viewportRect(const Rect& r) const
{
    return QRect(viewportPoint({ r.left, r.top }), QSize(r.width(), r.height()));
}

void CPnixView::updateScrollRange()
{
    const int w = hasNoImage() ? 1 : m_doc.image().width();
    const int h = hasNoImage() ? 1 : m_doc.image().height();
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
    if (hasNoImage())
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
    if (hasNoImage() || m_doc.image().isEmpty() || m_cache.isNull())
        return;
    const Point o = origin();
    const Rect visible { -o.x, -o.y, -o.x + m_cache.width(), -o.y + m_cache.height() };
    const Rect r = imageRect.intersected(m_doc.image().bounds()).intersected(visible);
    if (r.isEmpty())
        return;
    CacheDevice device(m_cache);
    ShadeRequest request;
    if (!m_doc.image().describe(request.source))
        return;
    request.device = &device;
    request.sourceRect = r;
    request.destination = { r.left + o.x, r.top + o.y };
    request.light = &m_doc.lightSettings();
    renderShading(request);
}

void CPnixView::updateImageArea(const Rect& imageRect)
{
    renderRect(imageRect);
    viewport()->update(viewportRect(imageRect));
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
    const DragState& drag = m_model.dragState();
    Rect r;
    if (std::optional<RubberBand> band = rubberBandOf(drag)) {
        r = band->rect;
        r.right += 1;
        r.bottom += 1;
    } else if (!drag.polyline.empty()) {
        for (const Point& p : drag.polyline)
            r = r.united({ p.x, p.y, p.x + 1, p.y + 1 });
    } else {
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
    if (hasNoImage())
        return;
    // Overlays invert what lies under them, so they show on any picture.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    drawPaths(painter, m_model.pathLists().document);
    const DragState& drag = m_model.dragState();
    if (std::optional<RubberBand> band = rubberBandOf(drag)) {
        if (band->ellipse)
            painter.drawEllipse(viewportRect(band->rect));
        else
            painter.drawRect(viewportRect(band->rect));
    } else if (!drag.polyline.empty()) {
        QPolygon polygon;
        for (const Point& p : drag.polyline)
            polygon << viewportPoint(p);
        painter.drawPolyline(polygon);
    }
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

// --- pointer ------------------------------------------------------------------------------------

namespace {

std::optional<PointerButton> buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return PointerButton::Left;
    case Qt::RightButton:
        return PointerButton::Right;
    default:
        return std::nullopt;
    }
}

} // namespace

void CPnixView::mousePressEvent(QMouseEvent* event)
{
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.press(*button, imagePosition(event->position()), modifiersOf(event->modifiers()));
}

void CPnixView::mouseMoveEvent(QMouseEvent* event)
{
    m_model.move(
        imagePosition(event->position()), QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void CPnixView::mouseReleaseEvent(QMouseEvent* event)
{
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.release(*button, imagePosition(event->position()));
}

void CPnixView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.doubleClick(*button, imagePosition(event->position()), modifiersOf(event->modifiers()));
}

void CPnixView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model.finishKey())
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

// --- cursor -------------------------------------------------------------------------------------

void CPnixView::updateCursor()
{
    showCursor(m_model.cursor(modifiersOf(QApplication::queryKeyboardModifiers())));
}

void CPnixView::showCursor(CanvasCursor cursor)
{
    switch (cursor.kind) {
    case CursorKind::Arrow:
        viewport()->setCursor(Qt::ArrowCursor);
        return;
    case CursorKind::OpenHand:
        viewport()->setCursor(Qt::OpenHandCursor);
        return;
    case CursorKind::ClosedHand:
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    default:
        break;
    }
    if (m_state.settings.useCrossCursor) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    // One cursor per tool; the path tool's follow its editing shape.
    QChar letter;
    switch (cursor.kind) {
    case CursorKind::MoveAll:
        viewport()->setCursor(Qt::SizeAllCursor);
        return;
    case CursorKind::AddPoint:
        letter = '+';
        break;
    case CursorKind::DeletePoint:
        letter = '-';
        break;
    case CursorKind::ChangeHandle:
        letter = 'H';
        break;
    case CursorKind::SplitLine:
        letter = 'X';
        break;
    default:
        letter = QChar(u"PSLBEFN W "[std::clamp(cursor.tool, 0, kToolTableSize - 1)]);
        break;
    }
    static std::map<char16_t, QCursor> cursors;
    auto found = cursors.find(letter.unicode());
    if (found == cursors.end())
        found = cursors.emplace(letter.unicode(), toolCursor(letter)).first;
    viewport()->setCursor(found->second);
}

// --- exports ------------------------------------------------------------------------------------

bool CPnixView::exportTo(int commandId, const std::string& path)
{
    const std::optional<ExportKind> kind = exportKindOf(commandId);
    return kind && m_model.exportTo(*kind, path);
}

void CPnixView::exportCommand(int commandId)
{
    int titleId = 0, slot = 0;
    const char* suffix = "";
    switch (commandId) {
    case id::ExportColour:
        titleId = str::kSaveColourChannelTitle;
        slot = kSlotColourExport;
        suffix = "_c";
        break;
    case id::ExportHeight:
        titleId = str::kSaveHeightChannelTitle;
        slot = kSlotHeightExport;
        suffix = "_h";
        break;
    case id::ExportShaded:
        titleId = str::kSaveShadedImageTitle;
        slot = kSlotShadedExport;
        suffix = "_s";
        break;
    case id::ExportSeamless:
        titleId = str::kSaveSeamlessShadedImageTitle;
        slot = kSlotShadedExport;
        suffix = "_st";
        break;
    default:
        return;
    }
    // The document's name with the export's suffix, in the folder the document came from.
    std::filesystem::path document(m_doc.pathName());
    std::string proposed
        = (document.has_stem() && document.has_parent_path() ? document.parent_path() / document.stem()
                                                             : std::filesystem::path(m_doc.title()))
              .string()
        + suffix + ".tif";
    CMyFileDialog dialog(false, titleId, str::kExportImageFilterPng, slot, proposed, m_store, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    exportTo(commandId, dialog.path());
}

// --- commands -----------------------------------------------------------------------------------

bool CPnixView::handlesCommand(int commandId) const
{
    if (toolOfCommand(commandId) >= 0
        || (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast))
        return true;
    if (exportKindOf(commandId) || pathCommandOf(commandId))
        return true;
    switch (commandId) {
    case cmd::PreviousTool:
    case cmd::EditUndo:
    case cmd::EditRedo:
    case id::ClearHistory:
        return true;
    default:
        return std::find(std::begin(kLaterCommands), std::end(kLaterCommands), commandId)
            != std::end(kLaterCommands);
    }
}

void CPnixView::executeCommand(int commandId)
{
    if (int tool = toolOfCommand(commandId); tool >= 0) {
        m_model.selectTool(tool);
        return;
    }
    if (commandId == cmd::PreviousTool) {
        m_model.selectPreviousTool();
        return;
    }
    if (hasNoImage())
        return;
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast) {
        m_model.setLightDirection(commandId - cmd::LightDirectionFirst);
        return;
    }
    if (exportKindOf(commandId)) {
        exportCommand(commandId);
        return;
    }
    if (std::optional<PathCommand> command = pathCommandOf(commandId)) {
        m_model.runPathCommand(*command);
        return;
    }
    switch (commandId) {
    case cmd::EditUndo:
        m_model.undo();
        break;
    case cmd::EditRedo:
        m_model.redo();
        break;
    case id::ClearHistory:
        m_model.clearHistory();
        break;
    default:
        break;
    }
}

CommandState CPnixView::commandState(int commandId) const
{
    if (int tool = toolOfCommand(commandId); tool >= 0)
        return { true, tool == currentTool() };
    if (commandId == cmd::PreviousTool)
        return { true, false };
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast)
        return { true, m_model.lightDirection() == commandId - cmd::LightDirectionFirst };
    if (hasNoImage())
        return {};
    if (exportKindOf(commandId))
        return { true, false };
    if (std::optional<PathCommand> command = pathCommandOf(commandId))
        return { m_model.pathCommandEnabled(*command), false };
    switch (commandId) {
    case cmd::EditUndo:
        return { m_model.canUndo(), false };
    case cmd::EditRedo:
        return { m_model.canRedo(), false };
    case id::ClearHistory:
        return { m_model.canUndo() || m_model.canRedo(), false };
    default:
        return {};
    }
}

} // namespace pnix
