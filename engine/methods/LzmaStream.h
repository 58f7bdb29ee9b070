// Engine-internal header: what the LZMA and XZ methods share, liblzma's
// stream, its decoding step and what its results mean.
#pragma once

#include <new>

#include <lzma.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"

namespace tamarack {

class TLzmaStreamDecoder : public TLibraryDecoder {
public:
    ~TLzmaStreamDecoder() override { lzma_end(&Stream); }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override { return Ended(Code(Input, Output)); }

protected:
    TLzmaStreamDecoder(const char16_t* DataName, TEntryPipeline& Pipe)
        : TLibraryDecoder(DataName), Memory(Pipe.ReserveMemory())
    {
    }

    // Before liblzma allocates: the reservation grows to Bytes, waiting
    // for them or raising when the whole budget is smaller.
    void ReserveMemory(uint64_t Bytes) { Memory.GrowTo(Bytes, DataName); }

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

private:
    TMemoryReservation Memory;
};

} // namespace tamarack
