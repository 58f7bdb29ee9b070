// ExtractContext::InflateEntry: the deflate method through zlib's raw inflate.
#include "engine/ExtractContext.h"

#include <algorithm>

#include <zlib.h>

#include "engine/Exceptions.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

constexpr char16_t ZlibErrorText[] = u"error";

[[noreturn]] void RaiseZlibError()
{
    throw EZCompressionError(String(ZlibErrorText));
}

// A raw-deflate stream, ended on every way out.
class TRawInflater {
public:
    TRawInflater()
    {
        // Zeroed: zlib uses its default allocator. Negative window bits: no
        // zlib header or trailer around the data.
        if (inflateInit2(&FStream, -MAX_WBITS) != Z_OK)
            RaiseZlibError();
        FActive = true;
    }
    ~TRawInflater()
    {
        if (FActive)
            inflateEnd(&FStream);
    }
    TRawInflater(const TRawInflater&) = delete;
    TRawInflater& operator=(const TRawInflater&) = delete;

    z_stream& Stream() { return FStream; }
    void End()
    {
        FActive = false;
        if (inflateEnd(&FStream) != Z_OK)
            RaiseZlibError();
    }

private:
    z_stream FStream{};
    bool FActive = false;
};

// Hands the rest of the current chunk over in one piece (refilling first when
// it is used up) and counts it as read; 0 once the entry's data is used up.
uInt TakeRestOfChunk(ExtractContext& Ctx, Bytef*& Data)
{
    uint16_t first;
    if (Ctx.ReadCompressedByte(first) == 0)
        return 0;
    Data = Ctx.InputPos - 1;
    const int64_t more = std::min<int64_t>(Ctx.InputLeft, std::max<int64_t>(Ctx.CompressedLeft, 0));
    Ctx.InputPos += more;
    Ctx.InputLeft = uint16_t(Ctx.InputLeft - more);
    Ctx.CompressedLeft -= more;
    return uInt(1 + more);
}

} // namespace

void ExtractContext::InflateEntry()
{
    TRawInflater inflater;
    z_stream& zs = inflater.Stream();
    zs.next_out = OutputWindow.get();
    zs.avail_out = PipelineChunkSize;
    bool inputUsedUp = false;
    for (;;) {
        // Once the data is used up zlib gets nothing more: a complete stream
        // can still drain its pending output, a truncated one reports that it
        // cannot go on.
        if (zs.avail_in == 0 && !inputUsedUp) {
            zs.avail_in = TakeRestOfChunk(*this, zs.next_in);
            inputUsedUp = zs.avail_in == 0;
        }
        const int result = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR means no progress, which with room in the window only
        // happens once the data is used up: the stream is truncated.
        if (result == Z_BUF_ERROR)
            throw EEntryDataError(u"deflate data ends early");
        if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
            throw EEntryDataError(u"invalid deflate data: "
                                  + Utf8ToUtf16(zs.msg != nullptr ? zs.msg : "needs a dictionary"));
        if (result != Z_OK && result != Z_STREAM_END)
            RaiseZlibError();
        if (zs.avail_out == 0 || result == Z_STREAM_END) {
            OutputCount = uint16_t(PipelineChunkSize - zs.avail_out);
            FlushOutput();
            zs.next_out = OutputWindow.get();
            zs.avail_out = PipelineChunkSize;
        }
        if (result == Z_STREAM_END)
            break;
    }
    inflater.End();
}

} // namespace tamarack
