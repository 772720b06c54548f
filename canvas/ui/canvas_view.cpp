/*
 * Shows the document in a scroll area and turns pointer, tablet, keyboard and menu input into
 * calls on a CanvasModel. The model's listener reports changed image areas, and each one is shaded
 * into a 32-bit cache and its pyramid of halvings. A light change only marks cache tiles stale,
 * and paintEvent shades the stale tiles under the viewport before composing. Composing fills a
 * device-pixel screen image from the finest suitable level, spreading large areas over helper
 * threads, then draws the selection outlines and the inverted overlays. ViewTransform holds the
 * zoom, scroll and viewport size, and the scroll bars only mirror it. handlesCommand, commandState
 * and executeCommand decide which commands the canvas answers, how each shows, and what each runs.
 */
#include "canvas/ui/canvas_view.h"

#include "canvas/clipboard_renditions.h"
#include "canvas/image_commands.h"
#include "canvas/path_clip_stream.h"
#include "canvas/path_clipboard.h"
#include "canvas/ui/background_dialog.h"
#include "canvas/ui/brush_cursor_picture.h"
#include "canvas/ui/float_settings_dialog.h"
#include "canvas/ui/image_size_dialog.h"
#include "core/helper_threads.h"
#include "core/image_files.h"
#include "document/document.h"
#include "formats/formats.h"
#include "paint/pen.h"
#include "resources/command_table.h"
#include "resources/string_ids.h"
#include "shading/normal_map.h"
#include "shading/renderer.h"
#include "shell/app_settings.h"
#include "shell/dialog_rules.h"
#include "shell/file_dialog_rules.h"
#include "widgets/control_host.h"
#include "widgets/file_dialogs.h"
#include "widgets/path_drawing.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pnix {
namespace {

namespace id {
// Command ids handled here that have no cmd:: name. They are matched against the same command ids
// as the cmd:: constants.
constexpr int ClearHistory = 32886;
constexpr int ExportColour = 32792;
constexpr int ExportHeight = 32857;
constexpr int ExportShaded = 32794;
constexpr int ExportSeamless = 32894;
} // namespace id

// Only Shift, Ctrl and Alt are passed on. Any other modifier key is dropped.
Modifiers modifiersOf(Qt::KeyboardModifiers keys)
{
    return ((keys & Qt::ShiftModifier) ? MODIFIER_SHIFT : 0u)
        | ((keys & Qt::ControlModifier) ? MODIFIER_CTRL : 0u)
        | ((keys & Qt::AltModifier) ? MODIFIER_ALT : 0u);
}

// Returns the single-picture exports that the model writes. The normal map and the 16-bit height
// return nullopt here, and exportTo writes them itself.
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
    case cmd::ExportSelection:
        return ExportKind::Selection;
    default:
        return std::nullopt;
    }
}

// The exports, with the two for 3D programs that write more than a channel.
bool isExport(int commandId)
{
    return exportKindOf(commandId) || commandId == cmd::ExportNormalMap || commandId == cmd::ExportHeight16;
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

// Paths through the clipboard and .ai files, and pictures read as floating images or heights.
bool exchangeCommand(int commandId)
{
    switch (commandId) {
    case cmd::PathCut:
    case cmd::PathCopy:
    case cmd::PathPaste:
    case cmd::ExportPath:
    case cmd::ImportPath:
    case cmd::ImportImage:
    case cmd::ImportHeight:
        return true;
    default:
        return false;
    }
}

// A 32-bit picture as raw rows, taken once on the owning thread: helpers write disjoint parts
// through it without touching the QImage (whose scanLine detaches).
struct Pixels32 {
    // The pointer comes from a non-const bits() call in pixelsOf, which may detach the image.
    // Taking it once, before helpers start, means no helper touches the QImage.
    uint8_t* bits;
    qsizetype stride;
    int width, height;
    // The row offset is computed in 64 bits, so y times stride cannot overflow on large pictures.
    QRgb* row(int y) const { return reinterpret_cast<QRgb*>(bits + int64_t(y) * stride); }
};

// Must run on the owning thread: bits() on a non-const QImage may copy the pixels.
Pixels32 pixelsOf(QImage& image)
{
    return { image.bits(), image.bytesPerLine(), image.width(), image.height() };
}

// The rounded means of n 2 x 2 blocks: out[i] from a[2i], a[2i + 1], b[2i], b[2i + 1], with the
// opacity byte 255. Red and blue are summed in the two 16-bit halves of one word, green (beside
// the opacity) in another: four bytes and the 2 that rounds stay below 1024, so no half carries
// into the next.
void halveRowPlain(const QRgb* a, const QRgb* b, QRgb* out, int n)
{
    // For example, blue bytes 10, 20, 30 and 41 sum to 101. Adding 2 gives 103, and shifting right
    // by 2 gives 25, the rounded mean of 25.25.
    for (int i = 0; i < n; ++i) {
        const QRgb p0 = a[2 * i], p1 = a[2 * i + 1], p2 = b[2 * i], p3 = b[2 * i + 1];
        const uint32_t redBlue
            = (p0 & 0x00FF00FFu) + (p1 & 0x00FF00FFu) + (p2 & 0x00FF00FFu) + (p3 & 0x00FF00FFu) + 0x00020002u;
        const uint32_t green
            = ((p0 >> 8) & 0xFFu) + ((p1 >> 8) & 0xFFu) + ((p2 >> 8) & 0xFFu) + ((p3 >> 8) & 0xFFu) + 2;
        // The shift moves red's two low bits into the bits just below blue's half. The mask clears
        // them, and it also clears anything above each eight-bit result.
        out[i] = 0xFF000000u | ((redBlue >> 2) & 0x00FF00FFu) | ((green >> 2) << 8);
    }
}

#if defined(__x86_64__)
// The same four blocks at a time: every byte widened to 16 bits, the two rows added, each pixel
// added to its right neighbour, then (sum + 2) / 4 narrowed back.
__attribute__((target("avx2"))) void halveRowAvx2(const QRgb* a, const QRgb* b, QRgb* out, int n)
{
    // two is the rounding term added to each 16-bit sum. opaque forces the opacity byte of every
    // output pixel to 255.
    const __m256i zero = _mm256_setzero_si256(), two = _mm256_set1_epi16(2);
    const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
    int i = 0;
    // Each pass reads eight pixels from each row and writes four. Fewer than four remaining blocks
    // are left to halveRowPlain.
    for (; i + 4 <= n; i += 4) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * i));
        // Per 128-bit lane: low = pixels 0, 1 of the lane's four, high = pixels 2, 3.
        const __m256i low = _mm256_add_epi16(_mm256_unpacklo_epi8(va, zero), _mm256_unpacklo_epi8(vb, zero));
        const __m256i high = _mm256_add_epi16(_mm256_unpackhi_epi8(va, zero), _mm256_unpackhi_epi8(vb, zero));
        // The shuffle swaps the two 64-bit halves within each 128-bit lane. Each widened pixel
        // then meets its right neighbour, so the low half of the result holds the four-pixel sum
        // for that pair.
        const __m256i lowPairs = _mm256_add_epi16(low, _mm256_shuffle_epi32(low, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m256i highPairs = _mm256_add_epi16(high, _mm256_shuffle_epi32(high, _MM_SHUFFLE(1, 0, 3, 2)));
        // Per lane, the low half of lowPairs gives the lane's first output pixel and the low half
        // of highPairs gives its second. The two lanes together give four.
        const __m256i sums = _mm256_unpacklo_epi64(lowPairs, highPairs);
        const __m256i means = _mm256_srli_epi16(_mm256_add_epi16(sums, two), 2);
        // packus leaves each lane's two means at the bottom of the lane. The permute gathers
        // quadwords 0 and 2 into the low 128 bits in output order, and that is what gets stored.
        const __m256i bytes
            = _mm256_permute4x64_epi64(_mm256_packus_epi16(means, means), _MM_SHUFFLE(3, 1, 2, 0));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(bytes), opaque));
    }
    // The remaining n - i blocks, fewer than four, go through the plain loop. With n below 4 the
    // whole row does.
    halveRowPlain(a + 2 * i, b + 2 * i, out + i, n - i);
}
#endif

void halveRow(const QRgb* a, const QRgb* b, QRgb* out, int n)
{
#if defined(__x86_64__)
    // The CPU is asked once, on the first call, and the answer is kept in a function-local static.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        halveRowAvx2(a, b, out, n);
        return;
    }
#endif
    halveRowPlain(a, b, out, n);
}

