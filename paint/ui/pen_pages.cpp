/*
 * Builds the brush editor page and the brush list window over a PenList. The editor copies the
 * list's current pen into its controls in refresh, and notify turns each control change into a
 * PenList setter and then refreshes. Size, density, edge ratio and edge shape changes are stored
 * without rebuilding the tips. A pending flag and a zero-interval single-shot timer then run one
 * rebuild once the event loop is idle. The m_updating flag stops refresh's own control writes, and
 * list listener calls made during notify, from feeding back into notify or refresh.
 */
#include "paint/ui/pen_pages.h"

#include "paint/pen_list.h"
#include "platform/program_folders.h"
#include "resources/string_ids.h"
#include "shading/renderer.h"
#include "shell/file_dialog_rules.h"
#include "widgets/item_list_window.h"
#include "widgets/slider_edit.h"
#include "widgets/small_controls.h"
#include "widgets/ui_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstring>

namespace pnix {

using namespace pen_control;

namespace {

constexpr int kPreviewSide = kPenPreviewSide;

// A MASK_BGRA picture as a Qt image (byte order B, G, R, A is ARGB32 in memory).
QImage toQImage(const ChannelImage& image)
{
    // Any other channel layout gives a null QImage, which paintEvent then skips.
    if (!image.maskIs(MASK_BGRA))
        return {};
    QImage out(image.width(), image.height(), QImage::Format_ARGB32);
    // Each row address is taken from each image separately, so the two images' row strides never
    // need to match.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.scanLine(y), image.pixel(0, y), size_t(image.width()) * 4);
    return out;
}

} // namespace

PenEditorPage::PenEditorPage(PenList* list, const LightSettings* previewLight, QWidget* parent)
    : ControlPage(parent)
    , m_list(list)
    , m_light(previewLight)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);

    // add registers each control under its id; notify dispatches on these ids and control<T>(id)
    // finds widgets by them.
    m_pattern = add(kPatternRadio, new QRadioButton(uiText("ﾊﾟﾀｰﾝを作る"), this));
    m_bitmap = add(kBitmapRadio, new QRadioButton(uiText("画像ファイル"), this));
    // The group makes the pattern and bitmap radios mutually exclusive.
    auto* types = new QButtonGroup(this);
    types->addButton(m_pattern);
    types->addButton(m_bitmap);
    grid->addWidget(m_pattern, 0, 0);
    grid->addWidget(m_bitmap, 0, 1);

    m_size = add(kSize, new SliderEdit(this));
    m_size->configure(str::kPenSizeLabel, 0, kMinPatternPenSize, kMaxPenSize, true);
    grid->addWidget(m_size, 1, 0, 1, 2);

    auto* edgeRow = new QHBoxLayout;
    edgeRow->addWidget(new QLabel(uiText("ふちの形"), this));
    m_edgeShape = add(kEdgeShape, new QComboBox(this));
    for (const EdgeShapeRow& row : kEdgeShapes)
        m_edgeShape->addItem(uiText(row.textId));
    edgeRow->addWidget(m_edgeShape, 1);
    grid->addLayout(edgeRow, 2, 0, 1, 2);
    m_edgeRatio = add(kEdgeRatio, new SliderEdit(this));
    m_edgeRatio->configure(str::kEdgeRatioLabel, str::kPercentFormat, 0, 100);
    grid->addWidget(m_edgeRatio, 3, 0, 1, 2);

    auto* fileRow = new QHBoxLayout;
    m_fileName = add(kFileName, new PathLabel(this));
    fileRow->addWidget(m_fileName, 1);
    m_open = add(kOpenFile, new QPushButton(uiText("開く..."), this));
    fileRow->addWidget(m_open);
    grid->addLayout(fileRow, 4, 0, 1, 2);

    m_density = add(kDensity, new SliderEdit(this));
    m_density->configure(str::kDensityLabel, str::kPercentFormat, 1, 255, false, 100, 255);
    grid->addWidget(m_density, 5, 0, 1, 3);
    m_spacing = add(kSpacing, new SliderEdit(this));
    m_spacing->configure(str::kSpacingLabel, 0, 1, kMaxSpacing, true);
    grid->addWidget(m_spacing, 6, 0, 1, 3);

    auto* overlapRow = new QHBoxLayout;
    overlapRow->addWidget(new QLabel(uiText("重なり"), this));
    m_overlap = add(kOverlap, new QComboBox(this));
    m_overlap->setToolTip(uiText("重なった部分の演算方法"));
    for (const OverlapModeRow& row : kOverlapModes)
        m_overlap->addItem(uiText(row.textId));
    overlapRow->addWidget(m_overlap, 1);
    m_fade = add(kFade, new QCheckBox(uiText("だんだん薄くする"), this));
    overlapRow->addWidget(m_fade);
    grid->addLayout(overlapRow, 7, 0, 1, 3);
    m_fadeCount = add(kFadeCount, new SliderEdit(this));
    m_fadeCount->configure(str::kFadeLabel, str::kFadeCountFormat, 1, kMaxFadeCount);
    grid->addWidget(m_fadeCount, 8, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    m_new = add(kRegisterNew, new QPushButton(uiText("新規登録"), this));
    m_change = add(kRegisterChange, new QPushButton(uiText("変更登録"), this));
    m_revert = add(kRevert, new QPushButton(uiText("元に戻す"), this));
    // autoDefault is turned off so none of these buttons becomes the default button when it has
    // focus.
    for (QPushButton* b : { m_new, m_change, m_revert }) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 9, 0, 1, 3);

    // The preview: the current pen's phase (2, 2) tip as a shaded height field.
    m_previewArea = new QWidget(this);
    m_previewArea->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
    // Only a layout placeholder: mouse events pass through it, and the page's own paintEvent draws
    // the preview into previewRect.
    m_previewArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->addWidget(m_previewArea, 0, 2, 5, 1, Qt::AlignCenter);
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnMinimumWidth(1, 110);

    // Combo changes go through notify like the other controls; the kEdgeShape and kOverlap cases
    // there do not check the code.
    connect(m_edgeShape, &QComboBox::currentIndexChanged, this, [this] { notify(kEdgeShape, 1); });
    connect(m_overlap, &QComboBox::currentIndexChanged, this, [this] { notify(kOverlap, 1); });

    // A zero interval makes the timeout run once pending events are handled, so a burst of slider
    // moves costs a single tip rebuild.
    m_idle.setSingleShot(true);
    m_idle.setInterval(0);
    connect(&m_idle, &QTimer::timeout, this, &PenEditorPage::applyPending);

    // The QPointer turns the callback into a no-op once the page is deleted. m_updating skips it
    // while notify changes the list, since notify refreshes at its end anyway.
    QPointer<PenEditorPage> self(this);
    m_list->addListener([self] {
        if (self && !self->m_updating)
            self->refresh();
    });
    refresh();
}

