/*
 * Builds the settings dialog over a copy of the application settings, registering each control
 * under its template id through add() so that later code reaches it with control(id). Clicks reach
 * onNotify, which sends the browse button to the folder chooser and the search button to the
 * plug-in search callback. readFields copies every control back into the copy. accept runs
 * readFields and then checkAppSettings, and it stays open with the failing field focused while
 * either one objects. runSettingsDialog shows the dialog modally and, only on acceptance, applies
 * the copy with an extra slider-colour effect.
 */
#include "shell/ui/settings_dialog.h"

#include "platform/services.h"
#include "resources/string_ids.h"
#include "shell/dialog_rules.h"
#include "widgets/colour_button.h"
#include "widgets/dialog_texts.h"
#include "widgets/file_dialogs.h"
#include "widgets/slider_edit.h"
#include "widgets/ui_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pnix {
namespace {

// Formats a stored setting for a line edit; readFields parses the text back with parseDialogInt.
QString number(int32_t value)
{
    return QString::number(value);
}

} // namespace

CSettingsDialog::CSettingsDialog(const AppSettings& current, QWidget* parent)
    : ControlDialog(parent)
    , m_settings(current)
{
    setWindowTitle(uiText(dialog_text::kSettingsTitle));
    const AppSettings& s = m_settings;

    // 履歴
    auto* history = new QGroupBox(uiText(dialog_text::kHistoryGroup), this);
    auto* historyGrid = new QGridLayout(history);
    historyGrid->addWidget(new QLabel(uiText(kHistoryMaxId), history), 0, 0);
    historyGrid->addWidget(add(kHistoryMaxId, new QLineEdit(number(s.historyMax), history)), 0, 1);
    historyGrid->addWidget(new QLabel(uiText(dialog_text::kHistoryUnit), history), 0, 2);
    historyGrid->addWidget(new QLabel(uiText(kMinLeftMemoryId), history), 1, 0);
    historyGrid->addWidget(add(kMinLeftMemoryId, new QLineEdit(number(s.minLeftMemory), history)), 1, 1);
    historyGrid->addWidget(new QLabel(uiText(dialog_text::kMemoryUnit), history), 1, 2);
    // The compression slider is limited to 0..9, and setValue comes after configure so that the
    // stored level is placed within that range.
    auto* compress = add(kCompressLevelId, new SliderEdit(history));
    compress->configure(str::kCompressionLabel, str::kCompressionFormat, 0, 9);
    compress->setValue(s.compressLevel);
    historyGrid->addWidget(compress, 2, 0, 1, 3);
    historyGrid->setColumnStretch(1, 1);

    // 起動時
    auto* start = new QGroupBox(uiText(dialog_text::kStartGroup), this);
    auto* startGrid = new QGridLayout(start);
    auto* noImage = add(kNoImageId, new QRadioButton(uiText(kNoImageId), start));
    auto* newImage = add(kNewImageId, new QRadioButton(uiText(kNewImageId), start));
    (s.newDocType == 1 ? newImage : noImage)->setChecked(true);
    startGrid->addWidget(noImage, 0, 0, 1, 4);
    startGrid->addWidget(newImage, 1, 0);
    startGrid->addWidget(add(kNewWidthId, new QLineEdit(number(s.newDocWidth), start)), 1, 1);
    startGrid->addWidget(new QLabel(uiText(dialog_text::kSizeTimes), start), 1, 2);
    startGrid->addWidget(add(kNewHeightId, new QLineEdit(number(s.newDocHeight), start)), 1, 3);
    startGrid->setColumnStretch(1, 1);
    startGrid->setColumnStretch(3, 1);

    // ﾌﾟﾗｸﾞｲﾝ
    auto* plugins = new QGroupBox(uiText(dialog_text::kPluginGroup), this);
    auto* pluginGrid = new QGridLayout(plugins);
    pluginGrid->addWidget(new QLabel(uiText(kPluginPathId), plugins), 0, 0);
    auto* pluginPath = add(kPluginPathId, new QLineEdit(QString::fromStdString(s.pluginPath), plugins));
    pluginPath->setCursorPosition(0); // show where the path starts
    pluginGrid->addWidget(pluginPath, 0, 1);
    pluginGrid->addWidget(add(kBrowseId, new QPushButton(uiText(kBrowseId), plugins)), 0, 2);
    auto* search = add(kSearchPluginsId, new QPushButton(uiText(kSearchPluginsId), plugins));
    // Disabled until setPluginSearch supplies a search, so a dialog built without one can never
    // start a search.
    search->setEnabled(false);
    pluginGrid->addWidget(search, 1, 2);
    // The label has two lines: the option's own text, a newline, then the experimental note.
    auto* colourAndHeight = add(kColourAndHeightId,
        new QCheckBox(
            uiText(kColourAndHeightId) + QLatin1Char('\n') + uiText(dialog_text::kExperimental), plugins));
    colourAndHeight->setChecked(s.canFilterColorBump);
    pluginGrid->addWidget(colourAndHeight, 1, 0, 1, 2);
    pluginGrid->setColumnStretch(1, 1);
    pluginGrid->setColumnMinimumWidth(1, 160);

    // スライダーの色
    auto* sliderColours = new QGroupBox(uiText(dialog_text::kSliderColourGroup), this);
    auto* colourGrid = new QGridLayout(sliderColours);
    auto* bar = add(kSliderBarColourId, new ColourButton(sliderColours));
    auto* back = add(kSliderBackColourId, new ColourButton(sliderColours));
    bar->setKind(0);
    back->setKind(0);
    // The settings keep colours as int32_t and the buttons as uint32_t; readFields casts them
    // back, so the bits survive the round trip unchanged (0x123456 stays 0x123456).
    bar->setColour(uint32_t(s.sliderBarColor));
    back->setColour(uint32_t(s.sliderBackColor));
    colourGrid->addWidget(bar, 0, 0);
    colourGrid->addWidget(new QLabel(uiText(kSliderBarColourId), sliderColours), 0, 1);
    colourGrid->addWidget(back, 1, 0);
    colourGrid->addWidget(new QLabel(uiText(kSliderBackColourId), sliderColours), 1, 1);
    colourGrid->setColumnStretch(1, 1);

    // カーソル
    auto* cursor = new QGroupBox(uiText(dialog_text::kCursorGroup), this);
    auto* cursorLayout = new QVBoxLayout(cursor);
    auto* toolCursor = add(kToolCursorId, new QRadioButton(uiText(kToolCursorId), cursor));
    auto* crossCursor = add(kCrossCursorId, new QRadioButton(uiText(kCrossCursorId), cursor));
    (s.useCrossCursor ? crossCursor : toolCursor)->setChecked(true);
    cursorLayout->addWidget(toolCursor);
    cursorLayout->addWidget(crossCursor);

    // The check boxes without a group.
    auto* checks = new QVBoxLayout;
    // Adds one ungrouped check box under its id, with the label text looked up by the same id,
    // sets it from the settings and stacks it in the right-hand column.
    auto check = [&](int id, bool value) {
        auto* box = add(id, new QCheckBox(uiText(id), this));
        box->setChecked(value);
        checks->addWidget(box);
    };
    check(kHidePagesId, s.hidePageMode);
    check(kPasteSelectId, s.pasteSelectMode);
    check(kCentreViewId, s.centerViewMode);
    check(kSavePreviewId, s.savePreview);
    check(kAssociateId, s.associated);
    checks->addStretch(1);

    auto* left = new QVBoxLayout;
    left->addWidget(history);
    left->addWidget(start);
    left->addWidget(plugins);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(sliderColours);
    right->addWidget(cursor);
    right->addLayout(checks);
    auto* columns = new QHBoxLayout;
    // Only the left column gets the stretch factor, so extra width goes to the groups that hold
    // the path and number fields.
    columns->addLayout(left, 1);
    columns->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(okCancelRow(uiText(dialog_text::kApply), uiText(dialog_text::kCancel)));
    // With a fixed size constraint the dialog always takes its layout's size hint and cannot be
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Default chooser, which setFolderChooser can replace. A cancelled chooser gives nullopt, and
    // browse then leaves the path field as it was.
    m_chooseFolder = [this](const QString& initial, const QString& title) -> std::optional<QString> {
        CChooseFolder chooser(initial, title, this);
        if (chooser.exec() != QDialog::Accepted)
            return std::nullopt;
        return chooser.folder();
    };
}

