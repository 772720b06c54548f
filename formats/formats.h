#pragma once
// The file formats' entry points for the program: the image codecs (BMP, PNG, TIFF) registered
// for loadImageFile/saveImageFile, and the native document read and written for CPnixDoc.
#include "document/document.h"

#include <string>

namespace pnix {

// Registers ".bmp"/".dib", ".png" and ".tif"/".tiff". Call once at start-up; calling it again
// adds nothing.
void registerImageFormats();

// For CPnixDoc::Host::readNative / writeNative. Reading fills the document's image, paths and
// light only when the whole file was read; a failed read leaves the document as it was.
bool readNativeDocument(const std::string& path, CPnixDoc& doc);
bool writeNativeDocument(const std::string& path, const CPnixDoc& doc);

// An image file read to be pasted (as selection, image or heights): the image codecs' files,
// the image of a native document (".pnx") and run-length bitmaps (".rle"), which documents are
// not opened from. Messages are shown here; a failed read leaves `out` as it was.
bool readImportImage(const std::string& path, ChannelImage& out);

// The image's heights as a 16-bit grey PNG (value * 257), which 3D programs read as a
// displacement map without terracing its range. `path` must end in ".png"; messages are shown
// here, and a file is replaced only by a whole new one.
bool saveHeight16(const ChannelImage& image, const std::string& path);

} // namespace pnix
