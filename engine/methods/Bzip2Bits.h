#pragma once
// Reads the bits of compressed bzip2 data, most significant bit of each byte
// first, from a range of bytes that may end anywhere: bits past its end read
// as zeros and are counted, so a caller can tell a truncated range from
// damaged data.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamarack::bzip2 {

class TBitReader {
public:
    // Bits from StartBit (counted from the first byte's top bit) to the end
    // of the Size bytes at Data.
    TBitReader(const uint8_t* Data, size_t Size, uint64_t StartBit)
        : FData(Data), FSize(Size), FPos(size_t(StartBit / 8))
    {
        Refill();
        Skip(int32_t(StartBit % 8));
    }

    // The next Count bits (1 to 32) as a number.
    uint32_t Get(int32_t Count)
    {
        Need(Count);
        const uint32_t value = uint32_t(FBits >> (64 - Count));
        Skip(Count);
        return value;
    }
    bool GetBit() { return Get(1) != 0; }

    // The next 32 bits without taking them (zeros past the end); at least
    // 32 are always there after Need(32).
    uint32_t Peek32() const { return uint32_t(FBits >> 32); }
    // Makes at least Count (at most 56) bits ready for Peek32 and Skip.
    void Need(int32_t Count)
    {
        if (FCount < Count)
            Refill();
    }
    void Skip(int32_t Count)
    {
        FBits <<= Count;
        FCount -= Count;
    }

    // Where the next bit is, counted as StartBit was.
    uint64_t Position() const { return uint64_t(FPos) * 8 - uint64_t(FCount); }
    // Whether any bit taken lay past the end of the bytes.
    bool PastEnd() const { return Position() > uint64_t(FSize) * 8; }

private:
    // Tops the buffer up to more than 56 bits.
    void Refill()
    {
        if (FPos + 8 <= FSize) {
            uint64_t word;
            std::memcpy(&word, FData + FPos, 8);
            // The bits below the new count are the next bytes' own: the next
            // refill ors the same bits in at the same place.
            FBits |= __builtin_bswap64(word) >> FCount;
            const int32_t taken = (63 - FCount) >> 3;
            FPos += size_t(taken);
            FCount += taken * 8;
            return;
        }
        while (FCount <= 56) {
            const uint64_t byte = FPos < FSize ? FData[FPos] : 0;
            FBits |= byte << (56 - FCount);
            ++FPos;
            FCount += 8;
        }
    }

    const uint8_t* FData;
    size_t FSize;
    size_t FPos;            // the next byte to load
    uint64_t FBits = 0;     // the next bits, from the top down
    int32_t FCount = 0;     // how many of them are loaded
};

} // namespace tamarack::bzip2
