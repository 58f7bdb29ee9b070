// Engine-internal header: the LZMA decoder core. It decodes a raw LZMA
// stream from memory into a dictionary of its own and knows nothing of
// archives: Lzma.cpp feeds it the entry's data and hands on what it decoded.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/LargeBlock.h"

namespace tamarack {

// What the five property bytes say: lc, lp and pb in the first, the
// dictionary size in the four after it (little-endian).
struct TLzmaProperties {
    uint32_t LiteralContextBits = 0;   // lc, 0 to 8
    uint32_t LiteralPositionBits = 0;  // lp, 0 to 4
    uint32_t PositionBits = 0;         // pb, 0 to 4
    uint32_t DictionarySize = 0;
};

inline constexpr uint32_t LzmaPropertiesSize = 5;

// False when the first byte is out of range (9 * 5 * 5 values).
bool ParseLzmaProperties(const uint8_t* Bytes, TLzmaProperties& Properties);

// Why TLzmaDecoder::Run returned.
enum class TLzmaStop {
    Limit,          // the output or the input limit was reached
    EndMarker,      // the stream's end marker was decoded
    DistanceTooFar  // a match reached back before the data so far
};

// The probabilities the decoder adapts, all but the literal coder's.
struct TLzmaModel;

class TLzmaDecoder {
public:
    // A symbol reads at most one byte per coded bit: a match with the
    // longest distance codes 1 + 1 (kind) + 2 + 8 (length) + 6 (distance
    // slot) + 26 + 4 (distance bits) = 48 bits.
    static constexpr uint32_t MaxSymbolBytes = 48;
    // The range decoder starts on the stream's first five bytes.
    static constexpr uint32_t StartBytes = 5;

    // The longest history a decoder keeps: its dictionary, a little
    // larger, must count its bytes in 32 bits. A stream naming a larger
    // dictionary is decoded as far as its matches stay within this one.
    static constexpr uint32_t MaxHistory = 0xFFFFFF00;

    // History: how far back a match may reach, 4 KiB to MaxHistory; the
    // dictionary holds a little more (see DictionarySize).
    TLzmaDecoder(const TLzmaProperties& Properties, uint32_t History);
    ~TLzmaDecoder();
    TLzmaDecoder(const TLzmaDecoder&) = delete;
    TLzmaDecoder& operator=(const TLzmaDecoder&) = delete;

    // The bytes a decoder of these properties and history allocates.
    static uint64_t MemoryNeeded(const TLzmaProperties& Properties, uint32_t History);

    // Starts the range decoder on StartBytes bytes at In; false when they
    // cannot start a stream (its first byte is always 0).
    bool Start(const uint8_t* In);

    // Decodes into the dictionary from In, moving it on, while In is below
    // InLimit at the start of a symbol and Position() below OutLimit (at
    // most DictionarySize()). The caller makes sure that MaxSymbolBytes
    // bytes can be read from any In below InLimit. A match that OutLimit
    // cuts short goes on in the next call.
    TLzmaStop Run(const uint8_t*& In, const uint8_t* InLimit, uint32_t OutLimit);

    // After the stream's last symbol: takes the byte the encoder's last
    // normalisation wrote, if it wrote one. Reads at most one byte.
    void FinishRangeDecoder(const uint8_t*& In);
    // A stream that ends with a marker leaves the range decoder's code at 0.
    bool RangeDecoderCleared() const { return FCode == 0; }

    // The dictionary, a ring: Run writes at Position(); once that is
    // DictionarySize(), the caller hands the dictionary's content on and
    // calls Wrap.
    const uint8_t* Dictionary() const { return FDictionary; }
    uint32_t Position() const { return FPosition; }
    uint32_t DictionarySize() const { return FRingSize; }
    void Wrap();

private:
    const uint32_t FHistory;
    const uint32_t FRingSize;
    const uint32_t FLiteralContextBits;
    const uint32_t FLiteralPositionMask;
    const uint32_t FPositionMask;

    TLargeBlock FDictionaryMemory;
    uint8_t* FDictionary = nullptr;
    std::unique_ptr<TLzmaModel> FModel;
    std::unique_ptr<uint16_t[]> FLiterals;

    uint32_t FRange = 0;
    uint32_t FCode = 0;
    uint32_t FState = 0;
    uint32_t FReps[4] = {};
    uint32_t FPosition = 0;
    bool FWrapped = false;
    uint32_t FPendingLength = 0;  // of a match cut short by OutLimit
};

} // namespace tamarack
