#include "engine/crypto/TraditionalCipher.h"

namespace tamarack {

void InitKeys(DecryptKey& Key, const RawBytes& Password)
{
    Key = {0x12345678u, 0x23456789u, 0x34567890u};
    for (const char c : Password)
        UpdateKeys(Key, uint8_t(c));
}

void DecryptBytes(DecryptKey& Key, uint8_t* Buffer, int64_t Count)
{
    // A local copy lets the keys stay in registers for the whole loop.
    DecryptKey keys = Key;
    for (int64_t i = 0; i < Count; ++i) {
        const uint8_t plain = uint8_t(Buffer[i] ^ DecryptByte(keys));
        Buffer[i] = plain;
        UpdateKeys(keys, plain);
    }
    Key = keys;
}

} // namespace tamarack
