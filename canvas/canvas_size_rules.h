#pragma once
// The rules of the canvas-size dialog (画像の大きさの変更) without its window: the new size,
// the percents of the starting size and the four sides follow each other as the user edits one
// of them, with the anchor deciding where a size change goes and the ratio check box keeping
// width and height together. Products such as starting size x percent are taken in 64 bits (they
// pass 32 bits for images over 65,535 pixels on a side); sizes and percents stay within the
// spinners' 1 .. 32767.
#include "core/rect.h"

#include <cstdint>

namespace pnix {

struct CanvasSizeState {
    int32_t startWidth = 1, startHeight = 1; // the image when the dialog opened (at least 1)
    int32_t width = 1, height = 1; // the new canvas
    int32_t widthPercent = 100, heightPercent = 100;
    int32_t left = 0, top = 0, right = 0, bottom = 0; // pixels added (removed when negative)
    int32_t anchor = 4; // 0 top-left .. 8 bottom-right: where the old image stays
    bool keepRatio = false;
    int32_t referenceWidth = 1, referenceHeight = 1; // the size when the ratio was switched on

    // The opening state: sides 0, percents 100, the new size the starting size.
    static CanvasSizeState opening(int width, int height, int anchor, bool keepRatio);

    // The edits of the dialog's fields.
    void setWidth(int64_t value);
    void setHeight(int64_t value);
    void setWidthPercent(int64_t percent);
    void setHeightPercent(int64_t percent);
    // side: 0 left, 1 top, 2 right, 3 bottom; limited so that the size stays at least 1.
    void setSide(int side, int64_t value);
    // Switching it on takes the current size as the reference.
    void setKeepRatio(bool on);
    // Moves the whole canvas by (dx, dy) image pixels over the old image; the size stays.
    void moveCanvas(int64_t dx, int64_t dy);
    // A drag in the preview of `part` (CanvasPart) by (dx, dy) image pixels, applied to the
    // state the press found: the part's sides follow the pointer, the inside moves the canvas.
    // With the ratio kept a corner drag takes the horizontal side and the height follows it.
    void dragPart(int part, int64_t dx, int64_t dy);

    // The canvas rectangle in the old image's coordinates: (-left, -top, width + right, height
    // + bottom) of the starting size.
    Rect canvasRect() const;

private:
    // One axis took a new size: the other follows under the ratio, percents follow, the change
    // goes onto the sides by the anchor.
    void sizeChanged(bool across, bool follow);
    void distribute(bool across);
};

// The parts of the canvas rectangle in the preview, numbered as the anchors: corners 0, 2, 6, 8,
// edges 1 top, 3 left, 5 right, 7 bottom, 4 the inside.
enum CanvasPart : int { CANVAS_PART_NONE = -1, CANVAS_PART_INSIDE = 4 };
inline constexpr int kCanvasPartReach = 4; // preview pixels around an edge or corner that pick it

// The part of `r` (preview pixels, edges at left, top, right and bottom) under `p`: a corner or an
// edge within kCanvasPartReach of it (corners first), else the inside, else none.
int canvasPartAt(const Rect& r, Point p);

// A pointer movement in the preview as image pixels: delta x start / preview (64 bits,
// truncated); `preview` is the side of the reduced image showing `start` pixels.
int64_t previewToImage(int64_t delta, int start, int preview);

} // namespace pnix
