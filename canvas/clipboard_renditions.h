#pragma once
// Copying a selected part of the document and the forms it is offered in on the clipboard:
// the "PNix Image" stream (the picture unchanged, the selection values as its mask), a PNG for
// other programs (colour as RGBA with alpha = (alpha or 255) x selection / 255, truncated, so a
// soft selection arrives soft-edged; a height copy as 8-bit grey, value x selection / 255) and a
// BMP file (colour over white, faded to white outside the selection; grey x selection). And the
// way back: reading the best picture on the clipboard for a paste.
#include "canvas/floating_image.h"
#include "core/channel_image.h"
#include "core/memory_block.h"
#include "platform/clipboard.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pnix {

class CanvasModel;
class CPnixDoc;

inline constexpr const char* kPngMime = "image/png";
inline constexpr const char* kBmpMime = "image/bmp";
inline constexpr const char* kBmpMimeOld = "image/x-bmp";

enum class CopyKind { All, Height, Shaded };

// What a copy takes over `box`: all five channels or the height (extracted), or the shaded
// picture (the whole image shaded with its light, so the box's pixels see their neighbours'
// heights) as MASK_BGRA; the selection values of the box as its mask; the box's corner.
bool copyPicture(const CPnixDoc& doc, const Rect& box, CopyKind kind, PastedPicture& out);

// The renditions of a copied picture and mask (a MASK_GREY image of the picture's size).
bool renderPngRendition(const ChannelImage& picture, const ChannelImage& mask, MemoryBlock& out);
bool renderBitmapRendition(const ChannelImage& picture, const ChannelImage& mask, MemoryBlock& out);

// Our clipboard source: holds the copy (sharing its pixels) and renders each format once, when
// first asked, keeping the bytes.
class PictureSource final : public ClipboardSource {
public:
    explicit PictureSource(PastedPicture copy)
        : m_copy(std::move(copy))
    {
    }
    std::vector<std::string> formats() const override;
    bool render(const std::string& format, std::vector<uint8_t>& out) override;
    const PastedPicture& copy() const { return m_copy; }

private:
    PastedPicture m_copy;
    std::map<std::string, std::vector<uint8_t>> m_rendered;
};

// The picture a paste takes: our own source's copy while we own the clipboard (shared, nothing
// serialised), else the first of "PNix Image", PNG and BMP that reads. A foreign picture comes
// without mask at (0, 0). False when none reads; `out` is then untouched.
bool readClipboardPicture(Clipboard& clipboard, PastedPicture& out);
// Whether the clipboard lists a picture a paste may read (from the kept format list: nothing is
// asked of the system).
bool clipboardOffersPicture(const Clipboard& clipboard);

// --- the clipboard commands over a canvas model ---------------------------------------------------
// Copies the selected part (the whole image without a selection) onto the clipboard.
bool copySelected(CanvasModel& model, const CPnixDoc& doc, CopyKind kind, Clipboard& clipboard);
// Reads and checks the clipboard's picture first; only then composes an existing floating image
// (or clears the selection) and makes it a floating image, height or selection. A paste that
// cannot read anything changes nothing.
bool pasteFromClipboard(
    CanvasModel& model, const CPnixDoc& doc, int kind, Clipboard& clipboard, bool invertSelection);
// One step: composes an existing floating image keeping the selection, copies, erases through
// the selection values (taken as coverage over the bounds taken at the start; density 128,
// height mode 0) and clears the selection.
bool cutSelected(CanvasModel& model, CPnixDoc& doc, Clipboard& clipboard);

} // namespace pnix
