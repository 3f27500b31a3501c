/*
 * Opens libcrypto on first use and fills a table of the functions needed, which callers then use
 * through one shared pointer.
 */
#include "tools/tunavox/CryptoLibrary.h"

#include "tools/tunavox/LoadedLibrary.h"

namespace tunavox::tool {

const char* const kCryptoSoname = "libcrypto.so.3";

namespace {

// Never unloaded: libcrypto keeps global state until the process ends.
const CryptoLibrary* LoadCrypto() {
    void* library = OpenLibrary(kCryptoSoname);
    if (!library) return nullptr;
    // Static, so the pointer returned stays valid; it is handed out only when all three functions
    // were found.
    static CryptoLibrary crypto{};
    const bool found = FindFunction(library, "EVP_Digest", crypto.digest) &&
                       FindFunction(library, "EVP_sha1", crypto.sha1) &&
                       FindFunction(library, "EVP_EncodeBlock", crypto.encodeBlock);
    return found ? &crypto : nullptr;
}

}  // namespace

const CryptoLibrary* Crypto() {
    // A failure is remembered too: null is kept, and loading is not tried again.
    static const CryptoLibrary* const loaded = LoadCrypto();
    return loaded;
}

}  // namespace tunavox::tool
