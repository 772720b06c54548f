#pragma once
// Rectangles between the engine's Rect (right and bottom exclusive) and Qt's QRect.
#include "core/rect.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <vector>

namespace pnix {

inline QRect toQRect(const Rect& r)
{
    return QRect(r.left, r.top, r.width(), r.height());
}

inline Rect toRect(const QRect& r)
{
    return { r.left(), r.top(), r.left() + r.width(), r.top() + r.height() };
}

// The screens' areas free of panels, where windows are placed.
inline std::vector<Rect> screenWorkAreas()
{
    std::vector<Rect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(toRect(screen->availableGeometry()));
    return areas;
}

} // namespace pnix
