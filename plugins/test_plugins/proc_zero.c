/* A filter that fails: it writes zeros over the image through the line callbacks, then returns 0,
 * so the host must put the image back. */
#include "pnix_filter.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    /* 256 bytes without a zero: the host's title ends at the buffer's end. */
    memset(title, 'z', 256);
    *options = 0;
    *version = 12;
}

EXPORT int32_t FilterProc(PnixWindow* window, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read,
    const char* folder, int32_t zero)
{
    (void)window;
    (void)read;
    (void)folder;
    (void)zero;
    uint8_t* line = calloc((size_t)image->width, 3);
    if (!line)
        return 0;
    for (int32_t y = 0; y < image->height; ++y) {
        PNIX_LINE(write)(y, 0, image->width - 1, line);
        PNIX_ALPHA_LINE(write)(y, 0, image->width - 1, line);
    }
    free(line);
    return 0;
}
