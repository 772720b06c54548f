/*
 * Keeps drawing colour, drawing height and texture settings for each tool in a fixed table, loads
 * and saves them through a settings store, and tells observers of changes. A capability table
 * decides whether a tool keeps colours, textures, both or neither. Setters act only on the current
 * tool, and only when it has the matching capability. load works once and clamps stored values,
 * picks the current tool and refreshes textures; save requires a prior load. texturesToRebuild
 * reports which texture images depend on a colour or height change, and notify calls observers
 * over a snapshot of the list.
 */
#include "paint/drawing_colours.h"

#include <algorithm>
#include <string>
#include <utility>

namespace pnix {
namespace {

// The two capabilities of the tool table that concern drawing colours.
constexpr int32_t kColours = 1;
// Capability bits, combined with | in the kTools table and tested with & by hasColours and
// hasTextures.
constexpr int32_t kTextures = 2;

struct ToolRow {
    std::string_view key;
    int32_t capabilities;
};

// In tool order: paint, selection edit, luminance to height, blur, eraser, finger, path edit,
// plug-in filter, warp paint, slide image.
constexpr ToolRow kTools[kToolCount] = {
    { "Paint", kColours | kTextures },
    { "Select", 0 },
    { "Bump", 0 },
    { "Smooth", 0 },
    { "Erase", 0 },
    { "Finger", 0 },
    { "Path", 0 },
    { "Filter", kColours },
    { "Warp", kColours | kTextures },
    { "Slide", 0 },
};

// Index of "Warp" in kTools; defaultsFor gives this tool different starting values.
constexpr int kWarpTool = 8;
// The three colour bytes. Higher bits are masked off on load and rejected by setDrawingColour.
constexpr int32_t kColourBits = 0xFFFFFF;

bool validTool(int tool)
{
    return tool >= 0 && tool < kToolCount;
}

int32_t capabilities(int tool)
{
    return validTool(tool) ? kTools[tool].capabilities : 0;
}

std::string toolSection(int tool)
{
    // kTools is indexed unchecked here. The only caller is exchangeTool, whose callers loop over
    // 0..kToolCount−1.
    return "Option\\" + std::string(kTools[tool].key);
}

// (picked + 9 x current) / 10 for each of the three bytes; the result stays within 0..255.
int32_t mixColours(int32_t picked, int32_t current)
{
    // Each byte moves a tenth of the way toward the picked colour: picked 255 over current 0 gives
    // (255 + 0) / 10 = 25.
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int32_t p = (picked >> shift) & 0xFF;
        const int32_t c = (current >> shift) & 0xFF;
        out |= ((p + 9 * c) / 10) << shift;
    }
    return out;
}

// Stored values are taken only where the rest of the program has a branch for them.
void limitLoaded(int tool, ToolDrawing& entries)
{
    entries.drawingHeight = std::clamp(entries.drawingHeight, 0, 255);
    entries.foregroundColour &= kColourBits;
    entries.backgroundColour &= kColourBits;
    // Tools without textures are forced to drawing sources, so stored values cannot select a
    // texture path for them.
    if (!DrawingColours::hasTextures(tool)) {
        entries.colourSource = COLOUR_FROM_DRAWING;
        entries.heightSource = HEIGHT_FROM_DRAWING;
        return;
    }
    if (entries.colourSource != COLOUR_FROM_DRAWING && entries.colourSource != COLOUR_FROM_TEXTURE)
        entries.colourSource = COLOUR_FROM_DRAWING;
    if (entries.heightSource < HEIGHT_FROM_DRAWING || entries.heightSource > HEIGHT_FROM_COLOUR_TEXTURE)
        entries.heightSource = HEIGHT_FROM_DRAWING;
    // Height from the colour texture needs a colour texture that has a height channel; otherwise
    // it falls back to the drawing height.
    if (entries.heightSource == HEIGHT_FROM_COLOUR_TEXTURE
        && (entries.colourTexture.imageType & CHANNEL_HEIGHT) == 0)
        entries.heightSource = HEIGHT_FROM_DRAWING;
}

} // namespace

DrawingColours::DrawingColours()
{
    // Defaults are set so every tool has valid entries before load and for keys that load does not
    // find.
    for (int tool = 0; tool < kToolCount; ++tool)
        m_tools[tool] = defaultsFor(tool);
}

DrawingColours::~DrawingColours() = default;

std::string_view DrawingColours::toolKey(int tool)
{
    return validTool(tool) ? kTools[tool].key : std::string_view();
}

bool DrawingColours::hasColours(int tool)
{
    return (capabilities(tool) & kColours) != 0;
}

bool DrawingColours::hasTextures(int tool)
{
    return (capabilities(tool) & kTextures) != 0;
}

