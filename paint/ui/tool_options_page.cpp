/*
 * Builds and runs the options page of one drawing tool, and the window that holds the current
 * page. A per-tool table decides which shape buttons, combos, sliders, checks and colour controls
 * the page creates; absent controls stay null and every later step skips them. Values flow one way
 * into the controls through showValues, which sets m_updating so the resulting notifications do
 * nothing, and back into m_options through takeControls. notify turns control events into shape
 * changes, callbacks through ToolOptionsServices and edits of the DrawingColours textures, then
 * re-prepares textures and re-enables controls. The page saves its options when destroyed, which
 * ToolOptionsWindow::setTool uses when it swaps pages.
 */
#include "paint/ui/tool_options_page.h"

#include "paint/drawing_colours.h"
#include "platform/profile.h"
#include "platform/services.h"
#include "platform/settings_store.h"
#include "resources/string_ids.h"
#include "widgets/colour_button.h"
#include "widgets/slider_edit.h"
#include "widgets/small_controls.h"
#include "widgets/ui_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

namespace pnix {

using namespace option_control;

namespace {

// A combo's selection changed.
constexpr int kComboChanged = 1;

// The tool's row in the tool table holds one bit per kind of control the page may show.
bool pageHas(int tool, uint32_t control)
{
    return (toolRow(tool).controls & control) != 0;
}

// The text ids of a table of combo rows, in its order.
template <class Rows> std::vector<int> textIds(const Rows& rows)
{
    std::vector<int> ids;
    for (const auto& row : rows)
        ids.push_back(row.textId);
    return ids;
}

// The combo entries of each tool's page, as text ids in mode order.
std::vector<int> colourModeTexts(int tool)
{
    // Each combo's entry index is the stored mode value, since showValues and takeControls pass
    // indexes straight through.
    switch (tool) {
    case TOOL_PAINT:
    case TOOL_WARP:
        return textIds(kColorCalcs);
    case TOOL_SMOOTH:
        return { str::kCalcNormal, str::kCalcNone };
    case TOOL_FINGER:
        return { str::kCalcNormal, str::kCalcNone, str::kFingerMoreOpaque };
    // Tools without these modes get an empty list, but build only makes a combo where the page
    // flag asks for one.
    default:
        return {};
    }
}

std::vector<int> heightModeTexts(int tool)
{
    switch (tool) {
    case TOOL_PAINT:
    case TOOL_WARP:
        return textIds(kBumpCalcs);
    case TOOL_SMOOTH:
        return { str::kCalcNormal, str::kCalcNone, str::kBumpCalcHigher, str::kBumpCalcLower,
            str::kBlurHeightDilate, str::kBlurHeightErode };
    case TOOL_ERASE:
        return { str::kBumpCalcLower, str::kEraseKeepHeight };
    case TOOL_FINGER:
        return { str::kCalcNormal, str::kCalcNone, str::kBumpCalcHigher };
    default:
        return {};
    }
}

// Entries are added in list order so the combo index equals the position in the text-id list.
QComboBox* makeCombo(QWidget* parent, const std::vector<int>& ids)
{
    auto* combo = new QComboBox(parent);
    for (int id : ids)
        combo->addItem(uiText(id));
    return combo;
}

SliderEdit* densitySlider(QWidget* parent)
{
    auto* slider = new SliderEdit(parent);
    slider->configure(str::kDensityLabel, str::kPercentFormat, 0, 128, false, 100, 128);
    return slider;
}

void setComboIndex(QComboBox* combo, int index)
{
    // A null combo is ignored because each page has only some combos; an index outside the entries
    // falls back to 0, so a stored mode of 9 on the two-entry smooth list shows its first entry.
    if (combo)
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

} // namespace

uint32_t DrawingColourSource::toolColour(bool foreground) const
{
    return uint32_t(m_colours.toolColour(foreground));
}

bool DrawingColourSource::colourChoice() const
{
    return m_colours.colourChoice();
}

void DrawingColourSource::setColourChoice(bool foreground)
{
    m_colours.setColourChoice(foreground);
}

void DrawingColourSource::swapColours()
{
    m_colours.swapColours();
}

uint32_t DrawingColourSource::drawingColour() const
{
    return uint32_t(m_colours.drawingColour());
}

void DrawingColourSource::setDrawingColour(uint32_t colour)
{
    // Only the low 24 bits reach DrawingColours; 0xFF123456 becomes 0x123456.
    m_colours.setDrawingColour(int32_t(colour & 0xFFFFFFu), false);
}

const ChannelImage* DrawingColourSource::textureThumbnail(bool height) const
{
    const TextureRecord& record = height ? m_colours.heightTexture() : m_colours.colourTexture();
    // An empty thumbnail is reported as null rather than as an empty image.
    return record.thumbnail.isEmpty() ? nullptr : &record.thumbnail;
}

int DrawingColourSource::textureImageType(bool height) const
{
    return (height ? m_colours.heightTexture() : m_colours.colourTexture()).imageType;
}

// A tool number outside the table falls back to tool 0, so every table lookup below stays in
// range.
ToolOptionsPage::ToolOptionsPage(int tool, ToolOptionsServices services, QWidget* parent)
    : ControlPage(parent)
    , m_tool(tool >= 0 && tool < kToolTableSize ? tool : 0)
    , m_services(std::move(services))
{
    // With a store the saved values are loaded; without one the defaults are passed through the
    // same limits.
    if (m_services.store) {
        m_options = loadToolOptions(*m_services.store, m_tool);
    } else {
        m_options = defaultToolOptions(m_tool);
        limitStoredOptions(m_tool, m_options);
    }
    // build must come first, and updateEnabling must follow showValues because it reads the
    // controls back into m_options; before showValues it would overwrite the loaded values with
    // the controls' initial states.
    build();
    showValues();
    updateEnabling();
    // The listener hears the starting options once, before any control changes.
    if (m_services.optionsChanged)
        m_services.optionsChanged(m_tool, m_options);
}

ToolOptionsPage::~ToolOptionsPage()
{
    // Saving on destruction is what lets a window that deletes its page keep that page's values.
    save();
}

void ToolOptionsPage::save()
{
    // The controls are read even without a store, so m_options is current either way.
    takeControls();
    if (!m_services.store)
        return;
    const std::string section = toolOptionsSection(m_tool);
    const ToolOptions defaults = defaultToolOptions(m_tool);
    // Only the fields that belong to this tool are exchanged; each is reached through its member
    // pointer and paired with its default.
    for (const ToolOptionField& f : kToolOptionFields) {
        if (!toolHasValue(m_tool, f.name))
            continue;
        ProfileExchange(
            *m_services.store, Direction::Save, section, f.name, m_options.*f.field, defaults.*f.field);
    }
}

void ToolOptionsPage::build()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    const ToolRow& row = toolRow(m_tool);

