// TOttar: decrypting with the current entry's cipher, for callers that
// decrypt data themselves.
#include "engine/Ottar.h"

#include <cstring>

#include "engine/crypto/EntryCipher.h"

namespace tamarack {

void TOttar::decrypt_buff(uint8_t* bufptr, int32_t num_to_decrypt)
{
    FCipher->Decrypt(bufptr, num_to_decrypt);
}

uint8_t TOttar::DecryptHeaderByte(const RawBytes& Passwrd, DecryptHeaderType dh)
{
    return FCipher->StartTraditional(Passwrd, dh);
}

uint8_t TOttar::DecryptHeaderByteByPtr(const RawBytes& Passwrd, const uint8_t* dh)
{
    DecryptHeaderType copy;
    std::memcpy(copy.data(), dh, DecryptHeaderSize);
    return DecryptHeaderByte(Passwrd, copy);
}

} // namespace tamarack