ToolDrawing DrawingColours::defaultsFor(int tool)
{
    ToolDrawing entries;
    // Warp starts by taking colour from its texture at height 200; the other tools start from
    // drawing colour at height 255.
    entries.colourSource = tool == kWarpTool ? COLOUR_FROM_TEXTURE : COLOUR_FROM_DRAWING;
    entries.drawingHeight = tool == kWarpTool ? 200 : 255;
    entries.colourTexture = defaultTextureRecord(TextureKind::Colour);
    entries.heightTexture = defaultTextureRecord(TextureKind::Height);
    return entries;
}

// Load and save share this routine so that the two cannot drift apart.
void DrawingColours::exchangeTool(
    SettingsStore& store, Direction direction, int tool, ToolDrawing& entries) const
{
    const bool colours = hasColours(tool);
    const bool textures = hasTextures(tool);
    // Tools with neither capability have no section in the store.
    if (!colours && !textures)
        return;
    const ToolDrawing defaults = defaultsFor(tool);
    const std::string section = toolSection(tool);
    if (colours) {
        ProfileExchange(
            store, direction, section, "ForeColor", entries.foregroundColour, defaults.foregroundColour);
        ProfileExchange(
            store, direction, section, "BackColor", entries.backgroundColour, defaults.backgroundColour);
        ProfileExchange(
            store, direction, section, "ForeOrBack", entries.foregroundChosen, defaults.foregroundChosen);
        ProfileExchange(store, direction, section, "Bump", entries.drawingHeight, defaults.drawingHeight);
    }
    if (textures) {
        exchangeTextureRecord(
            store, direction, section + "\\TextureColor", entries.colourTexture, TextureKind::Colour);
        exchangeTextureRecord(
            store, direction, section + "\\TextureBump", entries.heightTexture, TextureKind::Height);
    }
    // Source entries are exchanged for any tool with either capability, including Filter, which
    // has colours only. limitLoaded then forces its sources back to drawing.
    ProfileExchange(store, direction, section, "PaintTypeColor", entries.colourSource, defaults.colourSource);
    ProfileExchange(store, direction, section, "PaintTypeBump", entries.heightSource, defaults.heightSource);
}

bool DrawingColours::load(SettingsStore& store, int32_t command)
{
    // A second call returns false and leaves the loaded state untouched.
    if (!m_notLoaded)
        return false;
    m_notLoaded = false;
    for (int tool = 0; tool < kToolCount; ++tool) {
        exchangeTool(store, Direction::Load, tool, m_tools[tool]);
        limitLoaded(tool, m_tools[tool]);
    }
    // The current tool becomes command if that tool has colours or textures; otherwise it is tool
    // 0, Paint.
    m_currentTool = hasColours(command) || hasTextures(command) ? command : 0;
    // The prepare hook and observers run only after all tools are loaded and limited.
    refreshTextures();
    return true;
}

bool DrawingColours::save(SettingsStore& store) const
{
    if (m_notLoaded)
        return false;
    for (int tool = 0; tool < kToolCount; ++tool) {
        // exchangeTool takes a non-const reference even when saving, so a copy is passed from this
        // const method.
        ToolDrawing entries = m_tools[tool];
        exchangeTool(store, Direction::Save, tool, entries);
    }
    return true;
}

int32_t DrawingColours::drawingColour() const
{
    return toolColour(current().foregroundChosen);
}

int32_t DrawingColours::toolColour(bool foreground) const
{
    return foreground ? current().foregroundColour : current().backgroundColour;
}

const ToolDrawing& DrawingColours::entries(int tool) const
{
    // An invalid index falls back to the current tool's entries rather than failing.
    return validTool(tool) ? m_tools[tool] : current();
}

void DrawingColours::setColourChoice(bool foreground)
{
    if (!hasColours(m_currentTool))
        return;
    mutableCurrent().foregroundChosen = foreground;
    drawingChanged(DrawingChange::Colour);
}

void DrawingColours::setDrawingColour(int32_t colour, bool mix)
{
    // Colours with bits above 24 are rejected. An unchanged colour sends no notification.
    if (!hasColours(m_currentTool) || (colour & ~kColourBits) != 0)
        return;
    const int32_t old = drawingColour();
    if (colour == old)
        return;
    ToolDrawing& entries = mutableCurrent();
    int32_t& slot = entries.foregroundChosen ? entries.foregroundColour : entries.backgroundColour;
    // Mixing with old 0x000000 and picked 0x0000FF stores 0x000019, a tenth of the way.
    slot = mix ? mixColours(colour, old) : colour;
    drawingChanged(DrawingChange::Colour);
}

