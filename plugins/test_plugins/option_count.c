/* A filter with settings: FilterOption counts its calls (read by the tests through the exported
 * counter) and says go on; FilterProc (version 12) sets every colour byte to 100 and the folder it
 * was given is kept for the tests. */
#include "pnix_filter.h"

#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t pnixTestOptionCalls = 0;
EXPORT char pnixTestFolder[4096];

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    (void)options; /* left as the host set it: the filter has settings */
    strcpy(title, "Counted options");
    *version = 12;
}

EXPORT int32_t FilterOption(PnixWindow* window, const char* folder, int32_t zero)
{
    (void)window;
    (void)folder;
    (void)zero;
    ++pnixTestOptionCalls;
    return 1;
}

EXPORT int32_t FilterProc(PnixWindow* window, PnixFilterImage* image, PnixLineTable* write, PnixLineTable* read,
    const char* folder, int32_t zero)
{
    (void)window;
    (void)read;
    (void)zero;
    strncpy(pnixTestFolder, folder, sizeof pnixTestFolder - 1);
    uint8_t* line = malloc((size_t)image->width * 3);
    if (!line)
        return 0;
    memset(line, 100, (size_t)image->width * 3);
    for (int32_t y = 0; y < image->height; ++y)
        PNIX_LINE(write)(y, 0, image->width - 1, line);
    free(line);
    return 1;
}
