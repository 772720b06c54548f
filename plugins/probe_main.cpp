// pnix-probe FILE: loads one Pixia-style candidate and calls its FilterGetTitle, for the plug-in
// search, which runs it as a separate process so that no plug-in code runs inside PNix while it
// searches. Prints "ok", the options flag and the interface version on lines of their own and
// then the title (up to its first zero), and exits 0; anything else exits 1.
#include "plugins/sdk/pnix_filter.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

intptr_t noMessages(PnixWindow*, uint32_t, intptr_t, intptr_t)
{
    return 0;
}

void limit(int resource, rlim_t value)
{
    rlimit r { value, value };
    setrlimit(resource, &r);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    limit(RLIMIT_CPU, 4);
#if !defined(__SANITIZE_ADDRESS__)
    // (Not under AddressSanitizer, whose shadow memory reserves terabytes of address space.)
    limit(RLIMIT_AS, rlim_t(1) << 30);
#endif
    limit(RLIMIT_CORE, 0);
    // The answer goes to the original output; whatever the plug-in prints goes nowhere.
    const int answerFd = dup(1);
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (answerFd < 0 || devNull < 0 || dup2(devNull, 1) < 0)
        return 1;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return 1;
    auto getTitle = reinterpret_cast<PnixFilterGetTitle>(dlsym(library, "FilterGetTitle"));
    if (!getTitle || !dlsym(library, "FilterProc"))
        return 1;
    PnixWindow window { 0, noMessages };
    char title[256] = {};
    int32_t options = 1;
    int32_t version = 0;
    getTitle(&window, title, &options, &version);
    const std::string answer = "ok\n" + std::to_string(options) + "\n" + std::to_string(version) + "\n"
        + std::string(title, strnlen(title, sizeof title));
    size_t written = 0;
    while (written < answer.size()) {
        const ssize_t n = write(answerFd, answer.data() + written, answer.size() - written);
        if (n <= 0)
            return 1;
        written += size_t(n);
    }
    // Skip the plug-in's destructors: the answer is out.
    _exit(0);
}
