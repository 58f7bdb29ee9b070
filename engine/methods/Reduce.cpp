// DecodeReduced: the reduce methods (compression factors 1
// to 4), bytes coded through follower sets and then expanded by a run coder
// whose escape byte is 144.
#include "engine/methods/Decoders.h"

#include <new>

#include "archive/EntryHeader.h"
#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/SlidingWindow.h"

namespace tamarack {

namespace {

constexpr uint8_t RunEscape = 144;

// How a repeat's first code byte splits into length and distance bits, by
// compression factor 1 to 4 (index 0 unused).
constexpr uint8_t LengthMask[5] = {0, 0x7F, 0x3F, 0x1F, 0x0F};
constexpr uint8_t DistanceShift[5] = {0, 7, 6, 5, 4};
constexpr uint8_t DistanceMask[5] = {0, 0x01, 0x03, 0x07, 0x0F};
constexpr uint32_t MinRepeat = 3;

// Bits of the index into a follower set of n bytes: the fewest that count
// to n, at least 1; 0 for an empty set, which is never indexed. Sets hold at
// most 63 bytes.
constexpr uint8_t FollowerIndexBits[64] = {
    0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};

// The follower sets at the start of the data, last byte value first; for
// each byte value, the bits of an index into its set.
void ReadFollowerSets(TEntryPipeline& Ctx, uint8_t (&Rows)[256][64], uint8_t (&IndexBits)[256],
                      uint64_t& Buffer, int32_t& Bits)
{
    for (int32_t x = 255; x >= 0; --x) {
        Ctx.NeedBits(6, Buffer, Bits, u"reduced");
        const uint8_t count = uint8_t(Buffer & 0x3F);
        IndexBits[x] = FollowerIndexBits[count];
        TEntryPipeline::DumpBits(6, Buffer, Bits);
        for (uint8_t i = 0; i < count; ++i) {
            Ctx.NeedBits(8, Buffer, Bits, u"reduced");
            Rows[x][i] = uint8_t(Buffer);
            TEntryPipeline::DumpBits(8, Buffer, Bits);
        }
    }
}

} // namespace

void DecodeReduced(TEntryPipeline& Pipe, const TDecoderParams& Params)
{
    const int32_t factor = Params.Variant;
    assert(factor >= 1 && factor <= 4);
    // Zeroed: an index past a set's end in damaged data reads 0, never what
    // the work area held before.
    TReduceWork& work = *new (Pipe.WorkArea.get()) TReduceWork();
    uint64_t setsBuffer = 0;
    int32_t setsBits = 0;
    uint8_t indexBits[256];
    ReadFollowerSets(Pipe, work.Followers, indexBits, setsBuffer, setsBits);
    // Each set's index mask, one load away from the byte before.
    uint8_t indexMask[256];
    for (int32_t x = 0; x < 256; ++x)
        indexMask[x] = uint8_t(LowBitMasks[indexBits[x]]);
    // The bits live in locals of their own, which no call can reach, so
    // they stay in registers; the window's byte stores would otherwise
    // force a reload after every byte.
    uint64_t buffer = setsBuffer;
    int32_t bits = setsBits;
    TSlidingWindow<sizeof(work.Window)> window(Pipe, work.Window);

    uint8_t last = 0;
    // One byte, coded through the follower set of the byte before it. The
    // choice between a literal and a set member is made without a branch:
    // in text it goes either way at random.
    auto nextByte = [&]() __attribute__((always_inline)) -> uint8_t {
        // A symbol takes 9 bits at most: a flag and a byte. Bits past the
        // end would decode to made-up output.
        Pipe.NeedBits(9, buffer, bits, u"reduced");
        const uint8_t width = indexBits[last];
        uint8_t c;
        int32_t used;
        if (width == 0) {
            c = uint8_t(buffer);
            used = 8;
        } else {
            // All ones for a literal, else zero.
            const uint32_t literal = 0u - uint32_t(buffer & 1);
            const uint32_t member = work.Followers[last][(buffer >> 1) & indexMask[last]];
            c = uint8_t((uint32_t(buffer >> 1) & literal) | (member & ~literal));
            used = int32_t(1 + width + ((8u - width) & literal));
        }
        Pipe.DumpBits(used, buffer, bits);
        last = c;
        return c;
    };

    // Counted in 64 bits: entries of 2 GiB and more decode to their end.
    int64_t remaining = Pipe.EntrySize;
    while (remaining > 0) {
        const uint8_t c = nextByte();
        if (c != RunEscape) {
            window.Put(c);
            --remaining;
            continue;
        }
        // After the escape: 0 for the byte 144 itself, else a repeat.
        const uint8_t code = nextByte();
        if (code == 0) {
            window.Put(RunEscape);
            --remaining;
            continue;
        }
        uint32_t length = code & LengthMask[factor];
        if (length == LengthMask[factor])
            length += nextByte();
        const uint32_t distance = ((code >> DistanceShift[factor]) & DistanceMask[factor]) * 256u + nextByte() + 1;
        // A repeat past the entry's size is still copied whole; the
        // delivery of the window refuses output beyond that size.
        remaining -= length + MinRepeat;
        window.Repeat(distance, length + MinRepeat);
    }
    window.Finish();
    Pipe.FlushOutput();
}

} // namespace tamarack
