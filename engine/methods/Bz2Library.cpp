// DecodeBzip2: the bzip2 method (12) through libbz2. The
// entry's data is one bzip2 stream with its own "BZh" header and CRCs.
#include "engine/methods/Decoders.h"

#include <new>

#include <bzlib.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"

namespace tamarack {

namespace {

class TBzip2Decoder final : public TLibraryDecoder {
public:
    TBzip2Decoder() : TLibraryDecoder(u"bzip2")
    {
        // The fast variant: at most about 3.6 MiB for the largest blocks.
        if (BZ2_bzDecompressInit(&Stream, 0, 0) != BZ_OK)
            throw std::bad_alloc();
    }
    ~TBzip2Decoder() override { BZ2_bzDecompressEnd(&Stream); }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        Stream.next_in = reinterpret_cast<char*>(Input.Data);
        Stream.avail_in = Input.Size;
        Stream.next_out = reinterpret_cast<char*>(Output.Data);
        Stream.avail_out = Output.Size;
        const int result = BZ2_bzDecompress(&Stream);
        Input = {reinterpret_cast<uint8_t*>(Stream.next_in), Stream.avail_in};
        Output = {reinterpret_cast<uint8_t*>(Stream.next_out), Stream.avail_out};
        switch (result) {
        case BZ_OK: return false;
        case BZ_STREAM_END: return true;
        case BZ_MEM_ERROR: throw std::bad_alloc();
        case BZ_DATA_ERROR_MAGIC: DamagedData(u"no bzip2 stream header");
        default: DamagedData();
        }
    }

private:
    bz_stream Stream{};
};

} // namespace

void DecodeBzip2(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TBzip2Decoder decoder;
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
