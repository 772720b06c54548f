/*
 * Runs pnixtool's plugins and filter commands on top of the plug-in search, the cache reader and
 * writer, and PluginFilters. pluginCommand checks the shape of the argument list and returns
 * nullopt for anything it does not recognise. plugins either prints a cache, or searches a folder
 * and prints the result, saving it on request. filter reads one library's entries, picks one, and
 * runs it on a document that the caller's DocumentEdit opens and saves.
 */
#include "pnixtool/plugin_commands.h"

#include "canvas/canvas_model.h"
#include "document/document.h"
#include "document/history.h"
#include "platform/services.h"
#include "plugins/plugin_filters.h"
#include "plugins/probe.h"

#include <charconv>
#include <cstdio>
#include <filesystem>

namespace pnix {

namespace {

// One tab-separated line per entry, with the first list printed before the second, so names that
// contain spaces still read as one field.
void printList(const PluginList& list)
{
    for (const PhotoshopFilterEntry& e : list.photoshop) {
        std::printf("photoshop\t%s\t%s\t%s\t%s\t%d\t%d\n", e.category.c_str(), e.name.c_str(),
            e.filePath.c_str(), e.entryPoint.c_str(), e.supportedModes, e.version);
    }
    for (const PixiaFilterEntry& e : list.pixia) {
        std::printf(
            "pixia\t%s\t%s\t%s\t%d\n", e.category.c_str(), e.title.c_str(), e.filePath.c_str(), e.titleValue);
    }
}

PixiaProber prober()
{
    // Calls probePixiaFilter without options, so the prober's own defaults apply.
    return [](const std::string& path) { return probePixiaFilter(path); };
}

bool plugins(const std::vector<std::string>& args)
{
    // pluginCommand only lets args.size() == 3 reach this branch.
    if (args[1] == "--read-cache") {
        PluginList list;
        std::FILE* f = std::fopen(args[2].c_str(), "rb");
        if (!f) {
            platform::showText("pnixtool: cannot read " + args[2]);
            return false;
        }
        FileReader in(f);
        // Only WrongVersion is a failure here; for any other result, whatever the reader put into
        // the list is printed.
        const CacheReadResult result = readPluginCache(in, list);
        std::fclose(f);
        if (result == CacheReadResult::WrongVersion) {
            platform::showMessage(61281);
            return false;
        }
        printList(list);
        return true;
    }
    // Searching from an absolute folder makes the printed and cached file paths absolute too.
    const std::string folder = std::filesystem::absolute(args[1]).string();
    if (!std::filesystem::is_directory(folder)) {
        platform::showText("pnixtool: not a folder: " + args[1]);
        return false;
    }
    const PluginList list = searchPlugins(folder, prober());
    printList(list);
    // A size of 4 means "--write-cache FILE", as pluginCommand checked. A failed save fails the
    // command after the list has already been printed.
    return args.size() < 4 || savePluginCache(args[3], list);
}

bool filter(const std::string& in, const std::string& out, const std::string& plugin, const std::string& name,
    int channels, const std::string& selection, const DocumentEdit& edit)
{
    const std::string path = std::filesystem::absolute(plugin).string();
    PluginList list = readPluginEntries(path, prober());
    int index = -1;
    // An empty name takes the first entry; otherwise the first entry whose name matches. The loop
    // stops at the first hit.
    for (int i = 0; i < list.count() && index < 0; ++i) {
        if (name.empty() || list.entryName(i) == name)
            index = i;
    }
    if (index < 0) {
        platform::showText(name.empty() ? "pnixtool: no filter in " + plugin
                                        : "pnixtool: no filter " + name + " in " + plugin);
        return false;
    }
    // Entries are numbered with the first list first, so an index below its size belongs to the
    // kind this tool refuses to run.
    if (index < int(list.photoshop.size())) {
        platform::showText("pnixtool: " + list.entryName(index) + " needs the Photoshop filter host");
        return false;
    }
    PluginFilters filters;
    filters.setList(std::move(list));
    return edit(in, out, [&](CPnixDoc& doc) {
        // The canvas needs a history to work on; this one lives only for the duration of the run.
        History history;
        doc.setHistory(&history);
        CanvasModel canvas(doc, history);
        canvas.initialUpdate();
        // With a selection file, it is imported through the canvas before the filter runs.
        if (!selection.empty() && !canvas.importSelection(selection, false))
            return false;
        const bool ok = filters.run(index, channels, false, doc, canvas);
        doc.setHistory(nullptr);
        if (!ok)
            platform::showText("pnixtool: the filter changed nothing");
        return ok;
    });
}

} // namespace

std::optional<bool> pluginCommand(const std::vector<std::string>& args, const DocumentEdit& edit)
{
    if (args.empty())
        return std::nullopt;
    if (args[0] == "plugins") {
        // The read form takes exactly three words.
        const bool read = args.size() == 3 && args[1] == "--read-cache";
        // The search form takes either the folder alone, or the folder followed by --write-cache
        // FILE. A first value starting with '-' is refused, so a misplaced option is not taken as
        // a folder name.
        const bool search
            = (args.size() == 2 || (args.size() == 4 && args[2] == "--write-cache")) && args[1][0] != '-';
        if (!read && !search)
            return std::nullopt;
        return plugins(args);
    }
    if (args[0] != "filter" || args.size() < 5)
        return std::nullopt;
    std::string plugin, name, selection;
    int channels = 23;
    // Options come in name–value pairs from the fourth word on. A name without a value, or an
    // unknown name, makes the whole command malformed.
    for (size_t i = 3; i < args.size(); ++i) {
        if (i + 1 >= args.size())
            return std::nullopt;
        const std::string& value = args[++i];
        if (args[i - 1] == "--plugin") {
            plugin = value;
        } else if (args[i - 1] == "--name") {
            name = value;
        } else if (args[i - 1] == "--selection") {
            selection = value;
        } else if (args[i - 1] == "--channels") {
            const auto r = std::from_chars(value.data(), value.data() + value.size(), channels);
            // The whole text must be a number from 1 to 31. For example, "7x" fails because
            // parsing stops before the end of the text.
            if (r.ec != std::errc() || r.ptr != value.data() + value.size() || channels < 1 || channels > 31)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // --plugin is the one required option.
    if (plugin.empty())
        return std::nullopt;
    return filter(args[1], args[2], plugin, name, channels, selection, edit);
}

} // namespace pnix
