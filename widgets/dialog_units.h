#pragma once
// Dialog units, the measure the pages and dialogs are laid out in: a quarter of the font's
// average character width across and an eighth of its height down, so that a layout grows with
// its font.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <algorithm>

namespace pnix {

// The font's base units in pixels: the average width of the Latin letters (rounded) and the
// character height.
struct DialogBaseUnits {
    int x = 1;
    int y = 1;

    explicit DialogBaseUnits(const QFont& font)
    {
        const QFontMetrics metrics(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        x = std::max(1, (metrics.horizontalAdvance(letters) / 26 + 1) / 2);
        y = std::max(1, metrics.height());
    }

    int toPixelsX(int units) const { return units * x / 4; }
    int toPixelsY(int units) const { return units * y / 8; }
    // A rectangle given as left, top, width and height in dialog units.
    QRect toPixels(int left, int top, int width, int height) const
    {
        const int l = toPixelsX(left), t = toPixelsY(top);
        return QRect(l, t, toPixelsX(left + width) - l, toPixelsY(top + height) - t);
    }
};

} // namespace pnix
