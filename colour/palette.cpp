/*
 * Encodes and decodes the palette file, builds the default palette, and adapts OwnedItemList to
 * hold colours; it also turns a click on the palette window into a gesture, a pointer shape and an
 * edit. Every colour entering the list or a file is masked to its low 24 bits.
 * ensureDefaultPaletteFile writes the default only when no file exists, so a later load of the
 * list finds either the user's file or the default. paletteGesture decides what a click means,
 * paletteCursor derives the pointer from that same decision, and applyPaletteGesture carries it
 * out.
 */
#include "colour/palette.h"

#include "colour/colour_pictures.h"
#include "core/atomic_file.h"
#include "core/byte_io.h"
#include "paint/drawing_colours.h"
#include "platform/program_folders.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <filesystem>
#include <system_error>

namespace pnix {

namespace fs = std::filesystem;

namespace {

// Keeps 0x00BBGGRR and drops the high byte.
constexpr uint32_t kColourBits = 0xFFFFFF;
// Each of the four default rows (one grey, three hue) has this many cells.
constexpr int kDefaultColumns = 14;

} // namespace

bool readPaletteFile(ByteReader& in, std::vector<uint32_t>& colours)
{
    int32_t version = 0, count = 0;
    // Short-circuit order: the count is read only once a version has been read and matched.
    if (!in.readI32(version) || version != kPaletteFileVersion || !in.readI32(count))
        return false;
    // The count must fit in what is left before anything is reserved for it.
    if (count < 0 || uint64_t(count) > in.remaining() / 4)
        return false;
    // Colours go into a local vector and reach the caller only at the end, so a failure partway
    // through leaves `colours` as it was.
    std::vector<uint32_t> read;
    read.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        uint32_t colour = 0;
        if (!in.readU32(colour))
            return false;
        read.push_back(colour & kColourBits);
    }
    colours = std::move(read);
    return true;
}

bool writePaletteFile(ByteWriter& out, std::span<const uint32_t> colours)
{
    // The count is stored as a signed 32-bit integer, so a longer span cannot be written.
    if (colours.size() > size_t(INT32_MAX))
        return false;
    if (!out.writeI32(kPaletteFileVersion) || !out.writeI32(int32_t(colours.size())))
        return false;
    for (uint32_t colour : colours) {
        if (!out.writeU32(colour & kColourBits))
            return false;
    }
    return true;
}

std::vector<uint32_t> defaultPalette()
{
    std::vector<uint32_t> colours;
    colours.reserve(4 * kDefaultColumns);
    for (int i = 0; i < kDefaultColumns; ++i) {
        // level = i * 255 / 13: i = 0 gives 0, i = 1 gives 19, i = 13 gives 255.
        const uint32_t level = uint32_t(i * 255 / (kDefaultColumns - 1));
        colours.push_back(level | level << 8 | level << 16);
    }
    // hueWheelColour runs blue, green, red upwards; going down from red (1024) gives red,
    // orange, yellow, green, cyan, blue, violet.
    struct Row {
        int whiteness, brightness;
    };
    // Pure hues, then lightened (whiteness 128), then darkened (brightness 144, i.e. 0x90).
    for (Row row : { Row { 0, 255 }, Row { 128, 255 }, Row { 0, 144 } }) {
        for (int i = 0; i < kDefaultColumns; ++i) {
            // Steps down by i * 1536 / 14; adding 1536 before the modulo keeps it non-negative.
            // For example i = 13: 1024 - 1426 = -402, then +1536 gives 1134.
            const int hue = (1024 - i * 1536 / kDefaultColumns + 1536) % 1536;
            colours.push_back(hueWheelColour(hue, row.whiteness, row.brightness));
        }
    }
    return colours;
}

SettingsFileKind paletteListKind()
{
    return { "Preset", "palette.dat", "", false };
}

PaletteList::PaletteList(SettingsStore* store)
    : OwnedItemList<PaletteItem>(paletteListKind(), store)
{
}

PaletteList::~PaletteList() = default;

uint32_t PaletteList::colour(int i) const
{
    // item() gives null outside the list, which is how the 0 fallback arises.
    const PaletteItem* it = item(i);
    return it ? it->colour : 0;
}

