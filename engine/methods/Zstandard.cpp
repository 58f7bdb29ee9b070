// DecodeZstandard: the Zstandard method (93, and 20 as some
// early writers numbered it) through libzstd's streaming decoder.
#include "engine/methods/Decoders.h"

#include <new>

#include <zstd.h>
#include <zstd_errors.h>

#include "engine/methods/EntryPipeline.h"
#include "engine/methods/LibraryDecoder.h"
#include "platform/Text.h"

namespace tamarack {

namespace {

// 2^28 bytes: LibraryMemoryLimit as a window.
constexpr int WindowLogLimit = 28;
static_assert(uint64_t(1) << WindowLogLimit == LibraryMemoryLimit);

class TZstdDecoder final : public TLibraryDecoder {
public:
    explicit TZstdDecoder(int64_t AEntrySize) : TLibraryDecoder(u"Zstandard"), EntrySize(AEntrySize)
    {
        if (Context == nullptr)
            throw std::bad_alloc();
        ZSTD_DCtx_setParameter(Context, ZSTD_d_windowLogMax, WindowLogLimit);
    }
    ~TZstdDecoder() override { ZSTD_freeDCtx(Context); }

    bool Decode(TByteSpan& Input, TByteSpan& Output) override
    {
        ZSTD_inBuffer in{Input.Data, Input.Size, 0};
        ZSTD_outBuffer out{Output.Data, Output.Size, 0};
        const size_t result = ZSTD_decompressStream(Context, &out, &in);
        Input.Advance(uint32_t(in.pos));
        Output.Advance(uint32_t(out.pos));
        BytesOut += int64_t(out.pos);
        if (ZSTD_isError(result)) {
            if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge)
                TooMuchMemory();
            DamagedData(Utf8ToUtf16(ZSTD_getErrorName(result)));
        }
        // 0: a frame ended with all its output out. Data may hold several
        // frames; the entry ends with the one that completes its size, and
        // what follows that is ignored as after a deflate stream.
        return result == 0 && BytesOut >= EntrySize;
    }

private:
    ZSTD_DCtx* const Context = ZSTD_createDCtx();
    const int64_t EntrySize;
    int64_t BytesOut = 0;
};

} // namespace

void DecodeZstandard(TEntryPipeline& Pipe, const TDecoderParams&)
{
    TZstdDecoder decoder(Pipe.EntrySize);
    Pipe.RunLibraryDecoder(decoder);
}

} // namespace tamarack
