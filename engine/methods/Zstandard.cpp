// DecodeZstandard: the Zstandard method (93, and 20 as some
// early writers numbered it) through libzstd's streaming decoder.
#include "engine/methods/Decoders.h"

#include <algorithm>
#include <cstring>
#include <new>

// For the frame header and the window buffer's size, read before libzstd
// allocates that buffer.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

class TZstdDecoder final : public TLibraryDecoder {
public:
    explicit TZstdDecoder(TEntryPipeline& Pipe)
        : TLibraryDecoder(u"Zstandard"), Memory(Pipe.ReserveMemory()), EntrySize(Pipe.EntrySize)
    {
        if (Context == nullptr)
            throw std::bad_alloc();
        // The memory budget, not libzstd's default limit, decides which
        // windows are too large.
        ZSTD_DCtx_setParameter(Context, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX);
    }
    ~TZstdDecoder() override { ZSTD_freeDCtx(Context); }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        if (!HeaderPassedOn) {
            if (!CollectFrameHeader(Input))
                return false;
            // libzstd gets the header bytes held back for it first.
            TByteSpan header{Header, HeaderBytes};
            if (Step(header, Output))
                return true;
            HeaderBytes = 0;
            HeaderPassedOn = true;
        }
        return Step(Input, Output);
    }

private:
    // Holds back the start of the next frame until its header is whole and
    // reserves the frame's window; false while bytes of the header are missing.
    bool CollectFrameHeader(TByteSpan& Input)
    {
        for (;;) {
            ZSTD_frameHeader frame;
            const size_t missing = ZSTD_getFrameHeader(&frame, Header, HeaderBytes);
            if (ZSTD_isError(missing))
                DamagedData(Utf8ToUtf16(ZSTD_getErrorName(missing)));
            if (missing == 0) {
                const size_t window = ZSTD_decodingBufferSize_min(frame.windowSize, frame.frameContentSize);
                if (ZSTD_isError(window))
                    DamagedData(Utf8ToUtf16(ZSTD_getErrorName(window)));
                Memory.GrowTo(window, DataName);
                return true;
            }
            if (Input.Size == 0)
                return false;
            const uint32_t taken = std::min<uint32_t>(Input.Size, uint32_t(missing - HeaderBytes));
            std::memcpy(Header + HeaderBytes, Input.Data, taken);
            Input.Advance(taken);
            HeaderBytes += taken;
        }
    }

    // One call of libzstd; true once the entry's last frame is out.
    bool Step(TByteSpan& Input, TByteSpan& Output)
    {
        ZSTD_inBuffer in{Input.Data, Input.Size, 0};
        ZSTD_outBuffer out{Output.Data, Output.Size, 0};
        const size_t result = ZSTD_decompressStream(Context, &out, &in);
        Input.Advance(uint32_t(in.pos));
        Output.Advance(uint32_t(out.pos));
        BytesOut += int64_t(out.pos);
        if (ZSTD_isError(result))
            DamagedData(Utf8ToUtf16(ZSTD_getErrorName(result)));
        if (result != 0)
            return false;
        // A frame ended with all its output out. Data may hold several
        // frames; the entry ends with the one that completes its size, and
        // what follows that is ignored as after a deflate stream.
        HeaderPassedOn = false;
        return BytesOut >= EntrySize;
    }

    ZSTD_DCtx* const Context = ZSTD_createDCtx();
    TMemoryReservation Memory;
    const int64_t EntrySize;
    int64_t BytesOut = 0;
    uint8_t Header[ZSTD_FRAMEHEADERSIZE_MAX] = {};
    uint32_t HeaderBytes = 0;
    // Whether libzstd has the current frame's header.
    bool HeaderPassedOn = false;
};

} // namespace

void DecodeZstandard(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TZstdDecoder decoder(Pipe);
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
