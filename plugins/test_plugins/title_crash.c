/* FilterGetTitle crashes: the search must skip the file and go on. */
#include "pnix_filter.h"

#include <signal.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT void FilterGetTitle(PnixWindow* window, char* title, int32_t* options, int32_t* version)
{
    (void)window;
    (void)title;
    (void)options;
    (void)version;
    raise(SIGSEGV);
}

EXPORT int32_t FilterProc(void)
{
    return 0;
}
