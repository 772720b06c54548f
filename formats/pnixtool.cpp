// pnixtool: PNix's file work from the command line, on the engine alone.
//
//   pnixtool info FILE
//   pnixtool convert IN OUT
//   pnixtool shade IN OUT [--seamless] [--light FILE.lit] [--direction N]
//   pnixtool export IN OUT --channel colour|height|selection|shaded
//
// Documents are opened as the program opens them (imported images become five-channel images
// with the preset light) and written through the same writers, which replace a file only when
// the whole new file is on disk. Exit status 0 on success; on failure 1 and the program's own
// message, on one line, on standard error.
#include "core/document.h"
#include "core/file_io.h"
#include "core/image_files.h"
#include "formats/formats.h"
#include "formats/native_document.h"
#include "paths/path_records.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "shading/light_file.h"
#include "shading/renderer.h"
#include "shell/program_folders.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pnix {
namespace {

constexpr const char* kUsage
    = "usage: pnixtool info FILE | convert IN OUT | shade IN OUT [--seamless] [--light FILE.lit] "
      "[--direction 0-9] | export IN OUT --channel colour|height|selection|shaded";

// Message boxes become lines: a question gets its negative answer, as nobody can answer it.
class StderrMessages final : public platform::MessageService {
public:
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
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r')
                continue;
            if (text[i] != '\n') {
                out += text[i];
                continue;
            }
            size_t breaks = 0;
            while (i < text.size() && (text[i] == '\n' || text[i] == '\r'))
                breaks += text[i++] == '\n';
            --i;
            out += breaks > 1 ? ": " : " ";
        }
        return out;
    }

    std::vector<std::string> shown;
};

StderrMessages g_messages;

bool isNative(const std::string& path)
{
    return lowerExtension(path) == ".pnx";
}

// A failure the engine did not explain (it refuses some files silently) still gets a line.
bool explainedFailure(const std::string& path, size_t messagesBefore)
{
    if (g_messages.shown.size() == messagesBefore)
        ReportFormattedError(str::kUnsupportedImageFormat, path);
    return false;
}

// The preset light as the program would give it to an imported image: the user's "preset.lit"
// when it reads, else the defaults. Nothing is written.
LightSettings presetLight()
{
    LightSettings light;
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
        doc.lightSettings() = preset;
        if (!doc.OnOpenDocument(path) || doc.hasNoImage())
            return explainedFailure(path, before);
        // A file never carries a selection: the view starts every opened document without one.
        doc.selection().fill(std::nullopt, 0, 0, 0, 0, 0);
        return true;
    }
};

// The output must be a kind we write before any work is done.
bool checkOutput(const std::string& out, bool nativeAllowed)
{
    if ((nativeAllowed && isNative(out)) || findImageCodec(out))
        return true;
    ReportFormattedError(str::kUnsupportedImageFormat, out);
    return false;
}

bool saveImage(const ChannelImage& image, const std::string& out)
{
    size_t before = g_messages.shown.size();
    return image.saveFile(out) || explainedFailure(out, before);
}

uint64_t pointCount(const PathSet& set)
{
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

bool info(const std::string& path)
{
    size_t before = g_messages.shown.size();
    NativeContent content;
    content.light = presetLight();
    if (isNative(path) ? !readNativeFile(path, content) : !content.image.loadFile(path))
        return explainedFailure(path, before);
    PathSet paths;
    readPathRecords({ content.paths.bits(), content.paths.size() }, paths);
    const ChannelImage& image = content.image;
    const LightSettings& light = content.light;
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
    OpenDocument opened;
    if (!opened.open(in))
        return false;
    size_t before = g_messages.shown.size();
    return opened.doc.OnSaveDocument(out) || explainedFailure(out, before);
}

struct ShadeOptions {
    bool seamless = false;
    std::string lightFile;
    int direction = -1; // -1: the light's own
};

bool shadeTo(OpenDocument& opened, const std::string& out, const ShadeOptions& options)
{
    LightSettings light = opened.doc.lightSettings();
    if (!options.lightFile.empty()) {
        // Relative names are taken from the working folder, not from the user's Light folder.
        std::filesystem::path file = std::filesystem::absolute(options.lightFile);
        size_t before = g_messages.shown.size();
        if (!readLightFile(light, file))
            return explainedFailure(file.string(), before);
    }
    if (options.direction >= 0) {
        light.directionPreset = options.direction;
        updateLightDirection(light);
    }
    ChannelImage shaded;
    size_t before = g_messages.shown.size();
    if (!renderToImage(opened.doc.image(), shaded, options.seamless ? SHADE_WRAP_EDGES : 0, light))
        return explainedFailure(out, before);
    return saveImage(shaded, out);
}

bool shade(const std::string& in, const std::string& out, const ShadeOptions& options)
{
    if (!checkOutput(out, false))
        return false;
    OpenDocument opened;
    return opened.open(in) && shadeTo(opened, out, options);
}

bool exportChannel(const std::string& in, const std::string& out, const std::string& channel)
{
    if (!checkOutput(out, false))
        return false;
    OpenDocument opened;
    if (!opened.open(in))
        return false;
    if (channel == "shaded")
        return shadeTo(opened, out, {});
    if (channel == "selection")
        return saveImage(opened.doc.selection(), out);
    ChannelImage extracted;
    size_t before = g_messages.shown.size();
    if (!extracted.extract(opened.doc.image(), channel == "colour" ? MASK_BGRA : MASK_GREY))
        return explainedFailure(out, before);
    return saveImage(extracted, out);
}

std::optional<int> parseDirection(const std::string& text)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return text[0] - '0';
}

// Runs one command; nullopt for a command line that does not parse.
std::optional<bool> run(const std::vector<std::string>& args)
{
    if (args.size() == 2 && args[0] == "info")
        return info(args[1]);
    if (args.size() == 3 && args[0] == "convert")
        return convert(args[1], args[2]);
    if (args.size() >= 3 && args[0] == "shade") {
        ShadeOptions options;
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
    if (args.size() == 5 && args[0] == "export" && args[3] == "--channel") {
        const std::string& channel = args[4];
        if (channel != "colour" && channel != "height" && channel != "selection" && channel != "shaded")
            return std::nullopt;
        return exportChannel(args[1], args[2], channel);
    }
    return std::nullopt;
}

} // namespace
} // namespace pnix

int main(int argc, char** argv)
{
    using namespace pnix;
    // Numbers in files and in the printed values never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    platform::installServices({ &g_messages, nullptr });
    registerImageFormats();

    std::optional<bool> ok = run(std::vector<std::string>(argv + 1, argv + argc));
    if (!ok) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 1;
    }
    if (*ok) {
        for (const std::string& warning : g_messages.shown) // shown but not fatal
            std::fprintf(stderr, "%s\n", warning.c_str());
        return 0;
    }
    std::fprintf(
        stderr, "%s\n", g_messages.shown.empty() ? "pnixtool: failed" : g_messages.shown.back().c_str());
    return 1;
}
