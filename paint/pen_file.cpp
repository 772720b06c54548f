#include "paint/pen_file.h"

#include "core/byte_io.h"
#include "core/utf8.h"

#include <algorithm>

namespace pnix {

namespace {

// The fixed part of a pen record is at least its end pair.
constexpr uint64_t kSmallestRecord = 8;
constexpr uint64_t kSmallestToolEntry = 8 + kSmallestRecord;

PenFileStatus readRecord(
    ByteReader& in, Pen& pen, bool& listEnd, const std::function<std::string(const std::string&)>& absolute)
{
    listEnd = false;
    switch (readPenRecord(in, pen)) {
    case PenRecordResult::Record:
        break;
    case PenRecordResult::ListEnd:
        listEnd = true;
        return PenFileStatus::Ok;
    case PenRecordResult::BadTag:
    case PenRecordResult::Damaged:
        return PenFileStatus::Damaged;
    }
    if (utf8CharacterCount(pen.fileName) > kMaxPenFileNameLength)
        return PenFileStatus::Damaged;
    // The limit holds for the path the pen keeps too: a short name that leads out of the list's
    // folder becomes a long path, which would be stored whole and then refused on the next read.
    if (!pen.fileName.empty() && absolute) {
        pen.fileName = absolute(pen.fileName);
        if (utf8CharacterCount(pen.fileName) > kMaxPenFileNameLength)
            return PenFileStatus::Damaged;
    }
    return PenFileStatus::Ok;
}

} // namespace

bool toolHasPen(int tool)
{
    return tool == 0 || tool == 1 || tool == 3 || tool == 4 || tool == 5 || tool == 8;
}

PenFileStatus readPenFile(
    ByteReader& in, PenFileContents& out, const std::function<std::string(const std::string&)>& absolute)
{
    PenFileContents read;
    int32_t version = 0;
    if (!in.readI32(version))
        return PenFileStatus::Damaged;
    if (version != 2 && version != 3)
        return PenFileStatus::BadVersion;

    if (version == 3) {
        int32_t n = 0;
        if (!in.readI32(n) || n < 0 || n > kPenToolCount || uint64_t(n) * kSmallestToolEntry > in.remaining())
            return PenFileStatus::Damaged;
        for (int tool = 0; tool < kPenToolCount && n > 0; ++tool) {
            if (!toolHasPen(tool))
                continue;
            --n;
            int32_t index = 0, modified = 0;
            if (!in.readI32(index) || !in.readI32(modified))
                return PenFileStatus::Damaged;
            bool listEnd = false;
            Pen pen;
            if (readRecord(in, pen, listEnd, absolute) != PenFileStatus::Ok || listEnd)
                return PenFileStatus::Damaged;
            read.toolIndex[size_t(tool)] = index;
            read.toolModified[size_t(tool)] = modified != 0 && index >= 0;
            read.toolPens[size_t(tool)] = std::move(pen);
        }
        // More pen tools than there are: the rest of the file would be misread as pens.
        if (n > 0)
            return PenFileStatus::Damaged;
    }

    for (;;) {
        Pen pen;
        bool listEnd = false;
        if (readRecord(in, pen, listEnd, absolute) != PenFileStatus::Ok)
            return PenFileStatus::Damaged;
        if (listEnd)
            break;
        read.pens.push_back(std::move(pen));
    }

    const int count = int(read.pens.size());
    for (int tool = 0; tool < kPenToolCount; ++tool) {
        if (toolHasPen(tool)) {
            if (version == 2 && count > 0) {
                read.toolIndex[size_t(tool)] = 0;
                read.toolPens[size_t(tool)].copyFrom(read.pens.front());
            }
            int32_t& index = read.toolIndex[size_t(tool)];
            if (index < -1 || index >= count) {
                index = -1;
                read.toolModified[size_t(tool)] = false;
            }
        }
        // Every slot holds a valid pen, those of tools without pens (never read) included.
        read.toolPens[size_t(tool)].applyDefaults();
    }
    out = std::move(read);
    return PenFileStatus::Ok;
}

bool writePenFile(ByteWriter& out, const PenFileContents& contents,
    const std::function<std::string(const std::string&)>& relative, bool withThumbnails)
{
    auto stored = [&relative](const Pen& pen) { return relative ? relative(pen.fileName) : pen.fileName; };
    int32_t tools = 0;
    for (int tool = 0; tool < kPenToolCount; ++tool)
        tools += toolHasPen(tool) ? 1 : 0;
    bool ok = out.writeI32(kPenFileVersion) && out.writeI32(tools);
    for (int tool = 0; ok && tool < kPenToolCount; ++tool) {
        if (!toolHasPen(tool))
            continue;
        const int32_t index = contents.toolIndex[size_t(tool)];
        const Pen& pen = contents.toolPens[size_t(tool)];
        ok = out.writeI32(index) && out.writeI32(contents.toolModified[size_t(tool)] && index >= 0 ? 1 : 0)
            && writePenRecord(out, pen, stored(pen), withThumbnails);
    }
    for (const Pen& pen : contents.pens) {
        if (!ok)
            break;
        ok = writePenRecord(out, pen, stored(pen), withThumbnails);
    }
    return ok && out.writeI32(0) && out.writeI32(0);
}

PenFileContents defaultPenSet()
{
    PenFileContents set;
    auto add = [&set](int size, EdgeShape shape, int ratio, int density, int spacing) {
        Pen pen;
        pen.size = size;
        pen.edgeShape = int32_t(shape);
        pen.edgeRatio = ratio;
        pen.density = density;
        pen.spacing = spacing;
        pen.type = 0;
        pen.applyDefaults();
        set.pens.push_back(std::move(pen));
    };
    // Every edge shape in small, medium and large sizes; spacing about a tenth of the size so
    // strokes stay smooth, at least a dot.
    const int sizes[] = { 2, 4, 8, 16, 32, 64 };
    const EdgeShape shapes[] = { EdgeShape::Hemisphere, EdgeShape::Cone, EdgeShape::Pointed,
        EdgeShape::Gentle, EdgeShape::Diamond, EdgeShape::Square };
    for (EdgeShape shape : shapes) {
        for (int size : sizes)
            add(size, shape, 100, 255, std::max(20, size * 2));
    }
    // Hard-edged and thin variants for lettering and fills.
    add(6, EdgeShape::Hemisphere, 0, 255, 20);
    add(12, EdgeShape::Hemisphere, 30, 255, 20);
    add(24, EdgeShape::Gentle, 50, 128, 40);
    add(48, EdgeShape::Cone, 60, 96, 80);
    for (int tool = 0; tool < kPenToolCount; ++tool) {
        if (!toolHasPen(tool))
            continue;
        // The paint tools start on a medium hemisphere (index 3, size 16).
        set.toolIndex[size_t(tool)] = 3;
        set.toolPens[size_t(tool)].copyFrom(set.pens[3]);
    }
    return set;
}

} // namespace pnix
