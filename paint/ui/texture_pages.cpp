/*
 * Provides the texture list window and the texture settings dialog. The list window draws each
 * item like the base list, then overlays colour and height marks, with a yellow plus where a
 * colour bias or added height is set. The dialog edits a TextureRecord: setRecord loads the
 * record's picture and sets the radios and checkboxes, and openImage loads a new picture and picks
 * a default channel. updateEnabling gates the controls on the picture and the chosen channel, and
 * accept writes the choices back into m_record. The preview is the loaded picture built and shaded
 * under the preview light.
 */
#include "paint/ui/texture_pages.h"

#include "core/image_files.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "platform/program_folders.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "shell/file_dialog_rules.h"
#include "widgets/control_pictures.h"
#include "widgets/small_controls.h"
#include "widgets/ui_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

namespace pnix {

using namespace texture_control;

// --- the list ---------------------------------------------------------------------------------

TextureListWindow::TextureListWindow(TextureList* list, SettingsStore* store, QWidget* parent)
    : ItemListWindow(list, textureListConfig(), store, parent)
    , m_textures(list)
{
}

void TextureListWindow::drawItem(QPainter& p, const QRect& cell, int index)
{
    ItemListWindow::drawItem(p, cell, index);
    // m_textures may be null; an index with no record gets only the base drawing.
    const TextureRecord* record = m_textures ? m_textures->item(index) : nullptr;
    if (!record)
        return;
    const int type = record->imageType;
    // Marks sit against the bottom of the 32-pixel-high thumbnail area at the cell's top.
    const int bottom = cell.top() + 32;
    // A plus beside a mark: tinted (colour) or raised by the drawing height.
    auto plus = [&p](int x, int y) {
        p.setPen(QColor(255, 255, 0));
        // Draws a 5 by 5 cross: a horizontal stroke from x to x+4 on row y+3, and a vertical
        // stroke on column x+2 from y+1 to y+5.
        p.drawLine(x, y + 3, x + 4, y + 3);
        p.drawLine(x + 2, y + 1, x + 2, y + 5);
    };
    // Saved and clipped so the marks stay inside the cell and the pen change does not outlast this
    // item.
    p.save();
    p.setClipRect(cell);
    if (type & MASK_BGR) {
        // With a height mark below it, the colour mark moves up 8 pixels so the two marks stack.
        const int y = (type & CHANNEL_HEIGHT) ? bottom - 16 : bottom - 8;
        p.drawPixmap(cell.left(), y, controlBitmap(226));
        if (record->biasColour != 0)
            plus(cell.left() + 13, y);
    }
    if (type & CHANNEL_HEIGHT) {
        p.drawPixmap(cell.left(), bottom - 8, controlBitmap(227));
        if (record->biasBump)
            plus(cell.left() + 13, bottom - 8);
    }
    p.restore();
}

TextureListWindow* makeTextureListWindow(TextureList* list, SettingsStore* store, QWidget* parent)
{
    auto* window = new TextureListWindow(list, store, parent);
    const QSize initial = window->initialSize(textureListConfig().initialRows);
    // The same sizing and listener arrangement as the pen list window: fixed width, height up to
    // the window maximum.
    window->setMinimumSize(window->fixedWidth(), 0);
    window->setMaximumSize(window->fixedWidth(), window->maximumHeight());
    window->resize(initial);
    QPointer<TextureListWindow> guard(window);
    list->addListener([guard] {
        if (guard) {
            guard->refresh();
            guard->setMaximumHeight(guard->maximumHeight());
        }
    });
    return window;
}

// --- the settings dialog ------------------------------------------------------------------------

CTextureDialog::CTextureDialog(const LightSettings* previewLight, QWidget* parent)
    : ControlDialog(parent)
    , m_light(previewLight)
{
    setWindowTitle(uiText("模様の設定"));
    auto* layout = new QVBoxLayout(this);
    auto* fileRow = new QHBoxLayout;
    m_name = add(kFileName, new PathLabel(this));
    m_open = add(kOpenFile, new QPushButton(uiText("開く..."), this));
    fileRow->addWidget(m_name, 1);
    fileRow->addWidget(m_open);
    layout->addLayout(fileRow);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* channels = new QGroupBox(uiText("チャンネル"), this);
    auto* channelLayout = new QVBoxLayout(channels);
    auto* channelGroup = new QButtonGroup(this);
    m_colourAndHeight = add(kColourAndHeight, new QRadioButton(uiText("色と高さ"), channels));
    m_colour = add(kColour, new QRadioButton(uiText("色"), channels));
    m_height = add(kHeight, new QRadioButton(uiText("高さ"), channels));
    for (QRadioButton* r : { m_colourAndHeight, m_colour, m_height }) {
        channelGroup->addButton(r);
        channelLayout->addWidget(r);
        // Only the radio being turned on re-runs updateEnabling, so one switch causes one update.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                updateEnabling();
        });
    }
    left->addWidget(channels);

    auto* positions = new QGroupBox(uiText("模様の中心の位置"), this);
    auto* positionLayout = new QVBoxLayout(positions);
    auto* positionGroup = new QButtonGroup(this);
    // Texts and ids are paired by index; m_positions 0, 1 and 2 are fixed, at-start and scattered,
    // the order that accept and setRecord rely on.
    const char* positionTexts[3] = { "固定", "書き始め/図形の中心", "ばらばら" };
    const int positionIds[3] = { kFixed, kAtStart, kScattered };
    for (int i = 0; i < 3; ++i) {
        m_positions[i] = add(positionIds[i], new QRadioButton(uiText(positionTexts[i]), positions));
        positionGroup->addButton(m_positions[i]);
        positionLayout->addWidget(m_positions[i]);
    }
    left->addWidget(positions);
    body->addLayout(left);

    auto* right = new QVBoxLayout;
    m_previewArea = new QWidget(this);
    // One pixel larger than the preview on each side, leaving room for the frame that paintEvent
    // draws.
    m_previewArea->setFixedSize(kPreviewSide + 2, kPreviewSide + 2);
    right->addWidget(m_previewArea, 0, Qt::AlignHCenter);
    m_mini = add(kMiniThumbnail, new QCheckBox(uiText("縮小表示"), this));
    m_tint = add(kTintWhitish, new QCheckBox(uiText("白み"), this));
    m_fill = add(kFillTransparent, new QCheckBox(uiText("透明度"), this));
    m_addHeight = add(kAddHeight, new QCheckBox(uiText("高さを加える"), this));
    for (QCheckBox* c : { m_mini, m_tint, m_fill, m_addHeight })
        right->addWidget(c);
    right->addStretch(1);
    body->addLayout(right);
    layout->addLayout(body);
    layout->addLayout(okCancelRow(uiText("登録"), uiText("キャンセル")));
    // The control under id 1 from the OK/Cancel row is taken as the register button; qobject_cast
    // gives null if it is not a button, and updateEnabling checks for that.
    m_register = qobject_cast<QPushButton*>(control(1));
    // Defaults before any record is set: fixed position, colour channel, mini thumbnail on.
    m_positions[0]->setChecked(true);
    m_colour->setChecked(true);
    m_mini->setChecked(true);
    updateEnabling();
}

