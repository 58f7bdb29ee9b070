// DecodeXz: the XZ method (95) through liblzma's stream
// decoder. The entry's data is a whole XZ stream with its own checks.
#include "engine/methods/Decoders.h"

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LzmaStream.h"

namespace tamarack {

namespace {

class TXzDecoder final : public TLzmaStreamDecoder {
public:
    TXzDecoder() : TLzmaStreamDecoder(u"XZ")
    {
        // The limit makes a block asking for a larger dictionary fail
        // before its memory is allocated.
        Ended(lzma_stream_decoder(&Stream, LibraryMemoryLimit, 0));
    }
};

} // namespace

void DecodeXz(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TXzDecoder decoder;
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