// Averages the pyramid again over the image rectangle `r`: planes[0] is the shaded image and
// planes[i] its i-th halving. Each pixel of a level is the rounded mean of the 2 x 2 pixels under
// it in the finer level; past an odd edge the edge pixel stands in for the missing one.
void updatePyramid(const Pixels32* planes, int count, Rect r)
{
    // planes[0] is never written. Each pass turns r into the next level's rectangle and averages
    // it from the level above.
    for (int i = 1; i < count; ++i) {
        const Pixels32& finer = planes[i - 1];
        const Pixels32& level = planes[i];
        // Left and top edges round down and right and bottom edges round up, so a changed odd
        // pixel still reaches its parent. For example, columns [3, 7) become [1, 4). The result is
        // clipped to the level.
        r = Rect { r.left / 2, r.top / 2, (r.right + 1) / 2, (r.bottom + 1) / 2 }.intersected(
            { 0, 0, level.width, level.height });
        if (r.isEmpty())
            return;
        // Columns whose right neighbour lies inside the finer level, then the odd edge column.
        const int inside = std::min(r.right, finer.width / 2);
        for (int y = r.top; y < r.bottom; ++y) {
            const QRgb* a = finer.row(2 * y);
            // When the finer level has an odd height, its last row stands in for the missing
            // second row.
            const QRgb* b = finer.row(std::min(2 * y + 1, finer.height - 1));
            QRgb* out = level.row(y);
            if (inside > r.left)
                halveRow(a + 2 * r.left, b + 2 * r.left, out + r.left, inside - r.left);
            for (int x = std::max(r.left, inside); x < r.right; ++x) {
                // On the odd edge column, x1 is clamped to the last source column, so that pixel
                // is counted twice in the mean.
                const int x0 = 2 * x, x1 = std::min(2 * x + 1, finer.width - 1);
                const QRgb pa[2] = { a[x0], a[x1] }, pb[2] = { b[x0], b[x1] };
                halveRowPlain(pa, pb, out + x, 1);
            }
        }
    }
}

// The byte tricks in halveRowPlain, halveRowAvx2 and blit24 rely on a QRgb lying blue, green, red,
// opacity in memory, which holds only on little-endian machines.
static_assert(std::endian::native == std::endian::little);

// What a tile of the cache holds: the picture of the light shown and its halvings; the picture
// of an earlier light; the picture of the light shown with halvings of an earlier one.
constexpr uint8_t kTileFresh = 0;
constexpr uint8_t kTileUnshaded = 1;
constexpr uint8_t kTileUnaveraged = 2;

// The most halvings the pyramid holds (down to kMinZoom).
constexpr int kMaxLevels = 4;
// Each halving halves the zoom, so kMaxLevels halvings reach exactly kMinZoom. composeScreen
// therefore always has a level whose pixels are no smaller than half a device pixel.
static_assert((1 << kMaxLevels) == int(1 / kMinZoom));

// The cache as a device of the renderer: shaded tiles are written straight into the 32-bit
// picture, other blocks come as 24 bits. Tiles are disjoint and written through pixel pointers
// taken once, so helpers may write them at once. A
// block aligned to the coarsest halving also averages its own part of the pyramid while it is
// still in the cache of the core that shaded it; any other block leaves that to the caller.
class CacheDevice final : public ShadeDevice {
public:
    // m_count counts level 0 plus the halvings available, up to kMaxLevels. It is 1 when no
    // halvings are wanted; m_align is then 1, every block counts as aligned, and updatePyramid
    // with one plane does nothing. In that case the halvings are left for shadeShown to mark as
    // unaveraged. With three halvings, m_align is 8.
    CacheDevice(QImage& image, std::vector<QImage>& levels, bool withHalvings)
        : m_count(withHalvings ? 1 + std::min(int(levels.size()), kMaxLevels) : 1)
        , m_align(1 << (m_count - 1))
    {
        m_planes[0] = pixelsOf(image);
        for (int i = 1; i < m_count; ++i)
            m_planes[i] = pixelsOf(levels[size_t(i - 1)]);
    }
    // Visibility is only tested against the cache's bounds, not against the viewport.
    bool isVisible(const Rect& r) const override
    {
        return !r.intersected({ 0, 0, m_planes[0].width, m_planes[0].height }).isEmpty();
    }
    // Blocks arriving as 24 bits are clipped to the cache, widened to 32 bits and then treated
    // like tiles written in place.
    void blit24(Point topLeft, int width, int height, const uint8_t* rows, int stride) override
    {
        const Pixels32& cache = m_planes[0];
        const int x0 = std::max(0, topLeft.x), x1 = std::min(cache.width, topLeft.x + width);
        const int y0 = std::max(0, topLeft.y), y1 = std::min(cache.height, topLeft.y + height);
        if (x0 >= x1 || y0 >= y1)
            return;
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = rows + int64_t(y - topLeft.y) * stride + int64_t(x0 - topLeft.x) * 3;
            QRgb* d = cache.row(y) + x0;
            // Blue, green, red in little-endian order are the low three bytes of a QRgb: all but
            // the row's last pixel are read as four bytes at once.
            for (int x = x0; x < x1 - 1; ++x, s += 3) {
                uint32_t v;
                // The fourth byte belongs to the next pixel and is masked off below. The row's
                // last pixel is read byte by byte, so no read goes past the block's last pixel.
                std::memcpy(&v, s, 4);
                *d++ = 0xFF000000u | (v & 0x00FFFFFFu);
            }
            *d = 0xFF000000u | (uint32_t(s[2]) << 16) | (uint32_t(s[1]) << 8) | s[0];
        }
        // Converted blocks go through the same pyramid rule as tiles shaded in place.
        wrote32({ x0, y0, x1, y1 });
    }
    bool takesTilesFromHelpers() const override { return true; }
    // Tiles inside the picture are shaded straight into it.
    uint8_t* pixels32(const Rect& r, int64_t& stride) override
    {
        const Pixels32& cache = m_planes[0];
        // A rectangle that is empty or reaches outside the cache gets a null pointer, so it is
        // never written in place.
        if (r.isEmpty() || r.left < 0 || r.top < 0 || r.right > cache.width || r.bottom > cache.height)
            return nullptr;
        stride = cache.stride;
        return reinterpret_cast<uint8_t*>(cache.row(r.top) + r.left);
    }
    void wrote32(const Rect& r) override
    {
        // A block is aligned when it starts on a multiple of m_align and ends on one or on the
        // image's edge. For example, with m_align 8 and width 100, [96, 100) is aligned.
        const auto aligned = [&](int start, int end, int length) {
            return start % m_align == 0 && (end % m_align == 0 || end == length);
        };
        if (aligned(r.left, r.right, m_planes[0].width) && aligned(r.top, r.bottom, m_planes[0].height))
            updatePyramid(m_planes.data(), m_count, r);
        else
            m_pyramidLeft.store(true, std::memory_order_relaxed);
    }
    // Whether some block left its part of the pyramid to the caller.
    bool pyramidLeft() const { return m_pyramidLeft.load(std::memory_order_relaxed); }

private:
    std::array<Pixels32, 1 + kMaxLevels> m_planes {};
    int m_count;
    int m_align;
    // Atomic because several helper threads may set the flag at once.
    std::atomic<bool> m_pyramidLeft { false };
};

// A small cursor: cross hairs with the tool's letter (or a letter and a sign) beside them.
QCursor toolCursor(const QString& letter)
{
    // The cross's centre at (8, 8) is the hotspot, and the label fills the lower right corner of
    // the 32 x 32 picture.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass draws a three-pixel white cross and the second a one-pixel black one over
        // it, so the cross shows on dark and light pictures.
        painter.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        painter.drawLine(8, 1, 8, 15);
        painter.drawLine(1, 8, 15, 8);
    }
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The white label sits one pixel right of and below the black one, as a shadow under it.
    painter.drawText(QRect(15, 15, 17, 17), Qt::AlignCenter, letter);
    painter.setPen(Qt::black);
    painter.drawText(QRect(14, 14, 17, 17), Qt::AlignCenter, letter);
    painter.end();
    return QCursor(pixmap, 8, 8);
}

} // namespace

int toolCommandId(int tool)
{
    // A tool outside the table has command 0.
    return tool >= 0 && tool < kToolTableSize ? kToolRows[size_t(tool)].commandId : 0;
}

// Searches the table in order and returns the first tool with this command. Returns -1 when none
// has it, which callers use to tell tool commands from the rest.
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
    // Each callback turns a model event into work on the view: re-shading, repainting, cursor
    // changes, or forwarding to the view's own listeners, each of which may be unset.
    CanvasModel::Listener listener;
    listener.imageChanged = [this](const Rect& r) { updateImageArea(r); };
    listener.everythingChanged = [this] {
        // A canvas change (crop, size) leaves an image of another size.
        if (!hasNoImage()
            && (m_transform.imageWidth() != m_doc.image().width()
                || m_transform.imageHeight() != m_doc.image().height())) {
            // The transform takes the new size before renderAll reallocates the cache, and the
            // outline tiles are dropped because they were laid out for the old size.
            updateTransform();
            m_outlineTiles.invalidate();
        }
        renderAll();
        viewport()->update();
    };
    listener.overlayChanged = [this] { updateOverlay(); };
    listener.pathsChanged = [this] { viewport()->update(); };
    listener.selectionChanged = [this](const Rect& r) { selectionShown(r); };
    listener.cursorChanged = [this](CanvasCursor cursor) { showCursor(cursor); };
    // The model's layout value is carried over into InfoKind through its integer.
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
        // The previous tool is read from the model at the moment of the change, so the stored
        // state matches the model's pair.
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
    // The platform's drag distance is passed on, so the model tells a click from a drag as other
    // widgets do.
    m_model.setDragDistance(QApplication::startDragDistance());
    // The outlines march while the program is in front: whenever the active window changes, a
    // drag starts or ends, or the selection comes or goes, the timer is started or stopped.
    m_outlineTimer.setInterval(100);
    connect(&m_outlineTimer, &QTimer::timeout, this, [this] {
        updateOutlineTimer();
        if (m_outlineTimer.isActive())
            outlineTick();
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { updateOutlineTimer(); });
    // Other code, such as dialogs, can hold the marching through this service: run false holds it
    // and run true releases it, and the timer re-checks each time.
    controlServices().outlineTimer = [this](bool run) {
        m_outlineHeld = !run;
        updateOutlineTimer();
    };
    viewport()->setMouseTracking(true);
    // paintEvent writes every pixel of every rectangle it is given, so Qt need not clear the
    // background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_transform.setCentred(state.settings.centerViewMode);
}

