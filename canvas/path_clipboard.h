#pragma once
// The path commands that reach outside the document: cut, copy and paste of paths through the
// clipboard, and the ".ai" export and import. A copy offers the paths stream (path_clip_stream.h)
// and the Illustrator 3 text; a paste takes the stream when it is there and reads, else the
// text. Every change of the paths is one "PATH" undo step.
#include "paths/path_model.h"
#include "platform/clipboard.h"

#include <map>
#include <string>
#include <vector>

namespace pnix {

class CanvasModel;
class CPnixDoc;

// The MIME type of Illustrator text on the clipboard.
inline constexpr const char* kIllustratorMime = "application/illustrator";

// Our clipboard source for copied paths: keeps the copy and the image size it came from, and
// renders each format once, when first asked, keeping the bytes.
class PathSource final : public ClipboardSource {
public:
    PathSource(PathSet copied, int width, int height);
    std::vector<std::string> formats() const override;
    bool render(const std::string& format, std::vector<uint8_t>& out) override;

private:
    PathSet m_copied;
    int m_width;
    int m_height;
    std::map<std::string, std::vector<uint8_t>> m_rendered;
};

// Whether the clipboard lists paths a paste may read (from the kept format list).
bool clipboardOffersPaths(const Clipboard& clipboard);

// Copies the selected sub-paths and groups onto the clipboard; false when none is selected.
bool copyPaths(const CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard);
// Copies, then removes what was copied, one undo step.
bool cutPaths(CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard);
// Adds the clipboard's paths to the document's, on the pixels they were copied from (Illustrator
// text: at its coordinates, truncated to whole pixels), one undo step. False, with nothing
// changed, when the clipboard holds no paths that read or they add nothing.
bool pastePaths(CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard);

// Writes every path as an ".ai" file (messages shown by the writer).
bool exportPaths(const CanvasModel& model, const CPnixDoc& doc, const std::string& path);
// Adds the paths of an ".ai" file, one undo step; nothing changes when it cannot be read.
bool importPaths(CanvasModel& model, const CPnixDoc& doc, const std::string& path);

} // namespace pnix
