#pragma once
// Undoes the sort of a bzip2 block: links each sorted byte to the one that
// follows it in the block, then walks the links from several points at
// once. A single walk waits on one load from a large array per byte; many
// walks side by side keep many such loads in flight.

#include <cstdint>
#include <vector>

namespace tamarack::bzip2 {

// Scratch memory for UnsortBytes, kept from block to block: the bytes each
// walk found, in stretches of a fixed size.
struct TUnsortWork {
    std::vector<uint8_t> StretchBytes;
    std::vector<int32_t> StretchLength;
    std::vector<int32_t> NextStretch;  // the stretch that goes on where one is full, or -1
};

// Links holds the Size sorted bytes, one in the low byte of each entry, and
// ByteCount how often each value occurs among them; Start (below Size) is
// the block's start pointer, the sorted entry of its last byte. Puts the
// bytes in block order into Bytes. Links is overwritten.
void UnsortBytes(uint32_t* Links, int32_t Size, const int32_t* ByteCount, uint32_t Start, TUnsortWork& Work,
                 uint8_t* Bytes);

} // namespace tamarack::bzip2
