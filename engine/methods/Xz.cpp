// DecodeXz: the XZ method (95) through liblzma's stream
// decoder. The entry's data is a whole XZ stream with its own checks.
#include "engine/methods/Decoders.h"

#include <new>

#include <lzma.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"

namespace tamarack {

namespace {

class TXzDecoder final : public TLibraryDecoder {
public:
    explicit TXzDecoder(TEntryPipeline& Pipe) : TLibraryDecoder(u"XZ"), Memory(Pipe.ReserveMemory())
    {
        // The smallest limit: each block's need comes back as a limit error
        // before its memory is allocated, and is reserved then.
        Ended(lzma_stream_decoder(&Stream, 1, 0));
    }

    ~TXzDecoder() override { lzma_end(&Stream); }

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
            // The reservation grows before liblzma allocates, waiting for
            // the bytes or raising when the whole budget is smaller.
            Memory.GrowTo(needed, DataName);
            if (lzma_memlimit_set(&Stream, needed) != LZMA_OK)
                DamagedData();
        }
    }

private:
    // One step of liblzma over Input and Output, moving both on.
    lzma_ret Code(TByteSpan& Input, TByteSpan& Output)
    {
        Stream.next_in = Input.Data;
        Stream.avail_in = Input.Size;
        Stream.next_out = Output.Data;
        Stream.avail_out = Output.Size;
        const lzma_ret result = lzma_code(&Stream, LZMA_RUN);
        Input = {const_cast<uint8_t*>(Stream.next_in), uint32_t(Stream.avail_in)};
        Output = {Stream.next_out, uint32_t(Stream.avail_out)};
        return result;
    }

    // True for the stream's end, false for going on; raises for the rest.
    bool Ended(lzma_ret Result) const
    {
        switch (Result) {
        case LZMA_OK: return false;
        // No progress was possible: the shared loop tells why.
        case LZMA_BUF_ERROR: return false;
        case LZMA_STREAM_END: return true;
        case LZMA_MEM_ERROR: throw std::bad_alloc();
        case LZMA_FORMAT_ERROR: DamagedData(u"no stream header");
        case LZMA_OPTIONS_ERROR: DamagedData(u"unsupported options");
        default: DamagedData();
        }
    }

    lzma_stream Stream = LZMA_STREAM_INIT;
    TMemoryReservation Memory;
};

} // namespace

void DecodeXz(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TXzDecoder decoder(Pipe);
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
