// DecodeXz: the XZ method (95) through liblzma's stream
// decoder. The entry's data is a whole XZ stream with its own checks.
#include "engine/methods/Decoders.h"

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LzmaStream.h"

namespace tamarack {

namespace {

class TXzDecoder final : public TLzmaStreamDecoder {
public:
    explicit TXzDecoder(TEntryPipeline& Pipe) : TLzmaStreamDecoder(u"XZ", Pipe)
    {
        // The smallest limit: each block's need comes back as a limit error
        // before its memory is allocated, and is reserved then.
        Ended(lzma_stream_decoder(&Stream, 1, 0));
    }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        for (;;) {
            const lzma_ret result = Code(Input, Output);
            if (result != LZMA_MEMLIMIT_ERROR)
                return Ended(result);
            // liblzma goes on where it stopped once the limit lets it.
            const uint64_t needed = lzma_memusage(&Stream);
            if (needed <= lzma_memlimit_get(&Stream))
                DamagedData();
            ReserveMemory(needed);
            if (lzma_memlimit_set(&Stream, needed) != LZMA_OK)
                DamagedData();
        }
    }
};

} // namespace

void DecodeXz(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TXzDecoder decoder(Pipe);
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
