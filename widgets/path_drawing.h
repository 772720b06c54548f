#pragma once
// Paths as the canvas and the light-curve graph show them, drawn with the painter's pen: curves
// as lines; for every selected sub-path of the outer level and every sub-path of a selected
// group a 5 × 5 square on each anchor, filled (with the pen's colour) for a selected point, which
// also shows its handles in effect as a line from the anchor and a circle at the control.
#include "paths/path_model.h"

#include <QPointF>
#include <functional>

class QPainter;

namespace pnix {

// `at` places a path point (path coordinates) on the painter's device.
void drawPathSet(QPainter& painter, const PathSet& set, const std::function<QPointF(PointD)>& at);

} // namespace pnix
