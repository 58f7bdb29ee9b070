#pragma once
// The traditional ZIP stream cipher: three 32-bit keys driven by the
// password and then by every plaintext byte. Each entry's data is preceded
// by a 12-byte header whose last byte, once decrypted, lets a password be
// checked before any data is read.

#include <array>
#include <cstdint>

#include "archive/ZipRecords.h"
#include "engine/Crc32.h"
#include "platform/Types.h"

namespace tamarack {

using DecryptKey = std::array<uint32_t, 3>;
// The encryption header in front of an entry's data.
using DecryptHeaderType = std::array<uint8_t, DecryptHeaderSize>;

// Advances the keys by one plaintext byte. Inline, like DecryptByte: the
// data loop runs both for every byte.
inline void UpdateKeys(DecryptKey& Key, uint8_t Byte)
{
    constexpr uint32_t KeyMultiplier = 134775813u;  // 0x08088405
    Key[0] = Crc32Step(Byte, Key[0]);
    Key[1] = (Key[1] + (Key[0] & 0xFF)) * KeyMultiplier + 1;
    Key[2] = Crc32Step(uint8_t(Key[1] >> 24), Key[2]);
}

// The next keystream byte; the keys do not move. Only the low 16 bits of
// the third key matter, so the product fits in 32 bits.
inline uint8_t DecryptByte(const DecryptKey& Key)
{
    const uint32_t t = (Key[2] & 0xFFFF) | 2;
    return uint8_t((t * (t ^ 1)) >> 8);
}

// Start values, then every password byte (a 0 byte too; the length counts).
void InitKeys(DecryptKey& Key, const RawBytes& Password);
// Decrypts Count bytes in place, continuing from the keys' state; any split
// of the data into calls gives the same plaintext. Nothing for Count <= 0.
void DecryptBytes(DecryptKey& Key, uint8_t* Buffer, int64_t Count);

} // namespace tamarack