std::vector<uint32_t> PaletteList::colours() const
{
    std::vector<uint32_t> out;
    out.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i)
        out.push_back(item(i)->colour);
    return out;
}

void PaletteList::replaceColour(int i, uint32_t colour)
{
    PaletteItem* it = mutableItem(i);
    if (!it)
        return;
    it->colour = colour & kColourBits;
    // Reached only when an existing item was actually updated.
    changed();
}

void PaletteList::appendColour(uint32_t colour)
{
    addItem(std::make_unique<PaletteItem>(PaletteItem { colour & kColourBits }));
}

bool PaletteList::readList(ByteReader& in)
{
    std::vector<uint32_t> read;
    // Every kind of refusal shows the same message, and the current items stay because
    // replaceItems is never reached.
    if (!readPaletteFile(in, read)) {
        platform::showMessage(str::kPaletteFileVersion);
        return false;
    }
    std::vector<std::unique_ptr<PaletteItem>> items;
    items.reserve(read.size());
    for (uint32_t colour : read)
        items.push_back(std::make_unique<PaletteItem>(PaletteItem { colour }));
    // The items are swapped in a single call, only after the whole file has decoded.
    replaceItems(std::move(items));
    return true;
}

bool PaletteList::writeList(ByteWriter& out)
{
    return writePaletteFile(out, colours());
}

std::unique_ptr<PaletteItem> PaletteList::cloneItem(const PaletteItem& item) const
{
    return std::make_unique<PaletteItem>(item);
}

std::unique_ptr<PaletteItem> PaletteList::newItem()
{
    // Value-initialised, so the colour is 0 (black).
    return std::make_unique<PaletteItem>();
}

bool ensureDefaultPaletteFile()
{
    const fs::path target = ResolveBesideProgram("palette.dat", "Preset");
    std::error_code ec;
    // If the check itself fails, `ec` is set, false is returned, and the code goes on to try
    // creating the file.
    if (fs::exists(target, ec))
        return true;
    // A failure here is ignored; it shows up instead when open fails.
    fs::create_directories(target.parent_path(), ec);
    const std::vector<uint32_t> colours = defaultPalette();
    AtomicFileWriter out;
    // commit runs only after the whole palette has been written.
    return out.open(target.string()) && writePaletteFile(out, colours) && out.commit();
}

PaletteGesture paletteGesture(int index, int count, bool shift, bool ctrl)
{
    // The index tests come before the modifiers, so outside the grid Shift and Ctrl do nothing. A
    // cell past the end always appends, and Shift wins over Ctrl.
    if (index < 0)
        return PaletteGesture::None;
    if (index >= count)
        return PaletteGesture::Append;
    if (shift)
        return PaletteGesture::Replace;
    if (ctrl)
        return PaletteGesture::Remove;
    return PaletteGesture::Pick;
}

PaletteCursor paletteCursor(int index, int count, bool shift, bool ctrl)
{
    // The cursor is taken from the gesture, so the two cannot disagree.
    switch (paletteGesture(index, count, shift, ctrl)) {
    case PaletteGesture::Append:
    case PaletteGesture::Replace:
        return PaletteCursor::Add;
    case PaletteGesture::Remove:
        return PaletteCursor::PickCtrl;
    case PaletteGesture::Pick:
        return PaletteCursor::Pick;
    case PaletteGesture::None:
        break;
    }
    return PaletteCursor::Default;
}

bool applyPaletteGesture(PaletteList& palette, DrawingColours& colours, PaletteGesture gesture, int index)
{
    switch (gesture) {
    case PaletteGesture::Append:
        palette.appendColour(uint32_t(colours.drawingColour()));
        return true;
    case PaletteGesture::Replace:
        palette.replaceColour(index, uint32_t(colours.drawingColour()));
        return true;
    case PaletteGesture::Remove:
        palette.removeItem(index);
        return true;
    case PaletteGesture::Pick:
        // Guarded here because colour() would return 0 for a bad index, and that black would
        // become the drawing colour. The result is false because the palette itself is unchanged.
        if (index >= 0 && index < palette.count())
            colours.setDrawingColour(int32_t(palette.colour(index)), false);
        return false;
    case PaletteGesture::None:
        break;
    }
    return false;
}

} // namespace pnix
