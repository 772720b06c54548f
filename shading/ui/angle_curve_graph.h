#pragma once
// AngleCurveGraph: edits the six brightness-by-angle curves of a light, one PathEditor each, in a
// graph mirrored in both axes (curve x = 0, facing the light, at the right; brightness 0 at the
// bottom). It shows the three curves of the selected curve's group (diffuse or highlight) and
// edits the selected one in four modes. Every edit and every move of a drag tells the host
// (kCommandNotify); a drag also tells it on release, even when nothing moved.
#include "paths/path_editor.h"
#include "shading/light_settings.h"

#include <QWidget>
#include <array>

namespace pnix {

class AngleCurveGraph : public QWidget {
    Q_OBJECT
public:
    enum EditMode { MODE_MOVE = 0, MODE_ADD = 1, MODE_DELETE = 2, MODE_HANDLES = 3 };
    enum class Drag { Idle, MoveSelection, Control1, Control2, PullHandles, EndPoint };

    explicit AngleCurveGraph(QWidget* parent = nullptr);

    // Replaces every editor's paths by the light's curve records and forgets any drag. Curves are
    // not normalised here: an empty one stays empty.
    void loadCurves(const LightSettings& light);
    // The records of curve i; false (and `out` empty) when the block cannot be allocated.
    bool saveCurve(int i, MemoryBlock& out) const { return m_editors[size_t(i)].saveRecords(out); }

    int selectedCurve() const { return m_selected; }
    // 0..5; repaints when the selection changes.
    void selectCurve(int curve);
    int editMode() const { return m_mode; }
    void setEditMode(int mode);
    // "同じ": copies the selected curve into the other two of its group, repaints, tells the host.
    void copyToGroup();

    PathEditor& editor(int curve) { return m_editors[size_t(curve)]; }
    const PathEditor& editor(int curve) const { return m_editors[size_t(curve)]; }
    Drag dragState() const { return m_drag; }
    // The frame the curves map onto: the client area shrunk by 2 pixels, mirrored in both axes.
    MapRect mappingFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PathEditor& current() { return m_editors[size_t(m_selected)]; }
    void updateFrames();
    void markSelectedSubPaths();
    void pressMove(const PathHit& hit);
    void pressDelete(const PathHit& hit);
    void pressHandles(const PathHit& hit);
    // The position of a device point in curve coordinates, clamped into the unit square.
    PointD clampedCurvePoint(QPointF device) const;
    void changed();

    std::array<PathEditor, kCurveCount> m_editors;
    int m_selected = 0;
    int m_mode = MODE_MOVE;
    Drag m_drag = Drag::Idle;
    PathHit m_hit; // what the drag's press hit
    PointD m_lastCurvePoint; // move selection: the previous clamped position
};

// The curves' colours (0x00BBGGRR) by curve and whether it is the selected one.
uint32_t curveColour(int curve, bool selected);

} // namespace pnix
