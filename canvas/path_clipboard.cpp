/*
 * Implements the path clipboard and .ai commands on top of the model's editPaths. Copy builds a
 * PathSource holding the selected paths and the image size; the source renders the stream or the
 * Illustrator text when first asked and caches the bytes per format. Paste and import read and
 * check everything into a local set first and only then append it inside editPaths, so a failed
 * read touches nothing.
 */
#include "canvas/path_clipboard.h"

#include "canvas/canvas_model.h"
#include "canvas/path_clip_stream.h"
#include "document/document.h"
#include "paths/illustrator.h"

#include <memory>

namespace pnix {
namespace {

// Appends `added` to the outer level of `set`; false when there is nothing to add or the groups
// would nest too deep to be stored.
bool appendPaths(PathSet& set, PathSet added)
{
    if (added.isEmpty() || groupDepth(added) > kMaxGroupDepth)
        return false;
    // Appended after the existing paths, keeping the order of both.
    for (SubPath& sub : added.subPaths)
        set.subPaths.push_back(std::move(sub));
    for (PathGroup& group : added.groups)
        set.groups.push_back(std::move(group));
    return true;
}

} // namespace

PathSource::PathSource(PathSet copied, int width, int height)
    : m_copied(std::move(copied))
    , m_width(width)
    , m_height(height)
{
}

std::vector<std::string> PathSource::formats() const
{
    return { kPathsMime, kIllustratorMime };
}

bool PathSource::render(const std::string& format, std::vector<uint8_t>& out)
{
    // A format rendered once is handed out again from the cache, so every read gets the same
    // bytes.
    auto kept = m_rendered.find(format);
    if (kept == m_rendered.end()) {
        std::vector<uint8_t> bytes;
        if (format == kPathsMime) {
            if (!writePathClip(m_copied, m_width, m_height, bytes))
                return false;
        } else if (format == kIllustratorMime) {
            const std::string text = writeIllustrator(m_copied, m_width, m_height, IllustratorSelection::All);
            bytes.assign(text.begin(), text.end());
        } else {
            // An unknown format returns false with nothing cached.
            return false;
        }
        kept = m_rendered.emplace(format, std::move(bytes)).first;
    }
    out = kept->second;
    return true;
}

bool clipboardOffersPaths(const Clipboard& clipboard)
{
    return clipboard.hasFormat(kPathsMime) || clipboard.hasFormat(kIllustratorMime);
}

bool copyPaths(const CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard)
{
    const PathSet& set = model.pathLists().document.paths();
    // Without an image there is no size to record.
    if (doc.hasNoImage() || !anyPathSelected(set))
        return false;
    clipboard.offer(
        std::make_shared<PathSource>(selectedPaths(set), doc.image().width(), doc.image().height()));
    return true;
}

bool cutPaths(CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard)
{
    if (!copyPaths(model, doc, clipboard))
        return false;
    // Erases at the outer level only, matching what selectedPaths copied; the copy is already on
    // the clipboard when they go.
    return model.editPaths([](PathSet& set) {
        std::erase_if(set.subPaths, [](const SubPath& sub) { return sub.selected; });
        std::erase_if(set.groups, [](const PathGroup& group) { return group.selected; });
        return true;
    });
}

bool pastePaths(CanvasModel& model, const CPnixDoc& doc, Clipboard& clipboard)
{
    if (doc.hasNoImage())
        return false;
    const int width = doc.image().width(), height = doc.image().height();
    // Everything is read and checked before the paths change.
    PathSet added;
    bool read = false;
    std::vector<uint8_t> bytes;
    // The stream is tried first; if it is absent or refused, the Illustrator text is read into the
    // same buffer.
    if (clipboard.hasFormat(kPathsMime) && clipboard.read(kPathsMime, bytes))
        read = readPathClip(bytes, width, height, added);
    if (!read && clipboard.hasFormat(kIllustratorMime) && clipboard.read(kIllustratorMime, bytes)) {
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        read = readIllustrator(added, text, width, height);
    }
    if (!read)
        return false;
    // appendPaths refuses an empty set, so a paste that adds nothing returns false.
    return model.editPaths([&](PathSet& set) { return appendPaths(set, std::move(added)); });
}

bool exportPaths(const CanvasModel& model, const CPnixDoc& doc, const std::string& path)
{
    if (doc.hasNoImage())
        return false;
    return exportIllustratorFile(
        path, model.pathLists().document.paths(), doc.image().width(), doc.image().height());
}

bool importPaths(CanvasModel& model, const CPnixDoc& doc, const std::string& path)
{
    if (doc.hasNoImage())
        return false;
    const int width = doc.image().width(), height = doc.image().height();
    PathSet added;
    // The file is read completely before the paths change, so an unreadable file leaves them as
    // they were.
    if (!importIllustratorFile(path, added, width, height))
        return false;
    return model.editPaths([&](PathSet& set) { return appendPaths(set, std::move(added)); });
}

} // namespace pnix
