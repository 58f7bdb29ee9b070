#pragma once
// Whether a password opens an encrypted entry, checked on the bytes in
// front of its data before anything is decoded.

#include <cstdint>

#include "platform/Types.h"

namespace tamarack {

class TEntryCipher;
class TStream;
class TZipEntry;

bool IsAesEntry(const TZipEntry& Entry);
// Bytes in front of the entry's data: 12, salt + 2 for AES, or 0.
int32_t EncryptionHeaderLength(const TZipEntry& Entry);

// Checks Password on the encryption header at the position of Header and
// sets Cipher up for the data behind it; the header (and, for AES, the
// code at the end) is counted off DataLeft. With AnyCheckByte the one-byte
// check of a traditional header is not made.
bool PasswordFits(TEntryCipher& Cipher, const TZipEntry& Entry, const RawBytes& Password, TStream& Header,
                  int64_t& DataLeft, bool AnyCheckByte);

} // namespace tamarack
