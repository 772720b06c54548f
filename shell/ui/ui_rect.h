#pragma once
// Rectangles between the engine's Rect (right and bottom exclusive) and Qt's QRect.
#include "core/rect.h"

#include <QRect>

namespace pnix {

inline QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

inline Rect toRect(const QRect& r)
{
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace pnix
