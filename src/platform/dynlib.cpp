// dlopen and friends.
#include "platform/dynlib.h"

#include <dlfcn.h>

void *dynlib_open(const std::string &path)
{
    // An embedded NUL would silently truncate the path that c_str passes, so such a path is
    // refused.
    if (path.empty() || path.find('\0') != std::string::npos)
        return nullptr;
    // RTLD_NOW makes unresolved symbols fail here rather than at first call.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *dynlib_symbol(void *library, const char *name)
{
    if (!library || !name || !*name)
        return nullptr;
    return dlsym(library, name);
}

int dynlib_close(void *library)
{
    if (!library)
        return 0;
    // dlclose returns 0 on success.
    return dlclose(library) == 0 ? 1 : 0;
}
