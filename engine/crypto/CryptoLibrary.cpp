#include "engine/crypto/CryptoLibrary.h"

#include <dlfcn.h>

#include <openssl/opensslv.h>

#include "engine/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// The same major version as the headers the calls were compiled against.
constexpr const char* LibraryName = "libcrypto.so." OPENSSL_MSTR(OPENSSL_VERSION_MAJOR);

[[noreturn]] void RaiseNotLoaded()
{
    const char* reason = dlerror();
    throw ECryptoError(u"AES entries need " + Utf8ToUtf16(LibraryName) + u", which cannot be loaded: " +
                       Utf8ToUtf16(reason != nullptr ? reason : "unknown reason"));
}

TCryptoLibrary Load()
{
    // Never closed: contexts made through it live until the program ends.
    void* handle = dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        RaiseNotLoaded();
    TCryptoLibrary library;
#define TAMARACK_CRYPTO_LOOKUP(Name)                                      \
    library.Name = reinterpret_cast<decltype(library.Name)>(dlsym(handle, #Name)); \
    if (library.Name == nullptr)                                          \
        RaiseNotLoaded();
    TAMARACK_CRYPTO_FUNCTIONS(TAMARACK_CRYPTO_LOOKUP)
#undef TAMARACK_CRYPTO_LOOKUP
    return library;
}

} // namespace

const TCryptoLibrary& CryptoLibrary()
{
    // A failed load leaves it unset, to be tried again by the next entry.
    static const TCryptoLibrary library = Load();
    return library;
}

} // namespace tamarack
