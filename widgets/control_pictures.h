#pragma once
// The pictures the custom controls draw with: the colour layout conversion, the numbered cursors
// and small bitmaps (drawn in code), and item thumbnails shaded by the renderer.
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <cstdint>

namespace pnix {

class ChannelImage;

// COLORREF layout: red in the low byte, then green, then blue.
QColor colourFromRef(uint32_t colourRef);
uint32_t colourRefFrom(const QColor& colour);

// Cursors by their resource number: 134 pen, 152 scissors, 167 dropper, 249 page with a plus
// sign, 250 page. Any other number gives the arrow.
QCursor controlCursor(int id);

// Bitmaps by their resource number: 203 swap mark (11 x 11), 204 menu arrow (4 x 7), 226 colour
// mark and 227 height mark (12 x 8), 240 empty thumbnail (32 x 32). `disabled` greys them.
QPixmap controlBitmap(int id, bool disabled = false);

// A thumbnail rendered with the default light, flags 0 and height scale 1.0; a null image when it
// is empty or of a kind that cannot be shown.
QImage renderThumbnail(const ChannelImage& thumbnail);

} // namespace pnix
