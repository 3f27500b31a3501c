/*
 * Opens libcurl on first use, looks up its functions and initialises it, then hands out one shared
 * table. If any of these steps fails, callers get null.
 */
#include "tools/tunavox/CurlLibrary.h"

#include "tools/tunavox/LoadedLibrary.h"

namespace tunavox::tool {
namespace {

constexpr const char* kCurlSoname = "libcurl.so.4";

// Never unloaded: libcurl keeps global state until the process ends.
const CurlLibrary* LoadCurl() {
    void* library = OpenLibrary(kCurlSoname);
    if (!library) return nullptr;
    static CurlLibrary curl{};
    const bool found = FindFunction(library, "curl_global_init", curl.globalInit) &&
                       FindFunction(library, "curl_easy_init", curl.easyInit) &&
                       FindFunction(library, "curl_easy_setopt", curl.easySetopt) &&
                       FindFunction(library, "curl_easy_perform", curl.easyPerform) &&
                       FindFunction(library, "curl_easy_getinfo", curl.easyGetinfo) &&
                       FindFunction(library, "curl_easy_strerror", curl.easyStrerror) &&
                       FindFunction(library, "curl_easy_cleanup", curl.easyCleanup);
    // The order matters: globalInit may be called only once it has been found, and it has to
    // succeed before a caller makes an easy handle.
    if (!found || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &curl;
}

}  // namespace

const CurlLibrary* Curl() {
    // Initialising a local static is thread-safe, so two first callers cannot both run the global
    // initialisation. A null result is kept for later calls.
    static const CurlLibrary* const loaded = LoadCurl();
    return loaded;
}

}  // namespace tunavox::tool
