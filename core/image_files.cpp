/*
 * Keeps one process-wide list of codecs, each giving its extensions and optional decode and encode
 * functions. Lookup compares the extension that lowerExtension returns with each codec's list in
 * registration order, so the first codec naming an extension wins. Loading reads the whole file,
 * decodes into a separate image and only then shares it into the caller's image. Saving encodes
 * into a block and hands it to writeFileAtomically.
 */
#include "core/image_files.h"

#include "core/file_io.h"
#include "platform/report.h"
#include "platform/services.h"
#include "resources/string_ids.h"
#include "resources/strings.h"

namespace pnix {
namespace {

std::vector<ImageCodec>& codecs()
{
    // A function-local static exists as soon as the first call reaches it, so codecs registered
    // during start-up find the table ready.
    static std::vector<ImageCodec> table;
    return table;
}

} // namespace

void registerImageCodec(ImageCodec codec)
{
    codecs().push_back(std::move(codec));
}

const ImageCodec* findImageCodec(const std::string& path)
{
    std::string ext = lowerExtension(path);
    for (const ImageCodec& codec : codecs())
        for (const std::string& e : codec.extensions)
            if (e == ext)
                return &codec;
    return nullptr;
}

void clearImageCodecs()
{
    codecs().clear();
}

bool loadImageFile(ChannelImage& image, const std::string& path)
{
    BusyStatus busy(str::kOpeningFile);
    if (path.empty()) {
        platform::showMessage(str::kNoFileName);
        return false;
    }
    const ImageCodec* codec = findImageCodec(path);
    if (!codec || !codec->decode) {
        ReportFormattedError(str::kUnsupportedImageFormat, path);
        return false;
    }
    MemoryBlock file;
    if (!readWholeFile(path, file))
        return false;
    ChannelImage decoded;
    if (!codec->decode({ file.bits(), file.size() }, decoded, path))
        return false;
    return image.shareFrom(decoded);
}

bool saveImageFile(const ChannelImage& image, const std::string& path)
{
    BusyStatus busy(str::kSavingFile);
    if (path.empty()) {
        platform::showMessage(str::kNoFileName);
        return false;
    }
    const ImageCodec* codec = findImageCodec(path);
    if (!codec || !codec->encode) {
        ReportFormattedError(str::kUnsupportedImageFormat, path);
        return false;
    }
    MemoryBlock encoded;
    if (!codec->encode(image, encoded))
        return false;
    return writeFileAtomically(path, { encoded.bits(), encoded.size() });
}

} // namespace pnix