// Passing an empty function disables the button again, since the enabled state follows whether
// m_search holds a target.
void CSettingsDialog::setPluginSearch(std::function<void(const std::string&)> search)
{
    m_search = std::move(search);
    control(kSearchPluginsId)->setEnabled(bool(m_search));
}

// Only clicks are handled, and only the browse and search ids act on them; any other notification
// is ignored here.
void CSettingsDialog::onNotify(int id, int code)
{
    if (code != notify_code::kClicked)
        return;
    if (id == kBrowseId)
        browse();
    else if (id == kSearchPluginsId)
        searchPlugins();
}

// Number fields are parsed in table order and the first bad one stops the read, so the fields
// before it are already written into the copy and the rest keep their old values. For example
// "abc" in the history field shows kNotAnInteger, selects that text and returns before width is
// read. The remaining controls are copied without checks.
bool CSettingsDialog::readFields()
{
    AppSettings& s = m_settings;
    struct NumberField {
        int id;
        int32_t* value;
    };
    const NumberField numbers[] = {
        { kHistoryMaxId, &s.historyMax },
        { kMinLeftMemoryId, &s.minLeftMemory },
        { kNewWidthId, &s.newDocWidth },
        { kNewHeightId, &s.newDocHeight },
    };
    for (const NumberField& field : numbers) {
        auto* edit = control<QLineEdit>(field.id);
        // Surrounding spaces are accepted (" 32 " reads as 32), while an empty field counts as not
        // a number.
        std::optional<int32_t> value = parseDialogInt(edit->text().toStdString());
        if (!value) {
            platform::showMessage(str::kNotAnInteger);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        *field.value = *value;
    }
    s.compressLevel = control<SliderEdit>(kCompressLevelId)->value();
    s.newDocType = control<QRadioButton>(kNewImageId)->isChecked() ? 1 : 0;
    s.pluginPath = control<QLineEdit>(kPluginPathId)->text().toStdString();
    s.canFilterColorBump = control<QCheckBox>(kColourAndHeightId)->isChecked();
    s.sliderBarColor = int32_t(control<ColourButton>(kSliderBarColourId)->colour());
    s.sliderBackColor = int32_t(control<ColourButton>(kSliderBackColourId)->colour());
    s.useCrossCursor = control<QRadioButton>(kCrossCursorId)->isChecked();
    s.hidePageMode = control<QCheckBox>(kHidePagesId)->isChecked();
    s.pasteSelectMode = control<QCheckBox>(kPasteSelectId)->isChecked();
    s.centerViewMode = control<QCheckBox>(kCentreViewId)->isChecked();
    s.savePreview = control<QCheckBox>(kSavePreviewId)->isChecked();
    s.associated = control<QCheckBox>(kAssociateId)->isChecked();
    return true;
}

// Two stages: readFields catches text that is not a number, then checkAppSettings checks the
// values. The message chooses which field gets focus. The history message focuses the history
// field. The size message focuses width when width is at most 0 and height otherwise, so 640 x -2
// focuses height. Any other message focuses the memory field.
void CSettingsDialog::accept()
{
    if (!readFields())
        return;
    if (int message = checkAppSettings(m_settings)) {
        platform::showMessage(message);
        int field = message == str::kHistoryMaxInvalid ? kHistoryMaxId
            : message == str::kImageSizeInvalid ? (m_settings.newDocWidth <= 0 ? kNewWidthId : kNewHeightId)
                                                : kMinLeftMemoryId;
        control(field)->setFocus();
        return;
    }
    // Closes the dialog only when both stages have passed.
    ControlDialog::accept();
}

void CSettingsDialog::browse()
{
    // setFolderChooser can install an empty chooser, and the button then does nothing.
    if (!m_chooseFolder)
        return;
    auto* path = control<QLineEdit>(kPluginPathId);
    if (std::optional<QString> folder = m_chooseFolder(path->text(), uiText(str::kChoosePluginFolderTitle))) {
        path->setText(*folder);
        path->setCursorPosition(0);
    }
}

// Reads every field first, so the search uses the path exactly as typed, even before "設定". A bad
// number field or an empty path stops it with a message, and nothing is searched.
void CSettingsDialog::searchPlugins()
{
    if (!m_search || !readFields())
        return;
    if (m_settings.pluginPath.empty()) {
        platform::showMessage(str::kNoPluginPath);
        return;
    }
    // The search runs synchronously while the dialog stays open, so the wait cursor covers only
    // that call.
    platform::status().setWaitCursor(true);
    m_search(m_settings.pluginPath);
    platform::status().setWaitCursor(false);
}

bool runSettingsDialog(ApplicationState& state, const SettingsEffects& effects, QWidget* parent,
    std::function<void(const std::string& path)> pluginSearch)
{
    // The dialog edits its own copy. state changes only after acceptance, through applySettings,
    // and a cancelled dialog returns false with state untouched.
    CSettingsDialog dialog(state.settings, parent);
    if (pluginSearch)
        dialog.setPluginSearch(std::move(pluginSearch));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The sliders read their colours from the controls' own copy: keep it with the settings.
    SettingsEffects withSliders = effects;
    // The wrapped effect takes the colours from state.settings, not from the dialog, stores them
    // in the shared sliderColours(), repaints every SliderEdit, and then calls the caller's own
    // callback, if there is one.
    withSliders.sliderColoursChanged = [&state, &effects] {
        sliderColours()
            = { uint32_t(state.settings.sliderBarColor), uint32_t(state.settings.sliderBackColor) };
        SliderEdit::repaintAll();
        if (effects.sliderColoursChanged)
            effects.sliderColoursChanged();
    };
    applySettings(state, dialog.settings(), withSliders);
    return true;
}

} // namespace pnix
