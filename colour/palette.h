#pragma once
// The palette: an ordered list of stored colours (0x00BBGGRR), kept in "palette.dat" in the
// folder "Preset" beside the program. It is a settings-file list like the pen list, but always
// uses its default file (the file name is not remembered) and has no current item: clicking an
// item picks its colour.
#include "paint/settings_file_list.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pnix {

class ByteReader;
class ByteWriter;
class DrawingColours;

// palette.dat: 32-bit little-endian signed integers: the version (0), the count n, then n
// colours 0x00BBGGRR. Bytes after the colours are ignored.
inline constexpr int32_t kPaletteFileVersion = 0;

// Reads a whole palette file. Refuses (false, `colours` untouched) any version but 0, a file too
// short for its header, and a count that is negative or larger than the colours the file holds;
// nothing is reserved before the count is known to fit. Colours keep their low 24 bits.
bool readPaletteFile(ByteReader& in, std::vector<uint32_t>& colours);
bool writePaletteFile(ByteWriter& out, std::span<const uint32_t> colours);

// The palette made when the user has none yet: 4 rows of 14 — greys from black to white, then
// 14 hues from red round the wheel, pure, lightened and darkened.
std::vector<uint32_t> defaultPalette();

struct PaletteItem {
    uint32_t colour = 0; // 0x00BBGGRR
};

class PaletteList final : public OwnedItemList<PaletteItem> {
public:
    explicit PaletteList(SettingsStore* store = nullptr);
    ~PaletteList() override;

    // Item i's colour; 0 outside the list.
    uint32_t colour(int i) const;
    std::vector<uint32_t> colours() const;
    // Item i takes `colour` (low 24 bits); nothing outside the list.
    void replaceColour(int i, uint32_t colour);
    // `colour` (low 24 bits) becomes a new last item.
    void appendColour(uint32_t colour);

    // --- ItemListSource: the palette has no current item -----------------------------------------
    int currentIndex() const override { return -1; }
    void selectItem(int) override { }
    const ChannelImage* thumbnail(int) const override { return nullptr; }
    Point displaySize(int) const override { return { 12, 12 }; }

protected:
    bool readList(ByteReader& in) override;
    bool writeList(ByteWriter& out) override;
    std::unique_ptr<PaletteItem> cloneItem(const PaletteItem& item) const override;
    // A new item is black; the window appends the drawing colour through appendColour instead.
    std::unique_ptr<PaletteItem> newItem() override;
};

// The palette kind: folder "Preset", file "palette.dat", the file name not remembered.
SettingsFileKind paletteListKind();

// Makes sure the user's Preset folder holds "palette.dat", written from defaultPalette() when it
// does not exist yet. An existing file, even an empty palette, is left alone. False when it is
// missing and cannot be made.
bool ensureDefaultPaletteFile();

// What a left click on the palette window does, decided in this order: a cell after the last
// item appends the drawing colour; Shift replaces the item's colour with the drawing colour;
// Ctrl removes the item into the cut buffer; otherwise the item's colour becomes the drawing
// colour. A click outside the grid (index < 0) does nothing.
enum class PaletteGesture { None, Append, Replace, Remove, Pick };
PaletteGesture paletteGesture(int index, int count, bool shift, bool ctrl);

// The pointer: picking over an item (its Ctrl variant while Ctrl is held), adding past the last
// item or with Shift, the ordinary arrow outside the grid.
enum class PaletteCursor { Default, Pick, PickCtrl, Add };
PaletteCursor paletteCursor(int index, int count, bool shift, bool ctrl);

// Carries a gesture out between the palette and the drawing colours. Returns true when the
// palette changed (the window refreshes).
bool applyPaletteGesture(PaletteList& palette, DrawingColours& colours, PaletteGesture gesture, int index);

} // namespace pnix
