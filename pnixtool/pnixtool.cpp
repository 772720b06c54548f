// pnixtool: PNix's file work from the command line, on the engine alone.
//
//   pnixtool info FILE
//   pnixtool textures DIR
//   pnixtool convert IN OUT
//   pnixtool shade IN OUT [--seamless] [--light FILE.lit] [--direction N]
//   pnixtool export IN OUT --channel colour|height|selection|shaded|height16
//   pnixtool export IN OUT --channel normal [--green up|down] [--seamless]
//   pnixtool paint IN OUT SCRIPT
//   pnixtool colours all TYPE SLIDER W H OUT
//   pnixtool colours gradation #C0 #C1 #C2 #C3 W H OUT
//
// Documents are opened as the program opens them (imported images become five-channel images
// with the preset light) and written through the same writers, which replace a file only when
// the whole new file is on disk. Exit status 0 on success; on failure 1 and the program's own
// message, on one line, on standard error.
#include "canvas/canvas_model.h"
#include "canvas/clipboard_renditions.h"
#include "canvas/image_commands.h"
#include "canvas/path_clip_stream.h"
#include "canvas/path_clipboard.h"
#include "canvas/pnix_image_stream.h"
#include "colour/colour_pictures.h"
#include "colour/palette.h"
#include "core/atomic_file.h"
#include "core/byte_io.h"
#include "core/channel_convert.h"
#include "core/file_io.h"
#include "core/image_files.h"
#include "core/plane_fill.h"
#include "document/document.h"
#include "document/history.h"
#include "formats/formats.h"
#include "formats/image_stream.h"
#include "formats/native_document.h"
#include "paint/default_textures.h"
#include "paint/drawing_colours.h"
#include "paint/pen.h"
#include "paint/pen_file.h"
#include "paint/texture.h"
#include "paint/texture_list.h"
#include "paint/tool_options.h"
#include "paths/path_records.h"
#include "platform/open_file.h"
#include "platform/program_folders.h"
#include "platform/report.h"
#include "platform/services.h"
#include "pnixtool/plugin_commands.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"
#include "shading/light_presets.h"
#include "shading/normal_map.h"
#include "shading/renderer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace pnix {
namespace {

// Printed as one line on standard error whenever run returns nullopt. It also lists the commands
// that pluginCommand parses.
constexpr const char* kUsage
    = "usage: pnixtool info FILE | convert IN OUT | shade IN OUT [--seamless] [--light FILE.lit] "
      "[--direction 0-9] | export IN OUT --channel colour|height|selection|shaded|height16 | export IN OUT "
      "--channel normal [--green up|down] [--seamless] | paint IN OUT SCRIPT | "
      "colours all TYPE SLIDER W H OUT | colours gradation #C0 #C1 #C2 #C3 W H OUT | textures DIR | "
      "defaults DIR | --version | "
      "plugins FOLDER [--write-cache FILE] | plugins --read-cache FILE | "
      "filter IN OUT --plugin FILE [--name NAME] [--channels MASK] [--selection GREYFILE]";

// Message boxes become lines: a question gets its negative answer, as nobody can answer it.
class StderrMessages final : public platform::MessageService {
public:
    // Each message is recorded as one line, and the id is ignored. A question gets its cautious
    // answer: YesNo gives No, RetryCancel gives Cancel, so no operation goes ahead on a guess.
    // main prints the last line on failure, or all of them as warnings on success.
    platform::Answer showMessage(int, std::string_view text, platform::Buttons buttons) override
    {
        shown.push_back(oneLine(text));
        switch (buttons) {
        case platform::Buttons::YesNo:
            return platform::Answer::No;
        case platform::Buttons::RetryCancel:
            return platform::Answer::Cancel;
        case platform::Buttons::Ok:
            break;
        }
        return platform::Answer::Ok;
    }

    // "context\n\ntext" reads "context: text"; other line breaks become spaces.
    static std::string oneLine(std::string_view text)
    {
        // For example, "Cannot open\r\n\r\nx.png" gives "Cannot open: x.png", while "a\nb" gives
        // "a b".
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r')
                continue;
            if (text[i] != '\n') {
                out += text[i];
                continue;
            }
            // Counts only the '\n' characters in a run of line breaks, so a CRLF pair counts as
            // one break.
            size_t breaks = 0;
            while (i < text.size() && (text[i] == '\n' || text[i] == '\r'))
                breaks += text[i++] == '\n';
            // Steps back onto the last break character, because the for loop advances i again.
            --i;
            out += breaks > 1 ? ": " : " ";
        }
        return out;
    }

    // Every message since start, in order. Callers compare its size before and after a step to
    // tell whether the engine said why the step failed.
    std::vector<std::string> shown;
};

// Installed as the message service in main; all the message counts in this file refer to it.
StderrMessages g_messages;

bool isNative(const std::string& path)
{
    // lowerExtension makes ".PNX" count too.
    return lowerExtension(path) == ".pnx";
}

// A failure the engine did not explain (it refuses some files silently) still gets a line.
bool explainedFailure(const std::string& path, size_t messagesBefore)
{
    // Always returns false, so callers can write "step || explainedFailure(...)". A line is added
    // only when the engine stayed silent, so an explanation is never given twice.
    if (g_messages.shown.size() == messagesBefore)
        ReportFormattedError(str::kUnsupportedImageFormat, path);
    return false;
}

// The preset light as the program would give it to an imported image: the user's "preset.lit"
// when it reads, else the defaults. Nothing is written.
LightSettings presetLight()
{
    LightSettings light;
    // The defaults go in first, so a preset file that is missing or cannot be read leaves the
    // normalised defaults.
    resetLight(light);
    normaliseLight(light);
    MemoryBlock file;
    std::filesystem::path preset = ResolveBesideProgram("preset.lit", "Preset");
    std::error_code ec;
    if (std::filesystem::is_regular_file(preset, ec)) {
        // Silently, like the program's own loading of the preset.
        platform::Services previous = platform::installServices({});
        if (readWholeFile(preset.string(), file))
            decodeLight({ file.bits(), file.size() }, light);
        platform::installServices(previous);
    }
    return light;
}

// Declares doc before preset, so preset is built from presetLight() after the document exists.
// open() gives doc a pointer to preset, so both must stay together for as long as the document is
// used.
struct OpenDocument {
    CPnixDoc doc;
    LightSettings preset = presetLight();

    bool open(const std::string& path)
    {
        size_t before = g_messages.shown.size();
        CPnixDoc::Host host;
        host.readNative = readNativeDocument;
        host.writeNative = writeNativeDocument;
        doc.setHost(std::move(host));
        doc.setPresetLight(&preset);
        // Set before opening, so an imported image starts with the preset light.
        doc.lightSettings() = preset;
        // An open that succeeds but leaves no image is a failure too.
        if (!doc.OnOpenDocument(path) || doc.hasNoImage())
            return explainedFailure(path, before);
        // A file never carries a selection: the view starts every opened document without one.
        fill(doc.selection().mutableView(), std::nullopt, 0, 0, 0, 0, 0);
        return true;
    }
};

// The output must be a kind we write before any work is done.
bool checkOutput(const std::string& out, bool nativeAllowed)
{
    // The native format counts only where the caller allows it; any other output needs an image
    // codec found by extension. Checking before the input is read means a bad output name fails
    // before any work is done.
    if ((nativeAllowed && isNative(out)) || findImageCodec(out))
        return true;
    ReportFormattedError(str::kUnsupportedImageFormat, out);
    return false;
}

bool saveImage(const ChannelImage& image, const std::string& out)
{
    size_t before = g_messages.shown.size();
    // saveImageFile picks its writer from the file's extension.
    return saveImageFile(image, out) || explainedFailure(out, before);
}