    // The slide tool's page holds only a notice that there is nothing to set.
    if (m_tool == TOOL_SLIDE) {
        layout->addWidget(new QLabel(uiText("設定項目はありません"), this));
        layout->addStretch();
        return;
    }

    if (pageHas(m_tool, PAGE_SHAPES)) {
        auto* shapes = new QGridLayout;
        shapes->setSpacing(1);
        int k = 0;
        // Only shapes whose bit is set in the tool's row get a button, and k counts placed buttons
        // so they pack six to a row without gaps; shapes 0, 2 and 3 land in columns 0, 1 and 2.
        for (int s = 0; s < kShapeCount; ++s) {
            if (!(row.shapes & (1u << s)))
                continue;
            auto* button = add(kShapeRows[size_t(s)].id, new QToolButton(this));
            button->setText(uiText(kShapeRows[size_t(s)].button));
            button->setToolTip(uiText(kShapeRows[size_t(s)].id));
            button->setCheckable(true);
            // Auto-exclusive buttons in one parent keep at most one shape checked.
            button->setAutoExclusive(true);
            button->setFixedSize(30, 22);
            shapes->addWidget(button, k / 6, k % 6);
            // This map, keyed by shape number, is how showValues, takeControls, chooseShape and
            // notify find the buttons.
            m_shapeButtons[s] = button;
            ++k;
        }
        layout->addLayout(shapes);
        // "実行", "縦横同じ" and "中心から" share one place; the shape decides which show.
        auto* place = new QHBoxLayout;
        m_execute = add(kExecute, new QPushButton(uiText("実行"), this));
        // With autoDefault off the button does not become the default button that Enter presses.
        m_execute->setAutoDefault(false);
        place->addWidget(m_execute);
        if (pageHas(m_tool, PAGE_SQUARE_CENTRE)) {
            m_square = add(kSquare, new QCheckBox(uiText(kSquare), this));
            m_centre = add(kCentre, new QCheckBox(uiText(kCentre), this));
            place->addWidget(m_square);
            place->addWidget(m_centre);
        }
        place->addStretch();
        layout->addLayout(place);
    }