CPnixView::~CPnixView()
{
    // The service is cleared so that nothing calls into a destroyed view.
    controlServices().outlineTimer = nullptr;
}

void CPnixView::OnInitialUpdate()
{
    // The model updates first, so the image sizes read by updateTransform and renderAll below are
    // current.
    m_model.initialUpdate();
    m_outlineTiles.invalidate();
    updateOutlineTimer();
    m_transform.setCentred(m_state.settings.centerViewMode);
    updateTransform();
    renderAll();
    viewport()->update();
    updateCursor();
    zoomChanged();
}

void CPnixView::setCentring(bool centre)
{
    m_transform.setCentred(centre);
    updateScrollRange();
    viewport()->update();
}

void CPnixView::setZoomListener(std::function<void(const QString&)> listener)
{
    m_zoomText = std::move(listener);
    zoomChanged();
}

void CPnixView::zoomChanged()
{
    if (m_zoomText)
        m_zoomText(QStringLiteral("%1%").arg(std::lround(m_transform.zoom() * 100)));
}

void CPnixView::setZoom(double zoom)
{
    const QSize v = viewport()->size();
    // Zooming about the viewport's centre keeps the image point under the centre in place.
    zoomAbout(zoom, QPointF(v.width() / 2.0, v.height() / 2.0));
}

void CPnixView::zoomToFit()
{
    // Scroll bars hidden by the new zoom enlarge the viewport while it is set: fit once more.
    for (int pass = 0; pass < 2 && (!m_fitting || m_transform.zoom() != m_transform.fitZoom()); ++pass) {
        setZoom(m_transform.fitZoom());
        m_fitting = true;
    }
}

void CPnixView::zoomAbout(double zoom, QPointF at)
{
    // Any explicit zoom ends fitting. Only zoomToFit turns it back on.
    m_fitting = false;
    m_transform.zoomAbout(zoom, { at.x(), at.y() });
    updateScrollRange();
    viewport()->update();
    zoomChanged();
    // The brush cursor's size depends on the zoom, so it is rebuilt here if its key changed.
    followBrushCursor();
}

void CPnixView::setScroll(Point scroll)
{
    m_transform.setScroll(scroll);
    updateScrollRange();
    viewport()->update();
}

Point CPnixView::imagePoint(QPoint p) const
{
    // The image pixel that contains the quarter position under the point.
    return imagePosition(QPointF(p)).pixel();
}

QuarterPoint CPnixView::imagePosition(QPointF viewportPoint) const
{
    return m_transform.quarterAt({ viewportPoint.x(), viewportPoint.y() });
}

QPointF CPnixView::viewportPointF(double imageX, double imageY) const
{
    const ViewPointF v = m_transform.imageToViewport({ imageX, imageY });
    return { v.x, v.y };
}

QPoint CPnixView::viewportPoint(Point p) const
{
    // The pixel's centre is mapped and floored, giving the viewport pixel that holds that centre.
    const QPointF v = viewportPointF(p.x + 0.5, p.y + 0.5);
    return { int(std::floor(v.x())), int(std::floor(v.y())) };
}

QRect CPnixView::viewportRect(const Rect& r) const
{
    const QPointF a = viewportPointF(r.left, r.top), b = viewportPointF(r.right, r.bottom);
    // The image rectangle's right and bottom are exclusive. They are rounded up and reduced by one
    // for QRect's inclusive corner. For example, a left edge at 10.2 becomes 10, and a right edge
    // at 20.0 becomes 19.
    return QRect(QPoint(int(std::floor(a.x())), int(std::floor(a.y()))),
        QPoint(int(std::ceil(b.x())) - 1, int(std::ceil(b.y())) - 1));
}

void CPnixView::updateTransform()
{
    // The transform works in device pixels. For example, an 800-pixel-wide viewport at ratio 1.5
    // is 1200 device pixels wide.
    const double ratio = viewport()->devicePixelRatioF();
    const QSize v = viewport()->size();
    m_transform.setDevicePixelRatio(ratio);
    m_transform.setImageSize(
        hasNoImage() ? 1 : m_doc.image().width(), hasNoImage() ? 1 : m_doc.image().height());
    m_transform.setViewportSize(int(std::lround(v.width() * ratio)), int(std::lround(v.height() * ratio)));
    updateScrollRange();
}

void CPnixView::updateScrollRange()
{
    // The scroll bars count device pixels, so that every scroll position can be reached. They
    // follow the transform; their signals still reach the scroll area, which shows and hides them
    // by their ranges, and a bar shown or hidden resizes the viewport (and the transform) at once,
    // so every value is read from the transform when it is set.
    const bool outer = m_syncingBars;
    m_syncingBars = true;
    const int step = int(std::lround(16 * m_transform.devicePixelRatio()));
    horizontalScrollBar()->setSingleStep(step);
    verticalScrollBar()->setSingleStep(step);
    horizontalScrollBar()->setRange(0, m_transform.scrollMax().x);
    verticalScrollBar()->setRange(0, m_transform.scrollMax().y);
    horizontalScrollBar()->setPageStep(m_transform.viewportWidth());
    verticalScrollBar()->setPageStep(m_transform.viewportHeight());
    // The values are set after the ranges, so each bar already allows the transform's scroll
    // position.
    horizontalScrollBar()->setValue(m_transform.scroll().x);
    verticalScrollBar()->setValue(m_transform.scroll().y);
    m_syncingBars = outer;
}

void CPnixView::renderAll()
{
    // Without an image, or with an empty one, the cache and levels are dropped. composeScreen and
    // shadeShown then draw only the background.
    if (hasNoImage() || m_doc.image().isEmpty()) {
        m_cache = QImage();
        m_levels.clear();
        return;
    }
    int w = m_doc.image().width(), h = m_doc.image().height();
    // The cache and levels are reallocated only when the image size changes. Otherwise they are
    // shaded over in place.
    if (m_cache.size() != QSize(w, h)) {
        m_cache = QImage(w, h, QImage::Format_RGB32);
        // Halvings down to the smallest zoom, each rounded up.
        m_levels.clear();
        // Levels are added while they stay within 1 / kMinZoom halvings and the previous level is
        // larger than 1 x 1. For example, 5 x 3 gives 3 x 2, then 2 x 1, then 1 x 1, if that many
        // halvings are allowed.
        for (int level = 1; (1 << level) <= int(1 / kMinZoom) && (w > 1 || h > 1); ++level) {
            w = (w + 1) / 2;
            h = (h + 1) / 2;
            m_levels.emplace_back(w, h, QImage::Format_RGB32);
        }
    }
    // Tile columns are rounded up, so a partial tile at the right edge still counts.
    m_staleColumns = (m_doc.image().width() + kShadeTileSize - 1) / kShadeTileSize;
    // Every tile is marked fresh because the whole image is shaded just below.
    m_staleTiles.assign(
        size_t(m_staleColumns) * size_t((m_doc.image().height() + kShadeTileSize - 1) / kShadeTileSize),
        kTileFresh);
    m_anyStale = false;
    renderRect(m_doc.image().bounds());
}

void CPnixView::setPreviewLight(const LightSettings* light)
{
    m_model.setPreviewLight(light);
    // A new light only marks tiles stale. The actual shading waits for shadeShown at the next
    // paint, so only visible tiles are shaded.
    markAllStale();
    viewport()->update();
}

void CPnixView::markAllStale()
{
    if (m_cache.isNull())
        return;
    std::fill(m_staleTiles.begin(), m_staleTiles.end(), kTileUnshaded);
    // An empty tile grid leaves nothing stale.
    m_anyStale = !m_staleTiles.empty();
}

int CPnixView::shownLevel(double* scale) const
{
    int level = 0;
    double s = m_transform.zoom();
    // Each level halves the image, so the drawn scale doubles until it exceeds 1/2 or the levels
    // run out. For example, zoom 0.3 gives level 1 at scale 0.6, and zoom 0.25 gives level 2 at
    // scale 1. The 1e-9 makes an exact half take the next level at scale 1, which composeScreen
    // copies without resampling.
    while (s <= 0.5 + 1e-9 && level < int(m_levels.size())) {
        s *= 2;
        ++level;
    }
    if (scale)
        *scale = s;
    return level;
}

