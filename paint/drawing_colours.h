#pragma once
// DrawingColours: what each of the ten tools paints with — foreground and background colour,
// which of the two is the drawing colour, the drawing height, where colour and height come from
// (the drawing values or a texture) and the texture records — following the current tool and
// kept in the settings store between runs.
//
// Colours are int32 0x00BBGGRR (red in the low byte); heights 0..255. Windows learn of changes
// through DrawingColoursObserver, so nothing here knows a window.
#include "core/channel_image.h"
#include "paint/texture_record.h"
#include "paint/tool_options.h"
#include "platform/settings_store.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace pnix {

// Where a stroke takes its colour from.
enum ColourSource : int32_t {
    COLOUR_FROM_DRAWING = 0,
    COLOUR_FROM_TEXTURE = 1,
};
// Where a stroke takes its height from.
enum HeightSource : int32_t {
    HEIGHT_FROM_DRAWING = 0,
    HEIGHT_FROM_TEXTURE = 1,
    HEIGHT_FROM_COLOUR_TEXTURE = 2, // the height channel of the colour texture
};

enum class DrawingChange { Colour, Height };

// Told about changes in the order of subscription (the shell subscribes the tool options window,
// then the colour adjustment window, then the textures, which is the order they must act in).
class DrawingColoursObserver {
public:
    // The current tool's drawing colour, colour choice or drawing height changed (or was set
    // again: a repeated colour choice still redraws). `tool` is the current tool.
    virtual void drawingColoursChanged(int tool, DrawingChange what) = 0;
    // The object answers for `tool` anew (after load, a tool change or refreshTextures): prepare
    // its textures, show its sources and texture options, follow its drawing colour.
    virtual void drawingToolRefreshed(int tool) = 0;

protected:
    ~DrawingColoursObserver() = default;
};

// One tool's entries.
struct ToolDrawing {
    int32_t heightSource = HEIGHT_FROM_DRAWING;
    int32_t colourSource = COLOUR_FROM_DRAWING;
    int32_t drawingHeight = 255; // 0..255
    int32_t foregroundColour = 0xFFFFFF; // 0x00BBGGRR
    int32_t backgroundColour = 0x000000;
    TextureRecord colourTexture;
    TextureRecord heightTexture;
    bool foregroundChosen = true; // the colour choice: foreground is the drawing colour
};

// Which prepared textures a change has made stale; each is to be rebuilt from its loaded image.
struct TextureRebuild {
    bool colourTexture = false;
    bool heightTexture = false;

    bool operator==(const TextureRebuild&) const = default;
};

// The current tool's texture images, owned here and filled by the texture code.
struct TextureImages {
    ChannelImage loadedColour;
    ChannelImage preparedColour;
    ChannelImage loadedHeight;
    ChannelImage preparedHeight;
};

class DrawingColours {
public:
    DrawingColours();
    virtual ~DrawingColours();
    DrawingColours(const DrawingColours&) = delete;
    DrawingColours& operator=(const DrawingColours&) = delete;

    // --- the tools --------------------------------------------------------------------------
    // Settings key of a tool ("Paint" .. "Slide"); empty outside 0..9.
    static std::string_view toolKey(int tool);
    // Colour capability: the tool has colours and a drawing height (paint, plug-in, warp).
    static bool hasColours(int tool);
    // Textures capability (paint, warp).
    static bool hasTextures(int tool);
    // A tool's entries before anything is loaded: white on black, foreground chosen, height 255
    // (warp 200), sources 0 (warp takes its colour from its texture), default texture records.
    static ToolDrawing defaultsFor(int tool);

    // --- settings ---------------------------------------------------------------------------
    // Reads every tool's values from "Option\<key>" (defaults where the store has none), limits
    // them (below), makes `command` the current tool — or paint when `command` has neither
    // capability — and refreshes. Only the first call loads; later ones return false.
    // Limits on load: heights to 0..255, colours to their low 24 bits, unknown sources to 0 (as
    // when a texture fails), height source 2 to 0 when the colour texture has no height
    // channel, sources of tools without textures to 0, texture records as exchangeTextureRecord.
    bool load(SettingsStore& store, int32_t command);
    // Writes every tool's values in the order load reads them. Does nothing and returns false
    // before a load, so an early exit never overwrites stored colours with defaults.
    bool save(SettingsStore& store) const;
    bool loaded() const { return !m_notLoaded; }

