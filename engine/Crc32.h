#pragma once
// The ZIP CRC-32: a byte step for the traditional cipher and a bulk update for
// extracted data. Both work on the running register (start 0xFFFFFFFF,
// complemented when the entry ends).

#include <array>
#include <cstdint>

namespace tamarack {

namespace detail {
// Reflected polynomial 0xEDB88320 (ISO 3309 / ITU-T V.42).
constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
} // namespace detail

inline constexpr std::array<uint32_t, 256> Crc32Table = detail::MakeCrc32Table();

// Inline because the cipher takes three steps per byte.
inline uint32_t Crc32Step(uint8_t Byte, uint32_t Crc)
{
    return Crc32Table[(Crc ^ Byte) & 0xFF] ^ (Crc >> 8);
}

// Folds Count bytes into Crc; nothing for Count <= 0. Same result as
// Crc32Step over every byte, several times faster.
void UpdateCrc32(uint32_t& Crc, const uint8_t* Buffer, int64_t Count);

} // namespace tamarack