void CTextureDialog::setRecord(const TextureRecord& record)
{
    m_record = record;
    // The previous picture and file name are dropped first, so a record with no file, or with a
    // file that fails to load, leaves no picture.
    m_image.release();
    m_fileName.clear();
    if (!record.fileName.empty())
        openImage(record.fileName);
    // The record's own channel: a height texture stays one even when its picture reads as colour
    // (grey TIFF files do).
    const int type = record.imageType;
    // openImage has already picked a default from the picture; the record's type then overrides
    // it. For example, a record with no colour bits checks height even when the file reads as
    // colour.
    if (hasImage()) {
        const bool both = (m_image.mask() & MASK_BGRH) == MASK_BGRH;
        if ((type & MASK_BGR) == 0)
            m_height->setChecked(true);
        else if (both && (type & MASK_BGRH) == MASK_BGRH)
            m_colourAndHeight->setChecked(true);
        else if (m_image.mask() & MASK_BGR)
            m_colour->setChecked(true);
    }
    // An out-of-range position selects the nearest of the three radios.
    m_positions[std::clamp(record.position, 0, 2)]->setChecked(true);
    m_mini->setChecked(record.miniThumbnail);
    m_tint->setChecked((record.biasColour & TEXTURE_TINT_WHITISH) != 0);
    m_fill->setChecked((record.biasColour & TEXTURE_FILL_TRANSPARENT) != 0);
    m_addHeight->setChecked(record.biasBump);
    updateEnabling();
}

bool CTextureDialog::openImage(const std::string& path)
{
    ChannelImage image;
    // On failure the previously loaded picture and file name are kept.
    if (!loadImageFile(image, path))
        return false;
    m_image.shareFrom(image);
    m_fileName = path;
    m_name->setText(QString::fromStdString(path));
    // Colour and height, no colour (grey, and grey with alpha, which the PNG reader gives) as a
    // height texture, else colour.
    const int mask = m_image.mask();
    if ((mask & MASK_BGRH) == MASK_BGRH)
        m_colourAndHeight->setChecked(true);
    else if ((mask & MASK_BGR) == 0)
        m_height->setChecked(true);
    else
        m_colour->setChecked(true);
    // The preview is rendered before enabling, so both follow the new picture.
    renderPreview();
    updateEnabling();
    return true;
}

