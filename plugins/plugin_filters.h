#pragma once
// The program's plug-in filters: the list read from the cache at start or made by a search, the
// filter menu's contents for the chosen channels, and running an entry on a document through its
// canvas model as one undo step. The program keeps one; pnixtool makes its own.
#include "platform/library.h"
#include "plugins/plugin_list.h"
#include "plugins/sdk/pnix_filter.h"

#include <string>

namespace pnix {

class CPnixDoc;
class CanvasModel;

inline constexpr int kNoPluginsMessage = 61274;
inline constexpr int kFloatingFilterMessage = 61283;

class PluginFilters {
public:
    struct Options {
        std::string cachePath; // "pluglist.dat"; empty: the search writes no cache
        PixiaProber prober; // probePixiaFilter by default
        platform::LibraryLoader* libraries = nullptr; // the system's when null
        PnixWindow* window = nullptr; // the main window handed to filters
        std::string presetFolder; // the "Preset" folder, for filters outside a "filter" folder
    };
    PluginFilters() = default;
    explicit PluginFilters(Options options)
        : m_options(std::move(options))
    {
    }
    void setOptions(Options options) { m_options = std::move(options); }
    const Options& options() const { return m_options; }

    // Reads the cache once per object (later calls do nothing).
    void loadAtStart();
    // Replaces the list by a search of `folder` (relative: beside the program), writes the cache
    // and forgets the last run. False when the cache could not be written (the list is still new).
    bool search(const std::string& folder);
    const PluginList& list() const { return m_list; }
    void setList(PluginList list);
    int count() const { return m_list.count(); }

    // Whether entry `index` runs on `channelMask` (bit 16: opacity may change). Photoshop
    // entries need their host, which this object does not have: they are listed, greyed.
    bool available(int index, int channelMask, bool hasSelection) const;
    FilterMenu menu(int channelMask, bool hasSelection) const;

    // Runs entry `index` (kFilterCommandBase is not added) on the document's image; indexes
    // beyond the lists do nothing. Refused with 61283 while a picture floats. On success the change
    // is one undo step and the entry is remembered for repeat().
    bool run(int index, int channelMask, bool isRepeat, CPnixDoc& doc, CanvasModel& canvas);
    bool repeat(int channelMask, CPnixDoc& doc, CanvasModel& canvas)
    {
        return run(m_lastRun, channelMask, true, doc, canvas);
    }
    int lastRun() const { return m_lastRun; }
    bool canRepeat() const { return m_lastRun >= 0 && m_lastRun < count(); }

private:
    Options m_options;
    PluginList m_list;
    int m_lastRun = -1;
    bool m_loaded = false;
};

} // namespace pnix
