#pragma once
// WinZip AES entries: keys from PBKDF2-HMAC-SHA1 over the password and a
// per-entry salt, AES in a counter mode with a 64-bit little-endian counter,
// and HMAC-SHA1 over the encrypted data for the 10-byte authentication
// code. The block cipher, SHA-1, HMAC and PBKDF2 come from libcrypto; the
// counter mode, the verifier and the code are handled here.
//
// Entry data: salt (8, 12 or 16 bytes), 2-byte password verifier, the
// encrypted data, 10-byte authentication code.

#include <cstdint>
#include <memory>

#include "platform/Types.h"

struct evp_cipher_ctx_st;
struct evp_mac_ctx_st;

namespace tamarack {

inline constexpr int32_t AesVerifierLength = 2;
inline constexpr int32_t AesMacLength = 10;
inline constexpr int32_t AesBlockLength = 16;
inline constexpr int32_t AesMaxSaltLength = 16;
// Longer passwords are refused, as by the writers of these entries.
inline constexpr int32_t AesMaxPasswordLength = 128;

// Results of AesInitContext.
inline constexpr int32_t AesOk = 0;
inline constexpr int32_t AesPasswordTooLong = -100;
inline constexpr int32_t AesBadStrength = -101;

// 8, 12 or 16 for strengths 1, 2 and 3 (4 x (strength and 3) + 4).
int32_t SaltLength(uint8_t Strength);

// The state of one entry's decryption and authentication.
struct AesFileContext {
    AesFileContext();
    ~AesFileContext();
    AesFileContext(const AesFileContext&) = delete;
    AesFileContext& operator=(const AesFileContext&) = delete;

    // Forgets keys, counter and MAC.
    void Clear();

    struct CipherFree { void operator()(evp_cipher_ctx_st* p) const; };
    struct MacFree { void operator()(evp_mac_ctx_st* p) const; };

    // The counter of the last block in Keystream; the first block uses 1.
    uint64_t Counter = 0;
    // Keystream for several counter blocks at a time: one libcrypto call
    // encrypts them all. KeystreamPos == KeystreamLength means used up.
    static constexpr int32_t KeystreamBlocks = 512;
    alignas(16) uint8_t Keystream[KeystreamBlocks * AesBlockLength] = {};
    int32_t KeystreamPos = 0;
    int32_t KeystreamLength = 0;
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> Cipher;  // AES, encryption direction
    std::unique_ptr<evp_mac_ctx_st, MacFree> Mac;           // HMAC-SHA1 under the HMAC key
    uint32_t PasswordLength = 0;
    uint32_t Strength = 0;
};

// Derives the AES key, the HMAC key and the 2-byte verifier from Password
// and Salt (SaltLength(Strength) bytes) and prepares Context. Answers AesOk,
// AesPasswordTooLong (over 128 bytes) or AesBadStrength (not 1 to 3); on an
// error neither Verifier nor Context is touched. Raises ECryptoError when
// libcrypto fails.
int32_t AesInitContext(uint8_t Strength, const uint8_t* Password, uint32_t PasswordLength,
                       const uint8_t* Salt, uint8_t* Verifier, AesFileContext& Context);

// Feeds Length bytes of ciphertext to the MAC, then decrypts them in place.
// Any split of the data into calls gives the same plaintext and code.
void AesDecryptData(uint8_t* Data, int32_t Length, AesFileContext& Context);

// The first 10 bytes of the HMAC over all data fed so far (the HMAC of the
// empty message when none came); answers 10.
int32_t AesFinishMac(uint8_t* Mac, AesFileContext& Context);

// True when the two codes are equal; takes the same time whatever differs.
bool SameAesMac(const uint8_t* A, const uint8_t* B);

} // namespace tamarack
