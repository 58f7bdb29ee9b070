/*
 * Checks the traditional zip cipher. InitKeys turns a password into three keys, and DecryptBytes
 * decrypts in place and moves the keys on, so decrypting in pieces gives the same result as
 * decrypting at once. TOttar's header calls return the check byte and leave the keys set for
 * decrypt_buff on the data.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/Ottar.h"
#include "engine/crypto/TraditionalCipher.h"
#include "tests/TestSupport.h"
#include "tests/ZipCrypt.h"

namespace tamarack {
namespace {

// Decrypts a copy with one key carried across calls, taking chunk sizes from Chunks and then the
// whole rest. With 70000 bytes and {1, 11, 32768, 3, 16}, the last call gets 70000 - 32799 = 37201
// bytes.
std::string Decrypted(const std::string& Password, std::string Cipher, std::initializer_list<int> Chunks)
{
    DecryptKey key;
    InitKeys(key, Password);
    size_t at = 0;
    auto chunk = Chunks.begin();
    while (at < Cipher.size()) {
        const size_t n = std::min(Cipher.size() - at, chunk == Chunks.end() ? Cipher.size() : size_t(*chunk++));
        DecryptBytes(key, reinterpret_cast<uint8_t*>(&Cipher[at]), int64_t(n));
        at += n;
    }
    return Cipher;
}

TEST(TraditionalCipher, KeysComeFromEveryPasswordByte)
{
    DecryptKey empty;
    InitKeys(empty, "");
    // The empty password leaves the keys at the scheme's starting values.
    EXPECT_EQ(empty, (DecryptKey{0x12345678u, 0x23456789u, 0x34567890u}));

    // The length counts, not a terminator: a 0 byte moves the keys.
    DecryptKey withZero, withoutZero;
    InitKeys(withZero, std::string("ab\0", 3));
    InitKeys(withoutZero, "ab");
    EXPECT_NE(withZero, withoutZero);
}

TEST(TraditionalCipher, AnySplitOfTheDataDecryptsAlike)
{
    const std::string plain = NoiseBytes(70000);
    for (const std::string& password : {std::string(), std::string("Geheim!"), std::string(200, 'x')}) {
        SCOPED_TRACE("password length " + std::to_string(password.size()));
        const std::string cipher = TraditionalEncrypt(password, plain);
        EXPECT_EQ(Decrypted(password, cipher, {}), plain);
        EXPECT_EQ(Decrypted(password, cipher, {1, 11, 32768, 3, 16}), plain);
    }
    // Nothing for no bytes: the keys stay where they are.
    DecryptKey key, before;
    InitKeys(key, "pw");
    before = key;
    uint8_t byte = 0x42;
    // Zero and negative counts must change neither the key nor the byte.
    DecryptBytes(key, &byte, 0);
    DecryptBytes(key, &byte, -5);
    EXPECT_EQ(key, before);
    EXPECT_EQ(byte, 0x42);
}

TEST(TraditionalCipher, HeaderByteChecksThePasswordAndLeavesTheKeysForTheData)
{
    TOttar ottar(nullptr);
    TZipEntryRecipe entry = TraditionalEncrypted(StoredEntry("a.txt", "hello, world"), "Geheim!");
    const std::string header = entry.Data.substr(0, DecryptHeaderSize);
    // The check byte is the top byte of the entry's CRC.
    const uint8_t checkByte = uint8_t(TrueCrc(entry) >> 24);

    DecryptHeaderType dh;
    std::copy(header.begin(), header.end(), dh.begin());
    const DecryptHeaderType original = dh;
    EXPECT_EQ(ottar.DecryptHeaderByte("Geheim!", dh), checkByte);
    // The header is decrypted without changing the caller's copy; the pointer form likewise leaves
    // the source bytes as they were.
    EXPECT_EQ(dh, original);
    EXPECT_EQ(ottar.DecryptHeaderByteByPtr("Geheim!", reinterpret_cast<const uint8_t*>(header.data())),
              checkByte);
    EXPECT_EQ(header, entry.Data.substr(0, DecryptHeaderSize));

    // The keys now decrypt the data that follows the header.
    std::string data = entry.Data.substr(DecryptHeaderSize);
    // decrypt_buff continues from the keys that the last header call left.
    ottar.decrypt_buff(reinterpret_cast<uint8_t*>(data.data()), int32_t(data.size()));
    EXPECT_EQ(data, "hello, world");
}

} // namespace
} // namespace tamarack