void CPnixView::shadeShown()
{
    if (!m_anyStale || hasNoImage() || m_cache.isNull())
        return;
    const Rect shown = m_transform.visibleImageRect().intersected(m_doc.image().bounds());
    if (shown.isEmpty())
        return;
    // The stale tiles under the viewport, each kind done as the one rectangle around them: tiles
    // inside it that are already done only come out the same again. The halvings are averaged
    // only when the zoom shows one of them, so that a light dragged at 1:1 does not pay for them.
    const bool halvingsShown = shownLevel(nullptr) > 0;
    // The grid's row count is not stored. It follows from the tile count and m_staleColumns.
    const int columns = m_staleColumns;
    const int rows = int(m_staleTiles.size()) / columns;
    // The tile range covering the shown rectangle, rounded outward and clipped to the grid.
    const int c0 = shown.left / kShadeTileSize,
              c1 = std::min(columns, (shown.right + kShadeTileSize - 1) / kShadeTileSize);
    const int r0 = shown.top / kShadeTileSize,
              r1 = std::min(rows, (shown.bottom + kShadeTileSize - 1) / kShadeTileSize);
    Rect unshaded, unaveraged;
    for (int row = r0; row < r1; ++row) {
        for (int column = c0; column < c1; ++column) {
            uint8_t& tile = m_staleTiles[size_t(row) * size_t(columns) + size_t(column)];
            const Rect at { column, row, column + 1, row + 1 };
            // An unshaded tile is shaded with halvings when they are shown. Otherwise it becomes
            // unaveraged, so its halvings are averaged later when a halving is shown.
            if (tile == kTileUnshaded) {
                unshaded = unshaded.united(at);
                tile = halvingsShown ? kTileFresh : kTileUnaveraged;
            } else if (tile == kTileUnaveraged && halvingsShown) {
                unaveraged = unaveraged.united(at);
                tile = kTileFresh;
            }
        }
    }
    // The flag is recomputed over the whole grid, because stale tiles outside the viewport keep it
    // set.
    m_anyStale = std::find_if(m_staleTiles.begin(), m_staleTiles.end(), [](uint8_t tile) {
        return tile != kTileFresh;
    }) != m_staleTiles.end();
    // Tiles are converted to pixels. The last row and column may reach past the image, and
    // renderRect clips them.
    const auto pixels = [](const Rect& tiles) {
        return Rect { tiles.left * kShadeTileSize, tiles.top * kShadeTileSize, tiles.right * kShadeTileSize,
            tiles.bottom * kShadeTileSize };
    };
    if (!unshaded.isEmpty())
        renderRect(pixels(unshaded), halvingsShown);
    if (!unaveraged.isEmpty())
        updateLevels(pixels(unaveraged).intersected(m_doc.image().bounds()));
}

const QImage& CPnixView::shadedLevel(int level) const
{
    // Level 0 and below return the full-size cache. Levels past the coarsest are clamped to the
    // coarsest.
    return level <= 0 ? m_cache : m_levels[size_t(std::min(level, int(m_levels.size()))) - 1];
}

void CPnixView::renderRect(const Rect& imageRect, bool withHalvings)
{
    if (hasNoImage() || m_doc.image().isEmpty() || m_cache.isNull())
        return;
    const Rect r = imageRect.intersected(m_doc.image().bounds());
    if (r.isEmpty())
        return;
    // The device covers the cache and, when wanted, the halvings, for this call only.
    CacheDevice device(m_cache, m_levels, withHalvings);
    ShadeRequest request;
    // When the image cannot describe itself as a shading source, nothing is shaded.
    if (!m_doc.image().describe(request.source))
        return;
    request.device = &device;
    request.sourceRect = r;
    request.destination = { r.left, r.top };
    request.light = &m_model.displayLight();
    // A floating picture is shown as composing it would write it.
    request.composeFloat = m_model.floatComposer();
    renderShading(request);
    // Some block was unaligned and left its pyramid part, so the whole rectangle is averaged here
    // once the renderer has returned.
    if (device.pyramidLeft())
        updateLevels(r);
}

void CPnixView::updateLevels(const Rect& imageRect)
{
    // The same planes as CacheDevice, taken on this thread, over the halvings that exist up to
    // kMaxLevels.
    std::array<Pixels32, 1 + kMaxLevels> planes;
    const int count = 1 + std::min(int(m_levels.size()), kMaxLevels);
    planes[0] = pixelsOf(m_cache);
    for (int i = 1; i < count; ++i)
        planes[size_t(i)] = pixelsOf(m_levels[size_t(i - 1)]);
    updatePyramid(planes.data(), count, imageRect);
}

void CPnixView::updateImageArea(const Rect& imageRect)
{
    renderRect(imageRect);
    // The repaint grows by one pixel on each side to cover rounding in viewportRect.
    viewport()->update(viewportRect(imageRect).adjusted(-1, -1, 1, 1));
}

void CPnixView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateTransform();
    // While fitting, a resize that changes the fit zoom fits again.
    if (m_fitting && m_transform.zoom() != m_transform.fitZoom())
        zoomToFit();
}

void CPnixView::scrollContentsBy(int, int)
{
    // Bar signals caused by updateScrollRange are ignored, so the transform is not overwritten
    // with a value it has just set.
    if (m_syncingBars)
        return;
    m_transform.setScroll({ horizontalScrollBar()->value(), verticalScrollBar()->value() });
    viewport()->update();
}

void CPnixView::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl, or without an image, the wheel scrolls as usual.
    if (!(event->modifiers() & Qt::ControlModifier) || hasNoImage()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // Each event zooms one step about the pointer, whatever the delta's size. A delta of 0 only
    // accepts the event.
    if (delta != 0)
        zoomAbout(delta > 0 ? m_transform.zoomInStep() : m_transform.zoomOutStep(), event->position());
    event->accept();
}

void CPnixView::composeScreen(const Rect& area) const
{
    const ViewTransform& t = m_transform;
    const QSize size(t.viewportWidth(), t.viewportHeight());
    // The screen image persists between paints and is reallocated only when the viewport's device
    // size changes.
    if (m_screen.size() != size)
        m_screen = QImage(size, QImage::Format_RGB32);
    m_screen.setDevicePixelRatio(t.devicePixelRatio());
    const Rect r = area.intersected({ 0, 0, size.width(), size.height() });
    if (r.isEmpty())
        return;
    const QRgb background = palette().color(QPalette::Button).rgb();
    const QRgb frameColour = palette().color(QPalette::WindowText).rgb();
    // Without a cache every row of the area is filled with the background.
    if (m_cache.isNull()) {
        for (int y = r.top; y < r.bottom; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(m_screen.scanLine(y)) + r.left, r.width(), background);
        return;
    }
    // The finest level whose pixels are no smaller than the device's: the level is then drawn at
    // `scale` device pixels per level pixel, more than 1/2.
    double scale = 1;
    const QImage& source = shadedLevel(shownLevel(&scale));
    const Point o = t.origin();
    // The image in device pixels. The frame is drawn in the pixels just outside it.
    const Rect image = t.deviceRect({ 0, 0, t.imageWidth(), t.imageHeight() });
    // The level pixels under each device column and row: one (magnified, the nearest) or up to two
    // (reduced, an area average), -1 outside the image.
    thread_local std::vector<int> spans;
    spans.resize(size_t(r.width() + r.height()) * 2);
    auto spanOf = [&](int d, int originAt, int length, int* out) {
        // Magnified: the device pixel's centre picks the nearest level pixel. For example, with
        // scale 2 and origin 0, device 5 maps to 5.5 / 2 = 2.75, which is level pixel 2.
        if (scale >= 1) {
            const int i = int(std::floor((d + 0.5 - originAt) / scale));
            out[0] = out[1] = i >= 0 && i < length ? i : -1;
            return;
        }
        // Reduced: the level pixels overlapping [d, d + 1). For example, with scale 0.75 and
        // origin 0, d = 1 gives first 1 and last 1, and d = 2 gives first 2 and last 3. The 1e-9
        // absorbs rounding at exact edges.
        const int first = int(std::floor((d - originAt) / scale + 1e-9));
        const int last = std::max(first, int(std::floor((d + 1 - originAt) / scale + 1e-9)) - 1);
        out[0] = first >= 0 && first < length ? first : -1;
        // The last pixel is clamped to the level's edge. When the first pixel lies outside, both
        // entries are -1.
        out[1] = out[0] < 0 ? -1 : std::min(last, length - 1);
    };
    int* columns = spans.data();
    int* rows = columns + size_t(r.width()) * 2;
    for (int x = r.left; x < r.right; ++x)
        spanOf(x, o.x, source.width(), columns + 2 * (x - r.left));
    for (int y = r.top; y < r.bottom; ++y)
        spanOf(y, o.y, source.height(), rows + 2 * (y - r.top));
    // Rows are composed in bands spread over the helper threads: each band writes its own rows of
    // the screen and only reads the level.
    uint8_t* const screenBits = m_screen.bits();
    const qsizetype screenStride = m_screen.bytesPerLine();
    const uint8_t* const sourceBits = source.constBits();
    const qsizetype sourceStride = source.bytesPerLine();
    const auto levelRow = [&](int y) { return reinterpret_cast<const QRgb*>(sourceBits + y * sourceStride); };
    // At one device pixel per level pixel the level's columns under the image follow each other:
    // rows are copied from `first` to `last`.
    const bool copies = scale == 1.0;
    int first = r.left, last = r.left;
    if (copies) {
        // Finds the run of device columns that lie inside the image. At scale 1 these map to
        // consecutive level columns, so a row is copied in one block.
        while (first < r.right && columns[2 * (first - r.left)] < 0)
            ++first;
        last = first;
        while (last < r.right && columns[2 * (last - r.left)] >= 0)
            ++last;
    }
    const auto composeRow = [&](int y) {
        auto* out = reinterpret_cast<QRgb*>(screenBits + y * screenStride) + r.left;
        const int* row = rows + 2 * (y - r.top);
        // image.bottom is exclusive, so the frame rows are the one above the image and
        // image.bottom itself.
        const bool frameRow = y == image.top - 1 || y == image.bottom;
        const bool imageRows = y >= image.top - 1 && y <= image.bottom;
        // A row outside the image is background, except on a frame row across the frame's width.
        if (row[0] < 0) {
            for (int x = r.left; x < r.right; ++x)
                *out++ = frameRow && x >= image.left - 1 && x <= image.right ? frameColour : background;
            return;
        }
        const QRgb* a = levelRow(row[0]);
        // When the row span is a single row, b is the same row as a.
        const QRgb* b = levelRow(row[1]);
        const int* column = columns;
        const auto outside = [&](int x) {
            return imageRows && (x == image.left - 1 || x == image.right) ? frameColour : background;
        };
        if (copies) {
            for (int x = r.left; x < first; ++x)
                *out++ = outside(x);
            if (last > first)
                out = std::copy_n(a + columns[2 * (first - r.left)], last - first, out);
            for (int x = last; x < r.right; ++x)
                *out++ = outside(x);
            return;
        }
        if (scale >= 1) {
            for (int x = r.left; x < r.right; ++x, column += 2)
                *out++ = column[0] >= 0 ? a[column[0]] : outside(x);
            return;
        }
        // n is the number of level rows under this device row, 1 or 2.
        const int n = (row[1] - row[0] + 1);
        for (int x = r.left; x < r.right; ++x, column += 2) {
            if (column[0] < 0) {
                *out++ = outside(x);
                continue;
            }
            uint32_t red = 0, green = 0, blue = 0;
            for (int i = column[0]; i <= column[1]; ++i) {
                for (const QRgb* line : { a, b }) {
                    // With a single row, b is skipped so that row is not counted twice.
                    if (line == b && n == 1)
                        break;
                    red += (line[i] >> 16) & 0xFF;
                    green += (line[i] >> 8) & 0xFF;
                    blue += line[i] & 0xFF;
                }
            }
            // count is columns times rows, from 1 to 4, and the division rounds. For example, reds
            // 10 and 11 give (21 + 1) / 2 = 11.
            const uint32_t count = uint32_t((column[1] - column[0] + 1) * n);
            *out++ = 0xFF000000u | ((red + count / 2) / count) << 16 | ((green + count / 2) / count) << 8
                | ((blue + count / 2) / count);
        }
    };
    // Bands are handed out by an atomic counter: each thread takes the next unclaimed band until
    // none is left. Every row belongs to one band, so no two threads write the same row.
    constexpr int kBandRows = 32;
    const int bands = (r.height() + kBandRows - 1) / kBandRows;
    std::atomic<int> nextBand { 0 };
    const auto composeBands = [&] {
        for (int band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bands;)
            for (int y = r.top + band * kBandRows; y < std::min(r.bottom, r.top + (band + 1) * kBandRows);
                 ++y)
                composeRow(y);
    };
    // Small areas (the overlay's, a stroke's) are not worth waking the helpers for.
    if (r.area() >= 256 * 256)
        runOnHelpers(composeBands);
    else
        composeBands();
}

