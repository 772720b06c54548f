#pragma once
// The settings dialog (173 "設定"): edits a copy of the general settings. "設定" reads the fields,
// checks them in order (history count, start-up size, memory reserve) and closes only when all
// hold; the caller then applies the copy.
#include "shell/app_settings.h"
#include "widgets/control_host.h"

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace pnix {

class ColourButton;
class SliderEdit;

class CSettingsDialog : public ControlDialog {
    Q_OBJECT
public:
    // Control ids of the template.
    static constexpr int kHistoryMaxId = 1040;
    static constexpr int kMinLeftMemoryId = 1314;
    static constexpr int kCompressLevelId = 1353;
    static constexpr int kNoImageId = 1227;
    static constexpr int kNewImageId = 1228;
    static constexpr int kNewWidthId = 1243;
    static constexpr int kNewHeightId = 1027;
    static constexpr int kPluginPathId = 1179;
    static constexpr int kBrowseId = 1180;
    static constexpr int kSearchPluginsId = 1183;
    static constexpr int kColourAndHeightId = 1315;
    static constexpr int kSliderBarColourId = 1364;
    static constexpr int kSliderBackColourId = 1365;
    static constexpr int kToolCursorId = 1427;
    static constexpr int kCrossCursorId = 243;
    static constexpr int kHidePagesId = 1121;
    static constexpr int kPasteSelectId = 1055;
    static constexpr int kCentreViewId = 1176;
    static constexpr int kSavePreviewId = 1430;
    static constexpr int kAssociateId = 1443;

    explicit CSettingsDialog(const AppSettings& current, QWidget* parent = nullptr);

    // The edited copy; after "設定" it holds every field's value.
    const AppSettings& settings() const { return m_settings; }

    // The folder chooser behind "参照..." (initial folder, title) -> chosen folder; by default
    // CChooseFolder.
    using FolderChooser = std::function<std::optional<QString>(const QString& initial, const QString& title)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // The plug-in search run by "ﾌﾟﾗｸﾞｲﾝを検索" on the path field; the button stays disabled
    // until one is given.
    void setPluginSearch(std::function<void(const std::string& path)> search);

    void accept() override;

protected:
    void onNotify(int controlId, int code) override;

private:
    // Reads every field into the copy; false (after the message, with the field focused) when
    // a number field does not hold a number.
    bool readFields();
    void browse();
    void searchPlugins();

    AppSettings m_settings;
    FolderChooser m_chooseFolder;
    std::function<void(const std::string&)> m_search;
};

// Runs the dialog over the current settings and, on "設定", applies the edited copy; new slider
// colours also go to every SliderEdit (sliderColours()).
// `pluginSearch` is what "ﾌﾟﾗｸﾞｲﾝを検索" runs (the button stays disabled without one).
bool runSettingsDialog(ApplicationState& state, const SettingsEffects& effects, QWidget* parent = nullptr,
    std::function<void(const std::string& path)> pluginSearch = {});

} // namespace pnix
