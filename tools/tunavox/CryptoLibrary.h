// OpenSSL's libcrypto, loaded when a CTDB ID is first asked for rather than
// when the program starts: it is large, and only toc, info and play's JSON
// report name that ID.
#pragma once

#include <openssl/evp.h>

namespace tunavox::tool {

struct CryptoLibrary {
    decltype(&::EVP_Digest) digest;
    decltype(&::EVP_sha1) sha1;
    decltype(&::EVP_EncodeBlock) encodeBlock;
};

// The library's soname, for messages.
extern const char* const kCryptoSoname;

// The library, loaded once; null when it is not installed or lacks a
// function.
const CryptoLibrary* Crypto();

}  // namespace tunavox::tool
