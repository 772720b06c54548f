/* A version-5 filter whose result shows the row order: every byte of the bitmap's row i becomes
 * 10 * i (the bitmap's first row is the bottom one). */
#include "pnix_filter.h"

#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    strcpy(title, "Row order");
    *options = 0;
    *version = 5;
}

EXPORT int32_t FilterProc(PnixWindow* window, PnixBitmapHeader* bitmap, int32_t zero, const char* folder, int32_t zero2)
{
    (void)window;
    (void)zero;
    (void)folder;
    (void)zero2;
    if (bitmap->size != 40 || bitmap->bitCount != 24 || bitmap->planes != 1)
        return 0;
    const int32_t rowBytes = 3 * bitmap->width + bitmap->width % 4;
    uint8_t* rows = (uint8_t*)bitmap + 40;
    for (int32_t i = 0; i < bitmap->height; ++i)
        memset(rows + (size_t)i * (size_t)rowBytes, 10 * i, (size_t)bitmap->width * 3);
    return 1;
}
