/* Filters for PNix: the window record every filter is handed, and the Pixia-style filter
 * interface. A filter is a shared object (.so) built for the machine PNix runs on. */
#ifndef PNIX_FILTER_H
#define PNIX_FILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The main window as a filter sees it. `sendMessage` with message PNIX_MSG_PROGRESS asks for
 * progress: wparam 0 resets the bar, 3 or 8 sets it to lparam of 100, 14 shows the text that
 * lparam points to (UTF-8). It returns 1 when the user pressed Escape since the last call. */
typedef struct PnixWindow PnixWindow;
struct PnixWindow {
    uint64_t nativeId; /* the window system's id of the main window, or 0 */
    intptr_t (*sendMessage)(PnixWindow* window, uint32_t message, intptr_t wparam, intptr_t lparam);
};
#define PNIX_MSG_PROGRESS 1024

/* --- Pixia-style filters ---------------------------------------------------------------------
 * Export FilterGetTitle and FilterProc, and FilterOption when the filter has settings.
 *
 * FilterGetTitle fills `title` (256 bytes, zeroed by the host; UTF-8, ends at the first zero),
 * sets *options to 0 when the filter has no FilterOption dialog (the host pre-sets it to 1) and
 * *version to the interface version: below 10 FilterProc gets one packed bitmap, from 10 on it
 * reads and writes lines through the two callback tables. It is called once when PNix searches
 * for filters, in a separate helper process, and again before every run. */
typedef void (*PnixFilterGetTitle)(PnixWindow* window, char* title, int32_t* options, int32_t* version);

/* FilterOption shows the filter's settings; it returns 0 to cancel the run. `folder` is the
 * filter's folder (see the README). Repeating a filter does not call it. */
typedef int32_t (*PnixFilterOption)(PnixWindow* window, const char* folder, int32_t zero);

/* Version 10 and later: the image description and the callback tables. */
typedef struct PnixFilterImage {
    int32_t width; /* of the filtered rectangle */
    int32_t height;
    int32_t bitsPerPixel; /* 24 */
} PnixFilterImage;

/* A line callback: row y, columns x0..x1 (inclusive), relative to the filtered rectangle; a line
 * holds blue, green, red per pixel, an alpha line one byte per pixel. Returns 1. */
typedef int32_t (*PnixLineFunction)(int32_t y, int32_t x0, int32_t x1, uint8_t* buffer);

/* 20 slots: 0 the line, 1 the alpha line, 2 a function returning 1, the rest 0. */
#define PNIX_LINE_TABLE_SLOTS 20
typedef struct PnixLineTable {
    void* slot[PNIX_LINE_TABLE_SLOTS];
} PnixLineTable;
#define PNIX_LINE(table) ((PnixLineFunction)(table)->slot[0])
#define PNIX_ALPHA_LINE(table) ((PnixLineFunction)(table)->slot[1])

typedef int32_t (*PnixFilterProcLines)(PnixWindow* window, PnixFilterImage* image, PnixLineTable* write,
    PnixLineTable* read, const char* folder, int32_t zero);

/* Below version 10: `bitmap` points to a 40-byte header (size 40, width, height, 1 plane, 24 bits,
 * no compression, the rest 0) followed by the rows, bottom row first, blue, green, red per pixel,
 * each row padded to a multiple of 4 bytes. The filter changes the rows in place. */
typedef struct PnixBitmapHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t imageSize;
    int32_t xPixelsPerMetre;
    int32_t yPixelsPerMetre;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
} PnixBitmapHeader;

typedef int32_t (*PnixFilterProcBitmap)(
    PnixWindow* window, PnixBitmapHeader* bitmap, int32_t zero, const char* folder, int32_t zero2);

/* Both FilterProc forms return non-zero on success; 0 leaves the image unchanged. */

#ifdef __cplusplus
}
#endif

#endif
