// DecodeLzma: the LZMA method (14), by our own decoder (LzmaDecoder.h).
// The entry's data starts with a 4-byte header of its own (the writer's
// LZMA SDK version in two bytes, then the size of the properties,
// little-endian, always 5), the 5 properties bytes (lc/lp/pb, dictionary
// size), and then the raw LZMA stream. General-purpose bit 1 says the
// stream ends with an end marker; without it the stream just stops after
// the entry's uncompressed size.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <cstring>

#include "archive/ZipRecords.h"
#include "engine/Exceptions.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LzmaDecoder.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr uint32_t ZipHeaderSize = 4;
// The smallest dictionary the format knows.
constexpr uint32_t MinHistory = 4096;
// Decoded output is handed on in stretches of at most this many bytes,
// still in the cache when they are copied into the output windows.
constexpr uint32_t OutputStretch = 64 * 1024;

[[noreturn]] void RaiseDamaged(const String& Detail)
{
    throw EEntryDataError(u"invalid LZMA data: " + Detail);
}

// The entry's data in a buffer of our own, so that the decoder reads whole
// symbols without looking for the data's end: at least Margin bytes lie
// behind the read position, or all of the data is in and zeros follow
// it. Bytes read past the end of the data mean it ended early.
class TLzmaInput {
public:
    // Enough for the header and properties, the range decoder's start, one
    // symbol and the range decoder's last byte.
    static constexpr uint32_t Margin = 64;
    static_assert(Margin > TLzmaDecoder::MaxSymbolBytes + 1 && Margin >= ZipHeaderSize + LzmaPropertiesSize
                  && Margin >= TLzmaDecoder::StartBytes);

    explicit TLzmaInput(TEntryPipeline& APipe) : Pipe(APipe) {}

    void Refill()
    {
        if (AllIn || End - Pos >= Margin)
            return;
        const size_t kept = size_t(End - Pos);
        std::memmove(Buffer, Pos, kept);
        Pos = Buffer;
        End = Buffer + kept;
        // Each chunk comes in behind fewer than Margin bytes.
        while (End - Pos < Margin) {
            uint8_t* chunk = nullptr;
            const uint32_t size = Pipe.TakeRestOfChunk(chunk);
            if (size == 0) {
                AllIn = true;
                std::memset(End, 0, Margin);
                return;
            }
            std::memcpy(End, chunk, size);
            End += size;
        }
    }

    // Decodes no symbol from here on: below it, Margin bytes can be read.
    const uint8_t* SymbolLimit() const { return AllIn ? End + 1 : End - Margin + 1; }
    uint32_t Available() const { return uint32_t(End - Pos); }
    bool PastEnd() const { return Pos > End; }

    const uint8_t* Pos = Buffer;
    uint8_t* End = Buffer;

private:
    TEntryPipeline& Pipe;
    bool AllIn = false;
    uint8_t Buffer[Margin + PipelineChunkSize + Margin];
};

// The stream's properties after the method's header; raises for a header
// or properties that are cut short or out of range.
TLzmaProperties ReadProperties(TLzmaInput& Input)
{
    Input.Refill();
    if (Input.Available() < ZipHeaderSize)
        TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
    const uint32_t propertiesSize = Input.Pos[2] | uint32_t(Input.Pos[3]) << 8;
    if (propertiesSize != LzmaPropertiesSize)
        RaiseDamaged(u"properties size " + IntToStr(propertiesSize) + u", not 5");
    if (Input.Available() < ZipHeaderSize + LzmaPropertiesSize)
        TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
    TLzmaProperties properties;
    if (!ParseLzmaProperties(Input.Pos + ZipHeaderSize, properties))
        RaiseDamaged(u"invalid properties");
    Input.Pos += ZipHeaderSize + LzmaPropertiesSize;
    return properties;
}

// Runs the stream into the pipeline's output until the entry's size is out
// (EndMarker false) or the end marker comes.
void DecodeStream(TEntryPipeline& Pipe, TLzmaInput& Input, TLzmaDecoder& Decoder, bool EndMarker)
{
    const uint64_t entrySize = uint64_t(std::max<int64_t>(Pipe.EntrySize, 0));
    uint64_t produced = 0;
    uint32_t delivered = 0;  // the dictionary's bytes below it are handed on
    for (;;) {
        Input.Refill();
        uint32_t outLimit = std::min(Decoder.DictionarySize(), delivered + OutputStretch);
        // Without a marker the stream ends with the entry's last byte.
        if (!EndMarker)
            outLimit = uint32_t(std::min<uint64_t>(outLimit, Decoder.Position() + (entrySize - produced)));
        const uint32_t before = Decoder.Position();
        const TLzmaStop stop = Decoder.Run(Input.Pos, Input.SymbolLimit(), outLimit);
        if (Input.PastEnd())
            TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
        if (stop == TLzmaStop::DistanceTooFar)
            RaiseDamaged(u"distance too far back");
        produced += Decoder.Position() - before;
        Pipe.BytesToOutput(Decoder.Dictionary() + delivered, int32_t(Decoder.Position() - delivered));
        delivered = Decoder.Position();
        if (delivered == Decoder.DictionarySize()) {
            Decoder.Wrap();
            delivered = 0;
        }
        if (stop == TLzmaStop::EndMarker) {
            if (produced < entrySize)
                TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
            break;
        }
        if (!EndMarker && produced == entrySize)
            break;
    }
    Decoder.FinishRangeDecoder(Input.Pos);
    if (Input.PastEnd())
        TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
    if (EndMarker && !Decoder.RangeDecoderCleared())
        RaiseDamaged(u"damaged end marker");
}

} // namespace

void DecodeLzma(TEntryPipeline& Pipe, const TDecoderParams& Params)
{
    TLzmaInput input(Pipe);
    const TLzmaProperties properties = ReadProperties(input);
    const bool endMarker = (Params.Flags & FlagLzmaEndMarker) != 0;
    // An entry without a marker and without bytes needs no stream at all.
    if (!endMarker && Pipe.EntrySize <= 0)
        return;
    // No match reaches further back than the entry's own output, so a
    // larger dictionary would never be filled.
    const uint32_t history = uint32_t(std::max<int64_t>(
        MinHistory, std::min<int64_t>({properties.DictionarySize, Pipe.EntrySize, TLzmaDecoder::MaxHistory})));
    TMemoryReservation memory = Pipe.ReserveMemory();
    memory.GrowTo(TLzmaDecoder::MemoryNeeded(properties, history), u"LZMA");
    TLzmaDecoder decoder(properties, history);
    input.Refill();
    if (input.Available() < TLzmaDecoder::StartBytes)
        TEntryPipeline::RaiseDataEndsEarly(u"LZMA");
    if (!decoder.Start(input.Pos))
        RaiseDamaged(u"invalid range coder start");
    input.Pos += TLzmaDecoder::StartBytes;
    DecodeStream(Pipe, input, decoder, endMarker);
    Pipe.FlushOutput();
}

} // namespace tamarack
