#include "engine/methods/Bzip2Marks.h"

#include <algorithm>
#include <array>

#include "engine/methods/Bzip2Block.h"

namespace tamarack::bzip2 {

namespace {

constexpr int32_t MarkBits = 48;

// For each byte value, the shifts s (bit s of the mask) at which a mark
// starting s bits into the byte before would hold it as its second byte:
// a cheap first test before the whole 48 bits are compared.
constexpr std::array<uint8_t, 256> MakeSecondByteShifts()
{
    std::array<uint8_t, 256> shifts{};
    for (uint64_t magic : {BlockMagic, StreamEndMagic})
        for (int32_t s = 0; s < 8; ++s)
            shifts[(magic >> (32 + s)) & 0xFF] |= uint8_t(1 << s);
    return shifts;
}
constexpr std::array<uint8_t, 256> SecondByteShifts = MakeSecondByteShifts();

// The eight bytes from Data[i] on, first byte highest, zeros past Size.
uint64_t LoadWord(const uint8_t* Data, size_t Size, size_t i)
{
    uint64_t word = 0;
    for (size_t k = 0; k < 8; ++k)
        word = word << 8 | (i + k < Size ? Data[i + k] : 0);
    return word;
}

} // namespace

void FindMarks(const uint8_t* Data, size_t Size, uint64_t FromBit, uint64_t ToBit, std::vector<TMark>& Marks)
{
    const uint64_t lastStart = uint64_t(Size) * 8 >= MarkBits ? uint64_t(Size) * 8 - MarkBits + 1 : 0;
    ToBit = std::min(ToBit, lastStart);
    for (size_t i = size_t(FromBit / 8); uint64_t(i) * 8 < ToBit; ++i) {
        const uint8_t shifts = i + 1 < Size ? SecondByteShifts[Data[i + 1]] : 0;
        if (shifts == 0)
            continue;
        const uint64_t word = LoadWord(Data, Size, i);
        for (int32_t s = 0; s < 8; ++s) {
            const uint64_t bit = uint64_t(i) * 8 + uint64_t(s);
            if (!(shifts & (1 << s)) || bit < FromBit || bit >= ToBit)
                continue;
            const uint64_t candidate = (word >> (16 - s)) & ((uint64_t(1) << MarkBits) - 1);
            if (candidate == BlockMagic || candidate == StreamEndMagic)
                Marks.push_back({bit, candidate == BlockMagic});
        }
    }
}

} // namespace tamarack::bzip2