    // The label is returned so the blur row can keep it and enable it together with its combo.
    auto comboRow = [&](int labelId, QComboBox* combo) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(uiText(labelId), this);
        line->addWidget(label);
        line->addWidget(combo, 1);
        combo->setToolTip(uiText(labelId));
        layout->addLayout(line);
        return label;
    };
    auto densityRow = [&](int controlId) {
        auto* slider = add(controlId, densitySlider(this));
        slider->setToolTip(uiText(controlId));
        layout->addWidget(slider);
        return slider;
    };
    if (pageHas(m_tool, PAGE_SELECTION_COMBO)) {
        m_selectionCombo = add(kSelectionCombo, makeCombo(this, textIds(kSelectCalcs)));
        comboRow(kSelectionCombo, m_selectionCombo);
    }
    if (pageHas(m_tool, PAGE_SELECTION_DENSITY))
        m_selectionDensity = densityRow(kSelectionDensity);
    if (pageHas(m_tool, PAGE_COLOUR_COMBO)) {
        m_colourCombo = add(kColourCombo, makeCombo(this, colourModeTexts(m_tool)));
        comboRow(kColourCombo, m_colourCombo);
    }
    if (pageHas(m_tool, PAGE_COLOUR_DENSITY))
        m_colourDensity = densityRow(kColourDensity);
    if (pageHas(m_tool, PAGE_HEIGHT_COMBO)) {
        m_heightCombo = add(kHeightCombo, makeCombo(this, heightModeTexts(m_tool)));
        comboRow(kHeightCombo, m_heightCombo);
    }
    if (pageHas(m_tool, PAGE_HEIGHT_DENSITY))
        m_heightDensity = densityRow(kHeightDensity);
    if (pageHas(m_tool, PAGE_BLUR)) {
        m_blurStrength = add(kBlurStrength,
            makeCombo(this,
                { str::kBlurStrengthWeak, str::kBlurStrengthRatherWeak, str::kBlurStrengthMedium,
                    str::kBlurStrengthRatherStrong, str::kBlurStrengthStrong }));
        m_blurLabel = comboRow(kBlurStrength, m_blurStrength);
        m_seamless = add(kSeamless, new QCheckBox(uiText(kSeamless), this));
        layout->addWidget(m_seamless);
    }
    if (pageHas(m_tool, PAGE_WARP)) {
        m_warpType = add(kWarpType, makeCombo(this, textIds(kWarpTypes)));
        comboRow(kWarpType, m_warpType);
        m_warpLevel = add(kWarpLevel, new SliderEdit(this));
        m_warpLevel->configure(str::kWarpLevelLabel, str::kIntegerFormat, 1, 100);
        layout->addWidget(m_warpLevel);
    }
    if (pageHas(m_tool, PAGE_PRESSURE)) {
        m_pressure = add(kPressure,
            makeCombo(
                this, { str::kPressureNone, str::kPressureSize, str::kPressureDensity, str::kPressureBoth }));
        comboRow(kPressure, m_pressure);
        m_pressureCurve = add(kPressureCurve,
            makeCombo(this, { str::kPressureLinear, str::kPressureSoft, str::kPressureHard }));
        comboRow(kPressureCurve, m_pressureCurve);
    }

    // The filter page's run button, repeat button and channel checks come from the tool itself,
    // not from a page flag.
    if (m_tool == TOOL_FILTER) {
        auto* run = new QHBoxLayout;
        m_filterRun = add(kFilterRun, new MenuButton(uiText("実行"), this));
        m_filterRepeat = add(kFilterRepeat, new QPushButton(uiText("繰り返し"), this));
        m_filterRepeat->setAutoDefault(false);
        run->addWidget(m_filterRun);
        run->addWidget(m_filterRepeat);
        run->addStretch();
        layout->addLayout(run);
        layout->addWidget(new QLabel(uiText("実行を押すとメニューが出ます"), this));
        auto* channels = new QHBoxLayout;
        // m_channels is keyed by control id and is filled only here, so its being non-empty marks
        // the filter page for updateEnabling.
        for (int id : { kChannelColour, kChannelRed, kChannelGreen, kChannelBlue, kChannelHeight }) {
            m_channels[id] = add(id, new QCheckBox(uiText(id), this));
            channels->addWidget(m_channels[id]);
        }
        channels->addStretch();
        layout->addLayout(channels);
    }