const QImage& CPnixView::cachedPicture()
{
    // Stale tiles are shaded first, so the picture returned never shows the old light.
    shadeShown();
    composeScreen({ 0, 0, m_transform.viewportWidth(), m_transform.viewportHeight() });
    return m_screen;
}

QRect CPnixView::overlayBounds() const
{
    const DragState& drag = m_model.dragState();
    Rect r;
    // The rubber band's corners are inclusive pixels, so one is added to make the right and bottom
    // edges exclusive.
    if (std::optional<RubberBand> band = rubberBandOf(drag)) {
        r = band->rect;
        r.right += 1;
        r.bottom += 1;
    } else if (!drag.polyline.empty()) {
        for (const Point& p : drag.polyline)
            r = r.united({ p.x, p.y, p.x + 1, p.y + 1 });
    } else if (drag.mode == DRAG_MOVE_SELECTION) {
        // The dragged selection's outline.
        r = m_model.selection().display().bounds().translated(
            drag.current.x - drag.start.x, drag.current.y - drag.start.y);
    } else {
        return {};
    }
    // Two extra pixels on each side cover the line width and rounding.
    return viewportRect(r).adjusted(-2, -2, 2, 2);
}

void CPnixView::updateOverlay()
{
    const QRect now = overlayBounds();
    // The old and new bounds are repainted together, so the previous overlay is erased as the new
    // one is drawn.
    viewport()->update(m_overlayShown.united(now));
    m_overlayShown = now;
}

void CPnixView::paintEvent(QPaintEvent* event)
{
    // A change of device pixel ratio, for instance after moving to another screen, updates the
    // transform before anything is shaded or composed.
    if (!qFuzzyCompare(viewport()->devicePixelRatioF(), m_transform.devicePixelRatio()))
        updateTransform();
    const double ratio = m_transform.devicePixelRatio();
    shadeShown();
    QPainter painter(viewport());
    // Each rectangle of the region on its own: an animation step repaints only the tiles that
    // hold outline pixels.
    for (const QRect& logical : event->region()) {
        // The logical rectangle is widened outward to whole device pixels. For example, at ratio
        // 1.5 logical columns 3 to 4 become device [4, 8).
        const Rect device { int(std::floor(logical.left() * ratio)), int(std::floor(logical.top() * ratio)),
            int(std::ceil((logical.right() + 1) * ratio)), int(std::ceil((logical.bottom() + 1) * ratio)) };
        composeScreen(device);
        // Outlines are drawn into the screen image after composing, so they sit over the picture
        // and under the inverted overlays.
        drawOutlines(device);
        painter.drawImage(
            QRectF(device.left / ratio, device.top / ratio, device.width() / ratio, device.height() / ratio),
            m_screen, QRectF(device.left, device.top, device.width(), device.height()));
    }
    if (hasNoImage())
        return;
    // Overlays invert what lies under them, so they show on any picture; their lines are one
    // device pixel wide at every zoom, through the centres of the pixels they join.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 0));
    painter.setBrush(Qt::NoBrush);
    drawPaths(painter, m_model.pathLists().document);
    const DragState& drag = m_model.dragState();
    if (std::optional<RubberBand> band = rubberBandOf(drag)) {
        // The corners map to pixel centres, so the lines run through the centres of the edge
        // pixels.
        const QRectF shown(viewportPointF(band->rect.left + 0.5, band->rect.top + 0.5),
            viewportPointF(band->rect.right + 0.5, band->rect.bottom + 0.5));
        if (band->ellipse)
            painter.drawEllipse(shown);
        else
            painter.drawRect(shown);
    } else if (!drag.polyline.empty()) {
        QPolygonF polygon;
        for (const Point& p : drag.polyline)
            polygon << viewportPointF(p.x + 0.5, p.y + 0.5);
        painter.drawPolyline(polygon);
    }
}

void CPnixView::drawPaths(QPainter& painter, const PathEditor& editor) const
{
    const MapRect& frame = editor.bounds();
    // Path points in the editor's map space go to image coordinates through the frame, then to the
    // centres of those pixels in the viewport.
    drawPathSet(painter, editor.paths(), [&](PointD p) {
        const PointD d = frame.toDevice(p);
        return viewportPointF(d.x + 0.5, d.y + 0.5);
    });
}

// --- selection outlines -------------------------------------------------------------------------

void CPnixView::drawOutlines(const Rect& device) const
{
    if (hasNoImage())
        return;
    const SelectionDisplay& display = m_model.selection().display();
    drawSelectionOutlines(m_screen, device, m_transform, display);
    // A dragged selection shows where it would go, over the outline where it is.
    const DragState& drag = m_model.dragState();
    // The outline at the drop position appears only once the pointer has moved away from the
    // drag's start.
    if (drag.mode == DRAG_MOVE_SELECTION && !(drag.current == drag.start))
        drawSelectionOutlines(m_screen, device, m_transform, display,
            { { drag.current.x - drag.start.x, drag.current.y - drag.start.y }, true });
}

void CPnixView::selectionShown(const Rect& imageRect)
{
    // The cached outline tiles are dropped because the selection's outline has changed.
    m_outlineTiles.invalidate();
    viewport()->update(viewportRect(imageRect).adjusted(-1, -1, 1, 1));
    updateOutlineTimer();
}

void CPnixView::updateOutlineTimer()
{
    const QWidget* active = QApplication::activeWindow();
    // The outlines march when this window is active or when a tool window is in front.
    const bool front = active && (active == window() || active->windowType() == Qt::Tool);
    // The timer also stops during a drag, when a hold is set, or when there is no image or no
    // selection.
    const bool run = front && !m_outlineHeld && !hasNoImage() && m_model.dragMode() == DRAG_IDLE
        && m_model.selectionExists();
    if (run && !m_outlineTimer.isActive())
        m_outlineTimer.start();
    else if (!run && m_outlineTimer.isActive())
        m_outlineTimer.stop();
}

void CPnixView::outlineTick()
{
    if (hasNoImage() || !m_model.selectionExists())
        return;
    // The outline phase advances first, then only the tiles holding outline pixels are repainted.
    m_model.selection().tickOutlines();
    // Only the outline pixels change: the tiles that hold them are composed again from the cache.
    const double ratio = m_transform.devicePixelRatio();
    QRegion region;
    // Device tiles are converted to logical rectangles rounded outward, so each covers its whole
    // tile.
    for (const Rect& tile : m_outlineTiles.tiles(m_transform, m_model.selection().display()))
        region += QRect(int(std::floor(tile.left / ratio)), int(std::floor(tile.top / ratio)),
            int(std::ceil(tile.right / ratio)) - int(std::floor(tile.left / ratio)),
            int(std::ceil(tile.bottom / ratio)) - int(std::floor(tile.top / ratio)));
    viewport()->update(region);
}

// --- pointer ------------------------------------------------------------------------------------

