// TOttar: decrypting the current entry (decrypt_buff) and the two password
// checks that set up its keys, traditional and AES.
#include "engine/Ottar.h"

#include <cstring>

#include "engine/AesDecryption.h"
#include "platform/Stream.h"

namespace tamarack {

void TOttar::decrypt_buff(uint8_t* bufptr, int32_t num_to_decrypt)
{
    if (num_to_decrypt <= 0)
        return;
    if (file_info->EncryptionStrength() != esPKStandard)
        AesDecryptData(bufptr, num_to_decrypt, *zcx);
    else
        DecryptBytes(Key, bufptr, num_to_decrypt);
}

uint8_t TOttar::DecryptHeaderByte(const RawBytes& Passwrd, DecryptHeaderType dh)
{
    InitKeys(Key, Passwrd);
    DecryptBytes(Key, dh.data(), DecryptHeaderSize);
    return dh[DecryptHeaderSize - 1];
}

uint8_t TOttar::DecryptHeaderByteByPtr(const RawBytes& Passwrd, const uint8_t* dh)
{
    DecryptHeaderType copy;
    std::memcpy(copy.data(), dh, DecryptHeaderSize);
    return DecryptHeaderByte(Passwrd, copy);
}

int32_t TOttar::ReadDecryptHeaderByte(const RawBytes& Password, TStream& S)
{
    // The header belongs to the entry's data; a shorter entry has none, and
    // reading on would take bytes of the next record.
    const bool roomForHeader = file_info->compressed_size() >= DecryptHeaderSize;
    DecryptHeaderType header{};
    const int32_t got = roomForHeader ? ReadFully(S, header.data(), DecryptHeaderSize) : 0;
    file_info->Setcompressed_size(file_info->compressed_size() - DecryptHeaderSize);
    if (got != DecryptHeaderSize)
        return -1;
    return DecryptHeaderByte(Password, header);
}

bool TOttar::CheckAesPassword(const RawBytes& Password, TStream& S)
{
    const int64_t start = S.Position();
    const uint8_t strength = uint8_t(file_info->EncryptionStrength());
    const int32_t saltLength = SaltLength(strength);
    // Salt, verifier and code all lie inside the entry's data.
    const int64_t overhead = saltLength + AesVerifierLength + AesMacLength;
    if (file_info->compressed_size() < overhead)
        return false;

    uint8_t salt[AesMaxSaltLength] = {};
    uint8_t stored[AesVerifierLength] = {};
    uint8_t derived[AesVerifierLength] = {};
    zcx->Clear();
    bool ok = ReadFully(S, salt, saltLength) == saltLength
        && AesInitContext(strength, reinterpret_cast<const uint8_t*>(Password.data()),
                          uint32_t(Password.size()), salt, derived, *zcx) == AesOk
        && ReadFully(S, stored, AesVerifierLength) == AesVerifierLength
        && std::memcmp(stored, derived, AesVerifierLength) == 0;
    if (!ok) {
        S.Seek(start, soBeginning);
        return false;
    }
    file_info->Setcompressed_size(file_info->compressed_size() - overhead);
    return true;
}

} // namespace tamarack
