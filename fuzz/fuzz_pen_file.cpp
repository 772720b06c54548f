// libFuzzer target: the ".pen" pen list reader (versions 3 and 2, pen records with their names
// and thumbnails), with the pen list's own conversion of stored names to paths and back. What it
// reads must lie within the pens' limits; writing it and reading that must give the same pens,
// and writing those again the same bytes.
#include "core/allocator.h"
#include "core/byte_io.h"
#include "paint/pen_file.h"
#include "paint/pen_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

using namespace pnix;

namespace {

const bool g_limited = [] {
    setHeapRefusal([](uint64_t bytes) { return bytes > (uint64_t(16) << 20); });
    // Stored names are taken relative to the list's folder, <data home>/pnix/Pen.
    setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
    return true;
}();

// The list whose folder converts the names; it never reads or writes a file here.
PenList& nameList()
{
    static PenList list(nullptr, nullptr);
    return list;
}

std::string absoluteName(const std::string& name)
{
    return nameList().makeAbsolute(name);
}

std::string relativeName(const std::string& name)
{
    return nameList().makeRelative(name);
}

bool sameImage(const ChannelImage& a, const ChannelImage& b)
{
    const MemoryBlock &x = a.storage(), &y = b.storage();
    return a.width() == b.width() && a.height() == b.height() && a.mask() == b.mask() && x.size() == y.size()
        && (x.size() == 0 || std::memcmp(x.bits(), y.bits(), x.size()) == 0);
}

// The fields a pen record stores: a bitmap pen keeps its name and no edge, a pattern pen the
// reverse.
bool sameStoredPen(const Pen& a, const Pen& b)
{
    if (a.size != b.size || a.density != b.density || a.spacing != b.spacing || a.fadeCount != b.fadeCount
        || a.overlapMode != b.overlapMode || a.type != b.type || a.fade != b.fade
        || !sameImage(a.thumbnail, b.thumbnail))
        return false;
    if (a.type == 1)
        return a.fileName == b.fileName;
    return a.edgeShape == b.edgeShape && a.edgeRatio == b.edgeRatio;
}

bool withinLimits(const Pen& p)
{
    const int smallest = p.type == 1 ? 0 : kMinPatternPenSize;
    return p.size >= smallest && p.size <= kMaxPenSize && p.density >= 1 && p.density <= 255
        && p.edgeShape >= 0 && p.edgeShape < int(kEdgeShapes.size()) && p.edgeRatio >= 0 && p.edgeRatio <= 100
        && p.spacing >= 1 && p.spacing <= kMaxSpacing && p.fadeCount >= 1 && p.fadeCount <= kMaxFadeCount
        && p.overlapMode >= 0 && p.overlapMode < int(kOverlapModes.size()) && (p.type == 0 || p.type == 1)
        && (p.fade == 0 || p.fade == 1);
}

bool withinLimits(const PenFileContents& c)
{
    for (const Pen& p : c.pens) {
        if (!withinLimits(p))
            return false;
    }
    for (int tool = 0; tool < kPenToolCount; ++tool) {
        const int32_t index = c.toolIndex[size_t(tool)];
        if (!withinLimits(c.toolPens[size_t(tool)]) || index < -1 || index >= int(c.pens.size())
            || (c.toolModified[size_t(tool)] && index < 0) || (!toolHasPen(tool) && index != -1))
            return false;
    }
    return true;
}

bool sameContents(const PenFileContents& a, const PenFileContents& b)
{
    if (a.pens.size() != b.pens.size() || a.toolIndex != b.toolIndex || a.toolModified != b.toolModified)
        return false;
    for (size_t i = 0; i < a.pens.size(); ++i) {
        if (!sameStoredPen(a.pens[i], b.pens[i]))
            return false;
    }
    for (int tool = 0; tool < kPenToolCount; ++tool) {
        // Only the pen tools' slots are stored; the others keep their defaults.
        if (toolHasPen(tool) && !sameStoredPen(a.toolPens[size_t(tool)], b.toolPens[size_t(tool)]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryReader in(std::span(data, size));
    PenFileContents read;
    if (readPenFile(in, read, absoluteName) != PenFileStatus::Ok)
        return 0;
    if (!withinLimits(read))
        std::abort();
    VectorWriter first;
    if (!writePenFile(first, read, relativeName, true))
        std::abort();
    MemoryReader again(first.bytes);
    PenFileContents back;
    if (readPenFile(again, back, absoluteName) != PenFileStatus::Ok || !sameContents(read, back))
        std::abort();
    VectorWriter second;
    if (!writePenFile(second, back, relativeName, true) || second.bytes != first.bytes)
        std::abort();
    return 0;
}
