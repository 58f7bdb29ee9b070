#pragma once
// Finds the 48-bit marks that start bzip2 blocks and end streams, at any bit
// position. Compressed data can hold the same bits by chance: a mark found
// here is only a candidate until the block before it is seen to end there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamarack::bzip2 {

struct TMark {
    uint64_t Bit;  // where its first bit is, counted like FromBit
    bool StartsBlock;
};

// Appends to Marks, in order, every mark in the Size bytes at Data whose
// first bit lies in [FromBit, ToBit); all 48 bits of each must lie in the
// bytes.
void FindMarks(const uint8_t* Data, size_t Size, uint64_t FromBit, uint64_t ToBit, std::vector<TMark>& Marks);

} // namespace tamarack::bzip2
