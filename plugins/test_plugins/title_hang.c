/* FilterGetTitle never returns: the search must give up on it and go on. */
#include "pnix_filter.h"

#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    (void)title;
    (void)options;
    (void)version;
    for (;;)
        pause();
}

EXPORT int32_t FilterProc(void)
{
    return 0;
}
