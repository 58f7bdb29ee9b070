// Engine-internal header: the sliding window of the reduce and implode
// decoders, in their WorkArea.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/methods/EntryPipeline.h"

namespace tamarack {

// Collects decoded bytes and repeats in a window of Size bytes (a power of
// two) and hands it to the output window each time it fills and at the end.
// Until the first hand-over, a repeat reaching before the first byte of the
// entry reads zeros there, not what an earlier entry left in WorkArea.
template <uint32_t Size>
class TSlidingWindow {
public:
    static_assert((Size & (Size - 1)) == 0 && Size <= uint32_t(WorkAreaSize));

    TSlidingWindow(TEntryPipeline& Ctx, uint8_t* Window) : FCtx(Ctx), FWindow(Window) {}

    void Put(uint8_t b)
    {
        FWindow[FPos] = b;
        Advance(1);
    }

    // Length bytes from Distance (1 to Size) bytes back, one after the
    // other, so that a repeat overlapping itself repeats a pattern.
    void Repeat(uint32_t Distance, uint32_t Length)
    {
        uint32_t d = (FPos - Distance) & (Size - 1);
        // Most repeats copy data of this window and end before its end.
        if (d < FPos && FPos + Length < Size) {
            // Clear of its source, a repeat is one copy; an overlapping
            // one repeats a pattern, byte by byte.
            uint8_t* to = FWindow + FPos;
            const uint8_t* from = FWindow + d;
            if (Distance >= Length) {
                std::memcpy(to, from, Length);
            } else {
                for (uint32_t i = 0; i < Length; ++i)
                    to[i] = from[i];
            }
            FPos += Length;
            return;
        }
        while (Length > 0) {
            const uint32_t e = std::min(Length, Size - std::max(d, FPos));
            if (FNotYetDelivered && d >= FPos) {
                std::memset(FWindow + FPos, 0, e);
            } else if (FPos - d >= e || d > FPos) {
                // No byte of the source is written before it is read.
                std::memmove(FWindow + FPos, FWindow + d, e);
            } else {
                for (uint32_t i = 0; i < e; ++i)
                    FWindow[FPos + i] = FWindow[d + i];
            }
            Length -= e;
            d = (d + e) & (Size - 1);
            Advance(e);
        }
    }

    // Hands on what the window holds.
    void Finish() { FCtx.BytesToOutput(FWindow, int32_t(FPos)); }

private:
    void Advance(uint32_t Count)
    {
        FPos += Count;
        if (FPos == Size) {
            FCtx.BytesToOutput(FWindow, int32_t(Size));
            FPos = 0;
            FNotYetDelivered = false;
        }
    }

    TEntryPipeline& FCtx;
    uint8_t* const FWindow;
    uint32_t FPos = 0;  // where the next byte goes
    bool FNotYetDelivered = true;
};

} // namespace tamarack
