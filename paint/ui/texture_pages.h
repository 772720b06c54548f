#pragma once
// The texture windows: the texture list (模様の選択), an item list window over the TextureList
// whose cells carry marks for colour and height, and the texture settings dialog (模様の設定).
#include "core/channel_image.h"
#include "paint/texture_record.h"
#include "widgets/control_host.h"
#include "widgets/item_list_window.h"

#include <QImage>
#include <string>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace pnix {

class PathLabel;
class TextureList;
struct LightSettings;

// Control ids of the texture settings dialog.
namespace texture_control {
constexpr int kFileName = 1200;
constexpr int kOpenFile = 1201;
constexpr int kColourAndHeight = 1202;
constexpr int kColour = 1203;
constexpr int kHeight = 1204;
constexpr int kFixed = 1205;
constexpr int kAtStart = 1206;
constexpr int kScattered = 1207;
constexpr int kMiniThumbnail = 1208;
constexpr int kTintWhitish = 1209;
constexpr int kFillTransparent = 1210;
constexpr int kAddHeight = 1211;
} // namespace texture_control

// The texture list window: thumbnails with a colour mark (raised a row when the texture has
// height too) and a height mark at the bottom left, each with a small plus when the texture is
// tinted or raised.
class TextureListWindow : public ItemListWindow {
    Q_OBJECT
public:
    TextureListWindow(TextureList* list, SettingsStore* store, QWidget* parent = nullptr);
    void drawItem(QPainter& painter, const QRect& cell, int index) override;

private:
    TextureList* m_textures;
};

// Four rows of six, sized to its frame like the brush list.
TextureListWindow* makeTextureListWindow(TextureList* list, SettingsStore* store, QWidget* parent);

class CTextureDialog : public ControlDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewSide = 96;

    // `previewLight` shades the preview of images with heights; it must outlive the dialog.
    CTextureDialog(const LightSettings* previewLight, QWidget* parent = nullptr);

    // Shows a record: its file is read (a file that cannot be read leaves no image).
    void setRecord(const TextureRecord& record);
    // The record as registered ("登録").
    const TextureRecord& record() const { return m_record; }
    // Reads an image as "開く..." does and sets the channel from it.
    bool openImage(const std::string& path);
    bool hasImage() const { return !m_image.isEmpty(); }
    QImage previewImage() const { return m_preview; }

public slots:
    // "登録": without an image "ファイルがありません"; otherwise the record takes the fields.
    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void onNotify(int controlId, int code) override;

private:
    void chooseFile();
    void updateEnabling();
    void renderPreview();
    int channel() const; // 15, 7 or 8 as the radios say
    QRect previewRect() const;

    const LightSettings* m_light;
    TextureRecord m_record;
    std::string m_fileName;
    ChannelImage m_image;
    QImage m_preview;
    PathLabel* m_name = nullptr;
    QPushButton* m_open = nullptr;
    QRadioButton* m_colourAndHeight = nullptr;
    QRadioButton* m_colour = nullptr;
    QRadioButton* m_height = nullptr;
    QRadioButton* m_positions[3] = {};
    QCheckBox* m_mini = nullptr;
    QCheckBox* m_tint = nullptr;
    QCheckBox* m_fill = nullptr;
    QCheckBox* m_addHeight = nullptr;
    QPushButton* m_register = nullptr;
    QWidget* m_previewArea = nullptr;
};

} // namespace pnix
