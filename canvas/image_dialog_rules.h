#pragma once
// What the image dialogs remember and decide without a window: the canvas-size dialog's anchor
// and ratio box (section "ImageSize") and the background-removal dialog's modes and colour
// (section "DematDialog") with the modes each target offers.
#include "platform/profile.h"
#include "platform/settings_store.h"

#include <cstdint>

namespace pnix {

struct ImageSizeSettings {
    bool keepRatio = false; // "FixPer"
    int32_t anchor = 4; // "FixPosition": 0 top-left .. 8 bottom-right
};
// Loads or saves "ImageSize"; a loaded anchor outside 0..8 becomes the centre.
void exchangeImageSizeSettings(SettingsStore& store, Direction direction, ImageSizeSettings& settings);

// Background removal modes: 0 "透明にする", 1 "透明度にあわせて色を抜く", 2 "選択範囲から除く".
struct BackgroundSettings {
    int32_t modeImage = 0; // "ModeImage": for the document's image
    int32_t modeFloat = 2; // "ModeFloat": for the floating picture
    int32_t colour = 0xFFFFFF; // "Color", 0x00BBGGRR
};
void exchangeBackgroundSettings(SettingsStore& store, Direction direction, BackgroundSettings& settings);

// Which modes a target offers: 0 and 1 need its alpha channel, 2 only takes the floating
// picture's colour out of the selection.
struct BackgroundModes {
    bool clear = false;
    bool unblend = false;
    bool fromSelection = false;
    bool offers(int mode) const;
};
BackgroundModes backgroundModesFor(bool floating, int targetMask);
// The mode the dialog opens with: a remembered mode the target does not offer is replaced (0 or 1
// without alpha by 2, 2 on the document's image by 0, anything else by the target's default).
int openingBackgroundMode(int remembered, bool floating, const BackgroundModes& modes);

} // namespace pnix
