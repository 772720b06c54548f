#include "formats/formats.h"

#include "core/image_files.h"
#include "formats/bmp.h"
#include "formats/native_document.h"
#include "formats/png.h"
#include "formats/tiff_reader.h"

namespace pnix {

void registerImageFormats()
{
    for (ImageCodec codec : { bmpCodec(), pngCodec(), tiffCodec() }) {
        if (!findImageCodec("x" + codec.extensions.front()))
            registerImageCodec(std::move(codec));
    }
}

bool readNativeDocument(const std::string& path, CPnixDoc& doc)
{
    NativeContent content;
    content.light = doc.lightSettings();
    if (!readNativeFile(path, content))
        return false;
    doc.image().shareFrom(content.image);
    doc.setPathBlock(content.paths);
    doc.lightSettings() = content.light;
    return true;
}

bool writeNativeDocument(const std::string& path, const CPnixDoc& doc)
{
    return writeNativeFile(path, doc.image(), doc.pathBlock(), doc.lightSettings());
}

} // namespace pnix