QRect PenEditorPage::previewRect() const
{
    // This centres a kPreviewSide square on the placeholder, shifted by one pixel. For example,
    // with a side of 64 and a 68-wide area at x 0, the centre x is 33, so the square starts at 2
    // and leaves 2 pixels on each side.
    const QRect area = m_previewArea->geometry();
    return QRect(area.center().x() - kPreviewSide / 2 + 1, area.center().y() - kPreviewSide / 2 + 1,
        kPreviewSide, kPreviewSide);
}

void PenEditorPage::renderPreview()
{
    // Cleared first so a missing light, an empty preview or a failed render leaves only the grey
    // square.
    m_previewImage = {};
    const ChannelImage& preview = m_list->preview();
    ChannelImage lit;
    if (m_light && !preview.isEmpty()
        && renderToImage(preview, lit, SHADE_PREVIEW_LIGHT | SHADE_GREY_AS_RELIEF, *m_light))
        m_previewImage = toQImage(lit);
    update();
}

void PenEditorPage::refresh()
{
    // Set while the controls are written, so their change notifications are dropped by notify.
    m_updating = true;
    const Pen& pen = m_list->currentPen();
    // Type 1 is a bitmap pen; any other type is shown as a pattern pen.
    const bool bitmap = pen.type == 1;
    m_pattern->setChecked(!bitmap);
    m_bitmap->setChecked(bitmap);
    m_size->setValue(pen.size);
    m_edgeShape->setCurrentIndex(pen.edgeShape);
    m_edgeRatio->setValue(pen.edgeRatio);
    m_fileName->setText(QString::fromStdString(pen.fileName));
    m_density->setValue(pen.density);
    m_spacing->setValue(pen.spacing);
    m_overlap->setCurrentIndex(pen.overlapMode);
    m_fade->setChecked(pen.fade == 1);
    m_fadeCount->setValue(pen.fadeCount);

    // Pattern-only and file-only controls follow the pen type; the fade count is enabled only
    // while fading is on.
    m_size->setEnabled(!bitmap);
    m_edgeShape->setEnabled(!bitmap);
    m_edgeRatio->setEnabled(!bitmap);
    m_fileName->setEnabled(bitmap);
    m_open->setEnabled(bitmap);
    m_fadeCount->setEnabled(pen.fade == 1);
    // Change and revert need a modified pen and at least one registered item.
    const bool linked = m_list->currentModified() && m_list->count() > 0;
    m_change->setEnabled(linked);
    m_revert->setEnabled(linked);
    m_spacing->update();
    m_size->update();
    m_updating = false;
    renderPreview();
}

void PenEditorPage::applyPending()
{
    // Returns at once when nothing was deferred, so a direct call after the timer has fired
    // rebuilds nothing.
    if (!m_pending)
        return;
    m_pending = false;
    // One rebuild covers every change deferred since the last one.
    m_list->rebuildTips();
    refresh();
}

