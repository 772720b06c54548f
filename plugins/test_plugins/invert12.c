/* A version-12 line filter: inverts blue, green and red, a line at a time. */
#include "pnix_filter.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    strcpy(title, "Invert & Co");
    *options = 0;
    *version = 12;
}

EXPORT int32_t FilterProc(PnixWindow* window, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read,
    const char* folder, int32_t zero)
{
    (void)window;
    (void)folder;
    (void)zero;
    /* One line of blue, green, red for the full width. If the allocation fails, the filter returns
       0, which the header defines as leaving the image unchanged. */
    uint8_t* line = malloc((size_t)image->width * 3);
    if (!line)
        return 0;
    for (int32_t y = 0; y < image->height; ++y) {
        /* Columns are inclusive, so 0 .. width - 1 covers the whole row. */
        PNIX_LINE(read)(y, 0, image->width - 1, line);
        for (int32_t i = 0; i < image->width * 3; ++i)
            line[i] = (uint8_t)(255 - line[i]);
        PNIX_LINE(write)(y, 0, image->width - 1, line);
        /* The progress value is a share of 100. For example, with a height of 4 it reports 25, 50,
           75 and 100. The Escape flag that sendMessage returns is ignored, so the run cannot be
           stopped. */
        window->sendMessage(window, PNIX_MSG_PROGRESS, 3, (intptr_t)(100 * (y + 1) / image->height));
    }
    free(line);
    return 1;
}
