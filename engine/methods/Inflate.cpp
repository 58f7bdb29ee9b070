// DecodeDeflated: the deflate method through ISA-L's streaming
// inflate, which keeps zlib's shape (a 32 KiB history, input and output in
// any chunk sizes) at about twice its speed.
#include "engine/methods/Decoders.h"

#include <isa-l/igzip_lib.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"

namespace tamarack {

namespace {

class TInflater final : public TLibraryDecoder {
public:
    explicit TInflater(inflate_state& AState) : TLibraryDecoder(u"deflate"), State(AState)
    {
        isal_inflate_init(&State);
        State.crc_flag = ISAL_DEFLATE;  // raw deflate: no header, no trailer
    }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        State.next_in = Input.Data;
        State.avail_in = Input.Size;
        State.next_out = Output.Data;
        State.avail_out = Output.Size;
        const int result = isal_inflate(&State);
        Input = {State.next_in, State.avail_in};
        Output = {State.next_out, State.avail_out};
        if (result >= 0)  // also "input used up" and "output full"
            return State.block_state == ISAL_BLOCK_FINISH;
        switch (result) {
        case ISAL_INVALID_BLOCK: DamagedData(u"invalid block");
        case ISAL_INVALID_SYMBOL: DamagedData(u"invalid code");
        case ISAL_INVALID_LOOKBACK: DamagedData(u"invalid distance too far back");
        default: DamagedData();
        }
    }

private:
    inflate_state& State;
};

} // namespace

void DecodeDeflated(TEntryPipeline& Pipe, const TDecoderParams&)
{
    // Made once per run: the state holds its own history and tables.
    if (!Pipe.Inflater)
        Pipe.Inflater.reset(new inflate_state);
    TInflater inflater(*Pipe.Inflater);
    Pipe.RunLibraryDecoder(inflater);
}

} // namespace tamarack
