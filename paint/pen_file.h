#pragma once
// .pen files: the registered pens of a pen list and the current pen of each tool that uses pens.
// All numbers are 32-bit little-endian. Version 3 (written): the count of pen tools (6), then per
// pen tool in tool order its registered-pen index, modified flag and pen record; then the
// registered pens' records, closed by the pair 0, 0. Version 2 (read): the registered pens only;
// every pen tool then takes a copy of the first.
#include "paint/pen.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pnix {

class ByteReader;
class ByteWriter;

inline constexpr int kPenToolCount = 10; // one slot per tool; only pen tools use theirs
inline constexpr int32_t kPenFileVersion = 3;
inline constexpr size_t kMaxPenFileNameLength = 259;

// Paint, selection, blur, eraser, finger and warp draw with pens.
bool toolHasPen(int tool);

struct PenFileContents {
    std::vector<Pen> pens;
    std::array<Pen, kPenToolCount> toolPens {};
    std::array<int32_t, kPenToolCount> toolIndex {}; // registered pen, -1 none
    std::array<bool, kPenToolCount> toolModified {};

    PenFileContents() { toolIndex.fill(-1); }
};

enum class PenFileStatus {
    Ok,
    BadVersion, // message 61268
    Damaged, // message 61266: an unknown tag, a count or length that does not fit, a name of
             // more than 259 characters (as stored or made absolute), or data ending before
             // the list end
};

// Reads a whole file into `out` (which is replaced only on success). Fields are limited by the
// pen records; every tool pen has its defaults applied; tool indices outside the list become -1;
// `absolute` turns stored names into paths. Shows nothing.
PenFileStatus readPenFile(
    ByteReader& in, PenFileContents& out, const std::function<std::string(const std::string&)>& absolute);
// Writes version 3. `relative` turns paths into stored names; thumbnails are written when asked.
bool writePenFile(ByteWriter& out, const PenFileContents& contents,
    const std::function<std::string(const std::string&)>& relative, bool withThumbnails);

// The shipped default list: pattern pens of every edge shape in sizes from 2 to 64, with a few
// softer and bitmap-free variants; every pen tool starts on the first (a small hemisphere).
PenFileContents defaultPenSet();

} // namespace pnix
