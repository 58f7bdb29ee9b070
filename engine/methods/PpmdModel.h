// Engine-internal header: the PPMd variant I (revision 1) model and its
// range decoder.
#pragma once

// Prediction by partial matching: each context (the last 1 to MaxOrder
// symbols) keeps the symbols that followed it with their frequencies. A
// symbol is coded in the longest context that knows it; each context that
// does not is left with an escape. Escapes are weighed by secondary
// estimation (SEE) and contexts with a single symbol by a table of binary
// probabilities (BinSumm). When the model's memory is used up it restarts
// from scratch or cuts off its older branches, as the header says.

#include <cstdint>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/PpmdMemory.h"

namespace tamarack {

inline constexpr uint32_t PpmdMinOrder = 2;
inline constexpr uint32_t PpmdMaxOrder = 16;
enum TPpmdRestoration : uint32_t { prRestart = 0, prCutOff = 1 };

// The carry-less range decoder of the format, reading the entry's bytes.
// Past the end of the data it reads zeros and counts them.
class TPpmdRangeDecoder {
public:
    explicit TPpmdRangeDecoder(TEntryPipeline& Ctx) : FCtx(Ctx) {}

    void Start()
    {
        for (int i = 0; i < 4; ++i)
            FCode = (FCode << 8) | NextByte();
    }
    // The count that the next symbol's interval holds, out of Total;
    // UINT32_MAX, which no interval holds, when damaged data left the range
    // too small for Total.
    uint32_t Threshold(uint32_t Total)
    {
        FRange /= Total;
        return FRange == 0 ? UINT32_MAX : FCode / FRange;
    }
    // The same against a total of 2^14, for the binary contexts.
    uint32_t BinaryThreshold()
    {
        FRange >>= 14;
        return FCode / FRange;
    }
    // Takes the interval [Start, Start + Size) of the last threshold's total.
    void Decode(uint32_t Start, uint32_t Size)
    {
        Start *= FRange;
        FLow += Start;
        FCode -= Start;
        FRange *= Size;
        Normalize();
    }
    int64_t BytesPastEnd() const { return FBytesPastEnd; }

private:
    static constexpr uint32_t Top = 1u << 24;
    static constexpr uint32_t Bottom = 1u << 15;

    uint32_t NextByte()
    {
        uint16_t byte;
        if (FCtx.ReadCompressedByte(byte) != 0)
            return byte;
        ++FBytesPastEnd;
        return 0;
    }
    void Normalize()
    {
        for (;;) {
            if ((FLow ^ (FLow + FRange)) >= Top) {
                if (FRange >= Bottom)
                    break;
                FRange = (0 - FLow) & (Bottom - 1);
            }
            FCode = (FCode << 8) | NextByte();
            FRange <<= 8;
            FLow <<= 8;
        }
    }

    TEntryPipeline& FCtx;
    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFF;
    uint32_t FCode = 0;
    int64_t FBytesPastEnd = 0;
};

class TPpmdModel {
public:
    // Reserves MemorySize bytes, of huge pages when HugePages (raises
    // std::bad_alloc), and starts the model.
    TPpmdModel(uint32_t MaxOrder, uint32_t MemorySize, TPpmdRestoration Restoration, bool HugePages);

    // The next symbol (0 to 255); -1 for the end mark, -2 for data that
    // cannot be decoded.
    int32_t DecodeSymbol(TPpmdRangeDecoder& Rc);

private:
    struct TState;
    struct TContext;
    struct TSee {
        uint16_t Summ;
        uint8_t Shift;
        uint8_t Count;
    };

    TContext* Context(uint32_t Offset) const;
    TState* Stats(const TContext* Ctx) const;
    TContext* Suffix(const TContext* Ctx) const;
    static TState* OneState(TContext* Ctx);
    static uint32_t Successor(const TState* State);
    static void SetSuccessor(TState* State, uint32_t Successor);
    void PrefetchSuccessor(const TState* State) const;

    void RestartModel();
    void Rescale();
    void Refresh(TContext* Ctx, uint32_t OldNU, uint32_t Scale);
    uint32_t CutOff(TContext* Ctx, uint32_t Order);
    void RestoreModel(TContext* StopAt);
    TContext* CreateSuccessors(bool Skip, TState* FirstState, TContext* Ctx);
    TContext* ReduceOrder(TState* FirstState, TContext* Ctx);
    void UpdateModel();
    void NextContext();
    void UpdateFirst();
    void UpdateFirstOfMany();
    void UpdateBinary();
    void UpdateMasked();
    uint16_t& BinaryProbability();
    // After an escape: MinContext's Count symbols at Symbols are ruled out,
    // the next symbol is looked for in its suffixes. Out of line: escapes
    // are rare, and DecodeSymbol stays small enough to be cheap to enter.
    [[gnu::noinline]] int32_t DecodeAfterEscape(TPpmdRangeDecoder& Rc, const TState* Symbols, uint32_t Count);
    int32_t DecodeInSuffixes(TPpmdRangeDecoder& Rc);
    TSee* MakeEscapeFrequency(uint32_t NumMasked, uint32_t& EscapeFrequency);

    TPpmdMemory FMemory;
    const uint32_t FMaxOrder;
    const TPpmdRestoration FRestoration;
    TContext* FMinContext = nullptr;
    TContext* FMaxContext = nullptr;
    TState* FFoundState = nullptr;
    uint32_t FOrderFall = 0;
    uint32_t FInitEsc = 0;
    uint32_t FPrevSuccess = 0;
    int32_t FRunLength = 0;
    int32_t FInitRL = 0;
    uint8_t FNumStatsToBinIndex[256];
    uint8_t FNumStatsToIndex[260];
    // Symbols already ruled out by the longer contexts while a symbol is
    // looked for after an escape: 0 there, else 0xFF.
    uint8_t FCharMask[256];
    TSee FDummySee;
    TSee FSee[24][32];
    uint16_t FBinSumm[25][64];
};

} // namespace tamarack