uint64_t pointCount(const PathSet& set)
{
    // Counts the points of every subpath at this level, then adds each group's count recursively.
    uint64_t n = 0;
    for (const SubPath& sub : set.subPaths)
        n += sub.points.size();
    for (const PathGroup& group : set.groups)
        n += pointCount(group);
    return n;
}

std::string rgbText(int32_t colour) // stored 0x00BBGGRR
{
    char text[8];
    std::snprintf(
        text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

// A palette file ("palette.dat"): the count, then one colour a line.
bool paletteInfo(const std::string& path)
{
    MemoryBlock file;
    // A failed read returns false without a line of its own; if nothing else was shown, main
    // prints "pnixtool: failed".
    if (!readWholeFile(path, file))
        return false;
    MemoryReader in(std::span<const uint8_t>(file.bits(), size_t(file.size())));
    std::vector<uint32_t> colours;
    if (!readPaletteFile(in, colours)) {
        ReportFormattedError(str::kPaletteFileVersion, path);
        return false;
    }
    std::printf("count: %zu\n", colours.size());
    for (uint32_t colour : colours)
        std::printf("%s\n", rgbText(int32_t(colour)).c_str());
    // A failed flush, for example on a full disk, makes the command fail.
    return std::fflush(stdout) == 0;
}

// A texture list (".gte"): its count, selected index and records, names as stored.
bool textureListInfo(const std::string& path)
{
    MemoryBlock file;
    if (!readWholeFile(path, file))
        return false;
    MemoryReader in(std::span<const uint8_t>(file.bits(), size_t(file.size())));
    TextureListContents list;
    // The empty name mapper leaves file names as stored.
    const TextureListStatus status = readTextureList(in, list, {});
    // A version error fails before anything is printed.
    if (status == TextureListStatus::BadVersion) {
        platform::showMessage(str::kTextureFileVersion);
        return false;
    }
    std::printf("textures: %zu\nselected: %d\n", list.textures.size(), list.selected);
    for (size_t i = 0; i < list.textures.size(); ++i) {
        const TextureRecord& r = list.textures[i];
        std::printf("texture.%zu.file: %s\ntexture.%zu.type: %d\ntexture.%zu.position: %d\n", i,
            r.fileName.c_str(), i, r.imageType, i, r.position);
        std::printf(
            "texture.%zu.tint: %d\ntexture.%zu.raise: %d\ntexture.%zu.mini: %d\ntexture.%zu.size: %dx%d\n", i,
            r.biasColour, i, r.biasBump ? 1 : 0, i, r.miniThumbnail ? 1 : 0, i, r.width, r.height);
    }
    if (std::fflush(stdout) != 0)
        return false;
    // A damaged list is still printed as far as it was read, and then the command fails with the
    // corrupt-file message.
    if (status == TextureListStatus::Damaged) {
        platform::showMessage(str::kTextureFileCorrupt);
        return false;
    }
    return true;
}

bool info(const std::string& path)
{
    // Palette and texture-list files are recognised by extension before any image reading.
    if (lowerExtension(path) == ".dat")
        return paletteInfo(path);
    if (lowerExtension(path) == ".gte")
        return textureListInfo(path);
    size_t before = g_messages.shown.size();
    NativeContent content;
    // Set before reading, so an image file reports the preset light that importing would give it.
    content.light = presetLight();
    if (isNative(path) ? !readNativeFile(path, content) : !loadImageFile(content.image, path))
        return explainedFailure(path, before);
    PathSet paths;
    // Whatever readPathRecords decodes from the stored path bytes is counted; it is not checked
    // for errors.
    readPathRecords({ content.paths.bits(), content.paths.size() }, paths);
    const ChannelImage& image = content.image;
    const LightSettings& light = content.light;
    // Plain "key: value" lines, one per value; colours are shown as #RRGGBB.
    std::printf("width: %d\nheight: %d\nmask: %d\npaths: %llu\n", image.width(), image.height(), image.mask(),
        static_cast<unsigned long long>(pointCount(paths)));
    std::printf("light.positionX: %d\nlight.positionY: %d\n", light.positionX, light.positionY);
    std::printf("light.ambientColour: %s\nlight.ambientBrightness: %d\n",
        rgbText(light.ambientColour).c_str(), light.ambientBrightness);
    std::printf("light.lightColour: %s\nlight.lightBrightness: %d\n", rgbText(light.lightColour).c_str(),
        light.lightBrightness);
    std::printf("light.highlightBrightness: %d\nlight.highlightSize: %d\nlight.maxApparentHeight: %g\n",
        light.highlightBrightness, light.highlightSize, light.maxApparentHeight);
    return std::fflush(stdout) == 0;
}

bool convert(const std::string& in, const std::string& out)
{
    if (!checkOutput(out, true))
        return false;
    // Image files go straight through in bands when they can; anything else, and any failure,
    // takes the document's way, which gives the same bytes and explains what went wrong.
    if (convertImageFileStreamed(in, out))
        return true;
    OpenDocument opened;
    if (!opened.open(in))
        return false;
    size_t before = g_messages.shown.size();
    // Saving through the document picks the writer by the output's extension, native or image.
    return opened.doc.OnSaveDocument(out) || explainedFailure(out, before);
}

struct ShadeOptions {
    bool seamless = false;
    std::string lightFile;
    // A preset from 0 to 9, as parseDirection accepts.
    int direction = -1; // -1: the light's own
};

bool shadeTo(OpenDocument& opened, const std::string& out, const ShadeOptions& options)
{
    // A copy, so the light file and direction change only this render, not the document's own
    // light.
    LightSettings light = opened.doc.lightSettings();
    if (!options.lightFile.empty()) {
        // Relative names are taken from the working folder, not from the user's Light folder.
        std::filesystem::path file = std::filesystem::absolute(options.lightFile);
        size_t before = g_messages.shown.size();
        // readLightFile replaces the copied light; if it fails and says nothing, the line names
        // the light file rather than the output.
        if (!readLightFile(light, file))
            return explainedFailure(file.string(), before);
    }
    // Applied after the light file, so --direction wins over the direction the file stores.
    // updateLightDirection recalculates the light from the new preset.
    if (options.direction >= 0) {
        light.directionPreset = options.direction;
        updateLightDirection(light);
    }
    ChannelImage shaded;
    size_t before = g_messages.shown.size();
    // --seamless becomes the wrap-edges flag; otherwise no flags are passed.
    if (!renderToImage(opened.doc.image(), shaded, options.seamless ? SHADE_WRAP_EDGES : 0, light))
        return explainedFailure(out, before);
    return saveImage(shaded, out);
}

bool shade(const std::string& in, const std::string& out, const ShadeOptions& options)
{
    // Shaded pictures are written only as image files, never as native documents.
    if (!checkOutput(out, false))
        return false;
    OpenDocument opened;
    return opened.open(in) && shadeTo(opened, out, options);
}

bool exportChannel(
    const std::string& in, const std::string& out, const std::string& channel, const NormalMapOptions& normal)
{
    if (!checkOutput(out, false))
        return false;
    OpenDocument opened;
    if (!opened.open(in))
        return false;
    size_t before = g_messages.shown.size();
    // The shaded export uses default options: no wrapped edges, the document's light and its own
    // direction.
    if (channel == "shaded")
        return shadeTo(opened, out, {});
    if (channel == "height16")
        return saveHeight16(opened.doc.image(), out) || explainedFailure(out, before);
    if (channel == "normal") {
        ChannelImage map;
        if (!renderNormalMap(opened.doc.image(), map, opened.doc.lightSettings(), normal))
            return explainedFailure(out, before);
        return saveImage(map, out);
    }
    // The selection was cleared when the document was opened.
    if (channel == "selection")
        return saveImage(opened.doc.selection(), out);
    ChannelImage extracted;
    if (!extract(extracted, opened.doc.image(), channel == "colour" ? MASK_BGRA : MASK_GREY))
        return explainedFailure(out, before);
    return saveImage(extracted, out);
}

// --- paint: scripted strokes through the program's own stroke pipeline and history -----------

// A script line that cannot run: reported with its line number, nothing is written.
struct ScriptError {
    // Only the reason; paint adds "path:line: " in front.
    std::string text;
};

std::optional<int> parseInt(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc {} || ptr != end)
        return std::nullopt;
    return value;
}

int intInRange(const std::string& text, int low, int high, std::string_view what)
{
    std::optional<int> v = parseInt(text);
    if (!v || *v < low || *v > high)
        throw ScriptError { std::string(what) + " must be " + std::to_string(low) + ".."
            + std::to_string(high) + ": " + text };
    return *v;
}

// "#RRGGBB" to 0x00BBGGRR.
uint32_t parseColour(const std::string& text)
{
    if (text.size() == 7 && text[0] == '#') {
        uint32_t rgb = 0;
        auto [ptr, ec] = std::from_chars(text.data() + 1, text.data() + 7, rgb, 16);
        if (ec == std::errc {} && ptr == text.data() + 7)
            return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }
    throw ScriptError { "colour must be #RRGGBB: " + text };
}

Point parsePoint(const std::string& text)
{
    const size_t comma = text.find(',');
    if (comma != std::string::npos) {
        std::optional<int> x = parseInt(std::string_view(text).substr(0, comma));
        std::optional<int> y = parseInt(std::string_view(text).substr(comma + 1));
        // Coordinates outside ±1048576 are refused.
        constexpr int kLimit = 1 << 20;
        if (x && y && std::abs(*x) <= kLimit && std::abs(*y) <= kLimit)
            return { *x, *y };
    }
    throw ScriptError { "point must be x,y: " + text };
}

// A drag point "X,Y" or "X,Y,P" with the pen pressure P in 0..1 (1 when not given).
struct DragPoint {
    Point at;
    double pressure = 1;
};

DragPoint parseDragPoint(const std::string& text)
{
    // With no comma at all, npos + 1 wraps to 0 and this second search also fails. So both the
    // two-value form and the malformed form go to parsePoint, which either returns the point with
    // pressure 1 or throws.
    const size_t second = text.find(',', text.find(',') + 1);
    if (text.find(',') == std::string::npos || second == std::string::npos)
        return { parsePoint(text) };
    // Everything before the second comma goes through parsePoint, with its limits.
    DragPoint point { parsePoint(text.substr(0, second)) };
    const std::string p = text.substr(second + 1);
    double pressure = -1;
    const auto [end, error] = std::from_chars(p.data(), p.data() + p.size(), pressure);
    // The negated range test also refuses a NaN, which from_chars parses from "nan". For example,
    // "10,20,0.5" gives pressure 0.5 and "10,20,2" throws.
    if (error != std::errc {} || end != p.data() + p.size() || !(pressure >= 0 && pressure <= 1))
        throw ScriptError { "pressure must be 0 to 1: " + text };
    point.pressure = pressure;
    return point;
}

// Drives a window-less CanvasModel from script lines. It keeps, per tool, the options, drawing
// colour, background, height and texture that the program's windows would otherwise hold, and
// hands them to the canvas through queries. run executes one line and throws ScriptError on any
// problem.
class PaintScript {
public:
    // m_history is declared before m_canvas, so it exists when the canvas is built with it.
    explicit PaintScript(CPnixDoc& doc)
        : m_doc(doc)
        , m_canvas(doc, m_history)
    {
        m_history.setCompressLevel(1);
        // Keeps the document's modified flag in step with the history as steps are recorded and
        // undone.
        m_history.setModifiedListener([this](bool modified) { m_doc.setModified(modified); });
        // The destructor detaches this history again, so the document does not keep a pointer to
        // it after the script object is gone.
        m_doc.setHistory(&m_history);
        for (int tool = 0; tool < kToolTableSize; ++tool)
            m_options[size_t(tool)] = defaultToolOptions(tool);
        m_pen.applyDefaults();
        // The canvas asks these queries when it acts, so option, colour and texture commands take
        // effect on the next drag or execute without being pushed to it.
        m_canvas.setOptionsQuery([this](int tool) -> const ToolOptions& { return m_options[size_t(tool)]; });
        m_canvas.setPaintQuery([this](int tool) { return paintOf(tool); });
        m_canvas.initialUpdate();
    }
    ~PaintScript() { m_doc.setHistory(nullptr); }

    // paint only passes non-empty word lists, so words[0] exists.
    void run(const std::vector<std::string>& words)
    {
        const std::string& command = words[0];
        const size_t args = words.size() - 1;
        // Checks the exact number of values, for example "colour takes 1 value" or "random takes 2
        // values".
        auto need = [&](size_t n) {
            if (args != n)
                throw ScriptError { command + " takes " + std::to_string(n) + " value"
                    + (n == 1 ? "" : "s") };
        };
        // Option, colour, height and texture commands change only the tool that is current at that
        // line.
        const int tool = m_canvas.currentTool();
        ToolOptions& o = m_options[size_t(tool)];
        struct OptionRow {
            const char* name;
            int32_t ToolOptions::*field;
            int low, high;
        };
        // Each row gives a script word, the ToolOptions field it sets, and its inclusive range.
        static constexpr OptionRow kOptions[] = {
            { "shape", &ToolOptions::shape, 0, 10 },
            { "colourmode", &ToolOptions::colourMode, 0, 10 },
            { "heightmode", &ToolOptions::heightMode, 0, 14 },
            { "selectionmode", &ToolOptions::selectionMode, 0, 3 },
            { "colourdensity", &ToolOptions::colourDensity, 0, 128 },
            { "heightdensity", &ToolOptions::heightDensity, 0, 128 },
            { "selectiondensity", &ToolOptions::selectionDensity, 0, 128 },
            { "protect", &ToolOptions::protectTransparency, 0, 1 },
            { "blur", &ToolOptions::blurStrength, 0, 4 },
            { "seamless", &ToolOptions::seamless, 0, 1 },
            { "warptype", &ToolOptions::warpType, 0, 3 },
            { "warplevel", &ToolOptions::warpLevel, 1, 100 },
            { "square", &ToolOptions::square, 0, 1 },
            { "centre", &ToolOptions::fromCentre, 0, 1 },
        };
        // Option names are tried before any other command.
        for (const OptionRow& row : kOptions) {
            if (command == row.name) {
                need(1);
                o.*row.field = intInRange(words[1], row.low, row.high, command);
                return;
            }
        }
        if (command == "tool") {
            need(1);
            // Only keys of tools that paint shapes on an edit target, or that slide by dragging,
            // can be selected; any other key, including an unknown one, is refused.
            for (int t = 0; t < kToolTableSize; ++t) {
                const ToolRow& row = kToolRows[size_t(t)];
                if (row.key == words[1]
                    && ((row.editTarget != TARGET_NONE && (row.flags & TOOL_SHAPES))
                        || (row.flags & TOOL_SLIDE_DRAG))) {
                    m_canvas.selectTool(t);
                    return;
                }
            }
            throw ScriptError { "not a painting tool: " + words[1] };
        } else if (command == "pen") {
            need(2);
            setPenField(words[1], words[2]);
        } else if (command == "texture") {
            // "colour", "height" and "choose" go to the program's texture state; "none" alone
            // drops every texture; anything else is a picture file with an optional position 0 or
            // 1.
            if (args >= 1 && (words[1] == "colour" || words[1] == "height" || words[1] == "choose"))
                textureCommand(words);
            else if (args == 1 && words[1] == "none")
                texturesOff();
            else if (args < 1 || args > 2)
                throw ScriptError { "texture takes a file (or none) and a position" };
            else
                setTexture(words[1], args == 2 ? intInRange(words[2], 0, 1, "texture position") : 0);
        } else if (command == "colour") {
            need(1);
            m_colour[size_t(tool)] = parseColour(words[1]);
        } else if (command == "background" && args == 2) {
            removeBackgroundOf(false, words);
        } else if (command == "background") {
            need(1);
            m_background[size_t(tool)] = parseColour(words[1]);
        } else if (command == "random") {
            need(2);
            // Both values are passed with every paint, whatever the tool.
            m_random1 = intInRange(words[1], 0, 32767, command);
            m_random2 = intInRange(words[2], 0, 32767, command);
        } else if (command == "height") {
            need(1);
            m_height[size_t(tool)] = intInRange(words[1], 0, 255, command);
        } else if (command == "drag") {
            if (args < 1)
                throw ScriptError { "drag needs at least one point" };
            std::vector<DragPoint> points;
            // Every value after "drag" is one point, with an optional pressure.
            for (size_t i = 1; i < words.size(); ++i)
                points.push_back(parseDragPoint(words[i]));
            drag(points);
        } else if (command == "execute") {
            need(0);
            execute();
        } else if (command == "undo" || command == "redo") {
            need(0);
            // Fails the script when there is no step to undo or redo.
            if (command == "undo" ? !m_canvas.undo() : !m_canvas.redo())
                throw ScriptError { "nothing to " + command };
        } else if (!runSelectionCommand(command, words, need) && !runImageCommand(command, words, need)
            && !runPathExchange(command, words, need)) {
            throw ScriptError { "unknown command: " + command };
        }
    }

private:
    // The selection's commands, the outline options and exports at this point of the script;
    // false for a command that is none of them.
    template <class Need>
    bool runSelectionCommand(const std::string& command, const std::vector<std::string>& words, Need need)
    {
        CanvasSelection& selection = m_canvas.selection();
        if (command == "selectall") {
            need(0);
            selection.selectAll();
        } else if (command == "deselect") {
            need(0);
            selection.deselect();
        } else if (command == "invertselection") {
            // Either no value, or exactly the word "box", which is passed as true.
            if (words.size() > 2 || (words.size() == 2 && words[1] != "box"))
                throw ScriptError { "invertselection takes nothing or box" };
            selection.invert(words.size() == 2);
        } else if (command == "selectheight") {
            need(0);
            selection.selectHeight();
        } else if (command == "selectalpha") {
            need(0);
            selection.selectAlpha();
        } else if (command == "moveselection") {
            need(2);
            // Offsets are any integers; values that overflow are clamped by anyInt.
            selection.move(anyInt(words[1]), anyInt(words[2]));
        } else if (command == "outlines") {
            need(2);
            selection.setOutlines(
                intInRange(words[1], 0, 1, "outlines") != 0, intInRange(words[2], 0, 1, "outlines") != 0);
        } else if (command == "loadselection") {
            need(1);
            ChannelImage loaded, grey;
            const std::string file = std::filesystem::absolute(words[1]).string();
            // The picture must first be readable and convertible to grey; either failure gets the
            // same message.
            if (!loadImageFile(loaded, file) || !toGrey(grey, loaded))
                throw ScriptError { "the selection cannot be read: " + words[1] };
            // As a paste does: a floating picture is composed first, in the same step.
            HistoryGroup group(m_history);
            if (m_canvas.floating().exists())
                m_canvas.floating().compose();
            if (!selection.loadAsSelection(grey, false))
                throw ScriptError { "the selection cannot be read: " + words[1] };
        } else if (command == "export") {
            need(2);
            static constexpr std::pair<const char*, ExportKind> kKinds[]
                = { { "colour", ExportKind::Colour }, { "height", ExportKind::Height },
                      { "selection", ExportKind::Selection }, { "shaded", ExportKind::Shaded } };
            const auto* kind = std::find_if(
                std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return words[1] == k.first; });
            if (kind == std::end(kKinds))
                throw ScriptError { "export takes colour, height, selection or shaded: " + words[1] };
            // Relative file names are resolved against the working folder.
            if (!m_canvas.exportTo(kind->second, std::filesystem::absolute(words[2]).string()))
                throw ScriptError { "cannot export to " + words[2] };
        } else {
            return false;
        }
        return true;
    }

    // Paths through the script's clipboard and .ai files; false for a command that is none of them.
    template <class Need>
    bool runPathExchange(const std::string& command, const std::vector<std::string>& words, Need need)
    {
        if (command == "copypaths" || command == "cutpaths") {
            need(0);
            if (command == "copypaths" ? !copyPaths(m_canvas, m_doc, m_clipboard)
                                       : !cutPaths(m_canvas, m_doc, m_clipboard))
                throw ScriptError { "no path is selected" };
        } else if (command == "pastepaths") {
            need(0);
            if (!pastePaths(m_canvas, m_doc, m_clipboard))
                throw ScriptError { "the clipboard holds no paths to paste" };
        } else if (command == "exportpaths" || command == "importpaths") {
            need(1);
            const std::string file = std::filesystem::absolute(words[1]).string();
            if (command == "exportpaths" ? !exportPaths(m_canvas, m_doc, file)
                                         : !importPaths(m_canvas, m_doc, file))
                throw ScriptError { "cannot " + command.substr(0, 6) + " paths: " + words[1] };
        } else {
            return false;
        }
        return true;
    }

    // The floating image, the script's clipboard and the image commands; false for a command that
    // is none of them.
    template <class Need>
    bool runImageCommand(const std::string& command, const std::vector<std::string>& words, Need need)
    {
        FloatingImage& floating = m_canvas.floating();
        // "h" mirrors left–right, "v" up–down, and "180" both ways.
        auto mirrors = [&](const std::string& which) {
            if (which == "h")
                return std::pair { true, false };
            if (which == "v")
                return std::pair { false, true };
            if (which == "180")
                return std::pair { true, true };
            throw ScriptError { command + " takes h, v or 180: " + which };
        };
        if (command == "import" || command == "importheight") {
            need(1);
            if (!m_canvas.importImage(std::filesystem::absolute(words[1]).string(),
                    command == "import" ? PASTE_IMAGE : PASTE_HEIGHT, true))
                throw ScriptError { "cannot import " + words[1] };
        } else if (command == "copy") {
            need(1);
            static constexpr std::pair<const char*, CopyKind> kKinds[] = { { "all", CopyKind::All },
                { "height", CopyKind::Height }, { "shaded", CopyKind::Shaded } };
            const auto* kind = std::find_if(
                std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return words[1] == k.first; });
            if (kind == std::end(kKinds))
                throw ScriptError { "copy takes all, height or shaded: " + words[1] };
            if (!copySelected(m_canvas, m_doc, kind->second, m_clipboard))
                throw ScriptError { "nothing to copy" };
        } else if (command == "cut") {
            need(0);
            if (!cutSelected(m_canvas, m_doc, m_clipboard))
                throw ScriptError { "nothing to cut" };
        } else if (command == "paste") {
            need(1);
            // Any other word maps to 0 and is refused.
            const int kind = words[1] == "image" ? PASTE_IMAGE
                : words[1] == "height"           ? PASTE_HEIGHT
                : words[1] == "selection"        ? PASTE_SELECTION
                                                 : 0;
            if (kind == 0)
                throw ScriptError { "paste takes image, height or selection: " + words[1] };
            if (!pasteFromClipboard(m_canvas, m_doc, kind, m_clipboard, true))
                throw ScriptError { "the clipboard holds no picture to paste" };
        } else if (command == "clipboard" || command == "clipboardout") {
            need(2);
            // "clipboard" puts a file's bytes on the script's clipboard under the chosen format;
            // "clipboardout" writes what the clipboard holds in that format to a file, replacing
            // it only when the whole file is written.
            const std::string format = words[1] == "pnix" ? kPnixImageMime
                : words[1] == "png"                       ? kPngMime
                : words[1] == "bmp"                       ? kBmpMime
                : words[1] == "paths"                     ? kPathsMime
                : words[1] == "ai"                        ? kIllustratorMime
                                                          : "";
            if (format.empty())
                throw ScriptError { command + " takes pnix, png, bmp, paths or ai: " + words[1] };
            const std::string file = std::filesystem::absolute(words[2]).string();
            if (command == "clipboard") {
                MemoryBlock bytes;
                if (!readWholeFile(file, bytes))
                    throw ScriptError { "cannot read " + words[2] };
                m_clipboard.put(format, std::vector<uint8_t>(bytes.bits(), bytes.bits() + bytes.size()));
            } else {
                std::vector<uint8_t> bytes;
                if (!m_clipboard.read(format, bytes))
                    throw ScriptError { "the clipboard has no " + words[1] };
                if (!writeFileAtomically(file, bytes))
                    throw ScriptError { "cannot write " + words[2] };
            }
        } else if (command == "compose") {
            need(0);
            floating.compose();
        } else if (command == "floatsettings") {
            need(5);
            // The values are, in order: colour calculation, height calculation, colour density,
            // height density, and protect.
            floating.changeSettings({ intInRange(words[1], 0, 10, "colour calc"),
                intInRange(words[2], 0, 14, "height calc"), intInRange(words[3], 0, 128, "colour density"),
                intInRange(words[4], 0, 128, "height density"), intInRange(words[5], 0, 1, "protect") != 0 });
        } else if (command == "movefloat") {
            need(2);
            floating.move(anyInt(words[1]), anyInt(words[2]));
        } else if (command == "floatalpha") {
            need(0);
            addFloatAlpha(m_canvas);
        } else if (command == "flip" || command == "floatflip") {
            need(1);
            const auto [leftRight, upDown] = mirrors(words[1]);
            if (command == "flip")
                flipImage(m_canvas, m_doc, leftRight, upDown);
            else
                flipFloating(m_canvas, m_doc, leftRight, upDown);
        } else if (command == "halfshift") {
            need(1);
            if (words[1] != "x" && words[1] != "y")
                throw ScriptError { "halfshift takes x or y: " + words[1] };
            halfShift(m_canvas, m_doc, words[1] == "x");
        } else if (command == "canvas") {
            need(4);
            const Rect r { anyInt(words[1]), anyInt(words[2]), anyInt(words[3]), anyInt(words[4]) };
            // Corners given in either order are accepted, as long as the normalised rectangle has
            // area. A rectangle equal to the current bounds changes nothing and is not applied.
            if (r.normalized().isEmpty())
                throw ScriptError { "the canvas must not be empty" };
            if (r != m_doc.image().bounds() && !applyCanvasRect(m_canvas, m_doc, r))
                throw ScriptError { "the canvas cannot be changed" };
        } else if (command == "crop") {
            need(0);
            cropToSelection(m_canvas, m_doc);
        } else if (command == "floatbackground") {
            need(2);
            removeBackgroundOf(true, words);
        } else {
            return false;
        }
        return true;
    }

    void removeBackgroundOf(bool floating, const std::vector<std::string>& words)
    {
        // The mode runs 0..1 for the image and 0..2 for the floating picture; words[2] is the
        // colour to remove.
        const int mode = intInRange(words[1], 0, floating ? 2 : 1, "background mode");
        removeBackground(m_canvas, m_doc, floating, mode, parseColour(words[2]));
    }

    // Any integer; values beyond 32 bits are taken as the nearest that fits.
    static int anyInt(const std::string& text)
    {
        long long value = 0;
        const char* end = text.data() + text.size();
        // For example, "99999999999" gives INT_MAX and "-99999999999" gives INT_MIN. from_chars
        // refuses a leading '+', so only '-' marks a negative text.
        auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec == std::errc::result_out_of_range)
            return text[0] == '-' ? INT_MIN : INT_MAX;
        if (ec != std::errc {} || ptr != end)
            throw ScriptError { "not an integer: " + text };
        return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
    }

    void setPenField(const std::string& field, const std::string& value)
    {
        struct PenRow {
            const char* name;
            int32_t Pen::*field;
            int low, high;
        };
        // Each row gives a pen field and its inclusive range; setting one marks the tips for
        // rebuilding.
        static constexpr PenRow kPen[] = {
            { "size", &Pen::size, 2, kMaxPenSize },
            { "density", &Pen::density, 1, 255 },
            { "edge", &Pen::edgeShape, 0, 5 },
            { "ratio", &Pen::edgeRatio, 0, 100 },
            { "spacing", &Pen::spacing, 1, kMaxSpacing },
            { "fadecount", &Pen::fadeCount, 1, kMaxFadeCount },
            { "overlap", &Pen::overlapMode, 0, 3 },
            { "fade", &Pen::fade, 0, 1 },
            { "type", &Pen::type, 0, 1 },
        };
        // What pressure changes, and its curve, are the current tool's options.
        if (field == "pressure" || field == "pressurecurve") {
            // A name's position is the stored value: none 0, size 1, density 2, both 3; linear 0,
            // soft 1, hard 2.
            static constexpr std::array<std::string_view, kPressureUseCount> kUses { "none", "size",
                "density", "both" };
            static constexpr std::array<std::string_view, kPressureCurveCount> kCurves { "linear", "soft",
                "hard" };
            const bool use = field == "pressure";
            const auto names
                = use ? std::span<const std::string_view>(kUses) : std::span<const std::string_view>(kCurves);
            const auto found = std::find(names.begin(), names.end(), value);
            if (found == names.end())
                throw ScriptError { "pen " + field
                    + (use ? " is none, size, density or both" : " is linear, soft or hard") };
            ToolOptions& o = m_options[size_t(m_canvas.currentTool())];
            (use ? o.pressure : o.pressureCurve) = int32_t(found - names.begin());
            return;
        }
        if (field == "file") {
            // A bitmap pen: its tip is the picture's grey.
            m_pen.fileName = std::filesystem::absolute(value).string();
            // Choosing a file also switches the pen type to 1, the bitmap pen; the tips are
            // rebuilt at the next action.
            m_pen.type = 1;
            m_tipsBuilt = false;
            return;
        }
        for (const PenRow& row : kPen) {
            if (field == row.name) {
                m_pen.*row.field = intInRange(value, row.low, row.high, "pen " + field);
                m_tipsBuilt = false;
                return;
            }
        }
        throw ScriptError { "unknown pen field: " + field };
    }

    // The current tool's colour texture, taken whole from an image file; "none" drops it.
    void setTexture(const std::string& file, int position)
    {
        // The texture belongs to the current tool, which must be one that takes textures.
        const int tool = m_canvas.currentTool();
        if (!(toolRow(tool).flags & TOOL_TEXTURES))
            throw ScriptError { "the tool takes no texture" };
        ChannelImage& texture = m_texture[size_t(tool)];
        // Released before loading, so a file that fails to load leaves the tool with no picture
        // texture. "none" stops here.
        texture.release();
        m_texturePosition[size_t(tool)] = position;
        if (file == "none")
            return;
        ChannelImage loaded;
        if (!loadImageFile(loaded, std::filesystem::absolute(file).string())
            || !expandToFull(texture, loaded))
            throw ScriptError { "the texture cannot be read: " + file };
    }

    // The program's texture state, made at the first texture command that needs it: every
    // tool starts with both switches off.
    DrawingColours& drawing()
    {
        if (!m_textures) {
            // Loaded from an empty SettingsStore, so nothing comes from the user's saved settings.
            m_textures = std::make_unique<TextureState>();
            SettingsStore store;
            m_textures->colours.load(store, TOOL_PAINT);
            // Visits every tool and switches both its colour source and its height source to the
            // drawing values.
            for (int t = kToolTableSize - 1; t >= 0; --t) {
                m_textures->colours.followTool(t);
                m_textures->colours.setColourSource(COLOUR_FROM_DRAWING);
                m_textures->colours.setHeightSource(HEIGHT_FROM_DRAWING);
            }
            // The preparation is built on the colours that sit beside it in the same TextureState.
            m_textures->preparation = std::make_unique<TexturePreparation>(m_textures->colours);
        }
        DrawingColours& colours = m_textures->colours;
        syncDrawing(colours, m_canvas.currentTool());
        return colours;
    }

    // The script's drawing values of `tool` become the drawing colours' (tinting and added height
    // follow them).
    void syncDrawing(DrawingColours& colours, int tool)
    {
        // If followTool does not switch to this tool, there is nothing of it to update.
        colours.followTool(tool);
        if (colours.currentTool() != tool)
            return;
        const ToolDrawing& entries = colours.entries(tool);
        // The background is set by swapping it into the drawing slot, setting it there, and
        // swapping back. This is done only when it differs from the script's value.
        if (entries.backgroundColour != int32_t(m_background[size_t(tool)])) {
            colours.swapColours();
            colours.setDrawingColour(int32_t(m_background[size_t(tool)]), false);
            colours.swapColours();
        }
        colours.setDrawingColour(int32_t(m_colour[size_t(tool)]), false);
        colours.setDrawingHeight(m_height[size_t(tool)], false);
    }

    static int32_t optionValue(const std::vector<std::string>& words, size_t& i, int low, int high)
    {
        if (i + 1 >= words.size())
            throw ScriptError { words[i] + " needs a value" };
        const std::string& name = words[i];
        return intInRange(words[++i], low, high, "texture " + name);
    }

    // texture colour FILE [type T] [position P] [tint N] [raise 0|1]
    // texture height FILE [position P] [raise 0|1]
    // texture choose LIST.gte N
    // texture colour|height on|off
    void textureCommand(const std::vector<std::string>& words)
    {
        const int tool = m_canvas.currentTool();
        if (!(toolRow(tool).flags & TOOL_TEXTURES))
            throw ScriptError { "the tool takes no texture" };
        // "texture colour" or "texture height" alone has neither a file nor a switch.
        if (words.size() < 3)
            throw ScriptError { "texture " + words[1] + " needs a file" };
        DrawingColours& colours = drawing();
        // Dropping the picture texture lets paintOf use this texture state instead.
        m_texture[size_t(tool)].release();
        const bool colour = words[1] == "colour";
        if (words[1] != "choose" && words.size() == 3 && (words[2] == "on" || words[2] == "off")) {
            const bool on = words[2] == "on";
            if (colour)
                colours.setColourSource(on ? COLOUR_FROM_TEXTURE : COLOUR_FROM_DRAWING);
            else
                colours.setHeightSource(on ? HEIGHT_FROM_TEXTURE : HEIGHT_FROM_DRAWING);
            colours.refreshTextures();
            // Switching a texture on fails when the refresh could not turn it on, for example when
            // no texture file was given before.
            if (on && (colour ? colours.colourSource() != COLOUR_FROM_TEXTURE : colours.heightSource() == 0))
                throw ScriptError { "the texture cannot be read" };
            return;
        }
        TextureRecord record;
        if (words[1] == "choose") {
            if (words.size() != 4)
                throw ScriptError { "texture choose takes a list and an index" };
            // intInRange keeps the index non-negative, so the size_t conversion in listTexture is
            // exact.
            record = listTexture(words[2], intInRange(words[3], 0, INT_MAX, "texture index"));
        } else {
            record.fileName = std::filesystem::absolute(words[2]).string();
            // Defaults: a colour texture takes its type from the file and the whitish tint; a
            // height texture is grey with no tint.
            record.imageType = colour ? defaultColourType(record.fileName) : MASK_GREY;
            record.biasColour = colour ? TEXTURE_TINT_WHITISH : 0;
            for (size_t i = 3; i < words.size(); ++i) {
                if (words[i] == "type" && colour) {
                    // The value is checked against 7..31 first, then against the types a colour
                    // texture allows.
                    record.imageType = optionValue(words, i, 7, 31);
                    if (!isTextureTypeFor(record.imageType, TextureKind::Colour))
                        throw ScriptError { "texture type must be 7, 15, 23 or 31" };
                } else if (words[i] == "position") {
                    record.position = optionValue(words, i, 0, 2);
                } else if (words[i] == "tint" && colour) {
                    record.biasColour = optionValue(words, i, 0, 3);
                } else if (words[i] == "raise") {
                    record.biasBump = optionValue(words, i, 0, 1) != 0;
                } else {
                    throw ScriptError { "unknown texture option: " + words[i] };
                }
            }
        }
        // The record's image type decides which source must now read from the texture: any colour
        // bits mean colour, otherwise height.
        const bool asColour = (record.imageType & MASK_BGR) != 0;
        const std::string name = record.fileName;
        giveTexture(colours, record);
        colours.refreshTextures();
        if (asColour ? colours.colourSource() != COLOUR_FROM_TEXTURE
                     : colours.heightSource() != HEIGHT_FROM_TEXTURE)
            throw ScriptError { "the texture cannot be read: " + name };
    }

    // The type a file registers as: 15 or 31 with colour and height, else 7 or 23 by its alpha.
    static int32_t defaultColourType(const std::string& file)
    {
        ChannelImage image;
        if (!loadImageFile(image, file))
            throw ScriptError { "the texture cannot be read: " + file };
        const bool alpha = image.hasChannels(CHANNEL_ALPHA);
        // For example, a file with colour and height but no alpha registers as MASK_BGRH; a plain
        // colour file registers as MASK_BGR.
        if (image.hasChannels(MASK_BGRH))
            return alpha ? MASK_FULL : MASK_BGRH;
        return alpha ? MASK_BGRA : MASK_BGR;
    }

    // Record n (0-based) of a .gte list, its name made absolute against the list's folder.
    static TextureRecord listTexture(const std::string& listFile, int n)
    {
        MemoryBlock file;
        if (!readWholeFile(listFile, file))
            throw ScriptError { "the texture list cannot be read: " + listFile };
        MemoryReader in(std::span<const uint8_t>(file.bits(), size_t(file.size())));
        const std::filesystem::path folder = std::filesystem::absolute(listFile).parent_path();
        TextureListContents list;
        // Absolute names are kept as they are; relative ones are joined to the list's folder and
        // normalised. For example, "t/x.png" in /a/b.gte gives "/a/t/x.png".
        const TextureListStatus status = readTextureList(in, list, [&folder](const std::string& name) {
            return std::filesystem::path(name).is_absolute() ? name
                                                             : (folder / name).lexically_normal().string();
        });
        if (status != TextureListStatus::Ok) {
            // The program's own message is shown first, then the ScriptError. paint records the
            // script error last, so it is the line printed on failure.
            platform::showMessage(status == TextureListStatus::BadVersion ? str::kTextureFileVersion
                                                                          : str::kTextureFileCorrupt);
            throw ScriptError { "the texture list cannot be read: " + listFile };
        }
        if (size_t(n) >= list.textures.size())
            throw ScriptError { "the texture list has no texture " + std::to_string(n) };
        return list.textures[size_t(n)];
    }

    // Both switches off, and the picture texture dropped.
    void texturesOff()
    {
        const int tool = m_canvas.currentTool();
        if (!(toolRow(tool).flags & TOOL_TEXTURES))
            throw ScriptError { "the tool takes no texture" };
        m_texture[size_t(tool)].release();
        // If the texture state was never created, no texture can be on.
        if (!m_textures)
            return;
        DrawingColours& colours = drawing();
        colours.setColourSource(COLOUR_FROM_DRAWING);
        colours.setHeightSource(HEIGHT_FROM_DRAWING);
        colours.refreshTextures();
    }

    // What a tool paints with: its drawing colour and height, and its colour texture from a
    // picture, or else the textures the texture commands gave it.
    ToolPaint paintOf(int tool)
    {
        ToolPaint paint;
        const ChannelImage& texture = m_texture[size_t(tool)];
        // The texture state is used only when the tool has no picture texture and takes textures.
        if (texture.isEmpty() && m_textures && (toolRow(tool).flags & TOOL_TEXTURES)) {
            syncDrawing(m_textures->colours, tool);
            paint = toolPaintOf(m_textures->colours);
        }
        // The script's colour, height and random values override whatever came from the texture
        // state.
        paint.colour = m_colour[size_t(tool)];
        paint.height = m_height[size_t(tool)];
        paint.random1 = m_random1;
        paint.random2 = m_random2;
        // A picture texture sets the colour source to 1, so it is used as the colour texture at
        // its stored position.
        if (!texture.isEmpty()) {
            texture.describe(paint.colourTexture);
            paint.colourSource = 1;
            paint.colourTexturePosition = m_texturePosition[size_t(tool)];
        }
        return paint;
    }

    // The pen's tips are built again when the pen changed since the last action.
    void preparePen()
    {
        // Tips are rebuilt only after a pen change. The pen is still handed to the canvas on every
        // action, since the current tool may have changed.
        if (!m_tipsBuilt) {
            if (!m_pen.buildTips(*m_tips))
                throw ScriptError { "the pen cannot be built" };
            m_tipsBuilt = true;
        }
        m_canvas.setPen(&m_pen, m_tips.get());
    }

    void drag(const std::vector<DragPoint>& dragPoints)
    {
        std::vector<Point> points;
        std::vector<double> pressures;
        for (const DragPoint& p : dragPoints) {
            points.push_back(p.at);
            pressures.push_back(p.pressure);
        }
        // A slide uses only the first and last points and ignores pressure.
        if (toolRow(m_canvas.currentTool()).flags & TOOL_SLIDE_DRAG) {
            // The slide: a press at the first point, a release at the last.
            if (!m_canvas.press(PointerButton::Left, pixelCentre(points.front()), 0))
                throw ScriptError { "the slide cannot start" };
            m_canvas.release(PointerButton::Left, pixelCentre(points.back()));
            return;
        }
        preparePen();
        const int shape = m_canvas.currentShape();
        // Shapes beyond the filled rectangle work on paths or the whole image, and are applied
        // through execute.
        if (shape > SHAPE_RECTANGLE_FILL)
            throw ScriptError { "shape " + std::to_string(shape) + " is applied with execute, not drag" };
        if (!m_canvas.drawShape(points, pressures))
            throw ScriptError { "the stroke cannot start" };
    }

    void execute()
    {
        preparePen();
        const int shape = m_canvas.currentShape();
        // Only the two path shapes and the whole-image shape have an action without a drag.
        if (shape != SHAPE_PATH && shape != SHAPE_PATH_FILL && shape != SHAPE_WHOLE)
            throw ScriptError { "execute needs shape 8, 9 or 10" };
        if (!m_canvas.applyToAll())
            throw ScriptError { shape == SHAPE_PATH ? "the paths cannot be stroked"
                    : shape == SHAPE_PATH_FILL      ? "the paths cannot be filled"
                                                    : "the stroke cannot start" };
    }

    CPnixDoc& m_doc;
    // Declared before m_canvas, which the constructor builds with a reference to it.
    History m_history;
    // The program's own canvas, without a window: a script's drag is the canvas's gesture.
    CanvasModel m_canvas;
    RecordingClipboard m_clipboard; // the script's own clipboard
    std::array<ToolOptions, kToolTableSize> m_options;
    // Each tool's drawing colour and height, as the program starts them: white, 255.
    std::array<uint32_t, kToolTableSize> m_colour = [] {
        std::array<uint32_t, kToolTableSize> c;
        c.fill(0xFFFFFF);
        return c;
    }();
    std::array<int32_t, kToolTableSize> m_height = [] {
        std::array<int32_t, kToolTableSize> h;
        h.fill(255);
        return h;
    }();
    // Zero, which is black in 0x00BBGGRR.
    std::array<uint32_t, kToolTableSize> m_background {};
    // Empty until a "texture FILE" line loads a picture for that tool.
    std::array<ChannelImage, kToolTableSize> m_texture;
    std::array<int, kToolTableSize> m_texturePosition {};
    struct TextureState {
        DrawingColours colours;
        std::unique_ptr<TexturePreparation> preparation;
    };
    // Null until the first texture command that needs it calls drawing().
    std::unique_ptr<TextureState> m_textures;
    int32_t m_random1 = 0;
    int32_t m_random2 = 0;
    Pen m_pen;
    std::unique_ptr<PenTips> m_tips = std::make_unique<PenTips>();
    // False at the start, so the first drag or execute builds the tips.
    bool m_tipsBuilt = false;
};