void DrawingColours::swapColours()
{
    if (!hasColours(m_currentTool))
        return;
    ToolDrawing& entries = mutableCurrent();
    std::swap(entries.foregroundColour, entries.backgroundColour);
    drawingChanged(DrawingChange::Colour);
}

void DrawingColours::setDrawingHeight(int32_t height, bool step)
{
    if (!hasColours(m_currentTool))
        return;
    height = std::clamp(height, 0, 255);
    int32_t& drawing = mutableCurrent().drawingHeight;
    if (height == drawing)
        return;
    // Stepping moves one unit toward the target per call: drawing 100 with target 180 becomes 101,
    // and observers are told each time.
    if (step)
        drawing += height > drawing ? 1 : -1;
    else
        drawing = height;
    drawingChanged(DrawingChange::Height);
}

void DrawingColours::followTool(int tool)
{
    // Choosing a tool with no colours or textures keeps the previous current tool, so later
    // setters still act on it.
    if (tool == m_currentTool || !(hasColours(tool) || hasTextures(tool)))
        return;
    m_currentTool = tool;
    refreshTextures();
}

void DrawingColours::refreshTextures()
{
    // The prepare hook runs before observers hear drawingToolRefreshed.
    if (m_prepareTextures)
        m_prepareTextures();
    const int tool = m_currentTool;
    notify([tool](DrawingColoursObserver& observer) { observer.drawingToolRefreshed(tool); });
}

TextureRecord* DrawingColours::toolTexture(int tool, TextureKind kind)
{
    if (!hasTextures(tool))
        return nullptr;
    return kind == TextureKind::Colour ? &m_tools[tool].colourTexture : &m_tools[tool].heightTexture;
}

void DrawingColours::setTextureHooks(std::function<void()> prepare, std::function<void()> flush)
{
    m_prepareTextures = std::move(prepare);
    m_flushTextures = std::move(flush);
}

void DrawingColours::flushTextures()
{
    if (m_flushTextures)
        m_flushTextures();
}

void DrawingColours::setColourSource(int32_t source)
{
    if (!hasTextures(m_currentTool) || (source != COLOUR_FROM_DRAWING && source != COLOUR_FROM_TEXTURE))
        return;
    // Sources change without any notification to observers.
    mutableCurrent().colourSource = source;
}

void DrawingColours::setHeightSource(int32_t source)
{
    if (!hasTextures(m_currentTool) || source < HEIGHT_FROM_DRAWING || source > HEIGHT_FROM_COLOUR_TEXTURE)
        return;
    mutableCurrent().heightSource = source;
}

TextureRebuild DrawingColours::texturesToRebuild(DrawingChange what) const
{
    TextureRebuild rebuild;
    if (!hasTextures(m_currentTool))
        return rebuild;
    const ToolDrawing& entries = current();
    // A colour texture tints when its biasColour flags are nonzero, so its pixels depend on the
    // drawing colour.
    const bool tints = entries.colourTexture.biasColour != 0;
    // When height comes from the colour texture, that one texture is rebuilt: on a colour change
    // if it tints, and on a height change if it has biasBump. Otherwise only the texture actually
    // in use for the changed quantity is considered.
    if (entries.heightSource == HEIGHT_FROM_COLOUR_TEXTURE) {
        rebuild.colourTexture = what == DrawingChange::Colour ? tints : entries.colourTexture.biasBump;
    } else if (what == DrawingChange::Colour) {
        rebuild.colourTexture = entries.colourSource == COLOUR_FROM_TEXTURE && tints;
    } else {
        rebuild.heightTexture = entries.heightSource == HEIGHT_FROM_TEXTURE && entries.heightTexture.biasBump;
    }
    return rebuild;
}

void DrawingColours::subscribe(DrawingColoursObserver* observer)
{
    // Null and duplicate observers are ignored, so each observer is called at most once per
    // notification.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DrawingColours::unsubscribe(DrawingColoursObserver* observer)
{
    // An observer removed during a notification is skipped by notify's membership check.
    std::erase(m_observers, observer);
}

void DrawingColours::drawingChanged(DrawingChange what)
{
    // The tool is captured by value, so observers are told the tool that changed even if one of
    // them switches tools.
    const int tool = m_currentTool;
    notify([tool, what](DrawingColoursObserver& observer) { observer.drawingColoursChanged(tool, what); });
}

// Over a copy, so that an observer may subscribe or unsubscribe while being told; one removed
// meanwhile is skipped rather than called through a dangling pointer.
template <typename Call> void DrawingColours::notify(Call call)
{
    const std::vector<DrawingColoursObserver*> observers = m_observers;
    for (DrawingColoursObserver* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            call(*observer);
    }
}

} // namespace pnix
