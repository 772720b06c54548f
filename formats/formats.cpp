/*
 * Connects the format modules to the rest of the program. It registers the BMP, PNG and TIFF
 * codecs, moves a native file's image, paths and light into and out of a CPnixDoc, reads import
 * images by extension, and saves heights as a 16-bit PNG. Each reader fills its own temporary
 * content and hands it to the caller only after the whole read succeeded, so a failure leaves the
 * destination as it was.
 */
#include "formats/formats.h"

#include "core/channel_convert.h"
#include "core/file_io.h"
#include "core/image_files.h"
#include "formats/bmp.h"
#include "formats/native_document.h"
#include "formats/png.h"
#include "formats/tiff_reader.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace pnix {

void registerImageFormats()
{
    for (ImageCodec codec : { bmpCodec(), pngCodec(), tiffCodec() }) {
        // Looks the codec up by a file name ending in its first extension, so codecs already
        // registered are skipped and repeated calls add nothing.
        if (!findImageCodec("x" + codec.extensions.front()))
            registerImageCodec(std::move(codec));
    }
}

bool readNativeDocument(const std::string& path, CPnixDoc& doc)
{
    NativeContent content;
    // Seeded with the document's light, so a file whose light block is absent or does not decode
    // keeps the current light.
    content.light = doc.lightSettings();
    if (!readNativeFile(path, content))
        return false;
    // Reached only after the whole file was read; a failed read returns above without touching the
    // document.
    doc.image().shareFrom(content.image);
    doc.setPathBlock(content.paths);
    doc.lightSettings() = content.light;
    return true;
}

bool writeNativeDocument(const std::string& path, const CPnixDoc& doc)
{
    return writeNativeFile(path, doc.image(), doc.pathBlock(), doc.lightSettings());
}

bool readImportImage(const std::string& path, ChannelImage& out)
{
    std::string extension = std::filesystem::path(path).extension().string();
    // Lower-cased so ".PNX" and ".RLE" take the same branches as their lower-case forms.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".pnx") {
        NativeContent content;
        BusyStatus busy(str::kOpeningFile);
        return readNativeFile(path, content) && out.shareFrom(content.image);
    }
    if (extension == ".rle") {
        BusyStatus busy(str::kOpeningFile);
        MemoryBlock file;
        ChannelImage decoded;
        // Decoded into a local image first, so `out` changes only when both the file read and the
        // decoding succeed.
        return readWholeFile(path, file) && readBitmapFile({ file.bits(), file.size() }, decoded, path)
            && out.shareFrom(decoded);
    }
    return loadImageFile(out, path);
}

bool saveHeight16(const ChannelImage& image, const std::string& path)
{
    BusyStatus busy(str::kSavingFile);
    if (path.empty()) {
        platform::showMessage(str::kNoFileName);
        return false;
    }
    if (lowerExtension(path) != ".png") {
        ReportFormattedError(str::kUnsupportedImageFormat, path);
        return false;
    }
    ChannelImage heights;
    MemoryBlock encoded;
    // An image without a height channel fails here, before anything is encoded or written.
    if (!image.hasChannels(CHANNEL_HEIGHT) || !extract(heights, image, MASK_GREY)
        || !writePng(heights, encoded, 16))
        return false;
    // Written through a temporary file, so the old file is replaced only by a complete one.
    return writeFileAtomically(path, { encoded.bits(), encoded.size() });
}

} // namespace pnix