std::vector<std::string> splitWords(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    // Words are separated by any whitespace, so runs of spaces or tabs count as one separator.
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool paint(const std::string& in, const std::string& out, const std::string& scriptPath)
{
    // The output is checked before the script is read or the input is opened.
    if (!checkOutput(out, true))
        return false;
    std::string scriptText;
    if (!readRegularFile(scriptPath, scriptText)) {
        g_messages.shown.push_back("pnixtool: cannot read " + scriptPath);
        return false;
    }
    OpenDocument opened;
    if (!opened.open(in))
        return false;
    PaintScript painter(opened.doc);
    std::istringstream script(scriptText);
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = splitWords(line);
        // Blank lines are skipped, and so are lines whose first word starts with '#', whether
        // written "# note" or "#note". A colour value later on the line does not make it a
        // comment.
        if (words.empty() || words[0][0] == '#')
            continue;
        // The first failing line ends the run, and nothing is saved. Steps from the lines before
        // it are lost together with the document.
        try {
            painter.run(words);
        } catch (const ScriptError& error) {
            // For example, "s.txt:3: blur must be 0..4: 9".
            g_messages.shown.push_back(scriptPath + ":" + std::to_string(number) + ": " + error.text);
            return false;
        }
    }
    // A read error partway through fails the command, even though every line read so far has run.
    if (script.bad()) {
        g_messages.shown.push_back("pnixtool: cannot read " + scriptPath);
        return false;
    }
    size_t before = g_messages.shown.size();
    return opened.doc.OnSaveDocument(out) || explainedFailure(out, before);
}

