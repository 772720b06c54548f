/*
 * Keeps one plug-in list and the index of the last filter that ran successfully, and turns them
 * into a filter menu and filter runs. The list comes from the cache through loadAtStart, from a
 * folder search, or from setList. Each of these sets m_loaded, so a later loadAtStart leaves an
 * already set list alone. Indexes are global: Photoshop entries first, then Pixia ones, matching
 * menu command ids minus kFilterCommandBase. Only Pixia entries are ever available or run here.
 */
#include "plugins/plugin_filters.h"

#include "canvas/canvas_model.h"
#include "document/document.h"
#include "platform/program_folders.h"
#include "platform/services.h"
#include "plugins/pixia_host.h"
#include "plugins/probe.h"

namespace pnix {

void PluginFilters::loadAtStart()
{
    if (m_loaded)
        return;
    m_loaded = true;
    // With no cache path the list stays as it was.
    if (!m_options.cachePath.empty())
        loadPluginCache(m_options.cachePath, m_list);
    m_lastRun = -1;
}

bool PluginFilters::search(const std::string& folder)
{
    const std::string absolute = ResolveBesideProgram(folder).string();
    const PixiaProber& prober = m_options.prober;
    // An empty prober in the options falls back to the default probe with its default settings.
    m_list = searchPlugins(absolute,
        prober ? prober : PixiaProber([](const std::string& path) { return probePixiaFilter(path); }));
    m_lastRun = -1;
    m_loaded = true;
    // The new list stays in place even when writing the cache fails; with no cache path there is
    // nothing to write and the search counts as successful.
    return m_options.cachePath.empty() || savePluginCache(m_options.cachePath, m_list);
}

void PluginFilters::setList(PluginList list)
{
    m_list = std::move(list);
    m_lastRun = -1;
    m_loaded = true;
}

bool PluginFilters::available(int index, int channelMask, bool) const
{
    // Negative indexes also land here and are refused; a Photoshop index is unavailable whatever
    // the mask.
    if (index < int(m_list.photoshop.size()))
        return false;
    return index < count() && pixiaAvailable(channelMask);
}

FilterMenu PluginFilters::menu(int channelMask, bool hasSelection) const
{
    FilterMenu menu = buildFilterMenu(m_list);
    markFilterMenu(menu, [&](int index) { return available(index, channelMask, hasSelection); });
    return menu;
}

bool PluginFilters::run(int index, int channelMask, bool isRepeat, CPnixDoc& doc, CanvasModel& canvas)
{
    if (index < 0 || index >= count() || canvas.hasNoImage())
        return false;
    // Checked before the kind of entry, so a floating picture gives the message even for a
    // Photoshop index.
    if (canvas.floating().exists()) {
        platform::showMessage(kFloatingFilterMessage);
        return false;
    }
    if (index < int(m_list.photoshop.size()))
        return false;
    // Pixia entries follow the Photoshop ones: with 3 Photoshop entries, index 5 is pixia[2].
    const PixiaFilterEntry& entry = m_list.pixia[size_t(index) - m_list.photoshop.size()];
    // Prepared before its view is taken below.
    if (!canvas.prepareStrokeBase(TARGET_IMAGE, false))
        return false;
    PixiaRunTarget target;
    target.image = doc.image().mutableView();
    target.strokeBase = doc.strokeBase().view();
    if (target.image.isEmpty() || target.strokeBase.isEmpty())
        return false;
    const bool hasSelection = canvas.selectionExists();
    if (hasSelection) {
        target.selection = doc.selection().view();
        target.selectionBounds = canvas.selection().display().bounds();
    }
    PixiaHostEnvironment env;
    env.libraries = m_options.libraries;
    env.window = m_options.window;
    env.presetFolder = m_options.presetFolder.empty() ? ResolveBesideProgram("", "Preset").string()
                                                      : m_options.presetFolder;
    Rect changed;
    const bool ok = runPixiaFilter(entry, channelMask, isRepeat, target, env, &changed);
    if (ok) {
        canvas.commitTargetChange(TARGET_IMAGE, changed);
        // Only a successful run becomes the one repeat() reruns.
        m_lastRun = index;
    }
    canvas.invalidateImageRect(ok ? std::optional<Rect>(changed) : std::nullopt);
    // The view goes back to the current tool's target.
    canvas.prepareStrokeBase(4, false);
    return ok;
}

} // namespace pnix
