/*
 * Tells traditional entries from AES entries by their encryption strength, gives the length of the
 * header in front of the data, and checks a password by passing it to the matching TEntryCipher
 * start call.
 */
#include "engine/crypto/PasswordCheck.h"

#include "archive/ZipEntry.h"
#include "archive/ZipRecords.h"
#include "engine/crypto/AesDecryption.h"
#include "engine/crypto/EntryCipher.h"

namespace tamarack {

bool IsAesEntry(const TZipEntry& Entry)
{
    // Every encrypted entry whose strength is not esPKStandard counts as AES, and that strength
    // value then goes to SaltLength.
    return Entry.Encrypted() && Entry.EncryptionStrength() != esPKStandard;
}

int32_t EncryptionHeaderLength(const TZipEntry& Entry)
{
    if (!Entry.Encrypted())
        return 0;
    if (IsAesEntry(Entry))
        return SaltLength(uint8_t(Entry.EncryptionStrength())) + AesVerifierLength;
    return DecryptHeaderSize;
}

bool PasswordFits(TEntryCipher& Cipher, const TZipEntry& Entry, const RawBytes& Password, TStream& Header,
                  int64_t& DataLeft, bool AnyCheckByte)
{
    if (IsAesEntry(Entry))
        return Cipher.StartAes(uint8_t(Entry.EncryptionStrength()), Password, Header, DataLeft);
    const int32_t got = Cipher.ReadTraditionalHeader(Password, Header, DataLeft);
    if (got < 0)
        return false;
    // With a descriptor the CRC was not known when the header was written.
    const uint8_t checkByte = Entry.HasDescriptor() ? uint8_t(Entry.last_mod_file_date_time() >> 8)
                                                    : uint8_t(Entry.crc32() >> 24);
    // With AnyCheckByte any header of full length is accepted, and the keys are set up either way.
    return got == checkByte || AnyCheckByte;
}

} // namespace tamarack