    if (pageHas(m_tool, PAGE_PROTECT)) {
        m_protect = add(kProtect, new QCheckBox(uiText(kProtect), this));
        layout->addWidget(m_protect);
    }

    // Texture switches and their four checks exist only together and only under the colour button,
    // so refreshColours can use them all once m_colourTexture is non-null.
    if (row.flags & TOOL_COLOUR) {
        auto* colourRow = new QHBoxLayout;
        m_colourButton = add(kDrawingColour, new ColourButton(this));
        m_colourButton->setKind(2);
        m_colourButton->setToolTip(uiText("描画の色"));
        m_colourButton->setFixedSize(40, 32);
        colourRow->addWidget(m_colourButton);
        if (row.flags & TOOL_TEXTURES) {
            m_colourTexture = add(kColourTexture, new ColourButton(this));
            m_colourTexture->setKind(3);
            m_colourTexture->setFixedSize(40, 40);
            m_heightTexture = add(kHeightTexture, new ColourButton(this));
            m_heightTexture->setKind(4);
            m_heightTexture->setFixedSize(40, 40);
            colourRow->addWidget(m_colourTexture);
            colourRow->addWidget(m_heightTexture);
            auto* checks = new QGridLayout;
            m_tint = add(kTintWhitish, new QCheckBox(uiText("白っぽい部分に色"), this));
            m_fillTransparent = add(kFillTransparent, new QCheckBox(uiText("透明部分を塗る"), this));
            m_colourTextureHeight = add(kColourTextureHeight, new QCheckBox(uiText("色の模様に高さ"), this));
            m_heightTextureHeight
                = add(kHeightTextureHeight, new QCheckBox(uiText("高さの模様に高さ"), this));
            checks->addWidget(m_tint, 0, 0);
            checks->addWidget(m_fillTransparent, 1, 0);
            checks->addWidget(m_colourTextureHeight, 0, 1);
            checks->addWidget(m_heightTextureHeight, 1, 1);
            colourRow->addLayout(checks);
        }
        colourRow->addStretch();
        layout->addLayout(colourRow);
        // The filter tool keeps the colour button but has no drawing-height slider.
        if (m_tool != TOOL_FILTER) {
            m_drawingHeight = add(kDrawingHeight, new SliderEdit(this));
            m_drawingHeight->configure(str::kHeightChannelName, str::kIntegerFormat, 0, 255);
            m_drawingHeight->setToolTip(uiText(kDrawingHeight));
            layout->addWidget(m_drawingHeight);
        }
    }
    layout->addStretch();

    // Combo changes reach the page like the other controls' notifications.
    const std::pair<int, QComboBox*> combos[]
        = { { kColourCombo, m_colourCombo }, { kHeightCombo, m_heightCombo },
              { kSelectionCombo, m_selectionCombo }, { kBlurStrength, m_blurStrength },
              { kWarpType, m_warpType }, { kPressure, m_pressure }, { kPressureCurve, m_pressureCurve } };
    // Combos that the page did not build are null and get no connection; each lambda captures its
    // own id.
    for (const auto& [id, combo] : combos) {
        if (combo)
            connect(
                combo, &QComboBox::currentIndexChanged, this, [this, id = id] { notify(id, kComboChanged); });
    }

    // Every control shows the text of its own id as its tool tip, where the table has one.
    for (int id : { kColourCombo, kColourDensity, kHeightCombo, kHeightDensity, kSelectionCombo,
             kSelectionDensity, kSquare, kCentre, kChannelColour, kChannelRed, kChannelGreen, kChannelBlue,
             kChannelHeight, kProtect, kBlurStrength, kSeamless, kWarpType, kWarpLevel, kDrawingHeight }) {
        // A tip is added only to a control that exists, has no tip yet and has text in the string
        // table.
        QWidget* widget = control(id);
        if (widget && widget->toolTip().isEmpty() && !loadString(id).empty())
            widget->setToolTip(uiText(id));
    }
}

