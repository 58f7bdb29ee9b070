/*
 * Prepares one entry's decryption, either with the three traditional keys or with an AES context,
 * and then sends each Decrypt call down the path that was chosen. A start call must come first:
 * StartTraditional or ReadTraditionalHeader derives keys and decrypts the 12-byte header, while
 * StartAes reads the salt and verifier, derives keys and compares verifiers. FUsesAes is set by
 * each start, so the most recent start decides what Decrypt and AesCodeMatches use.
 */
#include "engine/crypto/EntryCipher.h"

#include <cstring>

#include "engine/crypto/AesDecryption.h"
#include "platform/Stream.h"

namespace tamarack {

// The AES context is allocated once per cipher and reused, because StartAes clears it before each
// derivation.
TEntryCipher::TEntryCipher() : FAes(std::make_unique<AesFileContext>()) {}

TEntryCipher::~TEntryCipher() = default;

uint8_t TEntryCipher::StartTraditional(const RawBytes& Password, DecryptHeaderType Header)
{
    FUsesAes = false;
    InitKeys(FKey, Password);
    DecryptBytes(FKey, Header.data(), DecryptHeaderSize);
    return Header[DecryptHeaderSize - 1];
}

int32_t TEntryCipher::ReadTraditionalHeader(const RawBytes& Password, TStream& S, int64_t& DataLeft)
{
    // The header belongs to the entry's data; a shorter entry has none, and
    // reading on would take bytes of the next record.
    const bool roomForHeader = DataLeft >= DecryptHeaderSize;
    DecryptHeaderType header{};
    // With no room for the header, got stays 0, S is not read, and the check below answers -1.
    const int32_t got = roomForHeader ? ReadFully(S, header.data(), DecryptHeaderSize) : 0;
    DataLeft -= DecryptHeaderSize;
    if (got != DecryptHeaderSize)
        return -1;
    return StartTraditional(Password, header);
}

bool TEntryCipher::StartAes(uint8_t Strength, const RawBytes& Password, TStream& S, int64_t& DataLeft)
{
    FUsesAes = true;
    const int64_t start = S.Position();
    // For strength 2 the salt is 12 bytes, so the overhead is 12 + 2 + 10 = 24 bytes.
    const int32_t saltLength = SaltLength(Strength);
    // Salt, verifier and code all lie inside the entry's data.
    const int64_t overhead = saltLength + AesVerifierLength + AesMacLength;
    if (DataLeft < overhead)
        return false;

    uint8_t salt[AesMaxSaltLength] = {};
    uint8_t stored[AesVerifierLength] = {};
    uint8_t derived[AesVerifierLength] = {};
    // AesInitContext leaves Context untouched when it fails, so clearing here keeps no keys from
    // an earlier attempt.
    FAes->Clear();
    // The chain stops at the first failure, so the verifier is read only after the keys were
    // derived.
    const bool ok = ReadFully(S, salt, saltLength) == saltLength
        && AesInitContext(Strength, reinterpret_cast<const uint8_t*>(Password.data()), uint32_t(Password.size()),
                          salt, derived, *FAes) == AesOk
        && ReadFully(S, stored, AesVerifierLength) == AesVerifierLength
        && std::memcmp(stored, derived, AesVerifierLength) == 0;
    if (!ok) {
        // Rewinding means a further StartAes call reads the same salt again.
        S.Seek(start, soBeginning);
        return false;
    }
    // The code is subtracted now, so DataLeft then counts only the encrypted bytes between the
    // verifier and the code.
    DataLeft -= overhead;
    return true;
}

void TEntryCipher::Decrypt(uint8_t* Data, int32_t Count)
{
    if (Count <= 0)
        return;
    if (FUsesAes)
        AesDecryptData(Data, Count, *FAes);
    else
        DecryptBytes(FKey, Data, Count);
}

bool TEntryCipher::AesCodeMatches(const uint8_t* Stored)
{
    uint8_t computed[AesMacLength];
    // This ends the MAC over every ciphertext byte that Decrypt fed since StartAes.
    AesFinishMac(computed, *FAes);
    return SameAesMac(computed, Stored);
}

} // namespace tamarack
