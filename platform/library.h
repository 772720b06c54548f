#pragma once
// Loading shared libraries: the one seam through which plug-in code enters the process. The
// program uses systemLibraries() (dlopen with RTLD_NOW | RTLD_LOCAL); tests hand the hosts a fake
// that answers symbols from tables of their own functions.
#include <string>

namespace pnix::platform {

class LibraryLoader {
public:
    virtual ~LibraryLoader() = default;
    // An opaque handle, or null when the library cannot be loaded (errorText() tells why).
    virtual void* open(const std::string& path) = 0;
    // The address of an exported symbol, or null.
    virtual void* symbol(void* library, const char* name) = 0;
    virtual void close(void* library) = 0;
    // The system's text for the last failure, empty when there is none.
    virtual std::string errorText() = 0;
};

LibraryLoader& systemLibraries();

// Closes a library when it leaves scope.
class LoadedLibrary {
public:
    LoadedLibrary(LibraryLoader& loader, const std::string& path)
        : m_loader(loader)
        , m_handle(loader.open(path))
    {
    }
    ~LoadedLibrary()
    {
        if (m_handle)
            m_loader.close(m_handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    explicit operator bool() const { return m_handle != nullptr; }
    void* symbol(const char* name) const { return m_handle ? m_loader.symbol(m_handle, name) : nullptr; }

private:
    LibraryLoader& m_loader;
    void* m_handle;
};

} // namespace pnix::platform
