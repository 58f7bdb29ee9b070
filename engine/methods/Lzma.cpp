// DecodeLzma: the LZMA method (14) through liblzma's raw
// decoder. The entry's data starts with a 4-byte header of its own (the
// writer's LZMA SDK version in two bytes, then the size of the properties,
// little-endian, always 5), the 5 properties bytes (lc/lp/pb, dictionary
// size), and then the raw LZMA stream. General-purpose bit 1 says the
// stream ends with an end marker; without it the stream just stops after
// the entry's uncompressed size.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "archive/ZipRecords.h"
#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LzmaStream.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr uint32_t ZipHeaderSize = 4;
constexpr uint32_t PropertiesSize = 5;

class TLzmaDecoder final : public TLzmaStreamDecoder {
public:
    // Size: the entry's uncompressed size; the stream ends there unless
    // EndMarker says it ends with a marker of its own.
    TLzmaDecoder(TEntryPipeline& Pipe, int64_t Size, bool EndMarker)
        : TLzmaStreamDecoder(u"LZMA", Pipe), EntrySize(uint64_t(std::max<int64_t>(Size, 0))), EndMarker(EndMarker)
    {
    }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        if (HeaderBytes < sizeof Header) {
            const uint32_t k = std::min<uint32_t>(Input.Size, uint32_t(sizeof Header) - HeaderBytes);
            std::copy_n(Input.Data, k, Header + HeaderBytes);
            Input.Advance(k);
            HeaderBytes += k;
            if (HeaderBytes < sizeof Header)
                return false;
            StartRawDecoder();
        }
        if (EndMarker)
            return TLzmaStreamDecoder::Decode(Input, Output);
        // The decoder is never offered room past the entry's size, so a
        // stream without a marker ends exactly there.
        TByteSpan room{Output.Data, uint32_t(std::min<uint64_t>(Output.Size, EntrySize - Stream.total_out))};
        const bool ended = TLzmaStreamDecoder::Decode(Input, room);
        Output.Advance(uint32_t(room.Data - Output.Data));
        return ended || Stream.total_out == EntrySize;
    }

private:
    void StartRawDecoder()
    {
        const uint32_t propertiesSize = Header[2] | (uint32_t(Header[3]) << 8);
        if (propertiesSize != PropertiesSize)
            DamagedData(u"properties size " + IntToStr(propertiesSize) + u", not 5");
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filters[0], nullptr, Header + ZipHeaderSize, PropertiesSize) != LZMA_OK)
            DamagedData(u"invalid properties");
        // liblzma allocated the options with malloc.
        const std::unique_ptr<void, decltype(&std::free)> options(filters[0].options, &std::free);
        // No match reaches further back than the entry's own output, so a
        // larger dictionary would never be filled.
        uint32_t& dictionary = static_cast<lzma_options_lzma*>(filters[0].options)->dict_size;
        dictionary = uint32_t(std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(dictionary, EntrySize)));
        // The raw decoder has no memory limit of its own: its need is
        // reserved here, before anything is allocated for it.
        ReserveMemory(lzma_raw_decoder_memusage(filters));
        Ended(lzma_raw_decoder(&Stream, filters));
    }

    const uint64_t EntrySize;
    const bool EndMarker;
    uint8_t Header[ZipHeaderSize + PropertiesSize] = {};
    uint32_t HeaderBytes = 0;
};

} // namespace

void DecodeLzma(TEntryPipeline& Pipe, const TDecoderParams& Params)
{
    TLzmaDecoder decoder(Pipe, Pipe.EntrySize, (Params.Flags & FlagLzmaEndMarker) != 0);
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
