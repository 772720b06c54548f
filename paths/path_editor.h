#pragma once
// PathEditor: a path set bound to a mapping frame in device pixels, with the state the canvas
// keeps for the gesture in progress. Its operations take device positions and call the model
// (path_model.h) in path coordinates. PathLists holds the canvas's two editors.
#include "core/memory_block.h"
#include "core/plane_view.h"
#include "core/rect.h"
#include "paths/path_geometry.h"
#include "paths/path_model.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pnix {

class PathEditor {
public:
    PathSet& paths() { return m_paths; }
    const PathSet& paths() const { return m_paths; }

    // The frame that path coordinates 0..1 span: the image (0, 0, width, height) for the canvas;
    // for a light-curve graph the client area shrunk by 2 pixels and mirrored in both axes.
    void setBounds(const MapRect& frame) { m_frame = frame; }
    const MapRect& bounds() const { return m_frame; }
    PointD toDevice(PointD p) const { return m_frame.toDevice(p); }
    PointD toPath(PointD device) const { return m_frame.toPath(device); }
    PointD deltaToPath(PointD deviceDelta) const;

    // --- state of the canvas's current gesture (the model never reads it) ---
    std::optional<uint32_t> colour; // 0x00BBGGRR used when drawing, or none
    PointD lastDrag; // device position of the previous drag step
    PathHit hit; // what the gesture's press hit
    bool continuesOpenEnd = false; // the line being drawn continues an existing open end

    // --- device-space operations ---
    PathHit hitTest(PointD device, int mode, std::optional<PointRef> exclude = std::nullopt) const
    {
        return pnix::hitTest(m_paths, m_frame, device, mode, exclude);
    }
    // Rectangle or ellipse from a device rectangle (right and bottom as given).
    void addRectangle(const Rect& device);
    void addEllipse(const Rect& device);
    void moveSelectionBy(PointD deviceDelta) { moveSelection(m_paths, deltaToPath(deviceDelta)); }
    void moveAllBy(PointD deviceDelta) { moveAll(m_paths, deltaToPath(deviceDelta)); }
    bool selectInsideDevice(PointD corner1, PointD corner2)
    {
        return selectInside(m_paths, toPath(corner1), toPath(corner2));
    }
    // Sets a point's control to a device position under the handle-state rules.
    bool setControlAt(int subPath, int point, int which, PointD device);
    bool pullSmoothHandleAt(int subPath, int point, PointD device);
    bool moveAnchorTo(int subPath, int point, PointD device);
    // Inserts a point at the hit's t on its segment; the new point's index or -1.
    int insertAtHit(const PathHit& segmentHit);
    bool flattenForStroke(std::vector<Polyline>& out) const
    {
        return pnix::flattenForStroke(m_paths, m_frame, out);
    }
    bool fillOutlines(std::vector<Polyline>& out) const { return pnix::fillOutlines(m_paths, m_frame, out); }
    // Device rectangle (outward to whole pixels) around every anchor and control in effect.
    std::optional<Rect> deviceBounds() const;

    // --- stored form ---
    // Replaces the paths with a record sequence; refused (paths untouched) as readPathRecords.
    bool loadRecords(std::span<const uint8_t> bytes);
    bool loadRecords(const MemoryBlock& block) { return loadRecords(std::span(block.bits(), block.size())); }
    // False (and `out` empty) when the block cannot be allocated.
    bool saveRecords(MemoryBlock& out) const;

    // Empties the paths and forgets the gesture.
    void clear();

private:
    SubPath* subPathAt(int subPath);
    PathPoint* pointAt(int subPath, int point);

    PathSet m_paths;
    MapRect m_frame;
};

// The canvas's path lists: the document's paths, and the work list that holds lasso, polygon,
// line and frame outlines while they are drawn.
struct PathLists {
    PathEditor document;
    PathEditor work;

    // The document list for tools or shapes that work on paths, else the work list.
    PathEditor& active(bool worksOnPaths) { return worksOnPaths ? document : work; }
    // Both lists map onto the image (0, 0, width, height).
    void setImageBounds(int width, int height);
};

// The open sub-path that a polyline being drawn continues: the last sub-path when it is open.
SubPath* openPolyline(PathSet& set);

} // namespace pnix
