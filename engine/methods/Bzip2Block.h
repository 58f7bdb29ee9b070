#pragma once
// Decodes one block of bzip2 data: code tables and selectors, move-to-front
// and zero runs, the inverse sort from the start pointer, randomisation and
// the runs of four, checked against the block's own CRC. A block stands
// alone once its first bit is known, which is what lets blocks be decoded
// side by side.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/methods/Bzip2Unsort.h"

namespace tamarack::bzip2 {

// The 48-bit marks that start a block and end a stream.
inline constexpr uint64_t BlockMagic = 0x314159265359;
inline constexpr uint64_t StreamEndMagic = 0x177245385090;
// A block holds at most this many bytes before the runs of four are undone
// (the stream header's digit times 100,000).
inline constexpr int32_t MaxBlockSize = 900000;

enum class TBlockStatus {
    Decoded,
    InputEnded,  // the block needs bits past the bytes given
    Damaged,
};

struct TBlockResult {
    TBlockStatus Status = TBlockStatus::Damaged;
    std::string Damage;           // the cause, when Damaged
    uint64_t EndBit = 0;          // where the block ends, when Decoded
    uint32_t Crc = 0;             // the block's CRC, checked, when Decoded
    int32_t SortedSize = 0;       // bytes before the runs of four were undone
    std::vector<uint8_t> Output;  // the block's bytes, when Decoded
};

// A block's scratch memory, kept by a decoding thread from block to block:
// the links through the sorted bytes, the bytes in block order, and what
// undoing the sort needs. It grows with the blocks, to 5.8 MB for the
// largest.
struct TBlockWork {
    std::vector<uint32_t> Links;
    std::vector<uint8_t> Bytes;
    TUnsortWork Unsort;
};

// Called at least once per this many bytes of a block's output while it
// is decoded; it raises to stop the decoding, and what it raises leaves
// DecodeBlock. A block of zeros grows to 45 MB.
inline constexpr size_t OutputBetweenStopChecks = 1 << 20;
using TStopCheck = std::function<void()>;

// Decodes the block whose magic starts StartBit bits into the Size bytes at
// Data.
TBlockResult DecodeBlock(const uint8_t* Data, size_t Size, uint64_t StartBit, TBlockWork& Work,
                         const TStopCheck& StopCheck);

// Folds a block's CRC into the running CRC of its stream.
inline uint32_t CombineCrc(uint32_t StreamCrc, uint32_t BlockCrc)
{
    return ((StreamCrc << 1) | (StreamCrc >> 31)) ^ BlockCrc;
}

} // namespace tamarack::bzip2
