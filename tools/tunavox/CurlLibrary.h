// libcurl, loaded when the first lookup asks for it rather than when the
// program starts: libcurl and the libraries it pulls in (TLS, Kerberos,
// LDAP ...) take longer to load than a whole render of a short track, and
// most runs never go online.
#pragma once

#include <curl/curl.h>

namespace tunavox::tool {

struct CurlLibrary {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_perform) easyPerform;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_easy_strerror) easyStrerror;
    decltype(&::curl_easy_cleanup) easyCleanup;
};

// The library, loaded and initialised once; null when it is not installed
// or lacks a function.
const CurlLibrary* Curl();

}  // namespace tunavox::tool