int CTextureDialog::channel() const
{
    // Colour is the fallback when neither of the other radios is checked.
    if (m_colourAndHeight->isChecked())
        return MASK_BGRH;
    return m_height->isChecked() ? MASK_GREY : MASK_BGR;
}

void CTextureDialog::updateEnabling()
{
    const bool image = hasImage();
    const int mask = m_image.mask();
    const int ch = channel();
    // The channel radios can only be changed when the picture has both colour and height;
    // otherwise openImage's choice stands.
    const bool both = image && (mask & MASK_BGRH) == MASK_BGRH;
    for (QRadioButton* r : { m_colourAndHeight, m_colour, m_height })
        r->setEnabled(both);
    m_tint->setEnabled(ch != MASK_GREY);
    // Transparent fill also needs an alpha channel in the picture.
    m_fill->setEnabled(ch != MASK_GREY && image && (mask & CHANNEL_ALPHA) != 0);
    m_addHeight->setEnabled(ch != MASK_BGR);
    // The mini thumbnail applies only to pictures larger than 32 on either side; for example, 64
    // by 16 enables it and 32 by 32 does not.
    m_mini->setEnabled(image && (m_image.width() > 32 || m_image.height() > 32));
    for (QRadioButton* r : m_positions)
        r->setEnabled(image);
    if (m_register)
        m_register->setEnabled(image);
}

void CTextureDialog::renderPreview()
{
    // Cleared first so a missing light or a failed build leaves an empty square.
    m_preview = QImage();
    ChannelImage picture;
    if (m_light && buildTexturePicture(m_image, kPreviewSide, true, *m_light, picture))
        m_preview = renderThumbnail(picture);
    update();
}

QRect CTextureDialog::previewRect() const
{
    // The point (1,1) inside the placeholder is mapped into dialog coordinates, so the square sits
    // inside the one-pixel frame.
    const QPoint at = m_previewArea->mapTo(this, QPoint(1, 1));
    return { at, QSize(kPreviewSide, kPreviewSide) };
}

void CTextureDialog::paintEvent(QPaintEvent* event)
{
    ControlDialog::paintEvent(event);
    QPainter p(this);
    const QRect r = previewRect();
    p.fillRect(r.adjusted(-1, -1, 1, 1), palette().dark());
    // The square is filled with the window colour, then the preview is drawn over it.
    p.fillRect(r, palette().window());
    if (!m_preview.isNull())
        p.drawImage(r.topLeft(), m_preview);
}

void CTextureDialog::chooseFile()
{
    const auto& open = controlServices().openFile;
    if (!open)
        return;
    const std::string initial
        = m_fileName.empty() ? ResolveBesideProgram("", "Texture").string() : m_fileName;
    const std::optional<std::string> file
        = open(str::kOpenTextureImageTitle, str::kOpenImageFilterPng, kSlotTextureImage, initial, this);
    if (file)
        openImage(*file);
}

void CTextureDialog::onNotify(int controlId, int code)
{
    (void)code;
    // Only the open button is handled; the code is unused.
    if (controlId == kOpenFile)
        chooseFile();
}

void CTextureDialog::accept()
{
    // Without a picture, the dialog shows a message and stays open.
    if (!hasImage()) {
        platform::showMessage(str::kNoTextureImageFile);
        return;
    }
    const int ch = channel();
    // Starts from the stored record, so fields this dialog does not edit are kept.
    TextureRecord r = m_record;
    r.fileName = m_fileName;
    r.width = m_image.width();
    r.height = m_image.height();
    // The old thumbnail is dropped, since it may show the previous picture.
    r.thumbnail.release();
    r.position = m_positions[2]->isChecked() ? TEXTURE_SCATTERED
        : m_positions[1]->isChecked()        ? TEXTURE_AT_START
                                             : TEXTURE_FIXED;
    // Colour and height keep the picture's whole mask; colour keeps only its BGRA bits, dropping
    // height; height alone becomes MASK_GREY.
    r.imageType = ch == MASK_BGRH ? m_image.mask()
        : ch == MASK_BGR          ? (m_image.mask() & MASK_BGRA)
                                  : MASK_GREY;
    // A checked box counts only while it is enabled. For example, a height-only texture stores
    // biasColour 0 even if tint was left checked.
    r.biasColour = (m_tint->isEnabled() && m_tint->isChecked() ? TEXTURE_TINT_WHITISH : 0)
        + (m_fill->isEnabled() && m_fill->isChecked() ? TEXTURE_FILL_TRANSPARENT : 0);
    r.biasBump = m_addHeight->isEnabled() && m_addHeight->isChecked();
    r.miniThumbnail = m_mini->isChecked();
    // The accepted record replaces m_record before ControlDialog::accept runs.
    m_record = std::move(r);
    ControlDialog::accept();
}

} // namespace pnix