void PenEditorPage::notify(int id, int code)
{
    // The base class sees every notification, including those dropped below.
    ControlPage::notify(id, code);
    // Notifications raised while refresh writes the controls end here.
    if (m_updating)
        return;
    m_updating = true;
    // Slider ids act only on text-change notifications.
    const bool slider = code == notify_code::kTextChanged;
    bool pending = false;
    switch (id) {
    case kPatternRadio:
        m_list->setType(0);
        break;
    case kBitmapRadio:
        // Only a click acts; other codes from this radio are ignored.
        if (code != notify_code::kClicked)
            break;
        m_list->setType(1);
        // A bitmap pen with no file opens the file dialog straight away.
        if (m_list->currentPen().fileName.empty()) {
            // Cleared around the dialog so list listener callbacks raised meanwhile are not
            // suppressed.
            m_updating = false;
            chooseFile();
            m_updating = true;
            // Cancelled without a file: back to a pattern pen.
            if (m_list->currentPen().fileName.empty())
                m_list->setType(0);
        }
        break;
    case kOpenFile:
        m_updating = false;
        chooseFile();
        m_updating = true;
        break;
    case kSize:
        if (slider) {
            // false stores the size without rebuilding the tips; the tests show the tips keep
            // their old size until applyPending.
            m_list->setSize(m_size->value(), false);
            pending = true;
        }
        break;
    case kDensity:
        if (slider) {
            m_list->setDensity(m_density->value(), false);
            pending = true;
        }
        break;
    case kEdgeRatio:
        if (slider) {
            m_list->setEdgeRatio(m_edgeRatio->value(), false);
            pending = true;
        }
        break;
    case kEdgeShape:
        m_list->setEdgeShape(m_edgeShape->currentIndex(), false);
        pending = true;
        break;
    // Overlap, spacing, fade count, fade and the register buttons take effect at once, with no
    // deferred rebuild.
    case kOverlap:
        m_list->setOverlapMode(m_overlap->currentIndex());
        break;
    case kSpacing:
        if (slider)
            m_list->setSpacing(m_spacing->value());
        break;
    case kFadeCount:
        if (slider)
            m_list->setFadeCount(m_fadeCount->value());
        break;
    case kFade:
        m_list->setFade(m_fade->isChecked());
        break;
    case kRegisterNew:
        m_list->registerNew();
        break;
    case kRegisterChange:
        m_list->registerChange();
        break;
    case kRevert:
        m_list->revert();
        break;
    default:
        break;
    }
    m_updating = false;
    // Restarting the single-shot timer while a rebuild is already pending still leaves only one
    // timeout queued.
    if (pending) {
        m_pending = true;
        m_idle.start();
    }
    // Runs after every handled notification, so enabling and the preview always follow the list.
    refresh();
}

void PenEditorPage::chooseFile()
{
    const auto& open = controlServices().openFile;
    // Without an installed open-file service, nothing happens.
    if (!open)
        return;
    // The dialog starts in the Pen folder beside the program.
    const std::string initial = ResolveBesideProgram("", "Pen").string();
    const std::optional<std::string> file
        = open(str::kOpenPenImageTitle, str::kOpenImageFilter, kSlotPenList, initial, this);
    // A cancelled dialog leaves the file name empty, which lets the bitmap-radio case fall back to
    // a pattern pen.
    if (!file)
        return;
    m_list->setFileName(*file);
}

bool PenEditorPage::sliderText(SliderTextRequest& request)
{
    // Returning true supplies the slider's value text; false leaves the text to the caller.
    if (request.controlId == kSize) {
        request.text = penSizeText(request.value);
        return true;
    }
    if (request.controlId == kSpacing) {
        // The spacing text depends on the current pen size as well as the spacing value.
        request.text = penSpacingText(m_list->currentPen().size, request.value);
        return true;
    }
    return false;
}

void PenEditorPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = previewRect();
    // Draws a one-pixel dark frame, fills the square with grey, then draws the image from its
    // top-left corner.
    p.fillRect(r.adjusted(-1, -1, 1, 1), palette().dark());
    p.fillRect(r, QColor(150, 150, 150));
    if (!m_previewImage.isNull())
        p.drawImage(r.topLeft(), m_previewImage);
}

ItemListWindow* makePenListWindow(PenList* list, SettingsStore* store, QWidget* parent)
{
    auto* window = new ItemListWindow(list, penListConfig(), store, parent);
    const QSize initial = window->initialSize(penListConfig().initialRows);
    // The width is fixed; the height may shrink to zero and grow up to the window's own maximum
    // height.
    window->setMinimumSize(window->fixedWidth(), 0);
    window->setMaximumSize(window->fixedWidth(), window->maximumHeight());
    window->resize(initial);
    QPointer<ItemListWindow> guard(window);
    // Each list change refreshes the window and re-applies its maximum height, which can change
    // with the item count. The QPointer skips a window that has already been deleted.
    list->addListener([guard] {
        if (guard) {
            guard->refresh();
            guard->setMaximumHeight(guard->maximumHeight());
        }
    });
    return window;
}

} // namespace pnix
