// Libraries the tool loads when a command first needs them (dlopen), rather
// than at start-up, which every command would pay for. Never unloaded: they
// keep global state until the process ends.
#pragma once

#include <dlfcn.h>

namespace tunavox::tool {

// The library by its soname; null when it is not installed.
inline void* OpenLibrary(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// One of its functions, by name; false when the library lacks it.
template <typename Function> bool FindFunction(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace tunavox::tool