void ToolOptionsPage::showValues()
{
    // The flag makes the notifications raised by the setters below return early from notify, so
    // showing values does not act on them.
    m_updating = true;
    // A stored shape with no button on this page leaves the buttons as they are.
    if (auto found = m_shapeButtons.find(m_options.shape); found != m_shapeButtons.end())
        found->second->setChecked(true);
    if (m_square)
        m_square->setChecked(m_options.square != 0);
    if (m_centre)
        m_centre->setChecked(m_options.fromCentre != 0);
    setComboIndex(m_colourCombo, m_options.colourMode);
    setComboIndex(m_heightCombo, m_options.heightMode);
    setComboIndex(m_selectionCombo, m_options.selectionMode);
    if (m_colourDensity)
        m_colourDensity->setValue(m_options.colourDensity);
    if (m_heightDensity)
        m_heightDensity->setValue(m_options.heightDensity);
    if (m_selectionDensity)
        m_selectionDensity->setValue(m_options.selectionDensity);
    setComboIndex(m_blurStrength, m_options.blurStrength);
    if (m_seamless)
        m_seamless->setChecked(m_options.seamless != 0);
    if (m_protect)
        m_protect->setChecked(m_options.protectTransparency != 0);
    setComboIndex(m_warpType, m_options.warpType);
    if (m_warpLevel)
        m_warpLevel->setValue(m_options.warpLevel);
    setComboIndex(m_pressure, m_options.pressure);
    setComboIndex(m_pressureCurve, m_options.pressureCurve);
    const std::pair<int, int32_t ToolOptions::*> channels[]
        = { { kChannelColour, &ToolOptions::channelColour }, { kChannelRed, &ToolOptions::channelRed },
              { kChannelGreen, &ToolOptions::channelGreen }, { kChannelBlue, &ToolOptions::channelBlue },
              { kChannelHeight, &ToolOptions::channelHeight } };
    for (const auto& [id, field] : channels) {
        if (auto found = m_channels.find(id); found != m_channels.end())
            found->second->setChecked(m_options.*field != 0);
    }
    m_updating = false;
    // refreshColours runs after the flag is cleared and sets and restores it itself.
    refreshColours();
}

void ToolOptionsPage::takeControls()
{
    // If no shape button is checked, the stored shape stays unchanged.
    for (const auto& [shape, button] : m_shapeButtons) {
        if (button->isChecked())
            m_options.shape = shape;
    }
    if (m_square)
        m_options.square = m_square->isChecked() ? 1 : 0;
    if (m_centre)
        m_options.fromCentre = m_centre->isChecked() ? 1 : 0;
    if (m_colourCombo)
        m_options.colourMode = m_colourCombo->currentIndex();
    if (m_heightCombo)
        m_options.heightMode = m_heightCombo->currentIndex();
    if (m_selectionCombo)
        m_options.selectionMode = m_selectionCombo->currentIndex();
    if (m_colourDensity)
        m_options.colourDensity = m_colourDensity->value();
    if (m_heightDensity)
        m_options.heightDensity = m_heightDensity->value();
    if (m_selectionDensity)
        m_options.selectionDensity = m_selectionDensity->value();
    if (m_blurStrength)
        m_options.blurStrength = m_blurStrength->currentIndex();
    if (m_seamless)
        m_options.seamless = m_seamless->isChecked() ? 1 : 0;
    if (m_protect)
        m_options.protectTransparency = m_protect->isChecked() ? 1 : 0;
    if (m_warpType)
        m_options.warpType = m_warpType->currentIndex();
    if (m_pressure)
        m_options.pressure = m_pressure->currentIndex();
    if (m_pressureCurve)
        m_options.pressureCurve = m_pressureCurve->currentIndex();
    if (m_warpLevel)
        m_options.warpLevel = m_warpLevel->value();
    // Channel fields change only on the filter page, where their checks exist.
    auto channel = [this](int id, int32_t& field) {
        if (auto found = m_channels.find(id); found != m_channels.end())
            field = found->second->isChecked() ? 1 : 0;
    };
    channel(kChannelColour, m_options.channelColour);
    channel(kChannelRed, m_options.channelRed);
    channel(kChannelGreen, m_options.channelGreen);
    channel(kChannelBlue, m_options.channelBlue);
    channel(kChannelHeight, m_options.channelHeight);
}

