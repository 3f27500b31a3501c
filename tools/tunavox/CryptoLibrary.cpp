#include "tools/tunavox/CryptoLibrary.h"

#include <dlfcn.h>

namespace tunavox::tool {
namespace {

constexpr const char* kSoname = "libcrypto.so.3";

template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never unloaded: libcrypto keeps global state until the process ends.
const CryptoLibrary* Load() {
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static CryptoLibrary crypto{};
    const bool found = Find(library, "EVP_Digest", crypto.digest) && Find(library, "EVP_sha1", crypto.sha1) &&
                       Find(library, "EVP_EncodeBlock", crypto.encodeBlock);
    return found ? &crypto : nullptr;
}

}  // namespace

const char* const kCryptoSoname = kSoname;

const CryptoLibrary* Crypto() {
    static const CryptoLibrary* const loaded = Load();
    return loaded;
}

}  // namespace tunavox::tool
