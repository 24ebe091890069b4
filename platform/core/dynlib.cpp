/*
 * Holds one shared library at a time through dlopen and looks up its symbols. Opening another
 * closes the current one first, even if the new one then fails to load, so pointers from symbol
 * must not be used after that.
 */
#include "platform/core/dynlib.h"

#include <dlfcn.h>

namespace plat::core {

DynamicLibrary::~DynamicLibrary() { close(); }

bool DynamicLibrary::open(const std::string& absolutePath)
{
    close();
    error.clear();
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error = "not an absolute path: " + absolutePath;
        return false;
    }
    // Clears an older error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    handle = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* e = dlerror();
        error = e ? e : "cannot load " + absolutePath;
        return false;
    }
    file = absolutePath;
    return true;
}

void DynamicLibrary::close()
{
    if (handle)
        dlclose(handle);
    handle = nullptr;
    file.clear();
}

void* DynamicLibrary::symbol(const char* name) const
{
    return handle ? dlsym(handle, name) : nullptr;
}

} // namespace plat::core