// Not const, because it first refreshes m_options from the controls.
ToolOptions ToolOptionsPage::options()
{
    takeControls();
    return m_options;
}

void ToolOptionsPage::fillStrokeContext(StrokeContext& ctx, uint32_t drawingColour, int32_t drawingHeight)
{
    pnix::fillStrokeContext(m_tool, options(), drawingColour, drawingHeight, ctx);
}

// Clicking rather than setting the check sends the shape through the same handling as a user's
// click; a shape with no button here is ignored.
void ToolOptionsPage::chooseShape(int shape)
{
    auto found = m_shapeButtons.find(shape);
    if (found != m_shapeButtons.end())
        found->second->click();
}

void ToolOptionsPage::updateEnabling()
{
    // Reading the controls first makes the enabling follow what is on screen now.
    takeControls();
    const int32_t flags = shapeFlags(m_options.shape);
    const bool shapesPage = pageHas(m_tool, PAGE_SHAPES);
    if (m_execute) {
        m_execute->setVisible(shapesPage && (flags & SHAPE_EXECUTE));
        // Without an imageOpen callback the button stays enabled; with one, it follows whether an
        // image is open.
        m_execute->setEnabled(!m_services.imageOpen || m_services.imageOpen());
    }
    if (m_square)
        m_square->setVisible((flags & SHAPE_SQUARE) != 0);
    if (m_centre)
        m_centre->setVisible((flags & SHAPE_CENTRE) != 0);
    if (m_colourDensity && m_colourCombo)
        m_colourDensity->setEnabled(m_options.colourMode != 1);
    if (m_heightDensity && m_heightCombo)
        m_heightDensity->setEnabled(m_options.heightMode != 1);
    if (m_blurStrength) {
        // On the smooth tool's height list, indexes 4 and 5 are the dilate and erode entries.
        const bool strength
            = m_options.shape != SHAPE_FREEHAND || m_options.heightMode == 4 || m_options.heightMode == 5;
        m_blurStrength->setEnabled(strength);
        m_blurLabel->setEnabled(strength);
    }
    if (m_seamless)
        m_seamless->setEnabled(m_options.shape != SHAPE_FREEHAND);
    // The map is non-empty only on the filter page, where all five checks exist; protection is
    // enabled while the colour channel is checked.
    if (m_protect && !m_channels.empty())
        m_protect->setEnabled(m_channels[kChannelColour]->isChecked());
    if (m_filterRepeat) {
        const bool image = !m_services.imageOpen || m_services.imageOpen();
        // Repeating needs both an open image and a canRepeatFilter callback that answers true; a
        // missing callback disables it.
        m_filterRepeat->setEnabled(image && m_services.canRepeatFilter && m_services.canRepeatFilter());
    }
}

void ToolOptionsPage::refreshColours()
{
    DrawingColours* colours = m_services.colours;
    // The old flag is restored rather than cleared, so a call made while showValues or notify
    // holds the guard keeps it held.
    const bool updating = m_updating;
    m_updating = true;
    if (m_colourButton)
        m_colourButton->update();
    if (colours && m_drawingHeight)
        m_drawingHeight->setValue(colours->drawingHeight());
    if (colours && m_colourTexture) {
        const TextureRecord& ct = colours->colourTexture();
        const TextureRecord& bt = colours->heightTexture();
        // The switches show the sources DrawingColours holds, so a preparation that turned a
        // source off is shown off.
        const bool colourOn = colours->colourSource() == COLOUR_FROM_TEXTURE;
        const bool heightOn = colours->heightSource() == HEIGHT_FROM_TEXTURE;
        m_colourTexture->setCheckState(colourOn ? 1 : 0);
        m_heightTexture->setCheckState(heightOn ? 1 : 0);
        m_tint->setChecked((ct.biasColour & TEXTURE_TINT_WHITISH) != 0);
        m_fillTransparent->setChecked((ct.biasColour & TEXTURE_FILL_TRANSPARENT) != 0);
        m_colourTextureHeight->setChecked(ct.biasBump);
        m_heightTextureHeight->setChecked(bt.biasBump);
        // Tint needs all three colour bits in the texture's type, fill needs alpha and the colour
        // texture's height check needs a height channel; each also needs the colour texture
        // switched on.
        m_tint->setEnabled(colourOn && (ct.imageType & MASK_BGR) == MASK_BGR);
        m_fillTransparent->setEnabled(colourOn && (ct.imageType & CHANNEL_ALPHA) != 0);
        m_colourTextureHeight->setEnabled(colourOn && (ct.imageType & CHANNEL_HEIGHT) != 0);
        m_heightTextureHeight->setEnabled(heightOn);
        if (m_drawingHeight) {
            // The slider is disabled only when a texture supplies the height without raising it;
            // with biasBump on, the texture's height is added to the drawing height, so the slider
            // still matters.
            const bool fromColourTexture
                = colours->heightSource() == HEIGHT_FROM_COLOUR_TEXTURE && !ct.biasBump;
            const bool fromHeightTexture = heightOn && !bt.biasBump;
            m_drawingHeight->setEnabled(!fromColourTexture && !fromHeightTexture);
        }
        m_colourTexture->update();
        m_heightTexture->update();
    }
    m_updating = updating;
}

