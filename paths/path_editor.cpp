/*
 * Implements PathEditor's device-space operations by mapping positions through the frame into path
 * units and handing them to the model. Index arguments are checked here, so an out-of-range
 * sub-path or point number gives false, -1 or null without touching the model.
 */
#include "paths/path_editor.h"

#include "paths/path_records.h"

#include <algorithm>
#include <cmath>

namespace pnix {

PointD PathEditor::deltaToPath(PointD deviceDelta) const
{
    // A delta is only scaled by the frame's extents, with no offset. A mirrored frame has negative
    // extents, which flips the delta's sign.
    return { deviceDelta.x / (m_frame.right - m_frame.left), deviceDelta.y / (m_frame.bottom - m_frame.top) };
}

void PathEditor::addRectangle(const Rect& device)
{
    // Each corner is mapped on its own, and their order is passed on unchanged.
    PointD a = toPath({ double(device.left), double(device.top) });
    PointD b = toPath({ double(device.right), double(device.bottom) });
    addRectanglePath(m_paths, a.x, a.y, b.x, b.y);
}

void PathEditor::addEllipse(const Rect& device)
{
    PointD a = toPath({ double(device.left), double(device.top) });
    PointD b = toPath({ double(device.right), double(device.bottom) });
    addEllipsePath(m_paths, a.x, a.y, b.x, b.y);
}

SubPath* PathEditor::subPathAt(int subPath)
{
    // Negative indices are refused before the size_t cast, which would turn them into huge values.
    if (subPath < 0 || size_t(subPath) >= m_paths.subPaths.size())
        return nullptr;
    return &m_paths.subPaths[size_t(subPath)];
}

PathPoint* PathEditor::pointAt(int subPath, int point)
{
    SubPath* sub = subPathAt(subPath);
    if (!sub || point < 0 || size_t(point) >= sub->points.size())
        return nullptr;
    return &sub->points[size_t(point)];
}

bool PathEditor::setControlAt(int subPath, int point, int which, PointD device)
{
    PathPoint* p = pointAt(subPath, point);
    if (!p || (which != 1 && which != 2))
        return false;
    setControl(*p, which, toPath(device));
    return true;
}

bool PathEditor::pullSmoothHandleAt(int subPath, int point, PointD device)
{
    PathPoint* p = pointAt(subPath, point);
    if (!p)
        return false;
    pullSmoothHandle(*p, toPath(device));
    return true;
}

bool PathEditor::moveAnchorTo(int subPath, int point, PointD device)
{
    PathPoint* p = pointAt(subPath, point);
    if (!p)
        return false;
    moveAnchor(*p, toPath(device));
    return true;
}

int PathEditor::insertAtHit(const PathHit& segmentHit)
{
    SubPath* sub = subPathAt(segmentHit.subPath);
    // Only a segment hit names a segment and its t; any other code gives -1.
    if (segmentHit.code != HIT_SEGMENT || !sub)
        return -1;
    return insertPointAt(*sub, segmentHit.point, segmentHit.t);
}

std::optional<Rect> PathEditor::deviceBounds() const
{
    std::optional<BoxD> box = controlBounds(m_paths);
    if (!box)
        return std::nullopt;
    PointD a = toDevice({ box->left, box->top }), b = toDevice({ box->right, box->bottom });
    // Values are clamped before the cast because converting a double outside int's range is
    // undefined. min and max order the corners when the frame is mirrored.
    auto toInt = [](double v) { return int(std::clamp(v, -2147483648.0, 2147483647.0)); };
    Rect r { toInt(std::floor(std::min(a.x, b.x))), toInt(std::floor(std::min(a.y, b.y))),
        toInt(std::ceil(std::max(a.x, b.x))), toInt(std::ceil(std::max(a.y, b.y))) };
    return r;
}

bool PathEditor::loadRecords(std::span<const uint8_t> bytes)
{
    return readPathRecords(bytes, m_paths);
}

bool PathEditor::saveRecords(MemoryBlock& out) const
{
    return pathRecords(m_paths, out);
}

void PathEditor::clear()
{
    // The frame and colour are kept; only the paths and the gesture state are reset.
    m_paths = PathSet {};
    hit = PathHit {};
    continuesOpenEnd = false;
}

void PathLists::setImageBounds(int width, int height)
{
    MapRect frame { 0, 0, double(width), double(height) };
    document.setBounds(frame);
    work.setBounds(frame);
}

SubPath* openPolyline(PathSet& set)
{
    if (set.subPaths.empty() || set.subPaths.back().closed)
        return nullptr;
    return &set.subPaths.back();
}

} // namespace pnix