namespace {

std::optional<PointerButton> buttonOf(Qt::MouseButton button)
{
    // Only the left and right buttons reach the model. Other buttons are ignored.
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
    // A mouse presses with full pressure.
    m_model.pipeline().setPointerPressure(1);
    // Presses of other buttons are not sent to the model, but the timer is still re-checked.
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.press(*button, imagePosition(event->position()), modifiersOf(event->modifiers()));
    updateOutlineTimer();
}

void CPnixView::mouseMoveEvent(QMouseEvent* event)
{
    m_model.pipeline().setPointerPressure(1);
    // The model is told whether the application is active along with the position.
    m_model.move(
        imagePosition(event->position()), QGuiApplication::applicationState() == Qt::ApplicationActive);
    // The brush cursor is rebuilt if the zoom or screen ratio changed under it.
    followBrushCursor();
}

void CPnixView::mouseReleaseEvent(QMouseEvent* event)
{
    m_model.pipeline().setPointerPressure(1);
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.release(*button, imagePosition(event->position()));
    updateOutlineTimer();
}

bool CPnixView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        tabletInput(static_cast<QTabletEvent*>(event));
        // The tablet event is consumed here, so the base class never handles it.
        return true;
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

void CPnixView::tabletInput(QTabletEvent* event)
{
    // Accepting a tablet event stops Qt from synthesising a mouse event for it, so a stroke is not
    // sent to the model twice.
    event->accept();
    const QuarterPoint at = imagePosition(event->position());
    StrokePipeline& pipeline = m_model.pipeline();
    pipeline.setPointerPressure(event->pressure());
    switch (event->type()) {
    case QEvent::TabletPress: {
        const std::optional<PointerButton> button = buttonOf(event->button());
        if (!button)
            return;
        // The eraser end of a pen switches to the erase tool for its stroke. The tool in use is
        // remembered so the release can restore it.
        if (*button == PointerButton::Left && event->pointerType() == QPointingDevice::PointerType::Eraser
            && currentTool() != TOOL_ERASE) {
            m_toolBeforeEraser = currentTool();
            m_model.selectTool(TOOL_ERASE);
        }
        m_model.press(*button, at, modifiersOf(event->modifiers()));
        updateOutlineTimer();
        return;
    }
    case QEvent::TabletMove:
        m_model.move(at, QGuiApplication::applicationState() == Qt::ApplicationActive);
        return;
    case QEvent::TabletRelease: {
        if (const std::optional<PointerButton> button = buttonOf(event->button()))
            m_model.release(*button, at);
        // Pressure returns to 1 after the stroke, so later mouse input paints at full pressure.
        pipeline.setPointerPressure(1);
        // The tool is restored only after an eraser switch. A value of -1 means no switch is
        // pending.
        if (m_toolBeforeEraser >= 0 && event->button() == Qt::LeftButton) {
            m_model.selectTool(m_toolBeforeEraser);
            m_toolBeforeEraser = -1;
        }
        updateOutlineTimer();
        return;
    }
    default:
        return;
    }
}

void CPnixView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (std::optional<PointerButton> button = buttonOf(event->button()))
        m_model.doubleClick(*button, imagePosition(event->position()), modifiersOf(event->modifiers()));
    updateOutlineTimer();
}

void CPnixView::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter go to the model first. If it does not take the key, the scroll area gets
    // it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_model.finishKey()) {
        updateOutlineTimer();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// --- cursor -------------------------------------------------------------------------------------

void CPnixView::setPen(const Pen* pen, const PenTips* tips)
{
    m_model.setPen(pen, tips);
    // The pen is kept for brushCursorKey's pen size. With no pen the size is 0.
    m_pen = pen;
    updateCursor();
}

void CPnixView::updateCursor()
{
    // The modifiers are queried, not taken from an event, because this can run outside input
    // handling.
    showCursor(m_model.cursor(modifiersOf(QApplication::queryKeyboardModifiers())));
}

CPnixView::BrushCursorKey CPnixView::brushCursorKey() const
{
    // The brush cursor depends on these three values, and it is rebuilt whenever any of them
    // differs.
    return { m_pen ? m_pen->size : 0, m_transform.zoom(), viewport()->devicePixelRatioF() };
}

void CPnixView::followBrushCursor()
{
    // Only a shown brush cursor is checked. Other cursors do not depend on zoom.
    if (m_brushShown && !(*m_brushShown == brushCursorKey()))
        updateCursor();
}

void CPnixView::showCursor(CanvasCursor cursor)
{
    // The key is cleared first and set again only in the pen outline branch, so followBrushCursor
    // leaves other cursors alone.
    m_brushShown.reset();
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
    case CursorKind::Cross:
        // The selection tool without a selection: the platform's cross.
        viewport()->setCursor(Qt::CrossCursor);
        return;
    default:
        break;
    }
    // The setting replaces tool and pen cursors, but not the arrow, hand and cross cursors chosen
    // above.
    if (m_state.settings.useCrossCursor) {
        viewport()->setCursor(Qt::CrossCursor);
        return;
    }
    // Tools with a pen show its outline as it will paint at this zoom; with a shape the pen does
    // not draw, the bare crosshair.
    if (cursor.penOutline) {
        const BrushCursorKey key = brushCursorKey();
        viewport()->setCursor(brushCursor(key.penSize, key.zoom, key.ratio));
        m_brushShown = key;
        return;
    }
    if (cursor.kind == CursorKind::Tool && cursor.tool != TOOL_SELECT
        && (toolRow(cursor.tool).flags & TOOL_PEN)) {
        viewport()->setCursor(brushCursor(0, m_transform.zoom(), viewport()->devicePixelRatioF()));
        return;
    }
    // The other tools' cursors, and the path tool's following its editing shape.
    QString letter;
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
    // The selection tool's modes: add, exclude and invert.
    case CursorKind::SelectAdd:
        letter = QStringLiteral("S+");
        break;
    case CursorKind::SelectExclude:
        letter = QStringLiteral("S-");
        break;
    case CursorKind::SelectInvert:
        letter = QStringLiteral("S~");
        break;
    default:
        // The tool number is clamped into the table and picks one character of this string.
        letter = QChar(u"PSLBEFN W "[std::clamp(cursor.tool, 0, kToolTableSize - 1)]);
        break;
    }
    // Each label's cursor is built once and kept in a static map for the life of the program.
    static std::map<QString, QCursor> cursors;
    auto found = cursors.find(letter);
    if (found == cursors.end())
        found = cursors.emplace(letter, toolCursor(letter)).first;
    viewport()->setCursor(found->second);
}

// --- exports ------------------------------------------------------------------------------------

bool CPnixView::exportTo(int commandId, const std::string& path)
{
    // The 16-bit height and the normal map are written here. Every other export goes to the model.
    if (commandId == cmd::ExportHeight16)
        return !hasNoImage() && saveHeight16(m_doc.image(), path);
    if (commandId == cmd::ExportNormalMap) {
        // The normal map options are read from the store, where NormalMapOptionsRow saves the
        // dialog's choice before this runs.
        NormalMapExportSettings remembered;
        exchangeNormalMapExportSettings(m_store, Direction::Load, remembered);
        const NormalMapOptions options { remembered.greenDown ? NormalGreen::Down : NormalGreen::Up,
            remembered.seamless };
        ChannelImage map;
        // Fails without an image, or when rendering or saving fails.
        return !hasNoImage() && renderNormalMap(m_doc.image(), map, m_doc.lightSettings(), options)
            && saveImageFile(map, path);
    }
    const std::optional<ExportKind> kind = exportKindOf(commandId);
    // Command ids that are not exports return false.
    return kind && m_model.exportTo(*kind, path);
}

namespace {

// The normal map's options below the save dialog's fields, as they were last chosen; written back
// when the dialog is accepted.
class NormalMapOptionsRow {
public:
    NormalMapOptionsRow(CMyFileDialog& dialog, SettingsStore& store)
        : m_store(store)
    {
        exchangeNormalMapExportSettings(m_store, Direction::Load, m_settings);
        // The options are added only when the dialog's layout is a grid. Otherwise the stored
        // options are used unchanged.
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        if (!grid)
            return; // the toolkit's dialog is laid out otherwise: the remembered options hold
        m_green = new QComboBox(&dialog);
        m_green->setObjectName(QStringLiteral("normalGreen"));
        m_green->addItems({ uiText(str::kNormalGreenUp), uiText(str::kNormalGreenDown) });
        m_green->setCurrentIndex(m_settings.greenDown ? 1 : 0);
        m_seamless = new QCheckBox(uiText(str::kNormalSeamless), &dialog);
        m_seamless->setObjectName(QStringLiteral("normalSeamless"));
        m_seamless->setChecked(m_settings.seamless);
        // The options go into a new row below the grid's existing rows.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(uiText(str::kNormalGreenLabel), &dialog), row, 0);
        grid->addWidget(m_green, row, 1);
        grid->addWidget(m_seamless, row, 2);
    }

    void remember()
    {
        // When the widgets were never built there is nothing new to save.
        if (!m_green)
            return;
        m_settings.greenDown = m_green->currentIndex() == 1;
        m_settings.seamless = m_seamless->isChecked();
        exchangeNormalMapExportSettings(m_store, Direction::Save, m_settings);
    }

private:
    SettingsStore& m_store;
    NormalMapExportSettings m_settings;
    QComboBox* m_green = nullptr;
    QCheckBox* m_seamless = nullptr;
};

} // namespace