void ToolOptionsPage::drawingChanged(DrawingChange what)
{
    // A colour change only repaints the colour button; any other change reloads the height slider
    // under the guard.
    if (what == DrawingChange::Colour) {
        if (m_colourButton)
            m_colourButton->repaint();
        return;
    }
    if (m_drawingHeight && m_services.colours) {
        const bool updating = m_updating;
        m_updating = true;
        m_drawingHeight->setValue(m_services.colours->drawingHeight());
        m_updating = updating;
    }
}

// The channel checks of the plug-in page. Unless colour and height may be chosen together, they
// exclude each other.
void ToolOptionsPage::channelToggled(int id)
{
    // These lookups are reached only for channel ids, which exist only on the filter page.
    auto check = [this](int c) { return m_channels[c]; };
    const bool together = m_services.selectColourAndHeight;
    const bool rgbAll = check(kChannelRed)->isChecked() && check(kChannelGreen)->isChecked()
        && check(kChannelBlue)->isChecked();
    const bool rgbNone = !check(kChannelRed)->isChecked() && !check(kChannelGreen)->isChecked()
        && !check(kChannelBlue)->isChecked();
    switch (id) {
    // Checking colour checks red, green and blue and, unless colour and height may go together,
    // clears height; unchecking it clears all three and forces height on.
    case kChannelColour: {
        const bool on = check(kChannelColour)->isChecked();
        for (int c : { kChannelRed, kChannelGreen, kChannelBlue })
            check(c)->setChecked(on);
        if (!on)
            check(kChannelHeight)->setChecked(true);
        else if (!together)
            check(kChannelHeight)->setChecked(false);
        break;
    }
    // Colour follows whether all three are checked; if none is left, height is checked so some
    // channel stays chosen.
    case kChannelRed:
    case kChannelGreen:
    case kChannelBlue:
        check(kChannelColour)->setChecked(rgbAll);
        if (rgbNone)
            check(kChannelHeight)->setChecked(true);
        else if (!together)
            check(kChannelHeight)->setChecked(false);
        break;
    case kChannelHeight:
        // Checking height clears the colour checks unless both may be chosen; unchecking it with
        // no colour checked turns all colour checks back on. The nested setChecked calls return
        // early from notify because the guard is held.
        if (check(kChannelHeight)->isChecked()) {
            if (!together) {
                for (int c : { kChannelRed, kChannelGreen, kChannelBlue, kChannelColour })
                    check(c)->setChecked(false);
            }
        } else if (rgbNone) {
            for (int c : { kChannelRed, kChannelGreen, kChannelBlue, kChannelColour })
                check(c)->setChecked(true);
        }
        break;
    default:
        break;
    }
}

