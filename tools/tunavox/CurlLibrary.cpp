#include "tools/tunavox/CurlLibrary.h"

#include <dlfcn.h>

namespace tunavox::tool {
namespace {

constexpr const char* kSoname = "libcurl.so.4";

template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never unloaded: libcurl keeps global state until the process ends.
const CurlLibrary* Load() {
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CurlLibrary curl{};
    const bool found =
        Find(library, "curl_global_init", curl.globalInit) && Find(library, "curl_easy_init", curl.easyInit) &&
        Find(library, "curl_easy_setopt", curl.easySetopt) && Find(library, "curl_easy_perform", curl.easyPerform) &&
        Find(library, "curl_easy_getinfo", curl.easyGetinfo) &&
        Find(library, "curl_easy_strerror", curl.easyStrerror) && Find(library, "curl_easy_cleanup", curl.easyCleanup);
    if (!found || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
    static const CurlLibrary* const loaded = Load();
    return loaded;
}

}  // namespace tunavox::tool
