#include "platform/library.h"

#include <dlfcn.h>

namespace pnix::platform {

namespace {

class SystemLibraries final : public LibraryLoader {
public:
    void* open(const std::string& path) override
    {
        // A name without a slash would be searched for in the system's folders.
        if (path.find('/') == std::string::npos)
            return dlopen(("./" + path).c_str(), RTLD_NOW | RTLD_LOCAL);
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* symbol(void* library, const char* name) override { return dlsym(library, name); }
    void close(void* library) override { dlclose(library); }
    std::string errorText() override
    {
        const char* text = dlerror();
        return text ? text : "";
    }
};

} // namespace

LibraryLoader& systemLibraries()
{
    static SystemLibraries libraries;
    return libraries;
}

} // namespace pnix::platform