void ToolOptionsPage::notify(int id, int code)
{
    // The base class sees every notification, including the ones the guard stops below.
    ControlPage::notify(id, code);
    if (m_updating)
        return;
    m_updating = true;
    DrawingColours* colours = m_services.colours;
    // Only the shape button that is now checked counts; the unchecked buttons of the group are
    // skipped.
    for (const auto& [shape, button] : m_shapeButtons) {
        if (kShapeRows[size_t(shape)].id == id && button->isChecked()) {
            m_options.shape = shape;
            emit shapeChanged(shape);
        }
    }
    switch (id) {
    case kExecute:
        if (m_services.execute)
            m_services.execute(m_options.shape);
        break;
    case kChannelColour:
    case kChannelRed:
    case kChannelGreen:
    case kChannelBlue:
    case kChannelHeight:
        channelToggled(id);
        break;
    case kFilterRun:
        // A missing filterCount callback or a count of zero shows the search-plugins message
        // instead of the menu.
        if (!m_services.filterCount || m_services.filterCount() == 0)
            platform::showMessage(str::kSearchPluginsFirst);
        else if (m_services.showFilterMenu)
            m_services.showFilterMenu(m_filterRun);
        break;
    case kFilterRepeat:
        if (m_services.repeatFilter)
            m_services.repeatFilter();
        break;
    case kDrawingHeight:
        // The height is taken only on a text-changed notification from the slider.
        if (colours && code == notify_code::kTextChanged)
            colours->setDrawingHeight(m_drawingHeight->value(), false);
        break;
    case kColourTexture:
        // The source follows the switch's pushed state; the preparation below may still turn it
        // off.
        if (colours)
            colours->setColourSource(
                m_colourTexture->isPushedIn() ? COLOUR_FROM_TEXTURE : COLOUR_FROM_DRAWING);
        break;
    case kHeightTexture:
        if (colours)
            colours->setHeightSource(
                m_heightTexture->isPushedIn() ? HEIGHT_FROM_TEXTURE : HEIGHT_FROM_DRAWING);
        break;
    case kTintWhitish:
    case kFillTransparent:
        if (colours)
            colours->colourTexture().biasColour
                = (m_fillTransparent->isChecked() ? TEXTURE_FILL_TRANSPARENT : 0)
                + (m_tint->isChecked() ? TEXTURE_TINT_WHITISH : 0);
        break;
    case kColourTextureHeight:
        if (colours)
            colours->colourTexture().biasBump = m_colourTextureHeight->isChecked();
        break;
    case kHeightTextureHeight:
        if (colours)
            colours->heightTexture().biasBump = m_heightTextureHeight->isChecked();
        break;
    default:
        break;
    }
    m_updating = false;
    // The switches and the four checks prepare the textures again; the page shows the sources
    // the preparation leaves (a texture that fails turns its switch off).
    if (id == kColourTexture || id == kHeightTexture || id == kTintWhitish || id == kFillTransparent
        || id == kColourTextureHeight || id == kHeightTextureHeight) {
        // Without DrawingColours there is nothing to prepare, so the page only redraws its own
        // colour controls.
        if (colours)
            colours->refreshTextures();
        else
            refreshColours();
    }
    // Enabling and the listener both see the options as they stand after this notification.
    updateEnabling();
    if (m_services.optionsChanged)
        m_services.optionsChanged(m_tool, m_options);
}

ToolOptionsWindow::ToolOptionsWindow(ToolOptionsServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // The layout stays empty until setTool adds a page.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ToolOptionsWindow::~ToolOptionsWindow()
{
    // Unsubscribing keeps DrawingColours from calling a destroyed window.
    if (m_services.colours)
        m_services.colours->unsubscribe(this);
}

void ToolOptionsWindow::drawingColoursChanged(int, DrawingChange what)
{
    if (m_page)
        m_page->drawingChanged(what);
}

void ToolOptionsWindow::drawingToolRefreshed(int)
{
    if (m_page)
        m_page->refreshColours();
}

void ToolOptionsWindow::setTool(int tool)
{
    // Choosing the tool already shown keeps its page and values.
    if (m_page && m_page->tool() == tool)
        return;
    // The old page writes its values before the new one reads its own.
    delete m_page.data();
    // Each page gets its own copy of the services.
    m_page = new ToolOptionsPage(tool, m_services, this);
    layout()->addWidget(m_page);
    m_page->show();
    updateGeometry();
    // The window is resized to the new page, and pageRebuilt lets its holder react to the new
    // controls.
    adjustSize();
    emit pageRebuilt();
}

QSize ToolOptionsWindow::sizeHint() const
{
    // The hint never falls below 230 x 60, with or without a page.
    return m_page ? m_page->sizeHint().expandedTo(QSize(230, 60)) : QSize(230, 60);
}

} // namespace pnix