// --- colours: the pictures of the colour windows --------------------------------------------

// The largest side a picture may have here: enough for any window, small enough for one block.
constexpr int kMaxPictureSide = 8192;

std::optional<int> numberIn(const std::string& text, int low, int high)
{
    std::optional<int> v = parseInt(text);
    if (!v || *v < low || *v > high)
        return std::nullopt;
    return v;
}

std::optional<uint32_t> colourArgument(const std::string& text)
{
    // Reuses the script's colour parser and turns its throw into nullopt.
    try {
        return parseColour(text);
    } catch (const ScriptError&) {
        return std::nullopt;
    }
}

// The picture as a three-channel image (its rows are laid out alike), written by extension.
bool savePicture(const BgrPicture& picture, const std::string& out)
{
    ChannelImage image;
    size_t before = g_messages.shown.size();
    if (!image.allocate(picture.width, picture.height, MASK_BGR))
        return explainedFailure(out, before);
    const PlaneView view = image.mutableView();
    // Copies row by row, since the picture's stride and the image's stride can differ. Each row
    // carries width × 3 bytes.
    const size_t rowBytes = size_t(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(view.pixel(0, y), picture.bytes.data() + size_t(y) * picture.stride, rowBytes);
    return saveImage(image, out);
}

// "all TYPE SLIDER W H OUT" or "gradation #C0 #C1 #C2 #C3 W H OUT"; nullopt when they do not parse.
std::optional<bool> colours(const std::vector<std::string>& args)
{
    // "all" takes exactly seven words and "gradation" exactly nine.
    const bool all = args.size() == 7 && args[1] == "all";
    const bool gradation = args.size() == 9 && args[1] == "gradation";
    if (!all && !gradation)
        return std::nullopt;
    // W and H are the third and second words from the end, and OUT is the last.
    const size_t sizeAt = args.size() - 3;
    std::optional<int> w = numberIn(args[sizeAt], 1, kMaxPictureSide);
    std::optional<int> h = numberIn(args[sizeAt + 1], 1, kMaxPictureSide);
    const std::string& out = args.back();
    if (!w || !h)
        return std::nullopt;
    BgrPicture picture;
    if (all) {
        std::optional<int> type = numberIn(args[2], 0, kAllColoursTypeCount - 1);
        std::optional<int> slider = numberIn(args[3], 0, 255);
        if (!type || !slider)
            return std::nullopt;
        // Checked only after every number has parsed, so a malformed line gives the usage, while
        // an unsupported output name gives the format error.
        if (!checkOutput(out, false))
            return false;
        picture.resize(*w, *h);
        renderAllColours(picture, *type, *slider);
    } else {
        // The corners are kept in the order given, #C0 to #C3.
        std::array<uint32_t, 4> corners {};
        for (size_t i = 0; i < 4; ++i) {
            std::optional<uint32_t> c = colourArgument(args[2 + i]);
            if (!c)
                return std::nullopt;
            corners[i] = *c;
        }
        if (!checkOutput(out, false))
            return false;
        picture.resize(*w, *h);
        renderGradation(picture, corners);
    }
    return savePicture(picture, out);
}

std::optional<int> parseDirection(const std::string& text)
{
    // A single digit only; "10", "-1" and "" are refused.
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return text[0] - '0';
}

// The shipped data folder: the default pen set, the light presets and the default textures, the
// files the program would otherwise make for each new user.
bool writeShippedDefaults(const std::filesystem::path& dir)
{
    // Folder creation errors are ignored here; a folder that could not be made shows up when the
    // files in it are written.
    std::error_code ec;
    std::filesystem::create_directories(dir / "Pen", ec);
    std::filesystem::create_directories(dir / "Light", ec);
    AtomicFileWriter pen;
    // The pen file is opened, written and committed, and replaces any old file only on commit. Any
    // failure stops the whole command.
    if (!pen.open((dir / "Pen" / "default.pen").string()) || !writePenFile(pen, defaultPenSet(), {}, false)
        || !pen.commit())
        return false;
    for (const LightPreset& preset : lightPresets())
        if (!writeFileAtomically((dir / "Light" / preset.fileName).string(), encodeLight(preset.light)))
            return false;
    // The textures are written with a default-constructed light, not the user's preset, as the
    // textures command does.
    const LightSettings light;
    return writeDefaultTextures(dir / "Preset", dir / "Texture", &light, true);
}

// Runs one command; nullopt for a command line that does not parse.
std::optional<bool> run(const std::vector<std::string>& args)
{
    // Each command is recognised by its first word and its exact argument count; any other shape
    // reaches pluginCommand and, failing there, the usage.
    if (args.size() == 2 && args[0] == "info")
        return info(args[1]);
    if (args.size() == 3 && args[0] == "convert")
        return convert(args[1], args[2]);
    if (args.size() >= 3 && args[0] == "shade") {
        ShadeOptions options;
        // Options may appear in any order after IN OUT, and a repeated option overwrites the
        // earlier one. --light and --direction need a following value.
        for (size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "--seamless") {
                options.seamless = true;
            } else if (args[i] == "--light" && i + 1 < args.size()) {
                options.lightFile = args[++i];
            } else if (args[i] == "--direction" && i + 1 < args.size()) {
                std::optional<int> n = parseDirection(args[++i]);
                if (!n)
                    return std::nullopt;
                options.direction = *n;
            } else {
                return std::nullopt;
            }
        }
        return shade(args[1], args[2], options);
    }
    if (args.size() >= 5 && args[0] == "export" && args[3] == "--channel") {
        const std::string& channel = args[4];
        if (channel != "colour" && channel != "height" && channel != "selection" && channel != "shaded"
            && channel != "height16" && channel != "normal")
            return std::nullopt;
        // Only the normal map takes options.
        NormalMapOptions normal;
        // Every word after the channel name must be an option that only the normal map takes;
        // anything else is malformed.
        for (size_t i = 5; i < args.size(); ++i) {
            if (channel == "normal" && args[i] == "--seamless") {
                normal.wrapEdges = true;
            } else if (channel == "normal" && args[i] == "--green" && i + 1 < args.size()
                && (args[i + 1] == "up" || args[i + 1] == "down")) {
                normal.green = args[++i] == "up" ? NormalGreen::Up : NormalGreen::Down;
            } else {
                return std::nullopt;
            }
        }
        return exportChannel(args[1], args[2], channel, normal);
    }
    if (args.size() == 2 && args[0] == "textures") {
        const std::filesystem::path dir = args[1];
        const LightSettings light;
        return writeDefaultTextures(dir / "Preset", dir / "Texture", &light, true);
    }
    if (args.size() == 2 && args[0] == "defaults")
        return writeShippedDefaults(args[1]);
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("pnixtool %s\n", PNIX_VERSION);
        return true;
    }
    if (args.size() == 4 && args[0] == "paint")
        return paint(args[1], args[2], args[3]);
    if (!args.empty() && args[0] == "colours")
        return colours(args);
    // The plug-in commands get a DocumentEdit that checks the output, opens the input as a
    // document, runs their work and saves, with the same failure rules as the other commands.
    return pluginCommand(args, [](const std::string& in, const std::string& out, const auto& work) {
        if (!checkOutput(out, true))
            return false;
        OpenDocument opened;
        if (!opened.open(in) || !work(opened.doc))
            return false;
        size_t before = g_messages.shown.size();
        return opened.doc.OnSaveDocument(out) || explainedFailure(out, before);
    });
}

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    using namespace pnix;
    // Numbers in files and in the printed values never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // Only the message service is given; every message then becomes a line in g_messages.
    platform::installServices({ &g_messages, nullptr });
    registerImageFormats();

    // The program name is dropped, so args[0] is the command word.
    std::optional<bool> ok = run(std::vector<std::string>(argv + 1, argv + argc));
    if (!ok) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 1;
    }
    if (*ok) {
        // On success, every recorded line is printed as a warning.
        for (const std::string& warning : g_messages.shown) // shown but not fatal
            std::fprintf(stderr, "%s\n", warning.c_str());
        return 0;
    }
    // On failure, only the last line is printed, as it names what stopped the command; if nothing
    // was recorded, a generic line is printed instead.
    std::fprintf(
        stderr, "%s\n", g_messages.shown.empty() ? "pnixtool: failed" : g_messages.shown.back().c_str());
    return 1;
}
