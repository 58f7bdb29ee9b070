#pragma once
// libcrypto, loaded when the first AES entry needs it: most runs never do,
// and a linked libcrypto costs every start of the programs its loading.

#include <openssl/evp.h>
#include <openssl/params.h>

namespace tamarack {

#define TAMARACK_CRYPTO_FUNCTIONS(Function)                                                          \
    Function(EVP_aes_128_ecb) Function(EVP_aes_192_ecb) Function(EVP_aes_256_ecb)                    \
    Function(EVP_CIPHER_CTX_new) Function(EVP_CIPHER_CTX_free) Function(EVP_CIPHER_CTX_set_padding)  \
    Function(EVP_EncryptInit_ex) Function(EVP_EncryptUpdate)                                         \
    Function(EVP_MAC_fetch) Function(EVP_MAC_free) Function(EVP_MAC_CTX_new) Function(EVP_MAC_CTX_free) \
    Function(EVP_MAC_init) Function(EVP_MAC_update) Function(EVP_MAC_final)                          \
    Function(OSSL_PARAM_construct_utf8_string) Function(OSSL_PARAM_construct_end)                    \
    Function(PKCS5_PBKDF2_HMAC) Function(EVP_sha1)

// The functions the AES entries use, under their own names.
struct TCryptoLibrary {
#define TAMARACK_CRYPTO_POINTER(Name) decltype(&::Name) Name = nullptr;
    TAMARACK_CRYPTO_FUNCTIONS(TAMARACK_CRYPTO_POINTER)
#undef TAMARACK_CRYPTO_POINTER
};

// Loads the library the first time; raises ECryptoError naming it and the
// loader's reason when it or one of its functions is missing.
const TCryptoLibrary& CryptoLibrary();

} // namespace tamarack