    // --- queries on the current tool ----------------------------------------------------------
    int currentTool() const { return m_currentTool; }
    // The foreground colour when it is chosen, else the background colour.
    int32_t drawingColour() const;
    int32_t toolColour(bool foreground) const;
    bool colourChoice() const { return current().foregroundChosen; }
    int32_t drawingHeight() const { return current().drawingHeight; }
    int32_t colourSource() const { return current().colourSource; }
    int32_t heightSource() const { return current().heightSource; }
    const TextureRecord& colourTexture() const { return current().colourTexture; }
    const TextureRecord& heightTexture() const { return current().heightTexture; }
    // Any tool's entries; a tool outside 0..9 gives the current tool's.
    const ToolDrawing& entries(int tool) const;

    // --- changes on the current tool ----------------------------------------------------------
    // Needs the colour capability. Notifies also when the choice was already `foreground`.
    void setColourChoice(bool foreground);
    // A picked or chosen colour becomes the drawing colour (the foreground or background slot,
    // whichever is chosen). With `mix` each component becomes (picked + 9 x current) / 10,
    // integer division. Nothing happens without the colour capability, for a value above
    // 0xFFFFFF (no colour), or when `colour` already is the drawing colour (before mixing).
    void setDrawingColour(int32_t colour, bool mix);
    // Exchanges foreground and background; the choice stays. Needs the colour capability.
    void swapColours();
    // `height` is limited to 0..255 first; nothing happens when it equals the drawing height or
    // without the colour capability. Without `step` it becomes the drawing height; with `step`
    // (Ctrl held while picking) the drawing height moves one unit towards it, as the colour
    // pick moves the colour towards the picked one, and so never leaves 0..255.
    void setDrawingHeight(int32_t height, bool step);
    // The tool change: a different tool with either capability becomes current and is
    // refreshed; any other tool leaves the object on the last one that had a capability.
    void followTool(int tool);
    // Prepares the current tool's textures (the texture code's hook) and then tells the
    // observers to show its entries.
    void refreshTextures();
    // The texture code's hooks: `prepare` runs first in refreshTextures, so observers see the
    // sources a failed load leaves; `flush` brings stale prepared textures up to date and runs
    // before every stroke.
    void setTextureHooks(std::function<void()> prepare, std::function<void()> flush);
    void flushTextures();

    // For the texture code and the tool options window: the current tool's sources and records.
    // A source outside its range, or any source on a tool without textures, is ignored.
    void setColourSource(int32_t source);
    void setHeightSource(int32_t source);
    TextureRecord& colourTexture() { return mutableCurrent().colourTexture; }
    // Any tool's record of `kind`; null for a tool without textures.
    TextureRecord* toolTexture(int tool, TextureKind kind);
    TextureRecord& heightTexture() { return mutableCurrent().heightTexture; }
    TextureImages& textureImages() { return m_images; }
    const TextureImages& textureImages() const { return m_images; }

    // Which of the current tool's prepared textures a change makes stale: with height source 2
    // the colour texture (tinted anew after a colour change, its height raised anew after a
    // height change); otherwise the colour texture after a colour change with colour source 1,
    // the height texture after a height change with height source 1. Only where the record asks
    // for tinting (bias colour) or added height (bias bump).
    TextureRebuild texturesToRebuild(DrawingChange what) const;

    // --- observers --------------------------------------------------------------------------
    // An observer subscribed twice is told once; one removed while others are being told is
    // not told afterwards. Observers must unsubscribe before they are destroyed.
    void subscribe(DrawingColoursObserver* observer);
    void unsubscribe(DrawingColoursObserver* observer);

private:
    const ToolDrawing& current() const { return m_tools[m_currentTool]; }
    ToolDrawing& mutableCurrent() { return m_tools[m_currentTool]; }
    void exchangeTool(SettingsStore& store, Direction direction, int tool, ToolDrawing& entries) const;
    void drawingChanged(DrawingChange what);
    template <typename Call> void notify(Call call);

    std::array<ToolDrawing, kToolCount> m_tools;
    bool m_notLoaded = true;
    int m_currentTool = 0;
    TextureImages m_images;
    std::function<void()> m_prepareTextures;
    std::function<void()> m_flushTextures;
    std::vector<DrawingColoursObserver*> m_observers;
};

} // namespace pnix
