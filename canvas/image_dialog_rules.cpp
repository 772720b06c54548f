/*
 * Loads and saves the two image dialogs' settings through ProfileExchange and decides which
 * background-removal modes a target offers and which one the dialog opens with. Values are
 * repaired after the exchange: an anchor outside 0..8 falls back to its default, and the colour
 * keeps only its low 24 bits.
 */
#include "canvas/image_dialog_rules.h"

#include "core/channel_image.h"

namespace pnix {
namespace {

constexpr std::string_view kImageSizeSection = "ImageSize";
constexpr std::string_view kBackgroundSection = "DematDialog";

} // namespace

void exchangeImageSizeSettings(SettingsStore& store, Direction direction, ImageSizeSettings& s)
{
    // d holds the defaults passed to ProfileExchange.
    const ImageSizeSettings d;
    ProfileExchange(store, direction, kImageSizeSection, "FixPer", s.keepRatio, d.keepRatio);
    ProfileExchange(store, direction, kImageSizeSection, "FixPosition", s.anchor, d.anchor);
    // Checked after either direction, so saving an out-of-range anchor also resets it in s.
    if (s.anchor < 0 || s.anchor > 8)
        s.anchor = d.anchor;
}

void exchangeBackgroundSettings(SettingsStore& store, Direction direction, BackgroundSettings& s)
{
    const BackgroundSettings d;
    ProfileExchange(store, direction, kBackgroundSection, "ModeImage", s.modeImage, d.modeImage);
    ProfileExchange(store, direction, kBackgroundSection, "ModeFloat", s.modeFloat, d.modeFloat);
    ProfileExchange(store, direction, kBackgroundSection, "Color", s.colour, d.colour);
    // A stored -1 becomes 0xFFFFFF.
    s.colour &= 0xFFFFFF;
}

bool BackgroundModes::offers(int mode) const
{
    return mode == 0 ? clear : mode == 1 ? unblend : mode == 2 ? fromSelection : false;
}

BackgroundModes backgroundModesFor(bool floating, int targetMask)
{
    // Modes 0 and 1 need every bit of MASK_BGRA; mode 2 needs a floating target with all of
    // MASK_BGR.
    const bool alpha = (targetMask & MASK_BGRA) == MASK_BGRA;
    return { alpha, alpha, floating && (targetMask & MASK_BGR) == MASK_BGR };
}

int openingBackgroundMode(int remembered, bool floating, const BackgroundModes& modes)
{
    if (modes.offers(remembered))
        return remembered;
    if ((remembered == 0 || remembered == 1) && modes.fromSelection)
        return 2;
    if (remembered == 2 && modes.clear)
        return 0;
    const int fallback = floating ? 2 : 0;
    if (modes.offers(fallback))
        return fallback;
    // A floating grey target offers nothing, so this loop finds no mode and the fallback 2 is
    // returned anyway.
    for (int mode = 0; mode <= 2; ++mode)
        if (modes.offers(mode))
            return mode;
    return fallback;
}

} // namespace pnix
