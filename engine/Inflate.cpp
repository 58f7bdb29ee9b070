// ExtractContext::InflateEntry: the deflate method through ISA-L's streaming
// inflate, which keeps zlib's shape (a 32 KiB history, input and output in
// any chunk sizes) at about twice its speed.
#include "engine/ExtractContext.h"

#include <algorithm>

#include <isa-l/igzip_lib.h>

#include "engine/Exceptions.h"

namespace tamarack {

namespace {

// What a damaged stream is, in words for people.
const char16_t* DeflateErrorText(int Result)
{
    switch (Result) {
    case ISAL_INVALID_BLOCK: return u"invalid deflate data: invalid block";
    case ISAL_INVALID_SYMBOL: return u"invalid deflate data: invalid code";
    case ISAL_INVALID_LOOKBACK: return u"invalid deflate data: invalid distance too far back";
    default: return u"invalid deflate data";
    }
}

// Hands the rest of the current chunk over in one piece (refilling first when
// it is used up) and counts it as read; 0 once the entry's data is used up.
uint32_t TakeRestOfChunk(ExtractContext& Ctx, uint8_t*& Data)
{
    uint16_t first;
    if (Ctx.ReadCompressedByte(first) == 0)
        return 0;
    Data = Ctx.InputPos - 1;
    const int64_t more = std::min<int64_t>(Ctx.InputLeft, std::max<int64_t>(Ctx.CompressedLeft, 0));
    Ctx.InputPos += more;
    Ctx.InputLeft = uint16_t(Ctx.InputLeft - more);
    Ctx.CompressedLeft -= more;
    return uint32_t(1 + more);
}

} // namespace

void ExtractContext::InflateEntry()
{
    // Made once per run: the state holds its own history and tables.
    if (!Inflater)
        Inflater.reset(new inflate_state);
    inflate_state& state = *Inflater;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;  // raw deflate: no header, no trailer
    state.next_out = OutputWindow.get();
    state.avail_out = PipelineChunkSize;
    bool inputUsedUp = false;
    for (;;) {
        // Once the data is used up the inflater gets nothing more: a complete
        // stream can still drain its pending output, a truncated one stops
        // making progress.
        if (state.avail_in == 0 && !inputUsedUp) {
            state.avail_in = TakeRestOfChunk(*this, state.next_in);
            inputUsedUp = state.avail_in == 0;
        }
        const uint32_t roomBefore = state.avail_out;
        const int result = isal_inflate(&state);
        if (result < 0)
            throw EEntryDataError(String(DeflateErrorText(result)));
        const bool finished = state.block_state == ISAL_BLOCK_FINISH;
        if (state.avail_out == 0 || finished) {
            OutputCount = uint16_t(PipelineChunkSize - state.avail_out);
            FlushOutput();
            state.next_out = OutputWindow.get();
            state.avail_out = PipelineChunkSize;
        }
        if (finished)
            break;
        if (inputUsedUp && state.avail_in == 0 && state.avail_out == roomBefore)
            throw EEntryDataError(u"deflate data ends early");
    }
}

} // namespace tamarack
