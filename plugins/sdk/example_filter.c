/* An example Pixia-style filter: turns the colour into its grey, with progress and Escape. */
#include "pnix_filter.h"

#include <stdlib.h>
#include <string.h>

/* Default visibility keeps both entry points in the dynamic symbol table for dlsym to find. */
#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    /* Copies at most 255 bytes; this title is shorter, so its terminator is copied too. */
    strncpy(title, "Example grey", 255);
    *options = 0; /* no FilterOption */
    *version = 12;
}

EXPORT int32_t FilterProc(PnixWindow* window, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read,
    const char* folder, int32_t zero)
{
    (void)folder;
    (void)zero;
    /* One RGB line of width * 3 bytes, reused for every row. If allocation fails, the function
       returns 0. */
    uint8_t* line = malloc((size_t)image->width * 3);
    if (!line)
        return 0;
    int32_t ok = 1;
    for (int32_t y = 0; y < image->height && ok; ++y) {
        PNIX_LINE(read)(y, 0, image->width - 1, line);
        for (int32_t x = 0; x < image->width; ++x) {
            uint8_t* p = line + 3 * x;
            /* The weights sum to 1000, so the result stays within 0..255: white (255, 255, 255)
               gives 255000 / 1000 = 255. */
            const uint8_t grey = (uint8_t)((114 * p[0] + 587 * p[1] + 299 * p[2]) / 1000);
            p[0] = p[1] = p[2] = grey;
        }
        PNIX_LINE(write)(y, 0, image->width - 1, line);
        /* The percentage is 100 * (y + 1) / height, so row 99 of 200 reports 50. Any nonzero reply
           ends the loop, and the function returns 0. */
        if (window->sendMessage(window, PNIX_MSG_PROGRESS, 3, (intptr_t)(100 * (y + 1) / image->height)))
            ok = 0; /* Escape: the host puts the image back */
    }
    free(line);
    return ok;
}
