#pragma once
// Runs one Pixia-style filter over plain planes: the filter reads the image as it was
// (strokeBase) and writes into the image, through line callbacks (interface version 10 and
// later) or one packed bitmap (before 10); the result is then blended with strokeBase by the
// selection and the old opacity. The caller takes the history step around it.
#include "core/plane_view.h"
#include "core/rect.h"
#include "platform/library.h"
#include "plugins/plugin_entries.h"
#include "plugins/sdk/pnix_filter.h"

#include <optional>
#include <string>

namespace pnix {

inline constexpr int kPixiaChannelMessage = 61331;
inline constexpr int kPixiaLoadMessage = 61332;

// The channel selections (ChannelImage masks) a Pixia filter is offered for.
bool pixiaAvailable(int channelMask);

struct PixiaRunTarget {
    PlaneView image; // MASK_FULL
    ConstPlaneView strokeBase; // MASK_FULL, the image before the filter
    ConstPlaneView selection; // MASK_GREY; empty without a selection
    std::optional<Rect> selectionBounds; // the filtered rectangle when there is a selection
};

struct PixiaHostEnvironment {
    platform::LibraryLoader* libraries = nullptr; // the system's when null
    PnixWindow* window = nullptr; // handed to the filter; a window without one when null
    std::string presetFolder; // the folder of filters kept outside a "filter" folder, ends in "/"
};

// A main-window record whose sendMessage answers progress requests through the status service
// (platform::status().progressRequest).
PnixWindow statusWindow(uint64_t nativeId);

// The folder handed to a filter: the folder holding `filePath` when that folder's parent is
// named "filter" (any case), else `presetFolder`.
std::string pixiaFilterFolder(const std::string& filePath, const std::string& presetFolder);

// Runs `entry` on the channels of `channelMask` (bit 16: the filter may change opacity). False
// when nothing changed: an unusable channel selection (61331), a library that does not load
// (61332 with its path), a cancelled FilterOption, a missing FilterProc or one that returned 0.
// On success `changed` is the rectangle that may differ. A repeat does not call FilterOption.
bool runPixiaFilter(const PixiaFilterEntry& entry, int channelMask, bool repeat, const PixiaRunTarget& target,
    const PixiaHostEnvironment& env, Rect* changed = nullptr);

} // namespace pnix