void CPnixView::exportCommand(int commandId)
{
    // These defaults serve the single-channel exports. The normal map and the 16-bit height set
    // their own filter and extension.
    int titleId = 0, slot = 0, filterId = str::kExportImageFilterPng;
    const char* suffix = "";
    const char* extension = ".tif";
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
    case cmd::ExportSelection:
        titleId = str::kSaveSelectionTitle;
        slot = kSlotSelectionExport;
        suffix = "_h";
        break;
    case cmd::ExportNormalMap:
        titleId = str::kSaveNormalMapTitle;
        slot = kSlotHeightExport;
        filterId = str::kNormalMapFilter;
        suffix = "_n";
        extension = ".png";
        break;
    case cmd::ExportHeight16:
        titleId = str::kSaveHeight16Title;
        slot = kSlotHeightExport;
        filterId = str::kPngOnlyFilter;
        suffix = "_h16";
        extension = ".png";
        break;
    default:
        return;
    }
    // The document's name with the export's suffix, in the folder the document came from.
    std::filesystem::path document(m_doc.pathName());
    // For example, a document at /pics/rock.pnx with "_h" proposes /pics/rock_h.tif. Without a
    // stem and folder, the document's title is used instead.
    std::string proposed
        = (document.has_stem() && document.has_parent_path() ? document.parent_path() / document.stem()
                                                             : std::filesystem::path(m_doc.title()))
              .string()
        + suffix + extension;
    CMyFileDialog dialog(false, titleId, filterId, slot, proposed, m_store, window());
    // Optional, so the row is built only for the normal map and lives as long as the dialog.
    std::optional<NormalMapOptionsRow> normalOptions;
    if (commandId == cmd::ExportNormalMap)
        normalOptions.emplace(dialog, m_store);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The options are saved before exportTo runs, because exportTo reads them back from the store.
    if (normalOptions)
        normalOptions->remember();
    exportTo(commandId, dialog.path());
}

bool CPnixView::importSelection(const std::string& path)
{
    // The paste-select setting decides how the imported selection is combined.
    return m_model.importSelection(path, m_state.settings.pasteSelectMode);
}

void CPnixView::importSelectionCommand()
{
    CMyFileDialog dialog(true, str::kPasteSelectionFileTitle, str::kOpenImageFilterPng, kSlotSelectionExport,
        {}, m_store, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    importSelection(dialog.path());
}

bool CPnixView::exportPaths(const std::string& path)
{
    return pnix::exportPaths(m_model, m_doc, path);
}

bool CPnixView::importPaths(const std::string& path)
{
    return pnix::importPaths(m_model, m_doc, path);
}

bool CPnixView::importImage(const std::string& path, int kind)
{
    return m_model.importImage(path, kind, m_state.settings.pasteSelectMode);
}

void CPnixView::runExchangeCommand(int commandId)
{
    switch (commandId) {
    case cmd::PathCut:
        // Without a clipboard the path clipboard commands do nothing.
        if (m_clipboard)
            cutPaths(m_model, m_doc, *m_clipboard);
        break;
    case cmd::PathCopy:
        if (m_clipboard)
            copyPaths(m_model, m_doc, *m_clipboard);
        break;
    case cmd::PathPaste:
        if (m_clipboard)
            pastePaths(m_model, m_doc, *m_clipboard);
        break;
    case cmd::ExportPath: {
        // The document's name with ".ai", in the folder the document came from.
        std::filesystem::path document(m_doc.pathName());
        // For example, /pics/rock.pnx proposes /pics/rock.ai. Without a stem and folder, the title
        // is used.
        const std::string proposed
            = (document.has_stem() && document.has_parent_path() ? document.parent_path() / document.stem()
                                                                 : std::filesystem::path(m_doc.title()))
                  .string()
            + ".ai";
        CMyFileDialog dialog(
            false, str::kSavePathTitle, str::kIllustratorFileFilter, kSlotPaths, proposed, m_store, window());
        if (dialog.exec() == QDialog::Accepted)
            exportPaths(dialog.path());
        break;
    }
    case cmd::ImportPath: {
        CMyFileDialog dialog(
            true, str::kOpenPathTitle, str::kIllustratorFileFilter, kSlotPaths, {}, m_store, window());
        if (dialog.exec() == QDialog::Accepted)
            importPaths(dialog.path());
        break;
    }
    case cmd::ImportImage:
    case cmd::ImportHeight: {
        // Images and heights differ in dialog title and in the remembered folder slot.
        const bool image = commandId == cmd::ImportImage;
        CMyFileDialog dialog(true, image ? str::kPasteImageFileTitle : str::kPasteHeightFileTitle,
            str::kOpenImageFilterPng, image ? kSlotDocument : kSlotHeightExport, {}, m_store, window());
        if (dialog.exec() == QDialog::Accepted)
            importImage(dialog.path(), image ? PASTE_IMAGE : PASTE_HEIGHT);
        break;
    }
    default:
        break;
    }
}

bool CPnixView::exchangeEnabled(int commandId) const
{
    const PathSet& paths = m_model.pathLists().document.paths();
    switch (commandId) {
    case cmd::PathCut:
    case cmd::PathCopy:
        // Cut and copy need a clipboard and at least one selected path.
        return m_clipboard && anyPathSelected(paths);
    case cmd::PathPaste:
        return m_clipboard && clipboardOffersPaths(*m_clipboard);
    case cmd::ExportPath:
        return !paths.isEmpty();
    default:
        // Import and other exchange commands are always enabled.
        return true;
    }
}

// --- commands -----------------------------------------------------------------------------------

bool CPnixView::handlesCommand(int commandId) const
{
    // Exchange, tool, light, export and path commands are recognised before the fixed list below.
    if (exchangeCommand(commandId))
        return true;
    if (toolOfCommand(commandId) >= 0
        || (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast))
        return true;
    if (isExport(commandId) || pathCommandOf(commandId))
        return true;
    switch (commandId) {
    case cmd::ViewZoomIn:
    case cmd::ViewZoomOut:
    case cmd::ViewZoomActual:
    case cmd::ViewZoomFit:
    case cmd::PreviousTool:
    case cmd::EditUndo:
    case cmd::EditRedo:
    case id::ClearHistory:
    case cmd::SelectAll:
    case cmd::SelectNone:
    case cmd::SelectInvert:
    case cmd::SelectInvertBounds:
    case cmd::SelectFromHeight:
    case cmd::SelectFromOpacity:
    case cmd::SelectionBorderFull:
    case cmd::SelectionBorderFaint:
    case cmd::ImportSelection:
    case cmd::EditCopy:
    case cmd::CopyHeight:
    case cmd::CopyShaded:
    case cmd::EditCut:
    case cmd::EditPaste:
    case cmd::PasteHeight:
    case cmd::PasteIntoSelection:
    case cmd::ClearClipboard:
    case cmd::ImageFlipHorizontal:
    case cmd::ImageFlipVertical:
    case cmd::ImageRotate180:
    case cmd::ImageShiftHalfAcross:
    case cmd::ImageShiftHalfDown:
    case cmd::FloatFlipHorizontal:
    case cmd::FloatFlipVertical:
    case cmd::FloatRotate180:
    case cmd::FloatMerge:
    case cmd::ImageCrop:
    case cmd::AddOpacityChannel:
    case cmd::FloatSettings:
    case cmd::ImageResize:
    case cmd::ImageRemoveBackground:
    case cmd::FloatRemoveBackground:
        return true;
    default:
        // Commands not built yet (clipboard, selection, floating image, image commands, path
        // editing, imports) belong to the canvas and show disabled.
        return isLaterCommand(commandId);
    }
}

void CPnixView::executeCommand(int commandId)
{
    // Tool choice, previous tool and outline display work without an image.
    if (int tool = toolOfCommand(commandId); tool >= 0) {
        m_model.selectTool(tool);
        return;
    }
    if (commandId == cmd::PreviousTool) {
        m_model.selectPreviousTool();
        return;
    }
    if (commandId == cmd::SelectionBorderFull || commandId == cmd::SelectionBorderFaint) {
        const SelectionDisplay& shown = m_model.selection().display();
        // Each flag flips only for its own command. For example, with showFull true, Full sets it
        // false and leaves showSelected as it was.
        m_model.selection().setOutlines(shown.showFull() != (commandId == cmd::SelectionBorderFull),
            shown.showSelected() != (commandId == cmd::SelectionBorderFaint));
        return;
    }
    // Every command below needs an image.
    if (hasNoImage())
        return;
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast) {
        // The direction is the command's offset from the first light command.
        m_model.setLightDirection(commandId - cmd::LightDirectionFirst);
        return;
    }
    if (isExport(commandId)) {
        exportCommand(commandId);
        return;
    }
    if (std::optional<PathCommand> command = pathCommandOf(commandId)) {
        m_model.runPathCommand(*command);
        return;
    }
    if (exchangeCommand(commandId)) {
        runExchangeCommand(commandId);
        return;
    }
    switch (commandId) {
    case cmd::ViewZoomIn:
        zoomIn();
        break;
    case cmd::ViewZoomOut:
        zoomOut();
        break;
    case cmd::ViewZoomActual:
        setZoom(1);
        break;
    case cmd::ViewZoomFit:
        zoomToFit();
        break;
    case cmd::EditUndo:
        m_model.undo();
        break;
    case cmd::EditRedo:
        m_model.redo();
        break;
    case id::ClearHistory:
        m_model.clearHistory();
        break;
    case cmd::SelectAll:
        m_model.selection().selectAll();
        break;
    case cmd::SelectNone:
        m_model.selection().deselect();
        break;
    case cmd::SelectInvert:
    case cmd::SelectInvertBounds:
        m_model.selection().invert(commandId == cmd::SelectInvertBounds);
        break;
    case cmd::SelectFromHeight:
        m_model.selection().selectHeight();
        break;
    case cmd::SelectFromOpacity:
        m_model.selection().selectAlpha();
        break;
    case cmd::ImportSelection:
        importSelectionCommand();
        break;
    case cmd::EditCopy:
    case cmd::CopyHeight:
    case cmd::CopyShaded:
    case cmd::EditCut:
    case cmd::EditPaste:
    case cmd::PasteHeight:
    case cmd::PasteIntoSelection:
    case cmd::ClearClipboard:
        clipboardCommand(commandId);
        break;
    case cmd::ImageFlipHorizontal:
    case cmd::ImageFlipVertical:
    case cmd::ImageRotate180:
    case cmd::ImageShiftHalfAcross:
    case cmd::ImageShiftHalfDown:
    case cmd::FloatFlipHorizontal:
    case cmd::FloatFlipVertical:
    case cmd::FloatRotate180:
    case cmd::FloatMerge:
    case cmd::ImageCrop:
    case cmd::AddOpacityChannel:
        imageCommand(commandId);
        break;
    case cmd::FloatSettings:
    case cmd::ImageResize:
    case cmd::ImageRemoveBackground:
    case cmd::FloatRemoveBackground:
        imageDialog(commandId);
        break;
    default:
        break;
    }
}

