/*
 * Decrypts AES-encrypted entry data and checks its authentication code. AesInitContext derives the
 * AES key, the HMAC key and a password verifier from the password and salt with PBKDF2-HMAC-SHA1.
 * AesDecryptData then feeds each piece of stored data to HMAC-SHA1 and XORs it with a counter-mode
 * keystream made by encrypting counters with AES-ECB. AesFinishMac closes the HMAC, and SameAesMac
 * compares the result with the stored code. The context carries the counter and the leftover
 * keystream between calls, so data may arrive in pieces of any size, but the calls must follow
 * that order.
 */
#include "engine/crypto/AesDecryption.h"

#include <algorithm>
#include <cstring>

#include <string.h>  // explicit_bzero

#include <openssl/core_names.h>

#include "engine/Exceptions.h"
#include "engine/crypto/CryptoLibrary.h"

namespace tamarack {

namespace {

constexpr int32_t PbkdfIterations = 1000;
constexpr int32_t Sha1Length = 20;

// Strength 1, 2 or 3 gives 16, 24 or 32 bytes, the AES-128, AES-192 or AES-256 key length.
int32_t KeyLength(uint8_t Strength) { return 8 * (Strength & 3) + 8; }

// libcrypto answers 1 for success; anything else is out of memory or a
// broken installation, never a matter of the archive.
void CheckCrypto(int Result, const char* What)
{
    if (Result != 1)
        throw ECryptoError(u"libcrypto failed: " + String(What, What + std::strlen(What)));
}

// ECB without padding serves only as the block function of the counter mode, and any length other
// than 16 or 24 selects AES-256. On failure the context is freed before the throw.
evp_cipher_ctx_st* NewAesEncryption(const uint8_t* Key, int32_t Length)
{
    const TCryptoLibrary& crypto = CryptoLibrary();
    const EVP_CIPHER* cipher = Length == 16 ? crypto.EVP_aes_128_ecb()
                             : Length == 24 ? crypto.EVP_aes_192_ecb()
                                            : crypto.EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = crypto.EVP_CIPHER_CTX_new();
    if (ctx == nullptr)
        CheckCrypto(0, "EVP_CIPHER_CTX_new");
    if (crypto.EVP_EncryptInit_ex(ctx, cipher, nullptr, Key, nullptr) != 1
        || crypto.EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
        crypto.EVP_CIPHER_CTX_free(ctx);
        CheckCrypto(0, "EVP_EncryptInit_ex");
    }
    return ctx;
}

evp_mac_ctx_st* NewHmacSha1(const uint8_t* Key, int32_t Length)
{
    const TCryptoLibrary& crypto = CryptoLibrary();
    EVP_MAC* hmac = crypto.EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    if (hmac == nullptr)
        CheckCrypto(0, "EVP_MAC_fetch");
    EVP_MAC_CTX* ctx = crypto.EVP_MAC_CTX_new(hmac);
    // The context keeps its own reference to the fetched MAC, so the fetch is released here at
    // once.
    crypto.EVP_MAC_free(hmac);
    if (ctx == nullptr)
        CheckCrypto(0, "EVP_MAC_CTX_new");
    char digest[] = OSSL_DIGEST_NAME_SHA1;
    const OSSL_PARAM params[] = {crypto.OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 crypto.OSSL_PARAM_construct_end()};
    if (crypto.EVP_MAC_init(ctx, Key, size_t(Length), params) != 1) {
        crypto.EVP_MAC_CTX_free(ctx);
        CheckCrypto(0, "EVP_MAC_init");
    }
    return ctx;
}

// Encrypts the next Blocks counter values into the keystream buffer. The
// counter is a 64-bit little-endian number in bytes 0 to 7 of the block
// (it wraps there); bytes 8 to 15 stay zero.
void RefillKeystream(AesFileContext& Context, int32_t Blocks)
{
    const TCryptoLibrary& crypto = CryptoLibrary();
    alignas(16) uint8_t counters[AesFileContext::KeystreamBlocks * AesBlockLength] = {};
    for (int32_t b = 0; b < Blocks; ++b) {
        // Pre-increment: after Clear, the first block encrypts counter 1, not 0.
        uint64_t value = ++Context.Counter;
        uint8_t* block = counters + b * AesBlockLength;
        for (int i = 0; i < 8; ++i, value >>= 8)
            block[i] = uint8_t(value);
    }
    int produced = 0;
    CheckCrypto(crypto.EVP_EncryptUpdate(Context.Cipher.get(), Context.Keystream, &produced, counters,
                                  Blocks * AesBlockLength),
                "EVP_EncryptUpdate");
    Context.KeystreamPos = 0;
    Context.KeystreamLength = Blocks * AesBlockLength;
}

} // namespace

void AesFileContext::CipherFree::operator()(evp_cipher_ctx_st* p) const { CryptoLibrary().EVP_CIPHER_CTX_free(p); }
void AesFileContext::MacFree::operator()(evp_mac_ctx_st* p) const { CryptoLibrary().EVP_MAC_CTX_free(p); }

AesFileContext::AesFileContext() = default;
AesFileContext::~AesFileContext() { Clear(); }

void AesFileContext::Clear()
{
    Counter = 0;
    explicit_bzero(Keystream, sizeof Keystream);
    KeystreamPos = KeystreamLength = 0;
    Cipher.reset();
    Mac.reset();
    PasswordLength = 0;
    Strength = 0;
}

// Strength 1, 2 or 3 gives an 8, 12 or 16 byte salt.
int32_t SaltLength(uint8_t Strength)
{
    return 4 * (Strength & 3) + 4;
}

int32_t AesInitContext(uint8_t Strength, const uint8_t* Password, uint32_t PasswordLength,
                       const uint8_t* Salt, uint8_t* Verifier, AesFileContext& Context)
{
    // Both checks come before any work, and their error codes leave Context as it was.
    if (PasswordLength > uint32_t(AesMaxPasswordLength))
        return AesPasswordTooLong;
    if (Strength < 1 || Strength > 3)
        return AesBadStrength;

    const TCryptoLibrary& crypto = CryptoLibrary();
    const int32_t keyLength = KeyLength(Strength);
    // AES key, HMAC key, verifier.
    uint8_t material[2 * 32 + AesVerifierLength];
    const int32_t materialLength = 2 * keyLength + AesVerifierLength;
    // With zero length, a pointer to this static byte is passed instead of Password, so PBKDF2
    // never gets a null pointer.
    static const char NoPassword = 0;
    CheckCrypto(crypto.PKCS5_PBKDF2_HMAC(PasswordLength > 0 ? reinterpret_cast<const char*>(Password) : &NoPassword,
                                         int(PasswordLength), Salt, SaltLength(Strength), PbkdfIterations,
                                         crypto.EVP_sha1(), materialLength, material),
                "PKCS5_PBKDF2_HMAC");

    // Clear comes only after derivation has succeeded, so a throw from PBKDF2 leaves the old
    // context untouched.
    Context.Clear();
    Context.Strength = Strength;
    Context.PasswordLength = PasswordLength;
    Context.Cipher.reset(NewAesEncryption(material, keyLength));
    Context.Mac.reset(NewHmacSha1(material + keyLength, keyLength));
    std::memcpy(Verifier, material + 2 * keyLength, AesVerifierLength);
    // The derived keys are wiped from the stack once the cipher and MAC contexts hold them.
    explicit_bzero(material, sizeof material);
    return AesOk;
}

void AesDecryptData(uint8_t* Data, int32_t Length, AesFileContext& Context)
{
    const TCryptoLibrary& crypto = CryptoLibrary();
    if (Length <= 0)
        return;
    // The code covers the data as stored, so the MAC sees it before decryption.
    CheckCrypto(crypto.EVP_MAC_update(Context.Mac.get(), Data, size_t(Length)), "EVP_MAC_update");
    int32_t done = 0;
    while (done < Length) {
        if (Context.KeystreamPos == Context.KeystreamLength) {
            // Asks for only as many blocks as the rest needs, at most KeystreamBlocks: 40 bytes
            // left ask for (40 + 15) / 16 = 3. Any unused keystream stays for the next call.
            const int32_t blocksWanted = (Length - done + AesBlockLength - 1) / AesBlockLength;
            RefillKeystream(Context, std::min(blocksWanted, AesFileContext::KeystreamBlocks));
        }
        const int32_t n = std::min(Length - done, Context.KeystreamLength - Context.KeystreamPos);
        const uint8_t* key = Context.Keystream + Context.KeystreamPos;
        uint8_t* data = Data + done;
        for (int32_t i = 0; i < n; ++i)
            data[i] ^= key[i];
        Context.KeystreamPos += n;
        done += n;
    }
}

// Closes the 20-byte HMAC-SHA1, copies only its first AesMacLength bytes to Mac and returns that
// count.
int32_t AesFinishMac(uint8_t* Mac, AesFileContext& Context)
{
    const TCryptoLibrary& crypto = CryptoLibrary();
    uint8_t full[Sha1Length];
    size_t length = 0;
    CheckCrypto(crypto.EVP_MAC_final(Context.Mac.get(), full, &length, sizeof full), "EVP_MAC_final");
    std::memcpy(Mac, full, AesMacLength);
    return AesMacLength;
}

// Compares AesMacLength bytes, which both A and B must hold.
bool SameAesMac(const uint8_t* A, const uint8_t* B)
{
    // Every byte is looked at, wherever the first difference lies.
    uint8_t difference = 0;
    for (int32_t i = 0; i < AesMacLength; ++i)
        difference |= uint8_t(A[i] ^ B[i]);
    return difference == 0;
}

} // namespace tamarack
