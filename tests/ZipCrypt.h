#pragma once
// Test-only encryption: turns a recipe of the test writer into an entry
// encrypted the way the two kinds of writers do it. Written from the format
// alone, one byte and one block at a time, so that it shares nothing with
// the engine's decryption but the published primitives.
//
//     TZipEntryRecipe e = TraditionalEncrypted(DeflatedEntry("a.txt", text), "secret");
//     TZipEntryRecipe f = AesEncrypted(StoredEntry("b.txt", text), "secret", 3);

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include "tests/ZipWriter.h"

namespace tamarack {

// ---- Traditional encryption ---------------------------------------------

struct TTestKeys {
    uint32_t K[3] = {0x12345678u, 0x23456789u, 0x34567890u};

    static uint32_t CrcStep(uint32_t crc, uint8_t b)
    {
        return uint32_t(get_crc_table()[(crc ^ b) & 0xFF]) ^ (crc >> 8);
    }
    void Update(uint8_t plain)
    {
        K[0] = CrcStep(K[0], plain);
        K[1] = (K[1] + (K[0] & 0xFF)) * 134775813u + 1;
        K[2] = CrcStep(K[2], uint8_t(K[1] >> 24));
    }
    uint8_t Stream() const
    {
        const uint32_t t = (K[2] & 0xFFFF) | 2;
        return uint8_t((t * (t ^ 1)) >> 8);
    }
    uint8_t Encrypt(uint8_t plain)
    {
        const uint8_t c = uint8_t(plain ^ Stream());
        Update(plain);
        return c;
    }
};

inline std::string TraditionalEncrypt(const std::string& Password, std::string_view Plain)
{
    TTestKeys keys;
    for (char c : Password)
        keys.Update(uint8_t(c));
    std::string out;
    out.reserve(Plain.size());
    for (char c : Plain)
        out.push_back(char(keys.Encrypt(uint8_t(c))));
    return out;
}

// Puts the 12-byte header (11 filler bytes and the check byte: the CRC's
// high byte, or the DOS time's with a descriptor) in front of the data and
// encrypts both. Filler makes headers differ between tests.
inline TZipEntryRecipe TraditionalEncrypted(TZipEntryRecipe e, const std::string& Password,
                                            uint8_t Filler = 0x5A)
{
    e.Flags |= 0x0001;
    const bool descriptor = (e.Flags & 0x0008) != 0;
    std::string header(11, char(Filler));
    for (size_t i = 0; i < header.size(); ++i)
        header[i] = char(Filler + 31 * i);
    header.push_back(char(descriptor ? (e.DosStamp >> 8) & 0xFF : e.Crc.value_or(TrueCrc(e)) >> 24));
    if (!e.Content)
        e.Content = e.Data;
    e.Data = TraditionalEncrypt(Password, header + e.Data);
    return e;
}

// ---- AES ----------------------------------------------------------------

struct TAesKeys {
    std::string AesKey, MacKey, Verifier;
};

inline TAesKeys DeriveAesKeys(const std::string& Password, const std::string& Salt, int Strength)
{
    const int keyLength = 8 * Strength + 8;
    std::string material(size_t(2 * keyLength + 2), '\0');
    if (PKCS5_PBKDF2_HMAC(Password.data(), int(Password.size()),
                          reinterpret_cast<const unsigned char*>(Salt.data()), int(Salt.size()), 1000,
                          EVP_sha1(), int(material.size()),
                          reinterpret_cast<unsigned char*>(material.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return {material.substr(0, size_t(keyLength)), material.substr(size_t(keyLength), size_t(keyLength)),
            material.substr(size_t(2 * keyLength))};
}

// One AES block encryption under Key (16, 24 or 32 bytes).
inline std::array<uint8_t, 16> AesBlock(const std::string& Key, const std::array<uint8_t, 16>& In)
{
    const EVP_CIPHER* cipher = Key.size() == 16 ? EVP_aes_128_ecb()
                             : Key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::array<uint8_t, 16> out{};
    int n = 0;
    EVP_EncryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(Key.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, In.data(), 16);
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The counter block for value n: 64-bit little endian in bytes 0 to 7.
inline std::array<uint8_t, 16> CounterBlock(uint64_t n)
{
    std::array<uint8_t, 16> block{};
    for (int i = 0; i < 8; ++i)
        block[size_t(i)] = uint8_t(n >> (8 * i));
    return block;
}

// Counter mode as the format has it; it is its own inverse.
inline std::string AesCounterMode(const std::string& Key, std::string Data)
{
    std::array<uint8_t, 16> stream{};
    for (size_t i = 0; i < Data.size(); ++i) {
        if (i % 16 == 0)
            stream = AesBlock(Key, CounterBlock(i / 16 + 1));
        Data[i] = char(uint8_t(Data[i]) ^ stream[i % 16]);
    }
    return Data;
}

inline std::string HmacSha1(const std::string& Key, const std::string& Data)
{
    unsigned char out[20];
    unsigned int n = 0;
    HMAC(EVP_sha1(), Key.data(), int(Key.size()), reinterpret_cast<const unsigned char*>(Data.data()),
         Data.size(), out, &n);
    return std::string(reinterpret_cast<char*>(out), n);
}

// Replaces the data by salt, verifier, encrypted data and code; the method
// moves into the AES extra block and the header says 99. AE-2 (Version 2)
// stores a CRC of 0, as its writers do.
inline TZipEntryRecipe AesEncrypted(TZipEntryRecipe e, const std::string& Password, int Strength,
                                    uint16_t Version = 1)
{
    std::string salt(size_t(4 * Strength + 4), '\0');
    for (size_t i = 0; i < salt.size(); ++i)
        salt[i] = char(0xA0 + 7 * i + Strength);
    const TAesKeys keys = DeriveAesKeys(Password, salt, Strength);
    if (!e.Content)
        e.Content = e.Data;
    const std::string cipher = AesCounterMode(keys.AesKey, e.Data);
    e.Data = salt + keys.Verifier + cipher + HmacSha1(keys.MacKey, cipher).substr(0, 10);
    e.Extra = AesExtra(uint8_t(Strength), e.Method, Version) + e.Extra;
    e.Method = 99;
    e.Flags |= 0x0001;
    if (Version == 2)
        e.Crc = 0;
    return e;
}

} // namespace tamarack