void CPnixView::imageCommand(int commandId)
{
    switch (commandId) {
    case cmd::ImageFlipHorizontal:
        // Rotating by 180 degrees is a flip in both directions.
        flipImage(m_model, m_doc, true, false);
        break;
    case cmd::ImageFlipVertical:
        flipImage(m_model, m_doc, false, true);
        break;
    case cmd::ImageRotate180:
        flipImage(m_model, m_doc, true, true);
        break;
    case cmd::ImageShiftHalfAcross:
        halfShift(m_model, m_doc, true);
        break;
    case cmd::ImageShiftHalfDown:
        halfShift(m_model, m_doc, false);
        break;
    case cmd::FloatFlipHorizontal:
        flipFloating(m_model, m_doc, true, false);
        break;
    case cmd::FloatFlipVertical:
        flipFloating(m_model, m_doc, false, true);
        break;
    case cmd::FloatRotate180:
        flipFloating(m_model, m_doc, true, true);
        break;
    case cmd::FloatMerge:
        m_model.floating().compose();
        break;
    case cmd::ImageCrop:
        cropToSelection(m_model, m_doc);
        break;
    case cmd::AddOpacityChannel:
        addFloatAlpha(m_model);
        break;
    default:
        break;
    }
}

void CPnixView::imageDialog(int commandId)
{
    FloatingImage& floating = m_model.floating();
    switch (commandId) {
    case cmd::FloatSettings: {
        // Without a floating picture there is nothing to set.
        if (!floating.exists())
            return;
        CFloatSettingsDialog dialog(floating.settings(), floating.image().mask(), window());
        if (dialog.exec() == QDialog::Accepted)
            floating.changeSettings(dialog.settings());
        break;
    }
    case cmd::ImageResize: {
        CImageSizeDialog dialog(m_doc.image(), m_doc.lightSettings(), m_store, window());
        if (dialog.exec() != QDialog::Accepted)
            return;
        const Rect r = dialog.canvasRect();
        // The canvas changes only when the chosen rectangle differs from the current bounds.
        if (r != Rect { 0, 0, m_doc.image().width(), m_doc.image().height() })
            applyCanvasRect(m_model, m_doc, r);
        break;
    }
    case cmd::ImageRemoveBackground:
    case cmd::FloatRemoveBackground: {
        const bool onFloating = commandId == cmd::FloatRemoveBackground;
        // The document image needs the BGRA channels. A floating picture only needs to exist here,
        // while commandState also requires its BGR channels.
        if (onFloating ? !floating.exists() : !m_doc.image().hasChannels(MASK_BGRA))
            return;
        const ChannelImage& target = onFloating ? floating.image() : m_doc.image();
        CBackgroundDialog dialog(target, onFloating, m_doc.lightSettings(), m_store, window());
        if (dialog.exec() == QDialog::Accepted)
            removeBackground(m_model, m_doc, onFloating, dialog.mode(), dialog.colour());
        break;
    }
    default:
        break;
    }
}

void CPnixView::clipboardCommand(int commandId)
{
    if (!m_clipboard)
        return;
    // The paste-select setting goes to every paste as the invert flag.
    const bool invert = m_state.settings.pasteSelectMode;
    switch (commandId) {
    case cmd::EditCopy:
        copySelected(m_model, m_doc, CopyKind::All, *m_clipboard);
        break;
    case cmd::CopyHeight:
        copySelected(m_model, m_doc, CopyKind::Height, *m_clipboard);
        break;
    case cmd::CopyShaded:
        copySelected(m_model, m_doc, CopyKind::Shaded, *m_clipboard);
        break;
    case cmd::EditCut:
        cutSelected(m_model, m_doc, *m_clipboard);
        break;
    case cmd::EditPaste:
        pasteFromClipboard(m_model, m_doc, PASTE_IMAGE, *m_clipboard, invert);
        break;
    case cmd::PasteHeight:
        pasteFromClipboard(m_model, m_doc, PASTE_HEIGHT, *m_clipboard, invert);
        break;
    case cmd::PasteIntoSelection:
        pasteFromClipboard(m_model, m_doc, PASTE_SELECTION, *m_clipboard, invert);
        break;
    case cmd::ClearClipboard:
        m_clipboard->clear();
        break;
    default:
        break;
    }
}

CommandState CPnixView::commandState(int commandId) const
{
    if (int tool = toolOfCommand(commandId); tool >= 0)
        return { true, tool == currentTool() };
    switch (commandId) {
    case cmd::PreviousTool:
    case cmd::SelectAll:
    case cmd::SelectFromHeight:
    case cmd::SelectFromOpacity:
        return { true, false };
    case cmd::SelectionBorderFull:
        return { true, m_model.selection().display().showFull() };
    case cmd::SelectionBorderFaint:
        return { true, m_model.selection().display().showSelected() };
    default:
        break;
    }
    if (commandId >= cmd::LightDirectionFirst && commandId <= cmd::LightDirectionLast)
        return { true, m_model.lightDirection() == commandId - cmd::LightDirectionFirst };
    if (hasNoImage())
        return {};
    if (isExport(commandId))
        return { commandId != cmd::ExportSelection || m_model.selectionExists(), false };
    if (std::optional<PathCommand> command = pathCommandOf(commandId))
        return { m_model.pathCommandEnabled(*command), false };
    if (exchangeCommand(commandId))
        return { exchangeEnabled(commandId), false };
    switch (commandId) {
    case cmd::ViewZoomIn:
        return { zoom() < kMaxZoom, false };
    case cmd::ViewZoomOut:
        return { zoom() > kMinZoom, false };
    case cmd::ViewZoomActual:
        // Actual size shows checked only at a zoom of exactly 1.
        return { true, zoom() == 1 };
    case cmd::ViewZoomFit:
        return { true, false };
    case cmd::EditUndo:
        return { m_model.canUndo(), false };
    case cmd::EditRedo:
        return { m_model.canRedo(), false };
    case id::ClearHistory:
        return { m_model.canUndo() || m_model.canRedo(), false };
    case cmd::SelectNone:
    case cmd::SelectInvert:
    case cmd::SelectInvertBounds:
        return { m_model.selectionExists(), false };
    case cmd::ImportSelection:
        return { true, false };
    case cmd::EditCopy:
    case cmd::CopyHeight:
    case cmd::CopyShaded:
    case cmd::EditCut:
        return { m_clipboard && m_model.selectionExists(), false };
    case cmd::EditPaste:
    case cmd::PasteHeight:
    case cmd::PasteIntoSelection:
    case cmd::ClearClipboard:
        // Clearing the clipboard is enabled under the same condition as pasting: the clipboard
        // must offer a picture.
        return { m_clipboard && clipboardOffersPicture(*m_clipboard), false };
    case cmd::ImageFlipHorizontal:
    case cmd::ImageFlipVertical:
    case cmd::ImageRotate180:
    case cmd::ImageShiftHalfAcross:
    case cmd::ImageShiftHalfDown:
        return { true, false };
    case cmd::FloatFlipHorizontal:
    case cmd::FloatFlipVertical:
    case cmd::FloatRotate180:
    case cmd::FloatMerge:
        return { m_model.floating().exists(), false };
    case cmd::ImageCrop:
        return { m_model.selectionExists(), false };
    case cmd::AddOpacityChannel:
        return { floatAlphaAddable(m_model), false };
    case cmd::FloatSettings:
        return { m_model.floating().exists(), false };
    case cmd::ImageResize:
        return { true, false };
    case cmd::ImageRemoveBackground:
        // The document image needs all four BGRA channels, while the floating picture needs only
        // BGR.
        return { m_doc.image().hasChannels(MASK_BGRA), false };
    case cmd::FloatRemoveBackground:
        return { m_model.floating().exists() && m_model.floating().image().hasChannels(MASK_BGR), false };
    default:
        return {};
    }
}

} // namespace pnix
