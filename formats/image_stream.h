#pragma once
// Converting an image file into another as opening it as a document and saving the document
// under the new name does, without holding either file or the picture whole: the picture is read
// in bands, widened to the document's five channels (missing height 0, missing opacity 255, grey
// into all three colours) and written out band by band through a temporary file.
#include <string>

namespace pnix {

// True when `in` has been converted into `out` (".tif", ".tiff" or ".png" each way), giving the
// bytes the document's save would. False, with no message shown and `out` untouched, when the
// conversion cannot be streamed: other kinds of file, files the readers refuse or warn about,
// failures of the file system. The caller then converts through the document, which explains
// what went wrong.
bool convertImageFileStreamed(const std::string& in, const std::string& out);

} // namespace pnix
